// Sorting a list of millions without a long silence: runs of a few thousand are sorted, then
// merged pairwise, each run and each merge a step of the caller's pulse, whose failure (a cancel)
// ends the sort. The order is std::stable_sort's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/core/entry_pulse.h"
#include "engine/core/status.h"

namespace tolzeb {

inline constexpr size_t kSortedRunLength = 4096;

// Each item a run's sort or a merge places is counted as one taken by `pulse`.
template <typename T, typename Less>
Status sortInSteps(std::vector<T>& items, Less less, EntryPulse& pulse) {
  for (size_t start = 0; start < items.size(); start += kSortedRunLength) {
    const size_t end = std::min(items.size(), start + kSortedRunLength);
    std::stable_sort(items.begin() + ptrdiff_t(start), items.begin() + ptrdiff_t(end), less);
    TOLZEB_TRY(pulse.advance(end - start));
  }
  if (items.size() <= kSortedRunLength) return {};
  std::vector<T> merged(items.size());
  for (size_t width = kSortedRunLength; width < items.size(); width *= 2) {
    for (size_t low = 0; low < items.size(); low += 2 * width) {
      const size_t middle = std::min(items.size(), low + width);
      const size_t high = std::min(items.size(), low + 2 * width);
      std::merge(items.begin() + ptrdiff_t(low), items.begin() + ptrdiff_t(middle), items.begin() + ptrdiff_t(middle),
                 items.begin() + ptrdiff_t(high), merged.begin() + ptrdiff_t(low), less);
      TOLZEB_TRY(pulse.advance(high - low));
    }
    items.swap(merged);
  }
  return {};
}

}  // namespace tolzeb
