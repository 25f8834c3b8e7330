#include "engine/create/source_scan.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/core/entry_path.h"
#include "engine/core/file_identity.h"
#include "engine/core/fs.h"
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

SourceEntry sourceEntryFrom(const FileInfo& item, std::wstring sourcePath, std::wstring archivePath) {
  SourceEntry entry;
  entry.sourcePath = std::move(sourcePath);
  entry.archivePath = std::move(archivePath);
  entry.isDirectory = item.isDirectory;
  entry.size = item.isDirectory ? 0 : item.size;
  entry.modified = item.modified;
  entry.attributes = item.attributes;
  return entry;
}

Result<FileInfo> namedSourceInfo(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(FileInfo info, statPath(path));
  if (!info.isReparsePoint) return info;
  if (!info.isDirectory) {
    TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle target, openForRead(path));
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

// Whether normalizePath leaves '/'-separated `relative` as it is: no '\', no empty or "." segment.
// A listing's relative paths are such: names joined by '/'.
bool isPlainRelativePath(const std::wstring& relative) {
  size_t segmentStart = 0;
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && relative[i] == L'\\') return false;
    if (i < relative.size() && relative[i] != L'/') continue;
    const size_t length = i - segmentStart;
    if (length == 0 || (length == 1 && relative[segmentStart] == L'.')) return false;
    segmentStart = i + 1;
  }
  return true;
}

// archiveNameFor(folder, relative, true), given the folder's own archive path. A relative path
// with nothing to normalise is only checked, on one joined copy, instead of being split, joined,
// normalised and copied again: this runs for every item of a scanned tree.
Result<std::wstring> archivePathBelow(const std::wstring& folder, const std::wstring& folderName,
                                      const std::wstring& relative) {
  if (!isPlainRelativePath(relative)) return archiveNameFor(folder, relative, true);
  std::wstring path;
  path.reserve(folderName.size() + 1 + relative.size());
  path += folderName;
  path += L'/';
  path += relative;
  TOLZEB_TRY(validateEntryPath(path));
  return path;
}

Failure duplicateArchivePath(const std::wstring& archivePath) {
  return Failure{StatusCode::invalid_argument, L"Two sources map to the same archive path: " + archivePath};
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

Result<std::vector<SourceEntry>> scanSources(const std::vector<std::wstring>& sources, const std::wstring& outputPath,
                                             const ProgressCallback& progress, const Stopwatch& stopwatch,
                                             const std::set<std::wstring>* include) {
  std::vector<SourceEntry> entries;
  std::unordered_map<std::wstring, bool> seen;  // archive path -> whether a folder holds it
  Progress report;
  report.phase = Progress::Phase::Scanning;

  for (const std::wstring& source : sources) {
    TOLZEB_ASSIGN_OR_RETURN(std::wstring path, fullPath(source));
    trimTrailingSeparators(path);
    TOLZEB_ASSIGN_OR_RETURN(FileInfo info, namedSourceInfo(path));
    const bool sourceIsDirectory = info.isDirectory;

    std::vector<FileInfo> items;
    std::wstring ownName;
    if (sourceIsDirectory) {
      TOLZEB_ASSIGN_OR_RETURN(ownName, archiveNameFor(path, L"", true));
      // Same-named folders from different places merge into one folder of the archive; a file of
      // that name does not, or the archive would hold a file with entries below it. Names the file
      // system takes for one (case, on Windows) are one name: both could not be extracted there.
      const auto [held, added] = seen.emplace(fileSystemNameKey(ownName), true);
      if (!held->second) return duplicateArchivePath(ownName);
      if (added) entries.push_back(sourceEntryFrom(info, path, ownName));
      TOLZEB_ASSIGN_OR_RETURN(items, enumerateTree(path));
    } else {
      items.push_back(std::move(info));
    }
    for (FileInfo& item : items) {
      if (item.isReparsePoint) continue;
      // An output inside a source folder: neither the archive it replaces nor a staging file goes
      // into the new one. A file named as a source stays, whatever it is: dropping it would be a
      // silent loss.
      if (sourceIsDirectory && !item.isDirectory && isOwnOutput(item.path, outputPath)) continue;
      TOLZEB_ASSIGN_OR_RETURN(std::wstring archivePath, sourceIsDirectory
                                                            ? archivePathBelow(path, ownName, item.relativePath)
                                                            : archiveNameFor(path, item.relativePath, false));
      if (!seen.emplace(fileSystemNameKey(archivePath), item.isDirectory).second)
        return duplicateArchivePath(archivePath);
      if (include && !item.isDirectory && !include->count(archivePath)) continue;
      entries.push_back(sourceEntryFrom(item, std::move(item.path), std::move(archivePath)));

      report.itemsTotal = entries.size();
      report.currentItem = entries.back().sourcePath;
      report.seconds = stopwatch.seconds();
      if (!reportProgress(progress, report)) return Failure{StatusCode::canceled, L"Scan canceled"};
    }
  }

  // Positions are sorted, not the entries: an entry moves two strings at every step of a sort.
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(),
            [&entries](size_t a, size_t b) { return entries[a].archivePath < entries[b].archivePath; });
  std::vector<SourceEntry> sorted;
  sorted.reserve(entries.size());
  for (const size_t position : order) sorted.push_back(std::move(entries[position]));
  return sorted;
}

}  // namespace tolzeb
