/*
 * Keeps the list of recent runs as a UTF-8 text file. The file holds a header line, then one
 * tab-separated line per entry: timestamp, archive size, input size, duration in milliseconds and
 * path. Entries stay newest first, with at most kMaxHistoryEntries of them. load fills the list
 * through parseHistoryFile, and add and clear change it and then write it back through
 * historyFileBytes and replaceDataFile. fileRefused_ marks a file that could not be read or
 * parsed, so save leaves it untouched until the user clears the history.
 */
#include "ui/foundation/history.h"

#include <algorithm>

#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/text.h"
#include "ui/foundation/app_data.h"
#include "ui/foundation/data_file.h"

namespace tolzeb::ui {
namespace {

// The minimum number of fields on a line; any fields after the fifth are ignored.
constexpr size_t kHistoryFieldCount = 5;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kBytesPerMiB = 1048576.0;
// 2^64 as a double: every product at or above it saturates.
constexpr double kTwoToThe64 = 18446744073709551616.0;

// A blank is a space or any character from tab to carriage return (9 to 13).
bool isBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// n tabs give n+1 fields: "a\t\tb" gives "a", "", "b", and an empty line gives one empty field.
std::vector<std::wstring> splitAtTabs(const std::wstring& line) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find(L'\t', start);
    if (tab == std::wstring::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::wstring entryLine(const HistoryEntry& entry) {
  std::wstring line;
  line += decimal(entry.timestamp);
  line += L'\t';
  line += decimal(entry.archiveSize);
  line += L'\t';
  line += decimal(entry.inputSize);
  line += L'\t';
  line += decimal(durationMilliseconds(entry.seconds));
  line += L'\t';
  line += entry.path;
  line += L'\n';
  return line;
}

// Two leading separators of either kind, as in "\\server\share" or "//server/share".
bool isNetworkPath(const std::wstring& path) {
  auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

}  // namespace

// Converts seconds to whole milliseconds and drops the fraction: 1.5 s gives 1500 and 0.0004 s
// gives 0.
uint64_t durationMilliseconds(double seconds) {
  const double milliseconds = seconds * kMillisecondsPerSecond;
  if (!(milliseconds > 0)) return 0;  // NaN too
  // Converting a double at or above 2^64 to uint64_t is undefined, so such values are clamped
  // first.
  if (milliseconds >= kTwoToThe64) return UINT64_MAX;
  return uint64_t(milliseconds);
}

// Skips leading blanks, reads an optional sign, and then reads digits up to the first character
// that is not one. A field with no digits gives 0, and overflow gives UINT64_MAX.
uint64_t parseHistoryNumber(const std::wstring& field) {
  size_t at = 0;
  while (at < field.size() && isBlank(field[at])) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == L'+' || field[at] == L'-')) negative = field[at++] == L'-';
  uint64_t value = 0;
  for (; at < field.size() && field[at] >= L'0' && field[at] <= L'9'; ++at) {
    const uint64_t digit = uint64_t(field[at] - L'0');
    // The check runs before the multiply: with value 1844674407370955161, the digit 6 fails it
    // because (UINT64_MAX - 6) / 10 is 1844674407370955160.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  // A minus sign negates the value in unsigned arithmetic: "-5" reads as 2^64 - 5.
  return negative ? 0 - value : value;
}

// Returns false when the UTF-8 does not decode, or when the first non-empty line is not the header
// or there is none. Either way the list is left empty. Lines with fewer than five fields or an
// empty path are skipped.
bool parseHistoryFile(const uint8_t* data, size_t size, std::vector<HistoryEntry>& entries) {
  entries.clear();
  Result<std::wstring> decoded = utf8ToUtf16(data, size);
  if (decoded.failed()) return false;
  const std::wstring& text = *decoded;

  bool headerSeen = false;
  for (const std::wstring& line : dataFileLines(text)) {
    if (line.empty()) continue;

    if (!headerSeen) {
      if (line != kHistoryHeader) return false;
      headerSeen = true;
      continue;
    }
    std::vector<std::wstring> fields = splitAtTabs(line);
    if (fields.size() < kHistoryFieldCount || fields[4].empty()) continue;
    HistoryEntry entry;
    entry.timestamp = parseHistoryNumber(fields[0]);
    entry.archiveSize = parseHistoryNumber(fields[1]);
    entry.inputSize = parseHistoryNumber(fields[2]);
    // Stored milliseconds turn back into seconds: 1500 becomes 1.5.
    entry.seconds = double(parseHistoryNumber(fields[3])) / kMillisecondsPerSecond;
    entry.path = std::move(fields[4]);
    entries.push_back(std::move(entry));
  }
  // The stable sort keeps file order among entries with equal timestamps.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.timestamp > b.timestamp; });
  if (entries.size() > kMaxHistoryEntries) entries.resize(kMaxHistoryEntries);
  return headerSeen;
}

bool historyFileBytes(const std::vector<HistoryEntry>& entries, std::vector<uint8_t>& bytes) {
  Result<std::vector<uint8_t>> header = utf16ToUtf8(std::wstring(kHistoryHeader) + L'\n');
  if (header.failed()) return false;
  bytes = std::move(*header);
  bool full = false;
  for (const HistoryEntry& entry : entries) {
    Result<std::vector<uint8_t>> line = utf16ToUtf8(entryLine(entry));
    if (line.failed()) return false;
    // Once a line would push the file past kMaxHistoryFileBytes, that entry and all later ones are
    // left out, even shorter ones. Because the list is newest first, what is written is always the
    // newest run of entries.
    if (full || bytes.size() + line->size() > kMaxHistoryFileBytes) {
      full = true;  // older entries are left out, but every path must still be writable
      continue;
    }
    bytes.insert(bytes.end(), line->begin(), line->end());
  }
  return true;
}

std::wstring History::filePath() { return programDataFilePath(L"history.txt"); }

void History::load() {
  entries_.clear();
  fileRefused_ = false;
  std::vector<uint8_t> bytes;
  // An absent file is an empty history that may be written; a refused file is kept as it is.
  switch (readDataFile(filePath(), kMaxHistoryFileBytes, bytes)) {
    case DataFileRead::Absent:
      return;
    case DataFileRead::Refused:
      fileRefused_ = true;
      return;
    case DataFileRead::Read:
      break;
  }
  if (!parseHistoryFile(bytes.data(), bytes.size(), entries_)) fileRefused_ = true;
}

bool History::save() {
  if (fileRefused_) return false;
  const std::wstring path = filePath();
  // An empty path leaves nowhere to write.
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!historyFileBytes(entries_, bytes)) return false;
  return replaceDataFile(path, bytes);
}

bool History::add(const HistoryEntry& entry) {
  entries_.insert(entries_.begin(), entry);
  // Inserting the new entry at the front, then trimming, drops the oldest entry.
  if (entries_.size() > kMaxHistoryEntries) entries_.resize(kMaxHistoryEntries);
  return save();
}

bool History::clear() {
  entries_.clear();
  // Clearing is the user's own decision about the old file.
  fileRefused_ = false;
  return save();
}

// An entry is marked missing when its path is empty, cannot be looked up, or names a directory.
void History::checkPresence() {
  for (HistoryEntry& entry : entries_) {
    if (isNetworkPath(entry.path)) {
      // A look-up on an unreachable server could block the window.
      entry.missing = false;
    } else if (entry.path.empty()) {
      entry.missing = true;
    } else {
      Result<FileInfo> info = statPath(entry.path);
      entry.missing = info.failed() || info->isDirectory;
    }
  }
}

// Uses the first, newest entry with a positive duration and a non-zero input size. For example,
// 104857600 bytes in 4 s gives 100 / 4 = 25 MiB/s.
bool History::latestThroughput(double& mibPerSecond, uint64_t& timestamp) const {
  for (const HistoryEntry& entry : entries_) {
    if (entry.seconds > 0 && entry.inputSize != 0) {
      mibPerSecond = double(entry.inputSize) / kBytesPerMiB / entry.seconds;
      timestamp = entry.timestamp;
      return true;
    }
  }
  return false;
}

// Counts only entries whose archive came out smaller than its input, and adds up what each saved.
uint64_t History::bytesSaved() const {
  uint64_t saved = 0;
  for (const HistoryEntry& entry : entries_) {
    if (entry.archiveSize >= entry.inputSize) continue;
    const uint64_t shrink = entry.inputSize - entry.archiveSize;
    // The sum stops at UINT64_MAX instead of wrapping around.
    saved = shrink > UINT64_MAX - saved ? UINT64_MAX : saved + shrink;
  }
  return saved;
}

}  // namespace tolzeb::ui
