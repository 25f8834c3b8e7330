// A cancel is answered wherever it comes: every writer and every reader of every format, asked to
// stop at the first, a middle or the last report of each of its phases (listing the sources,
// sorting them, encoding, the finish; opening a directory or walking headers, planning names,
// testing, writing), ends there with code 6 and asks nothing more. A writer leaves neither the
// archive nor a staging file. Counted in reports, not in time: the same on any machine.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codecs/velt/test_data.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

using Operation = std::function<Status(const ProgressCallback& progress)>;

// How many calls a run makes in each phase; Done is answered by no one.
std::map<Progress::Phase, int> callsByPhase(const Operation& run) {
  std::map<Progress::Phase, int> calls;
  const Status done = run([&](const Progress& report) {
    if (report.phase != Progress::Phase::Done) ++calls[report.phase];
    return true;
  });
  EXPECT_TRUE(done.ok()) << printable(done.message());
  return calls;
}

// Cancels at the first, a middle and the last call of each phase; `reset` makes each run start as
// the first did, `afterCancel` checks what a run stopped in that phase left. Where encoders run on
// threads a phase may make a call more or fewer from one run to the next: a run that never reaches
// the call it is to stop at must simply succeed.
void expectEveryPhaseStops(const Operation& run, const std::function<void()>& reset,
                           const std::function<void(Progress::Phase)>& afterCancel) {
  const auto phases = callsByPhase(run);
  ASSERT_FALSE(phases.empty());
  for (const auto& phaseCalls : phases) {
    // Named apart: a lambda cannot take a structured binding along.
    const Progress::Phase phase = phaseCalls.first;
    const int count = phaseCalls.second;
    for (const int stopAt : {1, (count + 1) / 2, count}) {
      SCOPED_TRACE("phase " + std::to_string(int(phase)) + ", call " + std::to_string(stopAt) + " of it");
      reset();
      int inPhase = 0;
      bool answeredStop = false;
      std::wstring stoppedAt;
      int askedAfterStop = 0;
      const Status stopped = run([&](const Progress& report) {
        if (answeredStop) {
          ++askedAfterStop;
          return false;
        }
        answeredStop = report.phase == phase && ++inPhase == stopAt;
        if (answeredStop) stoppedAt = report.currentItem;
        return !answeredStop;
      });
      EXPECT_EQ(askedAfterStop, 0) << "asked again after answering to stop";
      // A 7z check's last word, how many entries carry no checksum, comes when all is done.
      if (!answeredStop || stoppedAt.ends_with(L" entries carry no checksum and were only decoded")) {
        EXPECT_TRUE(stopped.ok()) << printable(stopped.message());
        continue;
      }
      EXPECT_EQ(stopped.code(), StatusCode::canceled) << printable(stopped.message());
      afterCancel(phase);
    }
  }
}

struct Format {
  const char* name;
  std::wstring output;
  ArchiveKind kind;
  std::function<Status(const std::wstring& source, const std::wstring& output, const ProgressCallback&)> create;
};

const std::vector<Format> kFormats = {
    {"zeb", L"out.zeb", ArchiveKind::zeb,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createArchive({source}, output, CompressionOptions{}, progress).status();
     }},
    {"zip", L"out.zip", ArchiveKind::zip,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createZip({source}, output, 6, progress).status();
     }},
    {"7z", L"out.7z", ArchiveKind::sevenZip,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createSevenZip({source}, output, 1, 0, progress).status();
     }},
    {"tar", L"out.tar", ArchiveKind::tar,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createTar({source}, output, false, 0, progress).status();
     }},
    {"tar.gz", L"out.tar.gz", ArchiveKind::tarGz,
     [](const std::wstring& source, const std::wstring& output, const ProgressCallback& progress) {
       return createTar({source}, output, true, 1, progress).status();
     }},
};

// A few hundred entries in each of a few folders, so that listing, sorting and opening each pass
// several report marks, and two files with bytes.
void makeSource(ScratchTree& tree) {
  for (int i = 0; i < 600; ++i) tree.writeText(L"src/d" + std::to_wstring(i % 2) + L"/e" + std::to_wstring(i), "");
  tree.writeFile(L"src/data/a.txt", testdata::text(300000, 5));
  tree.writeFile(L"src/data/b.txt", testdata::text(70000, 9));
}

TEST(CancelInEveryPhaseTest, EveryWriterStopsWhereverItIsAskedToAndLeavesNothing) {
  ScratchTree tree;
  makeSource(tree);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::wstring output = tree.path(format.output);
    expectEveryPhaseStops(
        [&](const ProgressCallback& progress) { return format.create(tree.path(L"src"), output, progress); },
        [&] { (void)deleteFile(output); },
        [&](Progress::Phase phase) {
          // A new .zeb is verified once it stands under its name; stopping that check leaves it.
          EXPECT_EQ(pathExists(output), format.kind == ArchiveKind::zeb && phase == Progress::Phase::Verifying);
          EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{});
        });
  }
}

TEST(CancelInEveryPhaseTest, EveryReaderStopsWhereverItIsAskedTo) {
  ScratchTree tree;
  makeSource(tree);
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::wstring archive = tree.path(format.output);
    ASSERT_TRUE(format.create(tree.path(L"src"), archive, {}).ok());
    {
      SCOPED_TRACE("list");
      expectEveryPhaseStops(
          [&](const ProgressCallback& progress) {
            return listAnyArchive(archive, format.kind, Password{}, progress).status();
          },
          [] {}, [](Progress::Phase) {});
    }
    {
      SCOPED_TRACE("test");
      expectEveryPhaseStops(
          [&](const ProgressCallback& progress) {
            return testAnyArchive(archive, format.kind, ExtractOptions{}, progress).status();
          },
          [] {}, [](Progress::Phase) {});
    }
    {
      SCOPED_TRACE("extract");
      ExtractOptions options;
      options.overwrite = OverwritePolicy::overwrite;
      const std::wstring destination = tree.path(L"x-" + format.output);
      expectEveryPhaseStops(
          [&](const ProgressCallback& progress) {
            return extractAnyArchive(archive, format.kind, destination, {}, options, progress).status();
          },
          [] {}, [&](Progress::Phase) { EXPECT_EQ(testing::stagingFilesBelow(tree.root()), std::vector<std::string>{}); });
    }
  }
}

}  // namespace
}  // namespace tolzeb
