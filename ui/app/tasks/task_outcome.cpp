/*
 * Picks a cancelled task's summary key: a create names a kept archive that was left unchecked or
 * without a record; anything else takes its kind's cancelledKey.
 */
#include "ui/app/tasks/task_outcome.h"

#include "ui/app/tasks/task_kinds.h"

namespace tolzeb::ui {

const char* cancelledSummaryKey(const TaskSnapshot& snapshot) {
  const TaskKindFacts& facts = taskKindFacts(snapshot.kind);
  if (facts.createsArchive) {
    if (snapshot.keptArchive == KeptArchive::Unchecked) return "task.cancelled_archive_unchecked";
    if (snapshot.keptArchive == KeptArchive::WithoutRecord) return "task.cancelled_archive_without_record";
  }
  return facts.cancelledKey;
}

}  // namespace tolzeb::ui
