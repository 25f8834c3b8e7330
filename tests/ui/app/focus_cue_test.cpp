// The keyboard's focus cue: every control that Tab can reach shows, once focused, an outline around
// itself (a text field its accent border), on every page and on the task panel, at the window's
// first size and at its smallest, so that a keyboard user always sees where the focus is. (The
// open language list takes every key itself and marks its own row.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "command_print.h"
#include "page_paint_fixture.h"
#include "sample_archives.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/viewer/viewer_rows.h"
#include "ui/app/window/command_routes.h"
#include "ui/app/window/frame.h"
#include "ui/foundation/palette.h"

namespace tolzeb::ui::testing {
namespace {

// The client area at the window's first size and at its smallest.
constexpr Size kFirstSize{1172, 800};
constexpr Size kSmallestSize{932, 596};
constexpr Size kSmallestClient = kSmallestSize;

struct FocusScene {
  const char* name;
  std::function<void(PageState&, WindowPages&, History&)> set;
};

ListedEntry listed(const std::wstring& path, bool folder = false) {
  ListedEntry e;
  e.path = path;
  e.isDirectory = folder;
  e.size = folder ? 0 : 1234;
  e.modified = 133000000000000000ull;
  return e;
}

TaskEntry queued(TaskState state) {
  TaskEntry entry;
  entry.state = state;
  entry.title = L"report.zeb";
  entry.snapshot.progress.bytesDone = 1 << 20;
  entry.snapshot.progress.bytesTotal = 4 << 20;
  return entry;
}

const std::vector<FocusScene>& scenes() {
  static const std::vector<FocusScene> all = {
      {"home with recent archives",
       [](PageState& s, WindowPages&, History& h) {
         h.entries() = {pastArchive(L"/data/a.zeb", 4 << 20, 10 << 20, 2), pastArchive(L"/data/b.zip", 10, 20, 1)};
         s.historyView = &h;
       }},
      {"compress with sources and a password",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Compress;
         CompressState& compress = p.compress.state();
         compress.sources = {L"/data/one.txt", L"/data/two"};
         compress.destination = L"/data/one.zeb";
         compress.encrypt = true;
         compress.recovery = true;
       }},
      {"extract of a locked archive with a selection",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Extract;
         ExtractState& extract = p.extract.state();
         extract.archive = L"/data/a.zeb";
         extract.destination = L"/data/a";
         extract.locked = true;
         extract.listed = true;
         extract.entryCount = 3;
         extract.selection = {L"docs"};
       }},
      {"viewer with a listing and a previewed text",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Viewer;
         ViewerState& viewer = p.viewer.state();
         viewer.archive = L"/data/a.zip";
         viewer.listed = true;
         viewer.kind = ArchiveKind::zip;
         for (int i = 0; i < 40; ++i) viewer.entries.push_back(listed(L"docs/file" + std::to_wstring(i) + L".txt"));
         viewer.entries.push_back(listed(L"docs", true));
         viewer.ticked.assign(viewer.entries.size(), 0);
         viewer.ticked[3] = 1;
         viewer.filter.insert(L"docs", 1024);
         rebuildViewerRows(viewer);
         viewer.selectedRow = 2;
         viewer.preview.state = PreviewState::Failed;
         viewer.preview.kind = PreviewKind::Other;
         viewer.preview.entryName = L"docs/file2.txt";
       }},
      {"viewer of a locked archive",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Viewer;
         ViewerState& viewer = p.viewer.state();
         viewer.archive = L"/data/locked.zeb";
         viewer.locked = true;
         viewer.password.insert(L"pw", 1024);
       }},
      {"viewer of a file that is no archive",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Viewer;
         ViewerState& viewer = p.viewer.state();
         viewer.archive = L"/data/fake.zeb";
         viewer.message = L"This file is not an archive TOLZEB can read";
         viewer.compressible = true;
       }},
      {"history",
       [](PageState& s, WindowPages&, History& h) {
         s.page = Page::History;
         h.entries() = {pastArchive(L"/data/a.zeb", 4 << 20, 10 << 20, 2)};
         s.historyView = &h;
       }},
      {"tools with a listed archive",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Tools;
         ToolsState& tools = p.tools.state();
         tools.archive = L"/data/a.zeb";
         tools.listed = true;
         tools.kind = ArchiveKind::zeb;
         tools.entryCount = 3;
       }},
      {"settings", [](PageState& s, WindowPages&, History&) { s.page = Page::Settings; }},
      {"search with a query",
       [](PageState& s, WindowPages& p, History&) {
         s.page = Page::Search;
         SearchState& search = p.search.state();
         search.query.insert(L"report", 1024);
         SearchHit hit;
         hit.archivePath = L"/data/a.zeb";
         hit.entryName = L"docs/report.txt";
         search.snapshot.hits = {hit, hit};
         search.nameHits = {hit, hit};
         search.snapshot.query = L"report";
         search.startedQuery = L"report";
       }},
      {"tasks with every kind of row",
       [](PageState& s, WindowPages&, History&) {
         s.page = Page::Tasks;
         s.queue.entries = {queued(TaskState::Running), queued(TaskState::Waiting), queued(TaskState::Waiting),
                            queued(TaskState::Done)};
       }},
      {"support", [](PageState& s, WindowPages&, History&) { s.page = Page::Support; }},
      {"the panel of a running task",
       [](PageState& s, WindowPages&, History&) {
         s.queue.panelShown = true;
         s.queue.progress = queued(TaskState::Running).snapshot;
         s.queue.progress.active = true;
       }},
      {"the panel of a finished task",
       [](PageState& s, WindowPages&, History&) {
         s.queue.panelShown = true;
         s.queue.progress.kind = uint8_t(TaskKind::Extract);
         s.queue.progress.finished = true;
         s.queue.progress.succeeded = true;
       }},
  };
  return all;
}

// Whether the paint outlined the focused region: the ring a little outside a control (white on
// the title bar's red), or a text field's accent border on the field itself.
bool drewFocusCue(const RecordingCanvas& canvas, const HitRegion& region) {
  const Rect around = region.rect().grown(4);
  for (const DrawCall& call : canvas.calls()) {
    if (call.kind != DrawCall::Kind::DrawRoundedRect) continue;
    const bool ring = call.strokeWidth == 2 && (call.color == palette::textPrimary || call.color == palette::white);
    const bool fieldBorder = call.color == palette::brandRed && call.strokeWidth == 1.8f && call.rect == region.rect();
    const bool overlaps = call.rect.left < around.right && around.left < call.rect.right &&
                          call.rect.top < around.bottom && around.top < call.rect.bottom;
    if ((ring && overlaps) || fieldBorder) return true;
  }
  return false;
}

class FocusCue : public ::testing::Test {
 protected:
  i18n::testing::ProgramFolder programFolder;
  i18n::testing::StateGuard language{i18n::loadCatalog(L"en-US"), nullptr, &i18n::englishLanguage()};
  RecordingCanvas canvas;
  IconSet icons;

  // Sets `scene` in `window` (the window keeps `history`) and paints it once at `client`; its hit
  // regions.
  HitRegions paintScene(AppWindow& window, History& history, const FocusScene& scene, Size client) {
    scene.set(window.state(), window.pages(), history);
    FrameLayout layout;
    HitRegions regions;
    paintFrame(layout, canvas, icons, window.state(), window.pages(), regions, client);
    return regions;
  }
};

// The same scenes reach every control there is: each runs on the page the route table names for
// it, a page the window has, or is one of the window's own (its buttons, the scroll bar, the task
// panel). A control the table misses would do nothing when clicked.
TEST_F(FocusCue, EveryControlDrawnRunsOnAPageOrOnTheWindow) {
  constexpr Command kWindowsOwn[] = {Command::Minimize,   Command::MaximizeOrRestore, Command::CloseWindow,
                                     Command::ScrollBar,  Command::CancelTask,        Command::ClosePanel,
                                     Command::OpenOutput, Command::HoldTask,          Command::HidePanel};
  for (const FocusScene& scene : scenes()) {
    SCOPED_TRACE(scene.name);
    AppWindow window;
    History history;
    for (const HitRegion& region : paintScene(window, history, scene, kFirstSize)) {
      if (region.command == Command::None) continue;
      const bool windows =
          std::find(std::begin(kWindowsOwn), std::end(kWindowsOwn), region.command) != std::end(kWindowsOwn);
      const std::optional<Page> owner = commandOwner(region.command);
      EXPECT_NE(owner.has_value(), windows) << region.command;
      if (owner) {
        EXPECT_NE(window.pages().find(*owner), nullptr) << region.command;
      }
    }
  }
}

TEST_F(FocusCue, EveryControlTabReachesShowsWhereTheFocusIs) {
  for (const FocusScene& scene : scenes()) {
    for (const Size client : {kFirstSize, kSmallestSize}) {
      SCOPED_TRACE(::testing::Message() << scene.name << " at " << client.width << " x " << client.height);
      AppWindow window;
      PageState& state = window.state();
      History history;
      size_t focusable = 0;
      for (const HitRegion& target : paintScene(window, history, scene, client)) {
        if (!target.focusable) continue;
        ++focusable;
        state.focusId = target.command;
        state.focusIndex = target.argument;
        state.showFocus = true;
        canvas.clearCalls();
        FrameLayout layout;
        HitRegions again;
        paintFrame(layout, canvas, icons, state, window.pages(), again, client);
        EXPECT_TRUE(drewFocusCue(canvas, target)) << "no cue on " << target.command << " (" << target.argument << ")";
        // A run of one command shows one cue: on the focused control, not on its siblings.
        for (const HitRegion& sibling : again) {
          if (sibling.command != target.command || sibling.argument == target.argument || !sibling.focusable) continue;
          if (sibling.rect().grown(4).right < target.left || target.right < sibling.rect().grown(4).left ||
              sibling.rect().grown(4).bottom < target.top || target.bottom < sibling.rect().grown(4).top) {
            EXPECT_FALSE(drewFocusCue(canvas, sibling))
                << "a cue on " << sibling.command << " (" << sibling.argument << ") too";
          }
        }
      }
      EXPECT_GE(focusable, 4u);
    }
  }
}

// --- The focus walk and the keys over the window's real paint ---

class KeyboardFocus : public AppWindowTest {
 protected:
  void press(unsigned key) { window.onKeyDown(key); }
  const HitRegion* focusedRegion() {
    const PageState& s = window.state();
    for (const HitRegion& r : window.regions())
      if (r.command == s.focusId && r.argument == s.focusIndex) return &r;
    return nullptr;
  }
  // The first control of the page area, as the last paint laid it out.
  const HitRegion* firstPageControl() const {
    for (const HitRegion& r : window.regions())
      if (r.focusable && r.left >= kRailWidth && r.top >= kPageTop) return &r;
    return nullptr;
  }
  // Tab until the focus is on `command`; false when a whole round never reaches it.
  bool tabTo(Command command, Size client = kClientSize) {
    for (int i = 0; i < 200 && window.state().focusId != command; ++i) {
      press(keys::kTab);
      paint(client);
    }
    return window.state().focusId == command;
  }
  bool inView(const HitRegion& r, Size client) const {
    return r.top >= kPageTop - 0.5f && r.bottom <= client.height + 0.5f;
  }
};

// Each control of a run of one command (presets, segments, a list's buttons) is a stop of its own,
// and Enter runs the focused one with its argument.
TEST_F(KeyboardFocus, TabVisitsEachControlOfARunAndEnterRunsTheFocusedOne) {
  window.services().showPage(Page::Settings);
  paint();
  ASSERT_TRUE(tabTo(Command::ThreadsPreset));
  const PageState& s = window.state();
  for (int32_t preset = 0; preset < int32_t(kThreadLadder.size()); ++preset) {
    EXPECT_EQ(s.focusId, Command::ThreadsPreset);
    EXPECT_EQ(s.focusIndex, preset);
    if (preset == 2) {
      press(keys::kEnter);
      EXPECT_EQ(s.settings.threads, kThreadLadder[2]);
    }
    press(keys::kTab);
    paint();
  }
  EXPECT_NE(s.focusId, Command::ThreadsPreset) << "Tab leaves the run after its last control";
}

// A page opened from the keyboard goes on from the keyboard: its first control has the focus, with
// the cue; opened with the mouse, the focus is there unseen and the first Tab shows it in place.
TEST_F(KeyboardFocus, APageACommandOpensFocusesItsFirstControl) {
  const Command commands[] = {Command::ShowHome,    Command::ShowCompress, Command::ShowExtract,
                              Command::ShowTasks,   Command::ShowTools,    Command::ShowSettings,
                              Command::ShowSupport, Command::NewArchive,   Command::ExtractArchive};
  for (const Command command : commands) {
    SCOPED_TRACE(::testing::Message() << command);
    window.services().showPage(command == Command::ShowHome ? Page::Support : Page::Home);
    paint();
    window.services().focus(command, -1, true);
    press(keys::kEnter);
    paint();
    const HitRegion* first = firstPageControl();
    if (!first) {  // an empty tasks page has no control of its own to focus
      EXPECT_EQ(window.state().focusId, Command::None);
      continue;
    }
    EXPECT_EQ(window.state().focusId, first->command);
    EXPECT_EQ(window.state().focusIndex, first->argument);
    EXPECT_TRUE(window.state().showFocus);
    paint();
    ASSERT_NE(focusedRegion(), nullptr);
    EXPECT_TRUE(drewFocusCue(canvas, *focusedRegion()));

    window.services().showPage(command == Command::ShowHome ? Page::Support : Page::Home);
    paint();
    click(command);
    paint();
    const HitRegion* clickedFirst = firstPageControl();
    ASSERT_NE(clickedFirst, nullptr);
    EXPECT_EQ(window.state().focusId, clickedFirst->command);
    EXPECT_FALSE(window.state().showFocus);
    press(keys::kTab);
    EXPECT_EQ(window.state().focusId, clickedFirst->command) << "the first Tab shows the focus where it is";
    EXPECT_TRUE(window.state().showFocus);
  }
}

// A command that gives the focus to a control of its own keeps it there.
TEST_F(KeyboardFocus, ACommandThatFocusesAControlKeepsIt) {
  window.onCommand(Command::EncryptedArchiveCard, -1);
  paint();
  EXPECT_EQ(window.state().focusId, Command::CompressPassword);
}

class ViewerKeys : public KeyboardFocus {
 protected:
  void listSynthetic(size_t count) {
    ViewerState& viewer = window.pages().viewer.state();
    viewer.archive = L"/nowhere/long.zip";
    viewer.listed = true;
    viewer.kind = ArchiveKind::zip;
    for (size_t i = 0; i < count; ++i) viewer.entries.push_back(listed(L"f" + std::to_wstring(1000 + i) + L".txt"));
    viewer.ticked.assign(count, 0);
    viewer.paneShown = false;  // nothing to preview from an archive that is not there
    rebuildViewerRows(viewer);
    window.services().showPage(Page::Viewer);
  }
  SampleArchives samples;
};

TEST_F(ViewerKeys, TheListTakesUpDownHomeEndSpaceAndEnter) {
  window.pages().viewer.open(samples.zip());
  PageState& s = window.state();
  window.pages().viewer.state().paneShown = false;
  paint();
  ASSERT_TRUE(tabTo(Command::ViewerRow));
  const std::vector<int32_t> rows = window.pages().viewer.state().rows;
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(s.focusIndex, rows[0]) << "Tab enters the list at its first row";
  struct Step {
    unsigned key;
    size_t position;
  } steps[] = {
      {keys::kDown, 1}, {keys::kDown, 2}, {keys::kUp, 1}, {keys::kEnd, rows.size() - 1}, {keys::kDown, rows.size() - 1},
      {keys::kHome, 0}, {keys::kUp, 0}};
  for (const Step& step : steps) {
    press(step.key);
    paint();
    EXPECT_EQ(s.focusIndex, rows[step.position]) << step.key;
    EXPECT_EQ(window.pages().viewer.state().selectedRow, rows[step.position])
        << "the row the keys reach is the one picked";
    ASSERT_NE(focusedRegion(), nullptr);
    EXPECT_TRUE(drewFocusCue(canvas, *focusedRegion()));
  }
  press(keys::kSpace);
  EXPECT_EQ(window.pages().viewer.state().ticked[size_t(rows[0])], 1);
  press(keys::kSpace);
  EXPECT_EQ(window.pages().viewer.state().ticked[size_t(rows[0])], 0);
  press(keys::kDown);
  press(keys::kEnter);  // opens the row: the hidden pane shows its preview
  EXPECT_TRUE(window.pages().viewer.state().paneShown);
  EXPECT_EQ(window.pages().viewer.state().preview.entryName,
            window.pages().viewer.state().entries[size_t(rows[1])].path);
  press(keys::kTab);
  EXPECT_NE(s.focusId, Command::ViewerRow) << "the list is one stop: Tab leaves it";
}

TEST_F(ViewerKeys, TheRowTheKeysReachIsScrolledIntoView) {
  listSynthetic(300);
  const PageState& s = window.state();
  paint(kSmallestClient);
  ASSERT_TRUE(tabTo(Command::ViewerRow, kSmallestClient));
  for (unsigned key : {keys::kEnd, keys::kHome, keys::kEnd, keys::kUp}) {
    press(key);
    paint(kSmallestClient);
    const HitRegion* row = focusedRegion();
    ASSERT_NE(row, nullptr) << key;
    EXPECT_TRUE(inView(*row, kSmallestClient)) << key << " row at " << row->top;
  }
  EXPECT_GT(window.state().scrollOffset, 0.0f);
  EXPECT_EQ(s.focusIndex, window.pages().viewer.state().rows[298]);
}

// A hit inside an archive opens it with the entry found picked, previewed and in view, however far
// down the list it is.
TEST_F(ViewerKeys, ASearchHitPicksPreviewsAndShowsItsEntry) {
  const std::wstring folder = samples.path(L"many");
  ASSERT_TRUE(createDirectories(folder).ok());
  for (int i = 0; i < 150; ++i) writeFile(joinPath(folder, L"f" + std::to_wstring(100 + i) + L".txt"), "x\n");
  const std::wstring archive = samples.path(L"many.zip");
  ASSERT_TRUE(linkedEngine().createZip({folder}, archive, 1, {}).hasValue());
  SearchHit hit;
  hit.archivePath = archive;
  hit.entryName = L"many/f240.txt";
  PageState& s = window.state();
  window.pages().search.state().snapshot.hits = {hit};
  window.services().showPage(Page::Search);
  paint(kSmallestClient);
  window.onCommand(Command::OpenContentHit, 0);
  paint(kSmallestClient);
  paint(kSmallestClient);
  EXPECT_EQ(s.page, Page::Viewer);
  ASSERT_GE(window.pages().viewer.state().selectedRow, 0);
  EXPECT_EQ(window.pages().viewer.state().entries[size_t(window.pages().viewer.state().selectedRow)].path,
            hit.entryName);
  EXPECT_EQ(window.pages().viewer.state().preview.entryName, hit.entryName);
  EXPECT_EQ(s.focusId, Command::ViewerRow);
  EXPECT_EQ(s.focusIndex, window.pages().viewer.state().selectedRow);
  const HitRegion* row = focusedRegion();
  ASSERT_NE(row, nullptr) << "the entry's row is not drawn";
  EXPECT_TRUE(inView(*row, kSmallestClient));
}

}  // namespace
}  // namespace tolzeb::ui::testing
