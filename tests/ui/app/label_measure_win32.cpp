/*
 * Hands tests a renderer as the text measure, recording a test failure when its factories cannot
 * be created and returning the renderer either way.
 */
#include "label_measure.h"

#include <gtest/gtest.h>

#include "ui/foundation/renderer.h"

namespace tolzeb::ui::testing {

std::unique_ptr<Canvas> programTextMeasure() {
  auto renderer = std::make_unique<Renderer>();
  EXPECT_TRUE(renderer->createFactories());
  return renderer;
}

}  // namespace tolzeb::ui::testing
