// The task panel: the card over the page area that follows the current task while it runs and
// reports how it ended, worded for the task's kind. It has three looks chosen from the snapshot
// alone: running (with Cancel, Hold or Resume, Run in background), succeeded and failed or
// cancelled (with Close, Open folder where a result lies in a folder, Repair where the archive's
// recovery record can restore the damage that stopped the task, and Extract again after a repair
// that restored the archive an extraction had stopped on).
#pragma once

#include <string>

#include "ui/app/tasks/task_queue_view.h"
#include "ui/app/tasks/task_types.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"

namespace tolzeb::ui {

class IconSet;

inline constexpr float kTaskPanelMaximumWidth = 560;
inline constexpr float kTaskPanelRunningHeight = 286;
inline constexpr float kTaskPanelEndedHeight = 232;

// The card centred in the page area `area`: at most 560 wide, 286 high while the task is active
// and 232 once it has ended. An ended task's summary has two lines of room; the card grows by
// whatever more `summaryHeight` needs, so that a long one never runs into the buttons.
Rect taskPanelRect(const TaskSnapshot& task, Rect area, float summaryHeight = 0);

// How much of the bar is filled, 0..1: bytes done of the total (0 without a total), and all of
// it once a task has succeeded.
double taskBarFraction(const TaskSnapshot& task);

// The headline: what the task is doing while it runs, how it ended afterwards.
std::wstring taskPanelHeadline(const TaskSnapshot& task);
// Whether the headline is good news (ink) or not (accent). A scan that found damage did its
// job; a repair that left the archive incomplete did not, nor did a task the engine warned of
// (taskWarningLine). An archive without a recovery record is no failure: it was never given one.
bool taskHeadlineIsGoodNews(const TaskSnapshot& task);
// Whether the summary reads as news (muted) rather than as a failure (accent): while the task runs,
// once it succeeded, and for an archive that has no recovery record to scan or repair from.
bool taskSummaryIsCalm(const TaskSnapshot& task);

// The line under the bar: phase, percentage, bytes and speed while the task runs (held: that it
// is held, without a speed); the kind's figures once it succeeded, then each warning on lines of
// its own with the first few names it concerns and how many more there are; what went wrong, or
// what a cancel left behind, otherwise. A failure's details follow on a line of their own.
std::wstring taskPanelSummary(const TaskSnapshot& task);

// What the engine warned of beside a success, one counted sentence each, without the names: the
// entries an extraction wrote under another name (Windows cannot hold the stored one) and the
// sources that changed while a create read them (the archive holds them as scanned). Empty when
// there is nothing to say, and for a task that is running or did not succeed.
std::wstring taskWarningLine(const TaskSnapshot& task);

// "Remaining:  ..." while the task runs; while it is held, that it waits for Resume. Held time is
// left out of the elapsed time, so a hold does not stretch the estimate.
std::wstring remainingTimeText(const TaskSnapshot& task);

// Whether the result lies somewhere Open folder can show: a succeeded create, extraction,
// export, split, merge or repair, or the files a failed extraction kept.
bool taskOutputCanBeOpened(const TaskSnapshot& task);

// Whether the failure is damage that the archive's own recovery record can restore, so that the
// panel offers Repair of repairTarget: the archive the task read (task.path), or the one a merge
// joined from a damaged part all the same (its outputPath). A scan or repair is no such task.
bool taskOffersRepair(const TaskSnapshot& task);
std::wstring repairTarget(const TaskSnapshot& task);

// Whether a repair that restored the archive was started for an extraction that damage stopped,
// so that the panel offers to run that extraction again, into the same folder (task.extraction).
bool taskOffersExtractAgain(const TaskSnapshot& task);

// Dims `area` and draws the panel in it from the queue's front task, whether it is paused and how
// many tasks are open, adding the hit regions of its buttons.
void paintTaskPanel(Canvas& canvas, const IconSet& icons, const TaskQueueView& queue, const Interaction& interaction,
                    Rect area, HitRegions& regions);

}  // namespace tolzeb::ui
