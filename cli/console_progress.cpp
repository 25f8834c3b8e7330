/*
 * Shows engine progress reports as one line on standard error that rewrites itself, and turns an
 * interrupt check into the engine's request to cancel. callback() hands the engine a function that
 * captures this object, so the ConsoleProgress must outlive the engine call that uses it. Each
 * report passes through report(), which lets at most one line out per 100 ms and keeps the newest
 * held-back line. finish() writes that held-back line and the closing newline.
 */
#include "cli/console_progress.h"

#include "cli/report_format.h"
#include "engine/core/bytes.h"
#include "engine/core/progress_work.h"

namespace tolzeb::cli {
namespace {

constexpr uint64_t kMinLineIntervalMs = 100;
constexpr double kBytesPerMiB = 1048576.0;
constexpr double kShortestTimedSeconds = 0.001;

// The engine's word for the phase; "Working" for a value it does not name.
const wchar_t* phaseText(Progress::Phase phase) {
  const wchar_t* word = phaseWord(phase);
  return *word ? word : L"Working";
}

}  // namespace

std::wstring progressLine(const Progress& progress) {
  const double percent = workFraction(progress) * 100;
  // Speed is 0 until more than a millisecond has passed. For example, 10485760 bytes in 2 seconds
  // gives 5.0 MiB/s.
  const double speed =
      progress.seconds > kShortestTimedSeconds ? double(progress.bytesDone) / progress.seconds / kBytesPerMiB : 0;
  // The leading carriage return sends the cursor back over the previous line. The trailing blanks
  // cover the end of a longer line written before.
  return L"\r" + padRight(phaseText(progress.phase), 10) + L" " + padLeft(fixedDecimals(percent, 2), 6) + L"%  " +
         padLeft(fixedDecimals(speed, 1), 8) + L" MiB/s  " + decimal(progress.itemsDone) + L"/" +
         decimal(progress.itemsTotal) + L" items    ";
}

ConsoleProgress::ConsoleProgress(bool enabled, Console& console, TickSource tick, InterruptCheck interrupted)
    : enabled_(enabled), console_(console), tick_(std::move(tick)), interrupted_(std::move(interrupted)) {}

ProgressCallback ConsoleProgress::callback() {
  if (!enabled_ && !interrupted_) return {};
  return [this](const Progress& progress) {
    if (enabled_) (void)report(progress);
    // Returning false asks the engine to cancel. With no interrupt check, the engine is always
    // told to go on.
    return !(interrupted_ && interrupted_());
  };
}

bool ConsoleProgress::report(const Progress& progress) {
  const uint64_t now = tick_();
  // A Done report always goes out. For example, with the last line at tick 1000, a report at 1050
  // is held back and one at 1100 is written.
  if (now - lastTick_ < kMinLineIntervalMs && progress.phase != Progress::Phase::Done) {
    heldBack_ = progressLine(progress);
    return true;
  }
  lastTick_ = now;
  heldBack_.clear();
  console_.writeErr(progressLine(progress));
  printed_ = true;
  return true;
}

void ConsoleProgress::finish() {
  // If no line was ever written, no newline is added, so a quiet run leaves standard error as it
  // was.
  if (!enabled_ || !printed_) return;
  // The line ends on the call's last report, not on the last one the interval let through.
  if (!heldBack_.empty()) console_.writeErr(heldBack_);
  heldBack_.clear();
  console_.writeErr(L"\n");
}

}  // namespace tolzeb::cli
