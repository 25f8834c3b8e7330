// The rows the archive viewer shows: the entries kept by the name filter, in the chosen sort
// order, and the sums the page shows about the ticked entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "ui/app/pages/viewer/viewer_state.h"

namespace tolzeb::ui {

// The text without spaces and tabs at either end.
std::wstring trimSpacesAndTabs(const std::wstring& text);

// Indices of the entries whose whole '/'-separated path contains the filter (trimmed, any letter
// case), in listing order; every entry for a blank filter.
std::vector<int32_t> filterViewerEntries(const std::vector<ListedEntry>& entries, const std::wstring& filter);

// Negative, 0 or positive as `left` sorts before, with or after `right`: unit by unit with only
// A-Z folded to a-z, the shorter path first when one is the start of the other.
int compareEntryNames(const std::wstring& left, const std::wstring& right);

// Whether entry `left` comes before entry `right` under the viewer's sort column and direction.
// Sizes put folders first in both directions; equal keys fall back to the names.
bool compareViewerRows(const ViewerState& viewer, int32_t left, int32_t right);

// Replaces `rows` from `entries`, `filter` and the sort order. Equal keys keep
// the listing order.
void rebuildViewerRows(ViewerState& viewer);

// One flag per entry: set for a picked entry and for every entry under a picked folder, since a
// folder stands for everything it holds. `picked` has one flag per entry, by entry index.
std::vector<uint8_t> entriesCovered(const std::vector<ListedEntry>& entries, const std::vector<uint8_t>& picked);
// The paths of the covered entries, in listing order: what an extraction of the pick asks for.
std::vector<std::wstring> coveredPaths(const std::vector<ListedEntry>& entries, const std::vector<uint8_t>& covered);

// What the ticks stand for, over all entries, hidden by the filter or not.
struct TickedSummary {
  size_t entries = 0;       // entries the ticks cover
  size_t shownEntries = 0;  // of those, the ones among the visible rows
  uint64_t fileBytes = 0;   // bytes of the covered files
};
TickedSummary tickedSummary(const ViewerState& viewer);

}  // namespace tolzeb::ui
