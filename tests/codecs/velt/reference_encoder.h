// A slow, literal transcription of the VELT parse, for differential tests: no early exits, no
// wide compares, no reused tables. The production encoder must match it byte for byte.
// It also tells a counter of its work what it does, one call per event; the tests count nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "tests/codecs/velt/payload_builder.h"

namespace tolzeb::reference {

// `slot` is the index of the recent distance a repeat copy uses, and -1 for a copy with an
// explicit distance.
struct Match {
  uint64_t distance = 0;
  uint32_t length = 0;
  int slot = -1;
};

// What the parse tells a counter of its work (bench/velt_parse_counts.cpp counts it); the tests
// pass this one, which ignores all of it.
struct NoCounts {
  void step() {}
  void search() {}
  void insert() {}
  void repeatProbe() {}
  void chainCandidate(bool /*firstFourDiffer*/) {}
  // A candidate copy's common prefix, and the longest the search had before it.
  void measured(size_t /*length*/, size_t /*longestSoFar*/) {}
  void lookAhead() {}
  void patchSearch() {}
  // A patch candidate of at least 16 bytes at `position`, whose byte is `at`; `recentSlot` tells
  // a recent distance from the chain's.
  void patchProbe(const uint8_t* /*at*/, uint64_t /*distance*/, size_t /*position*/, bool /*recentSlot*/) {}
  void patchWalk(size_t /*bytesCompared*/) {}
  void newRecentDistance(uint64_t /*distance*/) {}
  void token() {}
  void literals(size_t /*count*/) {}
};

// Counts the 7-bit groups in `v`, the varint size the cost estimates use: vs(127) = 1 and vs(128)
// = 2.
inline unsigned vs(uint64_t v) {
  unsigned n = 1;
  while (v >= 128) {
    v >>= 7;
    ++n;
  }
  return n;
}

template <class Counter = NoCounts>
class Encoder {
 public:
  Encoder(std::span<const uint8_t> block, uint8_t level, std::span<const uint8_t> dictionary, Counter counter = {})
      : in_(block.begin(), block.end()), dict_(dictionary.begin(), dictionary.end()), counter_(std::move(counter)) {
    // Levels above 2 are treated as level 1.
    if (level > 2) level = 1;
    static const unsigned maxHashLog[] = {14, 16, 16}, depth[] = {1, 4, 16}, lazy[] = {0, 1, 2}, step[] = {4, 2, 1};
    maxHashLog_ = maxHashLog[level];
    depth_ = depth[level];
    lazy_ = lazy[level];
    step_ = step[level];
    patched_ = level != 0;
    far_ = level == 0;
    unsigned log = 0;
    while ((size_t(2) << log) <= in_.size()) ++log;
    hashLog_ = std::clamp(log, 10u, maxHashLog_);
  }

  // The parse scans left to right, trying in turn a run, the best repeat or chain copy, a
  // dictionary copy, a lazy deferral and then a patched copy. Unmatched bytes wait as pending
  // literals from `lit_`. An empty result means the encoding would not be smaller than the input.
  Bytes encode() {
    const size_t n = in_.size();
    head_.assign(size_t(1) << hashLog_, kNone);
    chain_.assign(n, 0);
    buildDictionaryIndex();
    size_t i = 0;
    lit_ = 0;
    while (i < n) {
      counter_.step();
      // Once the bytes written plus the pending literals reach the input size, the output can no
      // longer be smaller, so the parse gives up early.
      if (tok_.size() + lits_.size() + ext_.size() + (i - lit_) >= n) return {};
      size_t r = 0;
      while (i + r < n && in_[i + r] == in_[i]) ++r;
      if (r >= 4) {
        flush(i);
        if (in_[i] == 0) {
          token(6, r);
        } else {
          token(1, r);
          lits_.push_back(in_[i]);
        }
        for (size_t p = i; p < i + r && p + 4 <= n; p += step_) insert(p);
        i += r;
        lit_ = i;
        continue;
      }
      // Fewer than four bytes remain, too few to hash, so they stay literals.
      if (i + 4 > n) {
        ++i;
        continue;
      }
      counter_.search();
      uint32_t c = insert(i);
      Match rep = repeatMatch(i), chain = chainMatch(i, c);
      // `beats` compares length per byte of cost. A repeat copy wins ties and cases where the
      // chain finds nothing.
      Match best = (chain.length && (!rep.length || beats(chain.length, cost(chain), rep.length, cost(rep)))) ? chain : rep;
      Match dict = dictMatch(i);
      // The cost is one token byte, plus an extension once the length reaches 35 (31 plus the
      // minimum of 4), plus the offset varint.
      uint64_t dictCost = 1 + (dict.length >= 35 ? vs(dict.length - 35) : 0) + vs(dict.distance);
      bool useDict = dict.length >= 4 && dictCost < dict.length &&
                     (!best.length || (dict.length > best.length && beats(dict.length, dictCost, best.length, cost(best))));
      if (!useDict && best.length && lazy_ > 0) {
        bool defer = false;
        for (unsigned j = 1; j <= lazy_ && i + j + 4 <= n; ++j) {
          counter_.lookAhead();
          size_t q = i + j;
          // The chain copy takes the repeat copy's place only when strictly longer.
          Match next = chainMatch(q, head_[hash(q, hashLog_)], repeatMatch(q));
          // Defers when the later copy, charged the `j` literals it would leave behind, gives a
          // higher length-to-cost ratio: (next + j) / (cost(next) + j) > best / cost(best).
          if (next.length && (uint64_t(next.length) + j) * cost(best) > (cost(next) + j) * uint64_t(best.length)) {
            defer = true;
            break;
          }
        }
        if (defer) {
          ++i;
          continue;
        }
      }
      Patched patch = patchedMatch(i, best, c);
      if (patch.length) {
        flush(i);
        token(5, patch.length);
        varint(ext_, patch.distance);
        // The edit count goes in the token stream, followed by gap-coded positions in the same
        // form the decoder reads. Edits at 2 and 5 are written as 2 and 2.
        varint(tok_, patch.edits.size());
        uint32_t prev = 0;
        for (size_t e = 0; e < patch.edits.size(); ++e) {
          varint(tok_, e == 0 ? patch.edits[0] : patch.edits[e] - prev - 1);
          lits_.push_back(in_[i + patch.edits[e]]);
          prev = patch.edits[e];
        }
        insertAfter(i, patch.length);
        i += patch.length;
        lit_ = i;
      } else if (useDict) {
        flush(i);
        token(4, dict.length);
        varint(ext_, dict.distance);
        insertAfter(i, dict.length);
        i += dict.length;
        lit_ = i;
      } else if (best.length < 4 || cost(best) >= best.length) {
        ++i;
      } else {
        flush(i);
        if (best.slot >= 0) {
          token(3, best.length);
          tok_.push_back(uint8_t(best.slot));
          moveToFront(best.slot);
        } else {
          token(2, best.length);
          varint(ext_, best.distance);
          // Mirrors the decoder's list update: a known distance moves to the front, and a new one
          // replaces slot 3 and then moves to the front.
          int k = 3;
          for (int s = 0; s < 4; ++s)
            if (recent_[s] == best.distance) {
              k = s;
              break;
            }
          if (recent_[k] != best.distance) counter_.newRecentDistance(best.distance);
          recent_[k] = best.distance;
          moveToFront(k);
        }
        insertAfter(i, best.length);
        i += best.length;
        lit_ = i;
      }
    }
    flush(i);
    Bytes out = testdata::joinPayload(tok_, lits_, ext_);
    return out.size() < n ? out : Bytes{};
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  struct Patched {
    uint64_t distance = 0;
    uint32_t length = 0;
    uint64_t cost = 0;
    std::vector<uint32_t> edits;
  };

  uint32_t hash(size_t p, unsigned log) const { return (readU32le(&in_[p]) * 0x9E3779B1u) >> (32 - log); }
  // Cross-multiplying tests la/ca > lb/cb without division.
  static bool beats(uint64_t la, uint64_t ca, uint64_t lb, uint64_t cb) { return la * cb > lb * ca; }
  static uint64_t cost(const Match& m) {
    uint64_t ext = m.length >= 35 ? vs(m.length - 35) : 0;
    // A repeat costs a token byte plus a slot byte, while a plain copy pays for its distance
    // varint instead.
    return m.slot >= 0 ? 2 + ext : 1 + ext + vs(m.distance);
  }
  static void varint(Bytes& s, uint64_t v) { appendVarint(s, v); }
  // A length offset below 31 fits in the token byte. Otherwise the byte's upper bits are 31 and
  // the rest follows as a varint, so a 40-byte literal run writes 0xF8 and then 8.
  void token(int kind, uint64_t length) {
    static const uint64_t minLength[] = {1, 4, 4, 4, 4, 16, 4};
    counter_.token();
    uint64_t b = length - minLength[kind];
    if (b < 31) {
      tok_.push_back(uint8_t(b << 3 | kind));
    } else {
      tok_.push_back(uint8_t(0xF8 | kind));
      varint(tok_, b - 31);
    }
  }
  void flush(size_t i) {
    if (lit_ < i) {
      counter_.literals(i - lit_);
      token(0, i - lit_);
      lits_.insert(lits_.end(), in_.begin() + lit_, in_.begin() + i);
    }
  }
  void moveToFront(int s) {
    uint64_t d = recent_[s];
    for (int k = s; k > 0; --k) recent_[k] = recent_[k - 1];
    recent_[0] = d;
  }
  uint32_t insert(size_t p) {
    counter_.insert();
    uint32_t h = hash(p, hashLog_);
    uint32_t prev = head_[h];
    // `chain_` stores the distance back to the previous position with the same hash. It stores 0
    // when there is none or the gap exceeds 65535, since the gap must fit in 16 bits.
    chain_[p] = (prev != kNone && p - prev <= 65535) ? uint16_t(p - prev) : 0;
    head_[h] = uint32_t(p);
    // A too-distant predecessor is still returned as a candidate at level 0 (`far_`). At other
    // levels it is dropped.
    return (chain_[p] != 0 || far_) ? prev : kNone;
  }
  void insertAfter(size_t i, size_t length) {
    // Starts at `i + 1` because position `i` was already inserted before the search.
    for (size_t p = i + 1; p < i + length && p + 4 <= in_.size(); p += step_) insert(p);
  }
  size_t prefix(const uint8_t* a, const uint8_t* b, size_t max) const {
    size_t k = 0;
    while (k < max && a[k] == b[k]) ++k;
    return k;
  }
  Match repeatMatch(size_t p) const {
    Match best;
    if (p + 4 > in_.size()) return best;
    for (int s = 0; s < 4; ++s) {
      uint64_t d = recent_[s];
      if (d == 0 || d > p) continue;
      counter_.repeatProbe();
      // The compared span may overlap the current position, matching the decoder's byte-by-byte
      // copy. On equal lengths the lower slot is kept.
      size_t len = prefix(&in_[p - d], &in_[p], in_.size() - p);
      counter_.measured(len, best.length);
      if (len >= 4 && len > best.length) best = {d, uint32_t(len), s};
    }
    return best;
  }
  // The longest chain copy strictly longer than `best`, else `best`.
  Match chainMatch(size_t p, uint32_t cand, Match best = {}) const {
    if (p + 4 > in_.size()) return best;
    for (unsigned visited = 0; cand != kNone && visited < depth_; ++visited) {
      if (cand >= p) break;
      size_t len = prefix(&in_[cand], &in_[p], in_.size() - p);
      counter_.chainCandidate(len < 4);
      counter_.measured(len, best.length);
      if (len >= 4 && len > best.length) best = {p - cand, uint32_t(len), -1};
      // A match that reaches the end of the block cannot be beaten, so the walk stops.
      if (len == in_.size() - p) break;
      if (chain_[cand] == 0) break;
      cand -= chain_[cand];
    }
    return best;
  }
  void buildDictionaryIndex() {
    if (dict_.size() < 4) return;
    unsigned log = 0;
    while ((size_t(2) << log) <= dict_.size()) ++log;
    dictLog_ = std::clamp(log, 12u, 20u);
    dictHead_.assign(size_t(1) << dictLog_, kNone);
    dictNext_.assign(dict_.size(), kNone);
    // Every dictionary position is linked, with no distance cap, so `dictMatch` can walk any
    // bucket up to `depth_` entries.
    for (size_t p = 0; p + 4 <= dict_.size(); ++p) {
      uint32_t h = (readU32le(&dict_[p]) * 0x9E3779B1u) >> (32 - dictLog_);
      dictNext_[p] = dictHead_[h];
      dictHead_[h] = uint32_t(p);
    }
  }
  Match dictMatch(size_t p) const {
    Match best;
    if (dict_.size() < 4 || p + 4 > in_.size()) return best;
    uint32_t cand = dictHead_[hash(p, dictLog_)];
    for (unsigned visited = 0; cand != kNone && visited < depth_; ++visited) {
      size_t limit = std::min(dict_.size() - cand, in_.size() - p);
      if (limit > best.length) {
        size_t len = prefix(&dict_[cand], &in_[p], limit);
        // For a dictionary match, `distance` holds the offset into the dictionary.
        if (len >= 4 && len > best.length) best = {cand, uint32_t(len), -1};
      }
      cand = dictNext_[cand];
    }
    return best;
  }
  Patched patchedMatch(size_t p, const Match& best, uint32_t c) const {
    Patched kept;
    // Patched copies are tried only at levels 1 and 2, only when no copy of 24 or more bytes
    // exists, and only when at least 16 bytes remain.
    if (!patched_ || best.length >= 24 || p + 16 > in_.size()) return kept;
    counter_.patchSearch();
    std::vector<uint64_t> ds;
    for (uint64_t d : recent_)
      if (d != 0 && d <= p) ds.push_back(d);
    const size_t recentCount = ds.size();
    if (c != kNone && c < p && p + 4 <= in_.size()) ds.push_back(p - c);
    for (size_t t = 0; t < ds.size(); ++t) {
      uint64_t d = ds[t];
      // The span is capped at `d`, so the source never overlaps the copy, which the decoder
      // requires. It is also capped at 4096, the decoder's patch limit.
      size_t e = std::min<uint64_t>({4096, in_.size() - p, d});
      if (e < 16) continue;
      counter_.patchProbe(&in_[p], d, p, t < recentCount);
      int diffs = 0;
      // A quick filter: more than four differences in the first 32 bytes rejects the distance
      // without a full walk.
      for (size_t k = 0; k < std::min<size_t>(e, 32); ++k) diffs += in_[p + k] != in_[p - d + k];
      if (diffs > 4) continue;
      Patched cand;
      cand.distance = d;
      size_t length = e;
      for (size_t k = 0; k < e; ++k) {
        if (in_[p + k] == in_[p - d + k]) continue;
        if (cand.edits.size() == 16) {
          length = k;
          break;
        }
        cand.edits.push_back(uint32_t(k));
      }
      counter_.patchWalk(length < e ? length + 1 : e);
      // An edit on the final byte is cheaper as a shorter copy. Edits {3, 19} with length 20
      // become length 19 with edit {3}.
      while (!cand.edits.empty() && cand.edits.back() == length - 1) {
        length = cand.edits.back();
        cand.edits.pop_back();
      }
      if (cand.edits.empty() || length < 16) continue;
      cand.length = uint32_t(length);
      // The base cost is two bytes, for the token and the one-byte edit count (at most 16). The
      // length needs an extension from 47 (31 plus the minimum of 16), plus the distance varint,
      // plus one gap varint and one literal byte per edit.
      cand.cost = 2 + (length >= 47 ? vs(length - 47) : 0) + vs(d);
      for (size_t k = 0; k < cand.edits.size(); ++k)
        cand.cost += vs(k == 0 ? cand.edits[0] : cand.edits[k] - cand.edits[k - 1] - 1) + 1;
      // A patched copy must return at least 1.15 bytes of length per byte of cost.
      if (cand.length * 100 > cand.cost * 115 && (!kept.length || beats(cand.length, cand.cost, kept.length, kept.cost)))
        kept = cand;
    }
    if (kept.length && (!best.length || beats(kept.length, kept.cost, best.length, cost(best)))) return kept;
    return {};
  }

  std::vector<uint8_t> in_, dict_;
  unsigned maxHashLog_, depth_, lazy_, step_, hashLog_, dictLog_ = 0;
  bool patched_, far_;
  std::vector<uint32_t> head_, dictHead_, dictNext_;
  std::vector<uint16_t> chain_;
  Bytes tok_, lits_, ext_;
  // A zero entry marks an unset slot, which is the same convention the decoder uses to reject a
  // repeat from such a slot.
  uint64_t recent_[4] = {0, 0, 0, 0};
  // The start of the pending literals that `flush` has not yet written.
  size_t lit_ = 0;
  // Marked `mutable` so the const search methods can report their events.
  mutable Counter counter_;
};

}  // namespace tolzeb::reference
