/*
 * Turns the viewer's listing into what the page shows and acts on: entry indices kept by a
 * trimmed, case-folded name filter, then ordered by the sort column with names breaking ties.
 * Picks are widened by entriesCovered so that a picked folder also covers every entry below it.
 * coveredPaths turns that into the path list an extraction asks for, and tickedSummary turns it
 * into counts and bytes. Rows hold indices into entries, so rebuildViewerRows has to run again
 * whenever the entries, the filter text or the sort settings change.
 */
#include "ui/app/pages/viewer/viewer_rows.h"

#include <algorithm>
#include <set>

#include "ui/app/pages/archive_search.h"

namespace tolzeb::ui {
namespace {

// Only A-Z are folded here, so any other letter keeps its own value in the name order.
wchar_t foldAsciiLetter(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? wchar_t(unit - L'A' + L'a') : unit; }

// Gives a three-way result by comparing, not by subtracting, since a 64-bit difference would not
// fit in an int.
int compareUnsigned(uint64_t left, uint64_t right) { return left < right ? -1 : left > right ? 1 : 0; }

}  // namespace

std::wstring trimSpacesAndTabs(const std::wstring& text) {
  const auto blank = [](wchar_t unit) { return unit == L' ' || unit == L'\t'; };
  // An all-blank text meets in the middle with first equal to last, which gives an empty string.
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::vector<int32_t> filterViewerEntries(const std::vector<ListedEntry>& entries, const std::wstring& filter) {
  // The search's fold and match, so the filter and the search agree on every letter.
  const std::wstring folded = foldForSearch(trimSpacesAndTabs(filter));
  std::vector<int32_t> kept;
  kept.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Kept indices stay in listing order, and the stable sort relies on that order to settle equal
    // keys.
    if (folded.empty() || nameMatches(entries[i].path, folded)) kept.push_back(int32_t(i));
  }
  return kept;
}

// Example: "readme" against "README.txt" has six equal units once folded, so the lengths decide
// and the result is -1.
int compareEntryNames(const std::wstring& left, const std::wstring& right) {
  const size_t shorter = std::min(left.size(), right.size());
  for (size_t i = 0; i < shorter; ++i) {
    // Units are UTF-16 values, so they compare as unsigned 16-bit numbers on every platform.
    const unsigned a = unsigned(foldAsciiLetter(left[i])) & 0xFFFFu;
    const unsigned b = unsigned(foldAsciiLetter(right[i])) & 0xFFFFu;
    if (a != b) return a < b ? -1 : 1;
  }
  return compareUnsigned(left.size(), right.size());
}

// Returning a.isDirectory skips sortAscending, so in a descending size sort a folder still comes
// before a 10-byte file. Modified has no folder rule, and Name leaves order at 0 so the names
// decide.
bool compareViewerRows(const ViewerState& viewer, int32_t left, int32_t right) {
  const ListedEntry& a = viewer.entries[size_t(left)];
  const ListedEntry& b = viewer.entries[size_t(right)];
  int order = 0;
  switch (viewer.sortColumn) {
    case SortColumn::Size:
      // Folders lead whatever the direction, so they are decided before it applies.
      if (a.isDirectory != b.isDirectory) return a.isDirectory;
      order = compareUnsigned(a.size, b.size);
      break;
    case SortColumn::Modified:
      order = compareUnsigned(a.modified, b.modified);
      break;
    case SortColumn::Name:
      break;
  }
  if (order == 0) order = compareEntryNames(a.path, b.path);
  // Descending tests the sign the other way. Identical paths give false in both directions, which
  // leaves them in listing order.
  return viewer.sortAscending ? order < 0 : order > 0;
}

void rebuildViewerRows(ViewerState& viewer) {
  viewer.rows = filterViewerEntries(viewer.entries, viewer.filter.text);
  std::stable_sort(viewer.rows.begin(), viewer.rows.end(),
                   [&viewer](int32_t left, int32_t right) { return compareViewerRows(viewer, left, right); });
}

// The first pass marks each picked entry and collects the paths of picked folders. The second pass
// covers an entry when the text before any of its '/' equals a picked folder's path. Example:
// picking folder "a" covers "a/b/c". Flags past the end of picked count as unpicked.
std::vector<uint8_t> entriesCovered(const std::vector<ListedEntry>& entries, const std::vector<uint8_t>& picked) {
  std::vector<uint8_t> covered(entries.size(), 0);
  std::set<std::wstring> pickedFolders;
  for (size_t i = 0; i < entries.size() && i < picked.size(); ++i) {
    if (!picked[i]) continue;
    covered[i] = 1;
    if (entries[i].isDirectory) pickedFolders.insert(entries[i].path);
  }
  // With no folder picked, the picks alone are the answer.
  if (pickedFolders.empty()) return covered;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (covered[i]) continue;
    // Every folder above the entry, nearest last: "a/b/c" has "a" and "a/b".
    const std::wstring& path = entries[i].path;
    for (size_t slash = path.find(L'/'); slash != std::wstring::npos; slash = path.find(L'/', slash + 1)) {
      if (pickedFolders.count(path.substr(0, slash))) {
        covered[i] = 1;
        break;
      }
    }
  }
  return covered;
}

std::vector<std::wstring> coveredPaths(const std::vector<ListedEntry>& entries, const std::vector<uint8_t>& covered) {
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < entries.size() && i < covered.size(); ++i)
    if (covered[i]) paths.push_back(entries[i].path);
  return paths;
}

// covered has one flag per entry, so a ticked vector that is shorter or longer than the entries is
// read safely.
TickedSummary tickedSummary(const ViewerState& viewer) {
  const std::vector<uint8_t> covered = entriesCovered(viewer.entries, viewer.ticked);
  TickedSummary summary;
  for (size_t i = 0; i < covered.size(); ++i) {
    if (!covered[i]) continue;
    ++summary.entries;
    // Folders add to the count but not to the bytes.
    if (!viewer.entries[i].isDirectory) summary.fileBytes += viewer.entries[i].size;
  }
  for (int32_t entry : viewer.rows)
    if (entry >= 0 && size_t(entry) < covered.size() && covered[size_t(entry)]) ++summary.shownEntries;
  return summary;
}

}  // namespace tolzeb::ui
