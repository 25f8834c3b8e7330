// Turning UTF-16 text into the bytes a stream shows.
#pragma once

#include <string>
#include <string_view>

namespace tolzeb::cli {

// UTF-8 for display: an unpaired surrogate (a damaged file name, say) becomes U+FFFD instead of
// failing, since the text is only shown, never stored.
std::string displayUtf8(std::wstring_view text);

// Text from outside (a stored name, a file's name, a message that quotes one) as a line shows
// it: each control character, NUL to U+001F and DEL, becomes its picture (U+2400 to U+241F,
// U+2421), so that no name ends a line early, hides part of itself or sends a terminal commands.
std::wstring shownText(std::wstring_view text);

// Every "\n" becomes "\r\n", as a Windows text-mode stream writes it.
std::wstring withCrLf(std::wstring_view text);

}  // namespace tolzeb::cli
