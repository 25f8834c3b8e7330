// Every screen of the window as a reader meets it, for the label-fit tests: each page in the states
// that show the most text (empty, filled in, with results, with a failure), the toolbar, the task
// panel in each of its looks and the about window, painted at a given client size.
#pragma once

#include <string>
#include <vector>

#include "ui/app/window/app_window.h"
#include "ui/app/window/page_state.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/history.h"
#include "ui/foundation/icon_set.h"

namespace tolzeb::ui::testing {

// The client sizes the window is seen at: its smallest (the narrowest client a window of the
// minimum size has on Windows, a little narrower than under Wine) and its first.
inline constexpr Size kSmallestClient{924, 592};
inline constexpr Size kFirstClient{1172, 800};

// A window that is never shown: its pages paint the screens.
struct Scene {
  AppWindow window;
  PageState& state = window.state();
  History history;
};

struct Screen {
  const char* name;
  void (*setup)(Scene&);
  // Paints the screen for a client area of `client`; pages are painted whole, as if the window
  // were tall enough to show them without scrolling.
  void (*paint)(Canvas&, const IconSet&, Scene&, Size client, HitRegions&);
};

const std::vector<Screen>& everyScreen();

}  // namespace tolzeb::ui::testing
