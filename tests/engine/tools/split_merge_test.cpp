/*
 * Checks splitting an archive into numbered part files and merging them back. Each part begins
 * with a 64-byte header holding the archive id, the part's index, the set's count, where its
 * payload sits in the archive, the archive's length and two CRC-32C checksums. parsePartHeader
 * checks these in a fixed order. mergeParts joins parts only when every header agrees with part 1
 * and each payload starts where the previous one ended. splitArchive stages every new part before
 * any takes its name, keeps earlier parts aside until the new set stands, and refuses a name held
 * by anything that is not a part of this archive.
 */
#include "engine/tools/split_merge.h"

#include <gtest/gtest.h>

#include "engine/container/verify_archive.h"
#include "engine/recovery/protect.h"
#include "engine/tools/part_format.h"
#include "split_merge_fixture.h"
#include "support/folder_snapshot.h"
#include "support/hex_text.h"
#include "support/move_failures.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::changesBetween;
using testing::FolderSnapshot;
using testing::passwordOf;
using testing::printable;
using testing::randomBytes;
using testing::ScratchTree;
using testing::snapshotOf;
using testing::stagingFilesBelow;

// The expected bytes store each integer little-endian: index 2 becomes 02000000, and offset
// 0x10000 becomes 0000010000000000. The fields take 8+16+4+4+8+8+8+4+4 = 64 bytes, which is
// kPartHeaderSize. No field set here holds the final header checksum, so serialize computes it
// itself.
TEST(PartHeaderTest, SerializesToKnownBytes) {
  PartHeader header;
  for (size_t i = 0; i < header.archiveId.size(); ++i) header.archiveId[i] = uint8_t(0xa0 + i);
  header.index = 2;
  header.count = 3;
  header.payloadOffset = 0x10000;
  header.payloadLength = 0x10000;
  header.archiveLength = 0x2abcd;
  header.payloadCrc = 0x11223344;
  uint8_t bytes[kPartHeaderSize];
  header.serialize(bytes);
  EXPECT_EQ(testing::toHex(bytes, sizeof bytes),
            "5a45425041525431"                  // magic
            "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"  // archive id
            "02000000"
            "03000000"          // index, count
            "0000010000000000"  // payload offset
            "0000010000000000"  // payload length
            "cdab020000000000"  // archive length
            "44332211"          // payload CRC-32C
            "f572a7f8");        // header CRC-32C
  // Parsing the serialized bytes gives back every field set above, which shows that serialize and
  // parsePartHeader agree on the layout.
  auto parsed = parsePartHeader(bytes, sizeof bytes);
  ASSERT_TRUE(parsed.hasValue());
  EXPECT_EQ(parsed->archiveId, header.archiveId);
  EXPECT_EQ(parsed->index, 2u);
  EXPECT_EQ(parsed->count, 3u);
  EXPECT_EQ(parsed->payloadOffset, 0x10000u);
  EXPECT_EQ(parsed->payloadLength, 0x10000u);
  EXPECT_EQ(parsed->archiveLength, 0x2abcdu);
  EXPECT_EQ(parsed->payloadCrc, 0x11223344u);
}

// The cases show the order of checks. Length comes first: 63 available bytes fail although the
// bytes are whole. The magic comes before the checksum, since a changed magic byte also breaks the
// checksum yet is reported as not a part file. The header checksum is next, then the count, then
// the index.
TEST(PartHeaderTest, RefusesDamagedHeadersInCheckOrder) {
  PartHeader valid;
  valid.index = 1;
  valid.count = 1;
  struct Case {
    const char* what;
    size_t available;
    std::function<void(uint8_t*)> damage;  // applied after serialising; may re-serialise
    const wchar_t* message;
  };
  // withFields serializes a header with only index and count set, so its checksum is valid and the
  // parse reaches the range checks.
  const auto withFields = [](uint32_t index, uint32_t count) {
    return [=](uint8_t* bytes) {
      PartHeader header;
      header.index = index;
      header.count = count;
      header.serialize(bytes);
    };
  };
  // By the layout above, byte 7 is the last magic byte, byte 40 lies in the payload length, and
  // byte 63 lies in the stored header checksum.
  const Case cases[] = {
      {"one byte short", 63, [](uint8_t*) {}, L"Part file is shorter than its header"},
      {"wrong magic, bad checksum too", 64, [](uint8_t* b) { b[7] = '2'; }, L"Not a TOLZEB part file"},
      {"payload length flipped", 64, [](uint8_t* b) { b[40] ^= 1; }, L"Part header checksum mismatch"},
      {"stored checksum flipped", 64, [](uint8_t* b) { b[63] ^= 0x80; }, L"Part header checksum mismatch"},
      {"count 0", 64, withFields(1, 0), L"Part header declares an absurd part count"},
      {"count 100001", 64, withFields(1, 100001), L"Part header declares an absurd part count"},
      {"index 0", 64, withFields(0, 5), L"Part header declares an out-of-range index"},
      {"index past count", 64, withFields(6, 5), L"Part header declares an out-of-range index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t bytes[kPartHeaderSize];
    valid.serialize(bytes);
    c.damage(bytes);
    auto parsed = parsePartHeader(bytes, c.available);
    ASSERT_TRUE(parsed.failed());
    EXPECT_EQ(parsed.failure().code, StatusCode::corrupt_archive);
    EXPECT_EQ(printable(parsed.failure().message), printable(c.message));
  }
  // The bounds are inclusive. A count of 100000 with index 100000 parses, while 100001 is refused
  // above, and the index must lie in 1..count.
  uint8_t bytes[kPartHeaderSize];
  withFields(100000, 100000)(bytes);
  EXPECT_TRUE(parsePartHeader(bytes, sizeof bytes).hasValue());
}

// Indices are zero-padded to three digits and written in full beyond that, so 1000 gives ".1000".
// partBasePath strips a final dot-and-digits suffix. It refuses a name with no suffix, an empty
// suffix, a non-digit, or digits that belong to a folder rather than to the file name.
TEST(PartNamesTest, NumbersWithAtLeastThreeDigitsAndFindTheBaseBack) {
  const std::pair<uint32_t, const wchar_t*> names[] = {
      {1, L"a.zeb.001"}, {42, L"a.zeb.042"}, {999, L"a.zeb.999"}, {1000, L"a.zeb.1000"}, {100000, L"a.zeb.100000"}};
  for (const auto& [index, name] : names) {
    EXPECT_EQ(printable(partFileName(L"a.zeb", index)), printable(name));
    auto base = partBasePath(name);
    ASSERT_TRUE(base.hasValue());
    EXPECT_EQ(printable(*base), "a.zeb");
  }
  for (const wchar_t* bad : {L"a.zeb", L"a.zeb.", L"a.zeb.00x", L"dir.001/part", L"noext"}) {
    auto base = partBasePath(bad);
    ASSERT_TRUE(base.failed()) << printable(bad);
    EXPECT_EQ(base.failure().code, StatusCode::invalid_argument);
    EXPECT_EQ(printable(base.failure().message), "Expected a part file ending in .001, got: " + printable(bad));
  }
}

TEST_F(SplitMergeTest, SplitsAtSeveralSizesAndMergesBackByteIdentical) {
  const std::wstring archive = create(L"a.zeb", 1);
  const auto original = tree_.read(archive);
  const uint64_t size = original.size();
  // Requiring more than four minimum parts makes the kMinPartSize case produce five parts or more.
  ASSERT_GT(size, 4 * kMinPartSize);
  struct Case {
    uint64_t partSize;
    uint64_t parts;
    uint64_t lastPayload;
  };
  // The part count is size/partSize rounded up. The last payload is size minus all the whole parts
  // before it, counted from size - 1 so that an exact multiple leaves a full last part instead of
  // zero. For example, a size of 300500 with parts of 100000 gives 4 parts and a last payload of
  // 300500 - 3 * 100000 = 500.
  const Case cases[] = {
      {kMinPartSize, (size + kMinPartSize - 1) / kMinPartSize, size - (size - 1) / kMinPartSize * kMinPartSize},
      {100000, (size + 99999) / 100000, size - (size - 1) / 100000 * 100000},
      {size - 1, 2, 1},  // one byte over a whole part: a last part of 65 bytes on disk
      {size, 1, size},
      {size * 10, 1, size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partSize);
    // Over the previous case's parts, which go.
    auto split = splitArchive(tree_.path(archive), c.partSize, {});
    ASSERT_TRUE(split.hasValue()) << printable(split.failure().message);
    EXPECT_EQ(split->partCount, c.parts);
    EXPECT_EQ(split->archiveLength, size);
    EXPECT_EQ(split->partSize, c.partSize);
    for (uint32_t i = 1; i <= c.parts; ++i) {
      const std::wstring part = partFileName(archive, i);
      const PartHeader header = headerOf(part);
      EXPECT_EQ(header.index, i);
      EXPECT_EQ(header.count, c.parts);
      // Each payload starts where the full payloads before it end, (i - 1) * partSize bytes into
      // the archive.
      EXPECT_EQ(header.payloadOffset, (i - 1) * c.partSize);
      EXPECT_EQ(header.archiveLength, size);
      EXPECT_EQ(sizeOf(part), kPartHeaderSize + (i == c.parts ? c.lastPayload : c.partSize));
    }
    // When a split makes fewer parts than the previous case, it must remove the leftover
    // higher-numbered parts, so no part past the new count remains.
    EXPECT_FALSE(tree_.exists(partFileName(archive, uint32_t(c.parts + 1))));
    EXPECT_EQ(tree_.read(archive), original) << "the archive itself is left unchanged";

    auto merged = mergeParts(tree_.path(partFileName(archive, 1)), tree_.path(L"merged.zeb"), {});
    ASSERT_TRUE(merged.hasValue()) << printable(merged.failure().message);
    EXPECT_EQ(merged->partCount, c.parts);
    EXPECT_EQ(merged->archiveLength, size);
    // When a single part holds more room than the archive needs, the merge reports the archive's
    // length as the part size, hence the min.
    EXPECT_EQ(merged->partSize, std::min(c.partSize, size));
    EXPECT_EQ(tree_.read(L"merged.zeb"), original);
    // A successful merge leaves no staging file anywhere below the root.
    EXPECT_EQ(stagingFilesBelow(tree_.root()), std::vector<std::string>{});
    EXPECT_TRUE(testArchive(tree_.path(L"merged.zeb"), {}, 1, 0, {}).hasValue());
  }
}

// Neither call takes a password. The merged file equals the encrypted archive byte for byte, and
// only testArchive needs "secret".
TEST_F(SplitMergeTest, EncryptedArchivesSplitAndMergeWithoutThePassword) {
  const std::wstring archive = create(L"e.zeb", 2, "secret");
  ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
  ASSERT_TRUE(mergeParts(tree_.path(L"e.zeb.001"), tree_.path(L"out.zeb"), {}).hasValue());
  EXPECT_EQ(tree_.read(L"out.zeb"), tree_.read(archive));
  EXPECT_TRUE(testArchive(tree_.path(L"out.zeb"), {}, 1, 0, passwordOf("secret")).hasValue());
}

TEST_F(SplitMergeTest, RefusesTooSmallPartsAndFilesThatAreNoArchive) {
  const std::wstring archive = create(L"a.zeb", 1);
  // A part size one byte under the minimum is refused before any part is written. A file of random
  // bytes is refused as no archive and leaves no part behind either.
  auto tooSmall = splitArchive(tree_.path(archive), kMinPartSize - 1, {});
  ASSERT_TRUE(tooSmall.failed());
  EXPECT_EQ(tooSmall.failure().code, StatusCode::invalid_argument);
  EXPECT_EQ(printable(tooSmall.failure().message),
            "Part size must be at least 64 KiB; smaller parts would be mostly "
            "header");
  EXPECT_FALSE(tree_.exists(L"a.zeb.001"));

  tree_.writeFile(L"plain.txt", randomBytes(200000, 9));
  auto notArchive = splitArchive(tree_.path(L"plain.txt"), kMinPartSize, {});
  EXPECT_TRUE(notArchive.failed());
  EXPECT_FALSE(tree_.exists(L"plain.txt.001"));
}

// After a split the part names hold one whole set, the new one: every part of an earlier split of
// this archive goes, known by its header, past the new count too and past a gap; what is no part of
// this archive (a user's file, another archive's part) past the new count, and a killed run's
// staging file, are left alone.
TEST_F(SplitMergeTest, SplittingAgainLeavesExactlyTheNewSet) {
  // Another archive's parts are made first, so cases can plant one under a.zeb's names. Each case
  // clears every "a.zeb." item, optionally splits, meddles, and splits again. It then checks that
  // the part names hold exactly the new set plus leftAlone, that the leftAlone items are
  // unchanged, that the staging files are as before, and that the new set merges back into the
  // archive.
  const std::wstring archive = create(L"a.zeb", 1);
  const std::wstring other = create(L"other.zeb", 7);
  ASSERT_TRUE(splitArchive(tree_.path(other), kMinPartSize, {}).hasValue());
  const std::function<void()> nothing = [] {};
  struct Case {
    const char* label;
    uint64_t earlierSize;          // of the earlier split; 0: none
    std::function<void()> meddle;  // after the earlier split
    uint64_t newSize;
    std::vector<std::string> leftAlone;  // besides the new set, under part names
  };
  // Traced with five parts at kMinPartSize, four at 100000 and two at 200000. "fewer parts" must
  // remove earlier parts 3 to 5. "a part missing" must still remove parts 4 and 5, past the gap at
  // 3.
  const Case cases[] = {
      {"no earlier split", 0, nothing, 100000, {}},
      {"fewer parts than before", kMinPartSize, nothing, 200000, {}},
      {"more parts than before", 200000, nothing, kMinPartSize, {}},
      {"as many parts as before", 100000, nothing, 100000, {}},
      {"an earlier set with a part missing",
       kMinPartSize,
       [this] { ASSERT_TRUE(deleteFile(tree_.path(L"a.zeb.003")).ok()); },
       200000,
       {}},
      {"the parts of two earlier splits",
       kMinPartSize,
       [this] {
         // Keeps the fifth part of a five-part set, splits again into four parts (which removes
         // that fifth), then puts it back. The names then hold parts of two splits of this same
         // archive, and all of them must go.
         const auto fifth = tree_.read(L"a.zeb.005");
         ASSERT_TRUE(splitArchive(tree_.path(L"a.zeb"), 100000, {}).hasValue());
         tree_.writeFile(L"a.zeb.005", fifth);
       },
       200000,
       {}},
      {"a user's file and another archive's part past the new set",
       kMinPartSize,
       [this] {
         // With a new set of two, names 4 and 6 lie past it. a.zeb.005, an earlier part of this
         // archive between them, still goes, while the notes and the foreign part stay.
         tree_.writeText(L"a.zeb.004", "someone's notes");
         tree_.writeFile(L"a.zeb.006", tree_.read(L"other.zeb.002"));
       },
       200000,
       {"a.zeb.004", "a.zeb.006"}},
      {"a killed run's staging file",
       kMinPartSize,
       [this] { tree_.writeFile(L"a.zeb.002.0badc0de0badc0de.partial", Bytes(kPartHeaderSize + 1000, 0)); },
       200000,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    removePartsAndMore();
    if (c.earlierSize != 0) {
      ASSERT_TRUE(splitArchive(tree_.path(archive), c.earlierSize, {}).hasValue());
    }
    c.meddle();
    const FolderSnapshot before = snapshotOf(tree_.root());
    // The staging list taken here must match the one after the split, so the killed run's staging
    // file stays while the split's own staging files are gone.
    const std::vector<std::string> staging = stagingFilesBelow(tree_.root());

    auto split = splitArchive(tree_.path(archive), c.newSize, {});
    ASSERT_TRUE(split.hasValue()) << printable(split.failure().message);
    std::vector<std::string> expected = c.leftAlone;
    for (uint32_t i = 1; i <= split->partCount; ++i) {
      const std::wstring part = partFileName(archive, i);
      expected.push_back(printable(part));
      EXPECT_EQ(headerOf(part).count, split->partCount);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(partNames(), expected);
    const FolderSnapshot after = snapshotOf(tree_.root());
    // Each item left alone must have the same snapshot entry before and after the split.
    for (const std::string& name : c.leftAlone) EXPECT_EQ(after.at(name), before.at(name)) << name;
    EXPECT_EQ(stagingFilesBelow(tree_.root()), staging);
    ASSERT_TRUE(mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"merged.zeb"), {}).hasValue());
    EXPECT_EQ(tree_.read(L"merged.zeb"), tree_.read(archive));
  }
}

// A new part's name held by anything that is not a part of this archive is refused before
// anything is written, and the folder stays as it was, the earlier set included. The refusal names
// the part's name, and says what stands there when it is another archive's part: that archive's
// parts may be its only copy (an archive split, deleted and made again under its name leaves them).
TEST_F(SplitMergeTest, SplitRefusesWhatIsNoPartOfThisArchiveUnderANewPartsName) {
  // Each case puts something under a name the new five-part set needs. It expects already_exists
  // with that path in both the message and facts.path, and an unchanged folder. facts.fileProblem
  // is PartOfAnotherArchive exactly when the longer message applies.
  const std::wstring archive = create(L"a.zeb", 1);
  const std::wstring other = create(L"other.zeb", 7);
  ASSERT_TRUE(splitArchive(tree_.path(other), kMinPartSize, {}).hasValue());
  const std::string notAPart =
      " already exists and is not a part of this archive. Move or rename it, then split again.";
  const std::string anotherArchivesPart =
      " already exists and is not a part of this archive: it is a part of another archive, perhaps of an earlier "
      "archive of this name that was split, and it may be the only copy of that archive. Move or delete that "
      "archive's parts, or give this archive another name, then split again.";
  struct Case {
    const char* label;
    bool earlierSplit;
    std::function<void()> put;  // at a.zeb.002, unless the case says otherwise
    // says binds to one of the two strings above, so the check below can tell the two refusals
    // apart by address.
    const std::string& says;
    const wchar_t* refusedAt = L"a.zeb.002";
  };
  const Case cases[] = {
      {"a user's file", false, [this] { tree_.writeText(L"a.zeb.002", "someone's notes"); }, notAPart},
      {"another archive's part", false, [this] { tree_.writeFile(L"a.zeb.002", tree_.read(L"other.zeb.002")); },
       anotherArchivesPart},
      {"a folder", false, [this] { tree_.makeDirectory(L"a.zeb.002"); }, notAPart},
      {"a user's file among the earlier parts", true, [this] { tree_.writeText(L"a.zeb.002", "someone's notes"); },
       notAPart},
      {"a damaged earlier part", true,
       [this] {
         auto bytes = tree_.read(L"a.zeb.002");
         bytes[30] ^= 1;  // in the header: its checksum no longer proves whose part it is
         tree_.writeFile(L"a.zeb.002", bytes);
       },
       notAPart},
      {"the parts of an earlier archive of this name", true,
       [this] {
         // The archive split before is deleted and made again: the new one has an id of its own.
         ASSERT_TRUE(deleteFile(tree_.path(L"a.zeb")).ok());
         // Same seed, same contents, but a new id. So a.zeb.001, the first earlier part, is
         // already another archive's part, and the refusal names it.
         create(L"a.zeb", 1);
       },
       anotherArchivesPart, L"a.zeb.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    removePartsAndMore();
    if (c.earlierSplit) {
      ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
    }
    c.put();
    const FolderSnapshot before = snapshotOf(tree_.root());
    auto refused = splitArchive(tree_.path(archive), kMinPartSize, {});
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.failure().code, StatusCode::already_exists);
    EXPECT_EQ(printable(refused.failure().message), "Cannot split: " + printable(tree_.path(c.refusedAt)) + c.says);
    EXPECT_EQ(refused.failure().facts.path, tree_.path(c.refusedAt));
    EXPECT_EQ(refused.failure().facts.fileProblem == FileProblem::PartOfAnotherArchive,
              &c.says == &anotherArchivesPart);
    // changesBetween finds nothing, which shows the refusal came before any file was staged, moved
    // or removed.
    EXPECT_EQ(changesBetween(before, snapshotOf(tree_.root())), std::vector<std::string>{});
  }
}

TEST_F(SplitMergeTest, MergeRefusesAnOutputThatIsOneOfItsParts) {
  // Each output below is one of the set's parts, including one reached through "sub/..". Each is
  // refused with invalid_argument naming the part's index, before any staging file exists, and the
  // part keeps its bytes. An output elsewhere then merges normally.
  const std::wstring archive = create(L"a.zeb", 1);
  ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
  tree_.makeDirectory(L"sub");
  struct Case {
    std::wstring output;
    int part;
  };
  const Case cases[] = {
      {tree_.path(L"a.zeb.001"), 1},
      {tree_.path(L"a.zeb.003"), 3},
      {tree_.path(L"sub/../a.zeb.005"), 5},  // another spelling of the same file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.output));
    const std::wstring partName = partFileName(L"a.zeb", uint32_t(c.part));
    const auto before = tree_.read(partName);
    auto merged = mergeParts(tree_.path(L"a.zeb.001"), c.output, {});
    ASSERT_TRUE(merged.failed());
    EXPECT_EQ(merged.failure().code, StatusCode::invalid_argument);
    EXPECT_NE(
        printable(merged.failure().message).find(" is part " + std::to_string(c.part) + " of the set being merged"),
        std::string::npos)
        << printable(merged.failure().message);
    EXPECT_EQ(tree_.read(partName), before);
    EXPECT_EQ(stagingFilesBelow(tree_.root()), std::vector<std::string>{});
  }
  ASSERT_TRUE(mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"sub/a.zeb"), {}).hasValue());
  EXPECT_EQ(tree_.read(L"sub/a.zeb"), tree_.read(archive));
}

// Every part is staged before any takes its name, and the earlier parts are kept aside until the
// new set stands: a split that is cancelled or fails, while it copies or while it moves the parts,
// leaves the folder as it was, the earlier set whole under its names and no staging file behind.
TEST_F(SplitMergeTest, AStoppedSplitLeavesTheEarlierSetAsItStood) {
  // The earlier split at kMinPartSize leaves five parts, and the new split at 100000 makes four.
  // So the earlier a.zeb.005 has no new counterpart and must still stand after a stop.
  const std::wstring archive = create(L"a.zeb", 1);
  const std::wstring earlierLast = tree_.path(L"a.zeb.005");
  struct Case {
    const char* label;
    uint64_t cancelAtReport;  // 0: never
    fs_testing::MoveFailure moves;
    StatusCode code;
  };
  // Refuses the first move `which` picks; putting the earlier parts back goes ahead.
  const auto refuse = [](std::function<bool(const std::wstring& from, const std::wstring& to)> which) {
    // The mutable flag lets only the first matching move fail, so the moves that put earlier parts
    // back go through.
    return [which, refused = false](const std::wstring& from, const std::wstring& to) mutable {
      if (refused || !which(from, to)) return 0u;
      refused = true;
      return testing::accessDeniedError();
    };
  };
  // cancelAtReport counts Writing reports: 1 stops at the first new part and 4 at the last of the
  // four. The two move cases stop in the move stage, one while setting an earlier part aside and
  // one while a new part takes its name.
  const Case cases[] = {
      {"cancelled at the first part", 1, {}, StatusCode::canceled},
      {"cancelled at the last part", 4, {}, StatusCode::canceled},
      {"an earlier part cannot be moved aside", 0,
       refuse([](const std::wstring& from, const std::wstring&) { return from == L"a.zeb.002"; }),
       StatusCode::io_failure},
      {"a new part cannot take its name", 0,
       refuse([](const std::wstring&, const std::wstring& to) { return to == L"a.zeb.003"; }), StatusCode::io_failure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    removePartsAndMore();
    ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
    ASSERT_TRUE(pathExists(earlierLast));
    const FolderSnapshot before = snapshotOf(tree_.root());
    uint64_t reports = 0;
    bool onlyStagingFilesNew = true;
    // Assigned inside the block so the injected move failures apply to this split only and not to
    // the merge below.
    Result<SplitResult> split = Failure{StatusCode::general, L"not run"};
    {
      const testing::InjectedMoveFailures failures(c.moves);
      split = splitArchive(tree_.path(archive), 100000, [&](const Progress& p) {
        if (p.phase != Progress::Phase::Writing) return true;
        // A kill now would leave the earlier set whole under its names.
        for (const std::string& change : changesBetween(before, snapshotOf(tree_.root())))
          onlyStagingFilesNew = onlyStagingFilesNew && change.starts_with("+ ") && change.ends_with(".partial file");
        // Returning false on the report numbered cancelAtReport cancels; with 0 the count never
        // matches.
        return ++reports != c.cancelAtReport;
      });
    }
    ASSERT_TRUE(split.failed());
    EXPECT_EQ(split.failure().code, c.code) << printable(split.failure().message);
    if (c.code == StatusCode::canceled) {
      EXPECT_EQ(printable(split.failure().message), "Split canceled");
    }
    EXPECT_TRUE(onlyStagingFilesNew);
    // The folder matches the snapshot exactly, so every staging file has been removed and every
    // earlier part is back under its name.
    EXPECT_EQ(changesBetween(before, snapshotOf(tree_.root())), std::vector<std::string>{});
    ASSERT_TRUE(mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"merged.zeb"), {}).hasValue());
    EXPECT_EQ(tree_.read(L"merged.zeb"), tree_.read(archive));
    // merged.zeb is removed so that the next case's snapshot starts from the same folder.
    ASSERT_TRUE(deleteFile(tree_.path(L"merged.zeb")).ok());
  }
}

TEST_F(SplitMergeTest, MergeReportsBytesAndEndsWithDone) {
  const std::wstring archive = create(L"a.zeb", 1);
  ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
  std::vector<Progress> reports;
  auto merged = mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"m.zeb"), [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(merged.hasValue());
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back().phase, Progress::Phase::Done);
  // The report before Done is the last Writing report, with bytesDone and bytesTotal both equal to
  // the archive's length.
  const Progress& last = reports[reports.size() - 2];
  EXPECT_EQ(last.phase, Progress::Phase::Writing);
  EXPECT_EQ(last.bytesDone, merged->archiveLength);
  EXPECT_EQ(last.bytesTotal, merged->archiveLength);
}

// Each case damages a fresh split of one archive and must leave no output and no staging file of
// its own, while an output file already present and a user's "out.zeb.partial" stay as they were.
TEST_F(SplitMergeTest, RefusesBrokenSetsAndLeavesNoOutput) {
  const std::wstring archive = create(L"a.zeb", 1);
  const std::wstring foreign = create(L"other.zeb", 7);
  // other.zeb is split once so the foreign-part case can copy one of its parts over a.zeb.002.
  ASSERT_TRUE(splitArchive(tree_.path(foreign), kMinPartSize, {}).hasValue());
  struct Case {
    const char* what;
    std::function<void()> damage;
    const wchar_t* start;
    StatusCode code;
    std::string message;
    const wchar_t* namedPart = L"";  // the part file the failure names, which its message ends with
  };
  const auto copyOver = [this](const std::wstring& from, const std::wstring& to) {
    tree_.writeFile(to, tree_.read(from));
  };
  // The closure rewrites the header through rewriteHeader, which keeps its checksum valid. The
  // merge therefore gets past the header check and fails on the set checks.
  const auto editHeader = [this](const std::wstring& part, std::function<void(PartHeader&)> edit) {
    return [this, part, edit] {
      PartHeader header = headerOf(part);
      edit(header);
      rewriteHeader(part, header);
    };
  };
  // Offset 64 is the first payload byte, since the header takes bytes 0 to 63. Offset 30 lies in
  // the header's count field, so that flip breaks the header checksum instead.
  const auto flipByte = [this](const std::wstring& part, size_t offset) {
    return [this, part, offset] {
      auto bytes = tree_.read(part);
      bytes[offset] ^= 0x40;
      tree_.writeFile(part, bytes);
    };
  };
  // Traced against the five-part set. In "second and third swapped", a.zeb.002 holds index 3 and
  // disagrees with part 1. In "the set ends short", parts 1 to 4 all claim a count of 4 and agree
  // with each other, but their payloads add up to less than the archive length they declare.
  const Case cases[] = {
      {"started from the second part", [] {}, L"a.zeb.002", StatusCode::invalid_argument,
       "Start a merge from part .001; this is part 2"},
      {"no part number", [] {}, L"a.zeb", StatusCode::invalid_argument,
       "Expected a part file ending in .001, got: " + printable(tree_.path(L"a.zeb"))},
      {"first part cut inside its header", [this] { tree_.writeFile(L"a.zeb.001", randomBytes(40, 3)); }, L"a.zeb.001",
       StatusCode::corrupt_archive, "Could not read the part header"},
      {"third part missing", [this] { ASSERT_TRUE(deleteFile(tree_.path(L"a.zeb.003")).ok()); }, L"a.zeb.001",
       StatusCode::not_found, "Part 3 of 5 is missing: " + printable(tree_.path(L"a.zeb.003")), L"a.zeb.003"},
      {"second and third swapped",
       [&] {
         copyOver(L"a.zeb.002", L"swap");
         copyOver(L"a.zeb.003", L"a.zeb.002");
         copyOver(L"swap", L"a.zeb.003");
       },
       L"a.zeb.001", StatusCode::corrupt_archive, "Part 2 disagrees with part 1 about the set", L"a.zeb.002"},
      {"another archive's part", [&] { copyOver(L"other.zeb.002", L"a.zeb.002"); }, L"a.zeb.001",
       StatusCode::corrupt_archive, "Part 2 belongs to a different archive", L"a.zeb.002"},
      {"count disagrees", editHeader(L"a.zeb.004", [](PartHeader& h) { h.count = 6; }), L"a.zeb.001",
       StatusCode::corrupt_archive, "Part 4 disagrees with part 1 about the set", L"a.zeb.004"},
      {"archive length disagrees", editHeader(L"a.zeb.004", [](PartHeader& h) { h.archiveLength += 1; }), L"a.zeb.001",
       StatusCode::corrupt_archive, "Part 4 disagrees with part 1 about the set", L"a.zeb.004"},
      {"gap between parts", editHeader(L"a.zeb.003", [](PartHeader& h) { h.payloadOffset += 1; }), L"a.zeb.001",
       StatusCode::corrupt_archive, "Part 3 does not start where the previous one ended", L"a.zeb.003"},
      {"header claims a longer payload", editHeader(L"a.zeb.002", [](PartHeader& h) { h.payloadLength += 1; }),
       L"a.zeb.001", StatusCode::corrupt_archive, "Part 2 is not the length its header declares", L"a.zeb.002"},
      {"last byte cut off",
       [this] {
         auto bytes = tree_.read(L"a.zeb.005");
         bytes.pop_back();
         tree_.writeFile(L"a.zeb.005", bytes);
       },
       L"a.zeb.001", StatusCode::corrupt_archive, "Part 5 is not the length its header declares", L"a.zeb.005"},
      {"payload byte flipped in the first part", flipByte(L"a.zeb.001", 64), L"a.zeb.001", StatusCode::corrupt_archive,
       "Part 1 failed its checksum; it is damaged", L"a.zeb.001"},
      {"payload byte flipped in the last part", flipByte(L"a.zeb.005", 70), L"a.zeb.001", StatusCode::corrupt_archive,
       "Part 5 failed its checksum; it is damaged", L"a.zeb.005"},
      {"header byte flipped", flipByte(L"a.zeb.003", 30), L"a.zeb.001", StatusCode::corrupt_archive,
       "Part header checksum mismatch", L"a.zeb.003"},
      {"a part's header is all that is left",
       [this] {
         auto bytes = tree_.read(L"a.zeb.002");
         bytes.resize(20);
         tree_.writeFile(L"a.zeb.002", bytes);
       },
       L"a.zeb.001", StatusCode::corrupt_archive, "Could not read the header of part 2", L"a.zeb.002"},
      {"the set ends short of the archive",
       [&] {
         for (uint32_t i = 1; i <= 4; ++i) {
           editHeader(partFileName(L"a.zeb", i), [](PartHeader& h) { h.count = 4; })();
         }
       },
       L"a.zeb.001", StatusCode::corrupt_archive, "The parts add up to the wrong length"},
  };
  const std::vector<uint8_t> earlierOutput = {'k', 'e', 'e', 'p'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's damage may have left a part that no longer looks like one.
    for (uint32_t i = 1; i <= 5; ++i) ASSERT_TRUE(deleteFile(tree_.path(partFileName(L"a.zeb", i))).ok());
    ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
    ASSERT_TRUE(tree_.exists(L"a.zeb.005"));
    c.damage();
    // out.zeb and a user's out.zeb.partial are written before each merge, so a failing merge can
    // be shown to touch neither.
    tree_.writeFile(L"out.zeb", earlierOutput);
    tree_.writeFile(L"out.zeb.partial", earlierOutput);  // the user's, named like a staging file
    auto merged = mergeParts(tree_.path(c.start), tree_.path(L"out.zeb"), {});
    ASSERT_TRUE(merged.failed());
    EXPECT_EQ(merged.failure().code, c.code);
    // When a case names no part, the failure names no path. A missing part's message already holds
    // its path, so only the other failures get ": path" appended.
    const std::wstring namedPart = *c.namedPart ? tree_.path(c.namedPart) : L"";
    // A part that cannot be joined is named by its file, in the message the command line shows and
    // in the facts the window words.
    const std::string nameAtEnd =
        c.code == StatusCode::not_found || namedPart.empty() ? "" : ": " + printable(namedPart);
    EXPECT_EQ(printable(merged.failure().message), c.message + nameAtEnd);
    EXPECT_EQ(merged.failure().facts.path, namedPart);
    EXPECT_EQ(tree_.read(L"out.zeb"), earlierOutput);
    EXPECT_EQ(tree_.read(L"out.zeb.partial"), earlierOutput);
    // The only staging-like name left is the user's file, so the failing merge left no staging
    // file of its own.
    EXPECT_EQ(stagingFilesBelow(tree_.root()), std::vector<std::string>{"out.zeb.partial"});
  }
}

// A part whose bytes fail their checksum in an archive with a recovery record: joined all the same
// when the record can restore what the part lost, named by its file, and never changed; a repair of
// the joined archive gives back the archive bit for bit. Past the record's reach nothing is written.
TEST_F(SplitMergeTest, ADamagedPartTheRecordCanRestoreIsMergedAndNamed) {
  const std::wstring archive = create(L"a.zeb", 1);
  // protectArchive adds a recovery record. intact keeps the protected archive's bytes for the
  // comparison after repair.
  ASSERT_TRUE(protectArchive(tree_.path(archive), 5, {}).hasValue());
  const std::vector<uint8_t> intact = tree_.read(archive);
  const struct {
    const char* what;
    size_t bytesFlipped;
    bool restorable;
  } cases[] = {
      {"one byte", 1, true},
      {"a stretch past what the record reserves", 40000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    removePartsAndMore();
    ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
    std::vector<uint8_t> part = tree_.read(L"a.zeb.002");
    // Offset 1000 lies in part 2's payload, past its 64-byte header, so the header still parses
    // and only the payload checksum fails.
    for (size_t i = 0; i < c.bytesFlipped; ++i) part[1000 + i] ^= 0x5A;
    tree_.writeFile(L"a.zeb.002", part);
    (void)deleteFile(tree_.path(L"out.zeb"));
    const FolderSnapshot before = snapshotOf(tree_.root());

    const Result<MergeResult> merged = mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"out.zeb"), {});
    ASSERT_TRUE(merged.failed());
    const Failure& failure = merged.failure();
    EXPECT_EQ(failure.code, StatusCode::corrupt_archive);
    EXPECT_EQ(failure.facts.path, tree_.path(L"a.zeb.002"));
    EXPECT_EQ(failure.facts.damage.part, DamagedPart::splitPart);
    // damage.recoveryRecord is true only where the record can restore what the part lost. The
    // merge still fails with corrupt_archive in both cases.
    EXPECT_EQ(failure.facts.damage.recoveryRecord, c.restorable);
    const std::string named = "Part 2 failed its checksum; it is damaged: " + printable(tree_.path(L"a.zeb.002"));
    EXPECT_EQ(printable(failure.message),
              named + (c.restorable ? ". The parts were joined into " + printable(tree_.path(L"out.zeb")) +
                                          " all the same: its recovery record can restore the archive"
                                    : "; the archive's recovery record cannot restore that much"));
    // The merge never rewrites the damaged part.
    EXPECT_EQ(tree_.read(L"a.zeb.002"), part);
    // The parts stay as they were; the joined archive is all that is new, or nothing is.
    const std::vector<std::string> added =
        c.restorable ? std::vector<std::string>{"+ out.zeb file"} : std::vector<std::string>{};
    EXPECT_EQ(changesBetween(before, snapshotOf(tree_.root())), added);
    EXPECT_EQ(stagingFilesBelow(tree_.root()), std::vector<std::string>{});
    if (!c.restorable) continue;
    // Repairing the joined archive restores the flipped byte: no group is beyond repair, and the
    // file equals intact bit for bit.
    Result<RecoveryReport> repaired = repairArchive(tree_.path(L"out.zeb"), {});
    ASSERT_TRUE(repaired.hasValue());
    EXPECT_EQ(repaired->groupsBeyondRepair, 0u);
    EXPECT_EQ(tree_.read(L"out.zeb"), intact);
  }
}

TEST_F(SplitMergeTest, CanceledMergeLeavesNoOutput) {
  const std::wstring archive = create(L"a.zeb", 1);
  ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
  uint64_t reports = 0;
  // The callback returns false on its third report, which cancels with "Merge canceled" and leaves
  // neither out.zeb nor a staging file.
  auto merged =
      mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"out.zeb"), [&](const Progress&) { return ++reports < 3; });
  ASSERT_TRUE(merged.failed());
  EXPECT_EQ(merged.failure().code, StatusCode::canceled);
  EXPECT_EQ(printable(merged.failure().message), "Merge canceled");
  EXPECT_FALSE(tree_.exists(L"out.zeb"));
  EXPECT_EQ(stagingFilesBelow(tree_.root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolzeb
