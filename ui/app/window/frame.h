// The frame composer: draws the whole main window on every paint and rebuilds the hit-region list
// while it draws: the title bar with the window buttons, the navigation rail, the toolbar with the
// search field, the current page under a clip with its scroll bar, and the overlays on top. All
// coordinates are DIPs of the client area.
#pragma once

#include <cstdint>

#include "ui/app/shared/frame_geometry.h"
#include "ui/app/window/page_state.h"
#include "ui/app/window/window_pages.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui {

class IconSet;

// What the last paint decided; hit-testing and scrolling use it until the next paint.
struct FrameLayout {
  float contentHeight = 0;
  float viewportHeight = 0;
  bool scrollBarShown = false;
  float trackTop = 0;
  float trackHeight = 0;
  float thumbTop = 0;
  float thumbLength = 0;
};

// The whole window for a client area of `client` DIPs. Draws nothing and leaves no region when
// either side is 0 or less.
void paintFrame(FrameLayout& layout, Canvas& canvas, const IconSet& icons, const PageState& state, WindowPages& pages,
                HitRegions& regions, Size client);

// The page the state shows, laid out in `page` (the part of the window right of the rail and
// under the toolbar, shifted by the scroll offset); returns its content height.
float paintCurrentPage(Canvas& canvas, const IconSet& icons, const PageState& state, WindowPages& pages, Rect page,
                       HitRegions& regions);

void paintTitleBar(Canvas& canvas, const IconSet& icons, const WindowState& state, float width, HitRegions& regions);
void paintNavigation(Canvas& canvas, const IconSet& icons, const WindowState& state, float height, HitRegions& regions);
void paintToolbar(Canvas& canvas, const IconSet& icons, const WindowState& state, const SearchState& search, Rect band,
                  HitRegions& regions);

// The square of rail entry `index` (0 home .. 6 support).
Rect railEntrySquare(int index);

// The largest scroll offset for content of `contentHeight` in a viewport of `viewportHeight`.
inline float maxScrollOffset(float contentHeight, float viewportHeight) {
  return contentHeight - viewportHeight > 0 ? contentHeight - viewportHeight : 0;
}

// The page's scroll bar for a client area `clientHeight` high. Not shown when the content
// overflows by half a DIP or less, or when the window leaves no room for a track.
struct ScrollBarGeometry {
  bool shown = false;
  float trackTop = 0;
  float trackHeight = 0;
  float thumbTop = 0;
  float thumbLength = 0;
};
ScrollBarGeometry scrollBarGeometry(float contentHeight, float viewportHeight, float clientHeight,
                                    float scrollOffset);


}  // namespace tolzeb::ui
