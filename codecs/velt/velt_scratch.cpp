/*
 * Lends encoder scratch sets from one process-wide pool and builds the preset-dictionary index
 * each set keeps. A lease takes a set when it is constructed and gives it back when it is
 * destroyed, and a retention raises a count for as long as it lives. While any set is out or any
 * retention lives, returned sets stay idle in the pool; once both counts are zero, every idle set
 * but one is freed.
 */
#include "codecs/velt/velt_scratch.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "codecs/match_hash.h"
#include "codecs/velt/velt.h"
#include "codecs/velt/velt_encoder.h"

namespace tolzeb {
namespace {

constexpr unsigned kMinDictHashLog = 12;
constexpr unsigned kMaxDictHashLog = 20;

class ScratchPool {
 public:
  std::unique_ptr<VeltEncoderScratch> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++active_;
    if (idle_.empty()) return std::make_unique<VeltEncoderScratch>();
    std::unique_ptr<VeltEncoderScratch> scratch = std::move(idle_.back());
    idle_.pop_back();
    return scratch;
  }

  void give(std::unique_ptr<VeltEncoderScratch> scratch) {
    std::vector<std::unique_ptr<VeltEncoderScratch>> surplus;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    idle_.push_back(std::move(scratch));
    takeSurplus(surplus);
  }

  void retain() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++retainers_;
  }

  void release() {
    std::vector<std::unique_ptr<VeltEncoderScratch>> surplus;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    --retainers_;
    takeSurplus(surplus);
  }

 private:
  void takeSurplus(std::vector<std::unique_ptr<VeltEncoderScratch>>& surplus) {
    // Trims only when no set is out and no retention lives, and keeps the first idle set: four
    // idle sets leave one, and three move to surplus.
    if (active_ != 0 || retainers_ != 0 || idle_.size() <= 1) return;
    surplus.assign(std::make_move_iterator(idle_.begin() + 1), std::make_move_iterator(idle_.end()));
    idle_.resize(1);
  }

  std::mutex mutex_;
  size_t active_ = 0;
  size_t retainers_ = 0;
  std::vector<std::unique_ptr<VeltEncoderScratch>> idle_;
};

ScratchPool& scratchPool() {
  static ScratchPool pool;
  return pool;
}

}  // namespace

void VeltDictionaryIndex::prepare(const uint8_t* dictionary, size_t length) {
  if (built && contents.size() == length && std::equal(contents.begin(), contents.end(), dictionary)) return;
  contents.assign(dictionary, dictionary + length);
  // The table size follows the dictionary: the index of its highest set bit, clamped to 12..20, so
  // a 100000-byte dictionary (highest bit 16) gets 2^16 heads and a 4 MiB one (bit 22) gets 2^20.
  log = std::clamp(unsigned(63 - __builtin_clzll(uint64_t(length))), kMinDictHashLog, kMaxDictHashLog);
  head.assign(size_t(1) << log, kVeltNoPosition);
  next.assign(length, kVeltNoPosition);
  // Walking positions upward leaves each head on the newest position with its hash and each next
  // link pointing to an older one; positions within three bytes of the end have no four-byte word
  // and keep kVeltNoPosition.
  for (size_t p = 0; p + 4 <= length; ++p) {
    uint32_t h = (loadWord32(dictionary + p) * kHashMultiplier) >> (32 - log);
    next[p] = head[h];
    head[h] = uint32_t(p);
  }
  built = true;
}

VeltScratchLease::VeltScratchLease() : scratch_(scratchPool().take()) {}
VeltScratchLease::~VeltScratchLease() { scratchPool().give(std::move(scratch_)); }

VeltScratchRetention::VeltScratchRetention() { scratchPool().retain(); }
VeltScratchRetention::~VeltScratchRetention() { scratchPool().release(); }

}  // namespace tolzeb
