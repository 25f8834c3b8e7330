// The window's copy of the task queue, taken from the runner, for the tasks page and the task panel.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

struct TaskQueueView {
  TaskSnapshot progress;  // the task in front
  bool panelShown = false;
  std::vector<TaskEntry> entries;
  bool paused = false;
  uint64_t openCount = 0;  // waiting and running tasks
};

}  // namespace tolzeb::ui
