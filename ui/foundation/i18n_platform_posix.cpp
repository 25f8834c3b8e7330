// The POSIX stand-in: enough of the Windows behaviour for the native tests. Catalogues come from
// the table compiled into the program, languages from the environment, number layouts from a
// small table, and times of day and dates are left to the callers' own fallbacks.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/text.h"
#include "ui/foundation/civil_time.h"
#include "ui/foundation/embedded_catalogues.h"
#include "ui/foundation/i18n_platform.h"

namespace tolzeb::ui::i18n::platform {
namespace {

// Folds only A to Z; every other character passes through unchanged, so no non-ASCII character can
// ever compare equal to an ASCII letter.
wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c + (L'a' - L'A')) : c; }

bool equalsIgnoringCase(const std::wstring& wide, const char* narrow) {
  // Lengths must agree exactly, so "de-de" equals "de-DE" but "de" does not.
  size_t length = std::strlen(narrow);
  if (wide.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    // Each narrow byte is widened through uint8_t, so a byte above 127 becomes 128 to 255 rather
    // than a negative value from a signed char.
    if (asciiLower(wide[i]) != asciiLower(wchar_t(uint8_t(narrow[i])))) return false;
  }
  return true;
}

// Linear search of the compiled-in table, compared ignoring ASCII case; the first matching entry
// wins.
const EmbeddedCatalogue* findEmbedded(const std::wstring& name) {
  for (size_t i = 0; i < kEmbeddedCatalogueCount; ++i) {
    if (equalsIgnoringCase(name, kEmbeddedCatalogues[i].name)) return &kEmbeddedCatalogues[i];
  }
  return nullptr;
}

// "de_DE.UTF-8@euro" -> "de-DE"; "C" and "POSIX" name no language.
std::wstring languageTagFromLocale(const char* value) {
  std::wstring tag;
  // Copies up to the first '.', '@' or the end, turning '_' into '-'; an empty value gives an
  // empty tag, which callers skip.
  for (const char* p = value; *p && *p != '.' && *p != '@'; ++p) tag.push_back(*p == '_' ? L'-' : wchar_t(uint8_t(*p)));
  if (tag == L"C" || tag == L"POSIX") return {};
  return tag;
}

// A variable that is set but empty counts as unset, so LC_ALL="" falls through to the next name.
const char* firstSetVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

struct KnownLayout {
  const char* locale;
  const wchar_t* thousandSeparator;
  const wchar_t* decimalSeparator;
  const wchar_t* grouping;
};
// Only these two locales have a layout; localeText gives nullopt for every other locale.
constexpr KnownLayout kKnownLayouts[] = {
    {"en-US", L",", L".", L"3;0"},
    {"de-DE", L".", L",", L"3;0"},
};

// Seconds since 1970 of a UTC calendar time, without the C library's own range limits.
std::optional<time_t> unixSeconds(const CivilTime& utc) {
  std::optional<uint64_t> fileTime = fileTimeFromCivil(utc);
  if (!fileTime) return std::nullopt;
  // The difference of the two tick counts, divided by ticks per second; integer division truncates
  // toward zero, so for a time before 1970 a part second rounds toward the epoch.
  return time_t((int64_t(*fileTime) - int64_t(kUnixEpochTicks)) / int64_t(kTicksPerSecond));
}

}  // namespace

std::optional<std::vector<uint8_t>> programResource(const std::wstring& name) {
  const EmbeddedCatalogue* found = findEmbedded(name);
  // An entry of size zero is found but gives nullopt here, whereas hasProgramResource still
  // reports it as present.
  if (!found || found->size == 0) return std::nullopt;
  return std::vector<uint8_t>(found->bytes, found->bytes + found->size);
}

bool hasProgramResource(const std::wstring& name) { return findEmbedded(name) != nullptr; }

// Tags from LANGUAGE come first in their listed order, then one tag from LC_ALL, LC_MESSAGES or
// LANG; a tag that appears twice is kept twice.
std::vector<std::wstring> preferredUiLanguages() {
  std::vector<std::wstring> languages;
  // LANGUAGE is an ordered, colon-separated list, as the user's preferred UI languages are.
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string names(list);
    size_t start = 0;
    // The `<=` lets the piece after the last colon be read: "de:fr" gives "de" (0 to 2), then "fr"
    // (3 to 5); start then becomes 6 and the loop ends. Empty pieces, such as those from "::" or
    // an empty LANGUAGE, give empty tags that are skipped.
    while (start <= names.size()) {
      size_t end = names.find(':', start);
      if (end == std::string::npos) end = names.size();
      std::wstring tag = languageTagFromLocale(names.substr(start, end - start).c_str());
      if (!tag.empty()) languages.push_back(tag);
      start = end + 1;
    }
  }
  if (const char* locale = firstSetVariable({"LC_ALL", "LC_MESSAGES", "LANG"})) {
    std::wstring tag = languageTagFromLocale(locale);
    if (!tag.empty()) languages.push_back(tag);
  }
  return languages;
}

std::wstring userDefaultLocaleName() {
  // Number layouts read LC_NUMERIC where the UI languages read LC_MESSAGES.
  const char* locale = firstSetVariable({"LC_ALL", "LC_NUMERIC", "LANG"});
  return locale ? languageTagFromLocale(locale) : std::wstring();
}

std::optional<std::wstring> localeText(const std::wstring& locale, LocaleText which) {
  for (const KnownLayout& known : kKnownLayouts) {
    if (!equalsIgnoringCase(locale, known.locale)) continue;
    switch (which) {
      case LocaleText::ThousandSeparator: return std::wstring(known.thousandSeparator);
      case LocaleText::DecimalSeparator: return std::wstring(known.decimalSeparator);
      case LocaleText::Grouping: return std::wstring(known.grouping);
    }
  }
  return std::nullopt;
}

// The locale is ignored. Example: "-1234567.5" with grouping 3, 2 decimals and separators "," and
// "." gives "-1,234,567.50".
std::optional<std::wstring> formatNumber(const std::wstring&, const std::wstring& plain,
                                         const NumberLayout& layout) {
  size_t pos = 0;
  bool negative = !plain.empty() && plain[0] == L'-';
  if (negative) ++pos;
  size_t integerStart = pos;
  while (pos < plain.size() && plain[pos] >= L'0' && plain[pos] <= L'9') ++pos;
  std::wstring integerDigits = plain.substr(integerStart, pos - integerStart);
  std::wstring fraction;
  if (pos < plain.size() && plain[pos] == L'.') {
    fraction = plain.substr(pos + 1);
    pos = plain.size();
  }
  // Rejects an empty integer part, as in ".5" or "-", and anything left over, as in "12a" or
  // "1e5".
  if (integerDigits.empty() || pos != plain.size()) return std::nullopt;
  for (wchar_t c : fraction) {
    if (c < L'0' || c > L'9') return std::nullopt;
  }
  // The callers print exactly the decimals they ask for; pad or cut anything else.
  fraction.resize(layout.decimals, L'0');

  std::wstring out = negative ? L"-" : L"";
  for (size_t i = 0; i < integerDigits.size(); ++i) {
    size_t left = integerDigits.size() - i;
    // A separator goes before a digit when the digits left, counting this one, are a multiple of
    // the group size: for "1234567" that happens at i=1 (left 6) and i=4 (left 3). Grouping 0
    // gives no separators.
    if (i > 0 && layout.grouping > 0 && left % layout.grouping == 0) out += layout.thousandSeparator;
    out.push_back(integerDigits[i]);
  }
  // With no decimals there is no separator, and the fraction has already been cut to nothing.
  if (layout.decimals > 0) out += layout.decimalSeparator + fraction;
  return out;
}

uint64_t currentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // tv_nsec / 100 turns nanoseconds into 100 ns ticks, and adding the epoch offset puts the count
  // on the same scale that fileTimeFromCivil uses.
  return kUnixEpochTicks + uint64_t(now.tv_sec) * kTicksPerSecond + uint64_t(now.tv_nsec) / 100;
}

// Goes through Unix seconds so that localtime_r applies the process's time zone; the milliseconds
// are copied from the input, because time_t holds whole seconds.
std::optional<CivilTime> utcToLocal(const CivilTime& utc) {
  std::optional<time_t> seconds = unixSeconds(utc);
  if (!seconds) return std::nullopt;
  tm local{};
  if (!localtime_r(&*seconds, &local)) return std::nullopt;
  CivilTime out;
  // tm_year counts from 1900 and tm_mon from 0; tm_wday counts Sunday as 0, as SYSTEMTIME does in
  // the Windows build.
  out.year = uint16_t(local.tm_year + 1900);
  out.month = uint16_t(local.tm_mon + 1);
  out.dayOfWeek = uint16_t(local.tm_wday);
  out.day = uint16_t(local.tm_mday);
  out.hour = uint16_t(local.tm_hour);
  out.minute = uint16_t(local.tm_min);
  out.second = uint16_t(local.tm_sec);
  out.milliseconds = utc.milliseconds;
  return out;
}

// Always nullopt, so callers fall back to their own formatting for times and dates.
std::optional<std::wstring> formatTimeOfDay(const std::wstring&, const CivilTime&) { return std::nullopt; }

std::optional<std::wstring> formatShortDate(const std::wstring&, const CivilTime&) { return std::nullopt; }

}  // namespace tolzeb::ui::i18n::platform
