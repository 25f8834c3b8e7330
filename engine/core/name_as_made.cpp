/*
 * Drops trailing dots and spaces from a name or from a path's last component, as text alone,
 * leaving the rest of the path untouched.
 */
#include "engine/core/name_as_made.h"

#include "engine/core/fs.h"

namespace tolzeb {
namespace {

bool trimmedAtTheEnd(wchar_t unit) { return unit == L'.' || unit == L' '; }
bool separatesComponents(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

}  // namespace

std::wstring nameAsMade(std::wstring_view name) {
  size_t kept = name.size();
  while (kept > 0 && trimmedAtTheEnd(name[kept - 1])) --kept;
  return std::wstring(name.substr(0, kept));
}

std::wstring pathAsMade(const std::wstring& path) {
  // Backs up to just past the last '\' or '/': for "a/b. ." start is 2 and the last component is
  // "b. .".
  size_t start = path.size();
  while (start > 0 && !separatesComponents(path[start - 1])) --start;
  const std::wstring_view last = std::wstring_view(path).substr(start);
  if (last.empty() || last == L"." || last == L"..") return path;
  const std::wstring resolved = nameAsMade(last);
  // A component of only dots and spaces, such as "...", trims to nothing, so the path is returned
  // as it was.
  if (resolved.empty()) return path;
  return path.substr(0, start) + resolved;
}

std::wstring pathAsMadeHere(const std::wstring& path) {
  return kNamesLoseTrailingDotsAndSpaces ? pathAsMade(path) : path;
}

}  // namespace tolzeb
