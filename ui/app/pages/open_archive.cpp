// Opening archives: the viewer's, the extract page's and the tools page's, and the paths of the
// command line and of a drop. Every check and listing runs here on the UI thread.
#include "ui/app/pages/open_archive.h"

#include "engine/core/fs.h"
#include "ui/app/window/app_window.h"
#include "ui/app/pages/archive_loader.h"
#include "ui/app/tasks/numbered_name.h"
#include "ui/app/explorer/path_presence.h"
#include "ui/app/pages/viewer_rows.h"

namespace tolzeb::ui {
namespace {

// The typed password stays for the same archive (with its caret and selection) and is wiped for
// another one; either way the field shows bullets.
void keepPasswordFor(bool sameArchive, TextField& field) {
  if (!sameArchive) field.clear();
  field.masked = true;
}

}  // namespace

std::wstring proposedExtractFolder(const std::wstring& archive) {
  std::wstring folder, name;
  splitPath(archive, folder, name);
  if (folder.empty() || name.empty()) return {};
  const size_t dot = name.rfind(L'.');
  const std::wstring stem = dot == std::wstring::npos || dot == 0 ? numberedName(name, 2) : name.substr(0, dot);
  return joinPath(folder, stem);
}

void AppWindow::openPaths(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  if (paths.size() == 1) {
    const std::wstring& only = paths.front();
    if (pathPresence(only) == PathPresence::Missing) return openArchive(only);
    if (!isDirectory(only) && detectedKind(*engine_, only) != ArchiveKind::unknown) return openArchive(only);
  }
  std::vector<std::wstring> present;
  for (const std::wstring& path : paths)
    if (pathPresence(path) != PathPresence::Missing) present.push_back(path);
  if (present.empty()) return openArchive(paths.front());
  addSources(present);
  showPage(Page::Compress);
}

void AppWindow::openArchive(const std::wstring& archive) {
  const std::wstring path = archive;  // the caller may hand in viewerArchive itself, reset below
  PageState& s = pageState;
  keepPasswordFor(path == s.viewerArchive, s.viewerPassword);
  // Everything the viewer showed belonged to the previous archive, whatever becomes of this one:
  // the ticks, the picked row and its preview go on every path.
  s.viewerArchive.clear();
  s.viewerListed = false;
  s.viewerMessage.clear();
  s.viewerArchiveSize = 0;
  s.viewerTotalSize = 0;
  s.viewerEntries.clear();
  s.viewerTicked.clear();
  s.viewerRows.clear();
  s.viewerFilter.clear();
  s.viewerSortColumn = 0;
  s.viewerSortAscending = true;
  s.viewerKind = ArchiveKind::unknown;
  s.viewerLocked = false;
  s.viewerSelectedRow = -1;
  preview.cancel();
  s.previewResult = PreviewResult();
  stopAudio();  // the sound belongs to the archive being left
  s.viewerArchive = path;

  LoadedArchive loaded = loadArchive(*engine_, path, s.viewerPassword, UnreadableHeader::Stop);
  s.viewerKind = loaded.kind;
  s.viewerLocked = loaded.locked;
  s.viewerMessage = std::move(loaded.message);
  if (loaded.listed) {
    s.viewerListed = true;
    s.viewerArchiveSize = loaded.listing.archiveBytes;
    s.viewerTotalSize = loaded.listing.totalBytes;
    s.viewerEntries = std::move(loaded.listing.entries);
    s.viewerTicked.assign(s.viewerEntries.size(), 0);
    rebuildViewerRows(s);
  }
  showPage(Page::Viewer);
  if (loaded.wantsPassword()) {
    s.focusId = Command::ViewerPassword;
    s.showFocus = true;
  }
  requestRepaint();
}

void AppWindow::resetExtractFacts() {
  PageState& s = pageState;
  s.extractListed = false;
  s.extractInfoMessage.clear();
  s.extractEntryCount = 0;
  s.extractTotalSize = 0;
  s.extractArchiveSize = 0;
  // The kind and the lock are facts of the previous archive too: left standing, a lock would let
  // a password start a missing archive.
  s.extractKind = ArchiveKind::unknown;
  s.extractLocked = false;
}

void AppWindow::loadExtractArchive() {
  PageState& s = pageState;
  resetExtractFacts();
  if (s.extractArchive.empty()) return;
  // A header that cannot be read is reported by the listing.
  LoadedArchive loaded = loadArchive(*engine_, s.extractArchive, s.extractPassword, UnreadableHeader::ListAnyway);
  s.extractKind = loaded.kind;
  s.extractLocked = loaded.locked;
  s.extractInfoMessage = std::move(loaded.message);
  if (!loaded.listed) return;
  s.extractListed = true;
  s.extractEntryCount = loaded.listing.entries.size();
  s.extractTotalSize = loaded.listing.totalBytes;
  s.extractArchiveSize = loaded.listing.archiveBytes;
  if (s.extractDestination.empty()) s.extractDestination = proposedExtractFolder(s.extractArchive);
}

void AppWindow::loadToolsArchive(const std::wstring& archive) {
  const std::wstring path = archive;  // the caller may hand in toolsArchive itself, reset below
  PageState& s = pageState;
  keepPasswordFor(path == s.toolsArchive, s.toolsPassword);
  s.toolsArchive.clear();
  s.toolsListed = false;
  s.toolsMessage.clear();
  s.toolsFormatMajor = 0;
  s.toolsFormatMinor = 0;
  s.toolsHeaderFlags = 0;
  s.toolsChunkSize = 0;
  s.toolsChunkCount = 0;
  s.toolsEntryCount = 0;
  s.toolsFileCount = 0;
  s.toolsFolderCount = 0;
  s.toolsInputBytes = 0;
  s.toolsArchiveBytes = 0;
  s.toolsKind = ArchiveKind::unknown;
  s.toolsLocked = false;
  s.splitPartMiB = 25;
  s.splitPartText.clear();
  s.draggingSplitSize = false;
  s.duplicateResult = DuplicateReport();
  s.compareResult = CompareResult();
  s.duplicatesShown = false;
  s.compareShown = false;
  s.compareFolder.clear();
  s.toolsArchive = path;

  const LoadedArchive loaded = loadArchive(*engine_, path, s.toolsPassword, UnreadableHeader::Stop);
  s.toolsKind = loaded.kind;
  s.toolsLocked = loaded.locked;
  s.toolsMessage = loaded.message;
  if (loaded.listed) {
    const ArchiveListing& facts = loaded.listing;
    s.toolsListed = true;
    s.toolsFormatMajor = facts.versionMajor;
    s.toolsFormatMinor = facts.versionMinor;
    s.toolsHeaderFlags = facts.flags;
    s.toolsChunkSize = facts.chunkSize;
    s.toolsChunkCount = facts.chunkCount;
    s.toolsEntryCount = facts.entries.size();
    for (const ListedEntry& entry : facts.entries) ++(entry.isDirectory ? s.toolsFolderCount : s.toolsFileCount);
    s.toolsInputBytes = facts.totalBytes;
    s.toolsArchiveBytes = facts.archiveBytes;
  }
  if (loaded.wantsPassword()) {
    s.focusId = Command::ToolsPassword;
    s.showFocus = true;
  }
  requestRepaint();
}

void AppWindow::handViewerArchiveToExtract() {
  PageState& s = pageState;
  s.extractArchive = s.viewerArchive;
  s.extractSelection.clear();
  TextField& password = s.extractPassword;
  password.clear();
  password.insert(s.viewerPassword.text, kTextFieldLimit);
  password.caret = password.anchor = password.text.size();
  password.masked = true;
}

void AppWindow::extractFromViewer(bool tickedOnly) {
  PageState& s = pageState;
  if (!s.viewerListed) return;
  handViewerArchiveToExtract();
  if (tickedOnly) {
    for (size_t i = 0; i < s.viewerEntries.size() && i < s.viewerTicked.size(); ++i)
      if (s.viewerTicked[i]) s.extractSelection.push_back(s.viewerEntries[i].path);
    if (s.extractSelection.empty()) {
      // The page is not shown, but what it knew of its previous archive no longer holds.
      resetExtractFacts();
      return requestRepaint();
    }
  }
  loadExtractArchive();
  showPage(Page::Extract);
  requestRepaint();
}

}  // namespace tolzeb::ui
