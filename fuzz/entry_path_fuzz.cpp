// Entry paths from hostile archives: normalising is idempotent and yields valid paths, a stored
// path's Windows-safe form is a valid path, and a resolved target always lies below the
// extraction root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/entry_path.h"
#include "engine/core/fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring path;
  for (size_t i = 0; i + 1 < size; i += 2) path.push_back(wchar_t(data[i] | data[i + 1] << 8));

  const bool valid = tolzeb::validateEntryPath(path).ok();
  tolzeb::Result<std::wstring> normalized = tolzeb::normalizePath(path);
  if (normalized.hasValue()) {
    if (!tolzeb::validateEntryPath(*normalized).ok()) std::abort();
    tolzeb::Result<std::wstring> again = tolzeb::normalizePath(*normalized);
    if (again.failed() || *again != *normalized) std::abort();
  }
  if (valid && (normalized.failed() || *normalized != path)) std::abort();

  // The stored-path rules are the valid-path rules less the Windows names, which the safe form mends;
  // a valid path's names may still be longer than Windows holds, which the safe form cuts.
  const bool stored = tolzeb::validateStoredPath(path).ok();
  if (valid && !stored) std::abort();
  if (stored) {
    const std::wstring safe = tolzeb::windowsSafePath(path);
    if (tolzeb::needsWindowsSafeName(path) != (safe != path)) std::abort();
    bool longName = false;
    for (size_t start = 0, end = 0; end != std::wstring::npos; start = end + 1) {
      end = safe.find(L'/', start);
      const size_t length = (end == std::wstring::npos ? safe.size() : end) - start;
      if (length > tolzeb::kMaxNameLength) std::abort();
    }
    for (size_t start = 0, end = 0; end != std::wstring::npos; start = end + 1) {
      end = path.find(L'/', start);
      longName = longName || (end == std::wstring::npos ? path.size() : end) - start > tolzeb::kMaxNameLength;
    }
    if (valid && safe != path && !longName) std::abort();
    if (safe.size() <= tolzeb::kMaxEntryPathLength && !tolzeb::validateEntryPath(safe).ok()) std::abort();
  }

  static const std::wstring root = *tolzeb::fullPath(L"fuzz-root");
  tolzeb::Result<std::wstring> target = tolzeb::resolveExtractionPath(root, path);
  if (target.hasValue() != valid) std::abort();
  if (target.hasValue()) {
    const std::wstring prefix = root + tolzeb::kPathSeparator;
    if (target->size() <= prefix.size() || target->compare(0, prefix.size(), prefix) != 0) std::abort();
  }
  return 0;
}
