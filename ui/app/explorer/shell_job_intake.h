// The Explorer menu's jobs as the window takes them in: a job file handed over on the command line
// or by window message, read and checked on the UI thread, its items looked at on disk by a
// worker (ShellJobProber), then planned and queued step by step, with one box for whatever could
// not be started. Jobs handed over while one runs wait their turn. The intake reaches the task
// queue, the viewer and the window through the PageHost it is given, as the pages do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "ui/app/explorer/shell_job_probe.h"
#include "ui/app/pages/page_host.h"

namespace tolzeb::ui {

class ShellJobIntake {
 public:
  // Job files waiting to be run, at most this many.
  static constexpr size_t kMaxWaiting = 64;

  ShellJobIntake(PageHost& host, const EngineCalls* engine, ShellJobProber::Post post)
      : host_(host), prober_(engine, std::move(post)) {}
  ShellJobIntake(const ShellJobIntake&) = delete;
  ShellJobIntake& operator=(const ShellJobIntake&) = delete;

  // Reads a job file and, when it names only full paths, starts a worker looking at its items;
  // the job goes on in probed. False when the job was refused (and said why), no worker could
  // start, or the file was gone (another instance handed the same job took it: nothing is said).
  bool runFile(const std::wstring& path);
  // ShellJobProbed: the rest of the job with what the worker found (boxes, plan, tasks), then the
  // next waiting job. True when at least one step was queued or opened; false also when no
  // findings were waiting.
  bool probed();
  // One planned step with what was found of its archive: 0 queued as a task, 1 opened in the
  // viewer instead (a password-protected archive), 2 nothing started, 3 refused by a full task
  // queue, 4 not an archive this program reads. Shows nothing: the job tells what it could not
  // start in one box.
  int32_t queueItem(const ShellStep& step, const StepArchive& archive);
  // A job file path handed over by window message: kept, and one later run of runWaiting asked of
  // the message loop, so the message is answered at once and none of the job's boxes opens inside
  // it. False, with nothing shown, for a path that is not a job file's name in the job folder,
  // when kMaxWaiting wait already, or when the run could not be asked for.
  bool receive(const std::wstring& path);
  // Runs the waiting jobs one after another, each to its end: a job whose items are being looked
  // at holds the rest until probed. A call made while a job runs (from the message loop of one of
  // its boxes) returns at once, so boxes never pile up inside each other.
  void runWaiting();
  // The worker stopped; no probe starts afterwards.
  void stop() { prober_.stop(); }

 private:
  // The part of a job after its probe; true when a step was queued or opened.
  bool finish(const ShellJobFindings& findings);
  void tell(const std::wstring& text, MessageIcon icon) { host_.showMessage(text, icon); }

  PageHost& host_;
  ShellJobProber prober_;
  std::deque<std::wstring> waiting_;
  bool running_ = false;  // a job's probe is out or its boxes are open
};

}  // namespace tolzeb::ui
