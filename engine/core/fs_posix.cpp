// The file layer over POSIX. It follows the Windows behaviour as closely as the platform allows:
// '/' is the only separator, full paths are computed lexically (like GetFullPathNameW, never
// through the file system's links), attributes are synthesised from the mode, and wide paths are
// converted strictly to UTF-8 at the system-call boundary.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/fs.h"
#include "engine/core/fs_platform.h"
#include "engine/core/text.h"
#include "engine/core/types.h"

namespace tolzeb {

const wchar_t kPathSeparator = L'/';
const bool kPathsIgnoreCase = false;
const bool kNamesLoseTrailingDotsAndSpaces = false;

namespace {

constexpr uint64_t kMaxRequestBytes = 0x10000000;
// Linux reads this much ahead of a file's reader unless told otherwise.
constexpr off_t kDefaultReadAheadBytes = 128 << 10;
// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr int64_t kFiletimeEpochOffsetSeconds = 11644473600;
constexpr uint64_t kFiletimeTicksPerSecond = 10000000;
// Failures on handles name this instead of a path. A string object, so that reporting a failure
// allocates nothing before errno is read.
using fs_platform::kHandleName;

Failure invalidHandle() { return Failure{StatusCode::io_failure, L"Invalid file handle"}; }
Failure noProgress() { return Failure{StatusCode::io_failure, L"Write made no progress"}; }
Failure notARegularFile(const wchar_t* action, const std::wstring& path) {
  return Failure{StatusCode::already_exists, std::wstring(action) + L" '" + path + L"': not a regular file"};
}

// A wide path that cannot be written as UTF-8 cannot name any file here.
Result<std::string> nativePath(const wchar_t* action, const std::wstring& path) {
  Result<std::vector<uint8_t>> bytes = utf16ToUtf8(path);
  if (bytes.failed()) {
    return Failure{StatusCode::invalid_argument,
                   std::wstring(action) + L" '" + path + L"': " + bytes.failure().message};
  }
  return std::string(bytes->begin(), bytes->end());
}

// Appends the name's UTF-16 form; false, leaving `out` to be cut back, when it is not UTF-8.
// Most names are ASCII, widened here without a string of their own.
bool appendNameUnits(const char* name, std::u16string& out) {
  const size_t length = std::strlen(name);
  if (std::all_of(name, name + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.append(name, name + length);
    return true;
  }
  Result<std::wstring> text = utf8ToUtf16(reinterpret_cast<const uint8_t*>(name), length);
  if (text.failed()) return false;
  appendUnits(out, text.value());
  return true;
}

std::optional<std::wstring> wideName(const char* name) {
  Result<std::wstring> text = utf8ToUtf16(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
  if (text.failed()) return std::nullopt;
  return std::move(text).value();
}

// A name that is not UTF-8, shown so that the user can find it: ASCII as it is, every other byte
// as \xNN.
std::wstring escapedName(const char* name) {
  static const wchar_t kHexDigits[] = L"0123456789ABCDEF";
  std::wstring shown;
  for (const char* c = name; *c; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown.push_back(wchar_t(byte));
    } else {
      shown += L"\\x";
      shown.push_back(kHexDigits[byte >> 4]);
      shown.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  return shown;
}

uint64_t toFiletime(const struct timespec& time) {
  const int64_t seconds = int64_t(time.tv_sec) + kFiletimeEpochOffsetSeconds;
  if (seconds < 0) return 0;
  return uint64_t(seconds) * kFiletimeTicksPerSecond + uint64_t(time.tv_nsec) / 100;
}

struct timespec fromFiletime(uint64_t filetime) {
  struct timespec time {};
  time.tv_sec = time_t(int64_t(filetime / kFiletimeTicksPerSecond) - kFiletimeEpochOffsetSeconds);
  time.tv_nsec = long(filetime % kFiletimeTicksPerSecond) * 100;
  return time;
}

// The times that set the last-write time alone; false for a FILETIME with the top bit set, which
// Windows refuses and so does this layer.
bool lastWriteOnly(uint64_t modified, struct timespec (&times)[2]) {
  if (modified > uint64_t(INT64_MAX)) return false;
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = fromFiletime(modified);
  return true;
}

// Links report themselves as reparse points, with the directory bit of their target, as
// Windows reports directory links. FIFOs, sockets and devices are reported the same way, so
// that nothing reads from them or descends into them.
// `name` is relative to `directory` (AT_FDCWD for a path); it is looked at again only for a link.
FileInfo describe(const struct stat& own, int directory, const char* name) {
  FileInfo info;
  bool isDirectory = S_ISDIR(own.st_mode);
  const bool special = !S_ISDIR(own.st_mode) && !S_ISREG(own.st_mode);
  if (S_ISLNK(own.st_mode)) {
    struct stat target {};
    isDirectory = ::fstatat(directory, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
  info.isDirectory = isDirectory;
  info.isReparsePoint = special;
  info.size = S_ISREG(own.st_mode) ? uint64_t(own.st_size) : 0;
  info.modified = toFiletime(own.st_mtim);
  info.attributes = isDirectory ? kAttributeDirectory : kAttributeArchive;
  if ((own.st_mode & S_IWUSR) == 0) info.attributes |= kAttributeReadOnly;
  if (special) info.attributes |= kAttributeReparsePoint;
  return info;
}

// The longest run of a path handed to one call: the system's limit on a path, its last byte the
// terminating zero.
constexpr size_t kLongestPathPiece = PATH_MAX - 1;

// Where the system calls find `location`: a folder held open and the rest of the path below it, so
// that a path past the system's limit is taken too. A short path is its own rest below the current
// directory (AT_FDCWD); a longer one is opened a piece at a time, each piece below the last, links
// followed as they would be in the whole path.
class Reached {
 public:
  // False, with errno set, when a piece on the way cannot be opened.
  bool reach(const std::string& location) {
    folder_.close();
    rest_ = location.c_str();
    for (size_t start = 0; location.size() - start > kLongestPathPiece;) {
      // Every name is shorter than a piece: a separator ends one within it.
      const size_t end = location.rfind('/', start + kLongestPathPiece);
      if (end == std::string::npos || end <= start) {
        errno = ENAMETOOLONG;
        return false;
      }
      const std::string piece = location.substr(start, end - start);
      int fd;
      do {
        fd = ::openat(at(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return false;
      folder_ = UniqueHandle(fd);
      start = end + 1;
      rest_ = location.c_str() + start;
    }
    return true;
  }
  int at() const { return isValidHandle(folder_) ? int(folder_.native()) : AT_FDCWD; }
  const char* rest() const { return rest_; }

 private:
  UniqueHandle folder_;
  const char* rest_ = "";
};

Result<UniqueHandle> openFile(const wchar_t* action, const std::wstring& path, int flags) {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, path));
  Reached reached;
  if (!reached.reach(location)) return lastErrorStatus(action, path);
  int fd;
  do {
    fd = ::openat(reached.at(), reached.rest(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return lastErrorStatus(action, path);
  return UniqueHandle(fd);
}

// lstat of a path of any length; false with errno set.
bool ownStatus(const std::string& location, struct stat& own) {
  Reached reached;
  return reached.reach(location) && ::fstatat(reached.at(), reached.rest(), &own, AT_SYMLINK_NOFOLLOW) == 0;
}

// Closes a directory stream on every way out of the enumeration.
class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* stream) : stream_(stream) {}
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream() {
    if (stream_) ::closedir(stream_);
  }
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

// strerror_r comes in two flavours; glibc picks the one that returns the text.
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* messageFrom(const char* result, const char*) { return result; }

}  // namespace

namespace fs_platform {

std::wstring systemMessage(uint32_t error) {
  char buffer[256] = {};
  const char* text = messageFrom(::strerror_r(int(error), buffer, sizeof buffer), buffer);
  if (text == nullptr) return std::wstring();
  std::optional<std::wstring> wide = wideName(text);
  if (!wide) return std::wstring();
  while (!wide->empty() && (wide->back() == L'\r' || wide->back() == L'\n')) wide->pop_back();
  return *wide;
}

StatusCode statusCodeFor(uint32_t error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return StatusCode::not_found;
    case EEXIST:
      return StatusCode::already_exists;
    default:
      return StatusCode::io_failure;
  }
}

FileProblem fileProblemFor(uint32_t error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return FileProblem::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileProblem::AccessDenied;
    case EBUSY:
    case ETXTBSY:
      return FileProblem::InUse;
    default:
      return FileProblem::None;
  }
}

uint32_t currentError() { return uint32_t(errno); }

}  // namespace fs_platform

// --- Handles ---

bool isValidHandle(const UniqueHandle& handle) { return handle.native() >= 0; }

void UniqueHandle::close() {
  // Not retried on EINTR: Linux releases the descriptor either way.
  if (isValidHandle(*this)) ::close(int(native_));
  native_ = kNone;
}

Result<uint64_t> UniqueHandle::readAtNoSeek(uint64_t offset, void* buffer, uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  uint64_t done = 0;
  while (done < length) {
    const size_t request = size_t(std::min(length - done, kMaxRequestBytes));
    const ssize_t got = ::pread(int(native_), static_cast<uint8_t*>(buffer) + done, request, off_t(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastErrorStatus(L"Read failed on", kHandleName);
    }
    if (got == 0) break;
    done += uint64_t(got);
  }
  return done;
}

Result<uint64_t> UniqueHandle::readAt(uint64_t offset, void* buffer, uint64_t length) const {
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t done, readAtNoSeek(offset, buffer, length));
  // pread leaves the position alone; a Windows positioned read leaves it behind the bytes.
  if (done > 0 && ::lseek(int(native_), off_t(offset + done), SEEK_SET) < 0)
    return lastErrorStatus(L"Read failed on", kHandleName);
  return done;
}

Status UniqueHandle::writeAll(const void* data, uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::write))
    return errorStatus(L"Write failed on", kHandleName, injected);
  uint64_t done = 0;
  while (done < length) {
    const size_t request = size_t(std::min(length - done, kMaxRequestBytes));
    const ssize_t written = ::write(int(native_), static_cast<const uint8_t*>(data) + done, request);
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastErrorStatus(L"Write failed on", kHandleName);
    }
    if (written == 0) return noProgress();
    done += uint64_t(written);
  }
  return Status();
}

Status UniqueHandle::writeAt(uint64_t offset, const void* data, uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::write))
    return errorStatus(L"Positioned write failed on", kHandleName, injected);
  const int fd = int(native_);
  uint64_t done = 0;
  while (done < length) {
    const size_t request = size_t(std::min(length - done, kMaxRequestBytes));
    const ssize_t written = ::pwrite(fd, static_cast<const uint8_t*>(data) + done, request, off_t(offset + done));
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastErrorStatus(L"Positioned write failed on", kHandleName);
    }
    if (written == 0) return noProgress();
    done += uint64_t(written);
  }
  if (done > 0 && ::lseek(fd, off_t(offset + done), SEEK_SET) < 0) {
    return lastErrorStatus(L"Positioned write failed on", kHandleName);
  }
  return Status();
}

Result<uint64_t> UniqueHandle::filePosition() const {
  if (!isValidHandle(*this)) return invalidHandle();
  const off_t position = ::lseek(int(native_), 0, SEEK_CUR);
  if (position < 0) return lastErrorStatus(L"Cannot query position of", kHandleName);
  return uint64_t(position);
}

Result<uint64_t> UniqueHandle::fileSize() const {
  if (!isValidHandle(*this)) return invalidHandle();
  struct stat status {};
  if (::fstat(int(native_), &status) != 0) return lastErrorStatus(L"Cannot query size of", kHandleName);
  return uint64_t(status.st_size);
}

Result<bool> UniqueHandle::isRegularFile() const {
  if (!isValidHandle(*this)) return invalidHandle();
  struct stat status {};
  if (::fstat(int(native_), &status) != 0) return lastErrorStatus(L"Cannot query the kind of", kHandleName);
  return S_ISREG(status.st_mode);
}

Result<uint64_t> UniqueHandle::lastWriteTime() const {
  if (!isValidHandle(*this)) return invalidHandle();
  struct stat status {};
  if (::fstat(int(native_), &status) != 0) return lastErrorStatus(L"Cannot query times of", kHandleName);
  return toFiletime(status.st_mtim);
}

Status UniqueHandle::setLastWriteTime(uint64_t modified) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (modified == 0) return Status();
  struct timespec times[2];
  if (!lastWriteOnly(modified, times)) return errorStatus(L"Cannot set times on", kHandleName, EINVAL);
  if (::futimens(int(native_), times) != 0) return lastErrorStatus(L"Cannot set times on", kHandleName);
  return Status();
}

Result<FileStamp> UniqueHandle::stamp() const {
  if (!isValidHandle(*this)) return invalidHandle();
  struct stat status {};
  if (::fstat(int(native_), &status) != 0) return lastErrorStatus(L"Cannot query times of", kHandleName);
  return FileStamp{uint64_t(status.st_size), toFiletime(status.st_mtim), toFiletime(status.st_ctim)};
}

Status UniqueHandle::setFileLength(uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (::lseek(int(native_), off_t(length), SEEK_SET) < 0) return lastErrorStatus(L"Cannot seek in", kHandleName);
  int result;
  do {
    result = ::ftruncate(int(native_), off_t(length));
  } while (result != 0 && errno == EINTR);
  if (result != 0) return lastErrorStatus(L"Cannot set the length of", kHandleName);
  return Status();
}

Status UniqueHandle::extendWithHole(uint64_t length) const { return setFileLength(length); }

Status UniqueHandle::flushFile() const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedFlushFailure(*this))
    return errorStatus(L"Flush failed on", kHandleName, injected);
  if (::fsync(int(native_)) != 0) return lastErrorStatus(L"Flush failed on", kHandleName);
  return Status();
}

Result<FileIdentity> UniqueHandle::identity() const {
  if (!isValidHandle(*this)) return invalidHandle();
  struct stat status {};
  if (::fstat(int(native_), &status) != 0) return lastErrorStatus(L"Cannot examine", kHandleName);
  return FileIdentity{uint64_t(status.st_dev), uint64_t(status.st_ino)};
}

Status fs_platform::copyStampInto(const UniqueHandle& from, const UniqueHandle& copy) {
  struct stat status {};
  if (::fstat(int(from.native()), &status) != 0) return lastErrorStatus(L"Cannot examine", kHandleName);
  TOLZEB_TRY(copy.setLastWriteTime(toFiletime(status.st_mtim)));
  if (::fchmod(int(copy.native()), status.st_mode & 07777) != 0)
    return lastErrorStatus(L"Cannot set attributes on", kHandleName);
  return Status();
}

Status UniqueHandle::closeReporting() {
  if (!isValidHandle(*this)) return invalidHandle();
  const int fd = int(std::exchange(native_, kNone));
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::close)) {
    ::close(fd);
    return errorStatus(L"Cannot close", kHandleName, injected);
  }
  // Not retried on EINTR: Linux releases the descriptor either way, and the data went as it went.
  if (::close(fd) != 0 && errno != EINTR) return lastErrorStatus(L"Cannot close", kHandleName);
  return Status();
}

// --- Paths ---

std::wstring toLongPath(const std::wstring& path) { return path; }

bool isDevicePath(const std::wstring&) { return false; }

void splitPath(const std::wstring& path, std::wstring& parent, std::wstring& name) {
  const size_t separator = path.rfind(L'/');
  if (separator == std::wstring::npos) {
    std::wstring whole = path;
    parent.clear();
    name = std::move(whole);
    return;
  }
  // The parent of /x is the root itself, as C:\ is on Windows.
  std::wstring before = separator == 0 ? std::wstring(L"/") : path.substr(0, separator);
  std::wstring after = path.substr(separator + 1);
  parent = std::move(before);
  name = std::move(after);
}

Result<std::wstring> fullPath(const std::wstring& path) {
  if (path.empty()) return Failure{StatusCode::invalid_argument, L"Empty path"};
  std::wstring absolute = path;
  if (path.front() != L'/') {
    std::string directory(256, '\0');
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
      if (errno != ERANGE) return lastErrorStatus(L"Cannot resolve", path);
      directory.resize(directory.size() * 2);
    }
    std::optional<std::wstring> wideDirectory = wideName(directory.c_str());
    if (!wideDirectory) {
      return Failure{StatusCode::io_failure,
                     L"Cannot resolve '" + path + L"': the current directory's name is not valid UTF-8"};
    }
    absolute = joinPath(*wideDirectory, path);
  }
  // "." and ".." are resolved on the text alone; ".." at the root stays at the root. Built in
  // place: extraction resolves every entry's path through here.
  std::wstring resolved;
  resolved.reserve(absolute.size());
  const std::wstring_view text = absolute;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'/', start);
    if (end == std::wstring_view::npos) end = text.size();
    const std::wstring_view segment = text.substr(start, end - start);
    if (segment == L"..") {
      resolved.resize(std::min(resolved.size(), resolved.rfind(L'/')));
    } else if (!segment.empty() && segment != L".") {
      resolved += L'/';
      resolved += segment;
    }
    start = end + 1;
  }
  if (resolved.empty()) resolved = L"/";
  return resolved;
}

bool pathExists(const std::wstring& path) {
  Result<std::string> location = nativePath(L"", path);
  struct stat own {};
  return location.hasValue() && ownStatus(*location, own);
}

bool isDirectory(const std::wstring& path) {
  Result<std::string> location = nativePath(L"", path);
  if (location.failed()) return false;
  Reached reached;
  struct stat own {};
  return reached.reach(*location) && ::fstatat(reached.at(), reached.rest(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
         describe(own, reached.at(), reached.rest()).isDirectory;
}

// --- Operations on paths ---

namespace {

// Descriptor operations are retried when a signal interrupts them.
template <typename Call>
int retried(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// What openForRead asks of a file it opened: no directory; the read-ahead hint for a large file.
Result<UniqueHandle> readableFile(UniqueHandle file, const wchar_t* action, const std::wstring& path) {
  const int fd = int(file.native());
  struct stat status {};
  if (::fstat(fd, &status) != 0) return lastErrorStatus(action, path);
  if (S_ISDIR(status.st_mode)) return errorStatus(action, path, EISDIR);
  // The hint only widens read-ahead; a file within the default window gains nothing from it.
  if (status.st_size > kDefaultReadAheadBytes) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

}  // namespace

Result<UniqueHandle> openForRead(const std::wstring& path) {
  const wchar_t* action = L"Cannot open for reading";
  // Non-blocking, so that a FIFO without a writer does not hang the open. The flag stays: the
  // handle is only ever read with pread, which a regular file serves whole whatever the flag, and
  // which a pipe or terminal refuses at once either way. Clearing it would cost two calls per file.
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openFile(action, path, O_RDONLY | O_NONBLOCK));
  return readableFile(std::move(file), action, path);
}

Result<UniqueHandle> openFolderForReading(const std::wstring& path) {
  return openFile(L"Cannot open folder", path, O_RDONLY | O_DIRECTORY);
}

Result<UniqueHandle> openForReadIn(const UniqueHandle& folder, const std::wstring& name, const std::wstring& path) {
  if (!isValidHandle(folder)) return openForRead(path);
  const wchar_t* action = L"Cannot open for reading";
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, name));
  const int fd =
      retried([&] { return ::openat(int(folder.native()), location.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return lastErrorStatus(action, path);
  return readableFile(UniqueHandle(fd), action, path);
}

Result<uint64_t> fileSizeIn(const UniqueHandle& folder, const std::wstring& name, const std::wstring& path) {
  const bool held = isValidHandle(folder);
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot stat", held ? name : path));
  struct stat status {};
  if (::fstatat(held ? int(folder.native()) : AT_FDCWD, location.c_str(), &status, 0) != 0)
    return lastErrorStatus(L"Cannot stat", path);
  return S_ISREG(status.st_mode) ? uint64_t(status.st_size) : 0;
}

Result<UniqueHandle> openForUpdate(const std::wstring& path) {
  const wchar_t* action = L"Cannot open for updating";
  // Non-blocking, so that a FIFO is refused rather than waited on.
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openFile(action, path, O_RDWR | O_NONBLOCK));
  const int fd = int(file.native());
  struct stat status {};
  if (::fstat(fd, &status) != 0) return lastErrorStatus(action, path);
  if (!S_ISREG(status.st_mode)) return notARegularFile(action, path);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return lastErrorStatus(action, path);
  return file;
}

Result<UniqueHandle> openForWrite(const std::wstring& path, bool exclusive) {
  return openFile(L"Cannot open for writing", path, O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC));
}

Result<FileInfo> statPath(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot stat", path));
  Reached reached;
  struct stat own {};
  if (!reached.reach(location) || ::fstatat(reached.at(), reached.rest(), &own, AT_SYMLINK_NOFOLLOW) != 0)
    return lastErrorStatus(L"Cannot stat", path);
  FileInfo info = describe(own, reached.at(), reached.rest());
  info.path = path;
  return info;
}

Status deleteFile(const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot delete", path));
  if (::unlink(location.c_str()) == 0) return Status();
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return Status();
  return errorStatus(L"Cannot delete", path, uint32_t(error));
}

Status renameReplace(const std::wstring& from, const std::wstring& to) {
  const wchar_t* action = L"Cannot rename to";
  TOLZEB_ASSIGN_OR_RETURN(const std::string source, nativePath(action, from));
  TOLZEB_ASSIGN_OR_RETURN(const std::string destination, nativePath(action, to));
  if (::rename(source.c_str(), destination.c_str()) != 0) return lastErrorStatus(action, to);
  // The move is on disk once the directory that holds the new name is.
  std::wstring parent;
  std::wstring name;
  splitPath(to, parent, name);
  TOLZEB_ASSIGN_OR_RETURN(const std::string directory, nativePath(action, parent.empty() ? L"." : parent));
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lastErrorStatus(action, to);
  UniqueHandle directoryHandle(fd);
  // Some file systems cannot sync a directory at all (EINVAL); the rename itself stands.
  if (::fsync(fd) != 0 && errno != EINVAL) return lastErrorStatus(action, to);
  return Status();
}

Result<std::wstring> resolvedPath(const std::wstring& path) {
  const wchar_t* action = L"Cannot resolve";
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, path));
  char* resolved = ::realpath(location.c_str(), nullptr);
  if (resolved == nullptr) return lastErrorStatus(action, path);
  std::optional<std::wstring> wide = wideName(resolved);
  std::free(resolved);
  if (!wide) return Failure{StatusCode::io_failure, std::wstring(action) + L" '" + path + L"': not valid UTF-8"};
  return std::move(*wide);
}

Status copyAccessFrom(const std::wstring& original, const UniqueHandle& replacement) {
  const wchar_t* action = L"Cannot read the permissions of";
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, original));
  struct stat info {};
  if (::stat(location.c_str(), &info) != 0) return lastErrorStatus(action, original);
  const int fd = int(replacement.native());
  // Taking over the owner and group may be refused; then the group's and others' permissions
  // would be given to another group, so they are left out.
  const bool owned = ::fchown(fd, info.st_uid, info.st_gid) == 0;
  const mode_t wanted = info.st_mode & (owned ? 07777 : 07700);
  if (::fchmod(fd, wanted) == 0) return Status();
  const uint32_t error = fs_platform::currentError();
  // Some file systems give every file the same permissions and refuse to change them.
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) == wanted) return Status();
  return errorStatus(L"Cannot set the permissions of", original, error);
}

namespace {

constexpr uint32_t kSettableAttributes = 0x2027;

// Only read-only has a POSIX meaning: the owner's write permission. Nothing is changed when the
// mode already says what the attributes do, which is the common case of a file just written.
Status applyAttributes(int directory, const std::string& location, const std::wstring& path, uint32_t kept,
                       int statFlags) {
  const wchar_t* action = L"Cannot set attributes on";
  struct stat status {};
  if (::fstatat(directory, location.c_str(), &status, statFlags) != 0) return lastErrorStatus(action, path);
  // chmod would pass a link on to what it names.
  if (S_ISLNK(status.st_mode)) return errorStatus(action, path, ELOOP);
  const mode_t old = status.st_mode & 07777;
  const mode_t mode = (kept & kAttributeReadOnly) ? old & ~mode_t(S_IWUSR) : old | S_IWUSR;
  if (mode == old) return Status();
  if (::fchmodat(directory, location.c_str(), mode, 0) != 0) return lastErrorStatus(action, path);
  return Status();
}

Status applyFileTimes(int directory, const std::string& location, const std::wstring& path, uint64_t modified,
                      int flags) {
  const wchar_t* action = L"Cannot set times on";
  struct timespec times[2];
  if (!lastWriteOnly(modified, times)) return errorStatus(action, path, EINVAL);
  if (::utimensat(directory, location.c_str(), times, flags) != 0) return lastErrorStatus(action, path);
  return Status();
}

}  // namespace

Status UniqueHandle::setTimeAndAttributes(uint64_t modified, uint32_t attributes) const {
  if (const uint32_t injected = fs_platform::injectedStampFailure())
    return errorStatus(L"Cannot set times on", kHandleName, injected);
  TOLZEB_TRY(setLastWriteTime(modified));
  // Only read-only has a meaning here, and a file is made writable by its owner: nothing else to do.
  if ((attributes & kAttributeReadOnly) == 0) return Status();
  const wchar_t* action = L"Cannot set attributes on";
  struct stat status {};
  if (::fstat(int(native_), &status) != 0) return lastErrorStatus(action, kHandleName);
  const mode_t old = status.st_mode & 07777;
  if ((old & S_IWUSR) != 0 && ::fchmod(int(native_), old & ~mode_t(S_IWUSR)) != 0)
    return lastErrorStatus(action, kHandleName);
  return Status();
}

Status setAttributes(const std::wstring& path, uint32_t attributes) {
  const uint32_t kept = attributes & kSettableAttributes;
  if (kept == 0) return Status();
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot set attributes on", path));
  Reached reached;
  if (!reached.reach(location)) return lastErrorStatus(L"Cannot set attributes on", path);
  return applyAttributes(reached.at(), reached.rest(), path, kept, 0);
}

Status setFileTimes(const std::wstring& path, uint64_t modified) {
  if (modified == 0) return Status();
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot set times on", path));
  Reached reached;
  if (!reached.reach(location)) return lastErrorStatus(L"Cannot set times on", path);
  return applyFileTimes(reached.at(), reached.rest(), path, modified, 0);
}

Status createDirectories(const std::wstring& path) {
  if (path.empty()) return Failure{StatusCode::invalid_argument, L"Empty directory path"};
  std::wstring target = path;
  while (target.size() > 1 && target.back() == L'/') target.pop_back();
  if (isDirectory(target)) return Status();

  std::vector<std::wstring> missing;
  std::wstring current = target;
  while (!current.empty()) {
    if (pathExists(current)) break;
    missing.push_back(current);
    std::wstring parent;
    std::wstring name;
    splitPath(current, parent, name);
    if (parent.empty() || parent == current) break;
    current = std::move(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const wchar_t* action = L"Cannot create directory";
    TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, *it));
    Reached reached;
    if (reached.reach(location) && ::mkdirat(reached.at(), reached.rest(), 0777) == 0) continue;
    const int error = errno;
    if (error != EEXIST) return errorStatus(action, *it, uint32_t(error));
  }
  return Status();
}

// --- Writing inside a held directory ---

namespace {

// Already there, in the way: the same code as a name that is taken.
Failure linkInTheChain(const std::wstring& path) {
  return Failure{StatusCode::already_exists, L"A link or a file stands where a folder should be: '" + path + L"'"};
}

// The name no longer holds the file a caller noted there: what stands there now is not touched.
Failure notTheFileNoted(const wchar_t* action, const std::wstring& path) {
  return Failure{StatusCode::already_exists, std::wstring(action) + L" '" + path + L"': another item stands there now"};
}

}  // namespace

// The root a chain of folders was opened below, and a watch on every folder opened under it: an event
// (a folder moved, or gone) ends the trust in the watch for good, and the chain is looked down again.
struct HeldChain {
  explicit HeldChain(UniqueHandle root) : top(std::move(root)) {}

  // Watches the folder open as `folder`; one that cannot be watched ends the trust.
  void watch(int folder) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!trusted) return;
    // Each watch keeps its folder in the kernel's memory: a tree of more folders is looked down.
    constexpr size_t kMostWatches = 8192;
    if (watches >= kMostWatches) {
      trusted = false;
      return;
    }
    if (!isValidHandle(events)) {
      const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd < 0) {
        trusted = false;
        return;
      }
      events = UniqueHandle(fd);
    }
    char procPath[40];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", folder);
    if (::inotify_add_watch(int(events.native()), procPath, IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR) < 0) {
      trusted = false;
      return;
    }
    ++watches;
  }

  // True while every folder opened so far was watched and none has moved or gone: one read.
  bool quiet() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!trusted || !isValidHandle(events)) return false;
    char buffer[4096];
    if (::read(int(events.native()), buffer, sizeof buffer) < 0 && errno == EAGAIN) return true;
    trusted = false;
    return false;
  }

  const UniqueHandle top;

 private:
  std::mutex mutex;
  UniqueHandle events;
  size_t watches = 0;
  bool trusted = true;
};

Result<HeldDirectory> HeldDirectory::openRoot(const std::wstring& root) {
  const wchar_t* action = L"Cannot open folder";
  TOLZEB_ASSIGN_OR_RETURN(const std::string rootLocation, nativePath(action, root));
  Reached reached;
  if (!reached.reach(rootLocation)) return lastErrorStatus(action, root);
  const int rootFd =
      retried([&] { return ::openat(reached.at(), reached.rest(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (rootFd < 0) return lastErrorStatus(action, root);
  struct stat status {};
  if (::fstat(rootFd, &status) != 0) {
    const int error = errno;
    ::close(rootFd);
    return errorStatus(action, root, uint32_t(error));
  }
  HeldDirectory held(UniqueHandle(rootFd), root, uint64_t(status.st_dev), uint64_t(status.st_ino));
  // The folders opened below it are looked for again from here, by name, long after this object
  // may have gone: they share a descriptor of their own.
  const int topFd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  if (topFd < 0) return lastErrorStatus(action, root);
  held.chain_ = std::make_shared<HeldChain>(UniqueHandle(topFd));
  return held;
}

Result<HeldDirectory> HeldDirectory::openChild(const std::wstring& name, bool create, bool* made) const {
  const wchar_t* action = L"Cannot open folder";
  const std::wstring path = joinPath(path_, name);
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, name));
  const int directory = int(handle_.native());
  const auto openIt = [&] {
    return retried(
        [&] { return ::openat(directory, location.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  };
  if (made) *made = false;
  int fd = openIt();
  if (fd < 0 && errno == ENOENT && create) {
    if (::mkdirat(directory, location.c_str(), 0777) == 0) {
      if (made) *made = true;
    } else if (errno != EEXIST) {
      return lastErrorStatus(L"Cannot create directory", path);
    }
    fd = openIt();
  }
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) return linkInTheChain(path);
    return errorStatus(action, path, uint32_t(error));
  }
  UniqueHandle held(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return lastErrorStatus(action, path);
  if (chain_) chain_->watch(fd);
  HeldDirectory child(std::move(held), path, uint64_t(status.st_dev), uint64_t(status.st_ino));
  child.chain_ = chain_;
  child.below_.reserve(below_.size() + 1 + location.size());
  child.below_ = below_;
  if (!child.below_.empty()) child.below_ += '/';
  child.below_ += location;
  return child;
}

Result<HeldDirectory> HeldDirectory::createChild(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot create directory", name));
  // mkdirat refuses any item at the name, a dangling link included; the open then follows no link.
  if (::mkdirat(int(handle_.native()), location.c_str(), 0777) != 0)
    return lastErrorStatus(L"Cannot create directory", path);
  return openChild(name, false);
}

namespace {

// openat2, which glibc may not wrap yet; -1 with errno set, as the others.
int openBeneath(int directory, const char* path, uint64_t flags, uint64_t resolve) {
  struct open_how how {};
  how.flags = flags;
  how.resolve = resolve;
  return int(::syscall(SYS_openat2, directory, path, &how, sizeof how));
}

// Whether openat2 is to be tried: a kernel or a sandbox without it says so once.
std::atomic<bool> beneathOpensWork{true};

// The folder `below` names under `top`, opened to be looked at, through no link at any step and
// never above `top`: each piece of at most kLongestPathPiece bytes in one call where the kernel
// can, a name at a time where it cannot. Empty, with errno set, when the chain does not lead to a
// folder that way.
UniqueHandle openChainWithoutLinks(int top, const std::string& below) {
  constexpr uint64_t kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  constexpr uint64_t kResolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  UniqueHandle step;
  for (size_t start = 0; start < below.size();) {
    const int at = isValidHandle(step) ? int(step.native()) : top;
    size_t end = below.size();
    if (end - start > kLongestPathPiece) {
      // Every name is shorter than a piece: a separator ends one within it.
      end = below.rfind('/', start + kLongestPathPiece);
      if (end == std::string::npos || end <= start) {
        errno = ENAMETOOLONG;
        return UniqueHandle();
      }
    }
    const std::string piece = below.substr(start, end - start);
    int fd = -1;
    // A rename elsewhere on the system during the walk may make the kernel ask for it again.
    for (int attempt = 0; attempt < 4 && beneathOpensWork.load(std::memory_order_relaxed); ++attempt) {
      fd = retried([&] { return openBeneath(at, piece.c_str(), kFlags, kResolve); });
      if (fd >= 0 || errno != EAGAIN) break;
    }
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) beneathOpensWork = false;
    if (fd < 0 && (errno == EAGAIN || !beneathOpensWork.load(std::memory_order_relaxed))) {
      // A name at a time, each refused when it is a link.
      for (size_t nameStart = start; nameStart < end;) {
        size_t nameEnd = below.find('/', nameStart);
        if (nameEnd == std::string::npos || nameEnd > end) nameEnd = end;
        const std::string name = below.substr(nameStart, nameEnd - nameStart);
        const int from = isValidHandle(step) ? int(step.native()) : top;
        const int next = retried([&] { return ::openat(from, name.c_str(), int(kFlags) | O_NOFOLLOW); });
        if (next < 0) return UniqueHandle();
        step = UniqueHandle(next);
        nameStart = nameEnd + 1;
      }
      start = end + 1;
      continue;
    }
    if (fd < 0) return UniqueHandle();
    step = UniqueHandle(fd);
    start = end + 1;
  }
  return step;
}

}  // namespace

bool HeldDirectory::stillAtItsPath() const {
  struct stat status {};
  if (!chain_ || below_.empty()) {
    // A root is taken as given, links and all.
    Result<std::string> location = nativePath(L"", path_);
    return location.hasValue() && ::stat(location->c_str(), &status) == 0 && uint64_t(status.st_dev) == device_ &&
           uint64_t(status.st_ino) == inode_;
  }
  if (chain_->quiet()) return true;
  const UniqueHandle found = openChainWithoutLinks(int(chain_->top.native()), below_);
  return isValidHandle(found) && ::fstat(int(found.native()), &status) == 0 && uint64_t(status.st_dev) == device_ &&
         uint64_t(status.st_ino) == inode_;
}

Result<HeldDirectory> HeldDirectory::ancestor(size_t levels, const FileIdentity& expected) const {
  const wchar_t* action = L"Cannot open folder";
  std::wstring path = path_;
  std::string below = below_;
  for (size_t level = 0; level < levels; ++level) {
    const size_t cut = path.rfind(L'/');
    if (below.empty() || cut == std::wstring::npos || cut == 0)
      return Failure{StatusCode::invalid_argument, L"No folder that many levels above '" + path_ + L"'"};
    path.resize(cut);
    const size_t belowCut = below.rfind('/');
    below.resize(belowCut == std::string::npos ? 0 : belowCut);
  }
  // ".." a thousand times at most in one call, well within the longest path a call takes.
  constexpr size_t kLevelsPerCall = 1000;
  UniqueHandle step;
  for (size_t left = levels; left > 0;) {
    const size_t now = std::min(left, kLevelsPerCall);
    std::string up = "..";
    for (size_t i = 1; i < now; ++i) up += "/..";
    const int from = isValidHandle(step) ? int(step.native()) : int(handle_.native());
    const int fd = retried([&] { return ::openat(from, up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return lastErrorStatus(action, path);
    step = UniqueHandle(fd);
    left -= now;
  }
  struct stat status {};
  if (::fstat(int(step.native()), &status) != 0) return lastErrorStatus(action, path);
  if (FileIdentity{uint64_t(status.st_dev), uint64_t(status.st_ino)} != expected)
    return Failure{StatusCode::already_exists,
                   L"Another folder stands where a folder of the chain was: '" + path + L"'"};
  HeldDirectory held(std::move(step), std::move(path), uint64_t(status.st_dev), uint64_t(status.st_ino));
  held.chain_ = chain_;
  held.below_ = std::move(below);
  return held;
}

namespace {

HeldDirectory::ItemFacts factsOf(const struct stat& own) {
  using Item = HeldDirectory::Item;
  HeldDirectory::ItemFacts facts;
  facts.identity = FileIdentity{uint64_t(own.st_dev), uint64_t(own.st_ino)};
  if (S_ISDIR(own.st_mode)) {
    facts.kind = Item::folder;
  } else if (S_ISREG(own.st_mode)) {
    facts.kind = Item::file;
  } else if (S_ISLNK(own.st_mode)) {
    facts.kind = Item::link;
  } else {
    facts.kind = Item::special;
  }
  return facts;
}

}  // namespace

Result<HeldDirectory::ItemFacts> HeldDirectory::examine(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot stat", name));
  struct stat own {};
  if (::fstatat(int(handle_.native()), location.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == ENOENT) return ItemFacts{};
    return errorStatus(L"Cannot stat", joinPath(path_, name), uint32_t(error));
  }
  return factsOf(own);
}

Result<HeldDirectory::Item> HeldDirectory::itemAt(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const ItemFacts facts, examine(name));
  return facts.kind;
}

Status HeldDirectory::createFolder(const std::wstring& name) const {
  const wchar_t* action = L"Cannot create directory";
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, name));
  if (::mkdirat(int(handle_.native()), location.c_str(), 0777) == 0 || errno == EEXIST) return Status();
  return refusedIn(lastErrorStatus(action, joinPath(path_, name)), path_);
}

Result<UniqueHandle> HeldDirectory::createFile(const std::wstring& name, bool exclusive) const {
  const wchar_t* action = L"Cannot open for writing";
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::create))
    return errorStatus(action, joinPath(path_, name), injected);
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(action, name));
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = retried([&] { return ::openat(int(handle_.native()), location.c_str(), flags, 0666); });
  if (fd < 0) return lastErrorStatus(action, joinPath(path_, name));
  return UniqueHandle(fd);
}

namespace {

// The file systems (by device) that refused a second name for a file made without one: no more
// such files are made there, so that each is not written twice.
struct DevicesWithoutLinks {
  std::mutex mutex;
  std::vector<uint64_t> devices;
  bool holds(uint64_t device) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(devices.begin(), devices.end(), device) != devices.end();
  }
  void add(uint64_t device) {
    std::lock_guard<std::mutex> lock(mutex);
    if (std::find(devices.begin(), devices.end(), device) == devices.end()) devices.push_back(device);
  }
};

DevicesWithoutLinks& devicesWithoutLinks() {
  static DevicesWithoutLinks instance;
  return instance;
}

// What a file system answers when it gives no file a second name.
bool refusesLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

}  // namespace

Result<HeldDirectory::HeldItem> HeldDirectory::holdItem(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot stat", name));
  // The item itself, a link included, as a path: nothing of it is read or locked, and no device or
  // pipe is opened.
  const int fd =
      retried([&] { return ::openat(int(handle_.native()), location.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) return HeldItem{};
    // Told as examine tells it.
    TOLZEB_ASSIGN_OR_RETURN(ItemFacts facts, examine(name));
    return HeldItem{facts, UniqueHandle(), UniqueHandle()};
  }
  UniqueHandle reference(fd);
  struct stat own {};
  if (::fstat(fd, &own) != 0) return lastErrorStatus(L"Cannot stat", joinPath(path_, name));
  const ItemFacts facts = factsOf(own);
  if (facts.kind != Item::file) reference.close();
  return HeldItem{facts, UniqueHandle(), std::move(reference)};
}

Result<HeldDirectory::FreeName> HeldDirectory::claimFreeName(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const ItemFacts facts, examine(name));
  FreeName found;
  found.free = facts.kind == Item::absent;
  if (!found.free) found.found = facts;
  return found;
}

Result<UniqueHandle> HeldDirectory::createStagingFile(const std::wstring& name) const {
  return createFile(name, /*exclusive=*/true);
}

Result<UniqueHandle> HeldDirectory::createUnnamedFile() const {
  const wchar_t* action = L"Cannot create a file in";
  if (devicesWithoutLinks().holds(device_)) return UniqueHandle();
  int error = int(fs_platform::injectedWriteFailure(fs_testing::WriteCall::createUnnamed));
  if (error == 0) {
    const int fd = retried([&] { return ::openat(int(handle_.native()), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    if (fd >= 0) return UniqueHandle(fd);
    error = errno;
  }
  // A file system, or a kernel, without such files.
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) return UniqueHandle();
  return refusedIn(errorStatus(action, path_, uint32_t(error)), path_);
}

Result<bool> HeldDirectory::nameOpenFile(const UniqueHandle& file, const std::wstring& to) const {
  const wchar_t* action = L"Cannot place the file at";
  const std::wstring target = joinPath(path_, to);
  if (!isValidHandle(file)) return invalidHandle();
  TOLZEB_ASSIGN_OR_RETURN(const std::string destination, nativePath(action, to));
  // A test's failure stands for the system's answer; the file has no name to move from.
  uint32_t injected = fs_platform::injectedMoveFailure(std::wstring(), to);
  if (injected == 0) injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move);
  if (injected != 0) return errorStatus(action, target, injected);
  const int directory = int(handle_.native());
  // Through /proc, which any process may; the descriptor itself (AT_EMPTY_PATH) only with a privilege.
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", int(file.native()));
  int linked = ::linkat(AT_FDCWD, procPath, directory, destination.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno == ENOENT) {
    linked = ::linkat(int(file.native()), "", directory, destination.c_str(), AT_EMPTY_PATH);
  }
  if (linked == 0) return true;
  const int error = errno;
  if (refusesLinks(error)) {
    devicesWithoutLinks().add(device_);
    return false;
  }
  return errorStatus(action, target, uint32_t(error));
}

Status HeldDirectory::keepOpenFile(const UniqueHandle&, const std::wstring&) const { return Status(); }

namespace {

// `from` over `to` in `directory`, replacing what is there; the move reaches the disk as the system takes it.
Status renameOver(int directory, const std::string& from, const std::string& to, const std::wstring& shownTo) {
  if (::renameat(directory, from.c_str(), directory, to.c_str()) != 0)
    return lastErrorStatus(L"Cannot rename to", shownTo);
  return Status();
}

// Some file systems cannot sync a directory at all (EINVAL); the moves stand all the same.
Status syncFolder(int directory, const wchar_t* action, const std::wstring& shown) {
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::flush))
    return errorStatus(action, shown, injected);
  if (::fsync(directory) != 0 && errno != EINVAL) return lastErrorStatus(action, shown);
  return Status();
}

}  // namespace

Status HeldDirectory::rename(const std::wstring& from, const std::wstring& to) const {
  const wchar_t* action = L"Cannot rename to";
  TOLZEB_ASSIGN_OR_RETURN(const std::string source, nativePath(action, from));
  TOLZEB_ASSIGN_OR_RETURN(const std::string destination, nativePath(action, to));
  const int directory = int(handle_.native());
  if (const uint32_t injected = fs_platform::injectedMoveFailure(from, to))
    return errorStatus(action, joinPath(path_, to), injected);
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move))
    return errorStatus(action, joinPath(path_, to), injected);
  TOLZEB_TRY(renameOver(directory, source, destination, joinPath(path_, to)));
  return syncFolder(directory, L"Flush failed on", path_);
}

Status HeldDirectory::renameToFreeName(const std::wstring& from, const std::wstring& to, bool durable) const {
  const wchar_t* action = L"Cannot rename to";
  TOLZEB_ASSIGN_OR_RETURN(const std::string source, nativePath(action, from));
  TOLZEB_ASSIGN_OR_RETURN(const std::string destination, nativePath(action, to));
  const int directory = int(handle_.native());
  const std::wstring shownTo = joinPath(path_, to);
  const auto onDisk = [&]() -> Status { return durable ? syncFolder(directory, L"Flush failed on", path_) : Status(); };
  // A test's failure stands for the system's answer to the move, as the system would give it.
  uint32_t injected = fs_platform::injectedMoveFailure(from, to);
  if (injected == 0) injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move);
  if (injected == 0 && ::renameat2(directory, source.c_str(), directory, destination.c_str(), RENAME_NOREPLACE) == 0)
    return onDisk();
  int error = injected != 0 ? int(injected) : errno;
  if (error != EINVAL && error != ENOSYS) return errorStatus(action, shownTo, uint32_t(error));
  // A file system that cannot refuse the replacement in the move itself (EINVAL, or a kernel
  // without the call): a second name made for the file refuses a taken one in the same step, and
  // the first name goes once the file has the second. Looking first and moving after would
  // replace whatever came in between.
  if (::linkat(directory, source.c_str(), directory, destination.c_str(), 0) == 0) {
    // Should the first name not go, the file stands at its name all the same, with a second name.
    (void)::unlinkat(directory, source.c_str(), 0);
    return onDisk();
  }
  error = errno;
  if (!refusesLinks(error)) return errorStatus(action, shownTo, uint32_t(error));
  // Nor second names: the name is claimed by an empty file made exclusively, which refuses a taken
  // name, and the move replaces that claim while it is still the one made.
  const int claim = retried([&] {
    return ::openat(directory, destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  if (claim < 0) return lastErrorStatus(action, shownTo);
  struct stat claimed {};
  const bool known = ::fstat(claim, &claimed) == 0;
  ::close(claim);
  struct stat standing {};
  if (!known || ::fstatat(directory, destination.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0 ||
      standing.st_dev != claimed.st_dev || standing.st_ino != claimed.st_ino)
    return notTheFileNoted(action, shownTo);
  if (::renameat(directory, source.c_str(), directory, destination.c_str()) != 0) {
    error = errno;
    (void)removeFile(to, FileIdentity{uint64_t(claimed.st_dev), uint64_t(claimed.st_ino)});
    return errorStatus(action, shownTo, uint32_t(error));
  }
  return onDisk();
}

Status HeldDirectory::remove(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot delete", name));
  if (::unlinkat(int(handle_.native()), location.c_str(), 0) == 0) return Status();
  const int error = errno;
  if (error == ENOENT) return Status();
  return errorStatus(L"Cannot delete", joinPath(path_, name), uint32_t(error));
}

Status HeldDirectory::removeFile(const std::wstring& name, const FileIdentity& identity) const {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot delete", name));
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::remove))
    return errorStatus(L"Cannot delete", joinPath(path_, name), injected);
  const int directory = int(handle_.native());
  struct stat own {};
  if (::fstatat(directory, location.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == ENOENT) return Status();
    return errorStatus(L"Cannot delete", joinPath(path_, name), uint32_t(error));
  }
  if (!S_ISREG(own.st_mode) || FileIdentity{uint64_t(own.st_dev), uint64_t(own.st_ino)} != identity)
    return notTheFileNoted(L"Cannot delete", joinPath(path_, name));
  if (::unlinkat(directory, location.c_str(), 0) == 0 || errno == ENOENT) return Status();
  return lastErrorStatus(L"Cannot delete", joinPath(path_, name));
}

Result<uint32_t> HeldDirectory::clearProtection(const std::wstring& name, const FileIdentity& identity) const {
  const wchar_t* action = L"Cannot set attributes on";
  TOLZEB_ASSIGN_OR_RETURN(const ItemFacts facts, examine(name));
  if (facts.kind == Item::absent) return errorStatus(action, joinPath(path_, name), ENOENT);
  if (facts.kind != Item::file || facts.identity != identity) return notTheFileNoted(action, joinPath(path_, name));
  return 0u;
}

// Nothing here holds a name: holdItem gives no hold to clear through.
Result<uint32_t> HeldDirectory::clearHeldProtection(const UniqueHandle&, const std::wstring&) const { return 0u; }

Status HeldDirectory::restoreProtection(const std::wstring&, const FileIdentity&, uint32_t) const { return Status(); }

Status HeldDirectory::removeFolder(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot remove folder", name));
  if (::unlinkat(int(handle_.native()), location.c_str(), AT_REMOVEDIR) == 0) return Status();
  return lastErrorStatus(L"Cannot remove folder", joinPath(path_, name));
}

Status HeldDirectory::setAttributes(const std::wstring& name, uint32_t attributes) const {
  const uint32_t kept = attributes & kSettableAttributes;
  if (kept == 0) return Status();
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot set attributes on", name));
  return applyAttributes(int(handle_.native()), location, joinPath(path_, name), kept, AT_SYMLINK_NOFOLLOW);
}

// A descriptor cannot be moved or deleted: the name is, while it still holds the descriptor's file.
Status HeldDirectory::moveOpenFile(const UniqueHandle& file, const std::wstring& from, const std::wstring& to,
                                   bool replace) const {
  TOLZEB_ASSIGN_OR_RETURN(const FileIdentity own, file.identity());
  TOLZEB_ASSIGN_OR_RETURN(const ItemFacts staged, examine(from));
  if (staged.kind != Item::file || staged.identity != own) {
    return Failure{StatusCode::io_failure,
                   L"The file this run wrote was removed or replaced under its name: " + joinPath(path_, from)};
  }
  if (!replace) return renameToFreeName(from, to);
  const wchar_t* action = L"Cannot rename to";
  TOLZEB_ASSIGN_OR_RETURN(const std::string source, nativePath(action, from));
  TOLZEB_ASSIGN_OR_RETURN(const std::string destination, nativePath(action, to));
  uint32_t injected = fs_platform::injectedMoveFailure(from, to);
  if (injected == 0) injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move);
  if (injected != 0) return errorStatus(action, joinPath(path_, to), injected);
  return renameOver(int(handle_.native()), source, destination, joinPath(path_, to));
}

Status HeldDirectory::syncMoves(const UniqueHandle&) const {
  return syncFolder(int(handle_.native()), L"Flush failed on", path_);
}

Status HeldDirectory::removeOpenFile(const UniqueHandle& file, const std::wstring& name) const {
  // Without a name it goes when it closes.
  if (name.empty()) return Status();
  TOLZEB_ASSIGN_OR_RETURN(const FileIdentity own, file.identity());
  return removeFile(name, own);
}

Status fs_platform::listDirectory(const std::wstring& directory, DirectoryListing& listing, const ItemListed& listed) {
  TOLZEB_ASSIGN_OR_RETURN(const std::string location, nativePath(L"Cannot enumerate", directory));
  Reached reached;
  if (!reached.reach(location)) return lastErrorStatus(L"Cannot enumerate", directory);
  const int fd = retried([&] { return ::openat(reached.at(), reached.rest(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return lastErrorStatus(L"Cannot enumerate", directory);
  DirectoryStream stream(::fdopendir(fd));
  if (!stream.get()) {
    const int error = errno;
    ::close(fd);
    return errorStatus(L"Cannot enumerate", directory, uint32_t(error));
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (!entry) {
      const int error = errno;
      if (error != 0) return errorStatus(L"Enumeration failed in", directory, uint32_t(error));
      return Status();
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (listed && !listed()) return listingStopped();
    struct stat own {};
    const int folder = ::dirfd(stream.get());
    if (::fstatat(folder, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT) continue;  // removed since it was listed
      return errorStatus(L"Enumeration failed in", directory, uint32_t(error));
    }
    const size_t nameOffset = listing.names.size();
    if (!appendNameUnits(entry->d_name, listing.names)) {
      listing.names.resize(nameOffset);
      return Failure{StatusCode::io_failure, L"Enumeration failed in '" + directory + L"': the name '" +
                                                 escapedName(entry->d_name) + L"' is not valid UTF-8"};
    }
    const FileInfo described = describe(own, folder, entry->d_name);
    TreeItem item;
    item.size = described.size;
    item.modified = described.modified;
    item.attributes = described.attributes;
    item.isDirectory = described.isDirectory;
    item.isReparsePoint = described.isReparsePoint;
    item.nameOffset = nameOffset;
    item.nameLength = uint32_t(listing.names.size() - nameOffset);
    listing.items.push_back(item);
  }
}

}  // namespace tolzeb
