// The window's beat and the ended panel: an idle window is not drawn again on the timer, one with a
// running task is; and the panel of a task that ended gives its first button the focus, Tab going
// on left to right.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app_window_fixture.h"
#include "formats/engine_calls.h"
#include "task_test_support.h"

namespace tolzeb::ui::testing {
namespace {

// Tasks that run until the test lets them end, then fail with damage a recovery record can restore
// (so that the ended panel offers Repair beside Close).
struct HeldEngine {
  EngineCalls engine = linkedEngine();
  std::atomic<bool> hold{true};

  HeldEngine() {
    engine.detectArchiveKind = [](const std::wstring&) -> Result<ArchiveKind> { return ArchiveKind::zeb; };
    engine.testArchive = [this](const std::wstring&, const ProgressCallback& progress, uint32_t, uint64_t,
                                const Password&) -> Result<ArchiveStats> {
      while (hold && progress(Progress{})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return Failure{StatusCode::corrupt_archive, L"damaged"};
    };
    // The check of the record, which judges every failure of a read, finds that it can restore it.
    engine.recoveryOutlook = [](const std::wstring&, const ProgressCallback&) -> Result<RecoveryOutlook> {
      return RecoveryOutlook{.hasRecord = true, .canRestore = true};
    };
  }
  TaskRunnerServices services() {
    TaskRunnerServices services;
    services.engine = &engine;
    services.post = [](WindowHandle, AppMessage, uintptr_t, intptr_t) { return true; };
    return services;
  }
};

class WindowBeatTest : public AppWindowTest {
 protected:
  WindowBeatTest() : AppWindowTest(held.services(), platformAudioServices(), defaultPreviewServices()) {}
  ~WindowBeatTest() override {
    held.hold = false;
    window.stopWorkers();
  }
  uint64_t queueTest() {
    TaskRequest request;
    request.kind = TaskKind::Test;
    request.path = L"/nowhere/a.zeb";
    return window.services().taskRunner().enqueue(request, nullptr);
  }
  // Beats of the timer after a paint: how many asked for another paint.
  int repaintsOver(int beats) {
    paint();
    const int before = host->invalidations;
    for (int i = 0; i < beats; ++i) {
      window.onTimer();
      window.paintDone();
    }
    return host->invalidations - before;
  }

  static inline HeldEngine held;
};

TEST_F(WindowBeatTest, AnIdleWindowIsNotDrawnAgainOnTheBeat) {
  // Finished tasks on the tasks page, and another page: nothing on them moves.
  held.hold = false;
  for (int i = 0; i < 3; ++i) ASSERT_NE(queueTest(), 0u);
  ASSERT_TRUE(eventually([&] { return window.services().taskRunner().openCount() == 0; }));
  for (const Command page : {Command::ShowTasks, Command::ShowSettings}) {
    window.onCommand(page, -1);
    EXPECT_EQ(repaintsOver(10), 0) << int(page);
  }

  // A running task's clock moves on the tasks page.
  held.hold = true;
  ASSERT_NE(queueTest(), 0u);
  ASSERT_TRUE(eventually([&] { return window.services().taskRunner().busy(); }));
  window.onCommand(Command::ShowTasks, -1);
  EXPECT_EQ(repaintsOver(3), 3);
  held.hold = false;
}

TEST_F(WindowBeatTest, TheEndedPanelFocusesItsFirstButton) {
  held.hold = true;
  const uint64_t id = queueTest();
  ASSERT_NE(id, 0u);
  window.state().queue.panelShown = true;
  ASSERT_TRUE(eventually([&] { return window.services().taskRunner().busy(); }));
  held.hold = false;
  ASSERT_TRUE(eventually([&] { return window.services().taskRunner().openCount() == 0; }));
  window.onAppMessage(uint32_t(AppMessage::TaskFinished), intptr_t(id));
  paint();
  // Repair, then Close, left to right: Repair has the focus, and Tab goes on to Close.
  EXPECT_EQ(window.state().focusId, Command::RepairFromPanel);
  window.onKeyDown(keys::kTab);  // the first Tab shows the focus where it is
  window.onKeyDown(keys::kTab);
  EXPECT_EQ(window.state().focusId, Command::ClosePanel);
}

}  // namespace
}  // namespace tolzeb::ui::testing
