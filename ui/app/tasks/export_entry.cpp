#include "ui/app/tasks/export_entry.h"

#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "ui/app/shared/path_parts.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

Failure queueFailure(StatusCode code, const char* key) { return Failure{code, i18n::translate(key)}; }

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

  uint64_t number = 1;
  while (number <= kMaxExportNameTries && pathExists(joinPath(request.destination, numberedName(name, number))))
    ++number;
  if (number > kMaxExportNameTries) return queueFailure(StatusCode::already_exists, "queue.too_many_of_that_name");

  // Written where it goes, staged so that a failure or a kill leaves nothing of it: a name taken
  // meanwhile is left alone for the next numbered one, which the engine asks for as it needs it.
  OutputName output(joinPath(request.destination, numberedName(name, number)));
  output.nextFreeName = [&number, &name] {
    return ++number <= kMaxExportNameTries ? numberedName(name, number) : std::wstring();
  };
  Result<ArchiveKind> kind = engine.detectArchiveKind(request.path);
  Result<ArchiveStats> extracted = engine.extractEntryAs(
      request.path, kind.hasValue() ? kind.value() : ArchiveKind::unknown, entry, output, request.extraction, progress);
  if (extracted.failed()) return std::move(extracted).failure();

  // The entry bears the free name it took; it was renamed only where its own name is a stand-in.
  const std::wstring finalPath = joinPath(request.destination, numberedName(name, number));
  ExportedEntry result{std::move(extracted).value(), finalPath};
  result.stats.renamed.clear();
  if (name != lastComponent(entry)) result.stats.renamed.push_back({entry, lastComponent(finalPath)});
  // A file left without its time or attributes is named as the export names it.
  for (UnstampedFile& file : result.stats.unstamped) file.path = finalPath;
  return result;
}

}  // namespace tolzeb::ui
