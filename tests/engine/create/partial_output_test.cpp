#include "engine/create/partial_output.h"

#include <gtest/gtest.h>

#include "engine/create/progress_report.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::ScratchTree;

TEST(ReportProgressTest, EmptyCallbackGoesOnAndAnswersPassThrough) {
  Progress progress;
  progress.itemsTotal = 7;
  EXPECT_TRUE(reportProgress(ProgressCallback(), progress));
  for (bool answer : {true, false}) {
    int calls = 0;
    const ProgressCallback callback = [&](const Progress& seen) {
      ++calls;
      EXPECT_EQ(seen.itemsTotal, 7u);
      return answer;
    };
    EXPECT_EQ(reportProgress(callback, progress), answer);
    EXPECT_EQ(calls, 1);
  }
}

// Writes `text` through the staging protocol for `target`, stopping before the final move.
UniqueHandle stageText(const std::wstring& target, const std::string& text) {
  auto handle = openPartialOutput(partialPathFor(target), target);
  EXPECT_TRUE(handle.hasValue());
  if (handle.failed()) return UniqueHandle();
  EXPECT_TRUE(handle->writeAll(text.data(), text.size()).ok());
  return std::move(handle).value();
}

TEST(PartialOutputTest, TargetIsReplacedOnlyByTheFinalMove) {
  ScratchTree tree;
  tree.writeText(L"out.zeb", "old archive");
  const std::wstring target = tree.path(L"out.zeb");
  const std::wstring partial = partialPathFor(target);
  EXPECT_EQ(partial, target + L".partial");

  UniqueHandle handle = stageText(target, "new archive bytes");
  EXPECT_EQ(tree.readText(L"out.zeb"), "old archive");
  EXPECT_EQ(tree.readText(L"out.zeb.partial"), "new archive bytes");

  ASSERT_TRUE(commitPartialOutput(handle, partial, target).ok());
  EXPECT_FALSE(isValidHandle(handle));
  EXPECT_EQ(tree.readText(L"out.zeb"), "new archive bytes");
  EXPECT_FALSE(tree.exists(L"out.zeb.partial"));
}

TEST(PartialOutputTest, LeftoverOfACrashedRunIsTruncatedAndReused) {
  ScratchTree tree;
  tree.writeText(L"out.zeb.partial", std::string(5000, 'x'));
  const std::wstring target = tree.path(L"out.zeb");
  UniqueHandle handle = stageText(target, "short");
  ASSERT_TRUE(commitPartialOutput(handle, partialPathFor(target), target).ok());
  EXPECT_EQ(tree.readText(L"out.zeb"), "short");
  EXPECT_FALSE(tree.exists(L"out.zeb.partial"));
}

TEST(PartialOutputTest, AbandoningKeepsTheFailureAndTheOldTarget) {
  ScratchTree tree;
  tree.writeText(L"out.zeb", "old archive");
  const std::wstring target = tree.path(L"out.zeb");
  const std::wstring partial = partialPathFor(target);
  UniqueHandle handle = stageText(target, "half of a new arch");

  Result<ArchiveStats> result =
      abandonPartialOutput(handle, partial, Failure{StatusCode::canceled, L"Archive creation canceled"});
  ASSERT_TRUE(result.failed());
  EXPECT_EQ(result.failure().code, StatusCode::canceled);
  EXPECT_EQ(result.failure().message, L"Archive creation canceled");
  EXPECT_FALSE(isValidHandle(handle));
  EXPECT_FALSE(tree.exists(L"out.zeb.partial"));
  EXPECT_EQ(tree.readText(L"out.zeb"), "old archive");
}

TEST(PartialOutputTest, TargetNamedPartialGetsASecondSuffix) {
  ScratchTree tree;
  const std::wstring target = tree.path(L"odd.partial");
  UniqueHandle handle = stageText(target, "content");
  EXPECT_TRUE(tree.exists(L"odd.partial.partial"));
  ASSERT_TRUE(commitPartialOutput(handle, partialPathFor(target), target).ok());
  EXPECT_EQ(tree.readText(L"odd.partial"), "content");
  EXPECT_FALSE(tree.exists(L"odd.partial.partial"));
}

// A target whose name is at the length limit (255 bytes in UTF-8, 255 UTF-16 units) is staged
// under a name that keeps as much of it as leaves room for the suffix: the output is still
// written. One three bytes shorter needs only part of the suffix's room.
TEST(PartialOutputTest, ATargetNameAtTheLengthLimitIsStagedUnderAShortenedName) {
  for (const std::wstring& name : {std::wstring(251, L'a') + L".zeb", std::wstring(84, L'\u65E5') + L".z"}) {
    SCOPED_TRACE(name.size());
    ScratchTree tree;
    const std::wstring target = tree.path(name);
    const std::wstring partial = partialPathFor(target);
    std::wstring folder, stagedName;
    splitPath(partial, folder, stagedName);
    EXPECT_EQ(folder, tree.root());
    EXPECT_EQ(stagedName, nameWithSuffix(name, kPartialSuffix));
    EXPECT_EQ(stagedName.substr(stagedName.size() - 8), L".partial");
    UniqueHandle handle = stageText(target, "content");
    ASSERT_TRUE(commitPartialOutput(handle, partial, target).ok());
    EXPECT_EQ(tree.readText(name), "content");
    EXPECT_FALSE(pathExists(partial));
  }
  // Names with room to spare keep the whole target.
  EXPECT_EQ(nameWithSuffix(L"a.zeb", kPartialSuffix), L"a.zeb.partial");
  EXPECT_EQ(nameWithSuffix(std::wstring(247, L'b'), kPartialSuffix), std::wstring(247, L'b') + L".partial");
  EXPECT_EQ(nameWithSuffix(std::wstring(248, L'b'), kPartialSuffix), std::wstring(247, L'b') + L".partial");
  // A surrogate pair is kept or dropped whole.
  std::wstring pairs;
  for (int i = 0; i < 62; ++i) pairs += L"\xD83D\xDE00";  // 248 bytes in UTF-8
  EXPECT_EQ(nameWithSuffix(pairs, kPartialSuffix), pairs.substr(0, 122) + L".partial");
}

// Another run writing the same output took the staging name for a leftover, deleted it and
// staged its own file there (POSIX lets it). This run's commit must not move that half-written file into place,
// nor delete it: it fails, and the target keeps what it held.
TEST(PartialOutputTest, AStagingFileReplacedByAnotherRunIsNotCommitted) {
  ScratchTree tree;
  tree.writeText(L"out.zeb", "old archive");
  const std::wstring target = tree.path(L"out.zeb");
  const std::wstring partial = partialPathFor(target);
  UniqueHandle handle = stageText(target, "this run's archive");
  Result<UniqueHandle> other = openPartialOutput(partial, target);
  if (other.failed()) {
    // Windows does not delete a file held open: there the other run is the one refused.
    ASSERT_TRUE(commitPartialOutput(handle, partial, target).ok());
    EXPECT_EQ(tree.readText(L"out.zeb"), "this run's archive");
    return;
  }
  ASSERT_TRUE(other->writeAll("half", 4).ok());

  const Status moved = commitPartialOutput(handle, partial, target);
  ASSERT_TRUE(moved.failed());
  EXPECT_EQ(moved.code(), StatusCode::io_failure);
  EXPECT_EQ(tree.readText(L"out.zeb"), "old archive");
  EXPECT_EQ(tree.readText(L"out.zeb.partial"), "half");
}

TEST(PartialOutputTest, FailedMoveRemovesTheStagingFileAndReportsTheMove) {
  ScratchTree tree;
  const std::wstring target = tree.path(L"out.zeb");
  UniqueHandle handle = stageText(target, "content");
  // A non-empty folder made meanwhile cannot be replaced by a file.
  tree.writeText(L"out.zeb/keep.txt", "kept");

  Status moved = commitPartialOutput(handle, partialPathFor(target), target);
  ASSERT_TRUE(moved.failed());
  EXPECT_EQ(moved.message().rfind(L"Cannot rename to '" + target + L"': ", 0), 0u)
      << testing::printable(moved.message());
  EXPECT_FALSE(tree.exists(L"out.zeb.partial"));
  EXPECT_EQ(tree.readText(L"out.zeb/keep.txt"), "kept");
}

TEST(PartialOutputTest, OpeningInAMissingFolderLeavesNothing) {
  ScratchTree tree;
  const std::wstring target = tree.path(L"missing/out.zeb");
  auto handle = openPartialOutput(partialPathFor(target), target);
  ASSERT_TRUE(handle.failed());
  EXPECT_EQ(handle.failure().code, StatusCode::not_found);
  EXPECT_FALSE(tree.exists(L"missing"));
}

// A folder where the archive goes is refused before a byte is written, not by the final move.
TEST(PartialOutputTest, AFolderAtTheTargetIsRefusedBeforeAnythingIsWritten) {
  ScratchTree tree;
  tree.makeDirectory(L"out.zeb");
  const std::wstring target = tree.path(L"out.zeb");
  auto handle = openPartialOutput(partialPathFor(target), target);
  ASSERT_TRUE(handle.failed());
  EXPECT_EQ(handle.failure().code, StatusCode::already_exists);
  EXPECT_EQ(handle.failure().message, L"A folder stands where the archive would go: '" + target + L"'");
  EXPECT_FALSE(tree.exists(L"out.zeb.partial"));
  EXPECT_TRUE(isDirectory(target));
}

}  // namespace
}  // namespace tolzeb
