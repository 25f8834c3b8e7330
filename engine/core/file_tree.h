// Items of directory trees held compactly: each item is the index of the folder that holds it and
// its own name, kept in one arena of names (name_arena.h). A path is stored once, however deep the
// tree or long its names, and put together only when asked for: a walk of a million files, or of a
// tree a thousand folders deep, costs memory in proportion to its names, not to its paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/entry_pulse.h"
#include "engine/core/fs.h"
#include "engine/core/name_arena.h"
#include "engine/core/status.h"

namespace tolzeb {

// One item as a listing reports it; in a FileTree, also where it sits.
struct TreeItem {
  static constexpr uint32_t kNoFolder = UINT32_MAX;
  uint64_t size = 0;            // 0 for a folder
  uint64_t modified = 0;        // last write, FILETIME
  uint64_t nameOffset = 0;      // in the listing's names, or the tree's arena (NameRef::at)
  uint32_t folder = kNoFolder;  // the folder item that holds this one; kNoFolder for a top item
  uint32_t attributes = 0;      // the Windows attribute word (synthesised on POSIX)
  uint32_t nameLength = 0;
  bool isDirectory = false;
  bool isReparsePoint = false;  // a link or junction: listed, never entered
};

// The items directly inside one directory, without "." and "..", their names in one arena.
struct DirectoryListing {
  std::vector<TreeItem> items;  // nameOffset into names; folder unset
  std::u16string names;

  void clear() {
    items.clear();
    names.clear();
  }
};

class FileTree {
 public:
  size_t size() const { return items_.size(); }
  const TreeItem& operator[](size_t i) const { return items_[i]; }
  std::u16string_view name(size_t i) const { return names_.view(NameRef{items_[i].nameOffset, items_[i].nameLength}); }

  // A top item: one whose name is a whole path (a walk's root, a file named directly), with what
  // statPath told of it. Code 8 past 2^32 - 1 items.
  Result<uint32_t> addTop(std::wstring_view path, const FileInfo& info);
  // The listing's items, each inside `folder`, in the listing's order.
  Status addListing(uint32_t folder, const DirectoryListing& listing);

  // The top item above item i (i itself for a top item).
  uint32_t topOf(size_t i) const;
  // Item i's path: its top item's name, then the names of the folders below it and its own,
  // joined by `separator`. Replaces what `out` held.
  void path(size_t i, wchar_t separator, std::wstring& out) const;
  // The same without the top item's name: the path of item i below it, empty for a top item.
  void pathBelowTop(size_t i, wchar_t separator, std::wstring& out) const;

 private:
  Status checkRoomFor(size_t more) const;

  std::vector<TreeItem> items_;
  NameArena names_;
};

// Adds everything below the folder item `folder` of `tree` to it, level by level, the folders of
// a level listed side by side by a few threads. Links and junctions are listed but never entered.
// Each batch of listings is added in the order of the walk (whatever the threads did), and
// `added` is then told the range [first, end) of items it added, each folder's items together;
// its failure, or the first failed listing in the order of the walk, ends the walk.
using TreeItemsAdded = std::function<Status(size_t first, size_t end)>;
// While a batch is listed, `listing` is told on the walk's own thread, each time the listers have
// taken another kItemsBetweenReports items, how many items the batch holds so far: a folder of a
// million files is seen to move while it is read. Its failure stops the listers within as many
// items and ends the walk.
using TreeItemsListing = std::function<Status(uint64_t listedInBatch)>;
Status walkTree(FileTree& tree, uint32_t folder, const TreeItemsAdded& added, const TreeItemsListing& listing = {});

}  // namespace tolzeb
