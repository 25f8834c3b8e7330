// Items count as work: every writer and reader reports as it takes the folders and empty files of
// an archive that holds nothing else, at least once every kItemsBetweenReports of them, so that a
// front end's line moves though no byte does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/create/create_archive.h"
#include "engine/create/progress_report.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

using Create = std::function<Result<ArchiveStats>(const std::wstring& source, const std::wstring& output,
                                                  const ProgressCallback& progress)>;

struct ItemWriter {
  const char* name;
  std::wstring output;
  ArchiveKind kind;
  Create create;
};

const std::vector<ItemWriter> kItemWriters = {
    {"zeb", L"out.zeb", ArchiveKind::zeb,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createArchive({source}, output, CompressionOptions{}, progress);
     }},
    {"zip", L"out.zip", ArchiveKind::zip,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createZip({source}, output, 6, progress);
     }},
    {"7z", L"out.7z", ArchiveKind::sevenZip,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createSevenZip({source}, output, 1, 0, progress);
     }},
    {"tar", L"out.tar", ArchiveKind::tar,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createTar({source}, output, false, 0, progress);
     }},
    {"tar.gz", L"out.tar.gz", ArchiveKind::tarGz,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createTar({source}, output, true, 1, progress);
     }},
};

// The reports of one operation, phase by phase (a scan's excepted, which counts what it finds):
// from each phase's start, items done never move by more than kItemsBetweenReports from one
// report to the next. The most items done that a phase reached.
uint64_t checkItemsMove(const std::vector<Progress>& reports) {
  uint64_t most = 0;
  Progress::Phase phase = Progress::Phase::Scanning;
  uint64_t last = 0;
  for (const Progress& report : reports) {
    if (report.phase == Progress::Phase::Scanning || report.phase == Progress::Phase::Done) continue;
    if (report.phase != phase) {
      phase = report.phase;
      last = 0;
    }
    EXPECT_LE(report.itemsDone, last + kItemsBetweenReports) << "phase " << int(phase);
    EXPECT_LE(report.itemsDone, report.itemsTotal);
    last = report.itemsDone;
    most = std::max(most, last);
  }
  return most;
}

TEST(ItemProgressTest, FoldersAndEmptyFilesMoveEveryWriterAndReader) {
  ScratchTree tree;
  constexpr int kFolders = 40;
  constexpr int kEmptyFiles = 1200;
  for (int i = 0; i < kFolders; ++i) tree.makeDirectory(L"src/folders/f" + std::to_wstring(i));
  for (int i = 0; i < kEmptyFiles; ++i)
    tree.writeText(L"src/d" + std::to_wstring(i % 4) + L"/e" + std::to_wstring(i), "");
  // The source folder, "folders" and the four folders of files besides those two counts.
  constexpr uint64_t kEntries = 1 + 1 + kFolders + 4 + kEmptyFiles;

  for (const ItemWriter& writer : kItemWriters) {
    SCOPED_TRACE(writer.name);
    const std::wstring archive = tree.path(writer.output);
    std::vector<Progress> reports;
    const ProgressCallback record = [&](const Progress& report) {
      reports.push_back(report);
      return true;
    };
    const Result<ArchiveStats> created = writer.create(tree.path(L"src"), archive, record);
    ASSERT_TRUE(created.hasValue()) << printable(created.failure().message);
    ASSERT_EQ(created->entries, kEntries);
    EXPECT_EQ(checkItemsMove(reports), kEntries) << "create";

    reports.clear();
    const Result<ArchiveStats> extracted =
        extractAnyArchive(archive, writer.kind, tree.path(L"x-" + writer.output), {}, ExtractOptions{}, record);
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    EXPECT_EQ(checkItemsMove(reports), kEntries) << "extract";

    reports.clear();
    const Result<ArchiveStats> tested = testAnyArchive(archive, writer.kind, ExtractOptions{}, record);
    ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
    // A .zeb is tested chunk by chunk, and these entries have none.
    const uint64_t tests = checkItemsMove(reports);
    if (writer.kind != ArchiveKind::zeb) {
      EXPECT_EQ(tests, kEntries) << "test";
    }
  }
}

}  // namespace
}  // namespace tolzeb
