// The viewer page: its layout over long listings, what it says about the ticked entries, and the
// commands of its headers, rows and tick buttons.
#include "ui/app/pages/viewer/viewer_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_window_fixture.h"
#include "page_paint_fixture.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui::testing {
namespace {

// The page area every paint in this file uses; tests read its top and bottom as the visible band,
// 800 - 122 = 678 DIPs high.
constexpr Rect kPage{86, 122, 1172, 800};

// Each entry gets the same fixed modified time, so only path, size and the folder flag tell
// entries apart.
ListedEntry entry(const std::wstring& path, uint64_t size, bool directory = false) {
  ListedEntry e;
  e.path = path;
  e.size = size;
  e.isDirectory = directory;
  e.modified = 133000000000000000ull;
  return e;
}

// Puts the viewer in the state of a finished listing: entries first, then one zero tick per entry
// so tick indexes match entry indexes, and the rebuild last so rows reflect the new entries under
// the current filter and sort.
void listEntries(ViewerState& viewer, std::vector<ListedEntry> entries) {
  viewer.archive = L"/tmp/a.zeb";
  viewer.listed = true;
  viewer.kind = ArchiveKind::zeb;
  viewer.entries = std::move(entries);
  viewer.ticked.assign(viewer.entries.size(), 0);
  rebuildViewerRows(viewer);
}

// The pointers point into the given regions, so they go stale once that container is cleared, as
// the next paintAlone does.
std::vector<const HitRegion*> rowRegions(const HitRegions& regions) {
  std::vector<const HitRegion*> rows;
  for (const HitRegion& r : regions)
    if (r.command == Command::ViewerRow) rows.push_back(&r);
  return rows;
}

size_t textCount(const RecordingCanvas& canvas, const std::wstring& prefix) {
  // rfind with a start position of 0 only matches at the front, so this counts text draws that
  // start with the prefix.
  return size_t(std::count_if(canvas.calls().begin(), canvas.calls().end(), [&](const DrawCall& c) {
    return c.kind == DrawCall::Kind::Text && c.text.rfind(prefix, 0) == 0;
  }));
}

::testing::AssertionResult hasText(const RecordingCanvas& canvas, const std::wstring& text) {
  // Every text drawn is gathered for the failure message, with units outside ASCII shown as '?' so
  // the wide text fits a narrow stream.
  std::string drawn;
  for (const DrawCall& c : canvas.calls()) {
    if (c.kind != DrawCall::Kind::Text) continue;
    // A draw only counts when its whole text equals the expected text; a sentence that merely
    // contains it does not.
    if (c.text == text) return ::testing::AssertionSuccess();
    for (wchar_t unit : c.text) drawn += unit < 128 ? char(unit) : '?';
    drawn += " | ";
  }
  return ::testing::AssertionFailure() << "drawn: " << drawn;
}

class ViewerPageTest : public AppWindowTest {
 protected:
  // Clearing calls and regions first makes each check see only this paint; the returned height is
  // the full laid-out height of the page, not just the visible part.
  float paintAlone(const PaintedState& s) {
    canvas.clearCalls();
    regions.clear();
    return paintViewerPage(canvas, icons, s, s.viewer, kPage, regions);
  }
  HitRegions regions;
};

TEST_F(ViewerPageTest, TenThousandEntriesAreLaidOutInFullButOnlyVisibleRowsAreDrawn) {
  PaintedState s;
  std::vector<ListedEntry> many;
  // Six-digit numbers give every name the same width, so name order equals listing order, and each
  // name starts with "file" for textCount.
  for (int i = 0; i < 10000; ++i) many.push_back(entry(L"file" + std::to_wstring(100000 + i) + L".bin", uint64_t(i)));
  listEntries(s.viewer, std::move(many));

  const float height = paintAlone(s);
  // Title 94, archive card 150 + 18, entries card 58 + 50 + 34 + rows + 14, action row 20 + 72.
  EXPECT_FLOAT_EQ(height, 24 + 94 + 168 + 156 + 32 * 10000.0f + 92);

  struct Case {
    float scroll;
  } cases[] = {{0}, {1000}, {32 * 5000.0f}, {height - (kPage.bottom - kPage.top)}};
  for (const Case& c : cases) {
    s.scrollOffset = c.scroll;
    paintAlone(s);
    const auto rows = rowRegions(regions);
    ASSERT_FALSE(rows.empty()) << c.scroll;
    // 678 / 32 truncates to 21 whole rows; the extra 2 allow for a partly shown row at the top and
    // another at the bottom, so at most 23 rows.
    EXPECT_LE(rows.size(), size_t((kPage.bottom - kPage.top) / 32) + 2) << c.scroll;
    for (const HitRegion* r : rows) {
      // Each recorded row overlaps the page band, even when only part of it is inside.
      EXPECT_GT(r->bottom, kPage.top) << c.scroll;
      EXPECT_LT(r->top, kPage.bottom) << c.scroll;
      EXPECT_FLOAT_EQ(r->bottom - r->top, 32);
    }
    // Drawn names match the recorded rows exactly.
    EXPECT_EQ(textCount(canvas, L"file"), rows.size()) << c.scroll;
    // Consecutive rows in display order.
    for (size_t k = 1; k < rows.size(); ++k) EXPECT_EQ(rows[k]->argument, rows[k - 1]->argument + 1);
  }

  // Scrolling moves the rows up by the offset: the first one drawn is the one crossing the top.
  s.scrollOffset = 0;
  paintAlone(s);
  // Taken at scroll 0, this is where the list begins in page coordinates, the base for the row
  // arithmetic below.
  const float listTop = rowRegions(regions).front()->top;
  EXPECT_EQ(rowRegions(regions).front()->argument, 0);
  s.scrollOffset = 32 * 300;
  paintAlone(s);
  const auto scrolled = rowRegions(regions);
  // With a scroll of 9600 the first drawn row is the one whose 32-DIP span, shifted up by 9600,
  // crosses the page top: (9600 + 122 - listTop) / 32, truncated.
  EXPECT_EQ(scrolled.front()->argument, int32_t((s.scrollOffset + kPage.top - listTop) / 32));
  EXPECT_FLOAT_EQ(scrolled.front()->top, listTop + 32 * float(scrolled.front()->argument) - s.scrollOffset);
  EXPECT_GT(scrolled.front()->bottom, kPage.top);
  EXPECT_LE(scrolled.front()->top, kPage.top);
}

TEST_F(ViewerPageTest, TickedRowsAreTintedAndTheActionRowSaysWhatWillBeWritten) {
  PaintedState s;
  // The folder has size 0, so the sum over the three ticked entries is 1000 + 2048 = 3048 bytes.
  listEntries(s.viewer, {entry(L"docs/", 0, true), entry(L"docs/a.txt", 1000), entry(L"b.bin", 2048), entry(L"c", 5)});
  s.viewer.ticked = {1, 1, 1, 0};
  paintAlone(s);
  const size_t tints = size_t(std::count_if(canvas.calls().begin(), canvas.calls().end(), [](const DrawCall& c) {
    return c.kind == DrawCall::Kind::FillRoundedRect && c.color == palette::brandTint;
  }));
  // One brand-tint fill per ticked row: three ticks, three tints.
  EXPECT_EQ(tints, 3u);
  EXPECT_TRUE(hasText(canvas, L"Extract 3 selected"));
  // 3048 / 1024 is about 2.98, shown rounded as 3.0 with a no-break space before the unit.
  EXPECT_TRUE(hasText(canvas, L"3.0\u00a0KB will be written."));

  // Filtering ticked entries out counts them as hidden.
  s.viewer.filter.insert(L"DOCS/", 1024);
  // The paint reads the rows, so a changed filter only shows after a rebuild.
  rebuildViewerRows(s.viewer);
  paintAlone(s);
  EXPECT_TRUE(hasText(canvas, L"3.0\u00a0KB will be written. 1 is hidden by the filter."));
  EXPECT_TRUE(hasText(canvas, L"2 of 4 entries"));
  EXPECT_TRUE(std::any_of(regions.begin(), regions.end(),
                          [](const HitRegion& r) { return r.command == Command::ClearViewerFilter; }));

  // Nothing ticked: the extract button has no region and the hint shows.
  s.viewer.ticked.assign(4, 0);
  paintAlone(s);
  EXPECT_TRUE(hasText(canvas, L"Tick the entries you want, or extract the whole archive."));
  EXPECT_FALSE(std::any_of(regions.begin(), regions.end(),
                           [](const HitRegion& r) { return r.command == Command::ExtractTicked; }));
}

// A folder stands for everything it holds: the rows it takes along show that they are included, with
// a tick of their own look, so the rows agree with the count on the extract button.
TEST_F(ViewerPageTest, RowsUnderATickedFolderShowThatTheyAreIncluded) {
  PaintedState s;
  // "docs" has no trailing slash; docs.txt only starts like it and is not inside it, while
  // docs/old/b.txt is two levels down.
  listEntries(s.viewer, {entry(L"docs", 0, true), entry(L"docs/a.txt", 1000), entry(L"docs/old/b.txt", 20),
                         entry(L"docs.txt", 5), entry(L"c", 5)});
  s.viewer.ticked = {1, 0, 0, 0, 0};
  paintAlone(s);
  // The ticked folder plus the two entries under it make three.
  EXPECT_TRUE(hasText(canvas, L"Extract 3 selected"));
  // A row's tick box (18 DIPs square, 8 in from the row's left): filled in the accent when ticked;
  // outlined in it, with the tick in it, when its folder takes it along; grey when neither.
  const auto boxOf = [&](const std::wstring& path) {
    std::vector<DrawCall> box;
    const auto row = std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) {
      return r.command == Command::ViewerRow && s.viewer.entries[size_t(r.argument)].path == path;
    });
    if (row == regions.end()) {
      ADD_FAILURE() << "no row for the entry";
      return box;
    }
    const float left = row->left + 8;
    for (const DrawCall& c : canvas.calls()) {
      const bool line = c.kind == DrawCall::Kind::Line;
      // Lines are placed by their start point, every other kind by the top-left of its rect.
      const float x = line ? c.from.x : c.rect.left, y = line ? c.from.y : c.rect.top;
      if (x >= left && x < left + 18 && y >= row->top && y < row->bottom && c.kind != DrawCall::Kind::Text &&
          c.kind != DrawCall::Kind::Icon)
        box.push_back(c);
    }
    return box;
  };
  const auto has = [](const std::vector<DrawCall>& calls, DrawCall::Kind kind, Color color) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const DrawCall& c) { return c.kind == kind && c.color == color; });
  };
  for (const std::wstring path : {L"docs/a.txt", L"docs/old/b.txt"}) {
    // The paths are ASCII, so copying the wide units into a narrow string gives a readable trace.
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    const std::vector<DrawCall> box = boxOf(path);
    EXPECT_TRUE(has(box, DrawCall::Kind::DrawRoundedRect, palette::brandRed));
    EXPECT_TRUE(has(box, DrawCall::Kind::Line, palette::brandRed));
    EXPECT_FALSE(has(box, DrawCall::Kind::FillRoundedRect, palette::brandRed));
  }
  // The folder that was ticked itself gets a filled box, unlike the rows it takes along.
  EXPECT_TRUE(has(boxOf(L"docs"), DrawCall::Kind::FillRoundedRect, palette::brandRed));
  // Neither entry is under "docs/": a grey outline and no tick line.
  for (const std::wstring path : {L"docs.txt", L"c"}) {
    const std::vector<DrawCall> box = boxOf(path);
    EXPECT_TRUE(has(box, DrawCall::Kind::DrawRoundedRect, palette::divider));
    EXPECT_FALSE(has(box, DrawCall::Kind::Line, palette::brandRed));
  }
  const size_t tints = size_t(std::count_if(canvas.calls().begin(), canvas.calls().end(), [](const DrawCall& c) {
    return c.kind == DrawCall::Kind::FillRoundedRect && c.color == palette::brandTint;
  }));
  // The two rows taken along are tinted like the ticked folder, three in all, matching "Extract 3
  // selected".
  EXPECT_EQ(tints, 3u);
}

// The answer to a typed password is said once, under the password field where the user acts: the
// archive card says the archive is protected and the list that its entries are, as before a try.
TEST_F(ViewerPageTest, ARefusedPasswordIsSaidOnce) {
  PaintedState s;
  s.viewer.archive = L"/tmp/locked.zeb";
  s.viewer.kind = ArchiveKind::zeb;
  s.viewer.locked = true;
  s.viewer.message = L"The password is wrong, or the archive has been altered";
  paintAlone(s);
  // Searching for the message inside each text also catches a longer sentence that repeats it, so
  // a count of 1 means it appears nowhere else.
  const size_t told = size_t(std::count_if(canvas.calls().begin(), canvas.calls().end(), [&](const DrawCall& c) {
    return c.kind == DrawCall::Kind::Text && c.text.find(s.viewer.message) != std::wstring::npos;
  }));
  EXPECT_EQ(told, 1u);
  EXPECT_TRUE(hasText(canvas, L"This archive is protected. Type its password to see what is inside."));
  const auto field = std::find_if(regions.begin(), regions.end(),
                                  [](const HitRegion& r) { return r.command == Command::ViewerPassword; });
  // Asserted so the dereferences of field below are valid.
  ASSERT_NE(field, regions.end());
  for (const DrawCall& c : canvas.calls()) {
    if (c.kind != DrawCall::Kind::Text || c.text != s.viewer.message) continue;
    // The message has to start at or below the bottom of the password field.
    EXPECT_GE(c.rect.top, field->bottom);
    EXPECT_EQ(c.color, palette::brandRed);
  }
}

TEST_F(ViewerPageTest, EmptyStatesAndSummary) {
  // Under an archive just chosen the list says why it is empty, never that nothing is open.
  struct Case {
    const char* name;
    bool listed;
    int entries;
    std::wstring filter;
    std::wstring text;
    bool locked;
    std::wstring message;
  } cases[] = {
      {"nothing open", false, 0, L"", L"Nothing open yet. Choose an archive above.", false, L""},
      {"empty archive", true, 0, L"", L"This archive is empty.", false, L""},
      {"filtered away", true, 2, L"zzz", L"No entry matches the filter.", false, L""},
      {"locked, waiting for its password", false, 0, L"",
       L"The entries are protected as well. Type the password above to list them.", true, L""},
      {"locked, the password refused", false, 0, L"",
       L"The entries are protected as well. Type the password above to list them.", true,
       L"The password is wrong, or the archive has been altered"},
      {"damaged", false, 0, L"", L"Nothing can be listed. This archive is damaged.", false, L"This archive is damaged"},
  };
  for (const Case& c : cases) {
    PaintedState s;
    // Only the cases about a chosen archive set an archive path; "nothing open" leaves the viewer
    // untouched.
    if (!c.listed && (c.locked || !c.message.empty())) {
      s.viewer.archive = L"/tmp/chosen.zip";
      s.viewer.locked = c.locked;
      s.viewer.message = c.message;
    }
    if (c.listed) {
      std::vector<ListedEntry> entries;
      for (int i = 0; i < c.entries; ++i) entries.push_back(entry(L"e" + std::to_wstring(i), 1));
      listEntries(s.viewer, entries);
      // An empty filter keeps every entry; "zzz" matches neither e0 nor e1.
      s.viewer.filter.insert(c.filter, 1024);
      rebuildViewerRows(s.viewer);
    }
    paintAlone(s);
    EXPECT_TRUE(hasText(canvas, c.text)) << c.name;
    // No empty state draws any row region.
    EXPECT_TRUE(rowRegions(regions).empty()) << c.name;
  }
  PaintedState s;
  listEntries(s.viewer, {entry(L"a", 1000)});
  s.viewer.archiveSize = 1100;  // a store-only archive larger than its input
  s.viewer.totalSize = 1000;
  paintAlone(s);
  // 1100 / 1024 is about 1.07, shown as 1.1 KB; 1000 bytes are shown with a thousands separator;
  // 1100 / 1000 gives 110.0%.
  EXPECT_TRUE(hasText(canvas, L"TOLZEB archive · 1 entry · 1.1\u00a0KB on disk · 1,000\u00a0B unpacked · 110.0% overall"));
}

// A file no reader knows offers to be compressed instead, beside the reason; nothing else does.
TEST_F(ViewerPageTest, OnlyAFileNoReaderKnowsOffersToBeCompressed) {
  PaintedState s;
  s.viewer.archive = L"/tmp/fake.zeb";
  s.viewer.message = L"This file is not an archive TOLZEB can read";
  s.viewer.compressible = true;
  paintAlone(s);
  // Keeps the last region with this command; the test asserts that one exists.
  const HitRegion* offer = nullptr;
  for (const HitRegion& r : regions)
    if (r.command == Command::CompressInstead) offer = &r;
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(hasText(canvas, L"Compress it instead"));
  // Under the reason, inside the card, which grows to hold it.
  for (const DrawCall& c : canvas.calls()) {
    if (c.kind == DrawCall::Kind::Text && c.text == s.viewer.message) {
      // The reason's text has to end at or above the top of the offer.
      EXPECT_LE(c.rect.bottom, offer->top);
    }
  }
  std::vector<Rect> cards;
  for (const DrawCall& c : canvas.calls())
    if (c.kind == DrawCall::Kind::DrawRoundedRect && c.radius == 12) cards.push_back(c.rect);
  ASSERT_FALSE(cards.empty());
  // The offer must end at least 12 DIPs above the card's bottom, so the card has grown to hold it.
  EXPECT_LE(offer->bottom + 12, cards.front().bottom);
  // A reason that is not marked compressible must not bring the offer.
  s.viewer.compressible = false;
  s.viewer.message = L"That file is no longer there";
  paintAlone(s);
  for (const HitRegion& r : regions) EXPECT_NE(r.command, Command::CompressInstead);
}

TEST_F(ViewerPageTest, ColumnHeaderShowsItsDirection) {
  PaintedState s;
  struct Case {
    bool ascending;
    TextAlign align;
    float tipY, chevronX;
  } cases[] = {
      {true, TextAlign::Trailing, 7, 193},
      {false, TextAlign::Trailing, 13, 193},
  };
  for (const Case& c : cases) {
    canvas.clearCalls();
    regions.clear();
    drawColumnHeader(canvas, s.interaction(), regions, {100, 0, 200, 20}, L"Size", Command::SortBySize, true,
                     c.ascending, c.align);
    std::vector<DrawCall> lines;
    for (const DrawCall& call : canvas.calls())
      if (call.kind == DrawCall::Kind::Line) lines.push_back(call);
    // The chevron is drawn as exactly two lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].to.y, c.tipY);
    EXPECT_FLOAT_EQ(lines[0].to.x, c.chevronX);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].command, Command::SortBySize);
  }
  canvas.clearCalls();
  // The sixth argument is false here: a header that is not the active sort column draws no chevron
  // at all.
  drawColumnHeader(canvas, s.interaction(), regions, {100, 0, 200, 20}, L"Size", Command::SortBySize, false, true,
                   TextAlign::Leading);
  EXPECT_TRUE(std::none_of(canvas.calls().begin(), canvas.calls().end(),
                           [](const DrawCall& c) { return c.kind == DrawCall::Kind::Line; }));
}

TEST_F(ViewerPageTest, HeadersFlipOrChangeTheSortColumn) {
  // A reference into the window's own viewer state, so the effects of the clicks below can be read
  // from it.
  ViewerState& viewer = window.pages().viewer.state();
  listEntries(viewer, {entry(L"b", 1), entry(L"a", 3), entry(L"dir/", 0, true), entry(L"c", 2)});
  window.services().showPage(Page::Viewer);
  struct Step {
    Command header;
    SortColumn column;
    bool ascending;
    std::vector<int32_t> rows;
  } steps[] = {
      {Command::SortBySize, SortColumn::Size, true, {2, 0, 3, 1}},
      {Command::SortBySize, SortColumn::Size, false, {2, 1, 3, 0}},
      {Command::SortByName, SortColumn::Name, true, {1, 0, 3, 2}},
      {Command::SortByName, SortColumn::Name, false, {2, 3, 0, 1}},
  };
  for (const Step& step : steps) {
    click(step.header);
    EXPECT_EQ(viewer.sortColumn, step.column);
    EXPECT_EQ(viewer.sortAscending, step.ascending);
    // Rows hold entry indexes in display order.
    EXPECT_EQ(viewer.rows, step.rows);
  }
}

TEST_F(ViewerPageTest, RowClicksTickAndPickAndTheTickButtonsWorkOnVisibleRows) {
  PageState& s = window.state();
  listEntries(window.pages().viewer.state(), {entry(L"x/a", 1), entry(L"y/b", 2), entry(L"x/c", 3)});
  window.services().showPage(Page::Viewer);

  // The argument is an entry index: the rows are in name order {0, 2, 1}, yet entry 1 gets the
  // tick.
  window.onCommand(Command::ViewerRow, 1);
  EXPECT_EQ(window.pages().viewer.state().ticked, (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(window.pages().viewer.state().selectedRow, 1);
  // A second click on the same entry takes the tick away.
  window.onCommand(Command::ViewerRow, 1);
  EXPECT_EQ(window.pages().viewer.state().ticked, (std::vector<uint8_t>{0, 0, 0}));
  window.onCommand(Command::ViewerRow, 7);  // out of range: no tick changes
  EXPECT_EQ(window.pages().viewer.state().ticked, (std::vector<uint8_t>{0, 0, 0}));
  // Negative arguments are ignored as well.
  window.onCommand(Command::ViewerRow, -1);
  EXPECT_EQ(window.pages().viewer.state().ticked, (std::vector<uint8_t>{0, 0, 0}));

  // A real click on the first drawn row.
  paint();
  // Unlike the direct commands above, this goes through a painted region, so its argument comes
  // from the paint.
  const HitRegion* row = region(Command::ViewerRow);
  ASSERT_NE(row, nullptr);
  const int32_t clicked = row->argument;
  click(Command::ViewerRow);
  EXPECT_EQ(window.pages().viewer.state().ticked[size_t(clicked)], 1);

  window.pages().viewer.state().ticked.assign(3, 0);
  for (wchar_t ch : std::wstring(L"x/")) {
    // Focus is set before each character so the typed text goes into the viewer's filter.
    s.focusId = Command::ViewerFilter;
    window.onChar(ch);
  }
  // "x/" keeps x/a and x/c, in name order.
  EXPECT_EQ(window.pages().viewer.state().rows, (std::vector<int32_t>{0, 2}));  // typing rebuilds the rows
  window.onCommand(Command::TickAllShown, -1);
  // Only shown rows get ticked; the hidden y/b (entry 1) stays unticked.
  EXPECT_EQ(window.pages().viewer.state().ticked, (std::vector<uint8_t>{1, 0, 1}));
  window.onCommand(Command::ClearTicks, -1);
  EXPECT_EQ(window.pages().viewer.state().ticked, (std::vector<uint8_t>{0, 0, 0}));
  window.onKeyDown(0x08);  // Backspace rebuilds as well
  // The filter is now "x", which still matches only x/a and x/c.
  EXPECT_EQ(window.pages().viewer.state().rows, (std::vector<int32_t>{0, 2}));
  window.onKeyDown(0x08);
  // An empty filter brings back all three rows, in name order.
  EXPECT_EQ(window.pages().viewer.state().rows, (std::vector<int32_t>{0, 2, 1}));
}

}  // namespace
}  // namespace tolzeb::ui::testing
