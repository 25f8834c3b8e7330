// The runner's state machine over fake archive work: queueing, holding, cancelling, reordering,
// stopping, the live snapshot and its clocks, and the rate of progress posts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "task_test_support.h"

namespace tolzeb::ui {
namespace {

using testing::eventually;
using testing::RunnerBench;

// Each number gives its own output name, so the many tasks the queue test adds never claim one
// file, and so none is refused as a second writer of it.
std::wstring nameOf(int n) { return L"a" + std::to_wstring(n) + L".zeb"; }

// Reads ids in the order entries() lists its rows, so a test can compare the whole list with one
// expectation after each move or clear.
std::vector<uint64_t> idsInListOrder(TaskRunner& runner) {
  std::vector<uint64_t> ids;
  for (const TaskEntry& entry : runner.entries()) ids.push_back(entry.id);
  return ids;
}

// The limit is 65 open tasks: one running and 64 waiting. The 66th request gets 0, and because it
// spends no id, the next accepted task after one finishes still gets 66.
TEST(TaskRunnerQueue, IdsCountFromOneAndARefusedTaskUsesNone) {
  RunnerBench bench;
  // On an idle runner the first task starts at once. Waiting for that start makes every task added
  // after it wait behind it.
  ASSERT_EQ(bench.enqueueTest(nameOf(0)), 1u);
  ASSERT_TRUE(bench.work.waitStarted(nameOf(0)));
  // 64 wait behind the running task; the next one is refused and changes nothing.
  for (int n = 1; n <= 64; ++n) ASSERT_EQ(bench.enqueueTest(nameOf(n)), uint64_t(n + 1));
  // Refused: entries and openCount both stay at 65, so a refused request adds no row.
  EXPECT_EQ(bench.enqueueTest(L"refused.zeb"), 0u);
  EXPECT_EQ(bench.runner->entries().size(), 65u);
  EXPECT_EQ(bench.runner->openCount(), 65u);

  // Once task 1 is done the open count is back to 64. Waiting for task 2 to start shows the runner
  // has moved on before the next enqueue.
  ASSERT_TRUE(bench.finish(nameOf(0), 1));
  ASSERT_TRUE(bench.work.waitStarted(nameOf(1)));
  // 66 and not 67, since ids count only accepted tasks.
  EXPECT_EQ(bench.enqueueTest(L"accepted.zeb"), 66u);
  // A finished task keeps its row in entries, marked Done, but no longer counts as open.
  EXPECT_EQ(bench.stateOf(1), TaskState::Done);
}

// Two open tasks never write one file: the later is refused and uses no id. Names are compared as
// the file system compares them, letter by letter as extraction does (final sigma, dotless i are
// letters of their own); a task writing into a folder of that name holds no file, and one that has
// ended holds nothing.
TEST(TaskRunnerQueue, ATaskForTheFileAnOpenTaskIsToWriteIsRefused) {
  const std::wstring archive = L"C:\\out\\a.zeb";
  // On a system with backslash separators, names that differ only in case are the same file. So
  // the case-only rows expect a refusal there and none elsewhere.
  const bool namesIgnoreCase = kPathSeparator == L'\\';
  struct Case {
    const char* what;
    TaskKind kind;
    std::wstring path;
    std::wstring destination;
    bool refused;
    // Most rows keep this default; the Greek, sigma and dotless i rows give their own held name.
    std::wstring held = L"C:\\out\\a.zeb";  // the file the open task writes
  } cases[] = {
      {"the same archive", TaskKind::Create, archive, L"", true},
      {"the same archive in other letters", TaskKind::Create, L"C:\\OUT\\A.ZEB", L"", namesIgnoreCase},
      {"another archive", TaskKind::Create, L"C:\\out\\b.zeb", L"", false},
      {"parts merged into it", TaskKind::Merge, L"C:\\parts\\a.zeb.001", archive, true},
      {"an extraction into a folder of its name", TaskKind::Extract, L"C:\\in.zip", archive, false},
      {"a Greek name in capitals", TaskKind::Create, L"C:\\out\\\u03A3\u039F\u03A6.zeb", L"", namesIgnoreCase,
       L"C:\\out\\\u03C3\u03BF\u03C6.zeb"},
      {"final sigma beside sigma", TaskKind::Create, L"C:\\out\\\u03C2.zeb", L"", false, L"C:\\out\\\u03C3.zeb"},
      {"dotless i beside i", TaskKind::Create, L"C:\\out\\\u0131.zeb", L"", false, L"C:\\out\\i.zeb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring& held = c.held;
    RunnerBench bench;
    // Create work runs through the bench's fake work, keyed by the output path. That lets
    // waitStarted and finish find it by the held name.
    bench.engine.createArchive = [&](const Sources&, const OutputName& output, const CompressionOptions&,
                                     const ProgressCallback& progress) {
      return bench.work.run(output.path, progress);
    };
    TaskRequest create;
    create.kind = TaskKind::Create;
    create.path = held;
    bench.enqueued.push_back(held);
    const uint64_t first = bench.runner->enqueue(create, bench.fakeWindow.handle());
    ASSERT_TRUE(bench.work.waitStarted(held));

    TaskRequest later;
    later.kind = c.kind;
    later.path = c.path;
    later.destination = c.destination;
    // writerOf names the open task that would collide with the later request's claimed output. It
    // must agree with the refusal enqueue gives below, and when it names one, that is the first
    // task.
    const std::optional<TaskEntry> writer = bench.runner->writerOf(claimedOutputOf(later));
    EXPECT_EQ(writer.has_value(), c.refused);
    if (writer) {
      EXPECT_EQ(writer->id, first);
    }
    // enqueue makes the same check itself: 0 exactly in the refused cases.
    const uint64_t laterId = bench.runner->enqueue(later, bench.fakeWindow.handle());
    EXPECT_EQ(laterId == 0, c.refused);
    // An accepted later task would wait behind the first. Cancelling it leaves only the first task
    // for finish to see through.
    if (laterId != 0) bench.runner->cancel(laterId);  // it is not to run here

    ASSERT_TRUE(bench.finish(held, first));
    // Checked with the held name itself, after the task has ended.
    EXPECT_FALSE(bench.runner->writerOf(held)) << "a task that has ended holds no name";
  }
}

TEST(TaskRunnerQueue, ATaskQueuedOnAnIdleRunnerShowsAsStartingAtOnce) {
  struct Case {
    TaskKind kind;
    Progress::Phase phase;
    std::wstring outputPath;
  };
  const Case cases[] = {
      {TaskKind::Create, Progress::Phase::Scanning, L"p.zeb"},
      {TaskKind::Extract, Progress::Phase::Decoding, L"dest"},
      {TaskKind::Scan, Progress::Phase::Decoding, L""},
  };
  for (const Case& c : cases) {
    // The kind is traced as a number.
    SCOPED_TRACE(int(c.kind));
    // A stopped runner never takes the task, so what shows is what enqueue primed.
    RunnerBench bench;
    // Stopped before anything is queued; enqueue still returns an id.
    bench.runner->stop();
    TaskRequest request;
    request.kind = c.kind;
    request.path = L"p.zeb";
    request.destination = L"dest";
    ASSERT_NE(bench.runner->enqueue(request, bench.fakeWindow.handle()), 0u);
    const TaskSnapshot live = bench.runner->progress();
    EXPECT_TRUE(live.active);
    EXPECT_FALSE(live.finished);
    EXPECT_EQ(live.kind, uint8_t(c.kind));
    // Create starts in Scanning and uses its path as output. Extract starts in Decoding with its
    // destination as output. Scan also starts in Decoding but has no output.
    EXPECT_EQ(live.progress.phase, c.phase);
    EXPECT_EQ(live.path, L"p.zeb");
    EXPECT_EQ(live.outputPath, c.outputPath);
  }
}

// Cancelling a waiting task marks it Cancelled at once and drops the open count from 3 to 2. The
// runner skips it and goes on to the next one.
TEST(TaskRunnerCancel, AWaitingTaskIsDroppedAndNeverRuns) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  const uint64_t b = bench.enqueueTest(L"b.zeb");
  const uint64_t c = bench.enqueueTest(L"c.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  bench.runner->cancel(b);
  EXPECT_EQ(bench.stateOf(b), TaskState::Cancelled);
  EXPECT_EQ(bench.runner->openCount(), 2u);
  // 12345 was never given out.
  bench.runner->cancel(12345);  // neither running nor waiting: nothing changes
  EXPECT_EQ(bench.runner->openCount(), 2u);

  ASSERT_TRUE(bench.finish(L"a.zeb", a));
  ASSERT_TRUE(bench.finish(L"c.zeb", c));
  // b never started, even though c, queued after it, ran.
  EXPECT_FALSE(bench.work.started(L"b.zeb"));
  EXPECT_EQ(bench.stateOf(a), TaskState::Done);
  EXPECT_EQ(bench.stateOf(c), TaskState::Done);
}

// Both ways of cancelling reach the work through its reports. The report before the cancel answers
// true; the one after answers false, and the work stops there.
TEST(TaskRunnerCancel, TheRunningTaskStopsAtItsNextReportAndTheNextTaskIsUntouched) {
  for (bool byId : {false, true}) {
    SCOPED_TRACE(byId ? "cancel(id)" : "cancelCurrent");
    RunnerBench bench;
    const uint64_t a = bench.enqueueTest(L"a.zeb");
    const uint64_t b = bench.enqueueTest(L"b.zeb");
    ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
    EXPECT_TRUE(bench.work.step(L"a.zeb"));
    if (byId) {
      bench.runner->cancel(a);
    } else {
      bench.runner->cancelCurrent();
    }
    EXPECT_FALSE(bench.work.step(L"a.zeb"));
    ASSERT_TRUE(bench.fakeWindow.waitFinished(a));
    // A cancelled task ends as Cancelled, with the canceled status code in its snapshot.
    EXPECT_EQ(bench.stateOf(a), TaskState::Cancelled);

    // b starts afterwards and its report still answers true, so the cancel did not carry over to
    // it.
    ASSERT_TRUE(bench.work.waitStarted(L"b.zeb"));
    EXPECT_TRUE(bench.work.step(L"b.zeb"));
    ASSERT_TRUE(bench.finish(L"b.zeb", b));
    EXPECT_EQ(bench.stateOf(b), TaskState::Done);

    const std::vector<TaskEntry> entries = bench.runner->entries();
    // Rows stay in queue order, so a is first.
    EXPECT_TRUE(entries[0].snapshot.cancelled);
    EXPECT_EQ(entries[0].snapshot.errorCode, int32_t(StatusCode::canceled));
    EXPECT_TRUE(entries[1].snapshot.succeeded);
  }
}

TEST(TaskRunnerCancel, ACancelOfATaskThatHasEndedReachesNoOtherTask) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  const uint64_t b = bench.enqueueTest(L"b.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  // The cancel arrives while a's work is returning: a ends as it ended, b runs on.
  bench.work.allowFinish(L"a.zeb");
  bench.runner->cancel(a);
  ASSERT_TRUE(bench.fakeWindow.waitFinished(a));
  ASSERT_TRUE(bench.work.waitStarted(L"b.zeb"));
  // A second cancel of a, which has now ended, comes while b runs. b's next report still answers
  // true.
  bench.runner->cancel(a);
  EXPECT_TRUE(bench.work.step(L"b.zeb"));
  ASSERT_TRUE(bench.finish(L"b.zeb", b));
  EXPECT_EQ(bench.stateOf(a), TaskState::Done);
  EXPECT_EQ(bench.stateOf(b), TaskState::Done);
}

TEST(TaskRunnerHold, AHeldTaskStandsStillAndItsElapsedTimeWithIt) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  // 1000 ms pass before the first report, so elapsed reads 1.0 s.
  bench.clock.advance(1000);
  EXPECT_TRUE(bench.work.step(L"a.zeb"));
  EXPECT_DOUBLE_EQ(bench.runner->progress().elapsedSeconds, 1.0);

  EXPECT_FALSE(bench.runner->progress().held);
  // pause alone marks the task Held in the state, the live snapshot and the list row, before any
  // report enters the hold.
  bench.runner->pause();
  EXPECT_TRUE(bench.runner->paused());
  EXPECT_EQ(bench.stateOf(a), TaskState::Held);
  // What the panel and the list show says it is held.
  EXPECT_TRUE(bench.runner->progress().held);
  EXPECT_TRUE(bench.runner->entries().front().snapshot.held);
  // The next report enters the hold: the worker reads the clock once for the report and once
  // as the hold begins.
  const uint64_t readsBefore = bench.clock.workerReads();
  bench.work.allowStep(L"a.zeb");
  // Once the worker has read the clock twice more, it is inside the hold.
  ASSERT_TRUE(eventually([&] { return bench.clock.workerReads() >= readsBefore + 2; }));
  // Three advances put 90 s on the clock, but the elapsed time stays at 1.0 because held time is
  // not counted.
  for (int k = 0; k < 3; ++k) {
    bench.clock.advance(30000);
    EXPECT_DOUBLE_EQ(bench.runner->progress().elapsedSeconds, 1.0);
  }

  bench.runner->resume();
  EXPECT_FALSE(bench.runner->paused());
  EXPECT_EQ(bench.stateOf(a), TaskState::Running);
  EXPECT_FALSE(bench.runner->progress().held);
  EXPECT_FALSE(bench.runner->entries().front().snapshot.held);
  bool goOn = false;
  // The report that entered the hold returns only after resume, and it answers go on.
  ASSERT_TRUE(bench.work.answer(L"a.zeb", 2, goOn));
  EXPECT_TRUE(goOn);
  bench.clock.advance(500);
  // Another 500 ms gives 1.0 + 0.5 = 1.5. The 90 s held are left out.
  EXPECT_DOUBLE_EQ(bench.runner->progress().elapsedSeconds, 1.5);
  ASSERT_TRUE(bench.finish(L"a.zeb", a));
  // After finish the snapshot keeps the final 1.5 s, succeeded, and the Done phase.
  const TaskSnapshot done = bench.runner->progress();
  EXPECT_DOUBLE_EQ(done.elapsedSeconds, 1.5);
  EXPECT_TRUE(done.succeeded);
  EXPECT_EQ(done.progress.phase, Progress::Phase::Done);
}

// The held report returns false without any resume. paused() is false afterwards because the held
// task has gone.
TEST(TaskRunnerHold, CancellingAHeldTaskReleasesItWithoutAResume) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  bench.runner->pause();
  bench.work.allowStep(L"a.zeb");
  bench.runner->cancel(a);
  bool goOn = true;
  ASSERT_TRUE(bench.work.answer(L"a.zeb", 1, goOn));
  EXPECT_FALSE(goOn);
  ASSERT_TRUE(bench.fakeWindow.waitFinished(a));
  EXPECT_EQ(bench.stateOf(a), TaskState::Cancelled);
  EXPECT_FALSE(bench.runner->paused());
}

TEST(TaskRunnerHold, AHoldWithoutARunningTaskChangesNothingAndNeverReachesTheNextTask) {
  RunnerBench bench;
  // With nothing running, pause is ignored.
  bench.runner->pause();  // idle runner
  EXPECT_FALSE(bench.runner->paused());

  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  bench.runner->pause();
  // a ends while held without making another report. The hold ends with it, so paused() is false
  // afterwards.
  ASSERT_TRUE(bench.finish(L"a.zeb", a));  // ends without another report, still held
  EXPECT_EQ(bench.stateOf(a), TaskState::Done);
  EXPECT_FALSE(bench.runner->paused());
  // Ignored like the idle case: b starts Running and its first report is answered.
  bench.runner->pause();  // between two tasks
  const uint64_t b = bench.enqueueTest(L"b.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"b.zeb"));
  EXPECT_EQ(bench.stateOf(b), TaskState::Running);
  EXPECT_TRUE(bench.work.step(L"b.zeb"));  // answered, so not held
  ASSERT_TRUE(bench.finish(L"b.zeb", b));
}

TEST(TaskRunnerStop, StopEndsAHeldTaskAndDropsTheWaitingOnes) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  const uint64_t b = bench.enqueueTest(L"b.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  bench.runner->pause();
  bench.work.allowStep(L"a.zeb");
  // stop releases the hold and cancels a. Since it returns only after a's work has returned, the
  // held report's answer is already there.
  bench.runner->stop();  // returns once a's work has returned
  bool goOn = true;
  ASSERT_TRUE(bench.work.answer(L"a.zeb", 1, goOn));
  EXPECT_FALSE(goOn);
  EXPECT_EQ(bench.stateOf(a), TaskState::Cancelled);
  // Waiting tasks are not cancelled by stop. They stay Waiting and never start.
  EXPECT_EQ(bench.stateOf(b), TaskState::Waiting);
  EXPECT_FALSE(bench.work.started(L"b.zeb"));

  // After a stop a task is still accepted, but it never runs.
  const uint64_t c = bench.enqueueTest(L"c.zeb");
  // Ids keep counting across a stop: c is the third.
  EXPECT_EQ(c, 3u);
  bench.runner->stop();
  EXPECT_FALSE(bench.work.started(L"c.zeb"));
  EXPECT_EQ(bench.stateOf(c), TaskState::Waiting);
}

TEST(TaskRunnerMove, WaitingTasksSwapWhileOtherRowsStayPut) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  // After this setup a is done, b is running, and c, d and e are waiting.
  ASSERT_TRUE(bench.finish(L"a.zeb", a));
  const uint64_t b = bench.enqueueTest(L"b.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"b.zeb"));
  const uint64_t c = bench.enqueueTest(L"c.zeb");
  const uint64_t d = bench.enqueueTest(L"d.zeb");
  const uint64_t e = bench.enqueueTest(L"e.zeb");

  struct Case {
    uint64_t id;
    int direction;
    bool moved;
    std::vector<uint64_t> order;
  };
  // move only swaps a waiting task with its waiting neighbour, for a direction of -1 or +1. c
  // cannot go up past the running b, and e cannot go down past the end.
  const Case cases[] = {
      {c, -1, false, {a, b, c, d, e}},  // first waiting task up
      {e, +1, false, {a, b, c, d, e}},  // last one down
      {d, 2, false, {a, b, c, d, e}},   // not a direction
      {b, +1, false, {a, b, c, d, e}},  // running, not waiting
      {a, -1, false, {a, b, c, d, e}},  // finished
      {c, +1, true, {a, b, d, c, e}},  {e, -1, true, {a, b, d, e, c}},
  };
  // The cases run in order on one list. After c moves down the list reads a b d c e, and e then
  // moves up past c.
  for (const Case& move : cases) {
    SCOPED_TRACE(move.id);
    EXPECT_EQ(bench.runner->move(move.id, move.direction), move.moved);
    EXPECT_EQ(idsInListOrder(*bench.runner), move.order);
  }
  // The queue follows: d runs next, then e, then c.
  ASSERT_TRUE(bench.finish(L"b.zeb", b));
  ASSERT_TRUE(bench.work.waitStarted(L"d.zeb"));
  EXPECT_FALSE(bench.work.started(L"c.zeb"));
  EXPECT_FALSE(bench.work.started(L"e.zeb"));
  ASSERT_TRUE(bench.finish(L"d.zeb", d));
  ASSERT_TRUE(bench.work.waitStarted(L"e.zeb"));
  EXPECT_FALSE(bench.work.started(L"c.zeb"));
}

// a is done, b is running, c is cancelled and d is waiting. clearFinished removes a and c and
// keeps b and d in their order.
TEST(TaskRunnerList, ClearFinishedKeepsTheRunningAndWaitingRowsInOrder) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  ASSERT_TRUE(bench.finish(L"a.zeb", a));
  const uint64_t b = bench.enqueueTest(L"b.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"b.zeb"));
  const uint64_t c = bench.enqueueTest(L"c.zeb");
  const uint64_t d = bench.enqueueTest(L"d.zeb");
  bench.runner->cancel(c);
  bench.runner->clearFinished();
  EXPECT_EQ(idsInListOrder(*bench.runner), (std::vector<uint64_t>{b, d}));

  // The running row carries the live snapshot, keeping its own output path.
  EXPECT_TRUE(bench.work.step(L"b.zeb"));
  const TaskEntry running = bench.runner->entries().front();
  // One step has been reported, so bytesDone is 1.
  EXPECT_EQ(running.snapshot.progress.bytesDone, 1u);
  EXPECT_TRUE(running.snapshot.active);
  EXPECT_EQ(running.title, L"queue.test");  // no catalogue loaded: the key shows
  EXPECT_EQ(running.detail, L"b.zeb");
}

TEST(TaskRunnerProgress, PostsComeAtMostEvery100MillisecondsAndTheFirstAtOnce) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  struct Step {
    uint64_t advanceMs;
    size_t postsAfter;
  };
  // The first report posts at once. Each later post needs 100 ms since the last one. The clock
  // totals 50 and then 99: no post. At 100: post 2. At 199: 99 ms since post 2, none. At 299: post
  // 3. At 1299: post 4. The step that adds 0 gets none.
  const Step steps[] = {{0, 1}, {50, 1}, {49, 1}, {1, 2}, {99, 2}, {100, 3}, {1000, 4}, {0, 4}};
  for (const Step& step : steps) {
    bench.clock.advance(step.advanceMs);
    EXPECT_TRUE(bench.work.step(L"a.zeb"));
    EXPECT_EQ(bench.fakeWindow.count(AppMessage::TaskProgress), step.postsAfter);
  }
  ASSERT_TRUE(bench.finish(L"a.zeb", a));
  // Exactly one finish message, whatever the progress posts.
  EXPECT_EQ(bench.fakeWindow.count(AppMessage::TaskFinished), 1u);
}

TEST(TaskRunnerProgress, ResetEmptiesTheSnapshot) {
  RunnerBench bench;
  const uint64_t a = bench.enqueueTest(L"a.zeb");
  ASSERT_TRUE(bench.work.waitStarted(L"a.zeb"));
  ASSERT_TRUE(bench.finish(L"a.zeb", a));
  EXPECT_TRUE(bench.runner->progress().finished);
  // Brings the finished snapshot back to its empty state: kind 0 and no entries counted.
  bench.runner->resetProgress();
  const TaskSnapshot empty = bench.runner->progress();
  EXPECT_FALSE(empty.finished);
  EXPECT_FALSE(empty.active);
  EXPECT_EQ(empty.kind, 0);
  EXPECT_EQ(empty.stats.entries, 0u);
}

}  // namespace
}  // namespace tolzeb::ui
