// Paths as Windows writes them, read the same way on every platform: the shell hands the window
// such paths, and entry names may carry either separator.
#pragma once

#include <string>
#include <vector>

namespace tolzeb::ui {

inline bool isEitherSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// What follows the last separator of either kind; the whole text when there is none.
inline std::wstring lastComponent(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// The non-empty parts of a path between separators of either kind; a leading drive ("C:") counts
// as a part.
inline std::vector<std::wstring> pathParts(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (wchar_t c : path) {
    if (isEitherSeparator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace tolzeb::ui
