/*
 * Answers the questions the panel and runner ask of tasks: whether a state has ended, the
 * catalogue key of each state's word, which path a request writes or claims as its own, and how
 * long the work left should take. Every function is pure and reads only its arguments and the
 * kinds' table.
 */
#include "ui/app/tasks/task_types.h"

#include "engine/core/progress_work.h"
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
  // Reached only by a value that is not one of the six states; such a value reads as waiting.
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
  // The conditional binds after ||, so either case yields the output path. An extraction with an
  // empty freeNameBase claims nothing.
  return facts.writesOutputFile || ownFolder ? outputPathOf(request) : std::wstring();
}

std::optional<double> remainingSeconds(uint64_t done, uint64_t total, double elapsed) {
  if (total == 0 || done == 0) return std::nullopt;
  if (done >= total) return 0.0;
  if (elapsed < 1) return std::nullopt;
  const double rate = static_cast<double>(done) / elapsed;
  // The negated test also turns away a NaN rate.
  if (!(rate > 0)) return std::nullopt;
  // For example, 25 of 100 done in 10 s gives 2.5 per second, so 75 / 2.5 = 30 s left.
  return static_cast<double>(total - done) / rate;
}

std::optional<double> phaseSecondsLeft(const TaskSnapshot& task) {
  // Only the seconds since the current phase began count towards its rate.
  return remainingSeconds(workDone(task.progress), workTotal(task.progress),
                          task.elapsedSeconds - task.phaseStartSeconds);
}

}  // namespace tolzeb::ui
