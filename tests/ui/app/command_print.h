// Commands show as their numbers in test failures and messages, not as raw bytes.
#pragma once

#include <ostream>

#include "ui/app/shared/command_ids.h"

namespace tolzeb::ui {

inline std::ostream& operator<<(std::ostream& out, Command command) {
  return out << "command " << commandNumber(command);
}

}  // namespace tolzeb::ui
