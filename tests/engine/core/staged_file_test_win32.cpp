#include <gtest/gtest.h>
#include <windows.h>

#include "engine/core/staged_file.h"
#include "support/held_by_another_program_win32.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::HeldByAnotherProgram;
using testing::printable;
using testing::ScratchTree;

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
