// What every page's requests start from, and the history line of a create. The request of each
// page's own form is built by that page (compressRequest, extractRequest, checkRequest).
#pragma once

#include <cstdint>
#include <memory>

#include "ui/app/tasks/task_types.h"
#include "ui/foundation/history.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

// A task of `kind` on one archive, with the password typed into `password` when one is given.
TaskRequest archiveRequest(TaskKind kind, const std::wstring& path, const TextField* password = nullptr);
// The extraction of a failed Extract task, to run again once a repair restored its archive: into
// the folder it wrote into, taking the files already there that hold an entry's bytes as its own
// (ExtractOptions::adoptIdenticalFiles); whatever else stands there goes by its policy as before.
// Null for any other task.
std::shared_ptr<const TaskRequest> extractionToRunAgain(const TaskSnapshot& failed);
// The history line of a create that succeeded, written at `nowFileTime` (UTC).
HistoryEntry historyEntryOf(const TaskSnapshot& created, uint64_t nowFileTime);

// Joins a sentence and a path in the boxes that say where a task wrote.
inline constexpr const wchar_t* kParagraphBreak = L"\n\n";

}  // namespace tolzeb::ui
