// Which page handles each command: the route table the dispatcher goes through. A command runs on
// the page whose behaviour it is, wherever its control is drawn: the rail's and the toolbar's
// buttons on the page they open, the home page's cards on the page they lead to. The window
// handles only its own buttons and the task panel's.
#pragma once

#include <optional>

#include "ui/app/shared/command_ids.h"
#include "ui/app/shared/window_state.h"

namespace tolzeb::ui {

// Commands `first` to `last` (by number, both included) run on `page`.
struct CommandRoute {
  Command first;
  Command last;
  Page page;
};

// The page that handles `command`; none for the window's own (the window buttons, the scroll
// bar) and for a number that names no command.
std::optional<Page> commandOwner(Command command);

}  // namespace tolzeb::ui
