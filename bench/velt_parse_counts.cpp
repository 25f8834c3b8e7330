// Counts the work the VELT parse is bound to do on a file, per input byte and level, and prices it
// at the fewest instructions each step could plausibly take: a floor for the encoder's
// instructions per byte that no implementation producing the same bytes goes below by much.
//
// The parse counted is the tests' reference transcription, slow and separate from the product. Its
// payload is checked against VeltEncoder's for every block, so the counts are of the real parse.
// Blocks are encoded without a dictionary, as codec_bench encodes them, and without the pre-check.
// Usage: velt_parse_counts [--level N] file...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "codecs/velt/velt_encoder.h"
#include "codecs/velt/velt_format.h"
#include "tests/codecs/velt/reference_encoder.h"

using namespace tolzeb;

namespace {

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

// Adds up the reference parse's events for one block.
class Counter {
 public:
  explicit Counter(Counts& counts) : counts_(&counts) {}

  void step() { ++counts_->steps; }
  void search() { ++counts_->searches; }
  void insert() { ++counts_->inserts; }
  void repeatProbe() { ++counts_->repProbes; }
  void chainCandidate(bool firstFourDiffer) {
    ++counts_->chainCandidates;
    if (firstFourDiffer) ++counts_->chainCollisions;
  }
  void lookAhead() { ++counts_->lookAheads; }
  void patchSearch() { ++counts_->patchSearches; }
  void patchWalk(size_t bytesCompared) {
    ++counts_->patchMeasures;
    counts_->patchMeasureBytes += bytesCompared;
  }
  void token() { ++counts_->tokens; }
  void literals(size_t count) { counts_->literals += count; }

  // Only a candidate longer than the best so far must be measured to its end; the others are
  // settled by one compare near the best's end, which the price of a candidate covers.
  void measured(size_t length, size_t longestSoFar) {
    if (length < 4 || length <= longestSoFar) return;
    ++counts_->extensions;
    counts_->extensionBytes += length - 4;
  }

  // A distance's probe fails at every position while its first 16 bytes hold five of the
  // differences seen at an earlier position: such a probe of a recent distance is settled
  // without comparing. `at` is the probed position's byte; at least 16 bytes follow.
  void patchProbe(const uint8_t* at, uint64_t distance, size_t position, bool recentSlot) {
    size_t* skipUntil = recentSlot ? &skipUntil_[distance] : nullptr;
    const bool settled = skipUntil != nullptr && position <= *skipUntil;
    ++(settled ? counts_->patchProbesSettled : counts_->patchProbesCompared);
    if (skipUntil == nullptr || settled) return;
    uint32_t differing16 = 0;
    for (size_t k = 0; k < 16; ++k) differing16 |= uint32_t(at[k] != (at - distance)[k]) << k;
    if (__builtin_popcount(differing16) <= 4) return;
    // Every window that starts at or before the fifth differing byte from the last holds five.
    uint32_t fromFifth = differing16;
    for (int dropped = 0; dropped < 4; ++dropped) fromFifth &= ~(0x80000000u >> __builtin_clz(fromFifth));
    *skipUntil = position + size_t(31 - __builtin_clz(fromFifth));
  }
  // A distance entering the recent slots starts with nothing settled.
  void newRecentDistance(uint64_t distance) { skipUntil_.erase(distance); }

 private:
  Counts* counts_;
  // By distance: the recent distances differ from each other, so a distance stands for its slot.
  // A dropped distance's entry stays until the distance comes back, which clears it.
  std::unordered_map<uint64_t, size_t> skipUntil_;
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
      counts.bytes = data.size();
      for (size_t at = 0; at < data.size(); at += kVeltMaxBlockSize) {
        const Bytes block(data.begin() + at, data.begin() + std::min<size_t>(data.size(), at + kVeltMaxBlockSize));
        const Bytes counted = reference::Encoder(block, uint8_t(level), {}, Counter(counts)).encode();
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
