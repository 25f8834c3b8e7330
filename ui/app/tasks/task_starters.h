// What every page's requests start from, and the history line of a create. The request of each
// page's own form is built by that page (compressRequest, extractRequest, checkRequest).
#pragma once

#include <cstdint>

#include "ui/app/tasks/task_types.h"
#include "ui/foundation/history.h"
#include "ui/foundation/text_field.h"

namespace tolzeb::ui {

// A task of `kind` on one archive, with the password typed into `password` when one is given.
TaskRequest archiveRequest(TaskKind kind, const std::wstring& path, const TextField* password = nullptr);
// The history line of a create that succeeded, written at `nowFileTime` (UTC).
HistoryEntry historyEntryOf(const TaskSnapshot& created, uint64_t nowFileTime);

// Joins a sentence and a path in the boxes that say where a task wrote.
inline constexpr const wchar_t* kParagraphBreak = L"\n\n";

}  // namespace tolzeb::ui
