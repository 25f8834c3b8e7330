/*
 * Counts the entries a stretch of work takes and repeats the operation's last report whenever the
 * running count crosses a multiple of kItemsBetweenReports. Each report brings its seconds up to
 * date and, after expect, shows the announced total.
 */
#include "engine/core/entry_pulse.h"

#include <algorithm>

namespace tolzeb {

void EntryPulse::expect(uint64_t entries) {
  expected_ = true;
  entries_ = entries;
  takenSinceExpected_ = 0;
}

Status EntryPulse::advance(uint64_t entries) {
  if (callback_ == nullptr || !*callback_) return Status();
  if (expected_) takenSinceExpected_ += entries;
  const uint64_t before = taken_;
  taken_ += entries;
  // Compares whole multiples: going from 250 to 260 crosses 256, so it reports, while going from
  // 260 to 300 stays at one multiple and does not.
  if (taken_ / kItemsBetweenReports == before / kItemsBetweenReports) return Status();
  return report();
}

Status EntryPulse::report() {
  if (callback_ == nullptr || !*callback_) return Status();
  Progress again = *report_;
  if (stopwatch_) again.seconds = stopwatch_->seconds();
  if (expected_) {
    again.itemsTotal = entries_;
    if (items_ == Items::entriesTaken) again.itemsDone = std::min(takenSinceExpected_, entries_);
  }
  if (!(*callback_)(again)) return Status(StatusCode::canceled, canceledMessage_);
  return Status();
}

}  // namespace tolzeb
