#include <algorithm>
#include <bit>

#include "codecs/lzma/lzma_encoder.h"

namespace tolzeb {

namespace {

constexpr uint32_t kMinDictionarySize = 4096;
// A run of searches starts at most one byte on and reads its longest match beyond its last position.
static_assert(1 + kLzmaLongestFindRun + kLzmaMaxMatchLength + 64 <= kLzmaLookAhead);
// The run searched after a match: the position and the two after it, which a literal or two make
// the next symbols'.
constexpr uint32_t kShortestFindRun = 3;
// Searches are handed to other threads where this share of the latest positions were literals.
constexpr uint32_t kLiteralShareOne = 1u << 16;
constexpr uint32_t kSearchAheadShare = kLiteralShareOne / 16 * 15;
static_assert(1 + LzmaSearchAhead::kMostAhead + kLzmaMaxMatchLength + 64 <= kLzmaLookAhead);

// Slot of a distance minus 1: the values below 4 are their own slot, then two slots per power of two.
uint32_t positionSlot(uint32_t distanceMinus1) {
  if (distanceMinus1 < kLzmaStartPositionModelSlot) return distanceMinus1;
  const uint32_t topBit = uint32_t(std::bit_width(distanceMinus1)) - 1;
  return topBit * 2 + ((distanceMinus1 >> (topBit - 1)) & 1);
}

}  // namespace

LzmaSearchLimits lzmaSearchLimits(int32_t level) {
  if (level <= 1) return {8, 16, 1u << 20};
  if (level <= 3) return {24, 32, 8u << 20};
  if (level <= 5) return {48, 48, 8u << 20};
  if (level <= 7) return {96, 64, 64u << 20};
  return {256, 128, 64u << 20};
}

uint32_t lzmaDictionarySizeFor(int32_t level, uint64_t inputSize, uint32_t largestDictionary) {
  uint32_t dictionary = lzmaSearchLimits(level).maxDictionarySize;
  while ((dictionary > inputSize || dictionary > largestDictionary) && dictionary > kMinDictionarySize)
    dictionary >>= 1;
  return std::max(dictionary, kMinDictionarySize);
}

void LzmaLengthEncoder::encode(RangeEncoder& range, LzmaLengthCoder& coder, uint32_t lengthMinus2,
                               uint32_t positionState) {
  if (lengthMinus2 < kLzmaLengthLowSymbols) {
    range.encodeBit(coder.choice, 0);
    range.encodeBitTree(coder.low[positionState], kLzmaLengthLowBits, lengthMinus2);
    return;
  }
  range.encodeBit(coder.choice, 1);
  lengthMinus2 -= kLzmaLengthLowSymbols;
  if (lengthMinus2 < kLzmaLengthMidSymbols) {
    range.encodeBit(coder.choice2, 0);
    range.encodeBitTree(coder.mid[positionState], kLzmaLengthMidBits, lengthMinus2);
    return;
  }
  range.encodeBit(coder.choice2, 1);
  range.encodeBitTree(coder.high, kLzmaLengthHighBits, lengthMinus2 - kLzmaLengthMidSymbols);
}

LzmaEncoder::LzmaEncoder(LzmaEncoderInput& input, const LzmaProperties& properties, int32_t level, uint64_t tableLimit,
                         uint32_t searchThreads)
    : input_(input),
      data_(input.data()),
      size_(input.end()),
      properties_(properties),
      chainDepth_(lzmaSearchLimits(level).chainDepth),
      niceLength_(lzmaSearchLimits(level).niceLength),
      matchFinder_(properties.dictionarySize, input.size(), tableLimit) {
  matchFinder_.setWindow(data_, size_);
  if (searchThreads != 0) {
    ahead_.emplace(matchFinder_, std::min(searchThreads, kLzma2MostSearchThreads), chainDepth_, niceLength_);
    if (!ahead_->running()) ahead_.reset();
  }
  resetState();
}

void LzmaEncoder::resetState() {
  model_.reset();
  std::fill_n(literals_, kLzmaLiteralCoderSize << (properties_.lc + properties_.lp), kLzmaProbabilityInit);
  state_ = 0;
  std::fill_n(reps_, 4, 0);
}

uint32_t LzmaEncoder::longestRepeat(uint32_t remaining, uint32_t& index) const {
  const uint32_t maxLength = uint32_t(std::min<size_t>(kLzmaMaxMatchLength, size_ - position_));
  const uint8_t* p = data_ + position_;
  uint32_t best = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t distance = reps_[i] + 1;
    if (distance > position_) continue;
    const uint8_t* earlier = p - distance;
    // Below two bytes a repeat is never taken, so most distances are settled by their first two
    // (the caller asks only with two or more bytes left).
    if (earlier[0] != p[0] || earlier[1] != p[1]) continue;
    const uint32_t length = std::min(lzmaCommonLength(earlier, p, maxLength), remaining);
    if (length > best) {
      best = length;
      index = i;
    }
  }
  return best;
}

void LzmaEncoder::encodeLiteral(RangeEncoder& range) {
  const uint32_t positionState = position_ & ((1u << properties_.pb) - 1);
  range.encodeBit(model_.isMatch[state_][positionState], 0);
  const uint32_t previous = position_ > 0 ? data_[position_ - 1] : 0;
  const uint32_t context =
      (previous >> (8 - properties_.lc)) + ((position_ & ((1u << properties_.lp) - 1)) << properties_.lc);
  LzmaProbability* coder = literals_ + context * kLzmaLiteralCoderSize;
  const uint32_t byte = data_[position_];
  if (state_ >= kLzmaFirstMatchState)
    range.encodeMatchedLiteral(coder, byte, data_[position_ - reps_[0] - 1]);
  else
    range.encodeLiteral(coder, byte);
  state_ = stateAfterLiteral(state_);
}

void LzmaEncoder::encodeMatch(RangeEncoder& range, uint32_t length, uint32_t distance) {
  const uint32_t positionState = position_ & ((1u << properties_.pb) - 1);
  range.encodeBit(model_.isMatch[state_][positionState], 1);
  range.encodeBit(model_.isRep[state_], 0);
  const uint32_t lengthMinus2 = length - kLzmaMinMatchLength;
  LzmaLengthEncoder::encode(range, model_.matchLength, lengthMinus2, positionState);

  const uint32_t distanceMinus1 = distance - 1;
  const uint32_t slot = positionSlot(distanceMinus1);
  range.encodeBitTree(model_.positionSlot[lengthState(lengthMinus2)], kLzmaPositionSlotBits, slot);
  if (slot >= kLzmaStartPositionModelSlot) {
    const unsigned footerBits = (slot >> 1) - 1;
    const uint32_t base = (2 | (slot & 1)) << footerBits;
    const uint32_t footer = distanceMinus1 - base;
    if (slot < kLzmaEndPositionModelSlot) {
      range.encodeReverseBitTree(model_.specialPosition + footerTreeOffset(slot, base), footerBits, footer);
    } else {
      range.encodeDirectBits(footer >> kLzmaAlignBits, footerBits - kLzmaAlignBits);
      range.encodeReverseBitTree(model_.align, kLzmaAlignBits, footer & ((1u << kLzmaAlignBits) - 1));
    }
  }
  reps_[3] = reps_[2];
  reps_[2] = reps_[1];
  reps_[1] = reps_[0];
  reps_[0] = distanceMinus1;
  state_ = stateAfterMatch(state_);
}

void LzmaEncoder::encodeRepeat(RangeEncoder& range, uint32_t length, uint32_t index) {
  const uint32_t positionState = position_ & ((1u << properties_.pb) - 1);
  range.encodeBit(model_.isMatch[state_][positionState], 1);
  range.encodeBit(model_.isRep[state_], 1);
  if (index == 0) {
    range.encodeBit(model_.isRepG0[state_], 0);
    range.encodeBit(model_.isRep0Long[state_][positionState], 1);
  } else {
    range.encodeBit(model_.isRepG0[state_], 1);
    if (index == 1) {
      range.encodeBit(model_.isRepG1[state_], 0);
    } else {
      range.encodeBit(model_.isRepG1[state_], 1);
      range.encodeBit(model_.isRepG2[state_], index - 2);
    }
    const uint32_t chosen = reps_[index];
    for (uint32_t i = index; i > 0; --i) reps_[i] = reps_[i - 1];
    reps_[0] = chosen;
  }
  LzmaLengthEncoder::encode(range, model_.repeatLength, length - kLzmaMinMatchLength, positionState);
  state_ = stateAfterRepeat(state_);
}

void LzmaEncoder::insertUpTo(uint32_t end) {
  matchFinder_.insertUpTo(end);
}

LzmaFound LzmaEncoder::found(uint32_t at) {
  if (at - runFirst_ < runCount_) return run_[at - runFirst_];
  if (ahead_) {
    LzmaFound answer;
    if (literalShare_ >= kSearchAheadShare) {
      searchAhead(at);
      if (ahead_->answer(at, answer)) return answer;
    } else if (at >= ahead_->aheadFirst() && at < ahead_->aheadEnd()) {
      if (ahead_->answer(at, answer)) return answer;
    } else if (ahead_->aheadFirst() != ahead_->aheadEnd()) {
      // A stretch left behind may still be searched, and the insertions must not run on too far
      // from its searches: they would reuse the ring slots those read.
      ahead_->drop();
    }
  }
  // Searched together, the positions after this one cost little more, and where literals follow
  // one another the next symbols start at them. After a match, the next symbol is as likely to be
  // another match, whose length leaves the searches past this one unused.
  runFirst_ = at;
  runCount_ = std::clamp(literalsInARow_, kShortestFindRun, kLzmaLongestFindRun);
  insertUpTo(at + runCount_);
  matchFinder_.findRun(at, runCount_, chainDepth_, niceLength_, run_);
  return run_[0];
}

void LzmaEncoder::searchAhead(uint32_t at) {
  if (at < ahead_->aheadFirst() || at >= ahead_->aheadEnd()) ahead_->drop();
  for (;;) {
    const uint32_t first = ahead_->aheadFirst() == ahead_->aheadEnd() ? at : ahead_->aheadEnd();
    const uint32_t end = first + LzmaSearchAhead::kTaskPositions;
    if (end - at > LzmaSearchAhead::kMostAhead) return;
    ahead_->awaitLead(end);
    insertUpTo(end);
    ahead_->submit(first);
  }
}

void LzmaEncoder::noteCovered(uint32_t covered) {
  literalsInARow_ = covered == 1 ? literalsInARow_ + 1 : 0;
  if (covered == 1)
    literalShare_ += (kLiteralShareOne - literalShare_) >> 8;
  else
    literalShare_ -= covered >= 256 ? literalShare_ : literalShare_ * covered >> 8;
}

// The match length at the next byte, which, when longer, is worth a literal here. The search sees
// the tables as they are before this position enters them.
uint32_t LzmaEncoder::lookAheadLength(size_t chunkEnd) {
  const uint32_t next = position_ + 1;
  if (next == chunkEnd) return 0;
  insertUpTo(next + 1);
  const LzmaFound answer = matchFinder_.sharesHeadsWithPrevious(next)
                               ? matchFinder_.findWithoutPrevious(next, chainDepth_, niceLength_)
                               : found(next);
  return std::min(answer.length, uint32_t(chunkEnd - next));
}

void LzmaEncoder::setWatch(const Lzma2EncodeWatch* watch) {
  watch_ = watch;
  nextWatch_ = watch != nullptr && *watch ? position_ + kLzma2WatchInterval : SIZE_MAX;
}

Status LzmaEncoder::loadAhead() {
  // The window may move, and the searches under way read it.
  if (ahead_) ahead_->drop();
  TOLZEB_ASSIGN_OR_RETURN(const uint32_t shift, input_.load(position_));
  if (shift != 0) {
    position_ -= shift;
    runCount_ = 0;
    if (nextWatch_ != SIZE_MAX) nextWatch_ -= shift;
    matchFinder_.rebase(shift);
  }
  data_ = input_.data();
  size_ = input_.end();
  matchFinder_.setWindow(data_, size_);
  loadAt_ = input_.loaded() >= size_ ? SIZE_MAX : input_.loaded() - kLzmaLookAhead;
  return Status();
}

Result<size_t> LzmaEncoder::encodeChunk(Bytes& output, uint64_t chunkEnd, size_t packedLimit) {
  RangeEncoder range(output);
  const uint64_t chunkStart = position();
  size_t windowChunkEnd = size_t(chunkEnd - input_.windowStart());
  while (position_ < windowChunkEnd) {
    if (output.size() >= packedLimit) break;
    if (position_ >= loadAt_) {
      TOLZEB_TRY(loadAhead());
      windowChunkEnd = size_t(chunkEnd - input_.windowStart());
    }
    if (position_ >= nextWatch_) {
      nextWatch_ = position_ + kLzma2WatchInterval;
      if (!(*watch_)(position())) {
        stopped_ = true;
        break;
      }
    }
    const uint32_t remaining = uint32_t(windowChunkEnd - position_);

    uint32_t repLength = 0, repIndex = 0;
    if (remaining >= 2) repLength = longestRepeat(remaining, repIndex);
    uint32_t mainLength = 0, mainDistance = 0;
    if (remaining >= kLzmaShortestFind) {
      const LzmaFound main = found(position_);
      mainLength = std::min(main.length, remaining);
      mainDistance = main.distance;
      if (mainLength < kLzmaShortestFind) mainLength = 0;
    }

    uint32_t covered;
    if (repLength >= 2 && repLength + 1 >= mainLength) {
      encodeRepeat(range, repLength, repIndex);
      covered = repLength;
    } else if (mainLength >= kLzmaShortestFind &&
               (mainLength >= niceLength_ || lookAheadLength(windowChunkEnd) <= mainLength)) {
      encodeMatch(range, mainLength, mainDistance);
      covered = mainLength;
    } else if (repLength >= 2) {
      encodeRepeat(range, repLength, repIndex);
      covered = repLength;
    } else {
      encodeLiteral(range);
      covered = 1;
    }
    noteCovered(covered);
    position_ += covered;
  }
  range.flush();
  return size_t(position() - chunkStart);
}

}  // namespace tolzeb
