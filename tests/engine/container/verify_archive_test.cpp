/*
 * Runs testArchive, verifyArchive and the single-chunk decoders against archives built by the test
 * writer, some intact and some damaged in one chosen place. Most tests use verifiedEntries, whose
 * 670,000 file bytes split at 262,144 into chunks of 262,144, 262,144 and 145,712 bytes. Chunk 0
 * therefore holds d/one and the start of d/two, while chunks 1 and 2 hold only d/two, and the
 * entry names expected in failure messages follow from this. Each archive goes into a ScratchFile
 * because the checks take a path, so any damage is made to the bytes, or through the writer's
 * hooks, before that file exists.
 */
#include "engine/container/verify_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/container/chunk_decode.h"
#include "engine/container/container_format.h"
#include "test_archive.h"

namespace tolzeb {
namespace {

using testing::narrow;
using testing::passwordOf;
using testing::reasonOf;
using testing::sampleBytes;
using testing::ScratchFile;
using testing::testArchiveBytes;
using testing::TestArchiveOptions;
using testing::TestEntry;
using testing::writeTestArchive;

// The budget is 512 << 20 = 536,870,912, far above two 262,144-byte chunks; only the budget test
// near the end passes less, namely 1.
constexpr uint64_t kBudget = 512ull << 20;

// Three 256 KiB chunks, a directory and an empty file.
std::vector<TestEntry> verifiedEntries() {
  // The directory and d/zero add entries but no bytes, so the stats expect 4 entries, 3 files, 1
  // directory and 70,000 + 600,000 = 670,000 input bytes.
  return {
      {L"d", true, {}},
      {L"d/one", false, sampleBytes(70000, 3)},
      {L"d/two", false, sampleBytes(600000, 4)},
      {L"d/zero", false, {}},
  };
}

// Empty text gives a null Password, the form these tests pass for an archive without encryption;
// any other text goes through passwordOf.
Password maybePassword(const std::string& text) { return text.empty() ? nullptr : passwordOf(text); }

// Every way the test writer makes an archive.
struct ArchiveSetup {
  const char* name;
  bool compress, dictionary;
  const char* password;
};
// Six rows: stored, compressed and dictionary, each once plain and once encrypted with "pw". The
// dictionary is only set together with compress.
constexpr ArchiveSetup kArchiveSetups[] = {
    {"stored", false, false, ""},
    {"compressed", true, false, ""},
    {"dictionary", true, true, ""},
    {"encrypted stored", false, false, "pw"},
    {"encrypted compressed", true, false, "pw"},
    {"encrypted dictionary", true, true, "pw"},
};

// Only the three setup fields are copied, so chunk size, iteration count and chunk hashes keep the
// writer's defaults.
TestArchiveOptions optionsFor(const ArchiveSetup& kind) {
  TestArchiveOptions options;
  options.compress = kind.compress;
  options.dictionary = kind.dictionary;
  options.password = kind.password;
  return options;
}

TEST(ArchiveTestPipelineTest, TestAndVerifyAgreeOnEveryKindOfArchive) {
  for (const ArchiveSetup& c : kArchiveSetups) {
    SCOPED_TRACE(c.name);
    TestArchiveOptions options = optionsFor(c);
    Bytes file = testArchiveBytes(options, verifiedEntries());
    ScratchFile scratch(file);
    // Thread counts 0, 1, 2 and 1000 must all give the same stats; 1000 is far more than the three
    // chunks there are to share out.
    for (uint32_t threads : {0u, 1u, 2u, 1000u}) {
      Result<ArchiveStats> tested = testArchive(scratch.path(), nullptr, threads, kBudget, maybePassword(c.password));
      ASSERT_TRUE(tested.hasValue()) << narrow(tested.failure().message);
      EXPECT_EQ(tested->entries, 4u);
      EXPECT_EQ(tested->files, 3u);
      EXPECT_EQ(tested->directories, 1u);
      EXPECT_EQ(tested->inputBytes, 670000u);
      // archiveBytes must equal the whole file's size, header, tables and manifest included, not
      // just the payloads.
      EXPECT_EQ(tested->archiveBytes, file.size());
    }
    Result<ArchiveStats> verified = verifyArchive(scratch.path(), nullptr, 2, kBudget, maybePassword(c.password));
    ASSERT_TRUE(verified.hasValue());
    EXPECT_EQ(verified->inputBytes, 670000u);
  }
}

TEST(ArchiveTestPipelineTest, DamagedArchivesFailWithTheirCodeAndMessage) {
  struct Case {
    const char* name;
    bool compress;
    std::string archivePassword, givenPassword;
    std::function<void(Bytes&, const ArchiveHeader&)> damage;
    StatusCode code;
    std::wstring message;  // empty: any message with that code
  };
  // Payloads begin right after the fixed header, so an offset into them lands at kHeaderSize plus
  // that offset; 0x10 flips a single bit of that byte.
  auto flipChunkByte = [](uint64_t offsetInPayloads) {
    return [=](Bytes& f, const ArchiveHeader&) { f[size_t(kHeaderSize + offsetInPayloads)] ^= 0x10; };
  };
  // Opened with the right password, the key check passed: a chunk whose tag fails is damage.
  const Case cases[] = {
      {"stored chunk byte", false, "", "", flipChunkByte(300000), StatusCode::corrupt_archive,
       L"Archive is damaged in entry (Chunk 1 failed its CRC32C check): d/two"},
      {"compressed chunk byte", true, "", "", flipChunkByte(40), StatusCode::corrupt_archive, L""},
      {"encrypted chunk byte", false, "pw", "pw", flipChunkByte(300000), StatusCode::corrupt_archive,
       L"Archive is damaged in entry (Chunk 1 failed its authentication check): d/two"},
      {"encrypted chunks swapped", false, "pw", "pw",
       [](Bytes& f, const ArchiveHeader&) {
         // The swap length takes each encrypted stored payload as 262,144 bytes plus a 16-byte
         // tag, so chunks 0 and 1 trade places whole. Chunk 0 is the failure reported, and since
         // it spans d/one and d/two the message names both.
         const size_t size = 262144 + 16;
         std::swap_ranges(f.begin() + kHeaderSize, f.begin() + kHeaderSize + size, f.begin() + kHeaderSize + size);
       },
       StatusCode::corrupt_archive, L"Archive is damaged in entries (Chunk 0 failed its authentication check): d/one, d/two"},
      {"manifest byte", true, "", "", [](Bytes& f, const ArchiveHeader& h) { f[size_t(h.manifestOffset + 20)] ^= 1; },
       StatusCode::corrupt_archive, L"Manifest checksum mismatch"},
      {"chunk table byte", true, "", "",
       [](Bytes& f, const ArchiveHeader& h) { f[size_t(h.chunkTableOffset + 81)] ^= 1; }, StatusCode::corrupt_archive,
       L"Chunk table checksum mismatch"},
      {"wrong password", true, "pw", "pW", [](Bytes&, const ArchiveHeader&) {}, StatusCode::authentication_failed,
       L"Wrong password, or this archive's header has been altered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestArchiveOptions options;
    options.compress = c.compress;
    options.password = c.archivePassword;
    Bytes file = testArchiveBytes(options, verifiedEntries());
    // The header is parsed from the intact bytes before the damage runs, because an argument is
    // evaluated before the call. manifestOffset and chunkTableOffset therefore point where the
    // writer put them, even when the damage lands in the header region.
    c.damage(file, *parseArchiveHeader(file.data(), file.size()));
    ScratchFile scratch(file);
    Result<ArchiveStats> tested = testArchive(scratch.path(), nullptr, 4, kBudget, maybePassword(c.givenPassword));
    ASSERT_TRUE(tested.failed());
    EXPECT_EQ(tested.failure().code, c.code) << narrow(tested.failure().message);
    // An empty expected message accepts any text, as in the compressed case, where the flipped
    // byte's effect depends on the encoded stream.
    if (!c.message.empty()) {
      EXPECT_EQ(reasonOf(tested.failure()), c.message);
    }
  }
}

TEST(ArchiveTestPipelineTest, ShaIsCheckedOnlyUnderTheChunkHashFlag) {
  for (bool hashes : {true, false}) {
    SCOPED_TRACE(hashes ? "flag set" : "flag clear");
    TestArchiveOptions options;
    options.chunkHashes = hashes;
    // Only the last byte of chunk 2's stored SHA-256 changes and the CRC32C is left alone, so
    // whether the test fails depends on the chunkHashes flag alone.
    options.editChunk = [](uint64_t i, ChunkDescriptor& c) {
      if (i == 2) c.sha256[31] ^= 0x80;  // the CRC still matches
    };
    ScratchFile scratch(testArchiveBytes(options, verifiedEntries()));
    Result<ArchiveStats> tested = testArchive(scratch.path(), nullptr, 2, kBudget, nullptr);
    if (!hashes) {
      EXPECT_TRUE(tested.hasValue());
      continue;
    }
    ASSERT_TRUE(tested.failed());
    EXPECT_EQ(tested.failure().code, StatusCode::corrupt_archive);
    EXPECT_EQ(tested.failure().message, L"Archive is damaged in entry (Chunk 2 failed its SHA-256 check): d/two");
    // Chunk 2 holds bytes 524,288 to 669,999, all of them d/two's, so exactly one entry is named.
    EXPECT_EQ(tested.failure().facts.damage.namedEntries, std::vector<std::wstring>{L"d/two"});
    EXPECT_EQ(tested.failure().facts.damage.entryCount, 1u);
  }
}

TEST(ArchiveTestPipelineTest, ProgressArrivesInChunkOrderOnTheCallingThread) {
  ScratchFile scratch(testArchiveBytes(TestArchiveOptions{}, verifiedEntries()));
  // Reports are pushed without a lock, which is sound only while the callback runs on one thread,
  // as the test name requires.
  std::vector<Progress> reports;
  Result<ArchiveStats> tested = testArchive(
      scratch.path(),
      [&](const Progress& p) {
        reports.push_back(p);
        return true;
      },
      8, kBudget, nullptr);
  ASSERT_TRUE(tested.hasValue());
  // One report a chunk, then the entries, every chunk checked, as items done.
  ASSERT_EQ(reports.size(), 4u);
  // Done bytes climb by whole chunks: 262,144, then 524,288, then 670,000 after the 145,712-byte
  // last chunk. The fourth report repeats that total and is the only one with items done, all 4.
  const uint64_t expectedDone[] = {262144, 524288, 670000, 670000};
  const uint64_t expectedItems[] = {0, 0, 0, 4};
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].phase, Progress::Phase::Verifying);
    EXPECT_EQ(reports[i].bytesDone, expectedDone[i]);
    EXPECT_EQ(reports[i].bytesTotal, 670000u);
    EXPECT_EQ(reports[i].itemsTotal, 4u);
    EXPECT_EQ(reports[i].itemsDone, expectedItems[i]);
  }
}

TEST(ArchiveTestPipelineTest, CancelingOnTheFirstReportStopsWithCode6) {
  ScratchFile scratch(testArchiveBytes(TestArchiveOptions{}, verifiedEntries()));
  int reports = 0;
  // The callback refuses its first report, and exactly one report must arrive, so no further
  // progress comes after the cancellation.
  Result<ArchiveStats> tested = testArchive(
      scratch.path(),
      [&](const Progress&) {
        ++reports;
        return false;
      },
      4, kBudget, nullptr);
  ASSERT_TRUE(tested.failed());
  EXPECT_EQ(tested.failure().code, StatusCode::canceled);
  EXPECT_EQ(tested.failure().message, L"Verification canceled");
  EXPECT_EQ(reports, 1);
}

TEST(ArchiveTestPipelineTest, ArchivesWithoutChunksReportTheirEntriesAsItems) {
  // All three entries are directories or empty, so there are no chunks and the single report is
  // the closing one with every entry counted.
  ScratchFile scratch(
      testArchiveBytes(TestArchiveOptions{}, {{L"a", true, {}}, {L"a/b", true, {}}, {L"a/c", false, {}}}));
  std::vector<Progress> reports;
  Result<ArchiveStats> tested = testArchive(
      scratch.path(),
      [&](const Progress& report) {
        reports.push_back(report);
        return true;
      },
      0, kBudget, nullptr);
  ASSERT_TRUE(tested.hasValue());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].phase, Progress::Phase::Verifying);
  EXPECT_EQ(reports[0].itemsDone, 3u);
  EXPECT_EQ(reports[0].itemsTotal, 3u);
  EXPECT_EQ(tested->entries, 3u);
  EXPECT_EQ(tested->directories, 2u);
  EXPECT_EQ(tested->files, 1u);
  EXPECT_EQ(tested->inputBytes, 0u);
}

TEST(ArchiveTestPipelineTest, ABudgetBelowTwoChunksStillRunsOneJobAtATime) {
  ScratchFile scratch(testArchiveBytes(TestArchiveOptions{}, verifiedEntries()));
  // A budget of 1 is below even one chunk, yet the call with 8 threads must still succeed instead
  // of refusing.
  EXPECT_TRUE(testArchive(scratch.path(), nullptr, 8, 1, nullptr).hasValue());
}

TEST(ArchiveTestPipelineTest, BuffersReusedAcrossChunksGiveEachChunkExactlyItsBytes) {
  // Reused buffers keep whatever the chunk before left, larger or smaller, decoded or failed
  // half-way: none of it may show in a later chunk's bytes.
  for (const ArchiveSetup& c : kArchiveSetups) {
    SCOPED_TRACE(c.name);
    TestArchiveOptions options = optionsFor(c);
    // Chunk 1 covers bytes 262,144 to 524,287: the last 37,856 bytes of a and the first 224,288 of
    // b, hence "a, b" in the expected message.
    options.editChunk = [](uint64_t i, ChunkDescriptor& chunk) {
      if (i == 1) chunk.crc32c ^= 1;  // the one chunk that fails
    };
    // Four chunks: three full ones of different contents and a shorter last one.
    const std::vector<TestEntry> entries = {
        {L"a", false, sampleBytes(300000, 7)}, {L"b", false, Bytes(300000, 0)}, {L"c", false, sampleBytes(400000, 8)}};
    ScratchFile scratch(testArchiveBytes(options, entries));
    Result<OpenArchive> archive = openArchive(scratch.path(), 0, maybePassword(c.password));
    ASSERT_TRUE(archive.hasValue()) << narrow(archive.failure().message);
    ASSERT_EQ(archive->chunks.size(), 4u);

    std::vector<Bytes> expected(4);
    // The reference bytes come from decodeChunk with fresh buffers. Chunk 1 is left empty because
    // it can only fail.
    for (uint64_t i : {0u, 2u, 3u}) ASSERT_FALSE(decodeChunk(*archive, i, expected[i]).failed());
    // Chunk 3 is 1,000,000 − 786,432 = 213,568 bytes against 262,144, so the loop meets a short
    // chunk after a full one.
    ASSERT_LT(expected[3].size(), expected[2].size());

    ChunkScratch reused;
    // Each buffer starts filled with a pattern of its own, so any byte left unwritten, from the
    // fill or from an earlier chunk, would break the equality check.
    reused.stored.assign(1 << 20, 0xA5);
    reused.streams.assign(1 << 20, 0x5A);
    LargeArray<uint8_t> out(1 << 20, 0xC3);
    // The order puts a short chunk after a full one, a full one after a short one, a good one
    // after the failing one, and repeats each, so every kind of leftover is met.
    for (uint64_t i : {3u, 0u, 3u, 1u, 2u, 1u, 3u, 2u, 0u}) {
      SCOPED_TRACE("chunk " + std::to_string(i));
      Result<std::span<const uint8_t>> decoded = decodeChunkInto(*archive, i, reused, out);
      if (i == 1) {
        ASSERT_TRUE(decoded.failed());
        EXPECT_EQ(decoded.failure().message, L"Archive is damaged in entries (Chunk 1 failed its CRC32C check): a, b");
        continue;
      }
      ASSERT_TRUE(decoded.hasValue()) << narrow(decoded.failure().message);
      ASSERT_EQ(decoded->size(), expected[i].size());
      EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), expected[i].begin()));
      // The result must be a view into out, not a copy held elsewhere.
      EXPECT_EQ(decoded->data(), out.data());
    }
  }
}

TEST(ArchiveTestPipelineTest, DecodeChunkRefusesAnIndexOutOfRangeAndATruncatedPayload) {
  TestArchiveOptions options;
  options.compress = false;
  Bytes file = testArchiveBytes(options, verifiedEntries());
  ScratchFile scratch(file);
  Result<OpenArchive> archive = openArchive(scratch.path(), 0, nullptr);
  ASSERT_TRUE(archive.hasValue());
  Bytes out;
  // There are three chunks, numbered 0 to 2, so 3 is the first index past the end.
  Status status = decodeChunk(*archive, 3, out);
  EXPECT_EQ(status.code(), StatusCode::corrupt_archive);
  EXPECT_EQ(status.message(), L"Chunk index out of range");
  ASSERT_FALSE(decodeChunk(*archive, 2, out).failed());
  // The last chunk is 670,000 − 524,288 = 145,712 bytes.
  EXPECT_EQ(out.size(), 670000u - 2 * 262144);

  file.resize(kHeaderSize + 262144 + 1000);  // the file shrinks under the open archive
  scratch.rewrite(file);
  // In a stored archive chunk 1 starts at kHeaderSize + 262,144, so only 1,000 of its bytes
  // remain. The failure shows that decodeChunk reads the file anew instead of using bytes taken
  // when the archive was opened.
  status = decodeChunk(*archive, 1, out);
  EXPECT_EQ(status.code(), StatusCode::corrupt_archive);
  EXPECT_EQ(status.message(), L"Archive is damaged in entry (Chunk 1 payload is truncated): d/two");
}

}  // namespace
}  // namespace tolzeb
