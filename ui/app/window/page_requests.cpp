// What the pages ask of one another through the window: an archive handed to the extract page,
// the viewer's archive, files for the compress page, and the settings they follow.
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {

void AppWindow::settingsChanged() {
  const Settings& settings = pageState.settings;
  if (pageState.extract.archive.empty()) pageState.extract.overwrite = settings.overwrite;
  pages_.forEach([&](PageView& page) { page.settingsChanged(settings); });
}

void AppWindow::extractArchive(const ArchiveHandoff& handoff) {
  ExtractState& extract = pageState.extract;
  extract.archive = handoff.archive;
  extract.selection = handoff.selection;
  TextField& password = extract.password;
  password.clear();
  if (handoff.password) password.insert(handoff.password->text, kTextFieldLimit);
  password.caret = password.anchor = password.text.size();
  password.masked = true;
  if (handoff.onlySelection && extract.selection.empty()) {
    // The page is not shown, but what it knew of its previous archive no longer holds.
    resetExtractFacts();
    return requestRepaint();
  }
  loadExtractArchive();
  showPage(Page::Extract);
  requestRepaint();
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
