/*
 * Builds .zeb archives in memory for tests. Options select compression, a dictionary, chunk
 * hashes, the chunk size and a password, and hooks edit descriptors and manifest entries before
 * they are serialized. writeTestArchive joins all entry contents into one stream and cuts it into
 * fixed-size chunks, encoding and optionally sealing each one as payload. It then appends the
 * dictionary section, chunk table, manifest and security section, writes the header into reserved
 * space, and adds the footer last. Smaller helpers make deterministic sample data, write scratch
 * files, narrow wide messages and pull the reason out of a failure message.
 */
#include "test_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "codecs/velt/velt.h"
#include "codecs/velt/velt_huff.h"
#include "engine/container/archive_records.h"
#include "engine/container/container_format.h"
#include "engine/container/dictionary_section.h"
#include "engine/container/manifest.h"
#include "engine/container/sealing.h"
#include "engine/core/crc32c.h"
#include "engine/core/crypto.h"
#include "engine/core/entry_damage.h"
#include "engine/core/fs.h"
#include "engine/core/sha256.h"

namespace tolzeb::testing {

namespace {

// Written into both the dictionary record and every coded chunk's descriptor, which is how the two
// are tied together.
constexpr uint16_t kDictionaryId = 1;

// When off, seal returns the plaintext unchanged, so plain and encrypted archives share one build
// path.
struct Sealer {
  bool on = false;
  SecureBytes key;
  uint32_t noncePrefix = 0;

  Result<Bytes> seal(uint64_t counter, const Bytes& aad, const Bytes& plain) const {
    if (!on) return plain;
    return sealObject(key, noncePrefix, counter, aad, plain.data(), plain.size());
  }
};

// The stored form of one chunk: the shortest of raw, VELT and VELT_HUFF.
Result<Bytes> encodeChunk(std::span<const uint8_t> block, const Bytes& dictionary, bool compress, uint8_t& codec) {
  // Falls back to stored when compression is off or VELT returns nothing. VELT_HUFF is chosen only
  // when it is strictly shorter than VELT.
  codec = kCodecStored;
  if (!compress) return Bytes(block.begin(), block.end());
  TOLZEB_ASSIGN_OR_RETURN(Bytes velt, veltEncodeWithDictionary(block, 1, dictionary));
  if (velt.empty()) return Bytes(block.begin(), block.end());
  codec = kCodecVelt;
  TOLZEB_ASSIGN_OR_RETURN(Bytes huffman, encodeVeltHuff(velt));
  if (!huffman.empty() && huffman.size() < velt.size()) {
    codec = kCodecVeltHuff;
    return huffman;
  }
  return velt;
}

}  // namespace

Result<Bytes> writeTestArchive(const std::vector<TestEntry>& entries, const TestArchiveOptions& options) {
  ArchiveHeader header;
  header.chunkSize = options.chunkSize;
  header.flags = options.chunkHashes ? kFlagChunkHashes : 0;
  TOLZEB_ASSIGN_OR_RETURN(header.archiveId, newArchiveId());

  Sealer sealer;
  SecuritySection security;
  security.kdfIterations = options.kdfIterations;
  if (!options.password.empty()) {
    header.flags |= kFlagEncrypted;
    sealer.on = true;
    TOLZEB_TRY(randomBytes(security.salt.data(), security.salt.size()));
    TOLZEB_TRY(randomBytes(&security.noncePrefix, sizeof(security.noncePrefix)));
    TOLZEB_ASSIGN_OR_RETURN(sealer.key, deriveArchiveKey(*passwordOf(options.password), security));
    sealer.noncePrefix = security.noncePrefix;
  }

  Bytes stream;
  std::vector<ManifestEntry> manifestEntries;
  for (const TestEntry& entry : entries) {
    ManifestEntry m;
    m.path = entry.path;
    m.type = entry.directory ? kEntryTypeDirectory : kEntryTypeFile;
    m.attributes = entry.directory ? kAttributeDirectory : kAttributeArchive;
    // A fixed timestamp keeps every entry's manifest record the same across runs.
    m.modified = 133000000000000000ull;
    m.size = entry.content.size();
    if (!entry.content.empty()) {
      uint64_t start = stream.size(), end = start + entry.content.size();
      // Lists every chunk the entry's bytes touch. For big.bin, start 1000 and end 601000 give
      // chunks 0 to 600999 / 262144 = 2, with firstChunkOffset 1000.
      for (uint64_t c = start / options.chunkSize; c <= (end - 1) / options.chunkSize; ++c) m.chunks.push_back(c);
      m.firstChunkOffset = start % options.chunkSize;
      stream.insert(stream.end(), entry.content.begin(), entry.content.end());
    }
    manifestEntries.push_back(std::move(m));
  }

  Bytes dictionary;
  // The dictionary is the stream's first chunk, or the whole stream if that is shorter.
  if (options.dictionary && !stream.empty())
    dictionary.assign(stream.begin(), stream.begin() + std::min<size_t>(stream.size(), options.chunkSize));

  // Reserves zeroed header space, because the header's offsets are only known once every section
  // is placed.
  Bytes file(kHeaderSize, 0);
  Bytes table;
  // Ceiling division: 601000 bytes at 262144 per chunk gives 3 chunks, and an empty stream gives
  // 0.
  const uint64_t chunkCount = (stream.size() + options.chunkSize - 1) / options.chunkSize;
  for (uint64_t i = 0; i < chunkCount; ++i) {
    size_t begin = size_t(i * options.chunkSize);
    std::span<const uint8_t> block(stream.data() + begin, std::min<size_t>(options.chunkSize, stream.size() - begin));
    ChunkDescriptor chunk;
    chunk.groupOffset = begin;
    chunk.decodedSize = uint32_t(block.size());
    TOLZEB_ASSIGN_OR_RETURN(Bytes stored, encodeChunk(block, dictionary, options.compress, chunk.codec));
    // Stored chunks never reference the dictionary, even when one exists.
    if (chunk.codec != kCodecStored && !dictionary.empty()) chunk.dictionaryId = kDictionaryId;
    chunk.crc32c = crc32c(0, block.data(), block.size());
    if (options.chunkHashes) {
      TOLZEB_ASSIGN_OR_RETURN(Sha256Digest digest, sha256(block.data(), block.size()));
      std::copy(digest.begin(), digest.end(), chunk.sha256.begin());
    }
    // The descriptor's nonce counter equals the chunk index, the same counter used to seal the
    // payload below.
    if (sealer.on) chunk.nonceCounter = i;
    TOLZEB_ASSIGN_OR_RETURN(stored,
                            sealer.seal(i, blockAuthData(header.archiveId, i, chunk.decodedSize, chunk.codec), stored));
    chunk.storedOffset = file.size();
    chunk.storedSize = uint32_t(stored.size());
    file.insert(file.end(), stored.begin(), stored.end());
    // The hook runs after the payload is written, so it changes only the descriptor, never the
    // bytes it describes.
    if (options.editChunk) options.editChunk(i, chunk);
    uint8_t record[kChunkDescriptorSize];
    chunk.serialize(record);
    table.insert(table.end(), record, record + kChunkDescriptorSize);
  }
  header.chunkCount = chunkCount;

  // Set even without a dictionary, leaving a zero-length section at this position.
  header.dictionaryOffset = file.size();
  if (!dictionary.empty()) {
    DictionaryRecord record;
    record.id = kDictionaryId;
    record.bytes = dictionary;
    TOLZEB_ASSIGN_OR_RETURN(Bytes section, buildDictionarySection({record}));
    TOLZEB_ASSIGN_OR_RETURN(
        section, sealer.seal(kDictionaryCounter,
                             sectionAuthData(header.archiveId, kDictionaryAuthLabel, section.size()), section));
    header.dictionaryLength = section.size();
    file.insert(file.end(), section.begin(), section.end());
  }

  header.chunkTableOffset = file.size();
  // An empty table is left unsealed, so an encrypted archive with no chunks stores zero table
  // bytes.
  if (!table.empty()) {
    TOLZEB_ASSIGN_OR_RETURN(
        table,
        sealer.seal(kChunkTableCounter, sectionAuthData(header.archiveId, kChunkTableAuthLabel, table.size()), table));
  }
  file.insert(file.end(), table.begin(), table.end());

  // Edits come before building and sealing, so the edited manifest gets a matching CRC and tag.
  if (options.editManifest) options.editManifest(manifestEntries);
  TOLZEB_ASSIGN_OR_RETURN(Bytes manifest, buildManifest(manifestEntries));
  TOLZEB_ASSIGN_OR_RETURN(
      manifest,
      sealer.seal(kManifestCounter, sectionAuthData(header.archiveId, kManifestAuthLabel, manifest.size()), manifest));
  header.manifestOffset = file.size();
  header.manifestLength = manifest.size();
  file.insert(file.end(), manifest.begin(), manifest.end());

  // totalBytes follows the edited entries, so size edits keep the header consistent.
  for (const ManifestEntry& m : manifestEntries) header.totalBytes += m.size;
  if (sealer.on) {
    header.securityOffset = file.size();
    header.securityLength = kSecuritySectionSize;
  }
  // The header must be final before the key-check tag, which is computed from the file bytes
  // starting at the header.
  header.serialize(file.data());
  if (sealer.on) {
    TOLZEB_ASSIGN_OR_RETURN(security.keyCheckTag, makeKeyCheckTag(sealer.key, sealer.noncePrefix, file.data()));
    uint8_t record[kSecuritySectionSize];
    security.serialize(record);
    file.insert(file.end(), record, record + kSecuritySectionSize);
  }

  ArchiveFooter footer;
  footer.archiveId = header.archiveId;
  footer.manifestCrc = crc32c(0, manifest.data(), manifest.size());
  // Both CRCs cover the bytes as stored, after sealing.
  footer.chunkTableCrc = crc32c(0, table.data(), table.size());
  footer.footerOffset = file.size();
  // The recorded length includes the footer itself.
  footer.fileLength = file.size() + kFooterSize;
  uint8_t record[kFooterSize];
  footer.serialize(record);
  file.insert(file.end(), record, record + kFooterSize);
  return file;
}

// On a build failure, records a test failure and returns an empty archive.
Bytes testArchiveBytes(const TestArchiveOptions& options, const std::vector<TestEntry>& entries) {
  Result<Bytes> bytes = writeTestArchive(entries, options);
  EXPECT_TRUE(bytes.hasValue()) << narrow(bytes.failure().message);
  return bytes.hasValue() ? *bytes : Bytes{};
}

ArchiveId idZeroToFifteen() {
  ArchiveId id;
  for (size_t i = 0; i < id.size(); ++i) id[i] = uint8_t(i);
  return id;
}

// A seeded linear congruential generator picks words, and about one step in seven adds one more
// byte. The same length and seed always give the same bytes.
Bytes sampleBytes(size_t length, uint32_t seed) {
  static const char* const kWords[] = {"archive ", "chunk ", "manifest ", "dictionary ", "footer ", "header ",
                                       "sealed ",  "table ", "entry ",    "stream ",     "\n",      "0123 "};
  Bytes out;
  out.reserve(length);
  uint32_t state = seed * 2654435761u + 1;
  while (out.size() < length) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 12];
    for (const char* p = word; *p && out.size() < length; ++p) out.push_back(uint8_t(*p));
    if ((state >> 8) % 7 == 0 && out.size() < length) out.push_back(uint8_t(state >> 24));
  }
  return out;
}

ScratchFile::ScratchFile(const Bytes& contents) : path_(folder_ / L"archive.zeb") { rewrite(contents); }


void ScratchFile::rewrite(const Bytes& contents) const {
  Result<UniqueHandle> file = openForWrite(path_, false);
  ASSERT_TRUE(file.hasValue()) << narrow(file.failure().message);
  ASSERT_FALSE(file->writeAll(contents.data(), contents.size()).failed());
}

std::string narrow(const std::wstring& text) {
  std::string out;
  // Each non-ASCII character becomes '?', which is enough for gtest output.
  for (wchar_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

// When the failure names a damaged part, the message is that part's sentence, " (", the reason and
// ")", and only the reason is returned. Otherwise the whole message is returned.
std::wstring reasonOf(const Failure& failure) {
  const DamagedPart part = failure.facts.damage.part;
  if (part == DamagedPart::unknown) return failure.message;
  const std::wstring opening = damagedPartSentence(part) + std::wstring(L" (");
  const std::wstring& message = failure.message;
  EXPECT_TRUE(message.starts_with(opening) && message.ends_with(L")")) << narrow(message);
  // If the message is too short to strip, it is returned whole, after the expectation above has
  // already reported it.
  if (message.size() < opening.size() + 1) return message;
  return message.substr(opening.size(), message.size() - opening.size() - 1);
}

}  // namespace tolzeb::testing
