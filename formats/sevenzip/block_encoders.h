// Solid blocks compressed side by side: each block is read in pieces and encoded on a thread of its
// own, as many at once as the worker count and the memory budget allow, and its stream is handed
// to the calling thread as it is made, block after block in the order they were started. The
// budget counts what the encoders allocate (tables and input windows, never a whole block) and the
// streams made and not yet handed over; a block that is not the oldest waits before its stream
// would pass the budget, the oldest never does. The calling thread hears the progress and decides
// on cancelling; the encoders see a cancel within a few hundred KiB of input. Scheduling never
// changes a byte of any block.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "codecs/lzma/lzma.h"
#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

struct FinishedBlock {
  uint64_t inputSize = 0;
  uint64_t streamSize = 0;
  uint32_t dictionarySize = 0;
  // The level's own dictionary for the block, larger than dictionarySize where the budget cut it.
  uint32_t levelDictionarySize = 0;
};

// A block's dictionary under a memory budget: the level's, halved while the block's encoder, its
// tables made as small as they go, would pass `memoryBudget` less the room its stream takes (never
// below 4 KiB). It is chosen
// against the whole budget, never against what running blocks leave of it, so that the archive's
// bytes do not depend on how many blocks run at once. Where the level's fits, nothing changes.
struct BudgetDictionary {
  uint32_t chosen = 0;
  uint32_t level = 0;   // the level's dictionary for the block, whatever the budget
  uint64_t memory = 0;  // what the encoder then allocates when it runs alone
};
BudgetDictionary dictionaryWithinBudget(int level, uint64_t blockSize, uint64_t memoryBudget);

class BlockEncoders {
 public:
  // `workers` of 0 is taken as 1.
  BlockEncoders(int level, uint32_t workers, uint64_t memoryBudget);
  // Cancels and joins whatever still runs.
  ~BlockEncoders();
  BlockEncoders(const BlockEncoders&) = delete;
  BlockEncoders& operator=(const BlockEncoders&) = delete;

  // The memory a block of `size` holds from its start until it is finished, besides its stream,
  // when the budget leaves it room for its largest tables: the encoder's tables, its input window
  // and a chunk's buffers, with the dictionary dictionaryWithinBudget gives it. Where the budget
  // left is smaller, its match finder takes smaller tables, which slows it down and changes nothing
  // in its stream.
  uint64_t memoryFor(uint64_t size) const;

  // Whether a block of `size` may start now without passing the worker count or the budget, with
  // its tables made as small as they go where they must, leaving it room for some of its stream.
  // With nothing running one always may, however large it is.
  bool hasRoomFor(uint64_t size) const;

  // Starts encoding a block of `size` bytes, taken from `read` on the block's own thread; a thread
  // that cannot be started is a failure.
  Status start(uint64_t size, Lzma2Read read);

  bool empty() const { return running_.empty(); }

  // Hands the stream of the oldest block started to `write` on this thread, piece by piece as it
  // is made, until the block is finished, and returns its sizes. `heartbeat` is called on this
  // thread with bytesEncoded() at least every `heartbeatMilliseconds`; when it answers false every
  // encoder is stopped and the result is code 6 "Compression canceled". A failure of the block
  // (its read among them) or of `write` stops every encoder and is returned as it is.
  Result<FinishedBlock> finishOldest(const Lzma2Write& write, const std::function<bool(uint64_t)>& heartbeat,
                                     uint32_t heartbeatMilliseconds = 100);

  // Input bytes encoded so far by every block started, the running ones included.
  uint64_t bytesEncoded() const;

  // The most the budget has held at once: tables, windows and streams not yet handed over, apart
  // from the oldest block's stream waiting to be written.
  uint64_t peakMemory() const;

  // Asks every running encoder to stop and joins them.
  void cancel();

 private:
  struct Job {
    uint64_t size = 0;
    Lzma2Read read;
    uint64_t memoryLimit = 0;  // for the encoder's tables and window
    uint32_t searchThreads = 0;
    BudgetDictionary dictionary;
    uint64_t memory = 0;
    std::atomic<uint64_t> progress{0};
    // Under mutex_:
    std::deque<Bytes> stream;  // made and not yet handed over
    uint64_t streamHeld = 0;
    bool oldest = false;
    bool done = false;
    Status status;
    uint64_t streamSize = 0;
    uint32_t dictionarySize = 0;  // as the encoder wrote it
    std::thread thread;
  };

  void encode(Job& job);
  Status keep(Job& job, const uint8_t* data, size_t size);
  void notePeak();              // under mutex_
  uint64_t budgetLeft() const;  // under mutex_: for the next block, its stream's room set aside

  int level_;
  uint32_t workers_;
  uint64_t memoryBudget_;
  std::deque<std::unique_ptr<Job>> running_;  // in start order; touched by the calling thread only
  uint64_t bytesTaken_ = 0;
  std::atomic<bool> canceled_{false};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t memoryInUse_ = 0;  // under mutex_
  uint64_t peakMemory_ = 0;   // under mutex_
  Job* oldest_ = nullptr;     // under mutex_: the block being handed over
};

}  // namespace tolzeb
