// Names as Windows compares them: without regard to case, one UTF-16 unit at a time through the
// simple uppercase mapping of the Basic Multilingual Plane, as NTFS and CompareStringOrdinal(…,
// TRUE) do. The table is compiled into every build, so that a decision about names made on Linux is
// the one Windows makes.
#pragma once

#include <string>
#include <string_view>

namespace tolzeb {

// The unit's capital when Windows folds it to one ('a' to 'A', U+00E9 to U+00C9); otherwise the
// unit itself (digits, surrogates, the dotless i, the final sigma).
wchar_t foldedNameUnit(wchar_t unit);

// Whether Windows takes the two names for the same one.
bool sameFoldedName(std::wstring_view a, std::wstring_view b);

}  // namespace tolzeb
