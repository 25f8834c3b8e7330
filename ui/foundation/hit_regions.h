// The interactive rectangles the painters record while they draw, and the window's pointer and
// focus state that decides how they draw. The list is emptied at the start of every paint and
// refilled in paint order, so it always matches what is on the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/foundation/draw_types.h"

namespace tolzeb::ui {

// A control's id. The window program names the values (ui/app/shared/command_ids.h); here it is only
// carried and compared. Command{} is no control.
enum class Command : uint16_t;

// The number a command is stored and compared as; the one conversion of a command to a number.
constexpr uint16_t commandNumber(Command command) { return static_cast<uint16_t>(command); }

struct HitRegion {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  Command command{};       // handed to the command dispatcher on a click
  int32_t argument = -1;   // such as a list index; -1 for none
  bool focusable = false;  // visited by Tab and Shift+Tab

  // Half-open: the left and top edges belong to the region, the right and bottom ones do not.
  bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
  Rect rect() const { return {left, top, right, bottom}; }
};

using HitRegions = std::vector<HitRegion>;

// The first region in list order that contains the point, so regions painted earlier shadow
// later ones; null when none does.
const HitRegion* hitTest(const HitRegions& regions, float x, float y);

void addHitRegion(HitRegions& regions, Rect rect, Command command, int32_t argument, bool focusable);

// The window's interaction fields the painters read; they never change them.
struct Interaction {
  Command hoverId{};        // command under the pointer
  int32_t hoverIndex = -1;  // its argument
  Command pressedId{};      // command pressed with the left button
  Command focusId{};        // command with keyboard focus
  int32_t focusIndex = -1;  // its argument: which of the regions of that command has it
  bool showFocus = false;   // whether the focus cue is shown

  // Whether the focus cue belongs on the control of `command` and `argument`.
  bool focuses(Command command, int32_t argument = -1) const {
    return showFocus && focusId == command && focusIndex == argument;
  }
};

}  // namespace tolzeb::ui
