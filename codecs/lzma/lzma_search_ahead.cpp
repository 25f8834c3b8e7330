#include "codecs/lzma/lzma_search_ahead.h"

#include <chrono>
#include <system_error>

namespace tolzeb {

namespace {

static_assert(LzmaSearchAhead::kMostAhead + LzmaSearchAhead::kTaskPositions <= kLzmaInsertLead);
static_assert(LzmaSearchAhead::kTaskPositions % kLzmaLongestFindRun == 0);

// How long a thread looks for work, or the caller at a task, before it sleeps: a few percent of
// a task's time.
constexpr auto kLookBeforeSleep = std::chrono::microseconds(20);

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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
    queued_.store(0, std::memory_order_relaxed);
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void LzmaSearchAhead::work() {
  for (;;) {
    uint32_t first;
    {
      std::unique_lock<std::mutex> lock(mutex_);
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
    }
    for (uint32_t at = first; at != first + kTaskPositions; at += kLzmaLongestFindRun) {
      LzmaFound found[kLzmaLongestFindRun];
      finder_.findRun(at, kLzmaLongestFindRun, depth_, niceLength_, found);
      for (uint32_t i = 0; i < kLzmaLongestFindRun; ++i) answers_[(at + i) & (kAnswerRing - 1)] = found[i];
    }
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slotOf(first).done.store(true, std::memory_order_release);
      underWay_.fetch_sub(1, std::memory_order_release);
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
  awaitTasks([&] {
    for (const Task& task : tasks_)
      if (!task.done.load(std::memory_order_acquire) && insertEnd - task.first > kLzmaInsertLead) return false;
    return true;
  });
}

void LzmaSearchAhead::submit(uint32_t first) {
  if (aheadFirst_ == aheadEnd_) aheadFirst_ = readyEnd_ = first;
  // The slot and its answers were a task's a whole ring before: that one must be over.
  Task& slot = slotOf(first);
  awaitTasks([&] { return slot.done.load(std::memory_order_acquire); });
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.first = first;
    slot.done.store(false, std::memory_order_relaxed);
    underWay_.fetch_add(1, std::memory_order_relaxed);
    queue_.push_back(first);
    queued_.fetch_add(1, std::memory_order_relaxed);
    wake = idleThreads_ != 0;
  }
  if (wake) workReady_.notify_one();
  aheadEnd_ = first + kTaskPositions;
}

LzmaFound LzmaSearchAhead::answer(uint32_t position) {
  aheadFirst_ = position;
  if (position >= readyEnd_) {
    const uint32_t first = readyEnd_ + (position - readyEnd_) / kTaskPositions * kTaskPositions;
    const Task& slot = slotOf(first);
    awaitTasks([&] { return slot.done.load(std::memory_order_acquire); });
    readyEnd_ = first + kTaskPositions;
  }
  return answers_[position & (kAnswerRing - 1)];
}

void LzmaSearchAhead::drain() {
  awaitTasks([this] { return underWay_.load(std::memory_order_acquire) == 0; });
  readyEnd_ = aheadEnd_;
}

void LzmaSearchAhead::drop() {
  drain();
  aheadFirst_ = aheadEnd_ = readyEnd_ = 0;
}

void LzmaSearchAhead::rebase(uint32_t shift) {
  if (aheadFirst_ == aheadEnd_) return drop();
  // Positions behind the window's new start are never asked for again.
  aheadFirst_ = aheadFirst_ < shift ? 0 : aheadFirst_ - shift;
  aheadEnd_ -= shift;
  readyEnd_ -= shift;
  for (Task& task : tasks_) task.first = task.first < shift ? 0 : task.first - shift;
}

}  // namespace tolzeb
