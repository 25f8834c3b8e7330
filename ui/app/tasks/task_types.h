// One unit of background work as a page, a tool or a shell job describes it, and what the window
// is shown of each task: its state, its live progress and its outcome.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/core/types.h"
#include "engine/recovery/protect.h"
#include "formats/archive_kind.h"

namespace tolzeb::ui {

// The runner stores a kind's low byte. A value that names no kind is queued and fails when it
// runs.
enum class TaskKind : int32_t {
  Create = 1,
  Extract = 2,
  Export = 3,
  Verify = 4,
  Test = 5,
  Split = 6,
  Merge = 7,
  Duplicates = 8,
  Compare = 9,
  Scan = 10,
  Repair = 11,
};

enum class TaskState : uint8_t {
  Waiting = 0,
  Running = 1,
  Held = 2,  // running, but held by the user
  Done = 3,
  Failed = 4,
  Cancelled = 5,
};

// Done, Failed and Cancelled.
bool isFinished(TaskState state);
// The catalogue key of the state's word: "tasks.state_waiting" to "tasks.state_cancelled".
const char* taskStateKey(TaskState state);

// A kind by its low byte, the part the runner compares and stores.
inline TaskKind taskKindOf(int32_t kind) { return TaskKind(uint8_t(kind)); }
inline TaskKind taskKindOf(TaskKind kind) { return taskKindOf(int32_t(kind)); }

struct TaskRequest {
  TaskKind kind{};                    // none: queued, and fails when it runs
  std::vector<std::wstring> sources;  // Create: files and folders to pack
  // The archive to write, or to read, check, split, scan or repair; Merge: the first part.
  std::wstring path;
  std::wstring destination;             // Extract, Export: target folder; Merge: the merged archive
  std::vector<std::wstring> selection;  // entries to extract, empty for all; Export: exactly one
  // Create's options. Its password also serves Verify, Test, Duplicates and Compare, its thread
  // count and memory budget Verify and Test of a ".zeb".
  CompressionOptions compression;
  ExtractOptions extraction;  // Extract, Export, and testing a foreign archive
  uint64_t partSize = 0;      // Split, in bytes
  std::wstring compareFolder;
  bool deepCompare = false;      // compare files of equal size by SHA-256 instead of modification time
  ArchiveKind format = ArchiveKind::zeb;  // Create: the kind to write
  uint32_t recoveryPercent = 0;  // Create of a ".zeb": 0 none, 1 to 30
  // Repair started from an extraction that damage stopped: that extraction, to be offered again
  // into the same folder once the archive is whole (ExtractOptions::adoptIdenticalFiles set).
  std::shared_ptr<const TaskRequest> extractAfterRepair;
  // Create: when set, an archive found at `path` when the task starts is never replaced; the
  // first free numbered form of this name in the same folder is written instead. Extract: when
  // set, `destination` is a new folder of the task's own: one found there when the task starts
  // (the user's, made meanwhile) is never written into; the first free numbered form of this name
  // beside it is made instead.
  std::wstring freeNameBase;
};

// What a create that did not finish left at its target.
enum class KeptArchive : uint8_t {
  None = 0,
  Unchecked = 1,      // written in full and in place; the check after writing did not finish
  WithoutRecord = 2,  // written and checked; the recovery record it asked for was not added
};

// The figures of a split or a merge; both results begin with the part count and a byte count
// (the archive length of a split, the bytes written by a merge).
struct TaskParts {
  uint64_t partCount = 0;
  uint64_t byteCount = 0;
  uint64_t partSize = 0;
  double seconds = 0;
};

// What the window shows of the current or last task. Empty: every number 0, every flag false.
struct TaskSnapshot {
  uint8_t kind = 0;
  bool active = false;    // starting or running
  bool held = false;      // active, but held by the user: it neither reads nor writes
  bool finished = false;  // ended; set with active false
  bool succeeded = false;
  bool cancelled = false;  // failed with code 6
  Progress progress;       // the last progress the operation reported
  ArchiveStats stats;      // the value on success; zero for kinds whose figures are below
  int32_t errorCode = 0;   // a StatusCode
  std::wstring errorMessage;
  FailureFacts errorFacts;  // what the failure names beside its message: a method, a file
  // The kind a task that reads any archive took it for: a failure is worded by it.
  ArchiveKind readKind = ArchiveKind::zeb;
  std::wstring path;
  // Where the result lies: path for Create, Split and Repair; destination for Extract, Export
  // and Merge (an Export's exported file once it succeeded); empty for the other kinds.
  std::wstring outputPath;
  double elapsedSeconds = 0;  // without the time the task was held
  // elapsedSeconds when the current phase of its progress began (a create's check after writing
  // starts its own count of work): the time left goes by the rate of that phase alone.
  double phaseStartSeconds = 0;
  TaskParts parts;
  uint64_t compareIdentical = 0;
  uint64_t compareDifferent = 0;
  uint64_t compareOnlyInArchive = 0;
  uint64_t compareOnlyInFolder = 0;
  uint64_t duplicateGroups = 0;
  uint64_t duplicateRedundant = 0;
  uint64_t duplicateReclaimable = 0;
  RecoveryReport recovery;  // of a scan, a repair, or the record added after a create
  // A create that failed or was cancelled after its archive was in place keeps that archive.
  KeptArchive keptArchive = KeptArchive::None;
  // The output went elsewhere than the request said (outputPath): its name was taken meanwhile.
  bool outputMoved = false;
  // Extract: its request, to run it again once a repair restored the archive; Repair: the
  // extraction it was started for (TaskRequest::extractAfterRepair). Null otherwise.
  std::shared_ptr<const TaskRequest> extraction;
  // A check that found the data whole found the archive's recovery record damaged.
  bool recordDamaged = false;
};

// One row of the runner's list, from queueing until the user clears it.
struct TaskEntry {
  uint64_t id = 0;
  uint8_t kind = 0;
  TaskState state = TaskState::Waiting;
  // While open, the task is to make a new item at its snapshot's outputPath (claimedOutputOf).
  bool claimsOutput = false;
  std::wstring title;
  std::wstring detail;
  // At queueing only kind, path and outputPath; a full copy of the live snapshot at the end.
  TaskSnapshot snapshot;
};

// The snapshot's outputPath for a request.
std::wstring outputPathOf(const TaskRequest& request);
// The one new item a request makes, which no other open task may make too: a create's archive, a
// merge's merged archive, the folder of its own an extraction given freeNameBase makes; empty for
// the requests that make none (an extraction into a folder that is there already).
std::wstring claimedOutputOf(const TaskRequest& request);

// Seconds left for `done` of `total` (the work of progress_work.h) after `elapsed` seconds at the
// average rate so far. None while nothing is done, before the first second, or for an unknown
// total; 0 once done reaches the total.
std::optional<double> remainingSeconds(uint64_t done, uint64_t total, double elapsed);
// The time the task's current phase still needs, at the rate of that phase's own work: an earlier
// phase, which counted other work at another pace, says nothing of it.
std::optional<double> phaseSecondsLeft(const TaskSnapshot& task);

}  // namespace tolzeb::ui
