/*
 * Hands tests a recording canvas, whose fixed metrics serve as the measure for label text.
 */
#include "label_measure.h"

#include "ui/foundation/recording_canvas.h"

namespace tolzeb::ui::testing {

std::unique_ptr<Canvas> programTextMeasure() { return std::make_unique<RecordingCanvas>(); }

}  // namespace tolzeb::ui::testing
