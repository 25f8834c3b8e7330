#include "engine/core/name_folding.h"

#include <array>
#include <cstdint>

namespace tolzeb {
namespace {

struct FoldingRun {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  int32_t delta;
};

constexpr FoldingRun kFoldingRuns[] = {
#include "engine/core/name_folding_table.inc"
};

// Built at compile time, so that looking a unit up is one load and nothing is set up at run time.
constexpr std::array<uint16_t, 0x10000> kFoldedUnits = [] {
  std::array<uint16_t, 0x10000> units{};
  for (uint32_t unit = 0; unit < units.size(); ++unit) units[unit] = uint16_t(unit);
  for (const FoldingRun& run : kFoldingRuns) {
    for (uint32_t unit = run.first; unit <= run.last; unit += run.step)
      units[unit] = uint16_t(int32_t(unit) + run.delta);
  }
  return units;
}();

}  // namespace

wchar_t foldedNameUnit(wchar_t unit) {
  const uint32_t value = uint32_t(unit);
  // Only UTF-16 units are folded; a wider value is no unit of a name.
  return value < kFoldedUnits.size() ? wchar_t(kFoldedUnits[value]) : unit;
}

bool sameFoldedName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && foldedNameUnit(a[i]) != foldedNameUnit(b[i])) return false;
  }
  return true;
}

}  // namespace tolzeb
