// A path as it is typed into a shell's command line, for the commands the programs show a user to
// paste: quoted so that the shell hands it to the program as it stands, one argument, and runs
// nothing of it. Windows' command prompt and a POSIX shell read a line by different rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolzeb {

enum class Shell : uint8_t {
  commandPrompt,  // cmd.exe, with the C runtime's reading of the arguments behind it
  posix,          // sh, bash and their kin
};

// The shell a user of this build types commands into: the command prompt on Windows.
Shell platformShell();

// `path` as one argument for `shell`. The command prompt: in double quotes when it is empty or
// holds a character that separates arguments or means something to the prompt ('&', '|', '(',
// '^', ...); a double quote inside (Windows allows none in a name) is doubled. A POSIX shell: as
// it stands when every character is a plain one (letters, digits, "._-/+,:@=%"), else in single
// quotes, a single quote inside written '\''.
std::wstring shellArgument(std::wstring_view path, Shell shell);

}  // namespace tolzeb
