// The LZMA symbol encoder behind lzma2Encode: greedy parse with one step of look-ahead over a
// hash-chain match finder, coding into one LZMA2 chunk at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "codecs/lzma/lzma.h"
#include "codecs/lzma/lzma_encoder_input.h"
#include "codecs/lzma/lzma_match_finder.h"
#include "codecs/lzma/lzma_model.h"
#include "codecs/lzma/lzma_search_ahead.h"
#include "codecs/lzma/range_encoder.h"
#include "engine/core/bytes.h"

namespace tolzeb {

struct LzmaSearchLimits {
  uint32_t chainDepth;
  uint32_t niceLength;
  uint32_t maxDictionarySize;
};

// Search depth, nice length and largest dictionary of a compression level.
LzmaSearchLimits lzmaSearchLimits(int32_t level);

// The level's largest dictionary, halved while above the input size or `largestDictionary`, never
// below 4 KiB.
uint32_t lzmaDictionarySizeFor(int32_t level, uint64_t inputSize, uint32_t largestDictionary = UINT32_MAX);

// The LZMA2 stream of the whole input, handed to `write` a chunk at a time; returns its length.
// lzma2Encode and lzma2EncodeStream are this with the input held whole or streamed. The match
// finder's tables stay within `tableLimit` where they can; `searchThreads` more threads may search
// ahead where the data leaves little to find (at most kLzma2MostSearchThreads; the stream is the same).
// The dictionary is the level's, no larger than `largestDictionary`; a streamed input's window was
// made for the same one.
Result<uint64_t> lzma2EncodeInput(LzmaEncoderInput& input, int32_t level, const Lzma2Write& write,
                                  const Lzma2EncodeWatch& watch, uint64_t tableLimit = UINT64_MAX,
                                  uint32_t searchThreads = 0, uint32_t largestDictionary = UINT32_MAX);

class LzmaLengthEncoder {
 public:
  // Codes `lengthMinus2` (0 to 271) under the position state.
  static void encode(RangeEncoder& range, LzmaLengthCoder& coder, uint32_t lengthMinus2, uint32_t positionState);
};

class LzmaEncoder {
 public:
  // lc and lp of `properties` must be 3 and 0 or smaller; pb at most 4. The input outlives the
  // encoder. The match finder's tables stay within `tableLimit` where they can; `searchThreads`
  // threads may search ahead.
  LzmaEncoder(LzmaEncoderInput& input, const LzmaProperties& properties, int32_t level,
              uint64_t tableLimit = UINT64_MAX, uint32_t searchThreads = 0);

  // Fresh probabilities, state 0 and recent distances 0; the match finder keeps its tables.
  void resetState();

  // Where the next symbol starts, as an offset into the input.
  uint64_t position() const { return input_.windowStart() + position_; }

  // Codes symbols from the current position until the input offset `chunkEnd`, or until `output`
  // holds `packedLimit` bytes, and flushes the range coder. Returns the number of input bytes
  // covered. The input is loaded as the coding goes; a failure to load it is returned.
  Result<size_t> encodeChunk(Bytes& output, uint64_t chunkEnd, size_t packedLimit);

  // Asked from inside encodeChunk every kLzma2WatchInterval bytes of input (a chunk can take
  // seconds); once it answers false, encodeChunk returns at once and stopped() is true. The
  // watch must outlive the encoder.
  void setWatch(const Lzma2EncodeWatch* watch);
  bool stopped() const { return stopped_; }

 private:
  // The longest match at a recent distance, when it is 2 bytes or more (else 0), with its index.
  uint32_t longestRepeat(uint32_t remaining, uint32_t& index) const;
  uint32_t lookAheadLength(size_t chunkEnd);
  // The match finder's answer at `at`, the position or the one after it, as the tables gave it
  // when they held the positions before `at`.
  LzmaFound found(uint32_t at);
  // Inserts positions into the match finder up to `end`, exclusive: insertions run ahead of the
  // searches, which never see a position at or after their own.
  void insertUpTo(uint32_t end);
  // Keeps the searches handed to other threads a stretch ahead of `at`, which they cover.
  void searchAhead(uint32_t at);
  // Notes the symbol just coded, which covered `covered` positions, for the choice of searches.
  void noteCovered(uint32_t covered);
  void encodeLiteral(RangeEncoder& range);
  void encodeMatch(RangeEncoder& range, uint32_t length, uint32_t distance);
  void encodeRepeat(RangeEncoder& range, uint32_t length, uint32_t index);
  // Loads the input past the current position, following the window when it moves.
  Status loadAhead();

  LzmaEncoderInput& input_;
  // The window: positions below are offsets from data_, which lies `input_.windowStart()` bytes
  // into the input; the input ends at size_.
  const uint8_t* data_;
  size_t size_;
  LzmaProperties properties_;
  uint32_t chainDepth_;
  uint32_t niceLength_;
  LzmaMatchFinder matchFinder_;
  // Searches on other threads, when there are any: taken up where nearly every position is coded
  // as a literal, so that nearly every position searched ahead is one the parse asks about.
  std::optional<LzmaSearchAhead> ahead_;
  // The stream has one dictionary reset, at its start: every window position is past it.
  uint32_t position_ = 0;
  // From this position on, a symbol may read past what is loaded.
  size_t loadAt_ = 0;
  LzmaModel model_{};
  LzmaProbability literals_[kLzmaLiteralCoderSize << 3];
  uint32_t state_ = 0;
  uint32_t reps_[4] = {0, 0, 0, 0};  // distance minus 1
  const Lzma2EncodeWatch* watch_ = nullptr;
  size_t nextWatch_ = SIZE_MAX;  // a window position
  bool stopped_ = false;
  // Searches made ahead: the match finder's answers at `runCount_` positions from `runFirst_` on.
  uint32_t runFirst_ = 0;
  uint32_t runCount_ = 0;
  LzmaFound run_[kLzmaLongestFindRun];
  // Literals coded since the last match: the longer the stretch, the longer the next run.
  uint32_t literalsInARow_ = 0;
  // The share of the latest positions coded as literals, out of 2^16, each position's weight
  // decaying by 1/256 with every later one.
  uint32_t literalShare_ = 0;
};

}  // namespace tolzeb
