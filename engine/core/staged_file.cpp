#include "engine/core/staged_file.h"

#include <cwchar>
#include <utility>

#include "engine/core/crypto.h"
#include "engine/core/name_folding.h"

namespace tolzeb {
namespace {

// Random names collide only by chance; a clash this many times over is no chance.
constexpr unsigned kStagingNameAttempts = 100;
constexpr size_t kTokenDigits = 8;

using Item = HeldDirectory::Item;

// Said in the output's own terms, whichever item it is: none of them is written through or replaced.
Failure notReplaceable(Item kind, const std::wstring& path) {
  switch (kind) {
    case Item::folder:
      return Failure{StatusCode::already_exists, L"A folder stands where the output would go: '" + path + L"'"};
    case Item::link:
      return Failure{StatusCode::already_exists,
                     L"A link stands where the output would go; it is neither followed nor replaced: '" + path + L"'"};
    default:
      return Failure{StatusCode::already_exists,
                     L"A device, pipe or socket stands where the output would go; only a regular file is replaced: '" +
                         path + L"'"};
  }
}

Failure sparedAt(const std::wstring& path) {
  return Failure{StatusCode::path_unsafe,
                 L"Refusing to replace the archive being extracted with one of its entries: " + path};
}

Failure changedMeanwhile(const std::wstring& path) {
  return Failure{StatusCode::already_exists,
                 L"Something else was put at '" + path +
                     L"' while the output was written; it was left as it is, and the output was not placed there"};
}

// Whether `name` still holds the file `identity` names.
Status stillHolds(const HeldDirectory& folder, const std::wstring& name, const FileIdentity& identity) {
  TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::ItemFacts standing, folder.examine(name));
  if (standing.kind != Item::file || standing.identity != identity)
    return changedMeanwhile(joinPath(folder.path(), name));
  return Status();
}

// Staging names must be unlikely to clash, not secret: each thread asks the system's generator for
// a seed once and mixes a count into it for every name after (SplitMix64's finaliser), so that a run
// writing thousands of files does not ask the system thousands of times.
struct TokenSequence {
  uint64_t seed = 0;
  uint64_t count = 0;
  bool seeded = false;

  uint64_t next() {
    if (!seeded) {
      // Without the system's generator the name is still created exclusively; only the odds of a
      // clash with another run's name grow, and a clash is stepped around.
      (void)randomBytes(&seed, sizeof seed);
      seeded = true;
    }
    uint64_t z = seed + ++count * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

std::wstring randomToken() {
  thread_local TokenSequence sequence;
  const uint64_t value = sequence.next();
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring token;
  for (size_t digit = 0; digit < kTokenDigits; ++digit) token.push_back(kDigits[(value >> (4 * digit)) & 0x0F]);
  return token;
}

// The staging name is this run's own and means nothing to the user: a failure to create the file is
// told of the folder that refused it and of the output the caller named, with the system's reason.
Failure cannotStage(Failure failure, const OutputTarget& target, const std::wstring& stagingName) {
  const std::wstring quoted = L"'" + joinPath(target.folder()->path(), stagingName) + L"'";
  const size_t at = failure.message.find(quoted);
  const std::wstring reason =
      at == std::wstring::npos ? L": " + failure.message : failure.message.substr(at + quoted.size());
  failure.message = L"Cannot create a file in the folder '" + target.folder()->path() + L"' to write '" +
                    target.path() + L"'" + reason;
  failure.facts.path = target.path();
  return refusedIn(std::move(failure), target.folder()->path());
}

bool isTokenDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

}  // namespace

Result<OutputTarget> OutputTarget::claim(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring full, fullPath(path));
  if (isDevicePath(full)) return notReplaceable(Item::special, path);
  std::wstring parent, name;
  splitPath(full, parent, name);
  if (name.empty()) return notReplaceable(Item::folder, path);
  TOLZEB_ASSIGN_OR_RETURN(HeldDirectory folder, HeldDirectory::open(parent, L""));
  return claimIn(std::make_shared<const HeldDirectory>(std::move(folder)), std::move(name), path);
}

Result<OutputTarget> OutputTarget::claimIn(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                           std::wstring shownPath, std::optional<FileIdentity> spared) {
  TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::ItemFacts facts, folder->examine(name));
  return claimExamined(std::move(folder), std::move(name), std::move(shownPath), facts, spared);
}

Result<OutputTarget> OutputTarget::claimExamined(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                                 std::wstring shownPath, const HeldDirectory::ItemFacts& facts,
                                                 std::optional<FileIdentity> spared) {
  if (facts.kind != Item::absent && facts.kind != Item::file) return notReplaceable(facts.kind, shownPath);
  if (facts.kind == Item::file && spared && facts.identity == *spared) return sparedAt(shownPath);
  OutputTarget target;
  target.folder_ = std::move(folder);
  target.name_ = std::move(name);
  target.path_ = std::move(shownPath);
  if (facts.kind == Item::file) target.standing_ = facts.identity;
  target.spared_ = spared;
  return target;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      file_(std::move(other.file_)),
      stagingName_(std::move(other.stagingName_)),
      identity_(other.identity_),
      placed_(std::exchange(other.placed_, true)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    file_ = std::move(other.file_);
    stagingName_ = std::move(other.stagingName_);
    identity_ = other.identity_;
    placed_ = std::exchange(other.placed_, true);
  }
  return *this;
}

Result<StagedFile> StagedFile::create(OutputTarget target, const wchar_t* suffix) {
  const HeldDirectory& folder = *target.folder_;
  for (unsigned attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    std::wstring name = nameWithSuffix(target.name_, L"." + randomToken() + suffix);
    // Exclusive: an item already under the name, a link included, is never opened.
    Result<UniqueHandle> created = folder.createFile(name, /*exclusive=*/true);
    if (created.failed()) {
      if (created.failure().code == StatusCode::already_exists) continue;
      return cannotStage(std::move(created).failure(), target, name);
    }
    StagedFile staged;
    staged.file_ = std::move(created).value();
    Result<FileIdentity> identity = staged.file_.identity();
    if (identity.failed()) {
      staged.file_.close();
      (void)folder.remove(name);
      return std::move(identity).failure();
    }
    staged.identity_ = identity.value();
    staged.stagingName_ = std::move(name);
    staged.target_ = std::move(target);
    staged.placed_ = false;
    return staged;
  }
  return Failure{StatusCode::already_exists, L"No free staging name beside " + target.path_};
}

Status StagedFile::finish(Durability durability) {
  if (placed_) return Failure{StatusCode::io_failure, L"No staged output to place: " + target_.path_};
  if (!isOpen()) return Status();
  if (durability == Durability::onDisk) {
    Status flushed = file_.flushFile();
    if (flushed.failed()) {
      discard();
      return flushed;
    }
  }
  file_.close();
  return Status();
}

Status StagedFile::commit(Durability durability, Protected protectedFile) {
  TOLZEB_TRY(finish(durability));
  const bool onDisk = durability == Durability::onDisk;
  const HeldDirectory& folder = *target_.folder_;
  // Another run that took this name for its own would be moved into place half-written.
  Result<HeldDirectory::ItemFacts> staging = folder.examine(stagingName_);
  if (staging.failed() || staging->kind != Item::file || staging->identity != identity_) {
    placed_ = true;  // no longer ours: neither moved nor deleted
    return Failure{StatusCode::io_failure, L"The staging file was removed or replaced while it was written: " +
                                               joinPath(folder.path(), stagingName_)};
  }
  // A name that was free when it was claimed is not looked at again: the move refuses whatever took
  // it since, which is looked at only then.
  Result<HeldDirectory::ItemFacts> standing =
      target_.standing_ ? folder.examine(target_.name_) : Result<HeldDirectory::ItemFacts>(HeldDirectory::ItemFacts{});
  Status moved;
  if (standing.failed()) {
    moved = std::move(standing).failure();
  } else if (standing->kind != Item::absent && target_.spared_ && standing->identity == *target_.spared_) {
    moved = sparedAt(target_.path_);
  } else if (standing->kind == Item::absent) {
    moved = folder.renameToFreeName(stagingName_, target_.name_, onDisk);
    // Something took the name between the look and the move.
    if (moved.failed() && moved.code() == StatusCode::already_exists) moved = takenMeanwhile(folder);
  } else if (standing->kind == Item::file && target_.standing_ && standing->identity == *target_.standing_) {
    moved = replaceStanding(protectedFile);
  } else {
    moved = changedMeanwhile(target_.path_);
  }
  if (moved.failed()) {
    discard();
    return moved;
  }
  placed_ = true;
  return Status();
}

Status StagedFile::replaceStanding(Protected protectedFile) const {
  const HeldDirectory& folder = *target_.folder_;
  const FileIdentity& standing = *target_.standing_;
  uint32_t cleared = 0;
  if (protectedFile == Protected::replaced) {
    Result<uint32_t> clearing = folder.clearProtection(target_.name_, standing);
    if (clearing.hasValue()) {
      cleared = clearing.value();
    } else if (clearing.failure().code == StatusCode::already_exists) {
      return changedMeanwhile(target_.path_);
    }
    // Attributes that cannot be cleared may not be in the way; if they are, the move says so.
  }
  Status moved = folder.rename(stagingName_, target_.name_);
  if (moved.failed() && cleared != 0) (void)folder.restoreProtection(target_.name_, standing, cleared);
  return moved;
}

Failure StagedFile::takenMeanwhile(const HeldDirectory& folder) const {
  Result<HeldDirectory::ItemFacts> taken = folder.examine(target_.name_);
  if (taken.hasValue() && taken->kind != Item::absent && target_.spared_ && taken->identity == *target_.spared_)
    return sparedAt(target_.path_);
  return changedMeanwhile(target_.path_);
}

void StagedFile::discard() {
  file_.close();
  if (placed_) return;
  placed_ = true;
  removeOwnFile(*target_.folder_, stagingName_, identity_);
}

void removeOwnFile(const HeldDirectory& folder, const std::wstring& name, const FileIdentity& identity) {
  (void)folder.removeFile(name, identity);
}

void removeOwnFile(const std::wstring& path, const FileIdentity& identity) {
  std::wstring folder, name;
  splitPath(path, folder, name);
  const Result<HeldDirectory> held = HeldDirectory::open(folder.empty() ? std::wstring(L".") : folder, L"");
  if (held.hasValue()) removeOwnFile(held.value(), name, identity);
}

Status moveOwnFile(const HeldDirectory& folder, const std::wstring& from, const std::wstring& to,
                   const FileIdentity& identity, bool durable) {
  TOLZEB_TRY(stillHolds(folder, from, identity));
  return folder.renameToFreeName(from, to, durable);
}

Result<std::wstring> moveAside(const HeldDirectory& folder, const std::wstring& name, const FileIdentity& identity,
                               const wchar_t* suffix) {
  TOLZEB_TRY(stillHolds(folder, name, identity));
  for (unsigned attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    std::wstring aside = nameWithSuffix(name, L"." + randomToken() + suffix);
    Status moved = folder.renameToFreeName(name, aside, /*durable=*/false);
    if (moved.ok()) return aside;
    if (moved.code() != StatusCode::already_exists) return std::move(moved).failure();
  }
  return Failure{StatusCode::already_exists, L"No free staging name beside " + joinPath(folder.path(), name)};
}

bool isStagingNameOf(const std::wstring& candidate, const std::wstring& name, const wchar_t* suffix) {
  const size_t suffixLength = std::wcslen(suffix);
  const size_t tail = 1 + kTokenDigits + suffixLength;
  if (candidate.size() <= tail || candidate.compare(candidate.size() - suffixLength, suffixLength, suffix) != 0)
    return false;
  const size_t dot = candidate.size() - tail;
  if (candidate[dot] != L'.') return false;
  for (size_t i = dot + 1; i < dot + 1 + kTokenDigits; ++i) {
    if (!isTokenDigit(candidate[i])) return false;
  }
  return nameWithSuffix(name, candidate.substr(dot)) == candidate;
}

std::wstring freshStagingPath(const std::wstring& target, const wchar_t* suffix) {
  std::wstring folder, name;
  splitPath(target, folder, name);
  std::wstring path;
  for (unsigned attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    path = joinPath(folder, nameWithSuffix(name, L"." + randomToken() + suffix));
    if (!pathExists(path)) break;
  }
  return path;
}

Status moveToFreeName(const std::wstring& from, const std::wstring& to) {
  std::wstring fromFolder, fromName, toFolder, toName;
  splitPath(from, fromFolder, fromName);
  splitPath(to, toFolder, toName);
  if (!sameFileSystemName(fromFolder, toFolder))
    return Failure{StatusCode::invalid_argument, L"A finished file is moved only within its folder: " + to};
  TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory folder,
                          HeldDirectory::open(fromFolder.empty() ? std::wstring(L".") : fromFolder, L""));
  Status moved = folder.renameToFreeName(fromName, toName, /*durable=*/true);
  if (moved.failed() && moved.code() == StatusCode::already_exists) return changedMeanwhile(to);
  return moved;
}

}  // namespace tolzeb
