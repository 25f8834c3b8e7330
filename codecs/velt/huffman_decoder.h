// The Huffman block decoder as a stepping object, so that independent blocks (the three
// streams of a VELT_HUFF payload) can be decoded interleaved: each chain of lookups is one
// chain of dependent loads, and running several side by side keeps the processor busy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "codecs/velt/huffman.h"
#include "engine/core/status.h"

namespace tolzeb {

class HuffmanBlockDecoder {
 public:
  // Reads the length prefix and the code table, with the checks and failures of huffmanDecode.
  Status open(std::span<const uint8_t> block, uint64_t bound);
  uint64_t symbolCount() const { return symbolCount_; }

  // Decoding writes symbolCount() bytes at `out`: the fast steps of decodeBlocks, then
  // finish(), which makes the careful last steps and the checks that can fail.
  void start(uint8_t* out) { out_ = out; }

  // Runs the fast steps of the blocks. A large block is cut into four runs of its bits that
  // are decoded side by side; the runs after the first start where a code may or may not
  // begin, and are kept from where they meet the symbol boundaries of the run before them.
  // `scratch` holds their symbols until then; it needs scratchSize(blocks) bytes.
  static void decodeBlocks(std::span<HuffmanBlockDecoder* const> blocks, uint8_t* scratch);
  static size_t scratchSize(std::span<HuffmanBlockDecoder* const> blocks);

  Status finish();

 private:
  // Every lookup reads the next kTableBits bits; codes up to that long resolve in one lookup,
  // longer ones (rare: their symbols are that rare) length by length. Twelve bits fit two
  // symbols into one lookup more often than eleven, and two tables of 16 KiB still stay in
  // the first-level cache.
  static constexpr unsigned kTableBits = 12;
  static constexpr unsigned kWindowShift = 64 - kTableBits;

  // A fast entry decodes one or two symbols whose codes fit the lookup together: bits used,
  // symbol count, the symbols. Its fields are loaded apart, each straight into the register
  // that needs it. A code longer than the table has an entry of zeros, which leaves the
  // position where it is: the step makes no progress past it, and resolves it at its end.
  struct Entry {
    uint8_t used;
    uint8_t count;
    uint8_t symbols[2];
  };
  static constexpr unsigned kMaxSymbolsPerEntry = 2;

  // A step refills the bit window and makes kLookupsPerStep lookups, which use at most 4 x 12
  // of the 56 or more counted bits; a resolving step then resolves a longer code if one is
  // next (at most 15 bits, refilling before and after).
  static constexpr unsigned kLookupsPerStep = 4;
  static_assert(kLookupsPerStep * kTableBits <= 56);
  static constexpr size_t kStepMaxSymbols = kLookupsPerStep * kMaxSymbolsPerEntry + 1;
  static constexpr uint64_t kStepMaxBits = kLookupsPerStep * kTableBits + kHuffmanMaxCodeLength;
  // A step moves the position by at most kStepMaxBits, 8 bytes; a refill at bit position p
  // loads 8 bytes from at most byte p / 8 + 8.
  static constexpr size_t kStepMaxBytes = (kStepMaxBits + 7) / 8;
  static constexpr size_t kRefillReach = 16;
  // Each lookup stores 4 bytes; keeping this many symbols of room unused keeps the last store
  // inside the run's output.
  static constexpr size_t kStoreOverrun = 4 - 1;

  // A stretch of one block's bits that fast steps decode: the whole block, or a quarter of it.
  // The steps stop short of `bitLimit`, of the end of the data and of `outRoom` symbols.
  struct Run {
    const HuffmanBlockDecoder* code;
    uint64_t bitPosition;
    uint64_t bitLimit;
    uint8_t* out;
    uint64_t outRoom;
    // While steps run: the next byte not yet counted in the window. Kept here, in memory,
    // as it is read once a step and off the chain of lookups, leaving the registers to them.
    const uint8_t* in;
  };

  // Steps that surely keep a run's loads inside the data, its position before its limit and
  // its stores inside its output.
  static size_t safeSteps(const Run& run) {
    const uint64_t byteIndex = run.bitPosition >> 3;
    const size_t dataSize = run.code->dataSize_;
    if (run.outRoom < kStepMaxSymbols + kStoreOverrun || byteIndex + kRefillReach + kStepMaxBytes > dataSize ||
        run.bitPosition + kStepMaxBits > run.bitLimit)
      return 0;
    return size_t(std::min({(run.outRoom - kStoreOverrun) / kStepMaxSymbols,
                            uint64_t(dataSize - byteIndex - kRefillReach) / kStepMaxBytes,
                            (run.bitLimit - run.bitPosition) / kStepMaxBits}));
  }

  // The window holds the next stream bits from its top, then a marker bit, then zeros: the
  // marker's place tells how many bits the position accounts for, so no count has to be kept
  // beside the window (a register less per chain) and a lookup only shifts.
  struct Cursor {
    uint64_t window;
    uint8_t* out;
  };
  static unsigned available(uint64_t window) { return 63 - unsigned(__builtin_ctzll(window)); }
  static Cursor cursor(Run& run) {
    Cursor c{uint64_t(1) << 63, run.out};
    run.in = run.code->data_ + (run.bitPosition >> 3);
    refill(c, run.in);
    c.window <<= unsigned(run.bitPosition & 7);
    return c;
  }
  static void setCursor(Run& run, const Cursor& c) {
    run.bitPosition = uint64_t(run.in - run.code->data_) * 8 - available(c.window);
    run.outRoom -= uint64_t(c.out - run.out);
    run.out = c.out;
  }

  // Runs the fast steps of up to four runs side by side while every one of them can step.
  // Within a batch of steps, the runs' windows and outputs live in locals: a byte store may
  // alias any member, so members would be reloaded after every symbol written. The pieces of
  // one block share its code (SharedCode): one table pointer serves them all, and the
  // registers it leaves make room for a fourth chain.
  template <size_t Count, bool SharedCode = false>
  static void stepTogether(Run* const (&runs)[Count]) {
    static_assert(Count >= 1 && Count <= 4);
    constexpr auto each = std::make_index_sequence<Count>{};
    for (;;) {
      size_t steps = safeSteps(*runs[0]);
      for (size_t k = 1; k < Count; ++k) steps = std::min(steps, safeSteps(*runs[k]));
      if (steps == 0) return;
      Cursor cursors[Count];
      [&]<size_t... K>(std::index_sequence<K...>) { ((cursors[K] = cursor(*runs[K])), ...); }
      (each);
      // The codes and input positions in locals too: kept in the runs, each would be reloaded
      // through the run's pointer after the stores of every step.
      const HuffmanBlockDecoder* codes[Count];
      const uint8_t* ins[Count];
      [&]<size_t... K>(std::index_sequence<K...>) {
        ((codes[K] = SharedCode ? runs[0]->code : runs[K]->code, ins[K] = runs[K]->in), ...);
      }
      (each);
      // Steps in twos, only the second resolving a longer code: one met in the first stalls its
      // chain (its entry uses no bits) until then. An odd step out resolves too, so every
      // batch makes progress.
      if (steps & 1) {
        [&]<size_t... K>(std::index_sequence<K...>) { (codes[K]->template step<true>(cursors[K], ins[K]), ...); }
        (each);
      }
      for (steps /= 2; steps != 0; --steps) {
        [&]<size_t... K>(std::index_sequence<K...>) { (codes[K]->template step<false>(cursors[K], ins[K]), ...); }
        (each);
        [&]<size_t... K>(std::index_sequence<K...>) { (codes[K]->template step<true>(cursors[K], ins[K]), ...); }
        (each);
      }
      [&]<size_t... K>(std::index_sequence<K...>) { ((runs[K]->in = ins[K], setCursor(*runs[K], cursors[K])), ...); }
      (each);
    }
  }
  // Fast steps of the runs, two side by side: each of the two takes the next run when its
  // own has no step left. The longer runs go first and each to the side with less work.
  static constexpr size_t kMaxRuns = 4;
  static void stepInTwoChains(std::span<Run* const> runs);

  // A block of at least kSplitMinBytes is decoded in kPieces pieces. A piece after the first
  // starts at a whole byte, where a code may or may not begin; the positions of its first
  // kSyncSymbols symbols are recorded. A Huffman code falls back into step within a few
  // symbols almost always, so the run before the piece soon lands on one of them.
  static constexpr size_t kPieces = 4;
  static constexpr size_t kSplitMinBytes = 16 << 10;
  static constexpr uint32_t kSyncSymbols = 64;
  struct Piece {
    uint64_t start = 0;
    uint8_t* symbols = nullptr;
    uint64_t boundaries[kSyncSymbols];
    uint32_t boundaryCount = 0;
  };
  // Room for the symbols of a piece of `pieceBits` bits, kept apart until its run is joined.
  size_t pieceCapacity(uint64_t pieceBits) const;
  // Takes `run` on, fast steps and then one symbol at a time, until its position is at least
  // `position`; false when it would run out of room or past the data first.
  bool reach(Run& run, uint64_t position) const;

  // Tops the window up to at least 56 counted bits without a branch: the whole bytes that fit
  // are counted, the part of the next byte that also lands in the window is cut off below the
  // new marker and loaded again by the next refill.
  [[gnu::always_inline]] static void refill(Cursor& c, const uint8_t*& in) {
    uint64_t word;
    std::memcpy(&word, in, 8);
    const unsigned markerAt = unsigned(__builtin_ctzll(c.window));
    // The marker's bit is cleared; the loaded bits go below the counted ones.
    c.window = (c.window & (c.window - 1)) | __builtin_bswap64(word) >> (markerAt ^ 63);
    in += markerAt >> 3;
    const unsigned newMarkerAt = markerAt & 7;
    c.window = (c.window >> newMarkerAt | 1) << newMarkerAt;
  }

  template <bool ResolveLong>
  [[gnu::always_inline]] void step(Cursor& c, const uint8_t*& in) const {
    refill(c, in);
    for (unsigned k = 0; k < kLookupsPerStep; ++k) {
      const Entry& entry = table_[c.window >> kWindowShift];
      // Two symbol bytes and two of the next entry: the store's spare bytes are written over.
      uint32_t symbols;
      std::memcpy(&symbols, entry.symbols, 4);
      std::memcpy(c.out, &symbols, 4);
      c.out += entry.count;
      c.window <<= entry.used;
    }
    if (ResolveLong && table_[c.window >> kWindowShift].count == 0) [[unlikely]] {
      refill(c, in);
      const uint32_t symbolAndLength = decodeLong(c.window);
      *c.out++ = uint8_t(symbolAndLength);
      const unsigned length = symbolAndLength >> 8;
      c.window <<= length;
    }
  }

  // The symbol at the top of `bits` whose code is longer than the table: symbol | length << 8.
  [[gnu::noinline]] uint32_t decodeLong(uint64_t bits) const;
  // The symbol at the top of `bits`, any length (a complete code always matches).
  uint8_t decodeOne(uint64_t bits, unsigned& length) const;
  // The symbol at bit `position` of the data, read byte by byte with zero bits past its end.
  uint8_t decodeAt(uint64_t position, unsigned& length) const;

  // The block's own run: its state while fast steps continue from it.
  Run ownRun() {
    const uint64_t totalBits = uint64_t(dataSize_) * 8;
    return {this, bitPosition_, totalBits, out_ + decoded_, symbolCount_ - decoded_, nullptr};
  }
  void takeRun(const Run& run) {
    bitPosition_ = run.bitPosition;
    decoded_ = uint64_t(run.out - out_);
  }

  // First, so that an entry's fields are at small fixed offsets from the table's address.
  // One entry more than the index reaches, for the symbol load of the last one.
  Entry table_[(1u << kTableBits) + 1];
  const uint8_t* data_ = nullptr;
  size_t dataSize_ = 0;
  uint64_t symbolCount_ = 0;
  uint8_t* out_ = nullptr;
  uint64_t decoded_ = 0;
  uint64_t bitPosition_ = 0;
  // One symbol per entry, for the careful steps: symbol << 4 | length, 0 past the table.
  uint16_t singleTable_[1u << kTableBits];
  // Codes longer than the table, resolved length by length.
  uint32_t firstCode_[kHuffmanMaxCodeLength + 2] = {};
  uint32_t lengthCount_[kHuffmanMaxCodeLength + 2] = {};
  uint32_t firstIndex_[kHuffmanMaxCodeLength + 2] = {};
  uint8_t symbolsByLength_[kHuffmanSymbolCount];
};

}  // namespace tolzeb
