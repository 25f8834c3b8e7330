#include "engine/core/entry_path.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/core/fs.h"
#include "engine/core/name_folding.h"

namespace tolzeb {
namespace {

Failure unsafe(const wchar_t* text) { return Failure{StatusCode::path_unsafe, text}; }
Failure unsafe(const wchar_t* text, const std::wstring& path) { return Failure{StatusCode::path_unsafe, text + path}; }

wchar_t asciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }

// Every device name starts with one of these letters, which settles most segments at once.
bool startsAsDeviceName(std::wstring_view segment) {
  const wchar_t first = segment.empty() ? L'\0' : asciiUpper(segment.front());
  return first == L'C' || first == L'P' || first == L'A' || first == L'N' || first == L'L';
}

bool isReservedCharacter(wchar_t c) {
  return c == L'"' || c == L'*' || c == L'<' || c == L'>' || c == L'?' || c == L'|';
}

// What no Windows name holds: NUL and the other control characters below U+0020, the separator
// '\', the stream marker ':' and the wildcards. U+007F and everything above is an ordinary
// character to Windows. A table, as every unit of every path passes here.
constexpr std::array<bool, 0x80> kForbiddenInName = [] {
  std::array<bool, 0x80> forbidden{};
  for (uint32_t c = 0; c < 0x20; ++c) forbidden[c] = true;
  for (const char c : std::string_view("\\:\"*<>?|")) forbidden[uint8_t(c)] = true;
  return forbidden;
}();
bool isForbiddenInName(wchar_t c) { return uint32_t(c) < kForbiddenInName.size() && kForbiddenInName[uint32_t(c)]; }

// Calls visit(segment) for each '/'-separated segment of `path`, empty ones included, while it
// answers true. Views rather than copies: a scan runs this over every path of a large tree.
template <typename Visit>
bool forEachSegment(std::wstring_view path, Visit visit) {
  size_t start = 0;
  while (true) {
    const size_t end = path.find(L'/', start);
    if (end == std::wstring_view::npos) return visit(path.substr(start));
    if (!visit(path.substr(start, end - start))) return false;
    start = end + 1;
  }
}

// A path's unit as roots and targets are compared: folded where the file system ignores case, by
// the table every other comparison of names goes by.
wchar_t comparable(wchar_t c) { return kPathsIgnoreCase ? foldedNameUnit(c) : c; }

}  // namespace

// Windows also reads the superscript digits one, two and three as the port numbers 1, 2 and 3.
bool isPortDigit(wchar_t c) { return (c >= L'1' && c <= L'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3; }

bool isReservedDeviceName(std::wstring_view segment) {
  if (!startsAsDeviceName(segment)) return false;
  std::wstring_view stem = segment.substr(0, segment.find(L'.'));
  // Windows drops the spaces before an extension when it looks for a device: "con .txt" is CON.
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  // Compared in place: every segment of every path of a scanned tree comes through here.
  const auto startsAs = [&](std::wstring_view device) {
    return stem.size() >= device.size() && std::equal(device.begin(), device.end(), stem.begin(),
                                                      [](wchar_t d, wchar_t c) { return asciiUpper(c) == d; });
  };
  const auto is = [&](std::wstring_view device) { return stem.size() == device.size() && startsAs(device); };
  using namespace std::string_view_literals;
  if (stem.size() > 7) return false;
  if (is(L"CON"sv) || is(L"PRN"sv) || is(L"AUX"sv) || is(L"NUL"sv)) return true;
  if (is(L"CONIN$"sv) || is(L"CONOUT$"sv)) return true;
  return stem.size() == 4 && (startsAs(L"COM"sv) || startsAs(L"LPT"sv)) && isPortDigit(stem[3]);
}

namespace {

// What a stored path is checked for. Every path must stay below wherever it is extracted; only a
// path this system writes or places must also be one that Windows can hold as it stands.
enum class PathRules { belowRoot, windowsName };

bool endsSegmentBadly(std::wstring_view segment) {
  return !segment.empty() && (segment.back() == L'.' || segment.back() == L' ');
}

// The rule a character breaks where a name must be one Windows holds; null for the others.
const wchar_t* characterRule(wchar_t c) {
  if (c == 0) return L"Archive entry path contains NUL";
  if (uint32_t(c) < 0x20) return L"Archive entry path contains a control character";
  if (c == L'\\') return L"Archive entry path contains a backslash; stored paths use '/': ";
  if (c == L':') return L"Archive entry path contains ':' (alternate data stream): ";
  if (isReservedCharacter(c)) return L"Archive entry path contains a wildcard or reserved character: ";
  return nullptr;
}

// The rule a segment breaks; null when it breaks none.
template <PathRules rules>
const wchar_t* segmentRule(std::wstring_view segment) {
  if (segment.empty()) return L"Archive entry path has an empty segment: ";
  if (segment.size() <= 2 && segment.front() == L'.' && segment.back() == L'.')
    return L"Archive entry path contains a relative segment: ";
  if constexpr (rules == PathRules::belowRoot) return nullptr;
  if (endsSegmentBadly(segment)) return L"Archive entry path segment ends with a dot or space: ";
  if (startsAsDeviceName(segment) && isReservedDeviceName(segment))
    return L"Archive entry path uses a reserved device name: ";
  return nullptr;
}

// Whether Windows cannot hold the segment, one that passed the below-root rules; its characters
// are looked at by the caller. The first letter is tested in place before a device name is looked
// for: it settles nearly every name.
bool isUnheldSegment(std::wstring_view segment) {
  return segment.size() > kMaxNameLength || endsSegmentBadly(segment) ||
         (startsAsDeviceName(segment) && isReservedDeviceName(segment));
}

// The character and segment rules in one pass: the first character a Windows name cannot hold
// decides before any segment rule; the first segment that breaks a rule is noted on the way. Read
// from an archive, each such character is written as '_' (windowsSafePath), so none acts as a
// separator or names a stream there: a stored "..\\x" is the file ".._x".
template <PathRules rules>
Status scanPath(const std::wstring& path) {
  const wchar_t* brokenSegmentRule = nullptr;
  const wchar_t* const text = path.data();
  size_t segmentStart = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'/') {
      if (brokenSegmentRule == nullptr)
        brokenSegmentRule = segmentRule<rules>(std::wstring_view(text + segmentStart, i - segmentStart));
      segmentStart = i + 1;
    } else if constexpr (rules == PathRules::windowsName) {
      if (isForbiddenInName(c)) {
        const wchar_t* rule = characterRule(c);
        // The texts that end in ": " name the path.
        return std::wstring_view(rule).ends_with(L": ") ? unsafe(rule, path) : unsafe(rule);
      }
    }
  }
  if (brokenSegmentRule == nullptr)
    brokenSegmentRule = segmentRule<rules>(std::wstring_view(text + segmentStart, path.size() - segmentStart));
  if (brokenSegmentRule != nullptr) return unsafe(brokenSegmentRule, path);
  return {};
}

Status checkPath(const std::wstring& path, PathRules rules) {
  const bool windowsName = rules == PathRules::windowsName;
  if (path.empty()) return unsafe(L"Archive entry has an empty path");
  if (path.size() > kMaxEntryPathLength) return unsafe(L"Archive entry path exceeds the 32768 character limit");
  if (path.front() == L'/') return unsafe(L"Archive entry path is absolute: ", path);
  if (path.back() == L'/') return unsafe(L"Archive entry path ends with a separator: ", path);
  // Read from an archive, "a:b" is a name with a colon, written as "a_b"; only a first segment
  // that is nothing but a drive ("C:", as in "C:/x") names a place outside the destination.
  const bool drive = path.size() >= 2 && path[1] == L':' && (windowsName || path.size() == 2 || path[2] == L'/');
  if (drive) return unsafe(L"Archive entry path carries a drive letter: ", path);
  return windowsName ? scanPath<PathRules::windowsName>(path) : scanPath<PathRules::belowRoot>(path);
}

// Whether normalising would leave the path as it is: no '\\', no empty or "." segment.
bool isCanonical(std::wstring_view path) {
  size_t segmentStart = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    const wchar_t c = i < path.size() ? path[i] : L'/';
    if (c == L'\\') return false;
    if (c != L'/') continue;
    const size_t length = i - segmentStart;
    if (length == 0 || (length == 1 && path[segmentStart] == L'.')) return false;
    segmentStart = i + 1;
  }
  return true;
}

// The canonical form: '\\' becomes '/', empty and "." segments go, the result is checked. A path
// already in that form, as nearly every one is, is only checked.
Result<std::wstring> normalizeUnder(const std::wstring& path, PathRules rules) {
  if (isCanonical(path)) {
    TOLZEB_TRY(checkPath(path, rules));
    return path;
  }
  std::wstring slashed = path;
  std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
  std::wstring joined;
  joined.reserve(slashed.size());
  forEachSegment(slashed, [&](std::wstring_view segment) {
    if (segment.empty() || segment == L".") return true;
    if (!joined.empty()) joined.push_back(L'/');
    joined += segment;
    return true;
  });
  if (joined.empty()) return Failure{StatusCode::invalid_argument, L"Path normalizes to nothing: " + path};
  TOLZEB_TRY(checkPath(joined, rules));
  return joined;
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The first `length` units of `text`, one fewer where the last would be half of a surrogate pair.
std::wstring_view cutAt(std::wstring_view text, size_t length) {
  if (length >= text.size()) return text;
  if (length > 0 && isHighSurrogate(text[length - 1])) --length;
  return text.substr(0, length);
}

// The segment as Windows can hold it; `segment` passed the below-root rules.
void appendSafeSegment(std::wstring_view segment, std::wstring& out) {
  const size_t start = out.size();
  for (const wchar_t c : segment) out.push_back(isForbiddenInName(c) ? L'_' : c);
  if (isReservedDeviceName(std::wstring_view(out).substr(start))) {
    // After the device's name, before the first dot: "aux.c" becomes "aux_.c", which no longer
    // names the device, where "aux.c_" still would.
    const size_t dot = out.find(L'.', start);
    out.insert(dot == std::wstring::npos ? out.size() : dot, 1, L'_');
  }
  if (endsSegmentBadly(std::wstring_view(out).substr(start))) out.push_back(L'_');
  if (out.size() - start > kMaxNameLength) {
    const std::wstring fitted = markedName(std::wstring_view(out).substr(start), L"");
    out.replace(start, std::wstring::npos, fitted);
  }
}

}  // namespace

Status validateEntryPath(const std::wstring& path) { return checkPath(path, PathRules::windowsName); }

Status validateStoredPath(const std::wstring& path) { return checkPath(path, PathRules::belowRoot); }

bool needsWindowsSafeName(std::wstring_view path) {
  size_t segmentStart = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c == L'/') {
      if (isUnheldSegment(std::wstring_view(path.data() + segmentStart, i - segmentStart))) return true;
      segmentStart = i + 1;
    } else if (isForbiddenInName(c)) {
      return true;
    }
  }
  return isUnheldSegment(path.substr(segmentStart));
}

std::wstring windowsSafePath(const std::wstring& path) {
  std::wstring safe;
  safe.reserve(path.size() + 4);
  forEachSegment(path, [&](std::wstring_view segment) {
    if (!safe.empty()) safe.push_back(L'/');
    appendSafeSegment(segment, safe);
    return true;
  });
  return safe;
}

Result<std::wstring> normalizeStoredPath(const std::wstring& path) {
  // A drive is read as a folder of its letter, as a share's server is read as a folder of its name.
  if (storedAtDrive(path)) return normalizeUnder(path.substr(0, 1) + path.substr(2), PathRules::belowRoot);
  return normalizeUnder(path, PathRules::belowRoot);
}

Result<std::wstring> normalizePath(const std::wstring& path) { return normalizeUnder(path, PathRules::windowsName); }

std::wstring markedName(std::wstring_view name, std::wstring_view mark) {
  const size_t dot = name.rfind(L'.');
  const size_t stemEnd = dot != std::wstring_view::npos && dot > 0 ? dot : name.size();
  const std::wstring_view stem = name.substr(0, stemEnd);
  const std::wstring_view extension = name.substr(stemEnd);
  const auto joined = [&](std::wstring_view front, std::wstring_view back) {
    std::wstring marked;
    marked.reserve(front.size() + mark.size() + back.size());
    marked.append(front).append(mark).append(back);
    return marked;
  };
  if (stem.size() + mark.size() + extension.size() <= kMaxNameLength) return joined(stem, extension);
  if (!extension.empty() && mark.size() + extension.size() < kMaxNameLength) {
    std::wstring marked = joined(cutAt(stem, kMaxNameLength - mark.size() - extension.size()), extension);
    // A stem cut to a few units may name a device again ("CON" before the extension).
    if (!isReservedDeviceName(marked)) return marked;
  }
  // The whole name gives way; what it keeps of itself is too long to be a device name.
  std::wstring marked = joined(cutAt(name, kMaxNameLength - mark.size()), L"");
  if (mark.empty() && endsSegmentBadly(marked)) marked.back() = L'_';
  return marked;
}

Result<ExtractionRoot> ExtractionRoot::of(const std::wstring& root) {
  ExtractionRoot resolved;
  TOLZEB_ASSIGN_OR_RETURN(resolved.full_, fullPath(root));
  // A drive root such as C:\ keeps its separator.
  while (resolved.full_.size() > 3 && (resolved.full_.back() == L'/' || resolved.full_.back() == kPathSeparator)) {
    resolved.full_.pop_back();
  }
  resolved.key_ = resolved.full_;
  for (wchar_t& c : resolved.key_) c = comparable(c);
  return resolved;
}

Result<std::wstring> ExtractionRoot::resolve(const std::wstring& entryPath) const {
  TOLZEB_TRY(validateEntryPath(entryPath));
  std::wstring joined;
  joined.reserve(full_.size() + 1 + entryPath.size());
  joined = full_;
  if (!isPathSeparator(joined.back())) joined.push_back(kPathSeparator);
  for (const wchar_t c : entryPath) joined.push_back(c == L'/' ? kPathSeparator : c);
  // A valid entry path has no empty, "." or ".." segment, none that ends in a dot or a space and no
  // device name: below a full root it is already the full path the system would make of it, so it
  // is not asked again for every entry.
  std::wstring target = std::move(joined);

  // Proven below the root: a longer path that starts with the root, at a separator boundary.
  const bool below = target.size() > key_.size() && startsWithKey(target) &&
                     (key_.back() == kPathSeparator || target[key_.size()] == kPathSeparator);
  if (!below) return unsafe(L"Archive entry would be written outside the extraction root: ", entryPath);
  return target;
}

bool ExtractionRoot::startsWithKey(const std::wstring& path) const {
  for (size_t i = 0; i < key_.size(); ++i) {
    if (comparable(path[i]) != key_[i]) return false;
  }
  return true;
}

Result<std::wstring> resolveExtractionPath(const std::wstring& root, const std::wstring& entryPath) {
  TOLZEB_TRY(validateEntryPath(entryPath));
  TOLZEB_ASSIGN_OR_RETURN(const ExtractionRoot resolved, ExtractionRoot::of(root));
  return resolved.resolve(entryPath);
}

}  // namespace tolzeb
