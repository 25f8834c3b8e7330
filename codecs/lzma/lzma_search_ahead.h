// Match searches run ahead of the LZMA encoder on threads of their own.
//
// On data that does not compress, nearly every position is searched, and far back each search
// waits on memory at every step of its walk: a single thread spends most of its time waiting,
// however many walks it keeps in flight. The searches of inserted positions read only what no
// later insertion writes (see lzma_match_finder.h), so other threads can take them while the
// encoder codes and inserts: the encoder hands over a stretch of positions, task by task, and
// reads the answers back, each one the same as its own search would have given.
//
// The encoder never sleeps on a search: a task no thread has begun, it takes back and does
// itself, and for one under way that has not ended, it searches the positions it needs itself. On
// a busy machine a thread may not run for a long while, and a sleep costs a wake-up; a thread with
// nothing to do looks for work for a moment before it sleeps, and is woken only when it sleeps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/lzma/lzma.h"
#include "codecs/lzma/lzma_match_finder.h"

namespace tolzeb {

class LzmaSearchAhead {
 public:
  // The positions of one task, and the most positions handed over ahead of the encoder.
  static constexpr uint32_t kTaskPositions = 2048;
  static constexpr uint32_t kMostAhead = 16u << 10;
  // The memory the answers take.
  static constexpr uint32_t kAnswerBytes = 2 * kMostAhead * sizeof(LzmaFound);

  // Starts up to `threads` threads (fewer where the system gives fewer; none is also fine) that
  // search with `finder` at the given depth and nice length.
  LzmaSearchAhead(const LzmaMatchFinder& finder, uint32_t threads, uint32_t depth, uint32_t niceLength);
  // Drops the tasks not begun, waits for those under way and joins the threads.
  ~LzmaSearchAhead();
  LzmaSearchAhead(const LzmaSearchAhead&) = delete;
  LzmaSearchAhead& operator=(const LzmaSearchAhead&) = delete;

  bool running() const { return !threads_.empty(); }

  // The handed-over stretch: from the last position asked about up to its end.
  uint32_t aheadFirst() const { return aheadFirst_; }
  uint32_t aheadEnd() const { return aheadEnd_; }

  // Waits until no task under way lies more than kLzmaInsertLead behind `insertEnd`, up to which
  // the caller is about to insert: a thread may fall behind while the later tasks are done.
  void awaitLead(uint32_t insertEnd);
  // Hands over the searches of kTaskPositions positions from `first` on, all inserted: at the
  // stretch's end, or anywhere when the stretch is empty.
  void submit(uint32_t first);

  // The answer at `position`, which lies in the handed-over stretch, when its task has ended or
  // had not begun (the caller then does it now); false while another thread is doing it. The
  // stretch then starts at `position`.
  bool answer(uint32_t position, LzmaFound& found);

  // Forgets the stretch: the tasks not begun are dropped, those under way waited for. Afterwards
  // the finder's tables and window may change, and the next task may start anywhere.
  void drop();

 private:
  enum class TaskState : uint8_t { done, queued, running };
  struct Task {
    uint32_t first = 0;  // set before the task is queued
    std::atomic<TaskState> state{TaskState::done};
  };
  static constexpr uint32_t kTaskSlots = 2 * kMostAhead / kTaskPositions;
  static constexpr uint32_t kAnswerRing = kAnswerBytes / sizeof(LzmaFound);

  void work();
  void search(uint32_t first);
  Task& slotOf(uint32_t first) { return tasks_[(first / kTaskPositions) % kTaskSlots]; }
  // Waits until `ready` holds: looks for a moment, then sleeps until a task ends.
  template <class Ready>
  void awaitTasks(const Ready& ready);

  const LzmaMatchFinder& finder_;
  const uint32_t depth_;
  const uint32_t niceLength_;
  std::vector<LzmaFound> answers_;  // by position; a task's are written by whoever does it, read once it is done
  Task tasks_[kTaskSlots];
  // The calling thread's view of the stretch.
  uint32_t aheadFirst_ = 0;
  uint32_t aheadEnd_ = 0;
  std::atomic<uint32_t> running_{0};  // tasks a thread is doing
  std::atomic<uint32_t> queued_{0};   // tasks no thread has begun
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable taskDone_;
  // Under mutex_:
  std::deque<uint32_t> queue_;
  uint32_t idleThreads_ = 0;
  bool callerWaits_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tolzeb
