// The export task: one archive entry extracted into a folder under a free name, written as the
// engine writes every extracted file, so that nothing in the folder is ever overwritten and a
// failure or a kill midway leaves nothing of it (extractEntryAs).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/status.h"
#include "engine/core/types.h"
#include "formats/engine_calls.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/app/tasks/task_types.h"

namespace tolzeb::ui {

// Names tried for one export: the entry's name, then "name (2).ext" and so on.
inline constexpr uint64_t kMaxExportNameTries = 1000;

struct ExportedEntry {
  // Of the extraction; its one renamed entry, where the entry's own name is one Windows cannot
  // hold, names the exported file.
  ArchiveStats stats;
  std::wstring path;   // the exported file's full path
};

// Extracts the request's one selected entry from `path` into `destination`.
Result<ExportedEntry> exportEntries(const EngineCalls& engine, const TaskRequest& request,
                                    const ProgressCallback& progress);

}  // namespace tolzeb::ui
