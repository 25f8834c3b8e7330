/*
 * Converts UTF-16 text to UTF-8 bytes for display, and can turn newlines into CR LF. Runs of ASCII
 * are copied unit by unit. Every other unit, or valid surrogate pair, is encoded by
 * appendCodePoint. An unpaired surrogate becomes U+FFFD, so the conversion cannot fail.
 */
#include "cli/display_text.h"

#include <cstdint>

namespace tolzeb::cli {
namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks 1 to 4 bytes by range. For example, U+00E9 gives 0xC3 0xA9: the top bits 3 go after the
// 0xC0 prefix, and the low six bits 0x29 go after 0x80.
void appendCodePoint(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(char(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(char(0xC0 | (codePoint >> 6)));
    out.push_back(char(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(char(0xE0 | (codePoint >> 12)));
    out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(char(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (codePoint >> 18)));
    out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(char(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

std::string displayUtf8(std::wstring_view text) {
  std::string out;
  appendDisplayUtf8(out, text);
  return out;
}

void appendDisplayUtf8(std::string& out, std::wstring_view text) {
  // Reserves half again the unit count as a guess. Text that needs more bytes just grows the
  // string.
  out.reserve(out.size() + text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // A run of ASCII, most of most paths, is narrowed in one loop the compiler vectorises: a
    // listing of a million entries comes through here.
    size_t run = i;
    while (run < text.size() && uint32_t(text[run]) < 0x80) ++run;
    if (run > i) {
      const size_t at = out.size();
      out.resize(at + (run - i));
      for (size_t k = i; k < run; ++k) out[at + (k - i)] = char(text[k]);
      i = run;
      // At the end of the text, stop. Otherwise i now points at a unit of 0x80 or above, which the
      // code below handles before the loop's ++i moves past it.
      if (i == text.size()) break;
    }
    // Each wchar_t holds one UTF-16 unit on every platform.
    const uint32_t unit = uint32_t(text[i]) & 0xFFFF;
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(uint32_t(text[i + 1]) & 0xFFFF)) {
      const uint32_t low = uint32_t(text[++i]) & 0xFFFF;
      // A high unit followed by a low unit forms one code point. For example, D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, a 4-byte sequence.
      appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      appendCodePoint(out, kReplacementCharacter);
    } else {
      appendCodePoint(out, unit);
    }
  }
}

std::wstring withCrLf(std::wstring_view text) {
  std::wstring out;
  // The extra 16 units are a guess for a few newlines; the string grows past it if needed.
  out.reserve(text.size() + 16);
  for (wchar_t c : text) {
    if (c == L'\n') out.push_back(L'\r');
    out.push_back(c);
  }
  return out;
}

}  // namespace tolzeb::cli
