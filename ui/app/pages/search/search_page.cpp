// What the search field and the search page's rows do: the archive list searched, the name hits
// that follow every edit, and the background search started by Enter.
#include "ui/app/pages/search/search_page.h"

#include <set>

#include "ui/app/pages/archive_search.h"
#include "ui/foundation/history.h"

namespace tolzeb::ui {

std::vector<std::wstring> SearchPage::archiveList() const {
  std::vector<std::wstring> paths;
  std::set<std::wstring> taken;  // folded forms, so one archive typed two ways is searched once
  for (const HistoryEntry& entry : host_.history().entries()) {
    if (entry.path.empty()) continue;
    if (taken.insert(foldForSearch(entry.path)).second) paths.push_back(entry.path);
  }
  return paths;
}

void SearchPage::searchProgressed() {
  state_.snapshot = host_.archiveSearch().snapshot();
  host_.repaint();
}

float SearchPage::paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page,
                        HitRegions& regions) {
  return paintSearchPage(canvas, icons, window, state_, page, regions);
}

void SearchPage::onCommand(Command id, int32_t argument) {
  switch (id) {
    case Command::SearchField:
      if (host_.window().page != Page::Search) host_.showPage(Page::Search);
      host_.focus(Command::SearchField, -1, false);
      refreshNameHits();
      return host_.repaint();
    case Command::ClearSearch:
      return clear();
    case Command::OpenNameHit:
      if (isRowOf(state_.nameHits, argument)) host_.openArchive(state_.nameHits[size_t(argument)].archivePath);
      return;
    case Command::OpenContentHit:
      if (isRowOf(state_.snapshot.hits, argument)) host_.openSearchHit(state_.snapshot.hits[size_t(argument)]);
      return;
    default:
      return;
  }
}

TextField* SearchPage::textField(Command id) { return id == Command::SearchField ? &state_.query : nullptr; }

void SearchPage::textEdited(Command field, TextEdit edit) {
  if (field != Command::SearchField) return;
  if (edit != TextEdit::Deleted) {
    // Typing in the toolbar's field searches: its page comes up, and the field keeps the focus
    // that showing a page takes away.
    if (host_.window().page != Page::Search) host_.showPage(Page::Search);
    host_.focus(Command::SearchField, -1, host_.window().showFocus);
  }
  refreshNameHits();
}

bool SearchPage::fieldKey(Command field, unsigned virtualKey) {
  if (field != Command::SearchField) return false;
  if (virtualKey == keys::kEnter) {
    start();
    return true;
  }
  if (virtualKey == keys::kEscape) {
    clear();
    host_.showPage(Page::Home);
    return true;
  }
  return false;
}

void SearchPage::refreshNameHits() { state_.nameHits = filterEntriesByName(archiveList(), state_.query.text); }

void SearchPage::start() {
  ArchiveSearch& search = host_.archiveSearch();
  const std::wstring& query = state_.query.text;
  if (query.empty()) {
    search.requestStop();
    state_.snapshot = {};
    state_.startedQuery.clear();
  } else {
    state_.startedQuery = query;
    search.start(query, archiveList(), host_.owner());
    state_.snapshot = search.snapshot();
  }
  host_.repaint();
}

void SearchPage::clear() {
  host_.archiveSearch().requestStop();
  state_.query.clear();
  state_.nameHits.clear();
  state_.snapshot = {};
  state_.startedQuery.clear();
  if (host_.window().focusId == Command::SearchField) host_.focus(Command::None, -1, host_.window().showFocus);
  host_.repaint();
}

}  // namespace tolzeb::ui
