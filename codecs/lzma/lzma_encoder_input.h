// What the LZMA2 encoder reads: a block held whole by its caller, or a window that slides over a
// block taken in pieces, holding the dictionary behind the position being coded and the bytes a
// symbol may read ahead of it, so that a block of any size is compressed in memory bounded by its
// dictionary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/lzma/lzma.h"
#include "engine/core/large_memory.h"
#include "engine/core/status.h"

namespace tolzeb {

// The window moves in steps of this many bytes, which keeps position-indexed rings and the
// position state of every byte where they were.
inline constexpr uint32_t kLzmaWindowStep = 64u << 10;
// How far past the start of a symbol its coding reads: the searches made ahead of it (on other
// threads up to 16 KiB on), the longest match, and the prefetched bytes of the insertions.
inline constexpr uint32_t kLzmaLookAhead = 20u << 10;

class LzmaEncoderInput {
 public:
  // A block in memory, read in place; the caller keeps it alive.
  LzmaEncoderInput(const uint8_t* data, size_t size);
  // A block of `size` bytes taken from `read` in order. Beside the dictionary and the look-ahead,
  // the window holds `slack` bytes, which set how often it slides.
  LzmaEncoderInput(uint64_t size, const Lzma2Read& read, uint32_t dictionarySize, size_t slack);

  // The slack the encoder uses: a slide moves the dictionary's bytes and rebases the match
  // finder's heads, which this keeps to a small share of the work.
  static size_t defaultSlack(uint32_t dictionarySize);
  // The bytes a streamed block's window allocates.
  static uint64_t windowBytes(uint64_t size, uint32_t dictionarySize, size_t slack);

  uint64_t size() const { return size_; }
  // The block's bytes from `windowStart()` on; a window position is an offset from here.
  const uint8_t* data() const { return data_; }
  uint64_t windowStart() const { return windowStart_; }
  // The block's end as a window position, which may lie far beyond what is loaded.
  size_t end() const { return size_t(size_ - windowStart_); }
  // The window positions readable now.
  size_t loaded() const { return loaded_; }

  // Makes the block readable up to kLzmaLookAhead bytes past window position `position` (or its
  // end), keeping the dictionary's bytes before it readable. Returns how far the window moved: a
  // multiple of kLzmaWindowStep, 0 when it stayed. Failures are those of the read.
  Result<uint32_t> load(uint32_t position);

 private:
  uint64_t size_;
  const uint8_t* data_;
  uint64_t windowStart_ = 0;
  size_t loaded_;  // window positions readable
  size_t capacity_;
  uint32_t dictionarySize_ = 0;
  Lzma2Read read_;
  LargeArray<uint8_t> window_;
};

}  // namespace tolzeb
