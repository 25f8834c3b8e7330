// A shell job from the Explorer menu, read from the data folder, checked, planned and queued
// through the window, with archive work stood in for so each request can be inspected.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/staged_file.h"
#include "fake_window_host.h"
#include "formats/engine_calls.h"
#include "shell_job_test_support.h"
#include "support/scratch_tree.h"
#include "support/temp_folder.h"
#include "task_test_support.h"
#include "ui/app/explorer/shell_job.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/tasks/task_summaries.h"
#include "ui/app/window/app_window.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

namespace fs = std::filesystem;
using shell::ShellOperation;
using shell::testing::jobImage;
using testing::eventually;

// How a job's box ends.
const std::wstring kRestStarted = L"The rest of this request was started.";
const std::wstring kRestOpened = L"The rest of this request is open in TOLZEB, waiting for its password.";
const std::wstring kNothingStarted = L"Nothing was started for this request.";

// The requests the stand-in engine saw, keyed by what matters to each test.
struct Seen {
  std::mutex mutex;
  std::vector<std::pair<Sources, OutputName>> creates;  // sources, archive
  std::vector<std::pair<std::wstring, ExtractOptions>> extracts;
  std::vector<std::wstring> destinations;  // of the extracts, in order
  std::vector<std::wstring> tests;
  std::atomic<bool> holdCreates{false};
  std::atomic<int> createsStarted{0};
};

// An archive probe that does not answer until the test lets it, as a dead share or a slow device.
struct ProbeGate {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::wstring> held;     // paths whose probe waits
  std::vector<std::wstring> seen;  // every probed path, in order
  bool open = false;
  bool waiting = false;  // a probe is waiting now
  bool gaveUp = false;   // a probe waited the whole deadline: nobody released it
  int left = 0;          // probes of held paths that returned

  // Waits, when `path` is held, until the test opens the gate (at most the deadline).
  void pass(const std::wstring& path) {
    std::unique_lock<std::mutex> lock(mutex);
    seen.push_back(path);
    if (held.count(path) == 0) return;
    waiting = true;
    changed.notify_all();
    if (!changed.wait_for(lock, testing::kDeadline, [&] { return open; })) gaveUp = true;
    waiting = false;
    ++left;
    changed.notify_all();
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool isWaiting() {
    std::lock_guard<std::mutex> lock(mutex);
    return waiting;
  }
};

class ShellJobIntakeTest : public ::testing::Test {
 protected:
  ShellJobIntakeTest()
      : window(services(), platformAudioServices(), defaultPreviewServices(),
               [this](const std::wstring& path, const std::wstring& folder, shell::ShellJob& job,
                      std::wstring& message) { return readJobFile(path, folder, job, message); }) {
    setLocalAppDataForTesting(folder.path());
    i18n::initialise(L"en-US");
    fs::create_directories(jobFolder());
    auto fake = std::make_unique<testing::FakeWindowHost>();
    host = fake.get();
    window.attachHost(std::move(fake));
    window.applyStartSettings();
  }
  ~ShellJobIntakeTest() override {
    seen.holdCreates = false;
    window.stopWorkers();
    setLocalAppDataForTesting(std::nullopt);
  }

  TaskRunnerServices services() {
    engine = linkedEngine();
    engine.createArchive = [this](const Sources& sources, const OutputName& output, const CompressionOptions&,
                                  const ProgressCallback& progress) -> Result<ArchiveStats> {
      ++seen.createsStarted;
      while (seen.holdCreates && progress(Progress{})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard<std::mutex> lock(seen.mutex);
      seen.creates.emplace_back(sources, output);
      std::ofstream(fs::path(output.path)) << "archive";
      return ArchiveStats();
    };
    engine.detectArchiveKind = [this](const std::wstring& path) -> Result<ArchiveKind> {
      // Looked up before the gate: a probe left behind by a close must not read the fixture after it.
      const auto found = kinds.find(path);
      const ArchiveKind kind = found == kinds.end() ? ArchiveKind::unknown : found->second;
      gate.pass(path);
      return kind;
    };
    engine.probeZebArchive = [this](const std::wstring& path) -> Result<bool> { return encrypted.count(path) != 0; };
    engine.extractAnyArchive = [this](const std::wstring& archive, ArchiveKind, const OutputName& destination,
                                      const std::vector<std::wstring>&, const ExtractOptions& options,
                                      const ProgressCallback&) -> Result<ArchiveStats> {
      std::lock_guard<std::mutex> lock(seen.mutex);
      seen.extracts.emplace_back(archive, options);
      seen.destinations.push_back(destination.path);
      return ArchiveStats();
    };
    engine.testAnyArchive = [this](const std::wstring& archive, ArchiveKind, const ExtractOptions&,
                                   const ProgressCallback&) -> Result<ArchiveStats> {
      std::lock_guard<std::mutex> lock(seen.mutex);
      seen.tests.push_back(archive);
      return ArchiveStats();
    };
    TaskRunnerServices result;
    result.engine = &engine;
    result.post = [this](WindowHandle, AppMessage message, uintptr_t, intptr_t) {
      if (message == AppMessage::ShellJobProbed) ++probedPosts;
      return true;
    };
    return result;
  }

  // A job file as the reader meets it; one another program still writes (in stillWritten) is found
  // busy, without waiting, as readShellJobFileNow finds it.
  shell::JobFileRead readJobFile(const std::wstring& path, const std::wstring& folder, shell::ShellJob& job,
                                 std::wstring& message) {
    if (whileJobIsRead) whileJobIsRead();
    {
      std::lock_guard<std::mutex> lock(readsMutex);
      reads.push_back(path);
      if (stillWritten.count(path) != 0) {
        message = L"the job file is still being written by another program";
        return shell::JobFileRead::Busy;
      }
    }
    return shell::readShellJobFileNow(path, folder, job, message);
  }
  // A job handed over and run as the message loop runs it: kept on receipt and handed to the
  // probe, then, once the probe has posted its report, carried on with the findings and told.
  void run(AppWindow& target, const std::wstring& path) {
    const int before = probedPosts;
    ASSERT_EQ(target.shellJobs().receive(path), JobReceipt::Taken);
    ASSERT_TRUE(eventually([&] { return probedPosts > before; })) << "the probe never reported";
    target.shellJobs().resume();
    // What waits for the end of the burst is told once it has come, as the window's timer tells it.
    ASSERT_TRUE(eventually([&] {
      target.shellJobs().tick();
      return !target.shellJobs().holdsBurstNotice();
    }));
  }
  // The window's message loop, running the posted requests as they come, until a box is shown;
  // then that box is the only one and holds `text`.
  void expectOneBoxInTheEnd(const std::wstring& text, MessageIcon icon) {
    ASSERT_TRUE(eventually([&] {
      window.shellJobs().resume();
      return !host->messages.empty();
    }));
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].first, text);
    EXPECT_EQ(host->messages[0].second, icon);
  }

  fs::path jobFolder() const { return fs::path(folder.path()) / "TOLZEB" / "shelljobs"; }
  // Writes the job into the data folder's job folder and gives its path.
  std::wstring job(ShellOperation operation, const std::vector<std::wstring>& paths) {
    const fs::path file = jobFolder() / shell::testing::kJobName;
    shell::testing::JobFolder::write(file, jobImage(uint32_t(operation), paths));
    return file.wstring();
  }
  std::wstring file(const std::wstring& name) {
    const std::wstring path = folder / name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(fs::path(path)) << "x";
    return path;
  }
  // A create of `source` into the archive `name` in the test's folder `subfolder`, joined as a job
  // names it.
  TaskRequest createOf(const std::wstring& source, const std::wstring& subfolder, const std::wstring& name) {
    TaskRequest request;
    request.kind = TaskKind::Create;
    request.sources = {source};
    request.path = pathInFolder(folder / subfolder, name);
    return request;
  }
  bool allTasksDone() {
    return eventually([&] { return window.services().taskRunner().openCount() == 0; });
  }

  i18n::testing::StateGuard languageGuard;
  tolzeb::testing::TempFolder folder;
  EngineCalls engine;
  Seen seen;
  std::map<std::wstring, ArchiveKind> kinds;
  std::set<std::wstring> encrypted;
  ProbeGate gate;
  std::mutex readsMutex;
  std::set<std::wstring> stillWritten;   // job files another program still writes
  std::vector<std::wstring> reads;       // every read of a job file, in order
  std::function<void()> whileJobIsRead;  // on the probe's thread, the plan's look at the queue taken
  std::atomic<int> probedPosts{0};
  AppWindow window;
  testing::FakeWindowHost* host = nullptr;
};

// A compress job's archive takes its free name replacing nothing: whatever appears there before the
// archive is placed is kept, and the archive goes to the next free name.
void expectWrittenThrough(const OutputName& written, const std::wstring& archive) {
  EXPECT_EQ(written.path, archive);
  EXPECT_TRUE(written.nextFreeName);
  std::ifstream placed{fs::path(archive)};
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(placed), {}), "archive");
}

TEST_F(ShellJobIntakeTest, CompressJobQueuesOneCreateBesideTheItemsAndDeletesTheJob) {
  const std::wstring a = file(L"Photos/a.jpg"), b = file(L"Photos/b.jpg");
  const std::wstring path = job(ShellOperation::Compress, {a, b});

  run(window, path);
  EXPECT_FALSE(fs::exists(fs::path(path)));
  EXPECT_TRUE(host->messages.empty());
  EXPECT_EQ(window.state().page, Page::Tasks);
  EXPECT_TRUE(window.state().queue.panelShown);
  ASSERT_TRUE(allTasksDone());
  ASSERT_EQ(seen.creates.size(), 1u);
  EXPECT_EQ(seen.creates[0].first, (Sources{a, b}));
  expectWrittenThrough(seen.creates[0].second, pathInFolder(folder / L"Photos", L"Photos.zeb"));
}

TEST_F(ShellJobIntakeTest, NewArchiveAvoidsQueuedTargetsAndOnesThatAppearBeforeItRuns) {
  const std::wstring a = file(L"Photos/a.jpg");
  seen.holdCreates = true;
  ASSERT_NE(window.services().taskRunner().enqueue(createOf(a, L"Photos", L"a.zeb"), nullptr), 0u);

  run(window, job(ShellOperation::Compress, {a}));
  std::wstring queued;
  for (const TaskEntry& entry : window.services().taskRunner().entries())
    if (entry.state == TaskState::Waiting) queued = entry.snapshot.outputPath;
  EXPECT_EQ(queued, pathInFolder(folder / L"Photos", L"a (2).zeb"));

  // Someone else's archive takes the name while the task waits: it is left alone.
  std::ofstream(fs::path(queued)) << "x";
  seen.holdCreates = false;
  ASSERT_TRUE(allTasksDone());
  ASSERT_EQ(seen.creates.size(), 2u);
  expectWrittenThrough(seen.creates[1].second, pathInFolder(folder / L"Photos", L"a (3).zeb"));
  std::ifstream kept{fs::path(queued)};
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");
  std::wstring recorded;
  for (const TaskEntry& entry : window.services().taskRunner().entries())
    if (entry.id == 2) recorded = entry.snapshot.outputPath;
  EXPECT_EQ(recorded, pathInFolder(folder / L"Photos", L"a (3).zeb"));
}

// Extract-to-folder clicks while a task runs: each archive's folder is held from the moment it is
// queued, so "r.zeb" and then "R.zeb" get "r" and "R (2)"; a folder the user makes at the planned
// name before the task starts is left alone, the files go to the next free name, and the result
// says where.
TEST_F(ShellJobIntakeTest, EachQueuedExtractionHoldsAFolderOfItsOwn) {
  const std::wstring a = file(L"Photos/a.jpg");
  seen.holdCreates = true;
  ASSERT_NE(window.services().taskRunner().enqueue(createOf(a, L"Photos", L"a.zeb"), nullptr), 0u);
  const std::wstring lower = file(L"in/r.zeb");
  const std::wstring upper = file(L"in/R.zeb");
  const std::wstring x = file(L"in/x.zip");
  for (const std::wstring& archive : {lower, upper, x}) {
    kinds[archive] = ArchiveKind::zip;
    run(window, job(ShellOperation::ExtractToFolder, {archive}));
  }
  std::vector<std::wstring> queued;
  for (const TaskEntry& entry : window.services().taskRunner().entries())
    if (entry.state == TaskState::Waiting && taskKindOf(entry.kind) == TaskKind::Extract)
      queued.push_back(entry.snapshot.outputPath);
  const std::wstring in = folder / L"in";
  EXPECT_EQ(queued,
            (std::vector<std::wstring>{pathInFolder(in, L"r"), pathInFolder(in, L"R (2)"), pathInFolder(in, L"x")}));

  // The user makes "x" with a file of their own before its task starts.
  fs::create_directories(fs::path(pathInFolder(in, L"x")));
  std::ofstream(fs::path(pathInFolder(in, L"x")) / "mine.txt") << "mine";
  seen.holdCreates = false;
  ASSERT_TRUE(allTasksDone());
  EXPECT_EQ(seen.destinations, (std::vector<std::wstring>{pathInFolder(in, L"r"), pathInFolder(in, L"R (2)"),
                                                          pathInFolder(in, L"x (2)")}));
  const TaskEntry last = window.services().taskRunner().entries().back();
  EXPECT_EQ(last.snapshot.outputPath, pathInFolder(in, L"x (2)"));
  EXPECT_TRUE(last.snapshot.outputMoved);
  EXPECT_EQ(extractSummary(last.snapshot),
            L"0 files \u00b7 0\u00a0B written to the new folder x (2) \u00b7 0.0\u00a0s");
  EXPECT_FALSE(window.services().taskRunner().entries()[1].snapshot.outputMoved);
  EXPECT_TRUE(host->messages.empty());
}

// Any waiting task that writes a file holds its name, a merge as well as a create, whether it was
// queued before the job was planned or while its items were looked at.
TEST_F(ShellJobIntakeTest, NewArchiveAvoidsTheFileOfEveryWaitingTask) {
  for (const bool queuedWhileProbed : {false, true}) {
    SCOPED_TRACE(queuedWhileProbed ? "queued while the job was probed" : "queued before the job");
    const std::wstring a = file(L"Photos/a.jpg");
    seen.holdCreates = true;
    const int started = seen.createsStarted;
    ASSERT_NE(window.services().taskRunner().enqueue(createOf(a, L"Photos", L"running.zeb"), nullptr), 0u);
    ASSERT_TRUE(eventually([&] { return seen.createsStarted > started; }));
    TaskRequest merge;
    merge.kind = TaskKind::Merge;
    merge.path = pathInFolder(folder / L"Photos", L"parts.zeb.001");
    merge.destination = pathInFolder(folder / L"Photos", L"a.zeb");

    uint64_t mergeId = 0;
    if (queuedWhileProbed) {
      whileJobIsRead = [&] { mergeId = window.services().taskRunner().enqueue(merge, nullptr); };
    } else {
      mergeId = window.services().taskRunner().enqueue(merge, nullptr);
    }
    run(window, job(ShellOperation::Compress, {a}));
    whileJobIsRead = nullptr;
    ASSERT_NE(mergeId, 0u);

    EXPECT_TRUE(host->messages.empty()) << tolzeb::testing::printable(host->messages[0].first);
    TaskRunner& tasks = window.services().taskRunner();
    std::set<std::wstring> waiting;
    for (const TaskEntry& entry : tasks.entries())
      if (entry.state == TaskState::Waiting) waiting.insert(entry.snapshot.outputPath);
    EXPECT_EQ(waiting, (std::set<std::wstring>{merge.destination, pathInFolder(folder / L"Photos", L"a (2).zeb")}));
    for (const TaskEntry& entry : tasks.entries())
      if (!isFinished(entry.state)) tasks.cancel(entry.id);
    seen.holdCreates = false;
    ASSERT_TRUE(allTasksDone());
    host->messages.clear();
  }
}

TEST_F(ShellJobIntakeTest, AJobOutsideTheJobFolderIsRefusedAndLeftAlone) {
  const std::wstring document = file(L"0123456789abcdef0123456789abcdef.tzjob");
  shell::testing::JobFolder::write(fs::path(document), jobImage(1, {document}));

  // Handed over by message, it is refused with nothing said; named on the command line, the user
  // hears that the request could not be read.
  EXPECT_EQ(window.shellJobs().receive(document), JobReceipt::NotAJobFile);
  window.shellJobs().resume();
  EXPECT_TRUE(host->messages.empty());
  window.shellJobs().receiveAtStart(document);
  ASSERT_TRUE(eventually([&] {
    window.shellJobs().tick();
    return !host->messages.empty();
  }));
  EXPECT_TRUE(fs::exists(fs::path(document)));
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0].first,
            L"TOLZEB could not read the request from Explorer.\n\nThe job file could not be opened.");
  EXPECT_EQ(host->messages[0].second, MessageIcon::Error);
}

TEST_F(ShellJobIntakeTest, MissingItemsStopTheWholeJobAndAreListed) {
  // The whole text agrees with the count, its last sentence too.
  const std::wstring englishTailOne = L"\nIt may have been moved or renamed since the menu was opened.";
  const std::wstring englishTail = L"\nThey may have been moved or renamed since the menu was opened.";
  const std::wstring russianTailOne =
      L"\n\u0412\u043E\u0437\u043C\u043E\u0436\u043D\u043E, \u043F\u043E\u0441\u043B\u0435 "
      L"\u043E\u0442\u043A\u0440\u044B\u0442\u0438\u044F \u043C\u0435\u043D\u044E \u0447\u0442\u043E-\u0442\u043E "
      L"\u0431\u044B\u043B\u043E \u043F\u0435\u0440\u0435\u043C\u0435\u0449\u0435\u043D\u043E \u0438\u043B\u0438 "
      L"\u043F\u0435\u0440\u0435\u0438\u043C\u0435\u043D\u043E\u0432\u0430\u043D\u043E.";
  const std::wstring russianTail =
      L"\n\u0412\u043E\u0437\u043C\u043E\u0436\u043D\u043E, \u043F\u043E\u0441\u043B\u0435 "
      L"\u043E\u0442\u043A\u0440\u044B\u0442\u0438\u044F \u043C\u0435\u043D\u044E \u043E\u043D\u0438 "
      L"\u0431\u044B\u043B\u0438 \u043F\u0435\u0440\u0435\u043C\u0435\u0449\u0435\u043D\u044B \u0438\u043B\u0438 "
      L"\u043F\u0435\u0440\u0435\u0438\u043C\u0435\u043D\u043E\u0432\u0430\u043D\u044B.";
  const std::wstring russianCannotFind =
      L"TOLZEB \u043D\u0435 \u043C\u043E\u0436\u0435\u0442 \u043D\u0430\u0439\u0442\u0438 ";
  // The box says that nothing of the job ran.
  const std::wstring englishNothing = L"\n\nNothing was started for this request.";
  const std::wstring russianNothing =
      L"\n\n\u0414\u043B\u044F \u044D\u0442\u043E\u0433\u043E \u0437\u0430\u043F\u0440\u043E\u0441\u0430 "
      L"\u043D\u0438\u0447\u0435\u0433\u043E \u043D\u0435 \u0431\u044B\u043B\u043E "
      L"\u0437\u0430\u043F\u0443\u0449\u0435\u043D\u043E.";
  struct Case {
    const wchar_t* language;
    int missing;
    int present;
    std::wstring header;
    bool ellipsis;
    const std::wstring& tail;
    const std::wstring& nothing;
  };
  // The header is chosen by the language's plural rule: Russian counts 21 like 1, 22 like 2.
  const Case cases[] = {
      {L"en-US", 1, 10, L"TOLZEB cannot find 1 selected item:\n\n", false, englishTailOne, englishNothing},
      {L"en-US", 9, 0, L"TOLZEB cannot find 9 of the selected items:\n\n", true, englishTail, englishNothing},
      {L"ru-RU", 21, 0,
       russianCannotFind +
           L"21 \u0432\u044B\u0431\u0440\u0430\u043D\u043D\u044B\u0439 \u044D\u043B\u0435\u043C\u0435\u043D\u0442:\n\n",
       true, russianTailOne, russianNothing},
      {L"ru-RU", 22, 1,
       russianCannotFind + L"22 \u0432\u044B\u0431\u0440\u0430\u043D\u043D\u044B\u0445 "
                           L"\u044D\u043B\u0435\u043C\u0435\u043D\u0442\u0430:\n\n",
       true, russianTail, russianNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ASSERT_TRUE(i18n::setLanguage(c.language));
    host->messages.clear();
    std::vector<std::wstring> paths;
    std::wstring listed;
    for (int i = 0; i < c.present; ++i) paths.push_back(file(L"here" + std::to_wstring(i)));
    for (int i = 0; i < c.missing; ++i) {
      paths.push_back(folder / (L"gone" + std::to_wstring(i)));
      if (i < 8) listed += paths.back() + L"\n";
    }
    run(window, job(ShellOperation::Compress, paths));
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].first, c.header + listed + (c.ellipsis ? L"...\n" : L"") + c.tail + c.nothing);
    EXPECT_EQ(host->messages[0].second, MessageIcon::Warning);
    EXPECT_EQ(window.services().taskRunner().entries().size(), 0u);
  }
  i18n::setLanguage(L"en-US");
}

TEST_F(ShellJobIntakeTest, ExtractNeverOverwritesAndOpensProtectedArchivesInTheViewer) {
  const std::wstring zip = file(L"in/a.zip"), locked = file(L"in/b.zeb");
  kinds[zip] = ArchiveKind::zip;
  kinds[locked] = ArchiveKind::zeb;
  encrypted.insert(locked);
  window.state().settings.overwrite = uint8_t(OverwritePolicy::overwrite);

  run(window, job(ShellOperation::ExtractToFolder, {zip, locked}));
  EXPECT_EQ(window.state().page, Page::Viewer);
  EXPECT_EQ(window.pages().viewer.state().archive, locked);
  ASSERT_TRUE(allTasksDone());
  ASSERT_EQ(seen.extracts.size(), 1u);
  EXPECT_EQ(seen.extracts[0].first, zip);
  EXPECT_EQ(seen.extracts[0].second.overwrite, OverwritePolicy::skip);
}

TEST_F(ShellJobIntakeTest, TestingAProtectedArchiveOpensTheViewerInstead) {
  const std::wstring locked = file(L"b.zeb");
  kinds[locked] = ArchiveKind::zeb;
  encrypted.insert(locked);
  run(window, job(ShellOperation::TestArchive, {locked}));
  EXPECT_EQ(window.state().page, Page::Viewer);
  EXPECT_EQ(window.services().taskRunner().entries().size(), 0u);
}

// Everything a job could not start is told in one box, however many items it holds: the first
// items and "...", never a box per item and never a second box repeating the failure; the box
// ends by saying whether the rest of the job ran.
TEST_F(ShellJobIntakeTest, WhatAJobCouldNotStartIsToldInOneBox) {
  struct Case {
    const char* what;
    int texts;     // plain text files in the selection
    int archives;  // zip archives after them
    bool started;
    std::wstring header;  // the box's first line, or the whole single-item sentence
  };
  const Case cases[] = {
      {"one text file", 1, 0, false, L"This is not an archive TOLZEB can read:\n\n"},
      {"two text files", 2, 0, false, L"TOLZEB cannot read 2 of the selected items as archives:\n\n"},
      {"twelve text files", 12, 0, false, L"TOLZEB cannot read 12 of the selected items as archives:\n\n"},
      {"three text files and an archive", 3, 1, true, L"TOLZEB cannot read 3 of the selected items as archives:\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->messages.clear();
    std::vector<std::wstring> items;
    std::wstring listed;
    for (int i = 0; i < c.texts; ++i) {
      items.push_back(file(L"notes" + std::to_wstring(i) + L".txt"));
      if (i < 8) listed += items.back() + L"\n";
    }
    if (c.texts > 8) listed += L"...\n";
    listed.pop_back();  // the box ends with its last line
    for (int i = 0; i < c.archives; ++i) {
      items.push_back(file(L"a" + std::to_wstring(i) + L".zip"));
      kinds[items.back()] = ArchiveKind::zip;
    }

    run(window, job(ShellOperation::ExtractHere, items));
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].first, c.header + listed + L"\n\n" + (c.started ? kRestStarted : kNothingStarted));
    EXPECT_EQ(host->messages[0].second, MessageIcon::Warning);
  }
}

// A program handing over "Test" of one text file again and again: the burst's box names the file
// once, as a single click's box does.
TEST_F(ShellJobIntakeTest, AnItemHandedOverAgainAndAgainIsNamedOnce) {
  const std::wstring text = file(L"notes.txt");
  for (int n = 0; n < 40; ++n) {
    const std::wstring digits = std::to_wstring(n);
    const fs::path jobFile = jobFolder() / (std::wstring(32 - digits.size(), L'b') + digits + L".tzjob");
    shell::testing::JobFolder::write(jobFile, jobImage(uint32_t(ShellOperation::TestArchive), {text}));
    ASSERT_EQ(window.shellJobs().receive(jobFile.wstring()), JobReceipt::Taken) << n;
  }
  expectOneBoxInTheEnd(
      L"This is not an archive TOLZEB can read:\n\n" + text + L"\n\nNothing was started for these requests.",
      MessageIcon::Warning);
}

// The viewer holds one archive. Of a job's password-protected archives the first is opened for its
// password and every other one is named in the job's box, for extract and test alike; none takes
// another's place in the viewer unannounced.
TEST_F(ShellJobIntakeTest, EveryProtectedArchiveOfAJobIsOpenedOrNamed) {
  struct Case {
    const char* what;
    ShellOperation operation;
    int locked;     // password-protected archives, first in the selection
    int zips;       // archives after them
    bool textFile;  // and a text file at the end
    std::wstring end;
  };
  const Case cases[] = {
      {"twelve protected archives", ShellOperation::ExtractHere, 12, 0, false, kRestOpened},
      {"three protected archives and two zips", ShellOperation::ExtractToFolder, 3, 2, false, kRestStarted},
      {"two protected archives to test and a text file", ShellOperation::TestArchive, 2, 0, true, kRestOpened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host->messages.clear();
    seen.extracts.clear();
    seen.tests.clear();
    std::vector<std::wstring> items;
    const std::wstring folderName = L"case" + std::to_wstring(&c - cases);
    for (int i = 0; i < c.locked; ++i) {
      items.push_back(file(folderName + L"/locked" + std::to_wstring(i) + L".zeb"));
      kinds[items.back()] = ArchiveKind::zeb;
      encrypted.insert(items.back());
    }
    for (int i = 0; i < c.zips; ++i) {
      items.push_back(file(folderName + L"/a" + std::to_wstring(i) + L".zip"));
      kinds[items.back()] = ArchiveKind::zip;
    }
    if (c.textFile) items.push_back(file(folderName + L"/notes.txt"));

    run(window, job(c.operation, items));
    EXPECT_EQ(window.state().page, Page::Viewer);
    EXPECT_EQ(window.pages().viewer.state().archive, items[0]);
    std::wstring text;
    if (c.textFile) text = L"This is not an archive TOLZEB can read:\n\n" + items.back() + L"\n\n";
    const int others = c.locked - 1;
    text += std::to_wstring(others) +
            (others == 1 ? L" more selected archive needs a password." : L" more selected archives need a password.") +
            L" TOLZEB shows one protected archive at a time, so open " +
            (others == 1 ? L"this one" : L"these one by one") + L" when you are done with the first:\n";
    for (int i = 1; i < c.locked && i <= 8; ++i) text += L"\n" + items[size_t(i)];
    if (others > 8) text += L"\n...";
    text += L"\n\n" + c.end;
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].first, text);
    EXPECT_EQ(host->messages[0].second, MessageIcon::Warning);
    ASSERT_TRUE(allTasksDone());
    EXPECT_EQ(seen.extracts.size() + seen.tests.size(), size_t(c.zips));
  }
}

// Fills the task queue, one create held running in the engine and the rest waiting, leaving
// `freePlaces` waiting places.
void fillQueue(AppWindow& window, Seen& seen, const std::wstring& source, const std::wstring& folder,
               size_t freePlaces) {
  seen.holdCreates = true;
  TaskRequest filler;
  filler.kind = TaskKind::Create;
  filler.sources = {source};
  filler.path = folder + L"/running.zeb";
  ASSERT_NE(window.services().taskRunner().enqueue(filler, nullptr), 0u);
  // Held inside the engine, so the waiting queue changes only by what the test adds.
  ASSERT_TRUE(eventually([&] { return seen.createsStarted.load() == 1; }));
  for (size_t i = 0; i + freePlaces < TaskRunner::kMaxWaitingTasks; ++i) {
    filler.path = folder + L"/w" + std::to_wstring(i) + L".zeb";
    ASSERT_NE(window.services().taskRunner().enqueue(filler, nullptr), 0u);
  }
}

// Steps the full queue refuses are named in one box, whether some of the job started or none,
// and after the items that are not archives when there are some.
TEST_F(ShellJobIntakeTest, StepsThatDoNotFitTheQueueAreNamed) {
  struct Case {
    const char* what;
    ShellOperation operation;
    int archives;
    size_t freePlaces;
    bool started;
    int texts = 0;  // plain text files after the archives
  };
  const Case cases[] = {
      {"compress into a full queue", ShellOperation::Compress, 3, 0, false},
      {"extract 11 archives with 2 places", ShellOperation::ExtractHere, 11, 2, true},
      {"test 1 archive in a full queue", ShellOperation::TestArchive, 1, 0, false},
      {"extract 3 archives and 2 text files with 1 place", ShellOperation::ExtractHere, 3, 1, true, 2},
  };
  for (const Case& c : cases) {
    host->messages.clear();
    window.stopWorkers();
    AppWindow fresh(services());
    auto fake = std::make_unique<testing::FakeWindowHost>();
    testing::FakeWindowHost* freshHost = fake.get();
    fresh.attachHost(std::move(fake));
    fresh.applyStartSettings();
    seen.createsStarted = 0;
    fillQueue(fresh, seen, file(L"filler.txt"), folder.path(), c.freePlaces);

    std::vector<std::wstring> items;
    for (int i = 0; i < c.archives; ++i) {
      items.push_back(file(L"in/a" + std::to_wstring(i) + L".zip"));
      kinds[items.back()] = ArchiveKind::zip;
    }
    std::wstring named;
    const size_t firstNamed = c.operation == ShellOperation::Compress ? 0 : c.freePlaces;
    for (size_t i = firstNamed; i < items.size() && i < firstNamed + 8; ++i) named += items[i] + L"\n";
    if (items.size() - firstNamed > 8) named += L"...\n";
    std::wstring notArchives;
    if (c.texts > 0)
      notArchives = L"TOLZEB cannot read " + std::to_wstring(c.texts) + L" of the selected items as archives:\n";
    for (int i = 0; i < c.texts; ++i) {
      items.push_back(file(L"in/notes" + std::to_wstring(i) + L".txt"));
      notArchives += L"\n" + items.back();
    }
    if (c.texts > 0) notArchives += L"\n\n";

    run(fresh, job(c.operation, items));
    ASSERT_EQ(freshHost->messages.size(), 1u) << c.what;
    EXPECT_EQ(freshHost->messages[0].first,
              notArchives + L"The task list is full, so TOLZEB did not start these items:\n\n" + named +
                  L"\nTry them again when some tasks have finished.\n\n" + (c.started ? kRestStarted : kNothingStarted))
        << c.what;
    EXPECT_EQ(freshHost->messages[0].second, MessageIcon::Warning) << c.what;
    seen.holdCreates = false;
    fresh.stopWorkers();
  }
}

// Jobs handed over in a burst, each of which ends in a box, are told one after another: a job that
// arrives while a box is open goes on, and its box waits for the open one instead of opening
// inside it.
TEST_F(ShellJobIntakeTest, JobsReceivedWhileABoxIsOpenWaitTheirTurn) {
  const size_t burst = 5;
  size_t sent = 0;
  const auto send = [&] {
    // Each job extracts a text file, so every job ends in a box of its own.
    const std::wstring name = std::wstring(30, L'0') + (sent < 10 ? L"0" : L"") + std::to_wstring(sent) + L".tzjob";
    ++sent;
    shell::testing::JobFolder::write(jobFolder() / name,
                                     jobImage(uint32_t(ShellOperation::ExtractHere), {file(L"notes" + name)}));
    EXPECT_EQ(window.shellJobs().receive((jobFolder() / name).wstring()), JobReceipt::Taken);
  };
  host->whileMessageShown = [&] {
    if (sent < burst) send();
    // What the box's message loop does with the posted requests.
    window.shellJobs().resume();
  };
  send();
  EXPECT_TRUE(host->messages.empty());  // nothing is told inside the hand-off itself
  EXPECT_EQ(host->runRequestsPosted, 1);
  // The window's own message loop, running the posted requests as they come.
  EXPECT_TRUE(eventually([&] {
    window.shellJobs().resume();
    return host->messages.size() == burst;
  }));
  EXPECT_EQ(host->deepestMessage, 1);
}

// A burst of jobs naming items that are not there (in a folder gone, or one by one) is told in one
// box beside the job files that could not be read, once the burst is over; the real jobs among
// them run. An item too long for a box is quoted by its start and its end.
TEST_F(ShellJobIntakeTest, JobsNamingMissingItemsAreToldTogetherInOneBox) {
  const auto jobFile = [&](size_t n) {
    const std::wstring digits = std::to_wstring(n);
    return (jobFolder() / (std::wstring(32 - digits.size(), L'd') + digits + L".tzjob")).wstring();
  };
  const std::wstring longName = std::wstring(40, L'L') + L"-end";
  const std::wstring longItem = folder / (std::wstring(100, L'x') + L"/" + longName);
  std::vector<std::wstring> many;
  for (int i = 0; i < 2000; ++i) many.push_back(folder / (L"gone/" + std::to_wstring(i)));
  struct Sent {
    std::vector<std::wstring> items;
    bool real;
  };
  std::vector<Sent> burst;
  std::set<std::wstring> archives;
  for (size_t n = 0; n < 30; ++n) {
    if (n % 3 == 0) {
      const std::wstring archive = file(L"in/a" + std::to_wstring(n) + L".zip");
      kinds[archive] = ArchiveKind::zip;
      archives.insert(archive);
      burst.push_back({{archive}, true});
    } else {
      burst.push_back({n == 1   ? std::vector<std::wstring>{longItem}
                       : n == 2 ? many
                                : std::vector<std::wstring>{folder / (L"g" + std::to_wstring(n))},
                       false});
    }
  }
  size_t missingItems = 0;
  for (size_t n = 0; n < burst.size(); ++n) {
    if (!burst[n].real) missingItems += burst[n].items.size();
    shell::testing::JobFolder::write(fs::path(jobFile(n)),
                                     jobImage(uint32_t(ShellOperation::ExtractHere), burst[n].items));
    ASSERT_EQ(window.shellJobs().receive(jobFile(n)), JobReceipt::Taken) << n;
  }
  shell::testing::JobFolder::write(fs::path(jobFile(99)), {'j', 'u', 'n', 'k'});
  ASSERT_EQ(window.shellJobs().receive(jobFile(99)), JobReceipt::Unreadable);
  EXPECT_TRUE(host->messages.empty());

  const std::wstring quotedLong = longItem.substr(0, 39) + L"\u2026" + longItem.substr(longItem.size() - 40);
  std::wstring listed = quotedLong + L"\n";
  for (size_t i = 0; i < 7; ++i) listed += many[i] + L"\n";
  ASSERT_EQ(missingItems, 2019u);
  expectOneBoxInTheEnd(L"TOLZEB cannot find 2,019 of the selected items:\n\n" + listed +
                           L"...\n\nThey may have been moved or renamed since the menu was opened.\n\n"
                           L"Nothing was started for these requests.\n\n"
                           L"TOLZEB could not read the request from Explorer.\n\n"
                           L"The job file is shorter than its own header.",
                       MessageIcon::Error);
  ASSERT_TRUE(allTasksDone());
  std::set<std::wstring> extracted;
  for (const auto& extract : seen.extracts) extracted.insert(extract.first);
  EXPECT_EQ(extracted, archives);
  window.shellJobs().resume();
  EXPECT_EQ(host->messages.size(), 1u);
}

// While the list of waiting jobs is full (the job before them is still being looked at), one more
// is refused on receipt; once every job has had its turn, one box says how many were not taken.
TEST_F(ShellJobIntakeTest, HandOffsBeyondAFullListAreToldOnceTheJobsAreDone) {
  const std::wstring slow = file(L"share/slow.zip");
  kinds[slow] = ArchiveKind::zip;
  gate.held.insert(slow);
  const auto jobFile = [&](size_t n) {
    const std::wstring digits = std::to_wstring(n);
    return (jobFolder() / (std::wstring(32 - digits.size(), L'a') + digits + L".tzjob")).wstring();
  };
  shell::testing::JobFolder::write(fs::path(jobFile(0)), jobImage(uint32_t(ShellOperation::ExtractHere), {slow}));
  ASSERT_EQ(window.shellJobs().receive(jobFile(0)), JobReceipt::Taken);
  ASSERT_TRUE(eventually([&] { return gate.isWaiting(); }));

  // Jobs that wait behind it; their files are taken by the time they are read, as by another
  // instance, so they end without a word.
  const std::vector<uint8_t> job = jobImage(uint32_t(ShellOperation::ExtractHere), {slow});
  for (size_t n = 1; n <= ShellJobIntake::kMaxWaiting; ++n) {
    shell::testing::JobFolder::write(fs::path(jobFile(n)), job);
    ASSERT_EQ(window.shellJobs().receive(jobFile(n)), JobReceipt::Taken) << n;
  }
  const size_t refused = 3;
  for (size_t n = 0; n < refused; ++n) {
    const std::wstring path = jobFile(ShellJobIntake::kMaxWaiting + 1 + n);
    shell::testing::JobFolder::write(fs::path(path), job);
    EXPECT_EQ(window.shellJobs().receive(path), JobReceipt::QueueFull);
    EXPECT_TRUE(fs::exists(fs::path(path)));  // left for its sender
  }
  for (size_t n = 1; n <= ShellJobIntake::kMaxWaiting; ++n) fs::remove(fs::path(jobFile(n)));
  window.shellJobs().resume();
  EXPECT_TRUE(host->messages.empty());  // the slow job is still out

  gate.release();
  expectOneBoxInTheEnd(
      L"TOLZEB was still busy with earlier requests from Explorer and did not take 3 more. Choose "
      L"those commands again when they are done.",
      MessageIcon::Warning);
  ASSERT_TRUE(allTasksDone());
  ASSERT_EQ(seen.extracts.size(), 1u);
  EXPECT_EQ(seen.extracts[0].first, slow);
}

// A name of the job folder with no file behind it is refused on receipt and takes no place, however
// many arrive; and the jobs go on while hand-offs keep coming, without the message loop's help.
TEST_F(ShellJobIntakeTest, ForgedNamesTakeNoPlaceAndJobsGoOnWhileTheyArrive) {
  const std::wstring a = file(L"Photos/a.jpg");
  const std::wstring path = job(ShellOperation::Compress, {a});
  ASSERT_EQ(window.shellJobs().receive(path), JobReceipt::Taken);
  ASSERT_TRUE(eventually([&] { return probedPosts == 1; }));
  // The posted requests are not run: a flood of sent messages comes before them.
  for (int i = 0; i < 500; ++i) {
    const std::wstring digits = std::to_wstring(i);
    const std::wstring forged = (jobFolder() / (std::wstring(32 - digits.size(), L'f') + digits + L".tzjob")).wstring();
    ASSERT_EQ(window.shellJobs().receive(forged), JobReceipt::NoSuchFile) << i;
  }
  EXPECT_EQ(window.services().taskRunner().entries().size(), 1u);
  ASSERT_TRUE(allTasksDone());
  EXPECT_EQ(seen.creates.size(), 1u);
  EXPECT_EQ(host->runRequestsPosted, 1);

  // A real job after the flood is taken and runs.
  const std::wstring b = file(L"Music/b.mp3");
  run(window, job(ShellOperation::Compress, {b}));
  ASSERT_TRUE(allTasksDone());
  EXPECT_EQ(seen.creates.size(), 2u);
  EXPECT_TRUE(host->messages.empty());
}

// A job file another program still writes is tried again by the worker, never waited for by the
// window's thread, and the other jobs go on meanwhile; handed over again and again while it waits
// (as a sender does on every try), it keeps its one place. The jobs still busy once the wait for
// them is over are told in one box, and their files are left for their writer.
TEST_F(ShellJobIntakeTest, JobFilesStillBeingWrittenTakeOnePlaceAndAreToldTogether) {
  const std::wstring a = file(L"Photos/a.jpg");
  const auto jobFile = [&](wchar_t digit) { return (jobFolder() / (std::wstring(32, digit) + L".tzjob")).wstring(); };
  std::vector<std::wstring> busy;
  for (const wchar_t digit : {L'1', L'2', L'3'}) {
    busy.push_back(jobFile(digit));
    shell::testing::JobFolder::write(fs::path(busy.back()), jobImage(1, {a}));
    std::lock_guard<std::mutex> lock(readsMutex);
    stillWritten.insert(busy.back());
  }
  const std::wstring ready = jobFile(L'4');
  shell::testing::JobFolder::write(fs::path(ready), jobImage(uint32_t(ShellOperation::Compress), {a}));

  for (const std::wstring& path : {busy[0], busy[1], ready, busy[2]})
    ASSERT_EQ(window.shellJobs().receive(path), JobReceipt::Taken);
  for (int i = 0; i < 640; ++i) ASSERT_EQ(window.shellJobs().receive(busy[0]), JobReceipt::Taken) << i;
  // The ready job runs while the others wait for their writers, and nothing is told yet.
  ASSERT_TRUE(eventually([&] {
    window.shellJobs().resume();
    std::lock_guard<std::mutex> lock(seen.mutex);
    return window.services().taskRunner().entries().size() == 1;
  }));
  EXPECT_TRUE(host->messages.empty());

  expectOneBoxInTheEnd(
      L"TOLZEB could not read 3 requests from Explorer: another program was still writing them. "
      L"Choose the commands again.",
      MessageIcon::Warning);
  {
    std::lock_guard<std::mutex> lock(readsMutex);
    // Each read first in the order handed over (those still written again later, in between).
    std::vector<std::wstring> first;
    for (const std::wstring& read : reads)
      if (std::find(first.begin(), first.end(), read) == first.end()) first.push_back(read);
    EXPECT_EQ(first, (std::vector<std::wstring>{busy[0], busy[1], ready, busy[2]}));
    EXPECT_EQ(std::count(reads.begin(), reads.end(), ready), 1);
  }
  ASSERT_TRUE(allTasksDone());
  EXPECT_EQ(seen.creates.size(), 1u);
  for (const std::wstring& path : busy) EXPECT_TRUE(fs::exists(fs::path(path)));
}

// A job file too large to check on receipt (thousands of items, each to be looked at on the disk)
// waits for every smaller job: a flood of them never keeps a click waiting. Jobs of one size keep
// their order.
TEST_F(ShellJobIntakeTest, LargeJobsWaitForTheSmallOnes) {
  const std::wstring slow = file(L"share/slow.zip");
  kinds[slow] = ArchiveKind::zip;
  gate.held.insert(slow);
  const auto jobFile = [&](wchar_t digit) { return (jobFolder() / (std::wstring(32, digit) + L".tzjob")).wstring(); };
  shell::testing::JobFolder::write(fs::path(jobFile(L'0')), jobImage(uint32_t(ShellOperation::ExtractHere), {slow}));
  ASSERT_EQ(window.shellJobs().receive(jobFile(L'0')), JobReceipt::Taken);
  ASSERT_TRUE(eventually([&] { return gate.isWaiting(); }));

  // While the worker is held: two large jobs, then two clicks.
  const std::vector<std::wstring> many(3000, file(L"Photos/a.jpg"));
  const std::wstring a = file(L"Music/b.mp3");
  for (const wchar_t digit : {L'1', L'2'})
    shell::testing::JobFolder::write(fs::path(jobFile(digit)), jobImage(uint32_t(ShellOperation::TestArchive), many));
  for (const wchar_t digit : {L'3', L'4'})
    shell::testing::JobFolder::write(fs::path(jobFile(digit)), jobImage(uint32_t(ShellOperation::Compress), {a}));
  ASSERT_GT(fs::file_size(fs::path(jobFile(L'1'))), shell::kJobCheckedOnReceiptBytes);
  for (const wchar_t digit : {L'1', L'2', L'3', L'4'})
    ASSERT_EQ(window.shellJobs().receive(jobFile(digit)), JobReceipt::Taken);
  gate.release();
  ASSERT_TRUE(eventually([&] {
    window.shellJobs().resume();
    std::lock_guard<std::mutex> lock(readsMutex);
    return reads.size() == 5;
  }));
  std::lock_guard<std::mutex> lock(readsMutex);
  EXPECT_EQ(reads,
            (std::vector<std::wstring>{jobFile(L'0'), jobFile(L'3'), jobFile(L'4'), jobFile(L'1'), jobFile(L'2')}));
}

// Any program can send the window a path. One that is not a job file's name in the job folder is
// refused on receipt (the message is answered 0) with no box, however many arrive, and what it
// names is left alone.
TEST_F(ShellJobIntakeTest, HandOffsNamingNoJobFileAreRefusedWithoutABox) {
  const std::vector<uint8_t> valid = jobImage(1, {file(L"Photos/a.jpg")});
  const std::wstring document = folder / L"not-a-job.txt";
  const std::wstring outside = folder / shell::testing::kJobName;
  const std::wstring otherName = (jobFolder() / L"notes.txt").wstring();
  const std::wstring below = (jobFolder() / L"sub" / shell::testing::kJobName).wstring();
  for (const std::wstring& path : {document, outside, otherName, below}) {
    fs::create_directories(fs::path(path).parent_path());
    shell::testing::JobFolder::write(fs::path(path), valid);
  }
  const std::wstring paths[] = {L"C:\\not-a-job.txt", document, outside, otherName, below, L"", L"x"};
  for (int burst = 0; burst < 20; ++burst) {
    for (const std::wstring& path : paths)
      EXPECT_EQ(window.shellJobs().receive(path), JobReceipt::NotAJobFile) << std::string(path.begin(), path.end());
  }
  window.shellJobs().resume();
  EXPECT_EQ(host->runRequestsPosted, 0);
  EXPECT_TRUE(host->messages.empty());
  for (const std::wstring& path : {document, outside, otherName, below})
    EXPECT_EQ(shell::testing::JobFolder::read(fs::path(path)), valid);
  EXPECT_EQ(window.services().taskRunner().entries().size(), 0u);
}

// Files with job names that cannot be jobs (4 bytes of junk, another signature) are refused on
// receipt, deleted, and take no place among the waiting jobs, however many come: the real jobs
// handed over among them all run. Every job file that could not be read, on receipt or by the
// worker, is told in one box once the jobs have had their turn, each reason once, as a sentence.
TEST_F(ShellJobIntakeTest, JunkJobFilesTakeNoPlaceAndAreToldInOneBox) {
  const auto jobFile = [&](size_t n) {
    const std::wstring digits = std::to_wstring(n);
    return (jobFolder() / (std::wstring(32 - digits.size(), L'c') + digits + L".tzjob")).wstring();
  };
  std::vector<uint8_t> otherSignature = jobImage(uint32_t(ShellOperation::ExtractHere), {L"C:\\a.zip"});
  otherSignature[0] = 'X';
  const size_t realJobs = 10;
  const size_t junkEach = 30;
  size_t next = 0;
  std::set<std::wstring> archives;
  for (size_t real = 0; real < realJobs; ++real) {
    for (size_t j = 0; j < junkEach; ++j) {
      const std::wstring junk = jobFile(next++);
      shell::testing::JobFolder::write(fs::path(junk),
                                       j % 10 == 9 ? otherSignature : std::vector<uint8_t>{'j', 'u', 'n', 'k'});
      ASSERT_EQ(window.shellJobs().receive(junk), JobReceipt::Unreadable) << next;
      EXPECT_FALSE(fs::exists(fs::path(junk)));
    }
    const std::wstring archive = file(L"in/a" + std::to_wstring(real) + L".zip");
    kinds[archive] = ArchiveKind::zip;
    archives.insert(archive);
    const std::wstring path = jobFile(next++);
    shell::testing::JobFolder::write(fs::path(path), jobImage(uint32_t(ShellOperation::ExtractHere), {archive}));
    ASSERT_EQ(window.shellJobs().receive(path), JobReceipt::Taken) << real;
  }
  // A good header over a damaged path: the whole file is checked on receipt.
  std::vector<uint8_t> damaged = jobImage(uint32_t(ShellOperation::ExtractHere), {*archives.begin()});
  damaged[32] = 0;
  shell::testing::JobFolder::write(fs::path(jobFile(next)), damaged);
  ASSERT_EQ(window.shellJobs().receive(jobFile(next)), JobReceipt::Unreadable);
  EXPECT_TRUE(host->messages.empty());  // nothing is told inside the hand-offs

  expectOneBoxInTheEnd(
      L"TOLZEB could not read 301 requests from Explorer:\n\n"
      L"The job file is shorter than its own header. "
      L"The job file does not start with the expected signature. "
      L"The job file holds a path of an impossible length.",
      MessageIcon::Error);
  ASSERT_TRUE(allTasksDone());
  std::set<std::wstring> extracted;
  for (const auto& extract : seen.extracts) extracted.insert(extract.first);
  EXPECT_EQ(extracted, archives);
  EXPECT_EQ(seen.extracts.size(), realJobs);
  window.shellJobs().resume();
  EXPECT_EQ(host->messages.size(), 1u);
  EXPECT_TRUE(fs::is_empty(jobFolder()));

  // One alone is told as the request it was, its reason a sentence.
  host->messages.clear();
  shell::testing::JobFolder::write(fs::path(jobFile(0)), {'j', 'u', 'n', 'k'});
  ASSERT_EQ(window.shellJobs().receive(jobFile(0)), JobReceipt::Unreadable);
  expectOneBoxInTheEnd(
      L"TOLZEB could not read the request from Explorer.\n\nThe job file is shorter than its own header.",
      MessageIcon::Error);
}

// Reasons that name an item stand on lines of their own; the box gives eight distinct reasons at
// most, then "...", however many files could not be read.
TEST_F(ShellJobIntakeTest, TheReasonsOfUnreadableJobFilesAreBoundedInTheirBox) {
  const auto jobFile = [&](size_t n) {
    const std::wstring digits = std::to_wstring(n);
    return (jobFolder() / (std::wstring(32 - digits.size(), L'b') + digits + L".tzjob")).wstring();
  };
  const auto notFull = [](const std::wstring& item) {
    return L"The job file names an item that is not a full path of a file or folder:\n" + item;
  };
  shell::testing::JobFolder::write(fs::path(jobFile(0)), {'j', 'u', 'n', 'k'});
  ASSERT_EQ(window.shellJobs().receive(jobFile(0)), JobReceipt::Unreadable);
  for (size_t n = 1; n <= 9; ++n) {
    const std::wstring item = L"rel" + std::to_wstring(n);
    shell::testing::JobFolder::write(fs::path(jobFile(n)), jobImage(uint32_t(ShellOperation::TestArchive), {item}));
    ASSERT_EQ(window.shellJobs().receive(jobFile(n)), JobReceipt::Unreadable);
  }
  std::wstring reasons = L"The job file is shorter than its own header.";
  for (size_t n = 1; n <= 7; ++n) reasons += L"\n" + notFull(L"rel" + std::to_wstring(n));
  expectOneBoxInTheEnd(L"TOLZEB could not read 10 requests from Explorer:\n\n" + reasons + L"\n...",
                       MessageIcon::Error);
}

// Several instances started with the same job race for its file; the one that takes it runs the
// job, and for the others, as for any job whose file is gone by its turn, there is nothing to tell.
TEST_F(ShellJobIntakeTest, AJobWhoseFileIsGoneIsDroppedWithoutABox) {
  const std::wstring a = file(L"Photos/a.jpg");
  const std::wstring path = job(ShellOperation::Compress, {a});
  AppWindow second(services());
  auto fake = std::make_unique<testing::FakeWindowHost>();
  testing::FakeWindowHost* secondHost = fake.get();
  second.attachHost(std::move(fake));

  ASSERT_EQ(window.shellJobs().receive(path), JobReceipt::Taken);
  // Either the file is already taken, or it is when the second instance's worker comes to it.
  const JobReceipt late = second.shellJobs().receive(path);
  ASSERT_TRUE(late == JobReceipt::Taken || late == JobReceipt::NoSuchFile);
  ASSERT_TRUE(eventually([&] { return probedPosts == (late == JobReceipt::Taken ? 2 : 1); }));
  window.shellJobs().resume();
  second.shellJobs().resume();
  EXPECT_TRUE(secondHost->messages.empty()) << tolzeb::testing::printable(secondHost->messages[0].first);
  EXPECT_TRUE(host->messages.empty()) << tolzeb::testing::printable(host->messages[0].first);
  // Whichever took the file runs the job.
  EXPECT_EQ(window.services().taskRunner().entries().size() + second.services().taskRunner().entries().size(), 1u);

  // A name of the job folder that never held a file, and the job folder itself gone.
  const std::wstring never = (jobFolder() / (std::wstring(32, L'f') + L".tzjob")).wstring();
  EXPECT_EQ(second.shellJobs().receive(never), JobReceipt::NoSuchFile);
  fs::remove_all(jobFolder());
  EXPECT_EQ(second.shellJobs().receive(path), JobReceipt::NoSuchFile);
  second.shellJobs().resume();
  EXPECT_TRUE(secondHost->messages.empty());
  ASSERT_TRUE(allTasksDone());
  ASSERT_TRUE(eventually([&] { return second.services().taskRunner().openCount() == 0; }));
  EXPECT_EQ(seen.creates.size(), 1u);
  second.stopWorkers();
}

// Items that are not full paths of files or folders are refused before anything looks at them:
// no presence check, no archive probe, no task.
TEST_F(ShellJobIntakeTest, ItemsThatAreNotFullPathsAreRefusedUntouched) {
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  fs::create_directories("rel");
  std::ofstream("rel/docs.zip") << "x";
  kinds[L"rel/docs.zip"] = ArchiveKind::zip;
  int probes = 0;
  engine.detectArchiveKind = [&](const std::wstring&) -> Result<ArchiveKind> {
    ++probes;
    return ArchiveKind::zip;
  };
  const std::wstring items[] = {L"rel/docs.zip", L"COM1", L"NUL", folder / L"in/../in/a.zip"};
  for (const std::wstring& item : items) {
    host->messages.clear();
    const std::wstring path = job(ShellOperation::ExtractHere, {item});
    ASSERT_EQ(window.shellJobs().receive(path), JobReceipt::Unreadable);
    EXPECT_FALSE(fs::exists(fs::path(path)));
    ASSERT_TRUE(eventually([&] {
      window.shellJobs().tick();
      return !host->messages.empty();
    }));
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0].first,
              L"TOLZEB could not read the request from Explorer.\n\n"
              L"The job file names an item that is not a full path of a file or folder:\n" +
                  item);
    EXPECT_EQ(host->messages[0].second, MessageIcon::Error);
  }
  fs::current_path(before);
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(window.services().taskRunner().entries().size(), 0u);
}

// An item whose probe does not answer (a dead share, a slow device) holds only the probe thread:
// the window goes on handling commands and hand-offs, the job completes once the probe answers,
// and a job handed over meanwhile runs after it, in turn.
TEST_F(ShellJobIntakeTest, AProbeThreadThatWaitsLeavesTheWindowAnswering) {
  const std::wstring slow = file(L"share/slow.zip"), next = file(L"in/next.zip");
  kinds[slow] = ArchiveKind::zip;
  kinds[next] = ArchiveKind::zip;
  gate.held.insert(slow);
  const fs::path first = jobFolder() / (std::wstring(31, L'1') + L"a.tzjob");
  const fs::path second = jobFolder() / (std::wstring(31, L'2') + L"b.tzjob");
  shell::testing::JobFolder::write(first, jobImage(uint32_t(ShellOperation::ExtractHere), {slow}));
  shell::testing::JobFolder::write(second, jobImage(uint32_t(ShellOperation::ExtractHere), {next}));

  ASSERT_EQ(window.shellJobs().receive(first.wstring()), JobReceipt::Taken);
  // Back on the window's side while the probe still waits, not after it gave up.
  ASSERT_TRUE(eventually([&] { return gate.isWaiting(); }));
  EXPECT_FALSE(gate.gaveUp);

  window.onCommand(Command::ShowSettings, -1);
  EXPECT_EQ(window.state().page, Page::Settings);
  window.paintDone();
  const int invalidations = host->invalidations;
  window.services().repaint();
  EXPECT_GT(host->invalidations, invalidations);
  ASSERT_EQ(window.shellJobs().receive(second.wstring()), JobReceipt::Taken);
  window.shellJobs().resume();  // the first job is still out: nothing starts
  EXPECT_TRUE(gate.isWaiting());
  EXPECT_EQ(window.services().taskRunner().entries().size(), 0u);
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    EXPECT_EQ(gate.seen, std::vector<std::wstring>{slow});
  }

  gate.release();
  // Their findings come as the message loop runs the posted report (one while findings wait).
  ASSERT_TRUE(eventually([&] {
    window.shellJobs().resume();
    return window.services().taskRunner().entries().size() == 2;
  }));
  ASSERT_TRUE(allTasksDone());
  EXPECT_TRUE(host->messages.empty());
  ASSERT_EQ(seen.extracts.size(), 2u);
  EXPECT_EQ(seen.extracts[0].first, slow);
  EXPECT_EQ(seen.extracts[1].first, next);
}

// Closing the window while the probe thread waits on an item neither hangs nor crashes: the
// close returns without the probe, and what the probe finds afterwards starts nothing.
TEST_F(ShellJobIntakeTest, ClosingWhileAProbeThreadWaitsReturnsWithoutIt) {
  const std::wstring slow = file(L"share/slow.zip");
  kinds[slow] = ArchiveKind::zip;
  gate.held.insert(slow);
  ASSERT_EQ(window.shellJobs().receive(job(ShellOperation::ExtractHere, {slow})), JobReceipt::Taken);
  ASSERT_TRUE(eventually([&] { return gate.isWaiting(); }));

  window.stopWorkers();
  EXPECT_TRUE(gate.isWaiting());  // closed without waiting for the share
  gate.release();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(gate.mutex);
    return gate.left == 1;
  }));
  window.shellJobs().resume();
  EXPECT_TRUE(host->messages.empty());
  EXPECT_EQ(window.services().taskRunner().entries().size(), 0u);
  // Closed: no new job is taken.
  EXPECT_NE(window.shellJobs().receive(job(ShellOperation::ExtractHere, {slow})), JobReceipt::Taken);
  EXPECT_EQ(probedPosts.load(), 0);
}

// While a flood of hand-offs comes, the window paints at most once per kBurstPaintGap, for each
// paint holds the thread they are answered on; the paint asked meanwhile comes with the beat once
// the gap has passed. A person's clicks are no flood: their repaint is asked at once.
TEST_F(ShellJobIntakeTest, ABurstOfHandOffsPacesThePaints) {
  const std::wstring forged = (jobFolder() / (std::wstring(32, L'f') + L".tzjob")).wstring();
  const int before = host->invalidations;
  for (uint64_t n = 1; n <= ShellJobIntake::kFloodHandOffs; ++n)
    ASSERT_EQ(window.shellJobs().receive(forged), JobReceipt::NoSuchFile);
  window.paintDone();
  window.services().repaint();
  EXPECT_EQ(host->invalidations, before + 1) << "clicks: at once";
  window.paintDone();

  ASSERT_EQ(window.shellJobs().receive(forged), JobReceipt::NoSuchFile);
  window.services().repaint();
  EXPECT_EQ(host->invalidations, before + 1) << "a flood, and a paint just ended: the beat paints";
  EXPECT_TRUE(window.repaintPending());
  // The beat asks for the paint once the gap since the last one has passed, whether or not the
  // burst goes on.
  ASSERT_TRUE(eventually([&] {
    window.shellJobs().receive(forged);
    window.onTimer();
    return host->invalidations == before + 2;
  }));
  window.paintDone();
  EXPECT_FALSE(window.repaintPending());
}

// A paint longer than the burst's quiet holds every sender back meanwhile: once it ends the flood
// it held back is still a flood, so the next paint keeps its gap instead of following at once.
TEST_F(ShellJobIntakeTest, APaintLongerThanTheQuietDoesNotEndAFlood) {
  const std::wstring forged = (jobFolder() / (std::wstring(32, L'f') + L".tzjob")).wstring();
  ShellJobIntake& jobs = window.shellJobs();
  for (uint64_t n = 0; n <= ShellJobIntake::kFloodHandOffs; ++n)
    ASSERT_EQ(jobs.receive(forged), JobReceipt::NoSuchFile);
  const auto paintStart = std::chrono::steady_clock::now();
  const auto paintEnd = paintStart + 3 * ShellJobIntake::kBurstQuiet;
  const auto halfQuiet = ShellJobIntake::kBurstQuiet / 2;
  ASSERT_TRUE(jobs.floodArriving(paintStart));
  EXPECT_FALSE(jobs.floodArriving(paintEnd + halfQuiet)) << "no paint: the senders did pause";
  jobs.windowBusy(paintStart, paintEnd);
  EXPECT_TRUE(jobs.floodArriving(paintEnd + halfQuiet)) << "the paint held them back";
  EXPECT_FALSE(jobs.floodArriving(paintEnd + ShellJobIntake::kBurstQuiet + halfQuiet)) << "a real pause after it";
}

}  // namespace
}  // namespace tolzeb::ui
