// One PNG sheet drawn offscreen with the real renderer, and the sheets the program writes.
#pragma once

#include <string>

#include "offscreen_target_win32.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/renderer.h"

namespace tolzeb::ui {

// Making a drawing surface costs more under Wine than drawing a whole window on it (a Direct3D
// device and its shaders each time), so sheets of one size share one: after a sheet is saved,
// startAgain wipes it to the blank a new surface starts as.
struct Sheet {
  testing::OffscreenTarget target;
  Renderer renderer;
  IconSet icons;
  Sheet(unsigned width, unsigned height) : target(width, height) {}
  bool start() {
    return target.valid() && renderer.createFactories() && renderer.attachToBitmap(target.bitmap(), 96) &&
           icons.build(renderer.factory()) && renderer.beginDraw();
  }
  bool startAgain() {
    if (!renderer.beginDraw()) return false;
    renderer.clear(rgb(0, 0, 0, 0));
    return true;
  }
};

// task-panel-<language>.png for each shipped language: the panel in each of its looks, with its
// hit regions outlined.
bool writeTaskPanelSheets(const std::wstring& folder);

// window-<state>-<language>-<size>.png: the whole window in a few states of its pages, at the
// smallest, the first and a maximised size, in a few languages.
bool writeWindowSheets(const std::wstring& folder);

}  // namespace tolzeb::ui
