/*
 * Filters and sorts the viewer's entry indices for display and sums the ticks taken one by one. A
 * folder's tick does not stand for its contents here. rebuildViewerRows runs the filter first and
 * then a stable sort, so entries with equal keys stay in listing order. Both tick sums read the
 * entries and the ticks directly, whether or not the filter hides them.
 */
#include "ui/app/pages/viewer_rows.h"

#include <algorithm>

#include "ui/app/pages/archive_search.h"

namespace tolzeb::ui {
namespace {

// Only A-Z are folded, so any other letter keeps its own value in the name order.
wchar_t foldAsciiLetter(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? wchar_t(unit - L'A' + L'a') : unit; }

// Gives a three-way result without subtracting, which would overflow for 64-bit values.
int compareUnsigned(uint64_t left, uint64_t right) { return left < right ? -1 : left > right ? 1 : 0; }

}  // namespace

std::wstring trimSpacesAndTabs(const std::wstring& text) {
  const auto blank = [](wchar_t unit) { return unit == L' ' || unit == L'\t'; };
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
    if (folded.empty() || nameMatches(entries[i].path, folded)) kept.push_back(int32_t(i));
  }
  return kept;
}

// Example: "Data" against "data2" has four equal units once folded, so the shorter one sorts first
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

// In a size sort, folders come first in either direction, because a.isDirectory is returned before
// sortAscending applies. Name leaves order at 0 so the paths decide.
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
  return viewer.sortAscending ? order < 0 : order > 0;
}

// Rows are indices into entries, so they have to be rebuilt whenever the entries, the filter or
// the sort settings change.
void rebuildViewerRows(ViewerState& viewer) {
  viewer.rows = filterViewerEntries(viewer.entries, viewer.filter.text);
  std::stable_sort(viewer.rows.begin(), viewer.rows.end(),
                   [&viewer](int32_t left, int32_t right) { return compareViewerRows(viewer, left, right); });
}

uint64_t tickedFileBytes(const ViewerState& viewer) {
  uint64_t total = 0;
  // Stops at the shorter of entries and ticked, so a tick vector whose length does not match is
  // never read past its end.
  const size_t count = std::min(viewer.entries.size(), viewer.ticked.size());
  for (size_t i = 0; i < count; ++i) {
    if (viewer.ticked[i] && !viewer.entries[i].isDirectory) total += viewer.entries[i].size;
  }
  return total;
}

size_t tickedEntryCount(const ViewerState& viewer) {
  // Counts every nonzero flag, folders included, whether the filter shows the entry or not.
  return size_t(std::count_if(viewer.ticked.begin(), viewer.ticked.end(), [](uint8_t t) { return t != 0; }));
}

}  // namespace tolzeb::ui
