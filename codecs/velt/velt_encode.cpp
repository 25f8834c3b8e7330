#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>

#include "codecs/match_hash.h"
#include "codecs/velt/precheck.h"
#include "codecs/velt/velt.h"
#include "codecs/velt/velt_encoder.h"
#include "codecs/velt/velt_huff.h"
#include "codecs/velt/velt_scratch.h"

namespace tolzeb {
namespace {

constexpr uint32_t kNoCandidate = kVeltNoPosition;
static_assert(kVeltMaxBlockSize < kNoCandidate, "no candidate must lie past every position");
constexpr uint32_t kMaxChainLink = 65535;
constexpr unsigned kMinBlockHashLog = 10;
constexpr uint32_t kMinMatch = 4;
// Patched matches are sought only where the plain match is shorter than this.
constexpr uint32_t kPatchProbeBelow = 24;
constexpr uint32_t kPatchProbeBytes = 32;
constexpr uint32_t kPatchProbeMaxDiffs = 4;
// A patch must cover more than 1.15 bytes per byte it costs.
constexpr uint64_t kPatchGainNumerator = 115;
constexpr uint64_t kPatchGainDenominator = 100;
// One step of the parser writes far less than this to any stream; the give-up test keeps the
// streams below the block length before each step.
constexpr size_t kStreamSlack = 512;

// What a level spends on the search; levels above 2 are treated as 1.
struct VeltLevelPreset {
  unsigned maxHashLog;
  unsigned chainDepth;
  unsigned lazySteps;
  bool patchedMatches;
  unsigned insertStep;
  bool farCandidates;  // use a head candidate more than 65,535 bytes back
};

constexpr VeltLevelPreset kPresets[3] = {
    {14, 1, 0, false, 4, true},
    {16, 4, 1, true, 2, false},
    {16, 16, 2, true, 1, false},
};

unsigned floorLog2(size_t v) { return unsigned(63 - __builtin_clzll(uint64_t(v))); }

// Bytes of the varint of a value below 2^32 (every distance, offset and length in a block), by
// its highest set bit: one look-up where the general form takes four more instructions.
constexpr auto kVarintBytesByTopBit = [] {
  std::array<uint8_t, 32> bytes{};
  for (unsigned bit = 0; bit < bytes.size(); ++bit) bytes[bit] = uint8_t(bit / 7 + 1);
  return bytes;
}();

[[gnu::always_inline]] inline uint32_t shortVarintSize(uint32_t value) {
  return kVarintBytesByTopBit[31 - __builtin_clz(value | 1)];
}

[[gnu::always_inline]] inline uint32_t lengthExtensionCost(uint32_t length, uint32_t extendedFrom) {
  return length >= extendedFrom ? shortVarintSize(length - extendedFrom) : 0;
}

// Bytes the candidate takes in the three streams.
[[gnu::always_inline]] inline uint32_t matchCost(const VeltMatch& m) {
  uint32_t extension = lengthExtensionCost(m.length, 35);
  return m.slot >= 0 ? 2 + extension : 1 + extension + shortVarintSize(uint32_t(m.distance));
}

// A beats B when it covers more bytes per byte spent; equality never beats.
[[gnu::always_inline]] inline bool beats(uint64_t lengthA, uint64_t costA, uint64_t lengthB, uint64_t costB) {
  return lengthA * costB > lengthB * costA;
}

[[gnu::always_inline]] inline __m128i loadBytes16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One bit per byte of the 16 at x and y, set where they differ.
[[gnu::always_inline]] inline uint32_t differingBits(const uint8_t* x, const uint8_t* y) {
  return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(loadBytes16(x), loadBytes16(y)))) & 0xFFFF;
}

// Clears the lowest set bit kPatchProbeMaxDiffs times: a bit is left exactly when more bytes
// differ than a patch probe allows.
[[gnu::always_inline]] inline uint32_t beyondAllowedDiffs(uint32_t differing) {
  for (uint32_t k = 0; k < kPatchProbeMaxDiffs; ++k) differing &= differing - 1;
  return differing;
}

// The equality bits of the first 16 bytes of a patch probe at `there`, one per byte, set where
// they agree.
[[gnu::always_inline]] inline uint32_t probeEqualMask(__m128i here16, const uint8_t* there) {
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(here16, loadBytes16(there))));
}

// For the equality bits of a patch probe's first 16 bytes: 0 where the probe passes them (at most
// kPatchProbeMaxDiffs differ), else 1 + how far the window can slide forward and still fail: the
// place of the fifth differing byte counted from the last, for every window that starts at or
// before it still holds those five. One look-up settles a probe, where counting the agreeing
// bytes and working out the slide took a dozen instructions.
// Built a row of 256 at a time from tables of 8 bits, so that the compilers' limits on the work
// of a constant stay far.
struct ProbeVerdicts {
  uint8_t byMask[1 << 16];
};

constexpr ProbeVerdicts kProbeVerdicts = [] {
  static_assert(kPatchProbeMaxDiffs == 4);
  constexpr unsigned kFailingDiffs = kPatchProbeMaxDiffs + 1;
  // By the equality bits of 8 bytes: how many differ, and the place of the k-th differing byte
  // counted from the last (k = 1..kFailingDiffs; 0 where fewer differ).
  uint8_t differing[256] = {};
  uint8_t kthFromLast[256][kFailingDiffs + 1] = {};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned count = 0;
    for (int place = 7; place >= 0; --place) {
      if ((bits >> place) & 1) continue;
      ++count;
      if (count <= kFailingDiffs) kthFromLast[bits][count] = uint8_t(place);
    }
    differing[bits] = uint8_t(count);
  }
  ProbeVerdicts verdicts{};
  for (unsigned last8 = 0; last8 < 256; ++last8) {
    const unsigned lastDiffering = differing[last8];
    uint8_t* const row = verdicts.byMask + (last8 << 8);
    for (unsigned first8 = 0; first8 < 256; ++first8) {
      if (lastDiffering + differing[first8] < kFailingDiffs) continue;  // passes: 0
      const unsigned slide = lastDiffering >= kFailingDiffs ? 8 + kthFromLast[last8][kFailingDiffs]
                                                            : kthFromLast[first8][kFailingDiffs - lastDiffering];
      row[first8] = uint8_t(1 + slide);
    }
  }
  return verdicts;
}();

// The recent distances, negated: a slot's copy starts at here + offset, which one addressing
// mode reads without a subtraction. Beside each slot: the last position at which its distance is
// known not to give a patched copy (it was probed and failed, it is too short for one, or the
// slot is unset); it moves with the distance. The parse holds this in locals and indexes it by
// constants only, so that none of it is read back from memory after a store to a table.
struct RecentDistances {
  static constexpr size_t kNeverProbed = 0xFFFFFFFF;  // past every position of a block

  ptrdiff_t offset[kVeltRecentDistanceCount] = {0, 0, 0, 0};
  // Of the position's width, so that the probes compare the position as the loop holds it.
  size_t patchSkipUntil[kVeltRecentDistanceCount] = {kNeverProbed, kNeverProbed, kNeverProbed, kNeverProbed};
  int setCount = 0;  // the non-zero entries, which come first

  // The first set slot whose copy at `here` agrees with `word`, the 4 bytes there, or
  // kVeltRecentDistanceCount. A set distance never exceeds the position: it was at most the
  // position of the match that set it. An unset slot (offset 0) compares a position with itself
  // and always agrees, so the test for it waits until then; the set slots come first.
  [[gnu::always_inline]] int firstAgreeing(const uint8_t* here, uint32_t word) const {
#pragma GCC unroll 4
    for (int slot = 0; slot < kVeltRecentDistanceCount; ++slot) {
      if (loadWord32(here + offset[slot]) == word) return slot < setCount ? slot : kVeltRecentDistanceCount;
    }
    return kVeltRecentDistanceCount;
  }

  // A distance not in the list takes the front; the others move one place back and the last is
  // dropped. A new distance shorter than a patch's 16 bytes is never probed.
  template <bool PatchedMatches>
  [[gnu::always_inline]] void pushNew(uint64_t distance) {
    offset[3] = offset[2];
    offset[2] = offset[1];
    offset[1] = offset[0];
    offset[0] = -ptrdiff_t(distance);
    if constexpr (PatchedMatches) {
      patchSkipUntil[3] = patchSkipUntil[2];
      patchSkipUntil[2] = patchSkipUntil[1];
      patchSkipUntil[1] = patchSkipUntil[0];
      patchSkipUntil[0] = distance < 16 ? kNeverProbed : 0;
    }
    // It fills the first unset slot, if any is left: only the block's first few do.
    if (setCount < kVeltRecentDistanceCount) [[unlikely]]
      ++setCount;
  }

  // The distance in `slot`, a set one, moves to the front; those before it move one place back.
  // Selects rather than a loop of variable length, which the compiler turns into calls to
  // memmove.
  template <bool PatchedMatches>
  [[gnu::always_inline]] void promote(int slot) {
    static_assert(kVeltRecentDistanceCount == 4);
    const ptrdiff_t d0 = offset[0], d1 = offset[1], d2 = offset[2], d3 = offset[3];
    const ptrdiff_t moving = slot == 1 ? d1 : slot == 2 ? d2 : slot == 3 ? d3 : d0;
    if (slot >= 3) offset[3] = d2;
    if (slot >= 2) offset[2] = d1;
    if (slot >= 1) offset[1] = d0;
    offset[0] = moving;
    if constexpr (PatchedMatches) {
      const size_t s0 = patchSkipUntil[0], s1 = patchSkipUntil[1], s2 = patchSkipUntil[2], s3 = patchSkipUntil[3];
      const size_t movingSkip = slot == 1 ? s1 : slot == 2 ? s2 : slot == 3 ? s3 : s0;
      if (slot >= 3) patchSkipUntil[3] = s2;
      if (slot >= 2) patchSkipUntil[2] = s1;
      if (slot >= 1) patchSkipUntil[1] = s0;
      patchSkipUntil[0] = movingSkip;
    }
  }

  // The slot holding `distance`, or -1.
  [[gnu::always_inline]] int find(uint64_t distance) const {
#pragma GCC unroll 4
    for (int slot = 0; slot < kVeltRecentDistanceCount; ++slot) {
      if (offset[slot] == -ptrdiff_t(distance)) return slot;
    }
    return -1;
  }
};

// The three stream cursors.
struct StreamCursors {
  uint8_t* token;
  uint8_t* literal;
  uint8_t* extra;

  uintptr_t sum() const {
    return reinterpret_cast<uintptr_t>(token) + reinterpret_cast<uintptr_t>(literal) +
           reinterpret_cast<uintptr_t>(extra);
  }
};

// What the parse of one block reads and never changes.
struct ParseInput {
  const uint8_t* block;
  size_t length;
  unsigned hashShift;
  uint32_t* head;
  uint16_t* links;  // a link per position, or each hash slot's newest links (kLinksInSlot)
  const uint8_t* dictionary;
  size_t dictionaryLength;
  const uint32_t* dictHead;
  const uint32_t* dictNext;
  unsigned dictHashLog;
};

// The hash tables as the parse holds them.
struct HashTables {
  uint32_t* head;
  uint16_t* links;
  unsigned hashShift;
};

// Links are needed where a walk may follow one, or where one decides whether a far head
// candidate is used. Elsewhere (a walk of one candidate, far candidates allowed) none is kept.
template <int Level>
constexpr bool kChainIsRead = kPresets[Level].chainDepth > 1 || !kPresets[Level].farCandidates;

// Where a walk finds its links. Kept per position, each step of a walk waits for the load of
// the link before it, which a walk of 16 feels: there each hash slot keeps the links of its
// newest positions instead, newest first, and a walk reads them from one cache line. The last
// lane is always 0, and a link of 0 (the last lane, a gap above kMaxChainLink, or no earlier
// position) ends a walk, so lanes past one, whatever an earlier block left there, are never
// read. A walk of 4 gains less than the slot's upkeep costs.
template <int Level>
constexpr bool kLinksInSlot = kPresets[Level].chainDepth > 4;
constexpr unsigned kSlotLanes = 16;
static_assert(kPresets[2].chainDepth == kSlotLanes && kLinksInSlot<2> && !kLinksInSlot<1>);

// A new link enters a slot at the front and the others move one lane back, the last staying 0.
// Lanes 0..13 move as two overlapping 16-byte copies, both loaded before either is stored; the
// new link is stored last, over lane 0.
[[gnu::always_inline]] inline void pushSlotLink(uint16_t* lanes, uint16_t link) {
  const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));       // lanes 0..7
  const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 6));  // lanes 6..13
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 7), middle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 1), front);
  lanes[0] = link;
}

// A position entered at the head of its hash slot. A link kept in the slot is pushed apart
// (pushLink), so that the search there can walk the slot as it was before.
struct ClaimedSlot {
  uint32_t previous;  // the position the slot held, kNoCandidate when none
  // p - previous when at most kMaxChainLink, else 0; not worked out where no chain is read
  uint32_t link;
  uint16_t* lanes;  // with links kept in slots
};

// `word` is the 4 bytes at p.
template <int Level>
[[gnu::always_inline]] inline ClaimedSlot claimSlot(const HashTables& tables, uint32_t word, size_t p) {
  const uint32_t h = (word * kHashMultiplier) >> tables.hashShift;
  const uint32_t previous = tables.head[h];
  tables.head[h] = uint32_t(p);
  if constexpr (!kChainIsRead<Level>) {
    return {previous, 0, nullptr};
  } else {
    // With no previous position (0xFFFFFFFF) the difference wraps far beyond the limit. A select
    // rather than a branch: the compiler otherwise works the difference out twice.
    const size_t gap = p - size_t(previous);
    const uint32_t link = uint32_t(gap <= kMaxChainLink ? gap : 0);
    if constexpr (!kLinksInSlot<Level>) {
      tables.links[p] = uint16_t(link);
      return {previous, link, nullptr};
    } else {
      return {previous, link, tables.links + size_t(h) * kSlotLanes};
    }
  }
}

template <int Level>
[[gnu::always_inline]] inline void pushLink(const ClaimedSlot& slot) {
  if constexpr (kLinksInSlot<Level>) pushSlotLink(slot.lanes, uint16_t(slot.link));
}

// Inserts from, from + insertStep, ... below end, where 4 bytes are available.
template <int Level>
[[gnu::always_inline]] inline void insertRange(const HashTables& tables, const uint8_t* block, size_t length,
                                               size_t from, size_t end) {
  const size_t last = std::min(end, length - (kMinMatch - 1));
  constexpr size_t step = kPresets[Level].insertStep;
  // Two positions per loop test.
  size_t p = from;
  for (; p + step < last; p += 2 * step) {
    pushLink<Level>(claimSlot<Level>(tables, loadWord32(block + p), p));
    pushLink<Level>(claimSlot<Level>(tables, loadWord32(block + p + step), p + step));
  }
  if (p < last) pushLink<Level>(claimSlot<Level>(tables, loadWord32(block + p), p));
}

// A walk down a hash chain: the candidate at hand and where its link is found.
template <int Level>
struct ChainWalk {
  size_t at;
  // With slot links, the lane of at's link; with a link per position, the candidates left after
  // at, down to the depth.
  const uint16_t* lane = nullptr;
  unsigned left = 0;

  // Steps to the next candidate. A link steps back to an earlier inserted position, never past
  // the block start, so only the depth and a missing link end the walk.
  [[gnu::always_inline]] bool next(const uint16_t* chain) {
    if constexpr (!kChainIsRead<Level>) {
      return false;
    } else if constexpr (kLinksInSlot<Level>) {
      // The slot's last lane ends the walk at the depth.
      const size_t link = *lane++;
      at -= link;
      return link != 0;
    } else {
      if (left-- == 0) return false;
      const size_t link = chain[at];
      at -= link;
      return link != 0;
    }
  }
};

// The walk from a head candidate, at and below a position; `lanes`: the candidate's slot.
template <int Level>
[[gnu::always_inline]] inline ChainWalk<Level> walkFrom(uint32_t candidate, const uint16_t* lanes) {
  return {candidate, lanes, kPresets[Level].chainDepth - 1};
}

// Steps the walk on to the next candidate whose 4 bytes at `base` + candidate are `word`; false
// at the walk's end. Most candidates are turned away here, so with slot links two lanes are
// taken per step of the loop.
template <int Level>
[[gnu::always_inline]] inline bool nextAgreeing(ChainWalk<Level>& walk, const uint16_t* chain, const uint8_t* base,
                                                uint32_t word) {
  if constexpr (kLinksInSlot<Level>) {
    size_t at = walk.at;
    const uint16_t* lane = walk.lane;
    for (;;) {
      const size_t first = lane[0];
      at -= first;
      if (first == 0) return false;
      if (loadWord32(base + at) == word) {
        lane += 1;
        break;
      }
      const size_t second = lane[1];
      at -= second;
      if (second == 0) return false;
      if (loadWord32(base + at) == word) {
        lane += 2;
        break;
      }
      lane += 2;
    }
    walk.at = at;
    walk.lane = lane;
    return true;
  } else {
    do {
      if (!walk.next(chain)) return false;
    } while (loadWord32(base + walk.at) != word);
    return true;
  }
}

// Advances the walk to the first candidate, the one at hand included, whose first 4 bytes are
// `word`; false when none is.
template <int Level>
[[gnu::always_inline]] inline bool findAgreeing(const uint8_t* block, uint32_t word, ChainWalk<Level>& walk,
                                                const uint16_t* chain) {
  return loadWord32(block + walk.at) == word || nextAgreeing<Level>(walk, chain, block, word);
}

// The longest copy from the candidates of the walk on, the one at hand included, if longer than
// `best`, which it then replaces; a candidate must be strictly longer to win, so the nearest wins
// a tie. The walk stops where a copy runs to the block end, which nothing can beat.
template <int Level>
[[gnu::always_inline]] inline void longestOnChain(const uint8_t* block, size_t p, uint32_t word, size_t maxLength,
                                                  ChainWalk<Level> walk, const uint16_t* chain, VeltMatch& best) {
  const uint8_t* const here = block + p;
  // Only a strictly longer match can win, so the byte just past the best must agree too. One
  // word compare tests the four bytes ending there (with no best yet, the first four); the
  // first word is checked after it, where the window does not cover it. Candidates are offsets
  // from the window's base: a rejection is one compare against memory.
  size_t windowAt = best.length >= kMinMatch ? best.length - (kMinMatch - 1) : 0;
  uint32_t windowWord = loadWord32(here + windowAt);
  const uint8_t* windowBase = block + windowAt;
  if (loadWord32(windowBase + walk.at) != windowWord && !nextAgreeing<Level>(walk, chain, windowBase, windowWord))
    return;
  do {
    const size_t at = walk.at;
    if (loadWord32(block + at) == word) {
      const size_t length =
          kMinMatch + commonPrefixLength(block + at + kMinMatch, here + kMinMatch, maxLength - kMinMatch);
      if (length > best.length) {
        best = {p - at, uint32_t(length), -1};
        if (length == maxLength) return;
        windowAt = length - (kMinMatch - 1);
        windowWord = loadWord32(here + windowAt);
        windowBase = block + windowAt;
      }
    }
  } while (nextAgreeing<Level>(walk, chain, windowBase, windowWord));
}

// The longest copy from the walk's candidate on, that candidate's first 4 bytes being `word`'s.
template <int Level>
[[gnu::always_inline]] inline VeltMatch longestFromAgreeing(const uint8_t* block, size_t p, uint32_t word,
                                                            size_t maxLength, ChainWalk<Level> walk,
                                                            const uint16_t* chain) {
  const size_t at = walk.at;
  const size_t length =
      kMinMatch + commonPrefixLength(block + at + kMinMatch, block + p + kMinMatch, maxLength - kMinMatch);
  VeltMatch best{p - at, uint32_t(length), -1};
  if (length < maxLength && walk.next(chain)) longestOnChain<Level>(block, p, word, maxLength, walk, chain, best);
  return best;
}

// The longest copy from a recent distance at `here`, from `firstSlot` on, the first slot whose
// 4 bytes agree; ties go to the earlier slot.
[[gnu::always_inline]] inline VeltMatch findRepeatMatch(const RecentDistances& recent, const uint8_t* here,
                                                        uint32_t word, size_t maxLength, int firstSlot) {
  VeltMatch best;
#pragma GCC unroll 4
  for (int slot = 0; slot < kVeltRecentDistanceCount; ++slot) {
    if (slot < firstSlot) continue;
    const ptrdiff_t offset = recent.offset[slot];
    if (loadWord32(here + offset) != word) continue;
    if (slot >= recent.setCount) break;
    // The earlier bytes are addressed as an offset from here, also when measuring, so the probe
    // keeps no pointer of its own.
    const size_t length =
        kMinMatch + commonPrefixLength(here + kMinMatch, here + kMinMatch + offset, maxLength - kMinMatch);
    if (length > best.length) best = {uint64_t(-offset), uint32_t(length), slot};
  }
  return best;
}

template <int Level>
VeltMatch findDictionaryMatch(const ParseInput& in, size_t p) {
  VeltMatch best;
  const uint8_t* here = in.block + p;
  const size_t blockRest = in.length - p;
  uint32_t candidate = in.dictHead[(loadWord32(here) * kHashMultiplier) >> (32 - in.dictHashLog)];
  for (unsigned visited = 0; candidate != kNoCandidate && visited < kPresets[Level].chainDepth; ++visited) {
    size_t limit = std::min(in.dictionaryLength - candidate, blockRest);
    if (limit > best.length) {
      size_t length = commonPrefixLength(in.dictionary + candidate, here, limit);
      if (length >= kMinMatch && length > best.length) best = {candidate, uint32_t(length), -1};
    }
    candidate = in.dictNext[candidate];
  }
  return best;
}

// The edits and the cost of a patched copy at `distance` reaching `reach` bytes, whose first
// min(reach, 32) bytes hold at most kPatchProbeMaxDiffs differences, kept when it pays and beats
// `kept`. Reached by few probes, so kept out of line.
[[gnu::noinline]] void measurePatch(const uint8_t* here, uint64_t distance, size_t reach, VeltPatchedMatch& kept) {
  const uint8_t* there = here - distance;
  uint32_t positions[kVeltMaxPatchEdits];
  uint32_t count = 0;
  // Every differing position below reach is an edit, up to the one past the last edit allowed,
  // where the copy stops. Taken 16 bytes at a time; the last word ends at reach (reach >= 16)
  // and drops the bytes the word before it has seen.
  size_t length = reach;
  for (size_t base = 0; base < reach; base += 16) {
    const size_t at = std::min(base, reach - 16);
    uint32_t differing = differingBits(here + at, there + at) >> (base - at);
    for (; differing != 0 && count < kVeltMaxPatchEdits; differing &= differing - 1)
      positions[count++] = uint32_t(base + size_t(__builtin_ctz(differing)));
    if (differing != 0) {
      length = base + size_t(__builtin_ctz(differing));
      break;
    }
  }
  // An edit on the last byte buys nothing over a shorter copy.
  while (count > 0 && positions[count - 1] == length - 1) length = positions[--count];
  if (count == 0 || length < 16) return;
  // An edit costs its byte and its gap's varint; gaps are below kVeltMaxPatchLength, so one or
  // two bytes, and two only where the edits reach past the first 0x80 bytes.
  static_assert(kVeltMaxPatchLength <= 1 << 14);
  uint32_t cost = 2 + lengthExtensionCost(uint32_t(length), 47) + shortVarintSize(uint32_t(distance)) + 2 * count;
  if (positions[count - 1] >= 0x80) {
    uint32_t gapStart = 0;  // the first gap counts from 0, later ones from past the edit before
    for (uint32_t e = 0; e < count; ++e) {
      cost += positions[e] - gapStart >= 0x80;
      gapStart = positions[e] + 1;
    }
  }
  if (uint64_t(length) * kPatchGainDenominator > uint64_t(cost) * kPatchGainNumerator &&
      (kept.length == 0 || beats(length, cost, kept.length, kept.cost))) {
    kept.distance = distance;
    kept.length = uint32_t(length);
    kept.cost = cost;
    kept.editCount = count;
    // One fixed-size copy rather than a call that copies `count`: the entries past it are never read.
    std::memcpy(kept.editPositions, positions, sizeof kept.editPositions);
  }
}

[[gnu::always_inline]] inline size_t patchReach(size_t blockRest, uint64_t distance) {
  return size_t(std::min<uint64_t>(std::min<uint64_t>(kVeltMaxPatchLength, blockRest), distance));
}

// Whether at most kPatchProbeMaxDiffs of the first min(reach, 32) bytes of a patched copy at
// `distance` differ. Reached by the probes whose first 16 bytes passed, a few, so those are
// compared again rather than kept at hand by every probe. A second 16-byte compare ends at the
// probe's end (overlapping the first when it is shorter than 32).
[[gnu::always_inline]] inline bool patchProbePasses(const uint8_t* here, size_t blockRest, uint64_t distance) {
  const size_t probeBytes = std::min<size_t>(patchReach(blockRest, distance), kPatchProbeBytes);
  const uint32_t differing =
      differingBits(here, here - distance) | differingBits(here + probeBytes - 16, here - distance + probeBytes - 16)
                                                 << (probeBytes - 16);
  return beyondAllowedDiffs(differing) == 0;
}

// Probes the candidate distances of a patched copy at p: the recent-distance slots first, then
// the head candidate's distance. Each whose first min(reach, 32) bytes pass is measured into
// `kept`, or with StopAtFirst ends the probes; true then. Needs p + 16 <= the block length. A
// probe reaches at most the distance back, and needs 16 bytes; set distances never exceed p (see
// firstAgreeing), and unset slots are never probed.
template <bool StopAtFirst>
[[gnu::always_inline]] inline bool probePatches(const uint8_t* block, size_t length, size_t p, uint32_t headLink,
                                                RecentDistances& recent, VeltPatchedMatch* kept) {
  const uint8_t* const here = block + p;
  const __m128i here16 = loadBytes16(here);
#pragma GCC unroll 4
  for (int slot = 0; slot < kVeltRecentDistanceCount; ++slot) {
    if (p <= recent.patchSkipUntil[slot]) continue;
    const ptrdiff_t offset = recent.offset[slot];
    // Most candidates already differ in more than kPatchProbeMaxDiffs of the first 16 bytes,
    // which settles it.
    if (const uint32_t verdict = kProbeVerdicts.byMask[probeEqualMask(here16, here + offset)]; verdict != 0) {
      // The same distance fails at the next positions too while their first 16 bytes still
      // hold five of these differences, so it is not probed again before that.
      recent.patchSkipUntil[slot] = p + verdict - 1;
      continue;
    }
    if (patchProbePasses(here, length - p, uint64_t(-offset))) {
      if constexpr (StopAtFirst) return true;
      measurePatch(here, uint64_t(-offset), patchReach(length - p, uint64_t(-offset)), *kept);
    }
  }
  // The head candidate's distance, where it is one a patch can use.
  if (headLink >= 16) {
    if (kProbeVerdicts.byMask[probeEqualMask(here16, here - headLink)] == 0 &&
        patchProbePasses(here, length - p, headLink)) {
      if constexpr (StopAtFirst) return true;
      measurePatch(here, headLink, patchReach(length - p, headLink), *kept);
    }
  }
  return false;
}

// True, with `kept` filled, when a patched copy at p beats `best`. Needs p + 16 <= the block
// length.
[[gnu::always_inline]] inline bool findPatchedMatch(const uint8_t* block, size_t length, size_t p,
                                                    const VeltMatch& best, uint64_t bestCost, uint32_t headLink,
                                                    RecentDistances& recent, VeltPatchedMatch& kept) {
  kept.length = 0;
  probePatches<false>(block, length, p, headLink, recent, &kept);
  if (kept.length == 0) return false;
  return best.length == 0 || beats(kept.length, kept.cost, best.length, bestCost);
}

// True when a patch probe at p passes its first 32 bytes at some candidate distance, the probes
// that fail their first 16 recorded as findPatchedMatch records them. Needs p + 16 <= the block
// length.
[[gnu::always_inline]] inline bool patchMayPass(const uint8_t* block, size_t length, size_t p, uint32_t headLink,
                                                RecentDistances& recent) {
  return probePatches<true>(block, length, p, headLink, recent, nullptr);
}

// Writes the pending literals, those from literalStart up to position, if any.
[[gnu::always_inline]] inline void flushLiterals(StreamCursors& out, const uint8_t* block, size_t length,
                                                 size_t literalStart, size_t position) {
  if (literalStart >= position) return;
  const size_t count = position - literalStart;
  out.token = writeVeltToken(out.token, VeltTokenKind::literalRun, count);
  // Most runs are a few bytes, for which a call to memcpy costs more than the copy. Whole 16-byte
  // words are copied where the block holds them; the literal stream never reaches the block
  // length, so what they write past the run stays inside its buffer and is overwritten next.
  const uint8_t* from = block + literalStart;
  if (length - literalStart >= ((count + 15) & ~size_t(15))) {
    for (size_t k = 0; k < count; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out.literal + k), loadBytes16(from + k));
  } else {
    std::memcpy(out.literal, from, count);
  }
  out.literal += count;
}

// End of the run of one byte value that starts at i, whose first kMinMatch bytes are known equal.
size_t runEnd(const uint8_t* block, size_t length, size_t i) {
  const uint8_t value = block[i];
  const uint64_t pattern = value * 0x0101010101010101ULL;
  size_t end = i + kMinMatch;
  for (; end + 8 <= length; end += 8) {
    const uint64_t diff = loadWord64(block + end) ^ pattern;
    if (diff != 0) return end + (size_t(__builtin_ctzll(diff)) >> 3);
  }
  while (end < length && block[end] == value) ++end;
  return end;
}

struct RunWritten {
  StreamCursors out;
  size_t end;
};

// Writes the run that starts at i, after the literals pending from literalStart, and inserts
// its positions. Runs are rare: out of the parse loop, with copies of what it uses, so that the
// parse's own stay in registers.
template <int Level>
[[gnu::noinline]] RunWritten writeRun(HashTables tables, const uint8_t* block, size_t length, StreamCursors out,
                                      size_t literalStart, size_t i) {
  const uint8_t value = block[i];
  const size_t end = runEnd(block, length, i);
  flushLiterals(out, block, length, literalStart, i);
  if (value == 0) {
    out.token = writeVeltToken(out.token, VeltTokenKind::zeroRun, end - i);
  } else {
    out.token = writeVeltToken(out.token, VeltTokenKind::run, end - i);
    *out.literal++ = value;
  }
  insertRange<Level>(tables, block, length, i, end);
  return {out, end};
}

// Writes the patched copy found at i, after the literals pending from literalStart. Rare: out of
// the parse loop.
[[gnu::noinline]] StreamCursors writePatch(const uint8_t* block, size_t length, StreamCursors out, size_t literalStart,
                                           size_t i, const VeltPatchedMatch& patched) {
  flushLiterals(out, block, length, literalStart, i);
  out.token = writeVeltToken(out.token, VeltTokenKind::patch, patched.length);
  out.extra = writeVarint(out.extra, patched.distance);
  out.token = writeVarint(out.token, patched.editCount);
  const uint8_t* const here = block + i;
  uint32_t gapStart = 0;  // the first gap counts from 0, later ones from past the edit before
  for (uint32_t e = 0; e < patched.editCount; ++e) {
    const uint32_t position = patched.editPositions[e];
    out.token = writeVarint(out.token, position - gapStart);
    *out.literal++ = here[position];
    gapStart = position + 1;
  }
  return out;
}

// The parse of one block, with the level's presets known at compile time. Blocks without a
// dictionary, the common case, get a loop with no trace of the dictionary search. Everything the
// loop changes lives in its locals (position, pending literals, recent distances, cursors), so
// that no store to a table or a stream makes the compiler read it back; the cursors go back to
// `streams` once at the end. False when it gives up: the payload would not be shorter than the
// block.
//
// Each position goes through the search's first compares: the recent distances' first 4 bytes,
// the chain's candidates' first 4 bytes, and with patched copies the patch probes' first 16.
// Where none agrees, the search would find nothing and the byte is a literal, settled with the
// least state in hand. Where one does, the search goes on from there, without comparing again
// what was compared.
template <int Level, bool WithDictionary, bool FullTable>
bool parseBlock(const ParseInput& in, StreamCursors& streams) {
  constexpr VeltLevelPreset preset = kPresets[Level];
  const uint8_t* const block = in.block;
  const size_t length = in.length;
  const HashTables tables{in.head, in.links, FullTable ? 32 - preset.maxHashLog : in.hashShift};
  const uint16_t* const chain = tables.links;
  StreamCursors out = streams;
  RecentDistances recent;
  size_t i = 0;
  size_t literalStart = 0;
  // The parse gives up once the streams and the pending literals reach the block length. The
  // streams and the start of the pending literals move only when a token is written, so the
  // position where that happens is worked out then rather than at every step. The stream starts
  // are summed once (with the length): what is written is then the sum of the cursors less them.
  // The position is signed, so that one already passed needs no clamp at 0: every position lies
  // at or past a negative one.
  const uintptr_t limitBase = length + streams.sum();
  const auto giveUpAt = [&] { return ptrdiff_t(limitBase + literalStart - out.sum()); };
  // Positions with 4 bytes left are searched; those after them are literals, settled after the
  // loop. The loop stops there or at the give-up position, whichever comes first.
  const ptrdiff_t searchEnd = ptrdiff_t(length) - ptrdiff_t(kMinMatch - 1);
  ptrdiff_t stepEnd = 0;
  const auto tokenWritten = [&] { stepEnd = std::min(giveUpAt(), searchEnd); };
  tokenWritten();
  // Positions below this have the 16 bytes a patch probe compares.
  const size_t patchEnd = length >= 16 ? length - 15 : 0;
  // A look-ahead that defers has searched the next position already, with nothing written in
  // between: its recent-distance match is that position's. So is its chain match when it found
  // one, for a chain match longer than the look-ahead's floor is the longest there, unless the
  // head candidate lies beyond a link's reach, where the search there finds none (see claimSlot).
  // Carried only where the look-ahead is one step: with two, the carry cost more than it saved.
  constexpr bool kCarrySearchAhead = preset.lazySteps == 1;
  size_t searchedAheadAt = SIZE_MAX;
  VeltMatch repeatAhead;
  VeltMatch chainedAhead;
  bool chainSettledAhead = false;

  while (ptrdiff_t(i) < stepEnd) {
    const uint8_t* const here = block + i;
    const uint32_t word = loadWord32(here);
    // Runs of one byte value are taken at once, before any other candidate is looked at.
    if (word == (word & 0xFF) * 0x01010101u) [[unlikely]] {
      const RunWritten run = writeRun<Level>(tables, block, length, out, literalStart, i);
      out = run.out;
      i = literalStart = run.end;
      tokenWritten();
      continue;
    }
    const ClaimedSlot slot = claimSlot<Level>(tables, word, i);
    // The same test as the link's (link 0), on the gap claimSlot worked out: the compiler
    // cannot tell that a gap is never 0 and would test the link again.
    const uint32_t headCandidate =
        kChainIsRead<Level> && !preset.farCandidates && i - size_t(slot.previous) > kMaxChainLink ? kNoCandidate
                                                                                                  : slot.previous;

    // The search's first compares.
    const int firstRepeat = WithDictionary ? 0 : recent.firstAgreeing(here, word);
    ChainWalk<Level> walk = walkFrom<Level>(headCandidate, slot.lanes);
    // A head candidate is at or past the position only when there is none (kNoCandidate).
    bool chainAgrees = false;
    if (firstRepeat == kVeltRecentDistanceCount && !WithDictionary) [[likely]] {
      chainAgrees = headCandidate < i && findAgreeing<Level>(block, word, walk, chain);
      if (!chainAgrees) {
        pushLink<Level>(slot);
        if (!preset.patchedMatches || i >= patchEnd || !patchMayPass(block, length, i, slot.link, recent)) [[likely]] {
          ++i;
          continue;
        }
      }
    }

    // The search proper: from the recent slot or the chain candidate that agreed, or, where
    // only a patch probe passed, none found.
    const size_t maxLength = length - i;
    VeltMatch best;
    bool repeatFound = false;
    if (firstRepeat != kVeltRecentDistanceCount || chainAgrees) {
      const bool searchedAhead = kCarrySearchAhead && searchedAheadAt == i;
      const VeltMatch repeat = searchedAhead ? repeatAhead
                               : firstRepeat == kVeltRecentDistanceCount
                                   ? VeltMatch{}
                                   : findRepeatMatch(recent, here, word, maxLength, firstRepeat);
      repeatFound = repeat.length != 0;
      VeltMatch chained;
      if (searchedAhead && chainSettledAhead) {
        chained = chainedAhead;
      } else if (repeat.length != 0) {
        // No chain copy costs less than 2 bytes, so one of length n beats the recent-distance copy
        // only where n * 2 > repeat.length * its cost: against the common cost of 2, only a longer
        // one. Shorter candidates are turned away by one compare rather than measured.
        const uint32_t beatenUpTo = repeat.length < 35 ? repeat.length : 2 * repeat.length / matchCost(repeat);
        chained.length = beatenUpTo;
        if (headCandidate < i && beatenUpTo < maxLength)
          longestOnChain<Level>(block, i, word, maxLength, walk, chain, chained);
        if (chained.distance == 0) chained.length = 0;  // none longer than that
      } else if (chainAgrees || (headCandidate < i && findAgreeing<Level>(block, word, walk, chain))) {
        chained = longestFromAgreeing<Level>(block, i, word, maxLength, walk, chain);
      }
      // A recent-distance match costs no more than a plain one, so it wins a tie.
      best = chained.length != 0 &&
                     (repeat.length == 0 || beats(chained.length, matchCost(chained), repeat.length, matchCost(repeat)))
                 ? chained
                 : repeat;
      pushLink<Level>(slot);
    }
    const uint64_t bestCost = best.length != 0 ? matchCost(best) : 0;

    bool useDict = false;
    VeltMatch dict;
    if constexpr (WithDictionary) {
      dict = findDictionaryMatch<Level>(in, i);
      if (dict.length >= kMinMatch) {
        uint32_t dictCost = 1 + lengthExtensionCost(dict.length, 35) + shortVarintSize(uint32_t(dict.distance));
        useDict =
            dictCost < dict.length &&
            (best.length == 0 || (dict.length > best.length && beats(dict.length, dictCost, best.length, bestCost)));
      }
    }

    if (!useDict && best.length != 0 && preset.lazySteps > 0) {
      bool deferred = false;
      for (unsigned j = 1; j <= preset.lazySteps && i + j + kMinMatch <= length; ++j) {
        const size_t q = i + j;
        const uint32_t wordAhead = loadWord32(block + q);
        const VeltMatch repeat = findRepeatMatch(recent, block + q, wordAhead, length - q, 0);
        // Only a chain match longer than the repeat match is looked at, and only one that could
        // defer: a copy of length n and cost c defers when (n + j) * bestCost > (c + j) * best.length,
        // and no copy costs less than 2, so none of length cannotDefer or less does.
        const uint32_t lowestCostReach = (2 + j) * best.length / uint32_t(bestCost);
        const uint32_t cannotDefer = lowestCostReach > j ? lowestCostReach - j : 0;
        const uint32_t h = (wordAhead * kHashMultiplier) >> tables.hashShift;
        const uint32_t aheadCandidate = tables.head[h];
        VeltMatch chained;
        chained.length = std::max(repeat.length, cannotDefer);
        if (aheadCandidate < q && chained.length < length - q) {
          const uint16_t* const lanes = kLinksInSlot<Level> ? tables.links + size_t(h) * kSlotLanes : nullptr;
          longestOnChain<Level>(block, q, wordAhead, length - q, walkFrom<Level>(aheadCandidate, lanes), chain,
                                chained);
        }
        if (chained.distance == 0) chained.length = 0;  // none longer than the floor
        // A copy rather than a reference: a reference to either keeps both in memory.
        const VeltMatch next = chained.length > repeat.length ? chained : repeat;
        if (next.length != 0 &&
            (uint64_t(next.length) + j) * bestCost > (uint64_t(matchCost(next)) + j) * best.length) {
          if constexpr (kCarrySearchAhead) {
            const bool beyondReach = !preset.farCandidates && q - size_t(aheadCandidate) > kMaxChainLink;
            repeatAhead = repeat;
            chainedAhead = beyondReach ? VeltMatch{} : chained;
            chainSettledAhead = beyondReach || chained.length != 0;
            searchedAheadAt = q;
          }
          deferred = true;
          break;
        }
      }
      if (deferred) [[unlikely]] {
        ++i;
        continue;
      }
    }

    VeltPatchedMatch patched;
    size_t tokenLength;
    if (preset.patchedMatches && best.length < kPatchProbeBelow && i < patchEnd &&
        findPatchedMatch(block, length, i, best, bestCost, slot.link, recent, patched)) [[unlikely]] {
      out = writePatch(block, length, out, literalStart, i, patched);
      tokenLength = patched.length;
    } else if (useDict) {
      flushLiterals(out, block, length, literalStart, i);
      out.token = writeVeltToken(out.token, VeltTokenKind::dict, dict.length);
      out.extra = writeVarint(out.extra, dict.distance);
      tokenLength = dict.length;
    } else if (best.length == 0 || bestCost >= best.length) {
      ++i;
      continue;
    } else {
      flushLiterals(out, block, length, literalStart, i);
      if (best.slot >= 0) {
        out.token = writeVeltToken(out.token, VeltTokenKind::rep, best.length);
        *out.token++ = uint8_t(best.slot);
        recent.promote<preset.patchedMatches>(best.slot);
      } else {
        out.token = writeVeltToken(out.token, VeltTokenKind::match, best.length);
        out.extra = writeVarint(out.extra, best.distance);
        // Where no recent distance gave a copy, the probe found none whose first 4 bytes agree,
        // as the new distance's do: it is none of them, and the list need not be searched.
        const int known = repeatFound ? recent.find(best.distance) : -1;
        if (known >= 0)
          recent.promote<preset.patchedMatches>(known);
        else
          recent.pushNew<preset.patchedMatches>(best.distance);
      }
      tokenLength = best.length;
    }
    insertRange<Level>(tables, block, length, i + 1, i + tokenLength);
    i = literalStart = i + tokenLength;
    tokenWritten();
  }
  // Stopped short of the last positions: the parse gave up.
  if (ptrdiff_t(i) < searchEnd) return false;
  // Nothing is written past here: the parse gives up if any position left reaches the limit.
  if (i < length && ptrdiff_t(length - 1) >= giveUpAt()) return false;
  flushLiterals(out, block, length, literalStart, length);
  streams = out;
  return true;
}

}  // namespace

VeltEncoder::VeltEncoder(std::span<const uint8_t> block, uint8_t level, std::span<const uint8_t> dictionary)
    : block_(block.data()),
      length_(block.size()),
      dictionary_(dictionary.data()),
      dictionaryLength_(dictionary.size()),
      level_(level <= 2 ? level : 1),
      hashLog_(
          std::clamp(floorLog2(std::max<size_t>(block.size(), 1)), kMinBlockHashLog, kPresets[level_].maxHashLog)) {}

template <class Finish>
auto VeltEncoder::parseThen(Finish finish) {
  VeltScratchLease scratch;
  VeltHashTables& tables = scratch->tables;
  const size_t tableSize = size_t(1) << hashLog_;
  ParseInput in{};
  in.block = block_;
  in.length = length_;
  in.hashShift = 32 - hashLog_;
  in.head = tables.head.reserve(tableSize);
  std::fill_n(in.head, tableSize, kNoCandidate);
  if (level_ == 2) {
    constexpr size_t kSlotsPerLine = std::size(VeltSlotLinkLine{}.lanes) / kSlotLanes;
    const size_t lines = (tableSize + kSlotsPerLine - 1) / kSlotsPerLine;
    if (tables.slotLinks.size() < lines) tables.slotLinks.assign(lines, VeltSlotLinkLine{});
    in.links = tables.slotLinks.data()->lanes;
  } else {
    in.links = tables.chain.reserve(length_);
  }
  const size_t streamCapacity = length_ + kStreamSlack;
  if (tables.streamsCapacity < 3 * streamCapacity) {
    tables.streams = std::make_unique_for_overwrite<uint8_t[]>(3 * streamCapacity);
    tables.streamsCapacity = 3 * streamCapacity;
  }
  tokenBegin_ = tables.streams.get();
  literalBegin_ = tokenBegin_ + streamCapacity;
  extraBegin_ = literalBegin_ + streamCapacity;
  StreamCursors cursors{tokenBegin_, literalBegin_, extraBegin_};
  bool withDictionary = false;
  if (dictionaryLength_ >= kMinMatch) {
    VeltDictionaryIndex& index = scratch->dictionary;
    index.prepare(dictionary_, dictionaryLength_);
    in.dictionary = dictionary_;
    in.dictionaryLength = dictionaryLength_;
    in.dictHead = index.head.data();
    in.dictNext = index.next.data();
    in.dictHashLog = index.log;
    withDictionary = true;
  }

  bool complete;
  if (withDictionary) {
    switch (level_) {
      case 0:
        complete = parseBlock<0, true, false>(in, cursors);
        break;
      case 2:
        complete = parseBlock<2, true, false>(in, cursors);
        break;
      default:
        complete = parseBlock<1, true, false>(in, cursors);
    }
  } else {
    // Blocks large enough for the level's largest table, most of them, hash with a constant shift.
    const bool fullTable = hashLog_ == kPresets[level_].maxHashLog;
    switch (level_) {
      case 0:
        complete = fullTable ? parseBlock<0, false, true>(in, cursors) : parseBlock<0, false, false>(in, cursors);
        break;
      case 2:
        complete = fullTable ? parseBlock<2, false, true>(in, cursors) : parseBlock<2, false, false>(in, cursors);
        break;
      default:
        complete = fullTable ? parseBlock<1, false, true>(in, cursors) : parseBlock<1, false, false>(in, cursors);
    }
  }
  token_ = cursors.token;
  literal_ = cursors.literal;
  extra_ = cursors.extra;
  // The streams are the scratch set's, so they are read before the lease gives it back.
  return finish(complete && payloadSize() < length_);
}

size_t VeltEncoder::payloadSize() const {
  const VeltSections sections = streams();
  return varintSize(sections.token.size()) + varintSize(sections.literal.size()) + varintSize(sections.extra.size()) +
         sections.token.size() + sections.literal.size() + sections.extra.size();
}

VeltSections VeltEncoder::streams() const {
  return {{tokenBegin_, token_}, {literalBegin_, literal_}, {extraBegin_, extra_}};
}

void VeltEncoder::appendPayload(Bytes& out) const {
  const VeltSections sections = streams();
  out.reserve(out.size() + payloadSize());
  appendVarint(out, sections.token.size());
  appendVarint(out, sections.literal.size());
  appendVarint(out, sections.extra.size());
  out.insert(out.end(), sections.token.begin(), sections.token.end());
  out.insert(out.end(), sections.literal.begin(), sections.literal.end());
  out.insert(out.end(), sections.extra.begin(), sections.extra.end());
}

Result<Bytes> VeltEncoder::encode() {
  return parseThen([this](bool shorter) -> Result<Bytes> {
    Bytes payload;
    if (shorter) appendPayload(payload);
    return payload;
  });
}

VeltForm VeltEncoder::encodeShortest(bool tryHuffman, Bytes& out) {
  out.clear();
  return parseThen([&](bool shorter) {
    if (!shorter) return VeltForm::raw;
    if (tryHuffman) {
      encodeVeltHuffInto(streams(), out);
      if (!out.empty()) return VeltForm::veltHuff;
    }
    appendPayload(out);
    return VeltForm::velt;
  });
}

namespace {

Status checkEncoderLimits(std::span<const uint8_t> block, std::span<const uint8_t> dictionary) {
  if (block.empty()) return Failure{StatusCode::invalid_argument, L"VELT encoder was given an empty block"};
  if (block.size() > kVeltMaxBlockSize)
    return Failure{StatusCode::invalid_argument, L"VELT encoder was given a block above the 4 MiB limit"};
  if (dictionary.size() > kVeltMaxBlockSize)
    return Failure{StatusCode::invalid_argument, L"VELT encoder was given a dictionary above the 4 MiB limit"};
  return {};
}

}  // namespace

Result<Bytes> veltEncodeWithDictionary(std::span<const uint8_t> block, uint8_t level,
                                       std::span<const uint8_t> dictionary) {
  TOLZEB_TRY(checkEncoderLimits(block, dictionary));
  if (!isWorthEncoding(block, level, dictionary)) return Bytes{};
  VeltEncoder encoder(block, level, dictionary);
  return encoder.encode();
}

Result<VeltForm> veltEncodeShortest(std::span<const uint8_t> block, uint8_t level, std::span<const uint8_t> dictionary,
                                    bool tryHuffman, Bytes& out) {
  out.clear();
  TOLZEB_TRY(checkEncoderLimits(block, dictionary));
  if (!isWorthEncoding(block, level, dictionary)) return VeltForm::raw;
  VeltEncoder encoder(block, level, dictionary);
  return encoder.encodeShortest(tryHuffman, out);
}

Result<Bytes> veltEncode(std::span<const uint8_t> block, uint8_t level) {
  return veltEncodeWithDictionary(block, level, {});
}

}  // namespace tolzeb
