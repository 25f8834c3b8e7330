/*
 * Tests incremental archiving from two sides. IncrementalSelection is given the reference
 * archive's entries, then each source file through noteFile with its size, modification time and a
 * content hash it may call. It answers which paths to include and how many files changed, stayed
 * the same or are gone. The IncrementalCommand fixture runs the whole 'inc' command through runZeb
 * against a FakeWorld. It checks the order of engine calls, what createArchive receives, what
 * reaches the console and the exit code.
 */
#include "cli/incremental_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/zeb.h"
#include "cli_test_support.h"
#include "engine/core/fs.h"
#include "support/scratch_tree.h"

namespace tolzeb::cli {
namespace {

using testing::bytesOf;
using testing::FakeWorld;
using testing::textOf;
using tolzeb::testing::printable;
using tolzeb::testing::ScratchTree;

// Every byte of the digest is the seed, so equal seeds give equal digests and different seeds give
// different ones; a seed stands for a file's content in the cases below.
Sha256Digest digestOf(uint8_t seed) {
  Sha256Digest digest{};
  digest.fill(seed);
  return digest;
}

TEST(IncrementalSelection, ComparesEachSourceFileWithTheReference) {
  // One folder and three files; the folder never counts as gone, so gone is at most 3 in the
  // cases.
  const std::vector<ReferenceFile> reference = {
      {L"src", 0, 50, true, {}},
      {L"src/a.txt", 10, 100, false, digestOf(1)},
      {L"src/sub/b.txt", 20, 200, false, digestOf(2)},
      {L"src/c.txt", 30, 300, false, digestOf(3)},
  };
  struct Source {
    std::wstring path;
    uint64_t size, modified;
    uint8_t content;  // the digest seed the hash gives
  };
  const std::vector<Source> same = {
      {L"src/a.txt", 10, 100, 1}, {L"src/sub/b.txt", 20, 200, 2}, {L"src/c.txt", 30, 300, 3}};
  struct Case {
    const char* name;
    bool deep;
    std::vector<Source> sources;
    std::set<std::wstring> included;
    uint64_t changed, unchanged, gone;
    int hashes;  // contents hashed
  };
  // Fields run name, deep, sources, included, changed, unchanged, gone, hashes. A size mismatch or
  // a new file counts as changed without hashing; deep mode hashes whenever the sizes agree, while
  // without it any difference in time counts as changed. Example, 'only the time differs, by
  // content': a.txt has 10 bytes at time 101 against 100, deep mode hashes it once, and seed 1
  // equals digestOf(1), so it is unchanged. The two reference files never noted are gone. A path
  // noted twice counts as changed twice but is included once.
  const Case cases[] = {
      {"nothing changed", false, same, {}, 0, 3, 0, 0},
      {"nothing changed, by content", true, same, {}, 0, 3, 0, 3},
      {"size differs",
       false,
       {{L"src/a.txt", 11, 100, 1}, {L"src/sub/b.txt", 20, 200, 2}, {L"src/c.txt", 30, 300, 3}},
       {L"src/a.txt"},
       1,
       2,
       0,
       0},
      {"size differs is not hashed", true, {{L"src/a.txt", 11, 100, 1}}, {L"src/a.txt"}, 1, 0, 2, 0},
      {"only the time differs", false, {{L"src/a.txt", 10, 101, 1}}, {L"src/a.txt"}, 1, 0, 2, 0},
      {"only the time differs, by content", true, {{L"src/a.txt", 10, 101, 1}}, {}, 0, 1, 2, 1},
      {"same size and time, other content", true, {{L"src/a.txt", 10, 100, 9}}, {L"src/a.txt"}, 1, 0, 2, 1},
      {"new file is not hashed", true, {{L"src/d.txt", 10, 100, 1}}, {L"src/d.txt"}, 1, 0, 3, 0},
      {"renamed: one changed, one gone",
       false,
       {{L"src/a2.txt", 10, 100, 1}, {L"src/sub/b.txt", 20, 200, 2}, {L"src/c.txt", 30, 300, 3}},
       {L"src/a2.txt"},
       1,
       2,
       1,
       0},
      // Where the file system ignores case (Windows), names differing in case only are one file.
      kPathsIgnoreCase
          ? Case{"a name in another case", false, {{L"src/A.txt", 10, 100, 1}}, {}, 0, 1, 2, 0}
          : Case{"a name in another case", false, {{L"src/A.txt", 10, 100, 1}}, {L"src/A.txt"}, 1, 0, 3, 0},
      kPathsIgnoreCase ? Case{"the folder typed in another case",
                              false,
                              {{L"SRC/a.txt", 10, 100, 1}, {L"SRC/sub/b.txt", 20, 200, 2}, {L"SRC/c.txt", 30, 300, 3}},
                              {},
                              0,
                              3,
                              0,
                              0}
                       : Case{"the folder typed in another case",
                              false,
                              {{L"SRC/a.txt", 10, 100, 1}, {L"SRC/sub/b.txt", 20, 200, 2}, {L"SRC/c.txt", 30, 300, 3}},
                              {L"SRC/a.txt", L"SRC/c.txt", L"SRC/sub/b.txt"},
                              3,
                              0,
                              3,
                              0},
      // a reference folder is no file to match, nor one that can go
      {"a file where a folder was", false, {{L"src", 0, 50, 0}}, {L"src"}, 1, 0, 3, 0},
      {"one path met twice", false, {{L"src/e.txt", 1, 1, 0}, {L"src/e.txt", 1, 1, 0}}, {L"src/e.txt"}, 2, 0, 3, 0},
  };
  // A fresh selection for each case, since noting files changes its counts.
  for (const Case& c : cases) {
    IncrementalSelection selection(reference, c.deep);
    int hashes = 0;
    for (const Source& source : c.sources) {
      // Counts its own calls, so the case can check whether noteFile asked for the content at all.
      const ContentHash hash = [&]() -> Result<Sha256Digest> {
        ++hashes;
        return digestOf(source.content);
      };
      ASSERT_TRUE(selection.noteFile(source.path, source.size, source.modified, hash).ok()) << c.name;
    }
    EXPECT_EQ(*selection.includePaths(), c.included) << c.name;
    EXPECT_EQ(selection.changed(), c.changed) << c.name;
    EXPECT_EQ(selection.unchanged(), c.unchanged) << c.name;
    EXPECT_EQ(selection.gone(), c.gone) << c.name;
    EXPECT_EQ(hashes, c.hashes) << c.name;
  }
}

// In deep mode, equal size and time make noteFile hash the file; a failing hash comes back as
// noteFile's status with its message unchanged.
TEST(IncrementalSelection, AHashingFailureIsReturned) {
  IncrementalSelection selection({{L"a.txt", 1, 1, false, {}}}, true);
  const Status status = selection.noteFile(L"a.txt", 1, 1, []() -> Result<Sha256Digest> {
    return makeFailure(StatusCode::io_failure, L"Read failed on a.txt");
  });
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.failure().message, L"Read failed on a.txt");
}

// A source folder on disk and a reference listing made from it, for runs of the
// whole command.
class IncrementalCommand : public ::testing::Test {
 protected:
  // The listing holds both folders, and both files with the size and time statPath reports right
  // after writing, so an untouched file matches its entry exactly.
  void SetUp() override {
    scratch_.writeText(L"src/a.txt", "aaaa");
    scratch_.writeText(L"src/sub/b.txt", "bb");
    listing_.entries.push_back(ListedEntry{L"src", true, 0, 0, 0x10, 0});
    listing_.entries.push_back(ListedEntry{L"src/sub", true, 0, 0, 0x10, 0});
    for (const std::wstring relative : {L"src/a.txt", L"src/sub/b.txt"}) {
      Result<FileInfo> info = statPath(scratch_.path(relative));
      ASSERT_TRUE(info.hasValue());
      listing_.entries.push_back(ListedEntry{relative, false, info->size, info->modified, 0x20, 1});
    }
  }

  std::wstring source() const { return scratch_.path(L"src"); }

  ScratchTree scratch_;
  ArchiveListing listing_;
};

TEST_F(IncrementalCommand, WritesOnlyWhatChangedAndCountsWhatWent) {
  // 'bbb' is one byte longer than 'bb', so b.txt differs in size whatever the clock's resolution.
  // c.txt is new and old.txt is listed but absent, which gives 2 changed, 1 unchanged and 1 gone.
  scratch_.writeText(L"src/sub/b.txt", "bbb");
  scratch_.writeText(L"src/c.txt", "c");
  listing_.entries.push_back(ListedEntry{L"src/old.txt", false, 3, 0, 0x20, 1});
  FakeWorld world;
  world.listing = listing_;
  ArchiveStats stats;
  stats.archiveBytes = 1024;
  world.stats = stats;
  ASSERT_EQ(runZeb({L"inc", source(), L"--base", L"ref.zeb", L"-o", L"new.zeb", L"--quiet"}, world.environment()), 0)
      << printable(world.console.err);
  // The reference is detected, probed and listed before anything is written, and createArchive
  // receives only the changed paths.
  EXPECT_EQ(world.calls, (std::vector<std::wstring>{L"detectArchiveKind ref.zeb", L"probeZebArchive ref.zeb", L"listAnyArchive ref.zeb",
                                                    L"createArchive new.zeb"}));
  ASSERT_TRUE(world.createdWith.includePaths);
  EXPECT_EQ(*world.createdWith.includePaths, (std::set<std::wstring>{L"src/c.txt", L"src/sub/b.txt"}));

  const std::wstring& out = world.console.out;
  // archiveBytes of 1024 prints as 1.00 KiB. The elapsed seconds between head and tail vary, so
  // only the two ends are compared; the deletion note appears because a file is gone.
  const std::wstring head =
      L"Created new.zeb\n  2 changed, 1 unchanged, 1 "
      L"gone since the reference\n  1.00 KiB written in ";
  const std::wstring tail =
      L" s\n  deletions cannot be recorded in a standalone archive; extracting "
      L"the base then this one leaves them in "
      L"place\n";
  EXPECT_EQ(out.substr(0, head.size()), head) << printable(out);
  // Keeps head and tail from overlapping and leaves room for the time between them.
  ASSERT_GT(out.size(), head.size() + tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << printable(out);
}

// Deleted files alone give nothing to write. Either way the run fails with exit 1, prints nothing
// on standard output and stops right after listing the reference.
TEST_F(IncrementalCommand, NothingChangedOrOnlyDeletionsWriteNothing) {
  for (const bool deletion : {false, true}) {
    FakeWorld world;
    world.listing = listing_;
    if (deletion) world.listing->entries.push_back(ListedEntry{L"src/old.txt", false, 3, 0, 0x20, 1});
    EXPECT_EQ(runZeb({L"inc", source(), L"--base", L"ref.zeb", L"-o", L"new.zeb"}, world.environment()), 1);
    EXPECT_EQ(world.console.out, L"");
    EXPECT_EQ(world.console.err,
              L"zeb: error 1: Nothing has changed since the reference "
              L"archive; no archive written\n");
    EXPECT_EQ(world.calls.back(), L"listAnyArchive ref.zeb");
  }
}

// A link named as a source is compared as the file it leads to, as creation archives it: its
// size and time, not the link's own.
TEST_F(IncrementalCommand, ALinkNamedAsASourceIsComparedAsItsFile) {
  // The link is made through std::filesystem with a narrow path, so the test runs only where '/'
  // separates paths.
  if (kPathSeparator != L'/') GTEST_SKIP() << "links are made with the POSIX file system here";
  std::filesystem::create_symlink(printable(scratch_.path(L"src/a.txt")), printable(scratch_.path(L"lnk")));
  const Result<FileInfo> file = statPath(scratch_.path(L"src/a.txt"));
  ASSERT_TRUE(file.hasValue());
  for (const bool touched : {false, true}) {
    SCOPED_TRACE(touched ? "file touched" : "as archived");
    if (touched) {
      // Moving the target's time forward makes it differ from the listed entry, while the link
      // itself stays as it was.
      ASSERT_TRUE(setFileTimes(scratch_.path(L"src/a.txt"), file->modified + 10000000).ok());
    }
    FakeWorld world;
    world.listing = ArchiveListing{};
    // The reference names the link with the target's size and time. Only the touched run finds a
    // change, and it includes 'lnk'.
    world.listing->entries.push_back(ListedEntry{L"lnk", false, file->size, file->modified, 0x20, 1});
    const int code = runZeb({L"inc", scratch_.path(L"lnk"), L"--base", L"ref.zeb", L"-o", L"new.zeb", L"--quiet"},
                            world.environment());
    EXPECT_EQ(code, touched ? 0 : 1) << printable(world.console.err);
    if (touched) {
      ASSERT_TRUE(world.createdWith.includePaths);
      EXPECT_EQ(*world.createdWith.includePaths, std::set<std::wstring>{L"lnk"});
    }
  }
}

// An output inside the source, and a staging file of a crashed run beside it, are left out as
// creation leaves them out: they are no change of the sources.
TEST_F(IncrementalCommand, TheOutputInsideTheSourceIsNoChange) {
  // The file named as output, and the '.partial' file beside it, are left out of the comparison,
  // so nothing has changed and the run ends with exit 1.
  scratch_.writeText(L"src/new.zeb", "the last increment");
  scratch_.writeText(L"src/new.zeb.0badc0de0badc0de.partial", "a crashed run's");
  FakeWorld world;
  world.listing = listing_;
  EXPECT_EQ(
      runZeb({L"inc", source(), L"--base", L"ref.zeb", L"-o", scratch_.path(L"src/new.zeb")}, world.environment()), 1);
  EXPECT_EQ(world.console.err, L"zeb: error 1: Nothing has changed since the reference archive; no archive written\n");
}

TEST_F(IncrementalCommand, DeepModeHashesTheReferenceAndFilesOfEqualSize) {
  // The reference claims other times; by content only b.txt differs.
  std::vector<EntryHash> hashes;
  for (const ListedEntry& entry : listing_.entries) {
    // Each entry gets digest seed 7 and a time one past the listed one, so no time matches and
    // deep mode must compare by content.
    hashes.push_back(EntryHash{entry.path, entry.size, entry.modified + 1, entry.isDirectory, digestOf(7)});
  }
  FakeWorld world;
  world.entryHashes = hashes;
  std::vector<std::wstring> hashed;
  // Records each file hashed and gives seed 8 only for b.txt, so a.txt matches the reference and
  // b.txt does not.
  world.fileHash = [&](const std::wstring& file) -> Result<Sha256Digest> {
    hashed.push_back(file);
    return digestOf(file.find(L"b.txt") == std::wstring::npos ? 7 : 8);
  };
  ASSERT_EQ(
      runZeb({L"inc", source(), L"--base", L"ref.zeb", L"-o", L"new.zeb", L"--deep", L"--quiet"}, world.environment()),
      0)
      << printable(world.console.err);
  // Deep mode asks the engine for hashEntries in place of listAnyArchive.
  EXPECT_EQ(world.calls,
            (std::vector<std::wstring>{L"detectArchiveKind ref.zeb", L"probeZebArchive ref.zeb", L"hashEntries ref.zeb", L"createArchive new.zeb"}));
  // Both files keep their listed size, so both are hashed; folders are not.
  EXPECT_EQ(hashed.size(), 2u);
  EXPECT_EQ(*world.createdWith.includePaths, (std::set<std::wstring>{L"src/sub/b.txt"}));
  EXPECT_NE(world.console.out.find(L"  1 changed, 1 unchanged, 0 gone since the reference\n"), std::wstring::npos);
  // Nothing is gone, so the deletion note is left out.
  EXPECT_EQ(world.console.out.find(L"deletions"), std::wstring::npos);
}

// The increment holds the reference's secrets too: it is sealed with the reference's password,
// unless --encrypt asks for one of its own. An unencrypted reference gives an unencrypted
// increment, also when a password comes on standard input. --kdf-iterations sets the work factor
// of the increment's password wherever that comes from, and is refused only when it gets none.
TEST_F(IncrementalCommand, AnEncryptedReferenceSealsTheIncrementWithItsPasswordOrTheOneEncryptAsksFor) {
  // A new c.txt makes sure each case has something to write.
  scratch_.writeText(L"src/c.txt", "c");
  struct Case {
    bool encrypted, encrypt, piped;
    std::string created;  // the new archive's password
    std::vector<std::wstring> prompts;
    bool workFactor = false;  // --kdf-iterations 200000
  };
  // Fields run encrypted reference, --encrypt, --password-stdin, then the new archive's password
  // and the prompts shown. Example: an encrypted reference with --encrypt and no pipe prompts once
  // for the reference password, answered 'typed', then twice for the new one, both 'new'. The
  // increment is sealed with 'new'.
  const Case cases[] = {
      {true, false, false, "typed", {L"Password: "}},
      {true, false, true, "piped", {}},
      {true, true, false, "new", {L"Password: ", L"Password: ", L"Repeat password: "}},
      {true, true, true, "piped", {}},  // the one line on standard input serves both
      {false, false, false, "<none>", {}},
      {false, false, true, "<none>", {}},
      {true, false, false, "typed", {L"Password: "}, true},
      {true, false, true, "piped", {}, true},
      {false, false, false, "<none>", {}, true},
      {false, false, true, "<none>", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.encrypted) + std::to_string(c.encrypt) + std::to_string(c.piped) +
                 std::to_string(c.workFactor));
    FakeWorld world;
    world.listing = listing_;
    world.encrypted = c.encrypted;
    // Console answers are used in order. Standard input holds one line, which may be read at most
    // once.
    for (const char* answer : {"typed", "new", "new"}) world.consoleAnswers.push_back(bytesOf(answer));
    world.stdinAnswers.push_back(bytesOf("piped"));
    std::vector<std::wstring> args{L"inc", source(), L"--base", L"ref.zeb", L"-o", L"new.zeb", L"--quiet"};
    if (c.encrypt) args.push_back(L"--encrypt");
    if (c.piped) args.push_back(L"--password-stdin");
    if (c.workFactor) args.insert(args.end(), {L"--kdf-iterations", L"200000"});
    const int exitCode = runZeb(args, world.environment());
    EXPECT_EQ(world.prompts, c.prompts);
    EXPECT_LE(world.stdinReads, 1);
    // With --kdf-iterations but no password for the new archive, the run is refused with exit 2
    // before any archive is created.
    if (c.workFactor && c.created == "<none>") {
      EXPECT_EQ(exitCode, 2);
      EXPECT_EQ(world.console.err,
                L"zeb: --kdf-iterations sets the work factor of a password, and this archive gets none. Add "
                L"--encrypt, or leave it out.\n");
      EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), L"createArchive new.zeb"), 0);
      continue;
    }
    ASSERT_EQ(exitCode, 0) << printable(world.console.err);
    // The password read is the piped line whenever --password-stdin is given, even for an
    // unencrypted reference; only an encrypted reference passes it on to the increment.
    EXPECT_EQ(textOf(world.passwordSeen), c.piped ? "piped" : c.encrypted ? "typed" : "<none>");
    EXPECT_EQ(textOf(world.createdWith.password), c.created);
    // Without --kdf-iterations the work factor is 600000.
    EXPECT_EQ(world.createdWith.kdfIterations, c.workFactor ? 200000u : 600000u);
  }
}

TEST_F(IncrementalCommand, ARecoveryRecordIsAddedAndReported) {
  scratch_.writeText(L"src/c.txt", "c");
  FakeWorld world;
  world.listing = listing_;
  // The FakeWorld's recovery report supplies the size and shard figures printed on the last line.
  world.recovery = RecoveryReport{RecoveryLayout{10, 1 << 20, 4096, 1, 10, 3, 104858}};
  ASSERT_EQ(runZeb({L"inc", source(), L"--base", L"ref.zeb", L"-o", L"new.zeb", L"--recovery", L"10", L"--quiet"},
                   world.environment()),
            0)
      << printable(world.console.err);
  // The recovery record is added after creation, as the last engine call.
  EXPECT_EQ(world.calls.back(), L"protectArchive new.zeb 10");
  const std::wstring line =
      L"  recovery record 102.40 KiB (10.0% of the archive), survives losing any 3 shards per group\n";
  const std::wstring& out = world.console.out;
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line) << printable(out);
}

TEST_F(IncrementalCommand, RefusesWhatTheNewArchiveCannotCarry) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring err;
  };
  // Refused with exit 2, before any engine call, when the output is not .zeb, whether by its name
  // or by --format.
  const Case cases[] = {
      {{L"-o", L"new.zip"},
       L"zeb: 'inc' writes only .zeb archives, not ZIP. Name the output .zeb, or write the archive with 'c'.\n"},
      {{L"-o", L"new.zeb", L"--format", L"tar"},
       L"zeb: 'inc' writes only .zeb archives, not TAR. Name the output .zeb, or write the archive with 'c'.\n"},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.listing = listing_;
    std::vector<std::wstring> args{L"inc", source(), L"--base", L"ref.zeb", L"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runZeb(args, world.environment()), 2);
    EXPECT_EQ(world.console.err, c.err);
    EXPECT_TRUE(world.calls.empty());
  }
  // With --format zeb the name may end as it likes, as for 'c'.
  FakeWorld named;
  named.listing = listing_;
  scratch_.writeText(L"src/c.txt", "c");
  EXPECT_EQ(runZeb({L"inc", source(), L"--base", L"ref.zeb", L"-o", L"new.zip", L"--format", L"zeb", L"--quiet"},
                   named.environment()),
            0)
      << printable(named.console.err);
}

TEST_F(IncrementalCommand, AMissingSourceEndsTheRunBeforeAnythingIsWritten) {
  FakeWorld world;
  world.listing = listing_;
  // The reference is listed first; the failed stat of the source then ends the run with exit 5,
  // and createArchive is never called.
  EXPECT_EQ(runZeb({L"inc", scratch_.path(L"missing"), L"--base", L"ref.zeb", L"-o", L"new.zeb"}, world.environment()),
            5);
  EXPECT_EQ(world.console.err.rfind(L"zeb: error 5: Cannot stat", 0), 0u) << printable(world.console.err);
  EXPECT_EQ(world.calls.back(), L"listAnyArchive ref.zeb");
}

}  // namespace
}  // namespace tolzeb::cli
