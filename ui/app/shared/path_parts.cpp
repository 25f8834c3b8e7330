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
bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Marks that are drawn on or beside the letter before them (accents, vowel signs, the joiners and
// variation selectors, skin tones), by the blocks they are gathered in: a cut before one would
// leave its letter without it.
bool isCombiningMark(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kMarks[] = {
      {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD}, {0x05BF, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F},
      {0x0670, 0x0670},   {0x06D6, 0x06ED},   {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x0900, 0x0903},
      {0x093A, 0x094F},   {0x0951, 0x0957},   {0x0962, 0x0963}, {0x0981, 0x0983}, {0x09BC, 0x09D7}, {0x0E31, 0x0E31},
      {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x1160, 0x11FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D},
      {0x20D0, 0x20FF},   {0x302A, 0x302F},   {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF},
      {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
  };
  for (const Range& range : kMarks)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

// Whether the unit at `at` belongs to the letter before it: the second half of a surrogate pair,
// or (the start of) a combining mark.
bool continuesLetter(const std::wstring& text, size_t at) {
  if (at == 0 || at >= text.size()) return false;
  if (isLowSurrogate(text[at])) return true;
  char32_t c = text[at];
  if (isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]))
    c = 0x10000 + ((char32_t(text[at]) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00);
  return isCombiningMark(c);
}

}  // namespace

std::wstring quotedItem(const std::wstring& item) {
  // A control character would break the box's lines or hide part of the item: it shows its picture.
  if (item.size() <= kMaxQuotedItemUnits) return shownText(item);
  // The end is the more telling part (the name itself): it gets the odd unit.
  size_t headUnits = (kMaxQuotedItemUnits - 1) / 2;
  size_t tailStart = item.size() - (kMaxQuotedItemUnits - 1 - headUnits);
  // Cut between whole letters: a letter with its marks (or a surrogate pair) goes whole, or not at all.
  while (continuesLetter(item, headUnits)) --headUnits;
  while (continuesLetter(item, tailStart)) ++tailStart;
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
