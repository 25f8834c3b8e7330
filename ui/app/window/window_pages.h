// The pages of the main window, each made with the host it reaches the rest of the program
// through, and found by the page they are.
#pragma once

#include <array>

#include "ui/app/pages/compress/compress_page.h"
#include "ui/app/pages/extract/extract_page.h"
#include "ui/app/pages/history/history_page.h"
#include "ui/app/pages/home/home_page.h"
#include "ui/app/pages/search/search_page.h"
#include "ui/app/pages/settings/settings_page.h"
#include "ui/app/pages/support/support_page.h"
#include "ui/app/pages/tasks/tasks_page.h"
#include "ui/app/pages/tools/tools_page.h"
#include "ui/app/pages/viewer/viewer_page.h"
#include "ui/app/shared/page_host.h"
#include "ui/app/shared/page_view.h"
#include "ui/app/shared/window_state.h"

namespace tolzeb::ui {

class WindowPages {
 public:
  explicit WindowPages(PageHost& host);
  WindowPages(const WindowPages&) = delete;
  WindowPages& operator=(const WindowPages&) = delete;

  // The page object of `page`; null for a number that names no page.
  PageView* find(Page page) { return size_t(page) < byPage_.size() ? byPage_[size_t(page)] : nullptr; }
  // The page whose modal overlay is open, shown or not; null when none is.
  PageView* withOverlay() {
    for (PageView* page : byPage_)
      if (page && page->overlayOpen()) return page;
    return nullptr;
  }
  // Every page object, for the events all of them hear.
  template <typename Action>
  void forEach(Action action) {
    for (PageView* page : byPage_)
      if (page) action(*page);
  }

  HomePage home;
  CompressPage compress;
  ExtractPage extract;
  HistoryPage history;
  SearchPage search;
  SettingsPage settings;
  SupportPage support;
  TasksPage tasks;
  ToolsPage tools;
  ViewerPage viewer;

 private:
  std::array<PageView*, kPageCount> byPage_{};
};

}  // namespace tolzeb::ui
