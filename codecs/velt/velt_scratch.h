// The VELT encoder's working memory: hash tables, chain links, output streams and the index of a
// preset dictionary, kept in sets that later encodes reuse instead of allocating and filling
// megabytes per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/large_memory.h"

namespace tolzeb {

// An empty table entry: no position. Lies past every position of a block.
inline constexpr uint32_t kVeltNoPosition = 0xFFFFFFFF;

// Hash slots' links, two slots to a cache line.
struct alignas(64) VeltSlotLinkLine {
  uint16_t lanes[32];
};

// Reused, grown, never shrunk. The tables are in large memory, where the system gives it: they
// span megabytes and are read at random.
struct VeltHashTables {
  LargeScratch<uint32_t> head;
  // The parse writes every entry of the chain and every stream byte before it reads it, so these
  // start undefined.
  LargeScratch<uint16_t> chain;
  // Written front to back and seldom far: small pages, of which only those reached are resident.
  std::unique_ptr<uint8_t[]> streams;
  size_t streamsCapacity = 0;
  // Zero-filled when it grows: each slot's last lane stays 0.
  LargeArray<VeltSlotLinkLine> slotLinks;
};

// Each dictionary position on a chain of the positions with its hash, newest first. Keyed on the
// dictionary's contents, not its address: another dictionary that happens to reuse a freed buffer
// of the same length must not meet a stale index, or the payload would depend on what an earlier
// encode left behind.
struct VeltDictionaryIndex {
  Bytes contents;
  bool built = false;
  unsigned log = 0;
  std::vector<uint32_t> head;  // by hash, the newest position, or kVeltNoPosition
  std::vector<uint32_t> next;  // by position, the next older one with its hash, or kVeltNoPosition

  // Rebuilds the index unless it was built for these very bytes.
  void prepare(const uint8_t* dictionary, size_t length);
};

struct VeltEncoderScratch {
  VeltHashTables tables;
  VeltDictionaryIndex dictionary;
};

// One encode's hold on a scratch set of the process's pool, given back when it ends. Sets are
// shared by the process rather than kept per thread: with emulated thread-local storage
// (mingw-w64) a thread-local object's destructor can run on storage already freed at thread exit.
// Idle sets are kept while any encode runs or any VeltScratchRetention holds them, and one is kept
// after that, so that a one-thread caller still reuses its set.
class VeltScratchLease {
 public:
  VeltScratchLease();
  ~VeltScratchLease();
  VeltScratchLease(const VeltScratchLease&) = delete;
  VeltScratchLease& operator=(const VeltScratchLease&) = delete;
  VeltEncoderScratch* operator->() { return scratch_.get(); }

 private:
  std::unique_ptr<VeltEncoderScratch> scratch_;
};

}  // namespace tolzeb
