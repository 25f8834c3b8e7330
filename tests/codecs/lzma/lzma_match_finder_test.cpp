#include "codecs/lzma/lzma_match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codecs/lzma/lzma_encoder.h"
#include "codecs/match_hash.h"
#include "engine/core/bytes.h"
#include "tests/codecs/lzma/lzma_test_data.h"

namespace tolzeb {
namespace {

using Data = std::vector<uint8_t>;
using testdata::Lcg;
using testdata::noiseBytes;
using testdata::textBytes;

constexpr uint32_t kNone = 0xFFFFFFFF;

uint32_t plainFourByteHash(const uint8_t* p) { return (readU32le(p) * kHashMultiplier) >> 12; }
uint32_t plainThreeByteHash(const uint8_t* p) {
  return ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) * kHashMultiplier) >> 16;
}

// The match finder as the rules state it, one link per position and every chain walked entry by
// entry: what the finder must answer, however it finds it.
class PlainMatchFinder {
 public:
  PlainMatchFinder(const Data& data, uint32_t dictionarySize)
      : data_(data),
        dictionarySize_(dictionarySize),
        threeByteHeads_(1u << 16, kNone),
        fourByteHeads_(1u << 20, kNone),
        links_(data.size(), kNone) {}

  void insert(uint32_t p) {
    if (size_t(p) + 4 > data_.size()) return;
    uint32_t& head = fourByteHeads_[plainFourByteHash(&data_[p])];
    links_[p] = head;
    head = p;
    threeByteHeads_[plainThreeByteHash(&data_[p])] = p;
  }

  LzmaFound find(uint32_t p, uint32_t depth, uint32_t niceLength) const {
    if (size_t(p) + 4 > data_.size()) return {0, 0};
    const uint32_t maxLength = uint32_t(std::min<size_t>(273, data_.size() - p));
    uint32_t best = 0, distance = 0;
    const auto allowed = [](uint32_t length, uint32_t at) {
      return length > 4 || (length == 4 && at < 0x100000) || (length == 3 && at < 0x4000);
    };
    const uint32_t three = threeByteHeads_[plainThreeByteHash(&data_[p])];
    if (three != kNone && three < p && p - three <= dictionarySize_) {
      const uint32_t length = common(three, p, maxLength);
      if (length >= 3 && allowed(length, p - three)) best = length, distance = p - three;
    }
    for (uint32_t candidate = fourByteHeads_[plainFourByteHash(&data_[p])]; candidate != kNone && depth != 0; --depth) {
      if (p - candidate > dictionarySize_) break;
      if (best < maxLength && data_[candidate + best] == data_[p + best]) {
        const uint32_t length = common(candidate, p, maxLength);
        if (length > best && allowed(length, p - candidate)) {
          best = length;
          distance = p - candidate;
          if (best >= niceLength || best == maxLength) break;
        }
      }
      const uint32_t next = links_[candidate];
      if (next == kNone || next >= candidate) break;
      candidate = next;
    }
    return best >= 3 ? LzmaFound{best, distance} : LzmaFound{0, 0};
  }

 private:
  uint32_t common(uint32_t a, uint32_t b, uint32_t maxLength) const {
    uint32_t length = 0;
    while (length < maxLength && data_[a + length] == data_[b + length]) ++length;
    return length;
  }

  const Data& data_;
  uint32_t dictionarySize_;
  std::vector<uint32_t> threeByteHeads_, fourByteHeads_, links_;
};

// Noise with copies of earlier bytes at the lengths and distances where the rules change: three
// and four bytes near the limits of their distances, longer ones up to and past the dictionary.
Data noiseWithCopies(size_t size, uint32_t dictionarySize, uint64_t seed) {
  Data data = noiseBytes(size, seed);
  const uint32_t lengths[] = {3, 4, 5, 9, 40, 300};
  const uint32_t distances[] = {1,
                                2,
                                100,
                                0x3FFF,
                                0x4000,
                                0x4001,
                                0xFFFFF,
                                0x100000,
                                0x100001,
                                dictionarySize - 1,
                                dictionarySize,
                                dictionarySize + 1};
  Lcg rng(seed);
  size_t k = 0;
  for (size_t at = 4096; at + 400 < size; at += 1500 + rng.next() % 3000, ++k) {
    const uint32_t distance = distances[k % std::size(distances)];
    const uint32_t length = lengths[(k / std::size(distances)) % std::size(lengths)];
    if (distance > at) continue;
    std::copy_n(data.begin() + ptrdiff_t(at - distance), length, data.begin() + ptrdiff_t(at));
  }
  return data;
}

// Runs and short periods, where neighbouring positions share head slots, between stretches of noise.
Data runsAndPeriods(size_t size, uint64_t seed) {
  Data data;
  Lcg rng(seed);
  while (data.size() < size) {
    const uint32_t period = 1 + rng.next() % 8;
    const uint32_t length = 20 + rng.next() % 700;
    Data pattern = noiseBytes(period, rng.next());
    for (uint32_t i = 0; i < length; ++i) data.push_back(pattern[i % period]);
    const Data noise = noiseBytes(rng.next() % 200, rng.next());
    data.insert(data.end(), noise.begin(), noise.end());
  }
  data.resize(size);
  return data;
}

// Words by their products with the odd hash multiplier, whose top 20 bits are the four-byte slot
// and whose next bits the finer hash takes: the multiplier's inverse gives each product's word.
uint32_t productOf(uint32_t word) { return word * kHashMultiplier; }
uint32_t wordOf(uint32_t product) {
  uint32_t inverse = kHashMultiplier;  // Newton's iteration doubles the correct low bits each time
  for (int i = 0; i < 5; ++i) inverse *= 2 - kHashMultiplier * inverse;
  return product * inverse;
}
constexpr uint32_t kSlotBits = ~uint32_t(0xFFF);   // the four-byte slot
constexpr uint32_t kFinerBits = ~uint32_t(0x3FF);  // and two bits of a finer hash
constexpr uint32_t kFinerOnlyBits = kSlotBits ^ kFinerBits;

// Stretches of noise holding chains built around one word each, which comes back at the end
// followed by the same 8 bytes as before: the second one matches the first 12 bytes long when the
// chain walk reaches that far, and in that stretch only. In between lie `between` words of the
// same four-byte slot (spread over more than the near reach) whose finer hash differs, and, with
// `sameFiner`, one more word of the same finer hash that differs in its low bits, last.
struct Crowd {
  uint32_t between;
  bool sameFiner;
};

// The bytes of crowded stretches as they are put together: words, the tail that follows a word
// to be matched, and noise, all drawn from one generator.
struct CrowdBytes {
  explicit CrowdBytes(uint64_t seed) : rng(seed), tail(noiseBytes(8, seed + 1)) {}
  void word(uint32_t w) {
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(w >> (8 * i)));
  }
  void wordAndTail(uint32_t w) {
    word(w);
    data.insert(data.end(), tail.begin(), tail.end());
  }
  void noise(size_t n) {
    const Data bytes = noiseBytes(n, rng.next());
    data.insert(data.end(), bytes.begin(), bytes.end());
  }

  Data data;
  Lcg rng;
  const Data tail;
};

Data crowdedChains(std::initializer_list<Crowd> crowds, uint64_t seed) {
  CrowdBytes out(seed);
  for (const Crowd crowd : crowds) {
    const uint32_t product = productOf(out.rng.next());
    out.noise(64);
    out.wordAndTail(wordOf(product));
    for (uint32_t i = 0; i < crowd.between; ++i) {
      out.noise(1 + out.rng.next() % 400);
      uint32_t other;
      do other = (product & kSlotBits) | (out.rng.next() & ~kSlotBits);
      while ((other & kFinerOnlyBits) == (product & kFinerOnlyBits));
      out.word(wordOf(other));
    }
    if (crowd.sameFiner) {
      out.noise(30);
      out.word(wordOf((product & kFinerBits) | ((product + 1 + out.rng.next() % 0x3FE) & ~kFinerBits)));
    }
    out.noise(50);
    out.wordAndTail(wordOf(product));
  }
  return std::move(out.data);
}

// The same stretches, except that the word at the end is preceded by one byte that makes the
// four bytes before it fall in its four-byte slot (with another finer hash where it can): the
// encoder's look-ahead searches the word while that position is not yet in the tables, which
// leaves `between` entries between the two, and its own search sees one more.
Data crowdedBehindNeighbour(std::initializer_list<uint32_t> betweens, uint64_t seed) {
  CrowdBytes out(seed);
  for (const uint32_t between : betweens) {
    uint32_t word, lead;
    for (;;) {
      word = out.rng.next();
      lead = out.rng.next() & 0xFF;
      const uint32_t before = lead | word << 8;
      if ((productOf(before) & kSlotBits) == (productOf(word) & kSlotBits) &&
          (productOf(before) & kFinerOnlyBits) != (productOf(word) & kFinerOnlyBits))
        break;
    }
    const uint32_t product = productOf(word);
    out.noise(64);
    out.wordAndTail(word);
    for (uint32_t i = 0; i < between; ++i) {
      out.noise(1 + out.rng.next() % 400);
      out.word(wordOf((product & kSlotBits) | (out.rng.next() & ~kSlotBits)));
    }
    out.noise(50);
    out.data.push_back(uint8_t(lead));
    out.wordAndTail(word);
  }
  return std::move(out.data);
}

// The tables as large as the input calls for, or made small by the memory limit: the finer hash
// takes 0 or 2 bits beyond the four-byte hash, and its chain entries are told apart by their low
// bits alone or also by reading them.
struct FinderTables {
  const char* name;
  uint32_t dictionarySize;
  uint64_t claimedInputSize;  // 0: the input's own
  bool smallest;
};
const FinderTables kSmallDictionary{"a dictionary of 256 KiB", 1u << 18, 0, false};
const FinderTables kFinerHash{"a dictionary of 4 MiB", 4u << 20, 4u << 20, false};
const FinderTables kSmallestTables{"a dictionary of 4 MiB in the smallest tables", 4u << 20, 4u << 20, true};

// Depth and nice length of levels 1, 6 and 9.
struct FinderLevel {
  int level;
  uint32_t depth;
  uint32_t niceLength;
};
constexpr FinderLevel kLevel1{1, 8, 16}, kLevel6{6, 96, 64}, kLevel9{9, 256, 128};

struct FinderCase {
  const char* shape;
  Data (*make)();
  const FinderTables& tables;
  FinderLevel level;
};

Data copiesInNoise() { return noiseWithCopies(320000, 1u << 18, 1); }
Data runs() { return runsAndPeriods(40000, 2); }
// Long runs of one byte value, each broken by a byte of another now and then, and a run of zeros
// after the last; then short runs of that value, each followed by zeros, far behind them: the
// longest match of a short run's positions lies as far into the long run's chain as the run is
// short, where the depth may stop the walk first.
Data longRuns() {
  Data data(50000, 0x41);
  Lcg rng(6);
  for (size_t at = 0; at + 8192 <= data.size(); at += 4096) data[at + rng.next() % 4096] = uint8_t(rng.next());
  data.insert(data.end(), 20000, 0);
  for (const uint32_t length : {5, 7, 9, 12, 17, 40, 100, 300}) {
    const Data noise = noiseBytes(17000, rng.next());
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), length, 0x41);
    data.insert(data.end(), 8, 0);
  }
  return data;
}
Data text() { return textBytes(40000, 3); }
Data crowded() {
  return crowdedChains({{7, false},
                        {8, false},
                        {95, false},
                        {96, false},
                        {255, false},
                        {256, false},
                        {300, false},
                        {5, true},
                        {94, true},
                        {95, true},
                        {253, true},
                        {254, true},
                        {255, true}},
                       4);
}
Data neighbour() { return crowdedBehindNeighbour({6, 7, 8, 94, 95, 96, 254, 255, 256}, 5); }

const FinderCase kFinderCases[] = {
    {"noise with copies", copiesInNoise, kSmallDictionary, kLevel1},
    {"noise with copies", copiesInNoise, kSmallDictionary, kLevel6},
    {"noise with copies", copiesInNoise, kFinerHash, kLevel6},
    {"noise with copies", copiesInNoise, kSmallestTables, kLevel9},
    {"runs and periods", runs, kSmallDictionary, kLevel1},
    {"runs and periods", runs, kSmallDictionary, kLevel9},
    {"runs and periods", runs, kFinerHash, kLevel6},
    {"long runs", longRuns, kSmallDictionary, kLevel1},
    {"long runs", longRuns, kFinerHash, kLevel6},
    {"long runs", longRuns, kSmallestTables, kLevel9},
    {"text", text, kSmallDictionary, kLevel6},
    {"text", text, kSmallestTables, kLevel9},
    {"chains crowded around the depths", crowded, kSmallDictionary, kLevel1},
    {"chains crowded around the depths", crowded, kSmallDictionary, kLevel9},
    {"chains crowded around the depths", crowded, kFinerHash, kLevel6},
    {"chains crowded around the depths", crowded, kFinerHash, kLevel9},
    {"chains crowded around the depths", crowded, kSmallestTables, kLevel6},
    {"chains crowded around the depths", crowded, kSmallestTables, kLevel9},
    {"a chain behind a neighbour in its slot", neighbour, kSmallDictionary, kLevel1},
    {"a chain behind a neighbour in its slot", neighbour, kFinerHash, kLevel6},
    {"a chain behind a neighbour in its slot", neighbour, kFinerHash, kLevel9},
    {"a chain behind a neighbour in its slot", neighbour, kSmallestTables, kLevel9},
};

std::string describeFound(const LzmaFound& found) {
  return std::to_string(found.length) + "@" + std::to_string(found.distance);
}

// Every position's answer, and the answer a position gets while the one before it is still out of
// the tables (the encoder's look-ahead), equal the plain finder's, with insertions running ahead of
// the searches by varying stretches, one by one or a stretch at once, and searches made in runs of
// varying lengths.
TEST(LzmaMatchFinderTest, AnswersAsThePlainWalk) {
  for (const FinderCase& c : kFinderCases) {
    const FinderTables& tables = c.tables;
    const FinderLevel level = c.level;
    SCOPED_TRACE(std::string(c.shape) + ", " + tables.name + ", level " + std::to_string(level.level));
    const Data data = c.make();
    const uint64_t claimed = tables.claimedInputSize != 0 ? tables.claimedInputSize : data.size();
    const uint64_t limit = tables.smallest ? LzmaMatchFinder::memoryFor(claimed, tables.dictionarySize, 0) : UINT64_MAX;
    LzmaMatchFinder finder(tables.dictionarySize, claimed, limit);
    finder.setWindow(data.data(), data.size());
    PlainMatchFinder plain(data, tables.dictionarySize);
    Lcg rng(uint64_t(level.level));
    uint32_t mismatches = 0;
    const auto expectEqual = [&](const LzmaFound& got, const LzmaFound& expected, const char* what, uint32_t p) {
      if (got.length == expected.length && (expected.length == 0 || got.distance == expected.distance)) return;
      ADD_FAILURE() << what << p << ": " << describeFound(got) << ", expected " << describeFound(expected);
      ++mismatches;
    };
    LzmaFound expectedAhead{};  // the plain answer at p while p - 1 was not in the tables yet
    for (uint32_t p = 0; p < data.size() && mismatches < 5;) {
      const uint32_t count = std::min<uint32_t>(1 + rng.next() % kLzmaLongestFindRun, uint32_t(data.size()) - p);
      const uint32_t lead = rng.next() % 8 == 0 ? rng.next() % (kLzmaInsertLead - kLzmaLongestFindRun) : 0;
      // Insertions one by one, or in stretches that may end anywhere within a run.
      const uint32_t insertEnd = uint32_t(std::min<uint64_t>(p + count + lead, data.size()));
      if (rng.next() % 2 == 0)
        finder.insertUpTo(insertEnd);
      else
        while (finder.nextInsert() < insertEnd) finder.insertNext();
      LzmaFound found[kLzmaLongestFindRun];
      finder.findRun(p, count, level.depth, level.niceLength, found);
      for (uint32_t i = 0; i < count; ++i, ++p) {
        expectEqual(found[i], plain.find(p, level.depth, level.niceLength), "at ", p);
        // Where the previous position shares no head slot with this one, leaving it out changes
        // nothing: the look-ahead takes the position's own answer.
        if (p > 0) {
          const LzmaFound ahead = finder.sharesHeadsWithPrevious(p)
                                      ? finder.findWithoutPrevious(p, level.depth, level.niceLength)
                                      : found[i];
          expectEqual(ahead, expectedAhead, "ahead at ", p);
        }
        expectedAhead = plain.find(p + 1, level.depth, level.niceLength);
        plain.insert(p);
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
