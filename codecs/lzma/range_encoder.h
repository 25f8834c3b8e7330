// The LZMA range encoder: bits under adaptive probabilities, bit trees and direct bits.
#pragma once

#include <cstdint>

#include "codecs/lzma/lzma_model.h"
#include "engine/core/bytes.h"

namespace tolzeb {

class RangeEncoder {
 public:
  // Starts a fresh coder that appends to `output`; the first byte it emits is always 0.
  explicit RangeEncoder(Bytes& output) : output_(output) {}

  // Without branches on the bit: literal bits of poorly compressible data are a coin toss, which a
  // branch would mispredict half the time.
  void encodeBit(LzmaProbability& probability, uint32_t bit) {
    const int32_t p = probability;
    const uint32_t bound = (range_ >> kLzmaProbabilityBits) * uint32_t(p);
    const uint32_t taken = 0u - bit;  // all ones for a 1
    low_ += bound & taken;
    range_ = bound + ((range_ - 2 * bound) & taken);
    // A 1 moves p down by p >> 5, which is -((31 - p) >> 5) (rounding down); a 0 moves it up by
    // (2048 - p) >> 5: one expression toward a target of 31 or 2048.
    constexpr int32_t kTowardOne = (1 << kLzmaAdaptShift) - 1;
    const int32_t target = int32_t(kLzmaProbabilityOne - (taken & (kLzmaProbabilityOne - kTowardOne)));
    probability = LzmaProbability(p + ((target - p) >> kLzmaAdaptShift));
    while (range_ < kLzmaRangeTop) {
      range_ <<= 8;
      shiftLow();
    }
  }

  // A literal: the 8 bits of `byte` under the tree of a literal coder (0x300 probabilities). A
  // matched literal codes its bits under the match byte's bits, for as long as they agree.
  void encodeLiteral(LzmaProbability* coder, uint32_t byte) {
    uint32_t range = range_;
    uint64_t low = low_;
    uint32_t symbol = 1;
    for (int i = 7; i >= 0; --i) {
      const uint32_t bit = (byte >> i) & 1;
      codeBit(coder[symbol], bit, range, low);
      symbol = symbol << 1 | bit;
    }
    range_ = range;
    low_ = low;
  }
  void encodeMatchedLiteral(LzmaProbability* coder, uint32_t byte, uint32_t matchByte) {
    uint32_t range = range_;
    uint64_t low = low_;
    uint32_t symbol = 1;
    // 0x100 while the bits so far agree with the match byte's, then 0: the tree of the match bit
    // lies 0x100 or 0x200 above the plain one.
    uint32_t agreeing = 0x100;
    for (int i = 7; i >= 0; --i) {
      const uint32_t bit = (byte >> i) & 1;
      const uint32_t matchBit = (matchByte >> i) & 1;
      codeBit(coder[agreeing + (agreeing & (0u - matchBit)) + symbol], bit, range, low);
      symbol = symbol << 1 | bit;
      agreeing &= (bit ^ matchBit) - 1u;
    }
    range_ = range;
    low_ = low;
  }

  // The `bitCount` low bits of `value`, most significant first, under a tree of 2^bitCount probabilities.
  void encodeBitTree(LzmaProbability* probabilities, unsigned bitCount, uint32_t value) {
    uint32_t node = 1;
    for (unsigned i = bitCount; i-- > 0;) {
      const uint32_t bit = (value >> i) & 1;
      encodeBit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }

  // The same tree walked least significant bit first.
  void encodeReverseBitTree(LzmaProbability* probabilities, unsigned bitCount, uint32_t value) {
    uint32_t node = 1;
    for (unsigned i = 0; i < bitCount; ++i) {
      const uint32_t bit = value & 1;
      value >>= 1;
      encodeBit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }

  // Bits at probability one half, most significant first.
  void encodeDirectBits(uint32_t value, unsigned bitCount) {
    for (unsigned i = bitCount; i-- > 0;) {
      range_ >>= 1;
      if ((value >> i) & 1) low_ += range_;
      while (range_ < kLzmaRangeTop) {
        range_ <<= 8;
        shiftLow();
      }
    }
  }

  void shiftLow();
  // Emits the remaining state; the output then holds the whole range-coded stream.
  void flush();

 private:
  // encodeBit on copies of the range and the low value that the caller keeps in registers across
  // a literal's eight bits; they go back to the members only around the rare byte output.
  [[gnu::always_inline]] void codeBit(LzmaProbability& probability, uint32_t bit, uint32_t& range, uint64_t& low) {
    const int32_t p = probability;
    const uint32_t bound = (range >> kLzmaProbabilityBits) * uint32_t(p);
    const uint32_t taken = 0u - bit;
    low += bound & taken;
    range = bit != 0 ? range - bound : bound;
    constexpr int32_t kTowardOne = (1 << kLzmaAdaptShift) - 1;
    const int32_t target = int32_t(kLzmaProbabilityOne - (taken & (kLzmaProbabilityOne - kTowardOne)));
    probability = LzmaProbability(p + ((target - p) >> kLzmaAdaptShift));
    // One step always suffices: a bit leaves at least 2^24 >> 7 of the range.
    if (range < kLzmaRangeTop) {
      range <<= 8;
      low_ = low;
      shiftLow();
      low = low_;
    }
  }

  Bytes& output_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
  uint8_t cache_ = 0;
  uint64_t pendingCount_ = 1;
};

}  // namespace tolzeb
