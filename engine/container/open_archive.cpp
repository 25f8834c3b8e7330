/*
 * Opens a container file and checks it in a fixed order: file size and header, section ranges,
 * footer, password key check, dictionaries, chunk table, manifest, then entries against chunks and
 * against each other. Each stage fills fields of one OpenArchive, and later stages read what
 * earlier ones stored (header, footer checksums, key, payloadEnd, dictionaries), so the order in
 * openArchive must be kept. Every failure is tagged with the part it lies in through damageInPart,
 * so a caller can tell a file cut short from a bad header, footer, password check, dictionary or
 * contents. probeZebArchive and looksLikeZebArchive reuse the same magic checks to classify a file
 * without opening it fully.
 */
#include "engine/container/open_archive.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/container/container_format.h"
#include "engine/container/sealing.h"
#include "engine/core/crc32c.h"
#include "engine/core/entry_damage.h"
#include "engine/core/hashed_positions.h"
#include "engine/tools/part_format.h"

namespace tolzeb {

namespace {

// Reads exactly `length` bytes at `offset`; a short read is `shortMessage` (code 3).
Result<Bytes> readExactly(const UniqueHandle& file, uint64_t offset, uint64_t length, const wchar_t* shortMessage) {
  // size_t(length) narrows the 64-bit length; the callers shown here pass fixed sizes or section
  // lengths already bounded by the file size or a section limit.
  Bytes bytes(size_t(length), 0);
  TOLZEB_ASSIGN_OR_RETURN(uint64_t got, file.readAt(offset, bytes.data(), length));
  if (got != length) return corrupt(shortMessage);
  return bytes;
}

// Compares only when at least kMagicSize bytes were read, so a very short file is never compared
// past the bytes it has.
bool hasZebMagic(const uint8_t* bytes, uint64_t length) {
  return length >= kMagicSize && std::memcmp(bytes, kHeaderMagic, kMagicSize) == 0;
}

// Whether the file's last bytes begin a ".zeb" footer: a file whose header is destroyed is still
// known for an archive by its end.
bool endsAsZeb(const UniqueHandle& file, uint64_t fileSize) {
  // A file shorter than a footer cannot end with one, and this test also keeps fileSize -
  // kFooterSize from wrapping below zero.
  if (fileSize < kFooterSize) return false;
  uint8_t magic[kMagicSize];
  Result<uint64_t> got = file.readAt(fileSize - kFooterSize, magic, kMagicSize);
  // A read error or a short read counts as no footer, so this only answers and never fails.
  return got.hasValue() && *got == kMagicSize && std::memcmp(magic, kFooterMagic, kMagicSize) == 0;
}

// A header that does not parse is damage in the archive's header, as long as the file is a ".zeb"
// at all: its magic, or its end, says so. A part of a split archive is said to be one; another kind
// of file keeps the parser's "bad magic".
Failure headerFailure(Failure failure, const std::wstring& path, const UniqueHandle& file, const uint8_t* headerBytes,
                      uint64_t length, uint64_t fileSize) {
  if (hasZebMagic(headerBytes, length) || endsAsZeb(file, fileSize))
    return damageInPart(std::move(failure), DamagedPart::header);
  // When splitPartInstead returns a failure for this path, that failure replaces the parser's.
  if (std::optional<Failure> part = splitPartInstead(path)) return std::move(*part);
  return failure;
}

// The header has passed its checksum, so a section it places past the end means a file cut short.
Status checkSectionRanges(const ArchiveHeader& header, uint64_t chunkTableLength, uint64_t fileSize) {
  const auto cutShort = [](const wchar_t* message) { return damageInPart(corrupt(message), DamagedPart::cutShort); };
  if (!rangeFits(header.chunkTableOffset, chunkTableLength, fileSize))
    return cutShort(L"Chunk table lies outside the file");
  if (!rangeFits(header.manifestOffset, header.manifestLength, fileSize))
    return cutShort(L"Manifest lies outside the file");
  if (!rangeFits(header.dictionaryOffset, header.dictionaryLength, fileSize))
    return cutShort(L"Dictionary section lies outside the file");
  if (!rangeFits(header.securityOffset, header.securityLength, fileSize))
    return cutShort(L"Security section lies outside the file");
  // An oversized manifest is reported as resource_limit rather than as damage: it is refused as
  // too costly, not as corrupt.
  if (header.manifestLength > kMaxManifestLength)
    return Failure{StatusCode::resource_limit, L"Manifest is implausibly large"};
  // Sections must start after the fixed header of kHeaderSize bytes; a lower offset would read
  // header bytes as a table or manifest.
  if (header.chunkTableOffset < kHeaderSize || header.manifestOffset < kHeaderSize)
    return damageInPart(corrupt(L"A section overlaps the archive header"), DamagedPart::header);
  if (rangesOverlap(header.chunkTableOffset, chunkTableLength, header.manifestOffset, header.manifestLength))
    return damageInPart(corrupt(L"Chunk table and manifest overlap"), DamagedPart::header);
  return Status();
}

Status checkFooter(const ArchiveHeader& header, const ArchiveFooter& footer, uint64_t fileSize) {
  // The footer must close this very archive: the header's id, a recorded length equal to the real
  // size, and its own offset exactly kFooterSize bytes before the end.
  if (!sameArchiveId(footer.archiveId, header.archiveId))
    return corrupt(L"Footer archive id does not match the header; the file is spliced");
  if (footer.fileLength != fileSize) return corrupt(L"Footer records a different archive length than the file has");
  if (footer.footerOffset != fileSize - kFooterSize) return corrupt(L"Footer offset is inconsistent");
  return Status();
}

Status checkPassword(OpenArchive& archive, const uint8_t headerBytes[kHeaderSize], const Password& password) {
  const ArchiveHeader& header = archive.header;
  // Only a section of exactly kSecuritySectionSize bytes is accepted, and this is checked before
  // the password is asked for.
  if (header.securityLength != kSecuritySectionSize)
    return corrupt(L"Encrypted archive has no usable security section");
  // A missing or empty password fails as authentication_failed, so a caller can ask for one
  // instead of reporting damage.
  if (!password || password->empty())
    return Failure{StatusCode::authentication_failed, L"This archive is encrypted and needs a password"};
  TOLZEB_ASSIGN_OR_RETURN(Bytes sectionBytes, readExactly(archive.file, header.securityOffset, kSecuritySectionSize,
                                                          L"Security section is truncated"));
  // The parsed section and the derived key are stored in the archive; every later openSection call
  // uses them, so the key check below must pass before any sealed section is opened.
  TOLZEB_ASSIGN_OR_RETURN(archive.security, parseSecuritySection(sectionBytes.data(), sectionBytes.size()));
  TOLZEB_ASSIGN_OR_RETURN(archive.key, deriveArchiveKey(*password, archive.security));
  return verifyKeyCheck(archive.key, archive.security, headerBytes);
}

Status readDictionaries(OpenArchive& archive) {
  const ArchiveHeader& header = archive.header;
  // An archive without a dictionary section leaves `dictionaries` empty and succeeds.
  if (header.dictionaryLength == 0) return Status();
  if (header.dictionaryLength > kMaxDictionarySectionLength)
    return corrupt(L"Dictionary section declares an impossible size");
  TOLZEB_ASSIGN_OR_RETURN(Bytes section, readExactly(archive.file, header.dictionaryOffset, header.dictionaryLength,
                                                     L"Dictionary section is truncated"));
  if (archive.encrypted) {
    // An encrypted section must hold at least one byte beyond its tag; the AAD binds the plaintext
    // length, the section size minus kTagSize.
    if (section.size() <= kTagSize) return corrupt(L"Dictionary section is too short to carry a tag");
    Bytes aad = sectionAuthData(header.archiveId, kDictionaryAuthLabel, section.size() - kTagSize);
    // openSection replaces `section` with its plaintext, so the parse below reads decrypted bytes.
    TOLZEB_TRY(archive.openSection(kDictionaryCounter, aad, section, L"Dictionary section"));
  }
  TOLZEB_ASSIGN_OR_RETURN(archive.dictionaries,
                          parseDictionarySection(section.data(), section.size(), kDictionaryMemoryCeiling));
  return Status();
}

// Linear search over the parsed dictionaries, run once for each chunk that names a dictionary.
bool hasDictionary(const OpenArchive& archive, uint16_t id) {
  for (const DictionaryRecord& dictionary : archive.dictionaries) {
    if (dictionary.id == id) return true;
  }
  return false;
}

Status checkDescriptor(const OpenArchive& archive, const ChunkDescriptor& chunk, uint64_t index) {
  const std::wstring number = decimal(index);
  // When encrypted, every stored payload carries a tag, so size checks add it: a stored chunk of
  // 1000 decoded bytes must have storedSize 1000 unencrypted, or 1000 + kTagSize encrypted.
  const uint64_t tag = archive.encrypted ? kTagSize : 0;
  // Payloads lie between the header and payloadEnd, which openArchive sets to the start of the
  // chunk table or of an earlier dictionary section.
  if (chunk.storedOffset < kHeaderSize || !rangeFits(chunk.storedOffset, chunk.storedSize, archive.payloadEnd))
    return corrupt(L"Chunk " + number + L" points outside the block payload region");
  if (chunk.storedSize == 0) return corrupt(L"Chunk " + number + L" has an empty payload");
  if (chunk.codec == kCodecStored && chunk.storedSize != chunk.decodedSize + tag)
    return corrupt(L"Stored chunk " + number + L" declares mismatched encoded and decoded sizes");
  // A writer keeps a coded form only when it is shorter; anything larger would only let a hostile
  // archive make every decoding job allocate far beyond its chunk size.
  if (chunk.storedSize > chunk.decodedSize + tag)
    return corrupt(L"Chunk " + number + L" stores more bytes than it decodes to");
  if (archive.encrypted && chunk.storedSize < kTagSize + 1)
    return corrupt(L"Encrypted chunk " + number + L" is too short to carry an authentication tag");
  // Each encrypted chunk's nonce counter must equal its index, so no descriptor can take another
  // chunk's counter.
  if (archive.encrypted && chunk.nonceCounter != index)
    return corrupt(L"Encrypted chunk " + number + L" declares the wrong nonce counter");
  // When a listing open noted dictionaryDamage, dictionary references are not checked, since no
  // chunk will be decoded.
  if (chunk.dictionaryId != 0 && !archive.dictionaryDamage && !hasDictionary(archive, chunk.dictionaryId))
    return corrupt(L"Chunk " + number + L" references a dictionary this archive does not have");
  return Status();
}

Status readChunkTable(OpenArchive& archive, uint64_t chunkTableLength) {
  const ArchiveHeader& header = archive.header;
  Bytes table;
  // An empty table is not read; its checksum is still compared, over zero bytes.
  if (chunkTableLength != 0) {
    TOLZEB_ASSIGN_OR_RETURN(
        table, readExactly(archive.file, header.chunkTableOffset, chunkTableLength, L"Chunk table is truncated"));
  }
  // The checksum covers the bytes as stored, before decryption, so damage is found without using
  // the key.
  if (crc32c(0, table.data(), table.size()) != archive.footer.chunkTableCrc)
    return corrupt(L"Chunk table checksum mismatch");
  const uint64_t plainLength = header.chunkCount * kChunkDescriptorSize;  // cannot overflow: checked on entry
  // Only a non-empty table is sealed, matching openArchive, which adds the tag length only when
  // the plain length is nonzero.
  if (archive.encrypted && !table.empty()) {
    Bytes aad = sectionAuthData(header.archiveId, kChunkTableAuthLabel, plainLength);
    TOLZEB_TRY(archive.openSection(kChunkTableCounter, aad, table, L"Chunk table"));
    // After decryption the table must be exactly chunkCount descriptors so the loop reads inside
    // it; unencrypted, readExactly already made it plainLength bytes.
    if (table.size() != plainLength) return corrupt(L"Chunk table decrypts to the wrong size");
  }
  archive.chunks.reserve(size_t(header.chunkCount));
  for (uint64_t i = 0; i < header.chunkCount; ++i) {
    TOLZEB_ASSIGN_OR_RETURN(ChunkDescriptor chunk,
                            parseChunkDescriptor(table.data() + i * kChunkDescriptorSize, kChunkDescriptorSize));
    // The first bad descriptor stops the open; the partly filled `chunks` goes with the failed
    // archive.
    TOLZEB_TRY(checkDescriptor(archive, chunk, i));
    archive.chunks.push_back(chunk);
  }
  return Status();
}

Status readManifest(OpenArchive& archive, uint64_t entryLimit, EntryPulse& pulse) {
  const ArchiveHeader& header = archive.header;
  Bytes manifest;
  if (header.manifestLength != 0) {
    TOLZEB_ASSIGN_OR_RETURN(
        manifest, readExactly(archive.file, header.manifestOffset, header.manifestLength, L"Manifest is truncated"));
  }
  // As with the chunk table, the checksum is over the stored, still sealed bytes.
  if (crc32c(0, manifest.data(), manifest.size()) != archive.footer.manifestCrc)
    return corrupt(L"Manifest checksum mismatch");
  if (archive.encrypted && !manifest.empty()) {
    // A manifest of exactly kTagSize bytes is accepted and opens to an empty plaintext.
    if (manifest.size() < kTagSize) return corrupt(L"Manifest is too short to be encrypted");
    Bytes aad = sectionAuthData(header.archiveId, kManifestAuthLabel, manifest.size() - kTagSize);
    TOLZEB_TRY(archive.openSection(kManifestCounter, aad, manifest, L"Manifest"));
  }
  // The parser gets chunkCount and the entry limit, with 0 replaced by kDefaultMaxEntries; the
  // same pulse is later stepped again by crossCheckEntries.
  TOLZEB_ASSIGN_OR_RETURN(archive.entries, parseManifest(manifest.data(), manifest.size(), header.chunkCount,
                                                         entryLimit == 0 ? kDefaultMaxEntries : entryLimit, pulse));
  return Status();
}

// Called only for a non-empty chunk list; it indexes archive.chunks without its own bounds checks.
Status checkEntryChunks(const OpenArchive& archive, const ManifestEntry& entry) {
  const ChunkDescriptor& first = archive.chunks[entry.chunks.front()];
  uint64_t held = first.decodedSize;
  for (size_t i = 1; i < entry.chunks.size(); ++i) {
    const ChunkDescriptor& previous = archive.chunks[entry.chunks[i - 1]];
    const ChunkDescriptor& chunk = archive.chunks[entry.chunks[i]];
    // Each following chunk must start in the decoded group exactly where the previous one ended.
    std::optional<uint64_t> expected = checkedAdd(previous.groupOffset, previous.decodedSize);
    if (!expected) return corrupt(L"Group offset overflows 64 bits");
    if (chunk.groupOffset != *expected) return corrupt(L"Blocks of " + entry.path + L" are not contiguous");
    held += chunk.decodedSize;  // at most 2^48 chunks of 4 MiB: no overflow
  }
  // The entry begins firstChunkOffset bytes into the first chunk, so the chunks can supply held
  // minus that offset; the subtraction cannot wrap, since the offset is below the first chunk's
  // size, which is part of held.
  if (entry.firstChunkOffset >= first.decodedSize)
    return corrupt(L"Block offset lies outside the first block: " + entry.path);
  uint64_t available = held - entry.firstChunkOffset;
  if (available < entry.size)
    return corrupt(L"Blocks of " + entry.path + L" hold " + decimal(available) + L" bytes but the entry declares " +
                   decimal(entry.size));
  const uint64_t lastSize = archive.chunks[entry.chunks.back()].decodedSize;
  // Example: chunks of 100 and 50 decoded bytes with offset 30 give available 120; an entry of 70
  // bytes is already covered by 120 - 50 = 70 and is refused, while 71 to 120 bytes are accepted.
  if (entry.chunks.size() > 1 && available - lastSize >= entry.size)
    return corrupt(L"Entry references a trailing block it never reaches: " + entry.path);
  return Status();
}

// Chunks whose stored bytes overlap, or files whose decoded bytes overlap, are the mark of an
// archive built to multiply one small compressed kernel into a huge extraction; the writer never
// produces either, so both are refused before anything is decoded.
Status refuseSharedStoredBytes(const OpenArchive& archive) {
  // Sorting by stored offset means each chunk is compared only with its neighbour: if any two
  // ranges overlap, some adjacent pair in this order does.
  std::vector<uint64_t> byOffset(archive.chunks.size());
  for (uint64_t i = 0; i < byOffset.size(); ++i) byOffset[i] = i;
  std::sort(byOffset.begin(), byOffset.end(),
            [&](uint64_t a, uint64_t b) { return archive.chunks[a].storedOffset < archive.chunks[b].storedOffset; });
  for (size_t i = 1; i < byOffset.size(); ++i) {
    const ChunkDescriptor& earlier = archive.chunks[byOffset[i - 1]];
    // Both ranges lie within the payload region (checked per descriptor): the sum cannot overflow.
    if (earlier.storedOffset + earlier.storedSize > archive.chunks[byOffset[i]].storedOffset)
      return corrupt(L"Chunks " + decimal(std::min(byOffset[i - 1], byOffset[i])) + L" and " +
                     decimal(std::max(byOffset[i - 1], byOffset[i])) + L" overlap");
  }
  return Status();
}

Status refuseOverlappingEntries(const OpenArchive& archive) {
  // Chunk indices are consecutive within an entry, so a position in the concatenation of all
  // chunks' decoded bytes identifies every byte of every entry.
  std::vector<uint64_t> chunkStart(archive.chunks.size());
  uint64_t position = 0;  // at most 2^58 chunks of 4 MiB: no overflow
  for (size_t i = 0; i < archive.chunks.size(); ++i) {
    chunkStart[i] = position;
    position += archive.chunks[i].decodedSize;
  }
  struct Extent {
    uint64_t start;
    uint64_t end;
    const ManifestEntry* entry;
  };
  std::vector<Extent> extents;
  for (const ManifestEntry& entry : archive.entries) {
    // Empty files and entries without chunks occupy no bytes and cannot overlap anything.
    if (entry.size == 0 || entry.chunks.empty()) continue;
    const uint64_t start = chunkStart[entry.chunks.front()] + entry.firstChunkOffset;
    extents.push_back({start, start + entry.size, &entry});  // within the entry's chunks: checked before
  }
  // As above, sorting by start makes any overlap show between neighbours; extents that merely
  // touch, one's end equal to the next start, are allowed.
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (size_t i = 1; i < extents.size(); ++i) {
    if (extents[i - 1].end > extents[i].start) return corrupt(L"Archive entries overlap: " + extents[i].entry->path);
  }
  return Status();
}

Status crossCheckEntries(const OpenArchive& archive, EntryPulse& pulse) {
  // Duplicate paths are found through a table of manifest positions keyed by path hash; the
  // callback compares full paths, so equal hashes alone are not taken for a duplicate.
  HashedPositions seen;
  seen.reserve(archive.entries.size());
  uint64_t total = 0;
  for (uint32_t position = 0; position < archive.entries.size(); ++position) {
    const ManifestEntry& entry = archive.entries[position];
    if (seen.claim(hashText(entry.path), position,
                   [&](uint32_t held) { return archive.entries[held].path == entry.path; })) {
      return corrupt(L"Manifest lists the same path twice: " + entry.path);
    }
    if (entry.type == kEntryTypeDirectory) {
      if (entry.size != 0) return corrupt(L"Directory entry declares a size");
    } else if (entry.chunks.empty()) {
      if (entry.size != 0) return corrupt(L"Entry declares a size but references no blocks: " + entry.path);
      if (entry.firstChunkOffset != 0) return corrupt(L"Empty entry declares a block offset: " + entry.path);
    } else {
      TOLZEB_TRY(checkEntryChunks(archive, entry));
    }
    // The overflow-checked sum of all entry sizes must equal header.totalBytes after the loop.
    std::optional<uint64_t> sum = checkedAdd(total, entry.size);
    if (!sum) return corrupt(L"Total size overflows 64 bits");
    total = *sum;
    // A failing step stops the open with the pulse's own status.
    TOLZEB_TRY(pulse.step());
  }
  if (total != archive.header.totalBytes)
    return corrupt(L"Header total size does not match the sum of manifest entries");
  // Overlap checks run last, once every entry's chunk range is known to be valid, which
  // refuseOverlappingEntries relies on when it adds offsets and sizes.
  TOLZEB_TRY(refuseSharedStoredBytes(archive));
  return refuseOverlappingEntries(archive);
}

}  // namespace

Status OpenArchive::openSection(uint64_t counter, const Bytes& aad, Bytes& sealed, const std::wstring& label) const {
  Status opened = openSealedObject(key, security.noncePrefix, counter, aad, sealed, label);
  // The key passed the key check before any section is opened: a tag that fails now says the bytes
  // changed, not that the password is wrong.
  if (opened.code() == StatusCode::authentication_failed)
    return corrupt(label + L" failed its authentication check");
  // Other failures, such as an object too short for a tag or a key error, pass through with their
  // own codes.
  return opened;
}

// Parses only the fixed header; the file size is read only when the header fails, to look for a
// footer magic.
Result<bool> probeZebArchive(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openForRead(path));
  TOLZEB_ASSIGN_OR_RETURN(Bytes headerBytes,
                          readExactly(file, 0, kHeaderSize, L"File is too small to be a .zeb archive"));
  Result<ArchiveHeader> header = parseArchiveHeader(headerBytes.data(), headerBytes.size());
  if (header.failed()) {
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t fileSize, file.fileSize());
    return headerFailure(std::move(header).failure(), path, file, headerBytes.data(), headerBytes.size(), fileSize);
  }
  // The encrypted flag comes from a header that parsed, with no footer or password check.
  return (header->flags & kFlagEncrypted) != 0;
}

Failure footerDamage(Failure failure, const uint8_t footerBytes[kFooterSize]) {
  const bool footerThere = std::memcmp(footerBytes, kFooterMagic, kMagicSize) == 0;
  // Only the footer magic decides the part; the parser's failure and message are kept.
  return damageInPart(std::move(failure), footerThere ? DamagedPart::end : DamagedPart::cutShort);
}

// Every open, size or read failure answers false rather than an error.
bool looksLikeZebArchive(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) return false;
  Result<uint64_t> fileSize = file->fileSize();
  if (fileSize.failed()) return false;
  uint8_t magic[kMagicSize];
  Result<uint64_t> got = file->readAt(0, magic, kMagicSize);
  // The head magic is tried first, then the tail; a file with either counts as a ".zeb".
  return (got.hasValue() && hasZebMagic(magic, *got)) || endsAsZeb(*file, *fileSize);
}

Result<OpenArchive> openArchive(const std::wstring& path, uint64_t entryLimit, Password password, EntryPulse pulse,
                                DictionaryUse dictionaryUse) {
  OpenArchive archive;
  TOLZEB_ASSIGN_OR_RETURN(archive.file, openForRead(path));
  TOLZEB_ASSIGN_OR_RETURN(archive.fileSize, archive.file.fileSize());
  // A file under kMinArchiveSize is refused before any structure is parsed; one that still starts
  // with the header magic is reported as cut short, any other as plain corruption.
  if (archive.fileSize < kMinArchiveSize) {
    uint8_t magic[kMagicSize];
    Result<uint64_t> got = archive.file.readAt(0, magic, kMagicSize);
    Failure tooSmall = corrupt(L"File is too small to be a .zeb archive");
    if (got.hasValue() && hasZebMagic(magic, *got)) return damageInPart(std::move(tooSmall), DamagedPart::cutShort);
    return tooSmall;
  }

  TOLZEB_ASSIGN_OR_RETURN(Bytes headerBytes,
                          readExactly(archive.file, 0, kHeaderSize, L"Could not read the full archive header"));
  Result<ArchiveHeader> parsedHeader = parseArchiveHeader(headerBytes.data(), headerBytes.size());
  if (parsedHeader.failed()) {
    return headerFailure(std::move(parsedHeader).failure(), path, archive.file, headerBytes.data(), headerBytes.size(),
                         archive.fileSize);
  }
  archive.header = std::move(parsedHeader).value();
  const ArchiveHeader& header = archive.header;
  // Split archives are refused as unsupported_version right after the header parses, before any
  // section is read.
  if (header.flags & kFlagSplitVolumes)
    return Failure{StatusCode::unsupported_version,
                   L"Archive is split across volumes; this build cannot read them yet"};
  archive.encrypted = (header.flags & kFlagEncrypted) != 0;

  // The stored table is chunkCount descriptors, plus one tag when encrypted and non-empty; an
  // overflow in either step leaves the optional empty and fails below. With chunkCount 0 the
  // length stays 0 and no tag is added.
  std::optional<uint64_t> chunkTableLength = checkedMul(header.chunkCount, kChunkDescriptorSize);
  if (chunkTableLength && archive.encrypted && *chunkTableLength != 0)
    chunkTableLength = checkedAdd(*chunkTableLength, kTagSize);
  if (!chunkTableLength) return corrupt(L"Chunk table size overflows 64 bits");
  TOLZEB_TRY(checkSectionRanges(header, *chunkTableLength, archive.fileSize));
  // Chunk payloads end where the chunk table begins, or earlier at a nonzero dictionary offset;
  // checkDescriptor bounds every chunk by this.
  archive.payloadEnd = header.chunkTableOffset;
  if (header.dictionaryOffset != 0 && header.dictionaryOffset < archive.payloadEnd)
    archive.payloadEnd = header.dictionaryOffset;

  // The footer is read from the real end of the file, whatever the header records.
  TOLZEB_ASSIGN_OR_RETURN(Bytes footerBytes, readExactly(archive.file, archive.fileSize - kFooterSize, kFooterSize,
                                                         L"Could not read the archive footer"));
  Result<ArchiveFooter> footer = parseArchiveFooter(footerBytes.data(), footerBytes.size());
  if (footer.failed()) return footerDamage(std::move(footer).failure(), footerBytes.data());
  archive.footer = std::move(footer).value();
  // A footer that names a longer file than this one closes an archive that was cut short.
  const DamagedPart footerPart =
      archive.footer.fileLength > archive.fileSize ? DamagedPart::cutShort : DamagedPart::end;
  TOLZEB_TRY(damageInPart(checkFooter(header, archive.footer, archive.fileSize), footerPart));

  if (archive.encrypted) {
    TOLZEB_TRY(damageInPart(checkPassword(archive, headerBytes.data(), password), DamagedPart::passwordCheck));
  } else if (header.securityLength != 0) {
    return damageInPart(corrupt(L"Archive carries a security section but is not marked encrypted"),
                        DamagedPart::header);
  }
  Status dictionaries = damageInPart(readDictionaries(archive), DamagedPart::dictionary);
  if (dictionaries.failed()) {
    // A listing reads no chunk, so it does without a dictionary it cannot read.
    if (dictionaryUse == DictionaryUse::needed || dictionaries.code() != StatusCode::corrupt_archive)
      return std::move(dictionaries).failure();
    // Emptied so that `dictionaries` is empty whenever dictionaryDamage is set.
    archive.dictionaries.clear();
    archive.dictionaryDamage = std::move(dictionaries).failure();
  }
  // The chunk table comes after the dictionaries because its descriptor checks look dictionaries
  // up, and before the cross-checks, which index both `chunks` and `entries`.
  TOLZEB_TRY(damageInPart(readChunkTable(archive, *chunkTableLength), DamagedPart::contents));
  TOLZEB_TRY(damageInPart(readManifest(archive, entryLimit, pulse), DamagedPart::contents));
  TOLZEB_TRY(damageInPart(crossCheckEntries(archive, pulse), DamagedPart::contents));
  return archive;
}

}  // namespace tolzeb
