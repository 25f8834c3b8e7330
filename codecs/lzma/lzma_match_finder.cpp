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

uint32_t fourByteHash(const uint8_t* p) { return (readU32le(p) * kHashMultiplier) >> (32 - kFourByteHashBits); }
uint32_t threeByteHash(const uint8_t* p) {
  return ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) * kHashMultiplier) >> (32 - kThreeByteHashBits);
}

// The nearby part of the chain, where a length-3 match may still be taken.
constexpr uint32_t kNearRing = kMaxDistanceOfLength3;
// The fine hash adds up to this many bits, one per doubling of the chain's reach beyond 1 MiB,
// so that a fine chain holds a few positions of incompressible data per dictionary.
constexpr unsigned kMaxExtraHashBits = 4;
// A step's rank gap is stored up to this value: a longer one leaves no rank within the depth.
constexpr uint32_t kLongestStoredGap = kLzmaDeepestChain;
constexpr unsigned kExtraHashBitsFrom = 20;

// Every position is inserted once, in order, and searched shortly before: loading the head slots
// of the position this far ahead hides most of their cache misses behind the work in between.
constexpr uint32_t kPrefetchDistance = 8;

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

// The fine chain reaches a dictionary back, or over the whole input when that is shorter.
size_t fineRingSize(uint64_t size, uint32_t dictionarySize) {
  return size_t(std::min<uint64_t>(dictionarySize, std::bit_ceil(std::max<uint64_t>(size, 1))));
}

unsigned extraHashBitsFor(size_t ringSize) {
  const unsigned bits = unsigned(std::bit_width(ringSize)) - 1;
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

}  // namespace

namespace {

uint64_t tableBytes(size_t ring, unsigned extraHashBits, size_t fineHeadBytes, size_t fineLinkBytes) {
  return ((uint64_t(1) << kThreeByteHashBits) + kNearRing) * sizeof(uint32_t) +
         (uint64_t(1) << kFourByteHashBits) * 2 * sizeof(uint32_t) +
         (uint64_t(1) << (kFourByteHashBits + extraHashBits)) * fineHeadBytes + ring * fineLinkBytes;
}

}  // namespace

unsigned LzmaMatchFinder::extraHashBits(uint64_t inputSize, uint32_t dictionarySize, uint64_t memoryLimit) {
  const size_t ring = fineRingSize(inputSize, dictionarySize);
  unsigned bits = extraHashBitsFor(ring);
  while (bits > 0 && tableBytes(ring, bits, sizeof(FineHead), sizeof(FineLink)) > memoryLimit) --bits;
  return bits;
}

uint64_t LzmaMatchFinder::memoryFor(uint64_t inputSize, uint32_t dictionarySize, uint64_t memoryLimit) {
  return tableBytes(fineRingSize(inputSize, dictionarySize), extraHashBits(inputSize, dictionarySize, memoryLimit),
                    sizeof(FineHead), sizeof(FineLink));
}

LzmaMatchFinder::LzmaMatchFinder(uint32_t dictionarySize, uint64_t inputSize, uint64_t memoryLimit)
    : dictionarySize_(dictionarySize),
      threeByteHeads_(size_t(1) << kThreeByteHashBits, kEmpty),
      fourByteSlots_(size_t(1) << kFourByteHashBits, FourByteSlot{kEmpty, 0}),
      nearLinks_(kNearRing, kEmpty),
      fineLinks_(fineRingSize(inputSize, dictionarySize), FineLink{0, 0}),
      linkMask_(uint32_t(fineLinks_.size() - 1)) {
  fineHashBits_ = kFourByteHashBits + extraHashBits(inputSize, dictionarySize, memoryLimit);
  // A step back is shorter than the ring: it fits the ring's index bits.
  checkBits_ = std::min(32u - (unsigned(std::bit_width(fineLinks_.size())) - 1), 31u);
  checkMask_ = (uint32_t(1) << checkBits_) - 1;
  // The fine hash is the top bits of an odd multiple of the four bytes, and the low bits of the
  // multiple follow from the low bits of the bytes: together they give all 32 bits, or not.
  checkIsExact_ = fineHashBits_ + checkBits_ >= 32;
  fineHeads_.assign(size_t(1) << fineHashBits_, FineHead{kEmpty, 0});
}

// The top bits of the same product as the four-byte hash: equal fine hashes mean equal four-byte
// hashes, so a fine chain is a subsequence of a four-byte chain.
uint32_t LzmaMatchFinder::fineHash(const uint8_t* p) const {
  return (readU32le(p) * kHashMultiplier) >> (32 - fineHashBits_);
}

void LzmaMatchFinder::rebase(uint32_t shift) {
  const auto moved = [shift](uint32_t position) { return position < shift ? kEmpty : position - shift; };
  for (uint32_t& head : threeByteHeads_)
    if (head != kEmpty) head = moved(head);
  for (FourByteSlot& slot : fourByteSlots_)
    if (slot.head != kEmpty) slot.head = moved(slot.head);
  for (uint32_t& link : nearLinks_)
    if (link != kEmpty) link = moved(link);
  for (FineHead& head : fineHeads_)
    if (head.position != kEmpty) head.position = moved(head.position);
  linkPhase_ += shift;
}

// Inlined on purpose: a call of its own would be judged free of effects (it only reads) and
// dropped by the optimizer.
[[gnu::always_inline]] inline void LzmaMatchFinder::prefetch(uint32_t position) const {
  if (size_t(position) + 4 > end_) return;
  const uint8_t* p = data_ + position;
  __builtin_prefetch(&fourByteSlots_[fourByteHash(p)]);
  __builtin_prefetch(&threeByteHeads_[threeByteHash(p)]);
  __builtin_prefetch(&fineHeads_[fineHash(p)]);
}

void LzmaMatchFinder::insert(uint32_t position) {
  if (size_t(position) + 4 > end_) return;
  prefetch(position + kPrefetchDistance);
  const uint8_t* p = data_ + position;
  const uint32_t word = readU32le(p);
  FourByteSlot& slot = fourByteSlots_[fourByteHash(p)];
  nearLinks_[position & (kNearRing - 1)] = slot.head;
  slot.head = position;
  const uint32_t rank = slot.count++;
  FineHead& fineHead = fineHeads_[fineHash(p)];
  // An empty head (all ones) gives a negative difference: a step as out of reach as a ring back.
  const uint64_t back = uint64_t(position) - fineHead.position;
  const uint32_t step = back <= linkMask_ ? uint32_t(back) : 0;
  const uint32_t gapMinus1 = std::min<uint32_t>(rank - fineHead.rank - 1, kLongestStoredGap - 1);
  fineLinks_[linkIndex(position)] = FineLink{step << checkBits_ | (word & checkMask_), uint8_t(gapMinus1)};
  fineHead = FineHead{position, rank};
  threeByteHeads_[threeByteHash(p)] = position;
}

bool LzmaMatchFinder::sharesHeads(uint32_t inserted, uint32_t position) const {
  if (size_t(position) + 4 > end_) return false;
  const uint8_t* a = data_ + inserted;
  const uint8_t* b = data_ + position;
  return threeByteHash(a) == threeByteHash(b) || fourByteHash(a) == fourByteHash(b);
}

uint32_t LzmaMatchFinder::matchLength(uint32_t earlier, uint32_t position, uint32_t maxLength) const {
  return lzmaCommonLength(data_ + earlier, data_ + position, maxLength);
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

bool LzmaMatchFinder::startFar(uint32_t candidate, uint32_t depth, uint32_t fourByteHash, FarWalk& walk) const {
  const FineHead head = fineHeads_[fineHash(data_ + walk.position)];
  if (head.position == kEmpty) return false;
  // Distances back, not positions: a step may lead before the window's start, which is then
  // simply farther than the walk reaches.
  walk.back = walk.position - head.position;
  walk.rank = fourByteSlots_[fourByteHash].count - head.rank;
  walk.nearBack = walk.position - candidate;
  walk.reach = std::min(dictionarySize_, walk.position);
  return walk.back < walk.nearBack || (walk.back <= walk.reach && walk.rank <= depth);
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
  const uint32_t linkMask = linkMask_;
  const uint32_t linkPhase = linkPhase_;
  const unsigned checkBits = checkBits_;
  const uint32_t checkMask = checkMask_;
  const bool checkIsExact = checkIsExact_;
  // One step of one walk; false once it is over.
  const auto step = [&](FarWalk& walk) {
    const uint32_t fine = walk.position - walk.back;
    const FineLink link = links[(fine + linkPhase) & linkMask];
    if (walk.back >= walk.nearBack && (link.back & checkMask) == (walk.word & checkMask) &&
        (checkIsExact || readU32le(data + fine) == walk.word) &&
        takeIfLonger(data, fine, walk.position, niceLength, walk.maxLength, walk.best, walk.distance))
      return false;
    const uint32_t back = link.back >> checkBits;
    if (back == 0) return false;
    walk.back += back;
    walk.rank += link.gapMinus1 + 1u;
    return walk.back < walk.nearBack || (walk.back <= walk.reach && walk.rank <= depth);
  };
  if (count == 1) {
    while (step(*walks[0])) {
    }
    return;
  }
  FarWalk* live[kLzmaFindRun];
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

bool LzmaMatchFinder::findNear(uint32_t position, uint32_t depth, uint32_t niceLength, FarWalk& walk) const {
  walk.best = 0;
  walk.distance = 0;
  if (size_t(position) + 4 > end_) return false;
  const uint8_t* p = data_ + position;
  walk.position = position;
  walk.word = readU32le(p);
  walk.maxLength = uint32_t(std::min<size_t>(kLzmaMaxMatchLength, end_ - position));
  const uint32_t maxLength = walk.maxLength;
  uint32_t& best = walk.best;

  const uint32_t threeByteCandidate = threeByteHeads_[threeByteHash(p)];
  if (threeByteCandidate < position && position - threeByteCandidate <= dictionarySize_) {
    const uint32_t length = matchLength(threeByteCandidate, position, maxLength);
    if (length >= kLzmaShortestFind && lengthAllowedAt(length, position - threeByteCandidate)) {
      best = length;
      walk.distance = position - threeByteCandidate;
    }
  }

  const uint32_t hash = fourByteHash(p);
  const uint32_t fullDepth = depth;
  uint32_t candidate = fourByteSlots_[hash].head;
  // Once best is the longest possible, no candidate can improve on it.
  while (candidate != kEmpty && depth != 0 && best < maxLength) {
    if (candidate >= position || position - candidate > dictionarySize_) return false;
    if (position - candidate >= kNearRing) return startFar(candidate, fullDepth, hash, walk);
    if (takeIfLonger(data_, candidate, position, niceLength, maxLength, best, walk.distance)) return false;
    const uint32_t next = nearLinks_[candidate & (kNearRing - 1)];
    if (next >= candidate) return false;
    candidate = next;
    --depth;
  }
  return false;
}

void LzmaMatchFinder::findRun(uint32_t first, uint32_t count, uint32_t depth, uint32_t niceLength,
                              LzmaFound* found) const {
  FarWalk walks[kLzmaFindRun];
  FarWalk* far[kLzmaFindRun];
  uint32_t farCount = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (findNear(first + i, depth, niceLength, walks[i])) far[farCount++] = &walks[i];
  if (farCount != 0) walkFar(far, farCount, depth, niceLength);
  for (uint32_t i = 0; i < count; ++i)
    found[i] = {walks[i].best >= kLzmaShortestFind ? walks[i].best : 0, walks[i].distance};
}

}  // namespace tolzeb
