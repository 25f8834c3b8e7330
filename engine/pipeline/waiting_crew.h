// WaitingCrew: threads for calls that spend their time waiting on a device rather than computing (a
// file's flush, say). Such calls cost little processor time and take long, so many of them are
// kept in flight at once: more than the threads that compute, whose number the run's thread count
// sets. Calls are posted one by one, from any thread, and awaited all together.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolzeb {

class WaitingCrew {
 public:
  // Up to `helpers` threads, each started when a call is posted that no thread started so far is
  // free to take: a run that posts nothing starts none. With none, finish runs the calls itself.
  explicit WaitingCrew(unsigned helpers) : wanted_(helpers) {}
  WaitingCrew(const WaitingCrew&) = delete;
  WaitingCrew& operator=(const WaitingCrew&) = delete;
  // Abandons the calls posted and not yet started.
  ~WaitingCrew();

  // Queues `call` for the crew.
  void post(std::function<void()> call);
  // Returns when every call posted so far has returned: those no thread has started yet, the
  // caller runs itself rather than wait. An exception thrown by a call is raised again here, once
  // the others running have returned; the calls not yet started then are dropped.
  void finish();
  // Drops the calls not yet started and waits for those running; raises nothing.
  void abandon();

 private:
  void helperLoop();
  // Runs queued calls until none is left; records the first exception.
  void drain(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queued_;
  size_t running_ = 0;
  size_t idle_ = 0;  // helpers waiting for a call
  std::exception_ptr thrown_;
  bool stopping_ = false;
  unsigned wanted_;
  std::vector<std::thread> helpers_;
};

}  // namespace tolzeb
