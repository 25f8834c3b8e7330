// Text from outside (a stored name, a file's name, a message that quotes one) as a line shows it.
#pragma once

#include <string>
#include <string_view>

namespace tolzeb {

// Each control character, NUL to U+001F and DEL, becomes its picture (U+2400 to U+241F, U+2421),
// so that no name ends a line early, hides part of itself or sends a terminal commands.
std::wstring shownText(std::wstring_view text);

// The same, added to the end of `out`, for a line put together piece by piece.
void appendShownText(std::wstring& out, std::wstring_view text);

}  // namespace tolzeb
