/*
 * Decodes raw LZMA symbols into a flat output buffer or a ring window. LzmaDecoder keeps the
 * probability model, the state, the four recent distances and the unfinished part of a match from
 * one call to the next, so decoding can stop and resume at any byte. The two decode overloads go
 * through decodeSymbols, which opens a cursor on the window, runs decodeInto until it stops, and
 * opens the cursor again whenever decodeInto reports only that the room ran out. setProperties
 * must be called before resetState. lzmaDecode makes one call that either stops at a declared size
 * or needs an end marker by the cap.
 */
#include <algorithm>
#include <cstring>

#include "codecs/lzma/lzma.h"
#include "codecs/lzma/lzma_decoder.h"

namespace tolzeb {

namespace {

// Up-front reservation for a declared size is bounded by what the input could plausibly hold, so a
// tiny stream declaring gigabytes costs nothing until it actually produces them.
constexpr uint64_t kLzmaReservePerInputByte = 32;
// Reserves are capped at 2 GiB. For example, 1000 input bytes that declare 10 GB reserve min(10
// GB, 2 GiB, 32000), which is 32000 bytes.
constexpr uint64_t kMaxReserve = uint64_t(1) << 31;

}  // namespace

// Each context has its own literal coder, and there are 2^(lc+lp) contexts, so lc 3, lp 0 gives 8
// coders. The arrays only grow. The new stamps start at 0, which generation_ never takes, so each
// new coder is set up on first use.
void LzmaDecoder::setProperties(uint32_t lc, uint32_t lp, uint32_t pb) {
  lc_ = lc;
  lp_ = lp;
  pb_ = pb;
  const size_t coders = size_t(1) << (lc + lp);
  if (literalGeneration_.size() < coders) {
    literals_.resize(coders * kLzmaLiteralCoderSize);
    literalGeneration_.resize(coders, 0);
  }
}

void LzmaDecoder::resetState() {
  model_.reset();
  // If the counter wraps to 0, every stamp is cleared and the count starts again at 1. Without
  // this, a stamp left over from an earlier pass could match a reused generation and keep stale
  // probabilities.
  if (++generation_ == 0) {
    std::fill(literalGeneration_.begin(), literalGeneration_.end(), 0);
    generation_ = 1;
  }
  state_ = 0;
  rep0_ = rep1_ = rep2_ = rep3_ = 0;
  pendingLength_ = 0;
}

// context must be below 2^(lc+lp). Only contexts that are actually used pay for the reset.
LzmaProbability* LzmaDecoder::literalCoder(uint32_t context) {
  LzmaProbability* coder = literals_.data() + size_t(context) * kLzmaLiteralCoderSize;
  if (literalGeneration_[context] != generation_) {
    std::fill_n(coder, kLzmaLiteralCoderSize, kLzmaProbabilityInit);
    literalGeneration_[context] = generation_;
  }
  return coder;
}

namespace {

// Copies `count` bytes from `back` bytes behind the write position. Source and destination overlap
// when the match is longer than its distance, which repeats the last `back` bytes.
template <bool kWraps>
TOLZEB_LZMA_INLINE void copyMatch(uint8_t* bytes, size_t size, size_t& position, size_t back, size_t count) {
  size_t to = position;
  // For the ring, a distance larger than the write position wraps back from the end of the buffer.
  size_t from = to >= back ? to - back : to + size - back;
  // The fast path runs when neither span crosses the end of the ring, which is always the case for
  // a flat window.
  if (!kWraps || (from + count <= size && to + count <= size)) {
    uint8_t* out = bytes + to;
    const uint8_t* in = bytes + from;
    if (back >= count && count >= 16) {
      // Not memcpy: a source that wrapped round the ring may start just ahead of the destination.
      std::memmove(out, in, count);
    } else if (back == 1 && count >= 16) {
      // At distance 1 the match repeats one byte, so a fill gives the same result as the
      // overlapping copy.
      std::memset(out, *in, count);
    } else {
      // Copying forward one byte at a time reads bytes this same loop has just written. With back
      // 2 and count 5 over "ab", it writes "ababa".
      for (size_t i = 0; i < count; ++i) out[i] = in[i];
    }
    to += count;
    if (kWraps && to == size) to = 0;
  } else {
    // Either span wraps, so both indices are stepped and wrapped one byte at a time.
    for (size_t i = 0; i < count; ++i) {
      bytes[to] = bytes[from];
      if (++to == size) to = 0;
      if (++from == size) from = 0;
    }
  }
  position = to;
}

}  // namespace

// The local copies are written back at the end on every exit, whether it is an error, the target
// or full room. That lets the next call go on from the exact symbol or the pending match where
// this one stopped.
template <bool kWraps>
Status LzmaDecoder::decodeInto(RangeDecoder& range, LzmaWindowCursor& window, const Limits& limits,
                               bool& endMarkerSeen, bool& roomFull) {
  // Everything the loop touches per bit or per byte lives in locals, stored back when it stops.
  RangeDecoder rc = range;
  uint8_t* const bytes = window.bytes;
  const size_t size = window.size;
  size_t position = window.position;
  uint64_t total = window.total;
  const uint64_t start = window.start;
  uint32_t state = state_;
  uint32_t rep0 = rep0_, rep1 = rep1_, rep2 = rep2_, rep3 = rep3_;
  uint32_t pendingLength = pendingLength_;
  LzmaModel& model = model_;

  const uint32_t positionMask = (1u << pb_) - 1;
  const uint32_t literalPositionMask = (1u << lp_) - 1;
  const uint32_t lc = lc_;
  // Bytes are written up to here in this call: the target, or the end of the room made ready.
  const uint64_t writeEnd = std::min(limits.stopAt, window.roomEnd);
  const uint64_t stopAt = limits.stopAt;
  // The end marker's distance is taken apart before this is compared.
  const uint32_t distanceLimit = dictionarySize_ != 0 ? dictionarySize_ : UINT32_MAX;

  // Distance 0 is the byte just written, so back is distance + 1.
  const auto byteAt = [&](uint32_t distance) TOLZEB_LZMA_FORCE_INLINE -> uint8_t {
    const size_t back = size_t(distance) + 1;
    return bytes[kWraps && position < back ? position + size - back : position - back];
  };
  const auto put = [&](uint8_t byte) TOLZEB_LZMA_FORCE_INLINE {
    bytes[position] = byte;
    if (kWraps && ++position == size) position = 0;
    if (!kWraps) ++position;
    ++total;
  };
  // A reference may reach back to the last dictionary reset, and no further than the window holds.
  const auto reaches = [&](uint32_t distance) TOLZEB_LZMA_FORCE_INLINE { return distance < total - start && (!kWraps || distance < size); };
  // Lengths come in three tiers, each chosen by a bit: low and mid trees for each position state,
  // and one shared high tree. The result is the length minus 2.
  const auto decodeLength = [&](LzmaLengthCoder& coder, uint32_t positionState) TOLZEB_LZMA_FORCE_INLINE -> uint32_t {
    if (rc.decodeBit(coder.choice) == 0) return rc.decodeBitTree(coder.low[positionState], kLzmaLengthLowBits);
    if (rc.decodeBit(coder.choice2) == 0)
      return kLzmaLengthLowSymbols + rc.decodeBitTree(coder.mid[positionState], kLzmaLengthMidBits);
    return kLzmaLengthLowSymbols + kLzmaLengthMidSymbols + rc.decodeBitTree(coder.high, kLzmaLengthHighBits);
  };
  // Slots below the start slot are the distance itself. A higher slot s carries (s>>1)-1 footer
  // bits over the base (2|(s&1)) << footerBits, so slot 9 gives 3 bits over 24, which is distances
  // 24 to 31. Slots from the end model slot onward send the upper footer bits directly and the low
  // bits through the align tree.
  const auto decodeDistance = [&](uint32_t lengthMinus2) TOLZEB_LZMA_FORCE_INLINE -> uint32_t {
    const uint32_t slot = rc.decodeBitTree(model.positionSlot[lengthState(lengthMinus2)], kLzmaPositionSlotBits);
    if (slot < kLzmaStartPositionModelSlot) return slot;
    const unsigned footerBits = (slot >> 1) - 1;
    uint32_t distance = (2 | (slot & 1)) << footerBits;
    if (slot < kLzmaEndPositionModelSlot)
      return distance + rc.decodeReverseBitTree(model.specialPosition + footerTreeOffset(slot, distance), footerBits);
    distance += rc.decodeDirectBits(footerBits - kLzmaAlignBits) << kLzmaAlignBits;
    return distance + rc.decodeReverseBitTree(model.align, kLzmaAlignBits);
  };

  Status status;
  roomFull = false;
  const size_t inputCheckedBelow = rc.checkedBelow(limits.safeInputEnd);
  for (;;) {
    // One test for the common case: nothing pending, room to write, input to read.
    bool atTarget = false;
    // The slow path runs only when a match is pending, the room is used up, or the input is near
    // the checked bound.
    if (pendingLength != 0 || total >= writeEnd || rc.position() >= inputCheckedBelow) [[unlikely]] {
      if (pendingLength != 0) {
        // If the room fills before the target, roomFull asks decodeSymbols to open more room. If
        // the target itself is reached, the call ends with the match still pending.
        if (total >= writeEnd) {
          roomFull = total < stopAt;
          break;
        }
        const uint32_t copied = uint32_t(std::min<uint64_t>(pendingLength, writeEnd - total));
        copyMatch<kWraps>(bytes, size, position, size_t(rep0) + 1, copied);
        total += copied;
        pendingLength -= copied;
        continue;
      }
      // When the end marker is allowed, one more symbol is decoded at the target. It must be the
      // end marker.
      atTarget = total >= stopAt;
      if (atTarget && (!limits.endMarkerAllowed || rc.overran())) break;
      if (!atTarget && total >= writeEnd) {
        roomFull = true;
        break;
      }
      // This breaks at a symbol boundary, with the state intact, so decoding can resume once more
      // input has been buffered.
      if (rc.position() > limits.safeInputEnd) break;
      if (rc.overran()) {
        status = corrupt(L"LZMA: stream ended in the middle of a symbol");
        break;
      }
    }
    // Past the target only an end marker may follow; a symbol that would add bytes means the
    // stream goes on beyond the cap, unless the input ran out inside it (no end marker then).
    const auto beyondTarget = [](bool overran) -> Status {
      if (overran) return Status();
      return Failure{StatusCode::resource_limit, kDecompressedLimitMessage};
    };

    // Position state and literal position count bytes from the last dictionary reset, not from the
    // window's start.
    const uint32_t windowLength = uint32_t(total - start);
    const uint32_t positionState = windowLength & positionMask;

    if (rc.decodeBit(model.isMatch[state][positionState]) == 0) {
      const uint32_t previous = total != start ? byteAt(0) : 0;
      // With lc 3 and lp 0, a previous byte of 0xC5 gives context 0xC5 >> 5, which is 6.
      const uint32_t context = (previous >> (8 - lc)) + ((windowLength & literalPositionMask) << lc);
      LzmaProbability* coder = literalCoder(context);
      uint32_t symbol = 1;
      if (state >= kLzmaFirstMatchState) {
        if (!reaches(rep0)) {
          status = corrupt(L"LZMA: matched literal reaches before the window");
          break;
        }
        // Follow the match byte's bits while they agree (offset 0x100), then the plain tree
        // (offset 0), without a branch on the agreement.
        uint32_t matchByte = byteAt(rep0);
        uint32_t offset = 0x100;
        do {
          matchByte <<= 1;
          const uint32_t matchBit = matchByte & offset;
          const uint32_t bit = rc.decodeBitWithoutBranch(coder[offset + matchBit + symbol]);
          symbol = symbol << 1 | bit;
          offset &= bit != 0 ? matchBit : ~matchBit;
        } while (symbol < 0x100);
      } else {
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) symbol = symbol << 1 | rc.decodeBitWithoutBranch(coder[symbol]);
      }
      // The symbol was decoded only to check what follows the target. Its byte is never written.
      if (atTarget) {
        status = beyondTarget(rc.overran());
        break;
      }
      put(uint8_t(symbol));
      state = stateAfterLiteral(state);
      continue;
    }

    uint32_t lengthMinus2;
    if (rc.decodeBit(model.isRep[state]) != 0) {
      if (total == start) {
        status = corrupt(L"LZMA: repeat match with nothing behind it");
        break;
      }
      if (rc.decodeBit(model.isRepG0[state]) == 0) {
        // A short repeat is one byte at rep0 and has no length to decode.
        if (rc.decodeBit(model.isRep0Long[state][positionState]) == 0) {
          state = stateAfterShortRepeat(state);
          if (!reaches(rep0)) {
            status = corrupt(L"LZMA: short repeat reaches before the window");
            break;
          }
          if (atTarget) {
            status = beyondTarget(rc.overran());
            break;
          }
          put(byteAt(rep0));
          continue;
        }
      } else {
        // The chosen distance moves to rep0, and the ones it passed move down a place. A rep3
        // pick, for example, gives rep3 ← rep2 ← rep1 ← rep0 ← old rep3.
        uint32_t distance;
        if (rc.decodeBit(model.isRepG1[state]) == 0) {
          distance = rep1;
        } else {
          if (rc.decodeBit(model.isRepG2[state]) == 0) {
            distance = rep2;
          } else {
            distance = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = distance;
      }
      lengthMinus2 = decodeLength(model.repeatLength, positionState);
      state = stateAfterRepeat(state);
    } else {
      // A new match pushes rep3 out before its distance becomes rep0.
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      lengthMinus2 = decodeLength(model.matchLength, positionState);
      state = stateAfterMatch(state);
      rep0 = decodeDistance(lengthMinus2);
      if (rep0 == kLzmaEndMarkerDistance) {
        if (!limits.endMarkerAllowed) {
          status = corrupt(L"LZMA: end marker in a stream with a declared length");
          break;
        }
        endMarkerSeen = true;
        break;
      }
      // The end marker was ruled out above, so a decoded UINT32_MAX can be rejected here when no
      // dictionary size was given.
      if (rep0 >= distanceLimit) {
        status = corrupt(L"LZMA: match distance is outside the declared dictionary (rep0=" + decimal(rep0) +
                         L" dict=" + decimal(dictionarySize_) + L" at=" + decimal(total) + L")");
        break;
      }
    }

    if (!reaches(rep0)) {
      status = corrupt(L"LZMA: match reaches before the start of the window");
      break;
    }
    const uint32_t length = lengthMinus2 + kLzmaMinMatchLength;
    if (atTarget) {
      status = beyondTarget(rc.overran());
      break;
    }
    // The cap is checked before the declared end, so a match past both reports the output limit
    // rather than corruption.
    if (total + length > limits.cap) {
      status = Failure{StatusCode::resource_limit, kDecompressedLimitMessage};
      break;
    }
    if (total + length > limits.end) {
      status = corrupt(L"LZMA: match runs past the declared length");
      break;
    }
    // A match longer than the remaining room is cut at writeEnd, and pendingLength carries the
    // rest into the next pass or call.
    const uint32_t copied = uint32_t(std::min<uint64_t>(length, writeEnd - total));
    copyMatch<kWraps>(bytes, size, position, size_t(rep0) + 1, copied);
    total += copied;
    pendingLength = length - copied;
  }

  range = rc;
  window.position = position;
  window.total = total;
  state_ = state;
  rep0_ = rep0;
  rep1_ = rep1;
  rep2_ = rep2;
  rep3_ = rep3;
  pendingLength_ = pendingLength;
  return status;
}

template <class Window>
Status LzmaDecoder::decodeSymbols(RangeDecoder& range, Window& window, const Limits& limits, bool& endMarkerSeen) {
  for (;;) {
    // The room asked for is the number of bytes still missing up to stopAt, clamped at zero once
    // the total has passed it.
    LzmaWindowCursor cursor = window.open(limits.stopAt - std::min(limits.stopAt, window.total()));
    bool roomFull = false;
    const Status status = decodeInto<Window::kWraps>(range, cursor, limits, endMarkerSeen, roomFull);
    window.close(cursor);
    // Only a full room with no error loops. Any other stop, such as the target, an end marker, an
    // input bound or an error, goes back to the caller.
    if (!status.ok() || !roomFull) return status;
  }
}

Status LzmaDecoder::decode(RangeDecoder& range, LzmaFlatWindow& window, const Limits& limits, bool& endMarkerSeen) {
  return decodeSymbols(range, window, limits, endMarkerSeen);
}

Status LzmaDecoder::decode(RangeDecoder& range, LzmaRingWindow& window, const Limits& limits, bool& endMarkerSeen) {
  return decodeSymbols(range, window, limits, endMarkerSeen);
}

// The byte is (pb × 5 + lp) × 9 + lc. 0x5D is 93, which gives lc 93 % 9 = 3, lp 10 % 5 = 0 and pb
// 93 / 45 = 2.
Result<LzmaProperties> parseLzmaProperties(uint8_t propertiesByte, uint32_t dictionarySize) {
  if (propertiesByte >= kLzmaPropertiesByteLimit) return corrupt(L"LZMA: properties byte is out of range");
  LzmaProperties properties;
  properties.lc = propertiesByte % 9;
  properties.lp = (propertiesByte / 9) % 5;
  properties.pb = propertiesByte / 45;
  properties.dictionarySize = dictionarySize;
  return properties;
}

Result<Bytes> lzmaDecode(const uint8_t* data, size_t size, const LzmaProperties& properties, uint64_t declaredSize,
                         uint64_t cap) {
  if (data == nullptr && size != 0) return Failure{StatusCode::invalid_argument, L"lzmaDecode: null input"};
  if (cap == 0) return Failure{StatusCode::invalid_argument, L"lzmaDecode: output cap must not be zero"};
  // Properties come from parseLzmaProperties; anything else would index past the model.
  if (properties.lc > 8 || properties.lp > 4 || properties.pb > 4)
    return Failure{StatusCode::invalid_argument, L"lzmaDecode: properties are out of range"};
  // The range coder's first byte must be 0.
  if (size < kLzmaRangeHeaderSize || data[0] != 0)
    return corrupt(L"LZMA: stream does not begin with a valid range coder header");

  LzmaDecoder decoder(properties.dictionarySize);
  decoder.setProperties(properties.lc, properties.lp, properties.pb);
  decoder.resetState();
  RangeDecoder range(data, size);
  Bytes output;
  LzmaFlatWindow window(output);
  bool endMarkerSeen = false;

  // With a declared size, stopAt and end are both that size and no end marker is accepted, so the
  // output is exactly declaredSize bytes.
  if (declaredSize != kLzmaUnknownSize) {
    if (declaredSize > cap)
      return Failure{StatusCode::resource_limit, L"LZMA: declared size exceeds the limit for this operation"};
    output.reserve(size_t(std::min({declaredSize, kMaxReserve, uint64_t(size) * kLzmaReservePerInputByte})));
    TOLZEB_TRY(decoder.decode(range, window, {declaredSize, declaredSize, cap, false}, endMarkerSeen));
    return output;
  }

  // With no declared size, decoding runs to the cap. At the cap one more symbol is read: an end
  // marker finishes, and any other symbol reports the output limit.
  TOLZEB_TRY(decoder.decode(range, window, {cap, cap, cap, true}, endMarkerSeen));
  if (!endMarkerSeen) return corrupt(L"LZMA: stream has neither a declared length nor an end marker");
  return output;
}

}  // namespace tolzeb
