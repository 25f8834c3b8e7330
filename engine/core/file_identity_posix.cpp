/*
 * Reads an identity on POSIX from stat, which follows links, after converting the UTF-16 path to
 * UTF-8.
 */
#include <sys/stat.h>

#include "engine/core/file_identity.h"
#include "engine/core/text.h"

namespace tolzeb {

std::optional<FileIdentity> identityOf(const std::wstring& path) {
  const Result<std::vector<uint8_t>> bytes = utf16ToUtf8(path);
  if (bytes.failed()) return std::nullopt;
  const std::string location(bytes->begin(), bytes->end());
  struct stat info {};
  if (::stat(location.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
}

bool sameFile(const std::wstring& first, const std::wstring& second) {
  const std::optional<FileIdentity> a = identityOf(first);
  // Checking a first keeps two failing paths from matching as two empty optionals.
  return a && a == identityOf(second);
}

}  // namespace tolzeb
