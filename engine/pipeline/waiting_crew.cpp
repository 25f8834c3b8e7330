/*
 * Runs posted calls on helper threads that are started only as they are needed, up to wanted_,
 * with all state guarded by one mutex. post queues a call and either wakes an idle helper or
 * starts a new one. Helpers and finish both take calls through drain, and done_ wakes finish and
 * abandon once nothing is running.
 */
#include "engine/pipeline/waiting_crew.h"

#include <utility>

namespace tolzeb {

WaitingCrew::~WaitingCrew() {
  // Abandoning first leaves nothing queued or running, so the helpers woken by stopping_ return
  // and the joins do not wait on unstarted calls.
  abandon();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WaitingCrew::post(std::function<void()> call) {
  std::unique_lock<std::mutex> lock(mutex_);
  queued_.push_back(std::move(call));
  // Example: with two idle helpers and two calls queued, a waiting helper is woken and none is
  // started. With one idle helper and two queued, a new helper is started unless wanted_ has been
  // reached.
  if (idle_ >= queued_.size() || helpers_.size() >= wanted_) {
    lock.unlock();
    posted_.notify_one();
    return;
  }
  try {
    helpers_.emplace_back([this] { helperLoop(); });
  } catch (...) {
    // No more threads to be had: those started take the calls (or finish, with none).
    wanted_ = unsigned(helpers_.size());
  }
}

void WaitingCrew::drain(std::unique_lock<std::mutex>& lock) {
  while (!queued_.empty()) {
    std::function<void()> call = std::move(queued_.front());
    queued_.pop_front();
    ++running_;
    lock.unlock();
    std::exception_ptr thrown;
    try {
      call();
    } catch (...) {
      thrown = std::current_exception();
    }
    call = nullptr;  // what the call holds goes before the caller hears it has returned
    lock.lock();
    --running_;
    if (thrown && !thrown_) {
      thrown_ = std::move(thrown);
      queued_.clear();  // the rest is not started
    }
  }
  // finish drains too, so its wait on done_ ends only when the last running call, on any thread,
  // has returned.
  if (running_ == 0) done_.notify_all();
}

void WaitingCrew::helperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    posted_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    --idle_;
    if (stopping_) return;
    drain(lock);
  }
}

void WaitingCrew::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  drain(lock);
  done_.wait(lock, [this] { return queued_.empty() && running_ == 0; });
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void WaitingCrew::abandon() {
  std::unique_lock<std::mutex> lock(mutex_);
  queued_.clear();
  done_.wait(lock, [this] { return running_ == 0; });
  thrown_ = nullptr;
}

}  // namespace tolzeb
