#include <gtest/gtest.h>
#include <windows.h>

#include "engine/core/staged_file.h"
#include "engine/core/types.h"
#include "support/folder_snapshot.h"
#include "support/held_by_another_program_win32.h"
#include "support/move_failures.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::HeldByAnotherProgram;
using testing::InjectedMoveFailures;
using testing::printable;
using testing::ScratchTree;

constexpr uint32_t kReadOnlyHidden = kAttributeReadOnly | kAttributeHidden;

uint32_t protectionBitsOf(const std::wstring& path) {
  const Result<FileInfo> info = statPath(path);
  return info.hasValue() ? info->attributes & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem) : ~0u;
}

// The file an extracted file would replace is held open by another program: the move is refused
// (a sharing violation, not an injected failure), and the file keeps its bytes and its
// attributes, which the commit had cleared for the move.
TEST(StagedFileWin32, AFileHeldOpenKeepsItsAttributesWhenTheCommitFails) {
  ScratchTree tree;
  tree.writeText(L"out.txt", "old");
  ASSERT_TRUE(setAttributes(tree.path(L"out.txt"), kReadOnlyHidden).ok());
  ASSERT_EQ(protectionBitsOf(tree.path(L"out.txt")), kReadOnlyHidden);
  Result<OutputTarget> target = OutputTarget::claim(tree.path(L"out.txt"));
  ASSERT_TRUE(target.hasValue());
  Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kReplacementSuffix);
  ASSERT_TRUE(staged.hasValue());
  ASSERT_TRUE(staged->file().writeAll("new", 3).ok());

  HeldByAnotherProgram held(tree.path(L"out.txt"));
  ASSERT_TRUE(held.holds());
  const Status committed = staged->commit(StagedFile::Durability::cached, StagedFile::Protected::replaced);
  held.release();
  ASSERT_TRUE(committed.failed());
  EXPECT_EQ(committed.code(), StatusCode::io_failure) << printable(committed.message());
  EXPECT_EQ(tree.readText(L"out.txt"), "old");
  EXPECT_EQ(protectionBitsOf(tree.path(L"out.txt")), kReadOnlyHidden);
  EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
  (void)setAttributes(tree.path(L"out.txt"), kAttributeArchive);
}

// The move over a protected file fails, and by then the file whose attributes were cleared for it
// is no longer at the name (saved over the way editors save: moved aside, a new file put in its
// place): the attributes cannot be put back, and the failure says which were cleared and why they
// stay so, beside the move's own reason.
TEST(StagedFileWin32, AnAttributeRestoreThatFailsIsReportedWithTheFailedMove) {
  ScratchTree tree;
  tree.writeText(L"out.txt", "old");
  ASSERT_TRUE(setAttributes(tree.path(L"out.txt"), kReadOnlyHidden).ok());
  Result<OutputTarget> target = OutputTarget::claim(tree.path(L"out.txt"));
  ASSERT_TRUE(target.hasValue());
  Result<StagedFile> staged = StagedFile::create(std::move(target).value(), kReplacementSuffix);
  ASSERT_TRUE(staged.hasValue());
  ASSERT_TRUE(staged->file().writeAll("new", 3).ok());

  Status committed;
  {
    const InjectedMoveFailures failures([&](const std::wstring&, const std::wstring& to) -> uint32_t {
      if (to != L"out.txt") return 0;
      EXPECT_TRUE(renameReplace(tree.path(L"out.txt"), tree.path(L"moved.txt")).ok());
      tree.writeText(L"out.txt", "saved by an editor");
      return ERROR_ACCESS_DENIED;
    });
    committed = staged->commit(StagedFile::Durability::cached, StagedFile::Protected::replaced);
  }
  ASSERT_TRUE(committed.failed());
  EXPECT_EQ(committed.code(), StatusCode::io_failure);
  const std::string message = printable(committed.message());
  EXPECT_EQ(message.rfind("Cannot rename to '" + printable(tree.path(L"out.txt")) + "'", 0), 0u) << message;
  EXPECT_NE(message.find("; the attributes read-only, hidden of '" + printable(tree.path(L"out.txt")) +
                         "' were cleared for the move and could not be put back: "),
            std::string::npos)
      << message;
  EXPECT_EQ(tree.readText(L"out.txt"), "saved by an editor");
  EXPECT_EQ(tree.readText(L"moved.txt"), "old");
  EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
}

// Deleting by identity goes through a handle opened for deletion: a file another program holds
// without delete sharing is refused at that open and stays.
TEST(StagedFileWin32, AFileHeldOpenIsNotDeleted) {
  ScratchTree tree;
  tree.writeText(L"own.txt", "made by this run");
  Result<HeldDirectory> folder = HeldDirectory::open(tree.root(), L"");
  ASSERT_TRUE(folder.hasValue());
  const Result<HeldDirectory::ItemFacts> own = folder->examine(L"own.txt");
  ASSERT_TRUE(own.hasValue());
  {
    HeldByAnotherProgram held(tree.path(L"own.txt"));
    ASSERT_TRUE(held.holds());
    const Status removed = folder->removeFile(L"own.txt", own->identity);
    ASSERT_TRUE(removed.failed());
    EXPECT_EQ(removed.code(), StatusCode::io_failure) << printable(removed.message());
    EXPECT_TRUE(tree.exists(L"own.txt"));
  }
  EXPECT_TRUE(folder->removeFile(L"own.txt", own->identity).ok());
  EXPECT_FALSE(tree.exists(L"own.txt"));
}

}  // namespace
}  // namespace tolzeb
