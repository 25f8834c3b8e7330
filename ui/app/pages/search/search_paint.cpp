/*
 * Paints the search page from a SearchState. The heading comes first, then either a single prompt
 * card while the query is empty, or two stacked cards: the recorded archives whose paths match,
 * and the entries the background search found. SearchPainter bundles the canvas, the state, the
 * page rectangle and the column edges so the row and card helpers share them. Every drawn row adds
 * a hit region carrying its index, which OpenNameHit and OpenContentHit get back as their
 * argument. The returned height is the content height of the whole page.
 */
#include "ui/app/pages/search/search_page.h"

#include <algorithm>
#include <string>

#include "engine/core/fs.h"
#include "ui/app/shared/page_painters.h"
#include "ui/foundation/format.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/palette.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::formatInteger;
using i18n::translate;
using i18n::translateWithArgs;

// One row of either card; rowBox fills y+2 to y+54 inside it, so neighbouring hover fills keep a 4
// DIP gap.
constexpr float kHitRowHeight = 56;
constexpr float kBottomMargin = 24;
// Two spaces either side of a middle dot, and of a single right-pointing angle quotation mark.
constexpr const wchar_t* kPathStepSeparator = L"  \u203A  ";

struct SearchPainter {
  Canvas& canvas;
  const IconSet& icons;
  const WindowState& window;
  const SearchState& search;
  Rect page;
  HitRegions& regions;
  float left;
  float right;

  // Rows outside the page area are neither drawn nor clickable.
  bool visible(float y) const { return y + kHitRowHeight > page.top && y < page.bottom; }

  // The hover fill of a row; returns the row's box.
  Rect rowBox(float y, Command command, int32_t index) const {
    // Inset 10 from the column edges, so the hover fill and focus ring sit inside the card's
    // border.
    const Rect box{left + 10, y + 2, right - 10, y + 54};
    if (window.hoverId == command && window.hoverIndex == index) canvas.fillRoundedRect(box, 6, palette::hoverOverlay);
    if (window.interaction().focuses(command, index)) drawFocusRing(canvas, box, 6);
    return box;
  }

  // A one-line centred note in the band from top to bottom, inset 22 like the card text; it stands
  // in for rows that are absent.
  void message(const char* key, float top, float bottom) const {
    drawCentredText(canvas, translate(key), TextStyle::Body, {left + 22, top, right - 22, bottom},
                    palette::textSecondary, TextAlign::Centre);
  }
};

// Entry names use forward slashes, so "docs/a.txt" gives "a.txt". A name with no slash, or one
// ending in a slash such as "docs/", is returned whole.
std::wstring lastPathPart(const std::wstring& entryName) {
  const size_t slash = entryName.rfind(L'/');
  if (slash == std::wstring::npos || slash + 1 == entryName.size()) return entryName;
  return entryName.substr(slash + 1);
}

// The program's own icon is tried first; when the canvas cannot draw it, the document icon takes
// its place. The bold line is the archive's file name, and the caption is its full path shortened
// to fit.
void paintNameHit(const SearchPainter& p, const SearchHit& hit, int32_t index, float y) {
  const Rect box = p.rowBox(y, Command::OpenNameHit, index);
  const float x = box.left, x2 = box.right;
  if (!p.canvas.drawProgramIcon({x + 12, y + 10, x + 46, y + 46})) {
    p.canvas.drawIcon(p.icons, Icon::Document, {x + 12, y, x + 46, y + 56}, palette::brandRed, 20);
  }
  p.canvas.drawText(fileNameOf(hit.archivePath), TextStyle::BodyStrong, {x + 56, y + 8, x2 - 22, y + 32},
                    palette::textPrimary, TextAlign::Leading);
  // Clamped at zero, so a row narrower than its insets asks fitText for no width rather than a
  // negative one.
  const float width = std::max(0.0f, x2 - 22 - (x + 56));
  p.canvas.drawText(fitText(p.canvas, hit.archivePath, TextStyle::Caption, width), TextStyle::Caption,
                    {x + 56, y + 30, x2 - 22, y + 50}, palette::textSecondary, TextAlign::Leading);
  addHitRegion(p.regions, box, Command::OpenNameHit, index, true);
}

// The rightmost 140 DIPs are kept for the size column (x2-130 to x2-22). Folders leave that column
// empty.
void paintEntryHit(const SearchPainter& p, const SearchHit& hit, int32_t index, float y) {
  const Rect box = p.rowBox(y, Command::OpenContentHit, index);
  const float x = box.left, x2 = box.right;
  const Rect iconBox{x + 12, y, x + 46, y + 56};
  if (hit.isFolder) {
    p.canvas.drawIcon(p.icons, Icon::Folder, iconBox, palette::textSecondary, 19);
  } else {
    p.canvas.drawIcon(p.icons, Icon::Document, iconBox, palette::brandRed, 19);
  }
  p.canvas.drawText(lastPathPart(hit.entryName), TextStyle::BodyStrong, {x + 56, y + 8, x2 - 140, y + 32},
                    palette::textPrimary, TextAlign::Leading);
  // For example, "photos.zip  ›  docs/a.txt": the archive's file name, then the entry's full path
  // inside it.
  const std::wstring where = fileNameOf(hit.archivePath) + kPathStepSeparator + hit.entryName;
  const float width = std::max(0.0f, x2 - 140 - (x + 56));
  p.canvas.drawText(fitText(p.canvas, where, TextStyle::Caption, width), TextStyle::Caption,
                    {x + 56, y + 30, x2 - 140, y + 50}, palette::textSecondary, TextAlign::Leading);
  if (!hit.isFolder) {
    p.canvas.drawText(formatBytes(hit.size), TextStyle::Body, {x2 - 130, y + 16, x2 - 22, y + 40},
                      palette::textSecondary, TextAlign::Trailing);
  }
  addHitRegion(p.regions, box, Command::OpenContentHit, index, true);
}

// Returns the card's bottom.
float paintArchivesCard(const SearchPainter& p, float top) {
  const std::vector<SearchHit>& hits = p.search.nameHits;
  const size_t rows = std::max<size_t>(hits.size(), 1);
  const float bottom = top + 58 + kHitRowHeight * float(rows) + 14;
  drawCard(p.canvas, {p.left, top, p.right, bottom}, translate("search.archives_panel"));
  p.canvas.drawText(i18n::formatCount(i18n::CountedKey("search.matching"), int64_t(hits.size())), TextStyle::Caption,
                    {p.right - 220, top + 22, p.right - 22, top + 44}, palette::textSecondary, TextAlign::Trailing);
  if (hits.empty()) {
    p.message("search.no_name_match", top + 58, top + 114);
    return bottom;
  }
  for (size_t i = 0; i < hits.size(); ++i) {
    const float y = top + 58 + kHitRowHeight * float(i);
    if (p.visible(y)) paintNameHit(p, hits[i], int32_t(i), y);
  }
  return bottom;
}

// "current" is false once the query has been edited since Enter, and then only a prompt to press
// Enter is shown. While the search runs, the count shows the archive being read: with 2 of 5 done
// it reads 3 of 5. Afterwards the facts are joined by the separator, and the missing, unreadable
// and truncated facts appear only when they apply.
std::wstring statusLine(const ArchiveSearch::Snapshot& snapshot, bool current) {
  if (!current) return translate("search.press_enter");
  if (snapshot.running) {
    return translateWithArgs("search.reading", {{"done", formatInteger(int64_t(snapshot.archivesSearched + 1))},
                                                {"total", formatInteger(int64_t(snapshot.archivesTotal))}});
  }
  std::wstring line = i18n::formatCount(i18n::CountedKey("search.matches"), int64_t(snapshot.hits.size()));
  line += i18n::kFactSeparator;
  line += i18n::formatCount(i18n::CountedKey("search.archives_read"), int64_t(snapshot.archivesSearched));
  if (snapshot.archivesMissing > 0) {
    line += i18n::kFactSeparator;
    line += i18n::formatCount(i18n::CountedKey("search.missing_suffix"), int64_t(snapshot.archivesMissing));
  }
  if (snapshot.archivesUnreadable > 0) {
    line += i18n::kFactSeparator;
    line += i18n::formatCount(i18n::CountedKey("search.unreadable_suffix"), int64_t(snapshot.archivesUnreadable));
  }
  if (snapshot.truncated) {
    line += i18n::kFactSeparator;
    line += translate("search.truncated_suffix");
  }
  return line;
}

float paintFilesCard(const SearchPainter& p, float top) {
  const ArchiveSearch::Snapshot& snapshot = p.search.snapshot;
  // A query edited after Enter no longer matches startedQuery. The old hits are then hidden and
  // the "not searched" note is shown, rather than results for other text.
  const bool current = p.search.startedQuery == p.search.query.text;
  const bool showHits = current && !snapshot.hits.empty();
  const size_t rows = showHits ? snapshot.hits.size() : 1;
  // A status line that wraps moves the rows down and the card grows with it.
  const std::wstring status = statusLine(snapshot, current);
  const float statusHeight =
      p.canvas.measureText(status, TextStyle::Caption, std::max(p.right - p.left - 44, 1.0f)).height;
  // Rows start at least 80 below the card top. A status taller than 24 pushes them down: a height
  // of 16 gives max(80, 72) = 80, and a height of 40 gives 96.
  const float rowsTop = std::max(top + 80, top + 50 + statusHeight + 6);
  // 36 DIPs of foot below the rows; with no hits shown, the single row holds the note.
  const float bottom = rowsTop + 36 + kHitRowHeight * float(rows);
  drawCard(p.canvas, {p.left, top, p.right, bottom}, translate("search.files_panel"));
  p.canvas.drawText(status, TextStyle::Caption, {p.left + 22, top + 50, p.right - 22, top + 52 + statusHeight},
                    palette::textSecondary, TextAlign::Leading);
  if (showHits) {
    for (size_t i = 0; i < snapshot.hits.size(); ++i) {
      const float y = rowsTop + kHitRowHeight * float(i);
      if (p.visible(y)) paintEntryHit(p, snapshot.hits[i], int32_t(i), y);
    }
  } else if (current) {
    p.message(snapshot.running ? "search.searching" : "search.no_content_match", rowsTop, rowsTop + 56);
  } else {
    p.message("search.not_searched", rowsTop, rowsTop + 56);
  }
  return bottom;
}

}  // namespace

// splitPath separates the folder from the name; when the name part is empty, the whole path is
// returned.
std::wstring fileNameOf(const std::wstring& path) {
  std::wstring parent, name;
  splitPath(path, parent, name);
  return name.empty() ? path : name;
}

float paintSearchPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const SearchState& search,
                      Rect page, HitRegions& regions) {
  const float left = page.left + 28;
  // The column keeps at least 420 DIPs even on a narrower page, so it overflows the page rather
  // than squeezing the rows.
  const float right = std::max(page.right - 28, left + 420);
  // Starting from page.top+24-scrollOffset scrolls the heading and, through top, both cards with
  // it.
  const float top =
      paintPageHeading(canvas, left, right, page.top + 24 - window.scrollOffset, "search.title", "search.subtitle");

  const SearchPainter painter{canvas, icons, window, search, page, regions, left, right};
  const float cardsTop = top + 94;
  float bottom = 0;
  if (search.query.text.empty()) {
    bottom = cardsTop + 120;
    drawCard(canvas, {left, cardsTop, right, bottom}, translate("search.empty_panel"));
    drawCentredText(canvas, translate("search.empty_body"), TextStyle::Body,
                    {left + 22, cardsTop + 54, right - 22, bottom - 16}, palette::textSecondary, TextAlign::Centre);
  } else {
    const float archivesBottom = paintArchivesCard(painter, cardsTop);
    bottom = paintFilesCard(painter, archivesBottom + kCardGap);
  }
  // The height is measured from the value paintPageHeading returned, with kBottomMargin and
  // another 24 added below the last card.
  return bottom + kBottomMargin - top + 24;
}

}  // namespace tolzeb::ui
