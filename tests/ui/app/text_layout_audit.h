// What a reader would find wrong with the texts of one painted screen, judged from the recorded
// draw calls alone: each text is laid out as the renderer lays it out (wrapped at its box's width)
// with the given measurement, and checked against its box, the clips around it, the card or
// control it stands in, the dividers it meets and every other text.
#pragma once

#include <string>
#include <vector>

#include "ui/foundation/canvas.h"
#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui::testing {

struct TextLayoutFault {
  std::string what;   // which rule, and the numbers
  std::wstring text;  // the text as drawn
};

// The faults of one screen:
// - a text wider than the box it is wrapped in: a word, or a run the renderer does not break;
// - a text taller than its box (it runs into what lies below it);
// - a text cut by a clip;
// - a text that leaves the card or control it begins in, or sits on its border;
// - a text wrapped onto more lines inside a control of one line (button, field, segment);
// - a text crossed by a divider line;
// - two texts drawn over each other;
// - a control (button, field, segment) that reaches out of its card;
// - a text that a control drawn after it lies over.
std::vector<TextLayoutFault> textLayoutFaults(const std::vector<DrawCall>& calls, Canvas& measure);

// One line per fault, for a failure message.
std::string describeFaults(const std::vector<TextLayoutFault>& faults);

}  // namespace tolzeb::ui::testing
