#include "engine/core/entry_pulse.h"

namespace tolzeb {

Status EntryPulse::step() {
  if (callback_ == nullptr || !*callback_) return Status();
  if (++taken_ % kItemsBetweenReports != 0) return Status();
  Progress again = *report_;
  if (stopwatch_) again.seconds = stopwatch_->seconds();
  if (!(*callback_)(again)) return Status(StatusCode::canceled, canceledMessage_);
  return Status();
}

}  // namespace tolzeb
