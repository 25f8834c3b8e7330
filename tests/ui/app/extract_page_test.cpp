/*
 * Tests the extract page by filling a PaintedState, painting it through the fixture and checking
 * what was recorded: which command regions exist and in what order, which texts appear with which
 * colour and style, and where cards, icons, rows and segments land. The small helpers build states
 * on top of each other: an archive chosen, then listed or locked. Each table-driven test resets
 * the state before every case so fields from one case cannot leak into the next.
 * extractStartHintKey is checked directly, without painting.
 */
#include "ui/app/pages/extract/extract_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page_paint_fixture.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {
namespace {

using testing::PaintedState;

using testing::kColumnLeft;
using testing::kColumnRight;
using testing::kColumnTop;
using Kind = DrawCall::Kind;

using testing::L;
using testing::R;
// Every card, row and icon position in these tests is measured from this top of the archive card
// at zero scroll; a scroll offset is subtracted from it.
constexpr float kArchiveTop = kColumnTop + 94;
// Archive card 206 high, destination 116, policy 156, 18 apart; the start row 20 below, 48 high,
// and 24 of margin.
constexpr float kDefaultExtractHeight = 24 + 94 + 206 + 18 + 116 + 18 + 156 + 20 + 48 + 24;
// A locked archive's card grows from 206 to 282 to hold the password field, so the page's content
// height grows by the same 76.
constexpr float kLockedGrowth = 282 - 206;

// Sets both paths, so the form has an archive and a destination but nothing listed yet.
void chooseArchive(PaintedState& state) {
  state.extract.archive = L"/in/photos.zeb";
  state.extract.destination = L"/in/photos";
}
// The two sizes here must match the sizes string built in TextsOfEachState; changing one means
// changing the other.
void listed(PaintedState& state, uint64_t entries) {
  chooseArchive(state);
  state.extract.listed = true;
  state.extract.entryCount = entries;
  state.extract.archiveSize = 123456;
  state.extract.totalSize = 98765432;
}
// Leaves listed false, so a locked archive is never also listed unless a test sets it.
void locked(PaintedState& state) {
  chooseArchive(state);
  state.extract.locked = true;
  state.extract.infoMessage = L"A password is needed";
}

// Passes paintExtract to the shared fixture, so every paint() draws this page from the fixture's
// state.
class ExtractPage : public testing::PagePaintTest {
 protected:
  ExtractPage() : PagePaintTest(testing::paintExtract) {}
};

// EXPECT_EQ on the vectors also compares order, so each case fixes the order in which the page
// registers its regions, not only which ones exist.
TEST_F(ExtractPage, RegionsOfEachState) {
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    std::vector<Command> commands;
  } cases[] = {
      {"empty form",
       [](PaintedState&) {},
       {Command::ChooseExtractArchive, Command::ChooseExtractDestination, Command::OverwriteStop,
        Command::OverwriteSkip, Command::OverwriteReplace}},
      {"archive without destination",
       [](PaintedState& s) {
         // Against the "listed" case this drops only StartExtract: browsing needs a listed
         // archive, starting also needs a destination.
         listed(s, 2);
         s.extract.destination.clear();
       },
       {Command::ChooseExtractArchive, Command::BrowseExtractArchive, Command::ChooseExtractDestination,
        Command::OverwriteStop, Command::OverwriteSkip, Command::OverwriteReplace}},
      {"listed",
       [](PaintedState& s) { listed(s, 2); },
       {Command::ChooseExtractArchive, Command::BrowseExtractArchive, Command::ChooseExtractDestination,
        Command::OverwriteStop, Command::OverwriteSkip, Command::OverwriteReplace, Command::StartExtract}},
      {"ticked in the viewer",
       [](PaintedState& s) {
         // Ten entries with three ticked adds ExtractEverything, and it comes before
         // BrowseExtractArchive.
         listed(s, 10);
         s.extract.selection = {L"a", L"b", L"c"};
       },
       {Command::ChooseExtractArchive, Command::ExtractEverything, Command::BrowseExtractArchive,
        Command::ChooseExtractDestination, Command::OverwriteStop, Command::OverwriteSkip, Command::OverwriteReplace,
        Command::StartExtract}},
      {"unreadable",
       [](PaintedState& s) {
         // A message without a listing gives neither Browse nor Start, the same regions as the
         // empty form.
         chooseArchive(s);
         s.extract.infoMessage = L"That file cannot be opened";
       },
       {Command::ChooseExtractArchive, Command::ChooseExtractDestination, Command::OverwriteStop,
        Command::OverwriteSkip, Command::OverwriteReplace}},
      {"locked, no password",
       [](PaintedState& s) { locked(s); },
       {Command::ChooseExtractArchive, Command::ExtractPassword, Command::ChooseExtractDestination,
        Command::OverwriteStop, Command::OverwriteSkip, Command::OverwriteReplace}},
      // The message of the password-less listing stays; any typed password lets the task try.
      {"locked, password typed",
       [](PaintedState& s) {
         locked(s);
         // A single character is enough for StartExtract to appear, though locked and the message
         // stay set.
         s.extract.password.text = L"x";
       },
       {Command::ChooseExtractArchive, Command::ExtractPassword, Command::ChooseExtractDestination,
        Command::OverwriteStop, Command::OverwriteSkip, Command::OverwriteReplace, Command::StartExtract}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset a field set by an earlier case, such as selection, would still be there
    // in a later one.
    state = PaintedState();
    c.setup(state);
    paint();
    EXPECT_EQ(commands(), c.commands);
  }
}

// For each case, checks the expected texts' colour and style, checks that absent texts were not
// drawn, and checks every drawn text for leftovers of untranslated strings.
TEST_F(ExtractPage, TextsOfEachState) {
  struct Expected {
    std::wstring text;
    Color color;
    TextStyle style;
  };
  const Color secondary = palette::textSecondary;
  // Built with formatBytes from the same numbers listed() stores, so the expectation follows the
  // formatter instead of fixing its output.
  const std::wstring sizes = L" · " + formatBytes(123456) + L" on disk · " + formatBytes(98765432) + L" when extracted";
  struct {
    const char* name;
    std::function<void(PaintedState&)> setup;
    std::vector<Expected> drawn;
    std::vector<std::wstring> absent;
  } cases[] = {
      {"empty form",
       [](PaintedState&) {},
       {{L"Choose an archive to see what is inside it.", secondary, TextStyle::Body},
        {L"No archive chosen", secondary, TextStyle::Body},
        {L"No folder chosen", secondary, TextStyle::Body},
        {L"Choose an archive first.", secondary, TextStyle::Body},
        {L"Stop with an error if a file is already there. Nothing is overwritten.", secondary, TextStyle::Caption}},
       {L"Browse contents", L"Extract all instead"}},
      {"no destination",
       [](PaintedState& s) {
         chooseArchive(s);
         s.extract.destination.clear();
       },
       {{L"Choose a folder to extract into.", secondary, TextStyle::Body}},
       {}},
      {"one entry, skip",
       [](PaintedState& s) {
         listed(s, 1);
         // Overwrite index 1 picks the skip caption and 2 the replace caption; the empty form's
         // default of 0 shows the stop caption.
         s.extract.overwrite = 1;
       },
       {{L"1 entry" + sizes, secondary, TextStyle::Body},
        {L"Leave existing files alone and extract the rest.", secondary, TextStyle::Caption}},
       {L"Choose an archive to see what is inside it.", L"Extract all instead"}},
      {"two entries, replace",
       [](PaintedState& s) {
         listed(s, 2);
         s.extract.overwrite = 2;
       },
       {{L"2 entries" + sizes, secondary, TextStyle::Body},
        {L"Overwrite existing files. The old contents are written through a temporary, so a failure leaves them "
         L"intact.",
         secondary, TextStyle::Caption}},
       {}},
      {"3 of 10 ticked",
       [](PaintedState& s) {
         // Same state as the "ticked in the viewer" region case: the warning is drawn in the
         // accent colour and both buttons in primary text.
         listed(s, 10);
         s.extract.selection = {L"a", L"b", L"c"};
       },
       {{L"Only 3 of 10 entries will be extracted.", palette::brandRed, TextStyle::BodyStrong},
        {L"Extract all instead", palette::textPrimary, TextStyle::BodyStrong},
        {L"Browse contents", palette::textPrimary, TextStyle::BodyStrong}},
       {}},
      {"unreadable",
       [](PaintedState& s) {
         // With a message but no listing, the message is drawn in the accent colour and the start
         // hint reads "cannot be read".
         chooseArchive(s);
         s.extract.infoMessage = L"That file cannot be opened";
       },
       {{L"That file cannot be opened", palette::brandRed, TextStyle::Body},
        {L"That archive cannot be read.", secondary, TextStyle::Body}},
       {L"Choose an archive to see what is inside it.", L"Browse contents"}},
      {"locked",
       [](PaintedState& s) { locked(s); },
       {{L"A password is needed", palette::brandRed, TextStyle::Body},
        {L"Password", secondary, TextStyle::Caption},
        {L"This archive is protected; type its password.", secondary, TextStyle::Body}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state = PaintedState();
    c.setup(state);
    paint();
    for (const Expected& e : c.drawn) {
      const auto call = text(e.text);
      // An ASSERT inside the loop returns from the whole test, so a missing text also skips every
      // later case.
      ASSERT_TRUE(call) << std::string(e.text.begin(), e.text.end());
      EXPECT_EQ(call->color, e.color) << std::string(e.text.begin(), e.text.end());
      EXPECT_EQ(call->style, e.style) << std::string(e.text.begin(), e.text.end());
    }
    for (const std::wstring& gone : c.absent) EXPECT_FALSE(drewText(gone)) << std::string(gone.begin(), gone.end());
    // Applied to every text call in every case: no "{" may remain from an unfilled placeholder,
    // and no text may begin with a key prefix such as "extract." or "count.".
    for (const DrawCall& call : callsOf(Kind::Text)) {
      EXPECT_EQ(call.text.find(L'{'), std::wstring::npos) << std::string(call.text.begin(), call.text.end());
      for (const wchar_t* prefix : {L"extract.", L"count."}) {
        // rfind(prefix, 0) only looks for the prefix at position 0, so a result of 0 means the
        // text starts with it.
        EXPECT_NE(call.text.rfind(prefix, 0), 0u) << std::string(call.text.begin(), call.text.end());
      }
    }
  }
}

// The cases give the hints' precedence: a missing archive wins even when locked, then a missing
// destination, then locked asks for a password, and only an archive and destination that are not
// locked fall through to "unreadable".
TEST_F(ExtractPage, StartHintsInOrder) {
  struct {
    std::wstring archive;
    std::wstring destination;
    bool locked;
    const char* key;
  } cases[] = {
      {L"", L"", false, "extract.need_archive"},          {L"", L"/out", true, "extract.need_archive"},
      {L"/a.zeb", L"", true, "extract.need_destination"}, {L"/a.zeb", L"/out", true, "extract.need_password"},
      {L"/a.zeb", L"/out", false, "extract.unreadable"},
  };
  // The state is not reset between these cases; each one overwrites every field it reads.
  for (const auto& c : cases) {
    state.extract.archive = c.archive;
    state.extract.destination = c.destination;
    state.extract.locked = c.locked;
    EXPECT_STREQ(extractStartHintKey(state.extract), c.key);
  }
}

// The cross icon is 22 square, placed 22 to 44 from L and 110 to 132 below the archive top, drawn
// at size 16 in the accent colour; the message starts 6 past its right edge.
TEST_F(ExtractPage, MessageLineHasTheCrossInAccent) {
  chooseArchive(state);
  state.extract.infoMessage = L"That file is no longer there";
  paint();
  const auto crosses = iconsOf(Icon::Close);
  ASSERT_EQ(crosses.size(), 1u);
  EXPECT_EQ(crosses[0].rect, (Rect{L + 22, kArchiveTop + 110, L + 44, kArchiveTop + 132}));
  EXPECT_EQ(crosses[0].color, palette::brandRed);
  EXPECT_EQ(crosses[0].size, 16);
  // Beside the cross, across the card, as many lines as it wraps to.
  const Rect line = text(L"That file is no longer there")->rect;
  // Both rectangles are built from three fields, so only left, top and right are compared; the
  // line's own bottom depends on wrapping.
  EXPECT_EQ((Rect{line.left, line.top, line.right}), (Rect{L + 50, kArchiveTop + 110, R - 22}));
}

// The selection row sits 144 below the archive top, or 220 when locked: 76 lower, the same growth
// as kLockedGrowth. The two buttons are 36 high, from 6 above the row to 30 below it.
TEST_F(ExtractPage, SelectionRowMovesUnderThePasswordField) {
  for (bool isLocked : {false, true}) {
    SCOPED_TRACE(isLocked);
    state = PaintedState();
    listed(state, 10);
    state.extract.locked = isLocked;
    state.extract.selection = {L"a"};
    paint();
    const float s = kArchiveTop + (isLocked ? 220 : 144);
    ASSERT_NE(region(Command::ExtractEverything), nullptr);
    // 188 wide, ending 12 before the browse button; the warning line stops 10 before it, at R -
    // 410.
    EXPECT_EQ(region(Command::ExtractEverything)->rect(), (Rect{R - 400, s - 6, R - 212, s + 30}));
    ASSERT_NE(region(Command::BrowseExtractArchive), nullptr);
    EXPECT_EQ(region(Command::BrowseExtractArchive)->rect(), (Rect{R - 200, s - 6, R - 22, s + 30}));
    const Rect line = text(L"Only 1 of 10 entries will be extracted.")->rect;
    EXPECT_EQ((Rect{line.left, line.top, line.right}), (Rect{L + 22, s, R - 410}));
    if (isLocked) {
      ASSERT_NE(region(Command::ExtractPassword), nullptr);
      // The password field is 400 by 42, starting 162 below the archive top, above the moved
      // selection row.
      EXPECT_EQ(region(Command::ExtractPassword)->rect(),
                (Rect{L + 22, kArchiveTop + 162, L + 422, kArchiveTop + 204}));
    }
  }
}

TEST_F(ExtractPage, PasswordShowsBullets) {
  locked(state);
  state.extract.password.text = L"abc";
  paint();
  // Three typed characters are drawn as three mask characters, and the check below makes sure the
  // plain text appears in no text call.
  EXPECT_TRUE(drewText(std::wstring(3, wchar_t(0x2022))));
  for (const DrawCall& call : callsOf(Kind::Text)) EXPECT_EQ(call.text.find(L"abc"), std::wstring::npos);
}

TEST_F(ExtractPage, PolicySegmentsShowTheChosenPolicy) {
  state.extract.overwrite = 1;
  paint();
  // The policy card starts below the archive card (206), its 18 gap, the destination card (116)
  // and another 18; the segments sit 54 inside it.
  const float top = kArchiveTop + 206 + 18 + 116 + 18 + 54;
  // The 420 of width is split three ways; inner edges are pulled in 4 each. For k = 1: left L + 22
  // + 140 + 4 = L + 166, right L + 22 + 280 - 4 = L + 298. 420 / 3 is not exact in float, hence
  // EXPECT_NEAR.
  const float width = 420.0f / 3;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const HitRegion* segment = region(commandAfter(Command::OverwriteStop, size_t(k)));
    ASSERT_NE(segment, nullptr);
    EXPECT_NEAR(segment->left, L + 22 + width * k + (k == 0 ? 0 : 4), 0.001f);
    EXPECT_NEAR(segment->right, L + 22 + width * (k + 1) - (k == 2 ? 0 : 4), 0.001f);
    EXPECT_EQ(segment->top, top);
    EXPECT_EQ(segment->bottom, top + 40);
    bool red = false;
    for (const DrawCall& call : callsOf(Kind::FillRoundedRect)) {
      // Only a red fill whose rectangle equals the segment's region counts, so only the chosen
      // segment (index 1 here) may match.
      if (call.rect == segment->rect() && call.color == palette::brandRed) red = true;
    }
    EXPECT_EQ(red, k == 1);
  }
}

TEST_F(ExtractPage, CardsAndContentHeightDoNotDependOnTheScrollOffset) {
  for (bool isLocked : {false, true}) {
    SCOPED_TRACE(isLocked);
    state = PaintedState();
    if (isLocked) locked(state);
    for (float offset : {0.0f, 180.0f, 3000.0f}) {
      SCOPED_TRACE(offset);
      state.scrollOffset = offset;
      // paint() returns the content height: 24 + 94 + 206 + 18 + 116 + 18 + 156 + 20 + 48 + 24 =
      // 724 unlocked, 800 locked, at offsets 0, 180 and 3000 alike.
      EXPECT_EQ(paint(), kDefaultExtractHeight + (isLocked ? kLockedGrowth : 0));
      const float heights[] = {isLocked ? 282.0f : 206.0f, 116, 156};
      const std::vector<Rect> drawn = cards();
      ASSERT_EQ(drawn.size(), 3u);
      // Cards move up by the offset, even by 3000, which is past the content; only their position
      // changes, never their size.
      float top = kArchiveTop - offset;
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(drawn[k], (Rect{L, top, R, top + heights[k]})) << k;
        top += heights[k] + 18;
      }
      const auto start = text(L"Start extracting");
      ASSERT_TRUE(start);
      // After the loop, top is the last card's bottom plus 18; the start row begins 20 below that
      // bottom, at top + 2, and is 48 high.
      EXPECT_GE(start->rect.top, top + 2);
      EXPECT_LE(start->rect.bottom, top + 2 + 48);
    }
  }
}

}  // namespace
}  // namespace tolzeb::ui
