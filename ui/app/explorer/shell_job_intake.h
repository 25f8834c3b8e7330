// The Explorer menu's jobs as the window takes them in: a job file handed over on the command line
// or by window message is kept when it is there and what it holds may be a job, read and
// looked at on disk by a worker (ShellJobProber), then planned and queued step by step. What a job
// could not start is told in one box per job; jobs naming items that are not there and job files
// that could not be read are told together, in one box for a burst.
// Boxes are shown from the message loop, never inside the hand-off, one box at a time.
// The intake reaches the task queue, the viewer and the window through the PageHost it is given,
// as the pages do.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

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
  static constexpr size_t kMaxWaiting = 64;
  // Boxes of finished jobs not shown yet, at most this many: past it no further job is begun, so
  // what waits for the user stays bounded however long a box stays open.
  static constexpr size_t kMaxUntold = 64;
  // What a burst of hand-offs is told together waits until none has come for this long, so that
  // a burst, however long, ends in one box.
  static constexpr std::chrono::milliseconds kBurstQuiet{1000};

  ShellJobIntake(PageHost& host, const EngineCalls* engine, ShellJobProber::Post post,
                 JobFileReader reader = shell::readShellJobFile)
      : host_(host), prober_(engine, std::move(post), pathPresence, std::move(reader)) {}
  ShellJobIntake(const ShellJobIntake&) = delete;
  ShellJobIntake& operator=(const ShellJobIntake&) = delete;

  // A job file path handed over by the hand-off message or on the command line. A path kept joins
  // the waiting jobs; then the jobs are carried on as far as they go without a box (so they go on
  // while hand-offs keep arriving and the message loop gets to nothing else), and a run of
  // `resume` is asked of the message loop. Shows nothing.
  JobReceipt receive(const std::wstring& path);
  // A job file path from the command line: received as above; one that is not a job file's name
  // is told as a request that could not be read.
  void receiveAtStart(const std::wstring& path);
  // ShellJobsWaiting and ShellJobProbed: the jobs carried on, then what they could not do told,
  // one box at a time. Jobs naming missing items, job files that could not be read (on receipt or
  // by the worker), jobs still busy (their file being written) and hand-offs refused for a full
  // list are told together in one box once no job is left to run. A call from the message loop of one of these boxes only
  // carries the jobs on.
  void resume();
  // The window's timer: what waited for the end of a burst is told once it has come.
  void tick();
  // Something is kept to be told together once the burst is over.
  bool holdsBurstNotice() const;
  // The worker stopped; no job is begun afterwards and nothing more is told.
  void stop();

 private:
  struct Notice {
    std::wstring text;
    MessageIcon icon;
  };

  // Keeps the path among the waiting jobs when it may be kept.
  JobReceipt keep(const std::wstring& path);
  // Takes the findings of a finished probe and begins the next waiting job, as long as there is
  // one and room for its box. Shows nothing.
  void carryOn();
  // The part of a job after its probe: its steps queued or opened, and its box kept to be told.
  void finish(const ShellJobFindings& findings);
  // One planned step with what was found of its archive (StepResult in the .cpp); only the first
  // password-protected archive of a job (`viewerFree`) is opened in the viewer.
  int32_t queueItem(const ShellStep& step, const StepArchive& archive, bool viewerFree);
  std::optional<Notice> nextNotice();
  void requestRun();
  // One more job naming items that are not there (or cannot be looked at), in its order.
  void noteMissing(const std::vector<std::wstring>& missing);
  // One more job file that could not be read, and why (one sentence).
  void noteUnreadable(std::wstring reason);

  PageHost& host_;
  ShellJobProber prober_;
  std::deque<std::wstring> waiting_;
  std::deque<Notice> untold_;
  bool probeOut_ = false;      // a job is with the worker
  bool telling_ = false;       // one of the intake's boxes is open
  bool runRequested_ = false;  // a run of resume is in the message queue
  bool stopped_ = false;
  uint64_t missingJobs_ = 0;                 // jobs naming missing items, not told yet
  uint64_t missingItems_ = 0;                // the items they name that are missing
  std::vector<std::wstring> missingShown_;   // the first few of those items
  uint64_t unreadableJobs_ = 0;              // job files that could not be read, not told yet
  std::vector<std::wstring> unreadableWhy_;  // their distinct reasons, the first few
  uint64_t busyJobs_ = 0;                    // job files still being written, not told yet
  uint64_t refusedJobs_ = 0;                 // hand-offs refused for a full list, not told yet
  std::chrono::steady_clock::time_point lastHandOff_{};
};

}  // namespace tolzeb::ui
