/*
 * Paints the main window on every paint and rebuilds the hit-region list as it draws, so the
 * regions match what was just drawn. paintFrame clears the regions and fills the background. It
 * then draws the title bar, the rail and the toolbar band, then the current page under a clip with
 * its scroll bar, then the page's side pane, then any modal overlay or the task panel. It records
 * the content height, viewport and scroll-bar geometry in FrameLayout for hit-testing and
 * scrolling until the next paint. The window buttons' regions are added first, so the modal layers
 * can cut the list back to just them.
 */
#include "ui/app/window/frame.h"

#include <algorithm>
#include <array>
#include <string>

#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/widgets.h"

namespace tolzeb::ui {
namespace {

using i18n::translate;

// The three caption buttons sit flush right, so they start 3 × 46 = 138 DIPs from the right edge.
constexpr float kWindowButtonWidth = 46;
// The gap between the page and its side pane; it becomes the splitter rect when a pane is shown.
constexpr float kSplitterWidth = 8;
constexpr float kRailEntryRadius = 12;

// A caption button's command and icon; the list is built on each paint because the maximize icon
// follows the state.
struct WindowButton {
  Command id;
  Icon icon;
};

// The page field decides which entry is highlighted, via railEntrySelected, not which page the
// command opens.
struct RailEntry {
  Command id;
  Icon icon;
  Page page;
};
// Array index k is also the square index, so entry k is drawn at top 80 + 64k.
constexpr std::array<RailEntry, 7> kRailEntries = {{
    {Command::ShowHome, Icon::Home, Page::Home},
    {Command::ShowCompress, Icon::Archive, Page::Compress},
    {Command::ShowExtract, Icon::Extract, Page::Extract},
    {Command::ShowTasks, Icon::TaskList, Page::Tasks},
    {Command::ShowTools, Icon::Tools, Page::Tools},
    {Command::ShowSettings, Icon::Settings, Page::Settings},
    {Command::ShowSupport, Icon::Heart, Page::Support},
}};

// key is a localisation key, translated anew on each paint so a language change shows at once.
struct ToolbarButton {
  Command id;
  const char* key;
  Icon icon;
  ButtonStyle style;
};
constexpr std::array<ToolbarButton, 3> kToolbarButtons = {{
    {Command::NewArchive, "toolbar.new_archive", Icon::Add, ButtonStyle::Primary},
    {Command::OpenArchive, "toolbar.open", Icon::Folder, ButtonStyle::Secondary},
    {Command::ExtractArchive, "toolbar.extract", Icon::Extract, ButtonStyle::Secondary},
}};

// The viewer shows under the extract entry and the history under home: both are reached from
// those pages and have no entry of their own.
bool railEntrySelected(const RailEntry& entry, Page page) {
  if (entry.page == page) return true;
  if (entry.page == Page::Extract && page == Page::Viewer) return true;
  return entry.page == Page::Home && page == Page::History;
}

// Replaces the alpha outright rather than scaling it.
Color withAlpha(Color color, float alpha) {
  color.a = alpha;
  return color;
}

// The track is the 16 DIPs at the page's right edge; the thumb ends 4 DIPs inside that edge.
void paintScrollBar(Canvas& canvas, const WindowState& state, const ScrollBarGeometry& bar, float right,
                    HitRegions& regions) {
  const Rect track{right - 16, bar.trackTop, right, bar.trackTop + bar.trackHeight};
  const bool active = state.pressedId == Command::ScrollBar || state.hoverId == Command::ScrollBar;
  float thumbWidth = 5;
  float alpha = 0.22f;
  // Hovering or dragging shows the track, widens the thumb from 5 to 8 and darkens it from alpha
  // 0.22 to 0.42.
  if (active) {
    canvas.fillRoundedRect(track, 3, withAlpha(palette::textPrimary, 0.05f));
    thumbWidth = 8;
    alpha = 0.42f;
  }
  // A corner radius of half the width draws the thumb as a pill.
  canvas.fillRoundedRect({right - 4 - thumbWidth, bar.thumbTop, right - 4, bar.thumbTop + bar.thumbLength},
                         thumbWidth / 2, withAlpha(palette::textPrimary, alpha));
  // The region covers the whole track, not just the thumb.
  addHitRegion(regions, track, Command::ScrollBar, -1, false);
}

}  // namespace

float paintCurrentPage(Canvas& canvas, const IconSet& icons, const PageState& state, WindowPages& pages, Rect page,
                       HitRegions& regions) {
  // Every page is an object; a number that names none shows home.
  PageView* view = pages.find(state.page);
  // pages.home stands in whenever find returns null.
  return (view ? *view : pages.home).paint(canvas, icons, state, page, regions);
}

// Squares are 48 DIPs with 16 between them, starting at 80. Index 2 gives top 80 + 128 = 208, so
// the rect is 19..67 by 208..256.
Rect railEntrySquare(int index) {
  const float top = 80 + 64 * static_cast<float>(index);
  return {19, top, 67, top + 48};
}

// The thumb is the visible share of the track, clamped to at least 40 and at most the track. With
// content 1000 and viewport 600, maxOffset is 400 and the thumb is 60% of the track. An offset of
// 200 puts its top halfway along the track's free travel.
ScrollBarGeometry scrollBarGeometry(float contentHeight, float viewportHeight, float clientHeight, float scrollOffset) {
  ScrollBarGeometry bar;
  const float maxOffset = maxScrollOffset(contentHeight, viewportHeight);
  // The default geometry has shown false and all fields zero.
  if (maxOffset <= 0.5f) return bar;
  bar.trackTop = kScrollTrackTop;
  bar.trackHeight = clientHeight - kScrollTrackInset;
  if (bar.trackHeight <= 0) return bar;
  // The guard keeps a content height of zero or less from dividing.
  bar.thumbLength = contentHeight > 0
                        ? std::min(bar.trackHeight, std::max(40.0f, viewportHeight / contentHeight * bar.trackHeight))
                        : bar.trackHeight;
  // A stale offset beyond the range is clamped, so the thumb stays inside the track; maxOffset is
  // above 0.5 here, so the division is defined.
  const float offset = std::max(0.0f, std::min(scrollOffset, maxOffset));
  bar.thumbTop = bar.trackTop + offset / maxOffset * (bar.trackHeight - bar.thumbLength);
  bar.shown = true;
  return bar;
}

void paintFrame(FrameLayout& layout, Canvas& canvas, const IconSet& icons, const PageState& state, WindowPages& pages,
                HitRegions& regions, Size client) {
  // Every paint starts from an empty list, so no region of a previous layout survives.
  regions.clear();
  const float width = client.width;
  const float height = client.height;
  // Returning after the clear leaves a minimised or empty client area with no regions at all.
  if (width <= 0 || height <= 0) return;

  canvas.fillRect({0, 0, width, height}, frame_colors::windowBackground);
  paintTitleBar(canvas, icons, state, width, regions);
  // This count marks the end of the window buttons' regions; the modal layers below cut the list
  // back to it.
  const size_t windowButtonRegions = regions.size();
  paintNavigation(canvas, icons, state, height, regions);

  const Rect band{kRailWidth, kCaptionHeight, width, kPageTop};
  canvas.fillRect(band, palette::white);
  canvas.drawLine({kRailWidth, kPageTop}, {width, kPageTop}, palette::divider, 1);
  // Drawn before the page, so its regions precede the page's in the list.
  paintToolbar(canvas, icons, state, pages.search.state(), band, regions);

  Rect page{kRailWidth, kPageTop, width, height};
  // The viewport runs from kPageTop to the bottom, whether or not a pane narrows the page.
  layout.viewportHeight = height - kPageTop;
  PageView* shown = pages.find(state.page);
  const float paneWidth = shown ? shown->paneWidth(width - kRailWidth) : 0;
  const bool paneShown = paneWidth > 0;
  Rect pane;
  Rect splitter;
  // With a 300-DIP pane in a 1200-wide window, the pane spans 900..1200, the splitter 892..900,
  // and the page ends at 892.
  if (paneShown) {
    pane = {width - paneWidth, kPageTop, width, height};
    splitter = {pane.left - kSplitterWidth, kPageTop, pane.left, height};
    page.right = splitter.left;
  }

  // The clip keeps scrolled page content off the toolbar band and the pane.
  canvas.pushClip(page);
  // The scroll bar depends on this height, so it can only be computed after the page has painted.
  layout.contentHeight = paintCurrentPage(canvas, icons, state, pages, page, regions);
  const ScrollBarGeometry bar =
      scrollBarGeometry(layout.contentHeight, layout.viewportHeight, height, state.scrollOffset);
  layout.scrollBarShown = bar.shown;
  layout.trackTop = bar.trackTop;
  layout.trackHeight = bar.trackHeight;
  layout.thumbTop = bar.thumbTop;
  layout.thumbLength = bar.thumbLength;
  // Drawn inside the clip at the page's right edge, which sits left of the splitter when a pane is
  // shown.
  if (bar.shown) paintScrollBar(canvas, state, bar, page.right, regions);
  canvas.popClip();

  // The pane is painted after the clip is popped, so the page's clip does not cut it.
  if (paneShown) shown->paintPane(canvas, icons, state, splitter, pane, regions);

  // The list and the panel are modal: only their own controls and the window buttons respond.
  const Rect area{kRailWidth, kPageTop, width, height};
  if (shown && shown->overlayOpen()) {
    // Drops the regions of the rail, toolbar, page and pane, so only the overlay's controls and
    // the window buttons respond.
    regions.resize(windowButtonRegions);
    shown->paintOverlay(canvas, icons, state, area, regions);
  }
  if (state.queue.panelShown) {
    // The panel is painted last and cuts the list back again, so with both open only the panel's
    // controls and the window buttons respond.
    regions.resize(windowButtonRegions);
    paintTaskPanel(canvas, icons, state.queue, state.interaction(), area, regions);
  }
}

void paintTitleBar(Canvas& canvas, const IconSet& icons, const WindowState& state, float width, HitRegions& regions) {
  canvas.fillRect({0, 0, width, kCaptionHeight}, palette::brandRed);
  // When the program icon cannot be drawn, a white archive icon takes its place.
  if (!canvas.drawProgramIcon({14, 7, 48, 41})) {
    canvas.drawIcon(icons, Icon::Archive, {18, 10, 46, 38}, palette::white, 26);
  }
  canvas.drawText(translate("app.name"), TextStyle::WindowTitle, {54, 11, 260, 40}, palette::white, TextAlign::Leading);

  const std::array<WindowButton, 3> buttons = {{
      {Command::Minimize, Icon::Minimize},
      {Command::MaximizeOrRestore, state.maximized ? Icon::Restore : Icon::Maximize},
      {Command::CloseWindow, Icon::Close},
  }};
  // In a 1000-wide window the three buttons start at 862, 908 and 954.
  float left = width - 3 * kWindowButtonWidth;
  for (const WindowButton& button : buttons) {
    const Rect rect{left, 0, left + kWindowButtonWidth, kCaptionHeight};
    if (state.hoverId == button.id) {
      // Only the close button gets its own hover colour.
      canvas.fillRect(rect, button.id == Command::CloseWindow ? frame_colors::closeHover : palette::captionHover);
    }
    canvas.drawIcon(icons, button.icon, rect, palette::white, 20);
    // White on the red band: the dark ring of the page would not show there.
    if (state.interaction().focuses(button.id)) canvas.drawRoundedRect(rect.grown(-4), 4, palette::white, 2);
    addHitRegion(regions, rect, button.id, -1, true);
    left += kWindowButtonWidth;
  }
}

void paintNavigation(Canvas& canvas, const IconSet& icons, const WindowState& state, float height,
                     HitRegions& regions) {
  canvas.fillRect({0, kCaptionHeight, kRailWidth, height}, frame_colors::railBackground);
  canvas.drawLine({kRailWidth, kCaptionHeight}, {kRailWidth, height}, palette::divider, 1);

  for (size_t k = 0; k < kRailEntries.size(); ++k) {
    const RailEntry& entry = kRailEntries[k];
    const Rect square = railEntrySquare(static_cast<int>(k));
    // The selected highlight wins over hover, so hovering the current page's entry changes
    // nothing.
    const bool selected = railEntrySelected(entry, state.page);
    const bool support = entry.page == Page::Support;
    if (selected) {
      canvas.fillRoundedRect(square, kRailEntryRadius, palette::brandTint);
    } else if (state.hoverId == entry.id) {
      canvas.fillRoundedRect(square, kRailEntryRadius, palette::hoverOverlay);
    }
    // Selected entries are brand red; otherwise the support heart keeps its own red and the rest
    // use the primary text colour.
    const Color iconColor = selected ? palette::brandRed : support ? frame_colors::heartRed : palette::textPrimary;
    canvas.drawIcon(icons, entry.icon, square, iconColor, support ? 21 : 23);
    if (state.interaction().focuses(entry.id)) drawFocusRing(canvas, square, kRailEntryRadius);
    addHitRegion(regions, square, entry.id, -1, true);
  }
}

void paintToolbar(Canvas& canvas, const IconSet& icons, const WindowState& state, const SearchState& search, Rect band,
                  HitRegions& regions) {
  const float left = band.left;
  const float middle = band.centreY();

  // Laid out from the right: the extract button ends 28 from the edge, 10 between buttons.
  std::array<std::wstring, 3> labels;
  std::array<Rect, 3> rects;
  float right = band.right - 28;
  // The reverse loop on size_t stops after i reaches 0. Each button is its text width plus 58 wide
  // and 42 high, centred on the band's middle.
  for (size_t i = kToolbarButtons.size(); i-- > 0;) {
    labels[i] = translate(kToolbarButtons[i].key);
    const float buttonWidth = textWidth(canvas, labels[i], TextStyle::BodyStrong) + 58;
    rects[i] = {right - buttonWidth, middle - 21, right, middle + 21};
    right = rects[i].left - 10;
  }

  const bool hasQuery = !search.query.text.empty();
  // The field ends 18 before the first button, but never nearer the band's left than 148.
  float fieldEnd = std::max(rects[0].left - 18, left + 148);
  // Reserves the 28-DIP clear button plus a gap; the button then spans fieldEnd..fieldEnd + 28.
  if (hasQuery) fieldEnd -= 34;
  const Interaction interaction = state.interaction();
  drawTextField(canvas, interaction, regions, {left + 64, middle - 21, fieldEnd, middle + 21}, search.query,
                Command::SearchField, translate("toolbar.search_placeholder"));
  // The search icon sits in the 32..60 strip left of the field, which starts at 64.
  canvas.drawIcon(icons, Icon::Search, {left + 32, middle - 21, left + 60, middle + 21}, palette::textSecondary, 19);

  if (hasQuery) {
    const Rect clear{fieldEnd, middle - 15, fieldEnd + 28, middle + 15};
    const bool hovered = state.hoverId == Command::ClearSearch;
    if (hovered) canvas.fillRoundedRect(clear, 6, palette::hoverOverlay);
    canvas.drawIcon(icons, Icon::Close, clear, hovered ? palette::brandRed : palette::textSecondary, 14);
    if (interaction.focuses(Command::ClearSearch)) drawFocusRing(canvas, clear, 6);
    addHitRegion(regions, clear, Command::ClearSearch, -1, true);
  }

  // The buttons are drawn left to right in the rects computed above, so their regions follow in
  // that order.
  for (size_t i = 0; i < kToolbarButtons.size(); ++i) {
    const ToolbarButton& button = kToolbarButtons[i];
    drawButton(canvas, icons, interaction, regions, rects[i], labels[i], button.id, button.style, button.icon, true);
  }
}

}  // namespace tolzeb::ui
