/*
 * Drives openZip and the listing, testing, extraction and probe commands built on it, using
 * archives from buildZip that are mostly one patched field away from valid. Each test is
 * table-driven: a case builds its bytes, write stores them under a fresh name in a scratch tree,
 * and the test checks either the exact status code and message or the decoded paths, times,
 * attributes and sizes. Helpers here add ZIP64 extra blocks, a ZIP64 end record with its locator,
 * and timestamp and NTFS blocks to the fixture's entries. The last tests call the DOS-time and
 * name-decoding functions directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/core/file_time.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_platform.h"
#include "zip_fixture.h"

namespace tolzeb {
namespace {

using testing::buildZip;
using testing::FixtureEntry;
using testing::FixtureLayout;
using testing::fileEntry;
using testing::printable;
using testing::put16;
using testing::put32;
using testing::ScratchTree;

// A stored, empty entry; the reader counts it as a directory through a trailing slash or, as the
// listing test shows, through external attribute 0x10.
FixtureEntry directoryEntry(std::string name, uint32_t attributes = 0) {
  FixtureEntry entry;
  entry.name = std::move(name);
  entry.externalAttributes = attributes;
  return entry;
}

// Four bytes of stored content, with the given blocks in the central record's extra field only.
FixtureEntry entryWithExtra(std::string name, Bytes extra) {
  FixtureEntry entry = fileEntry(std::move(name), "data");
  entry.centralExtra = std::move(extra);
  return entry;
}

// A ZIP64 extra block: its header, then each value in eight bytes. For example, {4} gives 12 bytes
// with a data length of 8.
Bytes zip64Block(std::initializer_list<uint64_t> values) {
  Bytes block;
  appendU16le(block, kZip64ExtraId);
  appendU16le(block, uint16_t(8 * values.size()));
  for (uint64_t value : values) appendU64le(block, value);
  return block;
}

// Inserts a ZIP64 end record and its locator between the central directory and the end record,
// and escapes the end record's fields so that the ZIP64 values rule.
Bytes withZip64EndRecord(Bytes zip, const FixtureLayout& layout, uint64_t entryCount, uint64_t recordOffsetOverride = 0) {
  const uint64_t recordOffset = layout.endRecordOffset;
  // buildZip puts the end record right after the directory, so the gap between them is the
  // directory's size.
  const uint64_t directorySize = layout.endRecordOffset - layout.directoryOffset;
  Bytes records;
  appendU32le(records, kZip64EndRecordSignature);
  // The record's size counts the bytes after this field: 56 bytes in all, minus its first 12,
  // gives 44.
  appendU64le(records, 44);
  appendU16le(records, 45);
  appendU16le(records, 45);
  appendU32le(records, 0);
  appendU32le(records, 0);
  // Both counts come from the caller, so a case can make them disagree with the records actually
  // present.
  appendU64le(records, entryCount);
  appendU64le(records, entryCount);
  appendU64le(records, directorySize);
  appendU64le(records, layout.directoryOffset);
  appendU32le(records, kZip64LocatorSignature);
  appendU32le(records, 0);
  // A zero override keeps the true offset, which is where the ZIP64 record is about to be
  // inserted.
  appendU64le(records, recordOffsetOverride ? recordOffsetOverride : recordOffset);
  appendU32le(records, 1);
  // Inserted where the old end record began, so the directory's offset and every local offset stay
  // valid.
  zip.insert(zip.begin() + std::ptrdiff_t(layout.endRecordOffset), records.begin(), records.end());
  // The two records add 76 bytes (56 plus a 20-byte locator), so end is the moved end record's
  // start.
  const uint64_t end = layout.endRecordOffset + records.size();
  // Both counts, then the directory's size and offset, become all-ones so that the ZIP64 record's
  // values are the ones read.
  put16(zip, end + 8, 0xFFFF);
  put16(zip, end + 10, 0xFFFF);
  put32(zip, end + 12, 0xFFFFFFFF);
  put32(zip, end + 16, 0xFFFFFFFF);
  return zip;
}

class ZipOpenTest : public ::testing::Test {
 protected:
  // Each image goes to a new name (case0.zip, case1.zip and so on), so the cases within a test
  // never overwrite each other's files.
  std::wstring write(const Bytes& bytes) {
    const std::wstring name = L"case" + decimal(uint64_t(counter_++)) + L".zip";
    tree_.writeFile(name, bytes);
    return tree_.path(name);
  }
  // The limit goes straight to openZip. Tables that do not set one pass 0, and the limit cases
  // pass 2.
  Result<ZipArchive> open(const Bytes& bytes, uint64_t limit = 0) { return openZip(write(bytes), limit); }

  ScratchTree tree_;
  int counter_ = 0;
};

// Every case starts from base, which holds three entries: a stored file, a directory and a
// deflated file.
TEST_F(ZipOpenTest, RefusesEachMalformationWithItsOwnWords) {
  FixtureLayout layout;
  const Bytes base = buildZip({fileEntry("a.txt", "hello"), directoryEntry("dir/"), fileEntry("b.bin", "bbbbbbbb", true)},
                              "", &layout);
  const FixtureLayout baseLayout = layout;  // `layout` is reused by the cases that build their own
  const uint64_t end = layout.endRecordOffset;
  const uint64_t record0 = layout.centralOffsets[0];
  const uint64_t record1 = layout.centralOffsets[1];
  const uint64_t firstLocal = layout.localOffsets[0];
  const uint64_t secondLocal = layout.localOffsets[1];
  const uint64_t record2 = layout.centralOffsets[2];
  // 2^63 in each of two entries sums to exactly 2^64, one past what 64 bits can hold.
  const auto overflowExtra = zip64Block({0x8000000000000000ull});

  struct Case {
    const char* name;
    std::function<Bytes()> make;
    StatusCode code;
    std::wstring message;
    uint64_t limit = 0;
  };
  // Offsets follow buildZip. In the end record, +4 and +6 are disk numbers, +8 and +10 the entry
  // counts, +12 the directory size, +16 its offset and +20 the comment length. In a central
  // record, +20 and +24 are the compressed and uncompressed sizes, +28 the name length and +42 the
  // local offset. The fixed limit lies between two cases: 2,000,001 is refused outright, while
  // 2,000,000 passes and fails only when the walk finds 3 records. 0x10000001 is one byte past 256
  // MiB.
  const Case cases[] = {
      {"21 bytes", [] { return Bytes(21, 0); }, StatusCode::corrupt_archive, L"File is too small to be a .zip archive"},
      {"no end record", [] { return Bytes(64, 0); }, StatusCode::corrupt_archive,
       L"No ZIP end-of-central-directory record; the file is not a .zip or is truncated"},
      {"comment length past the end",
       [&] { Bytes z = base; put16(z, end + 20, 1); return z; }, StatusCode::corrupt_archive,
       L"No ZIP end-of-central-directory record; the file is not a .zip or is truncated"},
      {"a byte after the end record",
       [&] { Bytes z = base; z.push_back(0); return z; }, StatusCode::corrupt_archive,
       L"No ZIP end-of-central-directory record; the file is not a .zip or is truncated"},
      {"ZIP64 locator points past the file",
       [&] { return withZip64EndRecord(base, baseLayout, 3, 1u << 30); }, StatusCode::corrupt_archive,
       L"ZIP64 record lies outside the file"},
      {"ZIP64 locator points at a local header",
       [&] { return withZip64EndRecord(base, baseLayout, 3, secondLocal); }, StatusCode::corrupt_archive,
       L"ZIP64 record is missing or damaged"},
      {"second disk", [&] { Bytes z = base; put16(z, end + 4, 1); return z; }, StatusCode::unsupported_version,
       L"This archive is split across several disks, which TOLZEB cannot read"},
      {"directory on another disk", [&] { Bytes z = base; put16(z, end + 6, 2); return z; },
       StatusCode::unsupported_version, L"This archive is split across several disks, which TOLZEB cannot read"},
      {"more entries than the caller's limit", [&] { return base; }, StatusCode::resource_limit,
       L"Archive declares 3 entries, more than this build will read", 2},
      {"ZIP64 count above the fixed limit", [&] { return withZip64EndRecord(base, baseLayout, 2000001); },
       StatusCode::resource_limit, L"Archive declares 2000001 entries, more than this build will read"},
      {"ZIP64 count of two million over a tiny directory", [&] { return withZip64EndRecord(base, baseLayout, 2000000); },
       StatusCode::corrupt_archive, L"ZIP central directory holds 3 entries where its end record counts 2000000"},
      {"directory above 256 MiB", [&] { Bytes z = base; put32(z, end + 12, 0x10000001); return z; },
       StatusCode::resource_limit, L"ZIP central directory is implausibly large"},
      {"directory past the end", [&] { Bytes z = base; put32(z, end + 16, uint32_t(end)); return z; },
       StatusCode::corrupt_archive, L"ZIP central directory lies outside the file"},
      {"more entries than records", [&] { Bytes z = base; put16(z, end + 10, 4); return z; },
       StatusCode::corrupt_archive, L"ZIP central directory holds 3 entries where its end record counts 4"},
      {"0xFFFF entries without a locator walk that many records",
       [&] { Bytes z = base; put16(z, end + 10, 0xFFFF); return z; }, StatusCode::corrupt_archive,
       L"ZIP central directory holds 3 entries where its end record counts 65535"},
      {"more records than the caller's limit past a count within it",
       [&] { Bytes z = base; put16(z, end + 10, 1); return z; }, StatusCode::resource_limit,
       L"ZIP central directory holds more than 2 entries, the most this build will read", 2},
      {"a damaged record past the count",
       [&] { Bytes z = base; put16(z, end + 10, 1); put32(z, record2, 0x02014b51); return z; },
       StatusCode::corrupt_archive, L"ZIP central directory record 2 has the wrong signature"},
      {"record signature", [&] { Bytes z = base; put32(z, record1, 0x02014b51); return z; },
       StatusCode::corrupt_archive, L"ZIP central directory record 1 has the wrong signature"},
      {"name past the directory", [&] { Bytes z = base; put16(z, record2 + 28, 200); return z; },
       StatusCode::corrupt_archive, L"ZIP record 2 declares more data than the directory holds"},
      {"escaped size without ZIP64 extra", [&] { Bytes z = base; put32(z, record1 + 20, 0xFFFFFFFF); return z; },
       StatusCode::corrupt_archive, L"ZIP entry needs a ZIP64 extra field but does not have one"},
      {"escaped offset with only another extra block",
       [&] {
         // A single five-byte block that is not ZIP64, so an escaped field finds no ZIP64 block to
         // read.
         Bytes z = buildZip({entryWithExtra("x", {0x55, 0x54, 0x01, 0x00, 0x00})}, "", &layout);
         // Escaping the local offset at +42 calls for a ZIP64 value that this record cannot
         // supply.
         put32(z, layout.centralOffsets[0] + 42, 0xFFFFFFFF);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP entry needs a ZIP64 extra field but does not have one"},
      {"ZIP64 block lacks a needed value",
       [&] {
         // The block supplies a single value, while two fields are escaped below.
         Bytes z = buildZip({entryWithExtra("x", zip64Block({4}))}, "", &layout);
         // With both sizes escaped, the ZIP64 block must hold the uncompressed then the compressed
         // size, 16 bytes against its 8.
         put32(z, layout.centralOffsets[0] + 20, 0xFFFFFFFF);
         put32(z, layout.centralOffsets[0] + 24, 0xFFFFFFFF);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP64 extra field is too short"},
      {"extra block longer than the field",
       [] { return buildZip({entryWithExtra("x", {0x99, 0x99, 0x10, 0x00, 0x00, 0x00})}); },
       StatusCode::corrupt_archive, L"ZIP extra field runs past the record"},
      {"name of 32769 bytes", [] { return buildZip({fileEntry(std::string(32769, 'n'), "")}); },
       StatusCode::corrupt_archive, L"ZIP entry name is implausibly long"},
      {"flagged UTF-8 that is not", [] { return buildZip({fileEntry("caf\xE9", "")}); }, StatusCode::corrupt_archive,
       L"ZIP entry name claims UTF-8 but is not valid UTF-8"},
      {"name of a single slash", [] { return buildZip({fileEntry("/", "")}); }, StatusCode::path_unsafe,
       L"ZIP record 0 has an empty name"},
      {"same path with and without a slash", [] { return buildZip({directoryEntry("d/"), fileEntry("d", "")}); },
       StatusCode::corrupt_archive, L"ZIP lists the same path twice: d"},
      {"sizes whose sum overflows",
       [&] {
         // Each entry carries the 2^63 block, and escaping each uncompressed size at +24 makes the
         // reader take 2^63 from it.
         Bytes z = buildZip({entryWithExtra("x", overflowExtra), entryWithExtra("y", overflowExtra)}, "", &layout);
         for (uint64_t record : layout.centralOffsets) put32(z, record + 24, 0xFFFFFFFF);
         return z;
       },
       StatusCode::resource_limit, L"ZIP total uncompressed size overflows 64 bits"},
      {"two records share one local entry",
       [&] { Bytes z = base; put32(z, record2 + 42, uint32_t(firstLocal)); return z; },
       StatusCode::corrupt_archive, L"ZIP entries overlap: b.bin"},
      {"data reaching into the next entry",
       [&] { Bytes z = base; put32(z, record0 + 20, 11); put32(z, record0 + 24, 11);
             // a.txt's local entry starts at 0 with a 30-byte header and a 5-byte name, so 11 data
             // bytes run from 35 to 46, past dir/'s header at 40. The message names that entry by
             // its normalised path.
             return z; },
       StatusCode::corrupt_archive, L"ZIP entries overlap: dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its bytes afresh, so no patch leaks into the next case.
    auto result = open(c.make(), c.limit);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, c.code);
    EXPECT_EQ(result.failure().message, c.message);
  }
}

TEST_F(ZipOpenTest, UnsafeNamesAreRefusedWithTheReason) {
  // A backslash separates as '/' does, so it climbs as well.
  FixtureEntry backslashes = fileEntry("a\\..\\..\\evil", "");
  backslashes.flags = 0;
  const std::vector<std::pair<FixtureEntry, std::wstring>> cases = {
      {fileEntry("../evil", ""), L"../evil"},
      {fileEntry("a/../../evil", ""), L"a/../../evil"},
      {backslashes, L"a\\..\\..\\evil"},
  };
  for (const auto& [entry, shown] : cases) {
    SCOPED_TRACE(printable(shown));
    auto result = open(buildZip({entry}));
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, StatusCode::path_unsafe);
    // Only the start and the closing parenthesis are pinned, which leaves the reason's wording
    // free.
    const std::wstring prefix = L"ZIP entry has an unsafe path: " + shown + L" (";
    EXPECT_EQ(result.failure().message.rfind(prefix, 0), 0u) << printable(result.failure().message);
    EXPECT_EQ(result.failure().message.back(), L')');
  }
}

TEST_F(ZipOpenTest, NamesBecomeNormalisedPaths) {
  FixtureEntry legacy = fileEntry("r\x82sum\x82.txt", "");  // code page 437: "résumé.txt"
  legacy.flags = 0;
  // Nine entries go in and eight come out, because "./" names nothing and is dropped. Backslashes
  // become slashes, a leading "./" or "/" goes, and a 32,768-byte name is kept, one byte under the
  // 32,769 that the malformation test refuses.
  auto result = open(buildZip({directoryEntry("with-slash/"), directoryEntry("with-attribute", 0x10),
                               fileEntry("a\\b.txt", "x"), fileEntry("./", ""), fileEntry("./c.txt", "cc"),
                               fileEntry("caf\xC3\xA9.txt", "utf"), legacy, fileEntry("/abs/olute", ""), fileEntry(std::string(32768, 'n'), "")}));
  ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
  struct Expected {
    std::wstring path;
    bool isDirectory;
  };
  const std::vector<Expected> expected = {
      {L"with-slash", true},       {L"with-attribute", true},         {L"a/b.txt", false},
      {L"c.txt", false},           {L"caf\u00E9.txt", false},         {L"r\u00E9sum\u00E9.txt", false}, {L"abs/olute", false},
      {std::wstring(32768, L'n'), false},
  };
  ASSERT_EQ(result->entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result->entries[i].path, expected[i].path) << i;
    EXPECT_EQ(result->entries[i].isDirectory, expected[i].isDirectory) << i;
  }
  // Directories count nothing, so "x", "cc" and "utf" give 6.
  EXPECT_EQ(result->totalUncompressed, 1u + 2u + 3u);
}

// Names stored without the UTF-8 flag: Unix and macOS writers store UTF-8 bytes anyway, and some
// writers add a UTF-8 copy of the name tied to the stored bytes by their CRC-32.
TEST_F(ZipOpenTest, UnflaggedNamesFromUnixWritersAndUnicodePathBlocks) {
  const std::string stored = "stored.txt";
  // An extra block of id 0x7075 holds a version byte, the CRC-32 of the stored name, then the
  // UTF-8 name; its length is 5 plus the name.
  const auto unicodeBlock = [&](uint8_t version, uint32_t crc, const std::string& utf8) {
    Bytes block;
    appendU16le(block, 0x7075);
    appendU16le(block, uint16_t(5 + utf8.size()));
    block.push_back(version);
    appendU32le(block, crc);
    block.insert(block.end(), utf8.begin(), utf8.end());
    return block;
  };
  const uint32_t storedCrc = crc32(0, stored.data(), stored.size());
  // A nine-byte block ahead of the Unicode one, so the search must walk past a block of another
  // kind.
  Bytes timeThenUnicode = {0x55, 0x54, 0x05, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};
  const Bytes unicode = unicodeBlock(1, storedCrc, "caf\xC3\xA9.txt");
  timeThenUnicode.insert(timeThenUnicode.end(), unicode.begin(), unicode.end());
  struct Case {
    const char* label;
    std::string name;
    uint16_t flags;
    uint16_t madeBy;
    Bytes extra;
    std::wstring expected;
  };
  // The high byte of madeBy is the writer's system: 0x03 for Unix and 0x13 for macOS, per the
  // labels, and 0 for MS-DOS. Unflagged bytes from Unix or macOS decode as UTF-8 when they are
  // valid, otherwise as code page 437, while the MS-DOS writer's bytes are read as code page 437.
  // The 0x7075 copy wins here only with version 1, a matching CRC and valid UTF-8, and a flagged
  // name keeps its own bytes.
  const std::vector<Case> cases = {
      {"Unix writer, UTF-8 bytes", "caf\xC3\xA9.txt", 0, 0x031E, {}, L"caf\u00E9.txt"},
      {"macOS writer, UTF-8 bytes", "caf\xC3\xA9.txt", 0, 0x1314, {}, L"caf\u00E9.txt"},
      {"MS-DOS writer: code page 437", "caf\xC3\xA9.txt", 0, 20, {}, L"caf\u251C\u2310.txt"},
      {"Unix writer, bytes that are not UTF-8", "r\x82sum\x82.txt", 0, 0x031E, {}, L"r\u00E9sum\u00E9.txt"},
      {"UTF-8 copy of the name", stored, 0, 20, unicode, L"caf\u00E9.txt"},
      {"UTF-8 copy after another block", stored, 0, 20, timeThenUnicode, L"caf\u00E9.txt"},
      {"UTF-8 copy of a name since changed", stored, 0, 20, unicodeBlock(1, storedCrc ^ 1, "caf\xC3\xA9.txt"),
       L"stored.txt"},
      {"UTF-8 copy of an unknown version", stored, 0, 20, unicodeBlock(2, storedCrc, "caf\xC3\xA9.txt"), L"stored.txt"},
      {"UTF-8 copy that is not UTF-8", stored, 0, 20, unicodeBlock(1, storedCrc, "caf\xE9.txt"), L"stored.txt"},
      {"flagged name: its own bytes", stored, kZipFlagUtf8Name, 20, unicode, L"stored.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FixtureEntry entry = entryWithExtra(c.name, c.extra);
    entry.flags = c.flags;
    entry.madeBy = c.madeBy;
    auto result = open(buildZip({entry}));
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    ASSERT_EQ(result->entries.size(), 1u);
    EXPECT_EQ(result->entries[0].path, c.expected) << printable(result->entries[0].path);
  }
}

TEST_F(ZipOpenTest, EndRecordSearchAndZip64Records) {
  FixtureLayout layout;
  const std::vector<FixtureEntry> entries = {fileEntry("a.txt", "hello"), fileEntry("b.txt", "world!", true)};
  struct Case {
    const char* name;
    Bytes zip;
  };
  const Bytes plain = buildZip(entries, "", &layout);
  // A backward search from the end meets the signature inside the comment first, and must still
  // settle on the real end record before it.
  const Case cases[] = {
      {"plain", plain},
      {"comment holding the end signature", buildZip(entries, std::string("xPK\x05\x06", 5) + std::string(40, 'c'))},
      {"ZIP64 end record and locator", withZip64EndRecord(plain, layout, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = open(c.zip);
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    ASSERT_EQ(result->entries.size(), 2u);
    EXPECT_EQ(result->entries[1].path, L"b.txt");
    EXPECT_EQ(result->entries[1].method, kZipMethodDeflate);
    // fileLength is the whole image, so the ZIP64 case counts its extra 76 bytes; the content's 5
    // + 6 bytes give 11.
    EXPECT_EQ(result->fileLength, c.zip.size());
    EXPECT_EQ(result->totalUncompressed, 11u);
  }

  // A ZIP64 extra supplies exactly the escaped values, in their fixed order.
  Bytes wide = buildZip({entryWithExtra("x", zip64Block({0x123456789ull, 0x0ull + 4}))}, "", &layout);
  // Escape the uncompressed size (+24) and the local offset (+42) but not the compressed size. The
  // block's two values then fill those two fields in order, and the compressed size stays the
  // record's 4.
  put32(wide, layout.centralOffsets[0] + 24, 0xFFFFFFFF);
  put32(wide, layout.centralOffsets[0] + 42, 0xFFFFFFFF);
  auto opened = open(wide);
  ASSERT_TRUE(opened.hasValue()) << printable(opened.failure().message);
  EXPECT_EQ(opened->entries[0].uncompressedSize, 0x123456789ull);
  EXPECT_EQ(opened->entries[0].localHeaderOffset, 4u);
  EXPECT_EQ(opened->entries[0].compressedSize, 4u);
}

// The directory is read as far as its size says: an end record that counts fewer entries (a writer
// that stores the count modulo 65,536 without a ZIP64 record) hides none of them from any
// command, and a digital signature record may end it.
TEST_F(ZipOpenTest, EveryCommandReadsTheWholeDirectoryWhateverTheCount) {
  std::vector<FixtureEntry> many;
  for (int i = 0; i < 65536 + 3; ++i) many.push_back(fileEntry("f" + std::to_string(i), ""));
  FixtureLayout layout;
  const Bytes three = buildZip({fileEntry("a", "1"), fileEntry("b", "22", true), fileEntry("c", "333")}, "", &layout);
  const uint64_t end = layout.endRecordOffset;
  // Sets both 16-bit counts, this disk's and the total, to the same value.
  const auto withCount = [](Bytes zip, uint64_t endRecord, uint16_t count) {
    put16(zip, endRecord + 8, count);
    put16(zip, endRecord + 10, count);
    return zip;
  };
  const auto withSignatureRecord = [&] {
    // An empty digital signature record at the directory's end, inside its size.
    Bytes z = three;
    // A six-byte signature record with a zero data length, inserted before the end record so that
    // it ends the directory.
    z.insert(z.begin() + std::ptrdiff_t(end), {0x50, 0x4b, 0x05, 0x05, 0x00, 0x00});
    // The end record has moved 6 bytes, so its size field now sits at end + 18; the size grows to
    // cover the new record.
    put32(z, end + 6 + 12, uint32_t(end + 6 - layout.directoryOffset));
    return z;
  };
  FixtureLayout manyLayout;
  // 65,539 entries; a count of 3 is what that number comes to modulo 65,536.
  const Bytes manyZip = buildZip(many, "", &manyLayout);
  struct Case {
    const char* name;
    Bytes zip;
    uint64_t entries;
  };
  const Case cases[] = {
      {"count right", three, 3},
      {"count one of three", withCount(three, end, 1), 3},
      {"count zero of three", withCount(three, end, 0), 3},
      {"count modulo 65,536", withCount(manyZip, manyLayout.endRecordOffset, 3), 65536 + 3},
      {"a signature record after the records", withSignatureRecord(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = write(c.zip);
    const Result<ArchiveListing> listing = listZip(path);
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    EXPECT_EQ(listing->entries.size(), c.entries);
    const Result<ArchiveStats> tested = testZip(path, {});
    ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
    EXPECT_EQ(tested->files, c.entries);
    if (c.entries > 3) continue;  // extracting 65,539 files adds nothing the listing has not shown
    const std::wstring out = L"out-" + decimal(uint64_t(counter_++));
    const Result<ArchiveStats> extracted = extractZip(path, tree_.path(out), {}, ExtractOptions{}, {});
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    // Every case reaching here is one of the three-entry archives, whatever count its end record
    // claims.
    EXPECT_EQ(extracted->files, 3u);
    EXPECT_EQ(tree_.readText(out + L"/c"), "333");
  }
}

TEST_F(ZipOpenTest, EmptyArchiveProbesListsAndTests) {
  const Bytes empty = buildZip({});
  // An archive with no entries is the 22-byte end record alone.
  ASSERT_EQ(empty.size(), 22u);
  const std::wstring path = write(empty);
  auto listing = listZip(path);
  ASSERT_TRUE(listing.hasValue());
  EXPECT_TRUE(listing->entries.empty());
  EXPECT_EQ(listing->archiveBytes, 22u);
  auto stats = testZip(path, {});
  ASSERT_TRUE(stats.hasValue());
  EXPECT_EQ(stats->entries, 0u);

  struct Case {
    const char* name;
    Bytes bytes;
    bool expected;
  };
  // A lone end record and an archive opening with a local header both probe as .zip; three bytes
  // and another format's data do not.
  const Case cases[] = {
      {"empty archive", empty, true},
      {"local header first", buildZip({fileEntry("a", "1")}), true},
      {"three bytes", Bytes{'P', 'K', 3}, false},
      {"other data", Bytes{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto probed = probeZip(write(c.bytes));
    ASSERT_TRUE(probed.hasValue());
    EXPECT_EQ(probed.value(), c.expected);
  }
  // A missing file comes back as a failure, not as a false result.
  auto missing = probeZip(tree_.path(L"absent.zip"));
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.failure().code, StatusCode::not_found);
}

TEST_F(ZipOpenTest, ListingShowsSizesAndTimes) {
  FixtureEntry badDate = fileEntry("bad-date.txt", "abc");
  badDate.dosDate = 0x5A00;  // day 0
  auto listing = listZip(write(buildZip({fileEntry("good.txt", "12345", true), badDate, directoryEntry("d/")})));
  ASSERT_TRUE(listing.hasValue());
  ASSERT_EQ(listing->entries.size(), 3u);
  // 5 + 3 bytes; the directory adds none.
  EXPECT_EQ(listing->totalBytes, 8u);
  EXPECT_EQ(listing->entries[0].size, 5u);
  EXPECT_NE(listing->entries[0].modified, 0u);
  // The impossible date gives 0 rather than a guessed time.
  EXPECT_EQ(listing->entries[1].modified, 0u);
  EXPECT_TRUE(listing->entries[2].isDirectory);
  EXPECT_EQ(listing->entries[2].size, 0u);
  // The local-time conversion is its own inverse, whatever the machine's time zone.
  const auto back = utcToLocalDosTime(listing->entries[0].modified);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->date, 0x5A21);
  EXPECT_EQ(back->time, 0x6000);
}

// A block of size bytes: a flag byte, then 32-bit Unix seconds. Resizing to 4 + size cuts the
// seconds when size is under 5; for example, a size of 3 keeps only two of their four bytes.
Bytes extendedTimestamp(uint8_t flags, uint32_t seconds, uint16_t size = 5) {
  Bytes block;
  appendU16le(block, kZipExtendedTimestampExtraId);
  appendU16le(block, size);
  block.push_back(flags);
  appendU32le(block, seconds);
  block.resize(4 + size);
  return block;
}

// An NTFS block of the given tagged attributes, each a tag and its bytes.
Bytes ntfsBlock(const std::vector<std::pair<uint16_t, Bytes>>& tags) {
  // Four zero bytes lead the data, ahead of the tags.
  Bytes data(4, 0);
  for (const auto& [tag, bytes] : tags) {
    appendU16le(data, tag);
    appendU16le(data, uint16_t(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  Bytes block;
  appendU16le(block, kZipNtfsExtraId);
  appendU16le(block, uint16_t(data.size()));
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

// The same time three times over, 24 bytes, as tag 1's data.
Bytes ntfsTimes(uint64_t modified) {
  Bytes times;
  for (int i = 0; i < 3; ++i) appendU64le(times, modified);
  return times;
}

Bytes joined(std::initializer_list<Bytes> blocks) {
  Bytes all;
  for (const Bytes& block : blocks) all.insert(all.end(), block.begin(), block.end());
  return all;
}

// The finest time an entry's extra field holds is its time; a block that is short or malformed is
// passed over for the next finest, down to the DOS fields, and the archive still opens.
TEST_F(ZipOpenTest, TheFinestTimeTheExtraFieldHoldsIsTheEntrysTime) {
  constexpr uint64_t kNtfsTime = 125911584001234567;  // 2000-01-01 00:00:00.1234567
  // Converts Unix seconds to ticks: shifted by kUnixEpochSeconds, then scaled by kTicksPerSecond.
  const auto seconds = [](int64_t unixSeconds) {
    return uint64_t((unixSeconds + int64_t(kUnixEpochSeconds)) * int64_t(kTicksPerSecond));
  };
  // Year 0, month 1, day 1, which is 1980-01-01.
  constexpr uint16_t kDos1980 = 0x0021;
  // 60 << 9 | 6 << 5 | 1 = 30913 (0x78C1), which is 2040-06-01.
  constexpr uint16_t kDos2040 = (2040 - 1980) << 9 | 6 << 5 | 1;
  struct Case {
    const char* name;
    Bytes extra;
    uint16_t dosDate;
    uint64_t expected;  // 0: the DOS fields' time
  };
  // 32-bit seconds alone cannot tell 2,222,164,801 (past 2^31) from a negative time, so the DOS
  // year decides: 2040 reads it as unsigned, and 1980 reads uint32(-315619200) as negative. NTFS
  // wins even when it comes second. A cut-short NTFS tag falls back to the timestamp block, while
  // flag 0x02 without bit 0, a 3-byte block or a top-bit NTFS time leaves the DOS fields.
  const std::vector<Case> cases = {
      {"no extra field", {}, 0x5A21, 0},
      {"extended timestamp", extendedTimestamp(0x01, 946684799), 0x5A21, seconds(946684799)},
      {"extended timestamp of 1970", extendedTimestamp(0x03, 0), kDos1980, seconds(0)},
      {"past 2038, as the DOS date says", extendedTimestamp(0x01, 2222164801u), kDos2040, seconds(2222164801)},
      {"before 1970, as the DOS date says", extendedTimestamp(0x01, uint32_t(-315619200)), kDos1980,
       seconds(-315619200)},
      {"extended timestamp without a modification time", extendedTimestamp(0x02, 946684799), 0x5A21, 0},
      {"extended timestamp cut short", extendedTimestamp(0x01, 946684799, 3), 0x5A21, 0},
      {"NTFS times", ntfsBlock({{1, ntfsTimes(kNtfsTime)}}), 0x5A21, kNtfsTime},
      {"NTFS before the extended timestamp",
       joined({extendedTimestamp(0x01, 946684799), ntfsBlock({{1, ntfsTimes(kNtfsTime)}})}), 0x5A21, kNtfsTime},
      {"NTFS times after another tag", ntfsBlock({{2, Bytes(6, 7)}, {1, ntfsTimes(kNtfsTime)}}), 0x5A21, kNtfsTime},
      {"NTFS tag cut short", joined({extendedTimestamp(0x01, 946684799), ntfsBlock({{1, Bytes(10, 1)}})}), 0x5A21,
       seconds(946684799)},
      {"NTFS time with its top bit set", ntfsBlock({{1, ntfsTimes(0x8000000000000001)}}), 0x5A21, 0},
      {"NTFS tag longer than its block",
       [] {
         Bytes block = ntfsBlock({{1, ntfsTimes(kNtfsTime)}});
         // Byte 10 is the first tag's size, after the id, the block size, four zero bytes and the
         // tag; 200 runs past the block.
         put16(block, 10, 200);
         return block;
       }(),
       0x5A21, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureEntry entry = entryWithExtra("a.txt", c.extra);
    entry.dosDate = c.dosDate;
    const Result<ArchiveListing> listing = listZip(write(buildZip({entry})));
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    // A zero expectation stands for the DOS fields' own conversion.
    const uint64_t expected = c.expected != 0 ? c.expected : dosTimeToFileTime(c.dosDate, entry.dosTime);
    EXPECT_EQ(listing->entries.at(0).modified, expected);
  }
}

// The attributes an entry gives a file: the DOS bits from writers whose systems keep them there,
// read-only from a Unix writer's mode as well; nothing from a system that keeps its own kind.
TEST_F(ZipOpenTest, AttributesComeFromTheWritersSystem) {
  struct Case {
    const char* name;
    uint16_t madeBy;
    uint32_t external;
    uint32_t expected;
  };
  // A Unix writer's mode sits in the high 16 bits. 0444 and 0400 lack the owner's write bit and
  // give read-only, and the low DOS read-only bit gives it even with 0644. The MS-DOS and NTFS
  // writers' bits pass through whole, while the Amiga writer's give nothing.
  const Case cases[] = {
      {"MS-DOS, read-only hidden system archive", 0x0014, 0x27, 0x27},
      {"MS-DOS, not content indexed", 0x0014, 0x2020, 0x2020},
      {"Windows NTFS, hidden", 0x0A3F, 0x22, 0x22},
      {"Unix, 0444", 0x031E, 0100444u << 16, kAttributeReadOnly},
      {"Unix, 0644", 0x031E, 0100644u << 16, 0},
      {"Unix, 0644 with the DOS read-only bit", 0x031E, 0100644u << 16 | 1, kAttributeReadOnly},
      {"Unix, no mode", 0x0314, 0, 0},
      {"macOS, 0400", 0x1314, 0100400u << 16, kAttributeReadOnly},
      {"Amiga, bits of its own", 0x0114, 0x0F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureEntry entry = fileEntry("a.txt", "data");
    entry.madeBy = c.madeBy;
    entry.externalAttributes = c.external;
    const Result<ArchiveListing> listing = listZip(write(buildZip({entry})));
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    EXPECT_EQ(listing->entries.at(0).attributes, c.expected);
  }
}

TEST(ZipTimeTest, ImpossibleDosFieldsGiveNoTime) {
  struct Case {
    const char* name;
    uint16_t date;
    uint16_t time;
    bool valid;
  };
  // A date packs (year - 1980) << 9, month << 5 and day, so 0x5A5D is 2025, month 2, day 29. A
  // time packs hour << 11, minute << 5 and seconds / 2, so 30 stands for second 60.
  const Case cases[] = {
      {"2025-01-01 12:00", 0x5A21, 0x6000, true},   {"2024-02-29", 0x5859, 0, true},
      {"2025-02-29", 0x5A5D, 0, false},             {"month 0", 0x5A01, 0, false},
      {"month 13", 0x5BA1, 0, false},               {"day 0", 0x5A20, 0, false},
      {"hour 24", 0x5A21, 24 << 11, false},         {"minute 60", 0x5A21, 60 << 5, false},
      {"second 60", 0x5A21, 30, false},             {"1980-01-01 00:00", 0x0021, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dosTimeToFileTime(c.date, c.time) != 0, c.valid);
  }
}

TEST(ZipTimeTest, TimesOutsideTheDosYearsGiveNoFields) {
  // Mid-year, so that no time zone moves a time across a year's end.
  const auto midYear = [](int year) {
    // Approximates 365.25 days a year through 36525 / 100, then adds 182 days to reach mid-year.
    const int64_t days = int64_t(year - 1970) * 36525 / 100 + 182;
    return uint64_t(days * 86400 + int64_t(kUnixEpochSeconds)) * kTicksPerSecond;
  };
  struct Case {
    int year;
    bool fits;
  };
  // DOS years run from 1980 to 2107 (1980 + 127), so 1975 and anything from 2108 on give no
  // fields.
  const Case cases[] = {{1975, false}, {1980, true}, {2050, true}, {2107, true}, {2108, false}, {2150, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    const std::optional<DosDateTime> dos = utcToLocalDosTime(midYear(c.year));
    ASSERT_EQ(dos.has_value(), c.fits);
    if (dos) {
      // The year comes back from the top seven bits of the date.
      EXPECT_EQ(1980 + (dos->date >> 9), c.year);
    }
  }
}

TEST(ZipNameTest, CodePage437MapsEveryByte) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  auto decoded = decodeZipName(all.data(), all.size(), false);
  ASSERT_TRUE(decoded.hasValue());
  // Each byte becomes exactly one wide unit, so 256 bytes in give 256 units out.
  ASSERT_EQ(decoded->size(), 256u);
  // The lower half maps unchanged to the same code points.
  for (int i = 0; i < 0x80; ++i) EXPECT_EQ((*decoded)[size_t(i)], wchar_t(i)) << i;
  // Spot checks across the upper half: letters, symbols, box drawing, Greek, the last byte.
  const std::vector<std::pair<int, wchar_t>> upper = {
      {0x80, 0x00C7}, {0x81, 0x00FC}, {0x9B, 0x00A2}, {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA9, 0x2310},
      {0xB0, 0x2591}, {0xC5, 0x253C}, {0xDB, 0x2588}, {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
      {0xEC, 0x221E}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& [byte, unit] : upper) EXPECT_EQ((*decoded)[size_t(byte)], unit) << byte;
}

}  // namespace
}  // namespace tolzeb
