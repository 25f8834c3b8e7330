#include "engine/core/file_tree.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <string>

#include "engine/core/bytes.h"
#include "support/temp_folder.h"

namespace tolzeb {
namespace {

Status makeFiles(const std::wstring& folder, int count) {
  TOLZEB_TRY(createDirectories(folder));
  for (int i = 0; i < count; ++i) {
    TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle file, openForWrite(joinPath(folder, L"f" + decimal(uint64_t(i))), true));
  }
  return {};
}

// A walk is seen while it lists: once for every kItemsBetweenReports items any lister takes, on
// the walk's own thread, whether one folder holds them or several folders listed side by side do.
// A report that fails stops the listers there, and the walk ends with that failure.
TEST(TreeWalkThreadsTest, ListingReportsOnceEveryFewItemsAndStopsWhenTold) {
  struct Shape {
    const char* name;
    int folders;
    int filesEach;
  };
  for (const Shape shape : {Shape{"one large folder", 1, 1000}, Shape{"several folders", 4, 250}}) {
    SCOPED_TRACE(shape.name);
    testing::TempFolder temp;
    for (int f = 0; f < shape.folders; ++f) ASSERT_TRUE(makeFiles(temp / (L"d" + decimal(uint64_t(f))), shape.filesEach).ok());
    const Result<FileInfo> root = statPath(temp.path());
    ASSERT_TRUE(root.hasValue());
    const uint64_t files = uint64_t(shape.folders) * uint64_t(shape.filesEach);

    FileTree tree;
    const uint32_t top = tree.addTop(temp.path(), *root).value();
    std::vector<uint64_t> listed;
    std::set<std::thread::id> threads;
    const Status walked = walkTree(tree, top, {}, [&](uint64_t inBatch) {
      listed.push_back(inBatch);
      threads.insert(std::this_thread::get_id());
      return Status();
    });
    ASSERT_TRUE(walked.ok());
    EXPECT_EQ(tree.size(), 1 + uint64_t(shape.folders) + files);
    // The folders' own batch holds fewer than a report's worth; the files' batch is reported
    // each time it passes another kItemsBetweenReports.
    std::vector<uint64_t> expected;
    for (uint64_t mark = kItemsBetweenReports; mark <= files; mark += kItemsBetweenReports) expected.push_back(mark);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});

    FileTree stopped;
    const uint32_t stoppedTop = stopped.addTop(temp.path(), *root).value();
    int reports = 0;
    const Status canceled = walkTree(stopped, stoppedTop, {}, [&](uint64_t) {
      ++reports;
      return Status(StatusCode::canceled, L"Scan canceled");
    });
    EXPECT_EQ(canceled.code(), StatusCode::canceled);
    EXPECT_EQ(canceled.message(), L"Scan canceled");
    EXPECT_EQ(reports, 1);
  }
}

// Names are held as 16-bit units, whatever the width of wchar_t: the room a tree's names take is
// the same on every platform.
TEST(NameArenaTest, NamesAreHeldAsSixteenBitUnits) {
  NameArena arena;
  const std::wstring cjk(200, wchar_t(0x4E00));
  const std::wstring emoji = {wchar_t(0xD83D), wchar_t(0xDE00)};  // one character, two units
  const NameRef a = arena.add(cjk);
  const NameRef b = arena.add(emoji);
  const NameRef empty = arena.add(std::wstring());
  const std::wstring huge(3u << 20, L'x');  // longer than a block
  const NameRef c = arena.add(huge);
  EXPECT_EQ(arena.text(a), cjk);
  EXPECT_EQ(arena.text(b), emoji);
  EXPECT_EQ(arena.text(empty), L"");
  EXPECT_EQ(arena.text(c), huge);
  EXPECT_EQ(arena.view(b), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  // The blocks grow to hold what was added, two bytes a unit, and not much more.
  const uint64_t units = cjk.size() + emoji.size() + huge.size();
  EXPECT_GE(arena.bytesHeld(), 2 * units);
  EXPECT_LE(arena.bytesHeld(), 2 * units + (uint64_t(4) << 20));
}

}  // namespace
}  // namespace tolzeb
