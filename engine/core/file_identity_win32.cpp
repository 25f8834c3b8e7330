/*
 * Reads an identity on Windows by making the path full and long, opening it only to read
 * attributes, and asking the open handle for its identity. Any failed step gives no identity.
 */
#include <windows.h>

#include "engine/core/file_identity.h"
#include "engine/core/fs.h"

namespace tolzeb {

std::optional<FileIdentity> identityOf(const std::wstring& path) {
  const Result<std::wstring> full = fullPath(path);
  if (full.failed()) return std::nullopt;
  const std::wstring longPath = toLongPath(full.value());
  // Only the file's identity is read. Backup semantics let a folder be opened too.
  HANDLE handle =
      CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const UniqueHandle opened(reinterpret_cast<UniqueHandle::Native>(handle));
  const Result<FileIdentity> identity = opened.identity();
  if (identity.failed()) return std::nullopt;
  return identity.value();
}

bool sameFile(const std::wstring& first, const std::wstring& second) {
  const std::optional<FileIdentity> a = identityOf(first);
  // The check on a keeps two paths that both fail from comparing equal as two empty optionals.
  return a && a == identityOf(second);
}

}  // namespace tolzeb
