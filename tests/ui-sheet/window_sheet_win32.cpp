// The whole window in the states a person should see after a change to what the pages say and
// offer: the viewer over a file that is no archive, a locked and a damaged archive, a listing with
// a ticked folder previewed and the keyboard's focus on a row; the extract page; a held task; an
// extraction that renamed entries and a create whose sources changed, in the panel and the tasks
// list; the tasks list; the home and history pages with a slow run. Each is drawn by the frame composer with
// the real renderer at the window's smallest client size, its first size and maximised on a
// 1920 x 1080 screen, in English, German, Russian and French.
#include <string>
#include <vector>

#include "sheet_win32.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/window/app_window.h"
#include "ui/app/window/frame.h"
#include "ui/foundation/history.h"
#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

struct WindowSize {
  const wchar_t* name;
  Size client;
};
// writeWindow treats only a width above 1800 as maximised, so of these three sizes only the third
// qualifies.
constexpr WindowSize kSizes[] = {{L"smallest", {932, 596}}, {L"first", {1196, 812}}, {L"maximised", {1920, 1040}}};
constexpr const wchar_t* kLanguages[] = {L"en-US", L"de-DE", L"ru-RU", L"fr-FR"};

// `set` is a plain function pointer, so the captureless lambdas in kScenes convert to it. It fills
// a fresh PageState, the window's pages and a History.
struct WindowScene {
  const wchar_t* name;
  void (*set)(PageState& state, WindowPages& pages, History& history);
};

// Every entry gets the same modified stamp, so the rows differ only in path, kind and size.
ListedEntry listedEntry(const wchar_t* path, bool folder, uint64_t size) {
  ListedEntry entry;
  entry.path = path;
  entry.isDirectory = folder;
  entry.size = size;
  entry.modified = 133000000000000000ull;
  return entry;
}

// totalSize 112640 is the sum of the three file sizes (20480 + 81920 + 10240). `ticked` holds one
// zero per entry. rebuildViewerRows runs last so that the rows are derived from the entries and
// ticks as they now stand.
void listSample(ViewerState& viewer) {
  viewer.archive = L"C:\\Users\\someone\\Documents\\sample.zip";
  viewer.listed = true;
  viewer.kind = ArchiveKind::zip;
  viewer.archiveSize = 48213;
  viewer.totalSize = 112640;
  viewer.entries = {listedEntry(L"docs", true, 0), listedEntry(L"docs/notes.txt", false, 20480),
                    listedEntry(L"docs/plan.pdf", false, 81920), listedEntry(L"readme.txt", false, 10240)};
  viewer.ticked.assign(viewer.entries.size(), 0);
  rebuildViewerRows(viewer);
}

// A create on hold, 17 of 110 MiB in, after 4 seconds.
TaskSnapshot heldCreate() {
  TaskSnapshot task;
  task.kind = uint8_t(TaskKind::Create);
  task.active = true;
  task.held = true;
  task.progress.phase = Progress::Phase::Encoding;
  task.progress.bytesDone = 17u << 20;
  task.progress.bytesTotal = 110u << 20;
  task.elapsedSeconds = 4;
  return task;
}

// The entry and its snapshot carry the same kind. The stats repeat listSample's numbers: 3 files,
// 112640 bytes read, a 48213-byte archive.
TaskEntry finishedEntry(TaskKind kind, const wchar_t* title) {
  TaskEntry entry;
  entry.kind = uint8_t(kind);
  entry.state = TaskState::Done;
  entry.title = title;
  entry.snapshot.kind = uint8_t(kind);
  entry.snapshot.finished = true;
  entry.snapshot.succeeded = true;
  entry.snapshot.stats.files = 3;
  entry.snapshot.stats.inputBytes = 112640;
  entry.snapshot.stats.archiveBytes = 48213;
  entry.snapshot.elapsedSeconds = 1.25;
  return entry;
}

// An extraction of a source tarball that wrote five entries under stand-ins.
TaskSnapshot extractionThatRenamed() {
  // Starts from a finished extraction's snapshot for its done and succeeded flags and stats, then
  // sets the output and five renamed pairs.
  TaskSnapshot task = finishedEntry(TaskKind::Extract, L"").snapshot;
  task.outputPath = L"C:\\Users\\someone\\Downloads\\linux-6.9";
  task.stats.renamed = {{L"drivers/gpu/drm/display/aux.c", L"drivers/gpu/drm/display/aux_.c"},
                        {L"include/linux/con.h", L"include/linux/con_.h"},
                        {L"Documentation/File::Spec.3pm", L"Documentation/File__Spec.3pm"},
                        {L"tools/prn", L"tools/prn_"},
                        {L"notes/what?.txt", L"notes/what_.txt"}};
  return task;
}

// A create whose sources grew while they were read.
TaskSnapshot createWhileChanging() {
  // Starts the same way as a finished create, then lists two sources.
  TaskSnapshot task = finishedEntry(TaskKind::Create, L"").snapshot;
  task.outputPath = L"C:\\Users\\someone\\Documents\\logs.zeb";
  task.stats.changedWhileRead = {L"C:\\Users\\someone\\AppData\\Local\\logs\\service.log",
                                 L"C:\\Users\\someone\\AppData\\Local\\logs\\updates.log"};
  return task;
}

// One archive made at 48 KB/s.
void recordSlowRun(PageState& state, History& history) {
  // 48 * 1024 * 3 = 147456 bytes in 3 seconds gives 48 KB/s. The history is replaced by this one
  // entry. historyView points at the History that writeWindow owns, so the pointer holds only
  // while that call runs.
  HistoryEntry slow;
  slow.path = L"C:\\Users\\someone\\Documents\\notes.zeb";
  slow.inputSize = 48 * 1024 * 3;
  slow.archiveSize = 40000;
  slow.timestamp = 133000000000000000ull;
  slow.seconds = 3;
  history.entries() = {slow};
  state.historyView = &history;
}

// Each scene sets only what it shows, on a fresh window. A scene that sets no page keeps the one
// AppWindow starts with.
const WindowScene kScenes[] = {
    {L"viewer-not-an-archive",
     [](PageState& s, WindowPages& p, History&) {
       s.page = Page::Viewer;
       ViewerState& viewer = p.viewer.state();
       viewer.archive = L"C:\\Users\\someone\\Downloads\\fake.zeb";
       // translate runs inside the scene, so the message is in whichever language
       // writeWindowSheets set before drawing it.
       viewer.message = i18n::translate("error.not_an_archive");
       viewer.compressible = true;
     }},
    {L"viewer-locked",
     [](PageState& s, WindowPages& p, History&) {
       s.page = Page::Viewer;
       ViewerState& viewer = p.viewer.state();
       viewer.archive = L"C:\\Users\\someone\\Documents\\locked.zeb";
       viewer.kind = ArchiveKind::zeb;
       viewer.locked = true;
       // The focus is on the password field, with showFocus set as well.
       s.focusId = Command::ViewerPassword;
       s.showFocus = true;
     }},
    {L"viewer-damaged",
     [](PageState& s, WindowPages& p, History&) {
       s.page = Page::Viewer;
       ViewerState& viewer = p.viewer.state();
       viewer.archive = L"C:\\Users\\someone\\Documents\\damaged.zip";
       viewer.kind = ArchiveKind::zip;
       viewer.message = i18n::translate("error.corrupt_archive");
     }},
    {L"viewer-ticked-folder",
     [](PageState& s, WindowPages& p, History&) {
       s.page = Page::Viewer;
       ViewerState& viewer = p.viewer.state();
       listSample(viewer);
       // Ticks the first entry, the "docs" folder, and selects its row, with a ready folder
       // preview beside the listing.
       viewer.ticked[0] = 1;
       viewer.selectedRow = 0;
       viewer.preview.state = PreviewState::Ready;
       viewer.preview.kind = PreviewKind::Folder;
       viewer.preview.entryName = L"docs";
       viewer.preview.typeLabel = i18n::translate("filetype.folder");
       viewer.preview.modified = 133000000000000000ull;
       s.focusId = Command::ViewerRow;
       s.focusIndex = 0;
       s.showFocus = true;
     }},
    {L"extract-from-viewer",
     [](PageState& s, WindowPages& p, History&) {
       s.page = Page::Extract;
       ExtractState& extract = p.extract.state();
       extract.archive = L"C:\\Users\\someone\\Documents\\sample.zip";
       extract.destination = L"C:\\Users\\someone\\Documents\\sample";
       extract.listed = true;
       extract.entryCount = 4;
       extract.archiveSize = 48213;
       extract.totalSize = 112640;
       s.focusId = Command::ChooseExtractArchive;
       s.showFocus = true;
     }},
    {L"panel-held",
     [](PageState& s, WindowPages&, History&) {
       s.page = Page::Compress;
       s.queue.panelShown = true;
       // paused on the queue goes with a snapshot that is itself held.
       s.queue.paused = true;
       s.queue.progress = heldCreate();
       s.queue.openCount = 1;
     }},
    {L"tasks-finished-and-held",
     [](PageState& s, WindowPages&, History&) {
       s.page = Page::Tasks;
       TaskEntry held;
       held.kind = uint8_t(TaskKind::Create);
       held.state = TaskState::Held;
       held.title = L"photos.zeb";
       held.snapshot = heldCreate();
       s.queue.paused = true;
       // The held entry comes last, after two finished ones.
       s.queue.entries = {finishedEntry(TaskKind::Create, L"sample.zeb"),
                          finishedEntry(TaskKind::Extract, L"sample.zip"), held};
     }},
    {L"panel-renamed",
     [](PageState& s, WindowPages&, History&) {
       s.page = Page::Extract;
       s.queue.panelShown = true;
       s.queue.progress = extractionThatRenamed();
       s.queue.openCount = 1;
     }},
    {L"panel-changed",
     [](PageState& s, WindowPages&, History&) {
       s.page = Page::Compress;
       s.queue.panelShown = true;
       s.queue.progress = createWhileChanging();
       s.queue.openCount = 2;
     }},
    {L"tasks-warned",
     [](PageState& s, WindowPages&, History&) {
       s.page = Page::Tasks;
       TaskEntry renamed = finishedEntry(TaskKind::Extract, L"linux-6.9.tar");
       renamed.snapshot = extractionThatRenamed();
       TaskEntry changed = finishedEntry(TaskKind::Create, L"logs.zeb");
       changed.snapshot = createWhileChanging();
       // Two warned entries, followed by a plain finished one for contrast.
       s.queue.entries = {renamed, changed, finishedEntry(TaskKind::Extract, L"sample.zip")};
     }},
    {L"home-slow-run", [](PageState& s, WindowPages&, History& h) { recordSlowRun(s, h); }},
    {L"history-slow-run",
     [](PageState& s, WindowPages&, History& h) {
       recordSlowRun(s, h);
       s.page = Page::History;
     }},
};

// A new AppWindow and History for every image, so nothing one scene sets carries into the next.
// paintFrame draws into the drawing already begun on the sheet, and endDraw closes it before the
// save. For example: window-panel-held-de-DE-first.png.
bool writeWindow(Sheet& sheet, const std::wstring& folder, const WindowScene& scene, const wchar_t* language,
                 const WindowSize& size) {
  AppWindow window;
  PageState& state = window.state();
  History history;
  scene.set(state, window.pages(), history);
  state.maximized = size.client.width > 1800;
  FrameLayout layout;
  HitRegions regions;
  paintFrame(layout, sheet.renderer, sheet.icons, state, window.pages(), regions, size.client);
  const std::wstring name = folder + L"\\window-" + scene.name + L"-" + language + L"-" + size.name + L".png";
  return sheet.renderer.endDraw() && sheet.target.savePng(name.c_str());
}

}  // namespace

// Sizes form the outer loop because a sheet has one size. Each size makes one sheet, and only its
// first image uses start()'s drawing while the rest call startAgain. With four languages and
// twelve scenes, a size gives at most 48 images, and the three sizes 144. A language setLanguage
// refuses is skipped for that size.
bool writeWindowSheets(const std::wstring& folder) {
  i18n::initialise(L"en-US");
  i18n::setFormatsFollowLanguage(true);
  bool ok = true;
  for (const WindowSize& size : kSizes) {
    Sheet sheet(unsigned(size.client.width), unsigned(size.client.height));
    const bool ready = sheet.start();
    bool first = true;
    for (const wchar_t* language : kLanguages) {
      if (!i18n::setLanguage(language)) continue;
      for (const WindowScene& scene : kScenes) {
        // A sheet that failed to start fails every one of its images without drawing.
        const bool drawing = ready && (first || sheet.startAgain());
        first = false;
        // `ok` comes last so that the remaining scenes are still drawn after a failure.
        ok = drawing && writeWindow(sheet, folder, scene, language, size) && ok;
      }
    }
  }
  // The language is put back to en-US, as writeTaskPanelSheets also does.
  i18n::setLanguage(L"en-US");
  return ok;
}

}  // namespace tolzeb::ui
