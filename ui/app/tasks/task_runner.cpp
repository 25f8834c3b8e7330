/*
 * Runs queued tasks one at a time on a single worker thread and keeps the rows the tasks page
 * shows. enqueue adds a Queued request and a Waiting TaskEntry, then wakes the worker; workerLoop
 * takes the front task, fills live with its starting snapshot, runs it, then writes the outcome
 * into the entry and posts TaskFinished. Progress reports arrive through reportProgress, which
 * updates live, blocks while the task is held and returns false once a cancel is asked. mutex
 * guards the queue, entryList, live and runningId; holds wait on pauseMutex and pauseChanged, and
 * elapsed time leaves out held milliseconds.
 */
#include "ui/app/tasks/task_runner.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/core/fs.h"
#include "engine/core/name_as_made.h"
#include "engine/core/name_folding.h"
#include "engine/core/progress_work.h"
#include "ui/app/tasks/task_kinds.h"

namespace tolzeb::ui {

uint64_t monotonicMilliseconds() {
  using namespace std::chrono;
  // One more than the clock, because the runner reads 0 as "no task started".
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 1;
}

TaskRunner::TaskRunner() : TaskRunner(TaskRunnerServices{}) {}

TaskRunner::TaskRunner(TaskRunnerServices runnerServices) : services(std::move(runnerServices)) {}

TaskRunner::~TaskRunner() { stop(); }

// The panel's view of a task before its first report: Extract keeps its own request and Repair
// keeps extractAfterRepair as the extraction to offer later; Create opens in Scanning, every other
// kind in Decoding.
TaskSnapshot TaskRunner::startingSnapshot(const TaskRequest& request) {
  TaskSnapshot snapshot;
  snapshot.kind = uint8_t(request.kind);
  snapshot.active = true;
  snapshot.path = request.path;
  snapshot.outputPath = outputPathOf(request);
  if (taskKindOf(request.kind) == TaskKind::Extract) snapshot.extraction = std::make_shared<const TaskRequest>(request);
  if (taskKindOf(request.kind) == TaskKind::Repair) snapshot.extraction = request.extractAfterRepair;
  snapshot.progress.phase =
      taskKindOf(request.kind) == TaskKind::Create ? Progress::Phase::Scanning : Progress::Phase::Decoding;
  return snapshot;
}

// pauseStartTick 0 means no hold is under way, so heldMilliseconds adds nothing until a report
// sets it.
void TaskRunner::startTaskClocks() {
  startTick = services.tickMilliseconds();
  pausedMs = 0;
  pauseStartTick = 0;
}

// Finished holds plus the one still running. With pausedMs 1500, a hold begun at tick 10000 and
// now 12000, the result is 3500.
uint64_t TaskRunner::heldMilliseconds(uint64_t now) const {
  uint64_t held = pausedMs.load();
  const uint64_t holdStart = pauseStartTick.load();
  if (holdStart != 0 && holdStart < now) held += now - holdStart;
  return held;
}

// The pointer lasts only while the caller holds mutex and entryList gains or loses no row, since a
// vector may move its elements.
TaskEntry* TaskRunner::findEntry(uint64_t id) {
  auto it = std::find_if(entryList.begin(), entryList.end(), [id](const TaskEntry& entry) { return entry.id == id; });
  return it == entryList.end() ? nullptr : &*it;
}

// Called with mutex held. Finished rows and rows that write no claimed output block nothing; the
// running row uses live.outputPath once the task has set one.
std::wstring TaskRunner::lockedOutputOf(const TaskEntry& entry) const {
  if (isFinished(entry.state) || !entry.claimsOutput) return {};
  // A running create that took a free name writes that name.
  const bool running = entry.id == runningId && !live.outputPath.empty();
  return running ? live.outputPath : entry.snapshot.outputPath;
}

// The first row in list order whose output folds to the same name key; mutex must already be held.
const TaskEntry* TaskRunner::lockedWriterOf(const std::wstring& path) const {
  if (path.empty()) return nullptr;
  // Two names are one item when the writer makes them one.
  const std::wstring key = fileSystemNameKey(pathAsMade(path));
  for (const TaskEntry& entry : entryList) {
    const std::wstring output = lockedOutputOf(entry);
    if (!output.empty() && fileSystemNameKey(pathAsMade(output)) == key) return &entry;
  }
  return nullptr;
}

// Takes mutex itself, so it must not be called while it is held; the row with the given id never
// counts against itself.
bool TaskRunner::claimedByAnother(const std::wstring& path, uint64_t id) const {
  std::lock_guard<std::mutex> lock(mutex);
  const std::wstring key = fileSystemNameKey(pathAsMade(path));
  for (const TaskEntry& entry : entryList) {
    if (entry.id == id) continue;
    const std::wstring output = lockedOutputOf(entry);
    if (!output.empty() && fileSystemNameKey(pathAsMade(output)) == key) return true;
  }
  return false;
}

// Returns a copy so the caller can read it after the lock is released.
std::optional<TaskEntry> TaskRunner::writerOf(const std::wstring& path) const {
  std::lock_guard<std::mutex> lock(mutex);
  const TaskEntry* writer = lockedWriterOf(path);
  return writer ? std::optional<TaskEntry>(*writer) : std::nullopt;
}

std::vector<std::wstring> TaskRunner::openOutputs() const {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::wstring> outputs;
  for (const TaskEntry& entry : entryList) {
    std::wstring output = lockedOutputOf(entry);
    if (!output.empty()) outputs.push_back(std::move(output));
  }
  return outputs;
}

// Returns 0 when refused: the queue already holds kMaxWaitingTasks, or another open row claims the
// same output. describe runs before the lock is taken.
uint64_t TaskRunner::enqueue(const TaskRequest& request, WindowHandle window) {
  Queued queued;
  queued.request = request;
  queued.window = window;
  describe(request, queued.title, queued.detail);

  uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (queue.size() >= kMaxWaitingTasks) return 0;
    // Two tasks writing one file would leave one archive where the user expects two.
    if (lockedWriterOf(claimedOutputOf(request))) return 0;
    // Started before anything changes, so that a thread that cannot start leaves the runner as it was.
    if (!workerStarted) {
      worker = std::thread(&TaskRunner::threadEntry, this);
      workerStarted = true;
    }
    id = nextId++;
    queued.id = id;

    TaskEntry entry;
    entry.id = id;
    entry.kind = uint8_t(request.kind);
    entry.state = TaskState::Waiting;
    entry.claimsOutput = !claimedOutputOf(request).empty();
    entry.title = queued.title;
    entry.detail = queued.detail;
    entry.snapshot.kind = entry.kind;
    entry.snapshot.path = request.path;
    entry.snapshot.outputPath = outputPathOf(request);

    // A panel shown now presents the task as starting.
    if (runningId == 0 && queue.empty()) {
      live = startingSnapshot(request);
      startTaskClocks();
    }
    entryList.push_back(std::move(entry));
    queue.push_back(std::move(queued));
  }
  // Notified after the lock is released, so the worker wakes into a free mutex.
  workReady.notify_one();
  return id;
}

void TaskRunner::threadEntry() { workerLoop(); }

// Loops until stop; each pass holds mutex only to take a task and to record its end, never while
// it runs.
void TaskRunner::workerLoop() {
  for (;;) {
    Queued task;
    {
      std::unique_lock<std::mutex> lock(mutex);
      workReady.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;  // a stop wins over waiting tasks
      task = std::move(queue.front());
      queue.pop_front();
      runningId = task.id;
      if (TaskEntry* entry = findEntry(task.id)) entry->state = TaskState::Running;
      live = startingSnapshot(task.request);
      // A hold or a cancel meant for the previous task must not reach this one; both are only
      // set under this lock while their task runs.
      paused_ = false;
      cancelRequested = false;
      startTaskClocks();
      reportedThisTask_ = false;
      busy_ = true;
    }

    // Runs without mutex, so pause, cancel, progress and reportProgress can all take it meanwhile.
    runOne(task);

    // A task that wrote under another name than the one it was queued with (a free name taken as
    // it ran) is named by what it wrote: the row and the panel then agree.
    std::optional<std::pair<std::wstring, std::wstring>> renamed;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const std::wstring written = live.outputPath;
      if (!written.empty() && written != claimedOutputOf(task.request)) renamed.emplace(written, std::wstring());
    }
    // describedAt runs outside the lock, like describe in enqueue.
    if (renamed) renamed = describedAt(task.request, renamed->first);

    {
      std::lock_guard<std::mutex> lock(mutex);
      if (TaskEntry* entry = findEntry(task.id)) {
        // Succeeded wins over cancelled; anything neither is Failed.
        entry->state = live.succeeded ? TaskState::Done : live.cancelled ? TaskState::Cancelled : TaskState::Failed;
        entry->snapshot = live;
        if (renamed) std::tie(entry->title, entry->detail) = *renamed;
      }
      runningId = 0;
      paused_ = false;
    }
    // Cleared before the post, so a window handling TaskFinished sees the runner idle.
    busy_ = false;
    if (task.window) services.post(task.window, AppMessage::TaskFinished, 0, intptr_t(task.id));
  }
}

// Elapsed is wall time since taskStartTick less finished holds, clamped at 0: start 1000, now
// 6000, pausedMs 2000 gives 3.0 seconds.
bool TaskRunner::reportProgress(const Progress& reported, uint64_t taskStartTick, uint64_t& lastPostTick,
                                WindowHandle window) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    const double seconds = (double(services.tickMilliseconds() - taskStartTick) - double(pausedMs.load())) / 1000.0;
    live.elapsedSeconds = seconds > 0 ? seconds : 0;
    // A new phase, or a count of work that starts again, is measured from here on; the task's first
    // report begins a phase that began with the task.
    if (reportedThisTask_ &&
        (reported.phase != live.progress.phase || workDone(reported) < workDone(live.progress)))
      live.phaseStartSeconds = live.elapsedSeconds;
    reportedThisTask_ = true;
    live.progress = reported;
  }

  // The worker blocks here at its next report after pause; setting pauseStartTick first lets
  // progress() count the hold while it lasts.
  if (paused_) {
    const uint64_t holdStart = services.tickMilliseconds();
    pauseStartTick = holdStart;
    {
      std::unique_lock<std::mutex> hold(pauseMutex);
      pauseChanged.wait(hold, [this] { return !paused_ || cancelRequested; });
    }
    // Both clocks change under the lock, so progress() never counts the hold twice or not at all.
    std::lock_guard<std::mutex> lock(mutex);
    pausedMs += services.tickMilliseconds() - holdStart;
    pauseStartTick = 0;
  }

  const uint64_t now = services.tickMilliseconds();
  // Posts at most once per kProgressPostIntervalMs; the caller keeps lastPostTick between reports.
  if (now - lastPostTick >= kProgressPostIntervalMs) {
    lastPostTick = now;
    if (window) services.post(window, AppMessage::TaskProgress, 0, 0);
  }
  // False tells the running task to stop, including after a cancel that woke it from a hold.
  return !cancelRequested;
}

// Copies are returned; the running or held row takes live's snapshot, marked held when its row is,
// and keeps its queued output path if live has none yet.
std::vector<TaskEntry> TaskRunner::entries() const {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<TaskEntry> copy = entryList;
  for (TaskEntry& entry : copy) {
    if (runningId == 0 || entry.id != runningId) continue;
    if (entry.state != TaskState::Running && entry.state != TaskState::Held) continue;
    std::wstring outputPath = std::move(entry.snapshot.outputPath);
    entry.snapshot = live;
    entry.snapshot.held = entry.state == TaskState::Held;
    if (entry.snapshot.outputPath.empty()) entry.snapshot.outputPath = std::move(outputPath);
  }
  return copy;
}

// Elapsed is worked out at call time, so it advances between reports: start 1000, now 11000, 4000
// held gives 6.0 seconds.
TaskSnapshot TaskRunner::progress() const {
  std::lock_guard<std::mutex> lock(mutex);
  TaskSnapshot copy = live;
  copy.held = copy.active && paused_;
  const uint64_t start = startTick.load();
  if (copy.active && start != 0) {
    const uint64_t now = services.tickMilliseconds();
    const uint64_t held = heldMilliseconds(now);
    const uint64_t ran = now > start ? now - start : 0;
    copy.elapsedSeconds = ran > held ? double(ran - held) / 1000.0 : 0;
  }
  return copy;
}

uint64_t TaskRunner::openCount() const {
  std::lock_guard<std::mutex> lock(mutex);
  return uint64_t(std::count_if(entryList.begin(), entryList.end(),
                                [](const TaskEntry& entry) { return !isFinished(entry.state); }));
}

// Only marks the hold; the task stops at its next report, not at once.
void TaskRunner::pause() {
  // Decided under the lock, so a hold never outlives the task it was meant for.
  std::lock_guard<std::mutex> lock(mutex);
  if (runningId == 0) return;
  paused_ = true;
  if (TaskEntry* entry = findEntry(runningId)) entry->state = TaskState::Held;
}

// paused_ is cleared under pauseMutex before the notify, so the waiting predicate cannot miss the
// change and sleep on.
void TaskRunner::resume() {
  {
    std::lock_guard<std::mutex> hold(pauseMutex);
    paused_ = false;
  }
  pauseChanged.notify_all();
  std::lock_guard<std::mutex> lock(mutex);
  if (runningId == 0) return;
  if (TaskEntry* entry = findEntry(runningId)) entry->state = TaskState::Running;
}

// resume wakes a held task so it can see the cancel and return false from reportProgress.
void TaskRunner::cancelCurrent() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (runningId != 0) cancelRequested = true;
  }
  resume();
}

// The running task is flagged; a waiting one is removed from the queue and its row marked
// Cancelled; an id found in neither is ignored.
void TaskRunner::cancel(uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (id != 0 && id == runningId) {
      cancelRequested = true;
    } else {
      auto it = std::find_if(queue.begin(), queue.end(), [id](const Queued& task) { return task.id == id; });
      if (it == queue.end()) return;
      queue.erase(it);
      if (TaskEntry* entry = findEntry(id)) entry->state = TaskState::Cancelled;
      return;
    }
  }
  resume();
}

// Swaps a waiting task with its neighbour; false for a direction other than -1 or 1, an id not
// waiting, or a move past either end. With waiting rows at 2, 4, 5 holding A, B, C, moving C up
// makes the queue A, C, B and rows 2, 4, 5 follow. If rows and queue disagree, only the queue
// moves and true is still returned.
bool TaskRunner::move(uint64_t id, int direction) {
  if (direction != -1 && direction != 1) return false;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = std::find_if(queue.begin(), queue.end(), [id](const Queued& task) { return task.id == id; });
  if (it == queue.end()) return false;
  const ptrdiff_t from = it - queue.begin();
  const ptrdiff_t to = from + direction;
  if (to < 0 || to >= ptrdiff_t(queue.size())) return false;
  std::swap(queue[size_t(from)], queue[size_t(to)]);

  // The waiting rows, in list order, follow the queue; finished and running rows stay put.
  std::vector<size_t> waitingRows;
  for (size_t row = 0; row < entryList.size(); ++row) {
    if (entryList[row].state == TaskState::Waiting) waitingRows.push_back(row);
  }
  if (waitingRows.size() != queue.size()) return true;
  std::vector<TaskEntry> reordered;
  reordered.reserve(queue.size());
  for (const Queued& task : queue) {
    auto row = std::find_if(waitingRows.begin(), waitingRows.end(),
                            [&](size_t index) { return entryList[index].id == task.id; });
    if (row == waitingRows.end()) return true;
    reordered.push_back(entryList[*row]);
  }
  for (size_t k = 0; k < waitingRows.size(); ++k) entryList[waitingRows[k]] = std::move(reordered[k]);
  return true;
}

void TaskRunner::clearFinished() {
  std::lock_guard<std::mutex> lock(mutex);
  std::erase_if(entryList, [](const TaskEntry& entry) { return isFinished(entry.state); });
}

void TaskRunner::resetProgress() {
  std::lock_guard<std::mutex> lock(mutex);
  live = TaskSnapshot();
}

// Hands over the last results and leaves empty ones, so a second call gets nothing.
void TaskRunner::takeResult(DuplicateReport& duplicates, CompareResult& compare) {
  std::lock_guard<std::mutex> lock(mutex);
  duplicates = std::exchange(lastDuplicates, DuplicateReport());
  compare = std::exchange(lastCompare, CompareResult());
}

// Also run by the destructor. The running task is cancelled and woken, and join waits for it to
// end; a second call finds no joinable worker.
void TaskRunner::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    queue.clear();  // the dropped tasks' rows are left as they are
    cancelRequested = true;
  }
  resume();
  workReady.notify_all();
  if (worker.joinable()) worker.join();
  workerStarted = false;
}

}  // namespace tolzeb::ui
