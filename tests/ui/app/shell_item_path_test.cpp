// Which items of a shell job may be touched at all.
#include "ui/app/shell_item_path.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace tolzeb::ui {
namespace {

TEST(ShellItemPath, OnlyFullPathsOfFilesAndFoldersPass) {
  struct Case {
    const wchar_t* path;
    bool windows;
    bool posix;
  };
  const Case cases[] = {
      // Full paths as Explorer gives them.
      {L"C:\\In\\a.zip", true, false},
      {L"c:/In/a.zip", true, false},
      {L"C:\\", true, false},
      {L"\\\\server\\share\\a.zip", true, false},
      {L"\\\\server\\share", true, false},
      {L"\\\\?\\C:\\In\\a.zip", true, false},
      {L"\\\\?\\UNC\\server\\share\\a.zip", true, false},
      {L"C:\\In\\con-notes.txt", true, false},
      {L"C:\\In\\COM10.zip", true, false},
      {L"/home/user/a.zip", false, true},
      // Relative, drive-relative and root-relative forms.
      {L"rel\\docs.zip", false, false},
      {L"docs.zip", false, false},
      {L"C:docs.zip", false, false},
      {L"\\In\\a.zip", false, false},
      {L"", false, false},
      // Devices, by name or by the device namespace.
      {L"COM1", false, false},
      {L"NUL", false, false},
      {L"CON", false, false},
      {L"C:\\In\\nul.txt", false, false},
      {L"C:\\In\\LPT1 .zip", false, false},
      {L"C:\\In\\aux\\a.zip", false, false},
      {L"C:\\In\\CONOUT$", false, false},
      {L"\\\\.\\COM1", false, false},
      {L"\\\\.\\PhysicalDrive0", false, false},
      {L"//./pipe/x", false, false},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", false, false},
      {L"\\\\?\\UNC\\.\\share", false, false},
      {L"\\??\\C:\\a.zip", false, false},
      // "." and ".." leave the folder the item seems to be in; a stream is not the file.
      {L"C:\\In\\..\\Windows\\a.zip", false, false},
      {L"C:\\In\\.\\a.zip", false, false},
      {L"\\\\server\\share\\..\\other\\a.zip", false, false},
      {L"\\\\?\\C:\\In\\..\\a.zip", false, false},
      {L"C:\\In\\a.zip:hidden", false, false},
      {L"/home/../etc/passwd", false, false},
      {L"/home/./a.zip", false, false},
      {L"\\\\server", false, false},
      {L"\\\\", false, false},
  };
  for (const Case& c : cases) {
    const std::string shown(c.path, c.path + std::wcslen(c.path));
    EXPECT_EQ(isFullItemPath(c.path, PathForm::Windows), c.windows) << shown;
    EXPECT_EQ(isFullItemPath(c.path, PathForm::Posix), c.posix) << shown;
  }
  EXPECT_FALSE(isFullItemPath(std::wstring(L"C:\\a\0b", 6), PathForm::Windows));
}

}  // namespace
}  // namespace tolzeb::ui
