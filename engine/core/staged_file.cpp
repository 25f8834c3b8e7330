#include "engine/core/staged_file.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "engine/core/crypto.h"
#include "engine/core/types.h"

namespace tolzeb {
namespace {

// Random names collide only by chance; a clash this many times over is no chance.
constexpr unsigned kStagingNameAttempts = 100;
// Every bit of the 64 random ones, in hex.
constexpr size_t kTokenDigits = 16;
// An output that replaces nothing asks this many names at most: a name source that keeps giving
// taken names is going nowhere.
constexpr unsigned kFreeNameAttempts = 1000;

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

// "<name>.<16 hex digits><suffix>".
Result<std::wstring> stagingNameFor(const std::wstring& name, const wchar_t* suffix, const std::wstring& shownPath) {
  // Every name afresh from the system's random source: a name seen in the folder tells nothing of
  // the next, so another user of the machine cannot take them first.
  uint64_t value = 0;
  Status drawn = randomBytes(&value, sizeof value);
  if (drawn.failed()) {
    Failure failure = std::move(drawn).failure();
    failure.message = L"No staging name could be made beside '" + shownPath +
                      L"': the system's random source failed (" + failure.message + L")";
    return failure;
  }
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring token(1, L'.');
  for (size_t digit = kTokenDigits; digit-- > 0;) token.push_back(kDigits[(value >> (4 * digit)) & 0x0F]);
  return nameWithSuffix(name, token + suffix);
}

// The attribute names of the bits `cleared` holds, for a message.
std::wstring protectionNames(uint32_t cleared) {
  std::wstring names;
  const auto add = [&](uint32_t bit, const wchar_t* name) {
    if ((cleared & bit) == 0) return;
    if (!names.empty()) names += L", ";
    names += name;
  };
  add(kAttributeReadOnly, L"read-only");
  add(kAttributeHidden, L"hidden");
  add(kAttributeSystem, L"system");
  return names;
}

// The staging file is this run's own and means nothing to the user: a failure to create it is told
// of the folder that refused it and of the output the caller named, with the system's reason.
// `stagingPath` is what the failure names it by (the folder itself for a file made without a name).
Failure cannotStage(Failure failure, const OutputTarget& target, const std::wstring& stagingPath) {
  const std::wstring quoted = L"'" + stagingPath + L"'";
  const size_t at = failure.message.find(quoted);
  const std::wstring reason =
      at == std::wstring::npos ? L": " + failure.message : failure.message.substr(at + quoted.size());
  failure.message = L"Cannot create a file in the folder '" + target.folder()->path() + L"' to write '" +
                    target.path() + L"'" + reason;
  failure.facts.path = target.path();
  return refusedIn(std::move(failure), target.folder()->path());
}

// How a failure of a call on an open file names the file, which it does not know.
constexpr wchar_t kHandleText[] = L"<handle>";

bool isTokenDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

}  // namespace

Result<OutputTarget> OutputTarget::claim(const OutputName& output) {
  const std::wstring& path = output.path;
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring full, fullPath(path));
  if (isDevicePath(full)) return notReplaceable(Item::special, path);
  std::wstring parent, name;
  splitPath(full, parent, name);
  if (name.empty()) return notReplaceable(Item::folder, path);
  TOLZEB_ASSIGN_OR_RETURN(HeldDirectory opened, HeldDirectory::open(parent, L""));
  auto folder = std::make_shared<const HeldDirectory>(std::move(opened));
  if (!output.nextFreeName) return claimIn(std::move(folder), std::move(name), path);
  return claimFree(std::move(folder), std::move(name), path, output.nextFreeName);
}

Result<OutputTarget> OutputTarget::claimFree(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                             std::wstring shownPath, std::function<std::wstring()> nextFreeName) {
  OutputTarget target;
  target.folder_ = std::move(folder);
  target.name_ = std::move(name);
  target.path_ = std::move(shownPath);
  target.nextFreeName_ = nextFreeName ? std::move(nextFreeName) : [] { return std::wstring(); };
  while (true) {
    TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::ItemFacts facts, target.folder_->examine(target.name_));
    if (facts.kind == Item::absent) return target;
    TOLZEB_TRY(target.moveOnFromTakenName());
  }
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

Result<OutputTarget> OutputTarget::claimHeld(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                             std::wstring shownPath, HeldDirectory::HeldItem found,
                                             std::optional<FileIdentity> spared) {
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget target,
                          claimExamined(std::move(folder), std::move(name), std::move(shownPath), found.facts, spared));
  if (target.standing_) {
    target.held_ = std::move(found.held);
    target.reference_ = std::move(found.reference);
  }
  return target;
}

Status OutputTarget::moveOnFromTakenName() {
  std::wstring next = ++namesAsked_ <= kFreeNameAttempts ? nextFreeName_() : std::wstring();
  if (next.empty() || next == name_) {
    return Failure{StatusCode::already_exists, L"No free name is left for the output: '" + path_ +
                                                   L"' and every other name it was offered are taken; "
                                                   L"nothing there was replaced"};
  }
  if (std::find_if(next.begin(), next.end(), isPathSeparator) != next.end())
    return Failure{StatusCode::invalid_argument, L"Not a name in the output's folder: " + next};
  path_ = joinPath(folder_->path(), next);
  name_ = std::move(next);
  return Status();
}

Status OwnFile::moveTo(const std::wstring& to, bool durable) {
  TOLZEB_TRY(stillHolds(*folder_, name_, identity_));
  TOLZEB_TRY(folder_->renameToFreeName(name_, to, durable));
  name_ = to;
  return Status();
}

Status OwnFile::moveAside(const wchar_t* suffix) {
  TOLZEB_TRY(stillHolds(*folder_, name_, identity_));
  const std::wstring shownPath = joinPath(folder_->path(), name_);
  for (unsigned attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    TOLZEB_ASSIGN_OR_RETURN(std::wstring aside, stagingNameFor(name_, suffix, shownPath));
    Status moved = folder_->renameToFreeName(name_, aside, /*durable=*/false);
    if (moved.ok()) {
      name_ = std::move(aside);
      return Status();
    }
    if (moved.code() != StatusCode::already_exists) return moved;
  }
  return Failure{StatusCode::already_exists, L"No free staging name beside " + shownPath};
}

Status OwnFile::remove() const { return folder_->removeFile(name_, identity_); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      file_(std::move(other.file_)),
      staging_(other.staging_),
      stagingName_(std::move(other.stagingName_)),
      suffix_(other.suffix_),
      identity_(other.identity_),
      placed_(std::exchange(other.placed_, true)),
      flushedAhead_(other.flushedAhead_),
      aheadFlush_(std::move(other.aheadFlush_)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    file_ = std::move(other.file_);
    staging_ = other.staging_;
    stagingName_ = std::move(other.stagingName_);
    suffix_ = other.suffix_;
    identity_ = other.identity_;
    placed_ = std::exchange(other.placed_, true);
    flushedAhead_ = other.flushedAhead_;
    aheadFlush_ = std::move(other.aheadFlush_);
  }
  return *this;
}

Result<StagedFile> StagedFile::create(OutputTarget target, const wchar_t* suffix) {
  const HeldDirectory& folder = *target.folder_;
  StagedFile staged;
  staged.suffix_ = suffix;
  Result<UniqueHandle> unnamed = folder.createUnnamedFile();
  if (unnamed.failed()) return cannotStage(std::move(unnamed).failure(), target, folder.path());
  if (isValidHandle(*unnamed)) {
    staged.file_ = std::move(unnamed).value();
    staged.staging_ = Staging::unnamed;
    staged.target_ = std::move(target);
    staged.placed_ = false;
    return staged;
  }
  for (unsigned attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    TOLZEB_ASSIGN_OR_RETURN(std::wstring name, stagingNameFor(target.name_, suffix, target.path_));
    // Exclusive: an item already under the name, a link included, is never opened.
    Result<UniqueHandle> created = folder.createStagingFile(name);
    if (created.failed()) {
      if (created.failure().code == StatusCode::already_exists) continue;
      return cannotStage(std::move(created).failure(), target, joinPath(folder.path(), name));
    }
    staged.file_ = std::move(created).value();
    staged.staging_ = Staging::named;
    staged.stagingName_ = std::move(name);
    staged.target_ = std::move(target);
    staged.placed_ = false;
    return staged;
  }
  return Failure{StatusCode::already_exists, L"No free staging name beside " + target.path_};
}

Result<StagedAtFreeName> StagedFile::createAtFreeName(std::shared_ptr<const HeldDirectory> folder, std::wstring name,
                                                      std::wstring shownPath, const wchar_t* suffix) {
  Result<HeldDirectory::FreeName> found = folder->claimFreeName(name);
  if (found.failed()) {
    OutputTarget target;
    target.folder_ = folder;
    target.name_ = name;
    target.path_ = shownPath;
    return cannotStage(std::move(found).failure(), target, joinPath(folder->path(), name));
  }
  StagedAtFreeName result;
  if (!found->free) {
    result.found = found->found;
    return result;
  }
  OutputTarget target;
  target.folder_ = std::move(folder);
  target.name_ = std::move(name);
  target.path_ = std::move(shownPath);
  if (!isValidHandle(found->file)) {
    TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, create(std::move(target), suffix));
    result.staged = std::move(staged);
    return result;
  }
  StagedFile staged;
  staged.suffix_ = suffix;
  staged.file_ = std::move(found->file);
  staged.staging_ = Staging::atName;
  staged.stagingName_ = target.name_;
  staged.target_ = std::move(target);
  staged.placed_ = false;
  result.staged = std::move(staged);
  return result;
}

Result<std::wstring> StagedFile::nextStagingName() const {
  return stagingNameFor(target_.name_, suffix_, target_.path_);
}

Failure StagedFile::named(Failure failure) const {
  const std::wstring handle = L"'" + std::wstring(kHandleText) + L"'";
  const size_t at = failure.message.find(handle);
  if (at != std::wstring::npos) failure.message.replace(at, handle.size(), L"'" + target_.path_ + L"'");
  return concerningFile(std::move(failure), target_.path_);
}

Failure StagedFile::inPlace(Failure failure) const {
  failure = named(std::move(failure));
  failure.message =
      L"'" + target_.path_ + L"' is in place, written whole, but the step after placing it failed: " + failure.message;
  return failure;
}

void StagedFile::flushAhead() {
  if (placed_ || !isOpen()) return;
  aheadFlush_ = file_.flushFile();
  flushedAhead_ = true;
}

Status StagedFile::flushBeforeMove() {
  Status flushed = flushedAhead_ ? std::exchange(aheadFlush_, Status()) : file_.flushFile();
  flushedAhead_ = false;
  if (flushed.failed()) {
    discard();
    Failure failure = named(std::move(flushed).failure());
    failure.message += target_.standing_ ? L"; the file that stood there was left as it was" : L"; nothing was placed";
    return failure;
  }
  return Status();
}

Status StagedFile::giveStagingName() {
  const HeldDirectory& folder = *target_.folder_;
  for (unsigned attempt = 0; attempt < kStagingNameAttempts; ++attempt) {
    TOLZEB_ASSIGN_OR_RETURN(std::wstring name, nextStagingName());
    Result<bool> given = folder.nameOpenFile(file_, name);
    if (given.failed()) {
      if (given.failure().code == StatusCode::already_exists) continue;
      return std::move(given).failure();
    }
    if (*given) {
      staging_ = Staging::named;
      stagingName_ = std::move(name);
      return Status();
    }
    // No second names on this file system: the bytes go into a staging file of their own.
    Result<UniqueHandle> copy = folder.createStagingFile(name);
    if (copy.failed()) {
      if (copy.failure().code == StatusCode::already_exists) continue;
      return cannotStage(std::move(copy).failure(), target_, joinPath(folder.path(), name));
    }
    staging_ = Staging::named;
    stagingName_ = std::move(name);
    std::swap(file_, copy.value());
    // The copy is ours from here on; the file without a name goes when it closes.
    TOLZEB_TRY(copy->copyInto(file_));
    return Status();
  }
  return Failure{StatusCode::already_exists, L"No free staging name beside " + target_.path_};
}

Status StagedFile::finish(Durability durability) {
  if (placed_) return Failure{StatusCode::io_failure, L"No staged output to place: " + target_.path_};
  if (!isOpen()) return Status();
  Status done;
  if (staging_ == Staging::unnamed) done = giveStagingName();
  // Known by its name from here on: it stays should the run end before it is placed.
  if (done.ok() && staging_ == Staging::named) done = target_.folder_->keepOpenFile(file_, stagingName_);
  if (done.ok() && durability == Durability::onDisk) done = file_.flushFile();
  Result<FileIdentity> identity = done.ok() ? file_.identity() : Result<FileIdentity>(Failure{done.failure()});
  if (identity.failed()) {
    discard();
    return named(std::move(identity).failure());
  }
  identity_ = identity.value();
  file_.close();
  return Status();
}

Status StagedFile::moveStaged(const std::wstring& to, bool replace) {
  const HeldDirectory& folder = *target_.folder_;
  // Staged by finish(): by name, on disk as the commit asks (a rename over a file always is).
  if (!isOpen()) return replace ? folder.rename(stagingName_, to) : folder.renameToFreeName(stagingName_, to, onDisk_);
  if (staging_ == Staging::atName) return folder.keepOpenFile(file_, to);
  if (staging_ == Staging::unnamed && !replace) {
    Result<bool> given = folder.nameOpenFile(file_, to);
    if (given.failed()) return std::move(given).failure();
    if (*given) return Status();
  }
  // Replacing, or on a file system without second names: moved from a staging name.
  if (staging_ == Staging::unnamed) TOLZEB_TRY(giveStagingName());
  return folder.moveOpenFile(file_, stagingName_, to, replace);
}

Status StagedFile::commit(Durability durability, Protected protectedFile) {
  if (placed_) return Failure{StatusCode::io_failure, L"No staged output to place: " + target_.path_};
  const bool onDisk = durability == Durability::onDisk;
  onDisk_ = onDisk;
  const HeldDirectory& folder = *target_.folder_;
  const bool wasOpen = isOpen();
  if (wasOpen) {
    // A file that replaces another, or is to be on disk, is so before it takes the name: a crash
    // soon after the move must not find the name holding a file whose bytes never arrived.
    if (onDisk || target_.standing_) TOLZEB_TRY(flushBeforeMove());
  } else {
    // Staged by finish() and known by its name since: another run that took this name for its own
    // would be moved into place half-written.
    Result<HeldDirectory::ItemFacts> staging = folder.examine(stagingName_);
    if (staging.failed() || staging->kind != Item::file || !identity_ || staging->identity != *identity_) {
      placed_ = true;  // no longer ours: neither moved nor deleted
      return Failure{StatusCode::io_failure, L"The staging file was removed or replaced while it was written: " +
                                                 joinPath(folder.path(), stagingName_)};
    }
  }
  Status moved;
  if (!target_.standing_) {
    // A name that was free when it was claimed is not looked at again: the move refuses whatever
    // took it since, which is looked at only then.
    moved = moveToFreeName();
  } else {
    moved = replaceStanding(protectedFile);
  }
  if (moved.failed()) {
    discard();
    return moved;
  }
  // In place: nothing from here on deletes it.
  placed_ = true;
  Status after;
  if (wasOpen) {
    if (onDisk) after = folder.syncMoves(file_);
    const Status closed = file_.closeReporting();
    if (after.ok()) after = closed;
  }
  if (after.failed()) return inPlace(std::move(after).failure());
  return Status();
}

Status StagedFile::moveToFreeName() {
  const HeldDirectory& folder = *target_.folder_;
  while (true) {
    Status moved = moveStaged(target_.name_, /*replace=*/false);
    if (moved.ok() || moved.code() != StatusCode::already_exists) return moved;
    // Something took the name between the look and the move.
    if (!target_.replacesNothing()) return takenMeanwhile(folder);
    TOLZEB_TRY(target_.moveOnFromTakenName());
  }
}

Status StagedFile::replaceStanding(Protected protectedFile) {
  const HeldDirectory& folder = *target_.folder_;
  const FileIdentity standing = *target_.standing_;
  uint32_t cleared = 0;
  bool looked = false;  // the name was found to hold the file that stood there
  if (isValidHandle(target_.held_)) {
    // Held at its name since the claim: nothing to look up, only what would stand in the move's way
    // to clear. The hold goes first, since it would refuse the move.
    Result<uint32_t> clearing = protectedFile == Protected::replaced
                                    ? folder.clearHeldProtection(target_.held_, target_.name_)
                                    : Result<uint32_t>(0u);
    target_.held_.close();
    if (clearing.hasValue()) {
      cleared = clearing.value();
      looked = true;
    }
  } else if (protectedFile == Protected::replaced) {
    // One look at the name, through the handle that clears what would stand in the move's way.
    Result<uint32_t> clearing = folder.clearProtection(target_.name_, standing);
    if (clearing.hasValue()) {
      cleared = clearing.value();
      looked = true;
    } else if (clearing.failure().code == StatusCode::not_found) {
      return moveToFreeName();  // the file went: the name is free again
    } else if (clearing.failure().code == StatusCode::already_exists) {
      return takenMeanwhile(folder);
    }
    // Attributes that cannot be cleared may not be in the way; if they are, the move says so.
  }
  if (!looked) {
    Result<HeldDirectory::ItemFacts> found = folder.examine(target_.name_);
    if (found.failed()) return std::move(found).failure();
    if (found->kind == Item::absent) return moveToFreeName();
    if (found->kind != Item::file || found->identity != standing) return takenMeanwhile(folder);
  }
  Status moved = moveStaged(target_.name_, /*replace=*/true);
  if (moved.ok() || cleared == 0) return moved;
  const Status restored = folder.restoreProtection(target_.name_, standing, cleared);
  if (restored.failed()) {
    Failure failure = std::move(moved).failure();
    failure.message += L"; the attributes " + protectionNames(cleared) + L" of '" + target_.path_ +
                       L"' were cleared for the move and could not be put back: " + restored.message();
    return failure;
  }
  return moved;
}

Failure StagedFile::takenMeanwhile(const HeldDirectory& folder) const {
  Result<HeldDirectory::ItemFacts> taken = folder.examine(target_.name_);
  if (taken.hasValue() && taken->kind != Item::absent && target_.spared_ && taken->identity == *target_.spared_)
    return sparedAt(target_.path_);
  return changedMeanwhile(target_.path_);
}

void StagedFile::discard() {
  if (!placed_ && isOpen()) {
    (void)target_.folder_->removeOpenFile(file_, staging_ == Staging::unnamed ? std::wstring() : stagingName_);
  } else if (!placed_ && identity_) {
    (void)OwnFile(target_.folder_, stagingName_, *identity_).remove();
  }
  placed_ = true;
  file_.close();
  // Nothing will replace the file held at the name: another output may.
  target_.held_.close();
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

}  // namespace tolzeb
