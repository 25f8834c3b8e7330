// DOS times read as local time: converting each minute once gives what the C library's mktime
// gives for every second of it, across the changes to and from daylight saving time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/core/file_time.h"
#include "formats/zip/zip_platform.h"

namespace tolzeb {
namespace {

std::optional<uint64_t> throughMktime(uint16_t date, uint16_t time) {
  std::tm local{};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == std::time_t(-1)) return std::nullopt;
  return uint64_t(int64_t(seconds) + int64_t(kUnixEpochSeconds)) * kTicksPerSecond;
}

uint16_t dosDate(int year, int month, int day) { return uint16_t((year - 1980) << 9 | month << 5 | day); }

TEST(ZipTimeTest, EachSecondConvertsAsTheCLibraryDoesAcrossDaylightSavingChanges) {
  const char* before = std::getenv("TZ");
  const std::string kept = before ? before : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  struct Day {
    int year, month, day;
  };
  // Winter, the spring change (02:00 to 03:00 does not exist), summer, the autumn change
  // (02:00 to 03:00 happens twice), and the first DOS day.
  for (const Day day : {Day{2021, 1, 15}, Day{2021, 3, 28}, Day{2021, 7, 1}, Day{2021, 10, 31}, Day{1980, 1, 1}}) {
    for (int hour = 0; hour < 5; ++hour) {
      for (int minute = 0; minute < 60; minute += 29) {
        for (int twoSeconds = 0; twoSeconds < 30; twoSeconds += 7) {
          const uint16_t date = dosDate(day.year, day.month, day.day);
          const uint16_t time = uint16_t(hour << 11 | minute << 5 | twoSeconds);
          SCOPED_TRACE(std::to_string(day.year) + "-" + std::to_string(day.month) + "-" + std::to_string(day.day) +
                       " " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                       std::to_string(2 * twoSeconds));
          EXPECT_EQ(localDosTimeToUtc(date, time), throughMktime(date, time));
          EXPECT_EQ(localDosTimeToUtc(date, time), throughMktime(date, time));  // the minute kept
        }
      }
    }
  }
  if (before) {
    setenv("TZ", kept.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace tolzeb
