// Whether two paths name one file: the question "would writing here replace that?" answered the way the file system
// answers it, so that other spellings of a path ("./a", letter case on Windows, a folder reached through a link, a
// second hard link) count as the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolzeb {

// Which file an item is, as the file system tells files apart. Two names with one identity are one file.
// Windows: the volume's 64-bit serial number and the file's 128-bit id (FILE_ID_INFO), whose low half alone is not
// unique on ReFS; where a file system cannot give them, the 32-bit serial and the 64-bit file index stand in (the
// high half 0), and every identity read on that volume is read the same way. Under Wine the 128-bit id is given
// (the inode, zero-extended). POSIX: the device and the inode (the high half 0).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;      // the file id's low 64 bits; the inode on POSIX
  uint64_t fileHigh = 0;  // the file id's high 64 bits
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file or folder `path` names, links followed; nothing when it does not exist or cannot be
// examined.
std::optional<FileIdentity> identityOf(const std::wstring& path);

// True when both paths exist and name the same file or folder. Links are followed. A path that does not exist, or
// cannot be examined, names no file: false.
bool sameFile(const std::wstring& first, const std::wstring& second);

}  // namespace tolzeb
