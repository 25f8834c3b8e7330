// UTF-16 text as UTF-8 for assertion messages and comparisons against narrow literals.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/text.h"

namespace tolzeb::testing {

// Text that is not valid UTF-16 shows as a marker rather than failing the conversion silently.
inline std::string utf8Of(const std::wstring& text) {
  Result<std::vector<uint8_t>> bytes = utf16ToUtf8(text);
  return bytes.failed() ? "<not UTF-16>" : std::string(bytes->begin(), bytes->end());
}

// UTF-8 text (a literal, a name from a snapshot) as UTF-16; invalid input gives an empty string.
inline std::wstring wideOf(const std::string& text) {
  Result<std::wstring> wide = utf8ToUtf16(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return wide.failed() ? std::wstring() : std::move(wide).value();
}

// UTF-16 text from its code units: for the ones no literal states plainly (NUL, lone surrogates,
// control characters).
inline std::wstring codeUnits(std::initializer_list<unsigned> units) {
  std::wstring text;
  for (unsigned unit : units) text.push_back(wchar_t(unit));
  return text;
}

}  // namespace tolzeb::testing
