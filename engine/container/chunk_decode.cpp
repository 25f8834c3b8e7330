#include "engine/container/chunk_decode.h"

#include <cstring>
#include <string>

#include "codecs/velt/velt.h"
#include "codecs/velt/velt_format.h"
#include "codecs/velt/velt_huff.h"
#include "engine/container/container_format.h"
#include "engine/container/sealing.h"
#include "engine/core/crc32c.h"
#include "engine/core/entry_damage.h"
#include "engine/core/sha256.h"

namespace tolzeb {

namespace {

std::span<const uint8_t> dictionaryFor(const OpenArchive& archive, uint16_t id) {
  if (id == 0) return {};
  for (const DictionaryRecord& dictionary : archive.dictionaries) {
    if (dictionary.id == id) return dictionary.bytes;
  }
  return {};
}

std::wstring labelOf(uint64_t chunkIndex) { return L"Chunk " + decimal(chunkIndex); }

// Decodes the chunk into `room(size)`, called once with the decoded size (the stored size of a
// raw chunk read straight into place), which gives at least that many bytes, uninitialised.
template <typename Room>
Result<std::span<const uint8_t>> decodeWith(const OpenArchive& archive, uint64_t chunkIndex, ChunkScratch& scratch,
                                            Room room) {
  if (chunkIndex >= archive.chunks.size()) return corrupt(L"Chunk index out of range");
  const ChunkDescriptor& chunk = archive.chunks[chunkIndex];

  // A chunk stored raw and not encrypted is read straight into place. A sealed payload is opened
  // into a plaintext buffer of its own.
  const bool readIntoPlace = chunk.codec == kCodecStored && !archive.encrypted;
  Bytes sealed;
  uint8_t* stored;
  if (archive.encrypted) {
    sealed.resize(chunk.storedSize);
    stored = sealed.data();
  } else if (readIntoPlace) {
    stored = room(chunk.storedSize);
  } else {
    // A payload is shorter than its block, so a buffer of the chunk size holds every one.
    stored = roomFor(scratch.stored, chunk.storedSize, archive.header.chunkSize);
  }
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, archive.file.readAt(chunk.storedOffset, stored, chunk.storedSize));
  if (got != chunk.storedSize) return corrupt(labelOf(chunkIndex) + L" payload is truncated");
  std::span<const uint8_t> payload(stored, chunk.storedSize);

  if (archive.encrypted) {
    Bytes aad = blockAuthData(archive.header.archiveId, chunkIndex, chunk.decodedSize, chunk.codec);
    TOLZEB_TRY(archive.openSection(chunk.nonceCounter, aad, sealed, labelOf(chunkIndex)));
    payload = sealed;
  }

  const std::span<const uint8_t> dictionary = dictionaryFor(archive, chunk.dictionaryId);
  uint8_t* decoded = stored;
  if (chunk.codec == kCodecStored) {
    if (payload.size() != chunk.decodedSize) return corrupt(labelOf(chunkIndex) + L" decoded to the wrong length");
    if (!readIntoPlace) {
      decoded = room(payload.size());
      std::memcpy(decoded, payload.data(), payload.size());
    }
  } else {
    std::span<const uint8_t> velt = payload;
    if (chunk.codec == kCodecVeltHuff) {
      TOLZEB_ASSIGN_OR_RETURN(velt, decodeVeltHuffInto(payload, kDecodeHuffmanBound, scratch.streams));
    }
    if (chunk.decodedSize == 0 || chunk.decodedSize > kVeltMaxBlockSize) {
      Bytes untouched;  // the decoder refuses the size before it sizes any output
      return decodeVeltBlockInto(velt, chunk.decodedSize, dictionary, untouched).failure();
    }
    decoded = room(chunk.decodedSize);
    TOLZEB_TRY(decodeVeltBlockTo(velt, std::span<uint8_t>(decoded, chunk.decodedSize), dictionary));
  }

  const std::span<const uint8_t> bytes(decoded, chunk.decodedSize);
  if (crc32c(0, bytes.data(), bytes.size()) != chunk.crc32c)
    return corrupt(labelOf(chunkIndex) + L" failed its CRC32C check");
  if (archive.header.flags & kFlagChunkHashes) {
    TOLZEB_ASSIGN_OR_RETURN(Sha256Digest digest, sha256(bytes.data(), bytes.size()));
    if (!constantTimeEqual(digest.data(), chunk.sha256.data(), digest.size()))
      return corrupt(labelOf(chunkIndex) + L" failed its SHA-256 check");
  }
  return bytes;
}

// A chunk that fails to decode or to prove itself is damage in the entries it holds, whichever check
// found it; anything else (a read error, a failing hash service) passes unchanged.
Failure chunkDamage(const OpenArchive& archive, uint64_t chunkIndex, Failure failure) {
  if (failure.code != StatusCode::corrupt_archive || chunkIndex >= archive.chunks.size()) return failure;
  std::vector<std::wstring> firstEntries;
  uint64_t entryCount = 0;
  for (const ManifestEntry& entry : archive.entries) {
    // An entry's chunks are consecutive.
    if (entry.chunks.empty() || chunkIndex < entry.chunks.front() || chunkIndex > entry.chunks.back()) continue;
    if (firstEntries.size() < kNamedDamagedEntries) firstEntries.push_back(entry.path);
    ++entryCount;
  }
  return damageInEntries(std::move(failure), firstEntries, entryCount, false);
}

}  // namespace

Status decodeChunk(const OpenArchive& archive, uint64_t chunkIndex, Bytes& out) {
  ChunkScratch scratch;
  Result<std::span<const uint8_t>> decoded = decodeWith(archive, chunkIndex, scratch, [&out](size_t size) {
    out.resize(size);
    return out.data();
  });
  if (decoded.failed()) return chunkDamage(archive, chunkIndex, std::move(decoded).failure());
  out.resize(decoded->size());
  return Status();
}

Result<std::span<const uint8_t>> decodeChunkInto(const OpenArchive& archive, uint64_t chunkIndex, ChunkScratch& scratch,
                                                 LargeArray<uint8_t>& out) {
  Result<std::span<const uint8_t>> decoded =
      decodeWith(archive, chunkIndex, scratch, [&](size_t size) { return roomFor(out, size, archive.header.chunkSize); });
  if (decoded.failed()) return chunkDamage(archive, chunkIndex, std::move(decoded).failure());
  return decoded;
}

}  // namespace tolzeb
