/*
 * Checks that a DeferredCanvas holds back every kind of drawing call until replay, then hands them
 * to its target in the order they were made, with every recorded field equal to a direct
 * recording. Calls that the target receives in the meantime stay underneath the replayed ones.
 * Text measurement does not wait for a replay: it goes straight to the target.
 */
#include "ui/foundation/deferred_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/foundation/icon_set.h"

namespace tolzeb::ui {
namespace {

// Draws one call of every kind, so that held-back and replayed drawing can be compared.
void drawEveryKind(Canvas& canvas, const IconSet& icons, const std::vector<uint32_t>& pixels) {
  canvas.fillRect({0, 0, 10, 10}, rgb(1, 2, 3));
  canvas.pushClip({1, 1, 9, 9});
  canvas.fillRoundedRect({0, 0, 20, 20}, 8, rgb(4, 5, 6));
  canvas.drawRoundedRect({0, 0, 20, 20}, 12, rgb(7, 8, 9), 1.5f);
  canvas.drawText(L"text", TextStyle::Caption, {2, 3, 40, 30}, rgb(10, 11, 12), TextAlign::Trailing);
  canvas.drawLine({1, 2}, {3, 4}, rgb(13, 14, 15), 2);
  canvas.fillEllipse({5, 6}, 7, rgb(16, 17, 18));
  canvas.drawIcon(icons, Icon::Folder, {0, 0, 24, 24}, rgb(19, 20, 21), 18);
  canvas.drawPixels({0, 0, 2, 2}, 99, pixels.data(), 2, 2, 8);
  canvas.popClip();
  canvas.drawProgramIcon({0, 0, 32, 32});
}

TEST(DeferredCanvas, ReplaysWhatWasHeldBackInOrderAndMeasuresThroughItsTarget) {
  IconSet icons;
  const std::vector<uint32_t> pixels(4, 0xFF00FF00u);
  RecordingCanvas direct;
  drawEveryKind(direct, icons, pixels);

  RecordingCanvas target;
  DeferredCanvas deferred(target);
  drawEveryKind(deferred, icons, pixels);
  EXPECT_TRUE(target.calls().empty()) << "nothing reaches the target before the replay";
  // This call reaches the target before the replay, so it must sit first, and the replayed calls
  // are therefore compared from index 1 onward.
  target.fillRect({0, 0, 1, 1}, rgb(0, 0, 0));  // a background laid first
  deferred.replay();

  // The count includes that one background call, so a dropped or doubled call fails here before
  // the loop can index past either list.
  ASSERT_EQ(target.calls().size(), direct.calls().size() + 1);
  for (size_t i = 0; i < direct.calls().size(); ++i) {
    SCOPED_TRACE(i);
    const DrawCall& want = direct.calls()[i];
    const DrawCall& got = target.calls()[i + 1];
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.rect, want.rect);
    EXPECT_EQ(got.color, want.color);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.align, want.align);
    EXPECT_EQ(got.radius, want.radius);
    EXPECT_EQ(got.strokeWidth, want.strokeWidth);
    EXPECT_EQ(got.from, want.from);
    EXPECT_EQ(got.to, want.to);
    EXPECT_EQ(got.icon, want.icon);
    EXPECT_EQ(got.icons, want.icons);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.pixels, want.pixels);
  }
  // The deferred canvas's own record is emptied by the replay, so a second replay would send
  // nothing.
  EXPECT_TRUE(deferred.calls().empty()) << "a replay is not repeated";

  // Measured as the target measures, not by the recording canvas's own metrics.
  class WideTarget : public RecordingCanvas {
   public:
    // This size differs from anything the recording canvas computes, so reading back 123 by 45
    // proves the deferred canvas asked its target.
    Size measureText(std::wstring_view, TextStyle, float) override { return {123, 45}; }
  } wide;
  DeferredCanvas measured(wide);
  EXPECT_EQ(measured.measureText(L"x", TextStyle::Body, 10).width, 123);
  EXPECT_EQ(measured.measureText(L"x", TextStyle::Body, 10).height, 45);
}

}  // namespace
}  // namespace tolzeb::ui
