/*
 * Forwards painting to paintHistoryPage and turns history commands into host actions: showing the
 * page, opening a recorded archive, and clearing the record.
 */
#include "ui/app/pages/history/history_page.h"

namespace tolzeb::ui {

float HistoryPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                         HitRegions& regions) {
  return paintHistoryPage(canvas, icons, window, page, regions);
}

void HistoryPage::onCommand(Command id, int32_t argument) {
  switch (id) {
    case Command::ShowHistory:
      return host_.showPage(Page::History);
    case Command::RecentArchive:
    case Command::HistoryRow: {
      const std::vector<HistoryEntry>& entries = host_.history().entries();
      // Indexes only an argument isRowOf accepts for the current list.
      if (isRowOf(entries, argument)) host_.openArchive(entries[size_t(argument)].path);
      return;
    }
    case Command::ClearHistory:
      host_.history().clear();
      // Clearing changes what the page shows, so it asks for a repaint.
      return host_.repaint();
    default:
      return;
  }
}

// Each time the page is shown, the entries are checked on disk again.
void HistoryPage::shown() { host_.history().checkPresence(); }

}  // namespace tolzeb::ui
