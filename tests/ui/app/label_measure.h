// The text measurement of the canvas the program draws with: DirectWrite through the window's
// renderer on Windows, the recording canvas's fixed metrics elsewhere.
#pragma once

#include <memory>

#include "ui/foundation/canvas.h"

namespace tolzeb::ui::testing {

std::unique_ptr<Canvas> programTextMeasure();

}  // namespace tolzeb::ui::testing
