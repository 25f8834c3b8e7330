/*
 * Tests scanSources, which turns source paths into a list of entries sorted by archive path, each
 * with its source path, size, modification time and attributes. The scan helper runs it and
 * returns the entries as a vector, or the failure, so tests compare archive paths and messages.
 * The cases cover UTF-16 code-unit order, names refused as archive paths, names differing only in
 * case, merging of overlapping sources, the include filter, links, pipes and devices, and progress
 * reports with cancellation. Cases that need names, links or pipes only a POSIX file system allows
 * are skipped elsewhere.
 */
#include "engine/create/source_scan.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/scratch_tree.h"
#include "support/source_entries.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// A '/' separator is taken to mean a POSIX file system, where case-distinct names, links, pipes
// and names Windows refuses can be created.
const bool kPosix = kPathSeparator == L'/';

// Non-ASCII names: a Latin letter, CJK, a fullwidth letter (U+FF21) and a supplementary-plane
// character (U+1F600, a surrogate pair). In UTF-16 order the pair (D83D) sorts before U+FF21.
const std::wstring kAccented = L"caf\u00E9.txt";
const std::wstring kCjk = L"\u65E5\u672C";
const std::wstring kFullwidth = L"\uFF21.txt";
// Spelled as the surrogate pair D83D DE00 in two wide units, so it sorts by D83D.
const std::wstring kSmiley = L"\xD83D\xDE00.txt";

std::vector<std::wstring> archivePaths(const std::vector<SourceEntry>& entries) {
  std::vector<std::wstring> paths;
  for (const auto& entry : entries) paths.push_back(entry.archivePath);
  return paths;
}

// A failed scan returns its failure through TOLZEB_ASSIGN_OR_RETURN. A non-null include limits
// which files are kept.
Result<std::vector<SourceEntry>> scan(const std::vector<std::wstring>& sources,
                                      const std::set<std::wstring>* include = nullptr,
                                      const ProgressCallback& progress = {}) {
  TOLZEB_ASSIGN_OR_RETURN(const SourceList list, scanSources(sources, L"", progress, Stopwatch(), include));
  return testing::sourceEntries(list);
}

TEST(SourceScanTest, TreeBecomesSortedEntriesWithArchivePaths) {
  ScratchTree tree;
  tree.writeText(L"in/B/x", "x");
  tree.writeText(L"in/B/deep/er/leaf.bin", "leaf!");
  tree.makeDirectory(L"in/B/empty");
  tree.writeText(L"in/B/zero", "");
  tree.writeText(L"in/B/" + kCjk + L"/" + kAccented, "caf");
  tree.writeText(L"in/B/" + kFullwidth, "A");
  tree.writeText(L"in/B/" + kSmiley, "smile");
  tree.writeText(L"in/a.txt", "lower");
  tree.makeDirectory(L"in/b0");
  // Where names differ in case only on a file system that tells them apart.
  if (kPosix) tree.writeText(L"in/A.txt", "upper");

  // Sources in an order unlike the result's, one folder with trailing separators.
  const std::wstring separators(2, kPathSeparator);
  // The trailing separators on B must not reach its archive path, which is plain "B".
  std::vector<std::wstring> sources = {tree.path(L"in/b0"), tree.path(L"in/a.txt"), tree.path(L"in/B") + separators};
  if (kPosix) sources.push_back(tree.path(L"in/A.txt"));
  auto result = scan(sources);
  ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);

  struct Expected {
    std::wstring archivePath;
    std::wstring source;  // below the scratch root
    bool isDirectory;
    uint64_t size;
  };
  // Code-unit order: "B" (0x42) precedes "a" (0x61). Inside B the ASCII names come first, then the
  // CJK folder (65E5), the smiley (D83D) and the fullwidth letter (FF21). Folders have size 0.
  std::vector<Expected> expected = {
      {L"B", L"in/B", true, 0},
      {L"B/deep", L"in/B/deep", true, 0},
      {L"B/deep/er", L"in/B/deep/er", true, 0},
      {L"B/deep/er/leaf.bin", L"in/B/deep/er/leaf.bin", false, 5},
      {L"B/empty", L"in/B/empty", true, 0},
      {L"B/x", L"in/B/x", false, 1},
      {L"B/zero", L"in/B/zero", false, 0},
      {L"B/" + kCjk, L"in/B/" + kCjk, true, 0},
      {L"B/" + kCjk + L"/" + kAccented, L"in/B/" + kCjk + L"/" + kAccented, false, 3},
      {L"B/" + kSmiley, L"in/B/" + kSmiley, false, 5},
      {L"B/" + kFullwidth, L"in/B/" + kFullwidth, false, 1},
      {L"a.txt", L"in/a.txt", false, 5},
      {L"b0", L"in/b0", true, 0},
  };
  // "A.txt" (0x41) sorts before "B" and heads the list.
  if (kPosix) expected.insert(expected.begin(), {L"A.txt", L"in/A.txt", false, 5});
  const auto& entries = result.value();
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(printable(expected[i].archivePath));
    EXPECT_EQ(entries[i].archivePath, expected[i].archivePath);
    EXPECT_EQ(entries[i].sourcePath, tree.path(expected[i].source));
    EXPECT_EQ(entries[i].isDirectory, expected[i].isDirectory);
    EXPECT_EQ(entries[i].size, expected[i].size);
    // Every entry, folders included, has a nonzero modification time, and only folders carry the
    // directory attribute bit.
    EXPECT_NE(entries[i].modified, 0u);
    EXPECT_EQ(entries[i].attributes & kAttributeDirectory, expected[i].isDirectory ? kAttributeDirectory : 0u);
  }
}

TEST(SourceScanTest, RefusesWhatCannotBecomeAnArchivePath) {
  ScratchTree tree;
  tree.writeText(L"one/same.txt", "1");
  tree.writeText(L"two/same.txt", "2");
  tree.writeText(L"x/Photos/a.jpg", "a");
  tree.writeText(L"y/Photos/a.jpg", "a");
  // These names can be created only where the file system allows them, and each is refused as an
  // archive path once found below a folder source.
  if (kPosix) {
    tree.writeText(L"dev/aux.c", "reserved on Windows");
    tree.writeText(L"slash/a\\b", "a backslash inside a name");
    tree.writeText(L"colon/sub/a:b", "a stream marker on Windows");
    tree.writeText(L"dot/sub/name.", "a name Windows cuts short");
  }
  std::wstring fileSystemRoot = tree.root();
  // Keeps "/" on POSIX, or a three-character drive root on Windows, leaving no name to archive
  // under.
  fileSystemRoot.resize(kPosix ? 1 : 3);

  struct Case {
    const char* name;
    std::vector<std::wstring> sources;
    StatusCode code;
    std::wstring message;  // exact, or a prefix when it ends in "'"
    bool posixOnly;
  };
  // Files given directly map to their bare names, so two "same.txt" files clash. Folders of one
  // name merge and clash only on an item both hold.
  const Case cases[] = {
      {"empty source", {L""}, StatusCode::invalid_argument, L"Empty path", false},
      {"missing source", {tree.path(L"nothing")}, StatusCode::not_found, L"Cannot stat '", false},
      {"file-system root", {fileSystemRoot}, StatusCode::invalid_argument,
       L"Cannot derive an archive name from source: " + fileSystemRoot, false},
      {"two files with one name", {tree.path(L"one/same.txt"), tree.path(L"two/same.txt")},
       StatusCode::invalid_argument, L"Two sources map to the same archive path: same.txt", false},
      {"two folders sharing an item", {tree.path(L"x/Photos"), tree.path(L"y/Photos")},
       StatusCode::invalid_argument, L"Two sources map to the same archive path: Photos/a.jpg", false},
      {"reserved device name", {tree.path(L"dev")}, StatusCode::path_unsafe,
       L"Archive entry path uses a reserved device name: dev/aux.c", true},
      {"backslash inside a name", {tree.path(L"slash")}, StatusCode::path_unsafe,
       L"Archive entry path contains a backslash; stored paths use '/': slash/a\\b", true},
      {"colon inside a name below a folder", {tree.path(L"colon")}, StatusCode::path_unsafe,
       L"Archive entry path contains ':' (alternate data stream): colon/sub/a:b", true},
      {"name ending in a dot below a folder", {tree.path(L"dot")}, StatusCode::path_unsafe,
       L"Archive entry path segment ends with a dot or space: dot/sub/name.", true},
  };
  for (const Case& c : cases) {
    if (c.posixOnly && !kPosix) continue;
    SCOPED_TRACE(c.name);
    auto result = scan(c.sources);
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().code, c.code);
    // Such a message is checked as a prefix because the rest varies with the path and the error.
    if (c.message.back() == L'\'') {
      EXPECT_EQ(result.failure().message.rfind(c.message, 0), 0u) << printable(result.failure().message);
    } else {
      EXPECT_EQ(result.failure().message, c.message);
    }
  }
}

TEST(SourceScanTest, NamesDifferingInCaseOnlyAreOneNameWhereTheFileSystemIgnoresCase) {
  ScratchTree tree;
  tree.writeText(L"one/Report.txt", "1");
  tree.writeText(L"two/REPORT.TXT", "2");
  tree.writeText(L"three/\u00C4rger.txt", "3");
  tree.writeText(L"four/\u00E4rger.txt", "4");
  tree.writeText(L"x/Photos/2023.jpg", "a");
  tree.writeText(L"y/PHOTOS/2024.jpg", "b");
  tree.writeText(L"z/photos/2023.JPG", "c");
  tree.writeText(L"five/\u03C3.txt", "5");
  tree.writeText(L"six/\u03C2.txt", "6");
  tree.writeText(L"seven/\u0131.txt", "7");
  tree.writeText(L"eight/I.txt", "8");

  struct Case {
    const char* name;
    std::vector<std::wstring> sources;
    std::wstring windowsClash;                  // the refused archive path where case is ignored
    std::vector<std::wstring> windowsArchived;  // otherwise what Windows archives
    std::vector<std::wstring> posixArchived;
  };
  const Case cases[] = {
      {"files",
       {tree.path(L"one/Report.txt"), tree.path(L"two/REPORT.TXT")},
       L"REPORT.TXT",
       {},
       {L"REPORT.TXT", L"Report.txt"}},
      {"non-ASCII files",
       {tree.path(L"three/\u00C4rger.txt"), tree.path(L"four/\u00E4rger.txt")},
       L"\u00E4rger.txt",
       {},
       {L"\u00C4rger.txt", L"\u00E4rger.txt"}},
      {"folders merge",
       {tree.path(L"x/Photos"), tree.path(L"y/PHOTOS")},
       L"",
       {L"PHOTOS/2024.jpg", L"Photos", L"Photos/2023.jpg"},
       {L"PHOTOS", L"PHOTOS/2024.jpg", L"Photos", L"Photos/2023.jpg"}},
      {"merged folders sharing an item",
       {tree.path(L"x/Photos"), tree.path(L"z/photos")},
       L"photos/2023.JPG",
       {},
       {L"Photos", L"Photos/2023.jpg", L"photos", L"photos/2023.JPG"}},
      // Letters whose capitals belong to other letters are names of their own, as to extraction.
      {"sigma and final sigma",
       {tree.path(L"five/\u03C3.txt"), tree.path(L"six/\u03C2.txt")},
       L"",
       {L"\u03C2.txt", L"\u03C3.txt"},
       {L"\u03C2.txt", L"\u03C3.txt"}},
      {"dotless i and I",
       {tree.path(L"seven/\u0131.txt"), tree.path(L"eight/I.txt")},
       L"",
       {L"I.txt", L"\u0131.txt"},
       {L"I.txt", L"\u0131.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = scan(c.sources);
    // Where case is ignored, the refused path is the second source's spelling, as REPORT.TXT and
    // photos/2023.JPG show.
    if (kPathsIgnoreCase && !c.windowsClash.empty()) {
      ASSERT_TRUE(result.failed());
      EXPECT_EQ(result.failure().code, StatusCode::invalid_argument);
      EXPECT_EQ(result.failure().message, L"Two sources map to the same archive path: " + c.windowsClash);
      continue;
    }
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    // Where case is ignored and nothing clashes, merged folders give one folder entry spelled as
    // in the first source, while items keep the spelling of the folder they came through. In
    // code-unit order "PHOTOS/2024.jpg" then precedes "Photos".
    EXPECT_EQ(archivePaths(result.value()), kPathsIgnoreCase ? c.windowsArchived : c.posixArchived);
  }
}

TEST(SourceScanTest, OverlappingSourcesMergeOrRepeatAsTheirPathsSay) {
  ScratchTree tree;
  tree.writeText(L"x/Photos/2023.jpg", "a");
  tree.writeText(L"y/Photos/2024.jpg", "b");
  tree.writeText(L"Folder/a.txt", "c");

  // Two folders named Photos become one folder entry holding both files.
  auto merged = scan({tree.path(L"x/Photos"), tree.path(L"y/Photos")});
  ASSERT_TRUE(merged.hasValue());
  EXPECT_EQ(archivePaths(merged.value()),
            (std::vector<std::wstring>{L"Photos", L"Photos/2023.jpg", L"Photos/2024.jpg"}));

  // The same file given directly and inside its folder is archived under both paths.
  auto twice = scan({tree.path(L"Folder/a.txt"), tree.path(L"Folder")});
  ASSERT_TRUE(twice.hasValue());
  EXPECT_EQ(archivePaths(twice.value()), (std::vector<std::wstring>{L"Folder", L"Folder/a.txt", L"a.txt"}));
  // "Folder/a.txt" and "a.txt" read the same source file.
  EXPECT_EQ(twice.value()[1].sourcePath, twice.value()[2].sourcePath);

  // A file and a folder of one name do not merge, whichever comes first: the archive would hold
  // a file "Photos" with entries below it, which no extraction can place.
  tree.writeText(L"z/Photos", "a file");
  for (const auto& sources : {std::vector<std::wstring>{tree.path(L"z/Photos"), tree.path(L"x/Photos")},
                              std::vector<std::wstring>{tree.path(L"x/Photos"), tree.path(L"z/Photos")}}) {
    auto clash = scan(sources);
    ASSERT_TRUE(clash.failed());
    EXPECT_EQ(clash.failure().code, StatusCode::invalid_argument);
    EXPECT_EQ(clash.failure().message, L"Two sources map to the same archive path: Photos");
  }
}

TEST(SourceScanTest, IncludeSetFiltersFilesOnly) {
  ScratchTree tree;
  tree.writeText(L"Docs/keep.txt", "k");
  tree.writeText(L"Docs/drop.txt", "d");
  tree.writeText(L"Docs/sub/keep2.txt", "k");
  tree.makeDirectory(L"Docs/empty");
  // The include set names archive paths. Folders pass regardless, so "Docs/empty" and "Docs/sub"
  // stay, and a listed path that does not exist causes no failure.
  const std::set<std::wstring> include = {L"Docs/keep.txt", L"Docs/sub/keep2.txt", L"Docs/not-there.txt"};
  auto result = scan({tree.path(L"Docs")}, &include);
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(archivePaths(result.value()),
            (std::vector<std::wstring>{L"Docs", L"Docs/empty", L"Docs/keep.txt", L"Docs/sub", L"Docs/sub/keep2.txt"}));
}

TEST(SourceScanTest, LinksAreNeitherArchivedNorFollowed) {
  if (!kPosix) GTEST_SKIP() << "links are made with the POSIX file system here";
  ScratchTree tree;
  tree.writeText(L"outside/secret.txt", "s");
  tree.writeText(L"src/real.txt", "r");
  // dirlink leads outside src, so following it would bring outside/secret.txt into the result.
  std::filesystem::create_directory_symlink(printable(tree.path(L"outside")), printable(tree.path(L"src/dirlink")));
  std::filesystem::create_symlink(printable(tree.path(L"src/real.txt")), printable(tree.path(L"src/filelink")));
  auto result = scan({tree.path(L"src")});
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(archivePaths(result.value()), (std::vector<std::wstring>{L"src", L"src/real.txt"}));
}

// A pipe, socket or device has no bytes to keep. Named as a source, or led to by a link named so,
// it fails the run as a source that cannot be read, by its name, instead of standing in the archive
// as an empty file; below a folder source it is skipped, as links are.
TEST(SourceScanTest, APipeOrDeviceNamedAsASourceIsRefusedByName) {
  if (!kPosix) GTEST_SKIP() << "pipes and devices are made with the POSIX file system here";
#ifndef _WIN32
  ScratchTree tree;
  tree.writeText(L"src/real.txt", "r");
  // mkfifo makes a named pipe, and pipelink is a link to it from outside src.
  ASSERT_EQ(::mkfifo(printable(tree.path(L"src/pipe")).c_str(), 0600), 0);
  std::filesystem::create_symlink(printable(tree.path(L"src/pipe")), printable(tree.path(L"pipelink")));

  auto folder = scan({tree.path(L"src")});
  ASSERT_TRUE(folder.hasValue()) << printable(folder.failure().message);
  EXPECT_EQ(archivePaths(folder.value()), (std::vector<std::wstring>{L"src", L"src/real.txt"}));

  // /dev/null is a device. Each is named next to a readable file, and the failure must quote the
  // name as given, for the link its own path, in both the message and facts.path.
  for (const std::wstring& named : {tree.path(L"src/pipe"), tree.path(L"pipelink"), std::wstring(L"/dev/null")}) {
    SCOPED_TRACE(printable(named));
    auto result = scan({tree.path(L"src/real.txt"), named});
    ASSERT_TRUE(result.failed()) << archivePaths(result.value()).size() << " entries";
    EXPECT_EQ(result.failure().code, StatusCode::io_failure);
    EXPECT_NE(result.failure().message.find(L"'" + named + L"'"), std::wstring::npos)
        << printable(result.failure().message);
    EXPECT_EQ(result.failure().facts.path, named);
  }
#endif
}

// A folder whose first listing call returns nothing until the whole folder is read (a million
// items, a slow share) must not keep the run silent: each folder source is reported before it is
// read. A file made while that report is handled is found by the listing that follows it.
TEST(SourceScanTest, EachFolderSourceIsReportedBeforeItIsRead) {
  ScratchTree tree;
  tree.writeText(L"A/old", "1");
  tree.writeText(L"B/old", "2");
  std::vector<std::wstring> reported;
  // The callback writes a new file into each folder as that folder is reported. Finding that file
  // in the result shows the listing starts only after the report returns.
  auto result = scan({tree.path(L"A"), tree.path(L"B")}, nullptr, [&](const Progress& p) {
    reported.push_back(p.currentItem);
    for (const wchar_t* folder : {L"A", L"B"}) {
      if (p.currentItem == tree.path(folder)) tree.writeText(std::wstring(folder) + L"/made-while-reported", "n");
    }
    return true;
  });
  ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
  EXPECT_EQ(archivePaths(result.value()), (std::vector<std::wstring>{L"A", L"A/made-while-reported", L"A/old", L"B",
                                                                     L"B/made-while-reported", L"B/old"}));
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), tree.path(L"A"));

  // Canceled there, the scan ends before reading anything.
  int calls = 0;
  // Refusing the first report, which is the folder itself, must end the scan with no further
  // calls.
  auto canceled = scan({tree.path(L"A")}, nullptr, [&](const Progress&) {
    ++calls;
    return false;
  });
  ASSERT_TRUE(canceled.failed());
  EXPECT_EQ(canceled.failure().message, L"Scan canceled");
  EXPECT_EQ(calls, 1);
}

TEST(SourceScanTest, ReportsEachItemAndStopsWhenTold) {
  ScratchTree tree;
  tree.writeText(L"S/a", "1");
  tree.writeText(L"S/b", "2");
  tree.writeText(L"S/c", "3");

  std::vector<Progress> reports;
  auto all = scan({tree.path(L"S")}, nullptr, [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(all.hasValue());
  // The folder as its reading starts, then each item in it; the folder is no item found.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].currentItem, tree.path(L"S"));
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].phase, Progress::Phase::Scanning);
    EXPECT_EQ(reports[i].itemsTotal, i + 1);  // entries so far, the folder's own included
    EXPECT_EQ(reports[i].itemsDone, 0u);
    EXPECT_EQ(reports[i].bytesDone, 0u);
    // Each reported item is the folder or a path inside it.
    EXPECT_EQ(reports[i].currentItem.rfind(tree.path(L"S"), 0), 0u);
  }

  for (int stopAt : {1, 3}) {
    int calls = 0;
    // ++calls < stopAt answers true until the stopAt-th call. So stopAt 1 refuses the folder's own
    // report, and stopAt 3 refuses the second item found in S.
    auto stopped = scan({tree.path(L"S")}, nullptr, [&](const Progress&) { return ++calls < stopAt; });
    ASSERT_TRUE(stopped.failed());
    EXPECT_EQ(stopped.failure().code, StatusCode::canceled);
    EXPECT_EQ(stopped.failure().message, L"Scan canceled");
    EXPECT_EQ(calls, stopAt);
  }
}

}  // namespace
}  // namespace tolzeb
