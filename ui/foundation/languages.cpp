/*
 * Holds the table of interface languages, matches system language tags to its rows, and maps
 * counts to plural categories. Every tag comparison ignores ASCII case only. A row's last field is
 * the rule number on which pluralCategory switches.
 */
#include "ui/foundation/languages.h"

namespace tolzeb::ui::i18n {
namespace {

// Every native name lies in the Basic Multilingual Plane, so these literals hold the same UTF-16
// units in both builds.
constexpr LanguageInfo kLanguages[] = {
    {L"en-US", L"English (United States)", L"English (United States)", 1},
    {L"zh-CN", L"简体中文", L"Chinese (Simplified)", 0},
    {L"zh-TW", L"繁體中文", L"Chinese (Traditional)", 0},
    {L"cs-CZ", L"Čeština", L"Czech", 5},
    {L"da-DK", L"Dansk", L"Danish", 1},
    {L"nl-NL", L"Nederlands", L"Dutch", 1},
    {L"fi-FI", L"Suomi", L"Finnish", 1},
    {L"fr-FR", L"Français", L"French", 2},
    {L"de-DE", L"Deutsch", L"German", 1},
    {L"el-GR", L"Ελληνικά", L"Greek", 1},
    {L"hi-IN", L"हिन्दी", L"Hindi", 2},
    {L"hu-HU", L"Magyar", L"Hungarian", 1},
    {L"id-ID", L"Bahasa Indonesia", L"Indonesian", 0},
    {L"it-IT", L"Italiano", L"Italian", 1},
    {L"ja-JP", L"日本語", L"Japanese", 0},
    {L"ko-KR", L"한국어", L"Korean", 0},
    {L"ms-MY", L"Bahasa Melayu", L"Malay", 0},
    {L"pl-PL", L"Polski", L"Polish", 4},
    {L"pt-BR", L"Português (Brasil)", L"Portuguese (Brazil)", 2},
    {L"pt-PT", L"Português (Portugal)", L"Portuguese (Portugal)", 1},
    {L"ro-RO", L"Română", L"Romanian", 6},
    {L"ru-RU", L"Русский", L"Russian", 3},
    {L"es-ES", L"Español", L"Spanish", 1},
    {L"sv-SE", L"Svenska", L"Swedish", 1},
    {L"th-TH", L"ไทย", L"Thai", 0},
    {L"tr-TR", L"Türkçe", L"Turkish", 1},
    {L"uk-UA", L"Українська", L"Ukrainian", 3},
    {L"vi-VN", L"Tiếng Việt", L"Vietnamese", 0},
};

// Tags are ASCII; lowering only A-Z keeps other characters from folding onto a tag's letters.
wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + (L'a' - L'A')) : c; }

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// Tries each start position: "zh-Hant-TW" contains "Hant" at 3.
bool containsIgnoringCase(std::wstring_view text, std::wstring_view part) {
  if (part.size() > text.size()) return false;
  for (size_t start = 0; start + part.size() <= text.size(); ++start) {
    if (equalsIgnoringCase(text.substr(start, part.size()), part)) return true;
  }
  return false;
}

// Everything before the first '-', or the whole tag when there is none: "pt-BR" gives "pt", and
// "fr" gives "fr".
std::wstring_view primarySubtag(std::wstring_view tag) { return tag.substr(0, tag.find(L'-')); }

// "three to four" style checks on the last digit and the last two digits.
bool isFew34(uint64_t n) {
  // Last digit 2 to 4, but not 12 to 14: 22 and 104 are few, 12 and 113 are not.
  const uint64_t lastDigit = n % 10, lastTwo = n % 100;
  return lastDigit >= 2 && lastDigit <= 4 && !(lastTwo >= 12 && lastTwo <= 14);
}

}  // namespace

std::span<const LanguageInfo> languageTable() { return kLanguages; }

const LanguageInfo& englishLanguage() { return kLanguages[0]; }

const LanguageInfo* findLanguage(const std::wstring& tag) {
  for (const LanguageInfo& row : kLanguages) {
    if (equalsIgnoringCase(tag, row.tag)) return &row;
  }
  return nullptr;
}

// Tries the exact tag first, then the special cases for Chinese and Portuguese, then the primary
// subtag alone.
const LanguageInfo* matchLanguage(const std::wstring& systemTag) {
  if (systemTag.empty()) return nullptr;
  if (const LanguageInfo* exact = findLanguage(systemTag)) return exact;
  const std::wstring_view primary = primarySubtag(systemTag);
  if (equalsIgnoringCase(primary, L"zh")) {
    bool traditional;
    // The script is checked before the region, so "zh-Hans-HK" is simplified and "zh-Hant"
    // traditional; "zh-HK" is traditional by region, and bare "zh" is simplified.
    if (systemTag.size() > 3 && containsIgnoringCase(systemTag, L"Hans")) {
      traditional = false;
    } else if (containsIgnoringCase(systemTag, L"Hant")) {
      traditional = true;
    } else {
      traditional = containsIgnoringCase(systemTag, L"TW") || containsIgnoringCase(systemTag, L"HK") ||
                    containsIgnoringCase(systemTag, L"MO");
    }
    return findLanguage(traditional ? L"zh-TW" : L"zh-CN");
  }
  if (equalsIgnoringCase(primary, L"pt")) {
    // "BR" anywhere in the tag gives Brazilian; "pt", "pt-PT" and "pt-AO" give European.
    return findLanguage(containsIgnoringCase(systemTag, L"BR") ? L"pt-BR" : L"pt-PT");
  }
  // The first row with the same primary subtag: "en-GB" gives en-US, and "es-MX" gives es-ES.
  for (const LanguageInfo& row : kLanguages) {
    if (equalsIgnoringCase(primary, primarySubtag(row.tag))) return &row;
  }
  return nullptr;
}

PluralCategory pluralCategory(uint8_t rule, int64_t count) {
  // The magnitude as unsigned, so that the most negative count has one too.
  const uint64_t n = count < 0 ? 0 - uint64_t(count) : uint64_t(count);
  const uint64_t lastDigit = n % 10, lastTwo = n % 100;
  using C = PluralCategory;
  switch (rule) {
    case 0: return C::Other;
    case 1: return n == 1 ? C::One : C::Other;
    case 2: return n <= 1 ? C::One : C::Other;
    case 3:
      // For example 21 is one, 11 is many, 23 is few and 25 is many.
      if (lastDigit == 1) return lastTwo == 11 ? C::Many : C::One;
      return isFew34(n) ? C::Few : C::Many;
    case 4:
      if (n == 1) return C::One;
      return isFew34(n) ? C::Few : C::Many;
    case 5:
      if (n == 1) return C::One;
      return n >= 2 && n <= 4 ? C::Few : C::Other;
    case 6:
      if (n == 1) return C::One;
      // Few covers 0 and any number ending in 01 to 19: 101 and 119 are few, 20 is other.
      return n == 0 || (lastTwo >= 1 && lastTwo <= 19) ? C::Few : C::Other;
    case 7:
      // 103 is few, 111 is many, and 100 or 102 are other.
      if (n <= 2) return n == 0 ? C::Zero : n == 1 ? C::One : C::Two;
      if (lastTwo >= 3 && lastTwo <= 10) return C::Few;
      return lastTwo >= 11 ? C::Many : C::Other;
    case 8:
      if (n == 1) return C::One;
      if (n == 2) return C::Two;
      // Nonzero multiples of ten are many (10, 20); 0 and 15 are other.
      return n != 0 && lastDigit == 0 ? C::Many : C::Other;
    default: return C::Other;
  }
}

const char* pluralCategoryName(PluralCategory category) {
  switch (category) {
    case PluralCategory::Zero: return "zero";
    case PluralCategory::One: return "one";
    case PluralCategory::Two: return "two";
    case PluralCategory::Few: return "few";
    case PluralCategory::Many: return "many";
    case PluralCategory::Other: return "other";
  }
  // None of the six enumerators reaches this; only a value outside them does.
  return "other";
}

}  // namespace tolzeb::ui::i18n
