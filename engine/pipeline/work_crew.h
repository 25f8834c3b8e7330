// WorkCrew: a few threads kept for the crew's life that run the items of one batch side by side
// while the caller goes on with something else. Meant for a thread that decides things in order
// and hands out the part of each step that may run in any order (writing file data, say), batch
// after batch, without starting threads for every batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolzeb {

class WorkCrew {
 public:
  // As many of `helpers` threads as can be started. With none, finish runs the batch itself.
  explicit WorkCrew(unsigned helpers);
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;
  // Abandons the batch under way, if any.
  ~WorkCrew();

  // Starts calling work(i) once for every i in [0, count) on the crew. One batch at a time: each
  // start is followed by a finish before the next.
  void start(size_t count, std::function<void(size_t)> work);
  // Returns when every call of the batch has returned. An exception thrown by a call is raised
  // again here, once the others have finished; the items not yet started then are not run.
  void finish();
  // Drops the items of the batch not yet started and waits for those running; raises nothing.
  void abandon();

 private:
  void helperLoop();
  // Takes items until none is left; records the first exception.
  void drain(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable batchPosted_;
  std::condition_variable batchDone_;
  // The batch under way: its work, its size, the next item to take, the calls running.
  std::function<void(size_t)> work_;
  size_t count_ = 0;
  size_t next_ = 0;
  size_t running_ = 0;
  std::exception_ptr thrown_;
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace tolzeb
