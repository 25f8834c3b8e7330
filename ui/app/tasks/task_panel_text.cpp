// The task panel's wording: headline, summary and remaining time, by kind and outcome.
#include <algorithm>
#include <vector>

#include "engine/core/progress_work.h"
#include "engine/core/shown_text.h"
#include "ui/app/shared/path_parts.h"
#include "ui/app/tasks/protect_command.h"
#include "ui/app/tasks/task_outcome.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/app/tasks/task_summaries.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::CountedKey;
using i18n::formatCount;
using i18n::formatDecimal;
using i18n::formatInteger;
using i18n::translate;
using i18n::translateWithArgs;

constexpr double kSecondsInADay = 86400;
// Below this the elapsed time is too short for a speed worth showing.
constexpr double kFirstSpeedSeconds = 0.2;

std::wstring figure(uint64_t value) { return formatInteger(int64_t(std::min<uint64_t>(value, INT64_MAX))); }
std::wstring percentText(double value, int decimals) {
  return translateWithArgs("unit.percent", {Arg("count", formatDecimal(value, decimals))});
}
std::wstring secondsText(const TaskSnapshot& task) {
  return translateWithArgs("unit.seconds", {Arg("count", formatDecimal(task.elapsedSeconds, 1))});
}

const char* phaseKey(Progress::Phase phase) {
  switch (phase) {
    case Progress::Phase::Scanning:
      return "task.scanning";
    case Progress::Phase::Analyzing:
      return "task.analysing";
    case Progress::Phase::Encoding:
    case Progress::Phase::Writing:
      return "task.compressing";
    case Progress::Phase::Verifying:
      return "task.verifying";
    case Progress::Phase::Decoding:
      return "task.reading";
    case Progress::Phase::Restoring:
      return "task.extracting";
    case Progress::Phase::Done:
      return "task.done";
  }
  return "task.working";
}

// A scan or repair of an archive that was never given a recovery record: nothing went wrong, there
// is only nothing to check against.
bool endedWithoutRecord(const TaskSnapshot& task) {
  return !task.active && !task.succeeded && !task.cancelled && taskKindFacts(task.kind).needsRecoveryRecord &&
         StatusCode(task.errorCode) == StatusCode::general;
}

// A check that could not run is not a check that found damage: a file that is no archive, a
// wrong password or a read error is named as what it is.
std::wstring failedHeadline(const TaskSnapshot& task) {
  const char* key = taskKindFacts(task.kind).failedKey;
  if (key) return translate(key);
  const StatusCode code = StatusCode(task.errorCode);
  if (code == StatusCode::corrupt_archive) return translate("result.archive_damaged");
  return archiveFailureText(code, task.readKind, task.errorFacts.method);
}

// The record checks only what it covers: the footer lies outside it, and an archive whose
// shards all match may still not open. Neither may be reported as "no damage" or "whole".
bool footerLeftDamaged(const RecoveryReport& report) { return report.footerDamaged && !report.footerRebuilt; }
bool scanFoundDamage(const RecoveryReport& report) {
  return report.damagedShards > 0 || report.footerDamaged || !report.openFailure.empty();
}
// Groups past the record, a footer that could not be rebuilt, or an archive that still does not open.
bool repairLeftItIncomplete(const RecoveryReport& report) {
  return report.groupsBeyondRepair > 0 || footerLeftDamaged(report) || !report.openFailure.empty();
}

// The engine's own English goes on a line of technical details under the reason; a message that
// only repeats the reason (the English for an English reason) adds nothing.
std::wstring withDetails(std::wstring text, const std::wstring& message) {
  if (message.empty() || message == text) return text;
  const std::wstring details = translateWithArgs("error.details", {Arg("message", message)});
  return text.empty() ? details : text + L"\n" + details;
}

// A path a failure names, as the user knows it: below the folder a task writes into, the part under
// that folder (two files of one name in different folders stay apart); elsewhere its name.
std::wstring shownFailurePath(const TaskSnapshot& task, const std::wstring& path) {
  std::wstring root = task.outputPath;
  while (!root.empty() && isEitherSeparator(root.back())) root.pop_back();
  if (taskKindFacts(task.kind).outputIsFolder && !root.empty() && path.size() > root.size() + 1 &&
      path.compare(0, root.size(), root) == 0 && isEitherSeparator(path[root.size()])) {
    return path.substr(root.size() + 1);
  }
  const std::wstring name = lastComponent(path);
  return name.empty() ? path : name;
}

// The file a failure concerns: the one the engine named, else the one the task writes, else the
// one it reads. A task that writes into a folder has no file of its own to name.
std::wstring failedFileName(const TaskSnapshot& task) {
  if (!task.errorFacts.path.empty()) return shownFailurePath(task, task.errorFacts.path);
  if (taskKindFacts(task.kind).outputIsFolder) return {};
  return lastComponent(task.outputPath.empty() ? task.path : task.outputPath);
}

// The folder that refused a new file: the one the engine named, else, when the engine named
// nothing, the folder the task writes into.
std::wstring failedFolderName(const TaskSnapshot& task) {
  const FailureFacts& facts = task.errorFacts;
  if (!facts.folder.empty()) return shownFailurePath(task, facts.folder);
  if (facts.path.empty() && taskKindFacts(task.kind).outputIsFolder && !task.outputPath.empty())
    return shownFailurePath(task, task.outputPath);
  return {};
}

std::wstring runningSummary(const TaskSnapshot& task) {
  const Progress& progress = task.progress;
  const std::wstring percent = percentText(taskBarFraction(task) * 100, 0);
  // A held task moves at no speed; the one it had before the hold would be a figure of the past.
  if (task.held) {
    return translateWithArgs("task.progress_held",
                             {Arg("percent", percent), Arg("done", formatBytes(progress.bytesDone)),
                              Arg("total", formatBytes(progress.bytesTotal))});
  }
  const double speed = task.elapsedSeconds > kFirstSpeedSeconds ? double(progress.bytesDone) / task.elapsedSeconds : 0;
  return translateWithArgs(
      "task.progress", {Arg("title", translate(phaseKey(progress.phase))), Arg("percent", percent),
                        Arg("done", formatBytes(progress.bytesDone)), Arg("total", formatBytes(progress.bytesTotal)),
                        Arg("speed", i18n::formatSpeed(speed))});
}

// The files a failed task had put in place in full and left there; 0 for a kind that keeps none.
uint64_t filesKept(const TaskSnapshot& task) {
  if (task.active || task.succeeded || task.cancelled || !taskKindFacts(task.kind).failedKeptKey) return 0;
  return task.errorFacts.filesKept;
}

// What the user can do about damage no recovery record restores: where the format keeps entries
// apart, take the others out; otherwise, turn to another copy.
const char* withoutRecordKey(const TaskSnapshot& task) {
  if (StatusCode(task.errorCode) != StatusCode::corrupt_archive || !taskKindFacts(task.kind).readsArchive)
    return nullptr;
  const DamageFacts& damage = task.errorFacts.damage;
  if (!damage.namedEntries.empty()) {
    const bool keepsEntriesApart = task.readKind == ArchiveKind::zeb || task.readKind == ArchiveKind::zip ||
                                   task.readKind == ArchiveKind::sevenZip;
    return keepsEntriesApart && !damage.alsoLaterEntries ? "failure.other_entries_extractable" : nullptr;
  }
  return damage.part != DamagedPart::unknown ? "failure.no_record_copy" : nullptr;
}

// The reason in the user's language, with the method or the file the engine named. A check's
// headline is already the kind of failure (failedHeadline): its summary does not say it again.
std::wstring failedSummary(const TaskSnapshot& task) {
  if (task.cancelled) return translate(cancelledSummaryKey(task));
  // The headline says it has none; the summary, how to give it one.
  if (endedWithoutRecord(task)) {
    return translateWithArgs("result.add_recovery_record",
                             {Arg("command", protectCommand(task.path)), Arg("check", translate("tools.verify"))});
  }
  const StatusCode code = StatusCode(task.errorCode);
  const TaskKindFacts& facts = taskKindFacts(task.kind);
  std::wstring reason = failureSentence(code, task.errorFacts, failedFileName(task), failedFolderName(task));
  if (reason.empty() && facts.failedKey) reason = archiveFailureText(code, task.readKind, task.errorFacts.method);
  // The engine's own text stays the last line, the one shortened when it runs long.
  if (const uint64_t kept = filesKept(task); kept > 0)
    reason += (reason.empty() ? L"" : L"\n") + formatCount(CountedKey(facts.failedKeptKey), kept);
  const Arg repair("action", translate("tools.repair"));
  std::wstring next;
  if (taskOffersRepair(task)) {
    next = facts.repairsOutput ? translateWithArgs("failure.joined_anyway",
                                                   {Arg("archive", shownText(lastComponent(task.outputPath))), repair})
                               : translateWithArgs("failure.recovery_record", {repair});
  } else if (const char* key = withoutRecordKey(task)) {
    next = translate(key);
  }
  if (!next.empty()) reason += (reason.empty() ? L"" : L"\n") + next;
  return withDetails(reason, task.errorMessage);
}

// The first few of a list the engine reported, one to a line, and how many more there are.
constexpr size_t kListedItems = 3;
template <typename Item, typename Shown>
std::wstring listedLines(const std::vector<Item>& items, Shown shown) {
  std::wstring lines;
  const size_t listed = std::min(items.size(), kListedItems);
  for (size_t i = 0; i < listed; ++i) lines += L"\n" + shown(items[i]);
  if (items.size() > listed) lines += L"\n" + formatCount(CountedKey("result.more_listed"), items.size() - listed);
  return lines;
}

std::wstring renamedEntryLine(const RenamedEntry& entry) {
  return shownText(entry.path) + L" \u2192 " + shownText(entry.writtenAs);
}

// The warning for the entries renamed for one reason: its counted sentence, then (withItems) the
// first few of them; empty when there are none.
std::wstring renamedWarning(const std::vector<RenamedEntry>& renamed, RenameReason reason, bool withItems) {
  std::vector<RenamedEntry> listed;
  size_t count = 0;
  for (const RenamedEntry& entry : renamed) {
    if (entry.reason != reason) continue;
    if (listed.size() < kListedItems) listed.push_back(entry);
    ++count;
  }
  if (count == 0) return {};
  const CountedKey key(reason == RenameReason::nameTaken  ? "result.renamed_taken_entries"
                       : reason == RenameReason::fromRoot ? "result.renamed_rooted_entries"
                                                          : "result.renamed_entries");
  if (!withItems) return formatCount(key, count);
  std::wstring lines = formatCount(key, count) + listedLines(listed, renamedEntryLine);
  if (count > listed.size()) lines += L"\n" + formatCount(CountedKey("result.more_listed"), count - listed.size());
  return lines;
}

// Each warning of a task that succeeded: its counted sentence, then (withItems) what it names.
std::vector<std::wstring> taskWarnings(const TaskSnapshot& task, bool withItems) {
  std::vector<std::wstring> warnings;
  if (task.active || !task.succeeded) return warnings;
  const ArchiveStats& stats = task.stats;
  for (const RenameReason reason :
       {RenameReason::windowsCannotHold, RenameReason::nameTaken, RenameReason::fromRoot}) {
    if (std::wstring warning = renamedWarning(stats.renamed, reason, withItems); !warning.empty())
      warnings.push_back(std::move(warning));
  }
  if (const auto& unplaced = stats.unplaced; !unplaced.empty()) {
    warnings.push_back(
        formatCount(CountedKey("result.unplaced_entries"), unplaced.size()) +
        (withItems ? listedLines(unplaced, [](const std::wstring& path) { return shownText(path); }) : L""));
  }
  if (const auto& unstamped = stats.unstamped; !unstamped.empty()) {
    warnings.push_back(
        formatCount(CountedKey("result.unstamped_files"), unstamped.size()) +
        (withItems ? listedLines(unstamped, [](const UnstampedFile& file) { return shownText(file.path); }) : L""));
  }
  if (task.recordDamaged) warnings.push_back(translate("result.record_damaged"));
  if (const auto& changed = stats.changedWhileRead; !changed.empty()) {
    warnings.push_back(
        formatCount(CountedKey("result.changed_while_read"), changed.size()) +
        (withItems ? listedLines(changed, [](const std::wstring& path) { return shownText(path); }) : L""));
  }
  return warnings;
}

std::wstring verifyOrTestSummary(const TaskSnapshot& task, const char* whatKey) {
  const ArchiveStats& stats = task.stats;
  return translateWithArgs(
      "result.verify_summary",
      {Arg("entries", formatCount(CountedKey("count.entries"), stats.entries)),
       Arg("size", formatBytes(stats.inputBytes)), Arg("what", translate(whatKey)), Arg("seconds", secondsText(task))});
}

}  // namespace

std::wstring createSummary(const TaskSnapshot& task) {
  const ArchiveStats& stats = task.stats;
  const double ratio = stats.inputBytes == 0 ? 0 : double(stats.archiveBytes) * 100 / double(stats.inputBytes);
  std::wstring summary = translateWithArgs(
      "result.compress_summary",
      {Arg("files", formatCount(CountedKey("count.files"), stats.files)), Arg("size", formatBytes(stats.archiveBytes)),
       Arg("percent", percentText(ratio, 1)), Arg("seconds", secondsText(task))});
  // The name asked for was taken by the time the archive was placed: it went to the next free one.
  if (!task.outputPath.empty() && task.outputPath != task.path)
    summary += L"\n" + translateWithArgs("result.saved_as", {Arg("name", shownText(lastComponent(task.outputPath)))});
  return summary;
}

std::wstring extractSummary(const TaskSnapshot& task) {
  const ArchiveStats& stats = task.stats;
  std::wstring summary =
      task.outputMoved
          ? translateWithArgs("result.extract_summary_moved",
                              {Arg("files", formatCount(CountedKey("count.files"), stats.files)),
                               Arg("size", formatBytes(stats.inputBytes)), Arg("name", lastComponent(task.outputPath)),
                               Arg("seconds", secondsText(task))})
          : translateWithArgs("result.extract_summary",
                              {Arg("files", formatCount(CountedKey("count.files"), stats.files)),
                               Arg("size", formatBytes(stats.inputBytes)), Arg("seconds", secondsText(task))});
  // As the policy asked, so no warning; but the count above leaves them out.
  if (stats.skippedExisting > 0)
    summary += L"\n" + formatCount(CountedKey("result.skipped_existing"), stats.skippedExisting);
  return summary;
}

std::wstring exportSummary(const TaskSnapshot& task) {
  return translateWithArgs("result.export_summary",
                           {Arg("name", lastComponent(task.outputPath)),
                            Arg("size", formatBytes(task.stats.inputBytes)), Arg("seconds", secondsText(task))});
}

std::wstring verifySummary(const TaskSnapshot& task) {
  return verifyOrTestSummary(task, "result.checked_structure_and_blocks");
}

std::wstring testSummary(const TaskSnapshot& task) { return verifyOrTestSummary(task, "result.checked_every_block"); }

std::wstring partsSummary(const TaskSnapshot& task) {
  return translateWithArgs("result.split_summary",
                           {Arg("parts", formatCount(CountedKey("count.parts"), task.parts.partCount)),
                            Arg("size", formatBytes(task.parts.byteCount)), Arg("seconds", secondsText(task))});
}

std::wstring duplicatesSummary(const TaskSnapshot& task) {
  return translateWithArgs("result.duplicates_summary",
                           {Arg("groups", formatCount(CountedKey("count.duplicate_groups"), task.duplicateGroups)),
                            Arg("size", formatBytes(task.duplicateReclaimable)), Arg("seconds", secondsText(task))});
}

std::wstring compareSummaryText(uint64_t identical, uint64_t different, uint64_t onlyInArchive, uint64_t onlyInFolder) {
  return translateWithArgs("result.compare_summary",
                           {Arg("same", formatCount(CountedKey("count.identical"), identical)),
                            Arg("differing", formatCount(CountedKey("count.differing"), different)),
                            Arg("onlyArchive", formatCount(CountedKey("count.only_in_archive"), onlyInArchive)),
                            Arg("onlyFolder", formatCount(CountedKey("count.only_in_folder"), onlyInFolder))});
}

std::wstring duplicateFindingsText(uint64_t groups, uint64_t redundantCopies, uint64_t reclaimableBytes) {
  return translateWithArgs("tools.duplicates_summary",
                           {Arg("groups", formatCount(CountedKey("count.duplicate_groups"), groups)),
                            Arg("copies", formatCount(CountedKey("count.redundant_copies"), redundantCopies)),
                            Arg("size", formatBytes(reclaimableBytes))});
}

std::wstring compareSummary(const TaskSnapshot& task) {
  return compareSummaryText(task.compareIdentical, task.compareDifferent, task.compareOnlyInArchive,
                            task.compareOnlyInFolder);
}

std::wstring scanSummary(const TaskSnapshot& task) {
  const RecoveryReport& report = task.recovery;
  if (report.damagedShards > 0) {
    const CountedKey key(report.groupsBeyondRepair > 0 ? "result.scan_beyond_record" : "result.scan_damaged");
    return formatCount(key, report.damagedShards, {Arg("total", figure(report.shardsChecked))});
  }
  if (report.footerDamaged) return translate("result.scan_footer_damaged");
  if (!report.openFailure.empty()) return withDetails(translate("result.does_not_open"), report.openFailure);
  return translateWithArgs("result.scan_clean",
                           {Arg("shards", formatCount(CountedKey("count.shards"), report.shardsChecked)),
                            Arg("seconds", secondsText(task))});
}

std::wstring repairSummary(const TaskSnapshot& task) {
  const RecoveryReport& report = task.recovery;
  const std::wstring rebuilt = formatCount(CountedKey("count.shards"), report.shardsRebuilt);
  if (report.groupsBeyondRepair > 0) {
    return translateWithArgs(
        "result.repair_partial",
        {Arg("shards", rebuilt), Arg("groups", formatCount(CountedKey("count.groups"), report.groupsBeyondRepair))});
  }
  if (footerLeftDamaged(report)) return translateWithArgs("result.footer_not_rebuilt", {Arg("shards", rebuilt)});
  if (!report.openFailure.empty()) return withDetails(translate("result.does_not_open"), report.openFailure);
  if (report.damagedShards == 0 && !report.footerDamaged) {
    return translateWithArgs("result.scan_clean",
                             {Arg("shards", formatCount(CountedKey("count.shards"), report.shardsChecked)),
                              Arg("seconds", secondsText(task))});
  }
  if (report.damagedShards == 0) return translateWithArgs("result.footer_rebuilt", {Arg("seconds", secondsText(task))});
  return translateWithArgs("result.repair_done", {Arg("shards", rebuilt), Arg("seconds", secondsText(task))});
}

ReportVerdict scanVerdict(const RecoveryReport& report) {
  return {scanFoundDamage(report) ? "result.damage_found" : "result.no_damage_found", true};
}

ReportVerdict repairVerdict(const RecoveryReport& report) {
  const bool good = !repairLeftItIncomplete(report);
  // Nothing the record covers was wrong, yet the archive does not open: nothing was repaired.
  if (report.groupsBeyondRepair == 0 && !footerLeftDamaged(report) && !report.openFailure.empty()) {
    return {"error.could_not_repair", good};
  }
  return {good ? "result.archive_repaired" : "result.partly_repaired", good};
}

double taskBarFraction(const TaskSnapshot& task) {
  if (!task.active && task.succeeded) return 1;
  return workFraction(task.progress);
}

std::wstring taskPanelHeadline(const TaskSnapshot& task) {
  const TaskKindFacts& facts = taskKindFacts(task.kind);
  if (task.active) return translate(facts.runningKey);
  if (task.succeeded)
    return translate(facts.succeededVerdict ? facts.succeededVerdict(task.recovery).key : facts.succeededKey);
  if (task.cancelled) return translate("task.cancelled");
  if (endedWithoutRecord(task)) return translate("error.no_recovery_record");
  return failedHeadline(task);
}

bool taskHeadlineIsGoodNews(const TaskSnapshot& task) {
  if (task.active || endedWithoutRecord(task)) return true;
  if (!task.succeeded) return false;
  // Done, but not quite as asked: names changed, or sources archived as they were scanned.
  if (!taskWarnings(task, false).empty()) return false;
  const TaskKindFacts& facts = taskKindFacts(task.kind);
  return !facts.succeededVerdict || facts.succeededVerdict(task.recovery).goodNews;
}

bool taskSummaryIsCalm(const TaskSnapshot& task) { return task.active || task.succeeded || endedWithoutRecord(task); }

std::wstring taskPanelSummary(const TaskSnapshot& task) {
  if (task.active) return runningSummary(task);
  if (!task.succeeded) return failedSummary(task);
  std::wstring summary = taskKindFacts(task.kind).succeededSummary(task);
  for (const std::wstring& warning : taskWarnings(task, true)) summary += L"\n" + warning;
  if (taskOffersExtractAgain(task)) {
    summary += L"\n" + translateWithArgs("result.extract_again_offer",
                                         {Arg("folder", shownText(lastComponent(task.extraction->destination)))});
  }
  return summary;
}

std::wstring taskWarningLine(const TaskSnapshot& task) {
  std::wstring line;
  for (const std::wstring& warning : taskWarnings(task, false))
    line += (line.empty() ? L"" : i18n::kFactSeparator) + warning;
  return line;
}

std::wstring remainingTimeText(const TaskSnapshot& task) {
  if (task.held) return translate("task.remaining_held");
  const uint64_t total = workTotal(task.progress);
  const uint64_t done = workDone(task.progress);
  if (total == 0) {
    return translate(taskKindFacts(task.kind).measuresTotal ? "task.remaining_working_out" : "task.remaining_unknown");
  }
  if (done >= total) return translate("task.remaining_finishing");
  const std::optional<double> estimate = phaseSecondsLeft(task);
  if (!estimate) return translate("task.remaining_estimating");
  if (*estimate > kSecondsInADay) return translate("task.remaining_over_a_day");
  return translateWithArgs("task.remaining_about", {Arg("time", formatDuration(*estimate))});
}

std::wstring repairTarget(const TaskSnapshot& task) {
  return taskKindFacts(task.kind).repairsOutput ? task.outputPath : task.path;
}

bool taskOffersRepair(const TaskSnapshot& task) {
  return !task.active && !task.succeeded && !task.cancelled &&
         StatusCode(task.errorCode) == StatusCode::corrupt_archive && task.errorFacts.damage.recoveryRecord &&
         !repairTarget(task).empty() && !taskKindFacts(task.kind).needsRecoveryRecord;
}

bool taskOffersExtractAgain(const TaskSnapshot& task) {
  return !task.active && task.succeeded && taskKindOf(int32_t(task.kind)) == TaskKind::Repair && task.extraction &&
         !repairLeftItIncomplete(task.recovery);
}

bool taskOutputCanBeOpened(const TaskSnapshot& task) {
  return !task.active && (task.succeeded || filesKept(task) > 0) && taskKindFacts(task.kind).outputOpens;
}

}  // namespace tolzeb::ui
