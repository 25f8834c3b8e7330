/*
 * Calls the progress callback, thinning a writer's byte counts to one report per
 * kBytesBetweenReports moved.
 */
#include "engine/create/progress_report.h"

namespace tolzeb {

bool reportProgress(const ProgressCallback& callback, const Progress& progress) {
  if (!callback) return true;
  return callback(progress);
}

bool BytePulse::moveTo(uint64_t bytesDone) {
  report_.bytesDone = bytesDone;
  // A move back always reports; 1 MiB past reported_ does not.
  if (bytesDone >= reported_ && bytesDone - reported_ < kBytesBetweenReports) return true;
  reported_ = bytesDone;
  report_.seconds = stopwatch_.seconds();
  return reportProgress(callback_, report_);
}

}  // namespace tolzeb
