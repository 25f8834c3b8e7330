// Where each entry of an archive is written below the destination, decided for all of them before
// anything is written, with the rules of a Windows file system whatever the build: a name Windows
// cannot hold (a device name such as "aux.c", a control character or one of \ : * ? " < > |, a
// trailing dot or space, more than 255 units) is written under a stand-in that it can, and names
// Windows takes for one ("Readme" and "README", "É.txt" and "é.txt", a file "D" and a folder "d")
// are kept apart. Every extractor places its entries through this one map, whatever the format, so
// the tree a Linux build writes is the one Windows writes; compare looks for them through it.
//
// A stand-in is windowsSafePath of the stored name. Names that need none are settled first, in
// entry order: the first to take a name keeps it. Then every other name, in entry order, is tried
// as its stand-in; one already taken is marked before its extension with one, two, then three '_',
// then with '_' and a number from 5 up ("a.txt", "a_.txt", "a__.txt", "a___.txt", "a_5.txt"), each
// kept within the length of a name (markedName), until it is free: a stand-in is always found.
// Folders of one name merge, losing nothing: a folder is written under the spelling of the first
// one. A file never shares its name with another file or a folder, and an entry below a folder
// written under another name follows its folder. Two entries of the very same path are one name.
// An entry whose path under the stand-ins would pass the length limit of a path is not placed (the
// extraction skips it and lists it). A stored path that the below-root rules refuse is left as it
// is, for the resolver to refuse by name.
//
// The plan costs time in proportion to the names and their length, and a sort of one key a name,
// however many of them Windows takes for one: each folder is looked up once per run of entries
// below it, and a name that needs a stand-in starts from where the last one of its kind in that
// folder stopped.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/entry_pulse.h"
#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

class EntryNames {
 public:
  // Puts entry i's stored path in `path` (replacing what it held) and says whether the entry is a
  // folder. The plan asks as often as it needs, one entry at a time: entries may hold their paths
  // in any compact form and make them only when asked.
  using StoredPathOf = std::function<bool(size_t entry, std::wstring& path)>;

  // `describe(entry, path)` is a StoredPathOf for one of `entries`. Each pass over the entries or
  // their names takes a step of `pulse` a name; a pulse's answer to stop ends the plan at once
  // with its failure (code 6).
  template <typename Entries, typename Describe>
  static Result<EntryNames> plan(const Entries& entries, Describe describe, EntryPulse pulse) {
    EntryNames names;
    TOLZEB_TRY(names.planAll(
        entries.size(), [&](size_t i, std::wstring& path) { return describe(entries[i], path); }, pulse));
    return names;
  }
  // The same without reports, which never stops.
  template <typename Entries, typename Describe>
  static EntryNames plan(const Entries& entries, Describe describe) {
    return std::move(plan(entries, describe, EntryPulse()).value());
  }

  EntryNames() = default;

  // Where one entry goes.
  struct Placement {
    // Below the destination: the stored path itself when the entry is not renamed; null when the
    // entry is not placed at all.
    const std::wstring* path;
    bool renamed;
    RenameReason reason;  // when renamed
  };
  // The placement of the entry stored as `storedPath`; a path the plan does not know is written as
  // stored. The result may refer to `storedPath`.
  Placement placementOf(const std::wstring& storedPath) const;

 private:
  Status planAll(size_t entryCount, const StoredPathOf& pathOf, EntryPulse& pulse);

  struct Moved {
    std::wstring path;  // empty: not placed
    bool renamed;
    RenameReason reason;
  };
  // Each entry written elsewhere than its stored path, or not at all, by its stored path.
  std::unordered_map<std::wstring, Moved> moved_;
};

}  // namespace tolzeb
