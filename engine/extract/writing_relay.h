// The order in which an extraction writes its files when a crew of threads shares the writing.
// The sink, the one thread that takes the decoded chunks in order, takes their files a few dozen
// at a time, as batches, and each batch goes through three steps, one after another:
//
//   open   the sink opens the batch's files in order, deciding their names and the overwrite
//          policy as writing one file after another would;
//   write  the crew writes the files' bytes (and times), while the sink opens the next batch;
//   place  once the crew has written the batch, the sink moves its files to their names, in
//          order.
//
// Two batches are under way at most, one step apart: the one the sink opens and the one the crew
// writes. The relay holds both and hands them on. A batch comes back to be placed only once the
// crew has written all of it, and the crew starts a batch only once it has written the one
// before: the pieces of one file, which lie in different batches, are thus written one after
// another, each where the last one ended, and the files are placed in the order they were opened.
//
// A file that replaces another is flushed before it is placed. Its flush waits on the disk, not on
// the processor: once the crew's writers have written a batch, the batch's files that want a flush
// go to threads of their own that only flush (flushHelpers), many at once, and the batch comes back
// once they are flushed too.
//
// A batch reads its bytes from the chunk it was opened from. The chunk goes back to the pipeline
// when the sink is done with it, while the crew may still write its last batch: the relay keeps
// those bytes until that batch comes back (holdWhileWritten).
//
// Runs on the sink's thread; only the work it hands out runs on the crew.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/pipeline/work_crew.h"

namespace tolzeb {

// The crew's threads for a run of `workers` threads (workerCount): copying files into the file
// system's cache, or waiting for their flushes, would otherwise take as long as the sink's own work
// on names, and a few threads keep up with it. None for one worker: the sink does the work itself.
inline unsigned writingHelpers(uint32_t workers) {
  constexpr uint32_t kMaxWriters = 4;
  return workers > 1 ? std::min(workers, kMaxWriters) : 0;
}

// The threads that flush files for a run of `workers` threads: a flush mostly waits for the disk,
// which takes many flushes at once about as readily as one (a journal commits them together), so
// these are more than the writers, whatever the processor count, and few enough that waking them
// costs a fraction of a call per file. None for one worker: the sink flushes itself.
inline unsigned flushHelpers(uint32_t workers) {
  constexpr unsigned kFlushesInFlight = 16;
  return workers > 1 ? kFlushesInFlight : 0;
}

// `Batch` is what the sink opens and places, `Held` the bytes of a chunk (swappable).
template <typename Batch, typename Held>
class WritingRelay {
 public:
  // What the crew does: write(batch, i) for every i below writeCount(batch), and, once all of them
  // have returned, flush(batch, i) for every i whose write returned true. Without `write` there is
  // nothing to write: every i is flushed. Calls for one batch may run side by side; a failure is
  // kept in the batch.
  struct Work {
    std::function<size_t(const Batch&)> writeCount;
    std::function<bool(Batch&, size_t)> write;
    std::function<void(Batch&, size_t)> flush;
  };

  // `writers` threads write (writingHelpers), `flushers` flush (flushHelpers), started with the
  // first flush. With none, that part of the crew's work runs on the sink's thread when it waits
  // for the crew.
  WritingRelay(unsigned writers, unsigned flushers, Work work)
      : work_(std::move(work)), flushers_(flushers), crew_(writers) {}
  WritingRelay(const WritingRelay&) = delete;
  WritingRelay& operator=(const WritingRelay&) = delete;

  // The batch for the sink to open next; never the one the crew holds.
  Batch& opening() { return batches_[opening_]; }

  // Waits until the crew has written the batch it holds, then hands it the batch just opened.
  // Returns the batch written, for the sink to place before it opens another, or null when the crew
  // held none.
  Batch* pass() {
    Batch* const written = awaitCrew();
    startCrew(&batches_[opening_]);
    opening_ ^= 1;
    return written;
  }

  // Waits until the crew has written the batch it holds, and hands it nothing new. Returns that
  // batch for the sink to place, or null.
  Batch* collect() { return awaitCrew(); }

  // The sink is done with the chunk whose last batch it passed last: the relay keeps the chunk's
  // bytes while the crew may read them, and gives `bytes` those it kept for the chunk before.
  // Once a chunk, after that chunk's batches have been passed: the batch that read the bytes
  // given back has come back since.
  void holdWhileWritten(Held& bytes) { std::swap(bytes, held_); }

  // The run ends, well or not: waits for the crew (a batch it held is not placed: it follows a
  // failure).
  void finish() { (void)awaitCrew(); }

  // Something went wrong beyond a failure (an exception): the crew drops what it has not started
  // and the relay waits for what runs; nothing it held is placed.
  void abandon() {
    crew_.abandon();
    if (flushes_) flushes_->abandon();
    flushing_ = false;
    crewBusy_ = false;
    withCrew_ = nullptr;
  }

 private:
  // The batch the crew held, written and flushed, or null.
  Batch* awaitCrew() {
    if (crewBusy_) {
      crewBusy_ = false;
      try {
        if (work_.write) crew_.finish();
      } catch (...) {
        // The writer that failed started no flushes; any started before use the batch, which the
        // caller drops.
        if (flushes_) flushes_->abandon();
        flushing_ = false;
        throw;
      }
      if (std::exchange(flushing_, false)) flushes_->finish();
    }
    return std::exchange(withCrew_, nullptr);
  }

  // The crew's next turn: the batch's writes, then its flushes.
  void startCrew(Batch* batch) {
    withCrew_ = batch;
    const size_t writes = work_.writeCount(*batch);
    if (writes == 0) return;
    crewBusy_ = true;
    if (!work_.write) {
      flushWanted_.assign(writes, 1);
      startFlushes(batch);
      return;
    }
    flushWanted_.assign(writes, 0);
    writesLeft_.store(writes);
    crew_.start(writes, [this, batch](size_t i) {
      flushWanted_[i] = work_.write(*batch, i);
      // The last write of the batch to return hands the flushes out, all at once.
      if (writesLeft_.fetch_sub(1) == 1) startFlushes(batch);
    });
  }

  // Runs once per batch, on the thread of its last write, while the sink waits for the writers.
  void startFlushes(Batch* batch) {
    toFlush_.clear();
    for (size_t i = 0; i < flushWanted_.size(); ++i)
      if (flushWanted_[i]) toFlush_.push_back(i);
    if (toFlush_.empty()) return;
    if (!flushes_) flushes_.emplace(flushers_);
    flushes_->start(toFlush_.size(), [this, batch](size_t k) { work_.flush(*batch, toFlush_[k]); });
    flushing_ = true;
  }

  Work work_;
  Batch batches_[2];
  size_t opening_ = 0;         // which of the two the sink opens
  Batch* withCrew_ = nullptr;  // the other, while the crew holds it
  bool crewBusy_ = false;      // the crew has a turn to finish
  Held held_;
  // The batch with the crew: which writes want a flush, how many writes are left to return, and
  // the flushes handed out. Each written by one thread at a time, the crew's handing over between.
  std::vector<uint8_t> flushWanted_;
  std::atomic<size_t> writesLeft_{0};
  std::vector<size_t> toFlush_;
  bool flushing_ = false;  // the flushers have a turn to finish
  unsigned flushers_;
  // Last: their destructors wait for work still running, which uses the members above; the
  // writers, who start the flushes, stop first.
  std::optional<WorkCrew> flushes_;
  WorkCrew crew_;
};

}  // namespace tolzeb
