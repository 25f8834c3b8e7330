#include "engine/core/entry_path.h"

#include <algorithm>
#include <string_view>

#include "engine/core/fs.h"

namespace tolzeb {
namespace {

Failure unsafe(const wchar_t* text) { return Failure{StatusCode::path_unsafe, text}; }
Failure unsafe(const wchar_t* text, const std::wstring& path) { return Failure{StatusCode::path_unsafe, text + path}; }

wchar_t asciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }
wchar_t asciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

bool isReservedCharacter(wchar_t c) {
  return c == L'"' || c == L'*' || c == L'<' || c == L'>' || c == L'?' || c == L'|';
}

// What no Windows name holds: NUL and the other control characters below U+0020, the separator
// '\', the stream marker ':' and the wildcards. U+007F is an ordinary character to Windows.
bool isForbiddenInName(wchar_t c) { return uint32_t(c) < 0x20 || c == L'\\' || c == L':' || isReservedCharacter(c); }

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

std::wstring comparable(std::wstring path) {
  if (kPathsIgnoreCase) std::transform(path.begin(), path.end(), path.begin(), asciiLower);
  return path;
}

}  // namespace

// Windows also reads the superscript digits one, two and three as the port numbers 1, 2 and 3.
bool isPortDigit(wchar_t c) { return (c >= L'1' && c <= L'9') || c == 0x00B9 || c == 0x00B2 || c == 0x00B3; }

bool isReservedDeviceName(std::wstring_view segment) {
  // Every device name starts with one of these letters, which settles most segments at once.
  const wchar_t first = segment.empty() ? L'\0' : asciiUpper(segment.front());
  if (first != L'C' && first != L'P' && first != L'A' && first != L'N' && first != L'L') return false;
  std::wstring_view stem = segment.substr(0, segment.find(L'.'));
  // Windows drops the spaces before an extension when it looks for a device: "con .txt" is CON.
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  // Compared in place: every segment of every path of a scanned tree comes through here.
  const auto startsAs = [&](std::wstring_view device) {
    return stem.size() >= device.size() && std::equal(device.begin(), device.end(), stem.begin(),
                                                      [](wchar_t d, wchar_t c) { return asciiUpper(c) == d; });
  };
  const auto is = [&](std::wstring_view device) { return stem.size() == device.size() && startsAs(device); };
  if (is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL")) return true;
  if (is(L"CONIN$") || is(L"CONOUT$")) return true;
  return stem.size() == 4 && (startsAs(L"COM") || startsAs(L"LPT")) && isPortDigit(stem[3]);
}

namespace {

// What a stored path is checked for. Every path must stay below wherever it is extracted; only a
// path this system writes or places must also be one that Windows can hold as it stands.
enum class PathRules { belowRoot, windowsName };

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

  // Read from an archive, each of these characters is written as '_' (windowsSafePath), so none
  // acts as a separator or names a stream there: a stored "..\\x" is the file ".._x".
  if (windowsName) {
    for (const wchar_t c : path) {
      if (c == 0) return unsafe(L"Archive entry path contains NUL");
      if (uint32_t(c) < 0x20) return unsafe(L"Archive entry path contains a control character");
      if (c == L'\\') return unsafe(L"Archive entry path contains a backslash; stored paths use '/': ", path);
      if (c == L':') return unsafe(L"Archive entry path contains ':' (alternate data stream): ", path);
      if (isReservedCharacter(c))
        return unsafe(L"Archive entry path contains a wildcard or reserved character: ", path);
    }
  }

  Status segmentStatus;
  forEachSegment(path, [&](std::wstring_view segment) {
    if (segment.empty()) {
      segmentStatus = unsafe(L"Archive entry path has an empty segment: ", path);
    } else if (segment == L"." || segment == L"..") {
      segmentStatus = unsafe(L"Archive entry path contains a relative segment: ", path);
    } else if (!windowsName) {
    } else if (segment.back() == L'.' || segment.back() == L' ') {
      segmentStatus = unsafe(L"Archive entry path segment ends with a dot or space: ", path);
    } else if (isReservedDeviceName(segment)) {
      segmentStatus = unsafe(L"Archive entry path uses a reserved device name: ", path);
    }
    return !segmentStatus.failed();
  });
  return segmentStatus;
}

// The canonical form: '\' becomes '/', empty and "." segments go, the result is checked.
Result<std::wstring> normalizeUnder(const std::wstring& path, PathRules rules) {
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

bool endsSegmentBadly(std::wstring_view segment) {
  return !segment.empty() && (segment.back() == L'.' || segment.back() == L' ');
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
}

}  // namespace

Status validateEntryPath(const std::wstring& path) { return checkPath(path, PathRules::windowsName); }

Status validateStoredPath(const std::wstring& path) { return checkPath(path, PathRules::belowRoot); }

bool needsWindowsSafeName(std::wstring_view path) {
  bool needed = false;
  forEachSegment(path, [&](std::wstring_view segment) {
    needed = endsSegmentBadly(segment) || isReservedDeviceName(segment) ||
             std::any_of(segment.begin(), segment.end(), isForbiddenInName);
    return !needed;
  });
  return needed;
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
  return normalizeUnder(path, PathRules::belowRoot);
}

Result<std::wstring> normalizePath(const std::wstring& path) { return normalizeUnder(path, PathRules::windowsName); }

Result<ExtractionRoot> ExtractionRoot::of(const std::wstring& root) {
  ExtractionRoot resolved;
  TOLZEB_ASSIGN_OR_RETURN(resolved.full_, fullPath(root));
  // A drive root such as C:\ keeps its separator.
  while (resolved.full_.size() > 3 && (resolved.full_.back() == L'/' || resolved.full_.back() == kPathSeparator)) {
    resolved.full_.pop_back();
  }
  resolved.key_ = comparable(resolved.full_);
  return resolved;
}

Result<std::wstring> ExtractionRoot::resolve(const std::wstring& entryPath) const {
  TOLZEB_TRY(validateEntryPath(entryPath));
  std::wstring entry = entryPath;
  std::replace(entry.begin(), entry.end(), L'/', kPathSeparator);
  TOLZEB_ASSIGN_OR_RETURN(std::wstring target, fullPath(joinPath(full_, entry)));

  // Proven below the root: a longer path that starts with the root, at a separator boundary.
  const std::wstring targetKey = comparable(target);
  const bool below = targetKey.size() > key_.size() && targetKey.compare(0, key_.size(), key_) == 0 &&
                     (key_.back() == kPathSeparator || targetKey[key_.size()] == kPathSeparator);
  if (!below) return unsafe(L"Archive entry would be written outside the extraction root: ", entryPath);
  return target;
}

Result<std::wstring> resolveExtractionPath(const std::wstring& root, const std::wstring& entryPath) {
  TOLZEB_TRY(validateEntryPath(entryPath));
  TOLZEB_ASSIGN_OR_RETURN(const ExtractionRoot resolved, ExtractionRoot::of(root));
  return resolved.resolve(entryPath);
}

}  // namespace tolzeb
