// The paths of the command line and of a drop: an archive (or a missing path) in the viewer,
// anything else as the sources of a new archive.
#include "engine/core/fs.h"
#include "ui/app/pages/archive_loader.h"
#include "ui/app/pages/open_archive.h"
#include "ui/app/shared/path_presence.h"
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {

void AppWindow::openPaths(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  if (paths.size() == 1) {
    const std::wstring& only = paths.front();
    if (pathPresence(only) == PathPresence::Missing) return openArchive(only);
    // A file named like an archive that no reader knows is shown as what it is, with compressing
    // it offered as a choice, rather than quietly taken as the source of a new archive.
    if (!isDirectory(only) && (detectedKind(*engine_, only) != ArchiveKind::unknown || namedLikeArchive(only)))
      return openArchive(only);
  }
  std::vector<std::wstring> present;
  for (const std::wstring& path : paths)
    if (pathPresence(path) != PathPresence::Missing) present.push_back(path);
  if (present.empty()) return openArchive(paths.front());
  pages_.compress.addSources(present);
  showPage(Page::Compress);
}

}  // namespace tolzeb::ui
