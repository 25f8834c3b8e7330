// Where each entry of an archive is written below the destination, decided for all of them before
// anything is written, with the rules of a Windows file system whatever the build: a name Windows
// cannot hold (a device name such as "aux.c", a control character or one of \ : * ? " < > |, a
// trailing dot or space) is written under a stand-in that it can, and names Windows takes for one
// ("Readme" and "README", "É.txt" and "é.txt", a file "D" and a folder "d") are kept apart. Every
// extractor places its entries through this one map, whatever the format, so the tree a Linux
// build writes is the one Windows writes; compare looks for them through it.
//
// A stand-in is windowsSafePath of the stored name. Names that need none are settled first, in
// entry order: the first to take a name keeps it. Then every other name, in entry order, is tried
// as its stand-in. A name already taken gets a further '_' before its extension until it is free,
// except that folders of one name merge, losing nothing: a folder is written under the spelling of
// the first one. A file never shares its name with another file or a folder, and an entry below a
// folder written under another name follows its folder. Two entries of the very same path are one
// name. A stored path that the below-root rules refuse is left as it is, for the resolver to refuse
// by name.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/status.h"

namespace tolzeb {

class EntryNames {
 public:
  // An entry as the plan sees it.
  struct Listed {
    const std::wstring* path;
    bool isDirectory;
  };

  // `describe(entry)` gives the entry's stored path (a reference that outlives the call) and
  // whether it is a folder. When nothing needs a stand-in and no two names collide: one pass that
  // hashes each name, and a sort of the hashes.
  template <typename Entries, typename Describe>
  static EntryNames plan(const Entries& entries, Describe describe) {
    std::vector<Listed> listed;
    listed.reserve(entries.size());
    for (const auto& entry : entries) {
      const auto [path, isDirectory] = describe(entry);
      listed.push_back({&path, isDirectory});
    }
    return EntryNames(listed);
  }

  EntryNames() = default;

  // The path below the destination that `storedPath` is written under. Code 10 when no free
  // stand-in was found.
  Result<std::wstring> writtenAs(const std::wstring& storedPath) const;

 private:
  explicit EntryNames(const std::vector<Listed>& entries);

  // Stored path -> the path written in its place; an empty one: no name was free.
  std::unordered_map<std::wstring, std::wstring> standIns_;
};

}  // namespace tolzeb
