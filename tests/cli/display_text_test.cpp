/*
 * Checks how wide text is turned into UTF-8 for display, and how line feeds become CR LF.
 * Surrogate pairs become four-byte sequences, each unpaired surrogate becomes one three-byte
 * replacement, and an embedded zero passes through.
 */
#include "cli/display_text.h"

#include <gtest/gtest.h>

#include "support/utf8_text.h"

namespace tolzeb::cli {
namespace {

using tolzeb::testing::codeUnits;

TEST(DisplayUtf8, EncodesAndReplacesUnpairedSurrogates) {
  struct Case {
    std::wstring text;
    std::string bytes;
  };
  const Case cases[] = {
      {L"", ""},
      {L"plain\n", "plain\n"},
      {L"\u00e9\u2026", "\xC3\xA9\xE2\x80\xA6"},
      {codeUnits({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {codeUnits({'a', 0xD800}), "a\xEF\xBF\xBD"},
      {codeUnits({0xDC00, 'b'}),
       "\xEF\xBF\xBD"
       "b"},
      {codeUnits({0xD800, 0xD800, 0xDC00}), "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {codeUnits({0xFFFF}), "\xEF\xBF\xBF"},
      {codeUnits({0}), std::string(1, '\0')},
      {L"name \u00e9t\u00e9.txt", "name \xC3\xA9t\xC3\xA9.txt"},
      {codeUnits({'a', 'b', 0xD83D, 0xDE00, 'c'}),
       "ab\xF0\x9F\x98\x80"
       "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(displayUtf8(c.text), c.bytes);
    // The buffer already holds a multi-byte character, which shows that appendDisplayUtf8 adds
    // after the earlier bytes and leaves them intact.
    std::string pending = "kept \xC3\xA9 ";
    appendDisplayUtf8(pending, c.text);
    EXPECT_EQ(pending, "kept \xC3\xA9 " + c.bytes);
  }
}

TEST(WithCrLf, EveryLineFeedGetsACarriageReturn) {
  EXPECT_EQ(withCrLf(L"a\nb\n"), L"a\r\nb\r\n");
  // A lone carriage return is left as it is; only line feeds gain one.
  EXPECT_EQ(withCrLf(L"\rEncoding  "), L"\rEncoding  ");
  EXPECT_EQ(withCrLf(L"\n\n"), L"\r\n\r\n");
  EXPECT_EQ(withCrLf(L""), L"");
}

}  // namespace
}  // namespace tolzeb::cli
