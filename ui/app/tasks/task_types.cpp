#include "ui/app/tasks/task_types.h"

#include "ui/app/tasks/task_kinds.h"

namespace tolzeb::ui {

bool isFinished(TaskState state) {
  return state == TaskState::Done || state == TaskState::Failed || state == TaskState::Cancelled;
}

std::wstring outputPathOf(const TaskRequest& request) {
  switch (taskKindFacts(request.kind).output) {
    case RequestPart::Path:
      return request.path;
    case RequestPart::Destination:
      return request.destination;
    default:
      return std::wstring();
  }
}

}  // namespace tolzeb::ui
