// The main window's mouse, keyboard and scrolling, driven through a stand-in window system and
// hit regions laid out by hand the way a paint leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_print.h"
#include "fake_window_host.h"
#include "task_test_support.h"
#include "ui/app/window/app_window.h"
#include "ui/app/pages/settings/language_list_rows.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/freed_block_watch.h"
#include "ui/foundation/i18n_test_support.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui {
namespace {

using testing::FakeWindowHost;

// The client size that lay hands to setPaintResultForTesting; the title bar buttons, the scroll
// bar region and every expected viewport height (kHeight - kPageTop) are derived from these two
// numbers.
constexpr float kWidth = 1204;
constexpr float kHeight = 816;

// Builds one hit region from its four edges. An argument of -1 marks a region without an index,
// and find in the painted fixture treats a negative argument as matching any. The scroll bar and
// the splitter pass focusable false, so Tab passes over them.
HitRegion region(float left, float top, float right, float bottom, Command command, int32_t argument = -1,
                 bool focusable = true) {
  HitRegion made;
  made.left = left;
  made.top = top;
  made.right = right;
  made.bottom = bottom;
  made.command = command;
  made.argument = argument;
  made.focusable = focusable;
  return made;
}

// The title bar's three buttons, as every paint records them first.
HitRegions windowButtons() {
  // Each button is 46 wide and 48 high, packed against the right edge in the order minimise,
  // maximise, close. Because lay puts them before every other region, Tab from nothing lands on
  // Minimize and Tab from the last region wraps back to it.
  return {region(kWidth - 138, 0, kWidth - 92, 48, Command::Minimize),
          region(kWidth - 92, 0, kWidth - 46, 48, Command::MaximizeOrRestore),
          region(kWidth - 46, 0, kWidth, 48, Command::CloseWindow)};
}

// The frame's layout for content `content` high at `offset` in the window.
FrameLayout pageLayout(float content, float offset = 0) {
  // The viewport is the window height less kPageTop. The thumb and track come from
  // scrollBarGeometry at the given offset, so a layout built with the window's current offset
  // matches what the window would paint. Content of 0, the default in lay, shows no bar.
  FrameLayout layout;
  layout.contentHeight = content;
  layout.viewportHeight = kHeight - kPageTop;
  const ScrollBarGeometry bar = scrollBarGeometry(content, layout.viewportHeight, kHeight, offset);
  layout.scrollBarShown = bar.shown;
  layout.trackTop = bar.trackTop;
  layout.trackHeight = bar.trackHeight;
  layout.thumbTop = bar.thumbTop;
  layout.thumbLength = bar.thumbLength;
  return layout;
}

// A 16-wide strip at the right edge, starting at kScrollTrackTop. It is not focusable, so adding
// it to a layout does not change the Tab order.
HitRegion scrollBarRegion() {
  return region(kWidth - 16, kScrollTrackTop, kWidth, kScrollTrackTop + kHeight - kScrollTrackInset, Command::ScrollBar,
                -1, false);
}

// Fixture owning an AppWindow with a FakeWindowHost attached. The raw host pointer lets a test
// read the mouse capture and leave-tracking count, and set the keys held, the wheel lines and the
// clipboard that the window asks the host for.
class WindowInput : public ::testing::Test {
 protected:
  // Delegates with empty services, so the window has no engine. Fixtures that need one pass their
  // own services to the explicit constructor.
  WindowInput() : WindowInput(TaskRunnerServices{}) {}
  explicit WindowInput(TaskRunnerServices services) : window(std::move(services)) {
    // Settings saved by a drag or a toggle go nowhere.
    setLocalAppDataForTesting(std::wstring());
    // The pointer is taken before the unique_ptr is moved into the window; the window then owns
    // the host for the fixture's whole life, so the pointer stays valid.
    auto fake = std::make_unique<FakeWindowHost>();
    host = fake.get();
    window.attachHost(std::move(fake));
  }
  // nullopt ends the override set in the constructor, so later tests see the normal settings
  // location again.
  ~WindowInput() override { setLocalAppDataForTesting(std::nullopt); }

  // The window buttons always come first, as a real paint records them. The default layout has no
  // scrollable content.
  void lay(HitRegions regions, const FrameLayout& layout = pageLayout(0)) {
    HitRegions all = windowButtons();
    all.insert(all.end(), regions.begin(), regions.end());
    window.setPaintResultForTesting(std::move(all), layout, {kWidth, kHeight});
  }
  // Scrolled content: the scroll bar's region and a layout to match.
  void layScrolled(float content, HitRegions regions = {}) {
    // The bar's layout is built at the window's current offset, so its thumb matches the scroll
    // state that is already there.
    regions.push_back(scrollBarRegion());
    lay(std::move(regions), pageLayout(content, window.state().scrollOffset));
  }
  void scrollTo(float offset) {
    window.scrollToThumb(0);  // to 0 first, so the thumb maths below start from a known place
    // Taken after the reset to 0, so the track and thumb read here belong to a thumb at the top of
    // its track.
    const FrameLayout& layout = window.layout();
    const float largest = maxScrollOffset(layout.contentHeight, layout.viewportHeight);
    // Maps the wanted offset onto the thumb's travel: top = trackTop + offset / largest ×
    // (trackHeight − thumbLength). For example, half the largest offset puts the thumb halfway
    // down its travel. The content must be scrollable, because largest is the divisor. The assert
    // checks that the round trip through the thumb lands exactly on the offset.
    window.scrollToThumb(layout.trackTop + offset / largest * (layout.trackHeight - layout.thumbLength));
    ASSERT_FLOAT_EQ(window.state().scrollOffset, offset);
  }
  // Press and release at one point, so both fall in the same region and its command runs.
  void click(float x, float y) {
    window.onMouseDown(x, y);
    window.onMouseUp(x, y);
  }
  // Whether `action` asked for a repaint.
  template <typename Action>
  bool repaints(Action action) {
    // Clears any pending request first, so the result reflects only what the action asked for.
    window.paintDone();
    action();
    return window.repaintPending();
  }
  void type(const std::wstring& text) {
    // Sends one UTF-16 unit per call, the way character messages arrive from the window system.
    for (wchar_t unit : text) window.onChar(unit);
  }

  AppWindow window;
  FakeWindowHost* host = nullptr;
  // Declared after window, so the window exists when the reference is bound. Tests compare it with
  // window.state() to show that both name the same state.
  PageState& state = window.state();
};

// --- Clicks and hover ---

TEST_F(WindowInput, AClickIsAPressAndAReleaseOverOneCommand) {
  // Mode lightning and compact: two commands side by side.
  lay({region(100, 200, 200, 240, Command::ModeLightning), region(220, 200, 320, 240, Command::ModeCompact)});

  window.onMouseDown(150, 220);
  // A press on a command captures the mouse and takes the focus. The focus cue stays hidden
  // because the focus came from the mouse and not the keyboard.
  EXPECT_TRUE(host->captured);
  EXPECT_EQ(state.pressedId, Command::ModeLightning);
  EXPECT_EQ(state.focusId, Command::ModeLightning);
  EXPECT_FALSE(state.showFocus);
  // The release falls on ModeCompact, not on the pressed ModeLightning. The capture ends and the
  // press is dropped, but neither command runs, so the mode stays at 1.
  window.onMouseUp(250, 220);
  EXPECT_FALSE(host->captured);
  EXPECT_EQ(state.pressedId, Command::None);
  EXPECT_EQ(window.pages().compress.state().mode, 1) << "released on another command: nothing runs";

  window.onMouseDown(150, 220);
  window.onMouseUp(150, 400);
  EXPECT_EQ(window.pages().compress.state().mode, 1) << "released outside every region: nothing runs";

  // A press and a release over ModeCompact runs it, which sets the mode to 2.
  click(250, 220);
  EXPECT_EQ(window.pages().compress.state().mode, 2);
}

TEST_F(WindowInput, TheArgumentOfAClickIsTheOneUnderTheRelease) {
  // Two part-size presets of one command: 10 MiB (index 0) and 700 MiB (index 3).
  lay({region(100, 200, 200, 240, Command::PartSizePreset, 0), region(220, 200, 320, 240, Command::PartSizePreset, 3)});
  // The press falls on preset 0 and the release on preset 3. Both regions carry the same command,
  // so it runs with the argument of the region under the release.
  window.onMouseDown(150, 220);
  window.onMouseUp(250, 220);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 700u);
}

TEST_F(WindowInput, APressOutsideEveryRegionTakesNothing) {
  lay({region(100, 200, 200, 240, Command::ModeLightning)});
  // A focus set beforehand; the test checks that a press hitting nothing leaves it in place.
  state.focusId = Command::CompressVerify;
  window.onMouseDown(500, 500);
  EXPECT_FALSE(host->captured);
  EXPECT_EQ(state.pressedId, Command::None);
  EXPECT_EQ(state.focusId, Command::CompressVerify);
}

TEST_F(WindowInput, HoverFollowsThePointerAndLeavingClearsIt) {
  lay({region(100, 200, 200, 240, Command::PartSizePreset, 0), region(220, 200, 320, 240, Command::PartSizePreset, 3)});

  // The first move into a region sets the hover, asks for a repaint and arms leave tracking with
  // the host once.
  EXPECT_TRUE(repaints([&] { window.onMouseMove(150, 220); }));
  EXPECT_EQ(host->leaveTrackings, 1);
  EXPECT_EQ(state.hoverId, Command::PartSizePreset);
  EXPECT_EQ(state.hoverIndex, 0);
  EXPECT_FALSE(repaints([&] { window.onMouseMove(160, 225); })) << "same region: no repaint";
  // Same command, so this is still one entry for leave tracking; only hoverIndex changes, to the
  // new region's argument.
  window.onMouseMove(250, 220);
  EXPECT_EQ(state.hoverIndex, 3) << "same command, another argument";
  EXPECT_EQ(host->leaveTrackings, 1) << "armed once per entry";

  // Leaving clears both the hover id and its index (-1), and asks for a repaint so the highlight
  // goes.
  EXPECT_TRUE(repaints([&] { window.onMouseLeave(); }));
  EXPECT_EQ(state.hoverId, Command::None);
  EXPECT_EQ(state.hoverIndex, -1);
  // The move falls on no region, but it is the first move since the pointer left, so tracking is
  // armed again.
  window.onMouseMove(500, 500);
  EXPECT_EQ(host->leaveTrackings, 2) << "re-armed after the pointer left";
  EXPECT_FALSE(repaints([&] { window.onMouseLeave(); })) << "nothing hovered";
}

// --- The dragged controls ---

TEST(RecoveryPercent, IsTheRoundedPositionOnTwentyNineStepsPlusOne) {
  const struct {
    double fraction;
    // The fraction is clamped to 0..1, and the percent is 1 + round(fraction × 29). For 0.5 that
    // is 1 + round(14.5) = 16. 0.5/29 gives 1 + round(0.5) = 2, while just below it gives 1. The
    // values −0.5 and 7 clamp to 1 and 30.
    int32_t percent;
  } cases[] = {{-0.5, 1}, {0, 1}, {0.5 / 29 - 1e-9, 1}, {0.5 / 29, 2}, {0.5, 16}, {1, 30}, {7, 30}};
  for (const auto& c : cases) EXPECT_EQ(recoveryPercentAt(c.fraction), c.percent) << c.fraction;
}

TEST_F(WindowInput, TheRecoverySliderRunsFromOneToThirtyPercent) {
  lay({region(100, 300, 400, 330, Command::RecoverySlider)});
  // A press at the slider's left edge (x 100 of 100..400) starts a drag and sets the percent at
  // once, fraction 0, so 1%.
  window.onMouseDown(100, 315);
  EXPECT_TRUE(window.pages().compress.state().draggingRecovery);
  EXPECT_EQ(window.pages().compress.state().recoveryPercent, 1);
  // The drag keeps following the pointer outside the region, here far right and below it; x 1000
  // clamps to the right end, 30%.
  window.onMouseMove(1000, 900);
  EXPECT_EQ(window.pages().compress.state().recoveryPercent, 30);
  EXPECT_EQ(state.hoverId, Command::None) << "a drag does not hover";
  window.onMouseMove(-50, 315);
  EXPECT_EQ(window.pages().compress.state().recoveryPercent, 1);
  window.onMouseUp(-50, 315);
  EXPECT_FALSE(window.pages().compress.state().draggingRecovery);
  // Without a drag, a move over the slider only hovers; the percent stays where the release left
  // it.
  window.onMouseMove(400, 315);
  EXPECT_EQ(window.pages().compress.state().recoveryPercent, 1) << "released: moving no longer drags";
}

TEST_F(WindowInput, ADragWhoseControlHasGoneIsIgnored) {
  lay({region(100, 300, 400, 330, Command::RecoverySlider)});
  window.onMouseDown(100, 315);
  // The next paint has no slider region any more, so a move during the stale drag has nothing to
  // measure against and changes nothing.
  lay({});
  window.onMouseMove(400, 315);
  EXPECT_EQ(window.pages().compress.state().recoveryPercent, 1);
}

TEST_F(WindowInput, ThePartSizeSliderShowsItsValueInTheFieldItTookTheFocusFrom) {
  lay({region(100, 300, 400, 330, Command::SplitPartSlider)});
  state.focusId = Command::SplitPartText;
  // x 399 is almost the right end of 100..400, giving the largest part size, 4096 MiB. The focus
  // was on the text field, so its text is rewritten to match.
  window.onMouseDown(399, 315);
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 4096u);
  EXPECT_EQ(window.pages().tools.state().splitPartText.text, L"4096");
  window.onMouseMove(100, 315);
  // The left end gives the smallest size, 1 MiB.
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 1u);
  window.onMouseUp(100, 315);
  EXPECT_FALSE(window.pages().tools.state().draggingSplitSize);
}

TEST_F(WindowInput, TheSplitterSetsThePaneWidthWithinItsLimitsAndKeepsIt) {
  const float splitterRight = kWidth - 380;
  // An 8-wide splitter whose right edge sits at kWidth − 380; it takes no focus.
  lay({region(splitterRight - 8, kPageTop, splitterRight, kHeight, Command::PreviewSplitter, -1, false)});
  // The press is 4 left of the splitter's right edge. That grab is kept, so the pane width is
  // kWidth − (x + 4); for x = kWidth − 504 this gives 500.
  window.onMouseDown(splitterRight - 4, 300);
  EXPECT_TRUE(window.pages().viewer.state().draggingSplitter);

  window.onMouseMove(kWidth - 500 - 4, 300);
  EXPECT_FLOAT_EQ(window.pages().viewer.state().paneWidth, 500);
  // kWidth − 10 would leave a 6-wide pane, which is raised to the 280 minimum.
  window.onMouseMove(kWidth - 10, 300);
  EXPECT_FLOAT_EQ(window.pages().viewer.state().paneWidth, 280) << "never narrower than 280";
  // x 100 would give kWidth − 104, which is over the maximum, so it is capped at half the width
  // right of the rail.
  window.onMouseMove(100, 300);
  EXPECT_FLOAT_EQ(window.pages().viewer.state().paneWidth, (kWidth - kRailWidth) / 2) << "at most half the room right of the rail";

  window.onMouseUp(100, 300);
  EXPECT_FALSE(window.pages().viewer.state().draggingSplitter);
  // Only the release saves the width, and it saves the last, capped one, 559 here.
  EXPECT_EQ(state.settings.previewPaneWidth, 559u);
}

// --- Scrolling ---

TEST_F(WindowInput, TheWheelDoesNothingWhenThePageFits) {
  lay({}, pageLayout(500));
  // 500 of content fits the viewport, so there is no scroll range. The wheel changes nothing and
  // asks for no repaint.
  EXPECT_FALSE(repaints([&] { window.onWheel(-120); }));
  EXPECT_EQ(window.state().scrollOffset, 0);
}

TEST_F(WindowInput, TheWheelScrollsTheSystemsLinesOfTwentyFourDips) {
  const struct {
    unsigned lines;
    float scrolled;
  } cases[] = {{1, 24}, {3, 72}, {20, 480}, {0, 72}, {21, 72}, {0xFFFFFFFF, 72}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    layScrolled(3000);
    scrollTo(1000);
    host->wheelLines = c.lines;
    // −120 is one notch toward the end of the page.
    window.onWheel(-120);
    EXPECT_FLOAT_EQ(window.state().scrollOffset, 1000 + c.scrolled);
    EXPECT_FLOAT_EQ(state.scrollOffset, window.state().scrollOffset);
    // +240 is two notches back toward the top, so from 1000 + s the offset ends at 1000 − s.
    window.onWheel(240);
    EXPECT_FLOAT_EQ(window.state().scrollOffset, 1000 - c.scrolled);
  }
}

TEST_F(WindowInput, TheWheelStopsAtBothEnds) {
  layScrolled(1000);
  // Already at 0: a wheel toward the top clamps there.
  window.onWheel(120);
  EXPECT_EQ(window.state().scrollOffset, 0);
  // A hundred notches clamp at the largest offset, content minus viewport.
  window.onWheel(-120 * 100);
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 1000 - (kHeight - kPageTop));
  // At the end, or with a zero delta, the offset cannot change, so no repaint is asked for.
  EXPECT_FALSE(repaints([&] { window.onWheel(-120); }));
  EXPECT_FALSE(repaints([&] { window.onWheel(0); }));
}

TEST_F(WindowInput, TheWheelMovesAnOpenLanguageListByThreeRowsPerWholeNotch) {
  layScrolled(3000);
  window.pages().settings.state().languageList.open = true;
  window.pages().settings.state().languageList.firstRow = 5;
  // An open list takes the wheel instead of the page: one whole notch moves 3 rows, 5 to 8.
  window.onWheel(-120);
  EXPECT_EQ(window.pages().settings.state().languageList.firstRow, 8);
  window.onWheel(-119);
  EXPECT_EQ(window.pages().settings.state().languageList.firstRow, 8) << "part of a notch";
  // Ten notches would be 30 rows, but the first row stops at 17, the last position where the list
  // is still full.
  window.onWheel(-120 * 10);
  EXPECT_EQ(window.pages().settings.state().languageList.firstRow, 17);
  // Two notches up move 6 rows, 17 to 11; the next ten clamp at row 0.
  window.onWheel(240);
  EXPECT_EQ(window.pages().settings.state().languageList.firstRow, 11);
  window.onWheel(120 * 10);
  EXPECT_EQ(window.pages().settings.state().languageList.firstRow, 0);
  EXPECT_EQ(window.state().scrollOffset, 0) << "the page stays where it was";
}

TEST_F(WindowInput, PageDownScrollsTheViewportLess48AndAtLeast80) {
  layScrolled(5000);
  // Page Down moves by the viewport less 48, so a line of context stays in view.
  EXPECT_TRUE(window.onKeyDown(keys::kPageDown));
  EXPECT_FLOAT_EQ(window.state().scrollOffset, kHeight - kPageTop - 48);
  EXPECT_TRUE(window.onKeyDown(keys::kPageUp));
  EXPECT_EQ(window.state().scrollOffset, 0);

  FrameLayout low = pageLayout(5000);
  // With a 100-high viewport, 100 − 48 = 52 is below the 80 minimum, so Page Down moves 80.
  low.viewportHeight = 100;
  lay({}, low);
  window.onKeyDown(keys::kPageDown);
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 80);
  // The first Page Up returns to 0 and the second clamps there.
  window.onKeyDown(keys::kPageUp);
  window.onKeyDown(keys::kPageUp);
  EXPECT_EQ(window.state().scrollOffset, 0);
}

TEST_F(WindowInput, DraggingTheThumbToTheBottomShowsTheEnd) {
  layScrolled(3000);
  const FrameLayout bar = window.layout();
  // The press falls 10 below the thumb's top. That grab point is kept, so moving by half the
  // travel moves the offset by half of its range.
  window.onMouseDown(kWidth - 8, bar.thumbTop + 10);
  window.onMouseMove(kWidth - 8, bar.thumbTop + 10 + (bar.trackHeight - bar.thumbLength) / 2);
  EXPECT_NEAR(window.state().scrollOffset, maxScrollOffset(3000, bar.viewportHeight) / 2, 0.01);
  // Far below the window the thumb clamps at the bottom of its track, giving the largest offset.
  window.onMouseMove(kWidth - 8, kHeight + 300);
  EXPECT_FLOAT_EQ(window.state().scrollOffset, maxScrollOffset(3000, bar.viewportHeight));
  window.onMouseUp(kWidth - 8, kHeight + 300);
  EXPECT_EQ(state.pressedId, Command::None);
  // After the release the press is dropped, so further moves no longer drag the thumb.
  window.onMouseMove(kWidth - 8, 200);
  EXPECT_FLOAT_EQ(window.state().scrollOffset, maxScrollOffset(3000, bar.viewportHeight));
}

TEST_F(WindowInput, APressOnTheTrackCentresTheThumbUnderThePointer) {
  layScrolled(3000);
  const FrameLayout bar = window.layout();
  const float y = 600;
  // y 600 is on the track but off the thumb, which sits at the top. The thumb jumps so that its
  // middle is under the pointer: offset = max × (y − thumbLength/2 − trackTop) / travel.
  window.onMouseDown(kWidth - 8, y);
  const float travel = bar.trackHeight - bar.thumbLength;
  const float expected = maxScrollOffset(3000, bar.viewportHeight) * (y - bar.thumbLength / 2 - bar.trackTop) / travel;
  EXPECT_NEAR(window.state().scrollOffset, expected, 0.01);
  // The grab stays at the thumb's middle while dragging.
  window.onMouseMove(kWidth - 8, y + 10);
  EXPECT_NEAR(window.state().scrollOffset, expected + maxScrollOffset(3000, bar.viewportHeight) * 10 / travel, 0.01);
}

TEST_F(WindowInput, WithoutAScrollBarTheThumbScrollsToTheTop) {
  layScrolled(3000);
  scrollTo(500);
  lay({}, pageLayout(500));
  // The new layout shows no bar. Any thumb position then gives offset 0, even from 500.
  window.scrollToThumb(400);
  EXPECT_EQ(window.state().scrollOffset, 0);
}

TEST_F(WindowInput, AResizeCutsAnOffsetBeyondTheNewEnd) {
  layScrolled(3000);
  scrollTo(2000);
  lay({}, pageLayout(1500));
  // A resize clamps an offset past the new end: content 1500 allows at most 1500 − viewport. The
  // change asks for a repaint.
  EXPECT_TRUE(repaints([&] { window.onResize(); }));
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 1500 - (kHeight - kPageTop));
  EXPECT_FLOAT_EQ(state.scrollOffset, window.state().scrollOffset);
}

// --- Text fields ---

class TextFieldInput : public WindowInput {
 protected:
  // Each test starts with the focus in the compress password field, which field() returns.
  TextFieldInput() { state.focusId = Command::CompressPassword; }
  TextField& field() { return window.pages().compress.state().password; }
};

TEST_F(TextFieldInput, EachTextFieldIdNamesItsField) {
  const struct {
    Command id;
    TextField* field;
  } cases[] = {{Command::SearchField, &window.pages().search.state().query},
               {Command::CompressPassword, &window.pages().compress.state().password},
               {Command::CompressPasswordRepeat, &window.pages().compress.state().passwordRepeat},
               {Command::ExtractPassword, &window.pages().extract.state().password},
               {Command::ViewerPassword, &window.pages().viewer.state().password},
               {Command::ViewerFilter, &window.pages().viewer.state().filter},
               {Command::ToolsPassword, &window.pages().tools.state().password},
               {Command::SplitPartText, &window.pages().tools.state().splitPartText},
               {Command::None, nullptr},
               {Command::SplitPartSlider, nullptr},
               {Command::CompressVerify, nullptr}};
  // A character typed goes into the focused control's field, and into no other; a control with
  // no field takes none.
  for (const auto& c : cases) {
    // Only the focused control may take the character.
    state.focusId = c.id;
    // onChar reports handled only when the focused control has a field. Every field starts empty,
    // so a text of exactly "7" shows that each field got its one character.
    EXPECT_EQ(window.onChar(L'7'), c.field != nullptr) << c.id;
    if (c.field) {
      EXPECT_EQ(c.field->text, L"7") << c.id;
    }
  }
}

TEST_F(TextFieldInput, TypingEditsTheFocusedFieldAndControlCharactersAreSwallowed) {
  type(L"abc");
  EXPECT_EQ(field().text, L"abc");
  // Carriage return, tab and the other control codes below 32 listed here are reported handled,
  // but none of them is inserted into the text.
  for (wchar_t control : {L'\r', L'\t', wchar_t(27), wchar_t(3), wchar_t(24), wchar_t(8)}) {
    EXPECT_TRUE(window.onChar(control));
  }
  EXPECT_EQ(field().text, L"abc");

  // Left moves the caret from 3 to 2. Shift+Home then selects back to 0, so the selection is 0..2
  // ("ab").
  EXPECT_TRUE(window.onKeyDown(keys::kLeft));
  host->keysHeld = {keys::kShift};
  EXPECT_TRUE(window.onKeyDown(keys::kHome));
  EXPECT_EQ(field().selectionStart(), 0u);
  EXPECT_EQ(field().selectionEnd(), 2u);
  host->keysHeld.clear();
  // Delete removes the selection and leaves "c". End and Backspace then remove the last character.
  EXPECT_TRUE(window.onKeyDown(keys::kDelete));
  EXPECT_EQ(field().text, L"c");
  EXPECT_TRUE(window.onKeyDown(keys::kEnd));
  EXPECT_TRUE(window.onKeyDown(keys::kBackspace));
  EXPECT_EQ(field().text, L"");
  // At the end of an empty text Right cannot move, so no repaint is asked for.
  EXPECT_FALSE(repaints([&] { window.onKeyDown(keys::kRight); })) << "the caret did not move";

  type(L"xyz");
  // Character 1 selects the whole text: anchor at 0, caret at its end, 3.
  EXPECT_TRUE(window.onChar(1));
  EXPECT_EQ(field().anchor, 0u);
  EXPECT_EQ(field().caret, 3u);

  state.focusId = Command::CompressVerify;
  EXPECT_FALSE(window.onChar(L'q')) << "no text field has the focus";
}

TEST_F(TextFieldInput, APasteKeeps1024UnitsWithoutControlCharacters) {
  host->clipboardText = std::wstring(2000, L'p');
  // Character 22 pastes the host's clipboard text. 2000 units are cut to kTextFieldLimit.
  EXPECT_TRUE(window.onChar(22));
  EXPECT_EQ(field().text.size(), kTextFieldLimit);

  field().clear();
  // The CR, LF and tab are dropped from pasted text rather than inserted, giving "onetwothree".
  host->clipboardText = L"one\r\ntwo\tthree";
  window.onChar(22);
  EXPECT_EQ(field().text, L"onetwothree");

  // The host reports no readable text. The paste is still reported handled and the field is left
  // as it was.
  host->clipboardReadable = false;
  EXPECT_TRUE(window.onChar(22)) << "an empty clipboard is still handled";
  EXPECT_EQ(field().text, L"onetwothree");
}

TEST_F(TextFieldInput, ThePastedCopyIsWipedBeforeItIsFreed) {
  std::wstring secret;
  // 300 units cycling through 26 values from testing::kSecretFirst.
  for (int i = 0; i < 300; ++i) secret.push_back(wchar_t(testing::kSecretFirst + i % 26));
  host->clipboardText = secret;
  // The field is masked, which is the case under test for the wipe.
  field().masked = true;
  {
    // The watch lives only around the paste, so a nonzero leaks() can come only from the paste's
    // own freed copy.
    testing::FreedBlockWatch watch;
    window.onChar(22);
    EXPECT_EQ(watch.leaks(), 0);
  }
  // The wipe touches only the temporary copy; the field keeps the full text.
  EXPECT_EQ(field().text, secret);
  field().clear();
}

TEST_F(TextFieldInput, TypingOrPastingIntoTheSearchFieldShowsTheSearchPageWithTheFocusKept) {
  state.focusId = Command::SearchField;
  // A character in the search field switches to the search page without losing the focus.
  window.onChar(L'a');
  EXPECT_EQ(state.page, Page::Search);
  EXPECT_EQ(state.focusId, Command::SearchField);

  // Paste takes the same route from another page and appends to the query, giving "ab".
  window.services().showPage(Page::Tools);
  state.focusId = Command::SearchField;
  host->clipboardText = L"b";
  window.onChar(22);
  EXPECT_EQ(state.page, Page::Search);
  EXPECT_EQ(state.focusId, Command::SearchField);
  EXPECT_EQ(window.pages().search.state().query.text, L"ab");
}

TEST(SplitPartText, DigitsAreReadUpToTheFirstOtherCharacter) {
  const struct {
    const wchar_t* text;
    uint32_t size;
  } cases[] = {
      {L"1,024", 1024}, {L"1 024", 1024}, {L"1.5", 15},    {L"0042", 42},   {L" 7", 7},
      {L"12a5", 12},    {L"4096", 4096},  {L"4097", 4096}, {L"9999", 4096}, {L"99999999999999", 4096},
      {L"0", 25},       {L"000", 25},     {L"", 25},       {L"abc", 25},    {L"-5", 25},
  };
  // Commas, spaces and dots are skipped and parsing stops at any other character: "1.5" gives 15
  // and "12a5" gives 12. Results are capped at 4096, even for digit strings too long to fit. Zero,
  // no digits, or a leading '-' give the fallback, 25 here.
  for (const auto& c : cases) EXPECT_EQ(parseSplitPartText(c.text, 25), c.size) << c.text;
}

TEST_F(TextFieldInput, TypingIntoThePartSizeFieldSetsThePartSize) {
  state.focusId = Command::SplitPartText;
  // Each typed character parses the field again; the separator makes no difference.
  type(L"1,024");
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 1024u);

  window.pages().tools.state().splitPartText.clear();
  // "9", "99", "999", then "9999", which is capped at 4096.
  const uint32_t afterDigits[] = {9, 99, 999, 4096};
  for (uint32_t expected : afterDigits) {
    type(L"9");
    EXPECT_EQ(window.pages().tools.state().splitPartMiB, expected);
  }

  window.pages().tools.state().splitPartText.clear();
  // A zero parses to nothing, so the fallback is the size already set, 4096.
  type(L"0");
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 4096u) << "a zero keeps the previous size";

  window.pages().tools.state().splitPartText.clear();
  type(L"12a5");
  EXPECT_EQ(window.pages().tools.state().splitPartMiB, 12u);
}

TEST_F(TextFieldInput, EnterAndEscapeActOnTheirOwnFields) {
  state.page = Page::Viewer;
  // A path that does not exist, so reopening the archive must fail and leave a message.
  window.pages().viewer.state().archive = L"/no/such/folder/archive.zeb";
  state.focusId = Command::ViewerPassword;
  EXPECT_TRUE(window.onKeyDown(keys::kEnter));
  EXPECT_FALSE(window.pages().viewer.state().message.empty()) << "Enter in the password unlocks: the archive is opened again";

  state.focusId = Command::ViewerFilter;
  type(L"txt");
  // Escape in the filter clears it.
  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_TRUE(window.pages().viewer.state().filter.text.empty());

  state.page = Page::Search;
  state.focusId = Command::SearchField;
  type(L"holiday");
  // Escape in the search field clears the query, returns to the home page and drops the focus.
  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_TRUE(window.pages().search.state().query.text.empty());
  EXPECT_EQ(state.page, Page::Home);
  EXPECT_EQ(state.focusId, Command::None);

  // Other fields leave Escape to the window: here it only hides the focus cue.
  state.focusId = Command::CompressPassword;
  // The Escape below can only hide this cue.
  state.showFocus = true;
  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_FALSE(state.showFocus);
  EXPECT_EQ(state.focusId, Command::CompressPassword);
}

// --- Focus ---

TEST_F(WindowInput, TabCyclesTheFocusableRegionsAndWraps) {
  // The middle region takes no focus. With the window buttons first, the focus order is Minimize,
  // MaximizeOrRestore, CloseWindow, ShowHome, SharedDictionary.
  lay({region(19, 80, 67, 128, Command::ShowHome), region(100, 200, 200, 240, Command::CompressVerify, -1, false),
       region(100, 300, 200, 340, Command::SharedDictionary)});
  host->keysHeld = {keys::kShift};
  EXPECT_TRUE(window.onKeyDown(keys::kTab));
  EXPECT_EQ(state.focusId, Command::SharedDictionary) << "Shift+Tab from nothing: the last focusable region";
  EXPECT_TRUE(state.showFocus);
  // Shift is still held, so this Tab goes backward from SharedDictionary.
  window.onKeyDown(keys::kTab);
  EXPECT_EQ(state.focusId, Command::ShowHome) << "the region that cannot take the focus is passed over";

  host->keysHeld.clear();
  window.onKeyDown(keys::kTab);
  EXPECT_EQ(state.focusId, Command::SharedDictionary);
  window.onKeyDown(keys::kTab);
  // Without Shift, Tab goes forward past the last region and wraps.
  EXPECT_EQ(state.focusId, Command::Minimize) << "Tab from the last wraps to the first: the minimise button";

  state.focusId = Command::None;
  window.onKeyDown(keys::kTab);
  EXPECT_EQ(state.focusId, Command::Minimize) << "Tab from nothing: the first";
  state.focusId = Command::Minimize;
  host->keysHeld.insert(keys::kShift);
  window.onKeyDown(keys::kTab);
  EXPECT_EQ(state.focusId, Command::SharedDictionary) << "Shift+Tab from the first wraps to the last";
}

TEST_F(WindowInput, TabWithNothingFocusableChangesNothing) {
  // No window buttons here either, so there is no focusable region at all.
  window.setPaintResultForTesting({}, pageLayout(0));
  // Tab is still reported handled, but the focus and its cue stay unset.
  EXPECT_TRUE(window.onKeyDown(keys::kTab));
  EXPECT_EQ(state.focusId, Command::None);
  EXPECT_FALSE(state.showFocus);
}

TEST_F(WindowInput, TabScrollsTheFocusedRegionIntoTheViewWithAMargin) {
  const float viewport = kHeight - kPageTop;
  // The fourth Tab reaches the region after the three window buttons; the scroll bar is not
  // focusable.
  layScrolled(3000, {region(120, 900, 300, 940, Command::CompressVerify)});
  window.onKeyDown(keys::kTab);
  window.onKeyDown(keys::kTab);
  window.onKeyDown(keys::kTab);
  window.onKeyDown(keys::kTab);
  ASSERT_EQ(state.focusId, Command::CompressVerify);
  // The region's bottom (940) lies below the view, so the page scrolls just far enough for it to
  // end 16 above the viewport bottom.
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 940 - (kPageTop + viewport - 16));

  scrollTo(500);
  layScrolled(3000, {region(120, 100, 300, 140, Command::SharedDictionary)});
  // Tab from the last window button lands on the next region laid.
  state.focusId = Command::CloseWindow;
  window.onKeyDown(keys::kTab);
  ASSERT_EQ(state.focusId, Command::SharedDictionary);
  // The top (100) is above the page area's top plus the 16 margin, so the page scrolls up until
  // the top sits 16 below kPageTop.
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 500 - (kPageTop + 16 - 100)) << "partly above the page area";

  scrollTo(500);
  layScrolled(3000, {region(120, 400, 300, 1400, Command::Encrypt)});
  state.focusId = Command::CloseWindow;
  window.onKeyDown(keys::kTab);
  // 1000 high, taller than the viewport, so only its top can be placed: at the page top.
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 500 + 400 - kPageTop) << "taller than the view: its top to the page top";

  scrollTo(500);
  // x 19..67 lies in the rail, and rail regions never scroll the page, even when they lie below
  // the view.
  layScrolled(3000, {region(19, 900, 67, 940, Command::ShowSupport)});
  state.focusId = Command::CloseWindow;
  window.onKeyDown(keys::kTab);
  ASSERT_EQ(state.focusId, Command::ShowSupport);
  EXPECT_FLOAT_EQ(window.state().scrollOffset, 500) << "the rail does not scroll";
}

TEST_F(WindowInput, EnterOrSpaceRunTheFocusedCommand) {
  // With nothing focused, Enter is not handled.
  EXPECT_FALSE(window.onKeyDown(keys::kEnter)) << "nothing focused";
  state.focusId = Command::CompressVerify;
  // Space runs the focused toggle, turning verify off; Enter runs it again, turning it back on.
  EXPECT_TRUE(window.onKeyDown(keys::kSpace));
  EXPECT_FALSE(window.pages().compress.state().verify);
  EXPECT_TRUE(window.onKeyDown(keys::kEnter));
  EXPECT_TRUE(window.pages().compress.state().verify);
  // A key the window has no use for is reported unhandled.
  EXPECT_FALSE(window.onKeyDown(keys::kF10));
}

// --- Escape and the task panel ---

TEST_F(WindowInput, EscapeDismissesTheTaskPanelOfNoRunningTaskThenHidesTheFocusCue) {
  state.queue.panelShown = true;
  state.queue.progress.path = L"C:\\done.zeb";
  state.showFocus = true;
  // No task is running, so Escape dismisses the panel outright and clears the finished task's
  // path. The focus cue is left for the next Escape.
  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_FALSE(state.queue.panelShown);
  EXPECT_TRUE(state.queue.progress.path.empty()) << "dismissed, not sent to the background";
  EXPECT_TRUE(state.showFocus);

  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_FALSE(state.showFocus);
  // With the panel gone and no cue shown, Escape is not handled.
  EXPECT_FALSE(window.onKeyDown(keys::kEscape)) << "nothing left for Escape";
}

// Built before the window, so that the window's task runner can be handed them.
struct RunningTaskWorld {
  RunningTaskWorld() {
    // Every path is reported as a zeb archive, and testing one runs the fake work, which holds
    // until it is allowed to finish.
    engine.detectArchiveKind = [](const std::wstring&) -> Result<ArchiveKind> { return ArchiveKind::zeb; };
    engine.testArchive = [this](const std::wstring& path, const ProgressCallback& progress, uint32_t, uint64_t,
                                const Password&) { return work.run(path, progress); };
    services.engine = &engine;
    // post reports success for every message without sending it anywhere.
    services.post = [](WindowHandle, AppMessage, uintptr_t, intptr_t) { return true; };
  }
  EngineCalls engine;
  testing::FakeWork work;
  TaskRunnerServices services;
};

// RunningTaskWorld is listed first, so its services exist before WindowInput is built from them.
// Bases are destroyed in reverse order, so the engine and work outlive the window.
class WindowWithRunningTask : protected RunningTaskWorld, public WindowInput {
 protected:
  static constexpr const wchar_t* kArchive = L"C:\\running.zeb";

  // The services point at this object's engine, which outlives the window.
  WindowWithRunningTask() : WindowInput(services) {}
  // The window's runner joins its worker when the window goes; the work must be free to end.
  ~WindowWithRunningTask() override { work.allowFinish(kArchive); }
};

TEST_F(WindowWithRunningTask, EscapeSendsTheRunningTasksPanelToTheBackground) {
  TaskRequest request;
  request.kind = TaskKind::Test;
  request.path = kArchive;
  ASSERT_NE(window.services().queueTask(request), 0u);
  // The worker is now inside testArchive and blocked, so the task is running when Escape arrives.
  ASSERT_TRUE(work.waitStarted(kArchive));
  ASSERT_TRUE(state.queue.panelShown);

  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_FALSE(state.queue.panelShown);
  // The progress path stays because the task is still running; the panel is only hidden.
  EXPECT_EQ(state.queue.progress.path, kArchive) << "hidden, not dismissed";
}

// --- Ctrl+P ---

TEST_F(WindowInput, CtrlPTogglesThePreviewPaneOnTheViewerOnly) {
  const bool shown = window.pages().viewer.state().paneShown;
  host->keysHeld = {keys::kControl};
  // Off the viewer page, Ctrl+P is not handled and the pane stays as it was.
  EXPECT_FALSE(window.onKeyDown(keys::kP));
  EXPECT_EQ(window.pages().viewer.state().paneShown, shown);

  state.page = Page::Viewer;
  EXPECT_TRUE(window.onKeyDown(keys::kP));
  EXPECT_EQ(window.pages().viewer.state().paneShown, !shown);

  host->keysHeld.clear();
  // P without Ctrl is not handled.
  EXPECT_FALSE(window.onKeyDown(keys::kP));
  EXPECT_EQ(window.pages().viewer.state().paneShown, !shown);
}

// --- The language list ---

TEST(LanguageList, TheOffsetKeepsTheRowInViewWithTheLeastScrolling) {
  const struct {
    int32_t row, firstRow, expected;
  } cases[] = {{0, 0, 0},    {10, 0, 0},   {11, 0, 1},   {27, 0, 17}, {3, 10, 3},
               {20, 15, 15}, {26, 15, 16}, {27, 17, 17}, {5, 20, 5},  {0, 30, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(languageListOffset(c.row, c.firstRow), c.expected) << c.row << " " << c.firstRow;
}

TEST(LanguageList, StepsSkipRowsWithoutACatalogueAndWrap) {
  const std::vector<int32_t> withCatalogue = {0, 4, 26};
  const auto has = [&](int32_t row) {
    return std::find(withCatalogue.begin(), withCatalogue.end(), row) != withCatalogue.end();
  };
  const struct {
    int32_t row;
    int direction;
    int32_t expected;
  } cases[] = {{0, +1, 4}, {4, +1, 26}, {26, +1, 0}, {0, -1, 26}, {4, -1, 0}, {10, -1, 4}, {27, +1, 0}, {0, -1, 26}};
  for (const auto& c : cases) EXPECT_EQ(stepLanguageRowWhere(c.row, c.direction, has), c.expected) << c.row;
  EXPECT_EQ(stepLanguageRowWhere(9, +1, [](int32_t row) { return row == 9; }), 9) << "only itself, 28 tries round";
  // When no row qualifies, the step gives back the row it started from.
  EXPECT_EQ(stepLanguageRowWhere(9, +1, [](int32_t) { return false; }), 9);
}

TEST(LanguageList, EveryShippedLanguageHasACatalogue) {
  // With the real catalogues, every step lands on the very next row, so no row is skipped.
  for (int32_t row = 0; row < kLanguageRows; ++row) EXPECT_EQ(stepLanguageRow(row, +1), (row + 1) % kLanguageRows);
}

class LanguageListKeys : public WindowInput {
 protected:
  LanguageListKeys() {
    // Each test starts on the settings page with the language list open.
    state.page = Page::Settings;
    window.pages().settings.state().languageList.open = true;
  }
  i18n::testing::StateGuard languageState;
};

TEST_F(LanguageListKeys, KeysMoveTheHighlightAndTheListFollows) {
  const struct {
    unsigned key;
    int32_t fromRow, fromFirst, row, firstRow;
  } cases[] = {
      {keys::kDown, 5, 0, 6, 0},
      {keys::kDown, 10, 0, 11, 1},
      {keys::kDown, 27, 17, 0, 0},
      {keys::kUp, 5, 0, 4, 0},
      {keys::kUp, 0, 0, 27, 17},
      {keys::kHome, 20, 15, 0, 0},
      {keys::kEnd, 3, 0, 27, 17},
      {keys::kPageUp, 5, 0, 0, 0},
      {keys::kPageUp, 20, 15, 9, 9},
      {keys::kPageDown, 5, 0, 16, 6},
      {keys::kPageDown, 20, 15, 27, 17},
      {keys::kDown, -1, 0, 1, 0},  // no highlight yet: from the current language, English
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " from " << c.fromRow);
    window.pages().settings.state().languageList.row = c.fromRow;
    window.pages().settings.state().languageList.firstRow = c.fromFirst;
    // Every navigation key is handled and asks for a repaint, and none of them closes the list.
    EXPECT_TRUE(repaints([&] { EXPECT_TRUE(window.onKeyDown(c.key)); }));
    EXPECT_EQ(window.pages().settings.state().languageList.row, c.row);
    EXPECT_EQ(window.pages().settings.state().languageList.firstRow, c.firstRow);
    EXPECT_TRUE(window.pages().settings.state().languageList.open);
  }
}

TEST_F(LanguageListKeys, EveryOtherKeyIsSwallowed) {
  window.pages().settings.state().languageList.row = 5;
  state.focusId = Command::CompressVerify;
  layScrolled(3000);
  // While the list is open, it takes every key, even those it has no use for, so none of them
  // reaches the window's focus or scrolling.
  for (unsigned key : {keys::kTab, keys::kF10, keys::kLeft, keys::kBackspace, 0x41u}) {
    EXPECT_TRUE(window.onKeyDown(key)) << key;
  }
  host->keysHeld = {keys::kControl};
  state.page = Page::Viewer;
  const bool shown = window.pages().viewer.state().paneShown;
  // Ctrl+P on the viewer page is swallowed too, and the pane is not toggled.
  EXPECT_TRUE(window.onKeyDown(keys::kP));
  EXPECT_EQ(window.pages().viewer.state().paneShown, shown);
  EXPECT_EQ(window.pages().settings.state().languageList.row, 5);
  EXPECT_EQ(state.focusId, Command::CompressVerify);
  EXPECT_EQ(window.state().scrollOffset, 0);
}

TEST_F(LanguageListKeys, EscapeClosesAndEnterPicks) {
  EXPECT_TRUE(window.onKeyDown(keys::kEscape));
  EXPECT_FALSE(window.pages().settings.state().languageList.open);

  window.pages().settings.state().languageList.open = true;
  // Enter picks the highlighted row: the list closes, the language changes and the choice goes
  // into the settings.
  window.pages().settings.state().languageList.row = 8;  // German
  EXPECT_TRUE(window.onKeyDown(keys::kEnter));
  EXPECT_FALSE(window.pages().settings.state().languageList.open);
  EXPECT_EQ(i18n::currentLanguageTag(), L"de-DE");
  EXPECT_EQ(state.settings.language, L"de-DE");
}

// --- The same input over what the frame really paints ---

class PaintedWindowInput : public WindowInput {
 protected:
  // One paint, as WM_PAINT does it: the regions and the frame layout then match the state.
  void paint(Size client = {kWidth, kHeight}) {
    // Clears the recorded calls of the previous paint before painting again.
    canvas.clearCalls();
    window.paint(canvas, icons, client);
    // Clears the pending repaint, as the end of a real paint would.
    window.paintDone();
  }
  const HitRegion* find(Command id, int32_t argument = -1) const {
    for (const HitRegion& r : window.regions())
      if (r.command == id && (argument < 0 || r.argument == argument)) return &r;
    return nullptr;
  }
  std::vector<Command> focusableIds() const {
    std::vector<Command> ids;
    for (const HitRegion& r : window.regions())
      if (r.focusable) ids.push_back(r.command);
    return ids;
  }
  // A press in the middle of one region and the release in the middle of another.
  void pressAndRelease(const HitRegion& press, const HitRegion& release) {
    window.onMouseDown((press.left + press.right) / 2, (press.top + press.bottom) / 2);
    window.onMouseUp((release.left + release.right) / 2, (release.top + release.bottom) / 2);
  }

  i18n::testing::StateGuard languageState;
  RecordingCanvas canvas;
  IconSet icons;
};

TEST_F(PaintedWindowInput, TabRunsThroughThePaintedControlsFromTheMinimiseButton) {
  paint();
  const std::vector<Command> ids = focusableIds();
  ASSERT_GE(ids.size(), 4u);
  host->keysHeld = {keys::kShift};
  window.onKeyDown(keys::kTab);
  // Shift+Tab from nothing gives the last focusable control painted.
  EXPECT_EQ(state.focusId, ids.back());
  host->keysHeld.clear();
  window.onKeyDown(keys::kTab);
  EXPECT_EQ(state.focusId, Command::Minimize) << "from the last control Tab wraps to the minimise button";
  window.onKeyDown(keys::kTab);
  // The next Tab goes to the second control, so the minimise button is the first one.
  EXPECT_EQ(state.focusId, ids[1]);
}

TEST_F(PaintedWindowInput, ARailClickShowsItsPageAndAPressCarriedToAnotherEntryDoesNothing) {
  paint();
  ASSERT_TRUE(find(Command::ShowCompress) && find(Command::ShowTasks) && find(Command::ShowTools));
  // A press and a release on the same rail entry show its page.
  pressAndRelease(*find(Command::ShowCompress), *find(Command::ShowCompress));
  EXPECT_EQ(state.page, Page::Compress);

  // Painted again, because the page change moves the regions.
  paint();
  // Released on another entry: neither command runs and the page stays.
  pressAndRelease(*find(Command::ShowTasks), *find(Command::ShowTools));
  EXPECT_EQ(state.page, Page::Compress);
}

TEST_F(PaintedWindowInput, APressOnOneLanguageRowAndAReleaseOnAnotherPicksTheSecond) {
  state.page = Page::Settings;
  window.pages().settings.state().languageList.open = true;
  paint();
  const HitRegion* czech = find(Command::PickLanguage, 3);
  const HitRegion* german = find(Command::PickLanguage, 8);
  ASSERT_TRUE(czech && german);
  // The command runs with the argument under the release, so German is picked and the list closes.
  pressAndRelease(*czech, *german);
  EXPECT_FALSE(window.pages().settings.state().languageList.open);
  EXPECT_EQ(i18n::currentLanguageTag(), L"de-DE");
}

TEST_F(PaintedWindowInput, TheWheelLeavesAPageThatFitsAndTheThumbReachesTheEndOfOneThatDoesNot) {
  // 1200 high leaves room for all of the home page, so the wheel has nothing to scroll.
  paint({kWidth, 1200});  // tall enough for the home page
  ASSERT_FALSE(window.layout().scrollBarShown);
  window.onWheel(-120);
  EXPECT_EQ(window.state().scrollOffset, 0);

  state.page = Page::Support;
  // A small client for the support page, so its content overflows.
  const Size low{500, 220};
  paint(low);
  const FrameLayout bar = window.layout();
  ASSERT_TRUE(bar.scrollBarShown) << "content " << bar.contentHeight << " in " << bar.viewportHeight;
  const HitRegion* track = find(Command::ScrollBar);
  ASSERT_NE(track, nullptr);
  const float x = (track->left + track->right) / 2;
  // The press falls 1 below the thumb's top, and the drag ends 100 below the client.
  window.onMouseDown(x, bar.thumbTop + 1);
  window.onMouseMove(x, low.height + 100);
  window.onMouseUp(x, low.height + 100);
  // The drag clamps at the end: content minus viewport.
  EXPECT_FLOAT_EQ(window.state().scrollOffset, bar.contentHeight - bar.viewportHeight);
  paint(low);
  // After a fresh paint, the thumb's bottom meets the track's bottom.
  EXPECT_FLOAT_EQ(window.layout().thumbTop + window.layout().thumbLength, bar.trackTop + bar.trackHeight);
}

}  // namespace
}  // namespace tolzeb::ui
