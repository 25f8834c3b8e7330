// The tasks page: every task of the queue from the moment it is queued until it is cleared, one
// row each, with the buttons that hold, reorder, stop and clear them. It reads only the entries
// the window copied from the runner at the start of the paint.
#include "ui/app/pages/tasks/tasks_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/progress_work.h"
#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;
using i18n::translateWithArgs;

constexpr float kTasksMinimumWidth = 420;
constexpr float kTaskRowHeight = 86;
constexpr float kTasksEmptyListHeight = 96;
constexpr float kRowsTop = 58;        // from the card's top
constexpr float kCardBottomGap = 14;  // below the last row
constexpr float kTextInset = 128;     // from the row's left
constexpr float kButtonsWidth = 278;  // kept free at the row's right, more when the buttons need it

bool isActive(TaskState state) { return state == TaskState::Running || state == TaskState::Held; }

std::wstring activeDetails(const TaskEntry& entry) {
  const Progress& progress = entry.snapshot.progress;
  const uint64_t done = progress.bytesDone;
  const uint64_t total = progress.bytesTotal;
  std::wstring text =
      total == 0
          ? formatBytes(done)
          : translateWithArgs("tasks.progress_of", {Arg("done", formatBytes(done)), Arg("total", formatBytes(total))});
  text += i18n::kFactSeparator;
  text += formatDuration(entry.snapshot.elapsedSeconds);
  if (entry.state == TaskState::Held) return text + i18n::kFactSeparator + translate("tasks.held_suffix");
  // The estimate goes by the work, items included: files without bytes take time too.
  if (workTotal(progress) == 0) return text;
  text += i18n::kFactSeparator;
  const std::optional<double> left = phaseSecondsLeft(entry.snapshot);
  if (!left) return text + translate("tasks.estimating");
  return text + translateWithArgs("tasks.about_left", {Arg("time", formatDuration(*left))});
}

struct QueueCounts {
  int64_t waiting = 0;
  int64_t finished = 0;
  bool anyActive = false;
};

QueueCounts countQueue(const std::vector<TaskEntry>& entries) {
  QueueCounts counts;
  for (const TaskEntry& entry : entries) {
    if (entry.state == TaskState::Waiting) ++counts.waiting;
    if (isFinished(entry.state)) ++counts.finished;
    if (isActive(entry.state)) counts.anyActive = true;
  }
  return counts;
}

// The labels of a row's buttons and the widths they need: the same on every row, so translated
// and measured once a paint.
struct RowButtonLabels {
  std::wstring up;
  std::wstring down;
  std::wstring stop;
  float upWidth = 0;
  float downWidth = 0;
  float stopWidth = 0;
};

RowButtonLabels rowButtonLabels(Canvas& canvas) {
  RowButtonLabels labels{translate("tasks.move_up"), translate("tasks.move_down"), translate("tasks.stop")};
  labels.upWidth = buttonWidthFor(canvas, labels.up, Icon::None, 70);
  labels.downWidth = buttonWidthFor(canvas, labels.down, Icon::None, 88);
  labels.stopWidth = buttonWidthFor(canvas, labels.stop, Icon::None, 78);
  return labels;
}

struct RowButton {
  Rect rect;
  const std::wstring& label;
  Command command;
  bool enabled;
};

struct RowPainter {
  Canvas& canvas;
  const IconSet& icons;
  HitRegions& regions;
  Interaction interaction;
  const RowButtonLabels& labels;
  Rect visible;  // the part of the page on the screen

  // A row out of view draws nothing, but records the regions a drawn one does, in the same order:
  // its buttons keep their places in the Tab order, and the window scrolls to the one Tab reaches.
  void paint(const std::vector<TaskEntry>& entries, size_t i, Rect row) const {
    const TaskEntry& entry = entries[i];
    const auto index = static_cast<int32_t>(i);
    // The buttons from the right, each as wide as its label needs.
    const float stopLeft = row.right - 12 - labels.stopWidth;
    const float downLeft = stopLeft - 8 - labels.downWidth;
    const float upLeft = downLeft - 8 - labels.upWidth;
    const bool inView = row.bottom > visible.top && row.top < visible.bottom;
    if (inView) paintContent(entry, index, row, upLeft, stopLeft);

    const float y = row.top;
    const auto button = [&](const RowButton& b) {
      if (inView) {
        drawButton(canvas, icons, interaction, regions, b.rect, b.label, b.command, ButtonStyle::Quiet, Icon::None,
                   b.enabled, index);
      } else {
        addButtonRegion(regions, b.rect, b.command, b.enabled, index);
      }
    };
    if (entry.state == TaskState::Waiting) {
      const bool nextWaiting = i + 1 < entries.size() && entries[i + 1].state == TaskState::Waiting;
      button({{upLeft, y + 24, downLeft - 8, y + 58}, labels.up, Command::MoveTaskUp, i != 0});
      button({{downLeft, y + 24, stopLeft - 8, y + 58}, labels.down, Command::MoveTaskDown, nextWaiting});
    }
    if (!isFinished(entry.state)) {
      button({{stopLeft, y + 24, row.right - 12, y + 58}, labels.stop, Command::CancelTaskRow, true});
    }
    addHitRegion(regions, row, Command::TaskRow, index, false);
  }

  // Everything of a row but its buttons.
  void paintContent(const TaskEntry& entry, int32_t index, Rect row, float upLeft, float stopLeft) const {
    const bool active = isActive(entry.state);
    if (active) {
      canvas.fillRoundedRect(row, 6, palette::brandTint);
    } else if (interaction.hoverId == Command::TaskRow && interaction.hoverIndex == index) {
      canvas.fillRoundedRect(row, 6, palette::hoverOverlay);
    }
    const float y = row.top;
    const bool accent = entry.state == TaskState::Running || entry.state == TaskState::Failed;
    canvas.drawText(translate(taskStateKey(entry.state)), TextStyle::Caption,
                    {row.left + 14, y + 10, row.left + 120, y + 30},
                    accent ? palette::brandRed : palette::textSecondary, TextAlign::Leading);

    // The text gives way to the buttons the row has, and a finished row, which has none, gives its
    // text the whole width.
    const float textLeft = row.left + kTextInset;
    const float textRight = entry.state == TaskState::Waiting ? std::min(row.right - kButtonsWidth, upLeft - 16)
                            : isFinished(entry.state)         ? row.right - 14
                                                              : stopLeft - 16;
    const float textWidth = std::max(textRight - textLeft, 0.0f);
    canvas.drawText(fitText(canvas, entry.title, TextStyle::BodyStrong, textWidth), TextStyle::BodyStrong,
                    {textLeft, y + 8, textRight, y + 32}, palette::textPrimary, TextAlign::Leading);
    const std::wstring warning = taskWarningLine(entry.snapshot);
    const std::wstring details = paintTaskDetails(entry);
    // A finished row without a warning has the bar's line free: a summary too long for one line
    // goes on to it, so that the fact it ends with (where the files went) still shows.
    const bool twoLines = isFinished(entry.state) && warning.empty() && textWidth > 0 &&
                          ui::textWidth(canvas, details, TextStyle::Caption) > textWidth;
    canvas.drawText(twoLines ? fitText(canvas, details, TextStyle::Caption, 2 * textWidth * 0.92f)
                             : fitText(canvas, details, TextStyle::Caption, textWidth),
                    TextStyle::Caption, {textLeft, y + 34, textRight, twoLines ? y + 78 : y + 56},
                    palette::textSecondary, TextAlign::Leading);
    // What the engine warned of beside a success, in the accent of the panel's headline: below the
    // summary, where a running row has its bar.
    if (!warning.empty()) {
      canvas.drawText(fitText(canvas, warning, TextStyle::Caption, textWidth), TextStyle::Caption,
                      {textLeft, y + 56, textRight, y + 78}, palette::brandRed, TextAlign::Leading);
    }

    if (active && workTotal(entry.snapshot.progress) != 0) {
      const Rect track{textLeft, y + 62, textRight, y + 68};
      canvas.fillRoundedRect(track, 3, palette::divider);
      const double fraction = workFraction(entry.snapshot.progress);
      const auto filled = static_cast<float>(track.width() * fraction);
      if (filled > 0)
        canvas.fillRoundedRect({track.left, track.top, track.left + filled, track.bottom}, 3, palette::brandRed);
    }
  }
};

}  // namespace

std::wstring paintTaskDetails(const TaskEntry& entry) {
  const TaskSnapshot& snapshot = entry.snapshot;
  switch (entry.state) {
    case TaskState::Waiting:
      return entry.detail;
    case TaskState::Done:
      // The panel's summary of the kind: each size says what it is (a new archive's own size, the
      // bytes an extraction wrote), and a split or a duplicate search gives its own figures.
      return taskKindFacts(snapshot.kind).succeededSummary(snapshot);
    case TaskState::Failed:
      return snapshot.errorCode != 0 ? archiveFailureText(static_cast<StatusCode>(snapshot.errorCode),
                                                          snapshot.readKind, snapshot.errorFacts.method)
                                     : translate("tasks.state_failed");
    case TaskState::Cancelled:
      return translate("tasks.stopped_early");
    case TaskState::Running:
    case TaskState::Held:
      break;
  }
  return activeDetails(entry);
}

float paintTasksPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const TaskQueueView& queue,
                     Rect page, HitRegions& regions) {
  const PageColumn column = pageColumn(page, window.scrollOffset, kTasksMinimumWidth);
  const float L = column.left, R = column.right;
  const Interaction interaction = window.interaction();
  const std::vector<TaskEntry>& entries = queue.entries;
  const QueueCounts counts = countQueue(entries);

  const float c = paintPageHeading(canvas, L, R, column.top, "tasks.title", "tasks.subtitle") + 94;
  // Longer translations widen the buttons; the summary moves along after them.
  const std::wstring hold = translate(queue.paused ? "action.resume" : "action.hold");
  const float holdRight = L + buttonWidthFor(canvas, hold, Icon::None, 150);
  drawButton(canvas, icons, interaction, regions, {L, c, holdRight, c + 38}, hold, Command::HoldQueue,
             ButtonStyle::Secondary, Icon::None, counts.anyActive);
  const std::wstring clear = translate("tasks.clear_finished");
  const float clearLeft = holdRight + 10;
  const float clearRight = clearLeft + buttonWidthFor(canvas, clear, Icon::None, 186);
  drawButton(canvas, icons, interaction, regions, {clearLeft, c, clearRight, c + 38}, clear, Command::ClearFinished,
             ButtonStyle::Secondary, Icon::None, counts.finished > 0);
  canvas.drawText(
      translateWithArgs("tasks.queue_summary",
                        {Arg("waiting", i18n::formatCount(i18n::CountedKey("count.waiting"), counts.waiting)),
                         Arg("finished", i18n::formatCount(i18n::CountedKey("count.finished"), counts.finished))}),
      TextStyle::Caption, {clearRight + 14, c + 8, std::max(R, clearRight + 14), c + 30}, palette::textSecondary,
      TextAlign::Leading);

  const float Q = c + 56;
  const float H = entries.empty() ? kTasksEmptyListHeight : kTaskRowHeight * static_cast<float>(entries.size());
  const float cardBottom = Q + kRowsTop + H + kCardBottomGap;
  drawCard(canvas, {L, Q, R, cardBottom}, translate("tasks.queue_panel"));
  if (entries.empty()) {
    canvas.drawText(translate("tasks.empty"), TextStyle::Body, {L + 18, Q + 74, R - 18, Q + 122},
                    palette::textSecondary, TextAlign::Leading);
  }
  const RowButtonLabels labels = rowButtonLabels(canvas);
  const RowPainter rows{canvas, icons, regions, interaction, labels, page};
  for (size_t i = 0; i < entries.size(); ++i) {
    const float y = Q + kRowsTop + kTaskRowHeight * static_cast<float>(i);
    rows.paint(entries, i, {L + 12, y, R - 12, y + kTaskRowHeight});
  }
  return cardBottom - (page.top - window.scrollOffset);
}

}  // namespace tolzeb::ui
