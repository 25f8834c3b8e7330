// Damage where an entry's data lies, in a zip entry, a .tar.gz, a 7z folder or a chunk of a .zeb
// (its codec, its CRC-32C, or, encrypted and opened with the right password, its tag): every
// operation that decodes it, through the calls both front ends make, says the archive is damaged
// and names the entry (or, where one check covers several, the entries), keeping the decoder's
// reason, without any of the decoder's inner figures; the same entries travel beside the message
// as data, with whether a recovery record can restore the archive.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codecs/gzip.h"
#include "codecs/lzma/lzma_stream_builder.h"
#include "codecs/lzma/lzma_test_data.h"
#include "engine/container/open_archive.h"
#include "engine/core/bytes.h"
#include "engine/create/create_archive.h"
#include "engine/recovery/protect.h"
#include "formats/archive_kind.h"
#include "formats/engine_calls.h"
#include "formats/sevenzip/sevenzip_test_archive.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/zip/zip_fixture.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

const std::string kEntryName = "docs/d.txt";
const std::string kContent(2000, 'd');
// A final block of the reserved type 3: where the decoder meets it, the stream is damaged.
constexpr uint8_t kReservedBlock = 0x07;

// The entry deflated, its stream's first block turned into a reserved one.
Bytes damagedZip() {
  Bytes zip = testing::buildZip({testing::fileEntry(kEntryName, kContent, true)});
  zip[kZipLocalHeaderSize + kEntryName.size()] = kReservedBlock;
  return zip;
}

// A sound stream that ends short of the size both headers declare, as a flip may leave it.
Bytes shortZip() {
  testing::FixtureLayout layout;
  Bytes zip = testing::buildZip({testing::fileEntry(kEntryName, kContent, true)}, "", &layout);
  constexpr size_t kLocalUncompressedSize = 22, kCentralUncompressedSize = 24;
  testing::put32(zip, layout.localOffsets[0] + kLocalUncompressedSize, uint32_t(kContent.size() + 1));
  testing::put32(zip, layout.centralOffsets[0] + kCentralUncompressedSize, uint32_t(kContent.size() + 1));
  return zip;
}

// One gzip member whose DEFLATE stream holds the entry's header and half its data in a stored
// block, then a reserved block. The entry is stored under "./" as peers write it, and named as
// listed.
Bytes damagedTarGz() {
  const Bytes tar = testing::TarStream().file("./" + kEntryName, kContent).end().bytes();
  const uint16_t intact = 512 + 1000;
  Bytes gz = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF};
  gz.push_back(0x00);  // a stored block, not the last
  appendU16le(gz, intact);
  appendU16le(gz, uint16_t(~intact));
  gz.insert(gz.end(), tar.begin(), tar.begin() + intact);
  gz.push_back(kReservedBlock);
  gz.resize(gz.size() + 8, 0);  // a trailer the decoder never reaches
  return gz;
}

Bytes gzipMember(const Bytes& tar, size_t from, size_t to) {
  return gzipCompress(tar.data() + from, to - from, 6).value();
}

// A tar of three entries in gzip members, the middle one's CRC-32 spoiled: the first member holds
// a.txt; the second the entries from `damagedFrom` to `damagedTo` (blocks of 512 bytes); the third
// the rest.
Bytes tarGzWithDamagedMember(size_t damagedFrom, size_t damagedTo) {
  const Bytes tar = testing::TarStream()
                        .file("./docs/a.txt", "alpha")
                        .file("./docs/c.txt", "gamma")
                        .file("./" + kEntryName, kContent)
                        .end()
                        .bytes();
  Bytes damaged = gzipMember(tar, damagedFrom * 512, damagedTo * 512);
  damaged[damaged.size() - 8] ^= 0x01;  // the stored CRC-32
  Bytes gz = gzipMember(tar, 0, damagedFrom * 512);
  gz.insert(gz.end(), damaged.begin(), damaged.end());
  const Bytes rest = gzipMember(tar, damagedTo * 512, tar.size());
  gz.insert(gz.end(), rest.begin(), rest.end());
  return gz;
}

// A sound member that holds the first entry, then one that is damaged from its first block on,
// where the next entry's header should be.
Bytes tarGzDamagedBetweenEntries() {
  const Bytes tar = testing::TarStream().file("./docs/a.txt", "alpha").file("./" + kEntryName, kContent).end().bytes();
  Bytes gz = gzipMember(tar, 0, 1024);
  const Bytes damaged = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF, kReservedBlock, 0, 0, 0, 0, 0, 0, 0, 0};
  gz.insert(gz.end(), damaged.begin(), damaged.end());
  return gz;
}

// One folder of one DEFLATE coder whose stream is a reserved block, unpacking to the entry.
Bytes damagedSevenZip() {
  using namespace sevenziptest;
  const Bytes packed = {kReservedBlock};
  const Bytes folder = {1, 0x03, 0x04, 0x01, 0x08};
  const Bytes streams = packAndUnpack({packed.size()}, {folder}, {kContent.size()});
  return sevenZipFile(packed, plainHeader(streams, filesInfo({L"docs/d.txt"})));
}

// One folder of one LZMA coder whose properties declare a 4 KiB dictionary, and whose stream
// matches farther back than that.
Bytes sevenZipBeyondItsDictionary() {
  using namespace sevenziptest;
  constexpr uint32_t kDictionary = 4096;
  testdata::LzmaStreamBuilder builder;
  builder.literals(testdata::noiseBytes(kDictionary + 1, 7)).match(2, kDictionary);
  const Bytes packed = builder.finish();
  Bytes properties = {(2 * 5 + 0) * 9 + 3};  // pb 2, lp 0, lc 3
  appendU32le(properties, kDictionary);
  const Bytes folder = cat({{1, 0x23, 0x03, 0x01, 0x01}, number(properties.size()), properties});
  const Bytes streams = packAndUnpack({packed.size()}, {folder}, {kDictionary + 3});
  return sevenZipFile(packed, plainHeader(streams, filesInfo({L"docs/d.txt"})));
}

constexpr char kZebPassword[] = "right password";

// What a .zeb is made of, and how it is damaged: `damagedChunk`'s stored payload gets a byte flipped
// in its middle.
struct ZebMaking {
  std::vector<std::pair<std::string, std::string>> files;  // by archive path, all below "docs", in archive order
  bool encrypted = false;
  bool recoveryRecord = false;
  uint64_t damagedChunk = 0;
};

// Small files share one chunk; a file of random bytes is stored raw, so a flip in it fails only
// the CRC-32C; text is compressed, so a flip in it fails its decoder or, rarely, the CRC-32C.
Bytes damagedZeb(const ZebMaking& making) {
  ScratchTree tree;
  for (const auto& [name, content] : making.files) tree.writeText(std::wstring(name.begin(), name.end()), content);
  CompressionOptions options;
  options.mode = CompressionMode::lightning;
  options.verifyAfterWrite = false;
  options.kdfIterations = kMinArchiveKdfIterations;
  const Password password = making.encrypted ? testing::passwordOf(kZebPassword) : nullptr;
  options.password = password;
  const std::wstring archive = tree.path(L"made.zeb");
  EXPECT_TRUE(createArchive({tree.path(L"docs")}, archive, options, {}).hasValue());
  if (making.recoveryRecord) {
    EXPECT_TRUE(protectArchive(archive, 10, {}).hasValue());
  }
  Result<OpenArchive> opened = openArchive(archive, 0, password);
  EXPECT_TRUE(opened.hasValue());
  if (opened.failed()) return {};
  const ChunkDescriptor& chunk = opened->chunks.at(making.damagedChunk);
  const uint64_t at = chunk.storedOffset + chunk.storedSize / 2;
  opened = Failure{};  // closes the file before it is read whole
  Bytes bytes = tree.read(L"made.zeb");
  bytes[size_t(at)] ^= 0x5A;
  return bytes;
}

std::string randomText(size_t size, uint32_t seed) {
  const Bytes bytes = testing::randomBytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

std::string wordsText(size_t size) {
  std::string text;
  for (uint32_t i = 0; text.size() < size; ++i) text += "word" + std::to_string(i * 7919 % 1000) + ' ';
  return text;
}

TEST(DamagedStreamTest, EveryOperationNamesTheEntryAndSaysTheArchiveIsDamaged) {
  using Operation = std::function<Status(const std::wstring& archive, ArchiveKind kind, const Password& password,
                                         const ScratchTree& tree)>;
  const struct {
    const char* name;
    Operation run;
    bool lists;
  } operations[] = {
      {"list",
       [](const std::wstring& archive, ArchiveKind kind, const Password& password, const ScratchTree&) {
         return listAnyArchive(archive, kind, password).status();
       },
       true},
      {"test",
       [](const std::wstring& archive, ArchiveKind kind, const Password& password, const ScratchTree&) {
         ExtractOptions options;
         options.password = password;
         return testAnyArchive(archive, kind, options, {}).status();
       },
       false},
      {"extract",
       [](const std::wstring& archive, ArchiveKind kind, const Password& password, const ScratchTree& tree) {
         ExtractOptions options;
         options.password = password;
         return extractAnyArchive(archive, kind, tree.path(L"out"), {}, options, {}).status();
       },
       false},
      {"read one entry",
       [](const std::wstring& archive, ArchiveKind kind, const Password& password, const ScratchTree&) {
         return readAnyEntry(archive, kind, L"docs/d.txt", 1 << 20, false, password).status();
       },
       false},
  };
  const std::vector<std::wstring> justD = {L"docs/d.txt"};
  const std::wstring inEntry = L"Archive is damaged in entry ";
  const struct {
    const char* name;
    std::wstring file;
    ArchiveKind kind;
    Bytes bytes;
    bool listDecodes;  // a zip, a 7z and a .zeb are listed from their directories alone
    std::wstring message;  // the reason between its parentheses empty: the decoder's own, whatever it is
    std::vector<std::wstring> namedEntries;
    uint64_t entryCount = 0;
    bool recoveryRecord = false;
    Password password = nullptr;
  } archives[] = {
      {"zip", L"d.zip", ArchiveKind::zip, damagedZip(), false, inEntry + L"(DEFLATE: reserved block type): docs/d.txt",
       justD, 1},
      {"zip, stream short of its size", L"d.zip", ArchiveKind::zip, shortZip(), false,
       inEntry + L"(Decompressed to 2000 bytes, but the entry declares 2001): docs/d.txt", justD, 1},
      {"tar.gz", L"d.tar.gz", ArchiveKind::tarGz, damagedTarGz(), true,
       inEntry + L"(DEFLATE: reserved block type): docs/d.txt", justD, 1},
      {"tar.gz, a member of one entry fails its CRC-32", L"d.tar.gz", ArchiveKind::tarGz, tarGzWithDamagedMember(4, 9),
       true, inEntry + L"(gzip stream failed its CRC-32 check): docs/d.txt", justD, 1},
      {"tar.gz, a member of two entries fails its CRC-32", L"d.tar.gz", ArchiveKind::tarGz,
       tarGzWithDamagedMember(2, 9), true,
       L"Archive is damaged in entries (gzip stream failed its CRC-32 check): docs/c.txt, docs/d.txt",
       {L"docs/c.txt", L"docs/d.txt"}, 2},
      {"tar.gz, damaged where a header should be", L"d.tar.gz", ArchiveKind::tarGz, tarGzDamagedBetweenEntries(), true,
       L"Archive is damaged after entry (DEFLATE: reserved block type): docs/a.txt", {}, 0},
      {"7z", L"d.7z", ArchiveKind::sevenZip, damagedSevenZip(), false,
       inEntry + L"(DEFLATE: reserved block type): docs/d.txt", justD, 1},
      {"7z, LZMA beyond its dictionary", L"d.7z", ArchiveKind::sevenZip, sevenZipBeyondItsDictionary(), false,
       inEntry +
           L"(LZMA: match distance is outside the declared dictionary (rep0=4096 dict=4096 at=4097)): docs/d.txt",
       justD, 1},
      {".zeb, a stored chunk fails its CRC-32C", L"d.zeb", ArchiveKind::zeb,
       damagedZeb({{{"docs/d.txt", randomText(3000, 1)}}}), false,
       inEntry + L"(Chunk 0 failed its CRC32C check): docs/d.txt", justD, 1},
      {".zeb, a compressed chunk fails to decode", L"d.zeb", ArchiveKind::zeb,
       damagedZeb({{{"docs/d.txt", wordsText(200000)}}}), false, inEntry + L"(): docs/d.txt", justD, 1},
      {".zeb, one chunk holds five entries", L"d.zeb", ArchiveKind::zeb,
       damagedZeb({{{"docs/a.txt", randomText(900, 2)},
                    {"docs/b.txt", randomText(900, 3)},
                    {"docs/c.txt", randomText(900, 4)},
                    {"docs/d.txt", randomText(900, 5)},
                    {"docs/e.txt", randomText(900, 6)}}}),
       false,
       L"Archive is damaged in entries (Chunk 0 failed its CRC32C check): docs/a.txt, docs/b.txt, docs/c.txt and 2 "
       L"more",
       {L"docs/a.txt", L"docs/b.txt", L"docs/c.txt"}, 5},
      {".zeb with a recovery record", L"d.zeb", ArchiveKind::zeb,
       damagedZeb({{{"docs/d.txt", randomText(3000, 1)}}, false, true}), false,
       inEntry + L"(Chunk 0 failed its CRC32C check): docs/d.txt", justD, 1, true},
      {".zeb, encrypted, opened with the right password", L"d.zeb", ArchiveKind::zeb,
       damagedZeb({{{"docs/d.txt", wordsText(5000)}}, true}), false,
       inEntry + L"(Chunk 0 failed its authentication check): docs/d.txt", justD, 1, false,
       testing::passwordOf(kZebPassword)},
      {".zeb, encrypted, with a recovery record", L"d.zeb", ArchiveKind::zeb,
       damagedZeb({{{"docs/d.txt", wordsText(5000)}}, true, true}), false,
       inEntry + L"(Chunk 0 failed its authentication check): docs/d.txt", justD, 1, true,
       testing::passwordOf(kZebPassword)},
  };
  for (const auto& archive : archives) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(std::string(archive.name) + ": " + operation.name);
      if (operation.lists && !archive.listDecodes) continue;
      ScratchTree tree;
      tree.writeFile(archive.file, archive.bytes);
      // Judged as the front ends judge every failure: whether a recovery record can restore it.
      const Status status = judgedDamage(
          linkedEngine(), operation.run(tree.path(archive.file), archive.kind, archive.password, tree).failure(),
          tree.path(archive.file), {});
      ASSERT_TRUE(status.failed());
      EXPECT_EQ(status.code(), StatusCode::corrupt_archive) << printable(status.message());
      const size_t anyReason = archive.message.find(L"()");
      if (anyReason == std::wstring::npos) {
        EXPECT_EQ(status.message(), archive.message) << printable(status.message());
      } else {
        EXPECT_TRUE(status.message().starts_with(archive.message.substr(0, anyReason + 1)) &&
                    status.message().ends_with(archive.message.substr(anyReason + 1)))
            << printable(status.message());
        EXPECT_EQ(status.message().find(L"Chunk 0"), std::wstring::npos) << printable(status.message());
      }
      const DamageFacts& damage = status.failure().facts.damage;
      EXPECT_EQ(damage.namedEntries, archive.namedEntries);
      EXPECT_EQ(damage.entryCount, archive.entryCount);
      EXPECT_EQ(damage.recoveryRecord, archive.recoveryRecord);
    }
  }
}

// A solid 7z block decodes as one stream: damage in it loses the entry it lies in and every entry
// after it in that block. All of them are counted and the first named, whichever byte is hit; those
// before the damage are extracted.
TEST(DamagedStreamTest, ADamagedSolidBlockNamesEveryEntryItLoses) {
  ScratchTree tree;
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i)
    tree.writeText(L"s/f" + std::to_wstring(10 + i), randomText(2000, uint32_t(i)) + wordsText(20000 + size_t(i)));
  const std::wstring archive = tree.path(L"solid.7z");
  ASSERT_TRUE(createSevenZip({tree.path(L"s")}, archive, 5, 64 << 20, {}).hasValue());
  const Bytes intact = tree.read(L"solid.7z");
  for (const size_t at : {intact.size() / 5, intact.size() / 3, intact.size() / 2}) {
    SCOPED_TRACE(at);
    Bytes damaged = intact;
    damaged[at] ^= 0x5A;
    tree.writeFile(L"bad.7z", damaged);
    ScratchTree out;
    const Result<ArchiveStats> extracted =
        extractAnyArchive(tree.path(L"bad.7z"), ArchiveKind::sevenZip, out.path(L"o"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(extracted.failed());
    // A checksum that fails while the stream goes on in good order loses that entry alone.
    if (extracted.failure().message.starts_with(L"Checksum mismatch in ")) continue;
    const DamageFacts& damage = extracted.failure().facts.damage;
    ASSERT_FALSE(damage.namedEntries.empty()) << printable(extracted.failure().message);
    int kept = 0;
    while (kept < kFiles && out.exists(L"o/s/f" + std::to_wstring(10 + kept))) ++kept;
    EXPECT_EQ(damage.entryCount, uint64_t(kFiles - kept)) << printable(extracted.failure().message);
    EXPECT_EQ(damage.namedEntries.front(), L"s/f" + std::to_wstring(10 + kept));
    EXPECT_EQ(damage.namedEntries.size(), std::min<size_t>(kNamedDamagedEntries, size_t(kFiles - kept)));
  }
}

}  // namespace
}  // namespace tolzeb
