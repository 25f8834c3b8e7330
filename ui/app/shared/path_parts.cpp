#include "ui/app/shared/path_parts.h"

#include <string_view>

#include "engine/core/shown_text.h"

namespace tolzeb::ui {

namespace {

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

bool isDriveName(const std::wstring& text) { return text.size() == 2 && text[1] == L':'; }

// Trailing separators removed, unless nothing would remain.
std::wstring withoutEndSeparators(const std::wstring& path) {
  size_t end = path.size();
  while (end > 0 && isEitherSeparator(path[end - 1])) --end;
  return end == 0 ? path : path.substr(0, end);
}

size_t lastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::wstring quotedItem(const std::wstring& item) {
  // A control character would break the box's lines or hide part of the item: it shows its picture.
  if (item.size() <= kMaxQuotedItemUnits) return shownText(item);
  // The end is the more telling part (the name itself): it gets the odd unit.
  size_t headUnits = (kMaxQuotedItemUnits - 1) / 2;
  size_t tailStart = item.size() - (kMaxQuotedItemUnits - 1 - headUnits);
  if (isLowSurrogate(item[headUnits])) --headUnits;  // the pair goes whole
  if (isLowSurrogate(item[tailStart])) ++tailStart;
  return shownText(item.substr(0, headUnits)) + L"\u2026" + shownText(item.substr(tailStart));
}

bool isRootPath(const std::wstring& path) {
  std::wstring rest = withoutEndSeparators(path);
  if (rest.starts_with(kLongUncPrefix)) {
    // "\\?\UNC\server\share" is the share root "\\server\share" in long-path form.
    rest = L"\\\\" + rest.substr(kLongUncPrefix.size());
  } else if (rest.starts_with(kLongPathPrefix)) {
    rest = rest.substr(kLongPathPrefix.size());
  }
  if (rest.empty() || isDriveName(rest)) return true;
  if (rest.size() < 3 || !isEitherSeparator(rest[0]) || !isEitherSeparator(rest[1])) return false;
  int components = 0;
  for (size_t i = 2; i < rest.size(); ++i) {
    if (!isEitherSeparator(rest[i]) && isEitherSeparator(rest[i - 1])) ++components;
  }
  return components <= 2;
}

std::wstring parentFolder(const std::wstring& path) {
  if (isRootPath(path)) return {};
  const std::wstring trimmed = withoutEndSeparators(path);
  const size_t separator = lastSeparator(trimmed);
  if (separator == std::wstring::npos) return {};
  const std::wstring head = trimmed.substr(0, separator);
  if (isDriveName(head)) return head + L'\\';
  if (!head.empty()) return head;
  return std::wstring(1, trimmed[separator]);
}

std::wstring pathLeaf(const std::wstring& path) {
  const std::wstring trimmed = withoutEndSeparators(path);
  const size_t separator = lastSeparator(trimmed);
  return separator == std::wstring::npos ? trimmed : trimmed.substr(separator + 1);
}

std::wstring pathInFolder(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (isEitherSeparator(folder.back())) return folder + name;
  return folder + L'\\' + name;
}

}  // namespace tolzeb::ui
