// The archive viewer page: the archive card, the password card of a locked archive, the entry list
// with its filter and sort headers, and the extract actions. Every row is laid out so the page
// scrolls as a whole, but only rows meeting the visible content are drawn and hit-tested, so a
// long listing costs what the screen shows.
#include "ui/app/pages/viewer/viewer_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "formats/archive_kind.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::translate;
using i18n::translateWithArgs;

constexpr float kViewerMinimumWidth = 420;

struct Column {
  float left = 0;
  float right = 0;
};

std::wstring summaryText(const ViewerState& s) {
  const ArchiveKind kind = s.kind;
  const std::wstring format =
      kind == ArchiveKind::zeb ? translate("viewer.zeb_archive") : std::wstring(archiveKindName(kind));
  const double ratio = s.totalSize == 0 ? 0.0 : 100.0 * double(s.archiveSize) / double(s.totalSize);
  return translateWithArgs(
      "viewer.summary", {{"format", format},
                         {"entries", i18n::formatCount(i18n::CountedKey("count.entries"), int64_t(s.entries.size()))},
                         {"onDisk", formatBytes(s.archiveSize)},
                         {"unpacked", formatBytes(s.totalSize)},
                         {"ratio", translateWithArgs("unit.percent", {{"count", i18n::formatDecimal(ratio, 1)}})}});
}

// A locked archive not listed waits for its password: what its listing with the typed one answered
// (a wrong password, say) is said once, under the password field.
bool waitsForPassword(const ViewerState& s) { return s.locked && !s.listed; }

// Why the list has no row: the filter, an empty archive, an archive that waits for its password or
// could not be listed (with the reason), or none chosen yet.
std::wstring emptyListText(const ViewerState& s) {
  if (s.listed) return translate(s.entries.empty() ? "viewer.empty_archive" : "viewer.empty_filtered");
  if (waitsForPassword(s)) return translate("viewer.empty_locked");
  if (!s.message.empty()) return translateWithArgs("viewer.empty_unreadable", {{"reason", s.message}});
  return translate(s.archive.empty() ? "viewer.empty_no_archive" : "viewer.pick_one");
}

// Returns the card's bottom. A status line that wraps in a narrow column makes the card taller, and
// packing a file no reader knows is offered under what it is, never done unasked: the card grows for
// the button.
float paintArchiveCard(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in,
                       HitRegions& regions, Column c, float a) {
  const float L = c.left, R = c.right;
  const float u = a + 110;
  const Rect mark{L + 22, u, L + 44, u + 22};
  std::wstring status = translate("viewer.pick_one");
  Color colour = palette::textSecondary;
  float from = L + 22;
  Icon icon = Icon::None;
  if (waitsForPassword(s)) {
    status = translate("viewer.locked"), colour = palette::textPrimary, from = L + 50, icon = Icon::Lock;
  } else if (!s.message.empty()) {
    status = s.message, colour = palette::brandRed, from = L + 50, icon = Icon::Close;
  } else if (s.listed) {
    status = summaryText(s);
  }
  const float statusBottom = u + canvas.measureText(status, TextStyle::Body, std::max(R - 22 - from, 1.0f)).height;
  const bool offer = !s.message.empty() && s.compressible;
  const float offerTop = std::max(u + 26, statusBottom) + 8;
  const float bottom = offer ? offerTop + 36 + 18 : std::max(a + 150, statusBottom + 18);
  drawCard(canvas, {L, a, R, bottom}, translate("viewer.archive_panel"));
  drawPathBox(canvas, {L + 22, a + 56, R - 172, a + 98}, s.archive, translate("viewer.no_archive"));
  drawButton(canvas, icons, in, regions, {R - 160, a + 56, R - 22, a + 98}, translate("viewer.choose"),
             Command::ViewerChooseArchive, ButtonStyle::Secondary, Icon::None, true);
  if (icon != Icon::None) canvas.drawIcon(icons, icon, mark, palette::brandRed, 16);
  canvas.drawText(status, TextStyle::Body, {from, u, R - 22, statusBottom + 2}, colour, TextAlign::Leading);
  if (offer) {
    const std::wstring label = translate("viewer.compress_instead");
    const float width = std::min(R - L - 72, buttonWidthFor(canvas, label, Icon::Archive, 180));
    drawButton(canvas, icons, in, regions, {L + 50, offerTop, L + 50 + width, offerTop + 36}, label,
               Command::CompressInstead, ButtonStyle::Secondary, Icon::Archive, true);
  }
  return bottom;
}

float paintPasswordCard(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in,
                        HitRegions& regions, Column c, float p) {
  // The button is as wide as its label needs; the field takes what is left, up to 420.
  const std::wstring unlock = translate("viewer.unlock");
  const float unlockWidth = buttonWidthFor(canvas, unlock, Icon::None, 140);
  const float L = c.left, R = c.right, J = std::min(R - L - 80 - unlockWidth, 420.0f);
  drawCard(canvas, {L, p, R, p + 132}, translate("viewer.password_panel"));
  drawTextField(canvas, in, regions, {L + 22, p + 56, L + 22 + J, p + 98}, s.password, Command::ViewerPassword,
                translate("viewer.password_placeholder"));
  drawButton(canvas, icons, in, regions, {L + 34 + J, p + 56, L + 34 + J + unlockWidth, p + 98}, unlock,
             Command::UnlockViewer, ButtonStyle::Primary, Icon::None, !s.password.text.empty());
  if (!s.message.empty())
    canvas.drawText(s.message, TextStyle::Caption, {L + 22, p + 104, R - 22, p + 122}, palette::brandRed,
                    TextAlign::Leading);
  return p + 132;
}

void paintFilterRow(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in,
                    HitRegions& regions, Column c, float e) {
  const float L = c.left, R = c.right, B = L + 18;
  const float w = std::max(170.0f, std::min(R - 22 - B - 250, 392.0f));
  const bool filtered = !s.filter.text.empty();
  canvas.drawIcon(icons, Icon::Search, {L + 22, e + 60, L + 50, e + 98}, palette::textSecondary, 17);
  drawTextField(canvas, in, regions, {B + 36, e + 60, B + w - (filtered ? 34 : 0), e + 98}, s.filter,
                Command::ViewerFilter, translate("viewer.filter_placeholder"));
  if (filtered) {
    const Rect clear{B + w - 34, e + 66, B + w - 6, e + 92};
    const bool hovered = in.hoverId == Command::ClearViewerFilter;
    if (hovered) canvas.fillRoundedRect(clear, 6, palette::hoverOverlay);
    canvas.drawIcon(icons, Icon::Close, clear, hovered ? palette::brandRed : palette::textSecondary, 14);
    addHitRegion(regions, clear, Command::ClearViewerFilter, -1, false);
  }
  const std::wstring count = i18n::formatCount(i18n::CountedKey("viewer.filtered_count"), s.entries.size(),
                                               {{"shown", i18n::formatInteger(int64_t(s.rows.size()))}});
  drawCentredText(canvas, count, TextStyle::Caption, {B + w + 16, e + 60, R - 22, e + 98},
                  s.rows.empty() ? palette::brandRed : palette::textSecondary, TextAlign::Leading);
}

// The three buttons of the entries card's header, right-aligned, each as wide as its label needs.
// They share the title's line while they clear it, else they take a line of their own under it.
struct HeaderButtons {
  float top = 0;    // of the buttons
  float shift = 0;  // how far the rest of the card moves down for a line of their own
};

struct HeaderSpec {
  const char* key;
  float minimum;
  Command command;
};

// Right to left, as they are laid out from the card's right edge.
std::array<HeaderSpec, 3> headerSpecs(const ViewerState& s) {
  const char* paneKey = s.paneShown ? "viewer.hide_preview" : "viewer.show_preview";
  return {{{"viewer.clear_selection", 96, Command::ClearTicks},
           {"viewer.select_all", 118, Command::TickAllShown},
           {paneKey, 144, Command::TogglePreviewPane}}};
}

// Each button's box, laid out leftwards from the card's right edge from `top`; a button that would
// cross the card's left edge starts a row of its own under the others.
std::array<Rect, 3> headerButtonBoxes(Canvas& canvas, const ViewerState& s, Column c, float top) {
  std::array<Rect, 3> boxes;
  const std::array<HeaderSpec, 3> specs = headerSpecs(s);
  float right = c.right - 22;
  for (size_t i = 0; i < specs.size(); ++i) {
    const float width = buttonWidthFor(canvas, translate(specs[i].key), Icon::None, specs[i].minimum);
    if (right - width < c.left + 22 && right < c.right - 22) {
      right = c.right - 22;
      top += 40;
    }
    boxes[i] = {right - width, top, right, top + 32};
    right -= width + 8;
  }
  return boxes;
}

HeaderButtons headerButtons(Canvas& canvas, const ViewerState& s, Column c, float e) {
  float width = 16;
  for (const HeaderSpec& spec : headerSpecs(s)) width += buttonWidthFor(canvas, translate(spec.key), Icon::None, spec.minimum);
  const float titleRight = c.left + 22 + textWidth(canvas, translate("viewer.entries_panel"), TextStyle::SectionTitle);
  if (c.right - 22 - width >= titleRight + 16) return {e + 14, 0};
  // On lines of their own under the title, as many as their rows need.
  return {e + 54, headerButtonBoxes(canvas, s, c, e + 54).back().bottom + 8 - (e + 54)};
}

void paintHeaderButtons(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in,
                        HitRegions& regions, Column c, float top) {
  const std::array<HeaderSpec, 3> specs = headerSpecs(s);
  const std::array<Rect, 3> boxes = headerButtonBoxes(canvas, s, c, top);
  for (size_t i = 0; i < specs.size(); ++i) {
    drawButton(canvas, icons, in, regions, boxes[i], translate(specs[i].key), specs[i].command, ButtonStyle::Secondary,
               Icon::None, true);
  }
}

// The list's columns: the name takes what the size and date leave, and the date gives way when
// the name would keep less than a short folder name needs.
struct ListColumns {
  Column name, size, modified;
  bool showModified = true;
};

ListColumns listColumns(Column c) {
  constexpr float kNameMinimum = 160;
  ListColumns k;
  k.name = {c.left + 76, c.right - 332};
  k.size = {c.right - 316, c.right - 206};
  k.modified = {c.right - 190, c.right - 18};
  if (k.name.right - k.name.left < kNameMinimum) {
    k.showModified = false;
    k.name.right = c.right - 144;
    k.size = {c.right - 128, c.right - 18};
  }
  return k;
}

// A row ticked itself, or taken along by a ticked folder above it: either way it is extracted.
TickMark rowMark(const ViewerState& s, const std::vector<uint8_t>& covered, int32_t entry) {
  const size_t at = size_t(entry);
  if (at < s.ticked.size() && s.ticked[at] != 0) return TickMark::Ticked;
  return at < covered.size() && covered[at] != 0 ? TickMark::Included : TickMark::Clear;
}

void paintRow(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in, HitRegions& regions,
              Column c, Rect row, int32_t entry, TickMark mark, bool focusStop) {
  const float L = c.left;
  const ListColumns k = listColumns(c);
  const ListedEntry& item = s.entries[size_t(entry)];
  const bool hovered = in.hoverId == Command::ViewerRow && in.hoverIndex == entry;
  const bool selected = s.selectedRow == entry;
  if (mark != TickMark::Clear)
    canvas.fillRoundedRect(row, 5, palette::brandTint);
  else if (hovered || selected)
    canvas.fillRoundedRect(row, 5, palette::hoverOverlay);
  // The row the preview pane shows, whether or not it is ticked.
  if (selected) canvas.fillRoundedRect({row.left, row.top + 6, row.left + 3, row.bottom - 6}, 1.5f, palette::brandRed);
  drawTickBox(canvas, in, {L + 18, row.top, L + 36, row.bottom}, Command::ViewerRow, entry, mark);
  canvas.drawIcon(icons, item.isDirectory ? Icon::Folder : Icon::Document, {L + 46, row.top, L + 68, row.bottom},
                  item.isDirectory ? palette::textSecondary : palette::brandRed, 15);
  const Rect name{k.name.left, row.top, k.name.right, row.bottom};
  drawCentredText(canvas, fitText(canvas, item.path, TextStyle::Body, name.right - name.left), TextStyle::Body, name,
                  palette::textPrimary, TextAlign::Leading);
  drawCentredText(canvas, item.isDirectory ? translate("common.none_dash") : formatBytes(item.size), TextStyle::Body,
                  {k.size.left, row.top, k.size.right, row.bottom}, palette::textSecondary, TextAlign::Trailing);
  if (k.showModified)
    drawCentredText(canvas, formatTimestamp(item.modified), TextStyle::Body,
                    {k.modified.left, row.top, k.modified.right, row.bottom}, palette::textSecondary,
                    TextAlign::Leading);
  if (in.focuses(Command::ViewerRow, entry)) drawFocusRing(canvas, row, 5);
  addHitRegion(regions, row, Command::ViewerRow, entry, focusStop);
}

// Returns the card's bottom.
float paintEntriesCard(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in,
                       HitRegions& regions, Column c, float e, Rect visible, float& rowsTop) {
  const float L = c.left, R = c.right;
  const bool populated = s.listed && !s.entries.empty();
  const HeaderButtons header = populated ? headerButtons(canvas, s, c, e) : HeaderButtons{};
  // The filter row and everything under it move down with the header buttons.
  const float f = e + header.shift;
  const float F = populated ? 50 : 0;
  const size_t rows = s.rows.size();
  const float H = rows == 0 ? 54 : kViewerRowHeight * float(rows);
  const float bottom = f + 58 + F + 34 + H + 14;
  drawCard(canvas, {L, e, R, bottom}, translate("viewer.entries_panel"));
  if (populated) {
    paintHeaderButtons(canvas, icons, s, in, regions, c, header.top);
    paintFilterRow(canvas, icons, s, in, regions, c, f);
  }
  const float bandTop = f + 58 + F, h = f + 92 + F;
  rowsTop = h;
  canvas.fillRect({L + 14, h - 1, R - 14, h}, palette::divider);
  if (populated) {
    const bool up = s.sortAscending;
    const ListColumns k = listColumns(c);
    drawColumnHeader(canvas, in, regions, {k.name.left, bandTop, k.name.right, h}, translate("viewer.column_name"),
                     Command::SortByName, s.sortColumn == SortColumn::Name, up, TextAlign::Leading);
    drawColumnHeader(canvas, in, regions, {k.size.left, bandTop, k.size.right, h}, translate("viewer.column_size"),
                     Command::SortBySize, s.sortColumn == SortColumn::Size, up, TextAlign::Trailing);
    if (k.showModified)
      drawColumnHeader(canvas, in, regions, {k.modified.left, bandTop, k.modified.right, h},
                       translate("viewer.column_modified"), Command::SortByModified, s.sortColumn == SortColumn::Modified, up,
                       TextAlign::Leading);
  }
  if (rows == 0) {
    drawCentredText(canvas, emptyListText(s), TextStyle::Body, {L + 22, h, R - 22, h + 54}, palette::textSecondary,
                    TextAlign::Centre);
    return bottom;
  }
  // The rows meeting the visible content, found by arithmetic rather than by walking the list.
  const float firstVisible = std::floor((visible.top - h) / kViewerRowHeight);
  const size_t first = size_t(std::clamp(firstVisible, 0.0f, float(rows)));
  size_t end = first;
  while (end < rows && h + kViewerRowHeight * float(end) < visible.bottom) ++end;
  // The list is one stop of the Tab walk, at the row the keys move (the focused or the selected
  // one) when it is drawn, else at the first row drawn; Up and Down move within it.
  const int32_t cursor = in.focusId == Command::ViewerRow ? in.focusIndex : s.selectedRow;
  int32_t stop = -1;
  for (size_t k = first; k < end; ++k) {
    if (h + kViewerRowHeight * float(k + 1) <= visible.top) continue;
    if (stop < 0 || s.rows[k] == cursor) stop = s.rows[k];
    if (s.rows[k] == cursor) break;
  }
  const std::vector<uint8_t> covered = entriesCovered(s.entries, s.ticked);
  for (size_t k = first; k < end; ++k) {
    const float top = h + kViewerRowHeight * float(k);
    if (top + kViewerRowHeight <= visible.top) continue;
    const int32_t entry = s.rows[k];
    if (entry < 0 || size_t(entry) >= s.entries.size()) continue;
    paintRow(canvas, icons, s, in, regions, c, {L + 10, top, R - 10, top + kViewerRowHeight}, entry,
             rowMark(s, covered, entry), entry == stop);
  }
  return bottom;
}

// The extract buttons, each as wide as its label needs, and the note on what the extraction writes:
// beside the buttons while that leaves it a readable column, else on lines of its own under them.
// Returns the row's bottom.
float paintActionRow(Canvas& canvas, const IconSet& icons, const ViewerState& s, const Interaction& in,
                     HitRegions& regions, Column c, float y) {
  constexpr float kNoteMinimumWidth = 300;
  const float L = c.left, R = c.right;
  const TickedSummary ticked = tickedSummary(s);
  const size_t T = ticked.entries;
  const bool populated = s.listed && !s.entries.empty();
  const std::wstring extractLabel =
      T != 0 ? i18n::formatCount(i18n::CountedKey("viewer.extract_selected_count"), int64_t(T))
             : translate("viewer.extract_selected");
  struct Spec {
    std::wstring label;
    float minimum;
    Command command;
    ButtonStyle style;
    Icon icon;
    bool enabled;
  };
  const Spec specs[] = {
      {extractLabel, 226, Command::ExtractTicked, ButtonStyle::Primary, Icon::Extract, T != 0},
      {translate("viewer.extract_all"), 150, Command::ExtractAllFromViewer, ButtonStyle::Secondary, Icon::Extract,
       populated},
      {translate("viewer.verify"), 150, Command::VerifyViewerArchive, ButtonStyle::Secondary, Icon::None, s.listed},
  };
  float x = L, top = y;
  for (const Spec& spec : specs) {
    const float width = buttonWidthFor(canvas, spec.label, spec.icon, spec.minimum);
    if (x > L && x + width > R) {  // no room left on this line: the button starts the next
      x = L;
      top += 60;
    }
    drawButton(canvas, icons, in, regions, {x, top, x + width, top + 48}, spec.label, spec.command, spec.style,
               spec.icon, spec.enabled);
    x += width + 12;
  }
  float bottom = top + 48;
  std::wstring note;
  if (T != 0) {
    const std::wstring size = formatBytes(ticked.fileBytes);
    note = ticked.shownEntries < T ? i18n::formatCount(i18n::CountedKey("viewer.will_write_hidden"),
                                                       int64_t(T - ticked.shownEntries), {{"size", size}})
                                   : translateWithArgs("viewer.will_write", {{"size", size}});
  } else if (s.listed) {
    note = translate("viewer.tick_hint");
  }
  if (note.empty()) return bottom;
  const float besideLeft = x + 4;
  if (R - besideLeft >= kNoteMinimumWidth) {
    const float height = canvas.measureText(note, TextStyle::Body, R - besideLeft).height;
    canvas.drawText(note, TextStyle::Body, {besideLeft, top + 12, R, top + 12 + std::max(28.0f, height)},
                    palette::textSecondary, TextAlign::Leading);
    return std::max(bottom, top + 12 + height);
  }
  const float height = canvas.measureText(note, TextStyle::Body, R - L).height;
  canvas.drawText(note, TextStyle::Body, {L, bottom + 12, R, bottom + 12 + height}, palette::textSecondary,
                  TextAlign::Leading);
  return bottom + 12 + height;
}

}  // namespace

void drawColumnHeader(Canvas& canvas, const Interaction& in, HitRegions& regions, Rect rect, std::wstring_view label,
                      Command command, bool active, bool ascending, TextAlign align) {
  if (in.hoverId == command) canvas.fillRoundedRect(rect, 5, palette::hoverOverlay);
  const bool trailing = align == TextAlign::Trailing;
  const Rect labelBox{rect.left, rect.top, trailing ? rect.right - 14 : rect.right, rect.bottom};
  const Color color = active ? palette::brandRed : palette::textSecondary;
  drawCentredText(canvas, label, TextStyle::Caption, labelBox, color, align);
  if (active) {
    const float labelWidth = canvas.measureText(label, TextStyle::Caption, labelBox.right - labelBox.left).width;
    const float cx = trailing ? rect.right - 7 : rect.left + labelWidth + 10;
    const float cy = (rect.top + rect.bottom) / 2;
    // Two strokes meeting at the tip: up when ascending, down when descending.
    const float tip = ascending ? cy - 3 : cy + 3, ends = ascending ? cy + 3 : cy - 3;
    canvas.drawLine({cx - 4, ends}, {cx, tip}, palette::brandRed, 1.6f);
    canvas.drawLine({cx, tip}, {cx + 4, ends}, palette::brandRed, 1.6f);
  }
  if (in.focuses(command)) drawFocusRing(canvas, rect, 5);
  addHitRegion(regions, rect, command, -1, true);
}

float paintViewerPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ViewerState& viewer,
                      Rect page, HitRegions& regions, float* rowsTop) {
  const ViewerState& s = viewer;
  const Interaction in = window.interaction();
  const PageColumn pc = pageColumn(page, window.scrollOffset, kViewerMinimumWidth);
  const Column c{pc.left, pc.right};
  const float y0 = paintPageHeading(canvas, c.left, c.right, pc.top, "viewer.title", "viewer.subtitle");
  float next = paintArchiveCard(canvas, icons, s, in, regions, c, y0 + 94) + kCardGap;
  if (s.locked && !s.listed) next = paintPasswordCard(canvas, icons, s, in, regions, c, next) + kCardGap;
  float firstRowTop = 0;
  const float entriesBottom = paintEntriesCard(canvas, icons, s, in, regions, c, next, page, firstRowTop);
  if (rowsTop) *rowsTop = firstRowTop + window.scrollOffset;
  const float y = entriesBottom + 20;
  const float actionsBottom = paintActionRow(canvas, icons, s, in, regions, c, y);
  return (actionsBottom + 24) - (page.top - window.scrollOffset);
}

}  // namespace tolzeb::ui
