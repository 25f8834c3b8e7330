// The command dispatcher: what each control of the main window does when it is clicked or
// activated from the keyboard. Every command changes the page state on the UI thread and asks
// for one repaint.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/fs.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/tools/tools_page.h"
#include "ui/app/pages/viewer_rows.h"
#include "ui/app/tasks/task_starters.h"
#include "ui/app/window/app_window.h"
#include "ui/app/window/command_routes.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/file_dialogs.h"
#include "ui/foundation/format.h"
#include "ui/foundation/languages.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

bool endsWithIgnoringCase(const std::wstring& text, const std::wstring& ending) {
  if (ending.size() > text.size()) return false;
  auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; };
  return std::equal(ending.begin(), ending.end(), text.end() - ptrdiff_t(ending.size()),
                    [&](wchar_t a, wchar_t b) { return lower(a) == lower(b); });
}

template <typename Table>
bool inTable(const Table& table, int32_t index) {
  return index >= 0 && size_t(index) < table.size();
}

}  // namespace

std::wstring formatExtension(ArchiveKind format) {
  switch (format) {
    case ArchiveKind::zip: return L".zip";
    case ArchiveKind::tar: return L".tar";
    case ArchiveKind::tarGz: return L".tar.gz";
    case ArchiveKind::sevenZip: return L".7z";
    default: return L".zeb";
  }
}

void AppWindow::showPage(Page page) {
  if (pageState.page == page) return;
  if (pageState.page == Page::Viewer) stopAudio();
  if (PageView* leaving = pages_.find(pageState.page)) leaving->left();
  if (PageView* showing = pages_.find(page)) showing->shown();
  pageState.page = page;
  setScrollOffset(0);
  // The page's first control takes the focus once it is drawn, so that a page opened from the
  // keyboard goes on from the keyboard; a command that focuses a control of its own overrides it.
  pageState.focusId = Command::None;
  pageState.focusIndex = -1;
  focusPageOnPaint_ = true;
  cueOnFirstTab_ = false;
  requestRepaint();
}

void AppWindow::addSources(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring>& sources = pageState.compress.sources;
  for (const std::wstring& path : paths)
    if (!path.empty() && std::find(sources.begin(), sources.end(), path) == sources.end()) sources.push_back(path);
  if (pageState.compress.destination.empty() && !sources.empty()) {
    std::wstring folder, name;
    splitPath(sources.front(), folder, name);
    if (!folder.empty() && !name.empty())
      pageState.compress.destination = joinPath(folder, name + formatExtension(pageState.compress.format));
  }
  requestRepaint();
}

void AppWindow::changeCompressFormat(ArchiveKind format) {
  if (format == pageState.compress.format) return;
  std::wstring oldExtension = formatExtension(pageState.compress.format);
  pageState.compress.format = format;
  if (!isZebKind(format)) {
    pageState.compress.recovery = false;
    if (pageState.compress.encrypt) {
      pageState.compress.encrypt = false;
      pageState.compress.password.clear();
      pageState.compress.passwordRepeat.clear();
    }
  }
  std::wstring& destination = pageState.compress.destination;
  if (endsWithIgnoringCase(destination, oldExtension))
    destination = destination.substr(0, destination.size() - oldExtension.size()) + formatExtension(format);
  requestRepaint();
}

void AppWindow::clearViewerFilter() {
  if (pageState.viewer.filter.text.empty()) return;
  pageState.viewer.filter.clear();
  rebuildViewerRows(pageState.viewer);
  requestRepaint();
}

void AppWindow::togglePreviewPane() {
  pageState.viewer.paneShown = !pageState.viewer.paneShown;
  pageState.settings.previewPane = pageState.viewer.paneShown;
  // A hidden pane needs no preview; shown again, it asks for the picked row's.
  if (pageState.viewer.paneShown) {
    previewEntry(pageState.viewer.selectedRow);
  } else {
    previewController_.cancel();
    stopAudio();
  }
  pageState.settings.save();
  requestRepaint();
}

PageView* AppWindow::pageOf(Command command) {
  const std::optional<Page> owner = commandOwner(command);
  return owner ? pages_.find(*owner) : nullptr;
}

void AppWindow::showError(const std::wstring& text) {
  if (host_) host_->showMessage(text, MessageIcon::Error);
}

void AppWindow::onCommand(Command id, int32_t i) {
  if (PageView* page = pageOf(id)) return page->onCommand(id, i);
  PageState& s = pageState;
  WindowHandle owner = host_ ? host_->handle() : nullptr;
  switch (id) {
    case Command::ShowCompress:
    case Command::NewArchive:
    case Command::CompressCard:
    case Command::ModeCard:
      return showPage(Page::Compress);
    case Command::ShowExtract:
    case Command::ExtractArchive:
    case Command::ExtractCard:
      return showExtractPage();
    case Command::ShowTasks:
      return showPage(Page::Tasks);
    case Command::OpenArchive:
    case Command::ViewerChooseArchive: {
      std::wstring path = chooseArchiveToOpen(owner);
      if (!path.empty()) openArchive(path);
      return;
    }
    case Command::Minimize:
      if (host_) host_->minimize();
      return;
    case Command::MaximizeOrRestore:
      if (host_) host_->maximizeOrRestore();
      return;
    case Command::CloseWindow:
      if (host_) host_->postClose();
      return;
    case Command::EncryptedArchiveCard:
      s.compress.encrypt = true;
      showPage(Page::Compress);
      focusControl(Command::CompressPassword, -1, true);
      return requestRepaint();
    case Command::AddFiles: {
      std::vector<std::wstring> chosen = chooseFilesToAdd(owner);
      if (!chosen.empty()) addSources(chosen);
      return;
    }
    case Command::AddFolder: {
      std::wstring folder = chooseFolder(owner, i18n::translate("dialog.pick_folder_to_add"));
      if (!folder.empty()) addSources({folder});
      return;
    }
    case Command::ClearSources:
      s.compress.sources.clear();
      return requestRepaint();
    case Command::RemoveSource:
      if (!inTable(s.compress.sources, i)) return;
      s.compress.sources.erase(s.compress.sources.begin() + i);
      return requestRepaint();
    case Command::ChooseCompressDestination: {
      std::wstring proposed = i18n::translate("dialog.default_archive_name");
      if (!s.compress.sources.empty()) {
        std::wstring folder, name;
        splitPath(s.compress.sources.front(), folder, name);
        // The extension of the chosen format, so that a zip is not proposed as ".zeb".
        if (!name.empty()) proposed = name + formatExtension(s.compress.format);
      }
      std::wstring chosen = chooseArchiveToSave(owner, proposed);
      if (!chosen.empty()) s.compress.destination = chosen;
      return requestRepaint();
    }
    case Command::FormatZeb:
      return changeCompressFormat(ArchiveKind::zeb);
    case Command::FormatZip:
      return changeCompressFormat(ArchiveKind::zip);
    case Command::Format7z:
      return changeCompressFormat(ArchiveKind::sevenZip);
    case Command::ModeLightning:
    case Command::ModeBalanced:
    case Command::ModeCompact:
      s.compress.mode = uint8_t(commandOffset(Command::ModeLightning, id));
      return requestRepaint();
    case Command::CompressVerify:
      s.compress.verify = !s.compress.verify;
      return requestRepaint();
    case Command::SharedDictionary:
      s.compress.dictionary = !s.compress.dictionary;
      return requestRepaint();
    case Command::Encrypt:
      if (!isZebKind(s.compress.format)) return;
      s.compress.encrypt = !s.compress.encrypt;
      if (!s.compress.encrypt) {
        s.compress.password.clear();
        s.compress.passwordRepeat.clear();
      }
      return requestRepaint();
    case Command::CompressPassword:
    case Command::CompressPasswordRepeat:
    case Command::ExtractPassword:
    case Command::ViewerPassword:
    case Command::ViewerFilter:
      focusControl(id, -1, true);
      return requestRepaint();
    case Command::RecoveryRecord:
      if (isZebKind(s.compress.format)) s.compress.recovery = !s.compress.recovery;
      return requestRepaint();
    case Command::StartCompress:
      return startCompress();
    case Command::ChooseExtractArchive: {
      std::wstring path = chooseArchiveToOpen(owner);
      if (path.empty()) return;
      s.extract.archive = path;
      s.extract.selection.clear();
      loadExtractArchive();
      return requestRepaint();
    }
    case Command::ChooseExtractDestination: {
      std::wstring folder = chooseFolder(owner, i18n::translate("dialog.pick_extract_folder"));
      if (!folder.empty()) s.extract.destination = folder;
      return requestRepaint();
    }
    case Command::OverwriteStop:
    case Command::OverwriteSkip:
    case Command::OverwriteReplace:
      s.extract.overwrite = uint8_t(commandOffset(Command::OverwriteStop, id));
      return requestRepaint();
    case Command::StartExtract:
      return startExtract();
    case Command::BrowseExtractArchive:
      if (!s.extract.archive.empty()) openArchive(s.extract.archive);
      return;
    case Command::ExtractEverything:
      s.extract.selection.clear();
      return requestRepaint();
    case Command::SortByName:
    case Command::SortBySize:
    case Command::SortByModified: {
      const SortColumn column = SortColumn(commandOffset(Command::SortByName, id));
      s.viewer.sortAscending = column == s.viewer.sortColumn ? !s.viewer.sortAscending : true;
      s.viewer.sortColumn = column;
      rebuildViewerRows(s.viewer);
      return requestRepaint();
    }
    case Command::ViewerRow:
      if (inTable(s.viewer.ticked, i)) s.viewer.ticked[size_t(i)] ^= 1;
      previewEntry(i);
      return requestRepaint();
    case Command::TickAllShown:
      for (int32_t entry : s.viewer.rows)
        if (inTable(s.viewer.ticked, entry)) s.viewer.ticked[size_t(entry)] = 1;
      return requestRepaint();
    case Command::ClearTicks:
      std::fill(s.viewer.ticked.begin(), s.viewer.ticked.end(), uint8_t(0));
      return requestRepaint();
    case Command::ExtractTicked:
    case Command::ExtractAllFromViewer:
      return extractFromViewer(id == Command::ExtractTicked);
    case Command::VerifyViewerArchive: {
      if (s.viewer.archive.empty()) return;
      queueTask(archiveRequest(TaskKind::Verify, s.viewer.archive, &s.viewer.password));
      return;
    }
    case Command::CompressInstead:
      if (!s.viewer.compressible || s.viewer.archive.empty()) return;
      addSources({s.viewer.archive});
      return showPage(Page::Compress);
    case Command::UnlockViewer:
      if (!s.viewer.archive.empty()) openArchive(s.viewer.archive);
      return;
    case Command::ClearViewerFilter:
      return clearViewerFilter();
    case Command::TogglePreviewPane:
      return togglePreviewPane();
    case Command::ExtractPreviewed:
      return extractPreviewedEntry();
    case Command::ExportPreviewed:
      return exportPreviewedEntry();
    case Command::RetryPreview:
      previewEntry(s.viewer.selectedRow);
      return requestRepaint();
    case Command::PlayAudio:
      return playPreviewedAudio();
    case Command::CancelTask:
      tasks.cancelCurrent();
      return requestRepaint();
    case Command::ClosePanel:
      if (tasks.busy()) return;
      tasks.resetProgress();
      s.queue.panelShown = false;
      s.queue.progress = TaskSnapshot{};
      return requestRepaint();
    case Command::OpenOutput:
      return openOutputFolder(s.queue.progress.outputPath);
    case Command::HoldTask:
    case Command::HoldQueue:
      if (tasks.paused()) tasks.resume();
      else tasks.pause();
      return requestRepaint();
    case Command::HidePanel:
      s.queue.panelShown = false;
      return requestRepaint();
    case Command::MoveTaskUp:
    case Command::MoveTaskDown:
      if (!inTable(s.queue.entries, i)) return;
      tasks.move(s.queue.entries[size_t(i)].id, id == Command::MoveTaskUp ? -1 : +1);
      return requestRepaint();
    case Command::CancelTaskRow:
      if (!inTable(s.queue.entries, i)) return;
      tasks.cancel(s.queue.entries[size_t(i)].id);
      return requestRepaint();
    case Command::ClearFinished:
      tasks.clearFinished();
      return requestRepaint();
    default: return;
  }
}

}  // namespace tolzeb::ui
