#include "engine/core/staged_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::changesBetween;
using testing::FolderSnapshot;
using testing::printable;
using testing::ScratchTree;
using testing::snapshotOf;

// What a row puts at "out.zeb" before the claim, or does to it between the claim and the commit.
enum class Standing { nothing, file, folder };
using Meanwhile = std::function<void(ScratchTree&)>;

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
    tree.writeText(L"out.zeb.0badc0de.partial", "left by a killed run");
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
  const struct {
    const wchar_t* candidate;
    bool staging;
  } names[] = {
      {L"a.zeb.0123abcd.partial", true},   {L"a.zeb.partial", false},          {L"a.zeb.0123ABCD.partial", false},
      {L"a.zeb.0123abc.partial", false},   {L"b.zeb.0123abcd.partial", false}, {L"a.zeb.0123abcd.zebtmp", false},
      {L"xa.zeb.0123abcd.partial", false},
  };
  for (const auto& n : names) EXPECT_EQ(isStagingNameOf(n.candidate, L"a.zeb", kPartialSuffix), n.staging);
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

TEST(StagedFile, AFinishedFileMovesOnlyToAFreeName) {
  ScratchTree tree;
  tree.writeText(L"done.tmp", "finished");
  tree.writeText(L"taken.zeb", "kept");
  const Status refused = moveToFreeName(tree.path(L"done.tmp"), tree.path(L"taken.zeb"));
  ASSERT_TRUE(refused.failed());
  EXPECT_EQ(refused.code(), StatusCode::already_exists);
  EXPECT_EQ(tree.readText(L"taken.zeb"), "kept");
  ASSERT_TRUE(moveToFreeName(tree.path(L"done.tmp"), tree.path(L"free.zeb")).ok());
  EXPECT_EQ(tree.readText(L"free.zeb"), "finished");
  EXPECT_FALSE(tree.exists(L"done.tmp"));
}

}  // namespace
}  // namespace tolzeb
