/*
 * Tests scanTarHeaders, the header walk that turns an in-memory tar stream into a list of entries
 * with totals and skip counts, and the bounds check of TarArchive::read. The scan helper wraps
 * bytes in a TarArchive and scans them. Seen reduces each TarEntry to path, folder flag and size,
 * so a whole expected list compares in one assertion. The cases cover the name forms (ustar
 * prefix, GNU long names, pax records, sparse forms) and how links, devices, duplicates and root
 * entries are passed over. They also check the code and exact message each malformed stream fails
 * with.
 */
#include "formats/tar/tar_scan.h"

#include <gtest/gtest.h>

#include "support/scratch_tree.h"
#include "formats/tar/tar_fields.h"
#include "formats/tar/tar_test_stream.h"

namespace tolzeb {
namespace {

using testing::paxRecord;
using testing::printable;
using testing::TarHeader;
using testing::TarStream;

// Copies the stream into a fresh TarArchive, so each case scans in isolation.
Result<TarScan> scan(const Bytes& stream) {
  TarArchive archive;
  archive.bytes = stream;
  return scanTarHeaders(archive);
}

// Holds only the three fields the name cases assert on; offsets, times and type flags are checked
// directly on TarEntry further down.
struct Seen {
  std::wstring path;
  bool isDirectory;
  uint64_t size;
};

// Keeps the scan's entry order, which is part of what the expected lists encode.
std::vector<Seen> seen(const TarScan& scanned) {
  std::vector<Seen> out;
  for (const TarEntry& e : scanned.entries) out.push_back({e.path, e.isDirectory, e.size});
  return out;
}

// Lets EXPECT_EQ compare vectors of Seen; all three fields must match.
bool operator==(const Seen& a, const Seen& b) {
  return a.path == b.path && a.isDirectory == b.isDirectory && a.size == b.size;
}

// googletest finds this by argument-dependent lookup and uses it to print mismatching entries: the
// path, a trailing slash for a folder, then the size.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << printable(s.path) << (s.isDirectory ? "/" : "") << " " << s.size;
}

TEST(TarScanTest, NamesFromEveryHeaderForm) {
  // 150 + 1 + 120 = 271 characters, far past the 100-byte name field, so only a GNU long name
  // record can carry the name. The header itself holds just the last 100 characters.
  const std::string longName = std::string(150, 'd') + "/" + std::string(120, 'f');
  // The path's accented letter is written as its two UTF-8 bytes, and the expected path has it as
  // one wide character. The mtime carries a fractional second.
  const std::string pax = paxRecord("path", "pax/caf\xC3\xA9.txt") + paxRecord("mtime", "1600000000.5");
  // The long-name-used-up case shows that a name record applies to the next header only, even when
  // that header is a skipped link. In the pax case, the global record, the GNU long name and the
  // long link name all yield to the per-file pax path.
  struct Case {
    const char* label;
    Bytes stream;
    std::vector<Seen> expected;
  };
  // In the pax size case the header says 0 but 600 bytes follow, and "after" is found only if the
  // walk skips by the pax size. The dir/ header stores 3 data bytes that must still be passed
  // over, although the folder is listed with size 0, and a backslash also marks a folder name. For
  // GNUSparseFile.1/real3, size 10 is the map's end: offset 8 plus length 2.
  const std::vector<Case> cases = {
      {"ustar prefix joins the name",
       TarStream().header(TarHeader("name.txt", '0', 2).prefix("some/prefix")).data("hi").end().bytes(),
       {{L"some/prefix/name.txt", false, 2}}},
      {"GNU magic: the prefix area is not a name",
       TarStream().header(TarHeader("name.txt", '0', 0).prefix("14452136547").gnuMagic()).end().bytes(),
       {{L"name.txt", false, 0}}},
      {"Version 7 header: no magic, prefix ignored",
       TarStream().header(TarHeader("old.txt", '\0', 1).prefix("junk").noMagic()).data("x").end().bytes(),
       {{L"old.txt", false, 1}}},
      {"GNU long name",
       TarStream().meta('L', longName + '\0').file(longName.substr(longName.size() - 100), "abc").end().bytes(),
       {{std::wstring(longName.begin(), longName.end()), false, 3}}},
      {"long name used up by a link that is skipped",
       TarStream().meta('L', longName).header(TarHeader("lnk", '2', 0)).file("next", "").end().bytes(),
       {{L"next", false, 0}}},
      {"pax path wins over a long name; K and g change nothing",
       TarStream()
           .meta('g', paxRecord("path", "global"))
           .meta('L', "long")
           .meta('K', "link")
           .meta('x', pax)
           .file("short", "12345")
           .end()
           .bytes(),
       {{L"pax/caf\u00E9.txt", false, 5}}},
      {"pax size covers data the header cannot state",
       TarStream()
           .meta('x', paxRecord("size", "600"))
           .header(TarHeader("big", '0', 0))
           .data(std::string(600, 'z'))
           .file("after", "a")
           .end()
           .bytes(),
       {{L"big", false, 600}, {L"after", false, 1}}},
      {"trailing slash makes a folder of size 0",
       TarStream().header(TarHeader("dir/", '0', 3)).data("abc").header(TarHeader("d2\\", '5', 0)).end().bytes(),
       {{L"dir", true, 0}, {L"d2", true, 0}}},
      {"archive root entries are dropped",
       TarStream()
           .header(TarHeader("./", '5', 0))
           .header(TarHeader(".", '5', 0))
           .header(TarHeader("//", '5', 0))
           .file("./a", "1")
           .end()
           .bytes(),
       {{L"a", false, 1}}},
      {"absolute names lose their leading slash",
       TarStream().file("/etc/x", "1").end().bytes(),
       {{L"etc/x", false, 1}}},
      {"later header replaces the earlier in place",
       TarStream().file("a", "1111").file("b", "2").file("a", "33").end().bytes(),
       {{L"a", false, 2}, {L"b", false, 1}}},
      {"links, devices and vendor types make no entry",
       TarStream()
           .header(TarHeader("hard", '1', 0))
           .header(TarHeader("sym", '2', 0))
           .header(TarHeader("chr", '3', 0))
           .file("vendor", "data", 'Q')
           .file("kept", "k")
           .end()
           .bytes(),
       {{L"kept", false, 1}}},
      {"a contiguous file is a file",
       TarStream().file("contiguous", "data", '7').end().bytes(),
       {{L"contiguous", false, 4}}},
      {"old GNU sparse header and its map blocks: the file's own size",
       TarStream()
           .gnuSparse("sparse", 300, {{0, "a"}, {10, "b"}, {20, "c"}, {30, "d"}, {40, "e"}, {299, "f"}})
           .file("after", "a")
           .end()
           .bytes(),
       {{L"sparse", false, 300}, {L"after", false, 1}}},
      {"pax sparse records: the real name and size",
       TarStream()
           .paxSparse("real", 9000, {{0, "XXXX"}})
           .meta('x', paxRecord("GNU.sparse.size", "9000") + paxRecord("GNU.sparse.offset", "0") +
                          paxRecord("GNU.sparse.numbytes", "4"))
           .file("real2", "XXXX")
           .meta('x', paxRecord("GNU.sparse.map", "8,2") + paxRecord("path", "real3"))
           .file("GNUSparseFile.1/real3", "YY")
           .file("after", "a")
           .end()
           .bytes(),
       {{L"real", false, 9000}, {L"real2", false, 9000}, {L"real3", false, 10}, {L"after", false, 1}}},
      {"single zero block passed over",
       TarStream().file("a", "1").zeroBlocks(1).file("b", "2").end().bytes(),
       {{L"a", false, 1}, {L"b", false, 1}}},
      {"two zero blocks end the walk",
       TarStream().file("a", "1").end().header(Bytes(512, 0xFF)).bytes(),
       {{L"a", false, 1}}},
      {"no end marker and a short tail of zeros",
       [] {
         Bytes b = TarStream().file("a", "1").bytes();
         // 300 zeros follow the last entry's data: less than a block and all zero, so the stream
         // still counts as whole, unlike the 0xEE tail that fails further down.
         b.resize(b.size() + 300, 0);
         return b;
       }(),
       {{L"a", false, 1}}},
      {"signed checksum",
       TarStream().header(TarHeader("caf\xC3\xA9", '0', 0).sealed(true)).end().bytes(),
       {{L"caf\u00E9", false, 0}}},
  };
  // The signed-checksum case seals the header with a sum over signed bytes. Its name has UTF-8
  // bytes above 0x7F, so signed and unsigned sums differ, and the scan must accept the signed one.
  for (const Case& c : cases) {
    Result<TarScan> scanned = scan(c.stream);
    ASSERT_TRUE(scanned.hasValue()) << c.label << ": " << printable(scanned.failure().message);
    EXPECT_EQ(seen(*scanned), c.expected) << c.label;
  }
}

TEST(TarScanTest, CountsWhatItPassesOver) {
  Result<TarScan> scanned = scan(TarStream()
                                     .header(TarHeader("hard", '1', 0))
                                     .header(TarHeader("sym", '2', 0))
                                     .header(TarHeader("sym2", '2', 0))
                                     .header(TarHeader("chr", '3', 0))
                                     .header(TarHeader("fifo", '6', 0))
                                     .file("vendor", "data", 'Q')
                                     .meta('x', paxRecord("GNU.sparse.major", "2"))
                                     .file("later-sparse-form", "data")
                                     .file(".", "data nowhere to go")
                                     .header(TarHeader("./", '5', 0))
                                     .meta('L', "long/name")
                                     .file("kept", "k")
                                     .file("dir/f", "first")
                                     .header(TarHeader("d/", '5', 0))
                                     .file("long/name", "again")
                                     .header(TarHeader("d", '5', 0))
                                     .file("dir\\f", "second")
                                     .end()
                                     .bytes());
  ASSERT_TRUE(scanned.hasValue()) << printable(scanned.failure().message);
  // Worked counts: three links (hard, sym, sym2) and four special entries (the device, the fifo,
  // vendor type Q, and the file under GNU.sparse.major 2). The file named "." has data but no name
  // left, so it is the one nameless skip. The L record renames "kept" to long/name, so the entries
  // are long/name, dir/f and d. The second long/name and dir\f, which normalizes to dir/f, replace
  // earlier files, while d/ then d are one folder.
  EXPECT_EQ(scanned->skippedLinks, 3u);
  EXPECT_EQ(scanned->skippedSpecial, 4u) << "metadata records are not entries";
  EXPECT_EQ(scanned->skippedNameless, 1u) << "the root folder itself holds nothing to skip";
  EXPECT_EQ(scanned->entries.size(), 3u);
  EXPECT_EQ(scanned->replacedCopies, 2u) << "two files given way to later copies; a folder named twice loses nothing";
}

TEST(TarScanTest, TotalsOffsetsAndTimes) {
  const Bytes stream =
      TarStream()
          .header(TarHeader("old", '0', 1, 0)
                      .raw(136, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}))
          .data("o")
          .meta('x', paxRecord("mtime", "1600000000.999"))
          .file("pax", "pp")
          .header(TarHeader("plain", '0', 3, 1700000000))
          .data("abc")
          .file("dup", "12345")
          .file("dup", "1")
          .end()
          .bytes();
  Result<TarScan> scanned = scan(stream);
  ASSERT_TRUE(scanned.hasValue()) << printable(scanned.failure().message);
  ASSERT_EQ(scanned->entries.size(), 4u);
  // "dup" is counted once with its later size, 1 rather than 5: 1 + 2 + 3 + 1 = 7.
  EXPECT_EQ(scanned->totalBytes, 1u + 2u + 3u + 1u);
  EXPECT_EQ(scanned->entries[0].modified, 0u) << "a time before 1970 is unknown";
  // 0.999 of a second at ten million units per second adds 9990000.
  EXPECT_EQ(scanned->entries[1].modified, tarSecondsToFileTime(1600000000) + 9990000);
  EXPECT_EQ(scanned->entries[2].modified, tarSecondsToFileTime(1700000000));
  EXPECT_EQ(scanned->entries[0].dataOffset, 512u);
  // "old" takes blocks 0 and 1, and the pax record's header and body take 2 and 3. The "pax"
  // file's header is block 4, so its data starts at 512 * 5.
  EXPECT_EQ(scanned->entries[1].dataOffset, 512u * 5);
  EXPECT_EQ(scanned->entries[2].typeFlag, '0');
}

TEST(TarScanTest, MalformedStreamsFailWithTheirCode) {
  const auto withField = [](size_t offset, const Bytes& value) {
    return TarStream().header(TarHeader("f", '0', 0).raw(offset, value)).end().bytes();
  };
  // Changing the first name byte after the stream is built leaves the stored checksum stale.
  Bytes badChecksum = TarStream().file("f", "x").end().bytes();
  badChecksum[0] = 'g';
  // All 0xFF is a base-256 field with its sign set.
  Bytes negativeSize(12, 0xFF);
  Bytes hugeSize(12, 0);
  // 0x80 marks base-256, and 0xFF in byte 4 weighs 256 to the 7th, about 0xFF times 2^56: this
  // fits in 64 bits but lies far past the archive.
  hugeSize[0] = 0x80;
  hugeSize[4] = 0xFF;
  struct Case {
    const char* label;
    Bytes stream;
    StatusCode code;
    std::wstring message;
  };
  // "size past 2^64 with padding" stores 2^64 - 1, which fits but overflows once rounded up to a
  // whole block. "metadata above 1 MiB" is 0x100001 bytes, one over. In "empty name", "a" fills
  // blocks 0 and 1, so the nameless header sits at byte 1024.
  const std::vector<Case> cases = {
      {"checksum", badChecksum, StatusCode::corrupt_archive,
       L"tar header checksum mismatch; the archive is damaged or this is not a tar"},
      {"checksum field not octal",
       [] {
         Bytes b = TarStream().file("f", "").end().bytes();
         // Byte 148 opens the checksum field, and '9' is not octal, so parsing the field fails
         // with the non-octal message, not a mismatch.
         b[148] = '9';
         return b;
       }(),
       StatusCode::corrupt_archive, L"tar: non-octal digit in a numeric field"},
      {"size not octal", withField(124, {'1', '9', 0}), StatusCode::corrupt_archive,
       L"tar: non-octal digit in a numeric field"},
      {"mtime not octal", withField(136, {'x'}), StatusCode::corrupt_archive,
       L"tar: non-octal digit in a numeric field"},
      {"negative size", withField(124, negativeSize), StatusCode::corrupt_archive, L"tar: negative base-256 field"},
      {"size past the end", withField(124, hugeSize), StatusCode::corrupt_archive,
       L"tar entry declares more data than the archive holds"},
      {"size past 2^64 with padding",
       withField(124, Bytes{0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       StatusCode::corrupt_archive, L"tar entry declares more data than the archive holds"},
      {"truncated data",
       [] {
         Bytes b = TarStream().file("f", std::string(2000, 'x')).bytes();
         // 2000 data bytes need four blocks after the header; cutting to 1024 keeps the header and
         // only the first of them.
         b.resize(1024);
         return b;
       }(),
       StatusCode::corrupt_archive, L"tar entry declares more data than the archive holds"},
      {"pax size past the end", TarStream().meta('x', paxRecord("size", "99999999")).file("f", "").end().bytes(),
       StatusCode::corrupt_archive, L"tar entry declares more data than the archive holds"},
      {"metadata above 1 MiB", TarStream().meta('L', std::string(0x100001, 'n')).file("f", "").end().bytes(),
       StatusCode::resource_limit, L"tar metadata record is implausibly large"},
      {"no end marker and a short tail that is not zeros",
       [] {
         Bytes b = TarStream().file("a", "1").bytes();
         // Like the zero tail that passes, but 300 bytes of 0xEE read as the start of a header
         // that never completes.
         b.resize(b.size() + 300, 0xEE);
         return b;
       }(),
       StatusCode::corrupt_archive, L"tar: archive is truncated: it ends inside a header"},
      {"empty name", TarStream().file("a", "1").file("", "22").end().bytes(), StatusCode::path_unsafe,
       L"tar entry at byte 1024 has an empty name"},
      {"empty folder name", TarStream().header(TarHeader("", '5', 0)).end().bytes(), StatusCode::path_unsafe,
       L"tar entry at byte 0 has an empty name"},
      {"dot-dot", TarStream().file("../x", "1").end().bytes(), StatusCode::path_unsafe,
       L"tar entry has an unsafe path: ../x (Archive entry path contains a relative segment: ../x)"},
      {"long name escaping", TarStream().meta('L', "a/../../x").file("x", "1").end().bytes(), StatusCode::path_unsafe,
       L"tar entry has an unsafe path: a/../../x (Archive entry path contains a relative segment: a/../../x)"},
      {"climbing with backslashes", TarStream().file("dir\\..\\..\\x", "1").end().bytes(), StatusCode::path_unsafe,
       L"tar entry has an unsafe path: dir\\..\\..\\x (Archive entry path contains a relative segment: dir/../../x)"},
      {"sparse pieces overlapping", TarStream().gnuSparse("s", 10, {{0, "aaaa"}, {2, "bbbb"}}).end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map pieces overlap or are out of order"},
      {"sparse pieces out of order", TarStream().gnuSparse("s", 10, {{5, "a"}, {0, "b"}}).end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map pieces overlap or are out of order"},
      {"sparse piece past the file's size", TarStream().gnuSparse("s", 3, {{0, "aaaa"}}).end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map reaches past the file's size"},
      {"sparse piece wrapping past 2^64", TarStream().paxSparse("s", 10, {{UINT64_MAX, "a"}}).end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map reaches past the file's size"},
      {"sparse map and data of different lengths",
       TarStream().meta('x', paxRecord("GNU.sparse.map", "0,4")).file("s", "12345").end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map does not match the data stored for it"},
      {"sparse pax number not a number",
       TarStream().meta('x', paxRecord("GNU.sparse.map", "0,x")).file("s", "").end().bytes(),
       StatusCode::corrupt_archive, L"tar: a sparse file's pax records are malformed"},
      {"sparse pax offset without its length",
       TarStream().meta('x', paxRecord("GNU.sparse.offset", "0")).file("s", "").end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map has an offset without a length"},
      {"sparse map text not a number",
       TarStream()
           .meta('x', paxRecord("GNU.sparse.major", "1"))
           .file("s", "1\n0\nfour\n" + std::string(503, '\0'))
           .end()
           .bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map text is malformed"},
      {"sparse map text longer than the data",
       TarStream().meta('x', paxRecord("GNU.sparse.major", "1")).file("s", "1\n0\n4\n").end().bytes(),
       StatusCode::corrupt_archive, L"tar: sparse map runs past the entry's data"},
      {"sparse map text counting more pieces than the bound",
       TarStream()
           .meta('x', paxRecord("GNU.sparse.major", "1"))
           .file("s", "99999999\n" + std::string(503, '\0'))
           .end()
           .bytes(),
       StatusCode::resource_limit, L"tar: sparse file maps more pieces than this build will read"},
  };
  // The sparse map text cases use data that opens with a piece count and offset-length lines.
  // "1\n0\nfour\n" plus 503 zeros fills exactly one 512-byte block but gives a word for a length.
  // Six bytes of text end before the map's block does, and a count of 99999999 pieces exceeds the
  // bound.
  for (const Case& c : cases) {
    Result<TarScan> scanned = scan(c.stream);
    ASSERT_TRUE(scanned.failed()) << c.label;
    EXPECT_EQ(scanned.failure().code, c.code) << c.label;
    EXPECT_EQ(scanned.failure().message, c.message) << c.label << ": " << printable(scanned.failure().message);
  }
}

TEST(TarArchiveTest, ReadsOutsideTheStreamFail) {
  TarArchive archive;
  archive.bytes = Bytes(1024, 7);
  uint8_t buffer[16];
  // 1008 + 16 = 1024 ends exactly at the stream's end and succeeds.
  EXPECT_TRUE(archive.read(1008, buffer, 16).ok());
  // 1009 ends one byte past the end, and UINT64_MAX - 4 plus 16 would wrap to a small number, so
  // the bound must be checked without overflow.
  for (const uint64_t offset : {uint64_t(1009), UINT64_MAX - 4}) {
    const Status status = archive.read(offset, buffer, 16);
    ASSERT_TRUE(status.failed());
    EXPECT_EQ(status.code(), StatusCode::corrupt_archive);
    EXPECT_EQ(status.message(), L"tar: read past the end of the archive");
  }
}

}  // namespace
}  // namespace tolzeb
