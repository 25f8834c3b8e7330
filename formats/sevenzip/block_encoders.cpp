#include "formats/sevenzip/block_encoders.h"

#include <chrono>
#include <system_error>

#include "codecs/lzma/lzma.h"
#include "engine/pipeline/ordered_pipeline.h"

namespace tolzeb {

BlockEncoders::BlockEncoders(int level, uint32_t workers, uint64_t memoryBudget)
    : level_(level), workers_(workers == 0 ? 1 : workers), memoryBudget_(memoryBudget) {}

BlockEncoders::~BlockEncoders() { cancel(); }

uint64_t BlockEncoders::memoryFor(uint64_t size) const { return 2 * size + lzma2StreamEncoderMemory(level_, size); }

bool BlockEncoders::hasRoomFor(uint64_t size) const {
  if (running_.empty()) return true;
  return running_.size() < workers_ && memoryInUse_ + memoryFor(size) <= memoryBudget_;
}

void BlockEncoders::encode(Job& job) {
  const Lzma2EncodeWatch watch = [this, &job](uint64_t bytesEncoded) {
    job.progress.store(bytesEncoded, std::memory_order_relaxed);
    return !canceled_.load(std::memory_order_relaxed);
  };
  Status status;
  try {
    Result<Bytes> encoded = lzma2Encode(job.input.data(), job.input.size(), level_, job.dictionarySize, watch);
    if (encoded.failed()) {
      status = std::move(encoded).failure();
    } else {
      job.encoded = std::move(encoded).value();
    }
  } catch (...) {
    // Nothing may escape a thread: memory running out here is a failure like any other.
    status = detail::failureFromCurrentException();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.status = std::move(status);
    job.done = true;
  }
  finished_.notify_all();
}

Status BlockEncoders::start(Bytes input) {
  auto job = std::make_unique<Job>();
  job->input = std::move(input);
  job->memory = memoryFor(job->input.size());
  Job& started = *job;
  running_.push_back(std::move(job));
  memoryInUse_ += started.memory;
  try {
    started.thread = std::thread([this, &started] { encode(started); });
  } catch (const std::system_error&) {
    memoryInUse_ -= started.memory;
    running_.pop_back();
    return makeFailure(StatusCode::resource_limit, L"7z: no thread could be started to compress a block");
  }
  return Status();
}

uint64_t BlockEncoders::bytesEncoded() const {
  uint64_t total = bytesTaken_;
  for (const std::unique_ptr<Job>& job : running_) total += job->progress.load(std::memory_order_relaxed);
  return total;
}

Result<EncodedBlock> BlockEncoders::takeOldest(const std::function<bool(uint64_t)>& heartbeat,
                                               uint32_t heartbeatMilliseconds) {
  if (running_.empty()) return makeFailure(StatusCode::general, L"7z: no block is being compressed");
  Job& oldest = *running_.front();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (finished_.wait_for(lock, std::chrono::milliseconds(heartbeatMilliseconds), [&] { return oldest.done; }))
        break;
    }
    if (heartbeat && !heartbeat(bytesEncoded())) {
      cancel();
      return makeFailure(StatusCode::canceled, L"Compression canceled");
    }
  }
  oldest.thread.join();
  std::unique_ptr<Job> job = std::move(running_.front());
  running_.pop_front();
  memoryInUse_ -= job->memory;
  bytesTaken_ += job->input.size();
  if (job->status.failed()) {
    cancel();
    return std::move(job->status).failure();
  }
  return EncodedBlock{std::move(job->input), std::move(job->encoded), job->dictionarySize};
}

void BlockEncoders::cancel() {
  canceled_.store(true);
  for (std::unique_ptr<Job>& job : running_)
    if (job->thread.joinable()) job->thread.join();
  running_.clear();
  memoryInUse_ = 0;
}

}  // namespace tolzeb
