#include "ui/app/window/window_pages.h"

namespace tolzeb::ui {

WindowPages::WindowPages(PageHost& host) : support(host) { byPage_[size_t(Page::Support)] = &support; }

}  // namespace tolzeb::ui
