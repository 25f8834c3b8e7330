#include "ui/app/tasks/export_entry.h"

#include <algorithm>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/tasks/export_files.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Staging names taken by something else are skipped; a clash this many times over is no chance.
constexpr uint64_t kStagingNameTries = 100;

Failure queueFailure(StatusCode code, const char* key) { return Failure{code, i18n::translate(key)}; }

// A folder beside the target that did not exist before, so that removing it later removes only
// what this export put there.
Result<std::wstring> makeStagingFolder(const std::wstring& destination) {
  TOLZEB_TRY(createDirectories(destination));
  const std::wstring prefix = L".tolzeb-export-" + decimal(currentProcessId()) + L"-";
  const uint64_t tick = monotonicMilliseconds();
  Status made;
  for (uint64_t attempt = 0; attempt < kStagingNameTries; ++attempt) {
    const std::wstring staging = joinPath(destination, prefix + decimal(tick + attempt));
    made = createFreshDirectory(staging);
    if (made.ok()) return staging;
    if (made.code() != StatusCode::already_exists) break;
  }
  return std::move(made).failure();
}

// Deepest first; every failure is ignored, as the export's own outcome is what the user needs.
void removeStagingTree(const std::wstring& staging) {
  Result<std::vector<FileInfo>> items = enumerateTree(staging);
  if (items.hasValue()) {
    for (const FileInfo& item : *items) {
      if (!item.isDirectory) (void)deleteFile(item.path);
    }
    for (auto it = items->rbegin(); it != items->rend(); ++it) {
      if (it->isDirectory) removeEmptyDirectory(it->path);
    }
  }
  removeEmptyDirectory(staging);
}

}  // namespace

Result<ExportedEntry> exportEntries(const EngineCalls& engine, const TaskRequest& request,
                                    const ProgressCallback& progress) {
  if (request.selection.size() != 1 || request.selection.front().empty()) {
    return queueFailure(StatusCode::invalid_argument, "queue.export_needs_one_entry");
  }
  if (request.destination.empty()) return queueFailure(StatusCode::invalid_argument, "queue.export_needs_folder");
  const std::wstring& entry = request.selection.front();
  TOLZEB_TRY(validateStoredPath(entry));
  // An entry whose name Windows cannot hold is extracted, and so exported, under a stand-in.
  const std::wstring name = lastComponent(windowsSafePath(entry));
  if (name.empty()) return queueFailure(StatusCode::invalid_argument, "queue.entry_has_no_name");

  std::wstring finalPath;
  for (uint64_t n = 1; n <= kMaxExportNameTries && finalPath.empty(); ++n) {
    const std::wstring candidate = joinPath(request.destination, numberedName(name, n));
    if (!pathExists(candidate)) finalPath = candidate;
  }
  if (finalPath.empty()) return queueFailure(StatusCode::already_exists, "queue.too_many_of_that_name");

  TOLZEB_ASSIGN_OR_RETURN(const std::wstring staging, makeStagingFolder(request.destination));
  Result<ArchiveKind> kind = engine.detectArchiveKind(request.path);
  Result<ArchiveStats> extracted =
      engine.extractAnyArchive(request.path, kind.hasValue() ? kind.value() : ArchiveKind::unknown, staging, {entry},
                               request.extraction, progress);
  if (extracted.failed()) {
    removeStagingTree(staging);
    return std::move(extracted).failure();
  }

  std::wstring stagedEntry = extracted->renamed.empty() ? entry : extracted->renamed.front().writtenAs;
  std::replace(stagedEntry.begin(), stagedEntry.end(), L'/', kPathSeparator);
  const uint32_t moveError = moveWithoutReplacing(toLongPath(joinPath(staging, stagedEntry)), toLongPath(finalPath));
  removeStagingTree(staging);
  if (moveError != 0) {
    return Failure{StatusCode::io_failure,
                   i18n::translateWithArgs("queue.export_write_failed", {{"code", decimal(moveError)}})};
  }
  // The entry was written as one file under a free name, not at its place in the staging folder:
  // it was renamed only where its own name is a stand-in, and it now bears the free name.
  ExportedEntry result{std::move(extracted).value(), finalPath};
  result.stats.renamed.clear();
  if (name != lastComponent(entry)) result.stats.renamed.push_back({entry, lastComponent(finalPath)});
  // A file left without its time or attributes is known by where it went.
  for (UnstampedFile& file : result.stats.unstamped) file.path = finalPath;
  return result;
}

}  // namespace tolzeb::ui
