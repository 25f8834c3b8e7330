/*
 * Matches the files under a folder with an archive's file entries and counts what is identical,
 * different or on one side only. Entries are indexed by the path extraction gives them, once
 * exactly and once by the file system's name key. Each folder file is looked up exactly first, a
 * matched entry is claimed in `seen`, and unclaimed entries are reported last as only in the
 * archive.
 */
#include "engine/tools/compare.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "engine/core/name_folding.h"
#include "engine/create/progress_report.h"
#include "engine/extract/entry_names.h"
#include "engine/read/list_archive.h"
#include "engine/tools/archive_paths.h"
#include "engine/tools/content_hash.h"

namespace tolzeb {
namespace {

// Allocated only in deep mode, where one 1 MiB buffer is reused for hashing every folder file.
constexpr size_t kReadBufferSize = 1 << 20;

// Deep mode hashes every entry; the shallow one only lists, reading no contents.
Result<std::vector<EntryHash>> archiveSide(const std::wstring& archivePath, Password password, bool deep,
                                           const ProgressCallback& progress) {
  if (deep) return hashEntries(archivePath, std::move(password), progress);
  TOLZEB_ASSIGN_OR_RETURN(const ArchiveListing listing, listArchive(archivePath, password));
  std::vector<EntryHash> side;
  side.reserve(listing.entries.size());
  for (const ListedEntry& listed : listing.entries) {
    EntryHash entry;
    entry.path = listed.path;
    entry.size = listed.size;
    entry.modified = listed.modified;
    entry.isDirectory = listed.isDirectory;
    side.push_back(std::move(entry));
  }
  return side;
}

}  // namespace

Result<CompareResult> compareArchive(const std::wstring& archivePath, const std::wstring& folder, Password password,
                                     bool deep, const ProgressCallback& progress) {
  const Stopwatch clock;
  TOLZEB_ASSIGN_OR_RETURN(const std::wstring root, fullPath(folder));
  if (!isDirectory(root)) return makeFailure(StatusCode::invalid_argument, L"Not a folder: " + folder);
  TOLZEB_ASSIGN_OR_RETURN(const std::vector<EntryHash> archived,
                          archiveSide(archivePath, std::move(password), deep, progress));
  // Each entry is looked for where extraction writes it: a name Windows cannot hold under its
  // stand-in. One extraction cannot place has no file, so it is only in the archive.
  const EntryNames names = EntryNames::plan(archived, [](const EntryHash& entry, std::wstring& path) {
    // The callback hands plan each entry's path and tells it whether the entry is a directory.
    path = entry.path;
    return entry.isDirectory;
  });
  std::map<std::wstring, const EntryHash*> byPath;
  // Where the file system ignores case, a folder typed in another case than at creation, or a
  // file renamed in case only, is still the archived one; the exact path is preferred.
  std::map<std::wstring, const EntryHash*> byName;
  for (const EntryHash& entry : archived) {
    if (entry.isDirectory) continue;
    const EntryNames::Placement placement = names.placementOf(entry.path);
    const std::wstring& onDisk = placement.path != nullptr ? *placement.path : entry.path;
    // emplace keeps the first entry for a key, so when two entries fold to the same name key only
    // the first is found through byName.
    byPath.emplace(onDisk, &entry);
    byName.emplace(fileSystemNameKey(onDisk), &entry);
  }

  TOLZEB_ASSIGN_OR_RETURN(const std::vector<FileInfo> items, enumerateTree(root));
  // The archive writer stores files under the folder's own leaf name, so each relative path gets
  // that prefix before lookup.
  const std::wstring prefix = folderLeafName(root);
  Progress report;
  report.phase = Progress::Phase::Verifying;
  report.itemsTotal = items.size();
  std::vector<uint8_t> buffer(deep ? kReadBufferSize : 0);

  CompareResult result;
  result.hashed = deep;
  std::set<std::wstring> seen;
  for (const FileInfo& item : items) {
    // Skipped items do not advance itemsDone, while itemsTotal counts every item, so the count can
    // end below the total.
    if (item.isDirectory || item.isReparsePoint) continue;
    TOLZEB_ASSIGN_OR_RETURN(std::wstring path, normalizePath(joinArchivePath(prefix, item.relativePath)));
    const EntryHash* match = nullptr;
    if (const auto exact = byPath.find(path); exact != byPath.end()) {
      match = exact->second;
    } else if (const auto named = byName.find(fileSystemNameKey(path)); named != byName.end()) {
      match = named->second;
    }
    // A file whose entry another file already claimed, for instance through the name key, is
    // counted as only in the folder.
    if (match == nullptr || !seen.insert(match->path).second) {
      result.rows.push_back(CompareRow{std::move(path), CompareRow::OnlyInFolder, 0, item.size});
      ++result.onlyInFolder;
      continue;
    }
    const EntryHash& entry = *match;
    bool same = false;
    uint8_t kind = CompareRow::SizeDiffers;
    // Sizes are compared first, so deep mode reads a file only when its size matches.
    if (entry.size != item.size) {
      kind = CompareRow::SizeDiffers;
    } else if (deep) {
      TOLZEB_ASSIGN_OR_RETURN(const Sha256Digest digest, hashFileSha256(item.path, buffer));
      same = constantTimeEqual(digest.data(), entry.sha256.data(), digest.size());
      kind = CompareRow::Sha256Differs;
    } else {
      // Shallow mode counts a file as identical only when its modification time equals the entry's
      // exactly.
      same = entry.modified == item.modified;
      kind = CompareRow::TimeDiffers;
    }
    if (same) {
      ++result.identical;
    } else {
      result.rows.push_back(CompareRow{entry.path, kind, entry.size, item.size});
      ++result.different;
    }
    ++report.itemsDone;
    report.seconds = clock.seconds();
    if (!reportProgress(progress, report)) return makeFailure(StatusCode::canceled, L"Comparison canceled");
  }
  // byPath holds files only, so archived directories never appear as only in the archive.
  for (const auto& [onDisk, entry] : byPath) {
    if (seen.count(entry->path) != 0) continue;
    result.rows.push_back(CompareRow{entry->path, CompareRow::OnlyInArchive, entry->size, 0});
    ++result.onlyInArchive;
  }
  // Rows are appended in folder order, then archive order; the stable sort by path keeps that
  // order among equal paths.
  std::stable_sort(result.rows.begin(), result.rows.end(),
                   [](const CompareRow& a, const CompareRow& b) { return a.path < b.path; });
  result.seconds = clock.seconds();
  return result;
}

}  // namespace tolzeb
