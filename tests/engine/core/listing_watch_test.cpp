#include "engine/core/listing_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/entry_pulse.h"

namespace tolzeb {
namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// One step the two threads of a run wait on each other for, bounded by the deadline.
struct Step {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;

  void reach() {
    const std::lock_guard<std::mutex> lock(mutex);
    reached = true;
    changed.notify_all();
  }
  bool await() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kDeadline, [&] { return reached; });
  }
};

// One large folder and, after it, many small ones, as a batch of a tree's level holds them.
constexpr size_t kSmallFolders = 2 * kItemsBetweenReports;

struct WatchedBatch {
  ListingWatch watch{1 + kSmallFolders};
  Step reportStarted;
  Step listerAhead;
  Step ended;
  Status watched;
  int reports = 0;
};

// A report fails while the lister has already passed the next report's mark. The lister then sees
// the stop, ends its folder and goes on to the batch's other folders, each of which takes its first
// item before it sees the stop too. The walk must let the lister through to its end and return the
// failure, with no report after it.
TEST(ListingWatchThreadsTest, AFailedReportWaitsForAListerThatRanAhead) {
  const auto batch = std::make_shared<WatchedBatch>();
  std::thread lister([batch] {
    ListingWatch& watch = batch->watch;
    for (uint64_t i = 0; i < kItemsBetweenReports; ++i) watch.itemListed();
    batch->reportStarted.await();
    for (uint64_t i = 0; i < kItemsBetweenReports; ++i) watch.itemListed();
    batch->listerAhead.reach();
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (watch.itemListed() && std::chrono::steady_clock::now() < until) {
    }
    watch.folderDone();
    for (size_t folder = 0; folder < kSmallFolders; ++folder) {
      watch.itemListed();
      watch.folderDone();
    }
  });
  std::thread walk([batch] {
    batch->watched = batch->watch.watch([&](uint64_t) {
      ++batch->reports;
      batch->reportStarted.reach();
      batch->listerAhead.await();
      return Status(StatusCode::canceled, L"Scan canceled");
    });
    batch->ended.reach();
  });

  if (!batch->ended.await()) {
    // The watch never returned: the threads are left to the process, holding the run.
    lister.detach();
    walk.detach();
    FAIL() << "the watch did not return after a failed report";
  }
  walk.join();
  lister.join();
  EXPECT_EQ(batch->watched.code(), StatusCode::canceled);
  EXPECT_EQ(batch->reports, 1);
}

}  // namespace
}  // namespace tolzeb
