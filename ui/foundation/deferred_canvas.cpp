/*
 * Replays the held-back draw calls onto the target in order, then empties them.
 */
#include "ui/foundation/deferred_canvas.h"

namespace tolzeb::ui {

void DeferredCanvas::replay() {
  for (const DrawCall& call : calls()) drawCall(target_, call);
  clearCalls();
}

}  // namespace tolzeb::ui
