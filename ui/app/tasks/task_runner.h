// The background task queue: one worker thread, started by the first accepted task, runs the
// tasks one at a time from a queue of at most 64 waiting tasks, publishes a progress snapshot,
// keeps a list of every task with its state, and tells the window when there is something new.
// Every public operation is called on the UI thread.
//
// Lock rules: `mutex` is held only for copies and bookkeeping, never across an engine call;
// `mutex` and `pauseMutex` are never held together.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/tools/compare.h"
#include "engine/tools/duplicates.h"
#include "formats/engine_calls.h"
#include "ui/app/shared/app_message.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

// Milliseconds of a monotonic clock that never reads 0.
uint64_t monotonicMilliseconds();

// What the runner uses of the world outside it; a test hands in stand-ins.
struct TaskRunnerServices {
  const EngineCalls* engine = &linkedEngine();
  std::function<bool(WindowHandle, AppMessage, uintptr_t, intptr_t)> post = postAppMessage;
  std::function<uint64_t()> tickMilliseconds = monotonicMilliseconds;
};

struct TaskFigures;

class TaskRunner {
 public:
  static constexpr size_t kMaxWaitingTasks = 64;
  // Progress posts of one task are at least this far apart (the first is posted at once).
  static constexpr uint64_t kProgressPostIntervalMs = 100;

  struct Queued {
    uint64_t id = 0;
    TaskRequest request;
    WindowHandle window = nullptr;  // receives TaskProgress and TaskFinished
    std::wstring title;
    std::wstring detail;
  };

  TaskRunner();
  explicit TaskRunner(TaskRunnerServices services);
  ~TaskRunner();
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // The new task's id (from 1, never reused); 0 when 64 tasks are already waiting, or when an
  // open task is to write the file this one writes (writerOf).
  uint64_t enqueue(const TaskRequest& request, WindowHandle window);
  // The open task (waiting, running or held) that is to write the file at `path`, names compared
  // as the file system compares them; none when no open task writes there.
  std::optional<TaskEntry> writerOf(const std::wstring& path) const;
  // Every file the open tasks are to write: names a new task must not take.
  std::vector<std::wstring> openOutputs() const;
  // The entry list, the running task's row brought up to date.
  std::vector<TaskEntry> entries() const;
  // The live snapshot, its elapsed time brought up to date (it stands still while held).
  TaskSnapshot progress() const;
  // Entries that are Waiting, Running or Held.
  uint64_t openCount() const;

  // Holds the running task at its next progress report; nothing when no task runs.
  void pause();
  void resume();
  // Holds the queue, or lets a held one go on.
  void toggleHold() { paused() ? resume() : pause(); }
  // Stops the running task at its next progress report (code 6).
  void cancelCurrent();
  // Stops the running task if it has this id, else drops the waiting task with this id.
  void cancel(uint64_t id);
  // Moves a waiting task one place towards the front (-1) or the back (+1).
  bool move(uint64_t id, int direction);
  void clearFinished();
  void resetProgress();
  // Hands over the last duplicate search and comparison; the runner's copies become empty.
  void takeResult(DuplicateReport& duplicates, CompareResult& compare);
  // Drops the waiting tasks, stops the running one and joins the worker. Not from the worker.
  void stop();

  // The running task is held; read at every paint.
  bool paused() const { return paused_.load(); }
  // The worker is inside a task.
  bool busy() const { return busy_.load(); }

  // The title and detail line shown for a request.
  static void describe(const TaskRequest& request, std::wstring& title, std::wstring& detail);
  // The title and detail of the request as if it had named `output` (the file or folder it wrote)
  // from the start; none for a kind that writes no output of its own.
  static std::optional<std::pair<std::wstring, std::wstring>> describedAt(const TaskRequest& request,
                                                                          const std::wstring& output);

 private:
  void threadEntry();
  void workerLoop();
  // The whole task, on the worker thread, outside the lock; its outcome lands in `live`.
  void runOne(const Queued& queued);
  // The snapshot a panel shows for a task about to start.
  static TaskSnapshot startingSnapshot(const TaskRequest& request);
  // Restarts the clocks and flags of the running task; `mutex` is held.
  void startTaskClocks();
  // Held milliseconds of the current task up to `now`; `mutex` is held.
  uint64_t heldMilliseconds(uint64_t now) const;
  // Stands still while the task is held; true unless the task is to stop.
  bool reportProgress(const Progress& reported, uint64_t taskStartTick, uint64_t& lastPostTick, WindowHandle window);
  TaskEntry* findEntry(uint64_t id);
  // The file an open task is to write, empty for a finished one or one that writes none; `mutex` is held.
  std::wstring lockedOutputOf(const TaskEntry& entry) const;
  // writerOf with `mutex` held.
  const TaskEntry* lockedWriterOf(const std::wstring& path) const;
  // Whether an open task other than `id` is to make the item at `path`.
  bool claimedByAnother(const std::wstring& path, uint64_t id) const;
  // The free name a task given freeNameBase takes as it starts (on the worker): its output while
  // nothing is there and no other open task is to make it, else the first such numbered form of
  // freeNameBase beside it; empty when every form is taken. `alsoTaken` names more taken paths.
  std::wstring freeOutputAtStart(const Queued& queued, const PathPredicate& alsoTaken = {}) const;
  // An extraction into a folder of its own (freeNameBase): made new by the engine, at the first
  // free name as the task starts or the next one when anything stands there by the time it is
  // made; the result names the folder made.
  Result<ArchiveStats> extractIntoNewFolder(const Queued& queued, const ProgressCallback& progress,
                                            TaskFigures& figures);

  bool reportedThisTask_ = false;  // the running task has reported progress (guarded by `mutex`)
  TaskRunnerServices services;

  mutable std::mutex mutex;  // guards the members down to lastCompare
  TaskSnapshot live;
  std::vector<TaskEntry> entryList;
  std::deque<Queued> queue;
  uint64_t nextId = 1;
  uint64_t runningId = 0;
  std::condition_variable workReady;
  bool stopping = false;
  DuplicateReport lastDuplicates;
  CompareResult lastCompare;

  std::mutex pauseMutex;  // guards the hold wait
  std::condition_variable pauseChanged;
  std::atomic<bool> paused_{false};
  std::atomic<uint64_t> pausedMs{0};
  std::atomic<uint64_t> pauseStartTick{0};  // 0 when not held
  std::atomic<uint64_t> startTick{0};

  std::thread worker;
  bool workerStarted = false;  // UI thread only
  std::atomic<bool> busy_{false};
  // Set under `mutex`, and only while the task it is meant for runs; cleared under `mutex` when
  // the worker takes the next task. Read by the progress callback without the lock.
  std::atomic<bool> cancelRequested{false};
};

}  // namespace tolzeb::ui
