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

// The empty path, "C:", "C:\", "\\server\share" and "\\?\C:\" are roots; "C:\x" and "\x" are not.
bool isRootPath(const std::wstring& path);
// The folder that holds `path`: "C:\" for "C:\file", "\" for "\file"; empty for a root or a
// path without a separator.
std::wstring parentFolder(const std::wstring& path);
// The last component, trailing separators ignored.
std::wstring pathLeaf(const std::wstring& path);
std::wstring pathInFolder(const std::wstring& folder, const std::wstring& name);

// Units of an item quoted in a box at most: a box can be as wide as its longest unbroken run of
// text, and this many of the widest characters of any language (about 16 pixels each) still fit a
// screen of 1,600 pixels with the box's margins and icon.
inline constexpr size_t kMaxQuotedItemUnits = 80;
// An item (a path, a name) as a box quotes it: whole when it has at most kMaxQuotedItemUnits units,
// else its start and its end around "…", at most that many units in all, cut between whole
// letters (neither a surrogate pair nor a letter and its combining marks split),
// so that both the folder it lies in and its own name still show; control characters show their
// pictures (shownText).
std::wstring quotedItem(const std::wstring& item);

}  // namespace tolzeb::ui
