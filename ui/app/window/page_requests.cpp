// What the pages ask of one another through the window: an archive handed to the extract page,
// the viewer's archive, files for the compress page, and the settings they follow.
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {

void AppWindow::settingsChanged() {
  const Settings& settings = pageState.settings;
  pages_.forEach([&](PageView& page) { page.settingsChanged(settings); });
}

std::optional<ArchiveHandoff> AppWindow::archiveInViewer() {
  const ViewerState& viewer = pageState.viewer;
  // A locked archive goes too: its password can be typed on the extract page.
  if (viewer.archive.empty() || !(viewer.listed || viewer.locked)) return std::nullopt;
  return ArchiveHandoff{viewer.archive, &viewer.password, {}, false};
}

void AppWindow::compressFiles(const std::vector<std::wstring>& paths) {
  pages_.compress.addSources(paths);
  showPage(Page::Compress);
}

}  // namespace tolzeb::ui
