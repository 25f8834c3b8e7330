// What one task does: the engine or foreign-format calls by kind, with the request's options.
#include <set>
#include <utility>

#include "engine/core/fs.h"
#include "engine/core/output_name.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/shared/path_presence.h"
#include "ui/app/tasks/export_entry.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Solid blocks of the 7z writer.
constexpr uint64_t kSevenZipSolidBlockBytes = 64ull << 20;

// The foreign writers' level for a compression mode.
int32_t writerLevel(CompressionMode mode) {
  switch (mode) {
    case CompressionMode::lightning:
      return 1;
    case CompressionMode::compact:
      return 9;
    default:
      return 6;
  }
}

ArchiveKind detectedOrUnknown(const EngineCalls& engine, const std::wstring& path) {
  Result<ArchiveKind> kind = engine.detectArchiveKind(path);
  return kind.hasValue() ? kind.value() : ArchiveKind::unknown;
}

// Success without statistics: the kind's figures carry its result.
Result<ArchiveStats> noStats() { return ArchiveStats(); }

using CheckCall = decltype(EngineCalls::verifyArchive);

// A ".zeb" whose data checked out whole has its recovery record checked too: a damaged record
// fails the user on the day it is needed.
Result<ArchiveStats> checkWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                               TaskFigures& figures, const CheckCall& zebCheck) {
  figures.readKind = detectedOrUnknown(engine, request.path);
  if (figures.readKind != ArchiveKind::zeb)
    return engine.testAnyArchive(request.path, figures.readKind, request.extraction, progress);
  const CompressionOptions& options = request.compression;
  Result<ArchiveStats> checked =
      zebCheck(request.path, progress, options.threads, options.memoryBudget, options.password);
  if (checked.failed() || !engine.recoveryOutlook) return checked;
  Result<RecoveryOutlook> outlook = engine.recoveryOutlook(request.path, progress);
  if (outlook.failed()) return std::move(outlook).failure();
  figures.recordDamaged = outlook->recordDamaged;
  return checked;
}

bool isTaken(const std::wstring& path) { return pathPresence(path) != PathPresence::Missing; }

bool writesForeignFormat(ArchiveKind format) {
  return format == ArchiveKind::zip || format == ArchiveKind::tar || format == ArchiveKind::tarGz ||
         format == ArchiveKind::sevenZip;
}

// Writes the request's archive to `output` in its format. The check after writing runs on the
// archive already moved into place, so a failure from then on leaves a whole archive behind.
Result<ArchiveStats> writeArchive(const EngineCalls& engine, const TaskRequest& request, const OutputName& output,
                                  const ProgressCallback& progress, TaskFigures& figures) {
  const int32_t level = writerLevel(request.compression.mode);
  switch (request.format) {
    case ArchiveKind::zip:
      return engine.createZip(request.sources, output, level, progress);
    case ArchiveKind::tar:
      return engine.createTar(request.sources, output, false, level, progress);
    case ArchiveKind::tarGz:
      return engine.createTar(request.sources, output, true, level, progress);
    case ArchiveKind::sevenZip:
      return engine.createSevenZip(request.sources, output, level, kSevenZipSolidBlockBytes, progress,
                                   request.compression.threads, request.compression.memoryBudget);
    default:
      break;
  }
  Progress::Phase lastPhase = Progress::Phase::Scanning;
  const ProgressCallback watched = [&](const Progress& report) {
    lastPhase = report.phase;
    return progress(report);
  };
  Result<ArchiveStats> created = engine.createArchive(request.sources, output, request.compression, watched);
  if (created.failed() && lastPhase == Progress::Phase::Verifying) figures.keptArchive = KeptArchive::Unchecked;
  return created;
}

// A ".zeb" written to `archive` gets the recovery record the request asks for.
Result<ArchiveStats> withRecord(const EngineCalls& engine, const TaskRequest& request, const std::wstring& archive,
                                ArchiveStats stats, const ProgressCallback& progress, TaskFigures& figures) {
  if (request.recoveryPercent == 0 || writesForeignFormat(request.format)) return stats;
  Result<RecoveryReport> record = engine.protectArchive(archive, request.recoveryPercent, progress);
  if (record.failed()) {
    // The archive stays as written; only its record is missing.
    figures.keptArchive = KeptArchive::WithoutRecord;
    return std::move(record).failure();
  }
  figures.recovery = std::move(record).value();
  // The record grows the file: the summary and the history tell the size the user finds on disk.
  const Result<FileInfo> onDisk = statPath(archive);
  if (onDisk.hasValue()) stats.archiveBytes = onDisk->size;
  return stats;
}

// A create task whose archive takes the first free name (an Explorer job, or a name that was free
// when the page queued the task): the writer replaces nothing. It takes `target`, the first free
// name as the task starts, while that stays free; a name taken before the writer claims it, or
// while the archive is written, gives way to the next free one. Whatever appeared at a name is kept.
Result<ArchiveStats> createUnderFreeName(const EngineCalls& engine, const TaskRequest& request,
                                         const std::wstring& target, const ProgressCallback& progress,
                                         TaskFigures& figures) {
  if (target.empty()) return Failure{StatusCode::already_exists, i18n::translate("shelljob.too_many_archives")};
  std::wstring folder, name;
  splitPath(target, folder, name);
  bool noneLeft = false;
  OutputName output(target);
  output.nextFreeName = [&]() -> std::wstring {
    const std::wstring next = freeCreateTarget(request.path, request.freeNameBase, isTaken);
    noneLeft = next.empty();
    name = pathLeaf(next);
    return name;
  };
  Result<ArchiveStats> created = writeArchive(engine, request, output, progress, figures);
  const std::wstring placed = joinPath(folder, name);
  if (created.hasValue() || figures.keptArchive != KeptArchive::None) figures.outputPath = placed;
  if (created.failed()) {
    if (noneLeft && created.failure().code == StatusCode::already_exists)
      return Failure{StatusCode::already_exists, i18n::translate("shelljob.too_many_archives")};
    return created;
  }
  return withRecord(engine, request, placed, std::move(created).value(), progress, figures);
}

Result<ArchiveStats> recoveryWork(Result<RecoveryReport> report, TaskFigures& figures) {
  if (report.failed()) return std::move(report).failure();
  figures.recovery = std::move(report).value();
  return noStats();
}

}  // namespace

Result<ArchiveStats> createWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                                TaskFigures& figures) {
  Result<ArchiveStats> created = writeArchive(engine, request, request.path, progress, figures);
  if (created.failed()) return created;
  return withRecord(engine, request, request.path, std::move(created).value(), progress, figures);
}

Result<ArchiveStats> extractWorkInto(const EngineCalls& engine, const TaskRequest& request,
                                     const OutputName& destination, const ProgressCallback& progress,
                                     TaskFigures& figures) {
  figures.readKind = detectedOrUnknown(engine, request.path);
  return engine.extractAnyArchive(request.path, figures.readKind, destination, request.selection, request.extraction,
                                  progress);
}

Result<ArchiveStats> extractWork(const EngineCalls& engine, const TaskRequest& request,
                                 const ProgressCallback& progress, TaskFigures& figures) {
  return extractWorkInto(engine, request, request.destination, progress, figures);
}

Result<ArchiveStats> exportWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                                TaskFigures& figures) {
  Result<ExportedEntry> exported = exportEntries(engine, request, progress);
  if (exported.failed()) return std::move(exported).failure();
  figures.outputPath = std::move(exported->path);
  return exported->stats;
}

Result<ArchiveStats> verifyWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                                TaskFigures& figures) {
  return checkWork(engine, request, progress, figures, engine.verifyArchive);
}

Result<ArchiveStats> testWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                              TaskFigures& figures) {
  return checkWork(engine, request, progress, figures, engine.testArchive);
}

Result<ArchiveStats> splitWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                               TaskFigures& figures) {
  Result<SplitResult> split = engine.splitArchive(request.path, request.partSize, progress);
  if (split.failed()) return std::move(split).failure();
  figures.parts = TaskParts{split->partCount, split->archiveLength, split->partSize, split->seconds};
  return noStats();
}

Result<ArchiveStats> mergeWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                               TaskFigures& figures) {
  Result<MergeResult> merged = engine.mergeParts(request.path, request.destination, progress);
  if (merged.failed()) return std::move(merged).failure();
  figures.parts = TaskParts{merged->partCount, merged->archiveLength, merged->partSize, merged->seconds};
  return noStats();
}

Result<ArchiveStats> duplicatesWork(const EngineCalls& engine, const TaskRequest& request,
                                    const ProgressCallback& progress, TaskFigures& figures) {
  Result<DuplicateReport> report = engine.findDuplicates(request.path, request.compression.password, progress);
  if (report.failed()) return std::move(report).failure();
  figures.duplicates = std::move(report).value();
  return noStats();
}

Result<ArchiveStats> compareWork(const EngineCalls& engine, const TaskRequest& request,
                                 const ProgressCallback& progress, TaskFigures& figures) {
  Result<CompareResult> compared = engine.compareArchive(request.path, request.compareFolder,
                                                         request.compression.password, request.deepCompare, progress);
  if (compared.failed()) return std::move(compared).failure();
  figures.compare = std::move(compared).value();
  return noStats();
}

Result<ArchiveStats> scanWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                              TaskFigures& figures) {
  return recoveryWork(engine.checkRecoveryRecord(request.path, progress), figures);
}

Result<ArchiveStats> repairWork(const EngineCalls& engine, const TaskRequest& request, const ProgressCallback& progress,
                                TaskFigures& figures) {
  return recoveryWork(engine.repairArchive(request.path, progress), figures);
}

Result<ArchiveStats> unknownKindWork(const EngineCalls&, const TaskRequest&, const ProgressCallback&, TaskFigures&) {
  return Failure{StatusCode::invalid_argument, i18n::translate("queue.no_task")};
}

std::wstring TaskRunner::freeOutputAtStart(const Queued& queued, const PathPredicate& alsoTaken) const {
  const PathPredicate taken = [&](const std::wstring& path) {
    return isTaken(path) || claimedByAnother(path, queued.id) || (alsoTaken && alsoTaken(path));
  };
  return freeCreateTarget(claimedOutputOf(queued.request), queued.request.freeNameBase, taken);
}

Result<ArchiveStats> TaskRunner::extractIntoNewFolder(const Queued& queued, const ProgressCallback& progress,
                                                      TaskFigures& figures) {
  const TaskRequest& request = queued.request;
  const std::wstring first = freeOutputAtStart(queued);
  if (first.empty()) return Failure{StatusCode::already_exists, i18n::translate("shelljob.too_many_folders")};
  std::wstring folder, name;
  splitPath(first, folder, name);
  const auto setOutput = [&](const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex);
    live.outputPath = path;
  };
  setOutput(first);
  // The engine makes the folder in one step that fails when anything stands at its name, made by
  // whoever a moment before; then it asks for the next free name, and so on.
  bool noneLeft = false;
  // A name the engine found taken stays taken, even should it be free again a moment later.
  std::set<std::wstring> tried{first};
  const PathPredicate triedBefore = [&](const std::wstring& path) { return tried.count(path) != 0; };
  OutputName destination(first);
  destination.nextFreeName = [&]() -> std::wstring {
    const std::wstring next = freeOutputAtStart(queued, triedBefore);
    tried.insert(next);
    noneLeft = next.empty();
    name = pathLeaf(next);
    if (!noneLeft) setOutput(next);
    return name;
  };
  TaskRequest placed = request;
  placed.destination = first;
  Result<ArchiveStats> result = extractWorkInto(*services.engine, placed, destination, progress, figures);
  const std::wstring made = joinPath(folder, name);
  figures.outputPath = made;
  figures.outputMoved = made != request.destination;
  if (result.failed() && noneLeft && result.failure().code == StatusCode::already_exists)
    return Failure{StatusCode::already_exists, i18n::translate("shelljob.too_many_folders")};
  return result;
}

void TaskRunner::runOne(const Queued& queued) {
  const uint64_t taskStartTick = startTick.load();
  uint64_t lastPostTick = 0;
  const ProgressCallback progress = [this, taskStartTick, &lastPostTick, window = queued.window](const Progress& p) {
    return reportProgress(p, taskStartTick, lastPostTick, window);
  };

  TaskFigures figures;
  Result<ArchiveStats> result = ArchiveStats();
  const TaskRequest& request = queued.request;
  const TaskKindFacts& facts = taskKindFacts(request.kind);
  if (facts.createsArchive && !request.freeNameBase.empty()) {
    // The name was free when the task was queued; whatever appeared there since is kept.
    std::wstring target = freeOutputAtStart(queued);
    {
      std::lock_guard<std::mutex> lock(mutex);
      live.outputPath = target;
    }
    result = createUnderFreeName(*services.engine, request, target, progress, figures);
  } else if (facts.makesOwnFolder && !request.freeNameBase.empty()) {
    // The folder was free when the task was queued; one that appeared there since is the user's,
    // or another program's: the files go into a new one beside it, which the result names.
    result = extractIntoNewFolder(queued, progress, figures);
  } else {
    result = facts.work(*services.engine, request, progress, figures);
  }
  if (result.failed() && facts.readsArchive)
    result = judgedDamage(*services.engine, std::move(result).failure(), request.path, progress);

  {
    std::lock_guard<std::mutex> lock(mutex);
    live.active = false;
    live.finished = true;
    const double seconds = (double(services.tickMilliseconds() - taskStartTick) - double(pausedMs.load())) / 1000.0;
    live.elapsedSeconds = seconds > 0 ? seconds : 0;
    if (result.failed()) {
      live.succeeded = false;
      live.cancelled = result.failure().code == StatusCode::canceled;
      live.errorCode = int32_t(result.failure().code);
      live.errorMessage = result.failure().message;
      live.errorFacts = result.failure().facts;
    } else {
      live.succeeded = true;
      live.stats = result.value();
      live.progress.phase = Progress::Phase::Done;
    }
    if (figures.recovery) live.recovery = *figures.recovery;
    if (figures.parts) live.parts = *figures.parts;
    if (figures.compare) {
      live.compareIdentical = figures.compare->identical;
      live.compareDifferent = figures.compare->different;
      live.compareOnlyInArchive = figures.compare->onlyInArchive;
      live.compareOnlyInFolder = figures.compare->onlyInFolder;
      lastCompare = std::move(*figures.compare);
    }
    if (figures.duplicates) {
      live.duplicateGroups = figures.duplicates->groups.size();
      live.duplicateRedundant = figures.duplicates->redundantCopies;
      live.duplicateReclaimable = figures.duplicates->reclaimableBytes;
      lastDuplicates = std::move(*figures.duplicates);
    }
    if (!figures.outputPath.empty()) live.outputPath = std::move(figures.outputPath);
    live.outputMoved = figures.outputMoved;
    live.keptArchive = figures.keptArchive;
    live.readKind = figures.readKind;
    live.recordDamaged = figures.recordDamaged;
  }
  busy_ = false;
}

}  // namespace tolzeb::ui
