/*
 * Tests adding a recovery record to an archive file, checking it and repairing from it.
 * protectArchive writes the record where the footer was, writes a new footer after it and sets the
 * header's flag and offset. checkRecoveryRecord counts damaged shards without writing.
 * repairArchive rebuilds shards, checksum entries and the footer in place. Each test writes an
 * in-memory archive to a scratch file, damages chosen bytes and compares the file afterwards with
 * the intact or damaged bytes. Refusals and cancels must leave the file byte for byte as it was,
 * and failure messages are compared word for word.
 */
#include "engine/recovery/protect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/container/archive_records.h"
#include "engine/container/test_archive.h"
#include "engine/container/verify_archive.h"
#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::narrow;
using testing::passwordOf;
using testing::sampleBytes;
using testing::ScratchFile;
using testing::TestArchiveOptions;
using testing::TestEntry;
using testing::writeTestArchive;

using testing::readFileBytes;

// About 300 KB in two chunks of 256 KiB: shards of 4 KiB, 74 data shards in one
// group.
Bytes sampleArchive(const std::string& password, const std::vector<TestEntry>& extra = {}) {
  std::vector<TestEntry> entries = {
      {L"d", true, {}},
      {L"d/one", false, sampleBytes(90000, 7)},
      {L"d/two", false, sampleBytes(210000, 8)},
  };
  // Extra entries go after the directory and its two files, so the chunk layout of d/one and d/two
  // is the same with or without them.
  entries.insert(entries.end(), extra.begin(), extra.end());
  TestArchiveOptions options;
  options.password = password;
  options.compress = false;
  Result<Bytes> bytes = writeTestArchive(entries, options);
  // A failed build is recorded as a test failure, and an empty byte vector is returned, so the
  // caller fails on its own checks instead of dereferencing a failed Result.
  EXPECT_TRUE(bytes.hasValue());
  return bytes.hasValue() ? *bytes : Bytes{};
}

// The parse result is dereferenced unchecked. Every caller here passes bytes with an intact
// header: freshly built archives, or copies taken before any damage.
ArchiveHeader headerOf(const Bytes& archive) { return *parseArchiveHeader(archive.data(), kHeaderSize); }

Status testWhole(const std::wstring& path, const std::string& password) {
  // An empty password means an unencrypted archive and is passed as null; otherwise the password
  // object built from the string is passed.
  Result<ArchiveStats> stats =
      testArchive(path, nullptr, 2, 256ull << 20, password.empty() ? nullptr : passwordOf(password));
  return stats.status();
}

RecoveryReport expectReport(const Result<RecoveryReport>& report) {
  // On failure this records the message and returns a default report, so the calling test keeps
  // comparing fields instead of stopping.
  EXPECT_TRUE(report.hasValue()) << narrow(report.failed() ? report.failure().message : L"");
  return report.hasValue() ? *report : RecoveryReport{};
}

void expectFailure(const Status& status, StatusCode code, const wchar_t* message) {
  // ASSERT returns only from this helper: if the status succeeded, the code and message are not
  // compared, but the calling test still continues.
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.code(), code) << narrow(status.message());
  EXPECT_EQ(status.message(), message);
}

TEST(ProtectArchiveTest, AddsARecordThatChecksCleanAndKeepsTheArchiveOpenable) {
  for (const std::string password : {"", "secret"}) {
    SCOPED_TRACE(password);
    Bytes original = sampleArchive(password);
    ScratchFile file(original);
    std::vector<Progress::Phase> phases;
    RecoveryReport protectedReport = expectReport(protectArchive(file.path(), 5, [&](const Progress& p) {
      phases.push_back(p.phase);
      EXPECT_LE(p.bytesDone, p.bytesTotal);
      return true;
    }));
    // The protected length is the archive without its footer. The record starts where the footer
    // began, and a new footer follows the record.
    const uint64_t length = original.size() - kFooterSize;
    RecoveryLayout planned = *planRecoveryLayout(length, 5);
    EXPECT_EQ(protectedReport.layout.recordSize, planned.recordSize);
    // Protecting builds the record without checking any shard against an old one, so both counters
    // stay zero.
    EXPECT_EQ(protectedReport.shardsChecked + protectedReport.damagedShards, 0u);
    // An archive without a password is checked chunk by chunk first; an encrypted one opens only
    // with its password, which protecting does not take.
    const auto checking = std::find(phases.begin(), phases.end(), Progress::Phase::Writing) - phases.begin();
    // checking is the index of the first Writing call, which is also the number of progress calls
    // made before writing began. It is above zero only when there is no password, because only
    // then are the chunks read first.
    EXPECT_EQ(checking > 0, password.empty());
    EXPECT_EQ(std::count(phases.begin(), phases.begin() + checking, Progress::Phase::Verifying), checking);
    // After the verifying calls come exactly one Writing call per group and nothing else. With one
    // group the tail is a single Writing entry.
    EXPECT_EQ(std::vector<Progress::Phase>(phases.begin() + checking, phases.end()),
              std::vector<Progress::Phase>(planned.groupCount, Progress::Phase::Writing));

    Bytes now = readFileBytes(file.path());
    // The size grows by exactly the record. For example, a 300000-byte body with a 20000-byte
    // record ends at 320000 plus the footer size.
    ASSERT_EQ(now.size(), length + planned.recordSize + kFooterSize);
    ArchiveHeader header = headerOf(now);
    EXPECT_NE(header.flags & kFlagRecoveryRecord, 0u);
    EXPECT_EQ(header.recoveryOffset, length);
    ArchiveFooter footer = *parseArchiveFooter(&now[now.size() - kFooterSize], kFooterSize);
    EXPECT_EQ(footer.footerOffset, length + planned.recordSize);
    EXPECT_EQ(footer.fileLength, now.size());
    // Only the header's flag, offset and checksum changed in the body.
    EXPECT_TRUE(std::equal(original.begin() + kHeaderSize, original.begin() + length, now.begin() + kHeaderSize));

    // The same password opens it, so adding the record touched no encrypted section.
    EXPECT_TRUE(testWhole(file.path(), password).ok()) << "the password must still open it";
    RecoveryReport checked = expectReport(checkRecoveryRecord(file.path(), nullptr));
    // Each data and parity shard of each group is checked once. For one group of 74 data shards
    // and 4 parity shards that is 78.
    EXPECT_EQ(checked.shardsChecked, uint64_t(planned.groupCount) * (planned.dataShards + planned.parityShards));
    EXPECT_EQ(checked.damagedShards, 0u);
    EXPECT_EQ(checked.layout.protectedLength, length);
  }
}

// Each case damages a copy of a freshly protected archive and returns how many shards the check
// must then find damaged.
struct Damage {
  const char* name;
  // Flips bytes of the protected archive; returns how many shards it hit.
  std::function<uint64_t(Bytes&, const RecoveryLayout&)> apply;
};

// Shard k starts k * shardSize bytes from the start of the file, so shard 0 holds the archive
// header. One byte in each of count consecutive shards is flipped, so each shard is damaged once.
// With 4096-byte shards, first 3 and count 1 flip the byte at 12305.
uint64_t flipShards(Bytes& archive, const RecoveryLayout& layout, uint32_t first, uint32_t count) {
  // The index is widened to 64 bits before the multiply, so a large shard number times the shard
  // size cannot wrap in 32-bit arithmetic.
  for (uint32_t k = first; k < first + count; ++k) archive[size_t(uint64_t(k) * layout.shardSize + 17)] ^= 0x5A;
  return count;
}

// The cases range from one damaged shard up to exactly as many damaged data shards as the group
// has parity. One shard more than that is the case DamageBeyondTheParityIsCountedAndLeftAlone
// expects to be beyond repair.
const Damage kDamages[] = {
    {"chunk bytes", [](Bytes& a, const RecoveryLayout& l) { return flipShards(a, l, 3, 1); }},
    {"manifest",
     [](Bytes& a, const RecoveryLayout& l) {
       // Two adjacent manifest bytes count as one shard unless a shard boundary falls between
       // them. With 4096-byte shards, bytes 8191 and 8192 lie in shards 1 and 2, so 2 is returned.
       uint64_t at = headerOf(a).manifestOffset + 2;
       a[size_t(at)] ^= 0xFF;
       a[size_t(at + 1)] ^= 0xFF;
       return uint64_t(at / l.shardSize == (at + 1) / l.shardSize ? 1 : 2);
     }},
    {"archive header",
     [](Bytes& a, const RecoveryLayout&) {
       for (size_t i = 0; i < kHeaderSize; ++i) a[i] = 0;  // found by scanning then
       // One shard is expected, so the whole header lies within shard 0.
       return uint64_t(1);
     }},
    {"parity area",
     [](Bytes& a, const RecoveryLayout& l) {
       // One bit of the first parity shard of group 0. parityOffset is relative to the record,
       // which starts at protectedLength.
       a[size_t(l.protectedLength + l.parityOffset(0, 0) + 9)] ^= 1;
       return uint64_t(1);
     }},
    {"as many shards as the parity",
     [](Bytes& a, const RecoveryLayout& l) { return flipShards(a, l, 1, l.parityShards); }},
};

TEST(RepairArchiveTest, RebuildsDamageUpToTheParityByteForByte) {
  for (const std::string password : {"", "pw"}) {
    // 1% and 30% give different parity counts, so the last damage case flips a different number of
    // shards at each level.
    for (uint32_t percent : {1u, 30u}) {
      for (const Damage& damage : kDamages) {
        SCOPED_TRACE(std::string(damage.name) + " at " + std::to_string(percent) + "% " + password);
        ScratchFile file(sampleArchive(password));
        RecoveryLayout layout = expectReport(protectArchive(file.path(), percent, nullptr)).layout;
        const Bytes intact = readFileBytes(file.path());
        Bytes broken = intact;
        // The count is taken from the damage itself, so the check below must find exactly the
        // shards that were hit.
        uint64_t hit = damage.apply(broken, layout);
        file.rewrite(broken);

        RecoveryReport checked = expectReport(checkRecoveryRecord(file.path(), nullptr));
        EXPECT_EQ(checked.damagedShards, hit);
        EXPECT_EQ(checked.shardsRebuilt, 0u);
        EXPECT_EQ(readFileBytes(file.path()), broken) << "checking never writes";

        std::vector<Progress::Phase> phases;
        RecoveryReport repaired = expectReport(repairArchive(file.path(), [&](const Progress& p) {
          phases.push_back(p.phase);
          return true;
        }));
        EXPECT_EQ(repaired.damagedShards, hit);
        EXPECT_EQ(repaired.shardsRebuilt, hit);
        EXPECT_EQ(repaired.groupsBeyondRepair, 0u);
        // Repair makes one progress call here, and it is in the Restoring phase.
        EXPECT_EQ(phases, std::vector<Progress::Phase>{Progress::Phase::Restoring});
        // Repair restores the whole file byte for byte, record and footer included, not just
        // enough of it to open.
        EXPECT_TRUE(readFileBytes(file.path()) == intact);
        EXPECT_EQ(expectReport(checkRecoveryRecord(file.path(), nullptr)).damagedShards, 0u);
        Status tested = testWhole(file.path(), password);
        EXPECT_TRUE(tested.ok()) << narrow(tested.message());
      }
    }
  }
}

TEST(RepairArchiveTest, DamageBeyondTheParityIsCountedAndLeftAlone) {
  for (uint32_t percent : {1u, 30u}) {
    SCOPED_TRACE(percent);
    ScratchFile file(sampleArchive(""));
    RecoveryLayout layout = expectReport(protectArchive(file.path(), percent, nullptr)).layout;
    Bytes broken = readFileBytes(file.path());
    // One shard more than the parity, all in the single group, so that group cannot be rebuilt and
    // none of its shards is rewritten.
    flipShards(broken, layout, 1, layout.parityShards + 1);
    file.rewrite(broken);
    RecoveryReport repaired = expectReport(repairArchive(file.path(), nullptr));
    EXPECT_EQ(repaired.damagedShards, layout.parityShards + 1);
    EXPECT_EQ(repaired.groupsBeyondRepair, 1u);
    EXPECT_EQ(repaired.shardsRebuilt, 0u);
    // Repair writes nothing for a group beyond repair; the file stays exactly as damaged.
    EXPECT_TRUE(readFileBytes(file.path()) == broken);
  }
}

TEST(ProtectArchiveTest, ProtectingAgainReplacesTheRecord) {
  Bytes original = sampleArchive("");
  ScratchFile file(original);
  expectReport(protectArchive(file.path(), 30, nullptr));
  // The second record is smaller than the first, so the file must shrink with it, with no bytes of
  // the old record left behind.
  RecoveryLayout second = expectReport(protectArchive(file.path(), 2, nullptr)).layout;
  const uint64_t length = original.size() - kFooterSize;
  // The new record covers the same body as the first, not the body plus the old record.
  EXPECT_EQ(second.protectedLength, length);
  Bytes now = readFileBytes(file.path());
  EXPECT_EQ(now.size(), length + second.recordSize + kFooterSize);
  EXPECT_EQ(expectReport(checkRecoveryRecord(file.path(), nullptr)).layout.percent, 2u);
  EXPECT_TRUE(testWhole(file.path(), "").ok());
}

// Replacing the record of a damaged archive would throw away the one copy that can undo the
// damage and protect the damage instead.
TEST(ProtectArchiveTest, ProtectingAgainWaitsForTheRepairOfADamagedBody) {
  struct Case {
    const char* name;
    std::function<void(Bytes&, const RecoveryLayout&)> damage;
    bool refused;
  };
  // Damage in the body is refused until it is repaired. Damage only inside the record, in a
  // checksum entry or a parity shard, lets the new record replace the old one.
  const Case cases[] = {
      {"a body shard", [](Bytes& a, const RecoveryLayout& l) { flipShards(a, l, 3, 1); }, true},
      {"more body shards than the parity",
       [](Bytes& a, const RecoveryLayout& l) { flipShards(a, l, 1, l.parityShards + 1); }, true},
      {"a checksum-table entry only",
       [](Bytes& a, const RecoveryLayout& l) { a[size_t(l.protectedLength + l.checksumOffset(0, 3))] ^= 1; }, false},
      {"a parity shard only",
       [](Bytes& a, const RecoveryLayout& l) { a[size_t(l.protectedLength + l.parityOffset(0, 0) + 9)] ^= 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFile file(sampleArchive(""));
    RecoveryLayout layout = expectReport(protectArchive(file.path(), 5, nullptr)).layout;
    const Bytes intact = readFileBytes(file.path());
    Bytes broken = intact;
    c.damage(broken, layout);
    file.rewrite(broken);

    Result<RecoveryReport> again = protectArchive(file.path(), 10, nullptr);
    // In the accepted cases the new record is computed from the undamaged body, so it checks clean
    // whatever the old record held.
    if (!c.refused) {
      expectReport(again);
      EXPECT_EQ(expectReport(checkRecoveryRecord(file.path(), nullptr)).damagedShards, 0u);
      EXPECT_TRUE(testWhole(file.path(), "").ok());
      continue;
    }
    expectFailure(again.status(), StatusCode::corrupt_archive,
                  L"This archive no longer matches its recovery record; repair it before protecting it again, "
                  L"or the new record would keep the damage");
    // The refusal comes before any write, so the damaged bytes are still on disk.
    EXPECT_TRUE(readFileBytes(file.path()) == broken);
    RecoveryReport repaired = expectReport(repairArchive(file.path(), nullptr));
    // The case with more shards than the parity cannot be repaired and ends after the refusal. The
    // other cases must return to the intact bytes and then accept a new record.
    if (repaired.groupsBeyondRepair != 0) continue;
    EXPECT_TRUE(readFileBytes(file.path()) == intact);
    expectReport(protectArchive(file.path(), 10, nullptr));
    EXPECT_TRUE(testWhole(file.path(), "").ok());
  }
}

TEST(ProtectArchiveTest, RefusesWhatIsNoArchiveAndLeavesItAlone) {
  struct Case {
    const char* name;
    Bytes contents;
    const wchar_t* message;  // null: the header parser's own words
  };
  Bytes archive = sampleArchive("");
  Bytes misplaced = archive;
  {
    ArchiveHeader header = headerOf(misplaced);
    header.flags |= kFlagRecoveryRecord;
    // The offset equals the file size, one past the last byte.
    header.recoveryOffset = misplaced.size();
    header.serialize(misplaced.data());
  }
  Bytes inside = archive;
  {
    ArchiveHeader header = headerOf(inside);
    header.flags |= kFlagRecoveryRecord;
    // The offset points at the manifest, which lies inside the body.
    header.recoveryOffset = header.manifestOffset;
    header.serialize(inside.data());
  }
  Bytes overlong = archive;
  {
    ArchiveHeader header = headerOf(overlong);
    // The manifest is claimed longer by the footer's size, so it now overlaps the footer.
    header.manifestLength += kFooterSize;
    header.serialize(overlong.data());
  }
  Bytes appended = archive;
  // 64 zero bytes follow the footer, so the file no longer ends where the footer says.
  appended.resize(appended.size() + 64, 0);
  // 191 bytes are refused as too small. 5000 bytes of text pass that size check and are refused by
  // the header parser instead.
  const Case cases[] = {
      {"tiny", Bytes(191, 'x'), L"This file is too small to be a TOLZEB archive"},
      {"text", Bytes(5000, 'x'), nullptr},
      {"recovery offset past the end", misplaced, L"This archive's recovery offset lies past its end"},
      {"recovery offset inside the body", inside, L"This archive's recovery offset lies inside its body"},
      {"manifest over the footer", overlong, L"This archive's sections run into its footer"},
      {"bytes behind the footer", appended, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFile file(c.contents);
    Result<RecoveryReport> report = protectArchive(file.path(), 5, nullptr);
    ASSERT_TRUE(report.failed());
    EXPECT_EQ(report.failure().code, StatusCode::corrupt_archive) << narrow(report.failure().message);
    // Cases with a null message check only the code.
    if (c.message) {
      EXPECT_EQ(report.failure().message, c.message);
    }
    // Every refusal leaves the file byte for byte as it was.
    EXPECT_TRUE(readFileBytes(file.path()) == c.contents);
  }
}

TEST(ProtectArchiveTest, CancelingLeavesTheArchiveAsItWas) {
  Bytes original = sampleArchive("pw");
  ScratchFile file(original);
  // A progress callback that returns false cancels the work.
  Status canceled = protectArchive(file.path(), 5, [](const Progress&) { return false; }).status();
  expectFailure(canceled, StatusCode::canceled, L"Canceled while building the recovery record");
  // The canceled run on an encrypted archive leaves the file as it was.
  EXPECT_TRUE(readFileBytes(file.path()) == original);

  expectReport(protectArchive(file.path(), 5, nullptr));
  // Both readers give the same cancel message, which differs from the one protectArchive gives
  // while building.
  for (auto operation : {checkRecoveryRecord, repairArchive}) {
    Status stopped = operation(file.path(), [](const Progress&) { return false; }).status();
    expectFailure(stopped, StatusCode::canceled, L"Canceled while reading the recovery record");
  }
}

TEST(LocateRecoveryRecordTest, FindsTheRecordOnlyWhereOneBelongs) {
  // An unprotected archive with an intact header has no record, even though it
  // may hold one as data.
  ScratchFile inner(sampleArchive(""));
  expectReport(protectArchive(inner.path(), 30, nullptr));
  // The outer archive stores the whole protected inner archive as an entry, so a complete record
  // lies inside its body as plain data.
  Bytes outer = sampleArchive("", {{L"inner.zeb", false, readFileBytes(inner.path())}});
  ScratchFile file(outer);
  // The intact header has no record flag, so the stored copy is ignored. The failure uses the
  // general code, not corrupt_archive.
  expectFailure(checkRecoveryRecord(file.path(), nullptr).status(), StatusCode::general,
                L"This archive has no recovery record");

  // With its header gone the scan sees the stored record but must not take it
  // for this archive's; the archive is damaged, and that is what the failure says.
  std::fill(outer.begin(), outer.begin() + kHeaderSize, 0);
  file.rewrite(outer);
  expectFailure(repairArchive(file.path(), nullptr).status(), StatusCode::corrupt_archive,
                L"Archive is damaged in its header (Not a TOLZEB archive (bad magic)); no recovery record was "
                L"found to repair it from");
  // The failed repair leaves the file untouched.
  EXPECT_TRUE(readFileBytes(file.path()) == outer);

  Result<uint64_t> located = locateRecoveryRecord(inner.path());
  ASSERT_TRUE(located.hasValue());
  // The record starts at the file size minus the footer minus the record size. For example, a
  // 320000-byte file with a 20000-byte record and a footer of F bytes gives 300000 - F.
  EXPECT_EQ(*located, readFileBytes(inner.path()).size() - kFooterSize -
                          expectReport(checkRecoveryRecord(inner.path(), nullptr)).layout.recordSize);
  // Scanning finds the same offset as locating does through the header.
  EXPECT_EQ(*scanForRecoveryRecord(inner.path()), *located);
}

TEST(RepairArchiveTest, RefusesARecordThatDoesNotFitItsArchive) {
  ScratchFile file(sampleArchive(""));
  RecoveryLayout layout = expectReport(protectArchive(file.path(), 10, nullptr)).layout;
  const Bytes intact = readFileBytes(file.path());
  // The record begins right after the protected body.
  const uint64_t recordAt = layout.protectedLength;
  auto withRecordHeader = [&](const std::function<void(RecoveryLayout&)>& edit) {
    Bytes bytes = intact;
    RecoveryLayout changed = layout;
    edit(changed);
    // A record header is written with one field changed, over the start of the intact record, and
    // the intact archive header bytes are passed along.
    writeRecoveryHeader(&bytes[size_t(recordAt)], changed, intact.data(), kHeaderSize);
    return bytes;
  };
  Bytes cutOut = intact;
  cutOut.erase(cutOut.begin() + 1000, cutOut.begin() + 1010);
  // Ten bytes cut from the body move everything after them, and the zeroed archive header leaves
  // the header's record offset unusable.
  std::fill(cutOut.begin(), cutOut.begin() + kHeaderSize, 0);

  struct Case {
    const char* name;
    Bytes contents;
    StatusCode code;
    const wchar_t* message;
  };
  // Exactly 4 GiB is read and found longer than the file, so it is reported as truncated. One byte
  // more is refused with a resource_limit code.
  const Case cases[] = {
      {"record claims 4 GiB", withRecordHeader([](RecoveryLayout& l) { l.recordSize = 4ull << 30; }),
       StatusCode::corrupt_archive, L"The recovery record is truncated"},
      {"record above 4 GiB", withRecordHeader([](RecoveryLayout& l) { l.recordSize = (4ull << 30) + 1; }),
       StatusCode::resource_limit, L"This recovery record is larger than this build reads"},
      {"geometry beyond the record", withRecordHeader([](RecoveryLayout& l) { l.parityShards += 1; }),
       StatusCode::corrupt_archive, L"The recovery record's layout does not match its size"},
      {"bytes cut out of the body", cutOut, StatusCode::corrupt_archive,
       L"The archive is shorter than its recovery record expects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file.rewrite(c.contents);
    // Each refusal must give the same code and message from both the check and the repair.
    for (auto operation : {checkRecoveryRecord, repairArchive})
      expectFailure(operation(file.path(), nullptr).status(), c.code, c.message);
    EXPECT_TRUE(readFileBytes(file.path()) == c.contents);
  }
}

// The footer and a cut tail lie outside what the parity covers; they are still damage, rebuilt from
// the header, the sections and the record, and never reported as a whole archive.
TEST(RepairArchiveTest, RebuildsTheFooterAndATailCutShort) {
  struct Case {
    const char* name;
    std::function<void(Bytes&, const RecoveryLayout&)> apply;
    uint64_t damagedShards;  // parity lost with the tail
  };
  // Apart from the lost tail, the only shards counted are shard 0 in the two cases that also
  // destroy the header.
  const Case cases[] = {
      {"footer bytes flipped", [](Bytes& a, const RecoveryLayout&) { a[a.size() - 30] ^= 0x40; }, 0},
      {"footer magic gone", [](Bytes& a, const RecoveryLayout&) { a[a.size() - kFooterSize] = 0; }, 0},
      {"one byte cut", [](Bytes& a, const RecoveryLayout&) { a.pop_back(); }, 0},
      {"footer cut off", [](Bytes& a, const RecoveryLayout&) { a.resize(a.size() - kFooterSize); }, 0},
      {"half the parity cut off",
       [](Bytes& a, const RecoveryLayout& l) {
         a.resize(size_t(l.protectedLength + l.parityOffset(0, l.parityShards / 2)));
       },
       0},
      {"bytes behind the footer", [](Bytes& a, const RecoveryLayout&) { a.resize(a.size() + 100, 0x33); }, 0},
      {"header destroyed and footer cut",
       [](Bytes& a, const RecoveryLayout&) {
         std::fill(a.begin(), a.begin() + kHeaderSize, 0);
         a.resize(a.size() - 20);
       },
       1},
      {"header destroyed and bytes behind the footer",
       [](Bytes& a, const RecoveryLayout&) {
         std::fill(a.begin(), a.begin() + kHeaderSize, 0);
         a.resize(a.size() + 3000, 0x33);
       },
       1},
  };
  for (const std::string password : {"", "pw"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + password);
      ScratchFile file(sampleArchive(password));
      RecoveryLayout layout = expectReport(protectArchive(file.path(), 10, nullptr)).layout;
      const Bytes intact = readFileBytes(file.path());
      Bytes broken = intact;
      c.apply(broken, layout);
      file.rewrite(broken);
      // Parity shards lost to a cut tail: none while the body and record are whole. Otherwise it
      // is the parity count minus the parity shards still fully present after the record's
      // metadata. With 8 parity shards, 4096-byte shards and 3 * 4096 + 100 parity bytes left, 3
      // remain and 5 are lost.
      const uint64_t lostParity =
          broken.size() >= intact.size() - kFooterSize
              ? 0
              : layout.parityShards -
                    (broken.size() - layout.protectedLength - layout.metadataSize()) / layout.shardSize;

      RecoveryReport checked = expectReport(checkRecoveryRecord(file.path(), nullptr));
      // The footer counts as damaged in every case, including bytes added behind it.
      EXPECT_TRUE(checked.footerDamaged);
      EXPECT_EQ(checked.damagedShards, c.damagedShards + lostParity);
      EXPECT_TRUE(readFileBytes(file.path()) == broken) << "checking never writes";

      RecoveryReport repaired = expectReport(repairArchive(file.path(), nullptr));
      EXPECT_TRUE(repaired.footerDamaged);
      EXPECT_TRUE(repaired.footerRebuilt);
      EXPECT_EQ(repaired.groupsBeyondRepair, 0u);
      EXPECT_EQ(repaired.openFailure, L"");
      // Repair also drops bytes appended behind the footer and restores a cut tail, ending byte
      // for byte at the intact file.
      EXPECT_TRUE(readFileBytes(file.path()) == intact);
      RecoveryReport again = expectReport(checkRecoveryRecord(file.path(), nullptr));
      EXPECT_FALSE(again.footerDamaged);
      EXPECT_EQ(again.damagedShards, 0u);
      Status tested = testWhole(file.path(), password);
      EXPECT_TRUE(tested.ok()) << narrow(tested.message());
    }
  }
}

// The checksum table is not covered by the parity: a damaged entry shows its shard as damaged, the
// repair rewrites the entry from the shard, and only shards really lost count against the parity.
TEST(RepairArchiveTest, RewritesDamagedChecksumEntriesAndCountsOnlyRealLoss) {
  struct Case {
    const char* name;
    uint32_t firstEntry, entries;
    uint32_t shardsDamaged;  // body shards damaged as well, from shard 5 on
  };
  const Case cases[] = {
      {"one entry", 3, 1, 0},
      {"the whole table", 0, 0, 0},  // every entry: far more than the parity
      {"an entry and a shard", 10, 1, 1},
      {"the damaged shard's own entry too", 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFile file(sampleArchive(""));
    RecoveryLayout layout = expectReport(protectArchive(file.path(), 5, nullptr)).layout;
    const Bytes intact = readFileBytes(file.path());
    Bytes broken = intact;
    // Zero entries means the whole table: one entry for every data and parity shard of group 0.
    const uint32_t entries = c.entries == 0 ? layout.dataShards + layout.parityShards : c.entries;
    for (uint32_t k = c.firstEntry; k < c.firstEntry + entries; ++k)
      broken[size_t(layout.protectedLength + layout.checksumOffset(0, k) + 1)] ^= 0x11;
    // With shardsDamaged 0 this flips nothing.
    flipShards(broken, layout, 5, c.shardsDamaged);
    file.rewrite(broken);

    RecoveryReport checked = expectReport(checkRecoveryRecord(file.path(), nullptr));
    EXPECT_EQ(checked.groupsBeyondRepair, 0u);
    EXPECT_GE(checked.damagedShards, 1u);
    RecoveryReport repaired = expectReport(repairArchive(file.path(), nullptr));
    EXPECT_EQ(repaired.groupsBeyondRepair, 0u);
    // Each shard counted as damaged is rebuilt. For a damaged checksum entry that means rewriting
    // the entry from its shard.
    EXPECT_EQ(repaired.shardsRebuilt, repaired.damagedShards);
    // The result is byte for byte the intact file, so the rewritten entries equal the originals.
    EXPECT_TRUE(readFileBytes(file.path()) == intact);
    EXPECT_EQ(expectReport(checkRecoveryRecord(file.path(), nullptr)).damagedShards, 0u);
  }
}

// Protecting checks every chunk first: a record over damage would make the damage look whole to
// every later check. The archive is refused and left as it was.
TEST(ProtectArchiveTest, RefusesAnArchiveThatIsAlreadyDamaged) {
  const Bytes intact = sampleArchive("");
  struct Case {
    const char* name;
    size_t offset;
    std::wstring cause;
  };
  // With no compression, d/one's 90000 bytes and the first 172144 bytes of d/two fill the
  // 262144-byte chunk 0, so its damage names both. Chunk 1 holds only the rest of d/two.
  const Case cases[] = {
      {"a byte of the first chunk", kHeaderSize + 1000,
       L"Archive is damaged in entries (Chunk 0 failed its CRC32C check): d/one, d/two"},
      {"a byte of the second chunk", kHeaderSize + 262144 + 1000,
       L"Archive is damaged in entry (Chunk 1 failed its CRC32C check): d/two"},
      {"a byte of the manifest", size_t(headerOf(intact).manifestOffset + 1),
       L"Archive is damaged in its list of contents (Manifest checksum mismatch)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = intact;
    damaged[c.offset] ^= 0x10;
    ScratchFile file(damaged);
    const Result<RecoveryReport> refused = protectArchive(file.path(), 5, nullptr);
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.failure().code, StatusCode::corrupt_archive);
    // The expected message is the open failure followed by the refusal's own clause.
    EXPECT_EQ(refused.failure().message,
              c.cause + L"; a recovery record would keep the damage: repair or recreate it first");
    // The refused file is left as damaged.
    EXPECT_TRUE(readFileBytes(file.path()) == damaged);
  }
}

// A record that matches every shard says nothing about a body that was broken before it was
// protected: such an archive is never reported whole.
TEST(RepairArchiveTest, AnArchiveThatDoesNotOpenIsNeverWhole) {
  ScratchFile file(sampleArchive(""));
  expectReport(protectArchive(file.path(), 5, nullptr));
  // A record computed over the damaged body, as a writer that did not check the chunks first
  // would leave it.
  Bytes sealed = readFileBytes(file.path());
  const ArchiveHeader header = headerOf(sealed);
  // The manifest is damaged after protecting. A new record is then built over the damaged body and
  // copied over the old one, so every shard matches its record.
  sealed[size_t(header.manifestOffset + 1)] ^= 0xFF;
  file.rewrite(sealed);
  Result<std::vector<uint8_t>> record =
      buildRecoveryRecord(file.path(), header.recoveryOffset, 5, sealed.data(), kHeaderSize, nullptr);
  ASSERT_TRUE(record.hasValue());
  std::copy(record->begin(), record->end(), sealed.begin() + std::ptrdiff_t(header.recoveryOffset));
  file.rewrite(sealed);
  for (auto operation : {checkRecoveryRecord, repairArchive}) {
    RecoveryReport report = expectReport(operation(file.path(), nullptr));
    // No shard is damaged, yet the failed open is still reported, so a matching record does not
    // make the archive count as whole.
    EXPECT_EQ(report.damagedShards, 0u);
    EXPECT_EQ(report.openFailure, L"Archive is damaged in its list of contents (Manifest checksum mismatch)");
  }
}

// A record larger than the scan window is still found when the archive header is gone, at the
// place the planner puts it. The file is sparse: only the record's header is written.
TEST(LocateRecoveryRecordTest, FindsARecordLargerThanTheScanWindow) {
  // A 250,000,000-byte body at 30% gives a record over 64 MiB, which the next line confirms.
  const uint64_t length = 250'000'000;
  RecoveryLayout layout = *planRecoveryLayout(length, 30);
  ASSERT_GT(layout.recordSize, 64u << 20);
  ScratchFile file(Bytes{});
  {
    Result<UniqueHandle> opened = openForUpdate(file.path());
    ASSERT_TRUE(opened.hasValue());
    UniqueHandle& handle = *opened;
    ASSERT_TRUE(handle.setFileLength(length + layout.recordSize + kFooterSize).ok());
    uint8_t header[kRecoveryHeaderSize];
    // No archive header bytes are passed, since this file has none.
    writeRecoveryHeader(header, layout, nullptr, 0);
    ASSERT_TRUE(handle.writeAt(length, header, kRecoveryHeaderSize).ok());
  }
  Result<uint64_t> located = locateRecoveryRecord(file.path());
  ASSERT_TRUE(located.hasValue()) << narrow(located.failure().message);
  // The record is found at the body length, where the planner places it.
  EXPECT_EQ(*located, length);
}

}  // namespace
}  // namespace tolzeb
