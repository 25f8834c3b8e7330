#include "codecs/velt/velt_huff.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/velt/huffman.h"
#include "codecs/velt/huffman_decoder.h"
#include "codecs/velt/velt_format.h"
#include "engine/core/large_memory.h"

namespace tolzeb {
namespace {

constexpr int kStreamCount = 3;

}  // namespace

Result<VeltSections> splitVeltSections(std::span<const uint8_t> payload) {
  ByteReader reader(payload.data(), payload.size());
  std::optional<uint64_t> sizes[kStreamCount];
  for (auto& size : sizes) {
    size = readVarint(reader);
    if (!size) return corrupt(L"VELT payload has a malformed section header");
  }
  const uint64_t rest = reader.remaining();
  for (auto& size : sizes)
    if (*size > rest) return corrupt(L"VELT section length exceeds the payload");
  if (*sizes[0] + *sizes[1] + *sizes[2] != rest) return corrupt(L"VELT section lengths do not account for the payload");
  const uint8_t* p = payload.data() + reader.pos;
  VeltSections sections;
  sections.token = {p, size_t(*sizes[0])};
  sections.literal = {p + *sizes[0], size_t(*sizes[1])};
  sections.extra = {p + *sizes[0] + *sizes[1], size_t(*sizes[2])};
  return sections;
}

void encodeVeltHuffInto(const VeltSections& sections, Bytes& out) {
  out.clear();
  const std::span<const uint8_t> streams[kStreamCount] = {sections.token, sections.literal, sections.extra};
  HuffmanPlan plans[kStreamCount];
  uint8_t flags = 0;
  size_t predicted = 1;
  size_t payloadSize = 0;
  for (int i = 0; i < kStreamCount; ++i) {
    size_t storedSize = streams[i].size();
    if (!streams[i].empty()) {
      plans[i] = planHuffmanBlock(streams[i]);
      if (plans[i].blockSize != 0 && plans[i].blockSize < streams[i].size()) {
        flags |= uint8_t(1u << i);
        storedSize = plans[i].blockSize;
      }
    }
    predicted += varintSize(storedSize) + storedSize;
    payloadSize += varintSize(streams[i].size()) + streams[i].size();
  }
  if (flags == 0 || predicted >= payloadSize) return;
  out.reserve(predicted + kHuffmanWriteSlack);
  out.push_back(flags);
  for (int i = 0; i < kStreamCount; ++i) appendVarint(out, (flags >> i & 1) ? plans[i].blockSize : streams[i].size());
  for (int i = 0; i < kStreamCount; ++i) {
    if (flags >> i & 1) {
      const size_t at = out.size();
      out.resize(at + plans[i].blockSize + kHuffmanWriteSlack);
      writeHuffmanBlock(streams[i], plans[i], out.data() + at);
      out.resize(at + plans[i].blockSize);
    } else {
      out.insert(out.end(), streams[i].begin(), streams[i].end());
    }
  }
}

Result<Bytes> encodeVeltHuff(std::span<const uint8_t> payload) {
  TOLZEB_ASSIGN_OR_RETURN(const VeltSections sections, splitVeltSections(payload));
  Bytes out;
  encodeVeltHuffInto(sections, out);
  return out;
}

namespace {

// Where the later pieces of a large coded stream keep their symbols until they join: past the
// payload in the output buffer, which a caller that keeps the buffer makes only once, or in a
// block of their own.
enum class PieceRoom { inOutput, ownBlock };

// `room(size, largest)` gives the output buffer, at least `size` bytes, its contents undefined;
// `largest` is what any block can need.
template <typename Room>
Result<std::span<const uint8_t>> decodeInto(std::span<const uint8_t> payload, uint64_t bound, PieceRoom pieceRoom,
                                            Room room) {
  if (payload.empty()) return corrupt(L"VELT_HUFF payload has no section flags");
  const uint8_t flags = payload[0];
  if (flags >= kVeltHuffFlagLimit) return corrupt(L"VELT_HUFF payload sets unknown section flags");
  ByteReader reader(payload.data() + 1, payload.size() - 1);
  uint64_t storedSize[kStreamCount];
  for (auto& size : storedSize) {
    std::optional<uint64_t> read = readVarint(reader);
    if (!read) return corrupt(L"VELT_HUFF payload has a malformed section length");
    if (*read > payload.size()) return corrupt(L"VELT_HUFF section length exceeds the payload");
    size = *read;
  }

  // The three streams are checked and decoded in storage order, and the first failure met in
  // that order is the one reported. To let the coded streams decode side by side, the checks
  // that need no decoding (a stream's presence, its length prefix and code table) run first,
  // up to the first that fails; the streams before it are then decoded together, and their
  // outcomes and the size bound are taken in order before that failure.
  std::span<const uint8_t> streams[kStreamCount];
  std::unique_ptr<HuffmanBlockDecoder> decoders[kStreamCount];
  uint64_t decodedSize[kStreamCount] = {};
  int opened = 0;
  Status laterFailure;
  for (; opened < kStreamCount; ++opened) {
    const uint8_t* bytes = reader.take(size_t(storedSize[opened]));
    if (!bytes) {
      laterFailure = corrupt(L"VELT_HUFF payload is truncated");
      break;
    }
    streams[opened] = {bytes, size_t(storedSize[opened])};
    decodedSize[opened] = storedSize[opened];
    if (flags >> opened & 1) {
      decoders[opened] = std::make_unique<HuffmanBlockDecoder>();
      Status header = decoders[opened]->open(streams[opened], bound);
      if (header.failed()) {
        laterFailure = std::move(header);
        break;
      }
      decodedSize[opened] = decoders[opened]->symbolCount();
    }
  }
  // Nothing past the stream whose size breaks the bound is decoded.
  int decodeCount = opened;
  uint64_t cumulative = 0;
  for (int i = 0; i < opened; ++i) {
    cumulative += decodedSize[i];
    if (cumulative > bound) {
      decodeCount = i + 1;
      break;
    }
  }

  // On success the header holds exactly these sizes; on failure the output is not used.
  Bytes header;
  header.reserve(3 * 10);
  for (uint64_t size : decodedSize) appendVarint(header, size);
  size_t offsets[kStreamCount] = {};
  size_t bodySize = 0;
  for (int i = 0; i < decodeCount; ++i) {
    offsets[i] = header.size() + bodySize;
    bodySize += size_t(decodedSize[i]);
  }
  HuffmanBlockDecoder* coded[kStreamCount];
  int codedCount = 0;
  for (int i = 0; i < decodeCount; ++i)
    if (decoders[i]) coded[codedCount++] = decoders[i].get();
  const std::span<HuffmanBlockDecoder* const> codedStreams(coded, size_t(codedCount));
  const size_t scratchSize = HuffmanBlockDecoder::scratchSize(codedStreams);
  std::unique_ptr<uint8_t[]> ownScratch;
  if (pieceRoom == PieceRoom::ownBlock) ownScratch = std::make_unique_for_overwrite<uint8_t[]>(scratchSize);

  // Every byte of the front part is written below before it is read.
  const size_t wrappedSize = header.size() + bodySize;
  const size_t scratchInOutput = ownScratch ? 0 : scratchSize;
  uint8_t* const out = room(wrappedSize + scratchInOutput, header.size() + kVeltMaxBlockSize + scratchInOutput);
  std::memcpy(out, header.data(), header.size());
  for (int i = 0; i < decodeCount; ++i) {
    if (decoders[i])
      decoders[i]->start(out + offsets[i]);
    else if (!streams[i].empty())
      std::memcpy(out + offsets[i], streams[i].data(), streams[i].size());
  }
  HuffmanBlockDecoder::decodeBlocks(codedStreams, ownScratch ? ownScratch.get() : out + wrappedSize);

  uint64_t total = 0;
  for (int i = 0; i < decodeCount; ++i) {
    if (decoders[i]) TOLZEB_TRY(decoders[i]->finish());
    total += decodedSize[i];
    if (total > bound) return corrupt(L"VELT_HUFF sections exceed the permitted block size");
  }
  if (laterFailure.failed()) return std::move(laterFailure).failure();
  if (!reader.atEnd()) return corrupt(L"VELT_HUFF payload has trailing bytes after the last section");
  return std::span<const uint8_t>(out, wrappedSize);
}

}  // namespace

Result<Bytes> decodeVeltHuff(std::span<const uint8_t> payload, uint64_t bound) {
  Bytes out;
  TOLZEB_ASSIGN_OR_RETURN(const std::span<const uint8_t> wrapped,
                          decodeInto(payload, bound, PieceRoom::ownBlock, [&out](size_t size, size_t) {
                            out.resize(size);
                            return out.data();
                          }));
  out.resize(wrapped.size());
  return out;
}

Result<std::span<const uint8_t>> decodeVeltHuffInto(std::span<const uint8_t> payload, uint64_t bound,
                                                    LargeArray<uint8_t>& out) {
  // Sizes creep up block by block, so a buffer that must grow doubles, up to what any block can
  // need: each new one means fresh pages to fault in, and reserved memory counts against the
  // budget on some systems.
  return decodeInto(payload, bound, PieceRoom::inOutput, [&out](size_t size, size_t largest) {
    return roomFor(out, size, std::min(2 * std::max(size, out.size()), largest));
  });
}

}  // namespace tolzeb
