// Items count as work: every writer and reader reports as it takes the folders and empty files of
// an archive that holds nothing else, at least once every kItemsBetweenReports of them, so that a
// front end's line moves though no byte does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/velt/test_data.h"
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
    // The scan before them is seen to move too.
    const auto scanning = std::count_if(reports.begin(), reports.end(), [](const Progress& report) {
      return report.phase == Progress::Phase::Scanning;
    });
    EXPECT_GE(uint64_t(scanning), kEntries / kItemsBetweenReports) << "scan";
    if (writer.kind == ArchiveKind::zeb || writer.kind == ArchiveKind::zip || writer.kind == ArchiveKind::sevenZip) {
      // Past the last item, the directory (a .zeb's manifest, a zip's central directory, a 7z's
      // header) is made entry by entry before anything is verified.
      const auto pastLastItem = std::count_if(reports.begin(), reports.end(), [](const Progress& report) {
        return (report.phase == Progress::Phase::Writing || report.phase == Progress::Phase::Encoding) &&
               report.itemsDone == report.itemsTotal;
      });
      EXPECT_GE(uint64_t(pastLastItem), kEntries / kItemsBetweenReports);
    }

    reports.clear();
    const Result<ArchiveStats> extracted =
        extractAnyArchive(archive, writer.kind, tree.path(L"x-" + writer.output), {}, ExtractOptions{}, record);
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    EXPECT_EQ(checkItemsMove(reports), kEntries) << "extract";

    reports.clear();
    const Result<ArchiveStats> tested = testAnyArchive(archive, writer.kind, ExtractOptions{}, record);
    ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
    EXPECT_EQ(checkItemsMove(reports), kEntries) << "test";
  }
}

// Listing and testing count what they do as items: the entries listed, the entries tested. Of an
// archive of only empty files, or of empty files beside files that hold bytes, the last report of
// either stands at every entry done, and on the way items move at least every
// kItemsBetweenReports entries.
TEST(ItemProgressTest, ListAndTestEndOnTheirLastItem) {
  struct Tree {
    const char* name;
    int emptyFiles;
    int fullFiles;
  };
  for (const Tree shape : {Tree{"empty files", 3000, 0}, Tree{"mixed", 1500, 6}}) {
    SCOPED_TRACE(shape.name);
    ScratchTree tree;
    for (int i = 0; i < shape.emptyFiles; ++i)
      tree.writeText(L"src/d" + std::to_wstring(i % 3) + L"/e" + std::to_wstring(i), "");
    for (int i = 0; i < shape.fullFiles; ++i)
      tree.writeFile(L"src/full/f" + std::to_wstring(i), testdata::text(40000 + 1000 * i, 7 + i));

    for (const ItemWriter& writer : kItemWriters) {
      SCOPED_TRACE(writer.name);
      const std::wstring archive = tree.path(writer.output);
      ASSERT_TRUE(writer.create(tree.path(L"src"), archive, {}).hasValue());
      for (const bool listing : {true, false}) {
        SCOPED_TRACE(listing ? "list" : "test");
        std::vector<Progress> reports;
        const ProgressCallback record = [&](const Progress& report) {
          reports.push_back(report);
          return true;
        };
        uint64_t count = 0;
        if (listing) {
          const Result<ArchiveListing> listed = listAnyArchive(archive, writer.kind, Password{}, record);
          ASSERT_TRUE(listed.hasValue()) << printable(listed.failure().message);
          count = listed->entries.size();
        } else {
          const Result<ArchiveStats> tested = testAnyArchive(archive, writer.kind, ExtractOptions{}, record);
          ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
          count = tested->entries;
        }
        ASSERT_GE(count, uint64_t(shape.emptyFiles + shape.fullFiles));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().itemsDone, count);
        EXPECT_EQ(reports.back().itemsTotal, count);
        EXPECT_EQ(checkItemsMove(reports), count);
      }
    }
  }
}

// Inside one large file every writer reports as it reads: from one report to the next of a phase,
// bytes done move by at most kBytesBetweenReports plus one read piece (1 MiB), however fast or slow
// the machine. The most bytes done a phase reached.
uint64_t checkBytesMove(const std::vector<Progress>& reports) {
  constexpr uint64_t kReadPiece = uint64_t(1) << 20;
  uint64_t most = 0;
  Progress::Phase phase = Progress::Phase::Scanning;
  uint64_t last = 0;
  for (const Progress& report : reports) {
    if (report.phase == Progress::Phase::Scanning || report.phase == Progress::Phase::Done) continue;
    if (report.phase != phase) {
      phase = report.phase;
      last = 0;
    }
    EXPECT_LE(report.bytesDone, last + kBytesBetweenReports + kReadPiece) << "phase " << int(phase);
    last = report.bytesDone;
    most = std::max(most, last);
  }
  return most;
}

TEST(ItemProgressTest, OneLargeFileMovesEveryWriter) {
  ScratchTree tree;
  const Bytes large = testdata::text(9u << 20, 61);
  tree.writeFile(L"src/large.txt", large);
  for (const ItemWriter& writer : kItemWriters) {
    SCOPED_TRACE(writer.name);
    std::vector<Progress> reports;
    const ProgressCallback record = [&](const Progress& report) {
      reports.push_back(report);
      return true;
    };
    const Result<ArchiveStats> created = writer.create(tree.path(L"src"), tree.path(writer.output), record);
    ASSERT_TRUE(created.hasValue()) << printable(created.failure().message);
    EXPECT_EQ(checkBytesMove(reports), large.size());

    // A callback that answers false inside the file stops the writer there.
    uint64_t stoppedAt = 0;
    const ProgressCallback stopInside = [&](const Progress& report) {
      stoppedAt = report.bytesDone;
      return report.bytesDone == 0;
    };
    const Result<ArchiveStats> stopped =
        writer.create(tree.path(L"src"), tree.path(L"stopped-" + writer.output), stopInside);
    ASSERT_TRUE(stopped.failed());
    EXPECT_EQ(stopped.failure().code, StatusCode::canceled);
    EXPECT_LT(stoppedAt, large.size());
  }
}

// Before the first entry is taken, a reader reads and checks its whole directory (a .zeb's
// manifest, a zip's central directory, a 7z's header) or walks every header (a tar) and plans where
// every entry goes: that stretch reports at least once every kItemsBetweenReports entries too, and
// a callback that answers false stops it.
using ReadOperation = std::function<Status(const std::wstring& archive, ArchiveKind kind,
                                           const std::wstring& destination, const ProgressCallback& progress)>;

struct ReadCase {
  const char* name;
  ReadOperation run;
};

const std::vector<ReadCase> kReadCases = {
    {"list",
     [](const std::wstring& archive, ArchiveKind kind, const std::wstring&, const ProgressCallback& progress) {
       return listAnyArchive(archive, kind, Password{}, progress).status();
     }},
    {"test",
     [](const std::wstring& archive, ArchiveKind kind, const std::wstring&, const ProgressCallback& progress) {
       return testAnyArchive(archive, kind, ExtractOptions{}, progress).status();
     }},
    {"extract",
     [](const std::wstring& archive, ArchiveKind kind, const std::wstring& destination,
        const ProgressCallback& progress) {
       return extractAnyArchive(archive, kind, destination, {}, ExtractOptions{}, progress).status();
     }},
};

TEST(ItemProgressTest, OpeningADirectoryReportsEveryFewEntriesAndCanBeCanceled) {
  ScratchTree tree;
  constexpr uint64_t kFiles = 3000;
  for (uint64_t i = 0; i < kFiles; ++i) tree.writeText(L"src/e" + std::to_wstring(i), "");
  // Each pass over the entries before the first is taken reports at least this often.
  constexpr uint64_t kLeastReports = kFiles / kItemsBetweenReports;

  for (const ItemWriter& writer : kItemWriters) {
    SCOPED_TRACE(writer.name);
    const std::wstring archive = tree.path(writer.output);
    ASSERT_TRUE(writer.create(tree.path(L"src"), archive, {}).hasValue());
    for (const ReadCase& operation : kReadCases) {
      SCOPED_TRACE(operation.name);
      const std::wstring destination =
          tree.path(L"x-" + writer.output + L"-" + std::to_wstring(&operation - kReadCases.data()));
      uint64_t beforeAnyItem = 0;
      bool itemTaken = false;
      // A listing's items are the entries its opening takes: every report counts.
      const bool openingIsTheWork = std::string_view(operation.name) == "list";
      // The archive holds no bytes: a tar's walk counts its position in the stream in bytes.
      const ProgressCallback count = [&](const Progress& report) {
        itemTaken = itemTaken || (!openingIsTheWork && report.itemsDone > 0);
        if (!itemTaken) ++beforeAnyItem;
        return true;
      };
      ASSERT_TRUE(operation.run(archive, writer.kind, destination + L"-all", count).ok());
      EXPECT_GE(beforeAnyItem, kLeastReports);

      uint64_t reports = 0;
      const ProgressCallback stop = [&](const Progress&) {
        ++reports;
        return false;
      };
      const Status stopped = operation.run(archive, writer.kind, destination + L"-stopped", stop);
      EXPECT_EQ(stopped.code(), StatusCode::canceled);
      EXPECT_EQ(reports, 1u);
    }
  }
}

}  // namespace
}  // namespace tolzeb
