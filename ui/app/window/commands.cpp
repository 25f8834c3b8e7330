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

template <typename Table>
bool inTable(const Table& table, int32_t index) {
  return index >= 0 && size_t(index) < table.size();
}

}  // namespace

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
    case Command::ViewerPassword:
    case Command::ViewerFilter:
      focusControl(id, -1, true);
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
      return compressFiles({s.viewer.archive});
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
