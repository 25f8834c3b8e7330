// Paints a window's frames so that one that differs from the frame before in a few places is drawn
// only there. Each frame is recorded first and compared call by call with the last one painted;
// the calls that reach into the changed area are drawn again, clipped to it, and the target keeps
// the rest of its pixels from before. On a software renderer a frame of the whole window costs a
// large share of a processor; a figure that changes twice a second should not.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui {

// What a frame is painted for. When any of it differs from the last frame's, the target's pixels
// are not worth keeping (another size, resolution, language or page) and the frame is drawn whole.
struct FrameScene {
  Size client;  // DIPs
  float dpi = 96;
  std::wstring language;
  int page = 0;
};
bool operator==(const FrameScene& a, const FrameScene& b);

// The area a call can change on the target, in DIPs, before any clip: its shape with a margin for
// antialiased edges; for text, the lines it lays out (measured on `measure`, which overflow the
// layout box when a word is wider or the lines taller) with room for glyphs that overhang them.
// Clip calls change nothing themselves: an empty rectangle.
Rect reachOf(const DrawCall& call, Canvas& measure);

class PartialPainter {
 public:
  // The target no longer holds the last frame (the window system lost pixels, or the device was
  // made again): the next frame is drawn whole.
  void forget() { painted_ = false; }

  // Draws `frame` on `target` and keeps it for the next comparison. The first frame, a frame for
  // another scene, one after forget() and one whose calls differ in number or in where a clip
  // begins are drawn whole; otherwise only the calls that reach into the area where the two frames
  // differ, clipped to it grown to whole pixels at the scene's dpi. Returns the area drawn:
  // empty when the frame is the last one again.
  Rect paint(std::vector<DrawCall> frame, const FrameScene& scene, Canvas& target);

 private:
  // The reach of the kept call at `index`, measured once while the call stays the same.
  Rect keptReach(size_t index, Canvas& measure);
  // The area where `frame` differs from the kept frame; nullopt when it must be drawn whole.
  std::optional<Rect> changedArea(const std::vector<DrawCall>& frame, std::vector<std::optional<Rect>>& reaches,
                                  Canvas& measure);

  bool painted_ = false;
  FrameScene scene_;
  std::vector<DrawCall> calls_;
  std::vector<std::optional<Rect>> reaches_;  // measured when first needed
};

}  // namespace tolzeb::ui
