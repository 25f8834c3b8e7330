// Pointer input, the wheel and the scrolling of the page area. A click is a press and a release
// over regions of one command id; the scroll bar and the pages' drag controls are dragged instead
// from the press to the release.
#include <algorithm>

#include "ui/app/window/app_window.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

constexpr int kWheelNotch = 120;
constexpr unsigned kFallbackWheelLines = 3;
constexpr unsigned kMaxWheelLines = 20;
constexpr float kScrollPerWheelLine = 24;
constexpr float kPageScrollOverlap = 48;
constexpr float kMinimumPageScroll = 80;
// A thumb that can travel less than this cannot scroll anything.
constexpr float kMinimumThumbTravel = 0.5f;

}  // namespace

const HitRegion* AppWindow::hitRegionAt(float x, float y) const { return hitTest(hitRegions, x, y); }

const HitRegion* AppWindow::findRegion(Command id) const {
  for (const HitRegion& region : hitRegions) {
    if (region.command == id) return &region;
  }
  return nullptr;
}

void AppWindow::setPaintResultForTesting(HitRegions regions, const FrameLayout& layout, Size client) {
  hitRegions = std::move(regions);
  frameLayout = layout;
  pageState.client = client;
}

void AppWindow::onMouseMove(float x, float y) {
  if (!trackingMouse) {
    if (host_) host_->trackMouseLeave();
    trackingMouse = true;
  }

  const Command pressed = pageState.pressedId;
  PageView* pressedPage = pageOf(pressed);
  const bool dragging =
      (pressedPage && pressedPage->dragging(pressed)) || (pressed == Command::ScrollBar && draggingScrollBar);
  if (dragging) return dragTo(pressed, x, y);

  const HitRegion* region = hitRegionAt(x, y);
  const Command id = region ? region->command : Command::None;
  const int32_t argument = region ? region->argument : -1;
  if (id == pageState.hoverId && argument == pageState.hoverIndex) return;
  pageState.hoverId = id;
  pageState.hoverIndex = argument;
  requestRepaint();
}

void AppWindow::dragTo(Command id, float x, float y) {
  // The control may have gone since the press (a page change, a pane hidden): then nothing moves.
  const HitRegion* region = findRegion(id);
  if (!region) return;
  if (PageView* page = pageOf(id)) return page->drag(*region, x, y);
  if (id == Command::ScrollBar) scrollToThumb(y - scrollGrabOffset);
}

void AppWindow::onMouseDown(float x, float y) {
  const HitRegion* hit = hitRegionAt(x, y);
  if (!hit) return;
  const HitRegion region = *hit;
  if (host_) host_->captureMouse();
  pageState.pressedId = region.command;
  // The focus moves first, so that the part-size field, losing it, shows what the slider sets.
  focus(region.command, region.argument, false);
  if (PageView* page = pageOf(region.command)) page->press(region, x, y);

  if (region.command == Command::ScrollBar) {
    draggingScrollBar = true;
    const FrameLayout& bar = frameLayout;
    if (y >= bar.thumbTop && y < bar.thumbTop + bar.thumbLength) {
      scrollGrabOffset = y - bar.thumbTop;
    } else {
      // A press on the track centres the thumb under the pointer.
      scrollGrabOffset = bar.thumbLength / 2;
      scrollToThumb(y - scrollGrabOffset);
    }
  }
  requestRepaint();
}

void AppWindow::onMouseUp(float x, float y) {
  if (host_) host_->releaseMouse();
  const Command pressed = pageState.pressedId;
  pageState.pressedId = Command::None;
  // Every page drops its drags; a release that ends one (or the scroll bar's) is no click.
  bool dragEnded = pressed == Command::ScrollBar;
  pages_.forEach([&](PageView& page) { dragEnded = page.release(pressed) || dragEnded; });
  draggingScrollBar = false;
  if (pressed == Command::None) return;
  if (dragEnded) return requestRepaint();

  const HitRegion* released = hitRegionAt(x, y);
  requestRepaint();
  if (!released || released->command != pressed) return;
  // The argument is the one under the release: a press on one row of a list and a release on
  // another of the same list picks the second.
  const int32_t argument = released->argument;
  onCommand(pressed, argument);
}

void AppWindow::onMouseLeave() {
  trackingMouse = false;
  if (pageState.hoverId == Command::None) return;
  pageState.hoverId = Command::None;
  pageState.hoverIndex = -1;
  requestRepaint();
}

void AppWindow::setScrollOffset(float offset) {
  scrollOffset_ = offset;
  pageState.scrollOffset = offset;
}

float AppWindow::maxScroll() const { return maxScrollOffset(frameLayout.contentHeight, frameLayout.viewportHeight); }

void AppWindow::onWheel(int delta) {
  if (PageView* overlaid = pages_.withOverlay()) return overlaid->overlayWheel(delta);
  if (delta == 0) return;
  unsigned lines = host_ ? host_->wheelScrollLines() : kFallbackWheelLines;
  // 0, the "one screen per notch" setting and anything above 20 scroll three lines.
  if (lines < 1 || lines > kMaxWheelLines) lines = kFallbackWheelLines;
  const float target = scrollOffset_ - float(lines) * kScrollPerWheelLine * (float(delta) / kWheelNotch);
  const float offset = std::clamp(target, 0.0f, maxScroll());
  if (offset == scrollOffset_) return;
  setScrollOffset(offset);
  requestRepaint();
}

void AppWindow::scrollByPage(int direction) {
  const float step = std::max(frameLayout.viewportHeight - kPageScrollOverlap, kMinimumPageScroll);
  const float offset = std::clamp(scrollOffset_ + float(direction) * step, 0.0f, maxScroll());
  if (offset == scrollOffset_) return;
  setScrollOffset(offset);
  requestRepaint();
}

void AppWindow::scrollToThumb(float top) {
  const FrameLayout& bar = frameLayout;
  const float travel = bar.trackHeight - bar.thumbLength;
  const float largest = maxScroll();
  float offset = 0;
  if (bar.scrollBarShown && travel > kMinimumThumbTravel && largest > 0) {
    offset = largest * std::clamp((top - bar.trackTop) / travel, 0.0f, 1.0f);
  }
  if (offset == scrollOffset_) return;
  setScrollOffset(offset);
  requestRepaint();
}

void AppWindow::onResize() {
  const float largest = maxScroll();
  if (scrollOffset_ > largest) setScrollOffset(largest);
  requestRepaint();
}

}  // namespace tolzeb::ui
