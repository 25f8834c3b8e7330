// What the threads listing one batch of folders share with the walk's thread that reports for
// them: how many items they took, how many folders they finished, and whether to stop. The listers
// never wait on the reports; the walk's thread never lists while it watches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/core/status.h"

namespace tolzeb {

class ListingWatch {
 public:
  // Called with the count of items listed so far, once every kItemsBetweenReports items.
  using Report = std::function<Status(uint64_t listedInBatch)>;

  explicit ListingWatch(size_t folders) : folders_(folders) {}

  // On a lister's thread, for each item: false once the walk has asked to stop.
  bool itemListed();
  // On a lister's thread, once for each folder it was given, however its listing ended.
  void folderDone();

  // On the walk's thread: reports once for each kItemsBetweenReports items the listers pass,
  // however the threads meet, until every folder is done. A failed report stops the listers and is
  // returned once they have all finished; no report follows it.
  Status watch(const Report& report);

 private:
  bool finished() const { return finished_.load(std::memory_order_relaxed) == folders_; }
  uint64_t runsListed() const;
  void wake();

  const size_t folders_;
  std::atomic<uint64_t> listed_{0};
  std::atomic<size_t> finished_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wakes_;
};

}  // namespace tolzeb
