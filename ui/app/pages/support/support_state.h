// What the support page keeps between paints: the line under its buttons after one was used.
#pragma once

#include <string>

namespace tolzeb::ui {

struct SupportState {
  std::wstring message;
  bool messageIsError = false;
};

}  // namespace tolzeb::ui
