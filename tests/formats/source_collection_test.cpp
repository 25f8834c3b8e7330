/*
 * These tests run collectArchiveSources on scratch trees and check the entry list it produces.
 * Each selected source is archived under its last path component. Folders that share that name
 * merge into one entry, and the first folder in the selection becomes its source. Entries are
 * ordered by archive path, compared by UTF-16 code unit. Two sources that map to one archive path
 * are refused with invalid_argument, and whether names that differ only in case clash depends on
 * kPathsIgnoreCase. Links met inside a folder are left out, while a link that is itself selected
 * is followed.
 */
#include "formats/source_collection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_tree.h"
#include "support/source_entries.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// A '/' separator marks POSIX. That picks how long the file-system root is and whether the link
// test can run.
const bool kPosix = kPathSeparator == L'/';

// The output lies outside every source of these tests.
Result<std::vector<SourceEntry>> collectOutsideOutput(const std::vector<std::wstring>& sources) {
  // A failure from collectArchiveSources is returned as is. Only a successful list is flattened
  // into entries.
  TOLZEB_ASSIGN_OR_RETURN(const SourceList list, collectArchiveSources(sources, L"/nowhere/out.zip"));
  return testing::sourceEntries(list);
}

// Keeps the entries' order, so comparing the result also checks the sort.
std::vector<std::wstring> archivePaths(const std::vector<SourceEntry>& entries) {
  std::vector<std::wstring> paths;
  for (const auto& entry : entries) paths.push_back(entry.archivePath);
  return paths;
}

// Expected order follows code units: "photos/2020/a.jpg" comes before "photos/café" because '2' <
// 'c', and the smiley's 0xD83D comes before 0xFF21.
TEST(SourceCollectionTest, SelectionBecomesSortedRecords) {
  ScratchTree tree;
  const std::wstring accented = L"caf\u00E9.txt";
  const std::wstring smiley = L"\xD83D\xDE00.txt";  // a surrogate pair sorts before U+FF21
  const std::wstring fullwidth = L"\uFF21.txt";
  tree.writeText(L"data/photos/2020/a.jpg", "jpeg");
  tree.makeDirectory(L"data/photos/empty");
  tree.writeText(L"data/photos/" + accented, "cafe");
  tree.writeText(L"data/photos/" + smiley, ":)");
  tree.writeText(L"data/photos/" + fullwidth, "A");
  tree.writeText(L"x/docs/a.txt", "a");
  tree.writeText(L"y/docs/b.txt", "bb");
  tree.writeText(L"readme.txt", "read me");
  tree.makeDirectory(L"lonely");

  struct Expected {
    std::wstring archivePath;
    std::wstring source;  // below the scratch root
    bool isDirectory;
    uint64_t size;
  };
  // Two trailing separators on data/photos must still yield "photos" as the top-level name.
  const std::wstring separators(2, kPathSeparator);
  auto result = collectOutsideOutput({tree.path(L"readme.txt"), tree.path(L"data/photos") + separators,
                                      tree.path(L"x/docs"), tree.path(L"y/docs"), tree.path(L"lonely")});
  ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
  // Sizes are the byte counts written, e.g. "read me" is 7 and "cafe" is 4. Folders report 0.
  const std::vector<Expected> expected = {
      {L"docs", L"x/docs", true, 0},  // the first of the merged folders
      {L"docs/a.txt", L"x/docs/a.txt", false, 1},
      {L"docs/b.txt", L"y/docs/b.txt", false, 2},
      {L"lonely", L"lonely", true, 0},
      {L"photos", L"data/photos", true, 0},
      {L"photos/2020", L"data/photos/2020", true, 0},
      {L"photos/2020/a.jpg", L"data/photos/2020/a.jpg", false, 4},
      {L"photos/" + accented, L"data/photos/" + accented, false, 4},
      {L"photos/empty", L"data/photos/empty", true, 0},
      {L"photos/" + smiley, L"data/photos/" + smiley, false, 2},
      {L"photos/" + fullwidth, L"data/photos/" + fullwidth, false, 1},
      {L"readme.txt", L"readme.txt", false, 7},
  };
  const auto& entries = result.value();
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(printable(expected[i].archivePath));
    EXPECT_EQ(entries[i].archivePath, expected[i].archivePath);
    // For the merged "docs" folder the source is x/docs, the first of the two in the selection.
    EXPECT_EQ(entries[i].sourcePath, tree.path(expected[i].source));
    EXPECT_EQ(entries[i].isDirectory, expected[i].isDirectory);
    EXPECT_EQ(entries[i].size, expected[i].size);
    // Every entry, folders included, must carry a modification time taken from the file system.
    EXPECT_NE(entries[i].modified, 0u);
  }
}

TEST(SourceCollectionTest, RefusesSelectionsWithoutUniqueNames) {
  ScratchTree tree;
  tree.writeText(L"one/readme.txt", "1");
  tree.writeText(L"two/readme.txt", "2");
  tree.writeText(L"x/docs/a.txt", "a");
  tree.writeText(L"y/docs/a.txt", "a");
  tree.writeText(L"z/readme.txt/inside.txt", "i");
  std::wstring fileSystemRoot = tree.root();
  // Truncating the scratch root leaves only the file-system root: "/" is 1 character, and a drive
  // root such as "C:\" is 3.
  fileSystemRoot.resize(kPosix ? 1 : 3);

  struct Case {
    const char* name;
    std::vector<std::wstring> sources;
    StatusCode code;
    std::wstring message;  // exact, or a prefix when it ends in "'"
  };
  const Case cases[] = {
      {"two files with one name", {tree.path(L"one/readme.txt"), tree.path(L"two/readme.txt")},
       StatusCode::invalid_argument, L"Two sources map to the same archive path: readme.txt"},
      {"merged folders sharing an item", {tree.path(L"x/docs"), tree.path(L"y/docs")}, StatusCode::invalid_argument,
       L"Two sources map to the same archive path: docs/a.txt"},
      {"a file, then a folder of its name", {tree.path(L"one/readme.txt"), tree.path(L"z/readme.txt")},
       StatusCode::invalid_argument, L"Two sources map to the same archive path: readme.txt"},
      {"a folder, then a file of its name", {tree.path(L"z/readme.txt"), tree.path(L"one/readme.txt")},
       StatusCode::invalid_argument, L"Two sources map to the same archive path: readme.txt"},
      {"file-system root", {fileSystemRoot}, StatusCode::invalid_argument,
       L"Cannot derive an archive name from source: " + fileSystemRoot},
      {"missing source", {tree.path(L"one/readme.txt"), tree.path(L"nothing")}, StatusCode::not_found,
       L"Cannot stat '"},
      {"empty source", {L""}, StatusCode::invalid_argument, L"Empty path"},
  };
  // A single source that fails, such as "nothing" after a good file, fails the whole collection.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = collectOutsideOutput(c.sources);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, c.code);
    // rfind(prefix, 0) returns 0 only when the message starts with the prefix, e.g. "Cannot stat
    // '" followed by the path.
    if (c.message.back() == L'\'') {
      EXPECT_EQ(result.failure().message.rfind(c.message, 0), 0u) << printable(result.failure().message);
    } else {
      EXPECT_EQ(result.failure().message, c.message);
    }
  }
}

// Case clashes depend on the platform constant, not on the scratch file system.
TEST(SourceCollectionTest, NamesDifferingInCaseOnlyClashWhereTheFileSystemIgnoresCase) {
  ScratchTree tree;
  tree.writeText(L"one/readme.txt", "1");
  tree.writeText(L"two/README.TXT", "2");
  tree.writeText(L"x/docs/a.txt", "a");
  tree.writeText(L"y/Docs/A.txt", "a");
  tree.writeText(L"y/Docs/b.txt", "b");

  struct Case {
    const char* name;
    std::vector<std::wstring> sources;
    std::wstring windowsClash;
    std::vector<std::wstring> posixArchived;
  };
  const Case cases[] = {
      {"two files",
       {tree.path(L"one/readme.txt"), tree.path(L"two/README.TXT")},
       L"README.TXT",
       {L"README.TXT", L"readme.txt"}},
      {"merged folders sharing an item",
       {tree.path(L"x/docs"), tree.path(L"y/Docs")},
       L"Docs/A.txt",
       {L"Docs", L"Docs/A.txt", L"Docs/b.txt", L"docs", L"docs/a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = collectOutsideOutput(c.sources);
    // When case is ignored, the message names the later source's spelling: "README.TXT" from the
    // second file, "Docs/A.txt" from the second folder.
    if (kPathsIgnoreCase) {
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.failure().code, StatusCode::invalid_argument);
      EXPECT_EQ(result.failure().message, L"Two sources map to the same archive path: " + c.windowsClash);
      continue;
    }
    // Where case matters, every name is kept. Uppercase sorts first because 'D' (0x44) and 'R'
    // (0x52) are below 'd' (0x64) and 'r' (0x72).
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    std::vector<std::wstring> archived;
    for (const SourceEntry& entry : result.value()) archived.push_back(entry.archivePath);
    EXPECT_EQ(archived, c.posixArchived);
  }
}

TEST(SourceCollectionTest, LinksInsideFoldersAreSkippedButASelectedLinkIsKept) {
  // std::filesystem symlinks with '/' paths are used, so other platforms skip this test.
  if (!kPosix) GTEST_SKIP() << "links are made with the POSIX file system here";
  ScratchTree tree;
  tree.writeText(L"outside/secret.txt", "s");
  tree.writeText(L"src/real.txt", "r");
  std::filesystem::create_directory_symlink(printable(tree.path(L"outside")), printable(tree.path(L"src/dirlink")));
  std::filesystem::create_symlink(printable(tree.path(L"src/real.txt")), printable(tree.path(L"src/filelink")));
  auto folder = collectOutsideOutput({tree.path(L"src")});
  ASSERT_TRUE(folder.hasValue());
  // Both dirlink and filelink sit inside the selected folder, so neither is listed. Only the
  // folder and its regular file remain.
  EXPECT_EQ(archivePaths(folder.value()), (std::vector<std::wstring>{L"src", L"src/real.txt"}));

  auto direct = collectOutsideOutput({tree.path(L"src/filelink")});
  ASSERT_TRUE(direct.hasValue()) << printable(direct.failure().message);
  EXPECT_EQ(archivePaths(direct.value()), (std::vector<std::wstring>{L"filelink"}));
  // The size comes from real.txt, which holds the single byte "r".
  EXPECT_EQ(direct.value()[0].size, 1u);  // the size of what the link leads to, not of the link

  // The target "nowhere" is never created, so the link leads nowhere.
  std::filesystem::create_symlink(printable(tree.path(L"nowhere")), printable(tree.path(L"dangling")));
  auto dangling = collectOutsideOutput({tree.path(L"dangling")});
  ASSERT_TRUE(dangling.failed());
  // A selected link whose target is missing fails as not_found, like a missing source.
  EXPECT_EQ(dangling.failure().code, StatusCode::not_found);
}

}  // namespace
}  // namespace tolzeb
