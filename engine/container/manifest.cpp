/*
 * Builds and parses the manifest's byte form. ManifestBuilder writes the version and the declared
 * entry count first, then appends each entry's head (path, type, attributes, modified, size) and
 * its chunk list; buildManifest drives the same builder from whole records. parseManifest reads
 * the header and checks the count against the limit and the bytes left. It then calls parseEntry
 * once for each declared entry and requires the bytes to end with the last one. Parsed entries
 * keep only the path's offset and length, and manifestPath turns those back into text from the
 * same manifest bytes.
 */
#include "engine/container/manifest.h"

#include <algorithm>

#include "engine/container/container_format.h"
#include "engine/core/entry_path.h"
#include "engine/core/text.h"

namespace tolzeb {

// The count is written before any entry. Parsing reads exactly that many entries and rejects
// leftover bytes, so a writer must add as many entries as it declares here.
ManifestBuilder::ManifestBuilder(uint64_t entryCount) {
  appendU32le(out_, kManifestVersion);
  appendU64le(out_, entryCount);
}

Status ManifestBuilder::addHead(const std::wstring& path, uint8_t type, uint32_t attributes, uint64_t modified,
                                uint64_t size) {
  // The limit applies to the UTF-8 length. A path of 20000 UTF-16 units that each take two UTF-8
  // bytes is 40000 bytes, so it fails.
  TOLZEB_ASSIGN_OR_RETURN(const Bytes utf8, utf16ToUtf8(path));
  if (utf8.size() > kMaxEntryPathBytes)
    return Failure{StatusCode::invalid_argument, L"Entry path exceeds the manifest limit: " + path};
  appendVarint(out_, utf8.size());
  out_.insert(out_.end(), utf8.begin(), utf8.end());
  out_.push_back(type);
  appendU32le(out_, attributes);
  appendU64le(out_, modified);
  appendU64le(out_, size);
  return {};
}

Status ManifestBuilder::add(const std::wstring& path, uint8_t type, uint32_t attributes, uint64_t modified,
                            uint64_t size, uint64_t firstChunk, uint64_t chunkCount, uint64_t firstChunkOffset) {
  TOLZEB_TRY(addHead(path, type, attributes, modified, size));
  appendVarint(out_, chunkCount);
  // Only the first index and the count are given, so the indices written here always form a
  // consecutive run, which parseEntry demands.
  for (uint64_t i = 0; i < chunkCount; ++i) appendVarint(out_, firstChunk + i);
  appendVarint(out_, firstChunkOffset);
  // This is the attribute count; no attribute bytes follow.
  appendVarint(out_, 0);  // no attribute records
  return {};
}

std::wstring manifestPath(const uint8_t* manifest, const ManifestEntry& entry) {
  std::wstring path;
  manifestPathInto(manifest, entry, path);
  return path;
}

void manifestPathInto(const uint8_t* manifest, const ManifestEntry& entry, std::wstring& path) {
  // Checked when the manifest was parsed: the conversion cannot fail.
  Result<std::wstring> text = utf8ToUtf16(manifest + entry.pathOffset, entry.pathLength);
  // If conversion fails, the path falls back to empty instead of reporting an error.
  path = text.hasValue() ? std::move(text).value() : std::wstring();
}

std::vector<ManifestRecord> manifestRecords(const uint8_t* manifest, const std::vector<ManifestEntry>& entries) {
  std::vector<ManifestRecord> records;
  records.reserve(entries.size());
  for (const ManifestEntry& entry : entries) {
    records.push_back({manifestPath(manifest, entry), entry.type, entry.attributes, entry.modified, entry.size,
                       entry.chunks, entry.firstChunkOffset});
  }
  return records;
}

Result<Bytes> buildManifest(const std::vector<ManifestRecord>& records) {
  ManifestBuilder builder(records.size());
  for (const ManifestRecord& entry : records) {
    TOLZEB_TRY(builder.addHead(entry.path, entry.type, entry.attributes, entry.modified, entry.size));
    // The record's indices as they stand, a run or not.
    appendVarint(builder.out_, entry.chunks.size());
    for (uint64_t chunk : entry.chunks) appendVarint(builder.out_, chunk);
    appendVarint(builder.out_, entry.firstChunkOffset);
    appendVarint(builder.out_, 0);
  }
  return std::move(builder).take();
}

namespace {

// `path` receives the entry's path as text, for the checks and their messages.
Result<ManifestEntry> parseEntry(ByteReader& reader, uint64_t archiveChunkCount, std::wstring& path) {
  ManifestEntry entry;
  std::optional<uint64_t> pathLength = readVarint(reader);
  if (!pathLength) return corrupt(L"Truncated manifest path length");
  if (*pathLength == 0 || *pathLength > kMaxEntryPathBytes) return corrupt(L"Manifest path length out of range");
  // The offset counts from the first byte of the reader's data, the manifest's start, which is the
  // base that manifestPath later adds it to.
  entry.pathOffset = reader.pos;
  const uint8_t* pathBytes = reader.take(size_t(*pathLength));
  if (!pathBytes) return corrupt(L"Truncated manifest path");
  entry.pathLength = uint32_t(*pathLength);
  TOLZEB_ASSIGN_OR_RETURN(path, utf8ToUtf16(pathBytes, size_t(*pathLength)));
  TOLZEB_TRY(validateStoredPath(path));

  std::optional<uint8_t> type = reader.readU8();
  if (!type) return corrupt(L"Truncated manifest entry type");
  if (*type > kEntryTypeDirectory)
    return Failure{StatusCode::unsupported_version, L"Manifest entry uses an unknown type"};
  entry.type = *type;
  std::optional<uint32_t> attributes = reader.readU32();
  // Each field is read only if the one before it was, so a single check catches truncation of any
  // of the three.
  std::optional<uint64_t> modified = attributes ? reader.readU64() : std::nullopt;
  std::optional<uint64_t> size = modified ? reader.readU64() : std::nullopt;
  if (!size) return corrupt(L"Truncated manifest entry metadata");
  entry.attributes = *attributes;
  entry.modified = *modified;
  entry.size = *size;

  std::optional<uint64_t> chunkCount = readVarint(reader);
  if (!chunkCount) return corrupt(L"Truncated manifest chunk count");
  // Every index takes at least one varint byte, so a count above the bytes left cannot be real.
  // The reserve below is also capped at the archive's chunk count.
  if (*chunkCount > reader.remaining()) return corrupt(L"Manifest entry claims more chunks than the manifest can hold");
  if (entry.type == kEntryTypeDirectory && *chunkCount > 0) return corrupt(L"Directory entry references chunk data");
  entry.chunks.reserve(size_t(std::min(*chunkCount, archiveChunkCount)));
  for (uint64_t i = 0; i < *chunkCount; ++i) {
    std::optional<uint64_t> index = readVarint(reader);
    if (!index) return corrupt(L"Truncated manifest chunk index");
    if (*index >= archiveChunkCount)
      return corrupt(L"Manifest references chunk " + decimal(*index) + L" but the archive has " +
                     decimal(archiveChunkCount));
    // Indices must rise by exactly one: 7, 8, 9 is accepted and 7, 9 is refused.
    if (i > 0 && *index != entry.chunks.back() + 1)
      return corrupt(L"Manifest entry blocks are not a consecutive run: " + path);
    entry.chunks.push_back(*index);
  }

  std::optional<uint64_t> offset = readVarint(reader);
  if (!offset) return corrupt(L"Truncated manifest block offset");
  // A zero offset with no chunks is accepted; a nonzero offset needs a first chunk to point into.
  if (*offset != 0 && entry.chunks.empty()) return corrupt(L"Manifest entry has a block offset but no blocks");
  if (*offset > kMaxBlockSize) return corrupt(L"Manifest block offset exceeds the block size limit");
  entry.firstChunkOffset = *offset;

  std::optional<uint64_t> attributeCount = readVarint(reader);
  if (!attributeCount) return corrupt(L"Truncated manifest TLV count");
  if (*attributeCount > kMaxEntryAttributeRecords) return corrupt(L"Manifest entry declares too many attributes");
  for (uint64_t i = 0; i < *attributeCount; ++i) {
    std::optional<uint64_t> attributeType = readVarint(reader);
    std::optional<uint64_t> attributeLength = attributeType ? readVarint(reader) : std::nullopt;
    if (!attributeLength) return corrupt(L"Truncated manifest attribute");
    // This is checked before the take below, so a skipped value always lies within the manifest.
    if (*attributeLength > reader.remaining()) return corrupt(L"Manifest attribute length out of range");
    // Types from 0x8000 up must be understood and none are, so any such type fails as unsupported.
    // Lower types are skipped unread.
    if (*attributeType >= kFirstCriticalAttributeType)
      return Failure{StatusCode::unsupported_version,
                     L"Manifest entry requires unknown attribute " + decimal(*attributeType)};
    reader.take(size_t(*attributeLength));
  }
  return entry;
}

}  // namespace

Result<std::vector<ManifestEntry>> parseManifest(const uint8_t* data, size_t length, uint64_t archiveChunkCount,
                                                 uint64_t entryLimit, EntryPulse& pulse) {
  ByteReader reader(data, length);
  std::optional<uint32_t> version = reader.readU32();
  if (!version) return corrupt(L"Truncated manifest header");
  if (*version != kManifestVersion)
    return Failure{StatusCode::unsupported_version, L"Manifest version " + decimal(*version) + L" is not supported"};
  std::optional<uint64_t> count = reader.readU64();
  if (!count) return corrupt(L"Truncated manifest entry count");
  if (entryLimit != 0 && *count > entryLimit)
    return Failure{StatusCode::resource_limit,
                   L"Archive declares " + decimal(*count) + L" entries, above the configured limit"};
  // This is a cheap bound: a count larger than the number of bytes left cannot be met.
  if (*count > reader.remaining()) return corrupt(L"Manifest entry count exceeds the available manifest bytes");
  // The pulse learns the total before the first step.
  pulse.expect(*count);

  // With 1000 bytes left, the reserve is at most 1000 / 25 = 40 entries, however large the
  // declared count.
  std::vector<ManifestEntry> entries;
  // Reserve only what the bytes can hold, so a hostile count cannot claim memory up front.
  entries.reserve(size_t(std::min<uint64_t>(*count, reader.remaining() / kMinManifestEntryBytes)));
  // One path buffer serves every entry and is reused on each pass.
  std::wstring path;
  for (uint64_t i = 0; i < *count; ++i) {
    TOLZEB_ASSIGN_OR_RETURN(ManifestEntry entry, parseEntry(reader, archiveChunkCount, path));
    entries.push_back(std::move(entry));
    // A pulse that stops the run fails the parse here, and no entries are returned.
    TOLZEB_TRY(pulse.step());
  }
  if (!reader.atEnd()) return corrupt(L"Trailing bytes after the last manifest entry");
  return entries;
}

Result<std::vector<ManifestEntry>> parseManifest(const uint8_t* data, size_t length, uint64_t archiveChunkCount,
                                                 uint64_t entryLimit) {
  // The pulse is local, so progress is reported nowhere.
  EntryPulse silent;
  return parseManifest(data, length, archiveChunkCount, entryLimit, silent);
}

}  // namespace tolzeb
