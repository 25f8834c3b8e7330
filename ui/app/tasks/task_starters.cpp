// The requests the pages start, and the history line of a create.
#include "ui/app/tasks/task_starters.h"

#include "engine/core/fs.h"
#include "ui/app/pages/form_rules.h"
#include "ui/app/pages/password_secret.h"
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

TaskRequest compressRequest(const CompressState& compress, const Settings& settings) {
  const bool zeb = isZebKind(compress.format);
  TaskRequest request;
  request.kind = TaskKind::Create;
  request.sources = compress.sources;
  request.path = compress.destination;
  request.format = compress.format;
  request.recoveryPercent = zeb && compress.recovery ? uint32_t(compress.recoveryPercent) : 0;
  request.compression = settings.compressionOptions();
  request.compression.mode = CompressionMode(compress.mode);
  request.compression.verifyAfterWrite = compress.verify;
  request.compression.useDictionary = compress.dictionary;
  // The toggle may still be on from an earlier ".zeb" choice; other formats are never encrypted.
  if (zeb && compress.encrypt) request.compression.password = makePasswordSecret(compress.password);
  return request;
}

TaskRequest extractRequest(const ExtractState& extract, const Settings& settings) {
  TaskRequest request;
  request.kind = TaskKind::Extract;
  request.path = extract.archive;
  request.destination = extract.destination;
  request.selection = extract.selection;
  request.extraction = settings.extractOptions();
  request.extraction.overwrite = OverwritePolicy(extract.overwrite);
  request.extraction.password = makePasswordSecret(extract.password);
  return request;
}

TaskRequest checkRequest(const ToolsState& tools, const Settings& settings, bool verify) {
  TaskRequest request;
  request.kind = verify ? TaskKind::Verify : TaskKind::Test;
  request.path = tools.archive;
  request.compression = settings.compressionOptions();
  request.compression.password = makePasswordSecret(tools.password);
  return request;
}

HistoryEntry historyEntryOf(const TaskSnapshot& created, uint64_t nowFileTime) {
  HistoryEntry entry;
  entry.path = created.path;
  entry.archiveSize = created.stats.archiveBytes;
  entry.inputSize = created.stats.inputBytes;
  entry.timestamp = nowFileTime;
  entry.seconds = created.elapsedSeconds;
  return entry;
}

}  // namespace tolzeb::ui
