/*
 * Builds every page of the main window with the one shared host, then fills the table that find,
 * withOverlay and forEach read, one slot per Page value.
 */
#include "ui/app/window/window_pages.h"

namespace tolzeb::ui {

WindowPages::WindowPages(PageHost& host)
    : home(host),
      compress(host),
      extract(host),
      history(host),
      search(host),
      settings(host),
      support(host),
      tasks(host),
      tools(host),
      viewer(host) {
  // A Page value given no slot here stays null from the table's initialiser, so find returns null
  // for it and withOverlay and forEach skip it.
  byPage_[size_t(Page::Home)] = &home;
  byPage_[size_t(Page::Compress)] = &compress;
  byPage_[size_t(Page::Extract)] = &extract;
  byPage_[size_t(Page::History)] = &history;
  byPage_[size_t(Page::Search)] = &search;
  byPage_[size_t(Page::Settings)] = &settings;
  byPage_[size_t(Page::Support)] = &support;
  byPage_[size_t(Page::Tasks)] = &tasks;
  byPage_[size_t(Page::Tools)] = &tools;
  byPage_[size_t(Page::Viewer)] = &viewer;
}

}  // namespace tolzeb::ui
