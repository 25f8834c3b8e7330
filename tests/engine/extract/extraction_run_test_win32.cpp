#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/extract/extraction_run.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

bool moveFolder(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(toLongPath(from).c_str(), toLongPath(to).c_str(), 0) != 0;
}

// The writer walks down to a folder once and keeps writing there: while it holds the folders of
// the last file, none of them can be moved away (or swapped for a link) under it. Once it is done,
// they are the user's again; a failed run can still remove the empty ones it made.
TEST(ExtractedFileWriterWin32Test, TheFoldersBeingWrittenCannotBeMovedMeanwhile) {
  ScratchTree tree;
  {
    const ExtractOptions options;
    ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
    for (const wchar_t* name : {L"out/a/b/one.txt", L"out/a/b/two.txt"}) {
      Result<bool> begun = writer.begin(tree.path(name));
      ASSERT_TRUE(begun.hasValue()) << printable(begun.failure().message);
      ASSERT_TRUE(writer.write("x", 1).ok());
      ASSERT_TRUE(writer.finish(0, 0).hasValue());
      EXPECT_FALSE(moveFolder(tree.path(L"out/a"), tree.path(L"out/moved")));
      EXPECT_FALSE(moveFolder(tree.path(L"out/a/b"), tree.path(L"out/a/moved")));
    }
    ASSERT_TRUE(writer.createFolder(tree.path(L"out/empty")).ok());
  }
  EXPECT_TRUE(tree.exists(L"out/a/b/one.txt"));
  EXPECT_TRUE(tree.exists(L"out/a/b/two.txt"));
  EXPECT_FALSE(tree.exists(L"out/empty"));
  EXPECT_TRUE(moveFolder(tree.path(L"out/a"), tree.path(L"out/moved")));
}

}  // namespace
}  // namespace tolzeb
