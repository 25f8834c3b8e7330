// What one task does, over a recording stand-in for the engine: which call each kind makes with
// which of the request's options, and what lands in the snapshot; the titles and detail lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "task_test_support.h"
#include "ui/app/tasks/task_outcome.h"
#include "ui/foundation/i18n_test_support.h"

namespace tolzeb::ui {
namespace {

using i18n::testing::catalogFromJson;
using i18n::testing::StateGuard;

// English queue texts with {name} and {count} placeholders. "sources" has a "one" form and an
// "other" form, so that describe can pick a plural.
constexpr const char* kQueueCatalogue = R"({"queue":{
  "create":"Create {name}","create_unnamed":"archive","sources":{"one":"{count} source","other":"{count} sources"},"extract":"Extract {name}",
  "export":"Extract {name} beside the archive","export_unnamed":"entry","verify":"Verify {name}","test":"Test {name}",
  "split":"Split {name}","merge":"Merge parts","duplicates":"Find duplicates in {name}",
  "compare":"Compare {name}","scan":"Scan {name}","repair":"Repair {name}","untitled":"Task","no_task":"No task"}})";

// Tests keep the returned guard alive for as long as they need these English texts to be in
// effect.
StateGuard englishQueueTexts() {
  auto english = catalogFromJson(L"en-US", kQueueCatalogue);
  return StateGuard(english, english, i18n::findLanguage(L"en-US"));
}

// Joins with the platform separator, so describe sees a real folder part to strip from the archive
// name.
std::wstring inFolder(const std::wstring& folder, const std::wstring& name) {
  return folder + std::wstring(1, kPathSeparator) + name;
}

// An engine whose every call records itself with the arguments that matter and succeeds.
struct RecordingEngine {
  // Every lambda captures this, so a RecordingEngine must stay where it was built. A copy's engine
  // would still log into the original.
  RecordingEngine() {
    // The detected field is read at call time, so a test can set it after construction and before
    // the task runs.
    engine.detectArchiveKind = [this](const std::wstring&) -> Result<ArchiveKind> { return detected; };
    engine.createArchive = [this](const Sources& sources, const OutputName& out, const CompressionOptions& options,
                                  const ProgressCallback&) -> Result<ArchiveStats> {
      // The log records the output path, the number of sources, the mode as an integer and the
      // chunk size, which are the create options the table checks.
      log.push_back(L"createArchive " + out.path + L" sources=" + std::to_wstring(sources.size()) + L" mode=" +
                    std::to_wstring(int(options.mode)) + L" chunk=" + std::to_wstring(options.chunkSize));
      // Each kind of call returns its own entry count (11 to 17), so a snapshot shows which call
      // produced it. For example, a zeb create yields 11.
      return stats(11);
    };
    engine.protectArchive = [this](const std::wstring& archive, uint32_t percent,
                                   const ProgressCallback&) -> Result<RecoveryReport> {
      log.push_back(L"protectArchive " + archive + L" " + std::to_wstring(percent));
      // Makes protection fail with a canceled status, so the create-then-protect path can be
      // stopped at its last step.
      if (protectFails) return Failure{StatusCode::canceled, L"Protection canceled"};
      RecoveryReport report;
      // Echoes the percent it was given, which lets the test read 7 back from the snapshot's
      // recovery layout.
      report.layout.percent = percent;
      return report;
    };
    engine.createZip = [this](const Sources&, const OutputName& out, int32_t level,
                              const ProgressCallback&) -> Result<ArchiveStats> {
      log.push_back(L"createZip " + out.path + L" level=" + std::to_wstring(level));
      return stats(12);
    };
    engine.createTar = [this](const Sources&, const OutputName& out, bool gzip, int32_t level,
                              const ProgressCallback&) -> Result<ArchiveStats> {
      log.push_back(L"createTar " + out.path + (gzip ? L" gzip" : L" plain") + L" level=" + std::to_wstring(level));
      return stats(13);
    };
    engine.createSevenZip = [this](const Sources&, const OutputName& out, int32_t level, uint64_t solid,
                                   const ProgressCallback&, uint32_t threads, uint64_t budget) -> Result<ArchiveStats> {
      log.push_back(L"createSevenZip " + out.path + L" level=" + std::to_wstring(level) + L" solid=" +
                    std::to_wstring(solid) + L" threads=" + std::to_wstring(threads) + L" budget=" +
                    std::to_wstring(budget));
      return stats(14);
    };
    // Builds the same recorder for verify and test, told apart only by the name they log. The log
    // includes threads, budget and whether a password was given.
    const auto check = [this](const wchar_t* name) {
      return [this, name](const std::wstring& archive, const ProgressCallback&, uint32_t threads, uint64_t budget,
                          const Password& password) -> Result<ArchiveStats> {
        log.push_back(std::wstring(name) + L" " + archive + L" threads=" + std::to_wstring(threads) + L" budget=" +
                      std::to_wstring(budget) + (password ? L" password" : L" nopassword"));
        return stats(15);
      };
    };
    engine.verifyArchive = check(L"verifyArchive");
    engine.testArchive = check(L"testArchive");
    // Logs the detected kind and the overwrite policy, not the threads or the password, so rows
    // routed here show that those options do not reach this call.
    engine.testAnyArchive = [this](const std::wstring& archive, ArchiveKind kind, const ExtractOptions& options,
                                   const ProgressCallback&) -> Result<ArchiveStats> {
      log.push_back(L"testAnyArchive " + archive + L" kind=" + std::to_wstring(int(kind)) + L" policy=" +
                    std::to_wstring(int(options.overwrite)));
      return stats(16);
    };
    engine.extractAnyArchive = [this](const std::wstring& archive, ArchiveKind kind, const OutputName& destination,
                                      const std::vector<std::wstring>& selection, const ExtractOptions& options,
                                      const ProgressCallback&) -> Result<ArchiveStats> {
      log.push_back(L"extractAnyArchive " + archive + L" kind=" + std::to_wstring(int(kind)) + L" to=" +
                    destination.path + L" selected=" + std::to_wstring(selection.size()) + L" policy=" +
                    std::to_wstring(int(options.overwrite)));
      return stats(17);
    };
    engine.splitArchive = [this](const std::wstring& archive, uint64_t partSize,
                                 const ProgressCallback&) -> Result<SplitResult> {
      log.push_back(L"splitArchive " + archive + L" " + std::to_wstring(partSize));
      // The first two fields come back in the snapshot as the part count (3) and the byte count
      // (300000).
      return SplitResult{3, 300000, partSize, 0.5};
    };
    engine.mergeParts = [this](const std::wstring& first, const std::wstring& out,
                               const ProgressCallback&) -> Result<MergeResult> {
      log.push_back(L"mergeParts " + first + L" " + out);
      // Likewise 4 parts and 400000 bytes, read back as the merge figures.
      return MergeResult{4, 400000, 100000, 0.5};
    };
    engine.findDuplicates = [this](const std::wstring& archive, const Password& password,
                                   const ProgressCallback&) -> Result<DuplicateReport> {
      log.push_back(L"findDuplicates " + archive + (password ? L" password" : L" nopassword"));
      DuplicateReport report;
      // Two groups, 3 redundant copies and 4096 reclaimable bytes come back as the snapshot's
      // duplicate figures. The groups themselves come back through takeResult.
      report.groups.resize(2);
      report.redundantCopies = 3;
      report.reclaimableBytes = 4096;
      return report;
    };
    engine.compareArchive = [this](const std::wstring& archive, const std::wstring& folder, const Password&, bool deep,
                                   const ProgressCallback&) -> Result<CompareResult> {
      log.push_back(L"compareArchive " + archive + L" " + folder + (deep ? L" deep" : L" shallow"));
      CompareResult result;
      result.identical = 5;
      result.different = 6;
      result.onlyInArchive = 7;
      result.onlyInFolder = 8;
      // Two rows, so takeResult can be seen handing over the comparison rows and then leaving
      // none.
      result.rows.resize(2);
      return result;
    };
    // The same recorder serves scan and repair, and each reports 40 shards checked.
    const auto recovery = [this](const wchar_t* name) {
      return [this, name](const std::wstring& archive, const ProgressCallback&) -> Result<RecoveryReport> {
        log.push_back(std::wstring(name) + L" " + archive);
        RecoveryReport report;
        report.shardsChecked = 40;
        return report;
      };
    };
    engine.checkRecoveryRecord = recovery(L"checkRecoveryRecord");
    engine.repairArchive = recovery(L"repairArchive");
  }

  static ArchiveStats stats(uint64_t entries) {
    ArchiveStats stats;
    stats.entries = entries;
    return stats;
  }

  EngineCalls engine;
  ArchiveKind detected = ArchiveKind::zeb;
  bool protectFails = false;
  std::vector<std::wstring> log;  // written by the worker, read once the task has finished
};

// Runs one request to its end on a runner over the recording engine.
TaskSnapshot runToEnd(RecordingEngine& recording, const TaskRequest& request) {
  // The window and the runner live only for this call. The snapshot is copied out with progress()
  // once TaskFinished has been posted for this task's id, before the runner is destroyed. No tick
  // clock is supplied here.
  testing::FakeWindow window;
  TaskRunnerServices services;
  services.engine = &recording.engine;
  services.post = [&](WindowHandle handle, AppMessage message, uintptr_t wParam, intptr_t lParam) {
    return window.post(handle, message, wParam, lParam);
  };
  TaskRunner runner(std::move(services));
  const uint64_t id = runner.enqueue(request, window.handle());
  EXPECT_TRUE(window.waitFinished(id));
  return runner.progress();
}

// Fills every field that any kind reads, so each kind finds what it needs. The part size 65536 is
// echoed by split.
TaskRequest requestOf(TaskKind kind) {
  TaskRequest request;
  request.kind = kind;
  request.sources = {L"src"};
  request.path = L"a.zeb";
  request.destination = L"out";
  request.compareFolder = L"folder";
  request.partSize = 65536;
  return request;
}

TEST(TaskRunnerWork, EachKindMakesItsCallWithTheRequestsOptions) {
  struct Case {
    const char* what;
    TaskRequest request;
    ArchiveKind detected;
    std::vector<std::wstring> log;
  };
  // The chunk size of 1 << 20 shows up as 1048576 in the create logs. Threads 3 and budget 1000
  // show up only in the 7z log.
  auto create = [](ArchiveKind format, CompressionMode mode, uint32_t recovery) {
    TaskRequest request = requestOf(TaskKind::Create);
    request.format = format;
    request.compression.mode = mode;
    request.compression.chunkSize = 1u << 20;
    request.compression.threads = 3;
    request.compression.memoryBudget = 1000;
    request.recoveryPercent = recovery;
    return request;
  };
  auto check = [](TaskKind kind) {
    TaskRequest request = requestOf(kind);
    request.compression.threads = 3;
    request.compression.memoryBudget = 1000;
    // A two-byte password, so the check calls can log that one was given.
    request.compression.password = std::make_shared<const SecureBytes>("pw", 2);
    // Skip appears as policy=1 in the logs of extract and testAnyArchive.
    request.extraction.overwrite = OverwritePolicy::skip;
    return request;
  };
  TaskRequest deep = requestOf(TaskKind::Compare);
  deep.deepCompare = true;
  // Notable rows: a zip never gets a record even at 5 percent. An out-of-range format (9) falls
  // back to createArchive. A verify on a detected zip, and a test on an unknown kind, both go to
  // testAnyArchive rather than to the zeb checks.
  const Case cases[] = {
      {"zeb",
       create(ArchiveKind::zeb, CompressionMode::compact, 0),
       ArchiveKind::zeb,
       {L"createArchive a.zeb sources=1 mode=2 chunk=1048576"}},
      {"zeb with record",
       create(ArchiveKind::zeb, CompressionMode::balanced, 5),
       ArchiveKind::zeb,
       {L"createArchive a.zeb sources=1 mode=1 chunk=1048576", L"protectArchive a.zeb 5"}},
      {"zip lightning",
       create(ArchiveKind::zip, CompressionMode::lightning, 5),
       ArchiveKind::zeb,
       {L"createZip a.zeb level=1"}},
      {"zip balanced",
       create(ArchiveKind::zip, CompressionMode::balanced, 0),
       ArchiveKind::zeb,
       {L"createZip a.zeb level=6"}},
      {"tar",
       create(ArchiveKind::tar, CompressionMode::compact, 0),
       ArchiveKind::zeb,
       {L"createTar a.zeb plain level=9"}},
      {"tar.gz",
       create(ArchiveKind::tarGz, CompressionMode::lightning, 0),
       ArchiveKind::zeb,
       {L"createTar a.zeb gzip level=1"}},
      {"7z",
       create(ArchiveKind::sevenZip, CompressionMode::compact, 9),
       ArchiveKind::zeb,
       {L"createSevenZip a.zeb level=9 solid=67108864 threads=3 budget=1000"}},
      {"unknown format",
       create(ArchiveKind(9), CompressionMode::balanced, 0),
       ArchiveKind::zeb,
       {L"createArchive a.zeb sources=1 mode=1 chunk=1048576"}},
      {"extract",
       check(TaskKind::Extract),
       ArchiveKind::tar,
       {L"extractAnyArchive a.zeb kind=3 to=out selected=0 policy=1"}},
      {"verify zeb",
       check(TaskKind::Verify),
       ArchiveKind::zeb,
       {L"verifyArchive a.zeb threads=3 budget=1000 password"}},
      {"test zeb", check(TaskKind::Test), ArchiveKind::zeb, {L"testArchive a.zeb threads=3 budget=1000 password"}},
      {"verify zip", check(TaskKind::Verify), ArchiveKind::zip, {L"testAnyArchive a.zeb kind=2 policy=1"}},
      {"test unknown", check(TaskKind::Test), ArchiveKind::unknown, {L"testAnyArchive a.zeb kind=0 policy=1"}},
      {"split", requestOf(TaskKind::Split), ArchiveKind::zeb, {L"splitArchive a.zeb 65536"}},
      {"merge", requestOf(TaskKind::Merge), ArchiveKind::zeb, {L"mergeParts a.zeb out"}},
      {"duplicates", check(TaskKind::Duplicates), ArchiveKind::zeb, {L"findDuplicates a.zeb password"}},
      {"compare", requestOf(TaskKind::Compare), ArchiveKind::zeb, {L"compareArchive a.zeb folder shallow"}},
      {"compare deep", deep, ArchiveKind::zeb, {L"compareArchive a.zeb folder deep"}},
      {"scan", requestOf(TaskKind::Scan), ArchiveKind::zeb, {L"checkRecoveryRecord a.zeb"}},
      {"repair", requestOf(TaskKind::Repair), ArchiveKind::zeb, {L"repairArchive a.zeb"}},
  };
  // Each case gets a fresh recorder, so its log holds only that task's calls. The exact match
  // means any extra call fails the case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEngine recording;
    recording.detected = c.detected;
    const TaskSnapshot snapshot = runToEnd(recording, c.request);
    EXPECT_EQ(recording.log, c.log);
    EXPECT_TRUE(snapshot.succeeded);
    EXPECT_TRUE(snapshot.finished);
    EXPECT_FALSE(snapshot.active);
  }
}

// One recorder serves every run here because only the snapshots are checked. Split and scan leave
// stats.entries at 0. Split reports the archive path as its output, merge reports its destination,
// and scan reports no output.
TEST(TaskRunnerWork, FiguresOfEachKindLandInTheSnapshotAndStatsStayZero) {
  RecordingEngine recording;
  const TaskSnapshot split = runToEnd(recording, requestOf(TaskKind::Split));
  EXPECT_EQ(split.parts.partCount, 3u);
  EXPECT_EQ(split.parts.byteCount, 300000u);
  EXPECT_EQ(split.stats.entries, 0u);
  EXPECT_EQ(split.outputPath, L"a.zeb");

  const TaskSnapshot merge = runToEnd(recording, requestOf(TaskKind::Merge));
  EXPECT_EQ(merge.parts.partCount, 4u);
  EXPECT_EQ(merge.parts.byteCount, 400000u);
  EXPECT_EQ(merge.outputPath, L"out");

  const TaskSnapshot scan = runToEnd(recording, requestOf(TaskKind::Scan));
  EXPECT_EQ(scan.recovery.shardsChecked, 40u);
  EXPECT_EQ(scan.stats.entries, 0u);
  EXPECT_TRUE(scan.outputPath.empty());

  TaskRequest withRecord = requestOf(TaskKind::Create);
  withRecord.recoveryPercent = 7;
  const TaskSnapshot created = runToEnd(recording, withRecord);
  EXPECT_EQ(created.stats.entries, 11u);
  // The create succeeded, so nothing was kept from a cancellation.
  EXPECT_EQ(created.recovery.layout.percent, 7u);
  EXPECT_EQ(created.keptArchive, KeptArchive::None);
}

// Both tasks run on one runner. Their counts show in each snapshot, while the groups and rows wait
// in the runner until takeResult moves them out.
TEST(TaskRunnerWork, DuplicatesAndComparisonWaitInTheRunnerUntilTaken) {
  RecordingEngine recording;
  TaskRunnerServices services;
  services.engine = &recording.engine;
  testing::FakeWindow window;
  services.post = [&](WindowHandle handle, AppMessage message, uintptr_t wParam, intptr_t lParam) {
    return window.post(handle, message, wParam, lParam);
  };
  TaskRunner runner(std::move(services));
  ASSERT_TRUE(window.waitFinished(runner.enqueue(requestOf(TaskKind::Duplicates), window.handle())));
  const TaskSnapshot duplicates = runner.progress();
  EXPECT_EQ(duplicates.duplicateGroups, 2u);
  EXPECT_EQ(duplicates.duplicateRedundant, 3u);
  EXPECT_EQ(duplicates.duplicateReclaimable, 4096u);
  ASSERT_TRUE(window.waitFinished(runner.enqueue(requestOf(TaskKind::Compare), window.handle())));
  const TaskSnapshot compare = runner.progress();
  EXPECT_EQ(compare.compareIdentical, 5u);
  EXPECT_EQ(compare.compareDifferent, 6u);
  EXPECT_EQ(compare.compareOnlyInArchive, 7u);
  EXPECT_EQ(compare.compareOnlyInFolder, 8u);

  DuplicateReport groups;
  CompareResult rows;
  // One call takes both results, even though they came from different tasks: the comparison did
  // not clear the duplicates report held in the runner.
  runner.takeResult(groups, rows);
  EXPECT_EQ(groups.groups.size(), 2u);
  EXPECT_EQ(rows.rows.size(), 2u);
  runner.takeResult(groups, rows);  // taken: both are empty now
  EXPECT_TRUE(groups.groups.empty());
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(rows.identical, 0u);
}

// Kinds 0, 12 and -1 fall outside the known ones. No engine call is made, and the task fails with
// invalid_argument rather than being marked cancelled. The English catalogue is in place so that
// the message reads "No task".
TEST(TaskRunnerWork, UnknownKindsFailWithNoTask) {
  StateGuard texts = englishQueueTexts();
  for (int32_t kind : {0, 12, -1}) {
    SCOPED_TRACE(kind);
    RecordingEngine recording;
    TaskRequest request = requestOf(TaskKind::Create);
    request.kind = TaskKind(kind);
    const TaskSnapshot snapshot = runToEnd(recording, request);
    EXPECT_TRUE(recording.log.empty());
    EXPECT_FALSE(snapshot.succeeded);
    EXPECT_FALSE(snapshot.cancelled);
    EXPECT_EQ(snapshot.errorCode, int32_t(StatusCode::invalid_argument));
    EXPECT_EQ(snapshot.errorMessage, L"No task");
  }
}

// The create reports the given phases through a callback that always answers go on, then fails as
// canceled. What it keeps depends on how far it got: after Writing it keeps nothing, and after
// Verifying it keeps an unchecked archive.
TEST(TaskRunnerWork, ACreateThatStopsAfterItsArchiveIsInPlaceKeepsIt) {
  struct Case {
    const char* what;
    std::vector<Progress::Phase> reports;  // made by the create before it is cancelled
    bool protectFails;
    KeptArchive kept;
  };
  using Phase = Progress::Phase;
  const Case cases[] = {
      {"while writing", {Phase::Scanning, Phase::Writing}, false, KeptArchive::None},
      {"while checking", {Phase::Writing, Phase::Verifying}, false, KeptArchive::Unchecked},
      {"while adding the record", {}, true, KeptArchive::WithoutRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEngine recording;
    recording.protectFails = c.protectFails;
    // With no phases given, the recorder's create succeeds, so the third case reaches protection,
    // which then fails.
    if (!c.reports.empty()) {
      recording.engine.createArchive = [&](const Sources&, const OutputName&, const CompressionOptions&,
                                           const ProgressCallback& progress) -> Result<ArchiveStats> {
        for (Phase phase : c.reports) {
          Progress report;
          report.phase = phase;
          // The callback never asks to stop. The cancellation comes only from the canceled failure
          // returned below.
          EXPECT_TRUE(progress(report));
        }
        return Failure{StatusCode::canceled, L"Creation canceled"};
      };
    }
    TaskRequest request = requestOf(TaskKind::Create);
    // A nonzero percent makes a zeb create go on to protect the archive after it is written.
    request.recoveryPercent = 3;
    const TaskSnapshot snapshot = runToEnd(recording, request);
    EXPECT_FALSE(snapshot.succeeded);
    EXPECT_TRUE(snapshot.cancelled);
    EXPECT_EQ(snapshot.keptArchive, c.kept);
  }
}

// cancelledSummaryKey returns a catalogue key, not text, so no catalogue is needed. A create keeps
// different things depending on how far it got. Extract and repair keep their partial output.
// Check-only kinds wrote nothing.
TEST(TaskOutcome, ACancelledTaskIsWordedByWhatItLeftBehind) {
  struct Case {
    TaskKind kind;
    KeptArchive kept;
    const char* key;
  };
  const Case cases[] = {
      {TaskKind::Extract, KeptArchive::None, "task.cancelled_files_kept"},
      {TaskKind::Create, KeptArchive::WithoutRecord, "task.cancelled_archive_without_record"},
      {TaskKind::Create, KeptArchive::Unchecked, "task.cancelled_archive_unchecked"},
      {TaskKind::Create, KeptArchive::None, "task.nothing_left_behind"},
      {TaskKind::Export, KeptArchive::None, "task.nothing_left_behind"},
      {TaskKind::Split, KeptArchive::None, "task.nothing_left_behind"},
      {TaskKind::Merge, KeptArchive::None, "task.nothing_left_behind"},
      {TaskKind::Verify, KeptArchive::None, "task.cancelled_nothing_written"},
      {TaskKind::Test, KeptArchive::None, "task.cancelled_nothing_written"},
      {TaskKind::Duplicates, KeptArchive::None, "task.cancelled_nothing_written"},
      {TaskKind::Compare, KeptArchive::None, "task.cancelled_nothing_written"},
      {TaskKind::Scan, KeptArchive::None, "task.cancelled_nothing_written"},
      {TaskKind::Repair, KeptArchive::None, "task.cancelled_repair_kept"},
  };
  for (const Case& c : cases) {
    TaskSnapshot snapshot;
    snapshot.kind = uint8_t(c.kind);
    snapshot.cancelled = true;
    snapshot.keptArchive = c.kept;
    EXPECT_STREQ(cancelledSummaryKey(snapshot), c.key) << int(c.kind);
  }
}

// describe is static and needs only the request. Each title takes the last path component of the
// archive. A single source is shown as it is, and several are shown as a plural count, so three
// give "3 sources" and none give "0 sources".
TEST(TaskDescribe, TitleAndDetailByKind) {
  StateGuard texts = englishQueueTexts();
  const std::wstring archive = inFolder(L"dir", L"Photos.zeb");
  struct Case {
    int32_t kind;
    std::vector<std::wstring> sources;
    std::wstring path;
    std::vector<std::wstring> selection;
    std::wstring title;
    std::wstring detail;
  };
  const Case cases[] = {
      {1, {L"one"}, archive, {}, L"Create Photos.zeb", L"one"},
      {1, {L"one", L"two", L"three"}, L"", {}, L"Create archive", L"3 sources"},
      {1, {}, archive, {}, L"Create Photos.zeb", L"0 sources"},
      {2, {}, archive, {}, L"Extract Photos.zeb", L"dest"},
      {3, {}, archive, {L"docs/read me.txt"}, L"Extract read me.txt beside the archive", L"dest"},
      {3, {}, archive, {}, L"Extract entry beside the archive", L"dest"},
      {4, {}, archive, {}, L"Verify Photos.zeb", archive},
      {5, {}, L"Photos.zeb", {}, L"Test Photos.zeb", L"Photos.zeb"},
      {6, {}, archive, {}, L"Split Photos.zeb", archive},
      {7, {}, archive, {}, L"Merge parts", L"dest"},
      {8, {}, archive, {}, L"Find duplicates in Photos.zeb", archive},
      {9, {}, archive, {}, L"Compare Photos.zeb", L"folder"},
      {10, {}, archive, {}, L"Scan Photos.zeb", archive},
      {11, {}, archive, {}, L"Repair Photos.zeb", archive},
      {12, {}, archive, {}, L"Task", L""},
      {0, {}, archive, {}, L"Task", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TaskRequest request;
    request.kind = TaskKind(c.kind);
    request.sources = c.sources;
    request.path = c.path;
    request.selection = c.selection;
    request.destination = L"dest";
    request.compareFolder = L"folder";
    // Both outputs start as "old", so the test shows describe overwrites them, even with an empty
    // detail for kinds it does not know.
    std::wstring title = L"old";
    std::wstring detail = L"old";
    TaskRunner::describe(request, title, detail);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(detail, c.detail);
  }
}

}  // namespace
}  // namespace tolzeb::ui
