// What the viewer's controls do: the archive opened and listed, the rows sorted, ticked, filtered
// and walked by keyboard, the archive handed to the extract page or verified, and the splitter and
// the sound's position dragged.
#include "ui/app/pages/viewer/viewer_page.h"

#include <algorithm>
#include <cmath>

#include "ui/app/pages/archive_loader.h"
#include "ui/app/pages/archive_search.h"
#include "ui/app/pages/viewer/preview_pane.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/shared/frame_geometry.h"
#include "ui/app/tasks/task_starters.h"
#include "ui/foundation/file_dialogs.h"
#include "ui/foundation/widgets.h"
#include "ui/preview/preview_controller.h"

namespace tolzeb::ui {
namespace {

constexpr float kMinimumPaneWidth = 280;
constexpr float kMaximumPaneWidth = 900;

}  // namespace

// Clamps the stored width between 280 and a limit of half the available width, capped at 900 and
// floored at 280. For example, available 1000 gives a limit of 500, so a stored 700 becomes 500.
// Available 400 halves to 200, the limit is raised to 280, and a stored 100 also becomes 280; the
// pane never goes under 280 however narrow the window.
float previewPaneWidth(float storedWidth, float availableWidth) {
  const float halfLimit = std::max(kMinimumPaneWidth, std::min(kMaximumPaneWidth, availableWidth * 0.5f));
  return std::max(kMinimumPaneWidth, std::min(storedWidth, halfLimit));
}

void ViewerPage::open(const std::wstring& archive) {
  const std::wstring path = archive;  // the caller may hand in the page's own archive, reset below
  ViewerState& v = state_;
  // The comparison must run before `v.archive` is cleared below, or a reopen of the same archive
  // would never match.
  keepPasswordFor(path == v.archive, v.password);
  // Everything the page showed belonged to the previous archive, whatever becomes of this one:
  // the ticks, the picked row and its preview go on every path.
  v.archive.clear();
  v.listed = false;
  v.message.clear();
  v.archiveSize = 0;
  v.totalSize = 0;
  v.entries.clear();
  v.ticked.clear();
  v.rows.clear();
  v.filter.clear();
  v.sortColumn = SortColumn::Name;
  v.sortAscending = true;
  v.kind = ArchiveKind::unknown;
  v.locked = false;
  v.compressible = false;
  v.selectedRow = -1;
  // The running preview is cancelled before its result slot is emptied, so the reset result is not
  // followed by a late answer about an entry of the old archive.
  host_.preview().cancel();
  v.preview = PreviewResult();
  stopAudio();  // the sound belongs to the archive being left
  // Set before the load so the card shows, and UnlockViewer reopens, the path even when listing
  // fails.
  v.archive = path;

  LoadedArchive loaded = loadArchive(host_.engine(), path, v.password, UnreadableHeader::Stop);
  v.kind = loaded.kind;
  v.locked = loaded.locked;
  // A file no reader recognised is what makes the card offer CompressInstead.
  v.compressible = loaded.unrecognised;
  v.message = std::move(loaded.message);
  if (loaded.listed) {
    v.listed = true;
    v.archiveSize = loaded.listing.archiveBytes;
    v.totalSize = loaded.listing.totalBytes;
    v.entries = std::move(loaded.listing.entries);
    // One zeroed tick per entry, indexed like `entries`. The bounds checks of every tick path rely
    // on this length.
    v.ticked.assign(v.entries.size(), 0);
    rebuildViewerRows(v);
  }
  host_.showPage(Page::Viewer);
  if (loaded.wantsPassword()) host_.focus(Command::ViewerPassword, -1, true);
  host_.repaint();
}

void ViewerPage::openHit(const SearchHit& hit) {
  const SearchHit found = hit;  // the snapshot it came from may change below
  open(found.archivePath);
  if (!state_.listed || found.entryName.empty()) return;
  // Takes the first entry matching both path and folder flag. A hit whose entry is not found
  // leaves the archive opened with nothing picked.
  for (size_t i = 0; i < state_.entries.size(); ++i) {
    if (state_.entries[i].path != found.entryName || state_.entries[i].isDirectory != found.isFolder) continue;
    const int32_t entry = int32_t(i);
    // The entry found is picked as a click on its row would pick it, without its tick.
    host_.focus(Command::ViewerRow, entry, host_.window().showFocus);
    previewEntry(entry);
    revealOnPaint_ = entry;  // its place in the list is known once the list is drawn
    break;
  }
  host_.repaint();
}

std::optional<ArchiveHandoff> ViewerPage::handoff() const {
  // A locked archive goes too: its password can be typed on the extract page.
  if (state_.archive.empty() || !(state_.listed || state_.locked)) return std::nullopt;
  return ArchiveHandoff{state_.archive, &state_.password, {}, false};
}

float ViewerPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                        HitRegions& regions) {
  return paintViewerPage(canvas, icons, window, state_, page, regions, &rowsTop_);
}

// A hidden pane takes no width at all; a shown one is clamped at each call rather than where it is
// stored.
float ViewerPage::paneWidth(float availableWidth) const {
  return state_.paneShown ? previewPaneWidth(state_.paneWidth, availableWidth) : 0;
}

void ViewerPage::paintPane(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect splitter, Rect pane,
                           HitRegions& regions) {
  drawPreviewSplitter(canvas, state_, window.interaction(), splitter, regions);
  drawPreviewPane(canvas, icons, state_, window.interaction(), pane, regions);
}

void ViewerPage::afterPaint() {
  // Cleared before use so the reveal happens once. An entry the filter hides is not in `rows`, and
  // nothing scrolls.
  if (revealOnPaint_ < 0) return;
  const std::vector<int32_t>& rows = state_.rows;
  const auto at = std::find(rows.begin(), rows.end(), revealOnPaint_);
  revealOnPaint_ = -1;
  if (at != rows.end()) revealRow(size_t(at - rows.begin()));
}

void ViewerPage::onCommand(Command id, int32_t argument) {
  ViewerState& v = state_;
  switch (id) {
    case Command::OpenArchive:
    case Command::ViewerChooseArchive: {
      std::wstring path = chooseArchiveToOpen(host_.owner());
      if (!path.empty()) open(path);
      return;
    }
    case Command::SortByName:
    case Command::SortBySize:
    case Command::SortByModified: {
      // The column is the command's offset from SortByName, so these three commands must stay in
      // the same order as SortColumn.
      const SortColumn column = SortColumn(commandOffset(Command::SortByName, id));
      // Clicking the current column flips the direction; another column starts ascending. So Name,
      // Name gives descending, and then Size gives Size ascending.
      v.sortAscending = column == v.sortColumn ? !v.sortAscending : true;
      v.sortColumn = column;
      rebuildViewerRows(v);
      return host_.repaint();
    }
    case Command::ViewerRow:
      // An out-of-range argument is not ticked, but is still passed on to previewEntry.
      if (isRowOf(v.ticked, argument)) v.ticked[size_t(argument)] ^= 1;
      previewEntry(argument);
      return host_.repaint();
    case Command::TickAllShown:
      // Only rows the filter shows are ticked; ClearTicks below clears hidden ones too.
      for (int32_t entry : v.rows)
        if (isRowOf(v.ticked, entry)) v.ticked[size_t(entry)] = 1;
      return host_.repaint();
    case Command::ClearTicks:
      std::fill(v.ticked.begin(), v.ticked.end(), uint8_t(0));
      return host_.repaint();
    case Command::ExtractTicked:
    case Command::ExtractAllFromViewer:
      return extractFrom(id == Command::ExtractTicked);
    case Command::VerifyViewerArchive:
      if (v.archive.empty()) return;
      host_.queueTask(archiveRequest(TaskKind::Verify, v.archive, &v.password));
      return;
    case Command::CompressInstead:
      if (!v.compressible || v.archive.empty()) return;
      return host_.compressFiles({v.archive});
    case Command::ViewerPassword:
    case Command::ViewerFilter:
      host_.focus(id, -1, true);
      return host_.repaint();
    case Command::UnlockViewer:
      // Reopening the same archive is how a typed password is tried, since `open` keeps the
      // password for the same path.
      if (!v.archive.empty()) open(v.archive);
      return;
    case Command::ClearViewerFilter:
      return clearFilter();
    case Command::TogglePreviewPane:
      return togglePane();
    case Command::ExtractPreviewed:
      return extractPreviewed();
    case Command::ExportPreviewed:
      return exportPreviewed();
    case Command::RetryPreview:
      previewEntry(v.selectedRow);
      return host_.repaint();
    case Command::PlayAudio:
      return playAudio();
    default:
      return;
  }
}

TextField* ViewerPage::textField(Command id) {
  if (id == Command::ViewerPassword) return &state_.password;
  if (id == Command::ViewerFilter) return &state_.filter;
  return nullptr;
}

void ViewerPage::textEdited(Command field, TextEdit /*edit*/) {
  if (field == Command::ViewerFilter) rebuildViewerRows(state_);
}

bool ViewerPage::fieldKey(Command field, unsigned virtualKey) {
  if (field == Command::ViewerPassword && virtualKey == keys::kEnter) {
    onCommand(Command::UnlockViewer, -1);
    return true;
  }
  if (field == Command::ViewerFilter && virtualKey == keys::kEscape) {
    clearFilter();
    return true;
  }
  return false;
}

bool ViewerPage::onKey(unsigned virtualKey, bool controlHeld) {
  // Ctrl+P works whatever has focus; the list keys act only while a row has it.
  if (virtualKey == keys::kP && controlHeld) {
    togglePane();
    return true;
  }
  return host_.window().focusId == Command::ViewerRow && listKey(virtualKey);
}

bool ViewerPage::listKey(unsigned key) {
  ViewerState& v = state_;
  const std::vector<int32_t>& rows = v.rows;
  if (rows.empty()) return false;
  // Rows hold entry indices in display order, and the focus index is an entry. So `position` is
  // the focused entry's place in the list, or -1 when focus is elsewhere or the filter hid it.
  const auto at = std::find(rows.begin(), rows.end(), host_.window().focusIndex);
  const ptrdiff_t position = at == rows.end() ? -1 : at - rows.begin();
  const ptrdiff_t last = ptrdiff_t(rows.size()) - 1;
  ptrdiff_t target = 0;
  switch (key) {
    case keys::kUp:
      // With no focused row, Up and Down land on the first row. At the ends they stay put: with 5
      // rows, Down from position 4 stays at 4.
      target = position < 0 ? 0 : std::max<ptrdiff_t>(0, position - 1);
      break;
    case keys::kDown:
      target = position < 0 ? 0 : std::min(last, position + 1);
      break;
    case keys::kHome:
      target = 0;
      break;
    case keys::kEnd:
      target = last;
      break;
    case keys::kSpace:
      // The row's tick, as a click on its box.
      if (position >= 0 && size_t(*at) < v.ticked.size()) v.ticked[size_t(*at)] ^= 1;
      host_.repaint();
      return true;
    case keys::kEnter:
      // Opens the row: its preview, with the pane shown when it was hidden.
      if (position < 0) return true;
      previewEntry(*at);
      if (!v.paneShown) togglePane();
      host_.repaint();
      return true;
    default:
      return false;
  }
  const int32_t entry = rows[size_t(target)];
  host_.focus(Command::ViewerRow, entry, true);
  previewEntry(entry);
  revealRow(size_t(target));
  host_.repaint();
  return true;
}

void ViewerPage::revealRow(size_t position) {
  // `rowsTop_` is in content coordinates, so the scroll offset is taken off. For example, rowsTop_
  // 400, scroll 100 and position 3 give 300 + 96 = 396. Only the strip's vertical span matters.
  const float top = rowsTop_ - host_.window().scrollOffset + kViewerRowHeight * float(position);
  host_.scrollIntoView({kRailWidth, top, kRailWidth + 1, top + kViewerRowHeight});
}

void ViewerPage::clearFilter() {
  // An empty filter skips the rebuild and repaint.
  if (state_.filter.text.empty()) return;
  state_.filter.clear();
  rebuildViewerRows(state_);
  host_.repaint();
}

void ViewerPage::press(const HitRegion& region, float x, float /*y*/) {
  if (region.command == Command::PreviewSplitter) {
    state_.draggingSplitter = true;
    // The offset between the grab point and the splitter's right edge, kept during the drag so the
    // splitter does not jump to the pointer.
    state_.splitterGrabOffset = region.right - x;
  } else if (region.command == Command::AudioSeek) {
    state_.draggingSeek = true;
    state_.seekTarget = sliderValueAt(region, x) * state_.audio.duration;
  }
}

bool ViewerPage::dragging(Command pressed) const {
  return (pressed == Command::AudioSeek && state_.draggingSeek) ||
         (pressed == Command::PreviewSplitter && state_.draggingSplitter);
}

void ViewerPage::drag(const HitRegion& region, float x, float /*y*/) {
  if (region.command == Command::PreviewSplitter) {
    const float width = host_.window().client.width;
    if (width <= 0) return;
    // The pane spans from the splitter's right edge to the window's edge. For example, a client
    // width of 1200, x 795 and an offset of 5 ask for 400, clamped against the width right of the
    // rail.
    const float pane = previewPaneWidth(width - (x + state_.splitterGrabOffset), width - kRailWidth);
    // A width already clamped to its limit, or unchanged, does not repaint.
    if (pane == state_.paneWidth) return;
    state_.paneWidth = pane;
    host_.repaint();
  } else if (region.command == Command::AudioSeek) {
    const double target = sliderValueAt(region, x) * state_.audio.duration;
    if (target == state_.seekTarget) return;
    state_.seekTarget = target;
    host_.repaint();
  }
}

bool ViewerPage::release(Command pressed) {
  // Both flags are read, then cleared, so any release ends whichever drag was running. Acting on
  // the copies keeps the seek or save tied to a drag that really began.
  const bool splitterDragged = state_.draggingSplitter;
  const bool seekDragged = state_.draggingSeek;
  state_.draggingSeek = false;
  state_.draggingSplitter = false;
  if (pressed == Command::AudioSeek) {
    // Seeking waits for the release, so a drag does not make the engine seek at every step.
    if (seekDragged) host_.audio().seek(state_.seekTarget);
    return true;
  }
  if (pressed == Command::PreviewSplitter) {
    if (splitterDragged) {
      Settings& settings = host_.settings();
      // Stored rounded to a whole number; a new start reads it back as a float.
      settings.previewPaneWidth = uint32_t(std::lround(state_.paneWidth));
      settings.save();
    }
    return true;
  }
  return false;
}

void ViewerPage::left() { stopAudio(); }

void ViewerPage::startWith(const Settings& settings) {
  state_.paneShown = settings.previewPane;
  // Stored unclamped; previewPaneWidth limits it whenever the pane is sized.
  state_.paneWidth = float(settings.previewPaneWidth);
  state_.password.masked = true;
}

void ViewerPage::extractFrom(bool tickedOnly) {
  // An archive that is not listed, locked ones included, hands nothing over here.
  if (!state_.listed) return;
  ArchiveHandoff handed{state_.archive, &state_.password, {}, tickedOnly};
  // The selection is the paths of the entries the ticks cover, folders' contents included, rather
  // than only the ticked rows.
  if (tickedOnly) handed.selection = coveredPaths(state_.entries, entriesCovered(state_.entries, state_.ticked));
  host_.extractArchive(handed);
}

}  // namespace tolzeb::ui
