#include "codecs/lzma/lzma_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/lzma/lzma_format.h"
#include "codecs/match_hash.h"
#include "engine/core/bytes.h"

namespace tolzeb {

namespace {

constexpr uint32_t kEmpty = 0xFFFFFFFF;
constexpr unsigned kThreeByteHashBits = 16;
constexpr unsigned kFourByteHashBits = 20;
// Short matches far back cost more to code than the literals they replace.
constexpr uint32_t kMaxDistanceOfLength3 = 0x4000;
constexpr uint32_t kMaxDistanceOfLength4 = 0x100000;

uint32_t hashProduct(const uint8_t* p) { return readU32le(p) * kHashMultiplier; }
uint32_t fourByteHashOfProduct(uint32_t product) { return product >> (32 - kFourByteHashBits); }
// Of the first three of the four bytes in `word`.
uint32_t threeByteHashOfWord(uint32_t word) { return ((word & 0xFFFFFF) * kHashMultiplier) >> (32 - kThreeByteHashBits); }
uint32_t threeByteHash(const uint8_t* p) { return threeByteHashOfWord(readU32le(p)); }

// The nearby part of the chain, where a length-3 match may still be taken.
constexpr uint32_t kNearReach = kMaxDistanceOfLength3;
// The near links and what insertions keep for their searches, for the positions searches may
// still start from and those their near walks visit: rings indexed by position, powers of two of
// at most 64 KiB so that a slide of the window keeps every slot where it was.
constexpr uint32_t kNearRing = 64u << 10;
constexpr uint32_t kRecentRing = 64u << 10;
static_assert(kNearReach + kLzmaInsertLead + kLzmaLongestFindRun <= kNearRing);
static_assert(kLzmaInsertLead + kLzmaLongestFindRun <= kRecentRing);
// The fine hash adds up to this many bits, one per doubling of the chain's reach beyond 1 MiB,
// so that a fine chain holds a few positions of incompressible data per dictionary.
constexpr unsigned kMaxExtraHashBits = 4;
// A step's rank gap is stored up to this value: a longer one leaves no rank within the depth.
constexpr uint32_t kLongestStoredGap = kLzmaDeepestChain;
constexpr unsigned kExtraHashBitsFrom = 20;
// The bits of the fine hash given up at most where a memory limit cannot be kept anyway.
constexpr unsigned kMostBitsGivenUp = 2;

// Every position is inserted once, in order, ahead of its search: loading the head slots of the
// position this far ahead hides most of their cache misses behind the work in between.
constexpr uint32_t kPrefetchDistance = 32;

bool lengthAllowedAt(uint32_t length, uint32_t distance) {
  if (length == 3) return distance < kMaxDistanceOfLength3;
  if (length == 4) return distance < kMaxDistanceOfLength4;
  return true;
}

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Steps along a fine chain are shorter than a dictionary, or than the whole input when that is
// shorter: they fit this many positions.
size_t longestStep(uint64_t size, uint32_t dictionarySize) {
  return size_t(std::min<uint64_t>(dictionarySize, std::bit_ceil(std::max<uint64_t>(size, 1))));
}

// The fine links hold the positions a search may reach and the insertions' lead beyond them.
size_t fineRingSize(uint64_t size, uint32_t dictionarySize) {
  return size_t(std::min<uint64_t>(longestStep(size, dictionarySize) + kLzmaInsertLead + kLzmaLongestFindRun,
                                   std::max<uint64_t>(size, 1)));
}

unsigned extraHashBitsFor(size_t stepLimit) {
  const unsigned bits = unsigned(std::bit_width(stepLimit)) - 1;
  return bits <= kExtraHashBitsFrom ? 0 : std::min(bits - kExtraHashBitsFrom, kMaxExtraHashBits);
}

// Takes `candidate` when it beats `best`; true when the walk can stop. Inlined: the far walk calls
// it on nearly every step.
[[gnu::always_inline]] inline bool takeIfLonger(const uint8_t* data, uint32_t candidate, uint32_t position,
                                                uint32_t niceLength, uint32_t maxLength, uint32_t& best,
                                                uint32_t& distance) {
  if (data[candidate + best] != data[position + best]) return false;
  const uint32_t length = lzmaCommonLength(data + candidate, data + position, maxLength);
  if (length <= best || !lengthAllowedAt(length, position - candidate)) return false;
  best = length;
  distance = position - candidate;
  return best >= niceLength || best == maxLength;
}

uint64_t tableBytes(size_t ring, unsigned extraHashBits, size_t fineHeadBytes, size_t fineLinkBytes,
                    size_t recentBytes) {
  return (uint64_t(1) << kThreeByteHashBits) * sizeof(uint32_t) + kNearRing * sizeof(uint32_t) +
         kRecentRing * recentBytes + (uint64_t(1) << kFourByteHashBits) * 2 * sizeof(uint32_t) +
         (uint64_t(1) << (kFourByteHashBits + extraHashBits)) * fineHeadBytes + ring * fineLinkBytes;
}

}  // namespace

unsigned LzmaMatchFinder::extraHashBits(uint64_t inputSize, uint32_t dictionarySize, uint64_t memoryLimit) {
  const size_t ring = fineRingSize(inputSize, dictionarySize);
  const auto bytesWith = [&](unsigned bits) {
    return tableBytes(ring, bits, sizeof(FineHead), sizeof(FineLink), sizeof(Recent));
  };
  const unsigned full = extraHashBitsFor(longestStep(inputSize, dictionarySize));
  // Where even no extra bit leaves the tables over the limit (the links and the four-byte heads
  // alone pass it), the limit is passed however short the hash: a chain of each fine hash then
  // holds 16 times the positions of the full hash's at most, which far searches walk one step each.
  if (bytesWith(0) > memoryLimit) return full > kMostBitsGivenUp ? full - kMostBitsGivenUp : 0;
  unsigned bits = full;
  while (bits > 0 && bytesWith(bits) > memoryLimit) --bits;
  return bits;
}

uint64_t LzmaMatchFinder::memoryFor(uint64_t inputSize, uint32_t dictionarySize, uint64_t memoryLimit) {
  return tableBytes(fineRingSize(inputSize, dictionarySize), extraHashBits(inputSize, dictionarySize, memoryLimit),
                    sizeof(FineHead), sizeof(FineLink), sizeof(Recent));
}

LzmaMatchFinder::LzmaMatchFinder(uint32_t dictionarySize, uint64_t inputSize, uint64_t memoryLimit)
    : dictionarySize_(dictionarySize),
      threeByteHeads_(size_t(1) << kThreeByteHashBits, kEmpty),
      fourByteSlots_(size_t(1) << kFourByteHashBits, FourByteSlot{kEmpty, 0}),
      nearLinks_(kNearRing, kEmpty),
      recent_(kRecentRing),
      fineLinks_(fineRingSize(inputSize, dictionarySize), FineLink{0, 0}),
      linkReciprocal_(UINT64_MAX / fineLinks_.size() + 1) {
  fineHashBits_ = kFourByteHashBits + extraHashBits(inputSize, dictionarySize, memoryLimit);
  // A stored step is shorter than the longest step: it fits that many index bits.
  const size_t stepLimit = longestStep(inputSize, dictionarySize);
  checkBits_ = std::min(32u - (unsigned(std::bit_width(stepLimit)) - 1), 31u);
  checkMask_ = (uint32_t(1) << checkBits_) - 1;
  // The fine hash is the top bits of an odd multiple of the four bytes, and the low bits of the
  // multiple follow from the low bits of the bytes: together they give all 32 bits, or not.
  checkIsExact_ = fineHashBits_ + checkBits_ >= 32;
  fineHeads_.assign(size_t(1) << fineHashBits_, FineHead{kEmpty, 0});
}

void LzmaMatchFinder::rebase(uint32_t shift) {
  const auto moved = [shift](uint32_t position) { return position < shift ? kEmpty : position - shift; };
  for (uint32_t& head : threeByteHeads_)
    if (head != kEmpty) head = moved(head);
  for (FourByteSlot& slot : fourByteSlots_)
    if (slot.head != kEmpty) slot.head = moved(slot.head);
  for (uint32_t& link : nearLinks_)
    if (link != kEmpty) link = moved(link);
  for (Recent& kept : recent_) {
    if (kept.threeByteHead != kEmpty) kept.threeByteHead = moved(kept.threeByteHead);
    if (kept.fineHead != kEmpty) kept.fineHead = moved(kept.fineHead);
  }
  for (FineHead& head : fineHeads_)
    if (head.position != kEmpty) head.position = moved(head.position);
  linkPhase_ = uint32_t((uint64_t(linkPhase_) + shift) % fineLinks_.size());
  nextInsert_ -= shift;
}

// Inlined on purpose: a call of its own would be judged free of effects (it only reads) and
// dropped by the optimizer.
[[gnu::always_inline]] inline void LzmaMatchFinder::prefetchSlots(uint32_t position) const {
  if (size_t(position) + 4 > end_) return;
  const uint8_t* p = data_ + position;
  const uint32_t word = readU32le(p);
  const uint32_t product = word * kHashMultiplier;
  __builtin_prefetch(&fourByteSlots_[fourByteHashOfProduct(product)]);
  __builtin_prefetch(&threeByteHeads_[threeByteHashOfWord(word)]);
  __builtin_prefetch(&fineHeads_[fineHashOfProduct(product)]);
}

void LzmaMatchFinder::insertNext() {
  const uint32_t position = nextInsert_++;
  if (size_t(position) + 4 > end_) return;
  prefetchSlots(position + kPrefetchDistance);
  const uint8_t* p = data_ + position;
  const uint32_t word = readU32le(p);
  const uint32_t product = word * kHashMultiplier;
  FourByteSlot& slot = fourByteSlots_[fourByteHashOfProduct(product)];
  nearLinks_[position & (kNearRing - 1)] = slot.head;
  slot.head = position;
  const uint32_t rank = slot.count++;
  FineHead& fineHead = fineHeads_[fineHashOfProduct(product)];
  uint32_t& threeByteHead = threeByteHeads_[threeByteHashOfWord(word)];
  recent_[position & (kRecentRing - 1)] = Recent{threeByteHead, fineHead.position, rank - fineHead.rank};
  // An empty head (all ones) gives a negative difference: a step out of reach.
  const uint64_t back = uint64_t(position) - fineHead.position;
  const uint32_t step = back < (uint64_t(1) << (32 - checkBits_)) ? uint32_t(back) : 0;
  const uint32_t gapMinus1 = std::min<uint32_t>(rank - fineHead.rank - 1, kLongestStoredGap - 1);
  fineLinks_[linkIndex(position)] = FineLink{step << checkBits_ | (word & checkMask_), uint8_t(gapMinus1)};
  fineHead = FineHead{position, rank};
  threeByteHead = position;
}

void LzmaMatchFinder::insertUpTo(uint32_t end) {
  while (nextInsert_ < end) {
    const uint32_t position = nextInsert_;
    // Short of the input's last four bytes, the position before was inserted and is still held.
    if (position != 0 && size_t(position) + 4 <= end_ &&
        readU32le(data_ + position) == readU32le(data_ + position - 1))
      insertRun(end);
    else
      insertNext();
  }
}

// Each position of the run shares its four bytes, and so every hash slot, with the one before,
// which the insertion before made the head of each: the position's own entries follow without a
// hash (a step of 1 back, one rank apart), and the heads are set once, for the run's last
// position. The slots of the positions ahead are not loaded early: within the run they are these.
void LzmaMatchFinder::insertRun(uint32_t end) {
  const uint32_t first = nextInsert_;
  const uint8_t* const data = data_;
  const uint32_t word = readU32le(data + first);
  // The run goes on while the fourth byte of a position is the run's value; no position from
  // end_ - 3 on is inserted, and none at or past `end` is read beyond its four bytes.
  const uint32_t limit = uint32_t(std::min<size_t>(end, end_ - 3));
  const uint64_t pattern = uint64_t(uint8_t(word)) * 0x0101010101010101ull;
  uint32_t stop = first + 1;
  for (;;) {
    if (stop + 8 > limit) {
      while (stop < limit && data[stop + 3] == uint8_t(word)) ++stop;
      break;
    }
    const uint64_t difference = load64(data + stop + 3) ^ pattern;
    if (difference != 0) {
      stop += uint32_t(std::countr_zero(difference) >> 3);
      break;
    }
    stop += 8;
  }

  const FineLink link{uint32_t(1) << checkBits_ | (word & checkMask_), 0};
  uint32_t* const nearLinks = nearLinks_.data();
  Recent* const recent = recent_.data();
  FineLink* const fineLinks = fineLinks_.data();
  const size_t ringSize = fineLinks_.size();
  // The ring slot of a position is its phased position, taken modulo 2^32, modulo the ring size:
  // one on from the last unless either wraps.
  size_t index = linkIndex(first);
  for (uint32_t position = first;;) {
    nearLinks[position & (kNearRing - 1)] = position - 1;
    recent[position & (kRecentRing - 1)] = Recent{position - 1, position - 1, 1};
    fineLinks[index] = link;
    if (++position == stop) break;
    index = uint32_t(position + linkPhase_) == 0 || index + 1 == ringSize ? 0 : index + 1;
  }

  const uint32_t product = word * kHashMultiplier;
  FourByteSlot& slot = fourByteSlots_[fourByteHashOfProduct(product)];
  const uint32_t count = stop - first;
  const uint32_t lastRank = slot.count + count - 1;
  slot.head = stop - 1;
  slot.count += count;
  fineHeads_[fineHashOfProduct(product)] = FineHead{stop - 1, lastRank};
  threeByteHeads_[threeByteHashOfWord(word)] = stop - 1;
  nextInsert_ = stop;
}

LzmaMatchFinder::Start LzmaMatchFinder::startOf(uint32_t position) const {
  const Recent& kept = recent_[position & (kRecentRing - 1)];
  return Start{position, kept.threeByteHead, nearLinks_[position & (kNearRing - 1)], kept.fineHead, kept.fineRank};
}

bool LzmaMatchFinder::sharesHeadsWithPrevious(uint32_t position) const {
  if (position == 0 || size_t(position) + 4 > end_) return false;
  const uint8_t* p = data_ + position;
  return threeByteHash(p - 1) == threeByteHash(p) ||
         fourByteHashOfProduct(hashProduct(p - 1)) == fourByteHashOfProduct(hashProduct(p));
}

LzmaFound LzmaMatchFinder::findWithoutPrevious(uint32_t position, uint32_t depth, uint32_t niceLength) const {
  Start start = startOf(position);
  if (position == 0 || size_t(position) + 4 > end_) return find(start, depth, niceLength);
  // The heads the previous position's insertion replaced are those it kept; where it shared no
  // slot, the heads this position kept were already there before it.
  const uint32_t previous = position - 1;
  const Start before = startOf(previous);
  const uint8_t* p = data_ + position;
  if (threeByteHash(p - 1) == threeByteHash(p)) start.threeByteCandidate = before.threeByteCandidate;
  const uint32_t product = hashProduct(p);
  const uint32_t previousProduct = hashProduct(p - 1);
  if (fineHashOfProduct(previousProduct) == fineHashOfProduct(product)) {
    start.nearCandidate = before.nearCandidate;
    start.fineHead = before.fineHead;
    start.fineRank = before.fineRank;
  } else if (fourByteHashOfProduct(previousProduct) == fourByteHashOfProduct(product)) {
    // The same four-byte chain without the previous position: one entry fewer before the head.
    start.nearCandidate = before.nearCandidate;
    start.fineRank -= 1;
  }
  return find(start, depth, niceLength);
}

uint32_t lzmaCommonLength(const uint8_t* a, const uint8_t* b, uint32_t maxLength) {
  uint32_t length = 0;
  while (length + 8 <= maxLength) {
    const uint64_t difference = load64(a + length) ^ load64(b + length);
    if (difference != 0) return length + uint32_t(std::countr_zero(difference) >> 3);
    length += 8;
  }
  while (length < maxLength && a[length] == b[length]) ++length;
  return length;
}

bool LzmaMatchFinder::findNear(const Start& start, uint32_t depth, uint32_t niceLength, FarWalk& walk) const {
  const uint32_t position = start.position;
  walk.best = 0;
  walk.distance = 0;
  if (size_t(position) + 4 > end_) return false;
  const uint8_t* p = data_ + position;
  walk.position = position;
  walk.word = readU32le(p);
  walk.maxLength = uint32_t(std::min<size_t>(kLzmaMaxMatchLength, end_ - position));
  const uint32_t maxLength = walk.maxLength;
  uint32_t& best = walk.best;

  const uint32_t threeByteCandidate = start.threeByteCandidate;
  if (threeByteCandidate < position && position - threeByteCandidate <= dictionarySize_) {
    const uint32_t length = lzmaCommonLength(data_ + threeByteCandidate, p, maxLength);
    if (length >= kLzmaShortestFind && lengthAllowedAt(length, position - threeByteCandidate)) {
      best = length;
      walk.distance = position - threeByteCandidate;
    }
  }

  uint32_t candidate = start.nearCandidate;
  // Once best is the longest possible, no candidate can improve on it.
  for (uint32_t steps = depth; candidate != kEmpty && steps != 0 && best < maxLength; --steps) {
    if (candidate >= position || position - candidate > dictionarySize_) return false;
    if (position - candidate >= kNearReach) {
      // The rest of the chain is far: the fine chain from the head this position found.
      if (start.fineHead == kEmpty) return false;
      // Distances back, not positions: a step may lead before the window's start, which is then
      // simply farther than the walk reaches.
      walk.back = position - start.fineHead;
      walk.rank = start.fineRank;
      walk.nearBack = position - candidate;
      walk.reach = std::min(dictionarySize_, position);
      if (walk.back >= walk.nearBack && (walk.back > walk.reach || walk.rank > depth)) return false;
      __builtin_prefetch(&fineLinks_[linkIndex(start.fineHead)]);
      return true;
    }
    if (takeIfLonger(data_, candidate, position, niceLength, maxLength, best, walk.distance)) return false;
    const uint32_t next = nearLinks_[candidate & (kNearRing - 1)];
    if (next >= candidate) return false;
    candidate = next;
  }
  return false;
}

void LzmaMatchFinder::walkFar(FarWalk* const* walks, uint32_t count, uint32_t depth, uint32_t niceLength) const {
  // Candidates whose first four bytes differ from the searched ones cannot give a match here (at
  // this distance one of three or fewer bytes is never taken): the plain walk passes them by, and
  // so may this one, without looking at their data. Their ranks still count: once the rank passes
  // the depth, the plain walk would have stopped. Entries less far back than `nearBack` were seen
  // by the near walk and are only passed.
  // Members in locals: the window's bytes may alias anything, which would reload them every step.
  const uint8_t* const data = data_;
  const FineLink* const links = fineLinks_.data();
  const unsigned checkBits = checkBits_;
  const uint32_t checkMask = checkMask_;
  const bool checkIsExact = checkIsExact_;
  // One step of one walk; false once it is over.
  const auto step = [&](FarWalk& walk) {
    const uint32_t fine = walk.position - walk.back;
    const FineLink link = links[linkIndex(fine)];
    if (walk.back >= walk.nearBack && (link.back & checkMask) == (walk.word & checkMask) &&
        (checkIsExact || readU32le(data + fine) == walk.word) &&
        takeIfLonger(data, fine, walk.position, niceLength, walk.maxLength, walk.best, walk.distance))
      return false;
    const uint32_t back = link.back >> checkBits;
    if (back == 0) return false;
    walk.back += back;
    walk.rank += link.gapMinus1 + 1u;
    if (walk.back >= walk.nearBack && (walk.back > walk.reach || walk.rank > depth)) return false;
    __builtin_prefetch(&links[linkIndex(walk.position - walk.back)]);
    return true;
  };
  if (count == 1) {
    while (step(*walks[0])) {
    }
    return;
  }
  FarWalk* live[kLzmaLongestFindRun];
  std::copy_n(walks, count, live);
  while (count != 0) {
    for (uint32_t i = 0; i < count;) {
      if (step(*live[i]))
        ++i;
      else
        live[i] = live[--count];
    }
  }
}

LzmaFound LzmaMatchFinder::find(const Start& start, uint32_t depth, uint32_t niceLength) const {
  FarWalk walk;
  FarWalk* far = &walk;
  if (findNear(start, depth, niceLength, walk)) walkFar(&far, 1, depth, niceLength);
  return {walk.best >= kLzmaShortestFind ? walk.best : 0, walk.distance};
}

void LzmaMatchFinder::findRun(uint32_t first, uint32_t count, uint32_t depth, uint32_t niceLength,
                              LzmaFound* found) const {
  // The first step of every far walk, asked for before any search runs: most searches of data
  // that does not compress go far.
  Start starts[kLzmaLongestFindRun];
  for (uint32_t i = 0; i < count; ++i) {
    starts[i] = startOf(first + i);
    if (starts[i].fineHead != kEmpty && starts[i].position - starts[i].fineHead <= dictionarySize_)
      __builtin_prefetch(&fineLinks_[linkIndex(starts[i].fineHead)]);
  }
  FarWalk walks[kLzmaLongestFindRun];
  FarWalk* far[kLzmaLongestFindRun];
  uint32_t farCount = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (findNear(starts[i], depth, niceLength, walks[i])) far[farCount++] = &walks[i];
  if (farCount != 0) walkFar(far, farCount, depth, niceLength);
  for (uint32_t i = 0; i < count; ++i)
    found[i] = {walks[i].best >= kLzmaShortestFind ? walks[i].best : 0, walks[i].distance};
}

}  // namespace tolzeb
