/*
 * Checks reportProgress: with an empty callback it answers true and work goes on, and with a
 * callback it calls it once with the given progress and returns the callback's answer.
 */
#include "engine/create/progress_report.h"

#include <gtest/gtest.h>

namespace tolzeb {
namespace {

TEST(ReportProgressTest, EmptyCallbackGoesOnAndAnswersPassThrough) {
  Progress progress;
  progress.itemsTotal = 7;
  EXPECT_TRUE(reportProgress(ProgressCallback(), progress));
  for (bool answer : {true, false}) {
    int calls = 0;
    const ProgressCallback callback = [&](const Progress& seen) {
      ++calls;
      EXPECT_EQ(seen.itemsTotal, 7u);
      return answer;
    };
    EXPECT_EQ(reportProgress(callback, progress), answer);
    EXPECT_EQ(calls, 1);
  }
}

}  // namespace
}  // namespace tolzeb
