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
  // Reports nothing and never stops.
  EntryPulse() = default;
  // `report` is what the stretch shows; its seconds are taken from `stopwatch` when one is given.
  // What the three point to must outlive the pulse. A callback that answers false stops the
  // stretch with code 6 and `canceledMessage`, the operation's own.
  EntryPulse(const ProgressCallback& callback, const Progress& report, const Stopwatch* stopwatch,
             const wchar_t* canceledMessage)
      : callback_(&callback), report_(&report), stopwatch_(stopwatch), canceledMessage_(canceledMessage) {}

  // Counts one entry taken; every kItemsBetweenReports-th reports.
  Status step();

 private:
  const ProgressCallback* callback_ = nullptr;
  const Progress* report_ = nullptr;
  const Stopwatch* stopwatch_ = nullptr;
  const wchar_t* canceledMessage_ = L"";
  uint64_t taken_ = 0;
};

}  // namespace tolzeb
