// Where each entry of an archive is written below the destination: its stored path, or, for a
// name Windows cannot hold (a device name such as "aux.c", a control character or one of
// \ : * ? " < > |, a trailing dot or space), a stand-in that it can. Every extractor places its
// entries through this one map, whatever the format, and compare looks for them through it.
//
// A stand-in is windowsSafePath of the stored path. It must not replace another entry of the same
// archive, so one that another entry's path (or a folder above one) or an earlier stand-in
// already takes gets a further '_' before its extension until it is free. A stored path that the
// below-root rules refuse is left as it is, for the resolver to refuse by name.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/status.h"

namespace tolzeb {

class EntryNames {
 public:
  // `describe(entry)` gives the entry's stored path (a reference that outlives the call) and
  // whether it is a folder. Costs nothing beyond one pass when no name needs a stand-in.
  template <typename Entries, typename Describe>
  static EntryNames plan(const Entries& entries, Describe describe) {
    EntryNames names;
    std::vector<std::pair<const std::wstring*, bool>> renamed;
    for (const auto& entry : entries) {
      const auto [path, isDirectory] = describe(entry);
      if (needsStandIn(path)) renamed.emplace_back(&path, isDirectory);
    }
    if (renamed.empty()) return names;
    std::unordered_set<std::wstring> taken;
    for (const auto& entry : entries) markTaken(describe(entry).first, taken);
    for (const auto& [path, isDirectory] : renamed) names.assign(*path, isDirectory, taken);
    return names;
  }

  // The path below the destination that `storedPath` is written under. Code 10 when no free
  // stand-in was found.
  Result<std::wstring> writtenAs(const std::wstring& storedPath) const;

 private:
  static bool needsStandIn(const std::wstring& path);
  // The path and every folder above it, as paths are compared.
  static void markTaken(const std::wstring& path, std::unordered_set<std::wstring>& taken);
  void assign(const std::wstring& path, bool isDirectory, std::unordered_set<std::wstring>& taken);

  // Stored path -> stand-in; an empty stand-in: none was free.
  std::unordered_map<std::wstring, std::wstring> standIns_;
};

}  // namespace tolzeb
