#include "ui/foundation/format.h"

#include "engine/core/shown_text.h"

namespace tolzeb::ui {
namespace {

const char* statusKey(StatusCode code) {
  switch (code) {
    case StatusCode::invalid_argument: return "error.invalid_argument";
    case StatusCode::corrupt_archive: return "error.corrupt_archive";
    case StatusCode::authentication_failed: return "error.authentication_failed";
    case StatusCode::io_failure: return "error.io_failure";
    case StatusCode::canceled: return "error.canceled";
    case StatusCode::unsupported_version: return "error.unsupported_version";
    case StatusCode::resource_limit: return "error.resource_limit";
    case StatusCode::path_unsafe: return "error.path_unsafe";
    case StatusCode::already_exists: return "error.already_exists";
    case StatusCode::not_found: return "error.not_found";
    default: return "error.generic";  // 1, and any number outside the known codes
  }
}

// Where the damage lies, by the first entry it holds: that entry alone, with how many more, or
// with the entries after it that the reader never reached.
std::wstring damageSentence(const DamageFacts& damage) {
  using i18n::Arg;
  const Arg entry("entry", shownText(damage.namedEntries.front()));
  if (damage.alsoLaterEntries) return i18n::translateWithArgs("failure.damaged_onwards", {entry});
  if (damage.entryCount <= 1) return i18n::translateWithArgs("failure.damaged_entry", {entry});
  return i18n::formatCount(i18n::CountedKey("failure.damaged_entries"), int64_t(damage.entryCount - 1), {entry});
}

// The sentence for damage in a part of an archive; nullptr for the entries, which are named.
const char* damagedPartKey(DamagedPart part) {
  switch (part) {
    case DamagedPart::header:
      return "failure.damaged_header";
    case DamagedPart::passwordCheck:
      return "failure.damaged_password_check";
    case DamagedPart::dictionary:
      return "failure.damaged_dictionary";
    case DamagedPart::contents:
      return "failure.damaged_contents";
    case DamagedPart::end:
      return "failure.damaged_end";
    case DamagedPart::cutShort:
      return "failure.cut_short";
    case DamagedPart::splitPart:
      return "failure.damaged_split_part";
    case DamagedPart::recoveryRecord:
    case DamagedPart::unknown:
      break;
  }
  return nullptr;
}

}  // namespace

std::wstring statusKeyText(StatusCode code) { return i18n::translate(statusKey(code)); }

std::wstring archiveFailureText(StatusCode code, ArchiveKind kind, const std::wstring& method) {
  if (code != StatusCode::unsupported_version) return statusKeyText(code);
  switch (kind) {
    case ArchiveKind::unknown:
      // A file packed with a stream compression this build does not read (xz, bzip2) is named so:
      // it may well be an archive, in a form that is not supported.
      if (!method.empty()) return i18n::translateWithArgs("failure.unsupported_method", {i18n::Arg("method", method)});
      return i18n::translate("error.not_an_archive");
    case ArchiveKind::zeb: return statusKeyText(code);
    default: return i18n::translate("error.unsupported_method");
  }
}

std::wstring failureSentence(StatusCode code, const FailureFacts& facts, const std::wstring& file,
                             const std::wstring& folder) {
  using i18n::Arg;
  if (code == StatusCode::unsupported_version && !facts.method.empty()) {
    const bool encryption = facts.method == L"AES" || facts.method == L"ZipCrypto";
    return i18n::translateWithArgs(encryption ? "failure.unsupported_encryption" : "failure.unsupported_method",
                                   {Arg("method", facts.method)});
  }
  // A read-only folder refuses every new file alike: it is the folder the user can do something about.
  if (facts.fileProblem == FileProblem::AccessDenied && !folder.empty())
    return i18n::translateWithArgs("failure.folder_not_writable", {Arg("folder", folder)});
  if (code == StatusCode::corrupt_archive && !facts.damage.namedEntries.empty()) return damageSentence(facts.damage);
  if (const char* partKey = damagedPartKey(facts.damage.part); partKey && code == StatusCode::corrupt_archive)
    return i18n::translateWithArgs(partKey, {Arg("file", file)});
  if (file.empty()) return {};
  const char* key = nullptr;
  switch (facts.fileProblem) {
    case FileProblem::DiskFull:
      key = "failure.disk_full";
      break;
    case FileProblem::AccessDenied:
      key = "failure.access_denied";
      break;
    case FileProblem::InUse:
      key = "failure.in_use";
      break;
    case FileProblem::PartOfAnotherArchive:
      key = "failure.part_of_another_archive";
      break;
    case FileProblem::NotAPart:
      key = "failure.not_a_part";
      break;
    case FileProblem::SplitPart:
      key = "failure.split_part";
      break;
    case FileProblem::None:
      if (code == StatusCode::io_failure) key = "failure.file_unreadable";
      if (code == StatusCode::not_found) key = "failure.not_found";
      if (code == StatusCode::already_exists) key = "failure.already_exists";
      break;
  }
  return key ? i18n::translateWithArgs(key, {Arg("file", file)}) : std::wstring();
}

std::wstring statusText(StatusCode code, const std::wstring& message) {
  std::wstring text = statusKeyText(code);
  if (!message.empty() && code != StatusCode::canceled) {
    text += L'\n';
    text += i18n::translateWithArgs("error.details", {i18n::Arg("message", message)});
  }
  return text;
}

}  // namespace tolzeb::ui
