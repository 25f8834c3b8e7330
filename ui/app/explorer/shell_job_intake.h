// The Explorer menu's jobs as the window takes them in: a job file handed over on the command line
// or by window message is kept when it is there and (when it is small enough to check on receipt)
// what it holds may be a job, read and looked at on disk by a worker (ShellJobProber), then planned
// and queued step by step. What the jobs of a burst could not do is told together, in one box once
// the burst is over (ShellJobNotice). Boxes are shown from the message loop, never inside the
// hand-off, one box at a time.
// The intake reaches the task queue, the viewer and the window through the PageHost it is given,
// as the pages do.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/explorer/shell_job_notice.h"
#include "ui/app/explorer/shell_job_probe.h"
#include "ui/app/shared/page_host.h"

namespace tolzeb::ui {

// What became of a job file path handed over.
enum class JobReceipt : uint8_t {
  Taken = 0,        // kept; it runs in its turn
  NotAJobFile = 1,  // not a job file's name in the job folder: refused, nothing is said
  NoSuchFile = 2,   // no such file (a forged name, or a job another instance took): refused
  QueueFull = 3,    // kMaxWaiting wait already: refused, and told once the jobs are done
  Unreadable = 4,   // cannot be a job (any of its bytes, its size, what the name leads to): taken
                    // no further, deleted as a reader would, and told with the other unreadable ones
};

class ShellJobIntake {
 public:
  // Job files waiting to be begun, at most this many.
  static constexpr size_t kMaxWaiting = ShellJobProber::kMaxWaiting;
  // What a burst of hand-offs is told together waits until none has come for this long, so that
  // a burst, however long, ends in one box.
  static constexpr std::chrono::milliseconds kBurstQuiet{1000};

  ShellJobIntake(PageHost& host, const EngineCalls* engine, ShellJobProber::Post post,
                 JobFileReader reader = shell::readShellJobFileNow)
      : host_(host), prober_(engine, std::move(post), pathPresence, std::move(reader)) {}
  ShellJobIntake(const ShellJobIntake&) = delete;
  ShellJobIntake& operator=(const ShellJobIntake&) = delete;

  // A job file path handed over by the hand-off message or on the command line. A path kept joins
  // the jobs the worker looks at (a path waiting already keeps its one place); then the jobs it has
  // looked at are carried on (so they go on while hand-offs keep arriving and the message loop gets
  // to nothing else), and a run of `resume` is asked of the message loop. Shows nothing.
  JobReceipt receive(const std::wstring& path);
  // A job file path from the command line: received as above; one that is not a job file's name
  // is told as a request that could not be read.
  void receiveAtStart(const std::wstring& path);
  // ShellJobsWaiting and ShellJobProbed: the jobs carried on, then what they could not do told.
  // Everything the jobs of a burst could not do (items that are not archives, jobs naming missing
  // items, job files that could not be read or were still being written, hand-offs refused for a
  // full list) is told together in one box once no job is left to look at and no hand-off has
  // come for kBurstQuiet. A call from the message loop of that box only carries the jobs on.
  void resume();
  // The window's timer: what waited for the end of a burst is told once it has come.
  void tick();
  // Something is kept to be told together once the burst is over.
  bool holdsBurstNotice() const;
  // More hand-offs than a person's clicks make have come, none kBurstQuiet apart, the last one
  // within kBurstQuiet of `now`: other programs flood the window with them. Time in which the
  // window could take no hand-off (windowBusy) is no pause of theirs and does not count.
  static constexpr uint64_t kFloodHandOffs = 8;
  bool floodArriving(std::chrono::steady_clock::time_point now) const {
    return burstHandOffs_ > kFloodHandOffs && quietBefore(now) < kBurstQuiet;
  }
  // The window's thread could take no hand-off from `from` to `until` (it painted): a paint
  // longer than kBurstQuiet must not make a flood look over, or the next paint would follow at
  // once and the senders would wait through both.
  void windowBusy(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point until);
  // The worker stopped; no job is begun afterwards and nothing more is told.
  void stop();

 private:
  // How long until `now` hand-offs could have come and none did.
  std::chrono::steady_clock::duration quietBefore(std::chrono::steady_clock::time_point now) const {
    return now - lastHandOff_ - busySinceHandOff_;
  }
  // Keeps the path among the waiting jobs when it may be kept.
  JobReceipt keep(const std::wstring& path);
  // Takes the findings of the jobs the worker has looked at, each planned and queued. Shows nothing.
  void carryOn();
  // The part of a job after its probe: its steps queued or opened, and what it could not do noted.
  void finish(const ShellJobFindings& findings);
  // One planned step with what was found of its archive (StepResult in the .cpp); only the first
  // password-protected archive of a job (`viewerFree`) is opened in the viewer.
  int32_t queueItem(const ShellStep& step, const StepArchive& archive, bool viewerFree);
  // The burst is over and there is something to tell.
  bool readyToTell() const;
  void requestRun();

  PageHost& host_;
  ShellJobProber prober_;
  ShellJobNotice notice_;
  bool telling_ = false;       // the intake's box is open
  bool runRequested_ = false;  // a run of resume is in the message queue
  bool stopped_ = false;
  std::chrono::steady_clock::time_point lastHandOff_{};
  // Of the time since the last hand-off, how long the window could take none.
  std::chrono::steady_clock::duration busySinceHandOff_{};
  uint64_t burstHandOffs_ = 0;  // hand-offs since the last kBurstQuiet without one
  uint64_t handOffs_ = 0;       // hand-offs kept or refused so far: each one's place, for the box's order
};

}  // namespace tolzeb::ui
