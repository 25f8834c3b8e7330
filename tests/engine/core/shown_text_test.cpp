#include "engine/core/shown_text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using tolzeb::testing::codeUnits;

TEST(ShownText, ControlCharactersBecomeTheirPictures) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"plain name.txt", L"plain name.txt"},
      {codeUnits({'a', 0, 'b'}), codeUnits({'a', 0x2400, 'b'})},
      {L"one\nline\rreturn\ttab", L"one\x240Aline\x240Dreturn\x2409tab"},
      {L"\x1b[2J\x1f", codeUnits({0x241B, '[', '2', 'J', 0x241F})},
      {L"del\x7f", codeUnits({'d', 'e', 'l', 0x2421})},
      {L"\x80\u00e9 ", L"\x80\u00e9 "},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(shownText(text), shown);
    // A line put together piece by piece keeps what it holds and changes only what is added.
    std::wstring line = L"\tkept ";
    appendShownText(line, text);
    EXPECT_EQ(line, L"\tkept " + shown);
  }
}

}  // namespace
}  // namespace tolzeb
