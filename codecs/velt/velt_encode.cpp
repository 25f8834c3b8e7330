#include <emmintrin.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "codecs/match_hash.h"
#include "codecs/velt/precheck.h"
#include "codecs/velt/velt.h"
#include "codecs/velt/velt_encoder.h"
#include "codecs/velt/velt_huff.h"
#include "engine/core/large_memory.h"

namespace tolzeb {
namespace {

constexpr uint32_t kNoCandidate = 0xFFFFFFFF;
static_assert(kVeltMaxBlockSize < kNoCandidate, "no candidate must lie past every position");
constexpr uint32_t kMaxChainLink = 65535;
constexpr unsigned kMinBlockHashLog = 10;
constexpr unsigned kMinDictHashLog = 12;
constexpr unsigned kMaxDictHashLog = 20;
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

// Hash slots' links, two slots to a cache line.
struct alignas(64) SlotLinkLine {
  uint16_t lanes[32];
};

// State that lives across blocks: reused, grown, never shrunk. The tables are in large memory,
// where the system gives it: they span megabytes and are read at random.
struct VeltHashTables {
  LargeScratch<uint32_t> head;
  // The parse writes every entry of the chain and every stream byte before it reads it, so these
  // start undefined.
  LargeScratch<uint16_t> chain;
  // Written front to back and seldom far: small pages, of which only those reached are resident.
  std::unique_ptr<uint8_t[]> streams;
  size_t streamsCapacity = 0;
  // Zero-filled when it grows: each slot's last lane stays 0.
  LargeArray<SlotLinkLine> slotLinks;
};

// Keyed on the dictionary's contents, not its address: another dictionary that happens to
// reuse a freed buffer of the same length must not meet a stale index, or the payload would
// depend on what an earlier encode left behind.
struct DictionaryIndex {
  Bytes contents;
  bool built = false;
  unsigned log = 0;
  std::vector<uint32_t> head;
  std::vector<uint32_t> next;

  void prepare(const uint8_t* dictionary, size_t length) {
    if (built && contents.size() == length && std::equal(contents.begin(), contents.end(), dictionary)) return;
    contents.assign(dictionary, dictionary + length);
    log = std::clamp(floorLog2(length), kMinDictHashLog, kMaxDictHashLog);
    head.assign(size_t(1) << log, kNoCandidate);
    next.assign(length, kNoCandidate);
    for (size_t p = 0; p + 4 <= length; ++p) {
      uint32_t h = (loadWord32(dictionary + p) * kHashMultiplier) >> (32 - log);
      next[p] = head[h];
      head[h] = uint32_t(p);
    }
    built = true;
  }
};

struct EncoderScratch {
  VeltHashTables tables;
  DictionaryIndex dictionary;
};

// Scratch sets shared by the process rather than kept per thread: with emulated thread-local
// storage (mingw-w64) a thread-local object's destructor can run on storage already freed at
// thread exit, and a pipeline worker's exit then reads freed memory. Idle sets are kept while any
// encode runs or any retention holds them, and one is kept after that, so that a one-thread caller
// still reuses its set.
class ScratchPool {
 public:
  std::unique_ptr<EncoderScratch> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++active_;
    if (idle_.empty()) return std::make_unique<EncoderScratch>();
    std::unique_ptr<EncoderScratch> scratch = std::move(idle_.back());
    idle_.pop_back();
    return scratch;
  }

  void give(std::unique_ptr<EncoderScratch> scratch) {
    std::vector<std::unique_ptr<EncoderScratch>> surplus;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    --active_;
    idle_.push_back(std::move(scratch));
    takeSurplus(surplus);
  }

  void retain() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++retainers_;
  }

  void release() {
    std::vector<std::unique_ptr<EncoderScratch>> surplus;  // freed after the lock is released
    std::lock_guard<std::mutex> lock(mutex_);
    --retainers_;
    takeSurplus(surplus);
  }

 private:
  void takeSurplus(std::vector<std::unique_ptr<EncoderScratch>>& surplus) {
    if (active_ != 0 || retainers_ != 0 || idle_.size() <= 1) return;
    surplus.assign(std::make_move_iterator(idle_.begin() + 1), std::make_move_iterator(idle_.end()));
    idle_.resize(1);
  }

  std::mutex mutex_;
  size_t active_ = 0;
  size_t retainers_ = 0;
  std::vector<std::unique_ptr<EncoderScratch>> idle_;
};

ScratchPool& scratchPool() {
  static ScratchPool pool;
  return pool;
}

// One encode's hold on a scratch set.
class ScratchLease {
 public:
  ScratchLease() : scratch_(scratchPool().take()) {}
  ~ScratchLease() { scratchPool().give(std::move(scratch_)); }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  EncoderScratch* operator->() { return scratch_.get(); }

 private:
  std::unique_ptr<EncoderScratch> scratch_;
};

inline uint32_t lengthExtensionCost(uint32_t length, uint32_t extendedFrom) {
  return length >= extendedFrom ? varintSize(length - extendedFrom) : 0;
}

// Bytes the candidate takes in the three streams.
inline uint32_t matchCost(const VeltMatch& m) {
  uint32_t extension = lengthExtensionCost(m.length, 35);
  return m.slot >= 0 ? 2 + extension : 1 + extension + varintSize(m.distance);
}

// A beats B when it covers more bytes per byte spent; equality never beats.
inline bool beats(uint64_t lengthA, uint64_t costA, uint64_t lengthB, uint64_t costB) {
  return lengthA * costB > lengthB * costA;
}

// One bit per byte of the 16 at x and y, set where they differ.
inline uint32_t differingBits(const uint8_t* x, const uint8_t* y) {
  __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(vx, vy))) & 0xFFFF;
}

// Clears the lowest set bit kPatchProbeMaxDiffs times: a bit is left exactly when more bytes
// differ than a patch probe allows.
inline uint32_t beyondAllowedDiffs(uint32_t differing) {
  for (uint32_t k = 0; k < kPatchProbeMaxDiffs; ++k) differing &= differing - 1;
  return differing;
}

// The first 16 bytes of a patch probe, compared once. The agreeing bytes are counted per half by
// a sum of absolute differences over the equality mask (255 per agreeing byte), which settles
// "more than kPatchProbeMaxDiffs differ" in a few instructions instead of clearing bits one by one.
class ProbeWindow {
 public:
  ProbeWindow(const uint8_t* x, const uint8_t* y)
      : equal_(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)))) {
    const __m128i sums = _mm_sad_epu8(equal_, _mm_setzero_si128());
    equalLow_ = uint32_t(_mm_cvtsi128_si32(sums));
    equalHigh_ = uint32_t(_mm_extract_epi16(sums, 4));
  }

  bool tooManyDiffer() const { return equalLow_ + equalHigh_ < (16 - kPatchProbeMaxDiffs) * 255; }

  // One bit per byte, set where they differ.
  uint32_t differing() const { return ~uint32_t(_mm_movemask_epi8(equal_)) & 0xFFFF; }

  // How far the window can slide forward and still hold more than kPatchProbeMaxDiffs differing
  // bytes, by a cheap sufficient test: its last 5 bytes all differ, or more than
  // kPatchProbeMaxDiffs of its last 8 do.
  uint32_t failingShift() const {
    static_assert(kPatchProbeMaxDiffs == 4);
    if ((differing() >> 11) == 0x1F) return 11;
    return equalHigh_ < (8 - kPatchProbeMaxDiffs) * 255 ? 8 : 0;
  }

 private:
  __m128i equal_;
  uint32_t equalLow_;
  uint32_t equalHigh_;
};

}  // namespace

VeltEncoder::VeltEncoder(std::span<const uint8_t> block, uint8_t level, std::span<const uint8_t> dictionary)
    : block_(block.data()),
      length_(block.size()),
      dictionary_(dictionary.data()),
      dictionaryLength_(dictionary.size()),
      level_(level <= 2 ? level : 1),
      hashLog_(
          std::clamp(floorLog2(std::max<size_t>(block.size(), 1)), kMinBlockHashLog, kPresets[level_].maxHashLog)),
      insertEnd_(length_ >= 3 ? length_ - 3 : 0) {}

[[gnu::always_inline]] inline uint32_t VeltEncoder::hashAt(size_t p, unsigned hashShift) const {
  return (loadWord32(block_ + p) * kHashMultiplier) >> hashShift;
}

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
  uint32_t candidate;  // kNoCandidate when none is to be used
  uint16_t* lanes;
  uint16_t link;
};

// Tables are passed as locals: a store to head may alias any member of type unsigned, so members
// read after one would be reloaded at every position.
template <int Level>
[[gnu::always_inline]] inline ClaimedSlot claimSlot(uint32_t* head, uint16_t* links, const uint8_t* block,
                                                    unsigned hashShift, size_t p) {
  uint32_t h = (loadWord32(block + p) * kHashMultiplier) >> hashShift;
  uint32_t previous = head[h];
  head[h] = uint32_t(p);
  if constexpr (!kChainIsRead<Level>) {
    return {previous, nullptr, 0};
  } else {
    // With no previous position (0xFFFFFFFF) the difference wraps far beyond the limit. A select
    // rather than a branch: the compiler otherwise works the difference out twice.
    const size_t gap = p - size_t(previous);
    const uint16_t link = uint16_t(gap <= kMaxChainLink ? gap : 0);
    const uint32_t candidate = (link != 0 || kPresets[Level].farCandidates) ? previous : kNoCandidate;
    if constexpr (!kLinksInSlot<Level>) {
      links[p] = link;
      return {candidate, nullptr, 0};
    } else {
      return {candidate, links + size_t(h) * kSlotLanes, link};
    }
  }
}

template <int Level>
[[gnu::always_inline]] inline void pushLink(const ClaimedSlot& slot) {
  if constexpr (kLinksInSlot<Level>) pushSlotLink(slot.lanes, slot.link);
}

template <int Level>
[[gnu::always_inline]] inline void insertInto(uint32_t* head, uint16_t* links, const uint8_t* block, unsigned hashShift,
                                              size_t p) {
  pushLink<Level>(claimSlot<Level>(head, links, block, hashShift, p));
}

// Inserts from, from + insertStep, ... below end, where 4 bytes are available.
template <int Level>
[[gnu::always_inline]] inline void VeltEncoder::insertRange(size_t from, size_t end, unsigned hashShift) {
  const size_t last = std::min(end, insertEnd_);
  uint32_t* const head = head_;
  uint16_t* const links = kLinksInSlot<Level> ? slotLinks_ : chain_;
  const uint8_t* const block = block_;
  constexpr size_t step = kPresets[Level].insertStep;
  // Two positions per loop test.
  size_t p = from;
  for (; p + step < last; p += 2 * step) {
    insertInto<Level>(head, links, block, hashShift, p);
    insertInto<Level>(head, links, block, hashShift, p + step);
  }
  if (p < last) insertInto<Level>(head, links, block, hashShift, p);
}

[[gnu::always_inline]] inline VeltMatch VeltEncoder::findRepeatMatch(size_t p) const {
  VeltMatch best;
  const uint8_t* here = block_ + p;
  const uint32_t firstWord = loadWord32(here);
  // A set distance never exceeds p: it was at most the position of the match that set it. An
  // unset slot (distance 0) compares p with itself and always agrees, so the test for it waits
  // until then; the set slots come first (distances enter at the front).
#pragma GCC unroll 4
  for (int slot = 0; slot < kVeltRecentDistanceCount; ++slot) {
    const ptrdiff_t offset = recentOffsets_[slot];
    if (loadWord32(here + offset) != firstWord) continue;
    if (slot >= recentSetCount_) break;
    const uint64_t distance = uint64_t(-offset);
    // The earlier bytes are addressed as an offset from here, also when measuring, so the probe
    // keeps no pointer of its own: a load of the offset and a compare against memory.
    size_t length = kMinMatch + commonPrefixLength(here + kMinMatch, here + kMinMatch + offset, length_ - p - kMinMatch);
    if (length > best.length) best = {distance, uint32_t(length), slot};
  }
  return best;
}

template <int Level>
[[gnu::always_inline]] inline VeltMatch VeltEncoder::findChainMatch(size_t p, uint32_t candidate, const uint16_t* links,
                                                                    uint32_t longerThan) const {
  VeltMatch best;
  const uint8_t* here = block_ + p;
  const size_t maxLength = length_ - p;
  const uint32_t firstWord = loadWord32(here);
  // No candidate (kNoCandidate) lies at or past every position of a block, so one test covers it.
  if (candidate >= p || longerThan >= maxLength) return best;
  best.length = longerThan;
  // Only a strictly longer match can win, so the byte just past the best must agree too. One
  // word compare tests the four bytes ending there (with no best yet, the first four); the
  // first word is checked after it, where the window does not cover it.
  size_t windowAt = best.length >= kMinMatch ? best.length - (kMinMatch - 1) : 0;
  uint32_t windowWord = loadWord32(here + windowAt);
  // Candidates are 64-bit offsets from the window's base: a rejection is one compare against
  // memory, and a step back one subtraction.
  const uint8_t* windowBase = block_ + windowAt;
  // True when the candidate's match runs to the block end, which nothing can beat.
  const auto visit = [&](size_t at) __attribute__((always_inline)) {
    if (loadWord32(windowBase + at) == windowWord && (windowAt == 0 || loadWord32(block_ + at) == firstWord)) {
      const uint8_t* there = block_ + at;
      size_t length = kMinMatch + commonPrefixLength(there + kMinMatch, here + kMinMatch, maxLength - kMinMatch);
      if (length > best.length) {
        best = {p - at, uint32_t(length), -1};
        if (length == maxLength) return true;
        windowAt = length - (kMinMatch - 1);
        windowWord = loadWord32(here + windowAt);
        windowBase = block_ + windowAt;
      }
    }
    return false;
  };
  // A link steps back to an earlier inserted position, never past the block start, so after the
  // first candidate only the depth and a missing link end the walk.
  size_t at = candidate;
  if constexpr (!kChainIsRead<Level>) {
    visit(at);
  } else if constexpr (kLinksInSlot<Level>) {
    // The slot's last lane ends the walk at the depth.
    while (!visit(at)) {
      const size_t link = *links++;
      if (link == 0) break;
      at -= link;
    }
  } else {
#pragma GCC unroll 4
    for (unsigned visited = 1; visited <= kPresets[Level].chainDepth; ++visited) {
      if (visit(at)) break;
      const size_t link = chain_[at];
      if (link == 0) break;
      at -= link;
    }
  }
  if (best.distance == 0) best.length = 0;  // none longer than longerThan
  return best;
}

template <int Level>
VeltMatch VeltEncoder::findDictionaryMatch(size_t p) const {
  VeltMatch best;
  if (dictHead_ == nullptr || p + kMinMatch > length_) return best;
  const uint8_t* here = block_ + p;
  const size_t blockRest = length_ - p;
  uint32_t candidate = dictHead_[(loadWord32(here) * kHashMultiplier) >> (32 - dictHashLog_)];
  for (unsigned visited = 0; candidate != kNoCandidate && visited < kPresets[Level].chainDepth; ++visited) {
    size_t limit = std::min(dictionaryLength_ - candidate, blockRest);
    if (limit > best.length) {
      size_t length = commonPrefixLength(dictionary_ + candidate, here, limit);
      if (length >= kMinMatch && length > best.length) best = {candidate, uint32_t(length), -1};
    }
    candidate = dictNext_[candidate];
  }
  return best;
}

// The edits and the cost of a patched copy at `distance`, whose first 16 bytes differ from p's in
// `firstDiffering`, kept when it pays and beats `kept`. Reached by few probes, so kept out of line.
[[gnu::noinline]] void VeltEncoder::measurePatch(size_t p, uint64_t distance, uint32_t firstDiffering,
                                                 VeltPatchedMatch& kept) const {
  const uint8_t* here = block_ + p;
  const uint8_t* there = here - distance;
  const size_t reach = size_t(std::min<uint64_t>({kVeltMaxPatchLength, length_ - p, distance}));
  // At most kPatchProbeMaxDiffs of the first min(reach, 32) bytes may differ: a second 16-byte
  // compare ends at the probe's end (overlapping the first when it is shorter than 32).
  const size_t probeBytes = std::min<size_t>(reach, kPatchProbeBytes);
  if (beyondAllowedDiffs(firstDiffering | differingBits(here + probeBytes - 16, there + probeBytes - 16)
                                              << (probeBytes - 16)) != 0)
    return;

  VeltPatchedMatch candidate;  // edit positions are written before they are read
  candidate.distance = distance;
  candidate.editCount = 0;
  // Every differing position below reach is an edit, up to the one past the last edit
  // allowed, where the copy stops. Taken 16 bytes at a time; the last word ends at reach
  // (reach >= 16) and drops the bytes the word before it has seen.
  size_t length = reach;
  for (size_t base = 0; base < reach && length == reach; base += 16) {
    const size_t at = std::min(base, reach - 16);
    for (uint32_t differing = differingBits(here + at, there + at) >> (base - at); differing != 0;
         differing &= differing - 1) {
      const uint32_t position = uint32_t(base + size_t(__builtin_ctz(differing)));
      if (candidate.editCount == kVeltMaxPatchEdits) {
        length = position;
        break;
      }
      candidate.editPositions[candidate.editCount++] = position;
    }
  }
  // An edit on the last byte buys nothing over a shorter copy.
  while (candidate.editCount > 0 && candidate.editPositions[candidate.editCount - 1] == length - 1) {
    length = candidate.editPositions[candidate.editCount - 1];
    --candidate.editCount;
  }
  if (candidate.editCount == 0 || length < 16) return;
  candidate.length = uint32_t(length);
  uint32_t cost = 2 + lengthExtensionCost(candidate.length, 47) + varintSize(distance);
  uint32_t previous = 0;
  for (uint32_t e = 0; e < candidate.editCount; ++e) {
    uint32_t gap = e == 0 ? candidate.editPositions[0] : candidate.editPositions[e] - previous - 1;
    cost += varintSize(gap) + 1;
    previous = candidate.editPositions[e];
  }
  candidate.cost = cost;
  if (uint64_t(candidate.length) * kPatchGainDenominator > uint64_t(cost) * kPatchGainNumerator &&
      (kept.length == 0 || beats(candidate.length, candidate.cost, kept.length, kept.cost)))
    kept = candidate;
}

[[gnu::always_inline]] inline bool VeltEncoder::findPatchedMatch(size_t p, const VeltMatch& best,
                                                                 uint32_t headCandidate, VeltPatchedMatch& kept) {
  kept.length = 0;
  const uint8_t* here = block_ + p;
  // The recent-distance slots first, then the head candidate's distance. A probe reaches at most
  // the distance back, and needs 16 bytes; p + 16 <= length_ is the caller's to check.
  // Set distances never exceed p (see findRepeatMatch); unset slots are never probed.
#pragma GCC unroll 4
  for (int slot = 0; slot < kVeltRecentDistanceCount; ++slot) {
    if (p <= patchProbeSkipUntil_[slot]) continue;
    const uint64_t distance = uint64_t(-recentOffsets_[slot]);
    // Most candidates already differ in more than kPatchProbeMaxDiffs of the first 16 bytes,
    // which settles it.
    const ProbeWindow first(here, here - distance);
    if (first.tooManyDiffer()) {
      // The same distance fails at the next positions too while their first 16 bytes still
      // hold five of these differences, so it is not probed again before that.
      patchProbeSkipUntil_[slot] = p + first.failingShift();
      continue;
    }
    measurePatch(p, distance, first.differing(), kept);
  }
  // Counted in 64 bits, no candidate (kNoCandidate) lies past every position and fails the test.
  if (size_t(headCandidate) + 16 <= p) {
    const uint64_t distance = p - headCandidate;
    const ProbeWindow first(here, here - distance);
    if (!first.tooManyDiffer()) measurePatch(p, distance, first.differing(), kept);
  }
  if (kept.length == 0) return false;
  return best.length == 0 || beats(kept.length, kept.cost, best.length, matchCost(best));
}

// Entries before `position` move one place back and `distance` takes the front. What is known
// about probing a distance for patches moves with it; a new distance shorter than a patch's
// 16 bytes is never probed. The four slots are moved by selects rather than a loop of variable
// length, which the compiler turns into calls to memmove.
template <bool PatchedMatches>
[[gnu::always_inline]] inline void VeltEncoder::moveToFront(int position, uint64_t distance, bool known) {
  static_assert(kVeltRecentDistanceCount == 4);
  const ptrdiff_t d0 = recentOffsets_[0], d1 = recentOffsets_[1], d2 = recentOffsets_[2];
  if (position >= 3) recentOffsets_[3] = d2;
  if (position >= 2) recentOffsets_[2] = d1;
  if (position >= 1) recentOffsets_[1] = d0;
  recentOffsets_[0] = -ptrdiff_t(distance);
  if constexpr (PatchedMatches) {
    const size_t frontSkip = known ? patchProbeSkipUntil_[position] : distance < 16 ? SIZE_MAX : 0;
    const size_t s0 = patchProbeSkipUntil_[0], s1 = patchProbeSkipUntil_[1], s2 = patchProbeSkipUntil_[2];
    if (position >= 3) patchProbeSkipUntil_[3] = s2;
    if (position >= 2) patchProbeSkipUntil_[2] = s1;
    if (position >= 1) patchProbeSkipUntil_[1] = s0;
    patchProbeSkipUntil_[0] = frontSkip;
  }
  // A distance found in the list sits in a set slot; one that is new fills the first unset slot,
  // if any is left.
  if (position >= recentSetCount_) ++recentSetCount_;
}

[[gnu::always_inline]] inline void VeltEncoder::flushLiterals(size_t position) {
  if (pendingLiteralStart_ >= position) return;
  size_t count = position - pendingLiteralStart_;
  token_ = writeVeltToken(token_, VeltTokenKind::literalRun, count);
  // Most runs are a few bytes, for which a call to memcpy costs more than the copy. Whole 16-byte
  // words are copied where the block holds them; the literal stream never reaches the block
  // length, so what they write past the run stays inside its buffer and is overwritten next.
  const uint8_t* from = block_ + pendingLiteralStart_;
  if (length_ - pendingLiteralStart_ >= ((count + 15) & ~size_t(15))) {
    for (size_t k = 0; k < count; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(literal_ + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
  } else {
    std::memcpy(literal_, from, count);
  }
  literal_ += count;
  pendingLiteralStart_ = position;
}

// End of the run of one byte value that starts at i, whose first kMinMatch bytes are known equal.
size_t VeltEncoder::runEnd(size_t i) const {
  const uint8_t value = block_[i];
  const uint64_t pattern = value * 0x0101010101010101ULL;
  size_t end = i + kMinMatch;
  for (; end + 8 <= length_; end += 8) {
    const uint64_t diff = loadWord64(block_ + end) ^ pattern;
    if (diff != 0) return end + (size_t(__builtin_ctzll(diff)) >> 3);
  }
  while (end < length_ && block_[end] == value) ++end;
  return end;
}

// Writes the run that starts at i and returns its end. Runs are rare: out of the parse loop.
template <int Level>
[[gnu::noinline]] size_t VeltEncoder::writeRun(size_t i) {
  const uint8_t value = block_[i];
  const size_t end = runEnd(i);
  flushLiterals(i);
  if (value == 0) {
    token_ = writeVeltToken(token_, VeltTokenKind::zeroRun, end - i);
  } else {
    token_ = writeVeltToken(token_, VeltTokenKind::run, end - i);
    *literal_++ = value;
  }
  insertRange<Level>(i, end, 32 - hashLog_);
  return end;
}

// Writes the patched copy found at i. Rare: out of the parse loop.
[[gnu::noinline]] void VeltEncoder::writePatch(size_t i, const VeltPatchedMatch& patched) {
  flushLiterals(i);
  token_ = writeVeltToken(token_, VeltTokenKind::patch, patched.length);
  extra_ = writeVarint(extra_, patched.distance);
  token_ = writeVarint(token_, patched.editCount);
  uint32_t previous = 0;
  for (uint32_t e = 0; e < patched.editCount; ++e) {
    uint32_t position = patched.editPositions[e];
    token_ = writeVarint(token_, e == 0 ? position : position - previous - 1);
    *literal_++ = block_[i + position];
    previous = position;
  }
}

template <class Finish>
auto VeltEncoder::parseThen(Finish finish) {
  ScratchLease scratch;
  VeltHashTables& tables = scratch->tables;
  const size_t tableSize = size_t(1) << hashLog_;
  head_ = tables.head.reserve(tableSize);
  std::fill_n(head_, tableSize, kNoCandidate);
  if (level_ == 2) {
    constexpr size_t kSlotsPerLine = std::size(SlotLinkLine{}.lanes) / kSlotLanes;
    const size_t lines = (tableSize + kSlotsPerLine - 1) / kSlotsPerLine;
    if (tables.slotLinks.size() < lines) tables.slotLinks.assign(lines, SlotLinkLine{});
    slotLinks_ = tables.slotLinks.data()->lanes;
  } else {
    chain_ = tables.chain.reserve(length_);
  }
  const size_t streamCapacity = length_ + kStreamSlack;
  if (tables.streamsCapacity < 3 * streamCapacity) {
    tables.streams = std::make_unique_for_overwrite<uint8_t[]>(3 * streamCapacity);
    tables.streamsCapacity = 3 * streamCapacity;
  }
  tokenBegin_ = token_ = tables.streams.get();
  literalBegin_ = literal_ = tokenBegin_ + streamCapacity;
  extraBegin_ = extra_ = literalBegin_ + streamCapacity;
  if (dictionaryLength_ >= kMinMatch) {
    DictionaryIndex& index = scratch->dictionary;
    index.prepare(dictionary_, dictionaryLength_);
    dictHead_ = index.head.data();
    dictNext_ = index.next.data();
    dictHashLog_ = index.log;
  }

  bool complete;
  if (dictHead_ != nullptr) {
    switch (level_) {
      case 0:
        complete = encodeAtLevel<0, true, false>();
        break;
      case 2:
        complete = encodeAtLevel<2, true, false>();
        break;
      default:
        complete = encodeAtLevel<1, true, false>();
    }
  } else {
    // Blocks large enough for the level's largest table, most of them, hash with a constant shift.
    const bool fullTable = hashLog_ == kPresets[level_].maxHashLog;
    switch (level_) {
      case 0:
        complete = fullTable ? encodeAtLevel<0, false, true>() : encodeAtLevel<0, false, false>();
        break;
      case 2:
        complete = fullTable ? encodeAtLevel<2, false, true>() : encodeAtLevel<2, false, false>();
        break;
      default:
        complete = fullTable ? encodeAtLevel<1, false, true>() : encodeAtLevel<1, false, false>();
    }
  }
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

// The parse, with the level's presets known at compile time. Blocks without a dictionary, the
// common case, get a loop with no trace of the dictionary search.
template <int Level, bool WithDictionary, bool FullTable>
bool VeltEncoder::encodeAtLevel() {
  constexpr VeltLevelPreset preset = kPresets[Level];
  const unsigned hashShift = FullTable ? 32 - preset.maxHashLog : 32 - hashLog_;
  const uint8_t* const block = block_;
  const size_t length = length_;
  size_t i = 0;
  pendingLiteralStart_ = 0;
  std::fill(std::begin(recentOffsets_), std::end(recentOffsets_), 0);
  std::fill(std::begin(patchProbeSkipUntil_), std::end(patchProbeSkipUntil_), SIZE_MAX);
  recentSetCount_ = 0;
  // The parse gives up once the streams and the pending literals reach the block length. The
  // streams and the start of the pending literals move only when a token is written, so the
  // position where that happens is worked out then rather than at every step.
  // The stream starts are summed once: what is written is then the sum of the cursors less it.
  const uintptr_t streamStarts =
      reinterpret_cast<uintptr_t>(tokenBegin_) + reinterpret_cast<uintptr_t>(literalBegin_) +
      reinterpret_cast<uintptr_t>(extraBegin_);
  // The position is signed, so that one already passed needs no clamp at 0: every position lies
  // at or past a negative one.
  const auto giveUpPosition = [&] {
    const uintptr_t cursors = reinterpret_cast<uintptr_t>(token_) + reinterpret_cast<uintptr_t>(literal_) +
                              reinterpret_cast<uintptr_t>(extra_);
    return ptrdiff_t(length + pendingLiteralStart_ + streamStarts - cursors);
  };
  ptrdiff_t giveUpAt = giveUpPosition();
  // A look-ahead that defers has searched the next position already, with nothing written in
  // between: its recent-distance match is that position's. So is its chain match when it found
  // one, for a chain match longer than the look-ahead's floor is the longest there, unless the
  // head candidate lies beyond a link's reach, where the search there finds none (see insertInto).
  // Carried only where the look-ahead is one step: with two, the carry cost more instructions at
  // compact than it saved.
  constexpr bool kCarrySearchAhead = preset.lazySteps == 1;
  size_t searchedAheadAt = SIZE_MAX;
  VeltMatch repeatAhead;
  VeltMatch chainedAhead;
  bool chainSettledAhead = false;
  // Positions with 4 bytes left are searched; those after them are literals, which the last test
  // covers.
  while (i + kMinMatch <= length) {
    if (ptrdiff_t(i) >= giveUpAt) return false;

    // Runs of one byte value are taken at once, before any other candidate is looked at.
    const uint8_t value = block[i];
    if (loadWord32(block + i) == value * 0x01010101u) {
      i = pendingLiteralStart_ = writeRun<Level>(i);
      giveUpAt = giveUpPosition();
      continue;
    }

    const ClaimedSlot slot = claimSlot<Level>(head_, kLinksInSlot<Level> ? slotLinks_ : chain_, block, hashShift, i);
    const uint32_t headCandidate = slot.candidate;
    VeltMatch best;
    bool repeatFound;
    {
      const bool searchedAhead = kCarrySearchAhead && searchedAheadAt == i;
      VeltMatch repeat = searchedAhead ? repeatAhead : findRepeatMatch(i);
      repeatFound = repeat.length != 0;
      VeltMatch chained =
          searchedAhead && chainSettledAhead ? chainedAhead : findChainMatch<Level>(i, headCandidate, slot.lanes, 0);
      bool chainWins = chained.length != 0 && (repeat.length == 0 || beats(chained.length, matchCost(chained),
                                                                           repeat.length, matchCost(repeat)));
      best = chainWins ? chained : repeat;
    }
    pushLink<Level>(slot);

    bool useDict = false;
    VeltMatch dict;
    if constexpr (WithDictionary) {
      dict = findDictionaryMatch<Level>(i);
      if (dict.length >= kMinMatch) {
        uint32_t dictCost = 1 + lengthExtensionCost(dict.length, 35) + varintSize(dict.distance);
        useDict = dictCost < dict.length &&
                  (best.length == 0 ||
                   (dict.length > best.length && beats(dict.length, dictCost, best.length, matchCost(best))));
      }
    }

    if (!useDict && best.length != 0 && preset.lazySteps > 0) {
      const uint64_t bestCost = matchCost(best);
      bool deferred = false;
      for (unsigned j = 1; j <= preset.lazySteps && i + j + kMinMatch <= length; ++j) {
        const size_t q = i + j;
        VeltMatch repeat = findRepeatMatch(q);
        // Only a chain match longer than the repeat match is looked at, and only one that could
        // defer: a copy of length n and cost c defers when (n + j) * bestCost > (c + j) * best.length,
        // and no copy costs less than 2, so none of length cannotDefer or less does.
        const uint32_t lowestCostReach = (2 + j) * best.length / uint32_t(bestCost);
        const uint32_t cannotDefer = lowestCostReach > j ? lowestCostReach - j : 0;
        const uint32_t h = hashAt(q, hashShift);
        const uint32_t candidate = head_[h];
        const uint16_t* const lanes = kLinksInSlot<Level> ? slotLinks_ + size_t(h) * kSlotLanes : nullptr;
        VeltMatch chained = findChainMatch<Level>(q, candidate, lanes, std::max(repeat.length, cannotDefer));
        if constexpr (kCarrySearchAhead) {
          const bool beyondReach = !preset.farCandidates && q - size_t(candidate) > kMaxChainLink;
          repeatAhead = repeat;
          chainedAhead = beyondReach ? VeltMatch{} : chained;
          chainSettledAhead = beyondReach || chained.length != 0;
        }
        const VeltMatch& next = chained.length > repeat.length ? chained : repeat;
        if (next.length != 0 &&
            (uint64_t(next.length) + j) * bestCost > (uint64_t(matchCost(next)) + j) * best.length) {
          deferred = true;
          break;
        }
      }
      if (deferred) {
        searchedAheadAt = ++i;
        continue;
      }
    }

    VeltPatchedMatch patched;
    if (preset.patchedMatches && best.length < kPatchProbeBelow && i + 16 <= length &&
        findPatchedMatch(i, best, headCandidate, patched)) {
      writePatch(i, patched);
      insertRange<Level>(i + 1, i + patched.length, hashShift);
      i = pendingLiteralStart_ = i + patched.length;
      giveUpAt = giveUpPosition();
    } else if (useDict) {
      flushLiterals(i);
      token_ = writeVeltToken(token_, VeltTokenKind::dict, dict.length);
      extra_ = writeVarint(extra_, dict.distance);
      insertRange<Level>(i + 1, i + dict.length, hashShift);
      i = pendingLiteralStart_ = i + dict.length;
      giveUpAt = giveUpPosition();
    } else if (best.length < kMinMatch || matchCost(best) >= best.length) {
      ++i;
    } else {
      flushLiterals(i);
      if (best.slot >= 0) {
        token_ = writeVeltToken(token_, VeltTokenKind::rep, best.length);
        *token_++ = uint8_t(best.slot);
        moveToFront<preset.patchedMatches>(best.slot, best.distance, true);
      } else {
        token_ = writeVeltToken(token_, VeltTokenKind::match, best.length);
        extra_ = writeVarint(extra_, best.distance);
        int position = kVeltRecentDistanceCount - 1;
        bool known = false;
        // Where no recent distance gave a copy, the probe found none whose first 4 bytes agree,
        // as the new distance's do: it is none of them, and the list need not be searched.
        if (repeatFound) {
          for (int k = 0; k < kVeltRecentDistanceCount; ++k) {
            if (recentOffsets_[k] == -ptrdiff_t(best.distance)) {
              position = k;
              known = true;
              break;
            }
          }
        }
        moveToFront<preset.patchedMatches>(position, best.distance, known);
      }
      insertRange<Level>(i + 1, i + best.length, hashShift);
      i = pendingLiteralStart_ = i + best.length;
      giveUpAt = giveUpPosition();
    }
  }
  // Nothing is written past here: the parse gives up if any position left reaches the limit.
  if (i < length && ptrdiff_t(length - 1) >= giveUpAt) return false;
  flushLiterals(length);
  return true;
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

VeltScratchRetention::VeltScratchRetention() { scratchPool().retain(); }
VeltScratchRetention::~VeltScratchRetention() { scratchPool().release(); }

Result<Bytes> veltEncode(std::span<const uint8_t> block, uint8_t level) {
  return veltEncodeWithDictionary(block, level, {});
}

}  // namespace tolzeb
