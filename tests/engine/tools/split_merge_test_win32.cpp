#include <gtest/gtest.h>
#include <windows.h>

#include "engine/tools/split_merge.h"
#include "split_merge_fixture.h"
#include "support/folder_snapshot.h"
#include "support/held_by_another_program_win32.h"

namespace tolzeb {
namespace {

using SplitMergeWin32Test = SplitMergeTest;

// An earlier part held open by another program cannot be moved aside (a sharing violation): the
// split fails, its new parts go, and the earlier set stands as it stood.
TEST_F(SplitMergeWin32Test, AnEarlierPartHeldOpenKeepsTheEarlierSetWhole) {
  const std::wstring archive = create(L"a.zeb", 1);
  ASSERT_TRUE(splitArchive(tree_.path(archive), kMinPartSize, {}).hasValue());
  const testing::FolderSnapshot before = testing::snapshotOf(tree_.root());
  {
    testing::HeldByAnotherProgram held(tree_.path(L"a.zeb.002"));
    ASSERT_TRUE(held.holds());
    const Result<SplitResult> split = splitArchive(tree_.path(archive), 100000, {});
    ASSERT_TRUE(split.failed());
    EXPECT_EQ(split.failure().code, StatusCode::io_failure) << testing::printable(split.failure().message);
  }
  EXPECT_EQ(testing::changesBetween(before, testing::snapshotOf(tree_.root())), std::vector<std::string>{});
  ASSERT_TRUE(splitArchive(tree_.path(archive), 100000, {}).hasValue());
  ASSERT_TRUE(mergeParts(tree_.path(L"a.zeb.001"), tree_.path(L"merged.zeb"), {}).hasValue());
  EXPECT_EQ(tree_.read(L"merged.zeb"), tree_.read(archive));
}

}  // namespace
}  // namespace tolzeb
