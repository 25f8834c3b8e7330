#include "engine/core/listing_watch.h"

#include "engine/core/entry_pulse.h"

namespace tolzeb {

bool ListingWatch::itemListed() {
  if ((listed_.fetch_add(1, std::memory_order_relaxed) + 1) % kItemsBetweenReports == 0) wake();
  return !stop_.load(std::memory_order_relaxed);
}

void ListingWatch::folderDone() {
  finished_.fetch_add(1, std::memory_order_relaxed);
  wake();
}

Status ListingWatch::watch(const Report& report) {
  uint64_t reportedRuns = 0;
  Status failed;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // After a failed report only the listers' end is awaited: items they list before they see the
    // stop are no reason to wake, and waking for them would keep this lock from the listers.
    wakes_.wait(lock, [&] { return finished() || (failed.ok() && runsListed() > reportedRuns); });
    for (; reportedRuns < runsListed() && failed.ok(); ++reportedRuns) {
      lock.unlock();
      failed = report((reportedRuns + 1) * kItemsBetweenReports);
      if (failed.failed()) stop_.store(true, std::memory_order_relaxed);
      lock.lock();
    }
    if (finished() && (failed.failed() || reportedRuns == runsListed())) return failed;
  }
}

uint64_t ListingWatch::runsListed() const { return listed_.load(std::memory_order_relaxed) / kItemsBetweenReports; }

void ListingWatch::wake() {
  const std::lock_guard<std::mutex> lock(mutex_);
  wakes_.notify_one();
}

}  // namespace tolzeb
