// Names as Windows compares them. The win64 build checks every unit against the system itself.
#include "engine/core/name_folding.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/fs.h"
#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using testing::wideOf;

TEST(NameFoldingTest, LettersFoldToTheirCapitalsWhereTheCapitalMapsBack) {
  struct Case {
    const char* a;  // UTF-8
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Readme.TXT", "README.txt", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},                // é, É
      {"\xC3\xBF", "\xC5\xB8", true},                                  // ÿ, Ÿ
      {"\xCF\x83\xCE\xBF\xCF\x86", "\xCE\xA3\xCE\x9F\xCE\xA6", true},  // σοφ, ΣΟΦ
      {"\xD0\xB4\xD0\xB0", "\xD0\x94\xD0\x90", true},                  // да, ДА
      {"\xE1\xBE\x80", "\xE1\xBE\x88", true},                          // ᾀ, ᾈ: the simple mapping
      {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                          // fullwidth a, A
      // The capital belongs to another letter: the final sigma, the dotless i, the long s, the
      // micro sign and the sharp s keep names of their own.
      {"\xCF\x82", "\xCF\x83", false},
      {"\xC4\xB1", "i", false},
      {"\xC4\xB1", "I", false},
      {"\xC5\xBF", "s", false},
      {"\xC2\xB5", "\xCE\xBC", false},
      {"\xC3\x9F", "\xE1\xBA\x9E", false},
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // beyond the BMP nothing folds
      {"a", "ab", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameFoldedName(wideOf(c.a), wideOf(c.b)), c.same) << c.a << " / " << c.b;
  }
}

// Where the file system ignores case, two paths name one item exactly when the table folds them
// together: the questions of which sources are one archive path, which tasks write one file and
// which files a comparison matches are answered as extraction places names. Elsewhere case counts.
TEST(NameFoldingTest, PathsAreComparedByTheTableWhereTheFileSystemIgnoresCase) {
  struct Case {
    const char* a;  // UTF-8
    const char* b;
    bool sameToWindows;
  };
  const Case cases[] = {
      {"C:\\Out\\Readme.TXT", "c:\\out\\README.txt", true},
      {"C:\\\xC3\xA9t\xC3\xA9", "C:\\\xC3\x89T\xC3\x89", true},  // été, ÉTÉ
      {"C:\\\xCF\x82.zeb", "C:\\\xCF\x83.zeb", false},           // final sigma, sigma
      {"C:\\\xC4\xB1.zeb", "C:\\I.zeb", false},                  // dotless i, I
      {"C:\\\xC5\xBF.zeb", "C:\\S.zeb", false},                  // long s, S
      {"C:\\\xC3\x9F.zeb", "C:\\\xE1\xBA\x9E.zeb", false},       // sharp s, capital sharp s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const std::wstring a = wideOf(c.a);
    const std::wstring b = wideOf(c.b);
    EXPECT_EQ(foldedName(a) == foldedName(b), c.sameToWindows);
    EXPECT_EQ(fileSystemNameKey(a) == fileSystemNameKey(b), kPathsIgnoreCase ? c.sameToWindows : a == b);
    EXPECT_EQ(sameFileSystemName(a, b), kPathsIgnoreCase ? c.sameToWindows : a == b);
  }
}

}  // namespace
}  // namespace tolzeb
