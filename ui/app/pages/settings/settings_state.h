// What the settings page keeps between paints beyond the settings themselves: its language list,
// the file association, the packaged Explorer menu as last asked for and the menu switches as last
// read or written.
#pragma once

#include <cstdint>

#include "ui/app/explorer/explorer.h"

namespace tolzeb::ui {

struct LanguageListState {
  bool open = false;
  int32_t firstRow = 0;  // 0..17
  int32_t row = -1;      // -1: none highlighted
};

struct SettingsPageState {
  LanguageListState languageList;
  ExplorerIntegration integration;
};

}  // namespace tolzeb::ui
