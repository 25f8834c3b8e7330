// What every painter may read beyond its own page: which page is shown, the pointer and focus,
// the window's scroll offset and dpi, the user settings, the system load and the history.
#pragma once

#include <cstdint>

#include "ui/app/shared/command_ids.h"
#include "ui/foundation/draw_types.h"
#include "ui/foundation/hit_regions.h"
#include "ui/foundation/settings.h"
#include "ui/foundation/system_load.h"

namespace tolzeb::ui {

class History;

enum class Page : uint8_t {
  Home = 0,
  Compress = 1,
  Extract = 2,
  Viewer = 3,
  History = 4,
  Tools = 5,
  Settings = 6,
  Search = 7,
  Tasks = 8,
  Support = 9,
};
inline constexpr int kPageCount = 10;

struct WindowState {
  Page page = Page::Home;
  const History* historyView = nullptr;  // set at every paint
  SystemLoad::Sample load{};

  // Pointer and keyboard focus.
  Command hoverId{};
  int32_t hoverIndex = -1;
  Command pressedId{};
  Command focusId{};
  int32_t focusIndex = -1;  // the argument of the focused region, for lists and runs of one command
  bool showFocus = false;
  bool maximized = false;  // refreshed at every paint
  float scrollOffset = 0;  // the window's scroll offset, for the painters
  float dpi = 96;          // the window's, for drawing in whole device pixels
  Size client{};           // the client area of the last paint, in DIPs

  // The window's copy of the user settings, saved on every change.
  Settings settings;

  // The pointer and focus fields as the widget painters take them.
  Interaction interaction() const { return {hoverId, hoverIndex, pressedId, focusId, focusIndex, showFocus}; }
};

}  // namespace tolzeb::ui
