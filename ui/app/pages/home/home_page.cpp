/*
 * Hands painting to paintHomePage, asks the host to show the home page on ShowHome, and on being
 * shown has the history check its archives' presence again.
 */
#include "ui/app/pages/home/home_page.h"

#include "ui/foundation/history.h"

namespace tolzeb::ui {

float HomePage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) {
  return paintHomePage(canvas, icons, window, page, regions);
}

void HomePage::onCommand(Command id, int32_t /*argument*/) {
  if (id == Command::ShowHome) host_.showPage(Page::Home);
}

void HomePage::shown() { host_.history().checkPresence(); }

}  // namespace tolzeb::ui
