// Extracting again into the folder of a run that stopped: the files it kept, which hold exactly the
// entries' bytes, are taken as this run's own and left as they are; every other file of the user's
// stays as it is, and the policy decides about it as always. In every format.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "formats/support/archive_makers.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::ArchiveMaker;
using testing::archiveMakers;
using testing::printable;
using testing::ScratchTree;

TEST(ExtractAgain, IdenticalFilesAreTakenAsTheRunsOwnAndNothingElseIsReplaced) {
  const struct {
    const char* name;
    OverwritePolicy policy;
    bool userFileInTheWay;
    bool succeeds;
  } cases[] = {
      {"only kept files in the way", OverwritePolicy::fail, false, true},
      {"a user's file in the way, stop", OverwritePolicy::fail, true, false},
      {"a user's file in the way, skip", OverwritePolicy::skip, true, true},
  };
  for (const ArchiveMaker& format : archiveMakers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      ScratchTree tree;
      tree.writeText(L"X/kept.txt", "extracted before the stop");
      tree.writeText(L"X/deep/also-kept.txt", "this one too");
      tree.writeText(L"X/deep/missing.txt", "lost to the damage");
      tree.writeText(L"X/mine.txt", "from the archive");
      const std::wstring archive = tree.path(L"a" + format.extension);
      ASSERT_TRUE(format.create({tree.path(L"X")}, archive).ok());
      tree.writeText(L"out/X/kept.txt", "extracted before the stop");
      tree.writeText(L"out/X/deep/also-kept.txt", "this one too");
      if (c.userFileInTheWay) tree.writeText(L"out/X/mine.txt", "mine, not theirs");
      const auto identityOf = [&](const wchar_t* relative) {
        Result<UniqueHandle> file = openForRead(tree.path(relative));
        return file.hasValue() ? file->identity() : Result<FileIdentity>(file.failure());
      };
      const Result<FileIdentity> keptBefore = identityOf(L"out/X/kept.txt");
      ASSERT_TRUE(keptBefore.hasValue());

      ExtractOptions options;
      options.overwrite = c.policy;
      options.adoptIdenticalFiles = true;
      Result<ArchiveKind> kind = detectArchiveKind(archive);
      ASSERT_TRUE(kind.hasValue());
      const Result<ArchiveStats> extracted = extractAnyArchive(archive, *kind, tree.path(L"out"), {}, options, {});

      EXPECT_EQ(extracted.hasValue(), c.succeeds) << (extracted.failed() ? printable(extracted.failure().message) : "");
      if (extracted.failed()) {
        EXPECT_EQ(extracted.failure().code, StatusCode::already_exists);
        EXPECT_EQ(printable(extracted.failure().facts.path), printable(tree.path(L"out/X/mine.txt")));
      }
      // The kept file is the very one that stood there, not a copy moved over it.
      const Result<FileIdentity> keptAfter = identityOf(L"out/X/kept.txt");
      ASSERT_TRUE(keptAfter.hasValue());
      EXPECT_TRUE(*keptAfter == *keptBefore);
      EXPECT_EQ(tree.readText(L"out/X/kept.txt"), "extracted before the stop");
      EXPECT_EQ(tree.readText(L"out/X/mine.txt"), c.userFileInTheWay ? "mine, not theirs" : "from the archive");
      if (c.succeeds) {
        EXPECT_EQ(tree.readText(L"out/X/deep/missing.txt"), "lost to the damage");
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
