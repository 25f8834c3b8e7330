// The command that adds a recovery record to an archive, as the user would type it in a command
// prompt: named in the texts of an archive that has none, so that it can be pasted as it stands.
#pragma once

#include <string>

namespace tolzeb::ui {

// `zeb protect` and the archive's path, the path in double quotes when the command prompt would
// otherwise split it or act on one of its characters (a space, '&', '(', ...).
std::wstring protectCommand(const std::wstring& archive);

}  // namespace tolzeb::ui
