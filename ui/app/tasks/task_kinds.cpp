/*
 * Holds one constant row of facts per task kind in an array indexed by the kind's number, so that
 * taskKindFacts is a bounds check and an index rather than a search. Row 0, and every low byte
 * past the end of the table, share kUnknownKind, which is worded as an extraction so that no panel
 * line comes out empty. Each row points at its kind's summary and work functions; Scan and Repair
 * word their success through succeededVerdict, every other row through succeededKey. A
 * compile-time check ties each row's position to its kind's number.
 */
#include "ui/app/tasks/task_kinds.h"

#include <array>

#include "ui/app/tasks/task_summaries.h"

namespace tolzeb::ui {
namespace {

using enum RequestPart;

// The row of a kind no other row names. It is worded as an extraction wherever the panel needs a
// word, so that a stray kind never shows an empty line.
constexpr TaskKindFacts kUnknownKind{
    .kind = TaskKind{},
    .titleKey = "queue.untitled",
    .titleName = None,
    .detail = None,
    .output = None,
    .runningKey = "task.extracting_archive",
    .succeededKey = "result.extraction_finished",
    .succeededSummary = extractSummary,
    .failedKey = "error.could_not_extract",
    .cancelledKey = "task.nothing_left_behind",
    .measuresTotal = false,
    .outputOpens = true,
    .work = unknownKindWork,
};

// Indexed by the kind's number; 0 is no kind.
constexpr std::array<TaskKindFacts, 12> kKinds{{
    kUnknownKind,
    {
        .kind = TaskKind::Create,
        .titleKey = "queue.create",
        .titleName = Path,
        .unnamedKey = "queue.create_unnamed",
        .detail = Sources,
        .output = Path,
        .runningKey = "task.creating_archive",
        .succeededKey = "result.archive_created",
        .succeededSummary = createSummary,
        .failedKey = "error.could_not_create",
        .cancelledKey = "task.nothing_left_behind",
        .measuresTotal = true,
        .outputOpens = true,
        .createsArchive = true,
        .writesOutputFile = true,
        .work = createWork,
    },
    {
        .kind = TaskKind::Extract,
        .titleKey = "queue.extract",
        .titleName = Path,
        .detail = Destination,
        .output = Destination,
        .runningKey = "task.extracting_archive",
        .succeededKey = "result.extraction_finished",
        .succeededSummary = extractSummary,
        .failedKey = "error.could_not_extract",
        // Every extraction moves each finished file into place, so what was extracted before the
        // cancel stays.
        .cancelledKey = "task.cancelled_files_kept",
        // The same holds for a failure; the folders it made and left empty are the engine's to
        // remove or name in its message, which the details show.
        .failedKeptKey = "task.failed_files_kept",
        .measuresTotal = true,
        .outputOpens = true,
        .outputIsFolder = true,
        .makesOwnFolder = true,
        .readsArchive = true,
        .work = extractWork,
    },
    {
        .kind = TaskKind::Export,
        .titleKey = "queue.export",
        .titleName = FirstSelection,
        .unnamedKey = "queue.export_unnamed",
        .detail = Destination,
        .output = Destination,
        .runningKey = "task.exporting_file",
        .succeededKey = "result.file_exported",
        .succeededSummary = exportSummary,
        .failedKey = "error.could_not_extract",
        .cancelledKey = "task.nothing_left_behind",
        .measuresTotal = true,
        .outputOpens = true,
        .outputIsFolder = true,
        .readsArchive = true,
        .work = exportWork,
    },
    {
        .kind = TaskKind::Verify,
        .titleKey = "queue.verify",
        .titleName = Path,
        .detail = Path,
        .output = None,
        .runningKey = "task.checking_archive",
        .succeededKey = "result.archive_intact",
        .succeededSummary = verifySummary,
        .failedKey = nullptr,
        .cancelledKey = "task.cancelled_nothing_written",
        .measuresTotal = true,
        .outputOpens = false,
        .readsArchive = true,
        .work = verifyWork,
    },
    {
        .kind = TaskKind::Test,
        .titleKey = "queue.test",
        .titleName = Path,
        .detail = Path,
        .output = None,
        .runningKey = "task.checking_archive",
        .succeededKey = "result.archive_intact",
        .succeededSummary = testSummary,
        .failedKey = nullptr,
        .cancelledKey = "task.cancelled_nothing_written",
        .measuresTotal = true,
        .outputOpens = false,
        .readsArchive = true,
        .work = testWork,
    },
    {
        .kind = TaskKind::Split,
        .titleKey = "queue.split",
        .titleName = Path,
        .detail = Path,
        .output = Path,
        .runningKey = "task.splitting_archive",
        .succeededKey = "result.archive_split",
        .succeededSummary = partsSummary,
        .failedKey = "error.could_not_split",
        // The new parts are all staged before any takes its name and go with a cancel; the parts of
        // an earlier split and the archive stay as they were.
        .cancelledKey = "task.nothing_left_behind",
        .measuresTotal = false,
        .outputOpens = true,
        .readsArchive = true,
        .work = splitWork,
    },
    {
        .kind = TaskKind::Merge,
        .titleKey = "queue.merge",
        .titleName = None,
        .detail = Destination,
        .output = Destination,
        .runningKey = "task.merging_parts",
        .succeededKey = "result.parts_merged",
        .succeededSummary = partsSummary,
        .failedKey = "error.could_not_merge",
        .cancelledKey = "task.nothing_left_behind",
        .measuresTotal = false,
        .outputOpens = true,
        .writesOutputFile = true,
        .repairsOutput = true,
        .work = mergeWork,
    },
    {
        .kind = TaskKind::Duplicates,
        .titleKey = "queue.duplicates",
        .titleName = Path,
        .detail = Path,
        .output = None,
        .runningKey = "task.reading_archive",
        .succeededKey = "result.finished_reading",
        .succeededSummary = duplicatesSummary,
        .failedKey = "error.could_not_read",
        .cancelledKey = "task.cancelled_nothing_written",
        .measuresTotal = false,
        .outputOpens = false,
        .readsArchive = true,
        .work = duplicatesWork,
    },
    {
        .kind = TaskKind::Compare,
        .titleKey = "queue.compare",
        .titleName = Path,
        .detail = CompareFolder,
        .output = None,
        .runningKey = "task.reading_archive",
        .succeededKey = "result.finished_reading",
        .succeededSummary = compareSummary,
        .failedKey = "error.could_not_read",
        .cancelledKey = "task.cancelled_nothing_written",
        .measuresTotal = false,
        .outputOpens = false,
        .readsArchive = true,
        .work = compareWork,
    },
    {
        .kind = TaskKind::Scan,
        .titleKey = "queue.scan",
        .titleName = Path,
        .detail = Path,
        .output = None,
        .runningKey = "task.scanning_for_damage",
        .succeededVerdict = scanVerdict,
        .succeededSummary = scanSummary,
        .failedKey = "error.could_not_read_recovery",
        .cancelledKey = "task.cancelled_nothing_written",
        .measuresTotal = false,
        .outputOpens = false,
        .needsRecoveryRecord = true,
        .work = scanWork,
    },
    {
        .kind = TaskKind::Repair,
        .titleKey = "queue.repair",
        .titleName = Path,
        .detail = Path,
        .output = Path,
        .runningKey = "task.repairing_archive",
        .succeededVerdict = repairVerdict,
        .succeededSummary = repairSummary,
        .failedKey = "error.could_not_repair",
        // Each damaged group is rewritten in place as soon as it is rebuilt.
        .cancelledKey = "task.cancelled_repair_kept",
        .measuresTotal = false,
        .outputOpens = true,
        .needsRecoveryRecord = true,
        .work = repairWork,
    },
}};

// Checked at compile time: for every index from 1 the row there must carry the kind of that
// number, and the array must end with Repair, so a row added out of order or a kind left without a
// row stops the build.
constexpr bool everyRowAtItsNumber() {
  // The walk starts at 1 because row 0 is kUnknownKind, whose TaskKind{} is the zero value and so
  // already sits at its number.
  for (size_t number = 1; number < kKinds.size(); ++number)
    if (size_t(kKinds[number].kind) != number) return false;
  // The last row must be Repair's: with twelve rows Repair is 11, and a kind numbered past it
  // needs both a new row and this bound moved to it, or the check fails.
  return kKinds.size() == size_t(TaskKind::Repair) + 1;
}
// Failing here means a row sits at the wrong index or the table's length no longer matches the
// last kind.
static_assert(everyRowAtItsNumber(), "one row per kind, at the index of its number");

}  // namespace

// Only the low byte of kind picks the row: 257 becomes 1 and gets Create's row, while -1 becomes
// 255 and, like every byte from 12 up, gets kUnknownKind.
const TaskKindFacts& taskKindFacts(int32_t kind) {
  const uint8_t number = uint8_t(kind);
  // Either way the reference is to a constant with static storage, so callers may keep it for as
  // long as the program runs.
  return number < kKinds.size() ? kKinds[number] : kUnknownKind;
}

}  // namespace tolzeb::ui
