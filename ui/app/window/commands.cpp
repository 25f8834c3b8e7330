// The command dispatcher: what each control of the main window does when it is clicked or
// activated from the keyboard. Every command changes the page state on the UI thread and asks
// for one repaint.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/fs.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/tools/tools_page.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/tasks/task_panel.h"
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

PageView* AppWindow::pageOf(Command command) {
  const std::optional<Page> owner = commandOwner(command);
  return owner ? pages_.find(*owner) : nullptr;
}

void AppWindow::onCommand(Command id, int32_t i) {
  if (PageView* page = pageOf(id)) return page->onCommand(id, i);
  PageState& s = pageState;
  switch (id) {
    case Command::Minimize:
      if (host_) host_->minimize();
      return;
    case Command::MaximizeOrRestore:
      if (host_) host_->maximizeOrRestore();
      return;
    case Command::CloseWindow:
      if (host_) host_->postClose();
      return;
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
      return showOutput(s.queue.progress.outputPath);
    case Command::RepairFromPanel: {
      if (tasks.busy() || !taskOffersRepair(s.queue.progress)) return;
      TaskRequest repair = archiveRequest(TaskKind::Repair, repairTarget(s.queue.progress));
      repair.extractAfterRepair = extractionToRunAgain(s.queue.progress);
      tasks.resetProgress();
      s.queue.progress = TaskSnapshot{};
      queueTask(repair);
      return requestRepaint();
    }
    case Command::ExtractAgain: {
      if (tasks.busy() || !taskOffersExtractAgain(s.queue.progress)) return;
      const TaskRequest again = *s.queue.progress.extraction;
      tasks.resetProgress();
      s.queue.progress = TaskSnapshot{};
      queueTask(again);
      return requestRepaint();
    }
    case Command::HoldTask:
      tasks.toggleHold();
      return requestRepaint();
    case Command::HidePanel:
      s.queue.panelShown = false;
      return requestRepaint();
    default: return;
  }
}

}  // namespace tolzeb::ui
