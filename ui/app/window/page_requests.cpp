// What the pages ask of one another through the window: an archive handed to the extract page,
// the viewer's archive, files for the compress page, and the settings they follow.
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {

void AppWindow::settingsChanged() {
  const Settings& settings = pageState.settings;
  pages_.forEach([&](PageView& page) { page.settingsChanged(settings); });
}

void AppWindow::compressFiles(const std::vector<std::wstring>& paths) {
  pages_.compress.addSources(paths);
  showPage(Page::Compress);
}

}  // namespace tolzeb::ui
