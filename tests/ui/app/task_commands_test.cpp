// The window's task commands over a runner whose work is a stand-in: what the panel's and the
// tasks page's buttons do to a task in each state, and what a create that stops late leaves in the
// panel and the history.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "app_window_fixture.h"
#include "task_test_support.h"
#include "ui/app/tasks/task_panel.h"

namespace tolzeb::ui::testing {
namespace {

const std::wstring kFirst = L"first.zeb";

// The stand-ins exist before the window that is given them.
struct FakeTaskWorld {
  FakeTaskWorld() {
    engine.detectArchiveKind = [](const std::wstring&) -> Result<ArchiveKind> { return ArchiveKind::zeb; };
    engine.testArchive = [this](const std::wstring& path, const ProgressCallback& progress, uint32_t, uint64_t,
                                const Password&) { return work.run(path, progress); };
  }

  TaskRunnerServices services() {
    TaskRunnerServices result;
    result.engine = &engine;
    return result;
  }

  EngineCalls engine;
  FakeWork work;
};

class TaskCommands : public FakeTaskWorld, public AppWindowTest {
 protected:
  TaskCommands() : AppWindowTest(services(), platformAudioServices(), defaultPreviewServices()) {}
  ~TaskCommands() override {
    for (const std::wstring& path : queued) work.allowFinish(path);
    window.stopWorkers();
  }

  uint64_t queueTest(const std::wstring& path) {
    queued.push_back(path);
    TaskRequest request;
    request.kind = TaskKind::Test;
    request.path = path;
    return window.services().queueTask(request);
  }

  // The row's state, or nothing once the row is gone.
  std::optional<TaskState> stateOf(uint64_t id) {
    for (const TaskEntry& entry : window.services().taskRunner().entries())
      if (entry.id == id) return entry.state;
    return std::nullopt;
  }
  // The window here has no handle, so nothing is posted to it: the row tells when a task ended.
  bool waitFinished(uint64_t id) {
    return eventually([&] {
      const std::optional<TaskState> state = stateOf(id);
      return state == TaskState::Done || state == TaskState::Failed || state == TaskState::Cancelled;
    });
  }
  std::vector<std::wstring> queued;
  int32_t rowOf(uint64_t id) {
    const std::vector<TaskEntry> entries = window.services().taskRunner().entries();
    for (size_t row = 0; row < entries.size(); ++row)
      if (entries[row].id == id) return int32_t(row);
    return -1;
  }
};

enum class Before { Waiting, Running, Held, Done };

TEST_F(TaskCommands, EachCommandMovesATaskFromItsStateToTheNext) {
  struct Case {
    const char* what;
    Command command;
    Before before;
    std::optional<TaskState> after;  // nothing: the row is gone
  };
  const Case cases[] = {
      {"panel cancel, running", Command::CancelTask, Before::Running, TaskState::Cancelled},
      {"panel cancel, held", Command::CancelTask, Before::Held, TaskState::Cancelled},
      {"panel cancel leaves the waiting task", Command::CancelTask, Before::Waiting, TaskState::Waiting},
      {"row stop, running", Command::CancelTaskRow, Before::Running, TaskState::Cancelled},
      {"row stop, held", Command::CancelTaskRow, Before::Held, TaskState::Cancelled},
      {"row stop, waiting", Command::CancelTaskRow, Before::Waiting, TaskState::Cancelled},
      {"row stop, done", Command::CancelTaskRow, Before::Done, TaskState::Done},
      {"hold, running", Command::HoldTask, Before::Running, TaskState::Held},
      {"resume, held", Command::HoldTask, Before::Held, TaskState::Running},
      {"clear finished, done", Command::ClearFinished, Before::Done, std::nullopt},
      {"clear finished leaves the running task", Command::ClearFinished, Before::Running, TaskState::Running},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has archives of its own, and finds the queue empty.
    const std::wstring firstPath = L"first-" + std::to_wstring(n) + L".zeb";
    const std::wstring secondPath = L"second-" + std::to_wstring(n++) + L".zeb";
    const uint64_t first = queueTest(firstPath);
    ASSERT_TRUE(work.waitStarted(firstPath));
    uint64_t subject = first;
    if (c.before == Before::Waiting) subject = queueTest(secondPath);
    if (c.before == Before::Held) {
      window.onCommand(Command::HoldTask, -1);
      work.allowStep(firstPath);  // the worker holds inside its next report
      ASSERT_EQ(stateOf(first), TaskState::Held);
    }
    if (c.before == Before::Done) {
      work.allowFinish(firstPath);
      ASSERT_TRUE(waitFinished(first));
      ASSERT_EQ(stateOf(first), TaskState::Done);
    }

    paint();  // a row's command names a row of the list the window last drew
    window.onCommand(c.command, rowOf(subject));
    if (c.after == TaskState::Cancelled) {
      // A cancel of the running task takes effect at its next report.
      if (c.before == Before::Running) work.allowStep(firstPath);
      EXPECT_TRUE(eventually([&] { return stateOf(subject) == c.after; }))
          << "ended as " << int(stateOf(subject).value_or(TaskState::Waiting));
    } else {
      EXPECT_EQ(stateOf(subject), c.after);
    }

    // Tidy up: let both tasks end, then forget them.
    if (window.services().taskRunner().paused()) window.onCommand(Command::HoldTask, -1);
    for (const std::wstring& path : {firstPath, secondPath}) work.allowFinish(path);
    ASSERT_TRUE(eventually([&] { return window.services().taskRunner().openCount() == 0; }));
    window.services().taskRunner().clearFinished();
  }
}

TEST_F(TaskCommands, MoveCommandsShiftAWaitingRowOnePlaceTheirWay) {
  ASSERT_NE(queueTest(L"running.zeb"), 0u);
  ASSERT_TRUE(work.waitStarted(L"running.zeb"));
  const uint64_t a = queueTest(L"a.zeb");
  const uint64_t b = queueTest(L"b.zeb");
  ASSERT_LT(rowOf(a), rowOf(b));
  const struct {
    const char* what;
    Command command;
    uint64_t subject;
    bool aFirst;  // the order after the command
  } steps[] = {
      {"a down", Command::MoveTaskDown, a, false},
      {"a up", Command::MoveTaskUp, a, true},
      {"b up", Command::MoveTaskUp, b, false},
      {"b down", Command::MoveTaskDown, b, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    paint();  // a row's command names a row of the list the window last drew
    window.onCommand(step.command, rowOf(step.subject));
    EXPECT_EQ(rowOf(a) < rowOf(b), step.aFirst);
  }
}

TEST_F(TaskCommands, ACreateThatStopsLateEndsCancelledWithNothingInTheHistory) {
  // The writer goes on reporting after it was told to stop, as one does in its last phase, and only
  // then gives up.
  std::atomic<int> reportsAfterCancel{0};
  engine.createSevenZip = [&](const Sources&, const OutputName&, int32_t, uint64_t, const ProgressCallback& progress,
                              uint32_t, uint64_t) -> Result<ArchiveStats> {
    Progress report;
    report.phase = Progress::Phase::Writing;
    report.bytesTotal = 100;
    for (report.bytesDone = 1; report.bytesDone <= 100; ++report.bytesDone) {
      if (!progress(report) && ++reportsAfterCancel == 5) return Failure{StatusCode::canceled, L"Canceled"};
      if (report.bytesDone == 50) static_cast<void>(work.run(kFirst, {}));  // waits here for the test
    }
    ArchiveStats stats;
    stats.archiveBytes = 10;
    stats.inputBytes = 100;
    return stats;
  };
  TaskRequest request;
  request.kind = TaskKind::Create;
  request.format = ArchiveKind::sevenZip;
  request.sources = {L"sources"};
  request.path = L"made.7z";
  const uint64_t id = window.services().queueTask(request);
  ASSERT_TRUE(work.waitStarted(kFirst));
  window.onCommand(Command::CancelTask, -1);
  work.allowFinish(kFirst);
  ASSERT_TRUE(waitFinished(id));
  window.onAppMessage(uint32_t(AppMessage::TaskFinished), intptr_t(id));

  const PageState& s = window.state();
  EXPECT_EQ(reportsAfterCancel.load(), 5);
  EXPECT_TRUE(s.queue.progress.cancelled);
  EXPECT_EQ(taskPanelHeadline(s.queue.progress), i18n::translate("task.cancelled"));
  EXPECT_EQ(stateOf(id), TaskState::Cancelled);
  EXPECT_TRUE(window.services().history().entries().empty()) << "a cancelled archive went into the history";
}

}  // namespace
}  // namespace tolzeb::ui::testing
