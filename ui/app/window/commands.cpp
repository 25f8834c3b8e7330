// The command dispatcher: what each control of the main window does when it is clicked or
// activated from the keyboard. Every command changes the page state on the UI thread and asks
// for one repaint.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/fs.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/tools_page.h"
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

// The 117 sizes of the part-size slider.
std::vector<uint32_t> makePartSizeTable() {
  std::vector<uint32_t> sizes;
  for (uint32_t v = 1; v <= 32; ++v) sizes.push_back(v);
  for (uint32_t v = 35; v <= 125; v += 5) sizes.push_back(v);
  for (uint32_t v = 150; v <= 1000; v += 25) sizes.push_back(v);
  for (uint32_t v = 1100; v <= 4000; v += 100) sizes.push_back(v);
  sizes.push_back(kLargestPartMiB);
  return sizes;
}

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

uint32_t snapSplitPartSize(double value) {
  static const std::vector<uint32_t> sizes = makePartSizeTable();
  uint32_t best = sizes.front();
  double bestDistance = std::fabs(value - best);
  for (uint32_t size : sizes) {
    double distance = std::fabs(value - size);
    if (distance < bestDistance) {  // strictly nearer: on a tie the smaller size stays
      best = size;
      bestDistance = distance;
    }
  }
  return best;
}

uint32_t splitSizeFromFraction(double fraction) { return snapSplitPartSize(std::pow(2.0, 12.0 * fraction)); }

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

void AppWindow::setSplitPartSize(uint32_t mebibytes) {
  mebibytes = std::clamp<uint32_t>(mebibytes, 1, kLargestPartMiB);
  if (mebibytes == pageState.tools.splitPartMiB && !pageState.tools.splitPartText.text.empty()) return;
  pageState.tools.splitPartMiB = mebibytes;
  if (pageState.focusId != Command::SplitPartText) {
    TextField& field = pageState.tools.splitPartText;
    field.clear();
    field.insert(std::to_wstring(mebibytes), kTextFieldLimit);
  }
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
    case Command::ShowTools:
      return showPage(Page::Tools);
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
    case Command::ToolsPassword:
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
    case Command::ChooseToolsArchive: {
      std::wstring path = chooseArchiveToOpen(owner);
      if (!path.empty()) loadToolsArchive(path);
      return;
    }
    case Command::ToolsVerify:
    case Command::ToolsTestBlocks:
      return startVerify(id == Command::ToolsVerify);
    case Command::BrowseToolsArchive:
      if (!s.tools.archive.empty()) openArchive(s.tools.archive);
      return;
    case Command::PartSizePreset:
      if (inTable(kPartSizePresetsMiB, i)) setSplitPartSize(kPartSizePresetsMiB[size_t(i)]);
      return;
    case Command::Scan:
    case Command::Repair: {
      if (!s.tools.listed) return;
      queueTask(archiveRequest(id == Command::Scan ? TaskKind::Scan : TaskKind::Repair, s.tools.archive));
      return;
    }
    case Command::Split: {
      if (s.tools.archive.empty()) return;
      TaskRequest request = archiveRequest(TaskKind::Split, s.tools.archive);
      request.partSize = uint64_t(s.tools.splitPartMiB) * 1048576;
      queueTask(request);
      return;
    }
    case Command::MergeParts: {
      std::wstring firstPart = chooseFirstPart(owner);
      if (firstPart.empty()) return;
      std::wstring merged = chooseArchiveToSave(owner, i18n::translate("dialog.default_merged_name"));
      if (merged.empty()) return;
      TaskRequest request = archiveRequest(TaskKind::Merge, firstPart);
      request.destination = merged;
      queueTask(request);
      return;
    }
    case Command::FindDuplicates: {
      if (!s.tools.listed) return;
      queueTask(archiveRequest(TaskKind::Duplicates, s.tools.archive, &s.tools.password));
      return;
    }
    case Command::CompareWithFolder: {
      if (!s.tools.listed) return;
      std::wstring folder = chooseFolder(owner, i18n::translate("dialog.pick_compare_folder"));
      if (folder.empty()) return;
      // The dialog ran a nested message loop: the page may have changed meanwhile.
      if (!s.tools.listed) return;
      TaskRequest request = archiveRequest(TaskKind::Compare, s.tools.archive, &s.tools.password);
      request.compareFolder = folder;
      request.deepCompare = true;
      if (queueTask(request) != 0) s.tools.compareFolder = folder;
      return;
    }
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
