// The Huffman block decoder as a stepping object, so that independent blocks (the three
// streams of a VELT_HUFF payload) can be decoded interleaved: each block's lookups form one
// chain of dependent loads, and running two chains side by side keeps the processor busy.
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

  // Decoding writes symbolCount() bytes at `out`: the fast steps of decodeTogether, then finish().
  void start(uint8_t* out) { out_ = out; }

  // Runs the fast steps of the blocks (independent streams) in two chains side by side: each
  // chain takes the next block when its own has no fast steps left. The larger blocks go first
  // and each block goes to the chain with less work, which keeps the two chains even.
  static void decodeInTwoChains(std::span<HuffmanBlockDecoder* const> blocks);

  // Runs the fast steps of one or two blocks side by side while every one of them can step.
  // Within a batch of steps that surely stay inside each block's data and output, the blocks'
  // positions live in locals: a byte store may alias any member, so members would be reloaded
  // after every symbol written.
  template <size_t Count>
  static void decodeTogether(HuffmanBlockDecoder* const (&decoders)[Count]) {
    static_assert(Count >= 1 && Count <= 2);
    constexpr auto each = std::make_index_sequence<Count>{};
    for (;;) {
      size_t steps = decoders[0]->safeSteps();
      for (size_t k = 1; k < Count; ++k) steps = std::min(steps, decoders[k]->safeSteps());
      if (steps == 0) return;
      Cursor cursors[Count];
      [&]<size_t... K>(std::index_sequence<K...>) { ((cursors[K] = decoders[K]->cursor()), ...); }(each);
      do {
        [&]<size_t... K>(std::index_sequence<K...>) { (decoders[K]->step(cursors[K]), ...); }(each);
      } while (--steps != 0);
      [&]<size_t... K>(std::index_sequence<K...>) { (decoders[K]->setCursor(cursors[K]), ...); }(each);
    }
  }
  Status finish();

 private:
  // Every lookup reads the next kTableBits bits; codes up to that long resolve in one lookup,
  // longer ones (rare: their symbols are that rare) length by length. Twelve bits fit two
  // symbols into one lookup more often than eleven, and two tables of 16 KiB (one for each
  // chain) still stay in the first-level cache.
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
  // of the 56 or more counted bits, then resolves a longer code if one is next (at most 15
  // bits, refilling before and after).
  static constexpr unsigned kLookupsPerStep = 4;
  static_assert(kLookupsPerStep * kTableBits <= 56);
  static constexpr size_t kStepMaxSymbols = kLookupsPerStep * kMaxSymbolsPerEntry + 1;
  // A step moves the position by at most 4 x 12 + 15 bits, 8 bytes; a refill at bit position p
  // loads 8 bytes from at most byte p / 8 + 8.
  static constexpr size_t kStepMaxBytes = (kLookupsPerStep * kTableBits + kHuffmanMaxCodeLength + 7) / 8;
  static constexpr size_t kRefillReach = 16;
  // Each lookup stores 4 bytes; leaving this many symbols to finish() keeps the last store
  // inside the block's output.
  static constexpr size_t kStoreOverrun = 4 - 1;

  // Steps that surely keep their loads inside the data and their stores inside the output.
  size_t safeSteps() const {
    const size_t byteIndex = size_t(bitPosition_ >> 3);
    const uint64_t symbolsLeft = symbolCount_ - decoded_;
    if (symbolsLeft < kStepMaxSymbols + kStoreOverrun || byteIndex + kRefillReach + kStepMaxBytes > dataSize_) return 0;
    return size_t(std::min<uint64_t>((symbolsLeft - kStoreOverrun) / kStepMaxSymbols,
                                     (dataSize_ - byteIndex - kRefillReach) / kStepMaxBytes));
  }

  // The window holds the next stream bits from its top; `available` counts those that the
  // position accounts for, and the bits below them are the stream's too, up to 64 after a
  // refill. `in` is the next byte not yet counted.
  struct Cursor {
    const uint8_t* in;
    uint64_t window;
    uint64_t available;
    uint8_t* out;
  };
  Cursor cursor() const {
    Cursor c{data_ + (bitPosition_ >> 3), 0, 0, out_ + decoded_};
    refill(c);
    const unsigned skip = unsigned(bitPosition_ & 7);
    c.window <<= skip;
    c.available -= skip;
    return c;
  }
  void setCursor(const Cursor& c) {
    bitPosition_ = uint64_t(c.in - data_) * 8 - c.available;
    decoded_ = uint64_t(c.out - out_);
  }

  // Tops the window up to at least 56 counted bits without a branch: the whole bytes that fit
  // are counted, the part of the next byte that also lands in the window is loaded again by
  // the next refill.
  [[gnu::always_inline]] static void refill(Cursor& c) {
    uint64_t word;
    std::memcpy(&word, c.in, 8);
    c.window |= __builtin_bswap64(word) >> c.available;
    c.in += (63 - c.available) >> 3;
    c.available |= 56;
  }

  [[gnu::always_inline]] void step(Cursor& c) const {
    refill(c);
    for (unsigned k = 0; k < kLookupsPerStep; ++k) {
      const Entry& entry = table_[c.window >> kWindowShift];
      // Two symbol bytes and two of the next entry: the store's spare bytes are written over.
      uint32_t symbols;
      std::memcpy(&symbols, entry.symbols, 4);
      std::memcpy(c.out, &symbols, 4);
      c.out += entry.count;
      c.window <<= entry.used;
      c.available -= entry.used;
    }
    if (table_[c.window >> kWindowShift].count == 0) [[unlikely]] {
      refill(c);
      const uint32_t symbolAndLength = decodeLong(c.window);
      *c.out++ = uint8_t(symbolAndLength);
      const unsigned length = symbolAndLength >> 8;
      c.window <<= length;
      c.available -= length;
    }
  }

  // The symbol at the top of `bits` whose code is longer than the table: symbol | length << 8.
  [[gnu::noinline]] uint32_t decodeLong(uint64_t bits) const;
  // The symbol at the top of `bits`, any length (a complete code always matches).
  uint8_t decodeOne(uint64_t bits, unsigned& length) const;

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
