// The entries of a new archive as the scan found them, in archive-path order: ascending UTF-16
// code units, a path before every longer path that starts with it. Each path is held once: an
// entry is an item of a FileTree, its folder's index and its own name, so a list of a million
// files, or of a tree a thousand folders deep, costs memory in proportion to its names and not to
// its paths. Paths are put together only when asked for; a SourceReader does it for one entry
// after another, keeping the path of the last entry's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/entry_pulse.h"
#include "engine/core/file_tree.h"
#include "engine/core/types.h"

namespace tolzeb {

class SourceList {
 public:
  // A top item of the tree and the archive path it stands for.
  struct TopName {
    uint32_t item = 0;
    std::wstring archivePath;
  };

  SourceList() = default;
  // The items of `tree` that `isEntry` marks, in archive order. `tops` names every top item, in
  // the tree's order; top items of one archive path are one folder, whose items are listed
  // together (below the top, names within a folder are unique). Each name sorted and each entry
  // placed is a step of `pulse`, whose failure ends the ordering.
  static Result<SourceList> inArchiveOrder(FileTree tree, std::vector<TopName> tops, const std::vector<bool>& isEntry,
                                           EntryPulse& pulse);
  // Entries named by hand, each held whole, in the given order: for callers that make a list of
  // their own rather than scan one.
  static SourceList of(const std::vector<SourceEntry>& entries);

  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }

  // The entry at `position` of the archive order, without its paths.
  bool isDirectory(size_t position) const { return item(position).isDirectory; }
  uint64_t fileSize(size_t position) const { return item(position).size; }  // 0 for a folder
  uint64_t modified(size_t position) const { return item(position).modified; }
  uint32_t attributes(size_t position) const { return item(position).attributes; }
  // Put together for the one call; a SourceReader is cheaper for many entries in a row.
  std::wstring sourcePath(size_t position) const;
  std::wstring archivePath(size_t position) const;

 private:
  friend class SourceReader;
  const TreeItem& item(size_t position) const { return tree_[order_[position]]; }
  const std::wstring& topArchivePath(uint32_t top) const;
  // The archive path of tree item i.
  void archivePathOf(uint32_t i, std::wstring& out) const;

  FileTree tree_;
  std::vector<TopName> tops_;    // ascending by item
  std::vector<uint32_t> order_;  // archive position -> tree item
};

// One entry after another of one list, on one thread. Entries of one folder share the folder's
// paths, which are put together once, and the folder itself, held open while its files are opened.
class SourceReader {
 public:
  explicit SourceReader(const SourceList& list) : list_(list) {}

  // The entry at `position`; valid until the next call for another position.
  const SourceEntry& entry(size_t position);
  // Opens the file of the entry at `position` for reading (openForRead), through its folder where
  // the platform can.
  Result<UniqueHandle> open(size_t position);
  // Whether the file of the entry at `position`, empty when scanned, holds bytes now.
  bool grewSinceScan(size_t position);

 private:
  static constexpr size_t kNone = SIZE_MAX;
  // Holds the folder of the last entry open, when it has one and the platform can.
  void holdFolder();

  const SourceList& list_;
  uint32_t folder_ = TreeItem::kNoFolder;  // whose paths the two below hold
  std::wstring folderSource_;              // with a separator at its end
  std::wstring folderArchive_;
  UniqueHandle folderHandle_;  // folder_ held open, once a file in it was opened
  bool folderOpened_ = false;  // whether that was tried
  size_t position_ = kNone;    // of entry_
  SourceEntry entry_;
};

}  // namespace tolzeb
