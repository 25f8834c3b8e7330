// Reading a shell job file and looking at its items on the disk: are they there, what free names
// does the plan get, and what kind of archive is each one to read. Any of these can wait (a job
// file another program still writes, a slow device, a dead network share), so a worker does it
// and the window only hears the findings, by a posted ShellJobProbed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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
  // Not recognised, but packed with a stream compression this build does not read (a .tar.xz).
  std::wstring unreadCompression;
};

struct ShellJobFindings {
  uint64_t order = 0;  // the job's place among the jobs added (ShellJobProber::add)
  std::wstring jobPath;  // the job file
  // Whether the job file was read; the rest is found only then.
  shell::JobFileRead read = shell::JobFileRead::Refused;
  std::wstring refusal;               // why it was not: one English sentence
  std::wstring refusedItem;           // the item the refusal is about, when it names one
  std::vector<std::wstring> missing;  // items not there or not readable, in the job's order
  ShellPlan plan;                     // only when nothing is missing
  std::vector<StepArchive> archives;  // one per planned step
};

using PresenceCheck = std::function<PathPresence(const std::wstring&)>;
// Reads a job file of a job folder as shell::readShellJobFileNow does, never waiting for a file
// another program still writes (tests stand in for it).
using JobFileReader = std::function<shell::JobFileRead(const std::wstring& path, const std::wstring& jobFolder,
                                                       shell::ShellJob& job, std::wstring& message)>;

// Folders found not to be there, kept while a run of jobs is looked at: the items of a selection
// lie in one folder, and jobs handed over together mostly name the same one, so one look at a
// folder that is gone answers for every item in it, of every job of the run.
using FoldersGone = std::unordered_map<std::wstring, bool>;

// The whole look at the disk, on the calling thread; ends early (findings incomplete) once
// `stop` is set.
ShellJobFindings probeShellJob(const shell::ShellJob& job, const std::vector<std::wstring>& reservedTargets,
                               const EngineCalls& engine, const PresenceCheck& presence, const std::atomic<bool>& stop,
                               FoldersGone& foldersGone);
// The job file read, its items checked to be full paths of files or folders (a device or a
// relative name is never looked at: reading a serial port would block for good, and a relative
// name would act on whatever folder this program runs in), then probed.
ShellJobFindings examineShellJobFile(const std::wstring& path, const std::wstring& jobFolder,
                                     const JobFileReader& reader, const std::vector<std::wstring>& reservedTargets,
                                     const EngineCalls& engine, const PresenceCheck& presence,
                                     const std::atomic<bool>& stop, FoldersGone& foldersGone);

// One worker of its own, for as long as the object lives, looks at the job files added, in the
// order they were added, as many as wait each time it wakes. Every public operation is called on
// the UI thread. The worker may outlive this object: a system call on a dead share cannot be
// interrupted, so a worker that does not end within the stop wait is left to end on its own,
// holding only what it shares with nobody but this object.
class ShellJobProber {
 public:
  using Post = std::function<bool(WindowHandle, AppMessage, uintptr_t, intptr_t)>;
  // How long stop waits for the worker before it leaves it.
  static constexpr std::chrono::milliseconds kStopWait{500};
  // Job files waiting to be looked at, at most this many. A waiting job is its path alone, so the
  // bound is far above any burst of clicks: a flood of other programs' files never pushes a click out.
  static constexpr size_t kMaxWaiting = 4096;
  // How often a job file another program still writes is tried again while the worker waits for it
  // (kBusyJobFileWait in all), the other jobs going on meanwhile.
  static constexpr std::chrono::milliseconds kBusyRetry{20};

  enum class Added : uint8_t {
    Taken = 0,           // it waits its turn
    AlreadyWaiting = 1,  // the same job file waits already: it keeps its one place
    Full = 2,            // kMaxWaiting wait already
    Stopped = 3,
  };

  ShellJobProber(const EngineCalls* engine, Post post, PresenceCheck presence = pathPresence,
                 JobFileReader reader = shell::readShellJobFileNow);
  ~ShellJobProber();
  ShellJobProber(const ShellJobProber&) = delete;
  ShellJobProber& operator=(const ShellJobProber&) = delete;

  // A job file to look at; the worker posts ShellJobProbed to `window` when findings are there to
  // take and none were waiting before. `reservedTargets` are the outputs the queued tasks claim
  // as the job is handed over; the plan leaves them to those tasks. A `large` job file (one too
  // large to be checked as it was received: thousands of items, each to be looked at on the disk)
  // waits for every smaller one added before or while it is looked at, so that a flood of large
  // jobs never keeps a click waiting; jobs of one size are looked at in the order added.
  // `order` is the job's place among the hand-offs; its findings carry it.
  Added add(std::wstring jobPath, std::wstring jobFolder, std::vector<std::wstring> reservedTargets,
            WindowHandle window, bool large = false, uint64_t order = 0);
  // The findings of the jobs looked at since the last call, in the order they were added (a file
  // still being written comes when it is complete, or once the wait for it is over).
  std::vector<ShellJobFindings> take();
  // Whether any job waits, is being looked at, or has findings not taken yet.
  bool busy() const;
  // Asks the worker to end and waits at most kStopWait for it. Nothing is added afterwards.
  void stop();

 private:
  struct Waiting {
    bool large = false;
    uint64_t order = 0;
    std::wstring path;
    std::wstring folder;
    std::vector<std::wstring> reserved;
    // A file another program still writes: since when, and when it is tried next.
    std::optional<std::chrono::steady_clock::time_point> busySince;
    std::chrono::steady_clock::time_point nextTry{};
  };
  // What the worker shares with this object, and keeps should it outlive it.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;   // a job added, or stop
    std::condition_variable ended;  // the worker returned
    std::deque<Waiting> waiting;  // in the order added, large and small
    std::unordered_set<std::wstring> pending;  // paths waiting or being looked at
    std::vector<ShellJobFindings> found;       // not taken yet
    size_t looking = 0;                        // jobs the worker has in hand
    WindowHandle window = nullptr;
    bool finished = false;
    std::atomic<bool> stop{false};
  };

  static void work(const std::shared_ptr<Shared>& shared, const EngineCalls& engine, const Post& post,
                   const PresenceCheck& presence, const JobFileReader& reader);

  const EngineCalls* engine_;
  Post post_;
  PresenceCheck presence_;
  JobFileReader reader_;
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  bool stopped_ = false;
};

}  // namespace tolzeb::ui
