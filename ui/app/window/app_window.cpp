// The window's life apart from input and commands: start-up seeding, painting, the timer, the
// progress messages and the orderly stop of every worker.
#include "ui/app/window/app_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

// Whether the home page would show `now` otherwise than `shown`: its figures are whole percents.
bool loadShownDiffers(const SystemLoad::Sample& shown, const SystemLoad::Sample& now) {
  // Figures are compared as the home page would draw them, so a change that rounds the same is no
  // reason to repaint: a CPU reading of 41.2 then 41.4 rounds to 41 both times and differs on
  // nothing, while 41.4 then 41.6 gives 41 against 42 and differs; memory load and validity are
  // compared as they are.
  return shown.valid != now.valid || std::lround(shown.cpuPercent) != std::lround(now.cpuPercent) ||
         shown.memoryLoadPercent != now.memoryLoadPercent;
}

}  // namespace

// engine_ falls back to linkedEngine() when the services name none, and it is declared before
// search, so search is built on that chosen engine; pages_ and explorer_ take *this and are
// declared after every service they reach.
AppWindow::AppWindow(TaskRunnerServices taskServices, AudioPlayerServices audioServices,
                     PreviewServices previewServices, JobFileReader shellJobReader)
    : engine_(taskServices.engine ? taskServices.engine : &linkedEngine()),
      tasks(taskServices),
      search(ArchiveSearchServices{engine_, {}, taskServices.post, taskServices.tickMilliseconds}),
      previewController_(std::move(previewServices)),
      audioPlayer_(std::move(audioServices)),
      pages_(*this),
      explorer_(*this, engine_, taskServices.post, std::move(shellJobReader)) {}

// On a normal close this runs after WM_CLOSE and WM_DESTROY have already called stopWorkers, so
// each stop it makes is reached again.
AppWindow::~AppWindow() { stopWorkers(); }

// A host attached earlier is released here.
void AppWindow::attachHost(std::unique_ptr<WindowHost> host) { host_ = std::move(host); }

void AppWindow::applyStartSettings() {
  Settings& settings = pageState.settings;
  if (settings.language.empty()) settings.language = i18n::currentLanguageTag();
  // The setting is in megabytes and is widened to 64 bits before multiplying: 64 MB gives 64 ×
  // 1048576 = 67108864 bytes.
  previewController_.setCacheBudget(uint64_t(settings.previewCacheMB) * 1048576);
  pages_.forEach([&](PageView& page) { page.startWith(settings); });
}

void AppWindow::paint(Canvas& canvas, const IconSet& icons, Size client) {
  // paintDone measures from this instant to the end of the paint to tell the shell jobs how long
  // the thread was held.
  paintStarted_ = std::chrono::steady_clock::now();
  pageState.historyView = &historyStore_;
  // Without a host the window counts as not maximized.
  pageState.maximized = host_ && host_->isMaximized();
  // Progress is copied only while the panel is shown; showTaskPanel copies it when the panel
  // opens.
  if (pageState.queue.panelShown) pageState.queue.progress = tasks.progress();
  pageState.queue.entries = tasks.entries();
  pageState.queue.paused = tasks.paused();
  pageState.queue.openCount = tasks.openCount();
  pageState.scrollOffset = scrollOffset_;
  pageState.dpi = dpi;
  pageState.client = client;
  // paintFrame leaves the hit regions that afterPaint walks and that input is tested against.
  paintFrame(frameLayout, canvas, icons, pageState, pages_, hitRegions, client);
  afterPaint();
}

void AppWindow::afterPaint() {
  if (PageView* shown = pages_.find(pageState.page)) shown->afterPaint();
  if (!focusPageOnPaint_) return;
  focusPageOnPaint_ = false;
  for (const HitRegion& region : hitRegions) {
    // Only regions on the page itself count, not the rail or the band above kPageTop; the first
    // such focusable region in drawing order takes the focus.
    if (!region.focusable || region.left < kRailWidth || region.top < kPageTop) continue;
    const bool shown = pageState.showFocus;
    focus(region.command, region.argument, shown);
    // Focus given without its cue is remembered, so the first Tab shows it where it is instead of
    // moving it.
    cueOnFirstTab_ = !shown;
    // The frame just drawn lacks the cue, so one more paint is asked for.
    if (shown) requestRepaint();
    return;
  }
}

void AppWindow::paintDone() {
  // Both flags are cleared, so the next request reaches the host again.
  repaintPending_ = false;
  repaintDeferred_ = false;
  lastPaint_ = std::chrono::steady_clock::now();
  // No hand-off was answered while the frame was drawn and presented.
  if (paintStarted_) explorer_.jobs().windowBusy(*paintStarted_, lastPaint_);
  paintStarted_.reset();
}

void AppWindow::requestRepaint() {
  // At most one request is outstanding, and without a host there is nothing to invalidate.
  if (repaintPending_ || !host_) return;
  repaintPending_ = true;
  // A deferred request stays pending and is released by onTimer.
  repaintDeferred_ = paintWaitsForBurst();
  if (!repaintDeferred_) host_->invalidate();
}

bool AppWindow::paintWaitsForBurst() {
  const auto now = std::chrono::steady_clock::now();
  // Both must hold: a flood arriving and less than kBurstPaintGap (1000 ms) since the last paint.
  // During a flood, a paint 300 ms ago defers the request; one 1200 ms ago lets it invalidate at
  // once.
  return explorer_.jobs().floodArriving(now) && now - lastPaint_ < kBurstPaintGap;
}

void AppWindow::onTimer() {
  // The beat releases a deferred request once the flood has ended or the gap has passed.
  if (repaintDeferred_ && host_ && !paintWaitsForBurst()) {
    repaintDeferred_ = false;
    host_->invalidate();
  }
  explorer_.jobs().tick();
  // What the beat can change on the screen: the home page's load figures (shown in whole
  // percents), a running task's clock and estimate, a page's own moving parts. An idle window is
  // not drawn again.
  const SystemLoad::Sample load = systemLoad.sample();
  // Load figures can only change the screen while the home page is shown.
  bool changed = pageState.page == Page::Home && loadShownDiffers(pageState.load, load);
  // The sample is stored on every beat, so the next comparison is against the latest one.
  pageState.load = load;
  // The tick comes first so every page ticks even after changed is already true.
  pages_.forEach([&](PageView& page) { changed = page.tick() || changed; });
  // A busy task changes its clock on each beat, but only the panel or the Tasks page shows it.
  if (tasks.busy() && (pageState.queue.panelShown || pageState.page == Page::Tasks)) changed = true;
  if (changed) requestRepaint();
}

uint64_t AppWindow::queueTask(const TaskRequest& request) {
  const std::wstring written = claimedOutputOf(request);
  // A request whose output another open task already claims is refused, returning 0; the box
  // naming that task appears only when there is a host.
  if (const std::optional<TaskEntry> writer = tasks.writerOf(written)) {
    if (host_) {
      host_->showMessage(i18n::translateWithArgs("dialog.output_taken_by_task",
                                                 {i18n::Arg("path", written), i18n::Arg("task", writer->title),
                                                  i18n::Arg("state", i18n::translate(taskStateKey(writer->state)))}),
                         MessageIcon::Warning);
    }
    return 0;
  }
  uint64_t id = tasks.enqueue(request, host_ ? host_->handle() : nullptr);
  // The runner may refuse too (0); then the panel stays as it was.
  if (id == 0) return 0;
  showTaskPanel();
  return id;
}

void AppWindow::showTaskPanel() {
  pageState.queue.panelShown = true;
  pageState.queue.progress = tasks.progress();
  requestRepaint();
}

void AppWindow::stopWorkers() {
  // Shell jobs stop first, then tasks, search, preview and audio.
  explorer_.jobs().stop();
  tasks.stop();
  search.stopAndJoin();
  previewController_.cancelAndJoin();
  audioPlayer_.shutdown();
}

}  // namespace tolzeb::ui
