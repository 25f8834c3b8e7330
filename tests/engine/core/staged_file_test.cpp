#include "engine/core/staged_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/crypto_testing.h"
#include "engine/core/types.h"
#include "support/folder_snapshot.h"
#include "support/move_failures.h"
#include "support/scratch_tree.h"
#include "support/write_failures.h"

namespace tolzeb {
namespace {

using testing::changesBetween;
using testing::FolderSnapshot;
using testing::InjectedMoveFailures;
using testing::InjectedWriteFailures;
using testing::printable;
using testing::ScratchTree;
using testing::snapshotOf;

// What a row puts at "out.zeb" before the claim, or does to it between the claim and the commit.
enum class Standing { nothing, file, folder };
using Meanwhile = std::function<void(ScratchTree&)>;

// For as long as it lives, outputs are staged under names of their own, as on a file system that
// makes no file without a name (and as on Windows, which marks them for deletion too).
class StagedUnderNames {
 public:
  StagedUnderNames() : failures_(plan()) {}

 private:
  static InjectedWriteFailures::Plan plan() {
    InjectedWriteFailures::Plan plan;
    plan.noUnnamedFiles = true;
    return plan;
  }
  InjectedWriteFailures failures_;
};

void putAtTarget(ScratchTree& tree, Standing standing) {
  if (standing == Standing::file) tree.writeText(L"out.zeb", "old archive");
  if (standing == Standing::folder) tree.makeDirectory(L"out.zeb");
}

// Every output's staging and commit, on both platforms: the item at the name when the run began,
// what happened to it while the output was written, and what the folder holds afterwards. A user's
// "<name>.partial" and a killed run's staging file lie beside every row and are never touched.
TEST(StagedFile, ReplacesOnlyTheFileThatStoodAtTheNameWhenTheRunBegan) {
  struct Case {
    const char* label;
    Standing standing;
    Meanwhile meanwhile;
    StatusCode claimed;    // 0: the claim succeeds
    StatusCode committed;  // 0: the commit succeeds
    std::vector<std::string> changes;
    std::string finalText;  // of out.zeb afterwards, when it is a file
  };
  const Meanwhile nothing = [](ScratchTree&) {};
  const Case cases[] = {
      {"a free name is taken", Standing::nothing, nothing, {}, {}, {"+ out.zeb file"}, "new archive"},
      {"the file that stood there is replaced", Standing::file, nothing, {}, {}, {"~ out.zeb"}, "new archive"},
      {"a file that appeared at a free name is kept",
       Standing::nothing,
       [](ScratchTree& t) { t.writeText(L"out.zeb", std::string(57, 'u')); },
       {},
       StatusCode::already_exists,
       {"+ out.zeb file"},
       std::string(57, 'u')},
      // Saved the way editors save: a new file moved over the old one.
      {"a file put in place of the one that stood there is kept",
       Standing::file,
       [](ScratchTree& t) {
         t.writeText(L"saved.tmp", "someone else's");
         ASSERT_TRUE(renameReplace(t.path(L"saved.tmp"), t.path(L"out.zeb")).ok());
       },
       {},
       StatusCode::already_exists,
       {"~ out.zeb"},
       "someone else's"},
      {"the file that stood there was removed: the name is free again",
       Standing::file,
       [](ScratchTree& t) { ASSERT_TRUE(deleteFile(t.path(L"out.zeb")).ok()); },
       {},
       {},
       {"~ out.zeb"},
       "new archive"},
      {"a folder that appeared is kept",
       Standing::nothing,
       [](ScratchTree& t) { t.makeDirectory(L"out.zeb"); },
       {},
       StatusCode::already_exists,
       {"+ out.zeb folder"},
       ""},
      {"a folder at the name is refused at the claim",
       Standing::folder,
       nothing,
       StatusCode::already_exists,
       {},
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.writeText(L"out.zeb.partial", "a user's download");
    tree.writeText(L"out.zeb.0badc0de0badc0de.partial", "left by a killed run");
    putAtTarget(tree, c.standing);
    const FolderSnapshot before = snapshotOf(tree.root());

    Result<OutputTarget> target = OutputTarget::claim(tree.path(L"out.zeb"));
    if (c.claimed != StatusCode{}) {
      EXPECT_TRUE(target.failed());
      if (target.hasValue()) continue;
      EXPECT_EQ(target.failure().code, c.claimed);
      EXPECT_NE(target.failure().message.find(tree.path(L"out.zeb")), std::wstring::npos);
      EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())), c.changes);
      continue;
    }
    ASSERT_TRUE(target.hasValue()) << printable(target.failure().message);
    Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kPartialSuffix);
    ASSERT_TRUE(staged.hasValue()) << printable(staged.failure().message);
    ASSERT_TRUE(staged->file().writeAll("new archive", 11).ok());
    c.meanwhile(tree);

    const Status committed = staged->commit(StagedFile::Durability::onDisk);
    if (c.committed != StatusCode{}) {
      EXPECT_TRUE(committed.failed());
      EXPECT_EQ(committed.code(), c.committed);
      EXPECT_NE(committed.message().find(tree.path(L"out.zeb")), std::wstring::npos) << printable(committed.message());
    } else {
      EXPECT_TRUE(committed.ok()) << printable(committed.message());
    }
    EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())), c.changes);
    if (!c.finalText.empty()) {
      EXPECT_EQ(tree.readText(L"out.zeb"), c.finalText);
    }
  }
}

// What keeps a file from being written or replaced: its attributes, and its mode bits where the
// system has them.
std::string protectionOf(const std::wstring& path) {
  const Result<FileInfo> info = statPath(path);
  std::error_code error;
  const std::filesystem::perms mode = std::filesystem::status(std::filesystem::path(path), error).permissions();
  return "attributes " + (info.hasValue() ? std::to_string(info->attributes & 0x2027) : "?") + ", mode " +
         (error ? "?" : std::to_string(int(mode)));
}

constexpr uint32_t kProtected = kAttributeReadOnly | kAttributeHidden | kAttributeSystem;

// Every commit that fails leaves the file at the name as it stood, its attributes included, also
// when the commit was allowed to replace a read-only, hidden or system file (an extracted file
// under the overwrite policy), for which it clears them on that file first.
TEST(StagedFile, AFailedCommitLeavesTheFileAtTheNameAsItStood) {
  struct Case {
    const char* label;
    StagedFile::Protected protectedFile;
    bool swapped;  // another protected file is put at the name meanwhile; else the move itself fails
    StatusCode code;
  };
  const Case cases[] = {
      {"replacing a protected file, the move fails", StagedFile::Protected::replaced, false, StatusCode::io_failure},
      {"an archive over a protected file, the move fails", StagedFile::Protected::refused, false,
       StatusCode::io_failure},
      {"replacing a protected file, another one put in its place", StagedFile::Protected::replaced, true,
       StatusCode::already_exists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.writeText(L"out.zeb", "old");
    ASSERT_TRUE(setAttributes(tree.path(L"out.zeb"), kProtected).ok());
    Result<OutputTarget> target = OutputTarget::claim(tree.path(L"out.zeb"));
    ASSERT_TRUE(target.hasValue());
    Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kReplacementSuffix);
    ASSERT_TRUE(staged.hasValue());
    ASSERT_TRUE(staged->file().writeAll("new", 3).ok());
    if (c.swapped) {
      // Moved away, so that the one put in its place cannot reuse its inode.
      ASSERT_TRUE(renameReplace(tree.path(L"out.zeb"), tree.path(L"moved.zeb")).ok());
      tree.writeText(L"out.zeb", "someone else's");
      ASSERT_TRUE(setAttributes(tree.path(L"out.zeb"), kProtected).ok());
    }
    const FolderSnapshot before = snapshotOf(tree.root());
    const std::wstring stagedAs = staged->stagingName();  // none for a file made without a name
    const std::string protection = protectionOf(tree.path(L"out.zeb"));
    const Result<FileInfo> standing = statPath(tree.path(L"out.zeb"));
    ASSERT_TRUE(standing.hasValue() && (standing->attributes & kAttributeReadOnly) != 0);

    Status committed;
    {
      const InjectedMoveFailures failures(testing::refuseMovesOnto(c.swapped ? L"none" : L"out.zeb"));
      committed = staged->commit(StagedFile::Durability::cached, c.protectedFile);
    }
    ASSERT_TRUE(committed.failed());
    EXPECT_EQ(committed.code(), c.code) << printable(committed.message());
    EXPECT_EQ(protectionOf(tree.path(L"out.zeb")), protection);
    EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())),
              stagedAs.empty() ? std::vector<std::string>{} : std::vector<std::string>{"- " + printable(stagedAs)});
    for (const wchar_t* name : {L"out.zeb", L"moved.zeb"}) (void)setAttributes(tree.path(name), kAttributeArchive);
  }
}

// A device (the system's null device, or what "nul" names on Windows) is no file to replace.
TEST(StagedFile, ADeviceIsRefusedAtTheClaim) {
  const std::wstring device = kPathSeparator == L'/' ? L"/dev/null" : L"nul";
  const Result<OutputTarget> target = OutputTarget::claim(device);
  ASSERT_TRUE(target.failed());
  EXPECT_EQ(target.failure().code, StatusCode::already_exists);
  EXPECT_NE(target.failure().message.find(L"device"), std::wstring::npos) << printable(target.failure().message);
}

// A staging file left unfinished goes on a failure or when its owner does; another item put under
// its name meanwhile (another run's, POSIX lets it) is neither deleted nor moved into place.
TEST(StagedFile, OnlyTheStagingFileThisRunMadeIsDeleted) {
  const StagedUnderNames named;
  for (const bool committing : {false, true}) {
    for (const bool replacedMeanwhile : {false, true}) {
      SCOPED_TRACE(std::string(committing ? "commit" : "discard") + (replacedMeanwhile ? ", replaced meanwhile" : ""));
      // Windows keeps a file open for writing from being deleted; there the swap cannot happen.
      if (replacedMeanwhile && kPathSeparator != L'/') continue;
      ScratchTree tree;
      tree.writeText(L"out.zeb", "old archive");
      Result<OutputTarget> target = OutputTarget::claim(tree.path(L"out.zeb"));
      ASSERT_TRUE(target.hasValue());
      Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kPartialSuffix);
      ASSERT_TRUE(staged.hasValue());
      const std::wstring stagingName = staged->stagingName();
      if (replacedMeanwhile) {
        ASSERT_TRUE(deleteFile(tree.path(stagingName)).ok());
        tree.writeText(stagingName, "another run's");
      }
      const FolderSnapshot before = snapshotOf(tree.root());
      if (committing) {
        const Status committed = staged->commit(StagedFile::Durability::onDisk);
        EXPECT_EQ(committed.ok(), !replacedMeanwhile) << printable(committed.message());
        if (committed.failed()) {
          EXPECT_EQ(committed.code(), StatusCode::io_failure);
        }
      } else {
        staged->discard();
      }
      const std::vector<std::string> expected =
          replacedMeanwhile ? std::vector<std::string>{}
          : committing      ? std::vector<std::string>{"- " + printable(stagingName), "~ out.zeb"}
                            : std::vector<std::string>{"- " + printable(stagingName)};
      EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())), expected);
    }
  }
}

// The staging name keeps the target's name and ends in the suffix; a name at the length limit
// gives up its end for the random part and the suffix, never half of a surrogate pair.
TEST(StagedFile, StagingNamesAreRunUniqueAndRecognisable) {
  const StagedUnderNames named;
  ScratchTree tree;
  for (const std::wstring& name : {std::wstring(L"a.zeb"), std::wstring(251, L'a') + L".zeb",
                                   std::wstring(84, L'\u65E5') + L".z", std::wstring(L"odd.partial")}) {
    SCOPED_TRACE(name.size());
    Result<OutputTarget> first = OutputTarget::claim(tree.path(name));
    Result<OutputTarget> second = OutputTarget::claim(tree.path(name));
    ASSERT_TRUE(first.hasValue() && second.hasValue());
    Result<StagedFile> one = StagedFile::create(std::move(first).value(), kPartialSuffix);
    Result<StagedFile> other = StagedFile::create(std::move(second).value(), kPartialSuffix);
    ASSERT_TRUE(one.hasValue() && other.hasValue());
    EXPECT_NE(one->stagingName(), other->stagingName());
    for (const StagedFile* staged : {&one.value(), &other.value()}) {
      EXPECT_TRUE(isStagingNameOf(staged->stagingName(), name, kPartialSuffix)) << printable(staged->stagingName());
      EXPECT_FALSE(isStagingNameOf(staged->stagingName(), name, kReplacementSuffix));
      EXPECT_TRUE(tree.exists(staged->stagingName()));
    }
    ASSERT_TRUE(one->commit(StagedFile::Durability::cached).ok());
    EXPECT_TRUE(tree.exists(name));
  }
  // Every one of the 64 random bits is in the name: the high half of the number (the name's first
  // eight digits) differs between names as the low half does; two of 16 alike by chance is a
  // chance of about one in 30 million.
  std::vector<StagedFile> many;
  std::set<std::wstring> highHalves;
  for (int i = 0; i < 16; ++i) {
    Result<OutputTarget> target = OutputTarget::claim(tree.path(L"b.zeb"));
    ASSERT_TRUE(target.hasValue());
    Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kPartialSuffix);
    ASSERT_TRUE(staged.hasValue());
    highHalves.insert(staged->stagingName().substr(std::wstring(L"b.zeb.").size(), 8));
    many.push_back(std::move(staged).value());
  }
  EXPECT_EQ(highHalves.size(), 16u);
  const struct {
    const wchar_t* candidate;
    bool staging;
  } names[] = {
      {L"a.zeb.0123456789abcdef.partial", true},   {L"a.zeb.partial", false},
      {L"a.zeb.0123456789ABCDEF.partial", false},  {L"a.zeb.0123456789abcde.partial", false},
      {L"a.zeb.0123abcd.partial", false},          {L"b.zeb.0123456789abcdef.partial", false},
      {L"a.zeb.0123456789abcdef.zebtmp", false},   {L"xa.zeb.0123456789abcdef.partial", false},
      {L"a.zeb.0123456789abcdefa.partial", false},
  };
  for (const auto& n : names) EXPECT_EQ(isStagingNameOf(n.candidate, L"a.zeb", kPartialSuffix), n.staging);
}

// What another user of the machine could work out from one staging name seen in a shared folder,
// were a thread's names one random seed with a count mixed in (SplitMix64): the names after it.
uint64_t inverseOdd(uint64_t a) {
  uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
uint64_t splitMixed(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t splitUnmixed(uint64_t z) {
  z ^= (z >> 31) ^ (z >> 62);
  z *= inverseOdd(0x94D049BB133111EBull);
  z ^= (z >> 27) ^ (z >> 54);
  z *= inverseOdd(0xBF58476D1CE4E5B9ull);
  return z ^ (z >> 30) ^ (z >> 60);
}

// Each staging name is drawn afresh: with the names such a sequence would give next all taken
// first, the next output still finds a free one at once.
TEST(StagedFile, ASeenStagingNameTellsNothingOfTheNext) {
  const StagedUnderNames named;
  ScratchTree tree;
  ASSERT_EQ(splitUnmixed(splitMixed(0x0123456789ABCDEFull)), 0x0123456789ABCDEFull);
  const std::wstring prefix = L"b.zeb.";
  Result<OutputTarget> seenTarget = OutputTarget::claim(tree.path(L"b.zeb"));
  ASSERT_TRUE(seenTarget.hasValue());
  Result<StagedFile> seen = StagedFile::create(std::move(seenTarget).value(), kPartialSuffix);
  ASSERT_TRUE(seen.hasValue());
  const uint64_t token = std::stoull(printable(seen->stagingName().substr(prefix.size(), 16)), nullptr, 16);
  const uint64_t counted = splitUnmixed(token);
  static const char kDigits[] = "0123456789abcdef";
  for (uint64_t ahead = 1; ahead <= 200; ++ahead) {
    const uint64_t guessed = splitMixed(counted + ahead * 0x9E3779B97F4A7C15ull);
    std::string digits;
    for (int digit = 15; digit >= 0; --digit) digits.push_back(kDigits[(guessed >> (4 * digit)) & 0x0F]);
    tree.writeText(prefix + std::wstring(digits.begin(), digits.end()) + L".partial", "taken");
  }
  const FolderSnapshot before = snapshotOf(tree.root());
  Result<OutputTarget> target = OutputTarget::claim(tree.path(L"b.zeb"));
  ASSERT_TRUE(target.hasValue());
  Result<StagedFile> next = StagedFile::create(std::move(target).value(), kPartialSuffix);
  ASSERT_TRUE(next.hasValue()) << printable(next.failure().message);
  EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())).size(), 1u);
}

// A file to spare (the archive being read) is refused at the claim and at the commit.
TEST(StagedFile, ASparedFileIsNeverReplaced) {
  ScratchTree tree;
  tree.writeText(L"a.zeb", "the archive");
  tree.writeText(L"b.zeb", "another file");
  Result<HeldDirectory> folder = HeldDirectory::open(tree.root(), L"");
  ASSERT_TRUE(folder.hasValue());
  const auto held = std::make_shared<const HeldDirectory>(std::move(folder).value());
  const std::optional<FileIdentity> spared = identityOf(tree.path(L"a.zeb"));
  ASSERT_TRUE(spared.has_value());

  const Result<OutputTarget> refused = OutputTarget::claimIn(held, L"a.zeb", tree.path(L"a.zeb"), spared);
  ASSERT_TRUE(refused.failed());
  EXPECT_EQ(refused.failure().code, StatusCode::path_unsafe);

  // The archive moved to the name after the claim.
  Result<OutputTarget> target = OutputTarget::claimIn(held, L"c.zeb", tree.path(L"c.zeb"), spared);
  ASSERT_TRUE(target.hasValue());
  Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kReplacementSuffix);
  ASSERT_TRUE(staged.hasValue());
  ASSERT_TRUE(renameReplace(tree.path(L"a.zeb"), tree.path(L"c.zeb")).ok());
  const Status committed = staged->commit(StagedFile::Durability::cached);
  ASSERT_TRUE(committed.failed());
  EXPECT_EQ(committed.code(), StatusCode::path_unsafe);
  EXPECT_EQ(tree.readText(L"c.zeb"), "the archive");
}

TEST(StagedFile, ClaimingInAMissingFolderLeavesNothing) {
  ScratchTree tree;
  const Result<OutputTarget> target = OutputTarget::claim(tree.path(L"missing/out.zeb"));
  ASSERT_TRUE(target.failed());
  EXPECT_EQ(target.failure().code, StatusCode::not_found);
  EXPECT_FALSE(tree.exists(L"missing"));
}

// The staging name is the run's own: a folder that refuses it (gone here; read-only for a user) is
// named with the output the caller asked for, in the message and in the failure's facts.
TEST(StagedFile, AStagingFileThatCannotBeMadeIsToldOfItsFolderAndItsOutput) {
  ScratchTree tree;
  tree.makeDirectory(L"gone");
  Result<OutputTarget> target = OutputTarget::claim(tree.path(L"gone/out.zeb"));
  ASSERT_TRUE(target.hasValue()) << printable(target.failure().message);
  testing::removeTree(tree.path(L"gone"));
  const Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kPartialSuffix);
  ASSERT_TRUE(staged.failed());
  const Failure& failure = staged.failure();
  const std::string message = printable(failure.message);
  EXPECT_EQ(message.find(".partial"), std::string::npos) << message;
  EXPECT_EQ(message.rfind("Cannot create a file in the folder '" + printable(tree.path(L"gone")) + "' to write '" +
                              printable(tree.path(L"gone/out.zeb")) + "': ",
                          0),
            0u)
      << message;
  EXPECT_EQ(failure.facts.path, tree.path(L"gone/out.zeb"));
  EXPECT_EQ(failure.facts.folder, tree.path(L"gone"));
}

// An output that replaces nothing goes for its name only while nothing stands there, at the claim
// and at the move; whatever stands there sends it on to the next name it is given, and when none is
// left nothing is placed and nothing replaced. The names offered after "out.zeb" are "out (2).zeb",
// "out (3).zeb" and so on, as many as the row lets the source give.
TEST(StagedFile, AnOutputThatReplacesNothingTakesTheNextFreeName) {
  struct Case {
    const char* label;
    std::vector<std::wstring> standing;   // files at these names before the claim ("/" ending: a folder)
    std::vector<std::wstring> meanwhile;  // put there while the output is written
    int namesOffered;                     // after "out.zeb"; -1: the source gives "out.zeb" again
    StatusCode code;                      // 0: the output is placed
    std::wstring placedAt;
    bool refusedAtClaim = false;  // before anything is written: no name was free at the start
  };
  const Case cases[] = {
      {"a free name", {}, {}, 3, {}, L"out.zeb"},
      {"a file at the name at the claim", {L"out.zeb"}, {}, 3, {}, L"out (2).zeb"},
      {"a folder and a file at the first names", {L"out.zeb/", L"out (2).zeb"}, {}, 3, {}, L"out (3).zeb"},
      {"a file put at the name meanwhile", {}, {L"out.zeb"}, 3, {}, L"out (2).zeb"},
      {"the next name taken meanwhile too", {L"out.zeb"}, {L"out (2).zeb"}, 3, {}, L"out (3).zeb"},
      {"every name taken", {L"out.zeb", L"out (2).zeb"}, {L"out (3).zeb"}, 2, StatusCode::already_exists, L""},
      {"taken at the claim, no other name", {L"out.zeb"}, {}, 0, StatusCode::already_exists, L"", true},
      {"a source that gives the taken name again", {L"out.zeb"}, {}, -1, StatusCode::already_exists, L"", true},
  };
  for (const bool named : {false, true}) {
    std::optional<StagedUnderNames> underNames;
    if (named) underNames.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (named ? ", staged under names" : ""));
      ScratchTree tree;
      const auto put = [&](const std::wstring& name) {
        if (name.ends_with(L"/")) {
          tree.makeDirectory(name.substr(0, name.size() - 1));
        } else {
          tree.writeText(name, "someone's");
        }
      };
      for (const std::wstring& name : c.standing) put(name);
      OutputName output(tree.path(L"out.zeb"));
      int offered = 0;
      output.nextFreeName = [&]() -> std::wstring {
        if (c.namesOffered < 0) return L"out.zeb";
        return ++offered <= c.namesOffered ? L"out (" + std::to_wstring(offered + 1) + L").zeb" : L"";
      };
      const FolderSnapshot before = snapshotOf(tree.root());

      Result<OutputTarget> target = OutputTarget::claim(output);
      EXPECT_EQ(target.failed(), c.refusedAtClaim);
      Status placed = target.status();
      std::wstring stagingName;
      if (target.hasValue()) {
        Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kPartialSuffix);
        ASSERT_TRUE(staged.hasValue()) << printable(staged.failure().message);
        stagingName = staged->stagingName();
        if (!stagingName.empty()) {
          EXPECT_TRUE(isStagingNameOf(stagingName, staged->target().name(), kPartialSuffix));
        }
        ASSERT_TRUE(staged->file().writeAll("new archive", 11).ok());
        for (const std::wstring& name : c.meanwhile) put(name);
        placed = staged->commit(StagedFile::Durability::onDisk);
        if (placed.ok()) {
          EXPECT_EQ(staged->target().path(), tree.path(c.placedAt));
        }
      }
      if (c.code != StatusCode{}) {
        ASSERT_TRUE(placed.failed());
        EXPECT_EQ(placed.code(), c.code) << printable(placed.message());
      } else {
        ASSERT_TRUE(placed.ok()) << printable(placed.message());
        EXPECT_EQ(tree.readText(c.placedAt), "new archive");
      }
      // Only the new archive came, if anything: what stood or was put anywhere is as it was.
      std::vector<std::string> expected;
      for (const std::wstring& name : c.meanwhile) expected.push_back("+ " + printable(name) + " file");
      if (!c.placedAt.empty()) expected.push_back("+ " + printable(c.placedAt) + " file");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())), expected);
      for (const std::wstring& name : c.standing) {
        if (!name.ends_with(L"/")) {
          EXPECT_EQ(tree.readText(name), "someone's");
        }
      }
      for (const std::wstring& name : c.meanwhile) EXPECT_EQ(tree.readText(name), "someone's");
    }
  }
}

// Without the system's random source no staging name is made up: the run fails, naming its output
// and the source's failure, and nothing is created. The thread asks again for its next name.
TEST(StagedFile, AFailingRandomSourceFailsTheRunAndIsAskedAgain) {
  const StagedUnderNames named;
  ScratchTree tree;
  const FolderSnapshot before = snapshotOf(tree.root());
  // A thread of its own, as a run's worker would be.
  std::thread([&] {
    Result<OutputTarget> target = OutputTarget::claim(tree.path(L"out.zeb"));
    ASSERT_TRUE(target.hasValue());
    crypto_testing::setRandomFailureForTesting(true);
    const Result<StagedFile> refused = StagedFile::create(std::move(target).value(), kPartialSuffix);
    crypto_testing::setRandomFailureForTesting(false);
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(refused.failure().code, StatusCode::general);
    EXPECT_EQ(printable(refused.failure().message),
              "No staging name could be made beside '" + printable(tree.path(L"out.zeb")) +
                  "': the system's random source failed (CNG call failed: BCryptGenRandom)");
    EXPECT_EQ(changesBetween(before, snapshotOf(tree.root())), std::vector<std::string>{});

    target = OutputTarget::claim(tree.path(L"out.zeb"));
    ASSERT_TRUE(target.hasValue());
    Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kPartialSuffix);
    ASSERT_TRUE(staged.hasValue()) << printable(staged.failure().message);
    EXPECT_TRUE(isStagingNameOf(staged->stagingName(), L"out.zeb", kPartialSuffix));
  }).join();
}

// A file the run made or found is moved and deleted only while its name still holds it: another
// item put in its place is neither moved nor deleted; a name taken is never moved over.
TEST(StagedFile, AnOwnFileIsMovedAndDeletedOnlyWhileItsNameHoldsIt) {
  enum class Step { moveToFree, moveToTaken, moveAside, remove };
  const struct {
    const char* label;
    Step step;
    bool replaced;  // another file is put at "own.zeb" in its place first
    StatusCode code;
    std::vector<std::string> changes;
  } cases[] = {
      {"moved to a free name", Step::moveToFree, false, {}, {"+ free.zeb file", "- own.zeb"}},
      {"not moved over a taken name", Step::moveToTaken, false, StatusCode::already_exists, {}},
      {"moved aside", Step::moveAside, false, {}, {"- own.zeb"}},
      {"deleted", Step::remove, false, {}, {"- own.zeb"}},
      {"another file in its place is not moved", Step::moveToFree, true, StatusCode::already_exists, {}},
      {"another file in its place is not moved aside", Step::moveAside, true, StatusCode::already_exists, {}},
      {"another file in its place is not deleted", Step::remove, true, StatusCode::already_exists, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchTree tree;
    tree.writeText(L"own.zeb", "made by this run");
    tree.writeText(L"taken.zeb", "someone's");
    Result<HeldDirectory> opened = HeldDirectory::open(tree.root(), L"");
    ASSERT_TRUE(opened.hasValue());
    const auto folder = std::make_shared<const HeldDirectory>(std::move(opened).value());
    const std::optional<FileIdentity> identity = identityOf(tree.path(L"own.zeb"));
    ASSERT_TRUE(identity.has_value());
    OwnFile own(folder, L"own.zeb", *identity);
    if (c.replaced) {
      // Moved away first, so that the new file cannot reuse its inode.
      ASSERT_TRUE(renameReplace(tree.path(L"own.zeb"), tree.path(L"moved.zeb")).ok());
      tree.writeText(L"own.zeb", "put in its place");
    }
    const FolderSnapshot before = snapshotOf(tree.root());

    Status done;
    switch (c.step) {
      case Step::moveToFree:
        done = own.moveTo(L"free.zeb", /*durable=*/true);
        break;
      case Step::moveToTaken:
        done = own.moveTo(L"taken.zeb", /*durable=*/true);
        break;
      case Step::moveAside:
        done = own.moveAside(kPartialSuffix);
        break;
      case Step::remove:
        done = own.remove();
        break;
    }
    if (c.code != StatusCode{}) {
      ASSERT_TRUE(done.failed());
      EXPECT_EQ(done.code(), c.code) << printable(done.message());
    } else {
      ASSERT_TRUE(done.ok()) << printable(done.message());
    }
    std::vector<std::string> changes = changesBetween(before, snapshotOf(tree.root()));
    std::vector<std::string> expected = c.changes;
    if (c.step == Step::moveAside && done.ok()) {
      EXPECT_TRUE(isStagingNameOf(own.name(), L"own.zeb", kPartialSuffix)) << printable(own.name());
      expected.push_back("+ " + printable(own.name()) + " file");
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(tree.readText(L"taken.zeb"), "someone's");
    if (c.replaced) {
      EXPECT_EQ(tree.readText(L"own.zeb"), "put in its place");
    }
  }
}

}  // namespace
}  // namespace tolzeb
