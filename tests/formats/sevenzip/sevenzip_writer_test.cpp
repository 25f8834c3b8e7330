#include "formats/sevenzip/sevenzip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/crc32.h"
#include "codecs/velt/test_data.h"
#include "formats/sevenzip/block_encoders.h"
#include "formats/sevenzip/header_parser.h"
#include "formats/sevenzip/sevenzip_read.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

Result<ArchiveStats> create(const ScratchTree& tree, const std::vector<std::wstring>& relative,
                            const std::wstring& output, uint64_t blockSize = 0,
                            const std::function<bool(const Progress&)>& progress = {},
                            const SevenZipScheduling& scheduling = {}) {
  std::vector<std::wstring> sources;
  for (const std::wstring& path : relative) sources.push_back(tree.path(path));
  return createSevenZip(sources, tree.path(output), 6, blockSize, progress, scheduling);
}

TEST(SevenZipWriterTest, DictionaryBytes) {
  const struct {
    uint32_t size;
    uint8_t code;
  } cases[] = {{0, 0},         {4096, 0},       {4097, 1},      {6144, 1},       {1u << 20, 16},
               {1u << 21, 18}, {64u << 20, 28}, {3u << 30, 39}, {0xFFFFFFFF, 40}};
  for (const auto& c : cases) {
    Result<uint8_t> code = lzma2DictionaryByte(c.size);
    ASSERT_TRUE(code.hasValue()) << c.size;
    EXPECT_EQ(*code, c.code) << c.size;
  }
  Result<uint8_t> tooLarge = lzma2DictionaryByte((3u << 30) + 1);
  ASSERT_TRUE(tooLarge.failed());
  EXPECT_EQ(tooLarge.failure().code, StatusCode::general);
  EXPECT_EQ(tooLarge.failure().message, L"7z: dictionary size cannot be written");
}

TEST(SevenZipWriterTest, TreeRoundTripsThroughOurReader) {
  ScratchTree tree;
  const Bytes text = testdata::text(200000, 1);
  const Bytes random = testdata::randomBytes(30000, 2);
  tree.writeFile(L"in/docs/text.txt", text);
  tree.writeFile(L"in/random.bin", random);
  tree.writeFile(L"in/empty.txt", {});
  tree.makeDirectory(L"in/nothing here");
  tree.writeFile(L"in/\u65e5\u672c/\xD83D\xDE00.txt", {'s', 'm', 'i', 'l', 'e'});
  ASSERT_TRUE(setFileTimes(tree.path(L"in/random.bin"), 132000000000000000ull).ok());

  Result<ArchiveStats> made = create(tree, {L"in"}, L"out.7z");
  ASSERT_TRUE(made.hasValue()) << printable(made.failure().message);
  EXPECT_EQ(made->entries, 8u);
  EXPECT_EQ(made->directories, 4u);
  EXPECT_EQ(made->files, 4u);
  EXPECT_EQ(made->inputBytes, text.size() + random.size() + 5);
  EXPECT_EQ(made->archiveBytes, tree.read(L"out.7z").size());
  EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});

  Result<ArchiveListing> listing = listSevenZip(tree.path(L"out.7z"));
  ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
  ASSERT_EQ(listing->entries.size(), 8u);
  for (const ListedEntry& entry : listing->entries) {
    EXPECT_EQ(entry.isDirectory, (entry.attributes & kAttributeDirectory) != 0) << printable(entry.path);
    if (entry.path == L"in/random.bin") {
      EXPECT_EQ(entry.modified, 132000000000000000ull);
    }
  }
  Result<ArchiveStats> tested = testSevenZip(tree.path(L"out.7z"), {});
  ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
  EXPECT_EQ(tested->files, 4u);

  Result<ArchiveStats> extracted = extractSevenZip(tree.path(L"out.7z"), tree.path(L"back"), {}, {}, {});
  ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
  EXPECT_EQ(tree.read(L"back/in/docs/text.txt"), text);
  EXPECT_EQ(tree.read(L"back/in/random.bin"), random);
  Result<FileInfo> restored = statPath(tree.path(L"back/in/random.bin"));
  ASSERT_TRUE(restored.hasValue());
  EXPECT_EQ(restored->modified, 132000000000000000ull);
  EXPECT_EQ(tree.readText(L"back/in/\u65e5\u672c/\xD83D\xDE00.txt"), "smile");
  EXPECT_TRUE(tree.exists(L"back/in/empty.txt"));
  EXPECT_TRUE(isDirectory(tree.path(L"back/in/nothing here")));
}

TEST(SevenZipWriterTest, FilesFormSolidBlocksOfWholeFiles) {
  ScratchTree tree;
  // Scaled down from 40, 30 and 10 MiB with 64 MiB blocks; random data stays stored.
  tree.writeFile(L"a", testdata::randomBytes(40000, 3));
  tree.writeFile(L"b", testdata::randomBytes(30000, 4));
  tree.writeFile(L"c", testdata::text(10000, 5));
  tree.writeFile(L"d", testdata::text(100000, 6));
  ASSERT_TRUE(create(tree, {L"a", L"b", L"c", L"d"}, L"x.7z", 64000).hasValue());
  Result<SevenZipArchive> archive = openSevenZip(tree.path(L"x.7z"), 0);
  ASSERT_TRUE(archive.hasValue()) << printable(archive.failure().message);
  const auto& folders = archive->streams.folders;
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].substreamCount, 1u);  // a alone: adding b would pass the block size
  EXPECT_EQ(folders[0].coders[0].methodId, 0u);
  EXPECT_EQ(archive->streams.packedSizes[0], 40000u);
  EXPECT_EQ(folders[1].substreamCount, 2u);  // b and c
  EXPECT_EQ(folders[2].substreamCount, 1u);  // d, larger than a block, alone
  EXPECT_EQ(folders[2].coders[0].methodId, 0x21u);
  EXPECT_TRUE(testSevenZip(tree.path(L"x.7z"), {}).hasValue());
}

TEST(SevenZipWriterTest, OnlyEmptyItemsNeedNoStreams) {
  ScratchTree tree;
  tree.makeDirectory(L"folder");
  tree.writeFile(L"folder/empty", {});
  ASSERT_TRUE(create(tree, {L"folder"}, L"e.7z").hasValue());
  const Bytes bytes = tree.read(L"e.7z");
  ASSERT_GT(bytes.size(), 34u);
  EXPECT_EQ(readU64le(&bytes[12]), 0u);  // no packed streams before the header
  EXPECT_EQ(bytes[32], 0x01);
  EXPECT_EQ(bytes[33], 0x05);  // FilesInfo straight away
  Result<ArchiveListing> listing = listSevenZip(tree.path(L"e.7z"));
  ASSERT_TRUE(listing.hasValue());
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_TRUE(listing->entries[0].isDirectory);
  EXPECT_FALSE(listing->entries[1].isDirectory);
}

TEST(SevenZipWriterTest, FailuresLeaveNoArchiveBehind) {
  ScratchTree tree;
  tree.writeText(L"f.txt", "some text");
  tree.writeText(L"old.7z", "the old target");
  tree.writeText(L"old.7z.partial", "the user's");

  Result<ArchiveStats> canceled = create(tree, {L"f.txt"}, L"old.7z", 0, [](const Progress&) { return false; });
  ASSERT_TRUE(canceled.failed());
  EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
  EXPECT_EQ(canceled.failure().message, L"Compression canceled");
  EXPECT_EQ(tree.readText(L"old.7z"), "the old target");
  EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{"old.7z.partial"});

  Result<ArchiveStats> missing = create(tree, {L"no such file"}, L"old.7z");
  EXPECT_TRUE(missing.failed());
  EXPECT_EQ(tree.readText(L"old.7z"), "the old target");

  const struct {
    std::vector<std::wstring> sources;
    std::wstring output;
    const wchar_t* message;
  } arguments[] = {{{}, L"x.7z", L"No files or folders were given"}, {{L"f.txt"}, L"", L"No archive path was given"}};
  for (const auto& a : arguments) {
    Result<ArchiveStats> refused = createSevenZip(a.sources, a.output, 6, 0, {});
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.failure().code, StatusCode::invalid_argument);
    EXPECT_EQ(refused.failure().message, a.message);
  }

  // A file larger than one block can be is refused before it is read (a sparse file: nothing
  // large is on disk).
  {
    Result<UniqueHandle> large = openForWrite(tree.path(L"large.bin"), false);
    ASSERT_TRUE(large.hasValue());
    ASSERT_TRUE(large->setFileLength(0x80000001).ok());
  }
  Result<ArchiveStats> tooLarge = create(tree, {L"f.txt", L"large.bin"}, L"old.7z");
  ASSERT_TRUE(tooLarge.failed());
  EXPECT_EQ(tooLarge.failure().code, StatusCode::resource_limit);
  EXPECT_EQ(tooLarge.failure().message,
            L"7z: " + tree.path(L"large.bin") + L" is larger than the 2 GiB this build compresses in one block");
  EXPECT_EQ(tree.readText(L"old.7z"), "the old target");
  EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{"old.7z.partial"});

  ASSERT_TRUE(create(tree, {L"f.txt"}, L"old.7z").hasValue());
  Result<EntryBytes> entry = readSevenZipEntry(tree.path(L"old.7z"), L"f.txt", 100, false);
  ASSERT_TRUE(entry.hasValue());
  EXPECT_EQ(std::string(entry->bytes.begin(), entry->bytes.end()), "some text");
}

// Files of 20 to 90 KB in blocks of 64000 bytes: seven folders, some of one file, some of two, one
// stored, with fixed times so that the archive's bytes are known.
std::vector<std::wstring> severalBlocks(ScratchTree& tree) {
  const std::vector<std::pair<std::wstring, Bytes>> files = {
      {L"a", testdata::text(90000, 21)},        {L"b", testdata::records(30000, 22)}, {L"c", testdata::text(20000, 23)},
      {L"d", testdata::randomBytes(50000, 24)}, {L"e", testdata::mixed(70000, 25)},   {L"f", testdata::text(40000, 26)},
      {L"g", testdata::runs(60000, 27)},        {L"h", testdata::text(30000, 28)},
  };
  std::vector<std::wstring> names;
  for (const auto& [name, bytes] : files) {
    tree.writeFile(L"in/" + name, bytes);
    EXPECT_TRUE(setFileTimes(tree.path(L"in/" + name), 133000000000000000ull).ok());
    names.push_back(L"in/" + name);
  }
  return names;
}

TEST(SevenZipWriterTest, WorkerCountsWriteTheSameBytes) {
  ScratchTree tree;
  const std::vector<std::wstring> sources = severalBlocks(tree);
  const struct {
    const wchar_t* name;
    SevenZipScheduling scheduling;
  } runs[] = {
      {L"one.7z", {1, 1ull << 30}},
      {L"two.7z", {2, 1ull << 30}},
      {L"eight.7z", {8, 1ull << 30}},
      {L"budget of one block.7z", {8, 1}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(printable(run.name));
    Result<ArchiveStats> made = create(tree, sources, run.name, 64000, {}, run.scheduling);
    ASSERT_TRUE(made.hasValue()) << printable(made.failure().message);
  }
  const Bytes one = tree.read(L"one.7z");
  // What the single-threaded writer wrote before blocks were encoded side by side.
  EXPECT_EQ(one.size(), 104102u);
  EXPECT_EQ(crc32(0, one.data(), one.size()), 0x7C78E466u);
  for (const auto& run : runs) EXPECT_TRUE(tree.read(run.name) == one) << printable(run.name);
  Result<SevenZipArchive> archive = openSevenZip(tree.path(L"one.7z"), 0);
  ASSERT_TRUE(archive.hasValue());
  EXPECT_EQ(archive->streams.folders.size(), 7u);
  EXPECT_TRUE(testSevenZip(tree.path(L"one.7z"), {}).hasValue());
}

// Progress counts the input encoded: the report after a file is read does not count that file,
// which is only counted once its block has been encoded.
TEST(SevenZipWriterTest, ProgressCountsEncodedBytes) {
  ScratchTree tree;
  const std::vector<std::wstring> sources = severalBlocks(tree);
  std::vector<Progress> reports;
  const auto record = [&](const Progress& report) {
    reports.push_back(report);
    return true;
  };
  ASSERT_TRUE(create(tree, sources, L"p.7z", 64000, record, {1, 1ull << 30}).hasValue());
  ASSERT_FALSE(reports.empty());
  const uint64_t total = reports.front().bytesTotal;
  EXPECT_EQ(total, 390000u);
  uint64_t previous = 0;
  for (const Progress& report : reports) {
    if (report.phase == Progress::Phase::Done) continue;
    EXPECT_EQ(report.bytesTotal, total);
    EXPECT_GE(report.bytesDone, previous);
    previous = report.bytesDone;
  }
  EXPECT_EQ(previous, total);
  // The reports made as each file was read: with one worker, the blocks before it are done.
  const std::pair<uint64_t, uint64_t> readReports[] = {{1, 0},      {2, 90000},  {3, 90000},  {4, 140000},
                                                       {5, 190000}, {6, 260000}, {7, 300000}, {8, 360000}};
  for (const auto& [files, encoded] : readReports) {
    const uint64_t filesRead = files;
    const auto found =
        std::find_if(reports.begin(), reports.end(), [&](const Progress& r) { return r.itemsDone == filesRead; });
    ASSERT_NE(found, reports.end()) << files;
    EXPECT_EQ(found->bytesDone, encoded) << files;
  }
}

// A cancel answered while a block is being encoded ends the run there: before, the encoding went
// on to the end and the archive replaced the old one.
TEST(SevenZipWriterTest, CancelWhileEncodingLeavesTheOldArchive) {
  ScratchTree tree;
  tree.writeFile(L"big.txt", testdata::text(3u << 20, 29));
  tree.writeText(L"old.7z", "the old target");
  for (uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    int calls = 0;
    const auto cancelAfterRead = [&](const Progress&) { return ++calls < 2; };
    Result<ArchiveStats> canceled = create(tree, {L"big.txt"}, L"old.7z", 0, cancelAfterRead, {threads, 1ull << 30});
    ASSERT_TRUE(canceled.failed());
    EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
    EXPECT_EQ(canceled.failure().message, L"Compression canceled");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(tree.readText(L"old.7z"), "the old target");
    EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
  }
}

TEST(BlockEncodersTest, RunAsManyBlocksAsWorkersAndBudgetAllow) {
  const Bytes block = testdata::text(100000, 30);
  const struct {
    uint32_t workers;
    uint64_t budgetInBlocks;
    size_t startedAtOnce;
  } cases[] = {{1, 10, 1}, {3, 10, 3}, {8, 2, 2}, {8, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, budget of " << c.budgetInBlocks << " blocks");
    BlockEncoders probe(6, 1, 0);
    BlockEncoders encoders(6, c.workers, c.budgetInBlocks * probe.memoryFor(block.size()));
    size_t started = 0;
    while (encoders.hasRoomFor(block.size()) && started < 10) {
      ASSERT_TRUE(encoders.start(block).ok());
      ++started;
    }
    EXPECT_EQ(started, c.startedAtOnce);
    for (size_t i = 0; i < started; ++i) {
      Result<EncodedBlock> done = encoders.takeOldest({});
      ASSERT_TRUE(done.hasValue());
      EXPECT_TRUE(done->input == block);
      EXPECT_LT(done->encoded.size(), block.size() / 2);
    }
    EXPECT_TRUE(encoders.empty());
    EXPECT_EQ(encoders.bytesEncoded(), started * block.size());
  }
}

}  // namespace
}  // namespace tolzeb
