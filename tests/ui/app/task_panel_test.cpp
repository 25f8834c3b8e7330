/*
 * Tests how the task panel words and draws a task from its TaskSnapshot. It covers the headline,
 * summary, remaining-time and warning lines, the fraction its bar shows, which buttons an ended
 * task offers, and the layout paintTaskPanel records on a RecordingCanvas. Most text tests run
 * under the EnglishTexts fixture, so expected strings are the shipped English texts; one test
 * loads other catalogues case by case. Snapshots come from small helpers that each take a snapshot
 * by value, set a few fields and return it, so they nest and a case reads from the outside in. One
 * test drives a TaskRunner with a scripted engine and a controlled tick clock to check when a
 * phase's clock starts.
 */
#include "ui/app/tasks/task_panel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_print.h"
#include "support/scratch_tree.h"
#include "task_test_support.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/app/window/page_state.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui {
namespace {

using Kind = DrawCall::Kind;
using i18n::findLanguage;
using i18n::testing::StateGuard;

// The page area of a 1204 x 816 window: the panel is 560 wide from x 365 to 925, 286 high from
// y 326 while running and 232 high from y 353 once ended.
constexpr Rect kArea{86, 122, 1204, 816};
// The panel is centred on the area: its centre x is (86 + 1204) / 2 = 645, and half of the 560
// width is 280, giving 365 and 925.
constexpr float kX0 = 365;
constexpr float kX1 = 925;
// The centre y is (122 + 816) / 2 = 469; half of the running height 286 is 143, giving 326 and
// 612.
constexpr float kRunningTop = 326;
constexpr float kRunningBottom = 612;
// Half of the ended height 232 is 116, so the ended card spans 353 to 585 about the same centre; a
// longer summary grows it about that centre.
constexpr float kEndedTop = 353;
constexpr float kEndedBottom = 585;
// The bar colour the bar test expects for a failed or cancelled task; a running or succeeded
// task's bar is palette::brandRed.
constexpr Color kPaleBar = rgb(180, 185, 193);

// The ProgramFolder guard is in scope only while the catalogue loads. A null catalogue fails the
// calling test through EXPECT_TRUE but is still returned to the caller.
std::shared_ptr<const i18n::Catalog> shippedEnglish() {
  i18n::testing::ProgramFolder noOverrides;
  std::shared_ptr<const i18n::Catalog> english = i18n::loadCatalog(L"en-US");
  EXPECT_TRUE(english);
  return english;
}

// The shipped English texts, numbers written the English way on every machine.
class EnglishTexts : public ::testing::Test {
  // Built for each test of the fixture from the shipped English, with nullptr as the second
  // catalogue and the en-US language, and held for the fixture's lifetime. Every test of the
  // fixture therefore compares against the English texts and English number formatting.
  StateGuard language_{shippedEnglish(), nullptr, findLanguage(L"en-US"), true};
};

// Only kind, active, the byte figures and the elapsed time are set; phase, items and every fact
// keep their defaults. The kind is stored as uint8_t, so taskKindOf values outside the named kinds
// can reach the panel as they stand.
TaskSnapshot running(TaskKind kind, uint64_t done, uint64_t total, double elapsed) {
  TaskSnapshot task;
  task.kind = uint8_t(kind);
  task.active = true;
  task.progress.bytesDone = done;
  task.progress.bytesTotal = total;
  task.elapsedSeconds = elapsed;
  return task;
}

// The same with items, done of total, beside the bytes.
TaskSnapshot withItems(TaskSnapshot task, uint64_t done, uint64_t total) {
  // Items are separate work from bytes: a task with no bytes left can still have items left, and
  // the remaining-time and fraction tests rely on that.
  task.progress.itemsDone = done;
  task.progress.itemsTotal = total;
  return task;
}

TaskSnapshot held(TaskSnapshot task) {
  // Only the flag changes: the task stays active with its figures, and the held wording must win
  // over any figures.
  task.held = true;
  return task;
}

// A task that had written something when it ended.
// A task that had begun to write, and whose failure says it kept `files` files in place.
TaskSnapshot kept(uint64_t files, TaskSnapshot task) {
  // The fixed 3 items and 4096 bytes mark the task as having begun to write. The count the
  // summaries show comes from filesKept and not from itemsDone: kept(1, ...) reads "1 file"
  // although itemsDone is 3.
  task.progress.itemsDone = 3;
  task.progress.bytesDone = 4096;
  task.errorFacts.filesKept = files;
  return task;
}

// The 0.5 s elapsed is why every success summary below ends "0.5 s" unless a case overrides it. No
// totals are set, yet the bar test expects a full bar for a success.
TaskSnapshot succeeded(TaskKind kind) {
  TaskSnapshot task;
  task.kind = uint8_t(kind);
  task.finished = true;
  task.succeeded = true;
  task.progress.phase = Progress::Phase::Done;
  task.elapsedSeconds = 0.5;
  return task;
}

// phaseStartSeconds is on the same clock as elapsedSeconds: a task 100 s in whose phase began at
// 90 has run its phase for 10 s.
TaskSnapshot fromPhaseStart(TaskSnapshot task, double phaseStartSeconds) {
  task.phaseStartSeconds = phaseStartSeconds;
  return task;
}

// Only a canceled code sets cancelled; every other code reads as a failure. succeeded stays false
// and no progress or error facts are set, so the tests add those as each case needs.
TaskSnapshot failed(TaskKind kind, StatusCode code, std::wstring message) {
  TaskSnapshot task;
  task.kind = uint8_t(kind);
  task.finished = true;
  task.cancelled = code == StatusCode::canceled;
  task.errorCode = int32_t(code);
  task.errorMessage = std::move(message);
  return task;
}

// Worked cases. Half done in ten seconds is 5 a second with 50 left: 10 s. A tenth in an hour
// leaves 90 at 10 per 3600 s: 32400 s, shown 9:00:00. One of two in 86400 s leaves exactly a day,
// still shown as a time. One of 1000 in 100 s leaves 99900 s, past a day. Under one second elapsed
// (0.9) still reads "estimating".
TEST_F(EnglishTexts, RemainingTimeByTotalDoneAndRate) {
  struct Case {
    const char* name;
    TaskSnapshot task;
    std::wstring text;
  };
  const Case cases[] = {
      {"create, no total yet", running(TaskKind::Create, 0, 0, 5), L"Remaining:  working out how much there is..."},
      {"test, no total yet", running(TaskKind::Test, 10, 0, 5), L"Remaining:  working out how much there is..."},
      {"split, no total", running(TaskKind::Split, 0, 0, 5), L"Remaining:  not known for this kind of job"},
      {"duplicates, no total", running(TaskKind::Duplicates, 0, 0, 5), L"Remaining:  not known for this kind of job"},
      {"unknown kind, no total", running(taskKindOf(0), 0, 0, 5), L"Remaining:  not known for this kind of job"},
      {"all done", running(TaskKind::Extract, 100, 100, 5), L"Remaining:  finishing up"},
      {"past the total", running(TaskKind::Extract, 150, 100, 5), L"Remaining:  finishing up"},
      {"nothing done yet", running(TaskKind::Extract, 0, 100, 5), L"Remaining:  estimating..."},
      {"first second", running(TaskKind::Extract, 50, 100, 0.9), L"Remaining:  estimating..."},
      {"half in ten seconds", running(TaskKind::Extract, 50, 100, 10), L"Remaining:  about 0:10"},
      {"a tenth in an hour", running(TaskKind::Extract, 10, 100, 3600), L"Remaining:  about 9:00:00"},
      {"exactly a day", running(TaskKind::Extract, 1, 2, 86400), L"Remaining:  about 24:00:00"},
      {"more than a day", running(TaskKind::Extract, 1, 1000, 100), L"Remaining:  more than a day"},
      // Files without bytes take time too: their count is work beside the bytes.
      {"empty files, half in ten seconds", withItems(running(TaskKind::Extract, 0, 0, 10), 500, 1000),
       L"Remaining:  about 0:10"},
      {"bytes all done, items half", withItems(running(TaskKind::Extract, 100, 100, 10), 5, 10),
       L"Remaining:  about 0:10"},
      // A held task reads and writes nothing: no estimate holds for it, whatever its figures.
      {"held halfway", held(running(TaskKind::Extract, 50, 100, 10)), L"Remaining:  on hold until you press Resume"},
      {"held, no total", held(running(TaskKind::Create, 0, 0, 5)), L"Remaining:  on hold until you press Resume"},
      // A phase goes by its own rate: the check after a 90 s write, a tenth done 10 s into it, has
      // 90 s to go, not the 15 minutes the whole task's clock would give it.
      {"a check begun after 90 s", fromPhaseStart(running(TaskKind::Create, 10, 100, 100), 90),
       L"Remaining:  about 1:30"},
      {"a check in its first second", fromPhaseStart(running(TaskKind::Create, 10, 100, 100), 99.5),
       L"Remaining:  estimating..."},
  };
  // EXPECT_EQ goes on after a failure, so every case is checked, and the streamed name tells which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(remainingTimeText(c.task), c.text) << c.name;
}

// The runner starts the clock of a phase when the phase changes, or when its count of work starts
// again, and keeps it while the phase goes on.
TEST(TaskRunnerPhaseClock, APhaseIsTimedFromItsOwnStart) {
  // The runner's clock in milliseconds; only the engine's report changes it, so it reads 1000
  // until the first report. The expected starts 0, 90, 90 are seconds from that 1000: the verify
  // begins at 91000, 90 s on, and its second report at 101000 keeps that start.
  std::atomic<uint64_t> now{1000};
  EngineCalls engine = linkedEngine();
  // reported counts reports made and allowed counts how many the test has let pass. The engine
  // waits after each report until allowed catches up, so the test reads entries() while the
  // snapshot holds exactly that report.
  std::atomic<int> reported{0}, allowed{0};
  // Set before stop() so that an engine still waiting in its loop returns instead of holding the
  // runner's thread.
  std::atomic<bool> done{false};
  engine.createArchive = [&](const Sources&, const OutputName&, const CompressionOptions&,
                             const ProgressCallback& progress) -> Result<ArchiveStats> {
    // The clock is moved before progress() is called, so the runner sees the report at that time.
    const auto report = [&](Progress::Phase phase, uint64_t bytesDone, uint64_t at) {
      now = at;
      Progress p;
      p.phase = phase;
      p.bytesDone = bytesDone;
      p.bytesTotal = 100;
      progress(p);
      ++reported;
      while (allowed < reported && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // A phase change, then the same phase going on: Encoding at 41 s, Verifying from 10 of 100 at
    // 91 s, then Verifying at 20 of 100 at 101 s.
    report(Progress::Phase::Encoding, 50, 41000);
    report(Progress::Phase::Verifying, 10, 91000);
    report(Progress::Phase::Verifying, 20, 101000);
    return ArchiveStats();
  };
  TaskRunnerServices services;
  services.engine = &engine;
  // Every message is accepted and dropped, so the runner needs no window to post to.
  services.post = [](WindowHandle, AppMessage, uintptr_t, intptr_t) { return true; };
  // The runner takes its time only from this hook, which makes the phase starts exact numbers
  // rather than wall-clock readings.
  services.tickMilliseconds = [&] { return now.load(); };
  TaskRunner runner(services);
  TaskRequest request;
  request.kind = TaskKind::Create;
  // The scripted engine ignores the path, so no file is touched.
  request.path = L"/nowhere/a.zeb";
  ASSERT_NE(runner.enqueue(request, nullptr), 0u);
  // The phase start expected in the snapshot after each of the three reports, in seconds.
  const double expected[] = {0, 90, 90};
  for (int k = 1; k <= 3; ++k) {
    // Waits until the k-th report is in; the engine is then blocked until allowed is raised, so
    // the entry cannot move past that report while it is read.
    ASSERT_TRUE(testing::eventually([&] { return reported.load() == k; })) << k;
    std::vector<TaskEntry> entries = runner.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_DOUBLE_EQ(entries[0].snapshot.phaseStartSeconds, expected[k - 1]) << k;
    ++allowed;  // the engine reports on
  }
  // Releases the engine's wait loop before stopping, so stop() cannot wait on a blocked engine.
  done = true;
  runner.stop();
}

TEST(TaskBarFraction, WorkDoneWhileRunningAndFullOnceSucceeded) {
  struct Case {
    const char* name;
    TaskSnapshot task;
    double fraction;
  };
  // Only a tenth done, yet a success fills the bar whatever its figures say.
  TaskSnapshot succeededEarly = succeeded(TaskKind::Extract);
  succeededEarly.progress.bytesDone = 10;
  succeededEarly.progress.bytesTotal = 100;
  // A failure keeps the bar where the work stopped (30 of 100 gives 0.3), and a cancel does the
  // same (70 of 100 gives 0.7).
  TaskSnapshot stopped = failed(TaskKind::Extract, StatusCode::io_failure, L"");
  stopped.progress.bytesDone = 30;
  stopped.progress.bytesTotal = 100;
  TaskSnapshot cancelled = failed(TaskKind::Extract, StatusCode::canceled, L"");
  cancelled.progress.bytesDone = 70;
  cancelled.progress.bytesTotal = 100;
  // With no total the fraction is 0 whatever was done; 300 of 100 clamps to 1; items stand in for
  // bytes when there are none, 25 of 100 giving 0.25.
  const Case cases[] = {
      {"no total", running(TaskKind::Create, 500, 0, 1), 0},
      {"a quarter", running(TaskKind::Create, 25, 100, 1), 0.25},
      {"a quarter of the items, no bytes", withItems(running(TaskKind::Extract, 0, 0, 1), 25, 100), 0.25},
      {"more than the total", running(TaskKind::Create, 300, 100, 1), 1},
      {"succeeded with little progress", succeededEarly, 1},
      {"succeeded without a total", succeeded(TaskKind::Scan), 1},
      {"failed where it stopped", stopped, 0.3},
      {"cancelled where it stopped", cancelled, 0.7},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so 25 / 100 need not be exactly 0.25.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(taskBarFraction(c.task), c.fraction) << c.name;
}

TEST_F(EnglishTexts, HeadlineByStateAndKind) {
  struct Case {
    TaskSnapshot task;
    std::wstring headline;
    bool goodNews;
  };
  // Groups past repair turn a successful repair into "Partly repaired", which is not good news.
  TaskSnapshot partlyRepaired = succeeded(TaskKind::Repair);
  partlyRepaired.recovery.groupsBeyondRepair = 2;
  // A scan that finds damaged shards still did its job: "Damage found" counts as good news.
  TaskSnapshot damageFound = succeeded(TaskKind::Scan);
  damageFound.recovery.damagedShards = 3;
  // A kind value outside the named kinds, taskKindOf(99), is worded as an extraction both while
  // running and once succeeded.
  const Case cases[] = {
      {running(TaskKind::Create, 0, 0, 0), L"Creating archive", true},
      {running(TaskKind::Extract, 0, 0, 0), L"Extracting archive", true},
      {running(taskKindOf(99), 0, 0, 0), L"Extracting archive", true},
      {running(TaskKind::Export, 0, 0, 0), L"Extracting file", true},
      {running(TaskKind::Verify, 0, 0, 0), L"Checking archive", true},
      {running(TaskKind::Test, 0, 0, 0), L"Checking archive", true},
      {running(TaskKind::Split, 0, 0, 0), L"Splitting archive", true},
      {running(TaskKind::Merge, 0, 0, 0), L"Merging parts", true},
      {running(TaskKind::Duplicates, 0, 0, 0), L"Reading archive", true},
      {running(TaskKind::Compare, 0, 0, 0), L"Reading archive", true},
      {running(TaskKind::Scan, 0, 0, 0), L"Scanning for damage", true},
      {running(TaskKind::Repair, 0, 0, 0), L"Repairing archive", true},
      {succeeded(TaskKind::Create), L"Archive created", true},
      {succeeded(TaskKind::Extract), L"Extraction finished", true},
      {succeeded(taskKindOf(99)), L"Extraction finished", true},
      {succeeded(TaskKind::Export), L"File extracted", true},
      {succeeded(TaskKind::Verify), L"Archive is intact", true},
      {succeeded(TaskKind::Test), L"Archive is intact", true},
      {succeeded(TaskKind::Split), L"Archive split", true},
      {succeeded(TaskKind::Merge), L"Parts merged", true},
      {succeeded(TaskKind::Duplicates), L"Finished reading", true},
      {succeeded(TaskKind::Compare), L"Finished reading", true},
      {succeeded(TaskKind::Scan), L"No damage found", true},
      {damageFound, L"Damage found", true},
      {succeeded(TaskKind::Repair), L"Archive repaired", true},
      {partlyRepaired, L"Partly repaired", false},
      {failed(TaskKind::Create, StatusCode::canceled, L""), L"Cancelled", false},
      {failed(TaskKind::Scan, StatusCode::canceled, L""), L"Cancelled", false},
      {failed(TaskKind::Repair, StatusCode::io_failure, L""), L"Could not repair the archive", false},
      {failed(TaskKind::Scan, StatusCode::io_failure, L""), L"Could not read the recovery record", false},
      {failed(TaskKind::Split, StatusCode::io_failure, L""), L"Could not split the archive", false},
      {failed(TaskKind::Merge, StatusCode::io_failure, L""), L"Could not merge the parts", false},
      {failed(TaskKind::Duplicates, StatusCode::io_failure, L""), L"Could not read the archive", false},
      {failed(TaskKind::Compare, StatusCode::io_failure, L""), L"Could not read the archive", false},
      {failed(TaskKind::Verify, StatusCode::corrupt_archive, L""), L"This archive is damaged", false},
      {failed(TaskKind::Test, StatusCode::corrupt_archive, L""), L"This archive is damaged", false},
      {failed(TaskKind::Create, StatusCode::io_failure, L""), L"Could not create the archive", false},
      {failed(TaskKind::Extract, StatusCode::io_failure, L""), L"Could not extract", false},
      {failed(TaskKind::Export, StatusCode::io_failure, L""), L"Could not extract", false},
  };
  for (const Case& c : cases) {
    // The kind is cast to int because the snapshot stores it as uint8_t, which a stream would
    // print as a character.
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.task.kind) << " active " << c.task.active << " succeeded "
                                      << c.task.succeeded);
    EXPECT_EQ(taskPanelHeadline(c.task), c.headline);
    EXPECT_EQ(taskHeadlineIsGoodNews(c.task), c.goodNews);
  }
}

TEST_F(EnglishTexts, RunningSummaryGivesPhasePercentBytesAndSpeed) {
  TaskSnapshot task = running(TaskKind::Create, 3 << 20, 12 << 20, 1.5);
  task.progress.phase = Progress::Phase::Encoding;
  EXPECT_EQ(taskPanelSummary(task), L"Compressing · 25% · 3.0\u00a0MB of 12\u00a0MB · 2.0\u00a0MB/s");

  // Held, it says so and shows no speed: the figure before the hold is no longer true.
  EXPECT_EQ(taskPanelSummary(held(task)), L"Held · 25% · 3.0\u00a0MB of 12\u00a0MB");

  // A slow task keeps its figure in a smaller unit.
  task = running(TaskKind::Create, 48 * 1024 * 3, 12 << 20, 3);
  // 48 * 1024 * 3 bytes is 144 KB, and over 3 s that is 48 KB/s. 144 KB of 12288 KB is about
  // 1.17%, shown as 1%. Figures of ten units or more show no decimal (144 KB), while smaller ones
  // keep one (3.0 MB).
  task.progress.phase = Progress::Phase::Encoding;
  EXPECT_EQ(taskPanelSummary(task), L"Compressing · 1% · 144\u00a0KB of 12\u00a0MB · 48\u00a0KB/s");

  // Speed reads 0 during the first 0.2 seconds; without a total the percentage is 0.
  task = running(TaskKind::Extract, 5 << 20, 0, 0.2);
  // The total is still written, as "0 B", rather than left out.
  task.progress.phase = Progress::Phase::Restoring;
  EXPECT_EQ(taskPanelSummary(task), L"Extracting · 0% · 5.0\u00a0MB of 0\u00a0B · 0\u00a0B/s");

  // Raw numbers, so that values past the named phases can be cast in.
  struct Phase {
    uint8_t phase;
    const wchar_t* title;
  };
  // Two values both read "Compressing", and values past the listed ones (8 and 200) fall back to
  // "Working".
  const Phase phases[] = {{0, L"Scanning"},  {1, L"Analysing"}, {2, L"Compressing"}, {3, L"Compressing"},
                          {4, L"Verifying"}, {5, L"Reading"},   {6, L"Extracting"},  {7, L"Done"},
                          {8, L"Working"},   {200, L"Working"}};
  for (const Phase& p : phases) {
    task.progress.phase = Progress::Phase(p.phase);
    // rfind with position 0 is a starts-with test: only the phase word before the first separator
    // is checked, and the rest of the line is left to the expectations above.
    EXPECT_EQ(taskPanelSummary(task).rfind(std::wstring(p.title) + L" · ", 0), 0u) << int(p.phase);
  }
}

TEST_F(EnglishTexts, SucceededSummaryByKind) {
  struct Case {
    const char* name;
    TaskSnapshot task;
    std::wstring summary;
  };
  std::vector<Case> cases;
  // fill is a generic lambda parameter, so each case passes its own lambda that edits the
  // succeeded snapshot of its kind before the case is stored.
  auto add = [&](const char* name, TaskKind kind, auto fill, std::wstring summary) {
    TaskSnapshot task = succeeded(kind);
    fill(task);
    cases.push_back({name, task, std::move(summary)});
  };
  add(
      "create", TaskKind::Create,
      [](TaskSnapshot& t) {
        t.stats.files = 3;
        t.stats.archiveBytes = 1 << 20;
        t.stats.inputBytes = 4 << 20;
        // A 1 MiB archive from 4 MiB of input is 25.0% of the original; the elapsed time is
        // overridden to 2.5 s.
        t.elapsedSeconds = 2.5;
      },
      L"3 files · 1.0\u00a0MB archive · 25.0% of the original · 2.5\u00a0s");
  add(
      "create of nothing", TaskKind::Create, [](TaskSnapshot& t) { t.stats.archiveBytes = 100; },
      L"0 files · 100\u00a0B archive · 0.0% of the original · 0.5\u00a0s");
  add(
      "create at the name asked for", TaskKind::Create,
      [](TaskSnapshot& t) { t.path = t.outputPath = L"C:\\data\\big.zeb"; },
      L"0 files · 0\u00a0B archive · 0.0% of the original · 0.5\u00a0s");
  // Its name was taken by the time the archive was placed: the panel names the file written.
  add(
      "create that stepped to a free name", TaskKind::Create,
      [](TaskSnapshot& t) {
        // The paths differ, so a second line names the written file by its file name only, "big
        // (2).zeb", not its full path.
        t.path = L"C:\\data\\big.zeb";
        t.outputPath = L"C:\\data\\big (2).zeb";
      },
      L"0 files · 0\u00a0B archive · 0.0% of the original · 0.5\u00a0s\n"
      L"Saved as big (2).zeb: the name chosen was taken while the archive was written.");
  add(
      "extract", TaskKind::Extract,
      [](TaskSnapshot& t) {
        t.stats.files = 1;
        t.stats.inputBytes = 2048;
      },
      L"1 file · 2.0\u00a0KB written · 0.5\u00a0s");
  // Kind 0 is worded as an extraction: "written", with the file count in the plural.
  add(
      "unknown kind", taskKindOf(0), [](TaskSnapshot& t) { t.stats.files = 2; },
      L"2 files · 0\u00a0B written · 0.5\u00a0s");
  add(
      "export", TaskKind::Export,
      [](TaskSnapshot& t) {
        // An export names its output file by name only, with its size and no count.
        t.outputPath = L"C:\\Users\\someone\\readme (2).txt";
        t.stats.inputBytes = 2048;
      },
      L"readme (2).txt · 2.0\u00a0KB · saved beside the archive · 0.5\u00a0s");
  add(
      "verify", TaskKind::Verify,
      [](TaskSnapshot& t) {
        // 1536 bytes is 1.5 KB. A verify says "structure and every block"; the test case below
        // says only "every block".
        t.stats.entries = 12;
        t.stats.inputBytes = 1536;
      },
      L"12 entries · 1.5\u00a0KB checked · structure and every block · 0.5\u00a0s");
  add(
      "test", TaskKind::Test, [](TaskSnapshot& t) { t.stats.entries = 1; },
      L"1 entry · 0\u00a0B checked · every block · 0.5\u00a0s");
  add(
      "split", TaskKind::Split,
      [](TaskSnapshot& t) {
        // 10240 bytes shows as 10 KB, with no decimal at ten units or more.
        t.parts.partCount = 3;
        t.parts.byteCount = 10240;
      },
      L"3 parts · 10\u00a0KB · 0.5\u00a0s");
  add(
      "merge", TaskKind::Merge,
      [](TaskSnapshot& t) {
        // A count of one takes the singular: "1 part".
        t.parts.partCount = 1;
        t.parts.byteCount = 100;
      },
      L"1 part · 100\u00a0B · 0.5\u00a0s");
  add(
      "duplicates", TaskKind::Duplicates,
      [](TaskSnapshot& t) {
        // duplicateRedundant is set, but the expected summary names only the groups and the
        // reclaimable bytes.
        t.duplicateGroups = 4;
        t.duplicateRedundant = 9;
        t.duplicateReclaimable = 1 << 20;
      },
      L"4 duplicate groups · 1.0\u00a0MB reclaimable · 0.5\u00a0s");
  add(
      "compare", TaskKind::Compare,
      [](TaskSnapshot& t) {
        // English groups thousands with a comma (1,500), a folder-only count of zero is still
        // written, and a compare summary has no elapsed time.
        t.compareIdentical = 1500;
        t.compareDifferent = 2;
        t.compareOnlyInArchive = 1;
      },
      L"1,500 identical · 2 differing · 1 only in the archive · 0 only in the folder");
  for (const Case& c : cases) EXPECT_EQ(taskPanelSummary(c.task), c.summary) << c.name;
}

TaskSnapshot withRenamed(TaskSnapshot task, size_t count) {
  // Entries get the default rename reason, the one worded "Windows cannot hold its stored name";
  // numbering from 1 keeps the names distinct and ordered.
  for (size_t i = 1; i <= count; ++i) {
    const std::wstring n = std::to_wstring(i);
    task.stats.renamed.push_back({L"src/aux" + n + L".c", L"src/aux" + n + L"_.c"});
  }
  return task;
}
TaskSnapshot withNamesTaken(TaskSnapshot task, size_t count) {
  // The nameTaken reason, which the summary words apart from the default one ("other entries have
  // the same names on Windows").
  for (size_t i = 1; i <= count; ++i) {
    const std::wstring n = std::to_wstring(i);
    task.stats.renamed.push_back({L"src/Readme" + n, L"src/Readme" + n + L"_", RenameReason::nameTaken});
  }
  return task;
}
TaskSnapshot withChanged(TaskSnapshot task, size_t count) {
  // Changed-while-read files are full paths and are listed as given.
  for (size_t i = 1; i <= count; ++i)
    task.stats.changedWhileRead.push_back(L"C:\\logs\\app" + std::to_wstring(i) + L".log");
  return task;
}

// A success the engine warned of is no plain success: the headline takes the accent, and the
// summary says what was renamed or changed, naming the first three and counting the rest. The
// warnings come from the outcome, not the kind: whatever queued the task, the panel says them.
TEST_F(EnglishTexts, ASuccessTheEngineWarnedOfSaysWhatItWarnedOf) {
  TaskSnapshot extracted = succeeded(TaskKind::Extract);
  extracted.stats.files = 5;
  extracted.stats.inputBytes = 2048;
  TaskSnapshot created = succeeded(TaskKind::Create);
  created.stats.files = 2;
  created.stats.archiveBytes = 1024;
  created.stats.inputBytes = 4096;
  const std::wstring extractLine = L"5 files \u00b7 2.0\u00a0KB written \u00b7 0.5\u00a0s";
  const std::wstring createLine = L"2 files \u00b7 1.0\u00a0KB archive \u00b7 25.0% of the original \u00b7 0.5\u00a0s";
  TaskSnapshot controls = succeeded(TaskKind::Extract);
  // The brace list builds a five-character string that keeps its embedded L'\0', which a string
  // literal would end at. The expected text shows the newline, escape and NUL as their control
  // pictures U+240A, U+241B and U+2400.
  controls.stats.renamed.push_back({std::wstring{L'a', L'\n', L'b', L'\x1b', L'\0'}, L"a_b__"});
  TaskSnapshot exported = succeeded(TaskKind::Export);
  // An export is warned of like an extraction: the rename shows under the export's own figures
  // line.
  exported.outputPath = L"C:\\Users\\someone\\aux_ (2).c";
  exported.stats.renamed.push_back({L"src/aux.c", L"aux_ (2).c"});
  // A failed task that carries rename figures: only its headline and its empty warning line are
  // checked.
  TaskSnapshot failedWithStats = withRenamed(failed(TaskKind::Extract, StatusCode::io_failure, L""), 1);
  TaskSnapshot unplaced = extracted;
  // An entry not placed at all; its escape character is expected as the picture U+241B.
  unplaced.stats.unplaced.push_back(L"aux/x\x1b");
  TaskSnapshot skipped = extracted;
  skipped.stats.files = 0;
  // Skipped files are not counted in the files written, so the figures read 0 files; the 2,000
  // skipped are a note, not a warning.
  skipped.stats.skippedExisting = 2000;
  TaskSnapshot unstamped = extracted;
  // Four files; only the first three are named, so the fourth, with its control character, never
  // appears in the text.
  for (const wchar_t* name : {L"C:\\out\\a.txt", L"C:\\out\\b.txt", L"C:\\out\\c.txt", L"C:\\out\\d\x1b.txt"})
    unstamped.stats.unstamped.push_back({name, L"Cannot set times on '...': Access is denied."});
  struct Case {
    const char* name;
    TaskSnapshot task;
    std::wstring headline;
    bool goodNews;
    std::wstring summary;
    std::wstring warningLine;  // the tasks list's line
  } cases[] = {
      {"extracted, nothing renamed", extracted, L"Extraction finished", true, extractLine, L""},
      {"one renamed", withRenamed(extracted, 1), L"Extraction finished", false,
       extractLine + L"\n1 entry renamed: Windows cannot hold its stored name\nsrc/aux1.c \u2192 src/aux1_.c",
       L"1 entry renamed: Windows cannot hold its stored name"},
      {"three renamed, all named", withRenamed(extracted, 3), L"Extraction finished", false,
       extractLine + L"\n3 entries renamed: Windows cannot hold their stored names\nsrc/aux1.c \u2192 src/aux1_.c\n"
                     L"src/aux2.c \u2192 src/aux2_.c\nsrc/aux3.c \u2192 src/aux3_.c",
       L"3 entries renamed: Windows cannot hold their stored names"},
      {"five renamed, three named", withRenamed(extracted, 5), L"Extraction finished", false,
       extractLine + L"\n5 entries renamed: Windows cannot hold their stored names\nsrc/aux1.c \u2192 src/aux1_.c\n"
                     L"src/aux2.c \u2192 src/aux2_.c\nsrc/aux3.c \u2192 src/aux3_.c\n+2 more",
       L"5 entries renamed: Windows cannot hold their stored names"},
      {"renamed for either reason, each said apart", withNamesTaken(withRenamed(extracted, 1), 4),
       L"Extraction finished", false,
       extractLine + L"\n1 entry renamed: Windows cannot hold its stored name\nsrc/aux1.c \u2192 src/aux1_.c"
                     L"\n4 entries renamed: other entries have the same names on Windows\nsrc/Readme1 \u2192 "
                     L"src/Readme1_\nsrc/Readme2 \u2192 src/Readme2_\nsrc/Readme3 \u2192 src/Readme3_\n+1 more",
       L"1 entry renamed: Windows cannot hold its stored name  \u00b7  4 entries renamed: other entries have the "
       L"same names on Windows"},
      {"an entry not extracted", unplaced, L"Extraction finished", false,
       extractLine + L"\n1 entry not extracted: under names Windows can hold, its path would be too long\naux/x\u241B",
       L"1 entry not extracted: under names Windows can hold, its path would be too long"},
      // Skipped as the policy asked: no warning, but the count of files written leaves them out.
      {"files skipped", skipped, L"Extraction finished", true,
       L"0 files \u00b7 2.0\u00a0KB written \u00b7 0.5\u00a0s\n2,000 files skipped: files of those names were already "
       L"there",
       L""},
      {"files without their times or attributes", unstamped, L"Extraction finished", false,
       extractLine + L"\n4 files extracted without their stored times or attributes: the file system refused them\n"
                     L"C:\\out\\a.txt\nC:\\out\\b.txt\nC:\\out\\c.txt\n+1 more",
       L"4 files extracted without their stored times or attributes: the file system refused them"},
      {"an exported entry renamed", exported, L"File extracted", false,
       L"aux_ (2).c \u00b7 0\u00a0B \u00b7 saved beside the archive \u00b7 0.5\u00a0s\n"
       L"1 entry renamed: Windows cannot hold its stored name\nsrc/aux.c \u2192 aux_ (2).c",
       L"1 entry renamed: Windows cannot hold its stored name"},
      {"control characters shown as their pictures", controls, L"Extraction finished", false,
       L"0 files \u00b7 0\u00a0B written \u00b7 0.5\u00a0s\n1 entry renamed: Windows cannot hold its stored name\n"
       L"a\u240Ab\u241B\u2400 \u2192 a_b__",
       L"1 entry renamed: Windows cannot hold its stored name"},
      {"created, one changed", withChanged(created, 1), L"Archive created", false,
       createLine +
           L"\n1 file changed while it was read: its copy in the archive may be inconsistent\nC:\\logs\\app1.log",
       L"1 file changed while it was read: its copy in the archive may be inconsistent"},
      {"created, four changed", withChanged(created, 4), L"Archive created", false,
       createLine + L"\n4 files changed while they were read: their copies in the archive may be inconsistent\n"
                    L"C:\\logs\\app1.log\nC:\\logs\\app2.log\nC:\\logs\\app3.log\n+1 more",
       L"4 files changed while they were read: their copies in the archive may be inconsistent"},
      {"a kind the table does not know", withChanged(withRenamed(succeeded(taskKindOf(99)), 1), 1),
       L"Extraction finished", false,
       L"0 files \u00b7 0\u00a0B written \u00b7 0.5\u00a0s\n1 entry renamed: Windows cannot hold its stored name\n"
       L"src/aux1.c \u2192 src/aux1_.c\n1 file changed while it was read: its copy in the archive may be "
       L"inconsistent\nC:\\logs\\app1.log",
       L"1 entry renamed: Windows cannot hold its stored name  \u00b7  1 file changed while it was read: its "
       L"copy in the archive may be inconsistent"},
      // Only an outcome warns: a running or failed task's figures are not what it wrote.
      {"failed", failedWithStats, L"Could not extract", false, L"", L""},
  };
  // For each case the headline, its accent and the warning line are checked; the summary only when
  // the task succeeded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(taskPanelHeadline(c.task), c.headline);
    EXPECT_EQ(taskHeadlineIsGoodNews(c.task), c.goodNews);
    // The failed case's empty expected summary is therefore never compared.
    if (c.task.succeeded) {
      EXPECT_EQ(taskPanelSummary(c.task), c.summary);
    }
    EXPECT_EQ(taskWarningLine(c.task), c.warningLine);
  }
  // A running task's figures raise no warning: its headline stays good news and its warning line
  // is empty.
  TaskSnapshot stillRunning = withRenamed(running(TaskKind::Extract, 1, 2, 1), 2);
  EXPECT_TRUE(taskHeadlineIsGoodNews(stillRunning));
  EXPECT_EQ(taskWarningLine(stillRunning), L"");
}

// The record covers the shards only: a damaged footer, or an archive that does not open although
// every shard matches, is neither "no damage" nor "whole again".
TEST_F(EnglishTexts, ScanAndRepairAreWordedByWhatTheRecordFound) {
  struct Case {
    const char* name;
    TaskKind kind;
    RecoveryReport report;
    std::wstring headline;
    std::wstring summary;
    bool goodNews;
  };
  // Each report below copies one before it and changes a field: damaged has 3 damaged shards of
  // the 40, beyond adds one group past repair, partial rebuilds 1 of those, rebuiltButShut
  // rebuilds 3 but does not open.
  RecoveryReport clean;
  clean.shardsChecked = 40;
  RecoveryReport damaged = clean;
  damaged.damagedShards = 3;
  RecoveryReport beyond = damaged;
  beyond.groupsBeyondRepair = 1;
  RecoveryReport footer = clean;
  footer.footerDamaged = true;
  RecoveryReport shut = clean;
  // The open failure's text is shown after "Technical details:" in the summary.
  shut.openFailure = L"The chunk table is damaged";
  RecoveryReport rebuilt = damaged;
  rebuilt.shardsRebuilt = 3;
  RecoveryReport partial = beyond;
  partial.shardsRebuilt = 1;
  RecoveryReport footerLeft = rebuilt;
  footerLeft.footerDamaged = true;
  RecoveryReport footerRebuilt = footer;
  footerRebuilt.footerRebuilt = true;
  RecoveryReport rebuiltButShut = rebuilt;
  rebuiltButShut.openFailure = L"The chunk table is damaged";

  const Case cases[] = {
      {"scan, clean", TaskKind::Scan, clean, L"No damage found",
       L"40 shards checked · every one matches its checksum · 0.5\u00a0s", true},
      {"scan, damaged", TaskKind::Scan, damaged, L"Damage found",
       L"3 damaged shards of 40 · Repair archive can put them back", true},
      {"scan, damaged past the record", TaskKind::Scan, beyond, L"Damage found",
       L"3 damaged shards of 40 · Repair archive can put back only part of them", true},
      {"scan, footer", TaskKind::Scan, footer, L"Damage found",
       L"Every shard matches its checksum, but the archive's footer is damaged · Repair archive can try to rebuild it",
       true},
      {"scan, does not open", TaskKind::Scan, shut, L"Damage found",
       L"Every shard matches its checksum, but the archive does not open, and its recovery record cannot repair "
       L"that\nTechnical details: The chunk table is damaged",
       true},
      {"repair, nothing damaged", TaskKind::Repair, clean, L"Archive repaired",
       L"40 shards checked · every one matches its checksum · 0.5\u00a0s", true},
      {"repair, rebuilt", TaskKind::Repair, rebuilt, L"Archive repaired",
       L"3 shards rebuilt · the archive is whole again · 0.5\u00a0s", true},
      {"repair, partly", TaskKind::Repair, partial, L"Partly repaired",
       L"1 shard rebuilt, but 1 group were damaged past what the record reserves", false},
      {"repair, footer left", TaskKind::Repair, footerLeft, L"Partly repaired",
       L"3 shards rebuilt, but the archive's footer could not be rebuilt, so the archive is still incomplete", false},
      {"repair, footer rebuilt", TaskKind::Repair, footerRebuilt, L"Archive repaired",
       L"The archive's footer was rebuilt · the archive is whole again · 0.5\u00a0s", true},
      {"repair, does not open", TaskKind::Repair, shut, L"Could not repair the archive",
       L"Every shard matches its checksum, but the archive does not open, and its recovery record cannot repair "
       L"that\nTechnical details: The chunk table is damaged",
       false},
      {"repair, rebuilt but does not open", TaskKind::Repair, rebuiltButShut, L"Could not repair the archive",
       L"Every shard matches its checksum, but the archive does not open, and its recovery record cannot repair "
       L"that\nTechnical details: The chunk table is damaged",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is a success: the wording comes only from the recovery report and the kind.
    TaskSnapshot task = succeeded(c.kind);
    task.recovery = c.report;
    EXPECT_EQ(taskPanelHeadline(task), c.headline);
    EXPECT_EQ(taskPanelSummary(task), c.summary);
    EXPECT_EQ(taskHeadlineIsGoodNews(task), c.goodNews);
    // Every Repair case offers to open its output, even the one headlined "Could not repair the
    // archive"; no Scan case does.
    EXPECT_EQ(taskOutputCanBeOpened(task), c.kind == TaskKind::Repair);
  }
}

TaskSnapshot readAs(ArchiveKind kind, TaskSnapshot task) {
  // The archive kind read changes the wording: zip and 7z name the method, tar adds no extraction
  // advice, and unknown means not an archive.
  task.readKind = kind;
  return task;
}
// The facts a failure names beside its message.
TaskSnapshot named(std::wstring path, TaskSnapshot task) {
  // A full path; the summary shows only its last component or its part below the output folder.
  task.errorFacts.path = std::move(path);
  return task;
}
TaskSnapshot problem(FileProblem fileProblem, TaskSnapshot task) {
  // The kind of file problem chooses the reason sentence; with no file named, the output path
  // stands for the file.
  task.errorFacts.fileProblem = fileProblem;
  return task;
}
TaskSnapshot method(std::wstring name, TaskSnapshot task) {
  // The method name is put into the sentence for an unsupported method or encryption.
  task.errorFacts.method = std::move(name);
  return task;
}
TaskSnapshot writing(std::wstring output, TaskSnapshot task) {
  // The output path is both the file named when the engine named none and the base folder that
  // paths in the way are shown relative to.
  task.outputPath = std::move(output);
  return task;
}
// Damage the engine found in the entries named, `count` in all, in an archive (read from `archive`)
// that has a recovery record or not.
TaskSnapshot damagedIn(std::vector<std::wstring> entries, uint64_t count, bool record, TaskSnapshot task) {
  // entryCount can exceed the names given: with three named and five in all, the text names the
  // first and counts 4 more.
  task.errorFacts.damage.namedEntries = std::move(entries);
  task.errorFacts.damage.entryCount = count;
  task.errorFacts.damage.recoveryRecord = record;
  // The archive path is fixed so that the damage sentences have an archive to refer to.
  task.path = L"D:\\backup\\photos.zeb";
  return task;
}
// Damage in a part of the archive other than its entries' data.
TaskSnapshot damagedPart(DamagedPart part, bool record, TaskSnapshot task) {
  // Damage outside the entries' data, such as the header, the list of contents, a cut-short file
  // or a split part.
  task.errorFacts.damage.part = part;
  task.errorFacts.damage.recoveryRecord = record;
  task.path = L"D:\\backup\\photos.zeb";
  return task;
}

// A failure is headlined and summarised by its reason; a verify or test that could not read the
// file found no damage, so only damage is headlined as damage.
TEST_F(EnglishTexts, FailureHeadlineAndSummaryGiveTheReasonAndItsDetails) {
  struct Case {
    const char* name;
    TaskSnapshot task;
    std::wstring headline;
    std::wstring summary;
  };
  // A summary is built from paragraphs: the reason (left out when the headline already gives it),
  // the kept-files line, advice on damage, then the engine's message after "Technical details:".
  // An empty message adds no details line, and kept(0) or a Create adds no kept line.
  const Case cases[] = {
      {"scan of a missing file", failed(TaskKind::Scan, StatusCode::not_found, L""),
       L"Could not read the recovery record", L"That file could not be found"},
      {"extract of a missing file", failed(TaskKind::Extract, StatusCode::not_found, L""), L"Could not extract",
       L"That file could not be found"},
      // What an extraction had written stays, counted; the folders it made and left empty are the
      // engine's to remove or to name, and its message shows under the reason.
      {"extract that failed halfway", kept(3, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"")),
       L"Could not extract", L"This archive is damaged\n3 files extracted in full before the failure were kept."},
      {"extract that failed after one file", kept(1, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"")),
       L"Could not extract", L"This archive is damaged\n1 file extracted in full before the failure was kept."},
      {"extract that failed within its first file",
       kept(0, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"")), L"Could not extract",
       L"This archive is damaged"},
      {"extract that failed naming what it left",
       kept(2, failed(TaskKind::Extract, StatusCode::io_failure, L"Disk full; left the empty folder out/docs")),
       L"Could not extract",
       L"A file could not be read or written\n2 files extracted in full before the failure were kept.\n"
       L"Technical details: Disk full; left the empty folder out/docs"},
      {"create that failed halfway", kept(3, failed(TaskKind::Create, StatusCode::io_failure, L"")),
       L"Could not create the archive", L"A file could not be read or written"},
      {"extract of a missing archive, named",
       named(L"/data/photos.zeb", failed(TaskKind::Extract, StatusCode::not_found, L"Cannot open '/data/photos.zeb'")),
       L"Could not extract", L"photos.zeb could not be found.\nTechnical details: Cannot open '/data/photos.zeb'"},
      // A check's headline is the reason already: the summary does not say it again.
      {"verify of a damaged archive",
       failed(TaskKind::Verify, StatusCode::corrupt_archive, L"Block 7 failed its check"), L"This archive is damaged",
       L"Technical details: Block 7 failed its check"},
      {"extract of a damaged archive",
       failed(TaskKind::Extract, StatusCode::corrupt_archive, L"Block 7 failed its check"), L"Could not extract",
       L"This archive is damaged\nTechnical details: Block 7 failed its check"},
      {"create, disk full", failed(TaskKind::Create, StatusCode::io_failure, L"Disk full"),
       L"Could not create the archive", L"A file could not be read or written\nTechnical details: Disk full"},
      // The engine named neither the file nor the problem: the archive being written is the file.
      {"create, disk full, told as a fact",
       writing(L"D:\\backup\\photos.zeb",
               problem(FileProblem::DiskFull,
                       failed(TaskKind::Create, StatusCode::io_failure, L"Write failed on '<handle>': disk full"))),
       L"Could not create the archive",
       L"There is not enough free space on the disk to write photos.zeb.\n"
       L"Technical details: Write failed on '<handle>': disk full"},
      {"extract, disk full at a named file",
       named(L"holiday.mp4", problem(FileProblem::DiskFull, failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"Could not extract", L"There is not enough free space on the disk to write holiday.mp4.\nTechnical details: x"},
      {"extract, access denied",
       named(L"C:\\out\\a.txt",
             problem(FileProblem::AccessDenied, failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"Could not extract", L"TOLZEB is not allowed to open or write a.txt.\nTechnical details: x"},
      {"extract, file in use",
       named(L"a.txt", problem(FileProblem::InUse, failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"Could not extract", L"a.txt is in use by another program.\nTechnical details: x"},
      // Split refuses to replace another archive's parts, which may be all there is of that archive.
      {"split over another archive's parts",
       named(L"C:\\backup\\photos.zeb.001",
             problem(FileProblem::PartOfAnotherArchive,
                     failed(TaskKind::Split, StatusCode::already_exists, L"Cannot split: x"))),
       L"Could not split the archive",
       L"photos.zeb.001 is a part of another archive, perhaps of an earlier archive of this name that was split, "
       L"and may be the only copy of that archive. Move or delete that archive's parts, or give this archive another "
       L"name, then split again.\nTechnical details: Cannot split: x"},
      {"test of a zip with a method not read",
       readAs(ArchiveKind::zip, failed(TaskKind::Test, StatusCode::unsupported_version, L"method 12")),
       L"This archive uses a method TOLZEB cannot read", L"Technical details: method 12"},
      {"extract of a zip in BZip2",
       method(L"BZip2", readAs(ArchiveKind::zip, failed(TaskKind::Extract, StatusCode::unsupported_version,
                                                        L"Entry uses compression method 12"))),
       L"Could not extract",
       L"The archive is compressed with BZip2, which TOLZEB cannot read.\n"
       L"Technical details: Entry uses compression method 12"},
      {"test of a 7z in PPMd",
       method(L"PPMd", readAs(ArchiveKind::sevenZip, failed(TaskKind::Test, StatusCode::unsupported_version, L"y"))),
       L"This archive uses a method TOLZEB cannot read",
       L"The archive is compressed with PPMd, which TOLZEB cannot read.\nTechnical details: y"},
      {"extract of an encrypted zip",
       method(L"ZipCrypto", readAs(ArchiveKind::zip, failed(TaskKind::Extract, StatusCode::unsupported_version, L"z"))),
       L"Could not extract",
       L"The archive is encrypted with ZipCrypto, which TOLZEB cannot read.\nTechnical details: z"},
      {"extract of no archive",
       readAs(ArchiveKind::unknown, failed(TaskKind::Extract, StatusCode::unsupported_version, L"")),
       L"Could not extract", L"This file is not an archive TOLZEB can read"},
      {"verify of no archive",
       readAs(ArchiveKind::unknown, failed(TaskKind::Verify, StatusCode::unsupported_version, L"")),
       L"This file is not an archive TOLZEB can read", L""},
      {"test of no archive", readAs(ArchiveKind::unknown, failed(TaskKind::Test, StatusCode::unsupported_version, L"")),
       L"This file is not an archive TOLZEB can read", L""},
      {"verify of a newer .zeb", failed(TaskKind::Verify, StatusCode::unsupported_version, L""),
       L"This archive was written by a newer version of TOLZEB", L""},
      {"test, wrong password", failed(TaskKind::Test, StatusCode::authentication_failed, L""),
       L"The password is wrong, or the archive has been altered", L""},
      {"extract, wrong password", failed(TaskKind::Extract, StatusCode::authentication_failed, L"Tag mismatch"),
       L"Could not extract",
       L"The password is wrong, or the archive has been altered\nTechnical details: Tag mismatch"},
      {"verify, read error", failed(TaskKind::Verify, StatusCode::io_failure, L"Disk gone"),
       L"A file could not be read or written", L"Technical details: Disk gone"},
      // Damage names where it lies, from the entries the engine gave beside its English, and offers
      // the repair where the archive carries a recovery record.
      {"extract of a .zeb damaged in one entry",
       kept(2, damagedIn({L"src/f5.txt"}, 1, false, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"d"))),
       L"Could not extract",
       L"The damage lies in src/f5.txt.\n2 files extracted in full before the failure were kept.\n"
       L"The entries outside the damage can still be extracted: open the archive, select them and extract them.\n"
       L"Technical details: d"},
      {"extract of a .zeb with a recovery record",
       damagedIn({L"src/f5.txt"}, 1, true, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"d")),
       L"Could not extract",
       L"The damage lies in src/f5.txt.\n"
       L"This archive carries a recovery record that can restore it: choose \"Repair archive\".\nTechnical details: d"},
      {"test of a chunk of five entries",
       damagedIn({L"a", L"b", L"c"}, 5, false, failed(TaskKind::Test, StatusCode::corrupt_archive, L"d")),
       L"This archive is damaged",
       L"The damage lies in a and 4 more entries.\n"
       L"The entries outside the damage can still be extracted: open the archive, select them and extract them.\n"
       L"Technical details: d"},
      {"verify of a chunk of two entries",
       damagedIn({L"a", L"b"}, 2, false, failed(TaskKind::Verify, StatusCode::corrupt_archive, L"d")),
       L"This archive is damaged",
       L"The damage lies in a and 1 more entry.\n"
       L"The entries outside the damage can still be extracted: open the archive, select them and extract them.\n"
       L"Technical details: d"},
      // A tar keeps no entry apart from the stream before it: nothing more to take out.
      {"extract of a tar damaged in an entry",
       readAs(ArchiveKind::tar, damagedIn({L"a"}, 1, false, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"d"))),
       L"Could not extract", L"The damage lies in a.\nTechnical details: d"},
      // Damage outside the entries names the part of the archive it lies in.
      {"test of a .zeb whose list of contents is damaged",
       damagedPart(DamagedPart::contents, false, failed(TaskKind::Test, StatusCode::corrupt_archive, L"d")),
       L"This archive is damaged",
       L"The damage lies in the archive's list of contents.\nThe archive has no recovery record to restore this; a "
       L"copy of it kept elsewhere is the way back.\nTechnical details: d"},
      {"extract of a .zeb with a damaged header and a record",
       damagedPart(DamagedPart::header, true, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"d")),
       L"Could not extract",
       L"The damage lies in the archive's header.\n"
       L"This archive carries a recovery record that can restore it: choose \"Repair archive\".\nTechnical details: d"},
      {"verify of a .zeb cut short",
       damagedPart(DamagedPart::cutShort, false, failed(TaskKind::Verify, StatusCode::corrupt_archive, L"d")),
       L"This archive is damaged",
       L"The archive is cut short: the file ends before the archive does.\nThe archive has no recovery record to "
       L"restore this; a copy of it kept elsewhere is the way back.\nTechnical details: d"},
      // A merge names the part file, and what it wrote when the record can restore the archive.
      {"merge of a set with a damaged part",
       writing(L"C:\\b\\m.zeb", named(L"C:\\b\\r.zeb.002", damagedPart(DamagedPart::splitPart, true,
                                                                   failed(TaskKind::Merge, StatusCode::corrupt_archive,
                                                                          L"m")))),
       L"Could not merge the parts",
       L"The part r.zeb.002 is damaged, or is not a part of this set.\nThe parts were joined into m.zeb all the same: "
       L"its recovery record can restore it. Choose \"Repair archive\".\nTechnical details: m"},
      {"merge of a set with a part of another archive",
       writing(L"C:\\b\\m.zeb", named(L"C:\\b\\r.zeb.003", damagedPart(DamagedPart::splitPart, false,
                                                                   failed(TaskKind::Merge, StatusCode::corrupt_archive,
                                                                          L"m")))),
       L"Could not merge the parts", L"The part r.zeb.003 is damaged, or is not a part of this set.\nTechnical details: m"},
      {"extract of the first part of a split archive",
       readAs(ArchiveKind::unknown,
              named(L"C:\\b\\r.zeb.001", problem(FileProblem::SplitPart, failed(TaskKind::Extract,
                                                                                 StatusCode::unsupported_version, L"p")))),
       L"Could not extract",
       L"r.zeb.001 is one part of a split archive. Join its parts with Merge parts on the Tools page, then open the "
       L"archive they make.\nTechnical details: p"},
      {"test of a .tar.gz damaged from an entry on",
       [] {
         TaskSnapshot task = damagedIn({L"a"}, 1, false, failed(TaskKind::Test, StatusCode::corrupt_archive, L"d"));
         task.errorFacts.damage.alsoLaterEntries = true;
         return task;
       }(),
       L"This archive is damaged", L"The damage lies in a and the entries after it.\nTechnical details: d"},
      {"split over a file that is no part",
       named(L"C:\\backup\\photos.zeb.001",
             problem(FileProblem::NotAPart, failed(TaskKind::Split, StatusCode::already_exists, L"Cannot split: x"))),
       L"Could not split the archive",
       L"photos.zeb.001 is already there and is not a part of this archive. Move or rename it, then split again.\n"
       L"Technical details: Cannot split: x"},
  };
  // Whatever the reason, a failure's headline is never good news.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(taskPanelHeadline(c.task), c.headline);
    EXPECT_EQ(taskPanelSummary(c.task), c.summary);
    EXPECT_FALSE(taskHeadlineIsGoodNews(c.task));
  }
}

// A failure names what the user knows: the file in the way by its path below the folder the task
// writes into, and a folder that refused a new file as that folder; never a staging file of the
// run's own, and never the destination folder as if it were a file.
TEST_F(EnglishTexts, AFailureNamesTheFileOrFolderTheUserKnows) {
  // Names a file and the folder that refused it. The summary names the folder relative to the
  // output path, or by its last component when it is the output folder, and a drive root as it
  // stands.
  const auto refused = [](std::wstring folder, std::wstring file, TaskSnapshot task) {
    task.errorFacts.folder = std::move(folder);
    return named(std::move(file), problem(FileProblem::AccessDenied, task));
  };
  const struct {
    const char* name;
    TaskSnapshot task;
    std::wstring summary;
  } cases[] = {
      {"a file in the way, deep in the destination",
       writing(L"/data/out", named(L"/data/out/dane/binarne/dane-1.bin",
                                   failed(TaskKind::Extract, StatusCode::already_exists, L"x"))),
       L"dane/binarne/dane-1.bin is already there.\nTechnical details: x"},
      {"a clash the engine did not name",
       writing(L"/data/out", failed(TaskKind::Extract, StatusCode::already_exists, L"x")),
       L"A file of that name is already there\nTechnical details: x"},
      {"the destination refuses a new file",
       writing(L"/data/out/",
               refused(L"/data/out", L"/data/out/alpha.txt", failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"TOLZEB is not allowed to write in the folder out.\nTechnical details: x"},
      {"a folder of the archive refuses a new file",
       writing(L"/data/out", refused(L"/data/out/docs/old", L"/data/out/docs/old/a.txt",
                                     failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"TOLZEB is not allowed to write in the folder docs/old.\nTechnical details: x"},
      {"a refused extraction the engine did not name",
       writing(L"C:\\out", problem(FileProblem::AccessDenied, failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"TOLZEB is not allowed to write in the folder out.\nTechnical details: x"},
      {"the archive's folder refuses it",
       writing(L"D:\\backup\\photos.zeb", refused(L"D:\\backup", L"D:\\backup\\photos.zeb",
                                                  failed(TaskKind::Create, StatusCode::io_failure, L"x"))),
       L"TOLZEB is not allowed to write in the folder backup.\nTechnical details: x"},
      {"a drive that refuses it",
       writing(L"D:\\photos.zeb",
               refused(L"D:\\", L"D:\\photos.zeb", failed(TaskKind::Create, StatusCode::io_failure, L"x"))),
       L"TOLZEB is not allowed to write in the folder D:\\.\nTechnical details: x"},
      {"the archive itself is refused, not a folder",
       named(L"/data/a.zeb",
             problem(FileProblem::AccessDenied, failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"TOLZEB is not allowed to open or write a.zeb.\nTechnical details: x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(taskPanelSummary(c.task), c.summary);
  }
}

// An archive that was never given a recovery record is not a failure to read one: the panel says it
// has none and how to add one, in ink and muted text.
TEST_F(EnglishTexts, ScanOrRepairWithoutARecordSaysHowToAddOne) {
  // The command names the archive as it can be pasted into a command prompt.
  const struct {
    // The archive path as the summary must show it in the command: quoted when it holds spaces,
    // bare otherwise.
    TaskKind kind;
    std::wstring archive;
    std::wstring command;
  } cases[] = {
      {TaskKind::Scan, L"D:\\backup.zeb", L"zeb protect D:\\backup.zeb"},
      {TaskKind::Repair, L"C:\\Users\\Ann Lee\\photos (2).zeb", L"zeb protect \"C:\\Users\\Ann Lee\\photos (2).zeb\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    // A general status whose message says the archive has no record; the headline and summary come
    // out the same for both kinds.
    TaskSnapshot task = failed(c.kind, StatusCode::general, L"This archive has no recovery record");
    task.path = c.archive;
    EXPECT_EQ(taskPanelHeadline(task), L"This archive has no recovery record");
    EXPECT_EQ(
        taskPanelSummary(task),
        L"Add one with " + c.command + L" in a command prompt. Without one, \"Check thoroughly\" still finds damage.");
    // Having no record is not a failure: the headline counts as good news and the summary is calm.
    EXPECT_TRUE(taskHeadlineIsGoodNews(task));
    EXPECT_TRUE(taskSummaryIsCalm(task));
  }
  // Damaged, and without a record to repair it from: that is a failure, and told as damage.
  const TaskSnapshot damaged = failed(TaskKind::Scan, StatusCode::corrupt_archive, L"Footer gone; no record");
  // With corrupt_archive the reason is said in the summary, because a scan's failure headline is
  // not the reason.
  EXPECT_EQ(taskPanelSummary(damaged), L"This archive is damaged\nTechnical details: Footer gone; no record");
  EXPECT_FALSE(taskHeadlineIsGoodNews(damaged));
  EXPECT_FALSE(taskSummaryIsCalm(damaged));
}

// The reason reads in the user's language; the engine's English stays on the line of technical
// details, and the headline is not said again under itself.
TEST(FailureTexts, TheReasonIsInTheUsersLanguageAndTheEnglishOnlyInTheDetails) {
  // Held for the whole test, since each case loads its own catalogue inside the loop.
  i18n::testing::ProgramFolder noOverrides;
  struct {
    const wchar_t* tag;
    TaskSnapshot task;
    std::wstring headline;
    std::wstring summary;
  } cases[] = {
      {L"ru-RU",
       failed(TaskKind::Extract, StatusCode::corrupt_archive,
              L"Huffman bitstream has trailing data after the last symbol"),
       L"Не удалось извлечь",
       L"Этот архив повреждён\nТехнические подробности: Huffman bitstream has trailing data after the last symbol"},
      {L"de-DE",
       method(L"BZip2",
              readAs(ArchiveKind::sevenZip, failed(TaskKind::Extract, StatusCode::unsupported_version,
                                                   L"7z: this archive uses BZip2, which this build does not read"))),
       L"Extrahieren nicht möglich",
       L"Das Archiv ist mit BZip2 komprimiert, das TOLZEB nicht lesen kann.\n"
       L"Technische Details: 7z: this archive uses BZip2, which this build does not read"},
      {L"de-DE",
       named(L"film.mp4", problem(FileProblem::DiskFull, failed(TaskKind::Extract, StatusCode::io_failure, L"x"))),
       L"Extrahieren nicht möglich",
       L"Auf dem Datenträger ist nicht genug freier Speicher, um film.mp4 zu schreiben.\nTechnische Details: x"},
      {L"ru-RU", failed(TaskKind::Verify, StatusCode::corrupt_archive, L"Block 7 failed its check"),
       L"Этот архив повреждён", L"Технические подробности: Block 7 failed its check"},
      // The damaged entry in the user's words, never only inside the English.
      {L"es-ES", damagedIn({L"src/f5.txt"}, 1, false, failed(TaskKind::Extract, StatusCode::corrupt_archive, L"d")),
       L"No se pudo extraer",
       L"El daño está en src/f5.txt.\nLas entradas fuera del daño aún se pueden extraer: abra el archivo comprimido, "
       L"selecciónelas y extráigalas.\nDetalles técnicos: d"},
      // The merge names the part file in the user's words.
      {L"hu-HU",
       writing(L"C:\\b\\m.zeb",
               named(L"C:\\b\\r.zeb.002", damagedPart(DamagedPart::splitPart, true,
                                                      failed(TaskKind::Merge, StatusCode::corrupt_archive, L"m")))),
       L"Nem sikerült egyesíteni a részeket",
       L"A(z) r.zeb.002 rész sérült, vagy nem ehhez a készlethez tartozik.\nA részek ennek ellenére egyesítve lettek "
       L"ide: m.zeb; a helyreállítási rekordja helyre tudja állítani. Válassza ezt: „Archívum javítása”.\nTechnikai "
       L"részletek: m"},
      {L"cs-CZ", damagedIn({L"a.txt"}, 3, false, failed(TaskKind::Test, StatusCode::corrupt_archive, L"d")),
       L"Tento archiv je poškozený",
       L"Poškození je v položce a.txt a v 2 dalších položkách.\nPoložky mimo poškození lze stále extrahovat: "
       L"otevřete archiv, vyberte je a extrahujte je.\nTechnické podrobnosti: d"},
      {L"it-IT", damagedIn({L"a.txt"}, 1, true, failed(TaskKind::Verify, StatusCode::corrupt_archive, L"d")),
       L"Questo archivio è danneggiato",
       L"Il danno si trova in a.txt.\nQuesto archivio contiene un record di ripristino che può ripararlo: scegli "
       L"«Ripara archivio».\nDettagli tecnici: d"},
      {L"zh-CN",
       named(L"C:\\backup\\arch.zeb.001",
             problem(FileProblem::NotAPart, failed(TaskKind::Split, StatusCode::already_exists, L"x"))),
       L"无法拆分压缩包",
       L"arch.zeb.001 已存在，且不是此压缩包的分卷。请移动或重命名该文件，然后重新拆分。\n技术详细信息：x"},
  };
  for (const auto& c : cases) {
    // Copies each wide character into a narrow one; the tags hold only ASCII letters and a hyphen.
    SCOPED_TRACE(std::string(c.tag, c.tag + std::wcslen(c.tag)));
    // A guard for each case, with the loaded catalogue, the shipped English as the second
    // catalogue and the tag's language. It ends with the iteration, before the next case makes its
    // own.
    StateGuard language{i18n::loadCatalog(c.tag), shippedEnglish(), findLanguage(c.tag), true};
    EXPECT_EQ(taskPanelHeadline(c.task), c.headline);
    EXPECT_EQ(taskPanelSummary(c.task), c.summary);
  }
}

TEST_F(EnglishTexts, CancelledSummarySaysWhatWasLeftBehind) {
  struct Case {
    TaskKind kind;
    KeptArchive kept;
    std::wstring summary;
  };
  const Case cases[] = {
      {TaskKind::Extract, KeptArchive::None, L"The files extracted before the cancel were kept."},
      {TaskKind::Create, KeptArchive::None, L"Nothing was left behind: the partial output was removed."},
      {TaskKind::Create, KeptArchive::WithoutRecord, L"The archive was written, but without its recovery record."},
      {TaskKind::Create, KeptArchive::Unchecked, L"The archive was written, but the check after writing was stopped."},
      {TaskKind::Export, KeptArchive::None, L"Nothing was left behind: the partial output was removed."},
      {TaskKind::Split, KeptArchive::None, L"Nothing was left behind: the partial output was removed."},
      {TaskKind::Merge, KeptArchive::None, L"Nothing was left behind: the partial output was removed."},
      {TaskKind::Verify, KeptArchive::None, L"The archive was only read; nothing was written."},
      {TaskKind::Scan, KeptArchive::None, L"The archive was only read; nothing was written."},
      {TaskKind::Repair, KeptArchive::None, L"The parts repaired before the cancel were kept. Repair again to finish."},
  };
  for (const Case& c : cases) {
    // All kinds get the same engine message, yet the summary depends only on the kind and the kept
    // archive, never on that message.
    TaskSnapshot task = failed(c.kind, StatusCode::canceled, L"Extraction canceled");
    task.keptArchive = c.kept;
    EXPECT_EQ(taskPanelSummary(task), c.summary) << int(c.kind);
  }
}

TEST(TaskOutput, OpenFolderOnlyForSucceededKindsWithAResultOnDisk) {
  // Kinds are taken as raw values 0 to 12, so values outside the named kinds are covered too.
  for (int kind = 0; kind <= 12; ++kind) {
    // Only success at these values offers an open; for every value, a failure, a cancel or a
    // running task never does.
    const bool opens =
        kind == 1 || kind == 2 || kind == 3 || kind == 6 || kind == 7 || kind == 11 || kind == 0 || kind == 12;
    EXPECT_EQ(taskOutputCanBeOpened(succeeded(taskKindOf(kind))), opens) << kind;
    EXPECT_FALSE(taskOutputCanBeOpened(failed(taskKindOf(kind), StatusCode::io_failure, L""))) << kind;
    EXPECT_FALSE(taskOutputCanBeOpened(failed(taskKindOf(kind), StatusCode::canceled, L""))) << kind;
    EXPECT_FALSE(taskOutputCanBeOpened(running(taskKindOf(kind), 1, 2, 1))) << kind;
  }
}

// Built on EnglishTexts, so the painted labels are the English ones that the text() searches look
// for.
class TaskPanel : public EnglishTexts {
 protected:
  // Clears the previous frame's calls and regions first, so each assertion sees only the latest
  // paint.
  void paint() {
    canvas.clearCalls();
    regions.clear();
    // paintTaskPanel appends a hit region for each button in the order it draws them, which
    // commands() returns unchanged.
    paintTaskPanel(canvas, icons, state.queue, state.interaction(), kArea, regions);
  }
  std::vector<Command> commands() const {
    std::vector<Command> ids;
    for (const HitRegion& region : regions) ids.push_back(region.command);
    return ids;
  }
  const HitRegion* region(Command command) const {
    for (const HitRegion& r : regions) {
      if (r.command == command) return &r;
    }
    return nullptr;
  }
  // Returns the first text call with exactly the wanted string, or nothing.
  std::optional<DrawCall> text(const std::wstring& wanted) const {
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == Kind::Text && call.text == wanted) return call;
    }
    return std::nullopt;
  }
  // Panel texts start at kX0 + 26; matching that left edge and an exact top picks out the line at
  // that row.
  std::optional<DrawCall> textAt(float top) const {
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == Kind::Text && call.rect.top == top && call.rect.left == kX0 + 26) return call;
    }
    return std::nullopt;
  }
  // The fills on the bar's row, track first.
  std::vector<DrawCall> barFills(float panelTop) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : canvas.calls()) {
      // The bar's row lies 86 to 96 below the panel's top, so the panel's top identifies it in the
      // running and the ended look.
      if (call.kind == Kind::FillRoundedRect && call.rect.top == panelTop + 86 && call.rect.bottom == panelTop + 96) {
        found.push_back(call);
      }
    }
    return found;
  }

  RecordingCanvas canvas;
  IconSet icons;
  // The test sets state.queue's progress snapshot, paused flag and openCount, and paint() reads
  // them through the page state.
  PageState state;
  HitRegions regions;
};

TEST_F(TaskPanel, RunningLookWithItsLinesAndButtons) {
  // 1 MiB of 4 MiB in 10 s: 25%, 102.4 KB/s shown as 102 KB/s, and 3 MiB left at that rate is 30
  // s, "about 0:30".
  state.queue.progress = running(TaskKind::Extract, 1 << 20, 4 << 20, 10);
  state.queue.progress.progress.phase = Progress::Phase::Restoring;
  paint();

  ASSERT_FALSE(canvas.calls().empty());
  // The first call is a translucent fill over the whole area, under the card.
  EXPECT_EQ(canvas.calls()[0].kind, Kind::FillRect);
  EXPECT_EQ(canvas.calls()[0].rect, kArea);
  EXPECT_EQ(canvas.calls()[0].color, rgb(24, 25, 31, 0.28f));
  EXPECT_EQ(taskPanelRect(state.queue.progress, kArea), (Rect{kX0, kRunningTop, kX1, kRunningBottom}));

  const auto headline = text(L"Extracting archive");
  ASSERT_TRUE(headline);
  // Texts are inset 26 from both sides of the card; the headline's row is 20 to 54 below the top.
  EXPECT_EQ(headline->rect, (Rect{kX0 + 26, kRunningTop + 20, kX1 - 26, kRunningTop + 54}));
  EXPECT_EQ(headline->style, TextStyle::SectionTitle);
  EXPECT_EQ(headline->color, palette::textPrimary);

  const auto summary = text(L"Extracting · 25% · 1.0\u00a0MB of 4.0\u00a0MB · 102\u00a0KB/s");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->rect, (Rect{kX0 + 26, kRunningTop + 110, kX1 - 26, kRunningTop + 134}));
  EXPECT_EQ(summary->color, palette::textSecondary);
  const auto elapsed = text(L"Elapsed:  0:10");
  ASSERT_TRUE(elapsed);
  EXPECT_EQ(elapsed->rect, (Rect{kX0 + 26, kRunningTop + 142, kX1 - 26, kRunningTop + 168}));
  EXPECT_EQ(elapsed->style, TextStyle::BodyStrong);
  const auto remaining = text(L"Remaining:  about 0:30");
  ASSERT_TRUE(remaining);
  EXPECT_EQ(remaining->rect, (Rect{kX0 + 26, kRunningTop + 170, kX1 - 26, kRunningTop + 196}));

  // Recorded left to right, so that Tab walks them in reading order.
  const std::vector<Command> expected = {Command::HidePanel, Command::HoldTask, Command::CancelTask};
  ASSERT_EQ(commands(), expected);
  // Buttons sit 60 above the card's bottom and are 42 high. Cancel is 120 wide at the right inset,
  // Hold is 120 wide 10 to its left, and "Run in background" is 190 wide at the left inset.
  const float buttonTop = kRunningBottom - 60;
  EXPECT_EQ(region(Command::CancelTask)->rect(), (Rect{kX1 - 146, buttonTop, kX1 - 26, buttonTop + 42}));
  EXPECT_EQ(region(Command::HoldTask)->rect(), (Rect{kX1 - 276, buttonTop, kX1 - 156, buttonTop + 42}));
  EXPECT_EQ(region(Command::HidePanel)->rect(), (Rect{kX0 + 26, buttonTop, kX0 + 216, buttonTop + 42}));
  EXPECT_TRUE(text(L"Cancel"));
  EXPECT_TRUE(text(L"Hold"));
  EXPECT_TRUE(text(L"Run in background"));
  EXPECT_FALSE(text(L"Resume"));

  // A held task keeps the running look; its button resumes.
  state.queue.paused = true;
  paint();
  ASSERT_EQ(commands(), expected);
  EXPECT_TRUE(text(L"Resume"));
  EXPECT_FALSE(text(L"Hold"));
}

TEST_F(TaskPanel, BarFollowsTheFractionInTheColourOfTheOutcome) {
  // The track's width: 560 less 26 on each side is 508.
  const float track = kX1 - kX0 - 52;
  struct Case {
    const char* name;
    TaskSnapshot task;
    float top;
    std::optional<float> filled;  // none: no fill drawn over the track
    Color color;
  };
  TaskSnapshot failedAt40 = failed(TaskKind::Extract, StatusCode::io_failure, L"");
  failedAt40.progress.bytesDone = 40;
  failedAt40.progress.bytesTotal = 100;
  TaskSnapshot cancelledEarly = failed(TaskKind::Extract, StatusCode::canceled, L"");
  cancelledEarly.progress.bytesDone = 1;
  cancelledEarly.progress.bytesTotal = 1000;
  // A quarter of 508 is 127. A cancel at 1 of 1000 would be about 0.5 wide, and the failure at 40%
  // 203.2 wide in the pale colour.
  const Case cases[] = {
      {"running, a quarter", running(TaskKind::Create, 25, 100, 1), kRunningTop, track / 4, palette::brandRed},
      {"running, no total", running(TaskKind::Create, 25, 0, 1), kRunningTop, std::nullopt, palette::brandRed},
      // 0.3 % of 508 is 1.5 DIPs: too narrow to draw.
      {"running, a sliver", running(TaskKind::Create, 3, 1000, 1), kRunningTop, std::nullopt, palette::brandRed},
      {"succeeded", succeeded(TaskKind::Verify), kEndedTop, track, palette::brandRed},
      {"failed", failedAt40, kEndedTop, track * 0.4f, kPaleBar},
      {"cancelled early", cancelledEarly, kEndedTop, std::nullopt, kPaleBar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.queue.progress = c.task;
    paint();
    // Running cases use the running top and ended cases the ended top; the first fill found is
    // always the full-width track.
    const std::vector<DrawCall> fills = barFills(c.top);
    ASSERT_GE(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (Rect{kX0 + 26, c.top + 86, kX1 - 26, c.top + 96}));
    EXPECT_EQ(fills[0].color, palette::track);
    EXPECT_EQ(fills[0].radius, 5);
    if (!c.filled) {
      EXPECT_EQ(fills.size(), 1u);
      continue;
    }
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_FLOAT_EQ(fills[1].rect.right - fills[1].rect.left, *c.filled);
    EXPECT_EQ(fills[1].rect.left, kX0 + 26);
    EXPECT_EQ(fills[1].color, c.color);
  }
}

TEST_F(TaskPanel, EndedLooksOfferOpenFolderOnlyWhereAResultLies) {
  struct Case {
    TaskSnapshot task;
    bool openFolder;
    bool repair = false;
    bool extractAgain = false;
  };
  // A repair started from an extraction that damage stopped, which restored the archive or not.
  const auto repairedFor = [](bool whole) {
    TaskSnapshot task = succeeded(TaskKind::Repair);
    // A non-null extraction request marks the repair as started from an extraction; zero groups
    // past repair means the archive was restored.
    task.extraction = std::make_shared<const TaskRequest>();
    task.recovery.groupsBeyondRepair = whole ? 0 : 1;
    return task;
  };
  const Case cases[] = {
      {succeeded(TaskKind::Create), true},
      {succeeded(TaskKind::Extract), true},
      {succeeded(TaskKind::Export), true},
      {succeeded(TaskKind::Verify), false},
      {succeeded(TaskKind::Test), false},
      {succeeded(TaskKind::Split), true},
      {succeeded(TaskKind::Merge), true},
      {succeeded(TaskKind::Duplicates), false},
      {succeeded(TaskKind::Compare), false},
      {succeeded(TaskKind::Scan), false},
      {succeeded(TaskKind::Repair), true},
      {failed(TaskKind::Create, StatusCode::io_failure, L""), false},
      {failed(TaskKind::Extract, StatusCode::canceled, L""), false},
      // A failed extraction shows where the files it kept are, when it kept any.
      {kept(2, failed(TaskKind::Extract, StatusCode::io_failure, L"")), true},
      {kept(0, failed(TaskKind::Extract, StatusCode::io_failure, L"")), false},
      {kept(2, failed(TaskKind::Create, StatusCode::io_failure, L"")), false},
      {kept(2, damagedIn({L"a"}, 1, true, failed(TaskKind::Extract, StatusCode::corrupt_archive, L""))), true, true},
      {damagedIn({L"a"}, 1, true, failed(TaskKind::Test, StatusCode::corrupt_archive, L"")), false, true},
      // A tar's damage adds no sentence: the summary keeps to its two lines.
      {readAs(ArchiveKind::tar, damagedIn({L"a"}, 1, false, failed(TaskKind::Test, StatusCode::corrupt_archive, L""))),
       false},
      // A repair that could not restore the damage offers no repair of it again.
      {damagedIn({L"a"}, 1, true, failed(TaskKind::Repair, StatusCode::corrupt_archive, L"")), false},
      {repairedFor(true), true, false, true},
      {repairedFor(false), true},
  };
  // Where the buttons sit on an ended card of the usual 232 height.
  const float buttonTop = kEndedBottom - 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.task.kind) << " succeeded " << c.task.succeeded);
    state.queue.progress = c.task;
    paint();
    // Left to right, as Tab walks them: Open folder, Repair or Extract again, Close.
    std::vector<Command> expected;
    if (c.openFolder) expected.push_back(Command::OpenOutput);
    if (c.repair) expected.push_back(Command::RepairFromPanel);
    if (c.extractAgain) expected.push_back(Command::ExtractAgain);
    expected.push_back(Command::ClosePanel);
    ASSERT_EQ(commands(), expected);
    EXPECT_EQ(taskOffersRepair(c.task), c.repair);
    EXPECT_EQ(taskOffersExtractAgain(c.task), c.extractAgain);
    // The case skips the Close checks: the cards that offer Repair or Extract again may be taller,
    // which moves the buttons. Either button takes the slot whose right edge is kX1 - 148, Open
    // folder's right edge.
    if (c.extractAgain) {
      EXPECT_TRUE(text(L"Extract again"));
      EXPECT_EQ(region(Command::ExtractAgain)->rect().right, kX1 - 148);
      continue;
    }
    if (c.repair) {
      // Right of Open folder, left of Close; the card grew for the longer summary.
      EXPECT_TRUE(text(L"Repair archive"));
      EXPECT_EQ(region(Command::RepairFromPanel)->rect().right, kX1 - 148);
      continue;
    }
    // Close is 110 wide at the right inset; Open folder is 146 wide and leaves a 12 gap to Close.
    EXPECT_EQ(region(Command::ClosePanel)->rect(), (Rect{kX1 - 136, buttonTop, kX1 - 26, buttonTop + 42}));
    const auto close = text(L"Close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->color, palette::white);  // the accent button
    if (!c.openFolder) continue;
    EXPECT_EQ(region(Command::OpenOutput)->rect(), (Rect{kX1 - 294, buttonTop, kX1 - 148, buttonTop + 42}));
    bool folderIcon = false;
    // Open folder carries the folder icon; any icon call for it counts.
    for (const DrawCall& call : canvas.calls()) {
      folderIcon = folderIcon || (call.kind == Kind::Icon && call.icon == Icon::Folder);
    }
    EXPECT_TRUE(folderIcon);
  }
}

TEST_F(TaskPanel, EndedTextsAreMutedOnSuccessAndAccentedOtherwise) {
  state.queue.progress = succeeded(TaskKind::Extract);
  paint();
  // A success's summary fills the two-line row 110 to 162 below the top, in the muted colour.
  auto summary = textAt(kEndedTop + 110);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->rect.bottom, kEndedTop + 162);
  EXPECT_EQ(summary->color, palette::textSecondary);
  EXPECT_EQ(textAt(kEndedTop + 20)->color, palette::textPrimary);
  // An ended card shows no elapsed line.
  EXPECT_FALSE(text(L"Elapsed:  0:00"));

  state.queue.progress = failed(TaskKind::Verify, StatusCode::corrupt_archive, L"Block 7 failed its check");
  paint();
  summary = textAt(kEndedTop + 110);
  ASSERT_TRUE(summary);
  // A verify's failure headline is the reason, so the summary holds only the details; headline and
  // summary both take brandRed.
  EXPECT_EQ(summary->text, L"Technical details: Block 7 failed its check");
  EXPECT_EQ(summary->color, palette::brandRed);
  EXPECT_EQ(textAt(kEndedTop + 20)->color, palette::brandRed);

  // Details ("Technical details: " and the message) wrap at the card's width and are whole while they take
  // three lines at most; longer ones are shortened in the middle to three lines, so the card cannot
  // grow without end.
  const float width = kX1 - kX0 - 52;
  // The height of one Body line at the card's text width.
  const float line = canvas.measureText(L"x", TextStyle::Body, width).height;
  struct {
    size_t units;
    bool shortened;
  } lengths[] = {{size_t(width / 7.5f) + 10, false}, {size_t(3 * width / 7.5f) - 20, false}, {1000, true}};
  for (const auto& c : lengths) {
    SCOPED_TRACE(c.units);
    state.queue.progress.errorMessage = std::wstring(c.units, L'x');
    paint();
    summary = textAt(canvas.calls()[1].rect.top + 110);  // the card grows about its centre
    ASSERT_TRUE(summary);
    // The details are the last paragraph, or the whole text when there is no line break.
    const size_t lineBreak = summary->text.rfind(L'\n');
    const std::wstring details = summary->text.substr(lineBreak == std::wstring::npos ? 0 : lineBreak + 1);
    EXPECT_EQ(details.find(L"...") != std::wstring::npos, c.shortened);
    EXPECT_LE(canvas.measureText(details, TextStyle::Body, width).height, 3 * line);
  }

  // A long path shortens, not the words around it: the sentence stays whole in both paragraphs.
  const std::wstring deep = L"C:\\" + std::wstring(400, L'd') + L"\\arch.zeb.001";
  // The tail of the engine's message after the path; the summary must keep it whole after the
  // shortened path.
  const std::wstring refusal =
      L" already exists and is not a part of this archive. Move or rename it, then split again.";
  // The path is over 400 characters deep, both as the file named and inside the engine's message.
  state.queue.progress = named(deep, problem(FileProblem::NotAPart, failed(TaskKind::Split, StatusCode::already_exists,
                                                                           L"Cannot split: " + deep + refusal)));
  paint();
  summary = textAt(canvas.calls()[1].rect.top + 110);
  ASSERT_TRUE(summary);
  // The reason names only "arch.zeb.001", so it stays whole; the details begin with the path's
  // start.
  EXPECT_TRUE(
      summary->text.starts_with(L"arch.zeb.001 is already there and is not a part of this archive. Move or "
                                L"rename it, then split again.\nTechnical details: Cannot split: C:\\ddd"))
      << tolzeb::testing::printable(summary->text);
  // The shortening falls inside the path: its start and end survive, and the refusal after it is
  // whole.
  EXPECT_NE(summary->text.find(L"..."), std::wstring::npos);
  EXPECT_TRUE(summary->text.ends_with(L"d\\arch.zeb.001" + refusal)) << tolzeb::testing::printable(summary->text);

  // A scan that found damage did its job: the headline stays in ink.
  state.queue.progress = succeeded(TaskKind::Scan);
  // One damaged shard: a scan that found damage, and still good news.
  state.queue.progress.recovery.damagedShards = 1;
  paint();
  EXPECT_EQ(text(L"Damage found")->color, palette::textPrimary);
  EXPECT_EQ(textAt(kEndedTop + 110)->color, palette::textSecondary);
}

TEST_F(TaskPanel, AnEndedCardGrowsForASummaryLongerThanTwoLines) {
  // A repair that does not open: two lines of reason and one of details, three lines, 56.25 high,
  // so 4.25 more than 232.
  TaskSnapshot shut = succeeded(TaskKind::Repair);
  shut.recovery.openFailure = L"The chunk table is damaged";
  // A reason line and three lines of shortened details make four Body lines, 75 high: 232 + 23 =
  // 255.
  TaskSnapshot longReason = failed(TaskKind::Create, StatusCode::io_failure, std::wstring(300, L'x'));
  struct Case {
    const char* name;
    TaskSnapshot task;
    float height;
  };
  TaskSnapshot deepPath = succeeded(TaskKind::Extract);
  // Two renamed entries: the first, under 600 characters of folders, is shortened to three lines.
  // With the figures and the warning that is six lines, 112.5 high: 232 + 60.5 = 292.5.
  deepPath.stats.renamed = {{std::wstring(600, L'd') + L"/aux.c", std::wstring(600, L'd') + L"/aux_.c"},
                            {L"con.h", L"con_.h"}};
  // Body lines are 18.75 high in the recording canvas: two fit the usual 52, three need 4.25 more.
  const Case cases[] = {
      {"one line", succeeded(TaskKind::Extract), 232},
      {"a reason, and long details shortened to three lines", longReason, 255},
      {"two lines of text and details", shut, 236.25f},
      // The figures, the warning, three names and how many more: six lines.
      {"five entries renamed", withRenamed(succeeded(TaskKind::Extract), 5), 292.5f},
      {"a renamed entry deep in folders, its line shortened to three", deepPath, 292.5f},
  };
  // The test's unit for a paragraph's height limit: one Body line.
  const float line = canvas.measureText(L"x", TextStyle::Body, 1000).height;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.queue.progress = c.task;
    paint();
    // Call 0 is the fill over the area, so call 1 is the card.
    const DrawCall panel = canvas.calls()[1];
    ASSERT_EQ(panel.kind, Kind::FillRoundedRect);
    EXPECT_FLOAT_EQ(panel.rect.height(), c.height);
    // The card grows about the area's centre: its top and bottom sum to the area's top and bottom.
    EXPECT_FLOAT_EQ(panel.rect.top + panel.rect.bottom, kArea.top + kArea.bottom);
    const auto summary = textAt(panel.rect.top + 110);
    ASSERT_TRUE(summary);
    EXPECT_LE(canvas.measureText(summary->text, TextStyle::Body, summary->rect.width()).height, summary->rect.height());
    // The summary ends 10 above the buttons however tall the card grows.
    EXPECT_EQ(summary->rect.bottom, region(Command::ClosePanel)->rect().top - 10);
    // end is clamped to the size when find returns npos, so the last paragraph is read too; start
    // then passes the size and the loop stops.
    for (size_t start = 0; start <= summary->text.size();) {
      const size_t end = std::min(summary->text.find(L'\n', start), summary->text.size());
      const std::wstring paragraph = summary->text.substr(start, end - start);
      EXPECT_LE(canvas.measureText(paragraph, TextStyle::Body, summary->rect.width()).height, 3 * line)
          << "a paragraph";
      start = end + 1;
    }
  }
}

TEST_F(TaskPanel, QueueLineCountsTheOtherOpenTasks) {
  state.queue.progress = running(TaskKind::Create, 0, 0, 0);
  // openCount includes the task shown, so one open task means nothing else waits and no line is
  // drawn.
  state.queue.openCount = 1;
  paint();
  EXPECT_FALSE(text(L"0 more waiting in the queue"));
  // No Caption text at all, so no queue line of any wording was drawn.
  for (const DrawCall& call : canvas.calls()) EXPECT_NE(call.style, TextStyle::Caption) << "no queue line";

  state.queue.openCount = 3;
  paint();
  const auto queued = text(L"2 more waiting in the queue");
  ASSERT_TRUE(queued);
  // With three open tasks it says 2 more, on the row 92 to 70 above the bottom.
  EXPECT_EQ(queued->rect, (Rect{kX0 + 26, kRunningBottom - 92, kX1 - 26, kRunningBottom - 70}));
  EXPECT_EQ(queued->style, TextStyle::Caption);
  EXPECT_EQ(queued->color, palette::textSecondary);

  // Once ended, the summary may reach that row: the line moves beside the buttons.
  state.queue.progress = succeeded(TaskKind::Create);
  // Two open tasks, one more waiting; the line must sit inside the button row and left of Open
  // folder.
  state.queue.openCount = 2;
  paint();
  const auto besideButtons = text(L"1 more waiting in the queue");
  ASSERT_TRUE(besideButtons);
  EXPECT_GE(besideButtons->rect.top, kEndedBottom - 60);
  EXPECT_LE(besideButtons->rect.bottom, kEndedBottom - 18);
  EXPECT_EQ(besideButtons->rect.left, kX0 + 26);
  EXPECT_LE(besideButtons->rect.right, region(Command::OpenOutput)->rect().left);
}

TEST_F(TaskPanel, ButtonsGrowLeftwardsForLongerLabels) {
  // A language whose labels do not fit the usual widths: each button grows to its label, and the
  // button at the left edge gives way to the others.
  StateGuard longLabels{i18n::testing::catalogFromJson(L"en-US", R"({"action":{
      "cancel":"Cancel this task now, please","hold":"Hold this task for a while",
      "run_in_background":"Keep going in the background while I work"}})"),
                        shippedEnglish(), findLanguage(L"en-US"), true};
  state.queue.progress = running(TaskKind::Create, 0, 0, 0);
  paint();
  // The recording canvas's advance per character for text of size 15.
  const float advance = 15 * RecordingCanvas::kAdvancePerSize;
  const Rect cancel = region(Command::CancelTask)->rect();
  const Rect hold = region(Command::HoldTask)->rect();
  const Rect hide = region(Command::HidePanel)->rect();
  EXPECT_EQ(cancel.right, kX1 - 26);
  // "Cancel this task now, please" is 28 characters, and the label has 28 of padding in all; "Hold
  // this task for a while" is 26.
  EXPECT_FLOAT_EQ(cancel.width(), 28 * advance + 28);
  EXPECT_FLOAT_EQ(hold.right, cancel.left - 10);
  EXPECT_FLOAT_EQ(hold.width(), 26 * advance + 28);
  // "Run in background" keeps its left edge and ends 10 before Hold, so it is narrower than its
  // long label.
  EXPECT_EQ(hide.left, kX0 + 26);
  EXPECT_FLOAT_EQ(hide.right, hold.left - 10);
}

}  // namespace
}  // namespace tolzeb::ui
