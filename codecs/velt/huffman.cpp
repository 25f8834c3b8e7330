#include "codecs/velt/huffman.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/velt/huffman_decoder.h"
#include "codecs/velt/velt_format.h"

namespace tolzeb {
namespace {

constexpr size_t kCodeTableSize = kHuffmanSymbolCount;
// Estimated block size beyond the code bits: the code table and a generous length prefix.
constexpr uint64_t kBlockOverhead = 266;

// A package-merge list item: a leaf (index into the sorted leaves) or the package formed from
// items 2k and 2k + 1 of the previous list.
struct MergeItem {
  uint64_t weight;
  int32_t leaf;  // -1 for a package
};

}  // namespace

void buildHuffmanCodeLengths(const uint64_t* weights, size_t count, unsigned limit, uint8_t* lengths) {
  std::fill(lengths, lengths + count, uint8_t(0));
  struct Leaf {
    uint64_t weight;
    uint32_t symbol;
  };
  std::vector<Leaf> leaves;
  for (size_t s = 0; s < count; ++s)
    if (weights[s] != 0) leaves.push_back({weights[s], uint32_t(s)});
  if (leaves.empty()) return;
  if (leaves.size() == 1) {
    lengths[leaves[0].symbol] = 1;
    return;
  }
  // Collected in symbol order, so a stable sort orders equal weights by symbol.
  std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.weight < b.weight; });
  const size_t leafCount = leaves.size();

  std::vector<std::vector<MergeItem>> lists(limit);
  for (size_t k = 0; k < leafCount; ++k) lists[0].push_back({leaves[k].weight, int32_t(k)});
  for (unsigned level = 1; level < limit; ++level) {
    const std::vector<MergeItem>& previous = lists[level - 1];
    std::vector<MergeItem>& merged = lists[level];
    merged.reserve(leafCount + previous.size() / 2);
    size_t nextLeaf = 0, nextPackage = 0, packageCount = previous.size() / 2;
    while (nextLeaf < leafCount || nextPackage < packageCount) {
      bool takePackage = false;
      uint64_t packageWeight = 0;
      if (nextPackage < packageCount) {
        packageWeight = previous[2 * nextPackage].weight + previous[2 * nextPackage + 1].weight;
        // At equal weight the leaf goes first.
        takePackage = nextLeaf == leafCount || packageWeight < leaves[nextLeaf].weight;
      }
      if (takePackage) {
        merged.push_back({packageWeight, -1});
        ++nextPackage;
      } else {
        merged.push_back({leaves[nextLeaf].weight, int32_t(nextLeaf)});
        ++nextLeaf;
      }
    }
  }

  // A symbol's length is how often it occurs among the first 2n - 2 items of the final list.
  // The chosen packages of each list are a prefix of its packages, so the items they cover in
  // the list before form a prefix too.
  size_t chosen = 2 * leafCount - 2;
  for (unsigned level = limit; level-- > 0;) {
    const std::vector<MergeItem>& list = lists[level];
    size_t packagesChosen = 0;
    for (size_t k = 0; k < chosen; ++k) {
      if (list[k].leaf >= 0)
        ++lengths[leaves[size_t(list[k].leaf)].symbol];
      else
        ++packagesChosen;
    }
    chosen = 2 * packagesChosen;
  }
}

CanonicalCode canonicalHuffmanCodes(const uint8_t lengths[kHuffmanSymbolCount]) {
  CanonicalCode result;
  uint32_t lengthCount[kHuffmanMaxCodeLength + 1] = {};
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s) {
    ++lengthCount[lengths[s]];
    result.length[s] = lengths[s];
    result.longestLength = std::max<uint32_t>(result.longestLength, lengths[s]);
  }
  uint32_t nextCode[kHuffmanMaxCodeLength + 1] = {};
  uint32_t code = 0;
  lengthCount[0] = 0;
  for (unsigned len = 1; len <= kHuffmanMaxCodeLength; ++len) {
    code = (code + lengthCount[len - 1]) << 1;
    nextCode[len] = code;
  }
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s)
    if (lengths[s] != 0) result.code[s] = uint16_t(nextCode[lengths[s]]++);
  return result;
}

HuffmanPlan planHuffmanBlock(std::span<const uint8_t> stream) {
  // Four interleaved histograms keep the counting loop free of store-to-load stalls.
  uint64_t partial[4][kHuffmanSymbolCount] = {};
  size_t i = 0;
  const uint8_t* data = stream.data();
  for (; i + 4 <= stream.size(); i += 4) {
    ++partial[0][data[i]];
    ++partial[1][data[i + 1]];
    ++partial[2][data[i + 2]];
    ++partial[3][data[i + 3]];
  }
  for (; i < stream.size(); ++i) ++partial[0][data[i]];
  uint64_t frequency[kHuffmanSymbolCount];
  unsigned used = 0;
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s) {
    frequency[s] = partial[0][s] + partial[1][s] + partial[2][s] + partial[3][s];
    used += frequency[s] != 0;
  }
  uint8_t lengths[kHuffmanSymbolCount];
  buildHuffmanCodeLengths(frequency, kHuffmanSymbolCount, kHuffmanMaxCodeLength, lengths);
  uint64_t bits = 0;
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s) bits += frequency[s] * lengths[s];
  const uint64_t codeBytes = (bits + 7) / 8;
  HuffmanPlan plan;
  if (used < 2 || codeBytes + kBlockOverhead >= stream.size()) return plan;
  const uint64_t blockSize = varintSize(stream.size()) + kCodeTableSize + codeBytes;
  if (blockSize >= stream.size()) return plan;
  plan.code = canonicalHuffmanCodes(lengths);
  plan.blockSize = size_t(blockSize);
  return plan;
}

void writeHuffmanBlock(std::span<const uint8_t> stream, const HuffmanPlan& plan, uint8_t* out) {
  out = writeVarint(out, stream.size());
  std::memcpy(out, plan.code.length, kCodeTableSize);
  out += kCodeTableSize;
  const CanonicalCode& code = plan.code;
  uint64_t pending = 0;
  unsigned pendingBits = 0;
  // After a flush at most 7 bits wait, so three codes of up to 15 bits fit the 64-bit word; the
  // flush stores the whole word and keeps the bits short of a byte, without a branch.
  static_assert(7 + 3 * kHuffmanMaxCodeLength <= 64);
  auto put = [&](uint8_t byte) {
    pending = pending << code.length[byte] | code.code[byte];
    pendingBits += code.length[byte];
  };
  auto flush = [&] {
    const uint64_t word = __builtin_bswap64(pending << (64 - pendingBits));
    std::memcpy(out, &word, 8);
    out += pendingBits >> 3;
    pendingBits &= 7;
  };
  const uint8_t* next = stream.data();
  const uint8_t* const end = next + stream.size();
  for (; end - next >= 3; next += 3) {
    put(next[0]);
    put(next[1]);
    put(next[2]);
    flush();  // every code is at least one bit long, so at least three bits wait here
  }
  for (; next != end; ++next) put(*next);
  while (pendingBits >= 8) {
    pendingBits -= 8;
    *out++ = uint8_t(pending >> pendingBits);
  }
  if (pendingBits > 0) *out++ = uint8_t(pending << (8 - pendingBits));
}

Result<Bytes> huffmanEncode(std::span<const uint8_t> stream) {
  if (stream.empty()) return Failure{StatusCode::invalid_argument, L"Huffman stage was given no input"};
  const HuffmanPlan plan = planHuffmanBlock(stream);
  if (plan.blockSize == 0) return Bytes{};
  Bytes block(plan.blockSize + kHuffmanWriteSlack);
  writeHuffmanBlock(stream, plan, block.data());
  block.resize(plan.blockSize);
  return block;
}

Status HuffmanBlockDecoder::open(std::span<const uint8_t> block, uint64_t bound) {
  ByteReader reader(block.data(), block.size());
  std::optional<uint64_t> declared = readVarint(reader);
  if (!declared) return corrupt(L"Huffman payload has no length prefix");
  if (*declared == 0) return corrupt(L"Huffman payload declares a zero length");
  if (*declared > bound) return corrupt(L"Huffman payload declares a length above the permitted bound");
  const uint8_t* lengths = reader.take(kCodeTableSize);
  if (!lengths) return corrupt(L"Huffman payload is missing its code table");
  for (size_t s = 0; s < kCodeTableSize; ++s)
    if (lengths[s] > kHuffmanMaxCodeLength) return corrupt(L"Huffman code table declares a code longer than 15 bits");
  unsigned present = 0;
  uint32_t kraftSum = 0;
  for (size_t s = 0; s < kCodeTableSize; ++s) {
    if (lengths[s] == 0) continue;
    ++present;
    kraftSum += 1u << (kHuffmanMaxCodeLength - lengths[s]);
  }
  if (present < 2) return corrupt(L"Huffman code table describes fewer than two symbols");
  if (kraftSum != 1u << kHuffmanMaxCodeLength) return corrupt(L"Huffman code table is not a complete prefix code");

  data_ = block.data() + reader.pos;
  dataSize_ = reader.remaining();
  symbolCount_ = *declared;
  // Every code is at least one bit long, so more symbols than bits can only end truncated.
  if (symbolCount_ > uint64_t(dataSize_) * 8) return corrupt(L"Huffman bitstream is truncated");

  CanonicalCode code = canonicalHuffmanCodes(lengths);
  std::memset(singleTable_, 0, sizeof(singleTable_));
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s) ++lengthCount_[code.length[s]];
  uint32_t index = 0;
  for (unsigned len = 1; len <= kHuffmanMaxCodeLength; ++len) {
    firstIndex_[len] = index;
    index += lengthCount_[len];
  }
  uint32_t fill[kHuffmanMaxCodeLength + 1];
  std::memcpy(fill, firstIndex_, sizeof(fill));
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s) {
    unsigned len = code.length[s];
    if (len == 0) continue;
    symbolsByLength_[fill[len]++] = uint8_t(s);
    if (len <= kTableBits) {
      uint32_t start = uint32_t(code.code[s]) << (kTableBits - len);
      uint32_t span = 1u << (kTableBits - len);
      for (uint32_t k = 0; k < span; ++k) singleTable_[start + k] = uint16_t(s << 4 | len);
    }
  }
  // The smallest code of each length: the symbol of lowest value among those of that length.
  for (unsigned len = 1; len <= kHuffmanMaxCodeLength; ++len)
    firstCode_[len] = lengthCount_[len] ? code.code[symbolsByLength_[firstIndex_[len]]] : 0;

  // Each fast entry takes symbols while their codes fit the lookup's bits together. Filled by
  // ranges: a first symbol's whole range, then within it the range of each second symbol
  // short enough to follow; entries under a longer code stay zero.
  std::memset(table_, 0, sizeof(table_));
  for (size_t s = 0; s < kHuffmanSymbolCount; ++s) {
    const unsigned firstLength = code.length[s];
    if (firstLength == 0 || firstLength > kTableBits) continue;
    const unsigned rest = kTableBits - firstLength;
    Entry* const range = table_ + (uint32_t(code.code[s]) << rest);
    std::fill(range, range + (size_t(1) << rest), Entry{uint8_t(firstLength), 1, {uint8_t(s), 0}});
    for (unsigned len = 1; len <= rest; ++len) {
      for (uint32_t k = 0; k < lengthCount_[len]; ++k) {
        const uint8_t second = symbolsByLength_[firstIndex_[len] + k];
        const unsigned spare = rest - len;
        Entry* const pair = range + (uint32_t(code.code[second]) << spare);
        std::fill(pair, pair + (size_t(1) << spare), Entry{uint8_t(firstLength + len), 2, {uint8_t(s), second}});
      }
    }
  }
  return Status();
}

uint32_t HuffmanBlockDecoder::decodeLong(uint64_t bits) const {
  unsigned length;
  const uint8_t symbol = decodeOne(bits, length);
  return symbol | length << 8;
}

uint8_t HuffmanBlockDecoder::decodeOne(uint64_t bits, unsigned& length) const {
  uint16_t entry = singleTable_[bits >> kWindowShift];
  if (entry != 0) {
    length = entry & 15;
    return uint8_t(entry >> 4);
  }
  for (unsigned len = kTableBits + 1;; ++len) {
    uint32_t prefix = uint32_t(bits >> (64 - len));
    if (lengthCount_[len] != 0 && prefix - firstCode_[len] < lengthCount_[len]) {
      length = len;
      return symbolsByLength_[firstIndex_[len] + prefix - firstCode_[len]];
    }
  }
}

uint8_t HuffmanBlockDecoder::decodeAt(uint64_t position, unsigned& length) const {
  uint64_t bits = 0;
  const size_t byteIndex = size_t(position >> 3);
  for (size_t k = 0; k < 8 && byteIndex + k < dataSize_; ++k) bits |= uint64_t(data_[byteIndex + k]) << (56 - 8 * k);
  return decodeOne(bits << (position & 7), length);
}

// Near the end: past the data the reader sees zero bits, and every code is checked to fit.
Status HuffmanBlockDecoder::finish() {
  const uint64_t totalBits = uint64_t(dataSize_) * 8;
  while (decoded_ < symbolCount_) {
    unsigned length;
    const uint8_t symbol = decodeAt(bitPosition_, length);
    if (bitPosition_ + length > totalBits) return corrupt(L"Huffman bitstream is truncated");
    out_[decoded_++] = symbol;
    bitPosition_ += length;
  }
  uint64_t unread = totalBits - bitPosition_;
  if (unread >= 8 || (unread > 0 && (data_[dataSize_ - 1] & ((1u << unread) - 1)) != 0))
    return corrupt(L"Huffman bitstream has trailing data after the last symbol");
  return Status();
}

void HuffmanBlockDecoder::stepInTwoChains(std::span<Run* const> runs) {
  // Work is about proportional to the bits a run covers.
  auto work = [](const Run* run) { return run->bitLimit - run->bitPosition; };
  Run* order[kMaxRuns];
  const size_t count = std::min(runs.size(), kMaxRuns);
  std::copy(runs.begin(), runs.begin() + count, order);
  std::sort(order, order + count, [&](const Run* a, const Run* b) { return work(a) > work(b); });
  Run* chains[2][kMaxRuns];
  size_t chainLength[2] = {0, 0};
  uint64_t chainWork[2] = {0, 0};
  for (size_t k = 0; k < count; ++k) {
    const size_t chain = chainWork[1] < chainWork[0] ? 1 : 0;
    chains[chain][chainLength[chain]++] = order[k];
    chainWork[chain] += work(order[k]);
  }
  size_t next[2] = {0, 0};
  for (;;) {
    Run* current[2] = {nullptr, nullptr};
    for (size_t chain = 0; chain < 2; ++chain) {
      while (next[chain] < chainLength[chain] && safeSteps(*chains[chain][next[chain]]) == 0) ++next[chain];
      if (next[chain] < chainLength[chain]) current[chain] = chains[chain][next[chain]];
    }
    if (current[0] && current[1]) {
      stepTogether({current[0], current[1]});
    } else if (current[0] || current[1]) {
      stepTogether({current[0] ? current[0] : current[1]});
    } else {
      return;
    }
  }
}

size_t HuffmanBlockDecoder::pieceCapacity(uint64_t pieceBits) const {
  // A quarter more than the symbols that a piece's share of the bits holds on average, and
  // some: a piece that runs out of room stops early, and the serial steps go on from there.
  const uint64_t totalBits = uint64_t(dataSize_) * 8;
  const uint64_t expected = symbolCount_ / std::max<uint64_t>(1, totalBits / std::max<uint64_t>(1, pieceBits));
  return size_t(std::min<uint64_t>(pieceBits, expected + expected / 4 + 1024)) + kStoreOverrun;
}

size_t HuffmanBlockDecoder::scratchSize(std::span<HuffmanBlockDecoder* const> blocks) {
  size_t size = 0;
  for (const HuffmanBlockDecoder* block : blocks) {
    if (block->dataSize_ < kSplitMinBytes) continue;
    const uint64_t pieceBits = uint64_t(block->dataSize_ / kPieces) * 8;
    size += (kPieces - 1) * block->pieceCapacity(pieceBits + 8 * kPieces);
  }
  return size;
}

bool HuffmanBlockDecoder::reach(Run& run, uint64_t position) const {
  const uint64_t totalBits = uint64_t(dataSize_) * 8;
  Run* const single[] = {&run};
  run.bitLimit = position;
  stepTogether(single);
  while (run.bitPosition < position) {
    unsigned length;
    const uint8_t symbol = decodeAt(run.bitPosition, length);
    if (run.outRoom == 0 || run.bitPosition + length > totalBits) return false;
    *run.out++ = symbol;
    --run.outRoom;
    run.bitPosition += length;
  }
  return true;
}

void HuffmanBlockDecoder::decodeBlocks(std::span<HuffmanBlockDecoder* const> blocks, uint8_t* scratch) {
  Run runs[kMaxRuns];
  Run* serial[kMaxRuns];
  size_t serialCount = 0;
  for (HuffmanBlockDecoder* block : blocks.first(std::min(blocks.size(), kMaxRuns))) {
    Run& own = runs[serialCount];
    own = block->ownRun();
    serial[serialCount++] = &own;
    if (block->dataSize_ < kSplitMinBytes) continue;

    // The pieces: a quarter of the bits each, from whole bytes. The first is the block's own
    // run; each later one first records where its first symbols start, so that the run before
    // it can tell where their symbol boundaries meet.
    const uint64_t totalBits = uint64_t(block->dataSize_) * 8;
    Piece pieces[kPieces];
    for (size_t k = 1; k < kPieces; ++k) pieces[k].start = uint64_t(block->dataSize_ * k / kPieces) * 8;
    Run pieceRuns[kPieces];
    pieceRuns[0] = own;
    pieceRuns[0].bitLimit = pieces[1].start;
    for (size_t k = 1; k < kPieces; ++k) {
      Piece& piece = pieces[k];
      const uint64_t limit = k + 1 < kPieces ? pieces[k + 1].start : totalBits;
      const size_t capacity = block->pieceCapacity(limit - piece.start);
      piece.symbols = scratch;
      scratch += capacity;
      Run& run = pieceRuns[k];
      run = {block, piece.start, limit, piece.symbols, capacity - kStoreOverrun, nullptr};
      for (; piece.boundaryCount < kSyncSymbols; ++piece.boundaryCount) {
        unsigned length;
        const uint8_t symbol = block->decodeAt(run.bitPosition, length);
        piece.boundaries[piece.boundaryCount] = run.bitPosition;
        *run.out++ = symbol;
        --run.outRoom;
        run.bitPosition += length;
      }
    }
    Run* const all[kPieces] = {&pieceRuns[0], &pieceRuns[1], &pieceRuns[2], &pieceRuns[3]};
    stepTogether<kPieces, true>(all);
    stepInTwoChains(all);

    // Join the pieces in order: from where the run before a piece meets one of its recorded
    // boundaries, the piece's symbols are the block's. When they do not meet, or the piece
    // would give more symbols than the block has, the serial steps decode the rest.
    Run joined = pieceRuns[0];
    for (size_t k = 1; k < kPieces; ++k) {
      const Piece& piece = pieces[k];
      if (!block->reach(joined, piece.start)) break;
      uint32_t meet = 0;
      bool met = false;
      while (!met) {
        while (meet < piece.boundaryCount && piece.boundaries[meet] < joined.bitPosition) ++meet;
        if (meet == piece.boundaryCount) break;
        met = piece.boundaries[meet] == joined.bitPosition;
        if (!met && !block->reach(joined, joined.bitPosition + 1)) break;
      }
      const Run& run = pieceRuns[k];
      const uint64_t kept = uint64_t(run.out - piece.symbols) - meet;
      if (!met || kept + kStoreOverrun > joined.outRoom) break;
      std::memcpy(joined.out, piece.symbols + meet, size_t(kept));
      joined.out += kept;
      joined.outRoom -= kept;
      joined.bitPosition = run.bitPosition;
    }
    joined.bitLimit = totalBits;
    own = joined;
  }
  stepInTwoChains(std::span<Run* const>(serial, serialCount));
  for (size_t k = 0; k < serialCount; ++k) blocks[k]->takeRun(runs[k]);
}

Status huffmanDecodeAppend(std::span<const uint8_t> block, uint64_t bound, Bytes& output) {
  HuffmanBlockDecoder decoder;
  TOLZEB_TRY(decoder.open(block, bound));
  HuffmanBlockDecoder* const single[] = {&decoder};
  const size_t start = output.size();
  output.resize(start + size_t(decoder.symbolCount()));
  decoder.start(output.data() + start);
  auto scratch = std::make_unique_for_overwrite<uint8_t[]>(HuffmanBlockDecoder::scratchSize(single));
  HuffmanBlockDecoder::decodeBlocks(single, scratch.get());
  return decoder.finish();
}

Result<Bytes> huffmanDecode(std::span<const uint8_t> block, uint64_t bound) {
  Bytes output;
  TOLZEB_TRY(huffmanDecodeAppend(block, bound, output));
  return output;
}

}  // namespace tolzeb
