#include "engine/core/shown_text.h"

#include <cstdint>

namespace tolzeb {

std::wstring shownText(std::wstring_view text) {
  constexpr wchar_t kControlPictures = 0x2400;
  constexpr wchar_t kDeletePicture = 0x2421;
  std::wstring shown(text);
  for (wchar_t& c : shown) {
    if (uint32_t(c) < 0x20) {
      c = wchar_t(kControlPictures + c);
    } else if (c == 0x7F) {
      c = kDeletePicture;
    }
  }
  return shown;
}

}  // namespace tolzeb
