#include "engine/create/source_list.h"

#include <algorithm>
#include <string_view>

#include "engine/core/sort_in_steps.h"

namespace tolzeb {
namespace {

// One place in a folder's part of the archive order: an item's own entry, or (`below`) the
// entries below a folder, whose paths all begin with its name and a '/'.
struct OrderKey {
  uint32_t item = 0;
  bool below = false;
};

// Archive paths compared one name at a time: two paths first differ inside the names of one
// folder, or where one name ends and the other goes on. A name standing for the entries below it
// is followed by a '/', which sorts after ' ', '-' and '.' (so "a.txt" comes between "a" and
// "a/x") and before the letters and digits.
bool comesBefore(std::u16string_view a, bool aBelow, std::u16string_view b, bool bBelow) {
  const size_t common = std::min(a.size(), b.size());
  const int compared = a.substr(0, common).compare(b.substr(0, common));
  if (compared != 0) return compared < 0;
  if (a.size() == b.size()) return !aBelow && bBelow;
  // Names hold no '/': past the shorter name, its '/' or its end decides against the longer one.
  if (a.size() < b.size()) return !aBelow || u'/' < b[common];
  return bBelow && a[common] < u'/';
}

// The children of every folder item, in the tree's order: children[start[f], start[f + 1]).
struct Children {
  std::vector<uint32_t> start;
  std::vector<uint32_t> items;
};

Children childrenOf(const FileTree& tree) {
  Children children;
  children.start.assign(tree.size() + 1, 0);
  for (size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].folder != TreeItem::kNoFolder) ++children.start[tree[i].folder + 1];
  }
  for (size_t i = 1; i < children.start.size(); ++i) children.start[i] += children.start[i - 1];
  children.items.resize(children.start.back());
  std::vector<uint32_t> next(children.start.begin(), children.start.end() - 1);
  for (size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].folder != TreeItem::kNoFolder) children.items[next[tree[i].folder]++] = uint32_t(i);
  }
  return children;
}

}  // namespace

Result<SourceList> SourceList::inArchiveOrder(FileTree tree, std::vector<TopName> tops,
                                              const std::vector<bool>& isEntry, EntryPulse& pulse) {
  SourceList list;
  list.tree_ = std::move(tree);
  list.tops_ = std::move(tops);
  const FileTree& items = list.tree_;
  const Children children = childrenOf(items);
  // The top items go by their archive paths, in the units the tree's names are held in.
  std::vector<std::u16string> topNames(list.tops_.size());
  for (size_t k = 0; k < list.tops_.size(); ++k) appendUnits(topNames[k], list.tops_[k].archivePath);
  const auto nameOf = [&](uint32_t item) -> std::u16string_view {
    if (items[item].folder != TreeItem::kNoFolder) return items.name(item);
    return topNames[size_t(std::lower_bound(list.tops_.begin(), list.tops_.end(), item,
                                            [](const TopName& name, uint32_t at) { return name.item < at; }) -
                           list.tops_.begin())];
  };
  const auto hasChildren = [&](uint32_t item) { return children.start[item + 1] > children.start[item]; };
  const auto keysOf = [&](const std::vector<uint32_t>& members, std::vector<OrderKey>& keys) {
    keys.clear();
    for (const uint32_t item : members) {
      if (isEntry[item]) keys.push_back({item, false});
      if (items[item].isDirectory && hasChildren(item)) keys.push_back({item, true});
    }
    return sortInSteps(
        keys,
        [&](const OrderKey& a, const OrderKey& b) {
          return comesBefore(nameOf(a.item), a.below, nameOf(b.item), b.below);
        },
        pulse);
  };

  // A folder's keys are sorted once and walked; the entries below a folder are a folder of their
  // own, walked before the rest of its parent's keys. Folders of one name at the top merge.
  struct Folder {
    std::vector<OrderKey> keys;
    size_t next = 0;
  };
  std::vector<Folder> open(1);
  std::vector<uint32_t> members;
  for (const TopName& top : list.tops_) members.push_back(top.item);
  TOLZEB_TRY(keysOf(members, open[0].keys));
  while (!open.empty()) {
    Folder& folder = open.back();
    if (folder.next == folder.keys.size()) {
      open.pop_back();
      continue;
    }
    const OrderKey key = folder.keys[folder.next++];
    if (!key.below) {
      list.order_.push_back(key.item);
      TOLZEB_TRY(pulse.step());
      continue;
    }
    members.clear();
    const auto addChildren = [&](uint32_t item) {
      members.insert(members.end(), children.items.begin() + children.start[item],
                     children.items.begin() + children.start[item + 1]);
    };
    addChildren(key.item);
    while (folder.next < folder.keys.size() && folder.keys[folder.next].below &&
           nameOf(folder.keys[folder.next].item) == nameOf(key.item)) {
      addChildren(folder.keys[folder.next++].item);
    }
    Folder below;
    TOLZEB_TRY(keysOf(members, below.keys));
    open.push_back(std::move(below));  // `folder` is not used past this point
  }
  return list;
}

SourceList SourceList::of(const std::vector<SourceEntry>& entries) {
  SourceList list;
  for (const SourceEntry& entry : entries) {
    FileInfo info;
    info.isDirectory = entry.isDirectory;
    info.size = entry.size;
    info.modified = entry.modified;
    info.attributes = entry.attributes;
    const uint32_t item = list.tree_.addTop(entry.sourcePath, info).value();
    list.tops_.push_back({item, entry.archivePath});
    list.order_.push_back(item);
  }
  return list;
}

const std::wstring& SourceList::topArchivePath(uint32_t top) const {
  const auto found = std::lower_bound(tops_.begin(), tops_.end(), top,
                                      [](const TopName& name, uint32_t item) { return name.item < item; });
  return found->archivePath;
}

void SourceList::archivePathOf(uint32_t i, std::wstring& out) const {
  tree_.pathBelowTop(i, L'/', out);
  const std::wstring& top = topArchivePath(tree_.topOf(i));
  out.insert(0, out.empty() ? top.size() : top.size() + 1, L'/');
  std::copy(top.begin(), top.end(), out.begin());
}

std::wstring SourceList::sourcePath(size_t position) const {
  std::wstring path;
  tree_.path(order_[position], kPathSeparator, path);
  return path;
}

std::wstring SourceList::archivePath(size_t position) const {
  std::wstring path;
  archivePathOf(order_[position], path);
  return path;
}

const SourceEntry& SourceReader::entry(size_t position) {
  if (position == position_) return entry_;
  const uint32_t item = list_.order_[position];
  const TreeItem& facts = list_.tree_[item];
  if (facts.folder == TreeItem::kNoFolder) {
    entry_.sourcePath = wideText(list_.tree_.name(item));
    entry_.archivePath = list_.topArchivePath(item);
  } else {
    if (facts.folder != folder_) {
      list_.tree_.path(facts.folder, kPathSeparator, folderSource_);
      if (!isPathSeparator(folderSource_.back())) folderSource_.push_back(kPathSeparator);
      list_.archivePathOf(facts.folder, folderArchive_);
      folder_ = facts.folder;
      folderHandle_ = UniqueHandle();
      folderOpened_ = false;
    }
    const std::u16string_view name = list_.tree_.name(item);
    entry_.sourcePath.assign(folderSource_);
    appendWide(entry_.sourcePath, name);
    entry_.archivePath.assign(folderArchive_);
    entry_.archivePath.push_back(L'/');
    appendWide(entry_.archivePath, name);
  }
  entry_.isDirectory = facts.isDirectory;
  entry_.size = facts.size;
  entry_.modified = facts.modified;
  entry_.attributes = facts.attributes;
  position_ = position;
  return entry_;
}

void SourceReader::holdFolder() {
  if (folderOpened_) return;
  folderOpened_ = true;
  // A folder that cannot be held leaves its files to be opened by path, and to fail as such.
  Result<UniqueHandle> folder = openFolderForReading(folderSource_);
  if (folder.hasValue()) folderHandle_ = std::move(folder).value();
}

Result<UniqueHandle> SourceReader::open(size_t position) {
  const SourceEntry& opened = entry(position);
  const uint32_t item = list_.order_[position];
  if (list_.tree_[item].folder == TreeItem::kNoFolder) return openForRead(opened.sourcePath);
  holdFolder();
  return openForReadIn(folderHandle_, wideText(list_.tree_.name(item)), opened.sourcePath);
}

bool SourceReader::grewSinceScan(size_t position) {
  const SourceEntry& looked = entry(position);
  const uint32_t item = list_.order_[position];
  if (list_.tree_[item].folder != TreeItem::kNoFolder) {
    holdFolder();
    const Result<uint64_t> size = fileSizeIn(folderHandle_, wideText(list_.tree_.name(item)), looked.sourcePath);
    return size.hasValue() && *size > 0;
  }
  // A source named directly may be a link, or something other than a file: read as it will be.
  Result<UniqueHandle> file = openForRead(looked.sourcePath);
  if (file.failed()) return false;
  uint8_t next = 0;
  const Result<uint64_t> got = file->readAt(0, &next, 1);
  return got.hasValue() && *got > 0;
}

}  // namespace tolzeb
