// The history page's drawing. Only rows that reach into the visible page are drawn and registered, so a
// full history of 200 archives costs no more to paint than a screenful.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/fs.h"
#include "ui/app/pages/history/history_page.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::Arg;
using i18n::translate;

// The chevron's colour when its row is not hovered; hovered rows use brand red.
constexpr Color kRowArrowColor = rgb(180, 185, 193);  // the row arrow at rest

// The narrowest column pageColumn is asked to keep.
constexpr float kHistoryMinimumWidth = 420;
constexpr float kTotalsHeight = 112;
constexpr float kListHeading = 58;
// Each row's band. Row i starts at top + kListHeading + 56 * i.
constexpr float kHistoryRowHeight = 56;
constexpr float kHistoryEmptyListHeight = 60;
constexpr float kNoteHeight = 104;

// Clamps a figure into 0 to kMaxShownFigure. Negative values, zero and not-a-number all read 0.
double shownFigure(double value) {
  if (!(value > 0)) return 0;  // also not-a-number
  return std::min(value, kMaxShownFigure);
}

// Stops at UINT64_MAX rather than wrapping. For example, a = UINT64_MAX - 5 and b = 10 gives 10 >
// 5, so UINT64_MAX.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// One decimal place, inside the localised percent unit.
std::wstring percentText(double percent) {
  return i18n::translateWithArgs("unit.percent", {Arg("count", i18n::formatDecimal(percent, 1))});
}

// Returns the card's bottom. The line beside the button wraps there, and the card grows with it.
float paintTotalsCard(const PagePainter& page, const History* history, float top) {
  // A null history is treated like an empty one: the line invites nothing and the clear button is
  // disabled.
  const bool empty = !history || history->entries().empty();
  std::wstring line;
  if (empty) {
    line = translate("history.nothing_recorded");
  } else {
    const HistoryTotals totals = historyTotals(*history);
    // The archive count is capped at INT64_MAX, because formatCount takes a signed count.
    const int64_t count = int64_t(std::min<uint64_t>(totals.archives, INT64_MAX));
    line = i18n::translateWithArgs(
        "history.totals",
        {Arg("archives", i18n::formatCount(i18n::CountedKey("count.archives"), count)),
         Arg("input", formatBytes(totals.inputBytes)), Arg("written", formatBytes(totals.writtenBytes)),
         Arg("saved", formatBytes(totals.savedBytes))});
  }
  const auto content = [&](const PagePainter& card) {
    const float L = card.left, R = card.right;
    const std::wstring clear = translate("history.clear");
    // The clear button keeps the right edge; its width starts at 176 and follows its label.
    const float clearLeft = R - kCardInset - buttonWidthFor(card.canvas, clear, Icon::Close, 176);
    // The line stops at whichever comes first: 260 from the right edge, or 22 before the button.
    const float lineBottom = card.paragraph(line, TextStyle::Body, top + 54, L + kCardInset,
                                            std::min(R - 260, clearLeft - 22), palette::textSecondary);
    drawButton(card.canvas, card.icons, card.interaction, card.regions, {clearLeft, top + 44, R - kCardInset, top + 86},
               clear, Command::ClearHistory, ButtonStyle::Quiet, Icon::Close, !empty);
    // Even with a short line, the content reaches the button's bottom.
    return std::max(lineBottom, top + 86);
  };
  return page.fittedCard(top, kTotalsHeight, "history.totals_panel", content).bottom;
}

// `dateWidth` is the date column's: as wide as the widest date of the rows shown, at least 112.
void paintRow(Canvas& canvas, const IconSet& icons, const WindowState& window, const HistoryEntry& entry, int32_t index,
              float L, float R, float r, float dateWidth, HitRegions& regions) {
  // The row's box is inset 10 on each side and 2 from the band's edges.
  const Rect box{L + 10, r + 2, R - 10, r + 54};
  // A row counts as hovered only when the hover is on a history row and on this index.
  const bool hovered = window.hoverId == Command::HistoryRow && window.hoverIndex == index;
  if (hovered) canvas.fillRoundedRect(box, 6, palette::hoverOverlay);
  // If no program icon is drawn, a document glyph takes its place.
  if (!canvas.drawProgramIcon({box.left + 12, r + 10, box.left + 46, r + 46})) {
    canvas.drawIcon(icons, Icon::Document, {box.left + 12, r, box.left + 46, r + 56}, palette::brandRed, 20);
  }

  // The name column is empty in the narrowest column; nothing is squeezed into it then.
  // Right to left: the chevron, the date, the figures and the name, which takes what is left.
  const float dateRight = box.right - 48, dateLeft = dateRight - dateWidth;
  // The figures column is a fixed 240 wide, 10 left of the dates.
  const float statsRight = dateLeft - 10, statsLeft = statsRight - 240;
  const float textLeft = box.left + 56, textRight = statsLeft - 10;
  // The name column is skipped when the fixed columns leave it no width.
  if (textRight > textLeft) {
    const float width = textRight - textLeft;
    const std::wstring name = fitText(canvas, historyEntryName(entry.path), TextStyle::BodyStrong, width);
    canvas.drawText(name, TextStyle::BodyStrong, {textLeft, r + 8, textRight, r + 32},
                    entry.missing ? palette::textSecondary : palette::textPrimary, TextAlign::Leading);
    // A missing archive shows a red note in place of its path.
    if (entry.missing) {
      canvas.drawText(fitSentence(canvas, translate("history.missing"), TextStyle::Caption, width), TextStyle::Caption,
                      {textLeft, r + 30, textRight, r + 50}, palette::brandRed, TextAlign::Leading);
    } else {
      canvas.drawText(fitText(canvas, entry.path, TextStyle::Caption, width), TextStyle::Caption,
                      {textLeft, r + 30, textRight, r + 50}, palette::textSecondary, TextAlign::Leading);
    }
  }

  const std::wstring stats = i18n::translateWithArgs(
      "history.row_stats", {Arg("input", formatBytes(entry.inputSize)), Arg("archive", formatBytes(entry.archiveSize)),
                            Arg("ratio", percentText(historyRatioPercent(entry)))});
  canvas.drawText(stats, TextStyle::Body, {statsLeft, r + 8, statsRight, r + 32}, palette::textPrimary,
                  TextAlign::Leading);
  // historySpeed gives MiB per second, so it is multiplied back to bytes per second for
  // formatSpeed. For example, 5 becomes 5242880.
  const std::wstring speed = i18n::formatSpeed(historySpeed(entry) * kBytesPerMebibyte);
  canvas.drawText(i18n::translateWithArgs("history.row_throughput", {Arg("speed", speed)}), TextStyle::Caption,
                  {statsLeft, r + 30, statsRight, r + 50}, palette::textSecondary, TextAlign::Leading);
  drawCentredText(canvas, formatTimestamp(entry.timestamp), TextStyle::Body, {dateLeft, r, dateRight, r + 56},
                  palette::textSecondary, TextAlign::Trailing);
  canvas.drawIcon(icons, Icon::ChevronRight, {box.right - 38, r, box.right - 14, r + 56},
                  hovered ? palette::brandRed : kRowArrowColor, 14);
  // The focus ring follows the interaction's focus on this row's index.
  if (window.interaction().focuses(Command::HistoryRow, index)) drawFocusRing(canvas, box, 6);
  // Not a focus stop: the focus walk knows commands, not rows, and would stop turning at the
  // second row.
  addHitRegion(regions, box, Command::HistoryRow, index, false);
}

// Returns the card's bottom.
float paintListCard(Canvas& canvas, const IconSet& icons, const WindowState& window, const History* history, float L,
                    float R, float top, Rect page, HitRegions& regions) {
  const size_t count = history ? history->entries().size() : 0;
  // Three entries make 168 of rows, so the card ends at top + 58 + 168 + 14 = top + 240. An empty
  // list uses a single 60-high message band.
  const float rows = count == 0 ? kHistoryEmptyListHeight : kHistoryRowHeight * float(count);
  const float bottom = top + kListHeading + rows + 14;
  drawCard(canvas, {L, top, R, bottom}, translate("history.list_panel"));
  if (count == 0) {
    drawCentredText(canvas, translate("history.empty"), TextStyle::Body,
                    {L + 22, top + kListHeading, R - 22, top + kListHeading + 60}, palette::textSecondary,
                    TextAlign::Centre);
    return bottom;
  }
  // A row counts as shown when its 56-high band overlaps the page vertically.
  const auto shown = [&](size_t i) {
    const float r = top + kListHeading + kHistoryRowHeight * float(i);
    return r + kHistoryRowHeight > page.top && r < page.bottom;
  };
  // The date column is sized from the visible rows only, so its width can change as the page
  // scrolls.
  float dateWidth = 112;
  for (size_t i = 0; i < count; ++i) {
    if (!shown(i)) continue;
    const float width = textWidth(canvas, formatTimestamp(history->entries()[i].timestamp), TextStyle::Body);
    // The width is rounded up with 2 spare, and the column is never narrower than 112.
    dateWidth = std::max(dateWidth, std::ceil(width) + 2);
  }
  // Off-page rows are neither drawn nor registered, so they cannot be hovered or clicked.
  for (size_t i = 0; i < count; ++i) {
    if (!shown(i)) continue;
    const float r = top + kListHeading + kHistoryRowHeight * float(i);
    paintRow(canvas, icons, window, history->entries()[i], int32_t(i), L, R, r, dateWidth, regions);
  }
  return bottom;
}

// Returns the card's bottom.
float paintNoteCard(const PagePainter& page, float top) {
  const auto content = [&](const PagePainter& card) {
    const float L = card.left, R = card.right;
    const float noteBottom = card.paragraph(translate("history.note"), TextStyle::Body, top + 18, L + kCardInset,
                                            R - kCardInset, palette::textSecondary);
    // The file path is cut to fit the card, less 48 of insets.
    const std::wstring file = fitText(card.canvas, History::filePath(), TextStyle::Caption, R - L - 48);
    // The path starts at top + 70, or 6 below a note that wraps lower.
    const float fileTop = std::max(top + 70, noteBottom + 6);
    card.text(file, TextStyle::Caption, {L + 24, fileTop, R - 24, fileTop + 22}, palette::textSecondary);
    return fileTop + 22;
  };
  // An empty title: the note card has no heading text.
  return page.fittedCard(top, kNoteHeight, "", content).bottom;
}

}  // namespace

double historyRatioPercent(const HistoryEntry& entry) {
  // An empty input gives 0 rather than a division by zero.
  if (entry.inputSize == 0) return 0;
  // An archive of 50 bytes from an input of 200 gives 25.0. A larger archive goes above 100, up to
  // the cap.
  return shownFigure(100.0 * double(entry.archiveSize) / double(entry.inputSize));
}

double historySpeed(const HistoryEntry& entry) {
  // A zero, negative or not-a-number duration gives 0.
  if (!(entry.seconds > 0)) return 0;
  // 10 MiB in 2 seconds gives 5. Very short runs are capped at kMaxShownFigure.
  return shownFigure(double(entry.inputSize) / kBytesPerMebibyte / entry.seconds);
}

std::wstring historyEntryName(const std::wstring& path) {
  std::wstring parent, name;
  splitPath(path, parent, name);
  // When splitPath leaves no name, the whole path stands in.
  return name.empty() ? path : name;
}

// Counts every entry and sums input and archive sizes with saturation. The saved total comes from
// the history's own record, not from these sums.
HistoryTotals historyTotals(const History& history) {
  HistoryTotals totals;
  for (const HistoryEntry& entry : history.entries()) {
    ++totals.archives;
    totals.inputBytes = saturatingAdd(totals.inputBytes, entry.inputSize);
    totals.writtenBytes = saturatingAdd(totals.writtenBytes, entry.archiveSize);
  }
  totals.savedBytes = history.bytesSaved();
  return totals;
}

float paintHistoryPage(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                       HitRegions& regions) {
  const PageColumn column = pageColumn(page, window.scrollOffset, kHistoryMinimumWidth);
  const float L = column.left, R = column.right;
  const float y0 = paintPageHeading(canvas, L, R, column.top, "history.title", "history.subtitle");

  const PagePainter painter{canvas, icons, window, regions, window.interaction(), L, R};
  // Every painter below receives this pointer and treats null as an empty history.
  const History* history = window.historyView;
  const float totalsBottom = paintTotalsCard(painter, history, y0 + 94);
  // The list card draws its rows directly and takes `page` to skip rows outside it.
  const float listBottom = paintListCard(canvas, icons, window, history, L, R, totalsBottom + kCardGap, page, regions);
  const float noteBottom = paintNoteCard(painter, listBottom + kCardGap);
  // The page's content height: the last bottom plus a 24 margin, measured from the content's top
  // at page.top - scrollOffset.
  return noteBottom + 24 - (page.top - window.scrollOffset);
}

}  // namespace tolzeb::ui
