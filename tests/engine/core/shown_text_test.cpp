#include "engine/core/shown_text.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace tolzeb {
namespace {

std::wstring unitsOfShownText(std::initializer_list<unsigned> values) {
  std::wstring text;
  for (unsigned v : values) text.push_back(wchar_t(v));
  return text;
}

TEST(ShownText, ControlCharactersBecomeTheirPictures) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"plain name.txt", L"plain name.txt"},
      {unitsOfShownText({'a', 0, 'b'}), unitsOfShownText({'a', 0x2400, 'b'})},
      {L"one\nline\rreturn\ttab", L"one\x240Aline\x240Dreturn\x2409tab"},
      {L"\x1b[2J\x1f", unitsOfShownText({0x241B, '[', '2', 'J', 0x241F})},
      {L"del\x7f", unitsOfShownText({'d', 'e', 'l', 0x2421})},
      {L"\x80\u00e9 ", L"\x80\u00e9 "},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(shownText(text), shown);
}

}  // namespace
}  // namespace tolzeb
