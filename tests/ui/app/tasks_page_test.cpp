/*
 * Tests for the tasks page: the remaining-time estimate, the one-line details text for each task
 * state, and the painted page's geometry, hit regions, colors and texts. Pages paint on a
 * recording canvas through the PagePaintTest fixture. Helpers build TaskEntry values by state and
 * progress. Each paint() refills `regions` and the canvas calls that the fixture's queries (text,
 * cards, region, callsOf) read back. The last tests build a long repeating queue. They check a
 * scrolled paint against one unscrolled paint moved up by the offset, and they check that the cost
 * of a paint stays the same as the queue grows.
 */
#include "ui/app/pages/tasks/tasks_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "page_paint_fixture.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

using testing::kColumnLeft;
using testing::kColumnRight;
using testing::kColumnTop;
using testing::kPageArea;
using Kind = DrawCall::Kind;

using testing::L;
using testing::R;
// Fixed vertical places on the page: the action buttons sit 94 below the column top, the card 56
// below them, and the first row 58 below the card's top.
constexpr float kActionRow = kColumnTop + 94;
constexpr float kCardTop = kActionRow + 56;
constexpr float kFirstRow = kCardTop + 58;
// 2^20 bytes, so 4 * kMiB reads as "4.0 MB" in the expected texts.
constexpr uint64_t kMiB = 1048576;

// Only the state and title are set; the snapshot keeps its defaults, so a Done entry made here
// reports zero files, bytes and seconds.
TaskEntry task(TaskState state, std::wstring title = L"report.zeb") {
  TaskEntry entry;
  entry.state = state;
  entry.title = std::move(title);
  return entry;
}
// Used for Held entries as well as Running ones, since both show progress and elapsed time.
TaskEntry running(uint64_t done, uint64_t total, double seconds, TaskState state = TaskState::Running) {
  TaskEntry entry = task(state);
  entry.snapshot.progress.bytesDone = done;
  entry.snapshot.progress.bytesTotal = total;
  entry.snapshot.elapsedSeconds = seconds;
  return entry;
}

// The rate is done/elapsed and the estimate is (total - done)/rate. For example, 25 of 100 in 10 s
// gives 2.5 per second and 75 left, so 30 s. The last case (half of 2^63 in 100 s) checks that
// values near the top of uint64_t still give exactly 100.
TEST(TaskRemainingTime, EstimateFromTheAverageRate) {
  struct {
    uint64_t done, total;
    double elapsed;
    std::optional<double> expected;
  } cases[] = {
      {0, 100, 10, std::nullopt},    // nothing done yet
      {50, 100, 0.5, std::nullopt},  // under a second
      {50, 100, 0.999, std::nullopt},
      {50, 100, 1, 1.0},  // from the first second on
      {25, 100, 10, 30.0},
      {1, 3, 2, 4.0},            // kept in floating point, not truncated to whole bytes
      {100, 100, 0, 0.0},        // done: 0, even before the first second
      {150, 100, 5, 0.0},        // more than the total
      {10, 0, 5, std::nullopt},  // no total
      {uint64_t(1) << 62, uint64_t(1) << 63, 100, 100.0},
  };
  // The ASSERT on has_value comes first so that *c.expected is only read when a value is expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.done << " of " << c.total << " in " << c.elapsed);
    const std::optional<double> left = remainingSeconds(c.done, c.total, c.elapsed);
    ASSERT_EQ(left.has_value(), c.expected.has_value());
    if (left) {
      EXPECT_DOUBLE_EQ(*left, *c.expected);
    }
  }
}

// The painter is given to the fixture, but the tests below call paintTaskDetails directly.
class TaskDetails : public testing::PagePaintTest {
 protected:
  TaskDetails() : PagePaintTest(testing::paintTasks) {}
};

// Created reports 256 archive bytes of 512 input bytes, hence "50.0% of the original". doneMany
// checks the thousands separator (1,200) and that zero bytes and zero seconds still print.
TEST_F(TaskDetails, LineOfEachState) {
  TaskEntry waiting = task(TaskState::Waiting);
  waiting.detail = L"3 sources";
  TaskEntry done = task(TaskState::Done);
  done.snapshot.kind = uint8_t(TaskKind::Extract);
  done.snapshot.stats.files = 1;
  done.snapshot.stats.inputBytes = 512;
  done.snapshot.elapsedSeconds = 2.34;
  TaskEntry created = done;
  created.snapshot.kind = uint8_t(TaskKind::Create);
  created.snapshot.stats.archiveBytes = 256;
  TaskEntry split = task(TaskState::Done);
  split.snapshot.kind = uint8_t(TaskKind::Split);
  split.snapshot.parts.partCount = 3;
  split.snapshot.parts.byteCount = 3 * kMiB;
  split.snapshot.elapsedSeconds = 1;
  TaskEntry doneMany = done;
  doneMany.snapshot.stats.files = 1200;
  doneMany.snapshot.stats.inputBytes = 0;
  doneMany.snapshot.elapsedSeconds = 0;
  TaskEntry failedWithCode = task(TaskState::Failed);
  failedWithCode.snapshot.errorCode = 4;
  TaskEntry failedWithoutCode = task(TaskState::Failed);
  // A message without a code is not shown; the line falls back to "Failed".
  failedWithoutCode.snapshot.errorMessage = L"ignored";

  struct {
    const char* name;
    TaskEntry entry;
    std::wstring expected;
  } cases[] = {
      {"waiting", waiting, L"3 sources"},
      // A done row says which size it shows, as the panel does.
      {"extracted", done, L"1 file \u00B7 512\u00a0B written \u00B7 2.3\u00a0s"},
      {"created", created, L"1 file \u00B7 256\u00a0B archive \u00B7 50.0% of the original \u00B7 2.3\u00a0s"},
      {"split", split, L"3 parts \u00B7 3.0\u00a0MB \u00B7 1.0\u00a0s"},
      {"extracted, many files", doneMany, L"1,200 files \u00B7 0\u00a0B written \u00B7 0.0\u00a0s"},
      {"failed with a code", failedWithCode, L"The password is wrong, or the archive has been altered"},
      {"failed without a code", failedWithoutCode, L"Failed"},
      {"cancelled", task(TaskState::Cancelled), L"Stopped before it finished"},
      {"running, nothing done", running(0, 4 * kMiB, 3),
       L"0\u00a0B of 4.0\u00a0MB  \u00B7  0:03  \u00B7  estimating..."},
      {"running, first second", running(kMiB, 4 * kMiB, 0.4),
       L"1.0\u00a0MB of 4.0\u00a0MB  \u00B7  0:00  \u00B7  estimating..."},
      {"running, a quarter", running(kMiB, 4 * kMiB, 10),
       L"1.0\u00a0MB of 4.0\u00a0MB  \u00B7  0:10  \u00B7  about 0:30 left"},
      {"running, all done", running(4 * kMiB, 4 * kMiB, 8),
       L"4.0\u00a0MB of 4.0\u00a0MB  \u00B7  0:08  \u00B7  about 0:00 left"},
      {"running, no total", running(512, 0, 65), L"512\u00a0B  \u00B7  1:05"},
      {"held", running(kMiB, 4 * kMiB, 10, TaskState::Held), L"1.0\u00a0MB of 4.0\u00a0MB  \u00B7  0:10  \u00B7  held"},
      {"held, no total", running(512, 0, 10, TaskState::Held), L"512\u00a0B  \u00B7  0:10  \u00B7  held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paintTaskDetails(c.entry), c.expected);
  }
}

// Fixture for full-page paints. Each paint() replaces `regions` and the recorded calls, so queries
// only see the latest paint.
class TasksPage : public testing::PagePaintTest {
 protected:
  TasksPage() : PagePaintTest(testing::paintTasks) {}

  // The recording canvas measures text wider than the real one, and the English subtitle would
  // wrap there; a short one keeps the heading on its one line so the page's fixed places show.
  i18n::testing::StateGuard shortSubtitle{
      i18n::testing::catalogFromJson(L"en-US", R"({"tasks": {"subtitle": "Jobs run one at a time."}})"),
      i18n::loadCatalog(L"en-US"), &i18n::englishLanguage()};

  // A command counts as enabled when the paint recorded a hit region for it; -1 is the argument of
  // page-wide commands.
  bool enabled(Command command, int32_t argument = -1) const { return region(command, argument) != nullptr; }
  // Returns the first rounded fill whose rect equals `rect` exactly. Expected rects must therefore
  // be built with the same float arithmetic as the painter's.
  std::optional<DrawCall> fillAt(Rect rect) const {
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      if (call.rect == rect) return call;
    }
    return std::nullopt;
  }
  // The progress track of the first row: it runs under the texts, from their column to where
  // the row's buttons begin.
  Rect trackOfFirstRow() const {
    // The track is recognised by its place, 62 to 68 below the first row's top, and by its divider
    // color. When none is found the test fails but goes on with an empty rect.
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      if (call.rect.top == kFirstRow + 62 && call.rect.bottom == kFirstRow + 68 && call.color == palette::divider) {
        return call.rect;
      }
    }
    ADD_FAILURE() << "no track";
    return {};
  }
};

// The empty card is 58 of header, 96 for the message and 14 of bottom padding. The queue summary
// starts 360 right of the column.
TEST_F(TasksPage, EmptyQueue) {
  const float height = paint();
  const auto empty =
      text(L"Nothing has been started yet. Compressing, extracting, verifying and the Tools all appear here.");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->rect, (Rect{L + 18, kCardTop + 74, R - 18, kCardTop + 122}));
  ASSERT_EQ(cards().size(), 1u);
  EXPECT_EQ(cards()[0], (Rect{L, kCardTop, R, kCardTop + 58 + 96 + 14}));
  EXPECT_EQ(height, 24 + 94 + 56 + 58 + 96 + 14);
  EXPECT_TRUE(drewText(L"Hold"));
  EXPECT_TRUE(drewText(L"Clear finished"));
  // With no rows there are no row regions, and disabled action buttons record none.
  EXPECT_TRUE(regions.empty()) << "both action buttons are disabled";
  const auto summary = text(L"0 waiting \u00B7 0 finished");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->rect, (Rect{L + 360, kActionRow + 8, R, kActionRow + 30}));
}

// Which buttons each row of a queue offers: Up needs a row above, Down a waiting row below, Stop an
// unfinished task; finished rows have none.
TEST_F(TasksPage, ButtonsOfEachRow) {
  // The whole list is compared in order: page-wide commands come first, then each row's Up, Down
  // and Stop, then the row itself. HoldQueue appears only with a running or held task, and
  // ClearFinished only with a finished one.
  struct {
    const char* name;
    std::vector<TaskState> queue;
    std::vector<std::pair<Command, int32_t>> regions;
  } cases[] = {
      {"three waiting",
       {TaskState::Waiting, TaskState::Waiting, TaskState::Waiting},
       {{Command::MoveTaskDown, 0},
        {Command::CancelTaskRow, 0},
        {Command::TaskRow, 0},
        {Command::MoveTaskUp, 1},
        {Command::MoveTaskDown, 1},
        {Command::CancelTaskRow, 1},
        {Command::TaskRow, 1},
        {Command::MoveTaskUp, 2},
        {Command::CancelTaskRow, 2},
        {Command::TaskRow, 2}}},
      {"running, then waiting",
       {TaskState::Running, TaskState::Waiting, TaskState::Waiting},
       {{Command::HoldQueue, -1},
        {Command::CancelTaskRow, 0},
        {Command::TaskRow, 0},
        {Command::MoveTaskUp, 1},
        {Command::MoveTaskDown, 1},
        {Command::CancelTaskRow, 1},
        {Command::TaskRow, 1},
        {Command::MoveTaskUp, 2},
        {Command::CancelTaskRow, 2},
        {Command::TaskRow, 2}}},
      {"waiting above a finished task",
       {TaskState::Waiting, TaskState::Done, TaskState::Waiting},
       {{Command::ClearFinished, -1},
        {Command::CancelTaskRow, 0},
        {Command::TaskRow, 0},
        {Command::TaskRow, 1},
        {Command::MoveTaskUp, 2},
        {Command::CancelTaskRow, 2},
        {Command::TaskRow, 2}}},
      {"only finished",
       {TaskState::Done, TaskState::Failed, TaskState::Cancelled},
       {{Command::ClearFinished, -1}, {Command::TaskRow, 0}, {Command::TaskRow, 1}, {Command::TaskRow, 2}}},
      {"held", {TaskState::Held}, {{Command::HoldQueue, -1}, {Command::CancelTaskRow, 0}, {Command::TaskRow, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The state lives across cases, so the queue is emptied before each case is built.
    state.queue.entries.clear();
    for (TaskState s : c.queue) state.queue.entries.push_back(task(s));
    paint();
    std::vector<std::pair<Command, int32_t>> recorded;
    for (const HitRegion& r : regions) recorded.emplace_back(r.command, r.argument);
    EXPECT_EQ(recorded, c.regions);
  }
}

// Rows are 86 tall. From the row's right edge, Up spans 264 to 194, Down 186 to 98 and Stop 90 to
// 12, each 34 tall and 24 below the row top, with 8 between buttons.
TEST_F(TasksPage, RowGeometry) {
  state.queue.entries = {task(TaskState::Waiting), task(TaskState::Waiting)};
  const float height = paint();
  EXPECT_EQ(height, 24 + 94 + 56 + 58 + 2 * 86 + 14);
  EXPECT_EQ(cards()[0], (Rect{L, kCardTop, R, kCardTop + 58 + 2 * 86 + 14}));
  const float y = kFirstRow + 86;
  const float rowLeft = L + 12, rowRight = R - 12;
  const HitRegion* row = region(Command::TaskRow, 1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->rect(), (Rect{rowLeft, y, rowRight, y + 86}));
  // The row region is recorded for clicks and hover but does not take focus.
  EXPECT_FALSE(row->focusable);
  EXPECT_EQ(region(Command::MoveTaskUp, 1)->rect(), (Rect{rowRight - 264, y + 24, rowRight - 194, y + 58}));
  EXPECT_EQ(region(Command::CancelTaskRow, 1)->rect(), (Rect{rowRight - 90, y + 24, rowRight - 12, y + 58}));
  EXPECT_EQ(region(Command::MoveTaskDown, 0)->rect(),
            (Rect{rowRight - 186, kFirstRow + 24, rowRight - 98, kFirstRow + 58}));
  EXPECT_TRUE(drewText(L"Up"));
  EXPECT_TRUE(drewText(L"Down"));
  EXPECT_TRUE(drewText(L"Stop"));
  EXPECT_TRUE(drewText(L"2 waiting \u00B7 0 finished"));
}

// The returned height is the content height whatever the offset, while every row moves up by
// exactly the offset.
TEST_F(TasksPage, ScrollingMovesTheRowsButNotTheHeight) {
  state.queue.entries = {task(TaskState::Waiting)};
  const float height = paint();
  state.scrollOffset = 40;
  EXPECT_EQ(paint(), height);
  EXPECT_EQ(region(Command::TaskRow, 0)->rect().top, kFirstRow - 40);
}

// The running row gets the brand tint. Its track starts at the text column (row left + 128) and
// ends 16 before Stop. At 1 of 4 MiB the red bar covers a quarter of the track.
TEST_F(TasksPage, RunningRowWithProgressBar) {
  state.queue.entries = {running(kMiB, 4 * kMiB, 10), task(TaskState::Done)};
  state.queue.entries[1].snapshot.stats.files = 2;
  paint();
  const float rowLeft = L + 12, rowRight = R - 12;
  EXPECT_EQ(fillAt({rowLeft, kFirstRow, rowRight, kFirstRow + 86})->color, palette::brandTint);
  const Rect track = trackOfFirstRow();
  EXPECT_EQ(track.left, rowLeft + 128);
  // The text and the bar give way to the row's one button, Stop.
  const HitRegion* stop = region(Command::CancelTaskRow, 0);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(track.right, stop->left - 16);
  EXPECT_EQ(fillAt(track)->color, palette::divider);
  const auto bar = fillAt({track.left, track.top, track.left + track.width() / 4, track.bottom});
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->color, palette::brandRed);
  const auto word = text(L"Running");
  ASSERT_TRUE(word);
  EXPECT_EQ(word->color, palette::brandRed);
  // The state word has its own column, from 14 to 120 right of the row's left edge, before the
  // text column.
  EXPECT_EQ(word->rect, (Rect{rowLeft + 14, kFirstRow + 10, rowLeft + 120, kFirstRow + 30}));
  EXPECT_EQ(text(L"Done")->color, palette::textSecondary);
  EXPECT_TRUE(drewText(L"0 waiting \u00B7 1 finished"));
  // The finished row has no bar and no fill until hovered.
  EXPECT_FALSE(fillAt({rowLeft, kFirstRow + 86, rowRight, kFirstRow + 172}));
  // Hover is set by command and row index, then the page is painted again.
  state.hoverId = Command::TaskRow;
  state.hoverIndex = 1;
  paint();
  EXPECT_EQ(fillAt({rowLeft, kFirstRow + 86, rowRight, kFirstRow + 172})->color, palette::hoverOverlay);
}

// A row done with a warning says so under its summary, in the accent; a plain success, a failure
// and a waiting row have no such line.
TEST_F(TasksPage, ARowDoneWithAWarningShowsItUnderItsSummary) {
  // Two renamed entries give "2 entries renamed". The plain copy differs only in having none, so
  // any second warning would have to come from the renamed list.
  TaskEntry renamed = task(TaskState::Done);
  renamed.snapshot.kind = uint8_t(TaskKind::Extract);
  renamed.snapshot.succeeded = renamed.snapshot.finished = true;
  renamed.snapshot.stats.files = 2;
  renamed.snapshot.stats.renamed = {{L"aux.c", L"aux_.c"}, {L"a:b", L"a_b"}};
  TaskEntry plain = renamed;
  plain.snapshot.stats.renamed.clear();
  TaskEntry failed = task(TaskState::Failed);
  failed.snapshot.errorCode = 4;
  state.queue.entries = {renamed, plain, failed, task(TaskState::Waiting)};
  paint();
  const float textLeft = L + 12 + 128;
  const auto warning = text(L"2 entries renamed: Windows cannot hold their stored names");
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->rect.left, textLeft);
  EXPECT_EQ(warning->rect.top, kFirstRow + 56);
  EXPECT_EQ(warning->rect.bottom, kFirstRow + 78);
  EXPECT_EQ(warning->rect.right, R - 12 - 14);  // a finished row has no buttons: its text takes the row
  EXPECT_EQ(warning->color, palette::brandRed);
  EXPECT_EQ(warning->style, TextStyle::Caption);
  EXPECT_TRUE(drewText(L"2 files \u00B7 0\u00a0B written \u00B7 0.0\u00a0s")) << "the summary stays above it";
  // Every red text in the text column must be the first row's warning. The red "Running" word is
  // not included, because it starts in the state column.
  for (const DrawCall& call : callsOf(Kind::Text)) {
    if (call.rect.left != textLeft || call.color != palette::brandRed) continue;
    EXPECT_EQ(call.rect.top, kFirstRow + 56) << "one warning line, on the first row only";
  }
}

// The first paint only finds the track's geometry, which the expected bar widths are derived from.
// 300 of 100 is clamped to the full track. 0 done draws no bar, and no total draws neither bar nor
// track.
TEST_F(TasksPage, ProgressBarIsClampedAndEmptyBarsAreNotDrawn) {
  state.queue.entries = {running(50, 100, 3)};
  paint();
  const Rect track = trackOfFirstRow();
  struct {
    uint64_t done, total;
    int barFills;  // fills in the accent on the track, 0 or 1
    float width;
  } cases[] = {{0, 100, 0, 0}, {50, 100, 1, track.width() / 2}, {300, 100, 1, track.width()}, {5, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.done << " of " << c.total);
    state.queue.entries = {running(c.done, c.total, 3)};
    paint();
    std::vector<DrawCall> bars;
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      if (call.rect.top == track.top && call.color == palette::brandRed) bars.push_back(call);
    }
    ASSERT_EQ(static_cast<int>(bars.size()), c.barFills);
    if (c.barFills) {
      EXPECT_FLOAT_EQ(bars[0].rect.width(), c.width);
    }
    EXPECT_EQ(fillAt(track).has_value(), c.total != 0);
  }
}

// A paused queue shows Resume in place of Hold, in the same 150 by 38 button at the left of the
// action row. The held row keeps the running tint but shows its state word in secondary text.
TEST_F(TasksPage, HeldTaskOffersResumeAndKeepsItsTint) {
  state.queue.entries = {running(kMiB, 4 * kMiB, 10, TaskState::Held)};
  state.queue.paused = true;
  paint();
  EXPECT_TRUE(drewText(L"Resume"));
  EXPECT_FALSE(drewText(L"Hold"));
  EXPECT_EQ(region(Command::HoldQueue)->rect(), (Rect{L, kActionRow, L + 150, kActionRow + 38}));
  EXPECT_EQ(fillAt({L + 12, kFirstRow, R - 12, kFirstRow + 86})->color, palette::brandTint);
  EXPECT_EQ(text(L"Held")->color, palette::textSecondary);
  EXPECT_TRUE(drewText(L"1.0\u00a0MB of 4.0\u00a0MB  \u00B7  0:10  \u00B7  held"));
}

// The title column runs from the text column to 14 before Up (278 = 264 + 14). The drawn title is
// measured at an unbounded width so that its true length is compared.
TEST_F(TasksPage, LongTitleIsShortenedToItsColumn) {
  state.queue.entries = {task(TaskState::Waiting, std::wstring(400, L'x'))};
  paint();
  const float width = (R - 12 - 278) - (L + 12 + 128);
  int titles = 0;
  for (const DrawCall& call : callsOf(Kind::Text)) {
    // Button labels share BodyStrong but start elsewhere, so the left edge keeps only titles.
    if (call.style != TextStyle::BodyStrong || call.rect.left != L + 12 + 128) continue;  // not a button label
    ++titles;
    EXPECT_LE(canvas.measureText(call.text, TextStyle::BodyStrong, 1e6f).width, width);
    EXPECT_NE(call.text.find(L"..."), std::wstring::npos);
  }
  EXPECT_EQ(titles, 1);
}

// A recording canvas that also keeps what it was asked to measure.
class TextCountingCanvas : public RecordingCanvas {
 public:
  struct Measure {
    std::wstring text;
    float maxWidth;
  };

  Size measureText(std::wstring_view text, TextStyle style, float maxWidth) override {
    measures.push_back({std::wstring(text), maxWidth});
    return RecordingCanvas::measureText(text, style, maxWidth);
  }

  std::vector<Measure> measures;
};

// What a long queue is made of, row after row: every kind of row, with a title to shorten and a
// warning line.
std::vector<TaskEntry> longQueue(size_t rows) {
  TaskEntry renamed = task(TaskState::Done, std::wstring(300, L'r'));
  renamed.snapshot.kind = uint8_t(TaskKind::Extract);
  renamed.snapshot.succeeded = renamed.snapshot.finished = true;
  renamed.snapshot.stats.renamed = {{L"aux.c", L"aux_.c"}};
  TaskEntry failed = task(TaskState::Failed);
  failed.snapshot.errorCode = 4;
  const TaskEntry pattern[] = {running(kMiB, 4 * kMiB, 10),
                               task(TaskState::Waiting),
                               task(TaskState::Waiting, std::wstring(300, L'w')),
                               renamed,
                               running(kMiB, 4 * kMiB, 10, TaskState::Held),
                               failed,
                               task(TaskState::Waiting),
                               task(TaskState::Cancelled)};
  std::vector<TaskEntry> entries;
  for (size_t i = 0; i < rows; ++i) entries.push_back(pattern[i % std::size(pattern)]);
  return entries;
}

// The inequalities are strict, so rects that only touch at an edge do not meet. A row ending
// exactly on the top edge of the page therefore counts as out of view.
bool meets(Rect a, Rect b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }

// Where a call draws, near enough to tell whether it reaches the screen.
Rect placeOf(const DrawCall& call) {
  // A line has no rect, so the box spanned by its endpoints is used.
  if (call.kind != Kind::Line) return call.rect;
  return {std::min(call.from.x, call.to.x), std::min(call.from.y, call.to.y), std::max(call.from.x, call.to.x),
          std::max(call.from.y, call.to.y)};
}

std::vector<DrawCall> callsMeeting(const std::vector<DrawCall>& calls, Rect area) {
  std::vector<DrawCall> found;
  for (const DrawCall& call : calls) {
    if (meets(placeOf(call), area)) found.push_back(call);
  }
  return found;
}

// A region's fields moved up by `offset`, as a scroll moves them.
using RegionFields = std::tuple<float, float, float, float, Command, int32_t, bool>;
std::vector<RegionFields> movedUp(const HitRegions& regions, float offset) {
  std::vector<RegionFields> fields;
  for (const HitRegion& r : regions) {
    fields.emplace_back(r.left, r.top - offset, r.right, r.bottom - offset, r.command, r.argument, r.focusable);
  }
  return fields;
}

// Works on a copy and shifts only vertical coordinates: both edges of the rect and both line
// endpoints.
std::vector<DrawCall> movedUp(std::vector<DrawCall> calls, float offset) {
  for (DrawCall& call : calls) {
    call.rect.top -= offset;
    call.rect.bottom -= offset;
    call.from.y -= offset;
    call.to.y -= offset;
  }
  return calls;
}

// A long queue scrolled: the rows out of view record the very regions they do when all is in view,
// in the same order (they carry the Tab order), and what shows is drawn as it is then; the rows out
// of view draw nothing.
TEST_F(TasksPage, RowsOutOfViewKeepTheirRegionsAndDrawNothing) {
  // 60 rows cover more than seven rounds of the pattern. Focus sits on row 2's Down and hover on
  // row 27, so both cues scroll in and out of view across the cases.
  state.queue.entries = longQueue(60);
  // Whatever is focused or hovered draws its cue only where it shows.
  state.showFocus = true;
  state.focusId = Command::MoveTaskDown;
  state.focusIndex = 2;
  state.hoverId = Command::TaskRow;
  state.hoverIndex = 27;
  // Every row in view: the paint the scrolled ones are held to, moved up by their offset.
  const float contentHeight = paint({kPageArea.left, kPageArea.top, kPageArea.right, kPageArea.top + 100000});
  const HitRegions allRegions = regions;
  const std::vector<DrawCall> allCalls = canvas.takeCalls();
  struct {
    const char* name;
    float offset;
  } cases[] = {
      {"at the top", 0},
      {"the first row cut by the top edge", 37},
      // Row 20 is held: its tint is all of it that shows.
      {"a row one DIP in view at the top", kFirstRow + 21 * 86 - kPageArea.top - 1},
      {"a row ending on the top edge", kFirstRow + 21 * 86 - kPageArea.top},
      // Row 32 is running: its tint shows.
      {"a row one DIP in view at the bottom", kFirstRow + 32 * 86 - kPageArea.bottom + 1},
      {"a row starting on the bottom edge", kFirstRow + 32 * 86 - kPageArea.bottom},
      {"at the end", contentHeight - kPageArea.height()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.scrollOffset = c.offset;
    EXPECT_EQ(paint(), contentHeight);
    // Regions must match for all 60 rows, including those scrolled off, and in the same order.
    EXPECT_EQ(movedUp(regions, 0), movedUp(allRegions, c.offset));
    const std::vector<DrawCall> shown = callsMeeting(canvas.calls(), kPageArea);
    const std::vector<DrawCall> shownOfAll = callsMeeting(movedUp(allCalls, c.offset), kPageArea);
    ASSERT_EQ(shown.size(), shownOfAll.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_TRUE(drawsTheSame(shown[i], shownOfAll[i])) << "call " << i;
    }
    const float firstRowTop = kFirstRow - c.offset;
    for (const DrawCall& call : canvas.calls()) {
      if (placeOf(call).top < firstRowTop) continue;  // the heading, the actions and the card
      // Snaps the call onto the 86-DIP row grid. For example, a call 200 below the first row's top
      // lies in the row starting 172 below it (floor(200 / 86) = 2).
      const float rowTop = firstRowTop + 86 * std::floor((placeOf(call).top - firstRowTop) / 86);
      EXPECT_TRUE(meets({L, rowTop, R, rowTop + 86}, kPageArea)) << "the row out of view at " << rowTop << " drew";
    }
  }
}

// What a paint measures and draws is what is on the screen, however long the queue; the three
// button labels every row shares are measured once.
TEST_F(TasksPage, APaintCostsWhatIsInView) {
  // The offset is the same for both queue lengths, so the same stretch of the queue is in view.
  // Equal counts for 100 and 1000 rows mean the rows off screen are neither measured nor drawn.
  state.scrollOffset = 2037;
  std::vector<size_t> measures;
  std::vector<size_t> texts;
  for (size_t rows : {100u, 1000u}) {
    SCOPED_TRACE(rows);
    state.queue.entries = longQueue(rows);
    TextCountingCanvas measuring;
    // paintTasksPage is called directly here, not through the fixture's paint(), so regions must
    // be emptied by hand.
    regions.clear();
    paintTasksPage(measuring, icons, state, state.queue, kPageArea, regions);
    measures.push_back(measuring.measures.size());
    size_t drawn = 0;
    for (const DrawCall& call : measuring.calls()) drawn += call.kind == Kind::Text;
    texts.push_back(drawn);
    for (const wchar_t* label : {L"Up", L"Down", L"Stop"}) {
      size_t widths = 0;
      // A width limit of 100000 or more marks the unbounded measure of a button label. Each of the
      // three labels must be measured that way once per paint, not once per row.
      for (const TextCountingCanvas::Measure& m : measuring.measures) widths += m.text == label && m.maxWidth >= 100000;
      EXPECT_EQ(widths, 1u) << "the width of " << ::testing::PrintToString(std::wstring(label));
    }
  }
  EXPECT_EQ(measures[0], measures[1]);
  EXPECT_EQ(texts[0], texts[1]);
}

}  // namespace
}  // namespace tolzeb::ui
