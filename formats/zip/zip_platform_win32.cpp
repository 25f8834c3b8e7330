/*
 * Windows versions of the ZIP platform helpers. DOS dates and times become UTC file-time ticks,
 * and back, through the system's FILETIME conversions, which apply the local time zone. Code page
 * 437 names become wide strings through MultiByteToWideChar. The two small helpers split the
 * 64-bit tick count into FILETIME's two 32-bit halves and join it again.
 */
#include <windows.h>

#include "formats/zip/zip_platform.h"

namespace tolzeb {
namespace {

uint64_t fromFileTime(const FILETIME& time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

FILETIME toFileTime(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = DWORD(ticks);
  time.dwHighDateTime = DWORD(ticks >> 32);
  return time;
}

constexpr UINT kCodePage437 = 437;

}  // namespace

std::optional<uint64_t> localDosTimeToUtc(uint16_t dosDate, uint16_t dosTime) {
  FILETIME local;
  FILETIME utc;
  if (!DosDateTimeToFileTime(dosDate, dosTime, &local)) return std::nullopt;
  if (!LocalFileTimeToFileTime(&local, &utc)) return std::nullopt;
  return fromFileTime(utc);
}

std::optional<DosDateTime> utcToLocalDosTime(uint64_t fileTime) {
  const FILETIME utc = toFileTime(fileTime);
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  SYSTEMTIME fields;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &fields)) return std::nullopt;
  // Checked here too: a converter that wraps the seven-bit year field would store a wrong year.
  if (fields.wYear < 1980 || fields.wYear > 2107) return std::nullopt;
  if (!FileTimeToDosDateTime(&local, &date, &time)) return std::nullopt;
  return DosDateTime{date, time};
}

std::optional<std::wstring> codePage437ToUtf16(const uint8_t* bytes, size_t length) {
  if (length == 0) return std::wstring();
  if (length > size_t(INT_MAX)) return std::nullopt;
  const char* narrow = reinterpret_cast<const char*>(bytes);
  // The first call passes no buffer and so only learns the length in wide characters.
  // MB_ERR_INVALID_CHARS makes an unmappable byte fail both calls, so the function returns nothing
  // rather than a name with substituted characters.
  const int wanted = MultiByteToWideChar(kCodePage437, MB_ERR_INVALID_CHARS, narrow, int(length), nullptr, 0);
  if (wanted <= 0) return std::nullopt;
  std::wstring text(size_t(wanted), L'\0');
  const int got = MultiByteToWideChar(kCodePage437, MB_ERR_INVALID_CHARS, narrow, int(length), text.data(), wanted);
  if (got != wanted) return std::nullopt;
  return text;
}

}  // namespace tolzeb
