// Which items a shell job may name. Explorer hands over full paths of files and folders; anything
// else in a job (a device, a path relative to wherever this program happens to run, a "..") was
// not made by a click, and touching it could block the window or act on the wrong files.
#pragma once

#include <cstdint>
#include <string>

namespace tolzeb::ui {

enum class PathForm : uint8_t {
  Windows,  // "C:\dir\item", "\\server\share\item", and the same behind "\\?\" or "\\?\UNC\"
  Posix,    // "/dir/item"; a "\\" is taken for a separator here too, so a "..\\" is never let through
};

// The form of the paths of the system this build runs on.
PathForm nativePathForm();

// Whether `path` is a full path in `form` that can only name a file or a folder: for Windows a
// drive letter with its root, or a server and a share; no "." or ".." component, no stream
// (":" past the drive), and no component that the system takes for a device (CON, PRN, AUX, NUL,
// COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$, with any extension). "\\.\" paths name devices and
// are refused, as are drive-relative ("C:x") and root-relative ("\x") forms.
bool isFullItemPath(const std::wstring& path, PathForm form);

// Why a path is no such item, for the message that refuses it: a name the system takes for a
// device is told apart from a path that is not full.
enum class ItemPathFault : uint8_t { None, NotFull, Device };
ItemPathFault itemPathFault(const std::wstring& path, PathForm form);

}  // namespace tolzeb::ui
