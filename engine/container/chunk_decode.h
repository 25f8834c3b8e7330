// Every byte that leaves a ".zeb" passes through decodeChunk: read the stored payload, open it when
// the archive is encrypted, undo the codec, and prove the result against the chunk's checksums.
#pragma once

#include <cstdint>
#include <span>

#include "engine/container/open_archive.h"
#include "engine/core/bytes.h"
#include "engine/core/large_memory.h"
#include "engine/core/status.h"

namespace tolzeb {

// On success `out` holds exactly the chunk's decoded bytes; on failure its contents are
// unspecified. Safe to call from several threads at once on one OpenArchive. Every failure of the
// chunk itself (truncated, its tag, its codec, its CRC-32C or SHA-256) is code 3 damage that names
// the entries the chunk holds (engine/core/entry_damage.h), the check's own words kept in the
// message, and tells whether the archive has a recovery record.
Status decodeChunk(const OpenArchive& archive, uint64_t chunkIndex, Bytes& out);

// The working buffers of decodeChunkInto, kept by a caller that decodes chunk after chunk. They
// only grow, and are never filled with anything but what decoding writes: once they have held the
// largest chunk, decoding allocates nothing and touches no new memory. Used by one thread at a time.
struct ChunkScratch {
  LargeArray<uint8_t> stored;   // the payload as read
  LargeArray<uint8_t> streams;  // the VELT streams of a VELT_HUFF payload
};

// The same, decoding into the front of `out`, which grows as needed (straight to the archive's
// chunk size) and never shrinks; returns those bytes, a view of `out` valid until `out` is next
// used. On failure the contents of every buffer are unspecified.
Result<std::span<const uint8_t>> decodeChunkInto(const OpenArchive& archive, uint64_t chunkIndex, ChunkScratch& scratch,
                                                 LargeArray<uint8_t>& out);

}  // namespace tolzeb
