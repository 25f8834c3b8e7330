/*
 * Runs LZMA2 encoders for solid blocks on threads of their own and hands their streams back in
 * start order. start() picks a block's dictionary, reserves its encoder memory in memoryInUse_ and
 * launches encode(). The encoder's output goes through keep(), which queues it on the Job and
 * waits on changed_ while the budget is full. finishOldest(), on the calling thread, drains the
 * front Job to the writer, joins its thread and returns its memory. Queues, done flags and memory
 * counts are shared under mutex_, and each change is announced on changed_; blocks must be
 * finished in the order they were started.
 */
#include "formats/sevenzip/block_encoders.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "codecs/lzma/lzma_encoder.h"
#include "engine/pipeline/ordered_pipeline.h"

namespace tolzeb {

namespace {

// A block starts only with this much of the budget left for its stream beside its tables, and the
// oldest block stops making its stream while this much waits to be handed over.
constexpr uint64_t kStreamRoom = uint64_t(1) << 20;

Failure canceled() { return Failure{StatusCode::canceled, L"Compression canceled"}; }

}  // namespace

// With a budget of 64 MiB the limit is 63 MiB. A budget of 1 MiB or less gives a limit of 0, which
// keeps shrinking the dictionary down to its floor.
BudgetDictionary dictionaryWithinBudget(int level, uint64_t blockSize, uint64_t memoryBudget) {
  // A block alone gets the budget less its stream's room (budgetLeft with nothing running).
  const uint64_t limit = memoryBudget > kStreamRoom ? memoryBudget - kStreamRoom : 0;
  BudgetDictionary dictionary;
  dictionary.level = lzmaDictionarySizeFor(level, blockSize);
  dictionary.chosen = dictionary.level;
  dictionary.memory = lzma2StreamEncoderMemory(level, blockSize, limit, dictionary.chosen);
  // Each pass asks lzmaDictionarySizeFor for at most half the current size. The loop stops once
  // the encoder fits, or once the size comes back unchanged at its floor; in that case the memory
  // returned may still exceed the limit.
  while (dictionary.memory > limit) {
    const uint32_t smaller = lzmaDictionarySizeFor(level, blockSize, dictionary.chosen / 2);
    if (smaller == dictionary.chosen) break;
    dictionary.chosen = smaller;
    dictionary.memory = lzma2StreamEncoderMemory(level, blockSize, limit, dictionary.chosen);
  }
  return dictionary;
}

BlockEncoders::BlockEncoders(int level, uint32_t workers, uint64_t memoryBudget)
    : level_(level), workers_(workers == 0 ? 1 : workers), memoryBudget_(memoryBudget) {}

BlockEncoders::~BlockEncoders() { cancel(); }

uint64_t BlockEncoders::memoryFor(uint64_t size) const {
  // The limit here is UINT64_MAX, so the tables are taken at their largest. The dictionary is the
  // budget's choice, the same one start() gives the block.
  return lzma2StreamEncoderMemory(level_, size, UINT64_MAX, dictionaryWithinBudget(level_, size, memoryBudget_).chosen);
}

uint64_t BlockEncoders::budgetLeft() const {
  // Example: a budget of 100 MiB with 40 MiB in use leaves 59 MiB. With 99.5 MiB in use it leaves
  // 0, and the test keeps the subtraction from wrapping.
  return memoryBudget_ > memoryInUse_ + kStreamRoom ? memoryBudget_ - memoryInUse_ - kStreamRoom : 0;
}

bool BlockEncoders::hasRoomFor(uint64_t size) const {
  // Reading running_ without the lock is allowed because only the calling thread changes it. With
  // no block running, a block is admitted however far it passes the budget.
  if (running_.empty()) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t dictionary = dictionaryWithinBudget(level_, size, memoryBudget_).chosen;
  // The tables are sized against budgetLeft(), as start() will size them, so a block fits when
  // even its smallest tables fit in what is left.
  return running_.size() < workers_ && lzma2StreamEncoderMemory(level_, size, budgetLeft(), dictionary) <= budgetLeft();
}

// Called on the block's thread with each piece of its stream. The oldest block's stream goes to
// the calling thread as it comes; a later block keeps its stream until it is the oldest, within
// the budget.
Status BlockEncoders::keep(Job& job, const uint8_t* data, size_t size) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The oldest block waits only while 1 MiB or more of its stream is still queued, so its memory
    // is never counted against it. Any other block waits until its piece fits under the whole
    // budget. A cancel releases every waiter.
    changed_.wait(lock, [&] {
      if (canceled_.load()) return true;
      return job.oldest ? job.streamHeld < kStreamRoom : memoryInUse_ + size <= memoryBudget_;
    });
    if (canceled_.load()) return canceled();
    job.stream.emplace_back(data, data + size);
    job.streamHeld += size;
    memoryInUse_ += size;
    notePeak();
  }
  // Notifying after the lock is released wakes finishOldest for the new piece.
  changed_.notify_all();
  return Status();
}

void BlockEncoders::encode(Job& job) {
  // Returning false stops the encoder, so a cancel is seen at the encoder's next progress report.
  const Lzma2EncodeWatch watch = [this, &job](uint64_t bytesEncoded) {
    job.progress.store(bytesEncoded, std::memory_order_relaxed);
    return !canceled_.load(std::memory_order_relaxed);
  };
  const Lzma2Write write = [this, &job](const uint8_t* data, size_t size) { return keep(job, data, size); };
  Status status;
  uint64_t streamSize = 0;
  uint32_t dictionarySize = 0;
  try {
    Result<uint64_t> encoded = lzma2EncodeStream(job.size, level_, job.read, write, dictionarySize, watch,
                                                 job.memoryLimit, job.searchThreads, job.dictionary.chosen);
    if (encoded.failed()) {
      status = std::move(encoded).failure();
    } else {
      streamSize = *encoded;
    }
  } catch (...) {
    // Nothing may escape a thread: memory running out here is a failure like any other.
    status = detail::failureFromCurrentException();
  }
  {
    // done is set under the same lock finishOldest reads it under. keep() has already queued every
    // piece by then, so the last pieces are drained before the block is taken as finished.
    std::lock_guard<std::mutex> lock(mutex_);
    job.status = std::move(status);
    job.streamSize = streamSize;
    job.dictionarySize = dictionarySize;
    job.done = true;
  }
  changed_.notify_all();
}

Status BlockEncoders::start(uint64_t size, Lzma2Read read) {
  auto job = std::make_unique<Job>();
  job->size = size;
  job->read = std::move(read);
  job->dictionary = dictionaryWithinBudget(level_, size, memoryBudget_);
  // Where a block's data leaves little to find, its searches run on threads beside it: the
  // workers no block takes, shared among the blocks running.
  job->searchThreads = std::min<uint32_t>(kLzma2MostSearchThreads, (workers_ - 1) / uint32_t(running_.size() + 1));
  Job& started = *job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A block started while others run gets smaller tables from what they leave. Its dictionary,
    // chosen against the whole budget, keeps its stream the same.
    started.memoryLimit = budgetLeft();
    started.memory = lzma2StreamEncoderMemory(level_, size, started.memoryLimit, started.dictionary.chosen);
    memoryInUse_ += started.memory;
    notePeak();
  }
  // The job is pushed before its thread starts because the thread holds a reference to it. The
  // unique_ptr keeps that address fixed while the deque grows.
  running_.push_back(std::move(job));
  try {
    started.thread = std::thread([this, &started] { encode(started); });
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Gives back the reservation made above and drops the job, so the failed block leaves no
      // count behind.
      memoryInUse_ -= started.memory;
    }
    running_.pop_back();
    return makeFailure(StatusCode::resource_limit, L"7z: no thread could be started to compress a block");
  }
  return Status();
}

uint64_t BlockEncoders::bytesEncoded() const {
  uint64_t total = bytesTaken_;
  // bytesTaken_ holds the sizes of blocks already finished, and running blocks add their latest
  // progress.
  for (const std::unique_ptr<Job>& job : running_) total += job->progress.load(std::memory_order_relaxed);
  return total;
}

void BlockEncoders::notePeak() {
  // The oldest block's queued stream is on its way out and is left out. Example: 10 MiB in use
  // with 2 MiB queued on the oldest block records 8 MiB.
  peakMemory_ = std::max(peakMemory_, memoryInUse_ - (oldest_ != nullptr ? oldest_->streamHeld : 0));
}

uint64_t BlockEncoders::peakMemory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakMemory_;
}

Result<FinishedBlock> BlockEncoders::finishOldest(const Lzma2Write& write,
                                                  const std::function<bool(uint64_t)>& heartbeat,
                                                  uint32_t heartbeatMilliseconds) {
  if (running_.empty()) return makeFailure(StatusCode::general, L"7z: no block is being compressed");
  Job& oldest = *running_.front();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once marked oldest, a block waiting in keep() on the budget switches to the 1 MiB test. The
    // notify below wakes it.
    oldest.oldest = true;
    oldest_ = &oldest;
  }
  changed_.notify_all();
  const auto interval = std::chrono::milliseconds(heartbeatMilliseconds);
  auto lastBeat = std::chrono::steady_clock::now();
  for (bool done = false; !done;) {
    std::deque<Bytes> pieces;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The timeout lets the heartbeat run even while no piece arrives. done is read after the
      // swap, within the same lock, so no piece queued before done is lost.
      changed_.wait_for(lock, interval, [&] { return !oldest.stream.empty() || oldest.done; });
      pieces.swap(oldest.stream);
      memoryInUse_ -= oldest.streamHeld;
      oldest.streamHeld = 0;
      done = oldest.done;
    }
    // Memory was just freed, so waiting blocks are woken before the slow write. The write runs
    // outside the lock, so encoders keep going meanwhile.
    changed_.notify_all();
    for (const Bytes& piece : pieces) {
      Status written = write(piece.data(), piece.size());
      if (written.failed()) {
        cancel();
        return std::move(written).failure();
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (!done && heartbeat && now - lastBeat >= interval) {
      lastBeat = now;
      if (!heartbeat(bytesEncoded())) {
        cancel();
        return canceled();
      }
    }
  }
  oldest.thread.join();
  std::unique_ptr<Job> job = std::move(running_.front());
  running_.pop_front();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    memoryInUse_ -= job->memory;
    oldest_ = nullptr;
  }
  changed_.notify_all();
  // The block is counted here only after leaving running_, so bytesEncoded() never counts it
  // twice.
  bytesTaken_ += job->size;
  if (job->status.failed()) {
    cancel();
    return std::move(job->status).failure();
  }
  return FinishedBlock{job->size, job->streamSize, job->dictionarySize, job->dictionary.level};
}

void BlockEncoders::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set under the lock, so a thread about to wait in keep() cannot miss the notify.
    // The flag stays set, so a block started later stops at its first piece or progress check.
    canceled_.store(true);
  }
  changed_.notify_all();
  for (std::unique_ptr<Job>& job : running_)
    if (job->thread.joinable()) job->thread.join();
  running_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  // Every job is joined and dropped, so nothing holds the budget any more.
  memoryInUse_ = 0;
  oldest_ = nullptr;
}

}  // namespace tolzeb
