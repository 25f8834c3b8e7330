/*
 * Hands stretches of already-inserted positions to worker threads in tasks of kTaskPositions, each
 * searched with the shared match finder, with its answers left in a ring indexed by position. The
 * encoder submits tasks at the stretch's end and reads answers back through answer, which takes
 * back a task still queued and does it itself. Before inserting, it calls awaitLead so that no
 * running search falls more than kLzmaInsertLead behind the insertions. Each task slot goes from
 * done to queued to running to done. The mutex guards the queue and the idle and waiting flags,
 * while the atomics let the caller and spinning threads check progress without it.
 */
#include "codecs/lzma/lzma_search_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace tolzeb {

namespace {

// The stretch plus one task, 16384 + 2048 = 18432 positions, must fit within the finder's
// insertion lead of 32768.
static_assert(LzmaSearchAhead::kMostAhead + LzmaSearchAhead::kTaskPositions <= kLzmaInsertLead);
static_assert(LzmaSearchAhead::kTaskPositions % kLzmaLongestFindRun == 0);

// How long a thread looks for work, or the caller at a task, before it sleeps: a few percent of
// a task's time.
constexpr auto kLookBeforeSleep = std::chrono::microseconds(20);

// Spins for up to kLookBeforeSleep, checking `ready` 64 times between yields, then checks once
// more after the deadline; true when it held.
template <class Ready>
bool lookFor(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kLookBeforeSleep;
  do {
    for (int i = 0; i < 64; ++i)
      if (ready()) return true;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < until);
  return ready();
}

}  // namespace

// If no thread can be made, every task stays queued, and answer takes each back and does it on the
// calling thread.
LzmaSearchAhead::LzmaSearchAhead(const LzmaMatchFinder& finder, uint32_t threads, uint32_t depth, uint32_t niceLength)
    : finder_(finder), depth_(depth), niceLength_(niceLength), answers_(kAnswerRing) {
  for (uint32_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads search more slowly and find the same.
      break;
    }
  }
}

LzmaSearchAhead::~LzmaSearchAhead() {
  drop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void LzmaSearchAhead::search(uint32_t first) {
  for (uint32_t at = first; at != first + kTaskPositions; at += kLzmaLongestFindRun) {
    LzmaFound found[kLzmaLongestFindRun];
    finder_.findRun(at, kLzmaLongestFindRun, depth_, niceLength_, found);
    // kAnswerRing is 2 * kMostAhead = 32768, a power of two, so the mask takes the remainder.
    for (uint32_t i = 0; i < kLzmaLongestFindRun; ++i) answers_[(at + i) & (kAnswerRing - 1)] = found[i];
  }
}

void LzmaSearchAhead::work() {
  for (;;) {
    uint32_t first;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A thread counts as idle only while it sleeps on workReady_, so submit notifies only when a
      // sleeping thread exists; spinning threads see queued_ instead.
      if (queue_.empty() && !stopping_) {
        lock.unlock();
        // Tasks usually follow one another closely: a sleep would cost a wake-up each time.
        lookFor([this] { return queued_.load(std::memory_order_relaxed) != 0; });
        lock.lock();
        ++idleThreads_;
        workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idleThreads_;
      }
      if (stopping_) return;
      first = queue_.front();
      queue_.pop_front();
      queued_.fetch_sub(1, std::memory_order_relaxed);
      running_.fetch_add(1, std::memory_order_relaxed);
      // Marked running under the mutex, so answer, which rechecks the state under the same mutex,
      // never also takes this task.
      slotOf(first).state.store(TaskState::running, std::memory_order_relaxed);
    }
    search(first);
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The release store publishes the answers search wrote to acquire loads of the state.
      // callerWaits_ is read under the lock, so a caller that set it before waiting is always
      // notified.
      slotOf(first).state.store(TaskState::done, std::memory_order_release);
      running_.fetch_sub(1, std::memory_order_release);
      wake = callerWaits_;
    }
    if (wake) taskDone_.notify_all();
  }
}

template <class Ready>
void LzmaSearchAhead::awaitTasks(const Ready& ready) {
  if (lookFor(ready)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  callerWaits_ = true;
  taskDone_.wait(lock, ready);
  callerWaits_ = false;
}

void LzmaSearchAhead::awaitLead(uint32_t insertEnd) {
  {
    // Tasks the caller has passed are not needed any more: those not begun are dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue is in submission order, so tasks wholly before aheadFirst_ sit at its front;
    // marking them done unsearched frees their slots for submit.
    while (!queue_.empty() && queue_.front() + kTaskPositions <= aheadFirst_) {
      slotOf(queue_.front()).state.store(TaskState::done, std::memory_order_relaxed);
      queue_.pop_front();
      queued_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  // Only running tasks hold the caller back: with insertEnd 43000, a task running from 10000 is
  // 33000 behind, past 32768, so the caller waits.
  awaitTasks([&] {
    for (const Task& task : tasks_)
      if (task.state.load(std::memory_order_acquire) == TaskState::running && insertEnd - task.first > kLzmaInsertLead)
        return false;
    return true;
  });
}

void LzmaSearchAhead::submit(uint32_t first) {
  if (aheadFirst_ == aheadEnd_) aheadFirst_ = first;
  // The slot and its answers were a task's a whole ring before: that one must be over.
  Task& slot = slotOf(first);
  awaitTasks([&] { return slot.state.load(std::memory_order_acquire) == TaskState::done; });
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.first = first;
    slot.state.store(TaskState::queued, std::memory_order_relaxed);
    queue_.push_back(first);
    queued_.fetch_add(1, std::memory_order_relaxed);
    wake = idleThreads_ != 0;
  }
  if (wake) workReady_.notify_one();
  aheadEnd_ = first + kTaskPositions;
}

bool LzmaSearchAhead::answer(uint32_t position, LzmaFound& found) {
  aheadFirst_ = position;
  // Counts whole tasks back from aheadEnd_, since a stretch need not start on a multiple of
  // kTaskPositions: with aheadEnd_ 6144 and position 4095, (6144 - 4095 - 1) / 2048 = 1, so first
  // = 6144 - 2048 - 2048 = 2048.
  const uint32_t first = aheadEnd_ - (aheadEnd_ - position - 1) / kTaskPositions * kTaskPositions - kTaskPositions;
  Task& slot = slotOf(first);
  TaskState state = slot.state.load(std::memory_order_acquire);
  if (state == TaskState::queued) {
    bool taken = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A thread may have popped the task between the first load and the lock; only a task still
      // queued under the lock is taken back.
      if (slot.state.load(std::memory_order_relaxed) == TaskState::queued) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), first));
        queued_.fetch_sub(1, std::memory_order_relaxed);
        taken = true;
      }
    }
    if (taken) {
      search(first);
      slot.state.store(TaskState::done, std::memory_order_relaxed);
    }
    state = slot.state.load(std::memory_order_acquire);
  }
  // A running task gets a short spin; if it still runs, false tells the caller to search the
  // position itself.
  if (state == TaskState::running &&
      lookFor([&] { return slot.state.load(std::memory_order_acquire) != TaskState::running; }))
    state = TaskState::done;
  if (state != TaskState::done) return false;
  found = answers_[position & (kAnswerRing - 1)];
  return true;
}

void LzmaSearchAhead::drop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const uint32_t first : queue_) slotOf(first).state.store(TaskState::done, std::memory_order_relaxed);
    queue_.clear();
    queued_.store(0, std::memory_order_relaxed);
  }
  // Popped tasks are no longer in the queue, so running_ is waited on; the acquire pairs with the
  // threads' release decrement.
  awaitTasks([this] { return running_.load(std::memory_order_acquire) == 0; });
  aheadFirst_ = aheadEnd_ = 0;
}

}  // namespace tolzeb
