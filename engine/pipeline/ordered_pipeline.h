// OrderedPipeline<T>: a producer thread submits tasks in order, a pool of workers runs them in
// parallel, and the owner's thread receives each finished job, strictly in submission order, in a
// sink. At most `maxInFlight` jobs exist between submit and the end of the sink, which bounds
// memory.
//
// A failure takes its place in the order, wherever and whenever it happens: a task's is that of its
// job, the sink's that of the job it was given, the producer's comes after every task it submitted.
// The sink receives every job before the earliest failure, and none after it; that failure is what
// `run` returns. What the sink sees, and the failure returned, are thus the same whatever the
// number of workers and however the tasks' timing falls: a failure found early, far ahead of the
// sink, stops only the work after it.
//
// Jobs are recycled: once the sink is done with one, the next task may be handed that same job,
// still holding what the earlier task and the sink left in it, so buffers kept in a job keep
// their capacity and later chunks allocate and fault in nothing new. A task sets every field the
// sink reads. At most `maxInFlight` jobs are ever made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/status.h"

namespace tolzeb {

namespace detail {
// The exception being handled, as a failure: allocation failures are code 8, the rest code 1.
// Nothing thrown on a pipeline thread may end the process.
Failure failureFromCurrentException();
}  // namespace detail

template <typename T>
class OrderedPipeline {
 public:
  using TaskFunction = std::function<Status(T&)>;
  using SinkFunction = std::function<Status(T&)>;
  using ProducerFunction = std::function<Status(OrderedPipeline<T>&)>;

  // Starts the workers at once. A worker count or bound of 0 is taken as 1. Only the standard
  // library's thread-start exception escapes; workers already started are joined first.
  OrderedPipeline(uint32_t workerCount, uint64_t maxInFlight, SinkFunction sink)
      : maxInFlight_(maxInFlight == 0 ? 1 : maxInFlight), sink_(std::move(sink)) {
    uint32_t count = workerCount == 0 ? 1 : workerCount;
    workers_.reserve(count);
    try {
      for (uint32_t i = 0; i < count; ++i) workers_.emplace_back([this] { workerLoop(); });
    } catch (...) {
      shutdown();
      throw;
    }
  }

  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // Queued tasks and unemitted jobs are destroyed unrun.
  ~OrderedPipeline() { shutdown(); }

  // Producer thread only. Waits while the in-flight bound is reached. A failure means the
  // pipeline has failed (the earliest failure known, copied): the task would come after it, so it
  // was dropped, and the producer should return that failure at once.
  Status submit(TaskFunction task) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (!failureMet()) {
      if (inFlight_ >= maxInFlight_) {
        slotFreed_.wait(lock);
        continue;
      }
      queue_.push_back(Task{nextSequence_++, std::move(task)});
      ++inFlight_;
      lock.unlock();
      taskQueued_.notify_one();
      return Status();
    }
    return Status(earliestFailure_);
  }

  // Called once by the owner. Runs the producer on a thread of its own and feeds the sink on the
  // calling thread. Returns after every thread of the pipeline has been joined: success once every
  // submitted job has passed the sink, else the earliest failure, once every job before it has.
  Status run(const ProducerFunction& producer) {
    std::thread producerThread([this, &producer] { producerMain(producer); });
    std::unique_lock<std::mutex> lock(stateMutex_);
    while (nextToEmit_ < failedAt_) {
      if (emitNext(lock)) continue;
      if (producerDone_ && nextSequence_ == nextToEmit_) break;
      jobFinished_.wait(lock);
    }
    const bool hadFailure = failureMet();
    Failure failure = hadFailure ? earliestFailure_ : Failure{};
    lock.unlock();
    slotFreed_.notify_all();  // a producer waiting inside submit must see the failure
    producerThread.join();
    shutdown();
    if (hadFailure) return Status(std::move(failure));
    return Status();
  }

  // Any thread: whether a failure has been met; the jobs before it may still be on their way to
  // the sink.
  bool failed() {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return failureMet();
  }

  // Stops and joins the workers, even when tasks remain queued. A second call does nothing.
  void shutdown() {
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    taskQueued_.notify_all();
    jobFinished_.notify_all();
    slotFreed_.notify_all();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    workers_.clear();
  }

 private:
  struct Task {
    uint64_t sequence = 0;
    TaskFunction task;
  };

  static constexpr uint64_t kNoFailure = UINT64_MAX;

  // Mutex held.
  bool failureMet() const { return failedAt_ != kNoFailure; }

  // Mutex held. `position` is the sequence number the failure stands at; an earlier one wins.
  void recordFailure(uint64_t position, Failure&& failure) {
    if (position >= failedAt_) return;
    failedAt_ = position;
    earliestFailure_ = std::move(failure);
  }

  void workerLoop() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(stateMutex_);
        taskQueued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        runTask(task);
      } catch (...) {
        // The job never reached `finished`; the failure stands in its place, so the drain stops
        // there and nobody waits for it.
        Failure failure = detail::failureFromCurrentException();
        std::lock_guard<std::mutex> lock(stateMutex_);
        recordFailure(task.sequence, std::move(failure));
      }
      jobFinished_.notify_one();
      slotFreed_.notify_one();  // lets a producer blocked in submit see a failure just recorded
    }
  }

  void runTask(Task& task) {
    T job{};
    bool skip;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      // A task after a failure would never reach the sink; those before it still must.
      skip = task.sequence > failedAt_;
      if (!spare_.empty()) {
        job = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    Status status;
    if (!skip) {
      try {
        status = task.task(job);
      } catch (...) {
        status = detail::failureFromCurrentException();
      }
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (status.failed()) recordFailure(task.sequence, std::move(status).failure());
    // Stored even when failed or skipped; the drain stops before it in both cases.
    finished_.emplace(task.sequence, std::move(job));
  }

  // Owner's thread, mutex held on entry and on exit, and only for a job before any failure. False
  // when the next job has not finished.
  bool emitNext(std::unique_lock<std::mutex>& lock) {
    auto found = finished_.find(nextToEmit_);
    if (found == finished_.end()) return false;
    T job = std::move(found->second);
    finished_.erase(found);
    lock.unlock();
    Status status;
    try {
      status = sink_(job);
    } catch (...) {
      status = detail::failureFromCurrentException();
    }
    lock.lock();
    if (status.failed()) recordFailure(nextToEmit_, std::move(status).failure());
    ++nextToEmit_;
    --inFlight_;
    // Kept for the next task; it is counted among the jobs in flight no longer, and every spare
    // job was once in flight, so jobs in flight plus spare never pass the bound.
    try {
      spare_.push_back(std::move(job));
    } catch (...) {
      // No room to keep it: it is freed instead, and a later task makes a new one.
    }
    lock.unlock();
    slotFreed_.notify_one();
    lock.lock();
    return true;
  }

  void producerMain(const ProducerFunction& producer) {
    Status status;
    try {
      status = producer(*this);
    } catch (...) {
      status = detail::failureFromCurrentException();
    }
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      if (status.failed()) recordFailure(nextSequence_, std::move(status).failure());
      producerDone_ = true;
    }
    jobFinished_.notify_all();
    slotFreed_.notify_all();
  }

  std::mutex stateMutex_;
  std::condition_variable taskQueued_;
  std::condition_variable jobFinished_;
  std::condition_variable slotFreed_;
  std::deque<Task> queue_;
  std::map<uint64_t, T> finished_;
  std::vector<T> spare_;  // jobs the sink is done with, for the next tasks
  std::vector<std::thread> workers_;
  uint64_t maxInFlight_;
  SinkFunction sink_;
  uint64_t nextSequence_ = 0;
  uint64_t nextToEmit_ = 0;
  uint64_t inFlight_ = 0;
  bool stopping_ = false;
  bool producerDone_ = false;
  // Where the earliest failure met so far stands in the order, and that failure.
  uint64_t failedAt_ = kNoFailure;
  Failure earliestFailure_;
};

}  // namespace tolzeb
