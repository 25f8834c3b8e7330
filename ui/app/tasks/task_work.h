// The work of each kind of task: the engine or foreign-format calls with the request's options,
// and what a kind leaves besides its statistics.
#pragma once

#include <optional>
#include <string>

#include "engine/tools/compare.h"
#include "engine/tools/duplicates.h"
#include "formats/engine_calls.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

// Stored in the snapshot with the outcome.
struct TaskFigures {
  std::optional<RecoveryReport> recovery;
  std::optional<TaskParts> parts;
  std::optional<CompareResult> compare;
  std::optional<DuplicateReport> duplicates;
  // Where the output went when the task chose its name (an exported entry, an archive under a free
  // name); empty when it went where the request said.
  std::wstring outputPath;
  KeptArchive keptArchive = KeptArchive::None;
  ArchiveKind readKind = ArchiveKind::zeb;
  bool outputMoved = false;  // the output's name was taken meanwhile: it went to another
  bool recordDamaged = false;  // a check found the data whole and the recovery record damaged
};

using TaskWork = Result<ArchiveStats> (*)(const EngineCalls& engine, const TaskRequest& request,
                                          const ProgressCallback& progress, TaskFigures& figures);

// One per kind; the kinds that leave no statistics succeed with empty ones.
Result<ArchiveStats> createWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> extractWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
// The extraction of the request into `destination` (which may ask for a new folder).
Result<ArchiveStats> extractWorkInto(const EngineCalls&, const TaskRequest&, const OutputName& destination,
                                     const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> exportWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> verifyWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> testWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> splitWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> mergeWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> duplicatesWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> compareWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> scanWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
Result<ArchiveStats> repairWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);
// A kind no row knows fails when it runs.
Result<ArchiveStats> unknownKindWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&);

}  // namespace tolzeb::ui
