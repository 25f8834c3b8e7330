#include "engine/create/source_scan.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/core/bytes.h"
#include "engine/core/entry_path.h"
#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
#include "engine/core/hashed_positions.h"
#include "engine/core/name_folding.h"
#include "engine/core/staged_file.h"
#include "engine/create/progress_report.h"

namespace tolzeb {
void trimTrailingSeparators(std::wstring& path) {
  while (path.size() > 1 && isPathSeparator(path.back())) {
    const bool driveRoot = path.size() == 3 && path[1] == L':';
    if (driveRoot) break;
    path.pop_back();
  }
}

namespace {

// Said as of a source that cannot be read: the run cannot take it in.
Failure notAFileOrFolder(const std::wstring& path) {
  Failure failure{StatusCode::io_failure, L"Cannot archive '" + path +
                                              L"': it is a pipe, socket or device, not a file or a folder; only "
                                              L"files and folders are archived"};
  failure.facts.path = path;
  return failure;
}

}  // namespace

Result<FileInfo> namedSourceInfo(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(FileInfo info, statPath(path));
  if (!info.isReparsePoint) return info;
  if (!info.isDirectory) {
    TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle target, openForRead(path));
    // A pipe, socket or device has no bytes to keep: taken at a size of 0 it would stand in the
    // archive as an empty file, read from it would wait on another program.
    TOLZEB_ASSIGN_OR_RETURN(const bool regular, target.isRegularFile());
    if (!regular) return notAFileOrFolder(path);
    TOLZEB_ASSIGN_OR_RETURN(info.size, target.fileSize());
    // The file's own time, so that a later change to it shows (an incremental archive compares it).
    TOLZEB_ASSIGN_OR_RETURN(info.modified, target.lastWriteTime());
  }
  // Followed, it is what it leads to; the archive keeps no trace of the link.
  info.isReparsePoint = false;
  info.attributes &= ~kAttributeReparsePoint;
  return info;
}

namespace {

// Names compared as the file system compares them.
bool namesMatchOnDisk(const std::wstring& a, const std::wstring& b) { return sameFileSystemName(a, b); }

// What follows the last separator.
std::wstring_view lastComponent(const std::wstring& path) {
  size_t start = path.size();
  while (start > 0 && !isPathSeparator(path[start - 1])) --start;
  return std::wstring_view(path).substr(start);
}

Failure duplicateArchivePath(const std::wstring& archivePath) {
  return Failure{StatusCode::invalid_argument, L"Two sources map to the same archive path: " + archivePath};
}

// A source the archive cannot hold is one the run cannot take in: said of that source, as a source
// that cannot be read is, not as a damaged archive.
Failure pastThePathLimit(const std::wstring& source, size_t length) {
  Failure failure{StatusCode::io_failure, L"Cannot archive '" + source + L"': its path in the archive would be " +
                                              decimal(length) + L" characters long, past the " +
                                              decimal(kMaxEntryPathLength) + L" characters an archive path holds"};
  failure.facts.path = source;
  return failure;
}

}  // namespace

bool isOwnOutput(const std::wstring& sourcePath, const std::wstring& outputPath) {
  if (outputPath.empty()) return false;
  // Nearly every file of a tree is told apart by its name's length and ending alone, before
  // anything is copied: the checks below need equal names or a staging name.
  const std::wstring_view name = lastComponent(sourcePath);
  if (name.size() != lastComponent(outputPath).size() && !name.ends_with(kPartialSuffix)) return false;
  std::wstring sourceFolder, sourceName, outputFolder, outputName;
  splitPath(sourcePath, sourceFolder, sourceName);
  splitPath(outputPath, outputFolder, outputName);
  // The names first: asking the file system about every file of a large tree would cost a
  // scan's time again.
  if (namesMatchOnDisk(sourceName, outputName)) return sameFile(sourcePath, outputPath);
  if (isStagingNameOf(sourceName, outputName, kPartialSuffix)) return sameFile(sourceFolder, outputFolder);
  return false;
}

Result<std::wstring> archiveNameFor(const std::wstring& root, const std::wstring& relative, bool rootIsDirectory) {
  std::wstring parent;
  std::wstring name;
  splitPath(root, parent, name);
  if (name.empty()) {
    return Failure{StatusCode::invalid_argument, L"Cannot derive an archive name from source: " + root};
  }
  std::wstring candidate = rootIsDirectory && !relative.empty() ? name + L"/" + relative : name;
  // Where '\' is an ordinary name character (POSIX), normalising would quietly turn it into a
  // folder boundary; such a name is refused as the entry-path rules refuse a stored backslash.
  if (kPathSeparator == L'/' && candidate.find(L'\\') != std::wstring::npos) {
    return Failure{StatusCode::path_unsafe,
                   L"Archive entry path contains a backslash; stored paths use '/': " + candidate};
  }
  return normalizePath(candidate);
}

namespace {

// A name the file system takes for one with another's (on Windows, names that differ in case
// only): the scan's one test of sameness, made once per name an item claims.
std::wstring sameNameKey(std::wstring_view name) { return fileSystemNameKey(name); }

// The group in which the names of the sources themselves must be unique.
constexpr uint32_t kTopGroup = TreeItem::kNoFolder;

// One scan's state: the tree of everything found, which items are entries, and the claims.
class Scan {
 public:
  Scan(const std::wstring& outputPath, const ProgressCallback& progress, const Stopwatch& stopwatch,
       const std::set<std::wstring>* include)
      : outputPath_(outputPath), progress_(progress), stopwatch_(stopwatch), include_(include) {
    std::wstring outputFolder;
    splitPath(outputPath_, outputFolder, outputName_);
    report_.phase = Progress::Phase::Scanning;
  }

  Status addSource(const std::wstring& source) {
    TOLZEB_ASSIGN_OR_RETURN(std::wstring path, fullPath(source));
    trimTrailingSeparators(path);
    TOLZEB_ASSIGN_OR_RETURN(const FileInfo info, namedSourceInfo(path));
    if (!info.isDirectory) return addFileSource(path, info);

    TOLZEB_ASSIGN_OR_RETURN(std::wstring ownName, archiveNameFor(path, L"", true));
    TOLZEB_ASSIGN_OR_RETURN(const uint32_t top, addTop(path, info, ownName));
    // Same-named folders from different places merge into one folder of the archive; a file of
    // that name does not, or the archive would hold a file with entries below it. Names the file
    // system takes for one (case, on Windows) are one name: both could not be extracted there.
    const std::optional<uint32_t> holder = claim(kTopGroup, sameNameKey(ownName), top);
    if (holder && !tree_[*holder].isDirectory) return duplicateArchivePath(ownName);
    if (holder) {
      mergedInto_.back() = *holder;
    } else {
      isEntry_[top] = true;  // counted, but not reported: the scan reports what it finds below
      ++entries_;
    }
    sourceRoot_ = path;
    // Said before the folder is read: a file system may return nothing of a large folder until it
    // has read all of it (a million items take seconds), and the run would be silent until then.
    report_.currentItem = path;
    TOLZEB_TRY(reportListing(0));
    return walkTree(
        tree_, top, [this](size_t first, size_t end) { return addItems(first, end); },
        [this](uint64_t listedInBatch) { return reportListing(listedInBatch); });
  }

  // Sorting the entries repeats the scan's last report as it goes.
  Result<SourceList> finish() && {
    EntryPulse pulse(progress_, report_, &stopwatch_, L"Scan canceled");
    return SourceList::inArchiveOrder(std::move(tree_), std::move(tops_), isEntry_, pulse);
  }

 private:
  Status addFileSource(const std::wstring& path, const FileInfo& info) {
    std::wstring parent, name;
    splitPath(path, parent, name);
    TOLZEB_ASSIGN_OR_RETURN(const std::wstring archivePath, archiveNameFor(path, name, false));
    TOLZEB_ASSIGN_OR_RETURN(const uint32_t top, addTop(path, info, archivePath));
    if (claim(kTopGroup, sameNameKey(archivePath), top)) return duplicateArchivePath(archivePath);
    if (include_ && !include_->count(archivePath)) return {};
    report_.currentItem = path;
    return addEntry(top, {});
  }

  Result<uint32_t> addTop(const std::wstring& path, const FileInfo& info, const std::wstring& archivePath) {
    TOLZEB_ASSIGN_OR_RETURN(const uint32_t top, tree_.addTop(path, info));
    tops_.push_back({top, archivePath});
    mergedInto_.push_back(top);
    isEntry_.push_back(false);
    return top;
  }

  // The items of one batch of listings: each folder's items come together.
  Status addItems(size_t first, size_t end) {
    isEntry_.resize(tree_.size(), false);
    for (size_t i = first; i < end; ++i) {
      const TreeItem& item = tree_[i];
      if (item.isReparsePoint) continue;
      if (item.folder != folder_) enterFolder(item.folder);
      name_.clear();
      appendWide(name_, tree_.name(i));
      const std::wstring_view name = name_;
      // An output inside a source folder: neither the archive it replaces nor a staging file goes
      // into the new one. Most names differ from it in their length and ending alone.
      if (!item.isDirectory && mayNameOwnOutput(name) && isOwnOutput(sourcePathOf(name), outputPath_)) continue;
      archivePath_.assign(folderArchive_);
      archivePath_.push_back(L'/');
      archivePath_ += name;
      if (name.find(L'\\') != std::wstring_view::npos) {
        // A backslash in a name: refused by archiveNameFor in its own words where it is a name
        // character (POSIX).
        std::wstring relative;
        tree_.pathBelowTop(i, L'/', relative);
        TOLZEB_TRY(archiveNameFor(sourceRoot_, relative, true).status());
      }
      if (archivePath_.size() > kMaxEntryPathLength) return pastThePathLimit(sourcePathOf(name), archivePath_.size());
      TOLZEB_TRY(validateEntryPath(archivePath_));
      if (claim(folderGroup_, sameNameKey(name), uint32_t(i))) return duplicateArchivePath(archivePath_);
      if (include_ && !item.isDirectory && !include_->count(archivePath_)) continue;
      TOLZEB_TRY(addEntry(uint32_t(i), name));
    }
    return {};
  }

  // While a batch of folders is read: the items it holds so far count among those found.
  Status reportListing(uint64_t listedInBatch) {
    report_.itemsTotal = entries_ + listedInBatch;
    report_.seconds = stopwatch_.seconds();
    if (!reportProgress(progress_, report_)) return Failure{StatusCode::canceled, L"Scan canceled"};
    return {};
  }

  // An entry found: `name` inside the folder entered last, or a source named directly (no name),
  // whose path the report names already.
  Status addEntry(uint32_t item, std::wstring_view name) {
    isEntry_[item] = true;
    report_.itemsTotal = ++entries_;
    if (!name.empty()) {
      report_.currentItem.assign(folderSource_);
      report_.currentItem += name;
    }
    report_.seconds = stopwatch_.seconds();
    if (!reportProgress(progress_, report_)) return Failure{StatusCode::canceled, L"Scan canceled"};
    return {};
  }

  // The paths of the folder whose items come next, and the group their names must be unique in.
  void enterFolder(uint32_t folder) {
    folder_ = folder;
    tree_.path(folder, kPathSeparator, folderSource_);
    if (!isPathSeparator(folderSource_.back())) folderSource_.push_back(kPathSeparator);
    const uint32_t top = tree_.topOf(folder);
    tree_.pathBelowTop(folder, L'/', folderArchive_);
    const std::wstring& topName = topArchivePath(top);
    folderArchive_.insert(0, folderArchive_.empty() ? topName.size() : topName.size() + 1, L'/');
    std::copy(topName.begin(), topName.end(), folderArchive_.begin());
    folderGroup_ = folder == top ? mergedInto_[topIndex(top)] : folder;
  }

  const std::wstring& sourcePathOf(std::wstring_view name) {
    sourcePath_.assign(folderSource_);
    sourcePath_ += name;
    return sourcePath_;
  }

  bool mayNameOwnOutput(std::wstring_view name) const {
    return !outputName_.empty() && (name.size() == outputName_.size() || name.ends_with(kPartialSuffix));
  }

  size_t topIndex(uint32_t top) const {
    return size_t(std::lower_bound(tops_.begin(), tops_.end(), top,
                                   [](const SourceList::TopName& name, uint32_t item) { return name.item < item; }) -
                  tops_.begin());
  }
  const std::wstring& topArchivePath(uint32_t top) const { return tops_[topIndex(top)].archivePath; }

  // The group in which the name of `item` must be unique: the folder that holds it; for the
  // items of a folder source, the first folder source it merged with; for a source, the top.
  uint32_t groupOf(uint32_t item) const {
    const uint32_t folder = tree_[item].folder;
    if (folder == TreeItem::kNoFolder) return kTopGroup;
    return tree_[folder].folder == TreeItem::kNoFolder ? mergedInto_[topIndex(folder)] : folder;
  }

  // The item that already holds the name whose sameness key is `key` in `group`, if any;
  // otherwise `item` now holds it. Only hashes are kept: another item's key is made again only
  // when its hash and group meet these.
  std::optional<uint32_t> claim(uint32_t group, const std::wstring& key, uint32_t item) {
    const uint32_t hash = hashText(key) ^ uint32_t(uint64_t(group) * 0x9E3779B97F4A7C15ull >> 32);
    return claims_.claim(hash, item, [&](uint32_t held) {
      if (groupOf(held) != group) return false;
      const bool top = tree_[held].folder == TreeItem::kNoFolder;
      return sameNameKey(top ? topArchivePath(held) : wideText(tree_.name(held))) == key;
    });
  }

  const std::wstring& outputPath_;
  std::wstring outputName_;
  const ProgressCallback& progress_;
  const Stopwatch& stopwatch_;
  const std::set<std::wstring>* include_;

  FileTree tree_;
  std::vector<SourceList::TopName> tops_;
  std::vector<uint32_t> mergedInto_;  // per top: the folder source whose names its items share
  std::vector<bool> isEntry_;
  HashedPositions claims_;  // every name claimed, by group
  Progress report_;
  uint64_t entries_ = 0;

  std::wstring sourceRoot_;  // of the folder source being walked
  uint32_t folder_ = TreeItem::kNoFolder;
  uint32_t folderGroup_ = kTopGroup;
  std::wstring folderSource_;  // with a separator at its end
  std::wstring folderArchive_;
  std::wstring sourcePath_;
  std::wstring archivePath_;
  std::wstring name_;  // of the item being added
};

}  // namespace

Result<SourceList> scanSources(const std::vector<std::wstring>& sources, const std::wstring& outputPath,
                               const ProgressCallback& progress, const Stopwatch& stopwatch,
                               const std::set<std::wstring>* include) {
  Scan scan(outputPath, progress, stopwatch, include);
  for (const std::wstring& source : sources) TOLZEB_TRY(scan.addSource(source));
  return std::move(scan).finish();
}

}  // namespace tolzeb
