// A canvas that holds back what is drawn on it and measures through the canvas it stands in for,
// so that a painter can learn how far its drawing reaches before anything is on the screen, and
// lay a background of that size under it first: a card as tall as what it holds.
#pragma once

#include <string_view>

#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui {

class DeferredCanvas : public RecordingCanvas {
 public:
  explicit DeferredCanvas(Canvas& target) : target_(target) {}

  Size measureText(std::wstring_view text, TextStyle style, float maxWidth) override {
    return target_.measureText(text, style, maxWidth);
  }

  // Draws everything held back onto the target, in order, and forgets it. The program icon is
  // drawn when the target has one; its stand-in, which a painter draws when there is none, is not
  // (what is drawn through this canvas never uses the program icon).
  void replay();

 private:
  Canvas& target_;
};

}  // namespace tolzeb::ui
