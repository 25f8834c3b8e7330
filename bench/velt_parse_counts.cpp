// Counts the work the VELT parse is bound to do on a file, per input byte and level, and prices it
// at the fewest instructions each step could plausibly take: a floor for the encoder's
// instructions per byte that no implementation producing the same bytes goes below by much.
//
// The parse here is a plain transcription with counters, slow and separate from the product. Its
// payload is checked against VeltEncoder's for every block, so the counts are of the real parse.
// Blocks are encoded without a dictionary, as codec_bench encodes them, and without the pre-check.
// Usage: velt_parse_counts [--level N] file...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/match_hash.h"
#include "codecs/velt/velt_encoder.h"
#include "codecs/velt/velt_format.h"
#include "tests/codecs/velt/payload_builder.h"

using namespace tolzeb;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

struct Preset {
  unsigned maxHashLog, chainDepth, lazySteps, insertStep;
  bool patchedMatches, farCandidates;
};
constexpr Preset kPresets[3] = {{14, 1, 0, 4, false, true}, {16, 4, 1, 2, true, false}, {16, 16, 2, 1, true, false}};

// What the parse does, summed over blocks.
struct Counts {
  uint64_t bytes = 0;
  uint64_t steps = 0;            // decisions at the top of the loop, each with a run test
  uint64_t searches = 0;         // steps that look for copies
  uint64_t inserts = 0;          // hash insertions, at search positions and inside tokens
  uint64_t repProbes = 0;        // recent-distance slots compared, at searches and look-aheads
  uint64_t chainCandidates = 0;  // chain entries compared, at searches and look-aheads
  uint64_t chainCollisions = 0;  // of which the first four bytes differ (another word, same hash)
  uint64_t extensions = 0;       // candidates longer than the best so far, measured to their end
  uint64_t extensionBytes = 0;   // their lengths past the first four bytes
  uint64_t lookAheads = 0;       // positions probed by the lazy look-ahead
  uint64_t patchSearches = 0;
  // Candidate distances of at least 16 bytes, either compared or settled without a compare: an
  // earlier probe of the same distance showed that this one fails too.
  uint64_t patchProbesCompared = 0;
  uint64_t patchProbesSettled = 0;
  uint64_t patchMeasures = 0;  // probes that pass the first 32 bytes and are walked in full
  uint64_t patchMeasureBytes = 0;
  uint64_t tokens = 0;
  uint64_t literals = 0;
};

class CountingParse {
 public:
  CountingParse(const Bytes& block, uint8_t level, Counts& counts)
      : in_(block), preset_(kPresets[level]), counts_(counts) {
    unsigned log = 0;
    while ((size_t(2) << log) <= in_.size()) ++log;
    hashLog_ = std::clamp(log, 10u, preset_.maxHashLog);
  }

  Bytes run() {
    const size_t n = in_.size();
    counts_.bytes += n;
    head_.assign(size_t(1) << hashLog_, kNone);
    chain_.assign(n, 0);
    size_t i = 0;
    while (i < n) {
      ++counts_.steps;
      if (token_.size() + literal_.size() + extra_.size() + (i - lit_) >= n) return {};
      size_t r = 0;
      while (i + r < n && in_[i + r] == in_[i]) ++r;
      if (r >= 4) {
        flush(i);
        writeToken(in_[i] == 0 ? VeltTokenKind::zeroRun : VeltTokenKind::run, r);
        if (in_[i] != 0) literal_.push_back(in_[i]);
        for (size_t p = i; p < i + r && p + 4 <= n; p += preset_.insertStep) insert(p);
        i = lit_ = i + r;
        continue;
      }
      if (i + 4 > n) {
        ++i;
        continue;
      }
      ++counts_.searches;
      const uint32_t c = insert(i);
      const VeltMatch rep = repeatMatch(i), chained = chainMatch(i, c, 0);
      const VeltMatch best =
          chained.length != 0 && (rep.length == 0 || beats(chained.length, cost(chained), rep.length, cost(rep)))
              ? chained
              : rep;
      if (best.length != 0 && preset_.lazySteps > 0 && deferred(i, best)) {
        ++i;
        continue;
      }
      uint32_t patchLength = 0;
      if (preset_.patchedMatches && best.length < 24 && i + 16 <= n) patchLength = patch(i, best, c);
      if (patchLength != 0) {
        advance(i, patchLength);
      } else if (best.length < 4 || cost(best) >= best.length) {
        ++i;
      } else {
        flush(i);
        if (best.slot >= 0) {
          writeToken(VeltTokenKind::rep, best.length);
          token_.push_back(uint8_t(best.slot));
          moveToFront(best.slot);
        } else {
          writeToken(VeltTokenKind::match, best.length);
          appendVarint(extra_, best.distance);
          int k = 0;
          while (k < 4 && recent_[k] != best.distance) ++k;
          if (k == 4) {  // a new distance drops the last slot
            k = 3;
            recent_[k] = best.distance;
            skipUntil_[k] = best.distance < 16 ? SIZE_MAX : 0;
          }
          moveToFront(k);
        }
        advance(i, best.length);
      }
    }
    flush(i);
    Bytes out = testdata::joinPayload(token_, literal_, extra_);
    return out.size() < n ? out : Bytes{};
  }

 private:
  static bool beats(uint64_t la, uint64_t ca, uint64_t lb, uint64_t cb) { return la * cb > lb * ca; }
  static uint64_t cost(const VeltMatch& m) {
    uint64_t extension = m.length >= 35 ? varintSize(m.length - 35) : 0;
    return m.slot >= 0 ? 2 + extension : 1 + extension + varintSize(m.distance);
  }
  uint32_t hash(size_t p) const { return (loadWord32(&in_[p]) * kHashMultiplier) >> (32 - hashLog_); }

  void writeToken(VeltTokenKind kind, uint64_t length) {
    ++counts_.tokens;
    uint8_t bytes[16];
    token_.insert(token_.end(), bytes, writeVeltToken(bytes, kind, length));
  }
  void flush(size_t i) {
    if (lit_ >= i) return;
    writeToken(VeltTokenKind::literalRun, i - lit_);
    counts_.literals += i - lit_;
    literal_.insert(literal_.end(), in_.begin() + lit_, in_.begin() + i);
    lit_ = i;
  }
  // Writes the pending patch or copy's insertions and moves past it; the token is already out.
  void advance(size_t& i, size_t length) {
    for (size_t p = i + 1; p < i + length && p + 4 <= in_.size(); p += preset_.insertStep) insert(p);
    i = lit_ = i + length;
  }
  void moveToFront(int s) {
    const uint64_t d = recent_[s];
    const size_t skip = skipUntil_[s];
    for (int k = s; k > 0; --k) {
      recent_[k] = recent_[k - 1];
      skipUntil_[k] = skipUntil_[k - 1];
    }
    recent_[0] = d;
    skipUntil_[0] = skip;
  }

  uint32_t insert(size_t p) {
    ++counts_.inserts;
    const uint32_t h = hash(p);
    const uint32_t previous = head_[h];
    chain_[p] = previous != kNone && p - previous <= 65535 ? uint16_t(p - previous) : 0;
    head_[h] = uint32_t(p);
    return chain_[p] != 0 || preset_.farCandidates ? previous : kNone;
  }

  // Common prefix of a and b, at most max. Only a candidate longer than the best so far must be
  // measured to its end; the others are settled by one compare near the best's end, which the
  // price of a candidate covers.
  size_t measure(const uint8_t* a, const uint8_t* b, size_t max, size_t bestSoFar) {
    size_t k = 0;
    while (k < max && a[k] == b[k]) ++k;
    if (k >= 4 && k > bestSoFar) {
      ++counts_.extensions;
      counts_.extensionBytes += k - 4;
    }
    return k;
  }

  VeltMatch repeatMatch(size_t p) {
    VeltMatch best;
    for (int s = 0; s < 4; ++s) {
      const uint64_t d = recent_[s];
      if (d == 0 || d > p) continue;
      ++counts_.repProbes;
      const size_t length = measure(&in_[p - d], &in_[p], in_.size() - p, best.length);
      if (length >= 4 && length > best.length) best = {d, uint32_t(length), s};
    }
    return best;
  }

  // At a look-ahead only a chain copy longer than the repeat copy counts, so `longerThan` is
  // that length there and 0 at a search.
  VeltMatch chainMatch(size_t p, uint32_t candidate, size_t longerThan) {
    VeltMatch best;
    for (unsigned visited = 0; candidate != kNone && visited < preset_.chainDepth && candidate < p; ++visited) {
      ++counts_.chainCandidates;
      if (std::memcmp(&in_[candidate], &in_[p], 4) != 0) ++counts_.chainCollisions;
      const size_t length =
          measure(&in_[candidate], &in_[p], in_.size() - p, std::max<size_t>(best.length, longerThan));
      if (length >= 4 && length > best.length) best = {p - candidate, uint32_t(length), -1};
      if (length == in_.size() - p || chain_[candidate] == 0) break;
      candidate -= chain_[candidate];
    }
    return best;
  }

  bool deferred(size_t i, const VeltMatch& best) {
    for (unsigned j = 1; j <= preset_.lazySteps && i + j + 4 <= in_.size(); ++j) {
      ++counts_.lookAheads;
      const size_t q = i + j;
      const VeltMatch rep = repeatMatch(q), chained = chainMatch(q, head_[hash(q)], rep.length);
      const VeltMatch& next = chained.length > rep.length ? chained : rep;
      if (next.length != 0 && (uint64_t(next.length) + j) * cost(best) > (cost(next) + j) * uint64_t(best.length))
        return true;
    }
    return false;
  }

  // Writes the patch token and returns its length when one beats `best`, else returns 0.
  uint32_t patch(size_t p, const VeltMatch& best, uint32_t c) {
    ++counts_.patchSearches;
    struct Kept {
      uint64_t distance = 0;
      uint32_t length = 0;
      uint64_t cost = 0;
      std::vector<uint32_t> edits;
    } kept;
    // A distance's probe fails at every position while its first 16 bytes hold five of the
    // differences seen at an earlier position: such a probe is settled without comparing.
    const auto probe = [&](uint64_t d, size_t* skipUntil) {
      const size_t e = std::min<uint64_t>({kVeltMaxPatchLength, in_.size() - p, d});
      if (e < 16) return;
      ++(skipUntil != nullptr && p <= *skipUntil ? counts_.patchProbesSettled : counts_.patchProbesCompared);
      uint32_t differing16 = 0;
      for (size_t k = 0; k < 16; ++k) differing16 |= uint32_t(in_[p + k] != in_[p - d + k]) << k;
      if (skipUntil != nullptr && p > *skipUntil && __builtin_popcount(differing16) > 4) {
        if ((differing16 >> 11) == 0x1F)
          *skipUntil = p + 11;
        else if (__builtin_popcount(differing16 >> 8) > 4)
          *skipUntil = p + 8;
        else
          *skipUntil = p;
      }
      int diffs = 0;
      for (size_t k = 0; k < std::min<size_t>(e, 32); ++k) diffs += in_[p + k] != in_[p - d + k];
      if (diffs > 4) return;
      ++counts_.patchMeasures;
      std::vector<uint32_t> edits;
      size_t length = e;
      for (size_t k = 0; k < e; ++k) {
        ++counts_.patchMeasureBytes;
        if (in_[p + k] == in_[p - d + k]) continue;
        if (edits.size() == kVeltMaxPatchEdits) {
          length = k;
          break;
        }
        edits.push_back(uint32_t(k));
      }
      while (!edits.empty() && edits.back() == length - 1) {
        length = edits.back();
        edits.pop_back();
      }
      if (edits.empty() || length < 16) return;
      uint64_t patchCost = 2 + (length >= 47 ? varintSize(length - 47) : 0) + varintSize(d);
      for (size_t k = 0; k < edits.size(); ++k)
        patchCost += varintSize(k == 0 ? edits[0] : edits[k] - edits[k - 1] - 1) + 1;
      if (length * 100 > patchCost * 115 && (kept.length == 0 || beats(length, patchCost, kept.length, kept.cost)))
        kept = {d, uint32_t(length), patchCost, edits};
    };
    for (int s = 0; s < 4; ++s) {
      if (recent_[s] != 0 && recent_[s] <= p) probe(recent_[s], &skipUntil_[s]);
    }
    if (c != kNone && c < p) probe(p - c, nullptr);
    if (kept.length == 0 || (best.length != 0 && !beats(kept.length, kept.cost, best.length, cost(best)))) return 0;
    flush(p);
    writeToken(VeltTokenKind::patch, kept.length);
    appendVarint(extra_, kept.distance);
    appendVarint(token_, kept.edits.size());
    for (size_t e = 0; e < kept.edits.size(); ++e) {
      appendVarint(token_, e == 0 ? kept.edits[0] : kept.edits[e] - kept.edits[e - 1] - 1);
      literal_.push_back(in_[p + kept.edits[e]]);
    }
    return kept.length;
  }

  const Bytes& in_;
  Preset preset_;
  Counts& counts_;
  unsigned hashLog_ = 10;
  std::vector<uint32_t> head_;
  std::vector<uint16_t> chain_;
  Bytes token_, literal_, extra_;
  uint64_t recent_[4] = {0, 0, 0, 0};
  size_t skipUntil_[4] = {0, 0, 0, 0};
  size_t lit_ = 0;
};

// The fewest x86-64 instructions each event could plausibly take, with the parse's state in
// registers and baseline SSE2: what a hand-tuned loop would still have to execute.
struct Price {
  const char* event;
  uint64_t Counts::*count;
  double instructions;  // per event
};

std::vector<Price> prices(int level) {
  // A chain link is stored only where a walk can read it: not at lightning.
  const double insert = level == 0 ? 6 : 10;
  return {
      {"steps (loop, give-up and run test)", &Counts::steps, 6},
      {"searches (choice among the finds)", &Counts::searches, 6},
      {"hash insertions", &Counts::inserts, insert},
      {"recent-distance probes", &Counts::repProbes, 3},
      {"chain candidates", &Counts::chainCandidates, 6},
      {"  of which hash collisions", &Counts::chainCollisions, 0},
      {"copies measured past 4 bytes", &Counts::extensions, 6},
      {"  bytes measured (4 per 8)", &Counts::extensionBytes, 0.5},
      {"look-ahead positions", &Counts::lookAheads, 6},
      {"patch searches", &Counts::patchSearches, 3},
      {"patch probes compared (16 bytes)", &Counts::patchProbesCompared, 8},
      {"patch probes settled earlier", &Counts::patchProbesSettled, 2},
      {"patch probes walked in full", &Counts::patchMeasures, 30},
      {"  bytes walked (6 per 16)", &Counts::patchMeasureBytes, 6.0 / 16},
      {"tokens written", &Counts::tokens, 18},
      {"literal bytes copied", &Counts::literals, 0.25},
  };
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> levels = {0, 1, 2};
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--level") == 0 && k + 1 < argc)
      levels = {std::clamp(std::atoi(argv[++k]), 0, 2)};
    else
      files.push_back(argv[k]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: velt_parse_counts [--level N] file...\n");
    return 1;
  }
  static const char* const kLevelNames[] = {"lightning", "balanced", "compact"};
  for (const std::string& file : files) {
    const Bytes data = readFile(file);
    for (int level : levels) {
      Counts counts;
      for (size_t at = 0; at < data.size(); at += kVeltMaxBlockSize) {
        const Bytes block(data.begin() + at, data.begin() + std::min<size_t>(data.size(), at + kVeltMaxBlockSize));
        const Bytes counted = CountingParse(block, uint8_t(level), counts).run();
        Result<Bytes> encoded = VeltEncoder(block, uint8_t(level), {}).encode();
        if (encoded.failed() || *encoded != counted) {
          std::fprintf(stderr, "%s: the counting parse differs from the encoder at level %d in the block at %zu\n",
                       file.c_str(), level, at);
          return 2;
        }
      }
      const double n = double(counts.bytes);
      std::printf("\n%s, VELT %s: %.0f bytes, payloads identical to the encoder's\n", file.c_str(), kLevelNames[level],
                  n);
      std::printf("%-38s %10s %8s %12s\n", "event", "per byte", "instr", "instr/byte");
      double floor = 0;
      for (const Price& price : prices(level)) {
        const double perByte = double(counts.*price.count) / n;
        floor += perByte * price.instructions;
        std::printf("%-38s %10.4f %8.2f %12.2f\n", price.event, perByte, price.instructions,
                    perByte * price.instructions);
      }
      std::printf("%-38s %10s %8s %12.2f\n", "floor", "", "", floor);
    }
  }
  return 0;
}
