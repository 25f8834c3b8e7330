/*
 * Drives createArchive end to end and checks the result by reopening the archive with openArchive
 * and reading every entry back. A fixture writes a source tree and keeps, for each relative path,
 * the folder or file contents the archive must hold. The tests compare against that map across
 * modes, thread counts and passwords. Other tests follow the progress reports phase by phase,
 * cancel in each phase, and check that an old output file survives a failed run and no staging
 * file remains. Further tests cover argument checks, links named as sources, an output inside a
 * source folder, preset dictionaries, and the worker and job budget.
 */
#include "engine/create/create_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "archive_contents.h"
#include "engine/container/container_format.h"
#include "engine/container/verify_archive.h"
#include "support/folder_snapshot.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::ArchivedItem;
using testing::passwordOf;
using testing::printable;
using testing::randomBytes;
using testing::ScratchTree;

// Compressible text built from "line N of a small document" lines, with N drawn from a generator
// seeded with seed, then cut to exactly length bytes. Equal seeds give equal files, which the
// byte-for-byte thread comparison below relies on.
std::vector<uint8_t> documentLines(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < length) text += "line " + std::to_string(generator() % 5000) + " of a small document\n";
  text.resize(length);
  return {text.begin(), text.end()};
}

// A tree with nested, empty and non-ASCII items, files on both sides of the packing limit, a
// file of exactly three chunks and many small files that straddle chunk boundaries.
class CreateArchiveTest : public ::testing::Test {
 protected:
  // The 120 small files run from 500 to 4903 bytes, 324180 bytes in all, so their packing spans
  // chunk boundaries. quarter.bin sits exactly on the packing limit and quarter-plus.bin one byte
  // over it. quarter-plus.bin holds random bytes that do not compress.
  void SetUp() override {
    add(L"in/docs/readme.txt", documentLines(10000, 1));
    add(L"in/docs/empty.txt", {});
    addFolder(L"in/empty-folder");
    add(L"in/nested/a/b/c/deep.bin", randomBytes(1000, 2));
    add(L"in/big/quarter.bin", documentLines(kMinChunkSize / 4, 3));
    add(L"in/big/quarter-plus.bin", randomBytes(kMinChunkSize / 4 + 1, 4));
    add(L"in/big/three-chunks.bin", documentLines(3 * kMinChunkSize, 5));
    add(L"in/\u540D\u524D/\u00FC.txt", documentLines(777, 6));
    for (int i = 0; i < 120; ++i) add(L"in/small/f" + std::to_wstring(1000 + i), documentLines(500 + i * 37, 100 + i));
  }

  // Writes the file and records it together with every folder above it, so expected_ always lists
  // the same items the archive of "in" should hold.
  void add(const std::wstring& relative, const std::vector<uint8_t>& bytes) {
    tree_.writeFile(relative, bytes);
    expected_[relative] = ArchivedItem{false, bytes};
    expectFoldersAbove(relative);
  }
  void addFolder(const std::wstring& relative) {
    tree_.makeDirectory(relative);
    expected_[relative] = ArchivedItem{true, {}};
    expectFoldersAbove(relative);
  }
  // Walks up by cutting at the last '/': "in/docs/readme.txt" gives "in/docs" and then "in".
  // Recording the same folder twice only overwrites an equal value.
  void expectFoldersAbove(std::wstring path) {
    while (path.rfind(L'/') != std::wstring::npos) {
      path.resize(path.rfind(L'/'));
      expected_[path] = ArchivedItem{true, {}};
    }
  }

  // Counts file items only; every other item in expected_ is a folder.
  uint64_t expectedFiles() const {
    uint64_t files = 0;
    for (const auto& [path, item] : expected_) files += item.isDirectory ? 0 : 1;
    return files;
  }
  // Folders are stored with no bytes, so this sums file contents alone.
  uint64_t expectedBytes() const {
    uint64_t bytes = 0;
    for (const auto& [path, item] : expected_) bytes += item.bytes.size();
    return bytes;
  }

  // Uses the smallest chunk size, so that the fixture's files cover several chunks, and the fewest
  // KDF iterations, so that encrypted cases stay quick.
  CompressionOptions options(CompressionMode mode, uint32_t threads) const {
    CompressionOptions o;
    o.mode = mode;
    o.threads = threads;
    o.chunkSize = kMinChunkSize;
    o.kdfIterations = kMinKdfIterations;
    return o;
  }

  ScratchTree tree_;
  std::map<std::wstring, ArchivedItem> expected_;
};

TEST_F(CreateArchiveTest, WhatGoesInComesBackOutInEveryMode) {
  struct Case {
    const char* name;
    CompressionMode mode;
    uint32_t threads;
    const char* password;
    bool storeOnly;
  };
  const Case cases[] = {
      {"lightning, one thread", CompressionMode::lightning, 1, nullptr, false},
      {"balanced, four threads", CompressionMode::balanced, 4, nullptr, false},
      {"compact, encrypted", CompressionMode::compact, 2, "correct horse", false},
      {"store only", CompressionMode::balanced, 3, nullptr, true},
      {"store only, encrypted", CompressionMode::lightning, 1, "pw", true},
  };
  // Every case writes the same out.zeb, and each run must replace the previous archive in full.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressionOptions o = options(c.mode, c.threads);
    o.storeOnly = c.storeOnly;
    if (c.password) o.password = passwordOf(c.password);
    const std::wstring output = tree_.path(L"out.zeb");
    auto stats = createArchive({tree_.path(L"in")}, output, o, {});
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    EXPECT_EQ(stats->entries, expected_.size());
    EXPECT_EQ(stats->files, expectedFiles());
    EXPECT_EQ(stats->directories, expected_.size() - expectedFiles());
    EXPECT_EQ(stats->inputBytes, expectedBytes());
    // archiveBytes must match the size of the file actually on disk.
    EXPECT_EQ(stats->archiveBytes, tree_.read(L"out.zeb").size());
    EXPECT_EQ(testing::stagingFilesBelow(tree_.root()), std::vector<std::string>{});

    auto archive = openArchive(output, 0, o.password);
    ASSERT_TRUE(archive.hasValue()) << printable(archive.failure().message);
    EXPECT_EQ(archive->encrypted, c.password != nullptr);
    // Chunk hashes are flagged in every case; the encrypted flag appears only when a password was
    // given.
    EXPECT_EQ(archive->header.flags, kFlagChunkHashes | (c.password ? kFlagEncrypted : 0u));
    EXPECT_EQ(testing::archivedItems(archive.value()), expected_);
    if (c.storeOnly) {
      for (const auto& chunk : archive->chunks) EXPECT_EQ(chunk.codec, kCodecStored);
    } else {
      // The fixture is mostly text, so any compressing mode must give an archive smaller than its
      // input even with the random files.
      EXPECT_LT(stats->archiveBytes, stats->inputBytes);
    }
  }
}

// With one and four threads the same tree and options must give the same archive, apart from the
// random id and the CRCs that cover it.
TEST_F(CreateArchiveTest, SameInputGivesTheSameBytesWhateverTheThreadCount) {
  std::vector<std::vector<uint8_t>> archives;
  for (uint32_t threads : {1u, 4u}) {
    const std::wstring name = L"t" + std::to_wstring(threads) + L".zeb";
    ASSERT_TRUE(createArchive({tree_.path(L"in")}, tree_.path(name), options(CompressionMode::balanced, threads), {})
                    .hasValue());
    archives.push_back(tree_.read(name));
  }
  ASSERT_EQ(archives[0].size(), archives[1].size());
  // The archive id (header 24-39, footer 8-23) is random, and the two record CRCs cover it.
  const size_t n = archives[0].size();
  for (auto& bytes : archives) {
    // The two id positions get 16 zero bytes and the two CRC positions 4.
    for (size_t at : {size_t(24), size_t(112), n - kFooterSize + 8, n - kFooterSize + 48}) {
      const size_t length = (at == 24 || at == n - kFooterSize + 8) ? 16 : 4;
      std::fill(bytes.begin() + at, bytes.begin() + at + length, 0);
    }
  }
  EXPECT_TRUE(archives[0] == archives[1]);
}

// With three threads the callback must still run only on the thread that called createArchive.
TEST_F(CreateArchiveTest, ReportsScanningThenEachChunkThenVerifyingThenDone) {
  std::vector<Progress> reports;
  bool onlyCallingThread = true;
  const auto caller = std::this_thread::get_id();
  auto stats = createArchive({tree_.path(L"in")}, tree_.path(L"out.zeb"), options(CompressionMode::lightning, 3),
                             [&](const Progress& p) {
                               onlyCallingThread = onlyCallingThread && std::this_thread::get_id() == caller;
                               reports.push_back(p);
                               return true;
                             });
  ASSERT_TRUE(stats.hasValue());
  EXPECT_TRUE(onlyCallingThread);
  auto archive = openArchive(tree_.path(L"out.zeb"), 0, nullptr);
  ASSERT_TRUE(archive.hasValue());

  // The source folder as it is read, then every item in it, one after another; sorting them may
  // repeat the last.
  size_t at = 0;
  // Report k of the scan carries k + 1 items until the total is reached; any later scan report
  // repeats the total.
  for (; at < reports.size() && reports[at].phase == Progress::Phase::Scanning; ++at) {
    EXPECT_EQ(reports[at].itemsTotal, std::min<uint64_t>(at + 1, expected_.size()));
  }
  EXPECT_GE(at, expected_.size());
  uint64_t writing = 0;
  uint64_t lastItems = 0;
  // While writing, itemsDone never falls and the totals stay fixed at the fixture's items and
  // bytes. No item name is given, since chunks are not reported per file.
  for (; at < reports.size() && reports[at].phase == Progress::Phase::Writing; ++at, ++writing) {
    EXPECT_GE(reports[at].itemsDone, lastItems);
    EXPECT_LE(reports[at].itemsDone, expected_.size());
    EXPECT_EQ(reports[at].bytesTotal, expectedBytes());
    EXPECT_EQ(reports[at].itemsTotal, expected_.size());
    EXPECT_TRUE(reports[at].currentItem.empty());
    lastItems = reports[at].itemsDone;
  }
  // Every chunk is reported, and the entries that take none (folders, empty files) move the
  // items too: the last report has them all.
  EXPECT_GE(writing, archive->chunks.size());
  EXPECT_EQ(reports[at - 1].bytesDone, expectedBytes());
  EXPECT_EQ(reports[at - 1].itemsDone, expected_.size());
  while (at < reports.size() && reports[at].phase == Progress::Phase::Verifying) ++at;
  // Verifying may report any number of times, but exactly one Done report must close the sequence.
  ASSERT_EQ(at, reports.size() - 1);
  EXPECT_EQ(reports.back().phase, Progress::Phase::Done);
  EXPECT_EQ(reports.back().bytesDone, expectedBytes());
}

TEST_F(CreateArchiveTest, CancelOrFailureLeavesTheOldArchiveAndNoPartialFile) {
  tree_.writeText(L"out.zeb", "the previous archive");
  struct Case {
    const char* name;
    Progress::Phase stopIn;
    int stopAtCall;
    StatusCode code;
    const wchar_t* message;
  };
  // A case cancels when the callback sees stopIn for the stopAtCall-th time: with 4, calls 1 to 3
  // return true and the fourth returns false. Reports of other phases always continue.
  const Case cases[] = {
      {"cancel on the first scan report", Progress::Phase::Scanning, 1, StatusCode::canceled, L"Scan canceled"},
      {"cancel on the first chunk", Progress::Phase::Writing, 1, StatusCode::canceled, L"Archive creation canceled"},
      {"cancel on a middle chunk", Progress::Phase::Writing, 4, StatusCode::canceled, L"Archive creation canceled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    auto stats = createArchive({tree_.path(L"in")}, tree_.path(L"out.zeb"), options(CompressionMode::balanced, 4),
                               [&](const Progress& p) { return p.phase != c.stopIn || ++calls < c.stopAtCall; });
    ASSERT_TRUE(stats.failed());
    EXPECT_EQ(stats.failure().code, c.code);
    EXPECT_EQ(stats.failure().message, c.message);
    // After every cancellation the old content of out.zeb is still there, and no staging file is
    // left anywhere in the tree.
    EXPECT_EQ(tree_.readText(L"out.zeb"), "the previous archive");
    EXPECT_EQ(testing::stagingFilesBelow(tree_.root()), std::vector<std::string>{});
  }

  // A source that vanished: the scan fails before anything is opened.
  auto missing =
      createArchive({tree_.path(L"gone")}, tree_.path(L"out.zeb"), options(CompressionMode::balanced, 1), {});
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.failure().code, StatusCode::not_found);
  EXPECT_EQ(tree_.readText(L"out.zeb"), "the previous archive");
  EXPECT_EQ(testing::stagingFilesBelow(tree_.root()), std::vector<std::string>{});

  // A new archive replaces the old one only when it is complete.
  ASSERT_TRUE(createArchive({tree_.path(L"in")}, tree_.path(L"out.zeb"), options(CompressionMode::balanced, 2), {})
                  .hasValue());
  // The successful run replaced the old file, so its text is gone.
  EXPECT_NE(tree_.readText(L"out.zeb"), "the previous archive");
}

// Verifying runs after the new archive has replaced the old one. Cancelling it fails the run with
// "Verification canceled", yet out.zeb already holds a complete, readable archive of the fixture.
TEST_F(CreateArchiveTest, FailedVerificationKeepsTheNewArchive) {
  tree_.writeText(L"out.zeb", "the previous archive");
  auto stats = createArchive({tree_.path(L"in")}, tree_.path(L"out.zeb"), options(CompressionMode::balanced, 2),
                             [](const Progress& p) { return p.phase != Progress::Phase::Verifying; });
  ASSERT_TRUE(stats.failed());
  EXPECT_EQ(stats.failure().code, StatusCode::canceled);
  EXPECT_EQ(stats.failure().message, L"Verification canceled");
  EXPECT_EQ(testing::stagingFilesBelow(tree_.root()), std::vector<std::string>{});
  auto archive = openArchive(tree_.path(L"out.zeb"), 0, nullptr);
  ASSERT_TRUE(archive.hasValue());
  EXPECT_EQ(testing::archivedItems(archive.value()), expected_);
}

TEST_F(CreateArchiveTest, ArgumentsAreCheckedFirst) {
  const std::wstring out = tree_.path(L"args.zeb");
  struct Case {
    const char* name;
    std::vector<std::wstring> sources;
    std::wstring output;
    uint32_t chunkSize;
    bool accepted;
    const wchar_t* message;
  };
  const std::vector<std::wstring> source = {tree_.path(L"in/docs")};
  // The limits are inclusive: 262144 and 4194304 are accepted, while one byte below or above is
  // refused. Each case reuses args.zeb.
  const Case cases[] = {
      {"no sources", {}, out, kMinChunkSize, false, L"No source files or folders were given"},
      {"no output", source, L"", kMinChunkSize, false, L"No output archive path was given"},
      {"chunk just below 256 KiB", source, out, 262143, false, L"Chunk size must be between 256 KiB and 4 MiB"},
      {"chunk just above 4 MiB", source, out, 4194305, false, L"Chunk size must be between 256 KiB and 4 MiB"},
      {"chunk of 256 KiB", source, out, 262144, true, L""},
      {"chunk of 4 MiB", source, out, 4194304, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressionOptions o = options(CompressionMode::lightning, 1);
    o.chunkSize = c.chunkSize;
    auto stats = createArchive(c.sources, c.output, o, {});
    EXPECT_EQ(stats.hasValue(), c.accepted);
    // Every refusal carries invalid_argument and its own message.
    if (stats.failed()) {
      EXPECT_EQ(stats.failure().code, StatusCode::invalid_argument);
      EXPECT_EQ(stats.failure().message, c.message);
    }
  }
}

// An empty password gives an unencrypted archive with no security record, which opens without a
// password. The missing folders of the output path are created.
TEST_F(CreateArchiveTest, EmptyPasswordAndMissingFolderOfTheOutput) {
  CompressionOptions o = options(CompressionMode::balanced, 2);
  o.password = passwordOf("");
  const std::wstring output = tree_.path(L"new/folder/out.zeb");
  ASSERT_TRUE(createArchive({tree_.path(L"in/docs")}, output, o, {}).hasValue());
  auto archive = openArchive(output, 0, nullptr);
  ASSERT_TRUE(archive.hasValue());
  EXPECT_FALSE(archive->encrypted);
  EXPECT_EQ(archive->header.securityLength, 0u);
}

// A link named as a source is what the user chose: a link to a folder or to a file is archived
// as what it leads to, with its content and time, as the other writers take it. A link that leads nowhere is
// refused rather than leaving an archive without it. Links met inside folders stay skipped.
TEST(CreateArchiveLinkTest, LinksNamedAsSourcesAreArchivedAsWhatTheyLeadTo) {
  // On other systems the link tests are skipped.
  if (kPathSeparator != L'/') GTEST_SKIP() << "links are made with the POSIX file system here";
  ScratchTree tree;
  const std::vector<uint8_t> content = randomBytes(300000, 11);
  tree.writeFile(L"real/data.bin", content);
  tree.writeText(L"real/inner.txt", "inner");
  const uint64_t dataTime = 132000000000000000;  // 2019
  ASSERT_TRUE(setFileTimes(tree.path(L"real/data.bin"), dataTime).ok());
  std::filesystem::create_symlink(printable(tree.path(L"real/data.bin")), printable(tree.path(L"filelink")));
  std::filesystem::create_directory_symlink(printable(tree.path(L"real")), printable(tree.path(L"dirlink")));
  // This link lies inside real; the expected map has no dirlink/link.txt, so it must not be
  // archived.
  std::filesystem::create_symlink(printable(tree.path(L"inner.txt")), printable(tree.path(L"real/link.txt")));

  CompressionOptions options;
  options.chunkSize = kMinChunkSize;
  auto stats = createArchive({tree.path(L"filelink"), tree.path(L"dirlink")}, tree.path(L"a.zeb"), options, {});
  ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
  auto archive = openArchive(tree.path(L"a.zeb"), 0, nullptr);
  ASSERT_TRUE(archive.hasValue());
  const std::map<std::wstring, ArchivedItem> expected = {
      {L"dirlink", {true, {}}},
      {L"dirlink/data.bin", {false, content}},
      {L"dirlink/inner.txt", {false, {'i', 'n', 'n', 'e', 'r'}}},
      {L"filelink", {false, content}},
  };
  EXPECT_EQ(testing::archivedItems(*archive), expected);
  for (const ManifestEntry& entry : archive->entries) {
    // None of the archived entries may carry the reparse-point attribute; each is stored as the
    // item it leads to.
    EXPECT_EQ(entry.attributes & kAttributeReparsePoint, 0u) << printable(archive->path(entry));
    // The file's time, not the link's: a later change to the file must show in a comparison.
    if (archive->path(entry) == L"filelink") {
      EXPECT_EQ(entry.modified, dataTime);
    }
  }

  // A link to nothing refused as a source fails with not_found and creates no b.zeb.
  std::filesystem::create_symlink(printable(tree.path(L"gone")), printable(tree.path(L"dangling")));
  auto dangling = createArchive({tree.path(L"dangling")}, tree.path(L"b.zeb"), options, {});
  ASSERT_TRUE(dangling.failed());
  EXPECT_EQ(dangling.failure().code, StatusCode::not_found);
  EXPECT_FALSE(tree.exists(L"b.zeb"));
}

// The output inside a source folder: the archive a run replaces and a staging file a crashed run
// left are what is being written, and stay out of the new archive; the leftover itself is left
// where it is. Read as sources, the first nested each run's archive in the next and the second
// failed the run or stored its own bytes.
TEST(CreateArchiveOwnOutputTest, AnOutputInsideASourceIsNotArchived) {
  ScratchTree tree;
  const std::vector<uint8_t> data = randomBytes(600000, 12);
  tree.writeFile(L"src/data.bin", data);
  const std::map<std::wstring, ArchivedItem> expected = {{L"src", {true, {}}}, {L"src/data.bin", {false, data}}};
  CompressionOptions options;
  options.chunkSize = kMinChunkSize;
  // The first pass runs with no leftover. From the second pass on, the out.zeb of the previous
  // pass also lies in src. The 5000000-byte leftover is far larger than data.bin. In every pass
  // the archive holds only src and data.bin, and the leftover keeps its exact size.
  for (const uint32_t leftover : {0u, 100u, 5000000u}) {
    SCOPED_TRACE(leftover);
    if (leftover > 0) tree.writeFile(L"src/out.zeb.0badc0de0badc0de.partial", randomBytes(leftover, 13));
    auto stats = createArchive({tree.path(L"src")}, tree.path(L"src/out.zeb"), options, {});
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    EXPECT_EQ(stats->files, 1u);
    EXPECT_EQ(tree.read(L"src/out.zeb.0badc0de0badc0de.partial").size(), leftover);
    auto archive = openArchive(tree.path(L"src/out.zeb"), 0, nullptr);
    ASSERT_TRUE(archive.hasValue());
    EXPECT_EQ(testing::archivedItems(*archive), expected);
  }

  // Named as a source itself, it is archived like any file (the command line refuses that output).
  tree.writeText(L"named.zeb", "named");
  // The same path as source and output is accepted here and counts as one file.
  auto named = createArchive({tree.path(L"named.zeb")}, tree.path(L"named.zeb"), options, {});
  ASSERT_TRUE(named.hasValue()) << printable(named.failure().message);
  EXPECT_EQ(named->files, 1u);
}

// E, E/one, E/two and E/two/three make the 4 folders. The dictionary, the chunk table and the
// manifest all start at kHeaderSize, so nothing lies between the header and them.
TEST(CreateArchiveEmptyTest, OnlyEmptyFoldersGiveNoChunksAndOneReportOfTheirItems) {
  ScratchTree tree;
  tree.makeDirectory(L"E/one");
  tree.makeDirectory(L"E/two/three");
  std::vector<Progress::Phase> phases;
  uint64_t itemsWritten = 0;
  CompressionOptions o;
  o.chunkSize = kMinChunkSize;
  auto stats = createArchive({tree.path(L"E")}, tree.path(L"e.zeb"), o, [&](const Progress& p) {
    phases.push_back(p.phase);
    if (p.phase == Progress::Phase::Writing) itemsWritten = p.itemsDone;
    return true;
  });
  ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
  EXPECT_EQ(stats->directories, 4u);
  EXPECT_EQ(stats->files, 0u);
  auto archive = openArchive(tree.path(L"e.zeb"), 0, nullptr);
  ASSERT_TRUE(archive.hasValue());
  EXPECT_TRUE(archive->chunks.empty());
  EXPECT_EQ(archive->header.dictionaryOffset, kHeaderSize);
  EXPECT_EQ(archive->header.chunkTableOffset, kHeaderSize);
  EXPECT_EQ(archive->header.manifestOffset, kHeaderSize);
  ASSERT_GE(phases.size(), 4u);
  EXPECT_EQ(std::count(phases.begin(), phases.end(), Progress::Phase::Scanning), 4);
  // No chunk to report, but the folders are work done.
  EXPECT_EQ(std::count(phases.begin(), phases.end(), Progress::Phase::Writing), 1);
  EXPECT_EQ(itemsWritten, 4u);
  EXPECT_EQ(phases.back(), Progress::Phase::Done);
}

// Files made of the same 16 KiB random blocks in different orders: nothing repeats inside one
// chunk, so only a preset dictionary can shrink them.
class SharedBlocksTest : public ::testing::Test {
 protected:
  // Each file holds all 16 blocks, 262144 bytes, in an order shuffled by a generator seeded with
  // 9, so the 12 files differ in order but not in content.
  void SetUp() override {
    std::vector<std::vector<uint8_t>> blocks;
    for (int b = 0; b < 16; ++b) blocks.push_back(randomBytes(16384, 500 + b));
    std::mt19937 generator(9);
    for (int f = 0; f < 12; ++f) {
      std::vector<int> order(16);
      for (int b = 0; b < 16; ++b) order[b] = b;
      std::shuffle(order.begin(), order.end(), generator);
      std::vector<uint8_t> file;
      for (int b : order) file.insert(file.end(), blocks[b].begin(), blocks[b].end());
      const std::wstring name = L"S/f" + std::to_wstring(10 + f);
      tree_.writeFile(name, file);
      files_[name] = file;
    }
  }

  ScratchTree tree_;
  std::map<std::wstring, std::vector<uint8_t>> files_;
};

// Packed below a quarter of the input in both plain and encrypted runs, which the random blocks
// allow only through the shared dictionary. There must be exactly one dictionary, with id 1, used
// by every chunk.
TEST_F(SharedBlocksTest, DictionaryIsTrainedStoredAndUsedWhenItPays) {
  for (const char* password : {static_cast<const char*>(nullptr), "pw"}) {
    SCOPED_TRACE(password ? "encrypted" : "plain");
    CompressionOptions o;
    o.chunkSize = kMinChunkSize;
    o.useDictionary = true;
    o.kdfIterations = kMinKdfIterations;
    if (password) o.password = passwordOf(password);
    auto stats = createArchive({tree_.path(L"S")}, tree_.path(L"d.zeb"), o, {});
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    EXPECT_LT(stats->archiveBytes, stats->inputBytes / 4);

    auto archive = openArchive(tree_.path(L"d.zeb"), 0, o.password);
    ASSERT_TRUE(archive.hasValue()) << printable(archive.failure().message);
    ASSERT_EQ(archive->dictionaries.size(), 1u);
    EXPECT_EQ(archive->dictionaries[0].id, 1);
    EXPECT_GT(archive->header.dictionaryLength, 0u);
    for (const auto& chunk : archive->chunks) EXPECT_EQ(chunk.dictionaryId, 1);
    for (const auto& entry : archive->entries) {
      // Type 0 entries are the files; the folder S, of type 1, has no bytes to compare.
      if (entry.type == 0) {
        EXPECT_EQ(testing::entryBytes(archive.value(), entry), files_.at(archive->path(entry)));
      }
    }
  }
}

TEST_F(SharedBlocksTest, NoDictionaryInStoreOnlyModeOrWhenNotAskedFor) {
  // The first pass does not ask for a dictionary; the second asks for one but stores only. Neither
  // archive may hold a dictionary, and no chunk names one.
  for (bool storeOnly : {false, true}) {
    CompressionOptions o;
    o.chunkSize = kMinChunkSize;
    o.useDictionary = storeOnly;
    o.storeOnly = storeOnly;
    ASSERT_TRUE(createArchive({tree_.path(L"S")}, tree_.path(L"n.zeb"), o, {}).hasValue());
    auto archive = openArchive(tree_.path(L"n.zeb"), 0, nullptr);
    ASSERT_TRUE(archive.hasValue());
    EXPECT_TRUE(archive->dictionaries.empty());
    EXPECT_EQ(archive->header.dictionaryLength, 0u);
    for (const auto& chunk : archive->chunks) EXPECT_EQ(chunk.dictionaryId, 0);
  }
}

// encoderMemoryEstimate(c) is 3c + 4 · 65536 + 3c / 4; for 2 MiB that is 6291456 + 262144 +
// 1572864 = 8126464.
TEST(CreationBudgetTest, WorkersAndJobsFollowTheMemoryBudget) {
  EXPECT_EQ(encoderMemoryEstimate(2u << 20), 8126464u);
  EXPECT_EQ(encoderMemoryEstimate(kMinChunkSize), 3 * kMinChunkSize + (4u << 16) + 3 * kMinChunkSize / 4);
  struct Case {
    uint32_t available;
    uint32_t chunk;
    uint64_t budget;
    uint32_t workers;
    uint64_t jobs;
  };
  // In the first and last cases the 512 MiB budget allows three jobs per worker, 48 for 16 and 3
  // for 1. In the third case 2c + encoderMemoryEstimate(c) is 24379392 bytes for a 4 MiB chunk,
  // far above the 1 MiB budget.
  const Case cases[] = {
      {16, 2u << 20, 512ull << 20, 16, 48},
      {8, 4u << 20, 64ull << 20, 3, 2},
      {8, 4u << 20, 1u << 20, 1, 1},  // below 2c + E: still one worker and one job
      {1, 2u << 20, 512ull << 20, 1, 3},
  };
  for (const Case& c : cases) {
    const PipelineBudget budget = creationBudget(c.available, c.chunk, c.budget);
    EXPECT_EQ(budget.workers, c.workers) << c.available << " " << c.chunk << " " << c.budget;
    EXPECT_EQ(budget.jobsInFlight, c.jobs) << c.available << " " << c.chunk << " " << c.budget;
  }
}

}  // namespace
}  // namespace tolzeb
