// What sets one kind of task apart, one row per kind: how the queue names it, how the task panel
// words it running and ended, what it leaves behind, and the work it runs. A new kind is one new
// row; a kind the table does not know gets the row of an unknown kind.
#pragma once

#include <cstdint>
#include <string>

#include "ui/app/tasks/task_types.h"
#include "ui/app/tasks/task_work.h"

namespace tolzeb::ui {

// The part of a request a queue row or an output path is taken from. As a title's name, Path
// gives the archive's file name and FirstSelection the first selected entry's name; as a detail,
// Sources gives the one source, or how many there are.
enum class RequestPart : uint8_t { None, Path, Destination, Sources, CompareFolder, FirstSelection };

// The headline of a task whose report decides how it went, and whether that is good news.
struct ReportVerdict {
  const char* key;
  bool goodNews;
};

struct TaskKindFacts {
  TaskKind kind;

  // The queue row: a title of titleKey with the name from titleName (titleKey alone when None),
  // or unnamedKey's text when there is no name; the detail line beneath it.
  const char* titleKey;
  RequestPart titleName;
  const char* unnamedKey = nullptr;  // nullptr: an empty name stays empty
  RequestPart detail;
  RequestPart output;  // where the result lies, for Open folder and the snapshot

  // The task panel.
  const char* runningKey;
  const char* succeededKey = nullptr;  // unset where succeededVerdict words the headline
  ReportVerdict (*succeededVerdict)(const RecoveryReport&) = nullptr;  // set: the report words the headline
  std::wstring (*succeededSummary)(const TaskSnapshot&);
  const char* failedKey;  // nullptr: a check that could not run is named by what went wrong
  const char* cancelledKey;
  // The counted sentence of the files a failure left in place (the failure's filesKept), said after
  // the reason when there are any. nullptr: the kind leaves none.
  const char* failedKeptKey = nullptr;
  bool measuresTotal;                // the progress gets a byte total the remaining time is worked out from
  bool outputOpens;                  // what it leaves can be shown by Open folder
  bool outputIsFolder = false;       // its output is a folder it writes files into, not a file
  bool needsRecoveryRecord = false;  // a general failure means the archive has no recovery record
  bool createsArchive = false;       // an archive left at its target after a late failure is kept
  bool writesOutputFile = false;     // it writes one new file at its output, which no other open task may write
  bool makesOwnFolder = false;       // given freeNameBase, its output is a new folder no other open task may take
  // It reads the archive at its path: damage that stops it is judged by the archive's recovery
  // record (judgedDamage), so that the panel can offer Repair.
  bool readsArchive = false;
  // Damage its engine call reports is restored by repairing its output, not its path (a merge
  // that joined a damaged part all the same).
  bool repairsOutput = false;

  TaskWork work;
};

// The row of `kind` (a TaskKind by its low byte, as the runner stores it).
const TaskKindFacts& taskKindFacts(int32_t kind);
inline const TaskKindFacts& taskKindFacts(TaskKind kind) { return taskKindFacts(int32_t(kind)); }

}  // namespace tolzeb::ui
