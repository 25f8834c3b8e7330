/*
 * Decides whether a path can only name a file or a folder, and if not, why. itemPathFault first
 * refuses empty text and embedded nulls. In Posix form it needs a leading '/'. In Windows form it
 * strips a "\\?\UNC\", "\\?\" or double-separator prefix, then requires a server and a share or a
 * drive root. It then hands the remaining components to componentsFault, which checks each in
 * turn. isFullItemPath is the same check reduced to "no fault".
 */
#include "ui/app/explorer/shell_item_path.h"

#include <array>
#include <string_view>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/name_folding.h"
#include "ui/app/shared/path_parts.h"

namespace tolzeb::ui {
namespace {

// In Windows form both '/' and '\' separate components; in Posix form only '/' does here.
bool isItemSeparator(wchar_t c, PathForm form) { return c == L'/' || (form == PathForm::Windows && c == L'\\'); }

// The system reads "nul.txt" and "COM1 " as the devices themselves.
bool isDeviceName(const std::wstring& component) {
  // The base is the text before the first dot, with trailing spaces cut: "com1 .log" gives "com1 "
  // and then "com1", so size 4, stem "com" and digit '1' make it a device. Without a dot, find
  // gives npos and the whole name is kept.
  std::wstring_view base(component);
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  static constexpr std::array<std::wstring_view, 6> kFixed = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (std::wstring_view name : kFixed)
    if (sameFoldedName(base, name)) return true;
  if (base.size() != 4) return false;
  const std::wstring_view stem = base.substr(0, 3);
  const wchar_t digit = base[3];
  // The superscript digits one to three count as well as '1' to '9'.
  const bool numbered = (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' || digit == L'\u00b3';
  return numbered && (sameFoldedName(stem, L"COM") || sameFoldedName(stem, L"LPT"));
}

// Components are checked in order, and the first fault found is returned. "." and ".." are refused
// in both forms; a ':' (a stream) and device names only in Windows form.
ItemPathFault componentsFault(const std::vector<std::wstring>& parts, PathForm form) {
  for (const std::wstring& part : parts) {
    if (part == L"." || part == L"..") return ItemPathFault::NotFull;
    if (form != PathForm::Windows) continue;
    if (part.find(L':') != std::wstring::npos) return ItemPathFault::NotFull;
    if (isDeviceName(part)) return ItemPathFault::Device;
  }
  return ItemPathFault::None;
}

bool isDriveRoot(std::wstring_view path, PathForm form) {
  // The drive letter must be an ASCII letter, since iswalpha alone would also accept other
  // letters. Three characters are needed, so "C:" and "C:x" both fail.
  return path.size() >= 3 && std::iswalpha(path[0]) && path[0] < 0x80 && path[1] == L':' &&
         isItemSeparator(path[2], form);
}

}  // namespace

PathForm nativePathForm() { return kPathSeparator == L'\\' ? PathForm::Windows : PathForm::Posix; }

bool isFullItemPath(const std::wstring& path, PathForm form) {
  return itemPathFault(path, form) == ItemPathFault::None;
}

ItemPathFault itemPathFault(const std::wstring& path, PathForm form) {
  constexpr ItemPathFault kNotFull = ItemPathFault::NotFull;
  // This refusal comes before the form is looked at, so it holds for both forms.
  if (path.empty() || path.find(L'\0') != std::wstring::npos) return kNotFull;
  if (form == PathForm::Posix) {
    return path.front() == L'/' ? componentsFault(pathParts(path), form) : kNotFull;
  }

  std::wstring_view rest(path);
  bool unc = false;
  // "\\?\UNC\" is 8 characters and "\\?\" is 4; each is cut so that the rest begins at the server
  // or the drive.
  if (rest.starts_with(L"\\\\?\\UNC\\")) {
    rest.remove_prefix(8);
    unc = true;
  } else if (rest.starts_with(L"\\\\?\\")) {
    rest.remove_prefix(4);
    // After a plain "\\?\" only a drive root is taken; any other object name there is NotFull.
    if (!isDriveRoot(rest, form)) return kNotFull;
  } else if (rest.size() >= 2 && isItemSeparator(rest[0], form) && isItemSeparator(rest[1], form)) {
    rest.remove_prefix(2);
    unc = true;
  }

  if (unc) {
    // "\\.\" and "\\?\" name devices and the object space, not a server.
    const std::vector<std::wstring> parts = pathParts(std::wstring(rest));
    // A third leading separator, or a server without a share, leaves no server and share to name.
    if (rest.empty() || isItemSeparator(rest[0], form) || parts.size() < 2) return kNotFull;
    if (parts[0] == L"." || parts[0] == L"?") return ItemPathFault::Device;
    return componentsFault(parts, form);
  }
  if (!isDriveRoot(rest, form)) return kNotFull;
  // Cut "C:\" so that only the components below the root are checked.
  rest.remove_prefix(3);
  return componentsFault(pathParts(std::wstring(rest)), form);
}

}  // namespace tolzeb::ui
