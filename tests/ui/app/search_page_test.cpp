// The search page and the search field: name hits while typing, the background search after
// Enter over real archives, and what the page draws for each state.
#include "ui/app/pages/search/search_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_window_fixture.h"
#include "sample_archives.h"
#include "ui/foundation/format.h"

namespace tolzeb::ui::testing {
namespace {

using Kind = DrawCall::Kind;

// Drives the search page through the window: it fills the history, types into the search field,
// reads back drawn texts and hit regions, and waits for the background archive search.
class SearchPageTest : public AppWindowTest {
 protected:
  // The history lists the paths newest first, as given.
  void record(const std::vector<std::wstring>& paths) {
    // Adds the paths from last to first, so the first path given ends up newest; every entry gets
    // the same fixed numbers.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) window.services().history().add(HistoryEntry{*it, 1, 2, 3, 1.0});
  }
  void typeQuery(const std::wstring& text) {
    // Focuses the field through its command first, so each character goes to the query.
    window.onCommand(Command::SearchField, -1);
    for (wchar_t c : text) window.onChar(c);
  }
  std::vector<std::wstring> texts() const {
    std::vector<std::wstring> out;
    for (const DrawCall& call : canvas.calls())
      if (call.kind == Kind::Text) out.push_back(call.text);
    return out;
  }
  bool drew(const std::wstring& text) const {
    for (const std::wstring& t : texts())
      if (t == text) return true;
    return false;
  }
  std::vector<const HitRegion*> regionsOf(Command id) const {
    std::vector<const HitRegion*> out;
    for (const HitRegion& r : window.regions())
      if (r.command == id) out.push_back(&r);
    return out;
  }
  // Polls the worker's snapshot every 2 ms for up to 30 s, then hands the progress call to the
  // search page directly.
  void finishSearch() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window.services().archiveSearch().snapshot().running && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(window.services().archiveSearch().snapshot().running);
    window.pages().search.searchProgressed();
  }
  // The platform's path separator, read from what joinPath puts between two names.
  static wchar_t separator() { return joinPath(L"a", L"b")[1]; }
  static std::wstring path(std::initializer_list<std::wstring> parts) {
    std::wstring out;
    // Joins the parts with that separator, e.g. {d, Backup.zeb} gives d, the separator, then
    // Backup.zeb.
    for (const std::wstring& part : parts) out = out.empty() ? part : joinPath(out, part);
    return out;
  }
};

TEST(SearchFileName, PartAfterTheLastSeparatorOrTheWholePath) {
  const std::wstring sep(1, joinPath(L"a", L"b")[1]);
  EXPECT_EQ(fileNameOf(L"data" + sep + L"backup.zip"), L"backup.zip");
  EXPECT_EQ(fileNameOf(L"backup.zip"), L"backup.zip");
  // A path ending in the separator has no name after it, so the whole path comes back.
  EXPECT_EQ(fileNameOf(L"data" + sep), L"data" + sep);
  EXPECT_EQ(fileNameOf(L""), L"");
}

TEST_F(SearchPageTest, TheArchiveListIsTheHistoryNewestFirstEachArchiveOnce) {
  const std::wstring a = path({L"Data", L"Alpha.zeb"}), b = path({L"data", L"ALPHA.ZEB"}), c = path({L"x", L"c.zip"});
  // a and b differ only in letter case and count as one archive, and the empty path is dropped.
  // The newest copy of a keeps its place ahead of c.
  record({a, L"", b, c, a});
  EXPECT_EQ(window.pages().search.archiveList(), (std::vector<std::wstring>{a, c}));
}

TEST_F(SearchPageTest, TypingOnAnotherPageShowsTheSearchPageAndFollowsEveryEdit) {
  const std::wstring backup = path({L"d", L"Backup.zeb"}), photos = path({L"d", L"photos.zip"});
  record({backup, photos});
  window.onCommand(Command::ShowTools, -1);  // the tools page
  window.state().focusId = Command::SearchField;
  // A character typed while the field has focus on another page switches to the search page; B
  // matches Backup.zeb but not photos.zip.
  window.onChar(L'B');
  EXPECT_EQ(window.state().page, Page::Search);
  EXPECT_EQ(window.state().focusId, Command::SearchField);
  ASSERT_EQ(window.pages().search.state().nameHits.size(), 1u);
  EXPECT_EQ(window.pages().search.state().nameHits[0].archivePath, backup);

  // "Bx" matches nothing; backspace brings back the one hit.
  window.onChar(L'x');
  EXPECT_TRUE(window.pages().search.state().nameHits.empty());
  window.onKeyDown(keys::kBackspace);
  EXPECT_EQ(window.pages().search.state().nameHits.size(), 1u);

  // A click into the field from elsewhere brings the page back and recomputes the hits.
  window.onCommand(Command::ShowHome, -1);
  // The history gains bee.7z while another page is shown.
  record({path({L"e", L"bee.7z"})});
  window.onCommand(Command::SearchField, -1);
  EXPECT_EQ(window.state().page, Page::Search);
  // Focus from a click leaves showFocus unset.
  EXPECT_FALSE(window.state().showFocus);
  // Two hits, Backup.zeb and bee.7z, so name matching ignores case.
  EXPECT_EQ(window.pages().search.state().nameHits.size(), 2u);
}

TEST_F(SearchPageTest, NothingTypedShowsOnlyTheEmptyCard) {
  // Only the field is focused; nothing is typed.
  window.onCommand(Command::SearchField, -1);
  paint();
  EXPECT_TRUE(drew(L"Nothing typed yet"));
  EXPECT_TRUE(drew(L"Type in the box above to find an archive by name. Press Enter to look inside them as well."));
  EXPECT_FALSE(drew(L"Archives"));
  EXPECT_TRUE(regionsOf(Command::OpenNameHit).empty());
}

TEST_F(SearchPageTest, NameHitsAreRowsThatOpenTheirArchive) {
  SampleArchives samples;
  record({samples.zeb(), samples.zip(), samples.textFile()});
  // PLAIN matches plain.zeb alone, ignoring case.
  typeQuery(L"PLAIN");
  paint();
  EXPECT_TRUE(drew(L"1 matching"));
  EXPECT_TRUE(drew(L"plain.zeb"));
  EXPECT_TRUE(drew(L"Press Enter to look inside these archives."));
  EXPECT_TRUE(drew(L"Not searched yet."));
  ASSERT_EQ(regionsOf(Command::OpenNameHit).size(), 1u);
  EXPECT_EQ(regionsOf(Command::OpenNameHit)[0]->argument, 0);

  window.onCommand(Command::OpenNameHit, 1);  // past the end: nothing
  EXPECT_EQ(window.state().page, Page::Search);
  window.onCommand(Command::OpenNameHit, 0);
  EXPECT_EQ(window.state().page, Page::Viewer);
  EXPECT_EQ(window.pages().viewer.state().archive, samples.zeb());
  EXPECT_TRUE(window.pages().viewer.state().listed);
}

TEST_F(SearchPageTest, NoNameMatchStillLetsEnterSearchEveryArchive) {
  SampleArchives samples;
  record({samples.zeb(), samples.lockedZeb(), samples.zip(), samples.textFile(), samples.missing()});
  // The capitals still find sources/sub/c.txt inside the archives.
  typeQuery(L"C.TXT");
  EXPECT_TRUE(window.pages().search.state().nameHits.empty());
  window.onKeyDown(keys::kEnter);
  EXPECT_EQ(window.pages().search.state().startedQuery, L"C.TXT");
  finishSearch();

  const ArchiveSearch::Snapshot& snapshot = window.pages().search.state().snapshot;
  EXPECT_EQ(snapshot.archivesTotal, 5u);
  // The 4 searched are the archives still on disk, readable or not; of those, 2 cannot be read and
  // 2 give one hit each.
  EXPECT_EQ(snapshot.archivesSearched, 4u);
  EXPECT_EQ(snapshot.archivesMissing, 1u);
  EXPECT_EQ(snapshot.archivesUnreadable, 2u);  // the text file and the encrypted archive
  ASSERT_EQ(snapshot.hits.size(), 2u);
  EXPECT_EQ(snapshot.hits[0].archivePath, samples.zeb());
  EXPECT_EQ(snapshot.hits[0].entryName, L"sources/sub/c.txt");
  EXPECT_EQ(snapshot.hits[1].archivePath, samples.zip());

  paint();
  EXPECT_TRUE(drew(L"No archive name contains that."));
  // The status line joins the match count, the read count, the missing count and the unreadable
  // count.
  EXPECT_TRUE(drew(L"2 matches  \u00B7  4 archives read  \u00B7  1 no longer on disk  \u00B7  2 could not be read"));
  EXPECT_TRUE(drew(L"c.txt"));
  EXPECT_TRUE(drew(L"plain.zeb  \u203A  sources/sub/c.txt"));
  ASSERT_EQ(regionsOf(Command::OpenContentHit).size(), 2u);

  // An entry hit opens its archive, not the entry; an index past the end does nothing.
  window.onCommand(Command::OpenContentHit, 2);
  EXPECT_EQ(window.state().page, Page::Search);
  window.onCommand(Command::OpenContentHit, 1);
  EXPECT_EQ(window.state().page, Page::Viewer);
  EXPECT_EQ(window.pages().viewer.state().archive, samples.zip());
}

TEST_F(SearchPageTest, StatusLineFollowsTheWorkersState) {
  struct Case {
    const char* what;
    ArchiveSearch::Snapshot snapshot;
    std::wstring searched;
    std::wstring status;
    std::wstring message;  // empty: rows are shown
  };
  ArchiveSearch::Snapshot running;
  // 3 of 1,200 read so far, so the status names archive 4.
  running.running = true;
  running.archivesSearched = 3;
  running.archivesTotal = 1200;
  ArchiveSearch::Snapshot truncated;
  truncated.hits.push_back({L"a.zeb", L"x/match", 5, false});
  truncated.archivesSearched = 200;
  truncated.archivesUnreadable = 1;
  // A truncated search adds "stopped at the limit" to the status.
  truncated.truncated = true;
  ArchiveSearch::Snapshot empty;
  empty.archivesSearched = 2;
  ArchiveSearch::Snapshot single;
  single.hits.push_back({L"a.zeb", L"x/match", 5, false});
  single.archivesSearched = 1;
  const Case cases[] = {
      {"running", running, L"match", L"Reading archive 4 of 1,200...", L"Searching..."},
      {"truncated", truncated, L"match",
       L"1 match  \u00B7  200 archives read  \u00B7  1 could not be read  \u00B7  stopped at the limit", L""},
      {"nothing found", empty, L"match", L"0 matches  \u00B7  2 archives read", L"No file inside those archives contains that."},
      {"one archive", single, L"match", L"1 match  \u00B7  1 archive read", L""},
      {"an older query", truncated, L"matc", L"Press Enter to look inside these archives.", L"Not searched yet."},
  };
  typeQuery(L"match");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.pages().search.state().snapshot = c.snapshot;
    // A startedQuery other than the typed text counts as not searched: the older-query case shows
    // the prompt and no rows.
    window.pages().search.state().startedQuery = c.searched;
    paint();
    EXPECT_TRUE(drew(c.status));
    if (c.message.empty()) {
      // Each case with rows holds one hit, so one clickable row.
      EXPECT_EQ(regionsOf(Command::OpenContentHit).size(), 1u);
    } else {
      EXPECT_TRUE(drew(c.message));
      EXPECT_TRUE(regionsOf(Command::OpenContentHit).empty());
    }
  }
}

TEST_F(SearchPageTest, FolderHitsShowTheFolderIconAndNoSize) {
  typeQuery(L"docs");
  ArchiveSearch::Snapshot snapshot;
  // 3u << 20 is 3 MiB.
  snapshot.hits = {{L"a.zeb", L"docs/", 0, true}, {L"a.zeb", L"docs/big.bin", 3u << 20, false}};
  window.pages().search.state().snapshot = snapshot;
  window.pages().search.state().startedQuery = L"docs";
  paint();
  std::vector<Icon> icons;
  for (const DrawCall& call : canvas.calls())
    if (call.kind == Kind::Icon && call.size == 19 && call.icon != Icon::Search) icons.push_back(call.icon);  // not the toolbar's
  EXPECT_EQ(icons, (std::vector<Icon>{Icon::Folder, Icon::Document}));
  EXPECT_TRUE(drew(L"docs/"));  // a path ending in '/' is shown whole
  EXPECT_TRUE(drew(L"big.bin"));
  EXPECT_TRUE(drew(formatBytes(3u << 20)));
  int sizes = 0;
  // Only the file row draws a trailing size; the folder row has none.
  for (const DrawCall& call : canvas.calls())
    if (call.kind == Kind::Text && call.align == TextAlign::Trailing && call.style == TextStyle::Body) ++sizes;
  EXPECT_EQ(sizes, 1);
}

TEST_F(SearchPageTest, EnterOnAnEmptyFieldAndEscapeAndClearEmptyEverything) {
  SampleArchives samples;
  record({samples.zeb()});
  typeQuery(L"a.txt");
  window.onKeyDown(keys::kEnter);
  finishSearch();
  EXPECT_FALSE(window.pages().search.state().snapshot.hits.empty());

  // Escape: the clear button's work, then home.
  window.onKeyDown(keys::kEscape);
  EXPECT_EQ(window.state().page, Page::Home);
  EXPECT_TRUE(window.pages().search.state().query.text.empty());
  EXPECT_TRUE(window.pages().search.state().nameHits.empty());
  EXPECT_TRUE(window.pages().search.state().snapshot.hits.empty());
  EXPECT_TRUE(window.pages().search.state().startedQuery.empty());
  // Escape also takes focus away from the field.
  EXPECT_EQ(window.state().focusId, Command::None);

  typeQuery(L"plain");
  window.onKeyDown(keys::kEnter);
  finishSearch();
  window.onCommand(Command::ClearSearch, -1);
  EXPECT_TRUE(window.pages().search.state().query.text.empty());
  // Clear puts the caret back to 0 along with emptying the text.
  EXPECT_EQ(window.pages().search.state().query.caret, 0u);
  EXPECT_TRUE(window.pages().search.state().nameHits.empty());
  EXPECT_TRUE(window.pages().search.state().startedQuery.empty());

  // Enter with nothing typed stops and forgets the last search.
  window.pages().search.state().snapshot.archivesTotal = 9;
  window.pages().search.state().startedQuery = L"old";
  window.onCommand(Command::SearchField, -1);
  window.onKeyDown(keys::kEnter);
  EXPECT_EQ(window.pages().search.state().snapshot.archivesTotal, 0u);
  EXPECT_TRUE(window.pages().search.state().startedQuery.empty());
}

TEST_F(SearchPageTest, RowsOutsideThePageAreNeitherDrawnNorClickable) {
  std::vector<std::wstring> paths;
  // 40 name hits are more than one page holds; only visible rows get regions, starting from hit 0.
  for (int i = 0; i < 40; ++i) paths.push_back(path({L"d", L"archive" + std::to_wstring(i) + L".zeb"}));
  record(paths);
  typeQuery(L"archive");
  paint();
  const size_t shown = regionsOf(Command::OpenNameHit).size();
  EXPECT_GT(shown, 5u);
  EXPECT_LT(shown, 40u);
  EXPECT_EQ(regionsOf(Command::OpenNameHit).front()->argument, 0);
}

}  // namespace
}  // namespace tolzeb::ui::testing
