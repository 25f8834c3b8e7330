#include "engine/core/name_as_made.h"

#include "engine/core/fs.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace tolzeb {
namespace {

// Windows drops the trailing dots and spaces of a path's last component when it resolves it; the
// other components and a name with nothing else in it are left as they are. The rule as text, for
// whoever plans names for Windows, whatever the separators.
TEST(NameAsMade, TheLastComponentLosesItsTrailingDotsAndSpaces) {
  struct Case {
    const wchar_t* path;
    const wchar_t* made;
  };
  const Case cases[] = {
      {L"C:\\In\\name", L"C:\\In\\name"},
      {L"C:\\In\\name ", L"C:\\In\\name"},
      {L"C:\\In\\name.", L"C:\\In\\name"},
      {L"C:\\In\\name. . ", L"C:\\In\\name"},
      {L"C:\\In\\v1.2", L"C:\\In\\v1.2"},
      {L"C:\\In. \\name", L"C:\\In. \\name"},
      {L"/home/u/out ", L"/home/u/out"},
      {L"name..", L"name"},
      {L"C:\\In\\name\\", L"C:\\In\\name\\"},
      {L"C:\\In\\..", L"C:\\In\\.."},
      {L"C:\\In\\.", L"C:\\In\\."},
      {L"C:\\In\\. .", L"C:\\In\\. ."},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathAsMade(c.path), c.made) << std::string(c.path, c.path + std::wcslen(c.path));
  }
  EXPECT_EQ(nameAsMade(L"name . "), L"name");
  EXPECT_EQ(nameAsMade(L" .."), L"");
}

// A path the user types is read as its own platform reads it: the rule holds where the file system
// keeps it, and "dotted." stays itself elsewhere.
TEST(NameAsMade, OnlyTheFileSystemThatDropsTheDotsAndSpacesHasThemDropped) {
  const std::wstring typed = kPathSeparator == L'/' ? L"/home/u/dotted. " : L"C:\\In\\dotted. ";
  EXPECT_EQ(pathAsMadeHere(typed), kNamesLoseTrailingDotsAndSpaces ? pathAsMade(typed) : typed);
  EXPECT_EQ(kNamesLoseTrailingDotsAndSpaces, kPathSeparator == L'\\');
}

}  // namespace
}  // namespace tolzeb
