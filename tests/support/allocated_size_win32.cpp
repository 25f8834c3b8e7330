/*
 * Asks Windows for a file's allocated size, but only on volumes that report support for sparse
 * files.
 */
#include <windows.h>

#include "engine/core/fs.h"
#include "support/allocated_size.h"

namespace tolzeb::testing {

std::optional<uint64_t> allocatedBytes(const std::wstring& path) {
  const std::wstring longPath = toLongPath(path);
  wchar_t volume[MAX_PATH + 1] = {};
  DWORD flags = 0;
  if (!GetVolumePathNameW(longPath.c_str(), volume, MAX_PATH + 1) ||
      !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
      (flags & FILE_SUPPORTS_SPARSE_FILES) == 0) {
    return std::nullopt;
  }
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(longPath.c_str(), &high);
  // INVALID_FILE_SIZE can also be a genuine low word, so only a set error marks a failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
  return uint64_t(high) << 32 | low;
}

}  // namespace tolzeb::testing
