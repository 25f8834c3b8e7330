// The one main window of the graphical program, as a host: it owns the pages, the services they
// share (every background worker, the history, the settings) and the hit regions of the last
// paint, and routes input, commands and the workers' messages to the page or object they are for.
// It keeps only what is window-wide: the frame, focus, scrolling, timers and the task panel.
// Everything here runs on the UI thread; workers post AppMessages and their snapshots are copied.
//
// The window system is reached only through a WindowHost: the Windows build makes the real
// window (`create`), tests hand in a stand-in (`attachHost`).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/explorer/explorer.h"
#include "ui/app/pages/archive_search.h"
#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/window_host.h"
#include "ui/app/tasks/task_runner.h"
#include "ui/app/window/frame.h"
#include "ui/app/window/page_state.h"
#include "ui/app/window/window_pages.h"
#include "ui/foundation/history.h"
#include "ui/foundation/icon_set.h"
#include "ui/preview/audio_player.h"
#include "ui/preview/preview_controller.h"

namespace tolzeb::ui {

// Window geometry in DIPs.
inline constexpr float kWindowWidth = 1204;
inline constexpr float kWindowHeight = 816;
inline constexpr float kMinimumWindowWidth = 940;
inline constexpr float kMinimumWindowHeight = 600;

class AppWindow : private PageHost {
 public:
  // The workers' platform pieces; tests hand in stand-ins.
  explicit AppWindow(TaskRunnerServices taskServices = {}, AudioPlayerServices audioServices = platformAudioServices(),
                     PreviewServices previewServices = defaultPreviewServices(),
                     JobFileReader shellJobReader = shell::readShellJobFileNow);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Windows: registers the class, loads history and settings, makes, places and shows the window
  // and starts the timer. False on any failure; elsewhere always false (there is no window).
  bool create(void* instance, int showCommand);
  // Binds the window to a window system without `create`: the stand-in of a test, or the real
  // window from inside `create`. Also loads nothing: the caller seeds what it needs.
  void attachHost(std::unique_ptr<WindowHost> host);

  // The command line and dropped files: one archive opens in the viewer, one missing path shows
  // why in the viewer, anything else becomes sources of a new archive.
  void openPaths(const std::vector<std::wstring>& paths);
  // Seeds the pages from `pageState.settings`.
  void applyStartSettings();

  // One paint of the whole client area (`client` in DIPs) between the canvas's begin and end.
  void paint(Canvas& canvas, const IconSet& icons, Size client);
  // One repaint request outstanding at most (services().repaint() asks for it); WM_PAINT calls
  // paintDone. While other programs flood the window with hand-offs, a request waits for the beat
  // until kBurstPaintGap has passed since the last paint: every paint holds the thread the
  // hand-offs are answered on, under a software renderer for a second or more, and paints back to
  // back would keep their senders waiting.
  static constexpr std::chrono::milliseconds kBurstPaintGap{1000};
  void paintDone();
  bool repaintPending() const { return repaintPending_; }
  // A repaint asked now waits for the beat (see kBurstPaintGap).
  bool paintWaitsForBurst();

  // Input, in client DIPs, routed to the page that owns the control or to the window's own.
  void onMouseMove(float x, float y);
  void onMouseDown(float x, float y);
  void onMouseUp(float x, float y);
  void onMouseLeave();
  void onWheel(int delta);
  bool onKeyDown(unsigned virtualKey);
  bool onChar(wchar_t character);
  void scrollToThumb(float top);
  // The client area changed; a scroll offset beyond the new end is cut back.
  void onResize();
  // Timer 1: a new system-load sample, the pages' beat and a repaint.
  void onTimer();
  // The command dispatcher: the page the route table names, else the window's own buttons and
  // the task panel's.
  void onCommand(Command id, int32_t argument);

  // A worker's message (AppMessage), handed to whoever it is for; false for a number that names
  // none.
  bool onAppMessage(uint32_t message, intptr_t argument);
  // WM_CLOSE and WM_DESTROY: every worker stopped and joined, in a fixed order.
  void stopWorkers();

  PageState& state() { return pageState; }
  WindowPages& pages() { return pages_; }
  // The services the window owns, as the pages reach them.
  PageHost& services() { return *this; }
  // The Explorer menu's jobs.
  ShellJobIntake& shellJobs() { return explorer_.jobs(); }
  const HitRegions& regions() const { return hitRegions; }
  const FrameLayout& layout() const { return frameLayout; }
  // Tests: the hit regions and frame layout a paint would have left, without painting.
  void setPaintResultForTesting(HitRegions regions, const FrameLayout& layout, Size client = {});

  float dpi = 96;

 private:
  void requestRepaint();
  const HitRegion* hitRegionAt(float x, float y) const;
  void setScrollOffset(float offset);
  float maxScroll() const;
  void scrollByPage(int direction);
  // Scrolls the page so that the rectangle (window coordinates at the current offset) is in view
  // with a margin (Tab focus, the viewer's list keys).
  void scrollIntoView(Rect rect) override;
  // What the last paint makes possible: the first control of a page just shown takes the focus,
  // and the page shown does what waited for its paint.
  void afterPaint();
  // The page object that handles `command`; null for the window's own.
  PageView* pageOf(Command command);
  // Tab and Shift+Tab: the next focusable region in drawing order, wrapping round.
  void moveFocus(int direction);
  // The text field of the focused control, from the page that owns it.
  TextField* focusedTextField();
  // What typing into or pasting into a text field changes on its page.
  void afterTextInput(Command fieldId, bool pasted);
  void afterTextDeleted(Command fieldId);
  // Dragging a press-and-drag control to `x`, `y`.
  void dragTo(Command id, float x, float y);
  const HitRegion* findRegion(Command id) const;
  // TaskProgress: the panel's copy of the task in front.
  void onTaskProgress();
  // TaskFinished: a finished create enters the history; every page hears of the task.
  void onTaskFinished(uint64_t taskId);

  // What the pages reach (PageHost).
  const EngineCalls& engine() override { return *engine_; }
  TaskRunner& taskRunner() override { return tasks; }
  const TaskQueueView& taskQueue() const override { return pageState.queue; }
  History& history() override { return historyStore_; }
  Settings& settings() override { return pageState.settings; }
  PreviewController& preview() override { return previewController_; }
  AudioPlayer& audio() override { return audioPlayer_; }
  ArchiveSearch& archiveSearch() override { return search; }
  Explorer& explorer() override { return explorer_; }
  // Queues a request; shows the task panel when it was accepted. A request for a file another open
  // task is to write is refused with a box that names that task.
  uint64_t queueTask(const TaskRequest& request) override;
  void showTaskPanel() override;
  void showOutput(const std::wstring& path) override;
  void settingsChanged() override;
  void showPage(Page page) override;
  void openArchive(const std::wstring& path) override { pages_.viewer.open(path); }
  void openSearchHit(const SearchHit& hit) override { pages_.viewer.openHit(hit); }
  void extractArchive(const ArchiveHandoff& handoff) override { pages_.extract.take(handoff); }
  std::optional<ArchiveHandoff> archiveInViewer() override { return pages_.viewer.handoff(); }
  void compressFiles(const std::vector<std::wstring>& paths) override;
  const WindowState& window() const override { return pageState; }
  // Gives the keyboard focus to the control of `command` and `index` (its region's argument),
  // with its cue shown or not.
  void focus(Command command, int32_t index, bool showCue) override;
  void repaint() override { requestRepaint(); }
  WindowHost* system() override { return host_.get(); }

  std::unique_ptr<WindowHost> host_;
  const EngineCalls* engine_;  // archive checks and listings of the UI thread
  FrameLayout frameLayout;
  History historyStore_;
  SystemLoad systemLoad;
  TaskRunner tasks;
  ArchiveSearch search;
  PreviewController previewController_;
  AudioPlayer audioPlayer_;
  HitRegions hitRegions;
  PageState pageState;
  WindowPages pages_;  // after everything the pages reach
  Explorer explorer_;
  bool trackingMouse = false;
  float scrollOffset_ = 0;
  bool draggingScrollBar = false;
  float scrollGrabOffset = 0;
  bool repaintPending_ = false;
  bool repaintDeferred_ = false;  // pending, and left to the beat (kBurstPaintGap)
  std::chrono::steady_clock::time_point lastPaint_{};
  std::optional<std::chrono::steady_clock::time_point> paintStarted_;  // the paint under way began
  bool focusPageOnPaint_ = false;  // a page was shown: its first control takes the focus
  bool cueOnFirstTab_ = false;     // that focus came unseen: the first Tab shows it where it is
};

}  // namespace tolzeb::ui
