/*
 * Tests a crew that runs batches of indexed items on helper threads. start hands it a count and a
 * call taking the item index, and finish waits for that batch and rethrows an exception thrown by
 * one of its items. One crew runs several batches in turn, including after a batch that failed.
 */
#include "engine/pipeline/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tolzeb {
namespace {

TEST(WorkCrewTest, EveryItemOfEveryBatchRunsOnceBeforeFinishReturns) {
  for (unsigned helpers : {0u, 1u, 4u}) {
    SCOPED_TRACE(helpers);
    WorkCrew crew(helpers);
    // Counts of 0 and 1 cover an empty batch and a single item, and each count is run with 0, 1
    // and 4 helpers.
    for (size_t count : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
      std::vector<std::atomic<int>> runs(count);
      crew.start(count, [&runs](size_t i) { ++runs[i]; });
      crew.finish();
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count;
    }
  }
}

TEST(WorkCrewTest, AThrownExceptionReachesFinishAndTheCrewGoesOn) {
  WorkCrew crew(3);
  std::atomic<int> runs{0};
  crew.start(100, [&runs](size_t i) {
    ++runs;
    if (i == 10) throw std::runtime_error("item 10");
  });
  EXPECT_THROW(crew.finish(), std::runtime_error);
  // Only an upper bound is checked: items after the throwing one may or may not have run by the
  // time finish rethrows.
  EXPECT_LE(runs.load(), 100);

  runs = 0;
  crew.start(50, [&runs](size_t) { ++runs; });
  EXPECT_NO_THROW(crew.finish());
  EXPECT_EQ(runs.load(), 50);
}

}  // namespace
}  // namespace tolzeb
