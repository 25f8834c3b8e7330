// What a page may reach beyond itself, and nothing more: the services the window shares (the task
// queue, the history, the settings, the preview and sound workers, the archive search), the other
// pages by what they offer, the window's focus and scrolling, and the window system for boxes and
// dialogs. The window implements it; a page is given it when it is made and keeps it for its life.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/window_host.h"
#include "ui/app/shared/window_state.h"
#include "ui/foundation/canvas.h"
#include "ui/foundation/text_field.h"

namespace tolzeb {
struct EngineCalls;
}

namespace tolzeb::ui {

class ArchiveSearch;
class AudioPlayer;
class Explorer;
class History;
class PreviewController;
class TaskRunner;
struct SearchHit;
struct TaskQueueView;
struct TaskRequest;

// An archive one page hands to another: its path, the password typed for it, and the entries
// picked from it.
struct ArchiveHandoff {
  std::wstring archive;
  const TextField* password = nullptr;  // the giving page's field; read during the call only
  std::vector<std::wstring> selection;  // empty: everything, unless onlySelection
  bool onlySelection = false;           // the selection is what was picked, even when empty
};

class PageHost {
 public:
  virtual ~PageHost() = default;

  // The shared services.
  virtual const EngineCalls& engine() = 0;  // archive checks and listings of the UI thread
  virtual TaskRunner& taskRunner() = 0;
  // The window's copy of the queue as last taken from the runner.
  virtual const TaskQueueView& taskQueue() const = 0;
  virtual History& history() = 0;
  // The window's copy of the user settings; a page that changes them saves them.
  virtual Settings& settings() = 0;
  virtual PreviewController& preview() = 0;
  virtual AudioPlayer& audio() = 0;
  virtual ArchiveSearch& archiveSearch() = 0;
  // The shell jobs' intake, the file association and the Explorer menu.
  virtual Explorer& explorer() = 0;

  // Queues a request and shows the task panel when it was accepted; 0 when it was refused (the
  // queue is full, or another open task is to write the same file, which a box then names).
  virtual uint64_t queueTask(const TaskRequest& request) = 0;
  // The task panel over whatever page is shown, with the task in front.
  virtual void showTaskPanel() = 0;
  // Shows a folder, or a file selected in its folder; a box says why when that fails.
  virtual void showOutput(const std::wstring& path) = 0;
  // The settings page changed the settings: every page takes what it follows from them.
  virtual void settingsChanged() = 0;

  // The other pages.
  virtual void showPage(Page page) = 0;
  // The viewer with `path` listed (or why it cannot be), shown.
  virtual void openArchive(const std::wstring& path) = 0;
  // The viewer with the hit's archive, its entry picked and scrolled into view.
  virtual void openSearchHit(const SearchHit& hit) = 0;
  // The extract page with the archive handed over, listed and shown; nothing is shown when only a
  // selection was to go and it is empty.
  virtual void extractArchive(const ArchiveHandoff& handoff) = 0;
  // The archive the viewer holds with its password, when it has one listed or locked.
  virtual std::optional<ArchiveHandoff> archiveInViewer() = 0;
  // The compress page with `paths` added to its sources, shown.
  virtual void compressFiles(const std::vector<std::wstring>& paths) = 0;

  // The window.
  virtual const WindowState& window() const = 0;
  // Gives the keyboard focus to the control of `command` and `index`, with its cue or not.
  virtual void focus(Command command, int32_t index, bool showCue) = 0;
  // Scrolls the page area so that `rect` (window coordinates at the current offset) is in view.
  virtual void scrollIntoView(Rect rect) = 0;
  virtual void repaint() = 0;
  // The window system (message boxes, the owner of dialogs, the clipboard, the shell); null
  // while there is no window.
  virtual WindowHost* system() = 0;

  // The window that owns dialogs and receives the workers' messages; null while there is none.
  WindowHandle owner() { return system() ? system()->handle() : nullptr; }
  void showMessage(const std::wstring& text, MessageIcon icon) {
    if (WindowHost* windowSystem = system()) windowSystem->showMessage(text, icon);
  }
  // WindowHost::ask; -1 while there is no window.
  int ask(const std::wstring& text, const std::vector<std::wstring>& answers, const std::wstring& cancel) {
    WindowHost* windowSystem = system();
    return windowSystem ? windowSystem->ask(text, answers, cancel) : -1;
  }
};

}  // namespace tolzeb::ui
