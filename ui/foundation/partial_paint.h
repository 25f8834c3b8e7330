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

  // Takes `frame` in place of the kept one and returns the area to draw again: the whole client
  // area for the first frame, a frame for another scene, one after forget() and one whose calls
  // differ in number or in where a clip begins; otherwise the area where the two frames differ,
  // grown to whole pixels at the scene's dpi; empty when the frame is the last one again. Texts
  // are measured on `measure`.
  Rect take(std::vector<DrawCall> frame, const FrameScene& scene, Canvas& measure);
  // Draws the kept frame on `target` within `area` (what take returned): all of it when it is
  // drawn whole, else the calls that reach into the area, clipped to it.
  void draw(Rect area, Canvas& target);
  // Both: the area drawn.
  Rect paint(std::vector<DrawCall> frame, const FrameScene& scene, Canvas& target);

 private:
  // The reach of the kept call at `index`, measured once while the call stays the same.
  Rect keptReach(size_t index, Canvas& measure);
  // The area where `frame` differs from the kept frame; nullopt when it must be drawn whole.
  std::optional<Rect> changedArea(const std::vector<DrawCall>& frame, std::vector<std::optional<Rect>>& reaches,
                                  Canvas& measure);

  bool painted_ = false;
  bool whole_ = false;  // the kept frame is to be drawn whole
  FrameScene scene_;
  std::vector<DrawCall> calls_;
  std::vector<std::optional<Rect>> reaches_;  // measured when first needed
};

}  // namespace tolzeb::ui
