/*
 * Tests the tar reading entry points (probeTar, listTar, testTar, readTarEntry and extractTar)
 * against plain and gzip-wrapped streams. TarStream builds each stream in memory, and the fixture
 * writes it to a scratch folder. Most tests run each check on both forms of the same archive,
 * because the gzip path decodes while it walks the headers and must reach the same results.
 * Failures are checked by status code and exact message, and extraction is also checked by what
 * did or did not land on disk. sampleTar is the shared archive: its 1505 data bytes, three entries
 * and two skipped links recur throughout.
 */
#include "formats/tar/tar_read.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/gzip.h"
#include "support/scratch_tree.h"
#include "formats/tar/tar_test_stream.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;
using testing::TarHeader;
using testing::TarStream;

// Wraps a tar stream in a single gzip member at compression level 6.
Bytes gzipped(const Bytes& tar) { return *gzipCompress(tar.data(), tar.size(), 6); }

// A small archive: a folder, two files (one nested), a symbolic link and a hard link.
Bytes sampleTar() {
  // Block layout the offsets below rely on: block 0 is the folder header, 1 and 2 are a.txt's
  // header and data, 3 is b.bin's header, and 4 to 6 hold its 1500 bytes padded to 1536. Blocks 7
  // and 8 are the two link headers, and 9 and 10 are the end marker. The link target text goes at
  // offset 157, the ustar link-name field.
  return TarStream()
      .header(TarHeader("top/", '5', 0))
      .file("top/a.txt", "alpha")
      .file("top/sub/b.bin", std::string(1500, 'b'))
      .header(TarHeader("top/link", '2', 0).text(157, "/etc/passwd"))
      .header(TarHeader("top/hard", '1', 0).text(157, "top/a.txt"))
      .end()
      .bytes();
}

class TarReadTest : public ::testing::Test {
 protected:
  // Writes the bytes under a name in the scratch tree and returns the full path that the tar
  // functions are given.
  std::wstring put(const std::wstring& name, const Bytes& bytes) {
    tree_.writeFile(name, bytes);
    return tree_.path(name);
  }
  // googletest builds a new fixture for each test, so names such as "out" can recur across tests
  // without meeting.
  ScratchTree tree_;
};

TEST_F(TarReadTest, ProbeTellsTarAndTarGzFromOtherFiles) {
  const Bytes tar = sampleTar();
  Bytes v7 = TarStream().header(TarHeader("old", '0', 0).noMagic()).end().bytes();
  Bytes notTar(1024, 'x');
  struct Case {
    const char* label;
    Bytes bytes;
    bool isTar;
    bool isGzip;
  };
  // Empty stored blocks, valid DEFLATE that gzip accepts, push the first tar block far back.
  Bytes emptyBlocksFirst = gzipped(tar);
  Bytes emptyBlocks;
  // Each five-byte group is a non-final stored block of length zero followed by its length
  // complement. 100000 of them make the 500000 bytes the label calls 500 KB. They decode to
  // nothing, so the gzip trailer's CRC-32 and length still match.
  for (int i = 0; i < 100000; ++i) emptyBlocks.insert(emptyBlocks.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  // Offset 10 is just past gzip's fixed header, so every empty block comes before the compressed
  // tar data, and the probe must decode through all of them to reach the first header.
  emptyBlocksFirst.insert(emptyBlocksFirst.begin() + 10, emptyBlocks.begin(), emptyBlocks.end());
  // A gzip member of zero bytes followed by one holding the tar: the probe has to move on to the
  // second member instead of judging the stream by the empty first one.
  Bytes emptyMemberFirst = gzipped({});
  const Bytes tarMember = gzipped(tar);
  emptyMemberFirst.insert(emptyMemberFirst.end(), tarMember.begin(), tarMember.end());
  // "gzip of a short tar" keeps 300 bytes, less than one 512-byte header block. "gzip signature
  // only" has the two magic bytes and the method byte, enough to count as gzip but not as tar.
  // "two bytes" stops short of that and counts as neither, and 511 bytes of plain tar are likewise
  // one byte short of a header.
  const std::vector<Case> cases = {
      {"tar", tar, true, false},
      {"tar.gz", gzipped(tar), true, true},
      {"tar.gz starting with 500 KB of empty blocks", emptyBlocksFirst, true, true},
      {"tar.gz starting with an empty member", emptyMemberFirst, true, true},
      {"Version 7 by checksum", v7, true, false},
      {"text", notTar, false, false},
      {"gzip of text", gzipped(notTar), false, true},
      {"gzip of a short tar", gzipped(Bytes(tar.begin(), tar.begin() + 300)), false, true},
      {"gzip signature only", Bytes{0x1F, 0x8B, 0x08}, false, true},
      {"two bytes", Bytes{0x1F, 0x8B}, false, false},
      {"short tar", Bytes(tar.begin(), tar.begin() + 511), false, false},
      {"empty", {}, false, false},
  };
  for (const Case& c : cases) {
    // Seeded with the opposite of the expected answer, so the check below proves that probeTar
    // sets the out-parameter in every case, including empty and non-tar input.
    bool isGzip = !c.isGzip;
    Result<bool> probed = probeTar(put(L"probe", c.bytes), isGzip);
    ASSERT_TRUE(probed.hasValue()) << c.label;
    EXPECT_EQ(*probed, c.isTar) << c.label;
    EXPECT_EQ(isGzip, c.isGzip) << c.label;
  }
  // A file that does not exist is an error, not a "no": probeTar returns a not_found failure
  // instead of false.
  bool isGzip = true;
  Result<bool> missing = probeTar(tree_.path(L"missing"), isGzip);
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.failure().code, StatusCode::not_found);
}

TEST_F(TarReadTest, ListTestAndReadOnePlainAndGzipped) {
  for (const bool gzip : {false, true}) {
    const Bytes stream = gzip ? gzipped(sampleTar()) : sampleTar();
    const std::wstring path = put(gzip ? L"s.tar.gz" : L"s.tar", stream);

    Result<ArchiveListing> listing = listTar(path);
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    ASSERT_EQ(listing->entries.size(), 3u) << "links make no entries";
    // The folder header's trailing slash is dropped from the listed path.
    EXPECT_EQ(listing->entries[0].path, L"top");
    EXPECT_TRUE(listing->entries[0].isDirectory);
    EXPECT_EQ(listing->entries[2].path, L"top/sub/b.bin");
    EXPECT_EQ(listing->entries[2].size, 1500u);
    // The expected time is the 1700000000 seconds stamped on the entries, scaled at ten million
    // units per second, plus a fixed offset.
    EXPECT_EQ(listing->entries[2].modified, 1700000000ull * 10000000 + 116444736000000000ull);
    // 1505 is the two files' data, 5 bytes for a.txt plus 1500 for b.bin; the folder adds nothing.
    EXPECT_EQ(listing->totalBytes, 1505u);
    EXPECT_EQ(listing->archiveBytes, stream.size()) << "the size on disk";
    EXPECT_EQ(listing->skippedLinks, 2u) << "counted, so that the listing can say so";
    EXPECT_EQ(listing->skippedSpecial, 0u);

    std::vector<Progress> reports;
    Result<ArchiveStats> tested = testTar(path, [&](const Progress& p) {
      reports.push_back(p);
      return true;
    });
    ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
    EXPECT_EQ(tested->entries, 3u);
    EXPECT_EQ(tested->files, 2u);
    EXPECT_EQ(tested->directories, 1u);
    EXPECT_EQ(tested->inputBytes, 1505u);
    // Unlike the listing's archiveBytes, which is the file's size on disk, this count is the
    // decoded tar stream, so it is the same number with and without gzip.
    EXPECT_EQ(tested->archiveBytes, sampleTar().size()) << "the tar stream's length";
    EXPECT_EQ(tested->skippedLinks, 2u);
    // One per file, and through gzip one per piece the walk decodes before them.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back().phase, Progress::Phase::Verifying);
    EXPECT_EQ(reports.back().bytesDone, 1505u);
    EXPECT_EQ(reports.back().itemsTotal, 3u);

    // The fourth argument decides what a ceiling below the entry's size does. With false the read
    // fails, as the refusal test shows for a ceiling of 4 on a.txt. With true it returns the bytes
    // up to the ceiling and marks them truncated.
    Result<EntryBytes> whole = readTarEntry(path, L"top/a.txt", 100, false);
    ASSERT_TRUE(whole.hasValue());
    EXPECT_EQ(std::string(whole->bytes.begin(), whole->bytes.end()), "alpha");
    EXPECT_FALSE(whole->truncated);
    // Ten of b.bin's 1500 bytes come back, and fullSize still reports the entry's whole length.
    Result<EntryBytes> prefix = readTarEntry(path, L"top/sub/b.bin", 10, true);
    ASSERT_TRUE(prefix.hasValue());
    EXPECT_EQ(prefix->bytes, Bytes(10, 'b'));
    EXPECT_EQ(prefix->fullSize, 1500u);
    EXPECT_TRUE(prefix->truncated);
  }
}

TEST_F(TarReadTest, ReadOneEntryRefusals) {
  const std::wstring path = put(L"s.tar", sampleTar());
  struct Case {
    std::wstring name;
    uint64_t ceiling;
    StatusCode code;
    std::wstring message;
  };
  // Links are refused as not_found, the same as absent names, because they never become entries. A
  // directory is refused as an invalid argument. A ceiling of 4 below a.txt's 5 bytes fails with
  // resource_limit.
  const std::vector<Case> cases = {
      {L"top/missing", 10, StatusCode::not_found, L"No such entry in this archive: top/missing"},
      {L"top/link", 10, StatusCode::not_found, L"No such entry in this archive: top/link"},
      {L"top", 10, StatusCode::invalid_argument, L"That entry is a directory, not a file: top"},
      {L"top/a.txt", 4, StatusCode::resource_limit, L"That entry is larger than this operation allows"},
  };
  for (const Case& c : cases) {
    Result<EntryBytes> read = readTarEntry(path, c.name, c.ceiling, false);
    ASSERT_TRUE(read.failed()) << printable(c.name);
    EXPECT_EQ(read.failure().code, c.code);
    EXPECT_EQ(read.failure().message, c.message);
  }
}

TEST_F(TarReadTest, TestCatchesDamagedDataOnlyThroughGzip) {
  Bytes tar = sampleTar();
  tar[512 * 2] ^= 0x55;  // first data byte of top/a.txt: headers stay sound
  // Plain tar carries no checksum over entry data, so the flipped byte passes testTar unnoticed.
  EXPECT_TRUE(testTar(put(L"d.tar", tar), {}).hasValue());

  Bytes gz = gzipped(sampleTar());
  // The gzip trailer is the CRC-32 followed by the four-byte length, so counting back 6 from the
  // end lands inside the CRC.
  gz[gz.size() - 6] ^= 0x01;  // the stored CRC-32
  Result<ArchiveStats> tested = testTar(put(L"d.tar.gz", gz), {});
  ASSERT_TRUE(tested.failed());
  EXPECT_EQ(tested.failure().code, StatusCode::corrupt_archive);
  // One member holds them all: the damage lies somewhere in them.
  EXPECT_EQ(tested.failure().message,
            L"Archive is damaged in entries (gzip stream failed its CRC-32 check): top, top/a.txt, top/sub/b.bin");

  // A callback that returns false on its first report stops the check, and testTar turns that into
  // a canceled failure.
  Result<ArchiveStats> canceled = testTar(put(L"c.tar", sampleTar()), [](const Progress&) { return false; });
  ASSERT_TRUE(canceled.failed());
  EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
  EXPECT_EQ(canceled.failure().message, L"Check canceled");
}

// Listing a .tar.gz decodes the whole stream: the walk is reported as it goes, and can be stopped.
TEST_F(TarReadTest, ListingATarGzReportsItsWalk) {
  const std::wstring path = put(L"l.tar.gz", gzipped(sampleTar()));
  std::vector<Progress> reports;
  Result<ArchiveListing> listed = listTar(path, [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(listed.hasValue()) << printable(listed.failure().message);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().phase, Progress::Phase::Scanning);
  // bytesDone counts decoded tar bytes, so the last report equals the tar stream's length, not the
  // compressed file's.
  EXPECT_EQ(reports.back().bytesDone, sampleTar().size());

  Result<ArchiveListing> canceled = listTar(path, [](const Progress&) { return false; });
  ASSERT_TRUE(canceled.failed());
  EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
  EXPECT_EQ(canceled.failure().message, L"Listing canceled");
}

// Where a tar stream ends decides whether it is whole: at a block boundary (with or without its end
// marker, with zeros after it) it is; inside a header, an entry's data or its padding it is cut short,
// and no operation may call it sound. A .tar.gz holding the same stream is judged alike.
TEST_F(TarReadTest, TruncatedStreamsAreRefusedAndWholeOnesRead) {
  const Bytes whole = sampleTar();  // blocks 0 to 8 hold the entries, 9 and 10 the end marker
  const auto cutAt = [&](size_t length) { return Bytes(whole.begin(), whole.begin() + length); };
  const auto followedBy = [](Bytes stream, size_t count, uint8_t value) {
    stream.insert(stream.end(), count, value);
    return stream;
  };
  const std::wstring insideHeader = L"tar: archive is truncated: it ends inside a header";
  const std::wstring pastTheEnd = L"tar entry declares more data than the archive holds";
  // Worked offsets: 512*3+300 and 512*3+1 cut inside block 3, b.bin's header. 512*4+100 leaves 100
  // of its 1500 data bytes, and 512*4+1500 keeps all 1500 but none of the 36 padding bytes up to
  // block 7. 512*10 is the entries plus one zero block, to which 200 'A' bytes add a partial
  // header. The record case pads the 5632-byte stream with 4608 zeros to reach 10240.
  const struct {
    const char* what;
    Bytes tar;
    std::wstring message;  // empty: read whole
  } cases[] = {
      {"cut inside the second header", cutAt(512 * 3 + 300), insideHeader},
      {"cut after the first byte of a header", cutAt(512 * 3 + 1), insideHeader},
      {"cut inside an entry's data", cutAt(512 * 4 + 100), pastTheEnd},
      {"cut inside an entry's padding", cutAt(512 * 4 + 1500), pastTheEnd},
      {"a lone zero block, then part of a header", followedBy(cutAt(512 * 10), 200, 'A'), insideHeader},
      {"no end marker, ends at a block boundary", cutAt(512 * 9), L""},
      {"one zero block of the end marker", cutAt(512 * 10), L""},
      {"no end marker, a short tail of zeros", followedBy(cutAt(512 * 9), 100, 0), L""},
      {"end marker, then zeros to a record's size", followedBy(whole, 10240 - whole.size() % 10240, 0), L""},
      {"end marker, then a short run of anything", followedBy(whole, 300, 0xEE), L""},
  };
  // Each case and form extracts into its own outN folder, so a folder left by an earlier run can
  // neither satisfy nor spoil the check that nothing was written.
  int run = 0;
  for (const auto& c : cases) {
    for (const bool gzip : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (gzip ? ", gzipped" : ""));
      const std::wstring path = put(gzip ? L"c.tar.gz" : L"c.tar", gzip ? gzipped(c.tar) : c.tar);
      const std::wstring outName = L"out" + std::to_wstring(++run);
      const std::wstring out = tree_.path(outName);
      const Result<ArchiveListing> listed = listTar(path);
      const Result<ArchiveStats> tested = testTar(path, {});
      // All three operations run on every stream before any check, so each is held to the same
      // expected outcome.
      const Result<ArchiveStats> extracted = extractTar(path, out, {}, ExtractOptions{}, {});
      if (c.message.empty()) {
        ASSERT_TRUE(listed.hasValue()) << printable(listed.failure().message);
        EXPECT_EQ(listed->entries.size(), 3u);
        ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
        ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
        EXPECT_EQ(extracted->files, 2u);
        continue;
      }
      // A cut stream must fail the same way in every operation, with the same code and message,
      // whether it came plain or through gzip.
      for (const Status& result : {listed.status(), tested.status(), extracted.status()}) {
        ASSERT_TRUE(result.failed());
        EXPECT_EQ(result.code(), StatusCode::corrupt_archive);
        EXPECT_EQ(result.message(), c.message);
      }
      EXPECT_FALSE(tree_.exists(outName)) << "nothing is extracted from a stream that is cut short";
    }
  }
}

// The header walk of a .tar.gz is also its decoding pass, yet the stream's own checks keep their
// rank: with the gzip CRC-32 spoiled too, every operation reports that, not what the damaged
// headers seemed to say, and extraction writes nothing.
TEST_F(TarReadTest, GzipChecksOutrankHeaderFaultsFoundOnTheWay) {
  Bytes badHeader = sampleTar();
  badHeader[512 * 3 + 10] ^= 0x55;  // the name of the second file's header
  Bytes cut = sampleTar();
  cut.resize(512 * 4 + 100);  // inside the second file's data
  // With the CRC-32 spoiled, the damage lies in the entries of the one member: those the walk
  // read before the damaged header and whatever follows it; up to the data cut short.
  const struct {
    const char* what;
    Bytes tar;
    const wchar_t* message;
    const wchar_t* crcMessage;
  } cases[] = {
      {"header checksum", badHeader, L"tar header checksum mismatch; the archive is damaged or this is not a tar",
       L"Archive is damaged in entries (gzip stream failed its CRC-32 check): top, top/a.txt and the entries after "
       L"them"},
      {"data past the end", cut, L"tar entry declares more data than the archive holds",
       L"Archive is damaged in entries (gzip stream failed its CRC-32 check): top, top/a.txt, top/sub/b.bin"},
  };
  for (const auto& c : cases) {
    for (const bool spoilCrc : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (spoilCrc ? ", CRC spoiled" : ""));
      Bytes gz = gzipped(c.tar);
      // Flipping a trailer CRC byte adds a gzip check failure on top of the tar-level fault
      // already in the stream.
      if (spoilCrc) gz[gz.size() - 6] ^= 0x01;
      const std::wstring path = put(L"d.tar.gz", gz);
      const std::wstring expected = spoilCrc ? c.crcMessage : c.message;
      const std::vector<Status> results = {listTar(path).status(), testTar(path, {}).status(),
                                           extractTar(path, tree_.path(L"out"), {}, ExtractOptions{}, {}).status()};
      for (const Status& result : results) {
        ASSERT_TRUE(result.failed());
        EXPECT_EQ(result.code(), StatusCode::corrupt_archive);
        EXPECT_EQ(result.message(), expected);
      }
      // The same "out" path is used every time, so no operation, including the failed extraction,
      // may leave it behind.
      EXPECT_FALSE(tree_.exists(L"out"));
    }
  }
}

TEST_F(TarReadTest, ExtractsTreeWithTimesAndWithoutLinks) {
  for (const bool gzip : {false, true}) {
    // The archive is named s.tar even when it holds gzip, so the format is judged from the
    // content, not the file name.
    const std::wstring path = put(L"s.tar", gzip ? gzipped(sampleTar()) : sampleTar());
    const std::wstring out = tree_.path(gzip ? L"outgz" : L"out");
    std::vector<Progress> reports;
    Result<ArchiveStats> stats = extractTar(path, out, {}, ExtractOptions{}, [&](const Progress& p) {
      reports.push_back(p);
      return true;
    });
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    EXPECT_EQ(stats->entries, 3u);
    EXPECT_EQ(stats->files, 2u);
    EXPECT_EQ(stats->directories, 1u);
    EXPECT_EQ(stats->inputBytes, 1505u);
    EXPECT_EQ(stats->archiveBytes, sampleTar().size());
    const std::wstring base = gzip ? L"outgz/top/" : L"out/top/";
    EXPECT_EQ(tree_.readText(base + L"a.txt"), "alpha");
    EXPECT_EQ(tree_.read(base + L"sub/b.bin"), Bytes(1500, 'b'));
    // Neither the symbolic nor the hard link entry writes anything; both are counted in
    // skippedLinks instead.
    EXPECT_FALSE(tree_.exists(base + L"link"));
    EXPECT_FALSE(tree_.exists(base + L"hard"));
    EXPECT_EQ(stats->skippedLinks, 2u);
    EXPECT_EQ(stats->skippedSpecial, 0u);
    Result<FileInfo> info = statPath(tree_.path(base + L"a.txt"));
    ASSERT_TRUE(info.hasValue());
    // a.txt's modification time on disk is set from its header: the same value the listing
    // reports.
    EXPECT_EQ(info->modified, 1700000000ull * 10000000 + 116444736000000000ull);
    // The walk's pieces through gzip, then each piece written and each file placed, then Done.
    ASSERT_GE(reports.size(), 3u);
    const auto writing = std::find_if(reports.begin(), reports.end(),
                                      [](const Progress& p) { return p.phase == Progress::Phase::Writing; });
    ASSERT_NE(writing, reports.end());
    // The first Writing report already carries the total, the 1505 bytes of both files.
    EXPECT_EQ(writing->bytesTotal, 1505u);
    EXPECT_EQ(reports.back().phase, Progress::Phase::Done);
    EXPECT_EQ(reports.back().itemsDone, 3u);  // two files and their folder
  }
}

// Whatever the names say, every file lands below the destination; a link entry never becomes a
// link that a later entry could be written through.
TEST_F(TarReadTest, ExtractionStaysInsideTheDestination) {
  const Bytes tar = TarStream()
                        .file("/abs/file", "a")
                        .header(TarHeader("esc", '2', 0).text(157, "../../outside"))
                        .file("esc/through-link", "b")
                        .file("./dot/./file", "c")
                        .end()
                        .bytes();
  const std::wstring path = put(L"h.tar", tar);
  Result<ArchiveStats> stats = extractTar(path, tree_.path(L"dest"), {}, ExtractOptions{}, {});
  ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
  // The leading slash of /abs/file is dropped, so it lands at dest/abs/file.
  EXPECT_EQ(tree_.readText(L"dest/abs/file"), "a");
  // The symbolic link esc was skipped, so the later entry made esc a real folder and the file went
  // inside it, not to the link's target.
  EXPECT_EQ(tree_.readText(L"dest/esc/through-link"), "b");
  EXPECT_TRUE(isDirectory(tree_.path(L"dest/esc")));
  // Dot segments are removed: ./dot/./file becomes dot/file.
  EXPECT_EQ(tree_.readText(L"dest/dot/file"), "c");
  EXPECT_FALSE(tree_.exists(L"outside"));

  // A name that climbs above its own root is not trimmed into place. The whole extraction fails
  // with path_unsafe, and nothing appears at the scratch tree's top.
  Result<ArchiveStats> escape = extractTar(put(L"e.tar", TarStream().file("a/../../x", "x").end().bytes()),
                                           tree_.path(L"dest2"), {}, ExtractOptions{}, {});
  ASSERT_TRUE(escape.failed());
  EXPECT_EQ(escape.failure().code, StatusCode::path_unsafe);
  EXPECT_FALSE(tree_.exists(L"x"));
}

TEST_F(TarReadTest, OverwritePolicyBudgetSelectionAndCancel) {
  const std::wstring path = put(L"s.tar", sampleTar());
  // Seeds an existing top/a.txt holding "old" in a fresh destination, so each overwrite policy
  // meets a clash.
  const auto prepared = [&](const std::wstring& dest) {
    tree_.writeText(dest + L"/top/a.txt", "old");
    return tree_.path(dest);
  };
  ExtractOptions options;

  options.overwrite = OverwritePolicy::fail;
  Result<ArchiveStats> failed = extractTar(path, prepared(L"f"), {}, options, {});
  ASSERT_TRUE(failed.failed());
  EXPECT_EQ(failed.failure().code, StatusCode::already_exists);
  EXPECT_EQ(failed.failure().message,
            L"A file already exists and the policy is to stop: " + tree_.path(L"f/top/a.txt"));

  options.overwrite = OverwritePolicy::skip;
  // Only the clashing file is selected. The skip policy leaves "old" in place and extracts no
  // files, yet the final Done report counts the skipped item as done.
  Progress last;
  Result<ArchiveStats> skipped = extractTar(path, prepared(L"s"), {L"top/a.txt"}, options, [&](const Progress& p) {
    last = p;
    return true;
  });
  ASSERT_TRUE(skipped.hasValue());
  EXPECT_EQ(skipped->files, 0u);
  EXPECT_EQ(last.phase, Progress::Phase::Done);
  EXPECT_EQ(last.itemsDone, 1u);
  EXPECT_EQ(tree_.readText(L"s/top/a.txt"), "old");

  options.overwrite = OverwritePolicy::overwrite;
  ASSERT_TRUE(extractTar(path, prepared(L"o"), {}, options, {}).hasValue());
  EXPECT_EQ(tree_.readText(L"o/top/a.txt"), "alpha");

  struct Case {
    const char* label;
    std::vector<std::wstring> selection;
    uint64_t budget;
    bool cancel;
    std::wstring destination;
    StatusCode code;
    std::wstring message;
  };
  // The budget case sets the limit one byte under the 1505 bytes of data. The selection case
  // differs from a real name only in letter case and matches nothing. The cancel case refuses the
  // first report, and the last case gives an empty destination.
  const std::vector<Case> cases = {
      {"budget",
       {},
       1504,
       false,
       tree_.path(L"b"),
       StatusCode::resource_limit,
       L"Extracted data exceeds the limit for this operation"},
      {"selection matches nothing",
       {L"top/A.TXT"},
       0,
       false,
       tree_.path(L"n"),
       StatusCode::not_found,
       L"None of the selected entries are in this archive"},
      {"canceled", {}, 0, true, tree_.path(L"c"), StatusCode::canceled, L"Extraction canceled"},
      {"no destination", {}, 0, false, L"", StatusCode::invalid_argument, L"No destination directory was given"},
  };
  for (const Case& c : cases) {
    ExtractOptions limited;
    limited.maxTotalBytes = c.budget;
    Result<ArchiveStats> result =
        extractTar(path, c.destination, c.selection, limited, [&](const Progress&) { return !c.cancel; });
    ASSERT_TRUE(result.failed()) << c.label;
    EXPECT_EQ(result.failure().code, c.code) << c.label;
    EXPECT_EQ(result.failure().message, c.message) << c.label;
  }
  ExtractOptions exact;
  // A limit equal to the data size passes: 1505 of 1505 is allowed where 1504 was not.
  exact.maxTotalBytes = 1505;
  EXPECT_TRUE(extractTar(path, tree_.path(L"exact"), {}, exact, {}).hasValue());
  // Selecting one path extracts just that entry; the other file is not written.
  Result<ArchiveStats> one = extractTar(path, tree_.path(L"one"), {L"top/sub/b.bin"}, ExtractOptions{}, {});
  ASSERT_TRUE(one.hasValue());
  EXPECT_EQ(one->files, 1u);
  EXPECT_FALSE(tree_.exists(L"one/top/a.txt"));
}

}  // namespace
}  // namespace tolzeb
