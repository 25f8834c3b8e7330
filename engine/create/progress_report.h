// The one place that calls a progress callback.
#pragma once

#include "engine/core/types.h"

namespace tolzeb {

// True when the callback is empty; otherwise the callback's own answer. False asks the caller
// to stop, which every caller turns into a code 6 failure with its own message.
bool reportProgress(const ProgressCallback& callback, const Progress& progress);

// Items count as work (progress_work.h): an operation reports at least once every this many
// items it takes, bytes or none, so that a tree of empty files is seen to move. Most report each.
inline constexpr uint64_t kItemsBetweenReports = 256;

}  // namespace tolzeb
