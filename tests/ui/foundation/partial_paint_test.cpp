// Painting only where a frame changed: which area a change makes dirty, which calls are drawn again
// in it, and when the frame is drawn whole instead.
#include "ui/foundation/partial_paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tolzeb::ui {
namespace {

constexpr Color kBackground = rgb(240, 240, 240);
constexpr Color kCard = rgb(255, 255, 255);
constexpr Color kInk = rgb(20, 20, 20);
const FrameScene kScene{{400, 300}, 96, L"en-US", 0};

// A window of two cards: a label on the left one, a figure on the right one under the card's clip,
// and a divider under both. Each case changes one thing of it.
struct Look {
  std::wstring label = L"Files";
  std::wstring figure = L"12 %";
  Rect figureClip{220, 20, 380, 120};
  bool dividerInsideTheClip = false;
  bool secondDivider = false;
};

std::vector<DrawCall> frameOf(const Look& look) {
  RecordingCanvas canvas;
  canvas.fillRect({0, 0, 400, 300}, kBackground);
  canvas.fillRoundedRect({20, 20, 180, 120}, 8, kCard);
  canvas.drawText(look.label, TextStyle::Body, {30, 30, 170, 50}, kInk, TextAlign::Leading);
  canvas.fillRoundedRect({220, 20, 380, 120}, 8, kCard);
  canvas.pushClip(look.figureClip);
  canvas.drawText(look.figure, TextStyle::BodyStrong, {300, 60, 370, 84}, kInk, TextAlign::Trailing);
  if (look.dividerInsideTheClip) canvas.drawLine({0, 200}, {400, 200}, kInk, 1);
  canvas.popClip();
  if (!look.dividerInsideTheClip) canvas.drawLine({0, 200}, {400, 200}, kInk, 1);
  if (look.secondDivider) canvas.drawLine({0, 250}, {400, 250}, kInk, 1);
  return canvas.takeCalls();
}

// Measures as the recording canvas does, or, when `unbroken`, every text as one word that cannot
// be broken: on one line however wide, as DirectWrite lays out a long name or number, past its box.
class MeasuringCanvas : public RecordingCanvas {
 public:
  bool unbroken = false;
  Size measureText(std::wstring_view text, TextStyle style, float maxWidth) override {
    if (!unbroken) return RecordingCanvas::measureText(text, style, maxWidth);
    const float size = textStyleSpec(style).size;
    return {float(text.size()) * size * kAdvancePerSize, size * kLineHeightPerSize};
  }
};

std::vector<std::wstring> textsOf(const std::vector<DrawCall>& calls) {
  std::vector<std::wstring> texts;
  for (const DrawCall& call : calls)
    if (call.kind == DrawCall::Kind::Text) texts.push_back(call.text);
  return texts;
}

bool contains(Rect outer, Rect inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

TEST(PartialPainter, AChangeIsDrawnWithinItsReachAndOnlyWhatReachesIntoIt) {
  struct Case {
    const char* what;
    Look after;
    bool unbroken;  // texts are measured as one word
    // The area drawn is empty, or lies within `within` and covers `covers`; these texts are drawn
    // again, in order.
    bool nothing;
    Rect within;
    Rect covers;
    std::vector<std::wstring> texts;
  };
  auto figure = [](std::wstring text) {
    Look look;
    look.figure = std::move(text);
    return look;
  };
  auto label = [](std::wstring text) {
    Look look;
    look.label = std::move(text);
    return look;
  };
  Look movedClip;
  movedClip.figureClip = {200, 10, 390, 130};
  const Case cases[] = {
      {"the same frame again draws nothing", Look{}, false, true, {}, {}, {}},
      {"a new figure is drawn on its card alone",
       figure(L"9 %"),
       false,
       false,
       {220, 20, 380, 120},
       {340, 60, 370, 84},
       {L"9 %"}},
      // 12 units of 7.5 DIPs: 90 wide, ending at 370, so beginning at 280, left of its box.
      {"a figure wider than its box is drawn where it spills",
       figure(L"1234567890 %"),
       true,
       false,
       {220, 20, 380, 120},
       {280, 60, 370, 84},
       {L"1234567890 %"}},
      // Past its card's left edge the clip holds it: nothing of it shows there.
      {"what spills past a clip is not drawn there",
       figure(L"123456789012345678901234 %"),
       true,
       false,
       {220, 20, 380, 120},
       {225, 60, 370, 84},
       {L"123456789012345678901234 %"}},
      // 40 units wrap into three lines of 18.75 DIPs under the box's top at 30.
      {"a label wrapping below its box is drawn down to its last line",
       label(std::wstring(40, L'w')),
       false,
       false,
       {0, 0, 200, 140},
       {30, 30, 170, 86},
       {std::wstring(40, L'w')}},
      {"a moved clip draws both of its rectangles",
       movedClip,
       false,
       false,
       {200, 10, 390, 130},
       {200, 10, 390, 130},
       {L"12 %"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PartialPainter painter;
    MeasuringCanvas target;
    target.unbroken = c.unbroken;
    painter.paint(frameOf(Look{}), kScene, target);
    target.clearCalls();
    const Rect area = painter.paint(frameOf(c.after), kScene, target);
    if (c.nothing) {
      EXPECT_FALSE(area.left < area.right) << "an area was drawn";
      EXPECT_TRUE(target.calls().empty());
      continue;
    }
    EXPECT_TRUE(contains(c.within, area)) << area.left << "," << area.top << " " << area.right << "," << area.bottom;
    EXPECT_TRUE(contains(area, c.covers)) << area.left << "," << area.top << " " << area.right << "," << area.bottom;
    EXPECT_EQ(textsOf(target.calls()), c.texts);
    // Clipped to the area, with the window's background first under whatever it holds.
    if (target.calls().size() < 3) {
      ADD_FAILURE() << "only " << target.calls().size() << " calls drawn";
      continue;
    }
    EXPECT_EQ(target.calls().front().kind, DrawCall::Kind::PushClip);
    EXPECT_EQ(target.calls().front().rect, area);
    EXPECT_EQ(target.calls()[1].color, kBackground);
    EXPECT_EQ(target.calls().back().kind, DrawCall::Kind::PopClip);
  }
}

TEST(PartialPainter, AFrameIsDrawnWholeWhenTheTargetsPixelsCannotBeKept) {
  struct Case {
    const char* what;
    std::function<void(PartialPainter&, Look&, FrameScene&)> change;
  };
  const Case cases[] = {
      {"the window system lost pixels", [](PartialPainter& painter, Look&, FrameScene&) { painter.forget(); }},
      {"another size", [](PartialPainter&, Look&, FrameScene& scene) { scene.client.width = 420; }},
      {"another resolution", [](PartialPainter&, Look&, FrameScene& scene) { scene.dpi = 144; }},
      {"another language", [](PartialPainter&, Look&, FrameScene& scene) { scene.language = L"ja-JP"; }},
      {"another page", [](PartialPainter&, Look&, FrameScene& scene) { scene.page = 3; }},
      {"a call more", [](PartialPainter&, Look& look, FrameScene&) { look.secondDivider = true; }},
      {"a clip ending elsewhere", [](PartialPainter&, Look& look, FrameScene&) { look.dividerInsideTheClip = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PartialPainter painter;
    RecordingCanvas target;
    EXPECT_EQ(painter.paint(frameOf(Look{}), kScene, target), (Rect{0, 0, 400, 300})) << "the first frame";
    Look look;
    FrameScene scene = kScene;
    c.change(painter, look, scene);
    target.clearCalls();
    const std::vector<DrawCall> frame = frameOf(look);
    EXPECT_EQ(painter.paint(frame, scene, target), (Rect{0, 0, scene.client.width, scene.client.height}));
    EXPECT_EQ(target.calls().size(), frame.size());
    for (size_t i = 0; i < std::min(frame.size(), target.calls().size()); ++i)
      EXPECT_TRUE(drawsTheSame(target.calls()[i], frame[i])) << i;
  }
}

TEST(PartialPainter, TheAreaCoversWholePixels) {
  // At 144 dpi a pixel is 2/3 DIP: a clip on a fraction of one would blend its edge pixels twice.
  for (const float dpi : {96.0f, 120.0f, 144.0f, 168.0f}) {
    SCOPED_TRACE(dpi);
    FrameScene scene = kScene;
    scene.dpi = dpi;
    PartialPainter painter;
    RecordingCanvas target;
    painter.paint(frameOf(Look{}), scene, target);
    Look look;
    look.figure = L"7 %";
    const Rect area = painter.paint(frameOf(look), scene, target);
    const float pixelsPerDip = dpi / 96;
    for (const float edge : {area.left, area.top, area.right, area.bottom}) {
      EXPECT_NEAR(edge * pixelsPerDip, std::round(edge * pixelsPerDip), 1e-3) << edge;
    }
  }
}

}  // namespace
}  // namespace tolzeb::ui
