/*
 * Builds the catalogue of screens that everyScreen returns. Each Screen pairs a name with a setup
 * that fills a Scene and a painter that draws one part of the window into a Canvas, recording hit
 * regions. Setups write sample paths, sizes, counts and task results straight into scene.state and
 * the page states held by scene.window.pages(), including which page is current; some build on
 * others, as heldPanel does on runningPanel. Painters lay out from the client size: the current
 * page, the viewer's preview pane beside it, the title bar and toolbar, the task panel, or the
 * about window.
 */
#include "label_fit_screens.h"

#include <cwchar>

#include "ui/app/pages/settings/language_list.h"
#include "ui/app/pages/viewer/preview_pane.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/shared/page_painters.h"
#include "ui/app/tasks/task_panel.h"
#include "ui/app/window/about_view.h"
#include "ui/app/window/frame.h"
#include "ui/foundation/format.h"

namespace tolzeb::ui::testing {
namespace {

// Pages are laid out as tall as they need: nothing is left undrawn below the window's edge.
constexpr float kTallPage = 6000;
// Sizes below are whole multiples of this.
constexpr uint64_t kScreenMiB = 1048576;
constexpr uint64_t kScreenTime = 133000000000000000ull;  // a FILETIME in 2022

// The height comes from kTallPage and not from client.height, so even a long page is laid out in
// full.
Rect screenPageArea(Size client) { return {kRailWidth, kPageTop, client.width, kPageTop + kTallPage}; }

// Every recorded archive shares one timestamp and a 3.5-second duration, so rows differ only in
// path, sizes and the missing flag.
HistoryEntry recordedArchive(const std::wstring& path, uint64_t archive, uint64_t input, bool missing) {
  HistoryEntry e;
  e.path = path;
  e.archiveSize = archive;
  e.inputSize = input;
  e.timestamp = kScreenTime;
  e.seconds = 3.5;
  e.missing = missing;
  return e;
}

// Three entries give the rows their hard cases: a long, deep path, an archive no longer on disk,
// and a 900 KiB archive of 3 MiB. The load sample is marked valid, so the monitor shows 37.5%
// processor and 62% memory.
void withHistory(Scene& s) {
  s.history.entries().push_back(
      recordedArchive(L"C:\\Users\\someone\\Documents\\Quarterly reports 2024\\all-figures.zeb", 41 * kScreenMiB,
                      120 * kScreenMiB, false));
  s.history.entries().push_back(recordedArchive(L"D:\\photos.zeb", 4 * kScreenMiB, 10 * kScreenMiB, true));
  s.history.entries().push_back(recordedArchive(L"C:\\work\\source.7z", 900 * 1024, 3 * kScreenMiB, false));
  s.state.historyView = &s.history;
  s.state.load = {37.5, 62, 200 * kScreenMiB, true};
}

// Leaves the scene as constructed; the table uses it for home, the chrome and the about window.
void emptyScene(Scene&) {}

void homeWithHistory(Scene& s) { withHistory(s); }

void historyPage(Scene& s) {
  s.state.page = Page::History;
  withHistory(s);
}

// The view points at an empty History, whereas the plain home screen leaves the view unset.
void emptyHistoryPage(Scene& s) {
  s.state.page = Page::History;
  s.state.historyView = &s.history;
}

// A form with three sources, a long destination, every option on, recovery at 12 percent, and both
// password fields masked.
void filledCompress(Scene& s) {
  CompressState& c = s.window.pages().compress.state();
  c.sources = {L"C:\\Users\\someone\\Documents\\Quarterly reports 2024", L"C:\\Users\\someone\\notes.txt",
               L"C:\\Users\\someone\\Pictures\\holiday.png"};
  c.destination = L"C:\\Users\\someone\\Documents\\Quarterly reports 2024.zeb";
  c.dictionary = true;
  c.encrypt = true;
  c.recovery = true;
  c.recoveryPercent = 12;
  c.password.masked = c.passwordRepeat.masked = true;
}

// Only the format and two options change; the rest of the form stays as the page starts.
void zipCompress(Scene& s) {
  s.window.pages().compress.state().format = ArchiveKind::zip;
  s.window.pages().compress.state().encrypt = true;
  s.window.pages().compress.state().recovery = true;
}

// The listing figures (1204 entries, 380 MiB unpacked from 122 MiB) and two selected items are set
// directly, as if a listing had already run.
void listedExtract(Scene& s) {
  ExtractState& e = s.window.pages().extract.state();
  e.archive = L"C:\\Users\\someone\\Downloads\\project-backup.zeb";
  e.destination = L"C:\\Users\\someone\\Downloads\\project-backup";
  e.kind = ArchiveKind::zeb;
  e.listed = true;
  e.entryCount = 1204;
  e.totalSize = 380 * kScreenMiB;
  e.archiveSize = 122 * kScreenMiB;
  e.selection = {L"src/", L"readme.txt"};
  e.overwrite = 2;
}

void lockedExtract(Scene& s) {
  ExtractState& e = s.window.pages().extract.state();
  e.archive = L"C:\\Users\\someone\\Downloads\\locked.zeb";
  e.kind = ArchiveKind::zeb;
  e.locked = true;
  e.password.masked = true;
}

void failedExtract(Scene& s) {
  ExtractState& e = s.window.pages().extract.state();
  e.archive = L"C:\\Users\\someone\\Downloads\\broken.zip";
  e.kind = ArchiveKind::zip;
  // The message is what archiveFailureText gives for a corrupt zip.
  e.infoMessage = archiveFailureText(StatusCode::corrupt_archive, ArchiveKind::zip);
  e.overwrite = 1;
}

void viewerListingScene(Scene& s) {
  ViewerState& v = s.window.pages().viewer.state();
  s.state.page = Page::Viewer;
  v.archive = L"C:\\Users\\someone\\Downloads\\project-backup.zeb";
  v.listed = true;
  v.kind = ArchiveKind::zeb;
  v.archiveSize = 122 * kScreenMiB;
  v.totalSize = 380 * kScreenMiB;
  for (const wchar_t* path : {L"src/", L"src/main.cpp", L"src/tone-440.wav", L"readme.txt",
                              L"documents/a rather long file name that goes on and on.pdf"}) {
    ListedEntry e;
    e.path = path;
    // A trailing '/' marks a folder: src/ is one, the rest are files.
    e.isDirectory = path[std::wcslen(path) - 1] == L'/';
    e.size = 18 * 1024;
    e.modified = kScreenTime;
    v.entries.push_back(e);
  }
  // One tick per entry, in entry order: the folder and the long PDF are left unticked.
  v.ticked = {0, 1, 1, 1, 0};
  // Rows are rebuilt only once entries and ticks are in place, and selectedRow is set afterwards,
  // so it indexes the rebuilt rows.
  rebuildViewerRows(v);
  v.selectedRow = 1;
  PreviewResult& r = v.preview;
  // The preview is ready and holds three lines of UTF-8 text for the selected source file.
  r.state = PreviewState::Ready;
  r.kind = PreviewKind::Text;
  r.entryName = L"src/main.cpp";
  r.entrySize = 18 * 1024;
  r.text = L"int main() {\n  return 0;\n}";
  r.lineCount = 3;
  r.encodingName = L"UTF-8";
}

void viewerLockedScene(Scene& s) {
  ViewerState& v = s.window.pages().viewer.state();
  s.state.page = Page::Viewer;
  v.archive = L"C:\\Users\\someone\\Downloads\\locked.zeb";
  v.kind = ArchiveKind::zeb;
  v.locked = true;
  v.password.masked = true;
}

void viewerFailedScene(Scene& s) {
  ViewerState& v = s.window.pages().viewer.state();
  s.state.page = Page::Viewer;
  v.archive = L"C:\\Users\\someone\\Downloads\\broken.zip";
  v.kind = ArchiveKind::zip;
  v.message = archiveFailureText(StatusCode::corrupt_archive, ArchiveKind::zip);
}

// A file named like an archive that no reader knows: the viewer offers to compress it instead.
void viewerNotAnArchiveScene(Scene& s) {
  ViewerState& v = s.window.pages().viewer.state();
  s.state.page = Page::Viewer;
  v.archive = L"C:\\Users\\someone\\Downloads\\holiday photos.7z";
  // The message is the failure text for an unsupported version of no known archive kind.
  v.message = archiveFailureText(StatusCode::unsupported_version, ArchiveKind::unknown);
  v.compressible = true;
}

// The kind is stored as a byte twice, on the entry and on its snapshot, so a reader of either sees
// the same task.
TaskEntry queuedTask(TaskKind kind, TaskState state, const wchar_t* title, const wchar_t* detail) {
  TaskEntry entry;
  entry.kind = uint8_t(kind);
  entry.state = state;
  entry.title = title;
  entry.detail = detail;
  entry.snapshot.kind = uint8_t(kind);
  return entry;
}

void busyTasks(Scene& s) {
  s.state.page = Page::Tasks;
  TaskQueueView& q = s.state.queue;
  // Four tasks in four states: a create a third done (40 of 120 MiB after 4 s), a finished
  // extraction, a failed test of a corrupt zip with an empty detail, and a waiting verify.
  TaskEntry running = queuedTask(TaskKind::Create, TaskState::Running, L"Create Quarterly reports 2024.zeb",
                                 L"C:\\Users\\someone\\Documents\\Quarterly reports 2024");
  running.snapshot.active = true;
  running.snapshot.progress.bytesDone = 40 * kScreenMiB;
  running.snapshot.progress.bytesTotal = 120 * kScreenMiB;
  running.snapshot.elapsedSeconds = 4;
  TaskEntry done = queuedTask(TaskKind::Extract, TaskState::Done, L"Extract project-backup.zeb",
                              L"C:\\Users\\someone\\Downloads\\project-backup");
  done.snapshot.finished = done.snapshot.succeeded = true;
  done.snapshot.stats.files = 1;
  done.snapshot.stats.inputBytes = 380 * kScreenMiB;
  done.snapshot.elapsedSeconds = 12;
  TaskEntry failed = queuedTask(TaskKind::Test, TaskState::Failed, L"Test broken.zip", L"");
  failed.snapshot.finished = true;
  failed.snapshot.errorCode = int32_t(StatusCode::corrupt_archive);
  failed.snapshot.readKind = ArchiveKind::zip;
  q.entries = {running, done, failed, queuedTask(TaskKind::Verify, TaskState::Waiting, L"Verify photos.zeb", L"")};
  q.openCount = 2;
}

// Done, but with what the engine warned of: an extraction that renamed entries, a create whose
// sources changed while they were read.
void warnedTasks(Scene& s) {
  s.state.page = Page::Tasks;
  TaskEntry extracted = queuedTask(TaskKind::Extract, TaskState::Done, L"Extract linux-6.9.tar",
                                   L"C:\\Users\\someone\\Downloads\\linux-6.9");
  extracted.snapshot.finished = extracted.snapshot.succeeded = true;
  extracted.snapshot.stats.files = 1204;
  extracted.snapshot.stats.inputBytes = 380 * kScreenMiB;
  // Each pair is the name held in the archive and the name written in its place.
  extracted.snapshot.stats.renamed = {{L"drivers/gpu/drm/aux.c", L"drivers/gpu/drm/aux_.c"},
                                      {L"include/linux/con.h", L"include/linux/con_.h"}};
  TaskEntry created =
      queuedTask(TaskKind::Create, TaskState::Done, L"Create logs.zeb", L"C:\\Users\\someone\\AppData\\Local\\logs");
  created.snapshot.finished = created.snapshot.succeeded = true;
  created.snapshot.stats.files = 12;
  created.snapshot.stats.inputBytes = 40 * kScreenMiB;
  created.snapshot.stats.archiveBytes = 6 * kScreenMiB;
  // The create lists one source that changed while it was read.
  created.snapshot.stats.changedWhileRead = {L"C:\\Users\\someone\\AppData\\Local\\logs\\service.log"};
  s.state.queue.entries = {extracted, created};
}

void emptyTasks(Scene& s) { s.state.page = Page::Tasks; }

// A listed archive: 61 chunks of 2 MiB, 380 MiB stored as 122 MiB, and 1204 entries, of which 1 is
// a file and 1203 are folders.
void listedTools(Scene& s) {
  s.state.page = Page::Tools;
  ToolsState& t = s.window.pages().tools.state();
  t.archive = L"C:\\Users\\someone\\Downloads\\project-backup.zeb";
  t.listed = true;
  t.kind = ArchiveKind::zeb;
  t.formatMajor = 1;
  t.chunkSize = 2 * 1048576;
  t.chunkCount = 61;
  t.entryCount = 1204;
  t.fileCount = 1;
  t.folderCount = 1203;
  t.inputBytes = 380 * kScreenMiB;
  t.archiveBytes = 122 * kScreenMiB;
}

void resultsTools(Scene& s) {
  // Starts from the listed archive, then adds the results of both tools on top.
  listedTools(s);
  ToolsState& t = s.window.pages().tools.state();
  t.duplicatesShown = true;
  // One group of two 3 MiB copies, so one copy is redundant and 3 MiB reclaimable.
  DuplicateGroup group;
  group.size = 3 * kScreenMiB;
  group.paths = {L"photos/2023/beach.jpg", L"backup/photos/2023/beach.jpg"};
  t.duplicates.groups = {group};
  t.duplicates.redundantCopies = 1;
  t.duplicates.reclaimableBytes = 3 * kScreenMiB;
  t.comparisonShown = true;
  t.comparison.identical = 1;
  t.comparison.different = 1;
  t.comparison.onlyInArchive = 1;
  t.comparison.onlyInFolder = 21;
  CompareRow row;
  row.path = L"project-backup/src/main.cpp";
  row.kind = CompareRow::SizeDiffers;
  // The comparison counts one identical, one different, one only in the archive and 21 only in the
  // folder, but lists just the one row whose size differs.
  t.comparison.rows = {row};
}

void lockedTools(Scene& s) {
  s.state.page = Page::Tools;
  s.window.pages().tools.state().archive = L"C:\\Users\\someone\\Downloads\\locked.zeb";
  s.window.pages().tools.state().kind = ArchiveKind::zeb;
  s.window.pages().tools.state().locked = true;
  s.window.pages().tools.state().password.masked = true;
}

void emptyTools(Scene& s) { s.state.page = Page::Tools; }

void settingsPage(Scene& s) {
  s.state.page = Page::Settings;
  SettingsPageState& p = s.window.pages().settings.state();
  p.integration.package.state = 1;
  // The package message reports an installed version. The association has its extension and
  // entries present, with an open command that quotes the executable and passes %1 for the file.
  p.integration.package.message = L"Installed version 1.0.0.0";
  p.integration.association.extensionPointsHere = true;
  p.integration.association.entriesPresent = true;
  p.integration.association.openCommand = L"\"C:\\Program Files\\TOLZEB\\TolZeb.exe\" \"%1\"";
}

void languageListOpen(Scene& s) {
  settingsPage(s);
  // paintScreenPageOf draws the open list as the settings page's overlay.
  s.window.pages().settings.state().languageList.open = true;
}

void searchWithHits(Scene& s) {
  s.state.page = Page::Search;
  SearchState& q = s.window.pages().search.state();
  q.query.insert(L"report", 1024);
  q.startedQuery = L"report";
  // One hit by name and two inside an archive, a 2048-byte file and a folder. Of the three
  // archives searched, one is missing and one unreadable.
  q.nameHits = {{L"C:\\Users\\someone\\Documents\\report-2024.zeb", L"", 0, false}};
  q.snapshot.query = L"report";
  q.snapshot.hits = {{L"C:\\work\\source.7z", L"docs/report.txt", 2048, false},
                     {L"C:\\work\\source.7z", L"reports/", 0, true}};
  q.snapshot.archivesSearched = 3;
  q.snapshot.archivesTotal = 3;
  q.snapshot.archivesMissing = 1;
  q.snapshot.archivesUnreadable = 1;
}

void emptySearch(Scene& s) { s.state.page = Page::Search; }

void supportPage(Scene& s) { s.state.page = Page::Support; }

// The page as the frame paints it, with the language list over the settings page when it is open.
void paintScreenPageOf(Canvas& canvas, const IconSet& icons, Scene& scene, Rect page, HitRegions& regions) {
  // The current page is painted first, so an overlay drawn after it lies on top.
  paintCurrentPage(canvas, icons, scene.state, scene.window.pages(), page, regions);
  const PageState& s = scene.state;
  // The overlay is given a 600-tall area at the top of the page, not the page's full 6000.
  if (PageView* shown = scene.window.pages().find(s.page); shown && shown->overlayOpen())
    shown->paintOverlay(canvas, icons, s, {page.left, page.top, page.right, page.top + 600}, regions);
}

void paintScreenPage(Canvas& canvas, const IconSet& icons, Scene& scene, Size client, HitRegions& regions) {
  Rect page = screenPageArea(client);
  const ViewerState& viewer = scene.window.pages().viewer.state();
  if (scene.state.page == Page::Viewer && viewer.paneShown) {
    // The pane's width comes from previewPaneWidth, given the stored width and the room right of
    // the rail. The pane fills the client from kPageTop to the bottom, and the page ends 8 before
    // it.
    const float paneWidth = previewPaneWidth(viewer.paneWidth, client.width - kRailWidth);
    const Rect pane{client.width - paneWidth, kPageTop, client.width, client.height};
    page.right = pane.left - 8;
    paintScreenPageOf(canvas, icons, scene, page, regions);
    // The pane is drawn after the page, so it lies above any page content that reaches it.
    drawPreviewPane(canvas, icons, viewer, scene.state.interaction(), pane, regions);
    // Returning here keeps the page from being painted a second time at full width.
    return;
  }
  paintScreenPageOf(canvas, icons, scene, page, regions);
}

// Setups are stored as plain function pointers, so the page comes in as a template argument
// instead of a captured value.
template <Page kPage>
void onScreenPage(Scene& s) {
  s.state.page = kPage;
}
template <Page kPage, void (*kSetup)(Scene&)>
void onScreenPageWith(Scene& s) {
  // The page is set before kSetup runs, on the same scene.
  s.state.page = kPage;
  kSetup(s);
}

void paintChrome(Canvas& canvas, const IconSet& icons, Scene& scene, Size client, HitRegions& regions) {
  // The title bar spans the whole client width. The toolbar sits right of the rail, between the
  // caption and the page top, and receives the search page's state.
  paintTitleBar(canvas, icons, scene.state, client.width, regions);
  paintToolbar(canvas, icons, scene.state, scene.window.pages().search.state(), {kRailWidth, kCaptionHeight, client.width, kPageTop},
               regions);
}

// A create in its encoding phase, 40 of 120 MiB done after 4 seconds, with the panel shown.
void runningPanel(Scene& s) {
  TaskQueueView& q = s.state.queue;
  q.panelShown = true;
  q.openCount = 3;
  q.progress.kind = uint8_t(TaskKind::Create);
  q.progress.active = true;
  q.progress.progress.phase = Progress::Phase::Encoding;
  q.progress.progress.bytesDone = 40 * kScreenMiB;
  q.progress.progress.bytesTotal = 120 * kScreenMiB;
  q.progress.elapsedSeconds = 4;
}

void heldPanel(Scene& s) {
  runningPanel(s);
  // The running panel with the task held.
  s.state.queue.progress.held = true;
}

// A finished duplicate search: one group, one redundant copy, 3 MiB to reclaim.
void finishedPanel(Scene& s) {
  TaskQueueView& q = s.state.queue;
  q.panelShown = true;
  q.openCount = 2;
  q.progress.kind = uint8_t(TaskKind::Duplicates);
  q.progress.finished = q.progress.succeeded = true;
  q.progress.duplicateGroups = 1;
  q.progress.duplicateRedundant = 1;
  q.progress.duplicateReclaimable = 3 * kScreenMiB;
  q.progress.elapsedSeconds = 2;
}

void failedPanel(Scene& s) {
  TaskQueueView& q = s.state.queue;
  q.panelShown = true;
  q.progress.kind = uint8_t(TaskKind::Extract);
  q.progress.finished = true;
  q.progress.errorCode = int32_t(StatusCode::io_failure);
  // The message is long and carries the full path and the system text, while errorFacts names the
  // file being written and a full disk.
  q.progress.errorMessage =
      L"Write failed on 'C:\\Users\\someone\\Downloads\\project-backup\\videos\\holiday.mp4': There is not enough "
      L"space on the disk. (0x00000070)";
  q.progress.path = L"C:\\Users\\someone\\Downloads\\project-backup.zeb";
  q.progress.errorFacts.path = L"C:\\Users\\someone\\Downloads\\project-backup\\videos\\holiday.mp4";
  q.progress.errorFacts.fileProblem = FileProblem::DiskFull;
  q.progress.progress.itemsDone = 12;  // files extracted before the failure are kept: one line more
}

// An extraction of a source tarball that wrote five entries under stand-ins.
void renamedPanel(Scene& s) {
  TaskQueueView& q = s.state.queue;
  q.panelShown = true;
  q.progress.kind = uint8_t(TaskKind::Extract);
  q.progress.finished = q.progress.succeeded = true;
  q.progress.stats.files = 1204;
  q.progress.stats.inputBytes = 380 * kScreenMiB;
  q.progress.elapsedSeconds = 12;
  // Five entries, each paired with the name written in its place.
  q.progress.stats.renamed = {{L"drivers/gpu/drm/display/aux.c", L"drivers/gpu/drm/display/aux_.c"},
                              {L"include/linux/con.h", L"include/linux/con_.h"},
                              {L"Documentation/File::Spec.3pm", L"Documentation/File__Spec.3pm"},
                              {L"tools/prn", L"tools/prn_"},
                              {L"notes/what?.txt", L"notes/what_.txt"}};
}

// A create whose sources grew while they were read.
void changedPanel(Scene& s) {
  TaskQueueView& q = s.state.queue;
  q.panelShown = true;
  q.openCount = 2;
  q.progress.kind = uint8_t(TaskKind::Create);
  q.progress.finished = q.progress.succeeded = true;
  q.progress.stats.files = 12;
  q.progress.stats.inputBytes = 40 * kScreenMiB;
  q.progress.stats.archiveBytes = 6 * kScreenMiB;
  q.progress.elapsedSeconds = 3;
  // Two log files changed while they were read.
  q.progress.stats.changedWhileRead = {L"C:\\Users\\someone\\AppData\\Local\\logs\\service.log",
                                       L"C:\\Users\\someone\\AppData\\Local\\logs\\updates.log"};
}

void paintPanel(Canvas& canvas, const IconSet& icons, Scene& scene, Size client, HitRegions& regions) {
  // The panel fills the client right of the rail, from the page top to the bottom.
  paintTaskPanel(canvas, icons, scene.state.queue, scene.state.interaction(),
                 {kRailWidth, kPageTop, client.width, client.height}, regions);
}

// Scene, client size and regions go unused: a fresh AboutView with only its version set paints
// itself.
void paintAbout(Canvas& canvas, const IconSet& icons, Scene&, Size, HitRegions&) {
  AboutView view(false);
  view.version = L"1.0.0";
  view.paint(canvas, icons, true);
}

}  // namespace

const std::vector<Screen>& everyScreen() {
  // A function-local static, built on the first call; every later call returns the same vector, in
  // table order.
  static const std::vector<Screen> screens = {
      {"home", emptyScene, paintScreenPage},
      {"home with history", homeWithHistory, paintScreenPage},
      {"history", historyPage, paintScreenPage},
      {"history, empty", emptyHistoryPage, paintScreenPage},
      {"compress, empty", onScreenPage<Page::Compress>, paintScreenPage},
      {"compress, filled in", onScreenPageWith<Page::Compress, filledCompress>, paintScreenPage},
      {"compress, zip", onScreenPageWith<Page::Compress, zipCompress>, paintScreenPage},
      {"extract, empty", onScreenPage<Page::Extract>, paintScreenPage},
      {"extract, listed", onScreenPageWith<Page::Extract, listedExtract>, paintScreenPage},
      {"extract, locked", onScreenPageWith<Page::Extract, lockedExtract>, paintScreenPage},
      {"extract, failed", onScreenPageWith<Page::Extract, failedExtract>, paintScreenPage},
      {"viewer, listed", viewerListingScene, paintScreenPage},
      {"viewer, locked", viewerLockedScene, paintScreenPage},
      {"viewer, failed", viewerFailedScene, paintScreenPage},
      {"viewer, not an archive", viewerNotAnArchiveScene, paintScreenPage},
      {"tasks, empty", emptyTasks, paintScreenPage},
      {"tasks, busy", busyTasks, paintScreenPage},
      {"tasks, done with warnings", warnedTasks, paintScreenPage},
      {"tools, empty", emptyTools, paintScreenPage},
      {"tools, listed", listedTools, paintScreenPage},
      {"tools, with results", resultsTools, paintScreenPage},
      {"tools, locked", lockedTools, paintScreenPage},
      {"settings", settingsPage, paintScreenPage},
      {"settings, language list", languageListOpen, paintScreenPage},
      {"search, empty", emptySearch, paintScreenPage},
      {"search, with hits", searchWithHits, paintScreenPage},
      {"support", supportPage, paintScreenPage},
      {"title bar and toolbar", emptyScene, paintChrome},
      {"task panel, running", runningPanel, paintPanel},
      {"task panel, held", heldPanel, paintPanel},
      {"task panel, finished", finishedPanel, paintPanel},
      {"task panel, failed", failedPanel, paintPanel},
      {"task panel, entries renamed", renamedPanel, paintPanel},
      {"task panel, sources changed", changedPanel, paintPanel},
      {"about window", emptyScene, paintAbout},
  };
  return screens;
}

}  // namespace tolzeb::ui::testing
