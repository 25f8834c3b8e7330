/*
 * Checks compareArchive, which sets an archive against a folder and reports each difference as a
 * row with counts. The fixture writes a small "photos" tree with pinned file times and archives
 * it; changeFolder then edits the tree so that each kind of difference appears once. rowsOf turns
 * the result's rows into Row values with printable paths, so whole row lists can be compared with
 * EXPECT_EQ, and PrintTo lets gtest print them on failure. Each test calls archive() before
 * changing anything, because the archive holds the tree as it stood at that call.
 */
#include "engine/tools/compare.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/create/create_archive.h"
#include "engine/extract/extract_archive.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"
#include "support/zeb_manifest_edit.h"

namespace tolzeb {
namespace {

using testing::passwordOf;
using testing::printable;
using testing::randomBytes;
using testing::replaceInPlace;
using testing::resealZebManifest;
using testing::ScratchTree;
using testing::zebManifestSpan;

constexpr uint64_t kSomeTime = 133000000000000000;  // 2022, whole seconds

// One reported difference in comparable form. As the cases use it, kind is 0 for only in the
// archive, 1 for only in the folder, 2 for size, 3 for content and 4 for time. archiveValue and
// folderValue hold the sizes, with 0 on the side where the entry is absent.
struct Row {
  std::string path;
  int kind;
  uint64_t archiveValue;
  uint64_t folderValue;
  bool operator==(const Row&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a Row when a
// comparison of row lists fails.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.path << " kind " << row.kind << " " << row.archiveValue << "/" << row.folderValue;
}

std::vector<Row> rowsOf(const CompareResult& result) {
  std::vector<Row> rows;
  for (const CompareRow& row : result.rows) {
    rows.push_back({printable(row.path), row.kind, row.archiveValue, row.folderValue});
  }
  return rows;
}

// Archives folder "photos" (times pinned, so the archive holds exact ones), then changes the folder.
class CompareArchiveTest : public ::testing::Test {
 protected:
  // Six files, one of them empty, and an empty directory. Each seed differs, so no two contents
  // match by chance. The directory never appears in any row or count, so the totals below count
  // the six files only.
  void SetUp() override {
    write(L"photos/same", randomBytes(5000, 1));
    write(L"photos/sub/content-changed", randomBytes(4000, 2));
    write(L"photos/sub/time-changed", randomBytes(3000, 3));
    write(L"photos/size-changed", randomBytes(2000, 4));
    write(L"photos/gone", randomBytes(100, 5));
    write(L"photos/empty", {});
    tree_.makeDirectory(L"photos/empty-dir-in-archive");
  }

  // Pins the modification time after writing, so the archive and the folder hold the same
  // whole-second time. An ASSERT failure here only returns from this helper, but gtest still marks
  // the test failed.
  void write(const std::wstring& relative, const std::vector<uint8_t>& bytes, uint64_t time = kSomeTime) {
    tree_.writeFile(relative, bytes);
    ASSERT_TRUE(setFileTimes(tree_.path(relative), time).ok());
  }

  // Uses the smallest chunk size and key-derivation count the engine accepts. It returns the
  // archive path even when creation failed, after EXPECT has recorded the failure.
  std::wstring archive(const char* password = nullptr) {
    CompressionOptions options;
    options.chunkSize = kMinChunkSize;
    options.kdfIterations = kMinKdfIterations;
    if (password) options.password = passwordOf(password);
    auto created = createArchive({tree_.path(L"photos")}, tree_.path(L"p.zeb"), options, {});
    EXPECT_TRUE(created.hasValue()) << printable(created.failure().message);
    return tree_.path(L"p.zeb");
  }

  // Each change targets one comparison rule. content-changed keeps its 4000 bytes and its time but
  // gets other bytes (seed 20). time-changed keeps its bytes (seed 3) but moves one unit later.
  // size-changed gains one byte, gone is deleted, and two files appear, one of them empty.
  void changeFolder() {
    write(L"photos/sub/content-changed", randomBytes(4000, 20));  // same size, same time
    write(L"photos/sub/time-changed", randomBytes(3000, 3), kSomeTime + 1);
    write(L"photos/size-changed", randomBytes(2001, 4));
    ASSERT_TRUE(deleteFile(tree_.path(L"photos/gone")).ok());
    write(L"photos/added", randomBytes(10, 6));
    write(L"photos/sub/z-added", {});
    // Removing one empty directory and adding another produces no row in either mode, which shows
    // that directories on their own are not compared.
    ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(tree_.path(L"photos/empty-dir-in-archive"))));
    tree_.makeDirectory(L"photos/empty-dir-in-folder");
  }

  ScratchTree tree_;
};

TEST_F(CompareArchiveTest, ShallowAndDeepComparisonsOfAChangedFolder) {
  const std::wstring zeb = archive();
  changeFolder();
  struct Case {
    bool deep;
    uint64_t identical;
    std::vector<Row> rows;
  };
  // Traced over the six archived files. Shallow mode finds same, content-changed and empty
  // identical (3), and size-changed and time-changed different (2). Deep mode swaps the last two
  // roles: time-changed is identical and content-changed is different. Both modes report gone as
  // only in the archive, and added and z-added as only in the folder. Rows come sorted by path.
  const Case cases[] = {
      // The shallow mode trusts equal size and time, so the changed content goes unnoticed.
      {false,
       3,
       {{"photos/added", 1, 0, 10},
        {"photos/gone", 0, 100, 0},
        {"photos/size-changed", 2, 2000, 2001},
        {"photos/sub/time-changed", 4, 3000, 3000},
        {"photos/sub/z-added", 1, 0, 0}}},
      // The deep mode reads contents, so a new time alone is no difference.
      {true,
       3,
       {{"photos/added", 1, 0, 10},
        {"photos/gone", 0, 100, 0},
        {"photos/size-changed", 2, 2000, 2001},
        {"photos/sub/content-changed", 3, 4000, 4000},
        {"photos/sub/z-added", 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deep ? "deep" : "shallow");
    // A trailing separator on the folder names the same prefix.
    auto result = compareArchive(zeb, tree_.path(L"photos") + kPathSeparator, {}, c.deep, {});
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    // hashed tells whether contents were read, so it follows the deep flag.
    EXPECT_EQ(result->hashed, c.deep);
    EXPECT_EQ(result->identical, c.identical);
    EXPECT_EQ(result->different, 2u);
    EXPECT_EQ(result->onlyInArchive, 1u);
    EXPECT_EQ(result->onlyInFolder, 2u);
    EXPECT_EQ(rowsOf(*result), c.rows);
  }
}

TEST_F(CompareArchiveTest, NamesDifferingInCaseOnlyMatchWhereTheFileSystemIgnoresCase) {
  // Renaming "same" to "Same" splits the outcome on kPathsIgnoreCase. Where case is ignored, all
  // six files still match and no row appears. Otherwise the entry counts once on each side,
  // leaving five identical, and "photos/Same" sorts before "photos/same" because uppercase letters
  // come first in byte order.
  const std::wstring zeb = archive();
  ASSERT_TRUE(renameReplace(tree_.path(L"photos/same"), tree_.path(L"photos/Same")).ok());
  // The folder typed in another case than at creation, where that names the same folder.
  const std::wstring folder = tree_.path(kPathsIgnoreCase ? L"PHOTOS" : L"photos");
  auto result = compareArchive(zeb, folder, {}, false, {});
  ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
  if (kPathsIgnoreCase) {
    EXPECT_EQ(result->identical, 6u);
    EXPECT_TRUE(result->rows.empty());
  } else {
    EXPECT_EQ(result->identical, 5u);
    EXPECT_EQ(rowsOf(*result), (std::vector<Row>{{"photos/Same", 1, 0, 5000}, {"photos/same", 0, 5000, 0}}));
  }
}

TEST_F(CompareArchiveTest, AnUnchangedFolderIsIdenticalInBothModesEvenWhenEncrypted) {
  const std::wstring zeb = archive("pw");
  // With the right password both modes read the encrypted archive and find all six files
  // identical, with no row and no count of any difference.
  for (bool deep : {false, true}) {
    auto result = compareArchive(zeb, tree_.path(L"photos"), passwordOf("pw"), deep, {});
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    EXPECT_EQ(result->identical, 6u);
    EXPECT_TRUE(result->rows.empty());
    EXPECT_EQ(result->different + result->onlyInArchive + result->onlyInFolder, 0u);
  }
  // A wrong password is refused as authentication_failed rather than being reported as
  // differences.
  auto wrong = compareArchive(zeb, tree_.path(L"photos"), passwordOf("nope"), false, {});
  ASSERT_TRUE(wrong.failed());
  EXPECT_EQ(wrong.failure().code, StatusCode::authentication_failed);
}

// Names Windows cannot hold, and names it takes for another entry's ("SAME" beside "same"), are
// extracted under stand-ins: the folder that extraction wrote is compared with the archive through
// the same names, and a row names its entry as stored.
TEST_F(CompareArchiveTest, EntriesExtractedUnderStandInsAreComparedWithTheirFiles) {
  // Each name ends in '#' and has the same length as the name it is patched into below, so the
  // manifest bytes can be replaced in place without shifting anything.
  write(L"photos/aux#c", randomBytes(700, 7));
  write(L"photos/sub/bell#", randomBytes(800, 8));
  write(L"photos/SAM#", randomBytes(900, 9));
  const std::wstring zeb = archive();
  Bytes bytes = tree_.read(L"p.zeb");
  const auto [manifestStart, manifestEnd] = zebManifestSpan(bytes);
  // The patches produce "aux.", a name holding the control character 7, and "SAME", which differs
  // from "same" only in case. resealZebManifest is called after the edits so the patched archive
  // can still be read.
  replaceInPlace(bytes, manifestStart, manifestEnd, {'a', 'u', 'x', '#'}, {'a', 'u', 'x', '.'});
  replaceInPlace(bytes, manifestStart, manifestEnd, {'b', 'e', 'l', 'l', '#'}, {'b', 'e', 'l', 'l', 7});
  replaceInPlace(bytes, manifestStart, manifestEnd, {'S', 'A', 'M', '#'}, {'S', 'A', 'M', 'E'});
  resealZebManifest(bytes);
  tree_.writeFile(L"p.zeb", bytes);
  // Extraction renames exactly these three entries. The archive here holds the six SetUp files
  // plus the three new ones, nine files in all, and no changeFolder has run.
  const Result<ArchiveStats> extracted = extractArchive(zeb, tree_.path(L"out"), {}, ExtractOptions{}, {});
  ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
  ASSERT_EQ(extracted->renamed.size(), 3u);
  // Two extracted files are then changed. size-changed gains a byte, and "bell_", the file the
  // control-character name was written to, gains one too. The row names that entry as stored,
  // "bell\a", and the other seven files compare identical in both modes.
  write(L"out/photos/size-changed", randomBytes(2001, 4));
  write(L"out/photos/sub/bell_", randomBytes(801, 8));

  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "deep" : "shallow");
    auto result = compareArchive(zeb, tree_.path(L"out/photos"), {}, deep, {});
    ASSERT_TRUE(result.hasValue()) << printable(result.failure().message);
    EXPECT_EQ(result->identical, 7u);
    EXPECT_EQ(rowsOf(*result),
              (std::vector<Row>{{"photos/size-changed", 2, 2000, 2001}, {"photos/sub/bell\a", 2, 800, 801}}));
  }
}

TEST_F(CompareArchiveTest, DeepProgressHashesBytesFirstThenCountsComparedFiles) {
  const std::wstring zeb = archive();
  changeFolder();
  std::vector<Progress> reports;
  // Deep mode first hashes the archive's bytes, reporting with itemsTotal 0 until bytesDone
  // reaches bytesTotal. It then sends one report per compared file, and every report carries the
  // Verifying phase.
  auto result = compareArchive(zeb, tree_.path(L"photos"), {}, true, [&](const Progress& p) {
    reports.push_back(p);
    return true;
  });
  ASSERT_TRUE(result.hasValue());
  ASSERT_FALSE(reports.empty());
  // firstItems counts the leading hashing reports. The last of them must show that hashing
  // finished before any item was counted.
  size_t firstItems = 0;
  while (firstItems < reports.size() && reports[firstItems].itemsTotal == 0) ++firstItems;
  ASSERT_GT(firstItems, 0u);
  EXPECT_EQ(reports[firstItems - 1].bytesDone, reports[firstItems - 1].bytesTotal);
  // Five folder files have an archive counterpart; the two added ones report nothing.
  EXPECT_EQ(reports.size() - firstItems, 5u);
  EXPECT_EQ(reports.back().itemsDone, 5u);
  for (const Progress& p : reports) EXPECT_EQ(p.phase, Progress::Phase::Verifying);
}

TEST_F(CompareArchiveTest, FailuresAndCancellation) {
  const std::wstring zeb = archive();
  // A path to a file instead of a folder fails with invalid_argument, and the message names that
  // path.
  auto notFolder = compareArchive(zeb, tree_.path(L"photos/same"), {}, false, {});
  ASSERT_TRUE(notFolder.failed());
  EXPECT_EQ(notFolder.failure().code, StatusCode::invalid_argument);
  EXPECT_EQ(printable(notFolder.failure().message), "Not a folder: " + printable(tree_.path(L"photos/same")));

  struct Case {
    bool deep;
    const char* message;
  };
  // A callback that always returns false stops at the first report, and the message shows the step
  // that was running. Shallow mode stops while comparing; deep mode stops while hashing, the step
  // it runs first.
  for (const Case& c : {Case{false, "Comparison canceled"}, Case{true, "Hashing canceled"}}) {
    auto canceled = compareArchive(zeb, tree_.path(L"photos"), {}, c.deep, [](const Progress&) { return false; });
    ASSERT_TRUE(canceled.failed());
    EXPECT_EQ(canceled.failure().code, StatusCode::canceled);
    EXPECT_EQ(printable(canceled.failure().message), c.message);
  }
}

}  // namespace
}  // namespace tolzeb
