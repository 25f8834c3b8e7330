// Checking or extracting stops within a buffer of a cancel, also inside one large, highly
// compressed entry: the decoders' loops ask the progress callback as they go, not once per entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/core/entry_pulse.h"
#include "engine/core/fs.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"
#include "support/scratch_tree.h"
#include "support/temp_folder.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::TempFolder;

// Zeros pack to a few KiB, so decoding the whole entry takes far more work than the cancel allows.
constexpr uint64_t kEntryBytes = uint64_t(24) << 20;
// What a reader may decode before it first asks: its largest buffer (a chunk of the own container).
constexpr uint64_t kOneBufferBytes = uint64_t(kMaxChunkSize);

struct CancelCase {
  const char* name;
  std::wstring extension;
  // A plain tar's check reads only its headers, so its first report may count the whole entry.
  bool testDecodes;
  std::function<Status(const std::vector<std::wstring>&, const std::wstring&)> create;
};

const std::vector<CancelCase> kCancelCases = {
    {"zeb", L".zeb", true,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       CompressionOptions options;
       options.mode = CompressionMode::lightning;
       return createArchive(sources, output, options, {}).status();
     }},
    {"zip", L".zip", true,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createZip(sources, output, 1, {}).status();
     }},
    {"7z", L".7z", true,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createSevenZip(sources, output, 1, 1 << 20, {}).status();
     }},
    {"tar", L".tar", false,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createTar(sources, output, false, 1, {}).status();
     }},
    {"tar.gz", L".tar.gz", true,
     [](const std::vector<std::wstring>& sources, const std::wstring& output) {
       return createTar(sources, output, true, 1, {}).status();
     }},
};

// Answers false at the first call and remembers what had been done by then.
struct CancelAtFirstReport {
  int calls = 0;
  uint64_t bytesDone = 0;
  ProgressCallback callback() {
    return [this](const Progress& progress) {
      if (++calls == 1) bytesDone = progress.bytesDone;
      return false;
    };
  }
};

bool folderIsEmpty(const std::wstring& folder) {
  std::error_code error;
  return std::filesystem::is_empty(std::filesystem::path(folder), error) || error;
}

TEST(ReadCancelTest, TestAndExtractStopWithinABufferOfTheFirstReport) {
  TempFolder temp;
  const std::wstring source = temp / L"zeros.bin";
  {
    Result<UniqueHandle> file = openForWrite(source, true);
    ASSERT_TRUE(file.hasValue()) << printable(file.failure().message);
    const Bytes zeros(size_t(1) << 20, 0);
    for (uint64_t done = 0; done < kEntryBytes; done += zeros.size())
      ASSERT_TRUE(file->writeAll(zeros.data(), zeros.size()).ok());
  }
  for (const CancelCase& format : kCancelCases) {
    SCOPED_TRACE(format.name);
    const std::wstring archive = temp / (L"zeros" + format.extension);
    const Status created = format.create({source}, archive);
    ASSERT_TRUE(created.ok()) << printable(created.message());
    Result<ArchiveKind> kind = detectArchiveKind(archive);
    ASSERT_TRUE(kind.hasValue());

    CancelAtFirstReport tested;
    const Result<ArchiveStats> test = testAnyArchive(archive, *kind, {}, tested.callback());
    ASSERT_TRUE(test.failed());
    EXPECT_EQ(test.failure().code, StatusCode::canceled) << printable(test.failure().message);
    EXPECT_EQ(tested.calls, 1);
    if (format.testDecodes) {
      EXPECT_LE(tested.bytesDone, kOneBufferBytes);
    }

    const std::wstring destination =
        temp / (L"out-" + std::wstring(format.extension.begin() + 1, format.extension.end()));
    ExtractOptions options;
    options.overwrite = OverwritePolicy::overwrite;
    CancelAtFirstReport extracted;
    const Result<ArchiveStats> extraction =
        extractAnyArchive(archive, *kind, destination, {}, options, extracted.callback());
    ASSERT_TRUE(extraction.failed());
    EXPECT_EQ(extraction.failure().code, StatusCode::canceled) << printable(extraction.failure().message);
    EXPECT_EQ(extracted.calls, 1);
    EXPECT_LE(extracted.bytesDone, kOneBufferBytes);
    EXPECT_TRUE(folderIsEmpty(destination)) << "an unfinished file stayed behind";
  }
}

// A cancel answered while the names of the entries are planned, before anything is written,
// stops the extraction there: nothing is written and nothing is asked again. Opening's reports
// (scanning or decoding) are let through; the plan reports in the extraction's own phase.
TEST(ReadCancelTest, ExtractionStopsWhenCanceledWhileItsNamesArePlanned) {
  TempFolder temp;
  const std::wstring source = temp / L"many";
  ASSERT_TRUE(createDirectories(source).ok());
  // Enough entries for the plan to report on its own, a few times over.
  for (int i = 0; i < 3 * int(kItemsBetweenReports); ++i) {
    Result<UniqueHandle> file = openForWrite(joinPath(source, L"f" + std::to_wstring(i)), true);
    ASSERT_TRUE(file.hasValue());
  }
  for (const CancelCase& format : kCancelCases) {
    SCOPED_TRACE(format.name);
    const std::wstring archive = temp / (L"many" + format.extension);
    const Status created = format.create({source}, archive);
    ASSERT_TRUE(created.ok()) << printable(created.message());
    Result<ArchiveKind> kind = detectArchiveKind(archive);
    ASSERT_TRUE(kind.hasValue());
    const std::wstring destination = temp / (L"planned-" + std::wstring(format.extension.begin() + 1, format.extension.end()));
    int refused = 0;
    const ProgressCallback cancelAfterOpening = [&](const Progress& progress) {
      if (progress.phase != Progress::Phase::Writing && progress.phase != Progress::Phase::Restoring) return true;
      ++refused;
      return false;
    };
    const Result<ArchiveStats> extraction =
        extractAnyArchive(archive, *kind, destination, {}, ExtractOptions{}, cancelAfterOpening);
    ASSERT_TRUE(extraction.failed());
    EXPECT_EQ(extraction.failure().code, StatusCode::canceled) << printable(extraction.failure().message);
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(folderIsEmpty(destination)) << "something was written after the cancel";
  }
}

}  // namespace
}  // namespace tolzeb
