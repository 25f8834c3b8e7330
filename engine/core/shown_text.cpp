/*
 * Replaces control characters with their visible Unicode pictures in text added to a line.
 */
#include "engine/core/shown_text.h"

#include <cstdint>

namespace tolzeb {

std::wstring shownText(std::wstring_view text) {
  std::wstring shown;
  appendShownText(shown, text);
  return shown;
}

void appendShownText(std::wstring& out, std::wstring_view text) {
  constexpr wchar_t kControlPictures = 0x2400;
  constexpr wchar_t kDeletePicture = 0x2421;
  // Only the newly appended part is scanned, so what out already held stays as it was; for
  // example, a tab (0x09) becomes U+2409.
  const size_t start = out.size();
  out += text;
  for (size_t i = start; i < out.size(); ++i) {
    const wchar_t c = out[i];
    if (uint32_t(c) < 0x20) {
      out[i] = wchar_t(kControlPictures + c);
    } else if (c == 0x7F) {
      out[i] = kDeletePicture;
    }
  }
}

}  // namespace tolzeb
