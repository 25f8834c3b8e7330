// Hash-chain match finder of the LZMA2 encoder: a three-byte head table, a four-byte head table
// and a chain of earlier positions with the same four-byte hash.
//
// The search visits the four-byte chain in order, up to the chain depth. Far back, only positions
// whose first four bytes equal the searched ones can improve a match (a length-3 match is only
// taken nearby), yet on incompressible data almost every chain entry is a hash collision, and
// walking them made the cost per byte grow with the dictionary. So the chain is kept twice: a
// short ring for the nearby part, and a chain over a finer hash (a refinement of the four-byte
// hash) for the far part, where each step also tells how many four-byte chain entries it passes,
// so that the walk stops exactly where the depth would have stopped it. The answers are those of
// the plain walk.
//
// Insertions run ahead of the searches: each inserted position keeps what the head tables held
// just before it (its own chain heads), and a search starts from those, so its answer is the one
// the tables gave when they held exactly the positions before it, however far the insertions have
// gone on since. A search reads nothing that a later insertion writes, so searches of inserted
// positions may run on other threads while the insertions go on, within kLzmaInsertLead positions.
//
// Positions are offsets into the encoder's window, which slides over a long input: `rebase`
// moves every stored position back with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/large_memory.h"

namespace tolzeb {

// The shortest match the finder reports.
inline constexpr uint32_t kLzmaShortestFind = 3;
// The deepest chain walk the finder answers exactly.
inline constexpr uint32_t kLzmaDeepestChain = 256;
// The most positions one findRun searches: where literals follow one another, a run this long keeps
// enough far walks in flight to hide most of their waits on memory.
inline constexpr uint32_t kLzmaLongestFindRun = 32;
// How far insertions may run ahead of the earliest position still to be searched.
inline constexpr uint32_t kLzmaInsertLead = 32u << 10;

// How many of the first `maxLength` bytes at `a` and `b` are equal; both ranges must be readable.
uint32_t lzmaCommonLength(const uint8_t* a, const uint8_t* b, uint32_t maxLength);

struct LzmaFound {
  uint32_t length;  // 0, or 3 to 273
  uint32_t distance;
};

class LzmaMatchFinder {
 public:
  // `dictionarySize` is a power of two; no match reaches farther back than it. `inputSize` is the
  // whole input's, which may be far longer than the window. The fine hash is made shorter, which
  // makes far searches slower but never changes an answer, where its heads would take the tables
  // past `memoryLimit` (by two bits at most where the other tables alone pass it); the other tables
  // are what they are.
  LzmaMatchFinder(uint32_t dictionarySize, uint64_t inputSize, uint64_t memoryLimit = UINT64_MAX);

  // The bytes of the tables the finder allocates for these arguments.
  static uint64_t memoryFor(uint64_t inputSize, uint32_t dictionarySize, uint64_t memoryLimit = UINT64_MAX);

  // The window: `data` holds the input from window position 0 on, and the input ends at window
  // position `end`. Bytes a search or an insertion reads must be loaded.
  void setWindow(const uint8_t* data, size_t end) {
    data_ = data;
    end_ = end;
  }

  // The window moved `shift` bytes on, a multiple of 64 KiB: positions before it are forgotten
  // (they must be farther back than the dictionary reaches from every later search), the others
  // move back with it. No search may run meanwhile.
  void rebase(uint32_t shift);

  // Records the next position (a no-op within 4 bytes of the end, which still counts as
  // inserted). Each insertion starts loading the table slots of a position a little ahead.
  void insertNext();
  // insertNext until the next position to insert is `end`.
  void insertUpTo(uint32_t end);
  // The next position to insert: the tables hold the positions before it.
  uint32_t nextInsert() const { return nextInsert_; }

  // The longest match (0, or 3 to 273 bytes) and its distance (1 = the byte before) at each of the
  // `count` positions from `first` on (at most kLzmaLongestFindRun, all inserted), each as the
  // tables gave it when they held the positions before it: found within `depth` chain steps (at
  // most kLzmaDeepestChain), stopping early at `niceLength`, reaching no farther back than window
  // position 0. Far back, a search waits on memory at every step; the searches of a run take their
  // steps by turns, each starting to load its next step before the others take theirs, so that
  // their waits overlap and a run costs little more than its longest search.
  void findRun(uint32_t first, uint32_t count, uint32_t depth, uint32_t niceLength, LzmaFound* found) const;

  // Whether the answer at `position` (inserted, as is the position before it) changes when the
  // position before it is left out of the tables: both share a head-table slot.
  bool sharesHeadsWithPrevious(uint32_t position) const;
  // The answer at `position` as the tables gave it when they held the positions before the one
  // before it.
  LzmaFound findWithoutPrevious(uint32_t position, uint32_t depth, uint32_t niceLength) const;

 private:
  // Where a search starts: what the head tables held for its position.
  struct Start {
    uint32_t position;
    uint32_t threeByteCandidate;
    uint32_t nearCandidate;  // the four-byte head
    uint32_t fineHead;
    uint32_t fineRank;  // the four-byte chain entries from the fine head on, the head counted
  };
  // What an insertion keeps of the head tables for the searches of its position, besides the
  // four-byte head, which the near ring keeps.
  struct Recent {
    uint32_t threeByteHead;
    uint32_t fineHead;
    uint32_t fineRank;
  };
  Start startOf(uint32_t position) const;

  // A search's walk along the fine chain of its four bytes, from the chain's head; `back` and
  // `rank` say where it stands, as a distance back and a rank in the four-byte chain.
  struct FarWalk {
    uint32_t position;
    uint32_t back;
    uint32_t rank;
    uint32_t nearBack;  // the near walk has seen the entries less far back than this
    uint32_t reach;     // no match reaches farther back
    uint32_t word;      // the first four bytes at `position`
    uint32_t maxLength;
    uint32_t best;
    uint32_t distance;
  };
  // The three-byte candidate and the near part of the four-byte chain, which leave their best in
  // `walk`; true when the walk must go on along the fine chain, with `walk` ready for it.
  bool findNear(const Start& start, uint32_t depth, uint32_t niceLength, FarWalk& walk) const;
  // Runs the far walks side by side until each has stopped where the plain walk would have.
  void walkFar(FarWalk* const* walks, uint32_t count, uint32_t depth, uint32_t niceLength) const;
  LzmaFound find(const Start& start, uint32_t depth, uint32_t niceLength) const;

  uint32_t fineHashOfProduct(uint32_t product) const { return product >> (32 - fineHashBits_); }
  // How many bits the fine hash adds to the four-byte hash for these arguments.
  static unsigned extraHashBits(uint64_t inputSize, uint32_t dictionarySize, uint64_t memoryLimit);
  // The ring slot of a position's fine link: the ring is no power of two, as it holds a dictionary
  // and the insertions' lead, so the remainder is taken by multiplying with its reciprocal.
  size_t linkIndex(uint32_t position) const {
    const uint64_t fraction = linkReciprocal_ * uint32_t(position + linkPhase_);
    return size_t((unsigned __int128)fraction * fineLinks_.size() >> 64);
  }
  void prefetchSlots(uint32_t position) const;
  // Inserts the next positions while they lie in a run of one byte value that began before them,
  // up to `end`: the next position's four bytes equal the ones of the position before it.
  void insertRun(uint32_t end);

  const uint8_t* data_ = nullptr;
  size_t end_ = 0;
  uint32_t nextInsert_ = 0;
  uint32_t dictionarySize_;
  std::vector<uint32_t> threeByteHeads_;
  // Per four-byte hash: the last position inserted under it and how many were inserted, side by
  // side because an insertion updates both (one cache miss instead of two). The count is an
  // entry's rank in its chain; it wraps, and only differences of ranks are ever taken.
  struct FourByteSlot {
    uint32_t head;
    uint32_t count;
  };
  LargeArray<FourByteSlot> fourByteSlots_;
  // The four-byte chain of the last positions, a ring: a link is followed only from a candidate
  // nearer than kNearRing, whose slot no later insertion has reused yet.
  std::vector<uint32_t> nearLinks_;
  std::vector<Recent> recent_;
  unsigned fineHashBits_;
  // Per fine hash: the last position inserted under it and its rank in its four-byte chain (the
  // count there before it), where the far walk's count of ranks starts.
  struct FineHead {
    uint32_t position;
    uint32_t rank;
  };
  LargeArray<FineHead> fineHeads_;
  // What the far walk needs of one position, in 5 bytes so that a step costs one memory access and
  // a level's tables stay small: `back` holds how far back the previous position on its fine chain
  // is (0 when there is none less than a dictionary back: a step from a position at least one back
  // then leads past the reach) above the low bits of its first four bytes, which with the fine hash
  // settle whether they equal the searched ones, or most of the time when the dictionary is long;
  // `gapMinus1` is how many four-byte chain entries lie between the two, this one counted, less
  // one, held at 255 from 256 on: a step that long already takes the walk past the deepest chain.
  struct [[gnu::packed]] FineLink {
    uint32_t back;
    uint8_t gapMinus1;
  };
  // A ring of a dictionary and the insertions' lead: read only for candidates less than a
  // dictionary back from a position at most the lead behind the next insertion. Window positions
  // enter it shifted by the phase, which grows with every rebase, so that a position keeps its
  // entry when the window moves.
  LargeArray<FineLink> fineLinks_;
  uint64_t linkReciprocal_;  // 2^64 / the ring's size, rounded up
  uint32_t linkPhase_ = 0;   // below the ring's size
  // How many low bits of `back` hold the word check, their mask, and whether they settle it alone.
  unsigned checkBits_;
  uint32_t checkMask_;
  bool checkIsExact_;
};

}  // namespace tolzeb
