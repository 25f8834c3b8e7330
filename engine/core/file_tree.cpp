#include "engine/core/file_tree.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "engine/core/fs_platform.h"
#include "engine/core/listing_watch.h"

namespace tolzeb {

Status FileTree::checkRoomFor(size_t more) const {
  if (more > size_t(TreeItem::kNoFolder) - items_.size()) {
    return Failure{StatusCode::resource_limit, L"Too many files and folders to hold in one list"};
  }
  return {};
}

Result<uint32_t> FileTree::addTop(std::wstring_view path, const FileInfo& info) {
  TOLZEB_TRY(checkRoomFor(1));
  TreeItem item;
  item.size = info.isDirectory ? 0 : info.size;
  item.modified = info.modified;
  item.attributes = info.attributes;
  item.isDirectory = info.isDirectory;
  item.isReparsePoint = info.isReparsePoint;
  const NameRef name = names_.add(path);
  item.nameOffset = name.at;
  item.nameLength = name.length;
  items_.push_back(item);
  return uint32_t(items_.size() - 1);
}

Status FileTree::addListing(uint32_t folder, const DirectoryListing& listing) {
  TOLZEB_TRY(checkRoomFor(listing.items.size()));
  const std::u16string_view names = listing.names;
  for (TreeItem item : listing.items) {
    item.folder = folder;
    if (item.isDirectory) item.size = 0;
    item.nameOffset = names_.add(names.substr(size_t(item.nameOffset), item.nameLength)).at;
    items_.push_back(item);
  }
  return {};
}

uint32_t FileTree::topOf(size_t i) const {
  while (items_[i].folder != TreeItem::kNoFolder) i = items_[i].folder;
  return uint32_t(i);
}

void FileTree::pathBelowTop(size_t i, wchar_t separator, std::wstring& out) const {
  // Measured first, then filled from its end: one allocation at most, whatever the depth.
  size_t length = 0;
  for (size_t at = i; items_[at].folder != TreeItem::kNoFolder; at = items_[at].folder) {
    length += items_[at].nameLength + (length > 0 ? 1 : 0);
  }
  out.resize(length);
  size_t end = length;
  for (size_t at = i; items_[at].folder != TreeItem::kNoFolder; at = items_[at].folder) {
    if (end != length) out[--end] = separator;
    const std::u16string_view own = name(at);
    end -= own.size();
    std::copy(own.begin(), own.end(), out.begin() + ptrdiff_t(end));
  }
}

void FileTree::path(size_t i, wchar_t separator, std::wstring& out) const {
  pathBelowTop(i, separator, out);
  const std::u16string_view top = name(topOf(i));
  if (out.empty()) {
    appendWide(out, top);
    return;
  }
  // A top path that ends in a separator (a root such as "/" or "C:\") takes no second one.
  const bool joined = !top.empty() && !isPathSeparator(wchar_t(top.back()));
  out.insert(0, joined ? top.size() + 1 : top.size(), separator);
  std::copy(top.begin(), top.end(), out.begin());
}

namespace {

// A few hundred folders per batch keep what is listed but not yet added small, while a level of
// many small folders still gives every lister work.
constexpr size_t kFoldersPerBatch = 256;
constexpr unsigned kMaxListers = 8;

struct PendingListing {
  uint32_t folder = 0;
  std::wstring path;
  DirectoryListing listing;
  Status status;
  std::exception_ptr thrown;  // raised again on the walk's own thread
};

void listOne(PendingListing& pending, ListingWatch* watch) {
  try {
    pending.status =
        watch ? fs_platform::listDirectory(pending.path, pending.listing, [watch] { return watch->itemListed(); })
              : fs_platform::listDirectory(pending.path, pending.listing);
  } catch (...) {
    pending.thrown = std::current_exception();
  }
  if (watch) watch->folderDone();
}

// On a large tree the walk spends its time waiting on the file system, one folder at a time:
// several folders are listed at once. Watched, the walk's thread lists nothing itself and reports
// as the listers go; unwatched, it is one of the listers.
Status listAll(std::vector<PendingListing>& batch, const TreeItemsListing& listing) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned listers = unsigned(std::min<size_t>({batch.size(), kMaxListers, processors}));
  std::optional<ListingWatch> watch;
  if (listing) watch.emplace(batch.size());
  if (listers <= 1 && !watch) {
    for (PendingListing& pending : batch) listOne(pending, nullptr);
    return {};
  }
  std::atomic<size_t> next{0};
  ListingWatch* const watching = watch ? &*watch : nullptr;
  const auto work = [&] {
    for (size_t i = next++; i < batch.size(); i = next++) listOne(batch[i], watching);
  };
  std::vector<std::thread> threads;
  threads.reserve(listers);
  try {
    for (unsigned t = watch ? 0 : 1; t < listers; ++t) threads.emplace_back(work);
  } catch (...) {
    // Too few threads to be had: the ones started and this one share the work.
  }
  Status watched;
  if (watch && threads.empty()) work();  // no lister could start: this thread lists, and then reports once
  if (watch) {
    watched = watch->watch(listing);
  } else {
    work();
  }
  for (std::thread& thread : threads) thread.join();
  return watched;
}

}  // namespace

Status walkTree(FileTree& tree, uint32_t folder, const TreeItemsAdded& added, const TreeItemsListing& listing) {
  std::vector<uint32_t> level{folder};
  std::vector<uint32_t> nextLevel;
  std::vector<PendingListing> batch;
  while (!level.empty()) {
    nextLevel.clear();
    for (size_t start = 0; start < level.size(); start += kFoldersPerBatch) {
      batch.resize(std::min(kFoldersPerBatch, level.size() - start));
      for (size_t k = 0; k < batch.size(); ++k) {
        PendingListing& pending = batch[k];
        pending.folder = level[start + k];
        tree.path(pending.folder, kPathSeparator, pending.path);
        pending.status = Status();
        pending.thrown = nullptr;
      }
      TOLZEB_TRY(listAll(batch, listing));
      const size_t first = tree.size();
      for (PendingListing& pending : batch) {
        if (pending.thrown) std::rethrow_exception(pending.thrown);
        TOLZEB_TRY(pending.status);
        const size_t begin = tree.size();
        TOLZEB_TRY(tree.addListing(pending.folder, pending.listing));
        // Added, a listing is not kept: one folder of a million files would hold its room twice.
        pending.listing = DirectoryListing();
        for (size_t i = begin; i < tree.size(); ++i) {
          if (tree[i].isDirectory && !tree[i].isReparsePoint) nextLevel.push_back(uint32_t(i));
        }
      }
      if (added) TOLZEB_TRY(added(first, tree.size()));
    }
    level.swap(nextLevel);
  }
  return {};
}

}  // namespace tolzeb
