/*
 * Combines bytes and weighted items into one measure of work, capping every sum and product at
 * UINT64_MAX instead of letting it wrap.
 */
#include "engine/core/progress_work.h"

#include <algorithm>

namespace tolzeb {
namespace {

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t itemWork(uint64_t items) {
  return items > UINT64_MAX / kItemWorkBytes ? UINT64_MAX : items * kItemWorkBytes;
}

}  // namespace

uint64_t workDone(const Progress& progress) {
  // Items count only while there is a total, and never beyond it: with 7 done of 5, the count is 5
  // items, worth 5 × 16384 = 81920 bytes.
  const uint64_t items = progress.itemsTotal == 0 ? 0 : std::min(progress.itemsDone, progress.itemsTotal);
  return saturatingAdd(progress.bytesDone, itemWork(items));
}

uint64_t workTotal(const Progress& progress) {
  return saturatingAdd(progress.bytesTotal, itemWork(progress.itemsTotal));
}

double workFraction(const Progress& progress) {
  const uint64_t total = workTotal(progress);
  if (total == 0) return 0;
  return std::clamp(double(workDone(progress)) / double(total), 0.0, 1.0);
}

}  // namespace tolzeb
