// The one place that calls a progress callback.
#pragma once

#include "engine/core/entry_pulse.h"
#include "engine/core/types.h"

namespace tolzeb {

// True when the callback is empty; otherwise the callback's own answer. False asks the caller
// to stop, which every caller turns into a code 6 failure with its own message.
bool reportProgress(const ProgressCallback& callback, const Progress& progress);

// Inside one file a writer reports at least once every this many bytes it reads, so that a large
// file is seen to move.
inline constexpr uint64_t kBytesBetweenReports = uint64_t(2) << 20;

// The bytes done inside the files a writer reads: brought into `report` as they move, reported
// once they have moved kBytesBetweenReports since the last report made here (or went back, when
// a file is read again). What the three refer to must outlive the pulse.
class BytePulse {
 public:
  BytePulse(const ProgressCallback& callback, Progress& report, const Stopwatch& stopwatch)
      : callback_(callback), report_(report), stopwatch_(stopwatch), reported_(report.bytesDone) {}

  // False when the callback asks to stop.
  bool moveTo(uint64_t bytesDone);
  uint64_t bytesDone() const { return report_.bytesDone; }

 private:
  const ProgressCallback& callback_;
  Progress& report_;
  const Stopwatch& stopwatch_;
  uint64_t reported_;
};

}  // namespace tolzeb
