/*
 * Builds the pasteable protect command, quoting the archive path for the command prompt.
 */
#include "ui/app/tasks/protect_command.h"

#include "engine/core/shell_argument.h"

namespace tolzeb::ui {

std::wstring protectCommand(const std::wstring& archive) {
  return L"zeb protect " + shellArgument(archive, Shell::commandPrompt);
}

}  // namespace tolzeb::ui
