// What the tasks page's rows and buttons do to the queue.
#include "ui/app/pages/tasks/tasks_page.h"

#include "ui/app/tasks/task_runner.h"

namespace tolzeb::ui {

float TasksPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                       HitRegions& regions) {
  return paintTasksPage(canvas, icons, window, host_.taskQueue(), page, regions);
}

void TasksPage::onCommand(Command id, int32_t argument) {
  TaskRunner& tasks = host_.taskRunner();
  const std::vector<TaskEntry>& entries = host_.taskQueue().entries;
  // Each handled command that changes the queue asks for a repaint. A row command whose argument
  // is out of range returns without one, and unknown commands do nothing.
  switch (id) {
    case Command::ShowTasks:
      return host_.showPage(Page::Tasks);
    case Command::MoveTaskUp:
    case Command::MoveTaskDown:
      // The argument is a row index from the hit region. isRowOf turns away one outside the
      // entries before it indexes them, and the runner is then given that entry's id rather than
      // the row number.
      if (!isRowOf(entries, argument)) return;
      tasks.move(entries[size_t(argument)].id, id == Command::MoveTaskUp ? -1 : +1);
      return host_.repaint();
    case Command::CancelTaskRow:
      if (!isRowOf(entries, argument)) return;
      tasks.cancel(entries[size_t(argument)].id);
      return host_.repaint();
    case Command::ClearFinished:
      tasks.clearFinished();
      return host_.repaint();
    case Command::HoldQueue:
      tasks.toggleHold();
      return host_.repaint();
    default:
      return;
  }
}

}  // namespace tolzeb::ui
