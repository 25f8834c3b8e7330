// The requests the pages start, and the history line of a create.
#include "ui/app/tasks/task_starters.h"

#include "engine/core/fs.h"
#include "ui/app/shared/password_secret.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/foundation/i18n_platform.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

TaskRequest archiveRequest(TaskKind kind, const std::wstring& path, const TextField* password) {
  TaskRequest request;
  request.kind = kind;
  request.path = path;
  if (password) request.compression.password = makePasswordSecret(*password);
  return request;
}

std::shared_ptr<const TaskRequest> extractionToRunAgain(const TaskSnapshot& failed) {
  if (taskKindOf(int32_t(failed.kind)) != TaskKind::Extract || !failed.extraction) return nullptr;
  auto again = std::make_shared<TaskRequest>(*failed.extraction);
  // The folder it made of its own is there now, with the files it kept.
  if (!failed.outputPath.empty()) again->destination = failed.outputPath;
  again->freeNameBase.clear();
  again->extraction.adoptIdenticalFiles = true;
  return again;
}

HistoryEntry historyEntryOf(const TaskSnapshot& created, uint64_t nowFileTime) {
  HistoryEntry entry;
  // A create that took a free name wrote elsewhere than its request said.
  entry.path = created.outputPath.empty() ? created.path : created.outputPath;
  entry.archiveSize = created.stats.archiveBytes;
  entry.inputSize = created.stats.inputBytes;
  entry.timestamp = nowFileTime;
  entry.seconds = created.elapsedSeconds;
  return entry;
}

}  // namespace tolzeb::ui
