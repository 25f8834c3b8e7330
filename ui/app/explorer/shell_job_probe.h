// Reading a shell job file and looking at its items on the disk: are they there, what free names
// does the plan get, and what kind of archive is each one to read. Any of these can wait (a job
// file another program still writes, a slow device, a dead network share), so a worker does it
// and the window only hears the findings, by a posted ShellJobProbed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/engine_calls.h"
#include "ui/app/explorer/shell_job.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/shared/app_message.h"
#include "ui/app/shared/path_presence.h"

namespace tolzeb::ui {

// What was found of the archive one step reads; a create step reads none and keeps the default.
struct StepArchive {
  bool recognised = false;  // the kind was read and is a kind this program reads
  ArchiveKind kind = ArchiveKind::unknown;
  bool encrypted = false;  // a ".zeb" whose header says it is encrypted
};

struct ShellJobFindings {
  // Whether the job file was read; the rest is found only then.
  shell::JobFileRead read = shell::JobFileRead::Refused;
  std::wstring refusal;               // why it was not: one English sentence
  std::wstring refusedItem;           // the item the refusal is about, when it names one
  std::vector<std::wstring> missing;  // items not there or not readable, in the job's order
  ShellPlan plan;                     // only when nothing is missing
  std::vector<StepArchive> archives;  // one per planned step
};

using PresenceCheck = std::function<PathPresence(const std::wstring&)>;
// Reads a job file of a job folder as shell::readShellJobFile does (which tests stand in for).
using JobFileReader = std::function<shell::JobFileRead(const std::wstring& path, const std::wstring& jobFolder,
                                                       shell::ShellJob& job, std::wstring& message)>;

// The whole look at the disk, on the calling thread; ends early (findings incomplete) once
// `stop` is set.
ShellJobFindings probeShellJob(const shell::ShellJob& job, const std::vector<std::wstring>& reservedTargets,
                               const EngineCalls& engine, const PresenceCheck& presence,
                               const std::atomic<bool>& stop);
// The job file read, its items checked to be full paths of files or folders (a device or a
// relative name is never looked at: reading a serial port would block for good, and a relative
// name would act on whatever folder this program runs in), then probed.
ShellJobFindings examineShellJobFile(const std::wstring& path, const std::wstring& jobFolder,
                                     const JobFileReader& reader, const std::vector<std::wstring>& reservedTargets,
                                     const EngineCalls& engine, const PresenceCheck& presence,
                                     const std::atomic<bool>& stop);

// One probe at a time on a worker of its own. Every public operation is called on the UI thread.
// A worker may outlive this object: a system call on a dead share cannot be interrupted, so a
// worker that does not end within the stop wait is left to end on its own, holding only what it
// shares with nobody but this object's slot.
class ShellJobProber {
 public:
  using Post = std::function<bool(WindowHandle, AppMessage, uintptr_t, intptr_t)>;
  // How long stop waits for a worker before it leaves it.
  static constexpr std::chrono::milliseconds kStopWait{500};

  ShellJobProber(const EngineCalls* engine, Post post, PresenceCheck presence = pathPresence,
                 JobFileReader reader = shell::readShellJobFile);
  ~ShellJobProber();
  ShellJobProber(const ShellJobProber&) = delete;
  ShellJobProber& operator=(const ShellJobProber&) = delete;

  // Starts a worker on the job file, which posts ShellJobProbed to `window` when done. False while
  // a probe is still out, after stop, or when no thread could be started.
  bool start(std::wstring jobPath, std::wstring jobFolder, std::vector<std::wstring> reservedTargets,
             WindowHandle window);
  // The findings of the finished probe, handed over once; none while it runs.
  std::optional<ShellJobFindings> take();
  // Asks the worker to end and waits at most kStopWait for it. No probe starts afterwards.
  void stop();

 private:
  struct Slot {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<ShellJobFindings> findings;
    std::atomic<bool> stop{false};
  };

  const EngineCalls* engine_;
  Post post_;
  PresenceCheck presence_;
  JobFileReader reader_;
  std::shared_ptr<Slot> slot_;  // of the probe out or last finished
  std::thread worker_;
  bool stopped_ = false;
};

}  // namespace tolzeb::ui
