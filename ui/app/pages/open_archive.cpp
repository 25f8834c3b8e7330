// Opening archives: the viewer's, the extract page's and the tools page's, and the paths of the
// command line and of a drop. Every check and listing runs here on the UI thread.
#include "ui/app/pages/open_archive.h"

#include "engine/core/fs.h"
#include "ui/app/explorer/path_presence.h"
#include "ui/app/explorer/shell_job_plan.h"
#include "ui/app/pages/archive_loader.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/window/app_window.h"

namespace tolzeb::ui {
namespace {

// Archive extensions, lower case; compound ones (.tar.gz, .tar.xz) end in one of these.
constexpr const wchar_t* kArchiveExtensions[] = {L".zeb",  L".zip", L".7z",   L".tar", L".gz",   L".tgz",
                                                 L".xz",   L".txz", L".bz2",  L".tbz", L".tbz2", L".zst",
                                                 L".tzst", L".lz",  L".lzma", L".rar", L".cab"};

wchar_t lowerAscii(wchar_t unit) { return unit >= L'A' && unit <= L'Z' ? wchar_t(unit - L'A' + L'a') : unit; }

}  // namespace

bool namedLikeArchive(const std::wstring& path) {
  std::wstring folder, name;
  splitPath(path, folder, name);
  for (wchar_t& unit : name) unit = lowerAscii(unit);
  for (const wchar_t* extension : kArchiveExtensions) {
    const std::wstring_view ending(extension);
    // A name that is only the extension (".zip") is a hidden file's name, not an archive's.
    if (name.size() > ending.size() && name.ends_with(ending)) return true;
  }
  return false;
}

std::wstring proposedExtractFolder(const std::wstring& archive) {
  std::wstring folder, name;
  splitPath(archive, folder, name);
  if (folder.empty() || name.empty()) return {};
  const size_t dot = name.rfind(L'.');
  const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
  // A folder there is extracted into; anything else there (the archive itself, or the file it was
  // made of: notes.txt.zeb beside notes.txt) would make the extraction fail, so the proposal moves
  // on to the next free numbered name.
  const PathPredicate inTheWay = [&](const std::wstring& candidate) {
    if (candidate == name) return true;
    const PathPresence presence = pathPresence(joinPath(folder, candidate));
    return presence != PathPresence::Missing && presence != PathPresence::Folder;
  };
  // Candidates are checked by their name alone, joined to the folder with this system's separator.
  const std::wstring free = firstFreeName(stem, inTheWay, {}, kMaxShellNameTries);
  return free.empty() ? std::wstring() : joinPath(folder, free);
}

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
