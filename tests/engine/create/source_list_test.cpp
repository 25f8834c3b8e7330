#include "engine/create/source_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/create/source_scan.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// Names that sort around the '/' (0x2F) that joins a folder to what it holds: a space, '!', '-'
// and '.' come before it, digits and letters after. Each folder's files hold their own archive
// path, so that a file read back names the entry it was read for.
TEST(SourceListTest, EntriesComeInTheCodeUnitOrderOfTheirPathsAndOpenTheirOwnFiles) {
  ScratchTree tree;
  const std::vector<std::wstring> names = {L"a", L"a b", L"a!", L"a-c", L"a.txt", L"a0", L"ab", L"b"};
  std::vector<std::wstring> written;
  const auto file = [&](const std::wstring& source, const std::wstring& archivePath) {
    tree.writeText(source, printable(archivePath));
    written.push_back(archivePath);
  };
  for (const std::wstring& name : names) {
    for (const wchar_t* inner : {L"f", L"f g", L"f.g", L"f0/z"})
      file(L"in/" + name + L"/" + inner, L"in/" + name + L"/" + inner);
    file(L"in/" + name + L".f", L"in/" + name + L".f");
  }
  // A second folder of the same name merges into the first; a file named directly sorts between
  // the folder and what it holds.
  file(L"other/in/a-d", L"in/a-d");
  file(L"in.txt", L"in.txt");

  Result<SourceList> list =
      scanSources({tree.path(L"in"), tree.path(L"other/in"), tree.path(L"in.txt")}, L"", {}, Stopwatch(), nullptr);
  ASSERT_TRUE(list.hasValue()) << printable(list.failure().message);

  std::vector<std::wstring> archived;
  SourceReader reader(*list);
  for (size_t i = 0; i < list->size(); ++i) {
    const SourceEntry& entry = reader.entry(i);
    archived.push_back(entry.archivePath);
    EXPECT_EQ(entry.archivePath, list->archivePath(i));
    EXPECT_EQ(entry.sourcePath, list->sourcePath(i));
    if (entry.isDirectory) continue;
    Result<UniqueHandle> opened = reader.open(i);
    ASSERT_TRUE(opened.hasValue()) << printable(opened.failure().message);
    std::string content(64, '\0');
    const Result<uint64_t> got = opened->readAt(0, content.data(), content.size());
    ASSERT_TRUE(got.hasValue());
    content.resize(size_t(*got));
    EXPECT_EQ(content, printable(entry.archivePath));
  }
  std::vector<std::wstring> sorted = archived;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(archived, sorted);
  for (const std::wstring& path : written) {
    EXPECT_EQ(std::count(archived.begin(), archived.end(), path), 1) << printable(path);
  }
  EXPECT_EQ(archived.front(), L"in");
  EXPECT_EQ(archived[1], L"in.txt");
  EXPECT_EQ(archived[2], L"in/a");
}

}  // namespace
}  // namespace tolzeb
