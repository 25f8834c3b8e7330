#include "ui/app/tasks/task_types.h"

#include "ui/app/tasks/task_kinds.h"

namespace tolzeb::ui {

bool isFinished(TaskState state) {
  return state == TaskState::Done || state == TaskState::Failed || state == TaskState::Cancelled;
}

const char* taskStateKey(TaskState state) {
  switch (state) {
    case TaskState::Waiting:
      return "tasks.state_waiting";
    case TaskState::Running:
      return "tasks.state_running";
    case TaskState::Held:
      return "tasks.state_held";
    case TaskState::Done:
      return "tasks.state_done";
    case TaskState::Failed:
      return "tasks.state_failed";
    case TaskState::Cancelled:
      return "tasks.state_cancelled";
  }
  return "tasks.state_waiting";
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

std::wstring claimedOutputOf(const TaskRequest& request) {
  const TaskKindFacts& facts = taskKindFacts(request.kind);
  const bool ownFolder = facts.makesOwnFolder && !request.freeNameBase.empty();
  return facts.writesOutputFile || ownFolder ? outputPathOf(request) : std::wstring();
}

}  // namespace tolzeb::ui
