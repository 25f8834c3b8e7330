// The search field's effects on the window: the archive list searched, the name hits that follow
// every edit, and the background search started by Enter.
#include <set>

#include "ui/app/window/app_window.h"

namespace tolzeb::ui {

std::vector<std::wstring> AppWindow::searchArchiveList() const {
  std::vector<std::wstring> paths;
  std::set<std::wstring> taken;  // folded forms, so one archive typed two ways is searched once
  for (const HistoryEntry& entry : historyStore_.entries()) {
    if (entry.path.empty()) continue;
    if (taken.insert(foldForSearch(entry.path)).second) paths.push_back(entry.path);
  }
  return paths;
}

void AppWindow::refreshSearchNameHits() {
  pageState.search.nameHits = filterEntriesByName(searchArchiveList(), pageState.search.query.text);
}

void AppWindow::startSearch() {
  const std::wstring& query = pageState.search.query.text;
  if (query.empty()) {
    search.requestStop();
    pageState.search.snapshot = {};
    pageState.search.startedQuery.clear();
  } else {
    pageState.search.startedQuery = query;
    search.start(query, searchArchiveList(), host_ ? host_->handle() : nullptr);
    pageState.search.snapshot = search.snapshot();
  }
  requestRepaint();
}

void AppWindow::onSearchProgress() {
  pageState.search.snapshot = search.snapshot();
  requestRepaint();
}

}  // namespace tolzeb::ui
