#include "engine/extract/entry_names.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/core/entry_path.h"
#include "engine/core/name_folding.h"

namespace tolzeb {
namespace {

// Enough for any honest archive; bounded so that a crafted run of names cannot make planning
// quadratic.
constexpr unsigned kStandInAttempts = 32;

constexpr uint32_t kNoNode = UINT32_MAX;
constexpr uint64_t kHashSeed = 0x243F6A8885A308D3ull;

uint64_t mixed(uint64_t hash, uint64_t value) {
  hash = (hash ^ value) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

// One more '_' where the name's extension begins (or at its end): "a_b.txt" becomes "a_b_.txt", so
// the file keeps its type.
void lengthenStandIn(std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  name.insert(dot != std::wstring::npos && dot > 0 ? dot : name.size(), 1, L'_');
}

// The quick answer for the usual archive: whether any two of its names, files and the folders
// above them, are one name to Windows (or one path named twice). Each name is a hash of its folded
// units; the hashes are sorted, and only equal neighbours are looked at. A false alarm costs the
// full plan, never a wrong name.
class CollisionCheck {
 public:
  explicit CollisionCheck(const std::vector<EntryNames::Listed>& entries) : entries_(entries) {
    keys_.reserve(entries.size() + entries.size() / 4);
  }

  bool anyCollision() {
    std::wstring_view previousParent;
    std::vector<std::pair<uint32_t, uint64_t>> folders;  // each '/' of the path and the hash before it
    for (uint32_t index = 0; index < entries_.size(); ++index) {
      const std::wstring& path = *entries_[index].path;
      folders.clear();
      uint64_t hash = kHashSeed;
      for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'/') folders.emplace_back(uint32_t(i), hash);
        hash = mixed(hash, uint64_t(foldedNameUnit(path[i])));
      }
      keys_.push_back({hash, index, uint32_t(path.size()), entries_[index].isDirectory});
      // The folders above it, unless the entry before lies in the same folder: archives keep a
      // folder's entries together, so most entries add none.
      const std::wstring_view parent(path.data(), folders.empty() ? 0 : folders.back().first);
      if (parent != previousParent) {
        for (const auto& [length, folderHash] : folders) keys_.push_back({folderHash, index, length, true});
      }
      previousParent = parent;
    }
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.hash < b.hash; });
    for (size_t i = 1; i < keys_.size(); ++i) {
      const Key& a = keys_[i - 1];
      const Key& b = keys_[i];
      if (a.hash != b.hash) continue;
      // The same folder reached from two entries is no collision; anything else is.
      if (!a.isFolder || !b.isFolder || text(a) != text(b)) return true;
    }
    return false;
  }

 private:
  // Sixteen bytes a name: an archive may hold tens of millions.
  struct Key {
    uint64_t hash;
    uint32_t entry;
    uint32_t length : 31;  // of the entry's path that the name is
    uint32_t isFolder : 1;
  };
  std::wstring_view text(const Key& key) const {
    return std::wstring_view(*entries_[key.entry].path).substr(0, key.length);
  }

  const std::vector<EntryNames::Listed>& entries_;
  std::vector<Key> keys_;
};

// The full plan: every name, the folders above the entries included, as a node of the stored
// tree, then placed in the written tree.
class NamePlanner {
 public:
  explicit NamePlanner(const std::vector<EntryNames::Listed>& entries) : entries_(entries) {
    buildStoredTree();
    placeStoredNames();
    placeOtherNames();
  }

  // Each entry written elsewhere than its stored path, with the path written (an empty one when no
  // name was free), in entry order. An entry whose path another entry also names as a folder where
  // it is a file, or the other way round, is visited even when it keeps its path: the first of
  // them decides where that path goes.
  template <typename Visit>
  void forEachMoved(Visit visit) const {
    for (size_t index = 0; index < entries_.size(); ++index) {
      const uint32_t node = entryNodes_[index];
      if (node == kNoNode) continue;
      const Node& entry = nodes_[node];
      if (entry.state == State::failed) {
        visit(*entries_[index].path, std::wstring());
      } else if (entry.changed) {
        visit(*entries_[index].path, writtenPath(node));
      } else if (entry.twin != kNoNode) {
        visit(*entries_[index].path, *entries_[index].path);
      }
    }
  }

 private:
  enum class State : uint8_t { open, asStored, placed, failed };
  struct Node {
    const std::wstring* source;  // a stored path that begins with this node's
    uint32_t begin;              // its own name is source[begin, end)
    uint32_t end;
    uint32_t parent;  // kNoNode at the top
    bool isFolder;
    uint32_t twin = kNoNode;  // the node of the same path and the other kind
    State state = State::open;
    bool changed = false;         // written under another path than its stored one
    uint32_t placedIn = kNoNode;  // the written folder that holds it (a node that took its name)
    uint32_t sameAs;              // a folder merged into an earlier one: that one; otherwise itself
    std::wstring renamed;         // its written name when it is not its stored one
  };

  std::wstring_view storedName(const Node& node) const {
    return std::wstring_view(*node.source).substr(node.begin, node.end - node.begin);
  }
  std::wstring_view storedPath(const Node& node) const { return std::wstring_view(*node.source).substr(0, node.end); }
  std::wstring_view writtenName(const Node& node) const {
    return node.renamed.empty() ? storedName(node) : std::wstring_view(node.renamed);
  }
  // The written folder a child of `node` goes into; kNoNode for the root.
  uint32_t folderOf(uint32_t node) const { return node == kNoNode ? kNoNode : nodes_[node].sameAs; }

  static uint64_t writtenKey(uint32_t folder, std::wstring_view name) {
    uint64_t hash = mixed(kHashSeed, folder);
    for (const wchar_t unit : name) hash = mixed(hash, uint64_t(foldedNameUnit(unit)));
    return hash;
  }

  void buildStoredTree() {
    entryNodes_.reserve(entries_.size());
    nodes_.reserve(entries_.size());
    byStoredName_.reserve(entries_.size());
    byWrittenName_.reserve(entries_.size());
    std::wstring_view previousParent;
    uint32_t previousParentNode = kNoNode;
    for (const EntryNames::Listed& entry : entries_) {
      const std::wstring& path = *entry.path;
      if (validateStoredPath(path).failed()) {
        entryNodes_.push_back(kNoNode);
        continue;
      }
      const size_t lastSlash = path.rfind(L'/');
      const std::wstring_view parent(path.data(), lastSlash == std::wstring::npos ? 0 : lastSlash);
      uint32_t node = kNoNode;
      size_t begin = 0;
      if (!parent.empty() && parent == previousParent) {
        node = previousParentNode;
        begin = lastSlash + 1;
      }
      while (true) {
        const size_t slash = path.find(L'/', begin);
        const bool last = slash == std::wstring::npos;
        const size_t end = last ? path.size() : slash;
        node = storedNode(node, path, begin, end, !last || entry.isDirectory);
        if (last) break;
        if (slash == lastSlash) {
          previousParent = parent;
          previousParentNode = node;
        }
        begin = slash + 1;
      }
      if (parent.empty()) previousParent = parent;
      entryNodes_.push_back(node);
    }
  }

  static uint64_t storedKey(uint32_t parent, std::wstring_view name) {
    uint64_t hash = mixed(kHashSeed, parent);
    for (const wchar_t unit : name) hash = mixed(hash, uint64_t(unit));
    return hash;
  }

  // The node of name source[begin, end) below `parent`, made when it is new.
  uint32_t storedNode(uint32_t parent, const std::wstring& source, size_t begin, size_t end, bool isFolder) {
    const std::wstring_view name = std::wstring_view(source).substr(begin, end - begin);
    const uint64_t key = storedKey(parent, name);
    uint32_t twin = kNoNode;
    const auto [first, last] = byStoredName_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      const Node& node = nodes_[it->second];
      if (node.parent != parent || storedName(node) != name) continue;
      if (node.isFolder == isFolder) return it->second;
      twin = it->second;
    }
    const uint32_t index = uint32_t(nodes_.size());
    Node node;
    node.source = &source;
    node.begin = uint32_t(begin);
    node.end = uint32_t(end);
    node.parent = parent;
    node.isFolder = isFolder;
    node.sameAs = index;
    node.twin = twin;
    if (twin != kNoNode) nodes_[twin].twin = index;
    nodes_.push_back(std::move(node));
    byStoredName_.emplace(key, index);
    return index;
  }

  // Names that need no stand-in, below folders written as stored, in entry order: the first to
  // take a name keeps it.
  void placeStoredNames() {
    for (uint32_t index = 0; index < nodes_.size(); ++index) {
      Node& node = nodes_[index];
      if (node.parent != kNoNode && nodes_[node.parent].state != State::asStored) continue;
      if (needsWindowsSafeName(storedName(node))) continue;
      if (place(index, folderOf(node.parent))) node.state = State::asStored;
    }
  }

  // Every other name, in entry order, under its stand-in, lengthened until it is free.
  void placeOtherNames() {
    for (uint32_t index = 0; index < nodes_.size(); ++index) {
      Node& node = nodes_[index];
      if (node.state != State::open) continue;
      if (node.parent != kNoNode && nodes_[node.parent].state == State::failed) {
        node.state = State::failed;
        continue;
      }
      const uint32_t folder = folderOf(node.parent);
      std::wstring name = windowsSafePath(std::wstring(storedName(node)));
      for (unsigned attempt = 0; node.state == State::open; ++attempt) {
        if (attempt == kStandInAttempts) {
          node.state = State::failed;
          break;
        }
        if (name != storedName(node)) node.renamed = name;
        if (place(index, folder)) {
          node.state = State::placed;
        } else {
          lengthenStandIn(name);
        }
      }
    }
  }

  // Places `index` under its written name in `folder`: takes the name when it is free, or merges
  // into the folder that took it when both are folders. False when the name is another's.
  bool place(uint32_t index, uint32_t folder) {
    Node& node = nodes_[index];
    const std::wstring_view name = writtenName(node);
    const uint64_t key = writtenKey(folder, name);
    const auto [first, last] = byWrittenName_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      const Node& holder = nodes_[it->second];
      if (holder.placedIn != folder || !sameFoldedName(writtenName(holder), name)) continue;
      if (!holder.isFolder || !node.isFolder) return false;
      node.sameAs = it->second;
      node.changed = holder.changed || storedPath(holder) != storedPath(node);
      return true;
    }
    node.placedIn = folder;
    node.changed = !node.renamed.empty() || (node.parent != kNoNode && nodes_[node.parent].changed);
    byWrittenName_.emplace(key, index);
    return true;
  }

  std::wstring writtenPath(uint32_t index) const {
    std::vector<std::wstring_view> names;
    for (uint32_t node = folderOf(index); node != kNoNode; node = nodes_[node].placedIn) {
      names.push_back(writtenName(nodes_[node]));
    }
    std::wstring path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (!path.empty()) path.push_back(L'/');
      path.append(*it);
    }
    return path;
  }

  const std::vector<EntryNames::Listed>& entries_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> entryNodes_;                           // per entry; kNoNode: left to the resolver
  std::unordered_multimap<uint64_t, uint32_t> byStoredName_;   // (parent, name) -> node, of either kind
  std::unordered_multimap<uint64_t, uint32_t> byWrittenName_;  // (written folder, folded name) -> holder
};

bool needsStandIn(const std::wstring& path) { return needsWindowsSafeName(path) && validateStoredPath(path).ok(); }

}  // namespace

EntryNames::EntryNames(const std::vector<Listed>& entries) {
  const bool anyStandIn =
      std::any_of(entries.begin(), entries.end(), [](const Listed& entry) { return needsStandIn(*entry.path); });
  if (!anyStandIn && !CollisionCheck(entries).anyCollision()) return;
  NamePlanner(entries).forEachMoved(
      [this](const std::wstring& stored, std::wstring written) { standIns_.emplace(stored, std::move(written)); });
}

Result<std::wstring> EntryNames::writtenAs(const std::wstring& storedPath) const {
  const auto found = standIns_.find(storedPath);
  if (found == standIns_.end()) return storedPath;
  if (found->second.empty()) {
    return Failure{
        StatusCode::already_exists,
        L"No free name to write this entry under, its own being one Windows cannot hold or another entry's: " +
            storedPath};
  }
  return found->second;
}

}  // namespace tolzeb
