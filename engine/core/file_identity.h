// Whether two paths name one file: the question "would writing here replace that?" answered the way the file system
// answers it, so that other spellings of a path ("./a", letter case on Windows, a folder reached through a link, a
// second hard link) count as the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolzeb {

// Which file an item is, as the file system tells files apart: the volume and file number on Windows, the device and
// inode on POSIX. Two names with one identity are one file.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder `path` names, links followed; nothing when it does not exist or cannot be
// examined.
std::optional<FileIdentity> identityOf(const std::wstring& path);

// True when both paths exist and name the same file or folder. Links are followed. A path that does not exist, or
// cannot be examined, names no file: false.
bool sameFile(const std::wstring& first, const std::wstring& second);

}  // namespace tolzeb
