/*
 * Gives the space that stat reports as allocated to a file, counted in 512-byte blocks; a path
 * that fails UTF-8 conversion or stat gives no value.
 */
#include <sys/stat.h>

#include "engine/core/text.h"
#include "support/allocated_size.h"

namespace tolzeb::testing {

std::optional<uint64_t> allocatedBytes(const std::wstring& path) {
  const auto name = utf16ToUtf8(path);
  if (name.failed()) return std::nullopt;
  struct stat facts {};
  if (::stat(std::string(name->begin(), name->end()).c_str(), &facts) != 0) return std::nullopt;
  return uint64_t(facts.st_blocks) * 512;  // st_blocks counts 512-byte units everywhere
}

}  // namespace tolzeb::testing
