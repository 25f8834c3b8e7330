/*
 * Builds a 65536-entry fold table at compile time, starting with every unit mapped to itself and
 * then applying the runs. Names are compared and keyed through that table. The file-system
 * variants fold only where kPathsIgnoreCase holds, and otherwise compare or copy exactly.
 */
#include "engine/core/name_folding.h"

#include <array>
#include <cstdint>

#include "engine/core/fs.h"

namespace tolzeb {
namespace {

// Units first, first+step, and so on up to last each fold to the unit plus delta; a run such as
// 'a' to 'z' with step 1 maps each letter to its capital.
struct FoldingRun {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  int32_t delta;
};

constexpr FoldingRun kFoldingRuns[] = {
#include "engine/core/name_folding_table.inc"
};

}  // namespace

// Built at compile time, so that looking a unit up is one load and nothing is set up at run time.
constinit const std::array<uint16_t, 0x10000> detail::kFoldedUnits = [] {
  std::array<uint16_t, 0x10000> units{};
  for (uint32_t unit = 0; unit < units.size(); ++unit) units[unit] = uint16_t(unit);
  for (const FoldingRun& run : kFoldingRuns) {
    // unit is 32 bits wide, so a run whose last unit is 0xFFFF still ends the loop instead of
    // wrapping.
    for (uint32_t unit = run.first; unit <= run.last; unit += run.step)
      units[unit] = uint16_t(int32_t(unit) + run.delta);
  }
  return units;
}();

bool sameFoldedName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Equal units skip both table lookups.
    if (a[i] != b[i] && foldedNameUnit(a[i]) != foldedNameUnit(b[i])) return false;
  }
  return true;
}

std::wstring foldedName(std::wstring_view name) {
  std::wstring folded(name.size(), L'\0');
  for (size_t i = 0; i < name.size(); ++i) folded[i] = foldedNameUnit(name[i]);
  return folded;
}

std::wstring fileSystemNameKey(std::wstring_view path) {
  return kPathsIgnoreCase ? foldedName(path) : std::wstring(path);
}

bool sameFileSystemName(std::wstring_view a, std::wstring_view b) {
  return kPathsIgnoreCase ? sameFoldedName(a, b) : a == b;
}

}  // namespace tolzeb
