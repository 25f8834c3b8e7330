// LZMA and LZMA2 streams as the 7z coders use them: one whole buffer in, one byte vector out, or,
// for encoding, a block of any size read and written in pieces.
// Failures: code 2 for arguments, 3 for malformed input, 8 for the caller's output cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "codecs/lzma/lzma_format.h"
#include "engine/core/bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

// A declared size of all ones: the length is unknown and the stream must end with an end marker.
inline constexpr uint64_t kLzmaUnknownSize = UINT64_MAX;

// The properties byte and dictionary size of a 7z LZMA coder.
Result<LzmaProperties> parseLzmaProperties(uint8_t propertiesByte, uint32_t dictionarySize);

// Decodes exactly `declaredSize` bytes (no end marker allowed), or, for kLzmaUnknownSize, up to the
// end marker. Never produces more than `cap` bytes; a cap of 0 is an argument error. A dictionary
// size of 0 in `properties` leaves distances unchecked against it.
Result<Bytes> lzmaDecode(const uint8_t* data, size_t size, const LzmaProperties& properties, uint64_t declaredSize,
                         uint64_t cap);

// Decodes LZMA2 chunks up to the end byte or the end of the input. `dictionarySize` bounds every
// distance (0: no bound; 0xFFFFFFFF for the largest 7z property). Never produces more than `cap` bytes.
Result<Bytes> lzma2Decode(const uint8_t* data, size_t size, uint32_t dictionarySize, uint64_t cap);

// The largest block lzma2Encode takes.
inline constexpr uint64_t kLzma2LargestEncoderInput = 0x80000000;

// Hears how far an encoding has come: called on the encoding thread with the input bytes encoded so
// far, every kLzma2WatchInterval bytes of input and once at the end. Answering false stops the
// encoding, which then fails with code 6 "Compression canceled".
using Lzma2EncodeWatch = std::function<bool(uint64_t bytesEncoded)>;
inline constexpr uint32_t kLzma2WatchInterval = 256u << 10;

// Compresses one block of at most 2 GiB into an LZMA2 stream with lc 3, lp 0, pb 2. Levels 1, 6 and 9
// are the usual choices (anything from 1 or below to 8 and above is accepted). `dictionarySize`
// receives the chosen dictionary size, a power of two from 4 KiB up to the level's maximum, which the
// decoder needs; it is set even when the block is empty. The watch, when set, never changes a byte.
Result<Bytes> lzma2Encode(const uint8_t* data, size_t size, int32_t level, uint32_t& dictionarySize,
                          const Lzma2EncodeWatch& watch = {});

// Fills `destination` with the next `size` bytes of a streamed block, or fails.
using Lzma2Read = std::function<Status(uint8_t* destination, size_t size)>;
// Takes the next `size` bytes of a stream as it is made, or fails.
using Lzma2Write = std::function<Status(const uint8_t* data, size_t size)>;

// The most threads an encoding's searches take beside it.
inline constexpr uint32_t kLzma2MostSearchThreads = 3;

// The same stream as lzma2Encode of the same bytes, for a block of any size that is never held
// whole: its `size` bytes are taken from `read` in order, and the stream goes to `write` a chunk at
// a time. Returns the stream's length. A failure of `read` or `write` ends the encoding and is
// returned as it is. The encoder's tables shrink to stay within `memoryLimit` where they can,
// which slows it down but never changes a byte. Up to `searchThreads` more threads (at most
// kLzma2MostSearchThreads) search ahead of the encoder where the data leaves little to find; they
// never change a byte. The dictionary is the level's, halved while above `largestDictionary` (a
// smaller one does change the stream).
Result<uint64_t> lzma2EncodeStream(uint64_t size, int32_t level, const Lzma2Read& read, const Lzma2Write& write,
                                   uint32_t& dictionarySize, const Lzma2EncodeWatch& watch = {},
                                   uint64_t memoryLimit = UINT64_MAX, uint32_t searchThreads = 0,
                                   uint32_t largestDictionary = UINT32_MAX);

// The bytes lzma2EncodeStream allocates for a block of `size` at `level` under `memoryLimit` with
// at most `largestDictionary`: the match finder's tables, the input's window and a chunk's
// buffers. What `read` and `write` hold is the caller's.
uint64_t lzma2StreamEncoderMemory(int32_t level, uint64_t size, uint64_t memoryLimit = UINT64_MAX,
                                  uint32_t largestDictionary = UINT32_MAX);

}  // namespace tolzeb
