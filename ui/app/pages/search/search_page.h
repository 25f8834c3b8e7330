// The search page and the toolbar's search field: the recorded archives whose paths hold the
// typed text, following every edit, and after Enter the entries found inside them by the archive
// search worker. Escape in the field clears it and goes home.
#pragma once

#include <string>
#include <vector>

#include "ui/app/pages/search/search_state.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"

namespace tolzeb::ui {

class SearchPage final : public PageView {
 public:
  explicit SearchPage(PageHost& host) : host_(host) {}

  SearchState& state() { return state_; }
  const SearchState& state() const { return state_; }
  // The history's archive paths, newest first, each once (paths equal when folded are the same).
  std::vector<std::wstring> archiveList() const;
  // The worker's progress message: its state copied.
  void searchProgressed();

  float paint(Canvas& canvas, const IconSet& icons, const WindowState& window, Rect page, HitRegions& regions) override;
  // SearchField (the field clicked: the page comes up), ClearSearch, OpenNameHit and
  // OpenContentHit (argument: the row).
  void onCommand(Command id, int32_t argument) override;
  TextField* textField(Command id) override;
  void textEdited(Command field, TextEdit edit) override;
  // Enter looks inside the recorded archives, or stops for an empty query; Escape clears and
  // goes home.
  bool fieldKey(Command field, unsigned virtualKey) override;

 private:
  // The recorded archives whose paths hold the typed query.
  void refreshNameHits();
  void start();
  void clear();

  PageHost& host_;
  SearchState state_;
};

// The whole page in `page`; returns its content height.
float paintSearchPage(Canvas& canvas, const IconSet& icons, const WindowState& window, const SearchState& search,
                      Rect page, HitRegions& regions);

// The part of `path` after its last backslash, or the whole path when that part is empty.
std::wstring fileNameOf(const std::wstring& path);

}  // namespace tolzeb::ui
