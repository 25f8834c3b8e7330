// A source file that changes between the scan and its read, or while it is read, in every writer:
// one that grew (even from empty, when there is nothing to read) is archived as the scan saw it
// (the archive whole and consistent) and reported; one written to in place while it was read is
// reported too, since the archive may hold it part old and part new; one that shrank fails the
// run, as it always has.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/file_time.h"
#include "engine/core/fs.h"
#include "engine/create/create_archive.h"
#include "engine/create/source_file.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

using Create = std::function<Result<ArchiveStats>(const std::vector<std::wstring>& sources, const std::wstring& output,
                                                  const ProgressCallback& progress)>;

struct GrowthWriter {
  const char* name;
  std::wstring output;
  ArchiveKind kind;
  Create create;
};

// Each writer reads "a" (over a MiB, several .zeb chunks with one job in flight) before "b", and
// reports progress in between: the callback changes "b" after the scan and before its read.
const std::vector<GrowthWriter> kGrowthWriters = {
    {"zeb", L"out.zeb", ArchiveKind::zeb,
     [](const auto& sources, const std::wstring& output, const ProgressCallback& progress) {
       CompressionOptions options;
       options.threads = 1;
       options.chunkSize = 256 << 10;
       options.memoryBudget = 1 << 20;
       options.useDictionary = false;
       return createArchive(sources, output, options, progress);
     }},
    {"zip", L"out.zip", ArchiveKind::zip,
     [](const auto& sources, const std::wstring& output, const ProgressCallback& progress) {
       return createZip(sources, output, 6, progress);
     }},
    {"7z", L"out.7z", ArchiveKind::sevenZip,
     [](const auto& sources, const std::wstring& output, const ProgressCallback& progress) {
       return createSevenZip(sources, output, 1, 1 << 20, progress);
     }},
    {"tar", L"out.tar", ArchiveKind::tar,
     [](const auto& sources, const std::wstring& output, const ProgressCallback& progress) {
       return createTar(sources, output, false, 6, progress);
     }},
    {"tar.gz", L"out.tar.gz", ArchiveKind::tarGz,
     [](const auto& sources, const std::wstring& output, const ProgressCallback& progress) {
       return createTar(sources, output, true, 6, progress);
     }},
};

TEST(SourceGrowthTest, AGrownFileIsArchivedAsScannedAndReported) {
  struct Change {
    const char* name;
    std::string scanned;  // "b" as the scan sees it
    std::string since;    // "b" once it has changed
  };
  const Change changes[] = {
      {"grows", "as scanned", "as scanned, and more written since"},
      {"grows from empty", "", "written since"},
      {"shrinks", "as scanned", "as"},
  };
  for (const GrowthWriter& writer : kGrowthWriters) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(writer.name) + ": " + change.name);
      const bool grow = change.since.size() > change.scanned.size();
      ScratchTree tree;
      tree.writeFile(L"src/a", testing::randomBytes(1536 << 10, 7));
      tree.writeText(L"src/b", change.scanned);
      bool changed = false;
      const ProgressCallback progress = [&](const Progress& report) {
        if (changed || report.phase == Progress::Phase::Scanning || report.phase == Progress::Phase::Analyzing)
          return true;
        changed = true;
        tree.writeText(L"src/b", change.since);
        return true;
      };
      const std::wstring output = tree.path(writer.output);
      const Result<ArchiveStats> created = writer.create({tree.path(L"src")}, output, progress);
      EXPECT_TRUE(changed);
      if (!grow) {
        ASSERT_TRUE(created.failed());
        EXPECT_EQ(created.failure().code, StatusCode::io_failure);
        EXPECT_EQ(created.failure().message, L"File shrank while being archived: " + tree.path(L"src/b"));
        EXPECT_FALSE(tree.exists(writer.output));
        continue;
      }
      ASSERT_TRUE(created.hasValue()) << printable(created.failure().message);
      EXPECT_EQ(created->changedWhileRead, std::vector<std::wstring>{tree.path(L"src/b")});
      const Result<ArchiveStats> tested = testAnyArchive(output, writer.kind, ExtractOptions{}, {});
      ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);
      const Result<ArchiveStats> extracted =
          extractAnyArchive(output, writer.kind, tree.path(L"x"), {}, ExtractOptions{}, {});
      ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
      EXPECT_EQ(tree.readText(L"x/src/b"), change.scanned);
    }
  }
}

// Calls `observer` before each read of a source while it lives.
class ObservedSourceReads {
 public:
  explicit ObservedSourceReads(SourceReadObserver observer) { setSourceReadObserverForTesting(std::move(observer)); }
  ~ObservedSourceReads() { setSourceReadObserverForTesting({}); }
  ObservedSourceReads(const ObservedSourceReads&) = delete;
  ObservedSourceReads& operator=(const ObservedSourceReads&) = delete;
};

TEST(SourceGrowthTest, AFileWrittenToWhileItIsReadIsReported) {
  // Three reads of 1 MiB, or twelve .zeb chunks of 256 KiB each read through a handle of its own.
  constexpr size_t kSize = 3 << 20;
  // Set on the source before the run, so that a write moves its time whatever the tick of the
  // file system's clock.
  constexpr uint64_t kEarlier = 132223104000000000;  // 2020-01-01
  struct Change {
    const char* name;
    uint64_t before;  // made before the first read at or past this offset
    bool timeOnly;    // the bytes stay; only the modification time moves
  };
  const Change changes[] = {
      {"rewritten once its first piece is read", 1, false},
      {"rewritten in the middle of its read", kSize / 2, false},
      {"its time moved in the middle of its read", kSize / 2, true},
  };
  for (const GrowthWriter& writer : kGrowthWriters) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(writer.name) + ": " + change.name);
      ScratchTree tree;
      const std::wstring source = tree.path(L"src/a");
      tree.writeFile(L"src/a", testing::randomBytes(kSize, 7));
      ASSERT_TRUE(setFileTimes(source, kEarlier).ok());
      bool changed = false;
      const ObservedSourceReads observed([&](const SourceEntry& entry, uint64_t offset) {
        if (changed || entry.sourcePath != source || offset < change.before) return;
        changed = true;
        if (change.timeOnly) {
          EXPECT_TRUE(setFileTimes(source, kEarlier + kTicksPerSecond).ok());
          return;
        }
        const Result<UniqueHandle> file = openForUpdate(source);
        ASSERT_TRUE(file.hasValue()) << printable(file.failure().message);
        const std::vector<uint8_t> rewritten = testing::randomBytes(kSize, 8);
        EXPECT_TRUE(file->writeAt(0, rewritten.data(), rewritten.size()).ok());
      });
      const std::wstring output = tree.path(writer.output);
      const Result<ArchiveStats> created = writer.create({tree.path(L"src")}, output, {});
      EXPECT_TRUE(changed);
      ASSERT_TRUE(created.hasValue()) << printable(created.failure().message);
      EXPECT_EQ(created->changedWhileRead, std::vector<std::wstring>{source});
      const Result<ArchiveStats> tested = testAnyArchive(output, writer.kind, ExtractOptions{}, {});
      EXPECT_TRUE(tested.hasValue()) << printable(tested.failure().message);
    }
  }
}

}  // namespace
}  // namespace tolzeb
