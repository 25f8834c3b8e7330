// The tasks page: every task of the queue, waiting, running, held or finished, moved up or
// down, cancelled one by one, the finished ones cleared and the whole queue held. Below the
// class, its texts: the one-line detail under each queued task and the estimate of the time a
// running task has left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/tasks/task_queue_view.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

class TasksPage final : public PageView {
 public:
  explicit TasksPage(PageHost& host) : host_(host) {}

  // Draws the window's copy of the queue.
  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // ShowTasks, and TaskRow to HoldQueue (argument: the row).
  void onCommand(Command id, int32_t argument) override;

 private:
  PageHost& host_;
};

// The whole page in `page`; returns its content height.
float paintTasksPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const TaskQueueView& queue,
                     Rect page, HitRegions& regions);

// Waiting: the entry's own detail. Active: bytes (of the total), elapsed time, then "held" or the
// estimate. Finished: the summary, the failure's text, or that it stopped early.
std::wstring paintTaskDetails(const TaskEntry& entry);

}  // namespace tolzeb::ui
