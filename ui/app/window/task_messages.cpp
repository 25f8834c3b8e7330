// The workers' messages as the window takes them, and what the window does with a task's end:
// the panel's copy of the task in front, the history line of a create, the pages told, and the
// place a task wrote shown in the file manager.
#include <array>

#include "engine/core/fs.h"
#include "ui/app/shared/app_message.h"
#include "ui/app/tasks/task_kinds.h"
#include "ui/app/tasks/task_starters.h"
#include "ui/app/window/app_window.h"
#include "ui/foundation/i18n_platform.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Which message goes where.
struct MessageRoute {
  AppMessage message;
  void (*take)(AppWindow& window, intptr_t argument);
};

}  // namespace

bool AppWindow::onAppMessage(uint32_t message, intptr_t argument) {
  static constexpr std::array kRoutes = {
      MessageRoute{AppMessage::TaskProgress, [](AppWindow& w, intptr_t) { w.onTaskProgress(); }},
      MessageRoute{AppMessage::TaskFinished, [](AppWindow& w, intptr_t id) { w.onTaskFinished(uint64_t(id)); }},
      MessageRoute{AppMessage::SearchProgress, [](AppWindow& w, intptr_t) { w.pages_.search.searchProgressed(); }},
      MessageRoute{AppMessage::PreviewReady, [](AppWindow& w, intptr_t) { w.pages_.viewer.previewReady(); }},
      MessageRoute{AppMessage::AudioState, [](AppWindow& w, intptr_t) { w.pages_.viewer.audioChanged(); }},
      MessageRoute{AppMessage::ShellJobsWaiting, [](AppWindow& w, intptr_t) { w.explorer_.jobs().resume(); }},
      MessageRoute{AppMessage::ShellJobProbed, [](AppWindow& w, intptr_t) { w.explorer_.jobs().resume(); }},
  };
  for (const MessageRoute& route : kRoutes) {
    if (uint32_t(route.message) != message) continue;
    route.take(*this, argument);
    return true;
  }
  return false;
}

void AppWindow::onTaskProgress() {
  if (!pageState.queue.panelShown) return;
  pageState.queue.progress = tasks.progress();
  requestRepaint();
}

void AppWindow::onTaskFinished(uint64_t taskId) {
  PageState& s = pageState;
  s.queue.entries = tasks.entries();
  // The live snapshot may already describe the next task; the finished one's row keeps its own.
  TaskSnapshot finished = tasks.progress();
  for (const TaskEntry& entry : s.queue.entries)
    if (entry.id == taskId) finished = entry.snapshot;
  s.queue.progress = finished;
  const TaskKind kind = taskKindOf(finished.kind);
  pages_.forEach([&](PageView& page) { page.taskFinished(finished); });
  if (finished.succeeded && taskKindFacts(kind).createsArchive) {
    historyStore_.add(historyEntryOf(finished, i18n::platform::currentFileTime()));
    historyStore_.checkPresence();
  }
  // The ended panel's first action takes the focus, so that Enter or Tab starts from where the
  // next step is.
  if (s.queue.panelShown) focusPageOnPaint_ = true;
  requestRepaint();
}

void AppWindow::showOutput(const std::wstring& path) {
  if (!host_) return;
  if (path.empty()) return host_->showMessage(i18n::translate("dialog.no_output_recorded"), MessageIcon::Information);
  if (isDirectory(path)) {
    if (!host_->openFolder(path))
      host_->showMessage(i18n::translate("dialog.cannot_open_folder") + kParagraphBreak + path, MessageIcon::Warning);
    return;
  }
  if (pathExists(path) && host_->showInFolder(path)) return;
  std::wstring folder, name;
  splitPath(path, folder, name);
  if (!folder.empty() && isDirectory(folder) && host_->openFolder(folder)) return;
  host_->showMessage(i18n::translate("dialog.cannot_show_in_explorer") + kParagraphBreak + path, MessageIcon::Warning);
}

}  // namespace tolzeb::ui
