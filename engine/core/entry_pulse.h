// A stretch of per-entry work that has no figures of its own to report (reading a directory or a
// manifest, cross-checking its entries, planning where they go): it repeats the report the
// operation last made, its time brought up to date, at least once every kItemsBetweenReports
// entries it takes, so that a front end sees the operation alive however many entries there are.
#pragma once

#include <cstdint>

#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

// Items count as work (progress_work.h): an operation reports at least once every this many
// items it takes, bytes or none, so that a tree of empty files is seen to move. Most report each.
inline constexpr uint64_t kItemsBetweenReports = 256;

class EntryPulse {
 public:
  // Whether the entries the stretch takes are the operation's items: a listing's are (reading the
  // directory is all it does), a test's or an extraction's are not (their items come after).
  enum class Items : uint8_t { notCounted, entriesTaken };

  // Reports nothing and never stops.
  EntryPulse() = default;
  // `report` is what the stretch shows; its seconds are taken from `stopwatch` when one is given.
  // What the three point to must outlive the pulse. A callback that answers false stops the
  // stretch with code 6 and `canceledMessage`, the operation's own.
  EntryPulse(const ProgressCallback& callback, const Progress& report, const Stopwatch* stopwatch,
             const wchar_t* canceledMessage, Items items = Items::notCounted)
      : callback_(&callback),
        report_(&report),
        stopwatch_(stopwatch),
        canceledMessage_(canceledMessage),
        items_(items) {}

  // The directory says how many entries it holds: from here on the reports show that many items
  // in all, and, when entries are items, as many done as the first pass over them has taken (a
  // later pass over the same entries takes none again, and a count that proves short holds done
  // at the count: the operation's last report tells the number it found).
  void expect(uint64_t entries);

  // Counts one entry taken; every kItemsBetweenReports-th reports.
  Status step() { return advance(1); }
  // Repeats the report now: for a stretch whose steps are each large, such as a piece of a section
  // read from the file.
  Status report();

  // Counts `entries` taken at once (a run of them sorted, a piece of a directory read): reports
  // once when they pass a multiple of kItemsBetweenReports.
  Status advance(uint64_t entries);

 private:
  const ProgressCallback* callback_ = nullptr;
  const Progress* report_ = nullptr;
  const Stopwatch* stopwatch_ = nullptr;
  const wchar_t* canceledMessage_ = L"";
  Items items_ = Items::notCounted;
  bool expected_ = false;
  uint64_t entries_ = 0;
  uint64_t taken_ = 0;
  uint64_t takenSinceExpected_ = 0;
};

}  // namespace tolzeb
