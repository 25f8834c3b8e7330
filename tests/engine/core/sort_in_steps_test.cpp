#include "engine/core/sort_in_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace tolzeb {
namespace {

// The order std::stable_sort gives, ties in their first order, at every length around the runs'
// boundaries; and a report at least for each full run sorted and each merge of two runs.
TEST(SortInStepsTest, GivesTheStableOrderAndReportsAsItGoes) {
  std::mt19937 random(7);
  for (const size_t count : {size_t(0), size_t(1), kSortedRunLength, kSortedRunLength + 1, 5 * kSortedRunLength + 17}) {
    SCOPED_TRACE(count);
    std::vector<std::pair<int, size_t>> items(count);
    for (size_t i = 0; i < count; ++i) items[i] = {int(random() % 100), i};  // many ties
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::vector<std::pair<int, size_t>> expected = items;
    std::stable_sort(expected.begin(), expected.end(), byKey);

    int reports = 0;
    const ProgressCallback counted = [&](const Progress&) {
      ++reports;
      return true;
    };
    const Progress report;
    EntryPulse pulse(counted, report, nullptr, L"Sort canceled");
    ASSERT_TRUE(sortInSteps(items, byKey, pulse).ok());
    EXPECT_EQ(items, expected);
    size_t steps = count / kSortedRunLength;
    for (size_t width = kSortedRunLength; width < count; width *= 2) steps += (count + 2 * width - 1) / (2 * width);
    EXPECT_GE(size_t(reports), steps);
  }
}

TEST(SortInStepsTest, AReportThatFailsEndsTheSort) {
  std::vector<int> items(3 * kSortedRunLength);
  for (size_t i = 0; i < items.size(); ++i) items[i] = int(items.size() - i);
  int reports = 0;
  const ProgressCallback stop = [&](const Progress&) {
    ++reports;
    return false;
  };
  const Progress report;
  EntryPulse pulse(stop, report, nullptr, L"Sort canceled");
  const Status sorted = sortInSteps(items, std::less<int>(), pulse);
  EXPECT_EQ(sorted.code(), StatusCode::canceled);
  EXPECT_EQ(sorted.message(), L"Sort canceled");
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace tolzeb
