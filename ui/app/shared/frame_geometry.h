// The frame's fixed geometry and colours, for the pages that line up with the rail or share its
// colours as well as for the frame itself.
#pragma once

#include "ui/foundation/draw_types.h"

namespace tolzeb::ui {

// Fixed geometry of the frame, shared with hit-testing and scrolling.
inline constexpr float kCaptionHeight = 48;
inline constexpr float kRailWidth = 86;
inline constexpr float kPageTop = 122;
inline constexpr float kScrollTrackTop = 128;
inline constexpr float kScrollTrackInset = 134;  // the track ends this far above the bottom

// Colours of the frame besides the widget palette.
namespace frame_colors {
inline constexpr Color closeHover = rgb(232, 17, 35);
inline constexpr Color heartRed = rgb(229, 57, 53);
inline constexpr Color windowBackground = rgb(249, 250, 252);
inline constexpr Color railBackground = rgb(244, 245, 247);
}  // namespace frame_colors

}  // namespace tolzeb::ui
