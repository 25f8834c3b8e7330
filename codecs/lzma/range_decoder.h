// The LZMA range decoder over one buffer. Past the end it shifts in zero bytes and counts on
// instead of failing, so the caller decides at a symbol boundary whether that matters.
// The symbol decoder copies it into a local for its hot loop (every call here is forced inline, so
// range and code stay in registers there) and stores it back when it stops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/lzma/lzma_model.h"

#if defined(__GNUC__)
#define TOLZEB_LZMA_FORCE_INLINE __attribute__((always_inline))
#else
#define TOLZEB_LZMA_FORCE_INLINE
#endif
#define TOLZEB_LZMA_INLINE inline TOLZEB_LZMA_FORCE_INLINE

namespace tolzeb {

class RangeDecoder {
 public:
  // The caller has checked the 5-byte header: a zero byte, then the big-endian code.
  RangeDecoder(const uint8_t* data, size_t size) : data_(data), size_(size), position_(kLzmaRangeHeaderSize) {
    code_ = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
  }

  // For a stream that arrives in pieces: the state carries on over the next piece of input.
  RangeDecoder() : data_(nullptr), size_(0), position_(0) {}
  void start(const uint8_t* data, size_t size) { *this = RangeDecoder(data, size); }
  void resume(const uint8_t* data, size_t size) {
    overranBefore_ = overran();
    data_ = data;
    size_ = size;
    position_ = 0;
  }
  // Bytes taken from the buffer, counting the zero bytes shifted in past its end.
  size_t position() const { return position_; }

  // A symbol may start at any position below this without a check on the input: it is inside the
  // buffer and not past `safeEnd`. 0 once the input has run out.
  size_t checkedBelow(size_t safeEnd) const { return overranBefore_ ? 0 : (safeEnd < size_ ? safeEnd : size_) + 1; }

  // Once true it stays true, over later pieces too.
  bool overran() const { return overranBefore_ || position_ > size_; }

  TOLZEB_LZMA_INLINE uint32_t decodeBit(LzmaProbability& probability) {
    const uint32_t bound = (range_ >> kLzmaProbabilityBits) * probability;
    uint32_t bit;
    if (code_ < bound) {
      range_ = bound;
      probability = LzmaProbability(probability + ((kLzmaProbabilityOne - probability) >> kLzmaAdaptShift));
      bit = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      probability = LzmaProbability(probability - (probability >> kLzmaAdaptShift));
      bit = 1;
    }
    normalize();
    return bit;
  }

  // The same bit without a branch on its value: for literal bits, which a branch predictor guesses
  // no better than a coin.
  TOLZEB_LZMA_INLINE uint32_t decodeBitWithoutBranch(LzmaProbability& probability) {
    const uint32_t p = probability;
    const uint32_t bound = (range_ >> kLzmaProbabilityBits) * p;
    const uint32_t bit = code_ >= bound ? 1u : 0u;
    const uint32_t mask = 0u - bit;
    range_ = bit != 0 ? range_ - bound : bound;
    code_ -= bound & mask;
    // Towards 2048 after a 0, towards 0 after a 1; 31 makes the arithmetic shift round like p >> 5.
    const int32_t target = int32_t((kLzmaProbabilityOne & ~mask) | (31u & mask));
    probability = LzmaProbability(int32_t(p) + ((target - int32_t(p)) >> kLzmaAdaptShift));
    normalize();
    return bit;
  }

  TOLZEB_LZMA_INLINE uint32_t decodeBitTree(LzmaProbability* probabilities, unsigned bitCount) {
    uint32_t node = 1;
#pragma GCC unroll 8
    for (unsigned i = 0; i < bitCount; ++i) node = node << 1 | decodeBit(probabilities[node]);
    return node - (1u << bitCount);
  }

  TOLZEB_LZMA_INLINE uint32_t decodeReverseBitTree(LzmaProbability* probabilities, unsigned bitCount) {
    uint32_t node = 1, value = 0;
    for (unsigned i = 0; i < bitCount; ++i) {
      const uint32_t bit = decodeBit(probabilities[node]);
      node = node << 1 | bit;
      value |= bit << i;
    }
    return value;
  }

  TOLZEB_LZMA_INLINE uint32_t decodeDirectBits(unsigned bitCount) {
    uint32_t value = 0;
    for (unsigned i = 0; i < bitCount; ++i) {
      range_ >>= 1;
      // All ones when code >= range: subtract and shift in a 1 without a branch.
      const uint32_t mask = 0u - uint32_t(code_ >= range_);
      code_ -= range_ & mask;
      value = value << 1 | (mask & 1);
      normalize();
    }
    return value;
  }

 private:
  TOLZEB_LZMA_INLINE void normalize() {
    if (range_ < kLzmaRangeTop) {
      range_ <<= 8;
      code_ = code_ << 8 | (position_ < size_ ? data_[position_] : 0u);
      ++position_;
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_;
  uint32_t range_ = 0xFFFFFFFF;
  uint32_t code_ = 0;
  bool overranBefore_ = false;
};

}  // namespace tolzeb
