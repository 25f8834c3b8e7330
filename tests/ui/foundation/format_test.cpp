/*
 * Checks the texts produced for integers, decimals, sizes, speeds, durations, status codes and
 * timestamps, traced to exact strings. The fixtures install the shipped English catalogue and
 * choose a language row, either en-US or de-DE, with formats set to follow that row, so only the
 * separators differ between them. Edge inputs such as negatives, NaN, infinities and the ends of
 * the 64-bit ranges each have a fixed expected text. Any change in rounding, unit choice or
 * clamping therefore shows up here.
 */
#include "ui/foundation/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "i18n_test_support.h"
#include "ui/foundation/catalogue_source.h"
#include "ui/foundation/civil_time.h"

namespace tolzeb::ui {
namespace {

using i18n::findLanguage;
using i18n::testing::StateGuard;

// The shipped English texts, with numbers written the English way or the German way.
std::shared_ptr<const i18n::Catalog> shippedEnglish() {
  i18n::testing::ProgramFolder noOverrides;
  std::shared_ptr<const i18n::Catalog> english = i18n::loadCatalog(L"en-US");
  // A failed load fails the test here, but the null pointer is still returned to the fixture.
  EXPECT_TRUE(english);
  return english;
}

class EnglishFormats : public ::testing::Test {
  // Current catalogue is the shipped English one with no fallback, the row is en-US, and the final
  // true makes formats follow that row.
  StateGuard state_{shippedEnglish(), nullptr, findLanguage(L"en-US"), true};
};

class GermanFormats : public ::testing::Test {
  // Same texts as EnglishFormats but with the de-DE row, so the number separators switch while the
  // words stay English.
  StateGuard state_{shippedEnglish(), nullptr, findLanguage(L"de-DE"), true};
};

TEST_F(EnglishFormats, IntegersAndDecimalsAreGrouped) {
  EXPECT_EQ(i18n::formattingLocaleName(), L"en-US");
  EXPECT_EQ(i18n::formatInteger(1234567), L"1,234,567");
  EXPECT_EQ(i18n::formatInteger(-5), L"-5");
  EXPECT_EQ(i18n::formatInteger(0), L"0");
  // INT64_MIN has no positive counterpart in int64_t, so this checks that the sign and all
  // nineteen digits still come out grouped.
  EXPECT_EQ(i18n::formatInteger(INT64_MIN), L"-9,223,372,036,854,775,808");
  EXPECT_EQ(i18n::formatDecimal(1234.56, 1), L"1,234.6");
  EXPECT_EQ(i18n::formatDecimal(0.25, 2), L"0.25");
  // With no decimals, -1234.6 rounds away from zero to 1235 and keeps its sign and grouping.
  EXPECT_EQ(i18n::formatDecimal(-1234.6, 0), L"-1,235");
  // A negative count of decimals acts as zero: 2.7 rounds to 3 and shows no point.
  EXPECT_EQ(i18n::formatDecimal(2.7, -3), L"3");
}

TEST_F(GermanFormats, IntegersAndDecimalsUseTheGermanSeparators) {
  EXPECT_EQ(i18n::formattingLocaleName(), L"de-DE");
  EXPECT_EQ(i18n::formatInteger(1234567), L"1.234.567");
  EXPECT_EQ(i18n::formatDecimal(1234.5, 1), L"1.234,5");
}

TEST(FormattingLocale, FollowsTheLanguageOnlyWhenAskedAndARowIsSet) {
  {
    StateGuard state(nullptr, nullptr, findLanguage(L"de-DE"), false);
    // With following switched off, the de-DE row does not set the locale, though some locale name
    // is still reported.
    EXPECT_NE(i18n::formattingLocaleName(), L"de-DE");
    EXPECT_FALSE(i18n::formattingLocaleName().empty());
  }
  {
    // With following on but no row set, a non-empty locale name is still chosen.
    StateGuard state(nullptr, nullptr, nullptr, true);
    EXPECT_TRUE(i18n::formatsFollowLanguage());
    EXPECT_FALSE(i18n::formattingLocaleName().empty());
  }
}

TEST_F(EnglishFormats, SizesStepThroughTheUnits) {
  struct Case {
    uint64_t bytes;
    const wchar_t* text;
  };
  // Number and unit are joined by a no-break space (U+00A0). Below 1024 the figure is in bytes.
  // From KB up, one decimal shows while the figure is under 10: 10199 bytes, 9.96 KiB, shows as
  // 10.0, while 10240, exactly 10, shows none. 1048575 bytes stays in KB as 1,024. TB is the
  // largest unit, so 2^50 reads 1,024 TB and UINT64_MAX reads 2^24 TB.
  const Case cases[] = {
      {0, L"0\u00a0B"},
      {1023, L"1,023\u00a0B"},
      {1024, L"1.0\u00a0KB"},
      {1536, L"1.5\u00a0KB"},
      {10199, L"10.0\u00a0KB"},  // 9.96 KiB still shows a decimal
      {10240, L"10\u00a0KB"},
      {1048575, L"1,024\u00a0KB"},
      {1048576, L"1.0\u00a0MB"},
      {uint64_t(5) << 30, L"5.0\u00a0GB"},
      {uint64_t(1) << 40, L"1.0\u00a0TB"},
      {uint64_t(1) << 50, L"1,024\u00a0TB"},
      {UINT64_MAX, L"16,777,216\u00a0TB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(i18n::formatSize(c.bytes), c.text);
    // formatBytes must give exactly the text of i18n::formatSize for every size.
    EXPECT_EQ(formatBytes(c.bytes), c.text);
  }
}

// A slow run keeps its figure: 48 KB/s is not "0 MB/s".
TEST_F(EnglishFormats, SpeedsTakeTheUnitThatShowsTheFigure) {
  struct Case {
    double bytesPerSecond;
    const wchar_t* text;
  };
  // Zero, negative and NaN rates all read as 0 B/s. 1.5 KiB/s keeps a decimal, while 48 KiB/s and
  // 17 MiB/s show whole figures. 5000 GiB/s stays in GB with grouping.
  const Case cases[] = {
      {0, L"0\u00a0B/s"},
      {-5, L"0\u00a0B/s"},
      {std::numeric_limits<double>::quiet_NaN(), L"0\u00a0B/s"},
      {900, L"900\u00a0B/s"},
      {48.0 * 1024, L"48\u00a0KB/s"},
      {1.5 * 1024, L"1.5\u00a0KB/s"},
      {17.0 * 1048576, L"17\u00a0MB/s"},
      {2.3 * 1073741824, L"2.3\u00a0GB/s"},
      {5000.0 * 1073741824, L"5,000\u00a0GB/s"},  // the largest unit takes what is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerSecond);
    EXPECT_EQ(i18n::formatSpeed(c.bytesPerSecond), c.text);
  }
}

// Rounds half up to whole seconds, so 59.5 gives 1:00 and 59.4 gives 0:59. Hours appear only from
// 3600 seconds, and they are not wrapped at a day: 97200 s reads 27:00:00.
TEST(FormatDuration, ClockTextRoundedToWholeSeconds) {
  struct Case {
    double seconds;
    const wchar_t* text;
  };
  const Case cases[] = {
      {-3, L"0:00"},
      {0, L"0:00"},
      {0.49, L"0:00"},
      {7, L"0:07"},
      {59.4, L"0:59"},
      {59.5, L"1:00"},
      {3599.4, L"59:59"},
      {3600, L"1:00:00"},
      {3909, L"1:05:09"},
      {97200, L"27:00:00"},
      // Estimates from a zero rate: no number, or too large for a count of seconds.
      {std::nan(""), L"0:00"},
      {-std::numeric_limits<double>::infinity(), L"0:00"},
      {std::numeric_limits<double>::infinity(), L"5124095576030431:00:15"},
      {1e30, L"5124095576030431:00:15"},
  };
  // Infinity and 1e30 both give the largest count: 5124095576030431 hours plus 15 seconds is
  // 18446744073709551615 seconds, the largest uint64_t. NaN and minus infinity read as zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(formatDuration(c.seconds), c.text);
  }
}

TEST_F(EnglishFormats, StatusTextsGiveTheHeadlineAndTheDetails) {
  EXPECT_EQ(statusKeyText(StatusCode::authentication_failed), L"The password is wrong, or the archive has been altered");
  EXPECT_EQ(statusKeyText(StatusCode::general), L"Something went wrong");
  // Codes 0 and 12, and 42, which lies outside the known codes, all fall back to the general
  // headline.
  EXPECT_EQ(statusKeyText(StatusCode(0)), L"Something went wrong");
  EXPECT_EQ(statusKeyText(StatusCode(12)), L"Something went wrong");
  EXPECT_EQ(statusKeyText(StatusCode(42)), L"Something went wrong");
  EXPECT_EQ(statusKeyText(StatusCode::not_found), L"That file could not be found");
  // A cancellation shows only its headline and drops the detail. Other codes append the detail
  // after a newline and a label, unless the detail is empty.
  EXPECT_EQ(statusText(StatusCode::canceled, L"Hashing canceled"), L"Cancelled");
  EXPECT_EQ(statusText(StatusCode::io_failure, L"Write failed on '<handle>'"),
            L"A file could not be read or written\nTechnical details: Write failed on '<handle>'");
  EXPECT_EQ(statusText(StatusCode::io_failure, L""), L"A file could not be read or written");
  EXPECT_EQ(statusText(StatusCode(42), L"x"), L"Something went wrong\nTechnical details: x");
}

TEST(StatusText, AnArchiveThatCannotBeReadIsNamedForWhatItIs) {
  StateGuard state;  // nothing loaded: the key shows
  struct Case {
    StatusCode code;
    ArchiveKind kind;
    const wchar_t* key;
  };
  // unsupported_version is reworded by archive kind: an unknown kind reads as not an archive, zeb
  // keeps the version key, and the zip, sevenZip and tarGz kinds get the method key. Other codes
  // keep their own key.
  const Case cases[] = {
      {StatusCode::unsupported_version, ArchiveKind::unknown, L"error.not_an_archive"},
      {StatusCode::unsupported_version, ArchiveKind::zeb, L"error.unsupported_version"},
      {StatusCode::unsupported_version, ArchiveKind::zip, L"error.unsupported_method"},
      {StatusCode::unsupported_version, ArchiveKind::sevenZip, L"error.unsupported_method"},
      {StatusCode::unsupported_version, ArchiveKind::tarGz, L"error.unsupported_method"},
      {StatusCode::corrupt_archive, ArchiveKind::unknown, L"error.corrupt_archive"},
      {StatusCode::authentication_failed, ArchiveKind::zeb, L"error.authentication_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    EXPECT_EQ(archiveFailureText(c.code, c.kind), c.key);
  }
}

TEST(StatusText, EveryCodeHasItsOwnKey) {
  StateGuard state;  // nothing loaded: the key shows
  // Indexed by code from 0 to 12. Codes 0, 1 and 12 share error.generic, and each of the others
  // has a key of its own.
  const char* keys[] = {"error.generic",         "error.generic",         "error.invalid_argument",
                        "error.corrupt_archive", "error.authentication_failed", "error.io_failure",
                        "error.canceled",        "error.unsupported_version",   "error.resource_limit",
                        "error.path_unsafe",     "error.already_exists",        "error.not_found",
                        "error.generic"};
  for (int code = 0; code <= 12; ++code) {
    SCOPED_TRACE(code);
    const std::string key = keys[code];
    // Widened one char at a time, which is exact because the keys are ASCII.
    EXPECT_EQ(statusKeyText(StatusCode(code)), std::wstring(key.begin(), key.end()));
  }
}

// 2026-01-15 12:00 UTC: mid-month and far from any change of daylight saving time, so that a
// day before and three days before are yesterday and an earlier date in every time zone.
const uint64_t kNoonJanuary15 = *i18n::fileTimeFromCivil({2026, 1, 4, 15, 12, 0, 0, 0});

// One minute before noon reads as today, one day before as yesterday, and three days before as a
// date containing a comma. A zero time gives empty text whether or not a now is passed.
TEST_F(EnglishFormats, TimestampsSayTodayYesterdayOrTheDate) {
  const std::wstring today = formatTimestamp(kNoonJanuary15 - kTicksPerSecond * 60, kNoonJanuary15);
  const std::wstring yesterday = formatTimestamp(kNoonJanuary15 - i18n::kTicksPerDay, kNoonJanuary15);
  const std::wstring earlier = formatTimestamp(kNoonJanuary15 - 3 * i18n::kTicksPerDay, kNoonJanuary15);
  EXPECT_EQ(today.rfind(L"Today, ", 0), 0u) << std::string(today.begin(), today.end());
  EXPECT_EQ(yesterday.rfind(L"Yesterday, ", 0), 0u);
  EXPECT_EQ(earlier.find(L"Today"), std::wstring::npos);
  EXPECT_EQ(earlier.find(L"Yesterday"), std::wstring::npos);
  EXPECT_NE(earlier.find(L", "), std::wstring::npos);
  EXPECT_EQ(formatTimestamp(0, kNoonJanuary15), L"");
  EXPECT_EQ(formatTimestamp(0), L"");
  // The real clock: a time from a moment ago is today.
  EXPECT_EQ(formatTimestamp(i18n::platform::currentFileTime() - kTicksPerSecond).rfind(L"Today, ", 0), 0u);
}

// The largest tick count, a time of 1 and a now of 1 must each still produce some text rather than
// an empty string.
TEST_F(EnglishFormats, TimestampsBeyondTheCalendarStillGiveText) {
  EXPECT_FALSE(formatTimestamp(UINT64_MAX, kNoonJanuary15).empty());
  EXPECT_FALSE(formatTimestamp(1, kNoonJanuary15).empty());
  EXPECT_FALSE(formatTimestamp(kNoonJanuary15, 1).empty());
}

}  // namespace
}  // namespace tolzeb::ui
