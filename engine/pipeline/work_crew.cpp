#include "engine/pipeline/work_crew.h"

#include <utility>

namespace tolzeb {

WorkCrew::WorkCrew(unsigned helpers) {
  helpers_.reserve(helpers);
  try {
    for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { helperLoop(); });
  } catch (...) {
    // Too few threads to be had: the ones started do the work (or finish, with none).
  }
}

WorkCrew::~WorkCrew() {
  abandon();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  batchPosted_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkCrew::abandon() {
  std::unique_lock<std::mutex> lock(mutex_);
  next_ = count_;
  batchDone_.wait(lock, [this] { return running_ == 0; });
  thrown_ = nullptr;
}

void WorkCrew::drain(std::unique_lock<std::mutex>& lock) {
  while (next_ < count_) {
    const size_t item = next_++;
    ++running_;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      work_(item);
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    --running_;
    if (thrown && !thrown_) {
      thrown_ = std::move(thrown);
      next_ = count_;  // the rest is not started
    }
  }
  if (running_ == 0) batchDone_.notify_all();
}

void WorkCrew::helperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    batchPosted_.wait(lock, [this] { return stopping_ || next_ < count_; });
    if (stopping_) return;
    drain(lock);
  }
}

void WorkCrew::start(size_t count, std::function<void(size_t)> work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = std::move(work);
    count_ = count;
    next_ = 0;
    thrown_ = nullptr;
  }
  // Even a lone item goes to the crew: the caller has something else to do before it finishes.
  if (count == 0 || helpers_.empty()) return;
  if (count == 1) {
    batchPosted_.notify_one();
  } else {
    batchPosted_.notify_all();
  }
}

void WorkCrew::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  drain(lock);  // what the crew has not started yet, the caller does rather than wait
  batchDone_.wait(lock, [this] { return next_ >= count_ && running_ == 0; });
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

}  // namespace tolzeb
