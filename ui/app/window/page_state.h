// The one record the window keeps for its own painters: the window-wide part and the window's copy
// of the task queue, which the task panel and the tasks page show. Each page keeps its own state.
// The window owns it and changes it on the UI thread only.
#pragma once

#include "ui/app/shared/window_state.h"
#include "ui/app/tasks/task_queue_view.h"

namespace tolzeb::ui {

struct PageState : WindowState {
  TaskQueueView queue;  // the task queue as last copied from the runner
};

}  // namespace tolzeb::ui
