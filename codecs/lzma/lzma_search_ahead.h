// Match searches run ahead of the LZMA encoder on threads of their own.
//
// On data that does not compress, nearly every position is searched, and far back each search
// waits on memory at every step of its walk: a single thread spends most of its time waiting,
// however many walks it keeps in flight. The searches of inserted positions read only what no
// later insertion writes (see lzma_match_finder.h), so other threads can take them while the
// encoder codes and inserts: the encoder hands over a stretch of positions at a time and reads
// the answers back, each one the same as its own search would have given.
//
// While the searches keep up, nobody sleeps: a thread with nothing to do looks for work for a
// moment before it sleeps, and the encoder wakes one only when one sleeps; the encoder, waiting
// for a task, looks at it for a moment before it sleeps, and a thread that ends a task wakes it
// only when it sleeps. A wake-up on a busy machine can cost far more than the task itself.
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

  // The handed-over stretch: from its first position still to be read back up to its end.
  uint32_t aheadFirst() const { return aheadFirst_; }
  uint32_t aheadEnd() const { return aheadEnd_; }

  // Waits until no task still searched lies more than kLzmaInsertLead behind `insertEnd`, up to
  // which the caller is about to insert: a thread may fall behind while later tasks are done.
  void awaitLead(uint32_t insertEnd);
  // Hands over the searches of kTaskPositions positions from `first` on, all inserted: at the
  // stretch's end, or anywhere when the stretch is empty.
  void submit(uint32_t first);

  // The answer at `position`, which lies in the handed-over stretch; waits for its task. The
  // stretch then starts at `position`.
  LzmaFound answer(uint32_t position);

  // Waits for every task handed over; afterwards the finder's tables and window may change.
  // The answers stay: `rebase` moves them with the window.
  void drain();
  // Waits for every task handed over and forgets the stretch: the next task may start anywhere.
  void drop();
  // The window moved `shift` bytes on, a multiple of 64 KiB (after a drain).
  void rebase(uint32_t shift);

 private:
  struct Task {
    uint32_t first = 0;  // set before the task is handed over, read by its thread
    std::atomic<bool> done{true};
  };
  static constexpr uint32_t kTaskSlots = 2 * kMostAhead / kTaskPositions;
  static constexpr uint32_t kAnswerRing = kAnswerBytes / sizeof(LzmaFound);

  void work();
  Task& slotOf(uint32_t first) { return tasks_[(first / kTaskPositions) % kTaskSlots]; }
  // Waits until `ready` holds: looks for a moment, then sleeps until a task ends.
  template <class Ready>
  void awaitTasks(const Ready& ready);

  const LzmaMatchFinder& finder_;
  const uint32_t depth_;
  const uint32_t niceLength_;
  std::vector<LzmaFound> answers_;  // by position; a task's are written by its thread, read once it is done
  Task tasks_[kTaskSlots];
  // The calling thread's view: the stretch handed over, and how far its answers are known done.
  uint32_t aheadFirst_ = 0;
  uint32_t aheadEnd_ = 0;
  uint32_t readyEnd_ = 0;
  std::atomic<uint32_t> underWay_{0};  // handed over and not done
  std::atomic<uint32_t> queued_{0};    // handed over and not begun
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
