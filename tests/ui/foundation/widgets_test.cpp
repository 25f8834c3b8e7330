/*
 * Tests the widget painters and their helpers by drawing onto a RecordingCanvas, which keeps each
 * draw call with its kind, rect, colour, radius, stroke and text instead of pixels. The Widgets
 * fixture shares that canvas, an IconSet, an Interaction (hover, press and focus state) and the
 * HitRegions list; tests that loop over cases must clear the recorded calls, the regions and the
 * interaction themselves, or an earlier case leaks into the next. callsOf and firstOf pick
 * recorded calls by kind in drawing order, and drewFocusRing looks for the ring outline. Other
 * tests call hitTest, sliderValueAt, fitText, fitSentence and wrapsWithin directly.
 */
#include "ui/foundation/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/foundation/icon_set.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui {
namespace {

using Kind = DrawCall::Kind;

// Widgets only carry a control's id; any value serves.
constexpr Command kCommand{42};
constexpr Command kOtherCommand{7};
constexpr Command kRowCommand{9};
// 160 wide and 40 high: the label geometry below is worked out from the 100 left edge and this
// 40-DIP height.
constexpr Rect kButtonRect{100, 50, 260, 90};
// The recording canvas measures Body and BodyStrong text 7.5 DIPs per unit, 18.75 high.
constexpr float kBodyAdvance = 7.5f;

// gtest builds a fresh fixture for each TEST_F, so members start empty for every test, but not for
// every case in a loop.
class Widgets : public ::testing::Test {
 protected:
  // Returns copies in recorded order, so index 0 is the first call of that kind, such as a base
  // fill drawn before its overlay.
  std::vector<DrawCall> callsOf(Kind kind) const {
    std::vector<DrawCall> found;
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }
  // Points into the canvas's own list, so the pointer is only good until the canvas records or
  // clears again. It returns null when nothing of that kind was drawn.
  const DrawCall* firstOf(Kind kind) const {
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == kind) return &call;
    }
    return nullptr;
  }
  // A ring is any outline on the shape grown by 2 with stroke 2 in textPrimary. Its radius is the
  // shape's plus 2: 10 around an 8-radius button, 7 around a 5-radius check box, 13 around the
  // 11-radius slider knob's rect. Other outlines, such as a focus border, do not match.
  bool drewFocusRing(Rect around, float radius) const {
    for (const DrawCall& call : callsOf(Kind::DrawRoundedRect)) {
      if (call.rect == around.grown(2) && call.radius == radius && call.strokeWidth == 2 &&
          call.color == palette::textPrimary)
        return true;
    }
    return false;
  }
  // Always draws the same rect, label and command, so only style, state, argument and icon vary
  // between cases.
  void button(ButtonStyle style, bool enabled, int32_t argument = -1, Icon icon = Icon::None) {
    drawButton(canvas, icons, interaction, regions, kButtonRect, L"Label", kCommand, style, icon,
               enabled, argument);
  }

  RecordingCanvas canvas;
  IconSet icons;
  Interaction interaction;
  HitRegions regions;
};

// Regions [0,100) and [50,150) overlap: (99.9, 99.9) lies in both and gets command 1, the first
// added. (100, 75) and (75, 100) fall past the first region's right and bottom edges into the
// second, and (150, 100) falls past the second's right edge into none.
TEST(HitRegions, FirstContainingRegionWinsAndEdgesAreHalfOpen) {
  HitRegions regions;
  // Arguments after the rect are the command, the argument and whether the region can take focus,
  // as the checks on 7 and false below show.
  addHitRegion(regions, {0, 0, 100, 100}, Command{1}, -1, true);
  addHitRegion(regions, {50, 50, 150, 150}, Command{2}, 7, false);
  struct {
    float x, y;
    uint16_t command;  // 0: no region
  } cases[] = {{0, 0, 1},     {99.9f, 99.9f, 1}, {75, 75, 1}, {100, 75, 2},
               {149, 149, 2}, {150, 100, 0},     {-1, 5, 0},  {75, 100, 2}};
  for (const auto& c : cases) {
    const HitRegion* hit = hitTest(regions, c.x, c.y);
    // A miss is compared as Command{}, which is what a 0 in the table builds.
    EXPECT_EQ(hit ? hit->command : Command{}, Command{c.command}) << c.x << ", " << c.y;
  }
  EXPECT_EQ(hitTest(regions, 120, 120)->argument, 7);
  EXPECT_FALSE(hitTest(regions, 120, 120)->focusable);
}

// A disabled button adds no region at all, not even an unfocusable one; an enabled one gets its
// whole rect and passes its argument through.
TEST_F(Widgets, ButtonRegionsByStyleAndState) {
  for (ButtonStyle style : {ButtonStyle::Primary, ButtonStyle::Secondary, ButtonStyle::Quiet}) {
    for (bool enabled : {true, false}) {
      regions.clear();
      button(style, enabled, 5);
      if (!enabled) {
        EXPECT_TRUE(regions.empty());
        continue;
      }
      ASSERT_EQ(regions.size(), 1u);
      EXPECT_EQ(regions[0].rect(), kButtonRect);
      EXPECT_EQ(regions[0].command, kCommand);
      EXPECT_EQ(regions[0].argument, 5);
      EXPECT_TRUE(regions[0].focusable);
    }
  }
}

// Disabled ignores hover and press in every style. Pressed wins over hover for primary even once
// the pointer has left. Secondary keeps a white fill, outlines it, and adds hoverOverlay as a
// second fill; quiet has no outline and switches its one fill.
TEST_F(Widgets, ButtonLooksByStyleAndState) {
  struct Case {
    const char* name;
    ButtonStyle style;
    bool hovered, pressed, enabled;
    Color fill, label;
    bool overlay, outline;
  } cases[] = {
      {"primary", ButtonStyle::Primary, false, false, true, palette::brandRed, palette::white,
       false, false},
      {"primary hovered", ButtonStyle::Primary, true, false, true, palette::captionHover,
       palette::white, false, false},
      {"primary pressed", ButtonStyle::Primary, true, true, true, palette::brandPressed,
       palette::white, false, false},
      {"primary pressed, pointer gone", ButtonStyle::Primary, false, true, true,
       palette::brandPressed, palette::white, false, false},
      {"primary disabled", ButtonStyle::Primary, true, true, false, palette::disabledFill,
       palette::textDisabled, false, false},
      {"secondary", ButtonStyle::Secondary, false, true, true, palette::white, palette::textPrimary,
       false, true},
      {"secondary hovered", ButtonStyle::Secondary, true, false, true, palette::white,
       palette::textPrimary, true, true},
      {"secondary disabled", ButtonStyle::Secondary, true, false, false, palette::white,
       palette::textDisabled, false, true},
      {"quiet", ButtonStyle::Quiet, false, true, true, palette::transparent, palette::textPrimary,
       false, false},
      {"quiet hovered", ButtonStyle::Quiet, true, false, true, palette::hoverOverlay,
       palette::textPrimary, false, false},
      {"quiet disabled", ButtonStyle::Quiet, true, false, false, palette::white,
       palette::textDisabled, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.clearCalls();
    // Reset per case, so a hover or press set by one case does not stay on for the next.
    interaction = {};
    if (c.hovered) interaction.hoverId = kCommand;
    if (c.pressed) interaction.pressedId = kCommand;
    button(c.style, c.enabled);
    const auto fills = callsOf(Kind::FillRoundedRect);
    // An overlay is a second fill drawn after the base, so fills[0] is always the base; the ASSERT
    // keeps fills[1] in range.
    ASSERT_EQ(fills.size(), c.overlay ? 2u : 1u);
    EXPECT_EQ(fills[0].rect, kButtonRect);
    EXPECT_EQ(fills[0].radius, 8);
    EXPECT_EQ(fills[0].color, c.fill);
    if (c.overlay) {
      EXPECT_EQ(fills[1].color, palette::hoverOverlay);
    }
    const auto outlines = callsOf(Kind::DrawRoundedRect);
    ASSERT_EQ(outlines.size(), c.outline ? 1u : 0u);
    if (c.outline) {
      EXPECT_EQ(outlines[0].color, c.enabled ? palette::divider : palette::dividerDisabled);
      EXPECT_EQ(outlines[0].strokeWidth, 1);
    }
    ASSERT_NE(firstOf(Kind::Text), nullptr);
    EXPECT_EQ(firstOf(Kind::Text)->color, c.label);
    EXPECT_EQ(firstOf(Kind::Text)->style, TextStyle::BodyStrong);
  }
}

// Argument -1 matches whatever hoverIndex says, even -1 or 9. An argument of 3 is hovered only
// when hoverIndex is exactly 3, so 2 and -1 leave the plain brandRed fill.
TEST_F(Widgets, ButtonHoverFollowsItsArgument) {
  struct {
    int32_t argument, hoverIndex;
    bool hovered;
  } cases[] = {{-1, -1, true}, {-1, 9, true}, {3, 3, true}, {3, 2, false}, {3, -1, false}};
  for (const auto& c : cases) {
    canvas.clearCalls();
    interaction.hoverId = kCommand;
    interaction.hoverIndex = c.hoverIndex;
    button(ButtonStyle::Primary, true, c.argument);
    EXPECT_EQ(firstOf(Kind::FillRoundedRect)->color,
              c.hovered ? palette::captionHover : palette::brandRed)
        << c.argument << " / " << c.hoverIndex;
  }
}

// Without an icon the label is centred between left + 14 and right - 12. Its top is 50 + (40 -
// 18.75) / 2 = 60.625 and its bottom 18.75 + 2 below that.
TEST_F(Widgets, ButtonLabelAndIconPlacement) {
  button(ButtonStyle::Secondary, true);
  const DrawCall centred = *firstOf(Kind::Text);
  EXPECT_EQ(centred.align, TextAlign::Centre);
  EXPECT_EQ(centred.rect.left, kButtonRect.left + 14);
  EXPECT_EQ(centred.rect.right, kButtonRect.right - 12);
  // Vertically centred: 18.75 high in a 40-DIP box, plus 2 below.
  EXPECT_FLOAT_EQ(centred.rect.top, 50 + (40 - 18.75f) / 2);
  EXPECT_FLOAT_EQ(centred.rect.bottom, centred.rect.top + 18.75f + 2);
  EXPECT_EQ(firstOf(Kind::Icon), nullptr);

  canvas.clearCalls();
  button(ButtonStyle::Primary, false, -1, Icon::Extract);
  const DrawCall* icon = firstOf(Kind::Icon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->icon, Icon::Extract);
  // The icon box starts 12 in from the left, is 22 wide (112..134) and has the button's full
  // height. The leading label then starts 38 in, past the box.
  EXPECT_EQ(icon->rect, (Rect{112, 50, 134, 90}));
  EXPECT_EQ(icon->size, 18);
  EXPECT_EQ(icon->color, palette::textDisabled);
  EXPECT_EQ(firstOf(Kind::Text)->align, TextAlign::Leading);
  EXPECT_EQ(firstOf(Kind::Text)->rect.left, kButtonRect.left + 38);
}

// A ring needs all three: showFocus, the focused command, and the button enabled. Dropping any one
// of them, as each later case does, leaves no ring.
TEST_F(Widgets, ButtonFocusRingOnlyWhenShownEnabledAndFocused) {
  struct {
    bool showFocus;
    Command focusId;
    bool enabled, ring;
  } cases[] = {{true, kCommand, true, true},
               {false, kCommand, true, false},
               {true, kOtherCommand, true, false},
               {true, kCommand, false, false}};
  for (const auto& c : cases) {
    canvas.clearCalls();
    interaction.showFocus = c.showFocus;
    interaction.focusId = c.focusId;
    button(ButtonStyle::Quiet, c.enabled);
    EXPECT_EQ(drewFocusRing(kButtonRect, 10), c.ring);
  }
  // Buttons of one command in a list (a row's Stop, a source's remove): only the focused one.
  interaction.showFocus = true;
  interaction.focusId = kCommand;
  interaction.focusIndex = 2;
  for (int32_t argument : {1, 2, 3}) {
    canvas.clearCalls();
    // The interaction set just above holds through the loop, so only the argument changes. Only
    // argument 2 equals focusIndex 2.
    drawButton(canvas, icons, interaction, regions, kButtonRect, L"Stop", kCommand, ButtonStyle::Quiet, Icon::None,
               true, argument);
    EXPECT_EQ(drewFocusRing(kButtonRect, 10), argument == 2) << argument;
  }
}

TEST_F(Widgets, CheckBoxStates) {
  // The 20-DIP box sits at the row's left, centred on y 25; the label starts at 40, 10 past the
  // box.
  const Rect rect{10, 10, 210, 40};  // centre y 25: box 10..30 x 15..35
  const Rect box{10, 15, 30, 35};
  struct Case {
    const char* name;
    bool checked, enabled, hovered;
    Color boxFill;
    bool overlay, tick;
    Color label;
    size_t regionCount;
  } cases[] = {
      {"checked", true, true, false, palette::brandRed, false, true, palette::textPrimary, 1},
      {"checked disabled", true, false, true, palette::divider, false, true, palette::textSecondary,
       0},
      {"unchecked", false, true, false, palette::white, false, false, palette::textPrimary, 1},
      {"unchecked hovered", false, true, true, palette::white, true, false, palette::textPrimary,
       1},
      // Filled like a ticked disabled box, so that it does not look as if it waited for a click.
      {"unchecked disabled hovered", false, false, true, palette::divider, false, false,
       palette::textSecondary, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas.clearCalls();
    regions.clear();
    interaction = {};
    if (c.hovered) interaction.hoverId = kCommand;
    drawCheckBox(canvas, interaction, regions, rect, L"Keep", kCommand, c.checked, c.enabled);
    const auto fills = callsOf(Kind::FillRoundedRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].rect, box);
    EXPECT_EQ(fills[0].radius, 5);
    EXPECT_EQ(fills[0].color, c.boxFill);
    EXPECT_EQ(fills.size(), c.overlay ? 2u : 1u);
    // The outline only shows on an unchecked, enabled box; a checked one is filled instead, and a
    // disabled one gets the divider fill.
    EXPECT_EQ(callsOf(Kind::DrawRoundedRect).size(), c.checked || !c.enabled ? 0u : 1u);
    const auto lines = callsOf(Kind::Line);
    ASSERT_EQ(lines.size(), c.tick ? 2u : 0u);
    if (c.tick) {
      // The tick is two strokes meeting at (18.5, 28.8), from (15, 25) up to (25, 20.8).
      EXPECT_EQ(lines[0].from, (Point{15, 25}));
      EXPECT_EQ(lines[0].to, (Point{18.5f, 28.8f}));
      EXPECT_EQ(lines[1].to, (Point{25, 20.8f}));
    }
    const DrawCall* label = firstOf(Kind::Text);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, c.label);
    EXPECT_EQ(label->rect.left, 40);
    // Disabled check boxes add no region, like disabled buttons; enabled ones cover the whole row,
    // label included, with argument -1.
    ASSERT_EQ(regions.size(), c.regionCount);
    if (c.regionCount) {
      EXPECT_EQ(regions[0].rect(), rect);
      EXPECT_EQ(regions[0].argument, -1);
      EXPECT_TRUE(regions[0].focusable);
    }
  }
  canvas.clearCalls();
  interaction = {Command{}, -1, Command{}, kCommand, -1, true};
  drawCheckBox(canvas, interaction, regions, rect, L"Keep", kCommand, false, true);
  // The ring goes around the 20-DIP box, not around the row with its label.
  EXPECT_TRUE(drewFocusRing(box, 7));
}

// fitText keeps the start and end of a path and puts three ASCII dots in the middle. A text that
// already fits is returned as is, and a width of exactly 5 units still holds the 5-unit "short".
// At 4 units "ninechars" falls back to the dots plus its last 24 units, which is the whole word,
// so the result is wider than asked.
TEST_F(Widgets, FitTextElidesInTheMiddle) {
  // Body: 7.5 DIPs per unit.
  EXPECT_EQ(fitText(canvas, L"", TextStyle::Body, 0), L"");
  EXPECT_EQ(fitText(canvas, L"short", TextStyle::Body, 5 * kBodyAdvance), L"short");
  EXPECT_EQ(fitText(canvas, L"ninechars", TextStyle::Body, 30), L"...ninechars");

  std::wstring path = L"C:\\";
  for (int i = 0; path.size() < 200; ++i) path += L"folder" + std::to_wstring(i) + L"\\";
  path.resize(200);
  const std::wstring fitted = fitText(canvas, path, TextStyle::Body, 40 * kBodyAdvance);
  // 40 units in all: 3 dots plus 37 units of head and tail, split so that they differ by at most
  // one.
  ASSERT_EQ(fitted.size(), 40u);  // the longest combination that fits
  const size_t dots = fitted.find(L"...");
  ASSERT_NE(dots, std::wstring::npos);
  EXPECT_EQ(fitted.substr(0, dots), path.substr(0, dots));
  const std::wstring tail = fitted.substr(dots + 3);
  EXPECT_EQ(path.substr(200 - tail.size()), tail);
  EXPECT_LE(std::max(dots, tail.size()) - std::min(dots, tail.size()), 1u);

  // Too narrow for any head and tail of more than four units: the last 24 units.
  EXPECT_EQ(fitText(canvas, path, TextStyle::Body, 10 * kBodyAdvance), L"..." + path.substr(176));
}

// A sentence keeps its start and ends with an ellipsis; it is never cut inside a surrogate pair.
TEST_F(Widgets, FitSentenceKeepsTheStart) {
  // At 10 units, "No longer" (9) and the one-unit U+2026 make exactly 10. At 0.5 units nothing
  // fits, and only the ellipsis is returned even though it overflows.
  const std::wstring sentence = L"No longer at this place: moved or deleted";  // 41 units
  const std::wstring pair = L"ab\xD83D\xDE00" L"cd";  // UTF-16 units, a surrogate pair at units 2 and 3
  struct {
    std::wstring text;
    float units;
    std::wstring expected;
  } cases[] = {
      {L"", 0, L""},
      {sentence, 41, sentence},
      {sentence, 10, L"No longer\u2026"},
      {sentence, 0.5f, L"\u2026"},
      {pair, 4, L"ab\u2026"},  // "ab" and the pair's first unit would be three
      {pair, 5, L"ab\xD83D\xDE00\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitSentence(canvas, c.text, TextStyle::Body, c.units * kBodyAdvance), c.expected) << c.units;
  }
}

// Every measurement is a text layout, costly in a paint: a long path takes a few, not one per unit.
TEST_F(Widgets, FitTextMeasuresALongPathAFewTimes) {
  // Counts every measurement on top of the recording canvas's normal result.
  class CountingCanvas : public RecordingCanvas {
   public:
    Size measureText(std::wstring_view text, TextStyle style, float maxWidth) override {
      ++measured;
      return RecordingCanvas::measureText(text, style, maxWidth);
    }
    int measured = 0;
  } counting;
  const std::wstring path = L"C:\\" + std::wstring(2000, L'x');
  const std::wstring fitted = fitText(counting, path, TextStyle::Body, 300 * kBodyAdvance);
  EXPECT_EQ(fitted.size(), 300u);
  // The 2003-unit path is cut to 300 units with at most 14 measurements, where trying each length
  // one by one would take hundreds.
  EXPECT_LE(counting.measured, 14);
}

TEST_F(Widgets, ListRowSegmentsKeepAGap) {
  const Rect left{0, 0, 100, 36};
  const Rect right{100, 0, 200, 36};
  drawListRow(canvas, interaction, regions, left, L"Zip", kRowCommand, true, true, false, 0);
  drawListRow(canvas, interaction, regions, right, L"Tar", kRowCommand, false, false, true, 1);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].rect(), (Rect{0, 0, 96, 36}));
  EXPECT_EQ(regions[1].rect(), (Rect{104, 0, 200, 36}));
  EXPECT_EQ(regions[1].left - regions[0].right, 8);
  EXPECT_EQ(regions[1].argument, 1);
  const auto fills = callsOf(Kind::FillRoundedRect);
  EXPECT_EQ(fills[0].color, palette::brandRed);
  EXPECT_EQ(fills[1].color, palette::white);
  const auto texts = callsOf(Kind::Text);
  EXPECT_EQ(texts[0].color, palette::white);
  EXPECT_EQ(texts[1].color, palette::textPrimary);
  EXPECT_EQ(texts[1].align, TextAlign::Centre);

  canvas.clearCalls();
  // Segment 1 is both hovered and focused: the overlay is its last fill, and the ring goes around
  // the trimmed 104..200, not the full rect.
  interaction = {kRowCommand, 1, Command{}, kRowCommand, 1, true};
  drawListRow(canvas, interaction, regions, right, L"Tar", kRowCommand, false, false, true, 1);
  EXPECT_EQ(callsOf(Kind::FillRoundedRect).back().color, palette::hoverOverlay);
  EXPECT_TRUE(drewFocusRing({104, 0, 200, 36}, 10));
  // The ring follows the focused segment, not the hovered one.
  canvas.clearCalls();
  interaction = {kRowCommand, 1, Command{}, kRowCommand, 0, true};
  drawListRow(canvas, interaction, regions, right, L"Tar", kRowCommand, false, false, true, 1);
  EXPECT_FALSE(drewFocusRing({104, 0, 200, 36}, 10));
  canvas.clearCalls();
  drawListRow(canvas, interaction, regions, left, L"Zip", kRowCommand, false, true, false, 0);
  // Hover names segment 1, so segment 0 gets only its base fill. Focus names 0, so it still gets
  // the ring.
  EXPECT_EQ(callsOf(Kind::FillRoundedRect).size(), 1u);  // not hovered
  EXPECT_TRUE(drewFocusRing({0, 0, 96, 36}, 10));        // but focused
}

TEST_F(Widgets, SliderKnobTrackAndRegion) {
  // The track is inset 11, the knob's radius, at both ends, so the knob centre runs from 11 to 211
  // at 11 + 200 * value, with value clamped to 0..1. For example, 0.5 gives 111, -3 gives 11, 7
  // gives 211 and 0.004 gives 11.8. The filled part from 11 to the knob is left out at -3 and at
  // 0.004, where it would be 0 and 0.8 long.
  const Rect rect{0, 0, 222, 30};  // track 11..211, centre y 15
  struct Case {
    double value;
    float knobX;
    bool filled;
  } cases[] = {{0.5, 111, true}, {-3, 11, false}, {7, 211, true}, {0.004, 11.8f, false}};
  for (const Case& c : cases) {
    canvas.clearCalls();
    regions.clear();
    drawSlider(canvas, interaction, regions, rect, c.value, kCommand, L"Level", true);
    const auto fills = callsOf(Kind::FillRoundedRect);
    EXPECT_EQ(fills[0].rect, (Rect{11, 12, 211, 18}));
    EXPECT_EQ(fills[0].color, palette::track);
    size_t knob = 1;
    if (c.filled) {
      EXPECT_EQ(fills[1].color, palette::brandRed);
      EXPECT_FLOAT_EQ(fills[1].rect.right, c.knobX);
      knob = 2;
    }
    // After the track and any filled part come the knob and then its 10-wide dot.
    ASSERT_EQ(fills.size(), knob + 2);
    EXPECT_FLOAT_EQ(fills[knob].rect.left, c.knobX - 11);
    EXPECT_EQ(fills[knob].radius, 11);
    EXPECT_FLOAT_EQ(fills[knob + 1].rect.width(), 10);  // the dot
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect(), rect);
  }

  canvas.clearCalls();
  // Hover set here stays on for the drawings that follow, until the interaction is replaced.
  interaction.hoverId = kCommand;
  drawSlider(canvas, interaction, regions, rect, 0.5, kCommand, L"Level", true);
  EXPECT_EQ(firstOf(Kind::DrawRoundedRect)->color, palette::brandRed);
  EXPECT_FLOAT_EQ(firstOf(Kind::DrawRoundedRect)->strokeWidth, 2.2f);

  canvas.clearCalls();
  regions.clear();
  // Disabled: no region and no dot, but the filled part and the knob outline switch to their
  // disabled colours, and focus still draws the ring.
  interaction = {kCommand, -1, kCommand, kCommand, -1, true};
  drawSlider(canvas, interaction, regions, rect, 0.5, kCommand, L"Level", false);
  EXPECT_TRUE(regions.empty());
  EXPECT_EQ(callsOf(Kind::FillRoundedRect).size(), 3u);  // track, filled part, knob: no dot
  EXPECT_EQ(callsOf(Kind::FillRoundedRect)[1].color, palette::trackFillDisabled);
  EXPECT_EQ(firstOf(Kind::DrawRoundedRect)->color, palette::knobDisabled);
  EXPECT_TRUE(drewFocusRing(rect, 13));  // still shown on a disabled slider with focus
}

// The inverse of the knob position: (x - 11) / 200, clamped to 0..1. For example, 161 gives 150 /
// 200 = 0.75 and 400 gives 1.
TEST(SliderValueAt, FollowsTheKnob) {
  const HitRegion region{0, 0, 222, 30, kCommand, -1, true};
  struct {
    float x;
    double value;
  } cases[] = {{-50, 0}, {11, 0}, {111, 0.5}, {161, 0.75}, {211, 1}, {400, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(sliderValueAt(region, c.x), c.value) << c.x;
  // At width 22 the track is 11..11 and zero long, and at 21 it would be negative; both give 0.
  EXPECT_EQ(sliderValueAt({0, 0, 21, 30, kCommand, -1, true}, 10), 0);
  EXPECT_EQ(sliderValueAt({0, 0, 22, 30, kCommand, -1, true}, 20), 0);
}

TEST_F(Widgets, TextFieldMaskCaretAndSelection) {
  // The text starts 14 in, at 34; the caret runs 8 in from the top and bottom (108..132), and the
  // clip is 2 in from each side (22..318).
  const Rect rect{20, 100, 320, 140};  // text area from 34
  TextField field;
  field.insert(L"abc", 1024);
  field.masked = true;
  field.caret = field.anchor = 2;
  interaction.focusId = kCommand;
  drawTextField(canvas, interaction, regions, rect, field, kCommand, L"Password");
  const DrawCall* text = firstOf(Kind::Text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, L"\x2022\x2022\x2022");
  const DrawCall* caret = firstOf(Kind::Line);
  ASSERT_NE(caret, nullptr);
  // Caret index 2 is two units into the bullets: 34 + 2 * 7.5 = 49.
  EXPECT_FLOAT_EQ(caret->from.x, 34 + 2 * kBodyAdvance);
  EXPECT_EQ(caret->from.y, 108);
  EXPECT_EQ(caret->to.y, 132);
  EXPECT_EQ(caret->color, palette::brandRed);
  EXPECT_EQ(firstOf(Kind::DrawRoundedRect)->color, palette::brandRed);
  EXPECT_FLOAT_EQ(firstOf(Kind::DrawRoundedRect)->strokeWidth, 1.8f);
  EXPECT_EQ(firstOf(Kind::PushClip)->rect, (Rect{22, 100, 318, 140}));
  EXPECT_NE(firstOf(Kind::PopClip), nullptr);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].rect(), rect);

  canvas.clearCalls();
  field.masked = false;
  // With the anchor at 0 and the caret at 2, the selection tint spans 34..49, 1 DIP taller than
  // the caret at each end.
  field.anchor = 0;
  drawTextField(canvas, interaction, regions, rect, field, kCommand, L"Password");
  const auto fills = callsOf(Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].color, palette::brandTint);
  EXPECT_EQ(fills[1].rect, (Rect{34, 107, 34 + 2 * kBodyAdvance, 133}));
  EXPECT_EQ(firstOf(Kind::Text)->text, L"abc");

  // Without focus: no selection, no caret, hover tint.
  canvas.clearCalls();
  // Hovered without focus: the last fill is the hover tint, no caret is drawn, and the border goes
  // back to divider.
  interaction = {kCommand, -1, Command{}, Command{}, false};
  drawTextField(canvas, interaction, regions, rect, field, kCommand, L"Password");
  EXPECT_EQ(callsOf(Kind::FillRoundedRect).back().color, palette::hoverOverlay);
  EXPECT_EQ(firstOf(Kind::Line), nullptr);
  EXPECT_EQ(firstOf(Kind::DrawRoundedRect)->color, palette::divider);
}

TEST_F(Widgets, LongFieldTextStaysOnOneLine) {
  const Rect rect{0, 0, 100, 40};
  TextField field;
  // Its 40 units are 300 DIPs, against a 72-DIP text area (100 - 28).
  field.insert(std::wstring(40, L'x'), 1024);  // 300 DIPs in a 72-DIP area
  drawTextField(canvas, interaction, regions, rect, field, kCommand, L"");
  const DrawCall* text = firstOf(Kind::Text);
  ASSERT_NE(text, nullptr);
  // The layout box is at least as wide as the text, so it stays on one line and is only clipped;
  // the top shows it is still centred vertically.
  EXPECT_GE(text->rect.width(), 300);
  EXPECT_FLOAT_EQ(text->rect.top, (40 - 18.75f) / 2);
}

TEST_F(Widgets, EmptyFocusedFieldShowsPlaceholderAndCaretAtTheLeft) {
  const Rect rect{20, 100, 320, 140};
  TextField field;
  interaction.focusId = kCommand;
  drawTextField(canvas, interaction, regions, rect, field, kCommand, L"Search");
  const DrawCall* text = firstOf(Kind::Text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, L"Search");
  EXPECT_EQ(text->color, palette::textSecondary);
  // Only the placeholder shows, and it is not clipped; the caret sits where the text would start.
  EXPECT_EQ(firstOf(Kind::PushClip), nullptr);
  EXPECT_EQ(firstOf(Kind::Line)->from.x, 34);
}

// A field and a path box hold one line: a placeholder longer than their text area keeps its start
// and ends with an ellipsis instead of wrapping onto lines the box has no room for.
TEST_F(Widgets, PlaceholdersKeepOneLine) {
  // 44 units of 7.5 DIPs each, 330 DIPs in all.
  const std::wstring placeholder = L"Search your archives and what is inside them";  // 330 DIPs
  struct {
    const char* name;
    float width;  // of the text area
    std::wstring shown;
  } cases[] = {
      {"room for it all", 340, placeholder},
      {"room for 20 units", 150, L"Search your archive\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool field : {true, false}) {
      canvas.clearCalls();
      // Both boxes take 28 from the width for their text area, so the rect is built as the area
      // plus 28.
      const Rect rect{0, 0, c.width + 28, 42};
      if (field) {
        drawTextField(canvas, interaction, regions, rect, TextField{}, kCommand, placeholder);
      } else {
        drawPathBox(canvas, rect, L"", placeholder);
      }
      const DrawCall* text = firstOf(Kind::Text);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text, c.shown);
      EXPECT_LE(canvas.measureText(text->text, TextStyle::Body, 100000).width, c.width);
    }
  }
}

TEST_F(Widgets, WrapsWithinAllowsOnlyAHangingSpace) {
  // Body text advances 7.5 per unit; the recording canvas wraps anywhere, so a text only
  // overflows its width through the space a line may leave hanging, which counts as within.
  EXPECT_TRUE(wrapsWithin(canvas, L"abcd", TextStyle::Body, 30));
  // "abcdefgh" is 60 DIPs against 30, but the recording canvas breaks it into lines, so it still
  // fits.
  EXPECT_TRUE(wrapsWithin(canvas, L"abcdefgh", TextStyle::Body, 30));

  // A canvas that cannot break a run: measured wider than the width it was given.
  class UnbreakableRuns : public RecordingCanvas {
   public:
    Size measureText(std::wstring_view text, TextStyle style, float) override {
      return RecordingCanvas::measureText(text, style, 100000);
    }
  } unbreakable;
  // Ignoring the width given makes each run measure its full length: "abcd" is exactly 30, and
  // "abcd " reaches 37.5 only through its trailing space. "abcdef" at 45 overflows.
  EXPECT_TRUE(wrapsWithin(unbreakable, L"abcd", TextStyle::Body, 30));
  EXPECT_TRUE(wrapsWithin(unbreakable, L"abcd ", TextStyle::Body, 30));
  EXPECT_FALSE(wrapsWithin(unbreakable, L"abcdef", TextStyle::Body, 30));
}

TEST_F(Widgets, TickBoxAddsNoRegion) {
  const Rect row{0, 0, 300, 30};  // box 0..18 x 6..24
  // Hover names kCommand at index 4, so the first tick box, with argument 4, draws the overlay,
  // and the second, with argument 5, does not.
  interaction = {kCommand, 4, Command{}, Command{}, false};
  drawTickBox(canvas, interaction, row, kCommand, 4, TickMark::Clear);
  auto fills = callsOf(Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, (Rect{0, 6, 18, 24}));
  EXPECT_EQ(fills[0].radius, 4);
  EXPECT_EQ(fills[1].color, palette::hoverOverlay);

  canvas.clearCalls();
  drawTickBox(canvas, interaction, row, kCommand, 5, TickMark::Ticked);
  fills = callsOf(Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].color, palette::brandRed);
  EXPECT_EQ(callsOf(Kind::Line).size(), 2u);
  // Neither tick box call adds a region, so a row's own region is the one that gets the clicks.
  EXPECT_TRUE(regions.empty());
}

TEST_F(Widgets, CardAndPathBox) {
  drawCard(canvas, {0, 0, 400, 200}, L"Options");
  // The title is inset 22 from each side and spans 16..50 from the top; the card is rounded by 12.
  EXPECT_EQ(firstOf(Kind::Text)->rect, (Rect{22, 16, 378, 50}));
  EXPECT_EQ(firstOf(Kind::Text)->style, TextStyle::SectionTitle);
  EXPECT_EQ(firstOf(Kind::FillRoundedRect)->radius, 12);

  canvas.clearCalls();
  // An empty path shows the placeholder in textSecondary on the field fill.
  drawPathBox(canvas, {0, 0, 100, 40}, L"", L"No folder");
  EXPECT_EQ(firstOf(Kind::FillRoundedRect)->color, palette::fieldFill);
  EXPECT_EQ(firstOf(Kind::Text)->text, L"No folder");
  EXPECT_EQ(firstOf(Kind::Text)->color, palette::textSecondary);

  canvas.clearCalls();
  const std::wstring path = L"C:\\Users\\someone\\Documents\\Archives\\holiday.zeb";
  drawPathBox(canvas, {0, 0, 100 + 28, 40}, path, L"No folder");
  const DrawCall* shown = firstOf(Kind::Text);
  // Its text area is 100 wide, and 100 / 7.5 = 13.3, so 13 units, elided in the middle as fitText
  // does.
  EXPECT_EQ(shown->text.size(), 13u);  // 100 DIPs hold 13 units
  EXPECT_NE(shown->text.find(L"..."), std::wstring::npos);
  EXPECT_EQ(shown->rect.left, 14);
}

}  // namespace
}  // namespace tolzeb::ui
