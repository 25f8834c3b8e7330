// LZMA2 chunking around the LZMA encoder: LZMA chunks of at most 2 MiB of input, cut when their
// packed size nears the 64 KiB a header can state, and stored chunks where coding gains nothing.
#include <algorithm>

#include "codecs/lzma/lzma.h"
#include "codecs/lzma/lzma_encoder.h"

namespace tolzeb {

namespace {

constexpr size_t kChunkInput = kLzma2MaxUnpackedChunk;
// Stopping here leaves room for the last symbol and the range coder's flush below 64 KiB.
constexpr size_t kPackedLimit = 0xFC00;
constexpr uint8_t kEncoderPropertiesByte = 0x5D;  // lc 3, lp 0, pb 2
// The longest chunk header: control byte, two sizes and the properties byte.
constexpr size_t kLongestChunkHeader = 6;

void appendU16be(Bytes& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

Failure canceled() { return Failure{StatusCode::canceled, L"Compression canceled"}; }

}  // namespace

Result<uint64_t> lzma2EncodeInput(LzmaEncoderInput& input, int32_t level, const Lzma2Write& write,
                                  const Lzma2EncodeWatch& watch, uint64_t tableLimit, uint32_t searchThreads,
                                  uint32_t largestDictionary) {
  const uint64_t size = input.size();
  const Bytes end = {kLzma2End};
  if (size == 0) {
    TOLZEB_TRY(write(end.data(), end.size()));
    return uint64_t(end.size());
  }

  LzmaProperties properties;
  properties.dictionarySize = lzmaDictionarySizeFor(level, size, largestDictionary);
  LzmaEncoder encoder(input, properties, level, tableLimit, searchThreads);
  encoder.setWatch(&watch);
  Bytes packed;
  packed.reserve(kLzma2MaxPackedChunk + 64);
  Bytes chunk;
  chunk.reserve(kLongestChunkHeader + kLzma2MaxPackedChunk + 64);
  bool firstChunk = true;
  bool afterStoredChunk = false;
  uint64_t streamBytes = 0;
  while (encoder.position() < size) {
    const uint64_t consumed = encoder.position();
    packed.clear();
    chunk.clear();
    TOLZEB_ASSIGN_OR_RETURN(
        const size_t unpacked,
        encoder.encodeChunk(packed, std::min<uint64_t>(consumed + kChunkInput, size), kPackedLimit));
    if (encoder.stopped()) return canceled();
    if (packed.size() < unpacked || unpacked > kLzma2MaxStoredChunk) {
      if (packed.size() > kLzma2MaxPackedChunk)
        return Failure{StatusCode::general, L"lzma2Encode: chunk overran its header limit"};
      const uint8_t control = firstChunk         ? kLzma2LzmaDictionaryReset
                              : afterStoredChunk ? kLzma2LzmaNewProperties
                                                 : kLzma2LzmaChunk;
      chunk.push_back(uint8_t(control | (unpacked - 1) >> 16));
      appendU16be(chunk, uint32_t(unpacked - 1));
      appendU16be(chunk, uint32_t(packed.size() - 1));
      if (control != kLzma2LzmaChunk) chunk.push_back(kEncoderPropertiesByte);
      chunk.insert(chunk.end(), packed.begin(), packed.end());
      afterStoredChunk = false;
    } else {
      chunk.push_back(firstChunk ? kLzma2StoredWithDictionaryReset : kLzma2Stored);
      appendU16be(chunk, uint32_t(unpacked - 1));
      // The chunk's bytes are still in the window: it only moves between chunks.
      const uint8_t* stored = input.data() + (consumed - input.windowStart());
      chunk.insert(chunk.end(), stored, stored + unpacked);
      // The decoder forgets its state at the next chunk's properties; so must we.
      encoder.resetState();
      afterStoredChunk = true;
    }
    TOLZEB_TRY(write(chunk.data(), chunk.size()));
    streamBytes += chunk.size();
    firstChunk = false;
  }
  TOLZEB_TRY(write(end.data(), end.size()));
  streamBytes += end.size();
  if (watch && !watch(size)) return canceled();
  return streamBytes;
}

namespace {

// What a streamed encoding allocates beside the match finder: the window, a chunk's buffers and
// the answers of searches made on other threads.
uint64_t streamBuffers(uint64_t size, uint32_t dictionarySize) {
  return LzmaEncoderInput::windowBytes(size, dictionarySize, LzmaEncoderInput::defaultSlack(dictionarySize)) +
         2 * (kLongestChunkHeader + kLzma2MaxPackedChunk + 64) + LzmaSearchAhead::kAnswerBytes;
}

uint64_t tableLimitWithin(uint64_t memoryLimit, uint64_t buffers) {
  return memoryLimit > buffers ? memoryLimit - buffers : 0;
}

}  // namespace

uint64_t lzma2StreamEncoderMemory(int32_t level, uint64_t size, uint64_t memoryLimit, uint32_t largestDictionary) {
  if (size == 0) return 1;
  const uint32_t dictionarySize = lzmaDictionarySizeFor(level, size, largestDictionary);
  const uint64_t buffers = streamBuffers(size, dictionarySize);
  return buffers + LzmaMatchFinder::memoryFor(size, dictionarySize, tableLimitWithin(memoryLimit, buffers));
}

Result<Bytes> lzma2Encode(const uint8_t* data, size_t size, int32_t level, uint32_t& dictionarySize,
                          const Lzma2EncodeWatch& watch) {
  if (data == nullptr && size != 0) return Failure{StatusCode::invalid_argument, L"lzma2Encode: null input"};
  if (uint64_t(size) > kLzma2LargestEncoderInput)
    return Failure{StatusCode::resource_limit, L"lzma2Encode: block is larger than this encoder handles"};
  dictionarySize = lzmaDictionarySizeFor(level, size);
  Bytes stream;
  stream.reserve(size / 2 + 64);
  LzmaEncoderInput input(data, size);
  const Lzma2Write append = [&stream](const uint8_t* bytes, size_t length) {
    stream.insert(stream.end(), bytes, bytes + length);
    return Status();
  };
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t streamBytes, lzma2EncodeInput(input, level, append, watch));
  (void)streamBytes;
  return stream;
}

Result<uint64_t> lzma2EncodeStream(uint64_t size, int32_t level, const Lzma2Read& read, const Lzma2Write& write,
                                   uint32_t& dictionarySize, const Lzma2EncodeWatch& watch, uint64_t memoryLimit,
                                   uint32_t searchThreads, uint32_t largestDictionary) {
  dictionarySize = lzmaDictionarySizeFor(level, size, largestDictionary);
  LzmaEncoderInput input(size, read, dictionarySize, LzmaEncoderInput::defaultSlack(dictionarySize));
  return lzma2EncodeInput(input, level, write, watch,
                          tableLimitWithin(memoryLimit, streamBuffers(size, dictionarySize)), searchThreads,
                          dictionarySize);
}

}  // namespace tolzeb
