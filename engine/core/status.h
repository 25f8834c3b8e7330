// Failures as values: every fallible operation returns Status or Result<T>.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolzeb {

enum class StatusCode : int32_t {
  general = 1,
  invalid_argument = 2,
  corrupt_archive = 3,
  authentication_failed = 4,
  io_failure = 5,
  canceled = 6,
  unsupported_version = 7,
  resource_limit = 8,
  path_unsafe = 9,
  already_exists = 10,
  not_found = 11,
};

// The code's lower-case word, "general" to "not_found".
const wchar_t* statusCodeWord(StatusCode code);

// What the file system refused, or what stands in the way at a file, where the person at the
// screen can do something about it. PartOfAnotherArchive: a part of another archive stands where a
// part of this one goes; NotAPart: a file that is no part of an archive stands there; SplitPart: a
// part of a split archive was given where the archive was expected (its parts must be merged first).
enum class FileProblem : uint8_t {
  None = 0,
  DiskFull = 1,
  AccessDenied = 2,
  InUse = 3,
  PartOfAnotherArchive = 4,
  NotAPart = 5,
  SplitPart = 6
};

// The part of an archive that damage lies in, as its user knows the parts of a ".zeb".
enum class DamagedPart : uint8_t {
  unknown = 0,        // not said: the entries, where namedEntries names them
  header = 1,         // the archive's header
  passwordCheck = 2,  // an encrypted archive's security section, which checks the password
  dictionary = 3,     // the shared dictionary
  contents = 4,       // the list of contents: the chunk table and the manifest
  recoveryRecord = 5,
  end = 6,        // the footer, the record that closes the archive
  cutShort = 7,   // the file ends before the archive does
  splitPart = 8,  // a part file of a split archive (FailureFacts::path names it)
};

// Damage found in an archive (code 3), as the reader that found it names it: the entries the
// damaged stretch holds, in archive order, the first few by name, or the part of the archive it
// lies in; and whether the archive carries a recovery record that can restore it (known once the
// record was checked). Empty where the failure is no such damage.
struct DamageFacts {
  std::vector<std::wstring> namedEntries;  // at most kNamedDamagedEntries, the first ones
  uint64_t entryCount = 0;                 // every entry the damage lies in, the named ones included
  bool alsoLaterEntries = false;           // and entries after them that the reader never reached
  DamagedPart part = DamagedPart::unknown;
  bool recoveryRecord = false;
};
inline constexpr size_t kNamedDamagedEntries = 3;

// What a front end words a failure by in its user's language; the message stays the English
// account of it. Each fact is empty where the failure does not know it.
struct FailureFacts {
  // The compression method or the encryption of an archive that this build does not read
  // ("BZip2", "AES"), as a reader names it.
  std::wstring method;
  // The file the failure concerns: its path, or its name where only that is known.
  std::wstring path;
  // The folder that refused a new file or folder, where making one there is what failed.
  std::wstring folder;
  FileProblem fileProblem = FileProblem::None;
  // An extraction that failed: the files it had put in place in full before, which stay.
  uint64_t filesKept = 0;
  DamageFacts damage;
};

struct Failure {
  StatusCode code = StatusCode::general;
  std::wstring message;  // English, composed where the failure was found
  FailureFacts facts = {};
};

inline Failure makeFailure(StatusCode code, std::wstring message) {
  return Failure{code, std::move(message)};
}

// Code 7 for an archive that uses `method`, which this build does not read.
inline Failure unsupportedMethod(std::wstring message, std::wstring method) {
  Failure failure{StatusCode::unsupported_version, std::move(message)};
  failure.facts.method = std::move(method);
  return failure;
}

// The failure, naming `path` as the file it concerns unless a deeper one named it already.
inline Failure concerningFile(Failure failure, const std::wstring& path) {
  if (failure.facts.path.empty()) failure.facts.path = path;
  return failure;
}

// The failure to make a new file or folder in `folder`, which refused it.
inline Failure refusedIn(Failure failure, const std::wstring& folder) {
  failure.facts.folder = folder;
  return failure;
}

// The readers' most common failure: bytes the format does not allow.
inline Failure corrupt(std::wstring message) { return Failure{StatusCode::corrupt_archive, std::move(message)}; }

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure&& failure) : failure_(std::move(failure)), failed_(true) {}
  Status(const Failure& failure) : failure_(failure), failed_(true) {}
  Status(StatusCode code, std::wstring&& message) : failure_{code, std::move(message)}, failed_(true) {}

  bool failed() const { return failed_; }
  bool ok() const { return !failed_; }
  const Failure& failure() const& { return failure_; }
  Failure&& failure() && { return std::move(failure_); }
  StatusCode code() const { return failure_.code; }
  const std::wstring& message() const { return failure_.message; }

 private:
  Failure failure_;  // code 1 and no message on success; nobody reads it then
  bool failed_ = false;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(Failure&& failure) : state_(std::in_place_index<1>, std::move(failure)) {}
  Result(const Failure& failure) : state_(std::in_place_index<1>, failure) {}
  Result(StatusCode code, std::wstring&& message)
      : state_(std::in_place_index<1>, Failure{code, std::move(message)}) {}
  // A failed Status passes its failure on; a successful one must not reach here.
  Result(Status&& status) : Result(std::move(status).failure()) {}

  bool hasValue() const { return state_.index() == 0; }
  bool failed() const { return state_.index() == 1; }
  bool empty() const { return state_.valueless_by_exception(); }

  // Throw std::bad_variant_access on the wrong alternative.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Failure& failure() const& { return std::get<1>(state_); }
  Failure&& failure() && { return std::get<1>(std::move(state_)); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The failure as a Status, for functions that return Status.
  Status status() const& { return failed() ? Status(failure()) : Status(); }
  Status status() && { return failed() ? Status(std::get<1>(std::move(state_))) : Status(); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace tolzeb

// Return the failure of a Status-valued expression from the enclosing function.
#define TOLZEB_TRY(expr)                                       \
  do {                                                         \
    ::tolzeb::Status tolzeb_try_status_ = (expr);              \
    if (tolzeb_try_status_.failed())                           \
      return std::move(tolzeb_try_status_).failure();          \
  } while (false)

#define TOLZEB_CONCAT_INNER(a, b) a##b
#define TOLZEB_CONCAT(a, b) TOLZEB_CONCAT_INNER(a, b)

// Declare `lhs` from a Result-valued expression, or return its failure.
#define TOLZEB_ASSIGN_OR_RETURN(lhs, expr) \
  TOLZEB_ASSIGN_OR_RETURN_IMPL(TOLZEB_CONCAT(tolzeb_result_, __LINE__), lhs, expr)
#define TOLZEB_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                 \
  if (tmp.failed()) return std::move(tmp).failure(); \
  lhs = std::move(tmp).value()
