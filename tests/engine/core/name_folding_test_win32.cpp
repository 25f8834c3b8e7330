// The folding table against Windows itself, over every UTF-16 unit.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/name_folding.h"

namespace tolzeb {
namespace {

int ordinalIgnoringCase(wchar_t a, wchar_t b) { return CompareStringOrdinal(&a, 1, &b, 1, TRUE); }

// In the table's order (by folded unit), neighbours of one fold must be equal to Windows and every
// next fold greater: then Windows puts the same units together as the table, no more, no fewer.
TEST(NameFoldingTest, TheTableFoldsAsCompareStringOrdinalDoes) {
  std::vector<wchar_t> units(0x10000);
  for (uint32_t unit = 0; unit < units.size(); ++unit) units[unit] = wchar_t(unit);
  std::sort(units.begin(), units.end(), [](wchar_t a, wchar_t b) {
    return foldedNameUnit(a) != foldedNameUnit(b) ? foldedNameUnit(a) < foldedNameUnit(b) : a < b;
  });
  int mismatches = 0;
  for (size_t i = 1; i < units.size() && mismatches < 20; ++i) {
    const bool sameFold = foldedNameUnit(units[i - 1]) == foldedNameUnit(units[i]);
    const int expected = sameFold ? CSTR_EQUAL : CSTR_LESS_THAN;
    const int windows = ordinalIgnoringCase(units[i - 1], units[i]);
    if (windows != expected) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "U+" << unsigned(units[i - 1]) << " and U+" << unsigned(units[i]) << ": "
                    << (sameFold ? "one name to the table" : "two names to the table") << ", "
                    << (windows == CSTR_EQUAL ? "one name to Windows" : "two names to Windows");
    }
  }
}

}  // namespace
}  // namespace tolzeb
