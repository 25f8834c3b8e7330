// Names as Windows compares them: without regard to case, one UTF-16 unit at a time through the
// simple uppercase mapping of the Basic Multilingual Plane, as NTFS and CompareStringOrdinal(…,
// TRUE) do. The table is compiled into every build, so that a decision about names made on Linux is
// the one Windows makes. Extraction places names by it in every build, and every other question of
// whether two paths name one item is answered by it where the file system ignores case
// (fileSystemNameKey), so that those decisions and extraction's never differ.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolzeb {

namespace detail {
// Each UTF-16 unit's folded unit, built at compile time from name_folding_table.inc.
extern const std::array<uint16_t, 0x10000> kFoldedUnits;
}  // namespace detail

// The unit's capital when Windows folds it to one ('a' to 'A', U+00E9 to U+00C9); otherwise the
// unit itself (digits, surrogates, the dotless i, the final sigma). Inline: the name plan folds
// every unit of every name.
inline wchar_t foldedNameUnit(wchar_t unit) {
  const uint32_t value = uint32_t(unit);
  // Only UTF-16 units are folded; a wider value is no unit of a name.
  return value < detail::kFoldedUnits.size() ? wchar_t(detail::kFoldedUnits[value]) : unit;
}

// Whether Windows takes the two names for the same one.
bool sameFoldedName(std::wstring_view a, std::wstring_view b);

// A name or path with every unit folded: two are one to Windows exactly when their keys are equal.
// A key for maps and sets; separators are units like any other.
std::wstring foldedName(std::wstring_view name);

// The key under which this system's file systems take two paths for one item: the folded path
// where names ignore case (Windows), the path itself where case counts (POSIX). It decides which
// sources are one archive path, which file on disk a comparison or an incremental archive takes
// for an archived one, which tasks would write one file and whether two paths share a folder.
std::wstring fileSystemNameKey(std::wstring_view path);
// Whether the two paths have one fileSystemNameKey, without making either.
bool sameFileSystemName(std::wstring_view a, std::wstring_view b);

}  // namespace tolzeb
