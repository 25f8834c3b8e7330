#include "engine/extract/entry_names.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/core/bytes.h"
#include "engine/core/entry_path.h"
#include "engine/core/name_folding.h"

namespace tolzeb {
namespace {

constexpr uint32_t kNoNode = UINT32_MAX;

uint64_t mixed(uint64_t hash, uint64_t value) {
  hash = (hash ^ value) * 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

// How a table files names: by their units as stored, or as Windows folds them.
enum class Spelling { exact, folded };

// The key every table of the plan files a name in a folder (a node, kNoNode at the top) by.
template <Spelling spelling>
uint64_t nameKey(uint32_t folder, std::wstring_view name) {
  uint64_t hash = mixed(0x243F6A8885A308D3ull, folder);
  for (const wchar_t unit : name) {
    hash = mixed(hash, uint64_t(spelling == Spelling::folded ? foldedNameUnit(unit) : unit));
  }
  return hash;
}

// Nodes filed by the keys of their names: open addressing over one array, so that a million names
// cost no million allocations. Part of a key places it and tells keys apart at a glance; the
// caller decides which of the nodes filed under a key is the one it looks for.
class NameIndex {
 public:
  explicit NameIndex(size_t expected) { resize(std::bit_ceil(std::max<size_t>(16, 2 * expected))); }

  // The first node filed under `key` that `isSought` accepts, or kNoNode.
  template <typename IsSought>
  uint32_t find(uint64_t key, IsSought isSought) const {
    const uint32_t tag = tagOf(key);
    for (size_t slot = tag & mask_; slots_[slot].node != kNoNode; slot = (slot + 1) & mask_) {
      if (slots_[slot].tag == tag && isSought(slots_[slot].node)) return slots_[slot].node;
    }
    return kNoNode;
  }

  void add(uint64_t key, uint32_t node) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    put(Slot{tagOf(key), node});
    ++count_;
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t node = kNoNode;
  };
  static uint32_t tagOf(uint64_t key) { return uint32_t(key ^ (key >> 32)); }
  void put(Slot filed) {
    size_t slot = filed.tag & mask_;
    while (slots_[slot].node != kNoNode) slot = (slot + 1) & mask_;
    slots_[slot] = filed;
  }
  void resize(size_t size) {
    slots_.assign(size, Slot{});
    mask_ = size - 1;
  }
  void grow() {
    const std::vector<Slot> filed = std::move(slots_);
    resize(filed.size() * 2);
    for (const Slot& slot : filed) {
      if (slot.node != kNoNode) put(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// One name on the stored paths. Sixteen bytes: an archive may hold tens of millions.
struct StoredNode {
  uint32_t entry;   // an entry whose stored path runs through the node
  uint32_t parent;  // kNoNode at the top
  uint16_t end;     // the node's name is that path's units [end - length, end)
  uint16_t length;
  bool isFolder;
  bool unheld;  // a name Windows cannot hold: it needs a stand-in
};
static_assert(kMaxEntryPathLength <= UINT16_MAX);

// The stored paths as a tree of names: a node for each name on them, each folder once however
// many entries lie below it, the files of one path once. A path named both as a file and as a
// folder is two nodes, each the other's twin.
//
// Most archives need no stand-in and hold no two names Windows takes for one; to show that, the
// tree is built with its folders only, every name keyed by its folder and its folded spelling, and
// the keys sorted: names are compared only where keys meet. The plan proper makes a node of every
// name.
class StoredTree {
 public:
  enum class Files { asNodes, asKeys };

  StoredTree(size_t entryCount, const EntryNames::StoredPathOf& pathOf, Files files, EntryPulse& pulse)
      : entryCount_(entryCount),
        pathOf_(pathOf),
        files_(files),
        pulse_(pulse),
        index_(files == Files::asNodes ? entryCount : 0) {}

  // Files the names of every entry, in entry order. With files as keys, it gives up (false) at the
  // first name that needs a stand-in: the plan then has names to place. A pulse that stops it
  // gives false too, and says so in halted().
  bool build() {
    const bool keysOnly = files_ == Files::asKeys;
    if (keysOnly) {
      keys_.reserve(entryCount_);
    } else {
      nodes_.reserve(entryCount_);
      entryNodes_.reserve(entryCount_);
    }
    // The previous entry's path and the node of each of its names: archives keep a folder's
    // entries together, so an entry's folders are mostly known already.
    std::wstring path;
    std::wstring previous;
    bool previousIsFolder = false;
    std::vector<uint32_t> trail;
    std::vector<size_t> trailEnds;
    for (uint32_t entry = 0; entry < entryCount_; ++entry) {
      if (!stepped()) return false;
      const bool isDirectory = pathOf_(entry, path);
      if (validateStoredPath(path).failed()) {
        if (!keysOnly) entryNodes_.push_back(kNoNode);
        continue;
      }
      const size_t shared = sharedFolders(path, previous, previousIsFolder, trailEnds);
      trail.resize(shared);
      trailEnds.resize(shared);
      uint32_t node = shared > 0 ? trail.back() : kNoNode;
      for (size_t begin = shared > 0 ? trailEnds.back() + 1 : 0;;) {
        const size_t slash = path.find(L'/', begin);
        const bool last = slash == std::wstring::npos;
        const size_t end = last ? path.size() : slash;
        if (last && !isDirectory && keysOnly) {
          const std::wstring_view name = std::wstring_view(path).substr(begin, end - begin);
          if (needsWindowsSafeName(name)) return false;
          keys_.push_back(NameKey{nameKey<Spelling::folded>(node, name), node, entry, false});
          node = kNoNode;  // a file is no folder of a later entry
        } else {
          node = filed(node, entry, std::wstring_view(path).substr(begin, end - begin), end, !last || isDirectory);
          if (node == kNoNode) return false;
        }
        trail.push_back(node);
        trailEnds.push_back(end);
        if (last) break;
        begin = end + 1;
      }
      if (!keysOnly) entryNodes_.push_back(node);
      previous.swap(path);
      previousIsFolder = isDirectory;
    }
    return true;
  }

  // Built with files as keys: whether two names of one folder may be one to Windows. Only the
  // same path named twice as a file is one name for sure; any other meeting of keys, a chance one
  // included, is answered yes, and costs the plan proper, never a wrong name.
  bool anyNamesMeet() {
    std::sort(keys_.begin(), keys_.end(), [](const NameKey& a, const NameKey& b) { return a.key < b.key; });
    for (size_t i = 1; i < keys_.size(); ++i) {
      const NameKey& a = keys_[i - 1];
      const NameKey& b = keys_[i];
      if (a.key != b.key) continue;
      if (a.isFolder || b.isFolder || a.folder != b.folder || lastName(a.entry) != lastName(b.entry)) return true;
    }
    return false;
  }

  const Status& halted() const { return halted_; }
  const std::vector<StoredNode>& nodes() const { return nodes_; }
  // Each entry's node; kNoNode for one whose path the below-root rules refuse.
  uint32_t nodeOf(size_t entry) const { return entryNodes_[entry]; }
  // The node of the same path and the other kind, or kNoNode.
  uint32_t twinOf(uint32_t node) const { return twins_[node]; }

  // Made from the entry's path when asked: the tree keeps no copy of the names.
  std::wstring nameOf(const StoredNode& node) const {
    std::wstring path = storedPath(node.entry);
    return path.substr(node.end - node.length, node.length);
  }
  std::wstring pathOf(const StoredNode& node) const {
    std::wstring path = storedPath(node.entry);
    path.resize(node.end);
    return path;
  }
  std::wstring storedPath(uint32_t entry) const {
    std::wstring path;
    pathOf_(entry, path);
    return path;
  }

 private:
  // A name keyed by its folder and its folded spelling: a file's by its entry, a folder's by its node.
  struct NameKey {
    uint64_t key;
    uint32_t folder;
    uint32_t entry : 31;  // or node
    uint32_t isFolder : 1;
  };

  std::wstring lastName(uint32_t entry) const {
    const std::wstring path = storedPath(entry);
    const size_t slash = path.rfind(L'/');
    return path.substr(slash == std::wstring::npos ? 0 : slash + 1);
  }

  // How many names of the previous path, each ending where `ends` says, are folders `path` runs
  // through. Most paths lie in the previous one's folder or below the previous one itself, which
  // one comparison of their common part shows.
  static size_t sharedFolders(std::wstring_view path, std::wstring_view previous, bool previousIsFolder,
                              const std::vector<size_t>& ends) {
    const auto runsThrough = [&](size_t length) {
      return path.size() > length && path[length] == L'/' && path.compare(0, length, previous.substr(0, length)) == 0;
    };
    if (previousIsFolder && runsThrough(previous.size())) return ends.size();
    if (ends.size() < 2) return 0;
    if (runsThrough(ends[ends.size() - 2])) return ends.size() - 1;
    const size_t common =
        size_t(std::mismatch(path.begin(), path.end(), previous.begin(), previous.end()).first - path.begin());
    size_t shared = 0;
    while (shared + 1 < ends.size() && ends[shared] < common && path[ends[shared]] == L'/') ++shared;
    return shared;
  }

  // The node of `name`, the units of `entry`'s path that end at `end`, below `parent`, made when it
  // is new; kNoNode when a tree of files as keys gives up there.
  uint32_t filed(uint32_t parent, uint32_t entry, std::wstring_view name, size_t end, bool isFolder) {
    const size_t begin = end - name.size();
    const uint64_t key = nameKey<Spelling::exact>(parent, name);
    uint32_t twin = kNoNode;
    const uint32_t found = index_.find(key, [&](uint32_t candidate) {
      const StoredNode& node = nodes_[candidate];
      if (node.parent != parent || nameOf(node) != name) return false;
      if (node.isFolder == isFolder) return true;
      twin = candidate;
      return false;
    });
    if (found != kNoNode) return found;
    const bool unheld = needsWindowsSafeName(name);
    const uint32_t index = uint32_t(nodes_.size());
    if (files_ == Files::asKeys) {
      if (unheld) return kNoNode;
      keys_.push_back(NameKey{nameKey<Spelling::folded>(parent, name), parent, index, true});
    }
    nodes_.push_back(StoredNode{entry, parent, uint16_t(end), uint16_t(end - begin), isFolder, unheld});
    index_.add(key, index);
    twins_.push_back(twin);
    if (twin != kNoNode) twins_[twin] = index;
    return index;
  }

  bool stepped() {
    halted_ = pulse_.step();
    return halted_.ok();
  }

  const size_t entryCount_;
  const EntryNames::StoredPathOf& pathOf_;
  const Files files_;
  EntryPulse& pulse_;
  Status halted_;
  NameIndex index_;  // (folder, name) -> node
  std::vector<StoredNode> nodes_;
  std::vector<uint32_t> entryNodes_;
  std::vector<uint32_t> twins_;
  std::vector<NameKey> keys_;
};

// The mark of a stand-in's `attempt`-th try: none, then one to three '_', then '_' and a number
// (from 5, the name's fifth spelling): underscores alone would grow with every try.
std::wstring standInMark(uint32_t attempt) {
  constexpr uint32_t kUnderscoreTries = 3;
  if (attempt <= kUnderscoreTries) return std::wstring(attempt, L'_');
  return L"_" + decimal(uint64_t(attempt) + 1);
}

// The longest mark: the tries of one name never outnumber the nodes, which a 32-bit index counts.
constexpr std::wstring_view kLongestMark = L"_4294967296";

// Every name placed in the written tree: the stored tree's nodes, under their stored names or
// stand-ins.
class NamePlanner {
 public:
  NamePlanner(size_t entryCount, const EntryNames::StoredPathOf& pathOf, EntryPulse& pulse)
      : entryCount_(entryCount),
        pulse_(pulse),
        stored_(entryCount, pathOf, StoredTree::Files::asNodes, pulse),
        written_(entryCount) {
    stored_.build();
    halted_ = stored_.halted();
    if (halted_.failed()) return;
    const std::vector<StoredNode>& nodes = stored_.nodes();
    places_.resize(nodes.size());
    for (uint32_t index = 0; index < nodes.size(); ++index) {
      const StoredNode& node = nodes[index];
      places_[index].sameAs = index;
      places_[index].pathUnheld = node.unheld || (node.parent != kNoNode && places_[node.parent].pathUnheld);
    }
    if (placeStoredNames()) placeOtherNames();
  }

  // A pulse that stopped the plan: its failure.
  const Status& halted() const { return halted_; }

  // Each entry written elsewhere than its stored path, or not placed, in entry order. An entry
  // whose path another entry also names as a folder where it is a file, or the other way round,
  // is visited even when it keeps its path: the first of them decides where that path goes.
  template <typename Visit>
  Status forEachMoved(Visit visit) const {
    TOLZEB_TRY(halted_);
    for (uint32_t entry = 0; entry < entryCount_; ++entry) {
      TOLZEB_TRY(pulse_.step());
      const uint32_t node = stored_.nodeOf(entry);
      if (node == kNoNode) continue;
      const Written& written = places_[node];
      if (written.writtenLength <= kMaxEntryPathLength && !written.changed && stored_.twinOf(node) == kNoNode) continue;
      const std::wstring storedPath = stored_.storedPath(entry);
      const RenameReason reason = written.pathUnheld ? RenameReason::windowsCannotHold : RenameReason::nameTaken;
      if (written.writtenLength > kMaxEntryPathLength) {
        visit(storedPath, std::wstring(), false, reason);
      } else if (written.changed) {
        // A folder merged into one written where its own stored path lies keeps that path.
        std::wstring path = writtenPath(node);
        const bool renamed = path != storedPath;
        visit(storedPath, std::move(path), renamed, reason);
      } else if (stored_.twinOf(node) != kNoNode) {
        visit(storedPath, storedPath, false, reason);
      }
    }
    return {};
  }

 private:
  enum class State : uint8_t { open, asStored, placed };
  struct Written {
    uint32_t placedIn = kNoNode;  // the written folder that holds it: a node that took its name
    uint32_t sameAs = kNoNode;    // a folder merged into an earlier one: that one; otherwise itself
    uint32_t standIn = kNoNode;   // its written name in standIns_, when not its stored one
    uint32_t writtenLength = 0;   // of its written path
    State state = State::open;
    bool changed = false;     // written, or merged into a folder written, elsewhere than stored
    bool pathUnheld = false;  // a name on its stored path is one Windows cannot hold
  };

  std::wstring writtenName(uint32_t index) const {
    const uint32_t standIn = places_[index].standIn;
    return standIn == kNoNode ? stored_.nameOf(stored_.nodes()[index]) : standIns_[standIn];
  }
  // The written folder a child of `node` goes into; kNoNode for the root.
  uint32_t folderOf(uint32_t node) const { return node == kNoNode ? kNoNode : places_[node].sameAs; }

  // Names that need no stand-in, below folders written as stored, in entry order: the first to
  // take a name keeps it.
  // False when a pulse stopped it.
  bool placeStoredNames() {
    const std::vector<StoredNode>& nodes = stored_.nodes();
    for (uint32_t index = 0; index < nodes.size(); ++index) {
      if (!stepped()) return false;
      const StoredNode& node = nodes[index];
      if (node.parent != kNoNode && places_[node.parent].state != State::asStored) continue;
      if (node.unheld) continue;
      if (place(index, folderOf(node.parent))) places_[index].state = State::asStored;
    }
    return true;
  }

  // Every other name, in entry order, under its stand-in, marked until it is free. The tries of
  // one stand-in in one folder start where the last name of that stand-in and kind stopped: the
  // names it tried before are still taken, however many spellings of one name there are.
  void placeOtherNames() {
    const std::vector<StoredNode>& nodes = stored_.nodes();
    for (uint32_t index = 0; index < nodes.size(); ++index) {
      if (!stepped()) return;
      Written& self = places_[index];
      if (self.state != State::open) continue;
      const StoredNode& node = nodes[index];
      const std::wstring storedName = stored_.nameOf(node);
      const uint32_t folder = folderOf(node.parent);
      const std::wstring base = node.unheld ? windowsSafePath(storedName) : storedName;
      uint32_t& firstTry = triesOf(folder, base, node.isFolder);
      for (uint32_t attempt = firstTry;; ++attempt) {
        std::wstring name = attempt == 0 ? base : markedName(base, standInMark(attempt));
        if (name == storedName) {
          self.standIn = kNoNode;
        } else if (self.standIn == kNoNode) {
          self.standIn = uint32_t(standIns_.size());
          standIns_.push_back(std::move(name));
        } else {
          standIns_[self.standIn] = std::move(name);
        }
        if (place(index, folder)) {
          self.state = State::placed;
          firstTry = attempt;
          break;
        }
      }
    }
  }

  // Where the tries of a stand-in start: at the one that placed the last name of its family, the
  // names whose tries can meet, as every name tried before is still taken. A family is one
  // stand-in in one folder, for files or for folders (a folder merges where a file cannot); long
  // stand-ins whose marks cut them to the same name are one family, which keeps their tries
  // linear too. Sharing a family, or a key by chance, only ever makes a name start later.
  uint32_t& triesOf(uint32_t folder, const std::wstring& base, bool isFolder) {
    const bool cut = base.size() + kLongestMark.size() > kMaxNameLength;
    const std::wstring cutBase = cut ? markedName(base, kLongestMark) : std::wstring();
    const uint64_t key = mixed(nameKey<Spelling::folded>(folder, cut ? cutBase : base), isFolder);
    const uint32_t found = familyIndex_.find(key, [&](uint32_t family) { return families_[family].key == key; });
    if (found != kNoNode) return families_[found].firstTry;
    familyIndex_.add(key, uint32_t(families_.size()));
    return families_.emplace_back(Family{key, 0}).firstTry;
  }

  // Places `index` under its written name in `folder`: takes the name when it is free, or merges
  // into the folder that took it when both are folders. False when the name is another's.
  bool place(uint32_t index, uint32_t folder) {
    const std::vector<StoredNode>& nodes = stored_.nodes();
    Written& self = places_[index];
    const std::wstring name = writtenName(index);
    const uint64_t key = nameKey<Spelling::folded>(folder, name);
    const uint32_t holder = written_.find(key, [&](uint32_t candidate) {
      return places_[candidate].placedIn == folder && sameFoldedName(writtenName(candidate), name);
    });
    if (holder != kNoNode) {
      if (!nodes[holder].isFolder || !nodes[index].isFolder) return false;
      self.sameAs = holder;
      self.writtenLength = places_[holder].writtenLength;
      self.changed = places_[holder].changed || stored_.pathOf(nodes[holder]) != stored_.pathOf(nodes[index]);
      return true;
    }
    const uint32_t parent = nodes[index].parent;
    self.placedIn = folder;
    self.writtenLength = uint32_t((folder == kNoNode ? 0 : places_[folder].writtenLength + 1) + name.size());
    self.changed = self.standIn != kNoNode || (parent != kNoNode && places_[parent].changed);
    written_.add(key, index);
    return true;
  }

  std::wstring writtenPath(uint32_t index) const {
    std::vector<std::wstring> names;
    for (uint32_t node = folderOf(index); node != kNoNode; node = places_[node].placedIn) {
      names.push_back(writtenName(node));
    }
    std::wstring path;
    path.reserve(places_[index].writtenLength);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (!path.empty()) path.push_back(L'/');
      path.append(*it);
    }
    return path;
  }

  bool stepped() {
    halted_ = pulse_.step();
    return halted_.ok();
  }

  const size_t entryCount_;
  EntryPulse& pulse_;
  Status halted_;
  StoredTree stored_;
  std::vector<Written> places_;  // per node
  std::vector<std::wstring> standIns_;
  NameIndex written_;  // (written folder, folded name) -> the node that took it
  struct Family {
    uint64_t key;
    uint32_t firstTry;
  };
  std::vector<Family> families_;
  NameIndex familyIndex_{0};
};

}  // namespace

Status EntryNames::planAll(size_t entryCount, const StoredPathOf& pathOf, EntryPulse& pulse) {
  // The usual archive: no name needs a stand-in and none is another's to Windows, which its
  // folders and the sorted keys of its names show. Nothing moves.
  {
    StoredTree folders(entryCount, pathOf, StoredTree::Files::asKeys, pulse);
    if (folders.build() && !folders.anyNamesMeet()) return {};
    TOLZEB_TRY(folders.halted());
  }
  return NamePlanner(entryCount, pathOf, pulse)
      .forEachMoved([this](const std::wstring& stored, std::wstring written, bool renamed, RenameReason reason) {
        moved_.emplace(stored, Moved{std::move(written), renamed, reason});
      });
}

EntryNames::Placement EntryNames::placementOf(const std::wstring& storedPath) const {
  if (moved_.empty()) return {&storedPath, false, RenameReason::windowsCannotHold};
  const auto found = moved_.find(storedPath);
  if (found == moved_.end()) return {&storedPath, false, RenameReason::windowsCannotHold};
  const Moved& moved = found->second;
  if (moved.path.empty()) return {nullptr, false, moved.reason};
  return {&moved.path, moved.renamed, moved.reason};
}

}  // namespace tolzeb
