// The VELT parser: one object per block, over hash tables owned by the calling thread.
// Its output is fixed to the byte by the block, the level and the dictionary.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codecs/velt/velt.h"
#include "codecs/velt/velt_format.h"
#include "codecs/velt/velt_huff.h"
#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

// A candidate copy. For a dictionary candidate `distance` is the offset in the dictionary.
struct VeltMatch {
  uint64_t distance = 0;
  uint32_t length = 0;  // 0: nothing found
  int32_t slot = -1;    // 0..3 for a recent-distance match
};

// Left uninitialised: the parser builds one per probe and fills what it reads.
struct VeltPatchedMatch {
  uint64_t distance;
  uint32_t length;
  uint32_t cost;
  uint32_t editCount;
  uint32_t editPositions[kVeltMaxPatchEdits];
};

inline uint8_t* writeVeltToken(uint8_t* out, VeltTokenKind kind, uint64_t length) {
  uint64_t code = length - minTokenLength[uint8_t(kind)];
  if (code < kVeltExtendedLengthCode) {
    *out++ = veltTokenByte(kind, uint32_t(code));
    return out;
  }
  *out++ = veltTokenByte(kind, kVeltExtendedLengthCode);
  return writeVarint(out, code - kVeltExtendedLengthCode);
}

inline uint64_t loadWord64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint32_t loadWord32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Equal leading bytes of a and b, at most max. Sixteen bytes are compared at a time, then eight:
// the lowest clear bit of the byte-equality mask, or the lowest set bit of the XOR of two
// little-endian words, marks the first differing byte.
[[gnu::always_inline]] inline size_t commonPrefixLength(const uint8_t* a, const uint8_t* b, size_t max) {
  size_t n = 0;
  while (n + 16 <= max) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
    const uint32_t equal = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(va, vb)));
    if (equal != 0xFFFF) return n + size_t(__builtin_ctz(~equal));
    n += 16;
  }
  if (n + 8 <= max) {
    uint64_t diff = loadWord64(a + n) ^ loadWord64(b + n);
    if (diff != 0) return n + (size_t(__builtin_ctzll(diff)) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

class VeltEncoder {
 public:
  // The caller has checked the limits: 1 byte to 4 MiB of block, at most 4 MiB of dictionary.
  VeltEncoder(std::span<const uint8_t> block, uint8_t level, std::span<const uint8_t> dictionary);
  VeltEncoder(const VeltEncoder&) = delete;
  VeltEncoder& operator=(const VeltEncoder&) = delete;

  // The payload when shorter than the block, else empty.
  Result<Bytes> encode();
  // As veltEncodeShortest, after its checks.
  VeltForm encodeShortest(bool tryHuffman, Bytes& out);

 private:
  // Parses the block on a scratch set of the pool, then returns `finish`(whether the payload is
  // shorter than the block) while the set, which holds the streams, is still taken.
  template <class Finish>
  auto parseThen(Finish finish);
  // The streams as the parse left them, and the payload made of them.
  VeltSections streams() const;
  size_t payloadSize() const;
  void appendPayload(Bytes& out) const;

  const uint8_t* block_;
  size_t length_;
  const uint8_t* dictionary_;
  size_t dictionaryLength_;
  uint8_t level_;  // 0..2
  unsigned hashLog_;

  // The streams in the scratch set, each large enough for any block, and where the parse left
  // their ends.
  uint8_t* tokenBegin_ = nullptr;
  uint8_t* token_ = nullptr;
  uint8_t* literalBegin_ = nullptr;
  uint8_t* literal_ = nullptr;
  uint8_t* extraBegin_ = nullptr;
  uint8_t* extra_ = nullptr;
};

}  // namespace tolzeb
