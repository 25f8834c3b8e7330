// The manifest: the archive's table of entries, stored after the chunk table (sealed when the
// archive is encrypted). Entries keep the order the writer sorted them in.
//
// Layout: version (uint32, 2), entry count (uint64), then per entry: path length (varint, 1 to
// 32768) and '/'-separated UTF-8 path, type (uint8: 0 file, 1 directory), attributes (uint32),
// modified (uint64 FILETIME, UTC), size (uint64), chunk count (varint), that many consecutive
// chunk indices (varints), first-chunk offset (varint), attribute count (varint, at most 64) and
// that many attributes (type varint, length varint, value). Attribute types from 0x8000 up must be
// understood; this build understands none. Types below are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/entry_pulse.h"
#include "engine/core/status.h"

namespace tolzeb {

// An entry as the manifest holds it. Its path is not copied: it stays in the manifest's bytes, as
// strict UTF-8 the parse has checked, and is made text only when asked for (manifestPath), so that
// an archive of a million long names holds each once, in its most compact stored form.
struct ManifestEntry {
  uint64_t pathOffset = 0;  // where the path's UTF-8 bytes lie in the manifest
  uint32_t pathLength = 0;
  uint8_t type = 0;  // 0 file, 1 directory
  uint32_t attributes = 0;
  uint64_t modified = 0;  // FILETIME, UTC
  uint64_t size = 0;
  std::vector<uint64_t> chunks;   // consecutive chunk indices holding the entry's bytes
  uint64_t firstChunkOffset = 0;  // where the entry begins in its first chunk's decoded bytes
};

// The path of an entry parsed from `manifest` (the plaintext it was parsed from), '/'-separated.
std::wstring manifestPath(const uint8_t* manifest, const ManifestEntry& entry);
void manifestPathInto(const uint8_t* manifest, const ManifestEntry& entry, std::wstring& path);

// An entry as a writer gives it, its path whole.
struct ManifestRecord {
  std::wstring path;  // UTF-16, '/'-separated
  uint8_t type = 0;   // 0 file, 1 directory
  uint32_t attributes = 0;
  uint64_t modified = 0;  // FILETIME, UTC
  uint64_t size = 0;
  std::vector<uint64_t> chunks;  // as stored, a run or not
  uint64_t firstChunkOffset = 0;
};
// The entries of a parsed manifest as records, their paths made whole.
std::vector<ManifestRecord> manifestRecords(const uint8_t* manifest, const std::vector<ManifestEntry>& entries);

// The plaintext manifest, entry by entry, for a writer that keeps its entries in a form of its own.
class ManifestBuilder {
 public:
  explicit ManifestBuilder(uint64_t entryCount);
  // One entry whose bytes lie in the chunks [firstChunk, firstChunk + chunkCount). A path whose
  // UTF-8 form passes the manifest's limit fails with code 2; a path that is not UTF-16, with
  // text conversion's failure.
  Status add(const std::wstring& path, uint8_t type, uint32_t attributes, uint64_t modified, uint64_t size,
             uint64_t firstChunk, uint64_t chunkCount, uint64_t firstChunkOffset);
  Bytes take() && { return std::move(out_); }
  // The bytes made since the last call, handed over: a writer can pass the manifest on a piece at
  // a time rather than hold it whole.
  Bytes drain() { return std::exchange(out_, Bytes()); }
  size_t pendingBytes() const { return out_.size(); }

 private:
  friend Result<Bytes> buildManifest(const std::vector<ManifestRecord>& records);
  Status addHead(const std::wstring& path, uint8_t type, uint32_t attributes, uint64_t modified, uint64_t size);

  Bytes out_;
};

// The plaintext manifest of `records`, in their order.
Result<Bytes> buildManifest(const std::vector<ManifestRecord>& records);

// An entry limit of 0 means none. Returns the first failure and no entries; the entries' paths
// lie in `data`. Each entry read is a step of `pulse`, which learns the count the manifest
// declares; a pulse that stops the run fails the parse with its code 6.
Result<std::vector<ManifestEntry>> parseManifest(const uint8_t* data, size_t length, uint64_t archiveChunkCount,
                                                 uint64_t entryLimit, EntryPulse& pulse);
Result<std::vector<ManifestEntry>> parseManifest(const uint8_t* data, size_t length, uint64_t archiveChunkCount,
                                                 uint64_t entryLimit);

}  // namespace tolzeb
