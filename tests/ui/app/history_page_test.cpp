/*
 * Checks the history page and the figures behind it. The free tests call historyRatioPercent,
 * historySpeed, historyEntryName and historyTotals directly on entries built by pastArchive. As
 * the expected figures show, pastArchive takes a path, an archive size, an input size, seconds and
 * an optional missing flag. The fixture tests fill a History, point the page state at it and
 * paint, then read back the recorded draw calls, hit regions and outlined cards. Heights are
 * asserted as sums of fixed parts: 24 at top and bottom, a 94 heading, the 112 totals card, the
 * list card and the 104 note card, with 18 between cards.
 */
#include "ui/app/pages/history/history_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "page_paint_fixture.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using testing::kColumnLeft;
using testing::kColumnRight;
using testing::kColumnTop;
using testing::kPageArea;
using Kind = DrawCall::Kind;

using testing::L;
using testing::R;
// The largest 64-bit count, used to push sums and ratios to where they must saturate or be capped.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
// The totals card starts 94 below the column top, under the page heading.
constexpr float kTotalsTop = kColumnTop + 94;
// The list card starts after the 112-tall totals card and an 18 gap.
constexpr float kListTop = kTotalsTop + 112 + 18;

using testing::pastArchive;

class HistoryPage : public testing::PagePaintTest {
 protected:
  // Every paint reads the member history through this pointer, so filling history before paint()
  // is enough; a test may reset the pointer to check the absent case.
  HistoryPage() : PagePaintTest(testing::paintHistory) { state.historyView = &history; }

  // Replaces the history with count entries that differ only in path (/data/a0.zeb, /data/a1.zeb,
  // ...), each a 10 MiB input stored in 4 MiB over 2 seconds, so every row reads 40.0% and 5.0
  // MB/s.
  void record(size_t count) {
    history.entries().clear();
    for (size_t i = 0; i < count; ++i) {
      history.entries().push_back(pastArchive(L"/data/a" + std::to_wstring(i) + L".zeb", 4 * 1048576, 10 * 1048576, 2));
    }
  }
  // The list card: the outlined panel that starts where the list starts.
  std::optional<Rect> listCard(float shift = 0) const {
    // Cards are matched by exact top coordinate; shift lets a caller expect the list lower than
    // kListTop, and no match gives nullopt, which the tests assert against.
    for (const Rect& card : cards()) {
      if (card.top == kListTop + shift) return card;
    }
    return std::nullopt;
  }

  // Owned by the fixture and alive for the whole test, so the pointer set in the constructor stays
  // valid across every paint.
  History history;
};

// Ratio is archive size over input size in percent, and speed is input MiB per second. An empty
// input gives ratio 0, a negative or NaN duration gives speed 0, and both are capped at
// kMaxShownFigure. For example, 500 bytes stored from 1 MiB in 0.5 s gives 100 × 500 / 1048576
// percent and 2 MiB/s.
TEST(HistoryFigures, RatioAndSpeed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    const char* name;
    HistoryEntry entry;
    double ratio;
    double speed;
  } cases[] = {
      {"halved in half a second", pastArchive(L"a", 500, 1048576, 0.5), 100.0 * 500 / 1048576, 2},
      {"empty input, no duration", pastArchive(L"a", 120, 0, 0), 0, 0},
      {"stored larger than its input", pastArchive(L"a", 1010, 1000, 1), 101, 1000.0 / 1048576},
      {"negative duration", pastArchive(L"a", 1, 1048576, -3), 100.0 / 1048576, 0},
      {"not-a-number duration", pastArchive(L"a", 1, 1048576, nan), 100.0 / 1048576, 0},
      {"absurd sizes and a vanishing duration", pastArchive(L"a", kMax, 1, 1e-300), kMaxShownFigure, 1.0 / 1048576 / 1e-300},
      {"huge input in a vanishing time", pastArchive(L"a", 1, kMax, 1e-300), 100.0 / double(kMax), kMaxShownFigure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(historyRatioPercent(c.entry), c.ratio);
    // Speeds in the table are given before the cap, so the expectation applies the same
    // kMaxShownFigure ceiling itself.
    EXPECT_DOUBLE_EQ(historySpeed(c.entry), std::min(c.speed, kMaxShownFigure));
  }
}

// The name is what follows the last '/'. A path without one is its own name, and a path ending in
// '/' keeps the whole path rather than giving an empty name.
TEST(HistoryFigures, EntryName) {
  struct {
    std::wstring path;
    std::wstring name;
  } cases[] = {
      {L"/data/report.zeb", L"report.zeb"},
      {L"report.zeb", L"report.zeb"},
      {L"/data/folder/", L"/data/folder/"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(historyEntryName(c.path), c.name) << c.path;
}

// Sums stop at the largest 64-bit value instead of wrapping. Input kMax − 1 + kMax + 15 reads as
// kMax, and so do the written bytes, kMax + 10 + 5.
TEST(HistoryFigures, TotalsSaturate) {
  History history;
  history.entries() = {pastArchive(L"a", kMax, kMax - 1, 1), pastArchive(L"b", 10, kMax, 1), pastArchive(L"c", 5, 15, 1)};
  const HistoryTotals totals = historyTotals(history);
  EXPECT_EQ(totals.archives, 3u);
  EXPECT_EQ(totals.inputBytes, kMax);
  EXPECT_EQ(totals.writtenBytes, kMax);
  EXPECT_EQ(totals.savedBytes, kMax);  // bytesSaved saturates too
}

TEST_F(HistoryPage, EmptyHistory) {
  const float height = paint();
  EXPECT_TRUE(drewText(L"Archive History"));
  EXPECT_TRUE(drewText(L"Nothing recorded yet."));
  const auto empty = text(L"No archives yet. One appears here each time a compression finishes.");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->color, palette::textSecondary);
  EXPECT_TRUE(regions.empty());  // the clear button is disabled
  const auto list = listCard();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->height(), 132);
  EXPECT_EQ(list->right, R);
  // 526 in all: margins of 24, the 94 heading, the 112 totals card, the empty list card of 132 and
  // the 104 note card, with 18 between cards.
  EXPECT_EQ(height, 24 + 94 + 112 + 18 + 132 + 18 + 104 + 24);

  state.historyView = nullptr;  // absent counts as empty
  EXPECT_EQ(paint(), height);
  EXPECT_TRUE(drewText(L"Nothing recorded yet."));
}

TEST_F(HistoryPage, TotalsAndRows) {
  history.entries() = {pastArchive(L"/data/a.zeb", 4 * 1048576, 10 * 1048576, 2),
                       pastArchive(L"/data/b.zip", 1010, 1000, 0)};
  const float height = paint();
  // The list card is now 58 of heading, 56 per row and 14 below the last row, 184 for two rows, in
  // place of the empty card's 132.
  EXPECT_EQ(height, 24 + 94 + 112 + 18 + 58 + 2 * 56 + 14 + 18 + 104 + 24);
  // Totals for the two entries: 10 MiB + 1,000 bytes of input rounds to 10 MB, 4 MiB + 1,010
  // written to 4.0 MB, and the first entry's 10 − 4 MiB gives 6.0 MB saved.
  const auto totals = text(L"2 archives \u00b7 10\u00a0MB of input \u00b7 4.0\u00a0MB written \u00b7 6.0\u00a0MB saved");
  ASSERT_TRUE(totals);
  // The text runs from 22 inside the card to 260 before R, clear of the button that spans from 198
  // to 22 before R.
  EXPECT_EQ((Rect{totals->rect.left, totals->rect.top, totals->rect.right}), (Rect{L + 22, kTotalsTop + 54, R - 260}));
  ASSERT_NE(region(Command::ClearHistory), nullptr);
  EXPECT_EQ(region(Command::ClearHistory)->rect(), (Rect{R - 198, kTotalsTop + 44, R - 22, kTotalsTop + 86}));

  EXPECT_TRUE(drewText(L"10\u00a0MB \u2192 4.0\u00a0MB \u00b7 40.0%"));
  EXPECT_TRUE(drewText(L"5.0\u00a0MB/s when it ran"));
  // An archive larger than its input keeps the order input → archive and shows a ratio above 100%.
  EXPECT_TRUE(drewText(L"1,000\u00a0B \u2192 1,010\u00a0B \u00b7 101.0%"));
  // A zero duration reads as 0 B/s rather than a division by zero.
  EXPECT_TRUE(drewText(L"0\u00a0B/s when it ran"));
  EXPECT_TRUE(drewText(formatTimestamp(133000000000000000ull)));
  for (int32_t i = 0; i < 2; ++i) {
    // Rows follow one another every 56 DIPs after the 58-DIP list heading. Each region is inset 2
    // from its row's top and bottom and 10 from the card's sides.
    const float r = kListTop + 58 + 56 * float(i);
    const HitRegion* row = region(Command::HistoryRow, i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->rect(), (Rect{L + 10, r + 2, R - 10, r + 54}));
  }
  const auto name = text(L"a.zeb");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->color, palette::textPrimary);
  const auto path = text(L"/data/a.zeb");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->style, TextStyle::Caption);
}

TEST_F(HistoryPage, OneArchiveIsSingular) {
  record(1);
  paint();
  // One archive takes the singular noun; the sizes match the two-row test's first entry.
  EXPECT_TRUE(drewText(L"1 archive \u00b7 10\u00a0MB of input \u00b7 4.0\u00a0MB written \u00b7 6.0\u00a0MB saved"));
}

TEST_F(HistoryPage, MissingArchiveRowStillOpens) {
  // The fifth argument marks the archive missing. The row shows a red note in place of its path
  // but keeps its region, so it can still be chosen.
  history.entries() = {pastArchive(L"/gone/old.zeb", 10, 20, 1, true)};
  paint();
  const auto name = text(L"old.zeb");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->color, palette::textSecondary);
  const auto note = text(L"No longer at this path \u2014 moved or deleted");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->color, palette::brandRed);
  EXPECT_FALSE(drewText(L"/gone/old.zeb"));
  EXPECT_NE(region(Command::HistoryRow, 0), nullptr);
}

TEST_F(HistoryPage, HoverTintsTheRowAndItsArrow) {
  record(2);
  state.hoverId = Command::HistoryRow;
  state.hoverIndex = 1;
  paint();
  const Rect hovered = region(Command::HistoryRow, 1)->rect();
  size_t tints = 0;
  // Only the hovered row gets the overlay fill, and that fill's rectangle is exactly the row's
  // region.
  for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
    if (call.color == palette::hoverOverlay) {
      ++tints;
      EXPECT_EQ(call.rect, hovered);
    }
  }
  EXPECT_EQ(tints, 1u);
  const auto arrows = iconsOf(Icon::ChevronRight);
  ASSERT_EQ(arrows.size(), 2u);
  // Arrows come in row order: row 0, not hovered, keeps the grey arrow, and row 1 takes the brand
  // colour.
  EXPECT_EQ(arrows[0].color, rgb(180, 185, 193));
  EXPECT_EQ(arrows[1].color, palette::brandRed);
}

TEST_F(HistoryPage, WithoutTheProgramIconTheRowShowsADocument) {
  record(3);
  canvas.setProgramIconAvailable(false);
  paint();
  // Each of the three rows draws a red 20-DIP document icon in place of the program icon.
  const auto documents = iconsOf(Icon::Document);
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_EQ(documents[0].color, palette::brandRed);
  EXPECT_EQ(documents[0].size, 20);
}

// Only rows that reach into the page are drawn and registered; the height counts every row.
TEST_F(HistoryPage, RowsOutsideThePageAreSkipped) {
  record(kMaxHistoryEntries);
  // 200 rows of 56 make the list card 58 + 11200 + 14, whatever the scroll offset.
  const float fullHeight = 24 + 94 + 112 + 18 + 58 + 56 * 200 + 14 + 18 + 104 + 24;
  // Offsets at the top, in the middle and 11200 down (the rows' whole height) exercise both ends
  // of the visible range.
  for (float offset : {0.0f, 2000.0f, 11200.0f}) {
    SCOPED_TRACE(offset);
    state.scrollOffset = offset;
    EXPECT_EQ(paint(), fullHeight);
    std::vector<int32_t> shown;
    for (const HitRegion& r : regions) {
      if (r.command != Command::HistoryRow) continue;
      shown.push_back(r.argument);
      EXPECT_GT(r.bottom + 2, kPageArea.top);  // the row spans 2 above and below its box
      EXPECT_LT(r.top - 2, kPageArea.bottom);
    }
    ASSERT_FALSE(shown.empty());
    // The visible rows form one run of consecutive indices, with no gaps.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] + 1);
    // 678 DIPs of page show at most 14 rows of 56, partly cut at either end.
    EXPECT_LE(shown.size(), 14u);
    // A row's arrow is drawn only when its region is registered, so the two counts match.
    EXPECT_EQ(iconsOf(Icon::ChevronRight).size(), shown.size());
  }
}

TEST_F(HistoryPage, NarrowestColumnDropsTheNameButKeepsTheFigures) {
  record(1);
  // A page only 100 wide: the name and path are dropped while the figures still show.
  paint({kPageArea.left, kPageArea.top, kPageArea.left + 100, kPageArea.bottom});
  EXPECT_FALSE(drewText(L"a0.zeb"));
  EXPECT_FALSE(drewText(L"/data/a0.zeb"));
  EXPECT_TRUE(drewText(L"5.0\u00a0MB/s when it ran"));
  // The totals line wraps beside its button in so narrow a column, and its card grows with it.
  ASSERT_EQ(cards().size(), 3u);
  EXPECT_EQ(cards()[1].width(), 420);
}

TEST_F(HistoryPage, NoteNamesTheHistoryFile) {
  paint();
  // With empty history, the note card starts 18 below the 132-tall list card and spans the column
  // for 104.
  const float noteTop = kListTop + 132 + 18;
  bool found = false;
  for (const Rect& card : cards()) found = found || card == Rect{L, noteTop, R, noteTop + 104};
  EXPECT_TRUE(found);
  EXPECT_TRUE(drewText(L"A row records what the run reported: the sizes and the time it took. Opening one reads the "
                       L"archive from disk; a row whose archive has been moved or deleted will say so."));
  const std::wstring file = History::filePath();
  // When filePath() gives nothing, the path line is not checked. Otherwise the expected text is
  // what fitText makes of the path in the caption style at the card's width less 48, so an
  // overlong path is expected shortened.
  if (!file.empty()) {
    EXPECT_TRUE(drewText(fitText(canvas, file, TextStyle::Caption, R - L - 48)));
  }
}

}  // namespace
}  // namespace tolzeb::ui
