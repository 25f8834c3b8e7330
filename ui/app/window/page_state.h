// The one record the window keeps for its painters: the window-wide part, and one part per page
// that has state of its own. The window owns it and changes it on the UI thread only; painters read
// it, each page's painter its own part.
#pragma once

#include "ui/app/tasks/task_queue_view.h"
#include "ui/app/window/window_state.h"

namespace tolzeb::ui {

struct PageState : WindowState {
  TaskQueueView queue;  // the task queue as last copied from the runner
};

}  // namespace tolzeb::ui
