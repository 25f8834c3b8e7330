/*
 * Tests reading ZIP archives: listing, checking, reading one entry, and extracting to disk. Each
 * case builds an archive in memory with the fixture's buildZip, often patches header fields at the
 * offsets the fixture's FixtureLayout records, and then writes it to a scratch file through
 * ZipReadTest::write. The tests then check the returned status codes and exact messages, the
 * Progress reports, what appears on disk, and, through AllocationWatch, the largest single
 * allocation made while large entries are decoded.
 */
#include <gtest/gtest.h>

#include <functional>

#include "formats/zip/zip.h"
#include "support/allocation_watch.h"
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

// 77 bytes long, the "Decompressed to 77 bytes" figure one case expects; every size-derived
// expectation below follows from this length.
const std::string kFoxText = "The quick brown fox jumps over the lazy dog. The quick brown fox jumps again.";

// Owns one scratch directory for a test, and names each archive written into it so that cases
// within a test never overwrite one another.
class ZipReadTest : public ::testing::Test {
 protected:
  // Writes the bytes under a fresh name such as case0.zip, then case1.zip, and returns the full
  // path that the readers take.
  std::wstring write(const Bytes& bytes) {
    const std::wstring name = L"case" + decimal(uint64_t(counter_++)) + L".zip";
    tree_.writeFile(name, bytes);
    return tree_.path(name);
  }

  ScratchTree tree_;
  // Only ever incremented, so the names stay unique for the life of the fixture.
  int counter_ = 0;
};

TEST_F(ZipReadTest, EntryDataFailuresNameTheEntry) {
  FixtureLayout layout;
  // buildZip fills layout as it builds, so central() and local() must only be called after
  // single() inside the same case, and they describe the archive just built.
  const auto single = [&](FixtureEntry entry) { return buildZip({std::move(entry)}, "", &layout); };
  const auto central = [&] { return layout.centralOffsets[0]; };
  const auto local = [&] { return layout.localOffsets[0]; };
  FixtureEntry encrypted = fileEntry("e.txt", kFoxText);
  // Sets the ZIP general-purpose bit that marks an entry as encrypted; the next entry sets the
  // strong-encryption bit instead, and both must give the same message.
  encrypted.flags |= 0x0001;
  FixtureEntry strong = fileEntry("e.txt", kFoxText);
  strong.flags |= 0x0040;

  struct Case {
    const char* name;
    std::function<Bytes()> make;
    StatusCode code;
    // A message ending in ": " is compared as a prefix; any other message must match exactly.
    std::wstring message;  // a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"encrypted", [&] { return single(encrypted); }, StatusCode::unsupported_version,
       L"Entry is encrypted, which TOLZEB cannot read: e.txt"},
      {"strong encryption", [&] { return single(strong); }, StatusCode::unsupported_version,
       L"Entry is encrypted, which TOLZEB cannot read: e.txt"},
      {"method 12",
       [&] {
         Bytes z = single(fileEntry("m.txt", kFoxText));
         // Offset 10 of a central directory header is the compression method.
         put16(z, central() + 10, 12);
         return z;
       },
       StatusCode::unsupported_version,
       L"Entry uses compression method 12, which TOLZEB cannot read (only store and deflate): m.txt"},
      {"local header past the end",
       [&] {
         Bytes z = single(fileEntry("l.txt", kFoxText));
         // Offset 42 of the central header is the local header offset; pointing it 10 bytes before
         // the end leaves no room for a 30-byte local header.
         put32(z, central() + 42, uint32_t(z.size() - 10));
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP local header lies outside the file: l.txt"},
      {"local signature",
       [&] {
         Bytes z = single(fileEntry("l.txt", kFoxText));
         // Overwrites the four bytes at the start of the local header, where its signature sits.
         put32(z, local(), 0x04034b51);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP local header is missing or damaged: l.txt"},
      {"local method differs",
       [&] {
         Bytes z = single(fileEntry("l.txt", kFoxText, true));
         // Offset 8 of the local header is its method; writing 0 (store) contradicts the deflate
         // method in the directory.
         put16(z, local() + 8, 0);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP local header disagrees with the directory about the compression method: l.txt"},
      {"payload past the end",
       [&] {
         Bytes z = single(fileEntry("p.txt", kFoxText));
         // Offsets 20 and 24 of the central header hold the compressed and uncompressed sizes;
         // both are set far beyond the file's length.
         put32(z, central() + 20, 0x7FFFFFFF);
         put32(z, central() + 24, 0x7FFFFFFF);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP entry payload lies outside the file: p.txt"},
      // Entries are decoded as streams, so a large declared size is no reason to refuse one; this
      // one holds far less than it declares.
      {"declaring more than it holds",
       [&] {
         Bytes z = single(fileEntry("big.txt", kFoxText, true));
         // 0x20000001 is 536870913, the declared size quoted in the expected message, against the
         // 77 bytes the stream actually yields.
         put32(z, central() + 24, 0x20000001);
         return z;
       },
       StatusCode::corrupt_archive,
       L"Archive is damaged in entry (Decompressed to 77 bytes, but the entry declares 536870913): big.txt"},
      {"stored sizes differ",
       [&] {
         Bytes z = single(fileEntry("s.txt", kFoxText));
         // For a stored entry the two sizes must agree; the uncompressed size is made one smaller,
         // 76 against 77.
         put32(z, central() + 24, uint32_t(kFoxText.size() - 1));
         return z;
       },
       StatusCode::corrupt_archive, L"Stored entry declares mismatched sizes: s.txt"},
      {"stored CRC",
       [&] {
         Bytes z = single(fileEntry("c.txt", kFoxText));
         // The 30-byte fixed local header plus the five-byte name "c.txt" lands on the first
         // payload byte; flipping one bit there leaves the size intact but breaks the CRC.
         z[local() + 30 + 5] ^= 1;
         return z;
       },
       StatusCode::corrupt_archive, L"Entry failed its CRC-32 check: c.txt"},
      {"deflated CRC",
       [&] {
         Bytes z = single(fileEntry("c.txt", kFoxText, true));
         // Offset 16 of the central header is the CRC-32; the data is left intact and the stored
         // checksum is replaced.
         put32(z, central() + 16, 0x12345678);
         return z;
       },
       StatusCode::corrupt_archive, L"Entry failed its CRC-32 check: c.txt"},
      {"deflated entry declared empty",
       [&] {
         Bytes z = single(fileEntry("z.txt", kFoxText, true));
         // Declaring 0 bytes means the first inflated byte is already one too many.
         put32(z, central() + 24, 0);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP entry unpacks to more than its declared size: z.txt"},
      {"deflated entry declaring fewer bytes than it holds",
       [&] {
         Bytes z = single(fileEntry("z.txt", kFoxText, true));
         put32(z, central() + 24, 10);
         return z;
       },
       StatusCode::corrupt_archive, L"ZIP entry unpacks to more than its declared size: z.txt"},
      {"damaged DEFLATE stream",
       [&] {
         Bytes z = single(fileEntry("d.txt", kFoxText, true));
         // The first two DEFLATE stream bytes become all ones, so the first block header reads as
         // the reserved block type, as the expected message states.
         z[local() + 30 + 5] = 0xFF;
         z[local() + 30 + 6] = 0xFF;
         return z;
       },
       StatusCode::corrupt_archive, L"Archive is damaged in entry (DEFLATE: reserved block type): d.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = write(c.make());
    auto listed = listZip(path);
    // Listing reads only the directory, so every case must still list; the damage shows only when
    // testZip decodes the entry.
    ASSERT_TRUE(listed.hasValue()) << printable(listed.failure().message);  // only data is refused
    auto result = testZip(path, {});
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, c.code);
    // rfind with position 0 only matches at the start, so a result of 0 means the failure message
    // begins with the expected prefix.
    if (c.message.size() >= 2 && c.message.compare(c.message.size() - 2, 2, L": ") == 0) {
      EXPECT_EQ(result.failure().message.rfind(c.message, 0), 0u) << printable(result.failure().message);
    } else {
      EXPECT_EQ(result.failure().message, c.message);
    }
  }
}

// An entry this build cannot read names, as data, the method or encryption it uses.
TEST_F(ZipReadTest, AnUnreadableEntryNamesItsMethod) {
  FixtureLayout layout;
  struct {
    uint16_t method;
    uint16_t flags;
    std::wstring name;
  } cases[] = {
      {12, 0, L"BZip2"},     {14, 0, L"LZMA"},      {9, 0, L"Deflate64"},      {98, 0, L"PPMd"},
      {93, 0, L"Zstandard"}, {77, 0, L"method 77"}, {0, 0x0001, L"ZipCrypto"}, {99, 0x0001, L"AES"},
  };
  for (const auto& c : cases) {
    // Each case patches the flags and method of one stored entry and expects testZip to report the
    // method or encryption by name in failure().facts.method, with an unknown method such as 77
    // given as "method 77".
    SCOPED_TRACE(printable(c.name));
    Bytes z = buildZip({fileEntry("m.txt", kFoxText)}, "", &layout);
    // Flags at central header offset 8 and method at offset 10, the same fields the earlier cases
    // patch one at a time.
    put16(z, layout.centralOffsets[0] + 8, c.flags);
    put16(z, layout.centralOffsets[0] + 10, c.method);
    auto result = testZip(write(z), {});
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, StatusCode::unsupported_version);
    EXPECT_EQ(result.failure().facts.method, c.name);
  }
}

// An entry that inflates past its declared size is refused as soon as one byte too many appears,
// not after decoding up to the operation's limit: the limit here is far below what the entry holds.
TEST_F(ZipReadTest, InflatingStopsOneBytePastTheDeclaredSize) {
  FixtureLayout layout;
  for (const uint32_t declared : {0u, 10u, 65536u}) {
    SCOPED_TRACE(declared);
    // 4 MiB of zeros deflates to a small stream but inflates to four times the 1 MiB read limit
    // passed below, so only the declared-size check can end the read early enough to give this
    // message.
    Bytes z = buildZip({fileEntry("zeros.bin", std::string(4 << 20, '\0'), true)}, "", &layout);
    put32(z, layout.centralOffsets[0] + 24, declared);
    // Opening reads the directory only; the declared size is checked while readZipPayload
    // inflates.
    Result<ZipArchive> zip = openZip(write(z), 0);
    ASSERT_TRUE(zip.hasValue()) << printable(zip.failure().message);
    Result<Bytes> data = readZipPayload(*zip, zip->entries[0], 1 << 20, false);
    ASSERT_TRUE(data.failed());
    EXPECT_EQ(data.failure().code, StatusCode::corrupt_archive);
    EXPECT_EQ(data.failure().message, L"ZIP entry unpacks to more than its declared size: zeros.bin");
  }
}

// Entries are decoded and written a piece at a time: testing and extracting a large entry, stored
// or deflated, holds a small part of it in memory.
TEST_F(ZipReadTest, LargeEntriesAreReadInBoundedPieces) {
  // 48 MiB per entry against an 8 MiB ceiling on the largest single allocation, so neither entry
  // can be held whole.
  constexpr size_t kLarge = size_t(48) << 20;
  std::string content(kLarge, 'z');
  // Every 4099th byte gets a changing value so the content is not one repeated byte; the extracted
  // files are compared against it in full afterwards.
  for (size_t i = 0; i < kLarge; i += 4099) content[i] = char(i / 4099);
  const std::wstring path =
      write(buildZip({fileEntry("stored.bin", content), fileEntry("deflated.bin", content, true)}));
  {
    testing::AllocationWatch watch;
    Result<ArchiveStats> tested = testZip(path, {});
    ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
    // Both entries count at their full 48 MiB, the deflated one included, so inputBytes here adds
    // up decoded sizes.
    EXPECT_EQ(tested->inputBytes, 2 * kLarge);
    // The watch stays in scope through extraction too, so the 8 MiB bound covers both testZip and
    // extractZip.
    Result<ArchiveStats> extracted = extractZip(path, tree_.path(L"out"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    EXPECT_LT(watch.largest(), size_t(8) << 20);
  }
  EXPECT_TRUE(tree_.readText(L"out/stored.bin") == content);
  EXPECT_TRUE(tree_.readText(L"out/deflated.bin") == content);
}

// A preview reads the first bytes of an entry: memory follows its ceiling, not the entry's size,
// stored or deflated (random bytes, so the deflated form is as large as the stored one).
TEST_F(ZipReadTest, APrefixReadHoldsOnlyTheCeiling) {
  constexpr size_t kLarge = size_t(24) << 20;
  std::string content(kLarge, '\0');
  uint32_t seed = 1;
  // A linear congruential sequence, keeping each state's top byte, gives data deflate can hardly
  // shrink, so the deflated entry's compressed size is close to the full 24 MiB.
  for (char& c : content) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  const std::wstring path =
      write(buildZip({fileEntry("stored.bin", content), fileEntry("deflated.bin", content, true)}));
  for (const wchar_t* name : {L"stored.bin", L"deflated.bin"}) {
    SCOPED_TRACE(printable(name));
    testing::AllocationWatch watch;
    // A 64 KiB ceiling with prefixes allowed: the result must be marked truncated, report the full
    // 24 MiB size, and hold exactly the first 64 KiB.
    Result<EntryBytes> entry = readZipEntry(path, name, 64 << 10, true);
    ASSERT_TRUE(entry.hasValue()) << printable(entry.failure().message);
    EXPECT_TRUE(entry->truncated);
    EXPECT_EQ(entry->fullSize, kLarge);
    EXPECT_TRUE(std::string(entry->bytes.begin(), entry->bytes.end()) == content.substr(0, 64 << 10));
    EXPECT_LT(watch.largest(), size_t(4) << 20);
  }
}

TEST_F(ZipReadTest, TestDecodesEveryFileAndReportsProgress) {
  FixtureEntry folder;
  folder.name = "dir/";
  // Five entries: a folder, a deflated and a stored file, and two empty files, one stored and one
  // deflated, so the decoding of zero-length payloads is exercised as well.
  const std::wstring path = write(buildZip(
      {folder, fileEntry("dir/a.txt", kFoxText, true), fileEntry("b.txt", "stored"), fileEntry("empty", ""),
       fileEntry("empty-deflated", "", true)}));
  std::vector<Progress> reports;
  auto stats = testZip(path, [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
  EXPECT_EQ(stats->entries, 5u);
  EXPECT_EQ(stats->files, 4u);
  EXPECT_EQ(stats->directories, 1u);
  // 77 bytes of fox text plus the 6 of "stored"; the folder and the two empty files add nothing.
  EXPECT_EQ(stats->inputBytes, kFoxText.size() + 6);
  ASSERT_GE(reports.size(), 5u);  // one per piece decoded and one per file or folder, no Done call
  EXPECT_EQ(reports.back().phase, Progress::Phase::Verifying);
  EXPECT_EQ(reports.back().itemsDone, 5u);  // the folder is an item done too
  EXPECT_EQ(reports.back().itemsTotal, 5u);
  EXPECT_EQ(reports.back().bytesDone, reports.back().bytesTotal);

  // A callback that returns false on its first call must stop the check with the canceled code.
  auto canceled = testZip(path, [](const Progress&) { return false; });
  ASSERT_TRUE(canceled.failed());
  EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
  EXPECT_EQ(canceled.failure().message, L"Check canceled");
}

TEST_F(ZipReadTest, ReadOneEntryWholeOrItsPrefix) {
  FixtureEntry folder;
  folder.name = "dir/";
  FixtureLayout layout;
  Bytes zip = buildZip({fileEntry("s.txt", kFoxText), fileEntry("d.txt", kFoxText, true), folder}, "", &layout);
  const std::wstring path = write(zip);
  // The same archive with damaged CRCs: a prefix is not checked, a whole entry is.
  put32(zip, layout.centralOffsets[0] + 16, 0);
  put32(zip, layout.centralOffsets[1] + 16, 0);
  const std::wstring badCrc = write(zip);
  const uint64_t size = kFoxText.size();

  struct Case {
    const char* name;
    std::wstring archive;
    std::wstring entry;
    uint64_t ceiling;
    bool allowPrefix;
    StatusCode code;  // general = success
    std::wstring message;
    std::string bytes;
    bool truncated;
  };
  const Case cases[] = {
      {"stored whole", path, L"s.txt", size, false, StatusCode::general, L"", kFoxText, false},
      {"deflated whole", path, L"d.txt", 1 << 20, false, StatusCode::general, L"", kFoxText, false},
      {"stored prefix", badCrc, L"s.txt", 9, true, StatusCode::general, L"", kFoxText.substr(0, 9), true},
      {"deflated prefix", badCrc, L"d.txt", 20, true, StatusCode::general, L"", kFoxText.substr(0, 20), true},
      {"zero ceiling prefix", path, L"d.txt", 0, true, StatusCode::general, L"", "", true},
      {"whole entry is checked", badCrc, L"d.txt", size, true, StatusCode::corrupt_archive,
       L"Entry failed its CRC-32 check: d.txt", "", false},
      {"too large without prefix", path, L"s.txt", size - 1, false, StatusCode::resource_limit,
       L"That entry is larger than this operation allows", "", false},
      {"no such entry", path, L"S.TXT", size, false, StatusCode::not_found, L"No such entry in this archive: S.TXT", "",
       false},
      {"directory", path, L"dir", size, false, StatusCode::invalid_argument,
       L"That entry is a directory, not a file: dir", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = readZipEntry(c.archive, c.entry, c.ceiling, c.allowPrefix);
    if (c.code != StatusCode::general) {
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.failure().code, c.code);
      EXPECT_EQ(result.failure().message, c.message);
      continue;
    }
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    EXPECT_EQ(testing::text(result->bytes), c.bytes);
    // fullSize is the entry's declared size even when only a prefix comes back.
    EXPECT_EQ(result->fullSize, size);
    EXPECT_EQ(result->truncated, c.truncated);
  }
}

TEST_F(ZipReadTest, ExtractsFoldersFilesAndTimesBelowTheDestination) {
  FixtureEntry folder;
  folder.name = "empty-dir/";
  FixtureEntry badDate = fileEntry("bad-date.txt", "x");
  // A zero DOS date is not a usable time, so this file keeps the time at which it was written.
  badDate.dosDate = 0;
  // "/rooted.txt" has its leading slash dropped and lands inside the destination, as the readText
  // check below shows.
  const std::wstring path = write(buildZip({fileEntry("deep/er/a.txt", kFoxText, true), folder,
                                            fileEntry("/rooted.txt", "rooted"), fileEntry("empty", ""), badDate}));
  const std::wstring out = tree_.path(L"out");
  std::vector<Progress> reports;
  auto stats = extractZip(path, out, {}, ExtractOptions{}, [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
  EXPECT_EQ(stats->entries, 5u);
  EXPECT_EQ(stats->files, 4u);
  EXPECT_EQ(stats->directories, 1u);
  // 77 fox bytes plus "rooted" (6) and "x" (1); the empty file adds nothing.
  EXPECT_EQ(stats->inputBytes, kFoxText.size() + 7);
  EXPECT_EQ(tree_.readText(L"out/deep/er/a.txt"), kFoxText);
  EXPECT_EQ(tree_.readText(L"out/rooted.txt"), "rooted");
  EXPECT_TRUE(tree_.exists(L"out/empty"));
  EXPECT_TRUE(isDirectory(tree_.path(L"out/empty-dir")));
  ASSERT_GE(reports.size(), 5u);  // one per piece written and one per file placed, then Done
  EXPECT_EQ(reports.back().phase, Progress::Phase::Done);
  EXPECT_EQ(reports.front().phase, Progress::Phase::Writing);

  auto stamped = statPath(tree_.path(L"out/deep/er/a.txt"));
  ASSERT_TRUE(stamped.hasValue());
  // The file is stamped with the entry's DOS date and time as converted by dosTimeToFileTime.
  EXPECT_EQ(stamped->modified, dosTimeToFileTime(0x5A21, 0x6000));
  auto unstamped = statPath(tree_.path(L"out/bad-date.txt"));
  ASSERT_TRUE(unstamped.hasValue());
  EXPECT_GT(unstamped->modified, dosTimeToFileTime(0x5A21, 0x6000));  // written just now, time left alone
}

// A link stored by a Unix writer holds its target's name as data: it is passed over and counted by
// every operation, never written out as a file holding that name. The same mode bits from a
// DOS writer mean nothing and leave the entry a file.
TEST_F(ZipReadTest, UnixSymbolicLinksArePassedOverAndCounted) {
  const auto madeOn = [](FixtureEntry entry, uint8_t host, uint32_t mode) {
    // The high byte of "made by" names the host system, and the low byte 20 is the version field.
    entry.madeBy = uint16_t(host << 8 | 20);
    // Unix mode bits go in the upper 16 bits of the external attributes; 0120000 is the POSIX
    // symbolic-link file type.
    entry.externalAttributes = mode << 16;
    return entry;
  };
  const std::wstring path = write(buildZip({
      madeOn(fileEntry("lnk", "../outside/target"), kZipHostUnix, 0120777),
      madeOn(fileEntry("mac-lnk", "/etc/passwd"), kZipHostMacOs, 0120755),
      madeOn(fileEntry("plain.txt", "text"), kZipHostUnix, 0100644),
      madeOn(fileEntry("dos.txt", "dos"), 0, 0120777),
  }));
  const Result<ArchiveListing> listing = listZip(path);
  ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
  // Only the two real files are listed: the Unix and macOS links are skipped, and the DOS entry
  // stays a file despite its link-type bits.
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_EQ(listing->entries[0].path, L"plain.txt");
  EXPECT_EQ(listing->entries[1].path, L"dos.txt");
  EXPECT_EQ(listing->skippedLinks, 2u);
  // 4 bytes of "text" plus 3 of "dos"; the links' target names are not counted.
  EXPECT_EQ(listing->totalBytes, 7u);

  const Result<ArchiveStats> tested = testZip(path, {});
  ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
  EXPECT_EQ(tested->files, 2u);
  EXPECT_EQ(tested->skippedLinks, 2u);

  const Result<ArchiveStats> extracted = extractZip(path, tree_.path(L"out"), {}, ExtractOptions{}, {});
  ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
  EXPECT_EQ(extracted->files, 2u);
  EXPECT_EQ(extracted->skippedLinks, 2u);
  EXPECT_FALSE(tree_.exists(L"out/lnk"));
  EXPECT_FALSE(tree_.exists(L"out/mac-lnk"));
  EXPECT_EQ(tree_.readText(L"out/plain.txt"), "text");
  EXPECT_EQ(tree_.readText(L"out/dos.txt"), "dos");
}

TEST_F(ZipReadTest, EscapingEntriesWriteNothing) {
  // One name climbs out directly, the other climbs past its own first folder; both must be refused
  // with path_unsafe.
  for (const std::string name : {"../x", "a/../../x"}) {
    SCOPED_TRACE(name);
    const std::wstring path = write(buildZip({fileEntry("fine.txt", "ok"), fileEntry(name, "evil")}));
    auto result = extractZip(path, tree_.path(L"jail/out"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, StatusCode::path_unsafe);
    EXPECT_FALSE(tree_.exists(L"jail/x"));
    EXPECT_FALSE(tree_.exists(L"x"));
    // fine.txt comes first in the archive, yet is absent, so every name is checked before any file
    // is written.
    EXPECT_FALSE(tree_.exists(L"jail/out/fine.txt"));  // refused before any data is written
  }
}

TEST_F(ZipReadTest, OverwritePolicies) {
  const std::wstring path = write(buildZip({fileEntry("a.txt", "new a"), fileEntry("b.txt", "new b")}));
  struct Case {
    const char* name;
    OverwritePolicy policy;
    StatusCode code;  // general = success
    uint64_t files;
    std::string a;
    // Both skip and overwrite count both entries as items done in the final report, while only
    // overwrite counts them as files.
    uint64_t doneItems;  // in the Done call
  };
  const Case cases[] = {
      {"fail", OverwritePolicy::fail, StatusCode::already_exists, 0, "old a", 0},
      {"skip", OverwritePolicy::skip, StatusCode::general, 0, "old a", 2},
      {"overwrite", OverwritePolicy::overwrite, StatusCode::general, 2, "new a", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name is ASCII, so each char widens directly into the folder name.
    const std::wstring folder = L"dest-" + std::wstring(c.name, c.name + std::strlen(c.name));
    tree_.writeText(folder + L"/a.txt", "old a");
    tree_.writeText(folder + L"/b.txt", "old b");
    ExtractOptions options;
    options.overwrite = c.policy;
    Progress last;
    auto result = extractZip(path, tree_.path(folder), {}, options, [&](const Progress& p) {
      last = p;
      return true;
    });
    // Under the fail and skip policies the old content of a.txt must still be there after
    // extraction.
    EXPECT_EQ(tree_.readText(folder + L"/a.txt"), c.a);
    if (c.code != StatusCode::general) {
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.failure().code, c.code);
      // The first clash stops the run, and the message names the full destination path of a.txt.
      EXPECT_EQ(result.failure().message,
                L"A file already exists and the policy is to stop: " + joinPath(tree_.path(folder), L"a.txt"));
      continue;
    }
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result->files, c.files);
    EXPECT_EQ(last.phase, Progress::Phase::Done);
    EXPECT_EQ(last.itemsDone, c.doneItems);
  }
}

TEST_F(ZipReadTest, SelectionLimitsAndCancellation) {
  const std::wstring path = write(buildZip(
      {fileEntry("one.txt", std::string(100, '1')), fileEntry("two.txt", std::string(200, '2'), true),
       fileEntry("three.txt", "3")}));
  struct Case {
    const char* name;
    std::vector<std::wstring> selection;
    uint64_t maxTotalBytes;
    uint64_t maxEntries;
    bool cancel;
    StatusCode code;  // general = success
    std::wstring message;
    std::vector<std::wstring> written;
  };
  // Entries hold 100, 200 and 1 bytes, 301 in all: a 250-byte budget lets one.txt through and
  // refuses two.txt, while 301 fits exactly.
  const Case cases[] = {
      {"selection", {L"three.txt", L"one.txt"}, 0, 0, false, StatusCode::general, L"", {L"one.txt", L"three.txt"}},
      {"nothing selected exists", {L"ONE.TXT"}, 0, 0, false, StatusCode::not_found,
       L"None of the selected entries are in this archive", {}},
      {"byte budget ends before the second file", {}, 250, 0, false, StatusCode::resource_limit,
       L"Entry is larger than the limit for this operation: two.txt", {L"one.txt"}},
      {"byte budget fits exactly", {}, 301, 0, false, StatusCode::general, L"",
       {L"one.txt", L"two.txt", L"three.txt"}},
      {"entry limit", {}, 0, 2, false, StatusCode::resource_limit,
       L"Archive declares 3 entries, more than this build will read", {}},
      {"canceled at the first report, inside the first file", {}, 0, 0, true, StatusCode::canceled,
       L"Extraction canceled", {}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case extracts into its own folder, so files left by one case cannot satisfy another
    // case's checks.
    const std::wstring folder = L"sel" + decimal(uint64_t(run++));
    ExtractOptions options;
    options.maxTotalBytes = c.maxTotalBytes;
    options.maxEntries = c.maxEntries;
    auto result = extractZip(path, tree_.path(folder), c.selection, options, [&](const Progress&) { return !c.cancel; });
    if (c.code == StatusCode::general) {
      ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    } else {
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.failure().code, c.code);
      EXPECT_EQ(result.failure().message, c.message);
    }
    // Every name is checked both ways: a name in written must exist, and every other name must be
    // absent.
    for (const std::wstring name : {L"one.txt", L"two.txt", L"three.txt"}) {
      const bool expected = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      EXPECT_EQ(tree_.exists(folder + L"/" + name), expected) << printable(name);
    }
  }

  // An empty destination path is refused outright as an invalid argument.
  auto noDestination = extractZip(path, L"", {}, ExtractOptions{}, {});
  ASSERT_TRUE(noDestination.failed());
  EXPECT_EQ(noDestination.failure().code, StatusCode::invalid_argument);
  EXPECT_EQ(noDestination.failure().message, L"No destination directory was given");
}

TEST_F(ZipReadTest, EmptyArchiveExtractsWithOneDoneCall) {
  const std::wstring path = write(buildZip({}));
  int calls = 0;
  // With no entries, the only callback is a single Done report.
  auto stats = extractZip(path, tree_.path(L"none"), {}, ExtractOptions{}, [&](const Progress& p) {
    ++calls;
    EXPECT_EQ(p.phase, Progress::Phase::Done);
    return true;
  });
  ASSERT_TRUE(stats.hasValue());
  // Adding the three counts checks in one step that all of them are zero.
  EXPECT_EQ(stats->files + stats->directories + stats->entries, 0u);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tolzeb
