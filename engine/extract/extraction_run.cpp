#include "engine/extract/extraction_run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/name_as_made.h"
#include "engine/create/progress_report.h"
#include "engine/extract/placing_in_order.h"
#include "engine/pipeline/processor_count.h"

namespace tolzeb {
namespace {

// What stands in the way lies in the destination, not in the archive: a sound archive is not called
// unsafe for it. Reported as a name already taken, as an existing file under the stop policy is.
Failure linkAt(const std::wstring& target) {
  return concerningFile(
      Failure{StatusCode::already_exists, L"Refusing to write through a link inside the destination: " + target},
      target);
}

// Worded as when the file stands higher on a path: the folder cannot be made, whatever the policy,
// since replacing the user's file with a folder is no overwrite of a file by a file.
Failure fileWhereFolderGoes(const std::wstring& target) {
  return concerningFile(
      Failure{StatusCode::already_exists, L"A link or a file stands where a folder should be: '" + target + L"'"},
      target);
}

// Folder levels held open one by one; below them, the rest of the path is one step.
constexpr size_t kHeldDepth = 24;

}  // namespace

ExtractedFileWriter::ExtractedFileWriter(PreparedRoot root, const std::wstring& archivePath,
                                         const ExtractOptions& options, std::wstring existsMessage)
    : root_(std::move(root.path)),
      options_(options),
      existsMessage_(std::move(existsMessage)),
      archive_(identityOf(archivePath)),
      replaced_(ReplacedFiles::helpersFor(workerCount(options.threads))) {
  // A drive root such as C:\ keeps its separator.
  while (root_.size() > 3 && root_.back() == kPathSeparator) root_.pop_back();
  if (root.made) {
    madeRoot_ = std::move(root.made->folder);
    noteMadeFolder(MadeFolder{MadeFolder::kNotMadeHere, std::move(root.made->parent), std::move(root.made->name),
                              root.made->identity});
  }
}

ExtractedFileWriter::~ExtractedFileWriter() {
  current_ = PendingFile();
  // A folder held open cannot be removed on Windows.
  held_.clear();
  madeRoot_.reset();
  if (!keepFolders_) removeFoldersLeftEmpty();
}

Status ExtractedFileWriter::splitBelowRoot(const std::wstring& target, std::vector<std::wstring>& folders,
                                           std::wstring& name) const {
  folders.clear();
  name.clear();
  size_t start = root_.size();
  if (target.size() <= start || target.compare(0, start, root_) != 0 ||
      (root_.back() != kPathSeparator && target[start] != kPathSeparator)) {
    return Failure{StatusCode::path_unsafe, L"Archive entry would be written outside the extraction root: " + target};
  }
  // The first kHeldDepth folders one by one; past them the rest of the folders is copied as one,
  // unit by unit, with no string made per component: a deep tree's paths hold thousands.
  const std::wstring_view path(target);
  size_t end = path.size();
  while (end > start && path[end - 1] == kPathSeparator) --end;
  const size_t nameStart = path.rfind(kPathSeparator, end - 1) + 1;
  if (nameStart >= end || nameStart < start) {
    return Failure{StatusCode::path_unsafe, L"Archive entry would be written outside the extraction root: " + target};
  }
  name = path.substr(nameStart, end - nameStart);
  while (start < nameStart && folders.size() < kHeldDepth) {
    const size_t next = path.find(kPathSeparator, start);
    if (next > start) folders.emplace_back(path.substr(start, next - start));
    start = next + 1;
  }
  if (start < nameStart) {
    std::wstring rest;
    rest.reserve(nameStart - start);
    for (size_t i = start; i < nameStart; ++i) {
      if (path[i] != kPathSeparator || (!rest.empty() && rest.back() != kPathSeparator)) rest.push_back(path[i]);
    }
    while (!rest.empty() && rest.back() == kPathSeparator) rest.pop_back();
    if (!rest.empty()) folders.push_back(std::move(rest));
  }
  return {};
}

void ExtractedFileWriter::noteMade(const std::shared_ptr<const HeldDirectory>& parent, const std::wstring& name) {
  Result<HeldDirectory::ItemFacts> made = parent->examine(name);
  if (made.failed() || made->kind != HeldDirectory::Item::folder) return;
  MadeFolder folder{MadeFolder::kNotMadeHere, {}, name, made->identity};
  if (const auto holder = madeByIdentity_.find(parent->identity()); holder != madeByIdentity_.end()) {
    folder.madeParent = holder->second;
  } else {
    folder.parent = parent->path();
  }
  noteMadeFolder(std::move(folder));
}

void ExtractedFileWriter::noteMadeFolder(MadeFolder folder) {
  madeByIdentity_.insert_or_assign(folder.identity, made_.size());
  made_.push_back(std::move(folder));
}

std::wstring ExtractedFileWriter::parentPathOf(size_t index) const {
  std::vector<size_t> chain;
  for (size_t at = made_[index].madeParent; at != MadeFolder::kNotMadeHere; at = made_[at].madeParent)
    chain.push_back(at);
  if (chain.empty()) return made_[index].parent;
  std::wstring path = made_[chain.back()].parent;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!path.empty() && !isPathSeparator(path.back())) path.push_back(kPathSeparator);
    path += made_[*at].name;
  }
  return path;
}

Result<std::shared_ptr<const HeldDirectory>> ExtractedFileWriter::holdChild(
    const std::shared_ptr<const HeldDirectory>& parent, const std::wstring& name) {
  bool made = false;
  TOLZEB_ASSIGN_OR_RETURN(HeldDirectory child, parent->openChild(name, true, &made));
  if (made) noteMade(parent, name);
  return std::make_shared<const HeldDirectory>(std::move(child));
}

Result<std::shared_ptr<const HeldDirectory>> ExtractedFileWriter::holdRoot() {
  // A new root is the folder made for this run, never whatever its path leads to now.
  if (madeRoot_) return std::move(madeRoot_);
  Result<HeldDirectory> root = HeldDirectory::open(root_, L"");
  if (root.hasValue()) return std::make_shared<const HeldDirectory>(std::move(root).value());
  if (root.failure().code != StatusCode::not_found) return std::move(root).failure();
  // The nearest folder above that exists, opened as given; the missing ones are made below it.
  std::vector<std::wstring> missing;
  std::wstring current = root_;
  for (;;) {
    std::wstring parent, name;
    splitPath(current, parent, name);
    if (parent.empty() || parent == current || name.empty()) return std::move(root).failure();
    missing.push_back(std::move(name));
    current = std::move(parent);
    Result<HeldDirectory> found = HeldDirectory::open(current, L"");
    if (found.hasValue()) {
      std::shared_ptr<const HeldDirectory> step = std::make_shared<const HeldDirectory>(std::move(found).value());
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        TOLZEB_ASSIGN_OR_RETURN(step, holdChild(step, *it));
      }
      return step;
    }
    if (found.failure().code != StatusCode::not_found) return std::move(found).failure();
  }
}

Result<std::shared_ptr<const HeldDirectory>> ExtractedFileWriter::walkDown(std::shared_ptr<const HeldDirectory> step,
                                                                           std::wstring_view below,
                                                                           std::vector<FileIdentity>* identities) {
  for (size_t start = 0; start < below.size();) {
    size_t end = below.find(kPathSeparator, start);
    if (end == std::wstring_view::npos) end = below.size();
    TOLZEB_ASSIGN_OR_RETURN(step, holdChild(step, std::wstring(below.substr(start, end - start))));
    if (identities) identities->push_back(step->identity());
    start = end + 1;
  }
  return step;
}

Result<std::shared_ptr<const HeldDirectory>> ExtractedFileWriter::moveAlongTheRest(const std::wstring& wanted) {
  const std::wstring& held = heldNames_.back();
  // The components both paths begin with, as a length of `held`.
  size_t common = 0;
  while (common < held.size() && common < wanted.size() && held[common] == wanted[common]) ++common;
  size_t shared = 0;
  if (common == held.size() && (common == wanted.size() || wanted[common] == kPathSeparator)) {
    shared = held.size();
  } else if (common == wanted.size() && held[common] == kPathSeparator) {
    shared = common;
  } else {
    const size_t separator = held.rfind(kPathSeparator, common == 0 ? 0 : common - 1);
    shared = separator == std::wstring::npos || separator >= common ? 0 : separator;
  }
  if (shared == 0 || restIdentities_.empty()) return std::shared_ptr<const HeldDirectory>();
  const size_t sharedLevels =
      size_t(std::count(held.begin(), held.begin() + std::ptrdiff_t(shared), kPathSeparator)) + 1;
  if (sharedLevels > restIdentities_.size()) return std::shared_ptr<const HeldDirectory>();
  std::shared_ptr<const HeldDirectory> step = held_.back();
  if (const size_t up = restIdentities_.size() - sharedLevels; up > 0) {
    Result<HeldDirectory> above = step->ancestor(up, restIdentities_[sharedLevels - 1]);
    if (above.failed()) return std::shared_ptr<const HeldDirectory>();
    step = std::make_shared<const HeldDirectory>(std::move(above).value());
  }
  // A folder moved, or swapped for a link, since: walked down anew from the levels held one by one.
  if (!step->stillAtItsPath()) return std::shared_ptr<const HeldDirectory>();
  restIdentities_.resize(sharedLevels);
  if (shared < wanted.size()) {
    TOLZEB_ASSIGN_OR_RETURN(step, walkDown(step, std::wstring_view(wanted).substr(shared + 1), &restIdentities_));
  }
  held_.back() = step;
  heldNames_.back() = wanted;
  return step;
}

Result<std::shared_ptr<const HeldDirectory>> ExtractedFileWriter::holdFolder(const std::vector<std::wstring>& folders) {
  if (held_.empty()) {
    TOLZEB_ASSIGN_OR_RETURN(std::shared_ptr<const HeldDirectory> root, holdRoot());
    held_.push_back(std::move(root));
  }
  size_t kept = 0;
  while (kept < heldNames_.size() && kept < folders.size() && heldNames_[kept] == folders[kept]) ++kept;
  // Below kHeldDepth, a path that shares its start with the deepest folder held goes from there:
  // up to the folder both share, then down. A deep tree's folders and files, whichever order they
  // come in, then cost a step or two each, not the whole walk from kHeldDepth down again.
  if (kept == kHeldDepth && folders.size() == kHeldDepth + 1 && heldNames_.size() == kHeldDepth + 1) {
    TOLZEB_ASSIGN_OR_RETURN(std::shared_ptr<const HeldDirectory> moved, moveAlongTheRest(folders.back()));
    if (moved) return moved;
  }
  // A folder moved, or a component swapped for a link, since it was opened: walk down anew from
  // the root, which meets and refuses the link.
  if (kept > 0 && !held_[kept]->stillAtItsPath()) kept = 0;
  held_.resize(kept + 1);
  heldNames_.resize(kept);
  for (size_t i = kept; i < folders.size(); ++i) {
    // One component, or past kHeldDepth the rest of the path, walked a component at a time.
    const bool rest = i == kHeldDepth;
    if (rest) restIdentities_.clear();
    TOLZEB_ASSIGN_OR_RETURN(std::shared_ptr<const HeldDirectory> step,
                            walkDown(held_.back(), folders[i], rest ? &restIdentities_ : nullptr));
    held_.push_back(std::move(step));
    heldNames_.push_back(folders[i]);
  }
  return held_.back();
}

Status ExtractedFileWriter::createRoot() { return holdFolder({}).status(); }

Status ExtractedFileWriter::createFolder(const std::wstring& target) {
  std::vector<std::wstring> folders;
  std::wstring name;
  TOLZEB_TRY(splitBelowRoot(target, folders, name));
  if (options_.entryAs) return createFolderAsEntry();
  TOLZEB_ASSIGN_OR_RETURN(const std::shared_ptr<const HeldDirectory> parent, holdFolder(folders));
  TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::Item item, parent->itemAt(name));
  switch (item) {
    case HeldDirectory::Item::link:
    case HeldDirectory::Item::special:
      return linkAt(target);
    case HeldDirectory::Item::absent:
      TOLZEB_TRY(parent->createFolder(name));
      noteMade(parent, name);
      return {};
    case HeldDirectory::Item::folder:
      return {};
    case HeldDirectory::Item::file:
      // Left alone, the folder would be counted as made while a file holds its name.
      return fileWhereFolderGoes(target);
  }
  return {};
}

Result<bool> ExtractedFileWriter::open(const std::wstring& target, PendingFile& file) {
  std::vector<std::wstring> folders;
  std::wstring name;
  TOLZEB_TRY(splitBelowRoot(target, folders, name));
  // A pending file is used again for the next entry: nothing of the last one's may carry over.
  file.mayAdoptStanding_ = false;
  file.stamped_ = {};
  if (options_.entryAs) return openAsEntry(file);
  TOLZEB_ASSIGN_OR_RETURN(std::shared_ptr<const HeldDirectory> parent, holdFolder(folders));
  // A free name is taken at once where no kill can leave an empty file there
  // (HeldDirectory::claimFreeName), else only looked at, at the cost of one lookup of it either way;
  // what stands at a taken one is looked at next, unless that lookup told it already. Where it did
  // not, or where the policy replaces what stands there, and the name before was found taken too, as
  // when a run goes over the files of an earlier one, what stands there is looked at first: a name
  // found taken costs one lookup, and one found free costs two, as before. Only that look refers to a file it finds (POSIX:
  // HeldDirectory::HeldItem::reference), so that the move over it leaves freeing it to other threads.
  HeldDirectory::HeldItem standing;
  bool looked = false;
  if (lookAtTakenNameFirst_) {
    TOLZEB_ASSIGN_OR_RETURN(standing, parent->holdItem(name));
    looked = standing.facts.kind != HeldDirectory::Item::absent;
  }
  if (!looked) {
    TOLZEB_ASSIGN_OR_RETURN(StagedAtFreeName atFreeName,
                            StagedFile::createAtFreeName(parent, name, target, kReplacementSuffix));
    lookAtTakenNameFirst_ =
        !atFreeName.staged && (!atFreeName.found || options_.overwrite == OverwritePolicy::overwrite);
    if (atFreeName.staged) {
      file.staged_ = std::move(*atFreeName.staged);
      return true;
    }
    // Where the look has not told what stands there, the one look at it holds a file there, where
    // the platform can, until the move replaces it: the move need not look again.
    if (atFreeName.found) {
      standing.facts = *atFreeName.found;
    } else {
      TOLZEB_ASSIGN_OR_RETURN(standing, parent->holdItem(name));
    }
  }
  const HeldDirectory::ItemFacts& found = standing.facts;
  // A file that may be this run's own already is written all the same and compared when it is moved.
  const bool mayAdopt = options_.adoptIdenticalFiles && found.kind == HeldDirectory::Item::file &&
                        options_.overwrite != OverwritePolicy::overwrite;
  if (found.kind != HeldDirectory::Item::absent && !mayAdopt) {
    // Skipped, any item stays unopened; the other policies would write through a link or replace
    // what is there.
    if (options_.overwrite == OverwritePolicy::skip) {
      ++skippedExisting_;
      return false;
    }
    if (found.kind == HeldDirectory::Item::link) return linkAt(target);
    if (options_.overwrite == OverwritePolicy::fail)
      return concerningFile(Failure{StatusCode::already_exists, existsMessage_ + target}, target);
  }
  // Only a file to be replaced is held on; one that may be adopted is only read.
  if (options_.overwrite != OverwritePolicy::overwrite) standing.held.close();
  // Refuses a folder, a pipe, a socket or a device, and the archive being read.
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget output, OutputTarget::claimHeld(std::move(parent), std::move(name), target,
                                                                       std::move(standing), archive_));
  TOLZEB_ASSIGN_OR_RETURN(file.staged_, StagedFile::create(std::move(output), kReplacementSuffix));
  file.mayAdoptStanding_ = mayAdopt;
  return true;
}

Result<bool> ExtractedFileWriter::openAsEntry(PendingFile& file) {
  TOLZEB_ASSIGN_OR_RETURN(std::shared_ptr<const HeldDirectory> root, holdFolder({}));
  const OutputName& as = *options_.entryAs;
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget output,
                          OutputTarget::claimFree(root, as.path, joinPath(root_, as.path), as.nextFreeName));
  TOLZEB_ASSIGN_OR_RETURN(file.staged_, StagedFile::create(std::move(output), kReplacementSuffix));
  return true;
}

namespace {

// Whether the file standing at a staged file's target, the very one noted when the target was
// claimed, holds exactly the bytes written to the staged file. Anything unreadable differs.
bool standingHoldsSameBytes(const StagedFile& staged) {
  const OutputTarget& target = staged.target();
  if (!target.standing()) return false;
  Result<UniqueHandle> standing = openForRead(joinPath(target.folder()->path(), target.name()));
  if (standing.failed()) return false;
  Result<FileIdentity> identity = standing->identity();
  Result<uint64_t> standingSize = standing->fileSize();
  Result<uint64_t> writtenSize = staged.file().fileSize();
  if (identity.failed() || *identity != *target.standing() || standingSize.failed() || writtenSize.failed() ||
      *standingSize != *writtenSize)
    return false;
  constexpr uint64_t kPiece = 1 << 16;
  std::vector<uint8_t> theirs(kPiece), ours(kPiece);
  for (uint64_t at = 0; at < *writtenSize; at += kPiece) {
    const uint64_t want = std::min(kPiece, *writtenSize - at);
    Result<uint64_t> gotTheirs = standing->readAt(at, theirs.data(), want);
    Result<uint64_t> gotOurs = staged.file().readAt(at, ours.data(), want);
    if (gotTheirs.failed() || gotOurs.failed() || *gotTheirs != want || *gotOurs != want ||
        std::memcmp(theirs.data(), ours.data(), size_t(want)) != 0)
      return false;
  }
  return true;
}

}  // namespace

Result<bool> ExtractedFileWriter::move(PendingFile& file) {
  if (file.mayAdoptStanding_) {
    // The file there is this run's own when it holds the entry's bytes; any other stays as it is.
    const bool same = standingHoldsSameBytes(file.staged_);
    const OutputTarget& target = file.staged_.target();
    const std::wstring standing = joinPath(target.folder()->path(), target.name());
    file.discard();
    if (same) return true;
    if (options_.overwrite == OverwritePolicy::skip) {
      ++skippedExisting_;
      return false;
    }
    return concerningFile(Failure{StatusCode::already_exists, existsMessage_ + standing}, standing);
  }
  // The overwrite policy replaces a read-only, hidden or system file too; the archive's own
  // attributes came with the time, on the file that moves.
  Status moved = file.staged_.commit(StagedFile::Durability::cached, StagedFile::Protected::replaced);
  // An entry taken out on its own has gone through every free name it was given: no policy applies.
  if (moved.failed() && moved.code() == StatusCode::already_exists && !options_.entryAs) {
    // The name changed hands while the file was written: the policy decides, as it would have had
    // the item been there from the start, except that nothing put there meanwhile is replaced.
    switch (options_.overwrite) {
      case OverwritePolicy::skip:
        ++skippedExisting_;
        return false;
      case OverwritePolicy::fail: {
        const OutputTarget& target = file.staged_.target();
        const std::wstring taken = joinPath(target.folder()->path(), target.name());
        return concerningFile(Failure{StatusCode::already_exists, existsMessage_ + taken}, taken);
      }
      case OverwritePolicy::overwrite:
        break;
    }
  }
  if (moved.failed()) return std::move(moved).failure();
  replaced_.letGo(file.staged_.takeReplacedReference());
  if (file.stamped_.failed()) {
    const OutputTarget& target = file.staged_.target();
    const std::wstring placed = joinPath(target.folder()->path(), target.name());
    unstamped_.push_back({placed, namingHandle(std::move(file.stamped_).failure(), placed).message});
  }
  return true;
}

Status PendingFile::appendHole(uint64_t length) const {
  if (length == 0) return {};
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t position, staged_.file().filePosition());
  return named(staged_.file().extendWithHole(position + length));
}

void ExtractedFileWriter::stamp(PendingFile& file, uint64_t modified, uint32_t attributes) const {
  const uint64_t time = options_.restoreTimes ? modified : 0;
  const uint32_t given = options_.restoreAttributes ? attributes : 0;
  if (time == 0 && given == 0) return;
  // One call where the system allows; a read-only attribute then comes with the time, not before it.
  file.stamped_ = file.staged_.file().setTimeAndAttributes(time, given);
}

void ExtractedFileWriter::removeFoldersLeftEmpty() {
  // Deepest first, the order being the reverse of the making. Only a folder still empty and still
  // the one this writer made (by identity, wherever its folder's path now leads) goes; removing it
  // fails harmlessly when anything was put in it. Folders made one after another mostly share
  // their parent, which is opened once for them.
  std::optional<HeldDirectory> parent;
  std::wstring parentPath;
  for (size_t index = made_.size(); index-- > 0;) {
    const MadeFolder& folder = made_[index];
    std::wstring path = parentPathOf(index);
    if (!parent || path != parentPath) {
      parent.reset();
      parentPath = std::move(path);
      Result<HeldDirectory> opened = HeldDirectory::open(parentPath, L"");
      if (opened.failed()) continue;
      parent.emplace(std::move(opened).value());
    }
    Result<HeldDirectory::ItemFacts> standing = parent->examine(folder.name);
    if (standing.hasValue() && standing->kind == HeldDirectory::Item::folder && standing->identity == folder.identity)
      (void)parent->removeFolder(folder.name);
  }
  made_.clear();
  madeByIdentity_.clear();
}

ExtractionRun::ExtractionRun(const std::wstring& archive, PreparedRoot root, const std::vector<std::wstring>& selection,
                             const ExtractOptions& options, const ProgressCallback& progress, uint64_t bytesTotal,
                             uint64_t itemsTotal, std::wstring existsMessage)
    : rootPath_(root.path),
      selection_(selection.begin(), selection.end()),
      progress_(progress),
      writer_(std::move(root), archive, options, std::move(existsMessage)),
      files_(std::make_unique<FilesPlacedInOrder>(writer_, flushHelpers(workerCount(options.threads)))) {
  report_.phase = Progress::Phase::Writing;
  report_.bytesTotal = bytesTotal;
  report_.itemsTotal = itemsTotal;
}

ExtractionRun::~ExtractionRun() = default;

namespace {

// A new folder at `root`, or at the next free name beside it: made where nothing stands, in one
// step with its opening.
Result<PreparedRoot> makeNewRoot(const std::wstring& root, const std::function<std::wstring()>& nextFreeName) {
  std::wstring parent, name;
  splitPath(root, parent, name);
  if (parent.empty() || name.empty())
    return Failure{StatusCode::invalid_argument, L"A new folder cannot be made at " + root};
  TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory in, HeldDirectory::open(parent, L""));
  for (;;) {
    Result<HeldDirectory> made = in.createChild(name);
    if (made.hasValue()) {
      TOLZEB_ASSIGN_OR_RETURN(const HeldDirectory::ItemFacts facts, in.examine(name));
      PreparedRoot prepared(joinPath(parent, name));
      prepared.made = PreparedRoot::Made{std::make_shared<const HeldDirectory>(std::move(made).value()), parent, name,
                                         facts.identity};
      return prepared;
    }
    if (made.failure().code != StatusCode::already_exists) return std::move(made).failure();
    // Something stands there, made by anyone up to this very moment: left alone, for the next name.
    std::wstring next = nameAsMade(nextFreeName());
    if (next.empty() || next == name)
      return Failure{StatusCode::already_exists, L"No free name is left for a new folder beside " + root};
    name = std::move(next);
  }
}

}  // namespace

Status ExtractedFileWriter::createFolderAsEntry() {
  TOLZEB_TRY(holdFolder({}).status());
  const OutputName& as = *options_.entryAs;
  const std::function<std::wstring()> none = [] { return std::wstring(); };
  TOLZEB_ASSIGN_OR_RETURN(PreparedRoot made,
                          makeNewRoot(joinPath(root_, as.path), as.nextFreeName ? as.nextFreeName : none));
  noteMadeFolder(MadeFolder{MadeFolder::kNotMadeHere, std::move(made.made->parent), std::move(made.made->name),
                            made.made->identity});
  return {};
}

Result<PreparedRoot> ExtractionRun::prepareRoot(const OutputName& destination) {
  // A new folder the planners proposed is judged as Windows resolves it, in every build, as they
  // judge it. A folder typed by the user is read as this platform reads it: on Windows without
  // trailing dots and spaces; elsewhere "dotted." is not "dotted".
  const std::wstring asMade =
      destination.nextFreeName ? pathAsMade(destination.path) : pathAsMadeHere(destination.path);
  TOLZEB_ASSIGN_OR_RETURN(std::wstring root, fullPath(asMade));
  if (destination.nextFreeName) return makeNewRoot(root, destination.nextFreeName);
  // The caller named a file where a folder was asked for: a mistaken request, said as such
  // rather than as whatever the file system reports when a folder cannot be opened there.
  if (pathExists(root) && !isDirectory(root))
    return Failure{StatusCode::invalid_argument, L"The destination is a file, not a folder: " + destination.path};
  return PreparedRoot(std::move(root));
}

bool ExtractionRun::isSelected(const std::wstring& entryPath) {
  const bool selected = selection_.empty() || selection_.count(entryPath) != 0;
  anySelected_ = anySelected_ || selected;
  return selected;
}

Result<std::optional<std::wstring>> ExtractionRun::target(const std::wstring& entryPath) {
  const EntryNames::Placement placement = names_.placementOf(entryPath);
  if (placement.path == nullptr) {
    stats_.unplaced.push_back(entryPath);
    return std::optional<std::wstring>();
  }
  if (!root_.has_value()) {
    TOLZEB_ASSIGN_OR_RETURN(root_, ExtractionRoot::of(rootPath_));
  }
  TOLZEB_ASSIGN_OR_RETURN(std::wstring resolved, root_->resolve(*placement.path));
  if (const auto rooted = storedFromRoot_.find(entryPath); rooted != storedFromRoot_.end()) {
    stats_.renamed.push_back({rooted->second, *placement.path, RenameReason::fromRoot});
  } else if (placement.renamed) {
    stats_.renamed.push_back({entryPath, *placement.path, placement.reason});
  }
  return std::optional<std::wstring>(std::move(resolved));
}

Status ExtractionRun::createFolder(const std::wstring& entryPath) {
  TOLZEB_ASSIGN_OR_RETURN(const std::optional<std::wstring> target, this->target(entryPath));
  if (!target) return {};
  TOLZEB_TRY(writer_.createFolder(*target));
  ++stats_.directories;
  // An item done, as a file is: a tree of folders alone moves too.
  ++report_.itemsDone;
  report_.currentItem = entryPath;
  return checkpoint();
}

Result<bool> ExtractionRun::beginFile(const std::wstring& entryPath) {
  TOLZEB_ASSIGN_OR_RETURN(const std::optional<std::wstring> target, this->target(entryPath));
  Result<bool> writing = target ? files_->begin(*target) : Result<bool>(false);
  if (writing.failed()) return writing;
  if (!*writing) ++report_.itemsDone;
  report_.currentItem = entryPath;
  return writing;
}

Status ExtractionRun::write(const void* data, uint64_t length) {
  TOLZEB_TRY(files_->write(data, length));
  stats_.inputBytes += length;
  report_.bytesDone = stats_.inputBytes;
  return checkpoint();
}

Status ExtractionRun::writeHole(uint64_t length) {
  TOLZEB_TRY(files_->writeHole(length));
  stats_.inputBytes += length;
  report_.bytesDone = stats_.inputBytes;
  return checkpoint();
}

Status ExtractionRun::checkpoint() {
  report_.seconds = stopwatch_.seconds();
  if (!reportProgress(progress_, report_)) return Failure{StatusCode::canceled, L"Extraction canceled"};
  return {};
}

Status ExtractionRun::finishFile(const std::wstring& entryPath, uint64_t modified, uint32_t attributes) {
  TOLZEB_TRY(files_->finish(modified, attributes));
  report_.bytesDone = stats_.inputBytes;
  ++report_.itemsDone;
  report_.currentItem = entryPath;
  report_.seconds = stopwatch_.seconds();
  if (!reportProgress(progress_, report_)) return Failure{StatusCode::canceled, L"Extraction canceled"};
  return {};
}

Failure keepingFiles(Failure failure, uint64_t files) {
  failure.facts.filesKept = files;
  return failure;
}

Result<ArchiveStats> ExtractionRun::ended(Result<ArchiveStats> result) {
  if (result.hasValue()) return result;
  // The waiting files came before the failure: placing one of them may fail first.
  Status placed = files_->placeWaiting();
  Failure failure = placed.failed() ? std::move(placed).failure() : std::move(result).failure();
  return keepingFiles(std::move(failure), files_->placed());
}

Result<ArchiveStats> ExtractionRun::finish(uint64_t entries, uint64_t archiveBytes) {
  TOLZEB_TRY(files_->placeWaiting());
  stats_.files = files_->placed();
  if (!selection_.empty() && !anySelected_) {
    return Failure{StatusCode::not_found, L"None of the selected entries are in this archive"};
  }
  TOLZEB_TRY(writer_.createRoot());
  writer_.keepFolders();
  stats_.skippedExisting = writer_.skippedExisting();
  stats_.unstamped = std::move(writer_.unstamped());
  stats_.entries = entries;
  stats_.archiveBytes = archiveBytes;
  stats_.seconds = stopwatch_.seconds();
  report_.phase = Progress::Phase::Done;
  report_.seconds = stats_.seconds;
  (void)reportProgress(progress_, report_);
  return stats_;
}

}  // namespace tolzeb
