// How much disk a file takes, as opposed to its length: what shows whether holes were left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolzeb::testing {

// The bytes the file system has allocated to the file; none where its volume keeps no sparse
// files (or says so, as Wine does), since every byte of a file is then stored.
std::optional<uint64_t> allocatedBytes(const std::wstring& path);

}  // namespace tolzeb::testing
