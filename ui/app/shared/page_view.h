// One page of the main window as the window sees it: the page owns its state, paints itself and
// handles its own commands, text input, keys and drags. The window routes input to the page that
// owns a command (window/command_routes.h) or to the page shown, and tells every page of the few
// events that concern them all. A page reaches the rest of the program only through the PageHost
// it is given when it is made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/window_state.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

class IconSet;
struct TaskSnapshot;

// Characters a text field holds at most.
inline constexpr uint64_t kTextFieldLimit = 1024;

// Whether a command's argument is a row of `table` (a list the page drew one region per row of).
template <typename Table>
bool isRowOf(const Table& table, int32_t argument) {
  return argument >= 0 && size_t(argument) < table.size();
}

// How the text of a field changed.
enum class TextEdit : uint8_t { Typed, Pasted, Deleted };

class PageView {
 public:
  virtual ~PageView() = default;

  // Lays the page out in `page` (right of the rail and under the toolbar, already shifted by the
  // scroll offset), draws it and records its controls' regions. Returns the content height, which
  // never depends on the scroll offset.
  virtual float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                      HitRegions& regions) = 0;
  // A pane the page keeps beside itself at the window's right edge: its width when the page area
  // right of the rail is `availableWidth` wide, 0 for none. The frame paints it after the page
  // with the splitter left of it.
  virtual float paneWidth(float /*availableWidth*/) const { return 0; }
  virtual void paintPane(Canvas& /*canvas*/, const IconSet& /*icons*/, const WindowState& /*window*/, Rect /*splitter*/,
                         Rect /*pane*/, HitRegions& /*regions*/) {}
  // A modal overlay open over the page area: while one is open it takes every key and the wheel,
  // and the frame keeps only the window buttons' regions under it.
  virtual bool overlayOpen() const { return false; }
  virtual void paintOverlay(Canvas& /*canvas*/, const IconSet& /*icons*/, const WindowState& /*window*/, Rect /*area*/,
                            HitRegions& /*regions*/) {}
  virtual void overlayKey(unsigned /*virtualKey*/) {}
  virtual void overlayWheel(int /*delta*/) {}
  // What the last paint makes possible (a row asked for scrolled into view).
  virtual void afterPaint() {}

  // One of the commands the route table gives this page; `argument` is its region's.
  virtual void onCommand(Command id, int32_t argument) = 0;
  // The text field of a command of this page's, or null when it names none.
  virtual TextField* textField(Command /*id*/) { return nullptr; }
  // What an edit of one of the page's fields changes beyond the field.
  virtual void textEdited(Command /*field*/, TextEdit /*edit*/) {}
  // Enter and Escape in one of the page's fields; false lets the window handle the key.
  virtual bool fieldKey(Command /*field*/, unsigned /*virtualKey*/) { return false; }
  // A key the page shown takes before the window's own (shortcuts, keys of its focused list);
  // false when it takes none.
  virtual bool onKey(unsigned /*virtualKey*/, bool /*controlHeld*/) { return false; }

  // Press-and-drag controls: a press on one of the page's, whether its drag is still on, each
  // move while it is, and the release of the pointer. Every page hears every release and drops
  // its drags; true when `pressed` was one of its drag controls (a release there is no click).
  virtual void press(const HitRegion& /*region*/, float /*x*/, float /*y*/) {}
  virtual bool dragging(Command /*pressed*/) const { return false; }
  virtual void drag(const HitRegion& /*region*/, float /*x*/, float /*y*/) {}
  virtual bool release(Command /*pressed*/) { return false; }

  // The page becomes the one shown, or stops being it.
  virtual void shown() {}
  virtual void left() {}
  // The settings at start, and after the settings page changed them: the page takes what it
  // follows from them.
  virtual void startWith(const Settings& /*settings*/) {}
  virtual void settingsChanged(const Settings& /*settings*/) {}
  // A task ended (every page hears it).
  virtual void taskFinished(const TaskSnapshot& /*finished*/) {}
  // The window timer's beat: true when something the page shows has changed with it. A window
  // with nothing changing draws nothing.
  virtual bool tick() { return false; }
};

}  // namespace tolzeb::ui
