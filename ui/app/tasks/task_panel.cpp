#include "ui/app/tasks/task_panel.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/app/shared/command_ids.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::translate;

constexpr Color kScrim = rgb(24, 25, 31, 0.28f);
constexpr Color kPaleBar = rgb(180, 185, 193);

constexpr float kRadius = 12;
constexpr float kInset = 26;
constexpr float kBarRadius = 5;
constexpr float kSummaryTop = 110;
constexpr float kEndedSummaryHeight = 52;
constexpr float kSmallestBar = 2;
constexpr float kButtonHeight = 42;
constexpr float kButtonsAbove = 18;  // from the panel's bottom edge to the buttons' bottom
// Room a button needs besides its label: the padding each side, and the icon before it.
constexpr float kLabelPadding = 28;
constexpr float kIconRoom = 24;

struct PanelButton {
  std::wstring label;
  Command command;
  ButtonStyle style;
  Icon icon;
  float minimumWidth;
};

// Where buttons go, laid out leftwards from `right`, `gap` apart, each at least its own width and
// wide enough for its label on one line: their left edges, in the order given.
std::vector<float> leftsFromRight(Canvas& canvas, const PanelButton* buttons, size_t count, float right, float gap) {
  std::vector<float> lefts(count);
  for (size_t i = 0; i < count; ++i) {
    const PanelButton& button = buttons[i];
    const float labelWidth = textWidth(canvas, button.label, TextStyle::BodyStrong);
    const float needed = labelWidth + kLabelPadding + (button.icon == Icon::None ? 0 : kIconRoom);
    lefts[i] = (i == 0 ? right : lefts[i - 1] - gap) - std::max(button.minimumWidth, needed);
  }
  return lefts;
}

// The buttons at `lefts`, drawn and their regions recorded from the leftmost on, so that Tab walks
// them in reading order.
void drawFromLeft(Canvas& canvas, const IconSet& icons, const Interaction& interaction, HitRegions& regions,
                  const PanelButton* buttons, const std::vector<float>& lefts, float right, float top, float gap) {
  for (size_t i = lefts.size(); i-- > 0;) {
    const PanelButton& button = buttons[i];
    const float buttonRight = i == 0 ? right : lefts[i - 1] - gap;
    drawButton(canvas, icons, interaction, regions, {lefts[i], top, buttonRight, top + kButtonHeight}, button.label,
               button.command, button.style, button.icon, true);
  }
}

// Where the longest path in `text` lies: the longest run without spaces that holds a '\\' or a '/',
// as [begin, end); begin == end when there is none.
std::pair<size_t, size_t> longestPath(const std::wstring& text) {
  std::pair<size_t, size_t> longest{0, 0};
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find(L' ', begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring_view word = std::wstring_view(text).substr(begin, end - begin);
    if (word.find_first_of(L"\\/") != std::wstring_view::npos && end - begin > longest.second - longest.first)
      longest = {begin, end};
    begin = end + 1;
  }
  return longest;
}

// The summary with each paragraph (a reason, a failure's technical details, a name a warning
// lists) wrapped at the card's width to at most three lines, so the card does not stretch without
// end. A longer one keeps its words: the paths in it (a deep one, say) are shortened in the middle,
// the longest first, their ends still shown; only a paragraph that no path makes long enough to
// matter (a run of text without spaces) is itself shortened in the middle.
std::wstring fittedParagraph(Canvas& canvas, const std::wstring& paragraph, float width) {
  constexpr int kParagraphLines = 3;
  const float most = kParagraphLines * canvas.measureText(L"X", TextStyle::Body, width).height + 0.5f;
  const auto fits = [&](const std::wstring& text) {
    return canvas.measureText(text, TextStyle::Body, width).height <= most;
  };
  if (fits(paragraph)) return paragraph;
  std::wstring shown = paragraph;
  for (int round = 0; round < 64 && !fits(shown); ++round) {
    const auto [begin, end] = longestPath(shown);
    const std::wstring path = shown.substr(begin, end - begin);
    const float pathWidth = textWidth(canvas, path, TextStyle::Body);
    if (path.empty() || pathWidth < width / 4) break;
    const std::wstring cut = fitText(canvas, path, TextStyle::Body, pathWidth * 0.8f);
    if (cut.size() >= path.size()) break;
    shown.replace(begin, end - begin, cut);
  }
  if (fits(shown)) return shown;
  // Lines break at word ends, so three lines hold less than three widths: shrink until they do.
  for (float budget = kParagraphLines * width; budget > width / 2; budget *= 0.9f) {
    shown = fitText(canvas, paragraph, TextStyle::Body, budget);
    if (fits(shown)) break;
  }
  return shown;
}

std::wstring fittedSummary(Canvas& canvas, const std::wstring& summary, float width) {
  std::wstring fitted;
  for (size_t start = 0;;) {
    const size_t end = summary.find(L'\n', start);
    fitted += fittedParagraph(canvas, summary.substr(start, end - start), width);
    if (end == std::wstring::npos) return fitted;
    fitted += L'\n';
    start = end + 1;
  }
}

void paintProgressBar(Canvas& canvas, const TaskSnapshot& task, Rect panel) {
  const Rect track{panel.left + kInset, panel.top + 86, panel.right - kInset, panel.top + 96};
  canvas.fillRoundedRect(track, kBarRadius, palette::track);
  const float filled = track.width() * float(taskBarFraction(task));
  if (filled > kSmallestBar) {
    canvas.fillRoundedRect({track.left, track.top, track.left + filled, track.bottom}, kBarRadius,
                           task.active || task.succeeded ? palette::brandRed : kPaleBar);
  }
}

float panelWidth(Rect area) { return std::min(area.width() - 80, kTaskPanelMaximumWidth); }

}  // namespace

Rect taskPanelRect(const TaskSnapshot& task, Rect area, float summaryHeight) {
  const float width = panelWidth(area);
  const float height = task.active ? kTaskPanelRunningHeight
                                   : kTaskPanelEndedHeight + std::max(0.0f, summaryHeight - kEndedSummaryHeight);
  const float left = (area.left + area.right) / 2 - width / 2;
  const float top = (area.top + area.bottom) / 2 - height / 2;
  return {left, top, left + width, top + height};
}

void paintTaskPanel(Canvas& canvas, const IconSet& icons, const TaskQueueView& queue, const Interaction& interaction,
                    Rect area, HitRegions& regions) {
  const TaskSnapshot& task = queue.progress;
  canvas.fillRect(area, kScrim);
  const float summaryWidth = panelWidth(area) - 2 * kInset;
  const std::wstring summary = fittedSummary(canvas, taskPanelSummary(task), summaryWidth);
  const Rect panel = taskPanelRect(task, area, canvas.measureText(summary, TextStyle::Body, summaryWidth).height);
  const float x0 = panel.left;
  const float y0 = panel.top;
  const float x1 = panel.right;
  const float y1 = panel.bottom;
  canvas.fillRoundedRect(panel, kRadius, palette::white);
  canvas.drawRoundedRect(panel, kRadius, palette::divider, 1);

  canvas.drawText(taskPanelHeadline(task), TextStyle::SectionTitle, {x0 + kInset, y0 + 20, x1 - kInset, y0 + 54},
                  taskHeadlineIsGoodNews(task) ? palette::textPrimary : palette::brandRed, TextAlign::Leading);
  paintProgressBar(canvas, task, panel);

  const bool calm = taskSummaryIsCalm(task);
  // Ended, the summary runs down to 10 above the buttons however far the card grew.
  const float summaryBottom = task.active ? y0 + kSummaryTop + 24 : y1 - 70;
  canvas.drawText(summary, TextStyle::Body, {x0 + kInset, y0 + kSummaryTop, x1 - kInset, summaryBottom},
                  calm ? palette::textSecondary : palette::brandRed, TextAlign::Leading);

  if (task.active) {
    canvas.drawText(translate("common.elapsed") + L"  " + formatDuration(task.elapsedSeconds), TextStyle::BodyStrong,
                    {x0 + kInset, y0 + 142, x1 - kInset, y0 + 168}, palette::textPrimary, TextAlign::Leading);
    canvas.drawText(remainingTimeText(task), TextStyle::Body, {x0 + kInset, y0 + 170, x1 - kInset, y0 + 196},
                    palette::textSecondary, TextAlign::Leading);
  }

  const float buttonTop = y1 - kButtonsAbove - kButtonHeight;
  float buttonsLeft = x1 - kInset;
  if (task.active) {
    const PanelButton buttons[] = {
        {translate("action.cancel"), Command::CancelTask, ButtonStyle::Secondary, Icon::None, 120},
        {translate(queue.paused ? "action.resume" : "action.hold"), Command::HoldTask, ButtonStyle::Secondary,
         Icon::None, 120},
    };
    const std::vector<float> lefts = leftsFromRight(canvas, buttons, std::size(buttons), x1 - kInset, 10);
    buttonsLeft = lefts.back();
    // Bordered like its neighbours, it keeps to the left edge and gives way to them.
    const std::wstring hide = translate("action.run_in_background");
    const float hideRight =
        std::max(x0 + 216, x0 + kInset + kLabelPadding + textWidth(canvas, hide, TextStyle::BodyStrong));
    drawButton(canvas, icons, interaction, regions,
               {x0 + kInset, buttonTop, std::min(hideRight, buttonsLeft - 10), buttonTop + kButtonHeight}, hide,
               Command::HidePanel, ButtonStyle::Secondary, Icon::None, true);
    drawFromLeft(canvas, icons, interaction, regions, buttons, lefts, x1 - kInset, buttonTop, 10);
  } else {
    const PanelButton close{translate("action.close"), Command::ClosePanel, ButtonStyle::Primary, Icon::None, 110};
    const PanelButton open{translate("action.open_folder"), Command::OpenOutput, ButtonStyle::Secondary, Icon::Folder,
                           146};
    const PanelButton repair{translate("tools.repair"), Command::RepairFromPanel, ButtonStyle::Secondary, Icon::None,
                             146};
    const PanelButton extractAgain{translate("action.extract_again"), Command::ExtractAgain, ButtonStyle::Secondary,
                                   Icon::None, 146};
    PanelButton buttons[3] = {close};
    size_t shown = 1;
    if (taskOffersRepair(task)) buttons[shown++] = repair;
    if (taskOffersExtractAgain(task)) buttons[shown++] = extractAgain;
    if (taskOutputCanBeOpened(task)) buttons[shown++] = open;
    const std::vector<float> lefts = leftsFromRight(canvas, buttons, shown, x1 - kInset, 12);
    buttonsLeft = lefts.back();
    drawFromLeft(canvas, icons, interaction, regions, buttons, lefts, x1 - kInset, buttonTop, 12);
  }

  if (queue.openCount > 1) {
    const std::wstring queued = i18n::formatCount(i18n::CountedKey("count.queued"), int64_t(queue.openCount - 1));
    if (task.active) {
      canvas.drawText(queued, TextStyle::Caption, {x0 + kInset, y1 - 92, x1 - kInset, y1 - 70}, palette::textSecondary,
                      TextAlign::Leading);
    } else {
      // An ended task's summary may take two lines down to where the running look has this line:
      // it goes beside the buttons instead, on two lines where one is too short.
      drawCentredText(canvas, queued, TextStyle::Caption,
                      {x0 + kInset, buttonTop, buttonsLeft - 12, buttonTop + kButtonHeight}, palette::textSecondary,
                      TextAlign::Leading);
    }
  }
}

}  // namespace tolzeb::ui
