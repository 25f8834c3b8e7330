/*
 * Decodes tar header fields and pax extended-header records from bytes in memory. parsePaxRecords
 * cuts a pax body into length-prefixed records and routes them into the caller's PaxOverrides:
 * "path" to decodeTarName, "mtime" to applyPaxTime and tarSecondsToFileTime, "size" to
 * parseDecimal, and every "GNU.sparse." record to applySparseRecord. parseTarNumber and
 * tarChecksumMatches read the fixed header itself.
 */
#include "formats/tar/tar_fields.h"

#include <algorithm>
#include <string_view>

#include "engine/core/text.h"
#include "formats/tar/tar_format.h"
#include "formats/tar/tar_platform.h"

namespace tolzeb {
namespace {

using namespace tarformat;

// This is the largest value that can still take one more base-256 byte: 0x00FFFFFFFFFFFFFF << 8 |
// 0xFF is 0xFFFFFFFFFFFFFFFF, and any larger value would lose its top byte.
constexpr uint64_t kMaxBeforeByteShift = 0x00FFFFFFFFFFFFFF;
// This is the largest value that can still take one more octal digit: 0x1FFFFFFFFFFFFFFF * 8 + 7
// is exactly UINT64_MAX.
constexpr uint64_t kMaxBeforeOctalDigit = 0x1FFFFFFFFFFFFFFF;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of at most `limit`; nullopt when empty, not all digits, or above the limit.
std::optional<uint64_t> parseDecimal(std::string_view text, uint64_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return std::nullopt;
    const uint64_t digit = uint64_t(c - '0');
    // value * 10 + digit stays within limit exactly when value <= (limit - digit) / 10, and
    // testing that first means nothing wraps. With UINT64_MAX, 1844674407370955161 followed by 5
    // passes; followed by 6 it fails.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The pax "mtime" value: whole seconds and an optional fraction, kept to 100 ns (digits past the
// seventh are cut; a fraction that is not all digits is dropped, the seconds stand). Returns false
// when the record is to be ignored (a sign, an exponent, any other character in the seconds, or
// zero).
bool applyPaxTime(std::string_view value, uint64_t& modified) {
  const size_t point = value.find('.');
  const std::string_view whole = value.substr(0, point);
  uint64_t seconds = 0;
  for (const char c : whole) {
    if (!isDigit(c)) return false;
    // Saturate: every value from the limit up means the same "does not fit".
    if (seconds < kMaxTimeSeconds) seconds = seconds * 10 + uint64_t(c - '0');
  }
  constexpr size_t kTickDigits = 7;
  uint64_t ticks = 0;
  if (point != std::string_view::npos) {
    const std::string_view fraction = value.substr(point + 1);
    size_t used = 0;
    for (; used < fraction.size() && isDigit(fraction[used]); ++used) {
      if (used < kTickDigits) ticks = ticks * 10 + uint64_t(fraction[used] - '0');
    }
    if (used < fraction.size()) ticks = 0;
    // Short fractions are scaled up to seven digits: ".25" reads as 25 and becomes 2500000 ticks,
    // a quarter second.
    for (size_t i = std::min(used, kTickDigits); i < kTickDigits; ++i) ticks *= 10;
  }
  // Zero means "not given" in PaxOverrides, so "0" or "0.0" leaves the earlier time in place.
  if (seconds == 0 && ticks == 0) return false;
  const uint64_t atWholeSecond = tarSecondsToFileTime(seconds);
  // A time that does not fit stays 0 (unknown) instead of becoming the fraction alone.
  modified = atWholeSecond == 0 ? 0 : atWholeSecond + ticks;
  return true;
}

// One "GNU.sparse.<name>" record. Numbers that cannot be read mark the map malformed rather than
// being passed over: a map missing a piece would misplace all the data after it.
void applySparseRecord(std::string_view name, std::string_view value, PaxOverrides& overrides) {
  // One unreadable number flags the whole map, and the flag stays set for every later record.
  const auto number = [&](std::string_view text) -> std::optional<uint64_t> {
    const std::optional<uint64_t> parsed = parseDecimal(text, UINT64_MAX);
    if (!parsed) overrides.sparseMalformed = true;
    return parsed;
  };
  if (name == "major") {
    overrides.sparseMajor = number(value);
  } else if (name == "size" || name == "realsize") {
    overrides.sparseRealSize = number(value);
  } else if (name == "name") {
    overrides.sparseName = decodeTarName(std::string(value));
  } else if (name == "offset" || name == "numbytes") {
    if (const auto parsed = number(value)) overrides.sparseNumbers.push_back(*parsed);
  } else if (name == "map" && !value.empty()) {
    // Splitting runs up to and including the end, so "0,512," yields an empty third piece, which
    // marks the map malformed. The loop stops at the first bad piece.
    for (size_t start = 0; start <= value.size() && !overrides.sparseMalformed;) {
      size_t comma = value.find(',', start);
      if (comma == std::string_view::npos) comma = value.size();
      if (const auto parsed = number(value.substr(start, comma - start))) overrides.sparseNumbers.push_back(*parsed);
      start = comma + 1;
    }
  }
}

}  // namespace

Result<uint64_t> parseTarNumber(const uint8_t* field, size_t length) {
  if (length == 0) return corrupt(L"tar: empty numeric field");
  // In base-256 the first byte's top bit marks the form, its next bit is the sign, and its low six
  // bits start the value.
  if (field[0] & 0x80) {
    if (field[0] & 0x40) return corrupt(L"tar: negative base-256 field");
    uint64_t value = field[0] & 0x3F;
    for (size_t i = 1; i < length; ++i) {
      if (value > kMaxBeforeByteShift) return corrupt(L"tar: base-256 field overflows");
      value = value << 8 | field[i];
    }
    return value;
  }
  uint64_t value = 0;
  bool seenDigit = false;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = field[i];
    // NUL and space before any digit are padding and are skipped. After a digit they end the
    // number, so " 644 " reads as 420 and anything after that space is ignored.
    if (byte == 0 || byte == ' ') {
      if (seenDigit) break;
      continue;
    }
    if (byte < '0' || byte > '7') return corrupt(L"tar: non-octal digit in a numeric field");
    if (value > kMaxBeforeOctalDigit) return corrupt(L"tar: octal field overflows");
    value = value * 8 + (byte - '0');
    seenDigit = true;
  }
  return value;
}

bool isNegativeBase256(const uint8_t* field, size_t length) { return length > 0 && (field[0] & 0xC0) == 0xC0; }

bool tarChecksumMatches(const uint8_t* header, uint64_t stored) {
  uint64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t i = 0; i < kUstarHeaderSize; ++i) {
    // The checksum field's eight bytes are summed as spaces, not as their stored contents.
    const bool inChecksum = i >= kChecksumOffset && i < kChecksumOffset + kChecksumWidth;
    const uint8_t byte = inChecksum ? uint8_t(' ') : header[i];
    unsignedSum += byte;
    signedSum += int8_t(byte);
  }
  // A negative signed sum can never equal an unsigned stored value, so only a non-negative one is
  // compared.
  return stored == unsignedSum || (signedSum >= 0 && stored == uint64_t(signedSum));
}

std::wstring decodeTarName(const std::string& bytes) {
  if (bytes.empty()) return {};
  Result<std::wstring> utf8 = utf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (utf8.hasValue()) return std::move(utf8).value();
  return ansiCodePageToUtf16(bytes);
}

uint64_t tarSecondsToFileTime(uint64_t seconds) {
  return seconds < kMaxTimeSeconds ? seconds * kTicksPerSecond + kUnixEpochTicks : 0;
}

void parsePaxRecords(const uint8_t* data, size_t size, PaxOverrides& overrides) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t position = 0;
  // Each record is "<length> <keyword>=<value>" plus one closing byte, and the length counts the
  // whole record, its own digits included: "12 path=abc" with a newline is 12 bytes.
  while (position < size) {
    const size_t space = all.find(' ', position);
    if (space == std::string_view::npos || space == position) return;
    uint64_t length = 0;
    for (size_t i = position; i < space; ++i) {
      if (!isDigit(all[i])) return;
      length = length * 10 + uint64_t(all[i] - '0');
      if (length > size) return;
    }
    if (length == 0) return;
    if (length > size - position) return;
    const size_t digits = space - position;
    if (length < digits + 2) return;  // the digits, the space and the closing byte

    // The text runs from after the space to just before the record's last byte. For "12 path=abc"
    // and a newline at position 0, that is substr(3, 8), which is "path=abc".
    const std::string_view text = all.substr(space + 1, position + length - 1 - (space + 1));
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view keyword = text.substr(0, equals);
      const std::string_view value = text.substr(equals + 1);
      if (keyword == "path") {
        overrides.path = decodeTarName(std::string(value));
      } else if (keyword == "mtime") {
        applyPaxTime(value, overrides.modified);
      } else if (keyword == "size") {
        if (const auto parsed = parseDecimal(value, UINT64_MAX)) overrides.size = *parsed;
      } else if (keyword.substr(0, 11) == "GNU.sparse.") {
        overrides.sparse = true;
        applySparseRecord(keyword.substr(11), value, overrides);
      }
    }
    position += size_t(length);
  }
}

}  // namespace tolzeb
