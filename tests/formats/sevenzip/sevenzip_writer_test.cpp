#include "formats/sevenzip/sevenzip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/crc32.h"
#include "codecs/lzma/lzma.h"
#include "codecs/velt/test_data.h"
#include "formats/sevenzip/block_encoders.h"
#include "formats/sevenzip/coder.h"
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

  Result<ArchiveStats> canceled = create(tree, {L"f.txt"}, L"old.7z", 0, [](const Progress& p) {
    return p.phase == Progress::Phase::Scanning;  // the scan goes on; the first report of the writing stops it
  });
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

  // A file that shrinks before its block's encoder reads it ends the run there: the encoder's
  // failure comes back as it was. One worker: the second block starts after the first report.
  tree.writeFile(L"g.bin", testdata::text(5000, 7));
  const auto shrinkSecondFile = [&](const Progress& p) {
    if (p.phase == Progress::Phase::Scanning) return true;
    Result<UniqueHandle> g = openForWrite(tree.path(L"g.bin"), false);
    return g.hasValue() && g->setFileLength(100).ok();
  };
  Result<ArchiveStats> shrunk = create(tree, {L"f.txt", L"g.bin"}, L"old.7z", 5, shrinkSecondFile, {1, 1ull << 30});
  ASSERT_TRUE(shrunk.failed());
  EXPECT_EQ(shrunk.failure().code, StatusCode::io_failure);
  EXPECT_EQ(shrunk.failure().message, L"File shrank while being archived: " + tree.path(L"g.bin"));
  EXPECT_EQ(tree.readText(L"old.7z"), "the old target");
  EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{"old.7z.partial"});

  ASSERT_TRUE(create(tree, {L"f.txt"}, L"old.7z").hasValue());
  Result<EntryBytes> entry = readSevenZipEntry(tree.path(L"old.7z"), L"f.txt", 100, false);
  ASSERT_TRUE(entry.hasValue());
  EXPECT_EQ(std::string(entry->bytes.begin(), entry->bytes.end()), "some text");
}

// A file that grows before its block's encoder reads it is archived as scanned and reported, also
// when its block is coded (a stored block's files are read twice, and the second read sees it too).
TEST(SevenZipWriterTest, AFileThatGrowsBeforeItsEncoderReadsItIsReported) {
  ScratchTree tree;
  const Bytes scanned = testdata::text(5000, 8);
  tree.writeFile(L"f.txt", testdata::text(5000, 9));
  tree.writeFile(L"g.txt", scanned);
  bool grown = false;
  const auto growSecondFile = [&](const Progress& p) {
    if (grown || p.phase == Progress::Phase::Scanning) return true;
    grown = true;
    Bytes more = scanned;
    more.insert(more.end(), {'m', 'o', 'r', 'e'});
    tree.writeFile(L"g.txt", more);
    return true;
  };
  // One worker: the second block starts after the first report.
  Result<ArchiveStats> made = create(tree, {L"f.txt", L"g.txt"}, L"g.7z", 5, growSecondFile, {1, 1ull << 30});
  ASSERT_TRUE(made.hasValue()) << printable(made.failure().message);
  EXPECT_EQ(made->changedWhileRead, std::vector<std::wstring>{tree.path(L"g.txt")});
  Result<SevenZipArchive> archive = openSevenZip(tree.path(L"g.7z"), 0);
  ASSERT_TRUE(archive.hasValue());
  ASSERT_EQ(archive->streams.folders.size(), 2u);
  EXPECT_EQ(archive->streams.folders[1].coders[0].methodId, 0x21u);
  Result<EntryBytes> entry = readSevenZipEntry(tree.path(L"g.7z"), L"g.txt", 10000, false);
  ASSERT_TRUE(entry.hasValue());
  EXPECT_TRUE(entry->bytes == scanned);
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
  // Room for one block's encoder with the level's dictionary, not for two.
  const uint64_t oneBlock = BlockEncoders(6, 1, UINT64_MAX).memoryFor(90000) + (2u << 20);
  const struct {
    const wchar_t* name;
    SevenZipScheduling scheduling;
  } runs[] = {
      {L"one.7z", {1, 1ull << 30}},
      {L"two.7z", {2, 1ull << 30}},
      {L"eight.7z", {8, 1ull << 30}},
      {L"budget of one block.7z", {8, oneBlock}},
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

// Progress counts the input encoded, and the files as the encoders have read them.
TEST(SevenZipWriterTest, ProgressCountsEncodedBytes) {
  ScratchTree tree;
  const std::vector<std::wstring> sources = severalBlocks(tree);
  std::vector<Progress> reports;
  const auto record = [&](const Progress& report) {
    if (report.phase != Progress::Phase::Scanning) reports.push_back(report);
    return true;
  };
  ASSERT_TRUE(create(tree, sources, L"p.7z", 64000, record, {1, 1ull << 30}).hasValue());
  ASSERT_GE(reports.size(), 2u);
  const uint64_t total = reports.front().bytesTotal;
  EXPECT_EQ(total, 390000u);
  uint64_t previousBytes = 0, previousFiles = 0;
  for (const Progress& report : reports) {
    if (report.phase == Progress::Phase::Done) continue;
    EXPECT_EQ(report.bytesTotal, total);
    EXPECT_EQ(report.itemsTotal, 8u);
    EXPECT_GE(report.bytesDone, previousBytes);
    EXPECT_GE(report.itemsDone, previousFiles);
    previousBytes = report.bytesDone;
    previousFiles = report.itemsDone;
  }
  EXPECT_EQ(previousBytes, total);
  EXPECT_EQ(previousFiles, 8u);
  const Progress& last = reports[reports.size() - 2];
  EXPECT_EQ(last.currentItem, L"h");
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
    const auto cancelAfterRead = [&](const Progress& p) { return p.phase == Progress::Phase::Scanning || ++calls < 2; };
    Result<ArchiveStats> canceled = create(tree, {L"big.txt"}, L"old.7z", 0, cancelAfterRead, {threads, 1ull << 30});
    ASSERT_TRUE(canceled.failed());
    EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
    EXPECT_EQ(canceled.failure().message, L"Compression canceled");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(tree.readText(L"old.7z"), "the old target");
    EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
  }
}

// Waits for the oldest block and appends its stream to `stream`.
Result<FinishedBlock> finishOldestInto(BlockEncoders& encoders, Bytes& stream) {
  return encoders.finishOldest(
      [&stream](const uint8_t* data, size_t size) {
        stream.insert(stream.end(), data, data + size);
        return Status();
      },
      {});
}

// A block's bytes, handed to its encoder in whatever pieces it asks for.
Lzma2Read readerOf(const Bytes& block) {
  auto offset = std::make_shared<size_t>(0);
  return [&block, offset](uint8_t* destination, size_t size) {
    if (*offset + size > block.size()) return Status(StatusCode::general, L"read past the block");
    std::copy_n(block.begin() + ptrdiff_t(*offset), size, destination);
    *offset += size;
    return Status();
  };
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
    BlockEncoders probe(6, 1, UINT64_MAX);
    // Each block leaves room for some of its stream.
    const uint64_t perBlock = probe.memoryFor(block.size()) + (4u << 20);
    BlockEncoders encoders(6, c.workers, c.budgetInBlocks * perBlock);
    size_t started = 0;
    while (encoders.hasRoomFor(block.size()) && started < 10) {
      ASSERT_TRUE(encoders.start(block.size(), readerOf(block)).ok());
      ++started;
    }
    EXPECT_EQ(started, c.startedAtOnce);
    for (size_t i = 0; i < started; ++i) {
      Bytes stream;
      Result<FinishedBlock> done = finishOldestInto(encoders, stream);
      ASSERT_TRUE(done.hasValue());
      EXPECT_EQ(done->inputSize, block.size());
      EXPECT_EQ(done->streamSize, stream.size());
      EXPECT_LT(stream.size(), block.size() / 2);
      Result<Bytes> decoded = lzma2Decode(stream.data(), stream.size(), done->dictionarySize, block.size());
      ASSERT_TRUE(decoded.hasValue());
      EXPECT_TRUE(*decoded == block);
    }
    EXPECT_TRUE(encoders.empty());
    EXPECT_EQ(encoders.bytesEncoded(), started * block.size());
  }
}

// Streams that cannot be written yet are held within the budget: a block that is not the oldest
// waits for room, the oldest never does, and every stream still comes out whole and in order.
// Random bytes: each stream is as long as its block.
TEST(BlockEncodersTest, StreamsHeldBackStayWithinTheBudget) {
  BlockEncoders probe(1, 1, UINT64_MAX);
  const uint64_t room = 1u << 20;  // what a block starts with beside its tables
  const struct {
    const char* name;
    std::vector<size_t> blockSizes;
    uint64_t budgetBeyondTheBlocks;  // 0: a budget of 1 byte
  } cases[] = {
      // The second block is done long before the first and must wait with most of its stream.
      {"room for two blocks, little for their streams", {3000000, 1250000}, room + 100000},
      {"less than one block", {600000, 600000}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> blocks;
    for (size_t size : c.blockSizes) blocks.push_back(testdata::randomBytes(size, 50 + blocks.size()));
    uint64_t tables = 0;
    for (const Bytes& block : blocks) tables += probe.memoryFor(block.size());
    const uint64_t budget = c.budgetBeyondTheBlocks == 0 ? 1 : tables + c.budgetBeyondTheBlocks;
    BlockEncoders encoders(1, 4, budget);
    size_t started = 0, finished = 0;
    while (finished < blocks.size()) {
      while (started < blocks.size() && encoders.hasRoomFor(blocks[started].size())) {
        ASSERT_TRUE(encoders.start(blocks[started].size(), readerOf(blocks[started])).ok());
        ++started;
      }
      Bytes stream;
      Result<FinishedBlock> done = finishOldestInto(encoders, stream);
      ASSERT_TRUE(done.hasValue());
      Result<Bytes> decoded = lzma2Decode(stream.data(), stream.size(), done->dictionarySize, blocks[finished].size());
      ASSERT_TRUE(decoded.hasValue());
      EXPECT_TRUE(*decoded == blocks[finished]);
      ++finished;
    }
    // One block alone may pass the budget with its tables, never with its stream.
    EXPECT_LE(encoders.peakMemory(), std::max(budget, probe.memoryFor(blocks[0].size())));
  }
}

// A budget the level's dictionary and its tables cannot fit takes the largest dictionary that
// does; the default budget takes every level's own for the writer's 64 MiB blocks.
TEST(BlockEncodersTest, TheBudgetTakesTheLargestDictionaryThatFits) {
  constexpr uint64_t MiB = 1u << 20;
  const uint64_t defaultBudget = SevenZipScheduling{}.memoryBudget;
  const struct {
    int level;
    uint64_t budget;
    uint64_t blockSize;
    uint32_t dictionary;
  } cases[] = {
      {1, 128 * MiB, 64 * MiB, 1 << 20},      {6, 128 * MiB, 64 * MiB, 16 << 20},
      {6, 256 * MiB, 64 * MiB, 32 << 20},     {6, defaultBudget, 64 * MiB, 64 << 20},
      {6, 1024 * MiB, 64 * MiB, 64 << 20},    {9, 256 * MiB, 64 * MiB, 32 << 20},
      {9, defaultBudget, 64 * MiB, 64 << 20}, {9, 128 * MiB, 16 * MiB, 16 << 20},
      {6, 40 * MiB, 64 * MiB, 2 << 20},       {6, 1, 64 * MiB, 4096},
      {6, 128 * MiB, 3 * MiB, 2 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", budget " << c.budget << ", block " << c.blockSize);
    const BudgetDictionary chosen = dictionaryWithinBudget(c.level, c.blockSize, c.budget);
    EXPECT_EQ(chosen.chosen, c.dictionary);
    EXPECT_EQ(chosen.level, dictionaryWithinBudget(c.level, c.blockSize, UINT64_MAX).chosen);
    EXPECT_EQ(chosen.memory,
              lzma2StreamEncoderMemory(c.level, c.blockSize, c.budget - std::min(c.budget, MiB), chosen.chosen));
    if (chosen.chosen == 4096) continue;  // the smallest goes whatever the budget
    // With its stream's room, within the budget; twice the dictionary would not be.
    EXPECT_LE(chosen.memory + MiB, c.budget);
    if (chosen.chosen < chosen.level) {
      EXPECT_GT(lzma2StreamEncoderMemory(c.level, c.blockSize, c.budget - MiB, chosen.chosen * 2) + MiB, c.budget);
    }
  }
}

// The writer encodes with the dictionary the budget gives, says so in its figures, and the
// archive reads back; under the default budget nothing is said, nor where the block is stored as
// it is (random bytes), whose output the cut does not change.
TEST(SevenZipWriterTest, ASmallBudgetCutsTheDictionaryAndSaysSo) {
  ScratchTree tree;
  const Bytes text = testdata::text(3000000, 31);
  tree.writeFile(L"in/text.txt", text);
  tree.writeFile(L"random/noise.bin", testdata::randomBytes(text.size(), 32));
  // Just short of what the level's dictionary needs with its tables at their smallest.
  const uint32_t levelDictionary = dictionaryWithinBudget(6, text.size(), UINT64_MAX).chosen;
  const uint64_t budget = lzma2StreamEncoderMemory(6, text.size(), 0, levelDictionary) + (1u << 20) - 1;
  const BudgetDictionary expected = dictionaryWithinBudget(6, text.size(), budget);
  ASSERT_LT(expected.chosen, expected.level);
  const struct {
    const wchar_t* name;
    const wchar_t* source;
    uint64_t budget;
    uint32_t dictionary;  // 0: stored with the Copy coder
    DictionaryCut cut;
  } runs[] = {
      {L"small.7z", L"in", budget, expected.chosen, {expected.chosen, expected.level, budget}},
      {L"default.7z", L"in", SevenZipScheduling{}.memoryBudget, expected.level, {}},
      {L"stored.7z", L"random", budget, 0, {}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(printable(run.name));
    Result<ArchiveStats> made = create(tree, {run.source}, run.name, 0, {}, {2, run.budget});
    ASSERT_TRUE(made.hasValue()) << printable(made.failure().message);
    EXPECT_EQ(made->dictionaryCut.taken, run.cut.taken);
    EXPECT_EQ(made->dictionaryCut.level, run.cut.level);
    EXPECT_EQ(made->dictionaryCut.budget, run.cut.budget);
    Result<SevenZipArchive> archive = openSevenZip(tree.path(run.name), 0);
    ASSERT_TRUE(archive.hasValue());
    ASSERT_EQ(archive->streams.folders.size(), 1u);
    const SevenZipCoder& coder = archive->streams.folders[0].coders.at(0);
    EXPECT_EQ(coder.methodId, run.dictionary == 0 ? sevenzip_method::kCopy : sevenzip_method::kLzma2);
    if (run.dictionary != 0) {
      ASSERT_EQ(coder.properties.size(), 1u);
      EXPECT_EQ(lzma2DictionarySize(coder.properties[0]), run.dictionary);
    }
    EXPECT_TRUE(testSevenZip(tree.path(run.name), {}).hasValue());
  }
}

}  // namespace
}  // namespace tolzeb
