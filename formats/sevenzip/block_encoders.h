// Solid blocks compressed side by side: each block is encoded whole on a thread of its own, as many
// at once as the worker count and the memory budget allow, and handed back in the order they were
// started. The calling thread hears the progress and decides on cancelling; the encoders see a
// cancel within a few hundred KiB of input. Scheduling never changes a byte of any block.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

struct EncodedBlock {
  Bytes input;
  Bytes encoded;
  uint32_t dictionarySize = 0;
};

class BlockEncoders {
 public:
  // `workers` of 0 is taken as 1.
  BlockEncoders(int level, uint32_t workers, uint64_t memoryBudget);
  // Cancels and joins whatever still runs.
  ~BlockEncoders();
  BlockEncoders(const BlockEncoders&) = delete;
  BlockEncoders& operator=(const BlockEncoders&) = delete;

  // The memory a block of `size` holds from its start until it is taken: its input, its encoding
  // and the encoder's tables.
  uint64_t memoryFor(uint64_t size) const;

  // Whether a block of `size` may start now without passing the worker count or the budget. With
  // nothing running one always may, however large it is.
  bool hasRoomFor(uint64_t size) const;

  // Starts encoding the block; a thread that cannot be started is a failure.
  Status start(Bytes input);

  bool empty() const { return running_.empty(); }

  // Waits for the oldest block started and returns it. While waiting, `heartbeat` is called on this
  // thread with bytesEncoded() at least every `heartbeatMilliseconds`; when it answers false every
  // encoder is stopped and the result is code 6 "Compression canceled". A block's own failure is
  // returned as it is.
  Result<EncodedBlock> takeOldest(const std::function<bool(uint64_t)>& heartbeat, uint32_t heartbeatMilliseconds = 100);

  // Input bytes encoded so far by every block started, the running ones included.
  uint64_t bytesEncoded() const;

  // Asks every running encoder to stop and joins them.
  void cancel();

 private:
  struct Job {
    Bytes input;
    Bytes encoded;
    uint32_t dictionarySize = 0;
    uint64_t memory = 0;
    std::atomic<uint64_t> progress{0};
    Status status;
    bool done = false;  // under mutex_
    std::thread thread;
  };

  void encode(Job& job);

  int level_;
  uint32_t workers_;
  uint64_t memoryBudget_;
  std::deque<std::unique_ptr<Job>> running_;  // in start order; touched by the calling thread only
  uint64_t memoryInUse_ = 0;
  uint64_t bytesTaken_ = 0;
  std::atomic<bool> canceled_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
};

}  // namespace tolzeb
