/*
 * Draws a row of segments as list rows placed edge to edge with no gap, each as wide as the
 * others. A segment is drawn selected when its value equals selected, so no segment is selected
 * when none matches, and every matching segment is when values repeat.
 */
#include "ui/app/pages/segment_choices.h"

#include "ui/foundation/localisation.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {

void drawSegmentChoices(Canvas& canvas, const Interaction& interaction, HitRegions& regions,
                        std::span<const SegmentChoice> choices, float left, float top, float segmentWidth,
                        float height, uint8_t selected) {
  for (size_t k = 0; k < choices.size(); ++k) {
    const float segmentLeft = left + segmentWidth * static_cast<float>(k);
    // The two flags mark the first and last segments of the run.
    drawListRow(canvas, interaction, regions, {segmentLeft, top, segmentLeft + segmentWidth, top + height},
                i18n::translate(choices[k].labelKey), choices[k].id, choices[k].value == selected, k == 0,
                k + 1 == choices.size(), -1);
  }
}

}  // namespace tolzeb::ui
