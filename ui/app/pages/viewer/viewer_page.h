// The archive viewer: an archive opened and listed (or why it cannot be, with a password field
// for a locked one and compressing offered for a file no reader knows), its rows filtered,
// sorted, ticked and walked by keyboard, handed to the extract page or verified, and the preview
// pane beside it with the picked row's preview, its two actions and the player of a previewed
// sound. Below the class, the pieces of the page that tests and other lists reuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/app/pages/viewer/viewer_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/hit_regions.h"

namespace tolzeb::ui {

class ViewerPage final : public PageView {
 public:
  explicit ViewerPage(PageHost& host) : host_(host) {}

  ViewerState& state() { return state_; }
  const ViewerState& state() const { return state_; }

  // Shows an archive (or why it cannot be shown), listed with the typed password when the same
  // archive is opened again; everything shown of the previous archive goes.
  void open(const std::wstring& path);
  // A search hit inside an archive: the archive with the entry picked, previewed and, after the
  // next paint, scrolled into view.
  void openHit(const SearchHit& hit);
  // The archive with its password, when one is listed or locked.
  std::optional<ArchiveHandoff> handoff() const;
  // Picks a row and, while the pane is shown, asks for its preview; an invalid row clears the
  // pick and cancels any preview.
  void previewEntry(int32_t row);
  // Shows or hides the pane, stored in the settings.
  void togglePane();
  // The preview worker's result is ready: the page copies the shared slot, whichever request it
  // answers.
  void previewReady();
  // Pauses or resumes the previewed sound when it is the one loaded, else loads it.
  void playAudio();
  // The sound player's state changed.
  void audioChanged();
  // Escape while a preview is being made: the worker ends without publishing and the pane says
  // it was stopped. False when none is being made.
  bool stopPreview();

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  float paneWidth(float availableWidth) const override;
  void paintPane(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect splitter, Rect pane,
                 HitRegions& regions) override;
  // A row asked for is scrolled into view once the list is drawn.
  void afterPaint() override;
  // The toolbar's Open, and ViewerChooseArchive to AudioSeek and CompressInstead.
  void onCommand(Command id, int32_t argument) override;
  TextField* textField(Command id) override;
  // The filter's edits refilter the rows.
  void textEdited(Command field, TextEdit edit) override;
  // Enter in the password field lists the archive again with it; Escape in the filter clears it.
  bool fieldKey(Command field, unsigned virtualKey) override;
  // Ctrl+P shows or hides the pane; Up, Down, Home, End, Space and Enter walk, tick and open the
  // focused row.
  bool onKey(unsigned virtualKey, bool controlHeld) override;
  // The splitter and the sound's position are dragged; the sound seeks, and the pane's width is
  // stored, on the release.
  void press(const HitRegion& region, float x, float y) override;
  bool dragging(Command pressed) const override;
  void drag(const HitRegion& region, float x, float y) override;
  bool release(Command pressed) override;
  // The sound stops when the page is left.
  void left() override;
  // The pane as the settings left it, and a password field that shows bullets.
  void startWith(const Settings& settings) override;
  // A loaded sound's position moves without events of its own: the beat fetches it.
  bool tick() override;

 private:
  // Up, Down, Home, End, Space and Enter on the focused row; false for other keys.
  bool listKey(unsigned key);
  // Scrolls the row at `position` (in display order) into view.
  void revealRow(size_t position);
  void clearFilter();
  // The extract page for every entry, or for the ticked ones.
  void extractFrom(bool tickedOnly);
  // The pane's actions on the previewed entry: the extract page with that entry alone, or an
  // export beside the archive (nothing while another task runs).
  void extractPreviewed();
  void exportPreviewed();
  // Stops the sound and forgets the copy of its state (another row, the pane hidden, the page
  // left, another archive).
  void stopAudio();

  PageHost& host_;
  ViewerState state_;
  float rowsTop_ = 0;           // the first row's top of the last paint, in content coordinates
  int32_t revealOnPaint_ = -1;  // an entry to scroll into view
};

// The whole page in `page`; returns its content height. `rowsTop`, when given, receives the
// first row's top in content coordinates (the scroll offset added back), for scrolling a row into
// view by keyboard.
float paintViewerPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const ViewerState& viewer,
                      Rect page, HitRegions& regions, float* rowsTop = nullptr);

// The preview pane's width for the stored width and the width right of the rail: 280 to 900,
// and no more than half the available width while that half is above 280.
float previewPaneWidth(float storedWidth, float availableWidth);

// Height of one entry row of the viewer's list.
inline constexpr float kViewerRowHeight = 32;

// One sortable column header: its label, a chevron when it is the sort column (up when
// ascending), the hover fill and focus ring, and its hit region.
void drawColumnHeader(Canvas& canvas, const Interaction& in, HitRegions& regions, Rect rect, std::wstring_view label,
                      Command command, bool active, bool ascending, TextAlign align);

}  // namespace tolzeb::ui
