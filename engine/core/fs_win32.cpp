// The file layer over the Windows file API. Paths reach Windows in long-path form, so the
// usual 260-character limit does not apply.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/crypto.h"
#include "engine/core/fs.h"
#include "engine/core/fs_platform.h"
#include "engine/core/name_folding.h"

namespace tolzeb {

const wchar_t kPathSeparator = L'\\';
const bool kPathsIgnoreCase = true;
const bool kNamesLoseTrailingDotsAndSpaces = true;

namespace {

constexpr uint64_t kMaxRequestBytes = 0x10000000;  // ReadFile and WriteFile take 32-bit counts
constexpr DWORD kReadFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
constexpr DWORD kMoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
constexpr uint32_t kSettableAttributes = 0x2027;
// What SetFileAttributesW sets or clears: the settable bits and normal, temporary and offline.
constexpr uint32_t kAttributesReplacedBySet = kSettableAttributes | 0x1180;
// Failures on handles name this instead of a path. A string object, so that reporting a failure
// allocates nothing before the error number is read.
using fs_platform::kHandleName;

HANDLE win32Handle(const UniqueHandle& handle) { return reinterpret_cast<HANDLE>(handle.native()); }

Failure invalidHandle() { return Failure{StatusCode::io_failure, L"Invalid file handle"}; }
Failure noProgress() { return Failure{StatusCode::io_failure, L"Write made no progress"}; }
Failure notARegularFile(const wchar_t* action, const std::wstring& path) {
  return Failure{StatusCode::already_exists, std::wstring(action) + L" '" + path + L"': not a regular file"};
}

bool isAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

uint64_t joinHalves(DWORD low, DWORD high) { return uint64_t(high) << 32 | low; }

OVERLAPPED overlappedAt(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = DWORD(offset);
  overlapped.OffsetHigh = DWORD(offset >> 32);
  return overlapped;
}

Result<UniqueHandle> openFile(const wchar_t* action, const std::wstring& path, DWORD access, DWORD share,
                              DWORD disposition, DWORD flags) {
  const std::wstring longPath = toLongPath(path);
  HANDLE handle = CreateFileW(longPath.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastErrorStatus(action, path);
  return UniqueHandle(reinterpret_cast<UniqueHandle::Native>(handle));
}

// See FileIdentity: the 128-bit id where the file system gives it, else the 64-bit index.
bool readIdentity(HANDLE handle, FileIdentity& identity) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    uint64_t halves[2] = {};
    static_assert(sizeof halves == sizeof id.FileId.Identifier);
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    identity = FileIdentity{id.VolumeSerialNumber, halves[0], halves[1]};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity = FileIdentity{info.dwVolumeSerialNumber, joinHalves(info.nFileIndexLow, info.nFileIndexHigh), 0};
  return true;
}

// The name no longer holds the file a caller noted there: what stands there now is not touched.
Failure notTheFileNoted(const wchar_t* action, const std::wstring& path) {
  return Failure{StatusCode::already_exists, std::wstring(action) + L" '" + path + L"': another item stands there now"};
}

// Opens the item at `path` itself (a reparse point is not followed) with `access`, every sharing allowed, and keeps
// it only while it is the file `identity` names; then the caller acts through this very handle. A folder is opened
// too, so that one put there since is told apart like any other item.
Result<UniqueHandle> openNotedFile(const wchar_t* action, const std::wstring& path, DWORD access,
                                   const FileIdentity& identity) {
  if (isDevicePath(path)) return notTheFileNoted(action, path);
  TOLZEB_ASSIGN_OR_RETURN(
      UniqueHandle file,
      openFile(action, path, access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
  FileIdentity found;
  if (!readIdentity(win32Handle(file), found)) return lastErrorStatus(action, path);
  if (found != identity || GetFileType(win32Handle(file)) != FILE_TYPE_DISK) return notTheFileNoted(action, path);
  return file;
}

// Read-only, hidden and system: each makes Windows refuse to move a file over this one.
constexpr DWORD kProtection = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The attributes FILE_BASIC_INFO may set (FILE_ATTRIBUTE_VALID_SET_FLAGS); the others describe the file.
constexpr DWORD kBasicInfoSettable = 0x31A7;

Result<DWORD> attributesOf(const UniqueHandle& file, const wchar_t* action, const std::wstring& path) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(win32Handle(file), FileBasicInfo, &info, sizeof info))
    return lastErrorStatus(action, path);
  return info.FileAttributes;
}

// The times are left as they are (0), and so would the attributes be: a file without any gets the normal one.
Status setAttributesOf(const UniqueHandle& file, DWORD attributes, const wchar_t* action, const std::wstring& path) {
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes & kBasicInfoSettable;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(win32Handle(file), FileBasicInfo, &info, sizeof info))
    return lastErrorStatus(action, path);
  return Status();
}

// The toolchain's headers declare the class only for newer targets than ours; the system refuses it where it lacks it.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD kDispositionDelete = 0x1;          // FILE_DISPOSITION_FLAG_DELETE
constexpr DWORD kDispositionPosixSemantics = 0x2;  // FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
constexpr DWORD kDispositionOnClose = 0x8;         // FILE_DISPOSITION_FLAG_ON_CLOSE
struct DispositionEx {                             // FILE_DISPOSITION_INFO_EX
  DWORD flags;
};
// FILE_RENAME_INFORMATION, whose layout FILE_RENAME_INFO shares.
constexpr FILE_INFORMATION_CLASS kFileRenameInformation = FILE_INFORMATION_CLASS(10);

// Closes a search handle on every way out of the enumeration.
class SearchHandle {
 public:
  explicit SearchHandle(HANDLE handle) : handle_(handle) {}
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;
  ~SearchHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

namespace fs_platform {

std::wstring systemMessage(uint32_t error) {
  wchar_t buffer[256];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0x400,
                                buffer, DWORD(std::size(buffer)), nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n')) --length;
  return std::wstring(buffer, length);
}

StatusCode statusCodeFor(uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return StatusCode::not_found;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return StatusCode::already_exists;
    default:
      return StatusCode::io_failure;
  }
}

FileProblem fileProblemFor(uint32_t error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileProblem::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileProblem::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileProblem::InUse;
    default:
      return FileProblem::None;
  }
}

uint32_t currentError() { return GetLastError(); }

}  // namespace fs_platform

// --- Handles ---

bool isValidHandle(const UniqueHandle& handle) {
  return handle.native() != 0 && handle.native() != UniqueHandle::kNone;
}

void UniqueHandle::close() {
  if (isValidHandle(*this)) CloseHandle(win32Handle(*this));
  native_ = kNone;
}

Result<uint64_t> UniqueHandle::readAt(uint64_t offset, void* buffer, uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  uint64_t done = 0;
  while (done < length) {
    const DWORD request = DWORD(std::min(length - done, kMaxRequestBytes));
    OVERLAPPED overlapped = overlappedAt(offset + done);
    DWORD got = 0;
    if (!ReadFile(win32Handle(*this), static_cast<uint8_t*>(buffer) + done, request, &got, &overlapped)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return errorStatus(L"Read failed on", kHandleName, error);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

Result<uint64_t> UniqueHandle::readAtNoSeek(uint64_t offset, void* buffer, uint64_t length) const {
  return readAt(offset, buffer, length);
}

Status UniqueHandle::writeAll(const void* data, uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::write))
    return errorStatus(L"Write failed on", kHandleName, injected);
  uint64_t done = 0;
  while (done < length) {
    const DWORD request = DWORD(std::min(length - done, kMaxRequestBytes));
    DWORD written = 0;
    if (!WriteFile(win32Handle(*this), static_cast<const uint8_t*>(data) + done, request, &written, nullptr)) {
      return lastErrorStatus(L"Write failed on", kHandleName);
    }
    if (written == 0) return noProgress();
    done += written;
  }
  return Status();
}

Status UniqueHandle::writeAt(uint64_t offset, const void* data, uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::write))
    return errorStatus(L"Positioned write failed on", kHandleName, injected);
  uint64_t done = 0;
  while (done < length) {
    const DWORD request = DWORD(std::min(length - done, kMaxRequestBytes));
    OVERLAPPED overlapped = overlappedAt(offset + done);
    DWORD written = 0;
    if (!WriteFile(win32Handle(*this), static_cast<const uint8_t*>(data) + done, request, &written, &overlapped)) {
      return lastErrorStatus(L"Positioned write failed on", kHandleName);
    }
    if (written == 0) return noProgress();
    done += written;
  }
  return Status();
}

Result<uint64_t> UniqueHandle::filePosition() const {
  if (!isValidHandle(*this)) return invalidHandle();
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(win32Handle(*this), zero, &position, FILE_CURRENT)) {
    return lastErrorStatus(L"Cannot query position of", kHandleName);
  }
  return uint64_t(position.QuadPart);
}

Result<uint64_t> UniqueHandle::fileSize() const {
  if (!isValidHandle(*this)) return invalidHandle();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(win32Handle(*this), &size)) return lastErrorStatus(L"Cannot query size of", kHandleName);
  return uint64_t(size.QuadPart);
}

Result<bool> UniqueHandle::isRegularFile() const {
  if (!isValidHandle(*this)) return invalidHandle();
  const DWORD type = GetFileType(win32Handle(*this));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
    return lastErrorStatus(L"Cannot query the kind of", kHandleName);
  if (type != FILE_TYPE_DISK) return false;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(win32Handle(*this), FileBasicInfo, &basic, sizeof basic))
    return lastErrorStatus(L"Cannot query the kind of", kHandleName);
  return (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

Result<uint64_t> UniqueHandle::lastWriteTime() const {
  if (!isValidHandle(*this)) return invalidHandle();
  FILETIME lastWrite{};
  if (!GetFileTime(win32Handle(*this), nullptr, nullptr, &lastWrite)) {
    return lastErrorStatus(L"Cannot query times of", kHandleName);
  }
  return (uint64_t(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
}

Status UniqueHandle::setTimeAndAttributes(uint64_t modified, uint32_t attributes) const {
  if (const uint32_t injected = fs_platform::injectedStampFailure())
    return errorStatus(L"Cannot set times on", kHandleName, injected);
  const uint32_t kept = attributes & kSettableAttributes;
  if (kept == 0) return setLastWriteTime(modified);
  if (!isValidHandle(*this)) return invalidHandle();
  // Both in one call; 0 leaves a time as it is.
  FILE_BASIC_INFO info{};
  info.LastWriteTime.QuadPart = LONGLONG(modified);
  info.FileAttributes = kept;
  if (!SetFileInformationByHandle(win32Handle(*this), FileBasicInfo, &info, sizeof info))
    return lastErrorStatus(L"Cannot set times on", kHandleName);
  return Status();
}

Status UniqueHandle::setLastWriteTime(uint64_t modified) const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (modified == 0) return Status();
  // Set through the handle, the time is no longer updated when the handle is closed.
  FILETIME lastWrite{DWORD(modified), DWORD(modified >> 32)};
  if (!SetFileTime(win32Handle(*this), nullptr, nullptr, &lastWrite))
    return lastErrorStatus(L"Cannot set times on", kHandleName);
  return Status();
}

Result<FileStamp> UniqueHandle::stamp() const {
  if (!isValidHandle(*this)) return invalidHandle();
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(win32Handle(*this), FileBasicInfo, &basic, sizeof basic)) {
    return lastErrorStatus(L"Cannot query times of", kHandleName);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(win32Handle(*this), &size)) return lastErrorStatus(L"Cannot query size of", kHandleName);
  return FileStamp{uint64_t(size.QuadPart), uint64_t(basic.LastWriteTime.QuadPart),
                   uint64_t(basic.ChangeTime.QuadPart)};
}

Status UniqueHandle::setFileLength(uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  LARGE_INTEGER target{};
  target.QuadPart = LONGLONG(length);
  if (!SetFilePointerEx(win32Handle(*this), target, nullptr, FILE_BEGIN)) {
    return lastErrorStatus(L"Cannot seek in", kHandleName);
  }
  if (!SetEndOfFile(win32Handle(*this))) return lastErrorStatus(L"Cannot set the length of", kHandleName);
  return Status();
}

Status UniqueHandle::extendWithHole(uint64_t length) const {
  if (!isValidHandle(*this)) return invalidHandle();
  // Without the mark, NTFS allocates every extended cluster: a few bytes of a sparse tar would
  // take the disk space of the whole file. FAT and exFAT know no sparse files and refuse the call.
  DWORD returned = 0;
  if (!DeviceIoControl(win32Handle(*this), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_PARAMETER) {
      return lastErrorStatus(L"Cannot mark as sparse", kHandleName);
    }
  }
  return setFileLength(length);
}

Status UniqueHandle::flushFile() const {
  if (!isValidHandle(*this)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedFlushFailure(*this))
    return errorStatus(L"Flush failed on", kHandleName, injected);
  if (!FlushFileBuffers(win32Handle(*this))) return lastErrorStatus(L"Flush failed on", kHandleName);
  return Status();
}

Result<FileIdentity> UniqueHandle::identity() const {
  if (!isValidHandle(*this)) return invalidHandle();
  FileIdentity identity;
  if (!readIdentity(win32Handle(*this), identity)) return lastErrorStatus(L"Cannot examine", kHandleName);
  return identity;
}

Status fs_platform::copyStampInto(const UniqueHandle& from, const UniqueHandle& copy) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(win32Handle(from), FileBasicInfo, &basic, sizeof basic))
    return lastErrorStatus(L"Cannot examine", kHandleName);
  return copy.setTimeAndAttributes(uint64_t(basic.LastWriteTime.QuadPart), basic.FileAttributes);
}

Status UniqueHandle::closeReporting() {
  if (!isValidHandle(*this)) return invalidHandle();
  const HANDLE handle = win32Handle(*this);
  native_ = kNone;
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::close)) {
    CloseHandle(handle);
    return errorStatus(L"Cannot close", kHandleName, injected);
  }
  if (!CloseHandle(handle)) return lastErrorStatus(L"Cannot close", kHandleName);
  return Status();
}

// --- Paths ---

std::wstring toLongPath(const std::wstring& path) {
  if (path.empty() || hasLongPathPrefix(path)) return path;
  // "\\.\" leads into the same namespace as "\\?\"; taken for a server named "." it would fail.
  if (path.size() > 4 && path.compare(0, 4, L"\\\\.\\") == 0) {
    std::wstring converted = path.substr(4);
    std::replace(converted.begin(), converted.end(), L'/', L'\\');
    return L"\\\\?\\" + converted;
  }
  const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  const bool drive = path.size() > 2 && isAsciiLetter(path[0]) && path[1] == L':' && isPathSeparator(path[2]);
  if (!unc && !drive) return path;
  std::wstring converted = path;
  std::replace(converted.begin(), converted.end(), L'/', L'\\');
  if (unc) return L"\\\\?\\UNC\\" + converted.substr(2);
  return L"\\\\?\\" + converted;
}

bool isDevicePath(const std::wstring& path) {
  if (path.size() < 5 || path[0] != L'\\' || path[1] != L'\\' || (path[2] != L'.' && path[2] != L'?') ||
      path[3] != L'\\')
    return false;
  const std::wstring rest = path.substr(4);
  // A drive, a share or a volume reached through the namespace holds files like any other path.
  const bool drive = rest.size() >= 2 && isAsciiLetter(rest[0]) && rest[1] == L':';
  const auto startsWith = [&](const wchar_t* prefix) {
    const std::wstring head = rest.substr(0, std::wcslen(prefix));
    return sameFoldedName(head, prefix);
  };
  return !drive && !startsWith(L"UNC\\") && !startsWith(L"Volume{");
}

void splitPath(const std::wstring& path, std::wstring& parent, std::wstring& name) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    std::wstring whole = path;
    parent.clear();
    name = std::move(whole);
    return;
  }
  std::wstring before = path.substr(0, separator);
  std::wstring after = path.substr(separator + 1);
  if (before.size() == 2 && before[1] == L':') before.push_back(L'\\');
  parent = std::move(before);
  name = std::move(after);
}

Result<std::wstring> fullPath(const std::wstring& path) {
  if (path.empty()) return Failure{StatusCode::invalid_argument, L"Empty path"};
  if (hasLongPathPrefix(path)) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return lastErrorStatus(L"Cannot resolve", path);
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return lastErrorStatus(L"Cannot resolve", path);
  buffer.resize(length);
  return buffer;
}

bool pathExists(const std::wstring& path) {
  return GetFileAttributesW(toLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(toLongPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// --- Operations on paths ---

Result<UniqueHandle> openForRead(const std::wstring& path) {
  return openFile(L"Cannot open for reading", path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                  kReadFlags);
}

Result<UniqueHandle> openFolderForReading(const std::wstring&) { return UniqueHandle(); }

Result<UniqueHandle> openForReadIn(const UniqueHandle&, const std::wstring&, const std::wstring& path) {
  return openForRead(path);
}

Result<uint64_t> fileSizeIn(const UniqueHandle&, const std::wstring&, const std::wstring& path) {
  TOLZEB_ASSIGN_OR_RETURN(const FileInfo info, statPath(path));
  return info.isDirectory || info.isReparsePoint ? 0 : info.size;
}

Result<UniqueHandle> openForUpdate(const std::wstring& path) {
  const wchar_t* action = L"Cannot open for updating";
  if (isDevicePath(path)) return notARegularFile(action, path);
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, openFile(action, path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (GetFileType(win32Handle(file)) != FILE_TYPE_DISK) return notARegularFile(action, path);
  return file;
}

Result<UniqueHandle> openForWrite(const std::wstring& path, bool exclusive) {
  return openFile(L"Cannot open for writing", path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                  exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

Result<FileInfo> statPath(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::wstring longPath = toLongPath(path);
  if (!GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &data)) {
    return lastErrorStatus(L"Cannot stat", path);
  }
  FileInfo info;
  info.path = path;
  info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = joinHalves(data.nFileSizeLow, data.nFileSizeHigh);
  info.modified = joinHalves(data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime);
  info.attributes = data.dwFileAttributes;
  info.isReparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return info;
}

Status deleteFile(const std::wstring& path) {
  const std::wstring longPath = toLongPath(path);
  if (DeleteFileW(longPath.c_str())) return Status();
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Status();
  return errorStatus(L"Cannot delete", path, error);
}

Status renameReplace(const std::wstring& from, const std::wstring& to) {
  const std::wstring longFrom = toLongPath(from);
  const std::wstring longTo = toLongPath(to);
  if (!MoveFileExW(longFrom.c_str(), longTo.c_str(), kMoveFlags)) {
    return lastErrorStatus(L"Cannot rename to", to);
  }
  return Status();
}

Result<std::wstring> resolvedPath(const std::wstring& path) { return path; }

Status copyAccessFrom(const std::wstring&, const UniqueHandle&) { return Status(); }

Status setAttributes(const std::wstring& path, uint32_t attributes) {
  const uint32_t kept = attributes & kSettableAttributes;
  if (kept == 0) return Status();
  const std::wstring longPath = toLongPath(path);
  // Most often the item has these attributes already (a file just written has only the archive
  // bit): one look then, where a change opens, sets and closes.
  const DWORD current = GetFileAttributesW(longPath.c_str());
  if (current != INVALID_FILE_ATTRIBUTES && (current & kAttributesReplacedBySet) == kept) return Status();
  if (!SetFileAttributesW(longPath.c_str(), kept)) return lastErrorStatus(L"Cannot set attributes on", path);
  return Status();
}

Status setFileTimes(const std::wstring& path, uint64_t modified) {
  if (modified == 0) return Status();
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file,
                          openFile(L"Cannot open to set times on", path, FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  FILETIME lastWrite{DWORD(modified), DWORD(modified >> 32)};
  const bool set = SetFileTime(win32Handle(file), nullptr, nullptr, &lastWrite) != 0;
  // Closing may overwrite the thread's last error, so it is taken first.
  const DWORD error = set ? ERROR_SUCCESS : GetLastError();
  file.close();
  if (!set) return errorStatus(L"Cannot set times on", path, error);
  return Status();
}

Status createDirectories(const std::wstring& path) {
  if (path.empty()) return Failure{StatusCode::invalid_argument, L"Empty directory path"};
  std::wstring target = path;
  std::replace(target.begin(), target.end(), L'/', L'\\');
  // C:\ becomes C:, which Windows takes as that drive's current directory, which exists.
  while (target.size() > 1 && target.back() == L'\\') target.pop_back();
  if (isDirectory(target)) return Status();

  std::vector<std::wstring> missing;
  std::wstring current = target;
  while (!current.empty()) {
    if (GetFileAttributesW(toLongPath(current).c_str()) != INVALID_FILE_ATTRIBUTES) break;
    missing.push_back(current);
    std::wstring parent;
    std::wstring name;
    splitPath(current, parent, name);
    if (parent.empty() || parent == current) break;
    current = std::move(parent);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::wstring longPath = toLongPath(*it);
    if (CreateDirectoryW(longPath.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return errorStatus(L"Cannot create directory", *it, error);
  }
  return Status();
}

Status fs_platform::listDirectory(const std::wstring& directory, DirectoryListing& listing, const ItemListed& listed) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = toLongPath(joinPath(directory, L"*"));
  SearchHandle search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  if (search.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Status();
    return errorStatus(L"Cannot enumerate", directory, error);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (listed && !listed()) return listingStopped();
    TreeItem item;
    item.nameOffset = listing.names.size();
    item.nameLength = uint32_t(name.size());
    appendUnits(listing.names, name);
    item.attributes = found.dwFileAttributes;
    item.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.isReparsePoint = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    item.size = joinHalves(found.nFileSizeLow, found.nFileSizeHigh);
    item.modified = joinHalves(found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime);
    listing.items.push_back(item);
  } while (FindNextFileW(search.get(), &found));
  // Taken before the search handle closes, which may overwrite the thread's last error.
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) return errorStatus(L"Enumeration failed in", directory, error);
  return Status();
}

// --- Writing inside a held directory ---

Result<HeldDirectory> HeldDirectory::openRoot(const std::wstring& root) {
  TOLZEB_ASSIGN_OR_RETURN(const FileInfo rootInfo, statPath(root));
  if (!rootInfo.isDirectory) return errorStatus(L"Cannot open folder", root, ERROR_DIRECTORY);
  return HeldDirectory(UniqueHandle(), root);
}

namespace {

// A folder opened for listing, its reparse point not followed. Without FILE_SHARE_DELETE: while the
// handle is open nobody can rename or delete the folder, so its path keeps leading to it. Listing
// access, unlike attribute access alone, takes part in that check.
HANDLE openFolderPinned(const std::wstring& path) {
  return CreateFileW(toLongPath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

Result<HeldDirectory> HeldDirectory::openChild(const std::wstring& name, bool create, bool* made) const {
  const std::wstring path = joinPath(path_, name);
  if (made) *made = false;
  HANDLE handle = openFolderPinned(path);
  if (handle == INVALID_HANDLE_VALUE && create &&
      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
    if (CreateDirectoryW(toLongPath(path).c_str(), nullptr)) {
      if (made) *made = true;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return lastErrorStatus(L"Cannot create directory", path);
    }
    handle = openFolderPinned(path);
  }
  if (handle == INVALID_HANDLE_VALUE) return lastErrorStatus(L"Cannot open folder", path);
  UniqueHandle held(reinterpret_cast<UniqueHandle::Native>(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return lastErrorStatus(L"Cannot open folder", path);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Failure{StatusCode::already_exists, L"A link or a file stands where a folder should be: '" + path + L"'"};
  }
  return HeldDirectory(std::move(held), path, info.dwVolumeSerialNumber,
                       joinHalves(info.nFileIndexLow, info.nFileIndexHigh));
}

Result<HeldDirectory> HeldDirectory::ancestor(size_t levels, const FileIdentity& expected) const {
  std::wstring path = path_;
  for (size_t level = 0; level < levels; ++level) {
    std::wstring parent, name;
    splitPath(path, parent, name);
    if (parent.empty() || parent == path || name.empty())
      return Failure{StatusCode::invalid_argument, L"No folder that many levels above '" + path_ + L"'"};
    path = std::move(parent);
  }
  // The folders of the chain are held, and cannot move: the path leads there, unless the folder was
  // not held (past the levels held one by one), which its identity tells.
  HANDLE handle = openFolderPinned(path);
  if (handle == INVALID_HANDLE_VALUE) return lastErrorStatus(L"Cannot open folder", path);
  UniqueHandle held(reinterpret_cast<UniqueHandle::Native>(handle));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return lastErrorStatus(L"Cannot open folder", path);
  const uint64_t index = joinHalves(info.nFileIndexLow, info.nFileIndexHigh);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      FileIdentity{info.dwVolumeSerialNumber, index, 0} != expected)
    return Failure{StatusCode::already_exists,
                   L"Another folder stands where a folder of the chain was: '" + path + L"'"};
  return HeldDirectory(std::move(held), path, info.dwVolumeSerialNumber, index);
}

namespace {

// A name in a folder as the system calls take it: relative to the folder's own handle; a root,
// which holds none, named in full in the system's own namespace ("\??\C:\..." for "\\?\C:\...").
struct NtName {
  std::wstring name;
  HANDLE root = nullptr;
};
Result<NtName> ntNameIn(const UniqueHandle& folder, const std::wstring& folderPath, const std::wstring& name) {
  if (isValidHandle(folder)) return NtName{name, win32Handle(folder)};
  const std::wstring path = joinPath(folderPath, name);
  std::wstring longPath = toLongPath(path);
  if (!hasLongPathPrefix(longPath)) {
    TOLZEB_ASSIGN_OR_RETURN(const std::wstring full, fullPath(path));
    longPath = toLongPath(full);
  }
  return NtName{L"\\??\\" + longPath.substr(4), nullptr};
}

}  // namespace

Result<HeldDirectory> HeldDirectory::createChild(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  // Created and opened by one system call: a folder made by another process between a check and
  // the creation fails it, where CreateDirectoryW and a separate open would take that folder.
  TOLZEB_ASSIGN_OR_RETURN(NtName named, ntNameIn(handle_, path_, name));
  std::wstring& ntName = named.name;
  HANDLE parent = named.root;
  UNICODE_STRING objectName{};
  objectName.Buffer = ntName.data();
  objectName.Length = USHORT(ntName.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The access and sharing of openFolderPinned: held, the folder cannot be renamed or removed.
  const NTSTATUS status =
      NtCreateFile(&handle, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
                   FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                   FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (status < 0) return errorStatus(L"Cannot create directory", path, RtlNtStatusToDosError(status));
  return HeldDirectory(UniqueHandle(reinterpret_cast<UniqueHandle::Native>(handle)), path);
}

bool HeldDirectory::stillAtItsPath() const { return isValidHandle(handle_); }

namespace {

// What the item open through `handle` is. The attributes from the basic information, which asks
// nothing of the volume; the identity is the one look at it.
Result<HeldDirectory::ItemFacts> factsThrough(HANDLE handle, const std::wstring& path) {
  using Item = HeldDirectory::Item;
  FILE_BASIC_INFO basic{};
  HeldDirectory::ItemFacts facts;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !readIdentity(handle, facts.identity))
    return lastErrorStatus(L"Cannot stat", path);
  if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    facts.kind = Item::link;
  } else if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = Item::folder;
  } else {
    facts.kind = GetFileType(handle) == FILE_TYPE_DISK ? Item::file : Item::special;
  }
  return facts;
}

}  // namespace

Result<HeldDirectory::ItemFacts> HeldDirectory::examine(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  // A name in the device namespace (\\.\NUL, \\.\pipe\x, what GetFullPathNameW makes of "nul") is no
  // file; opening it could connect to a pipe's server.
  if (isDevicePath(path)) return ItemFacts{Item::special, {}};
  const std::wstring longPath = toLongPath(path);
  // Only the attributes are read; the item itself is opened, not what a reparse point names.
  HANDLE handle =
      CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ItemFacts{};
    return errorStatus(L"Cannot stat", path, error);
  }
  const UniqueHandle opened(reinterpret_cast<UniqueHandle::Native>(handle));
  return factsThrough(handle, path);
}

Result<HeldDirectory::HeldItem> HeldDirectory::holdItem(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  if (isDevicePath(path)) return HeldItem{ItemFacts{Item::special, {}}, UniqueHandle(), UniqueHandle()};
  // The item itself, as examine opens it, with leave to change its attributes for the move and to
  // read it, sharing reading and writing but not deleting: nobody can move it away, delete or
  // replace it while this is open, and others read and write it as before. Attributes alone would
  // pin nothing: an open that asks only for them takes part in no sharing.
  HANDLE handle = CreateFileW(toLongPath(path).c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return HeldItem{};
    // Open elsewhere without reading or writing shared, about to be deleted, or not ours to read:
    // looked at without a hold, and compared again at the commit.
    TOLZEB_ASSIGN_OR_RETURN(ItemFacts facts, examine(name));
    return HeldItem{facts, UniqueHandle(), UniqueHandle()};
  }
  UniqueHandle opened(reinterpret_cast<UniqueHandle::Native>(handle));
  TOLZEB_ASSIGN_OR_RETURN(ItemFacts facts, factsThrough(handle, path));
  if (facts.kind != Item::file) opened.close();
  return HeldItem{facts, std::move(opened), UniqueHandle()};
}

Result<HeldDirectory::Item> HeldDirectory::itemAt(const std::wstring& name) const {
  TOLZEB_ASSIGN_OR_RETURN(const ItemFacts facts, examine(name));
  return facts.kind;
}

Status HeldDirectory::createFolder(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  const std::wstring longPath = toLongPath(path);
  if (CreateDirectoryW(longPath.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return Status();
  return refusedIn(lastErrorStatus(L"Cannot create directory", path), path_);
}

Result<UniqueHandle> HeldDirectory::createFile(const std::wstring& name, bool exclusive) const {
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::create))
    return errorStatus(L"Cannot open for writing", joinPath(path_, name), injected);
  // With leave to delete, so that the file can be moved and deleted through this very handle.
  return openFile(L"Cannot open for writing", joinPath(path_, name), GENERIC_READ | GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ, exclusive ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

namespace {

// Marks the file open through `handle` to be deleted when its last handle closes, or clears the mark.
// A mark set at creation (FILE_FLAG_DELETE_ON_CLOSE) is not cleared by this; see setDeleteOnClose.
bool markForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Sets (`deleted`) or clears the deletion a file was created with: only systems and file systems
// with the extended disposition (NTFS since Windows 10 1709) can; others refuse the class.
bool setDeleteOnClose(HANDLE handle, bool deleted) {
  DispositionEx disposition{kDispositionOnClose | (deleted ? kDispositionDelete : 0)};
  return SetFileInformationByHandle(handle, kFileDispositionInfoEx, &disposition, sizeof disposition) != 0;
}

// How a volume keeps the files made to be placed from outliving a run killed before it placed them.
enum class Keeping : uint8_t {
  untried,
  clearedMark,  // made with its deletion (FILE_FLAG_DELETE_ON_CLOSE) in the same call, which nothing
                // can outlive, and cleared as it is placed
  lateMark,     // that deletion cannot be cleared (older systems, other file systems, Wine): made,
                // then marked; a run killed between the two calls leaves an empty file at the name it
                // was made under, which is therefore never an output's own name (claimFreeName)
};

// What each volume (by the folders' device; roots share one) was found to keep files by, tried on the
// first file made there.
class VolumeKeeping {
 public:
  Keeping of(uint64_t device) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [known, keeping] : volumes_) {
      if (known == device) return keeping;
    }
    return Keeping::untried;
  }
  void set(uint64_t device, Keeping keeping) {
    std::lock_guard<std::mutex> lock(mutex_);
    volumes_.emplace_back(device, keeping);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<uint64_t, Keeping>> volumes_;
};

VolumeKeeping& volumeKeeping() {
  static VolumeKeeping instance;
  return instance;
}

// `path` made exclusively, never through a reparse point, with leave to move and delete it through
// this handle, and deleted by the system when its handle closes, a kill included: from the very call
// that makes it (clearedMark), or from the mark set right after (lateMark; should that fail, the file
// is deleted again at once: no one else could open it meanwhile). A failure is its bare error: a name
// found taken is an answer for claimFreeName, which no message is formatted for.
struct Marked {
  UniqueHandle file;
  DWORD error = ERROR_SUCCESS;
};
Marked createFileToPlace(const std::wstring& path, Keeping keeping) {
  const bool deleteOnClose = keeping == Keeping::clearedMark;
  Marked made;
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::create)) {
    made.error = injected;
    return made;
  }
  const std::wstring longPath = toLongPath(path);
  const DWORD flags =
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | (deleteOnClose ? FILE_FLAG_DELETE_ON_CLOSE : 0);
  HANDLE handle = CreateFileW(longPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    made.error = GetLastError();
    return made;
  }
  made.file = UniqueHandle(reinterpret_cast<UniqueHandle::Native>(handle));
  if (deleteOnClose) return made;
  made.error = fs_platform::injectedWriteFailure(fs_testing::WriteCall::mark);
  if (made.error == ERROR_SUCCESS && !markForDeletion(handle, true)) made.error = GetLastError();
  if (made.error != ERROR_SUCCESS) {
    made.file.close();
    DeleteFileW(longPath.c_str());
  }
  return made;
}

// A passing name for the file a volume is tried with: it goes with the file's handle; the suffix says
// whose it is should the system keep it.
Result<std::wstring> passingName() {
  uint64_t value = 0;
  TOLZEB_TRY(randomBytes(&value, sizeof value));
  wchar_t digits[17];
  std::swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(value));
  return std::wstring(L"~") + digits + L".zebtmp";
}

// Gives `file` the name `to` in the folder `folder` holds (ntNameIn), by a FILE_RENAME_INFORMATION or
// FILE_LINK_INFORMATION: the system call, not SetFileInformationByHandle, which takes the name for a
// path below the current directory.
// The system's error comes back as it is (ERROR_SUCCESS once done), for the caller to tell a refusal apart.
Result<DWORD> setNameOf(HANDLE file, FILE_INFORMATION_CLASS infoClass, const UniqueHandle& folder,
                        const std::wstring& folderPath, const std::wstring& to, bool replace) {
  TOLZEB_ASSIGN_OR_RETURN(const NtName named, ntNameIn(folder, folderPath, to));
  const std::wstring& name = named.name;
  const HANDLE root = named.root;
  const size_t nameBytes = name.size() * sizeof(wchar_t);
  std::vector<uint8_t> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = root;
  info->FileNameLength = DWORD(nameBytes);
  std::memcpy(info->FileName, name.data(), nameBytes);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtSetInformationFile(file, &io, info, ULONG(buffer.size()), infoClass);
  return status < 0 ? RtlNtStatusToDosError(status) : DWORD(ERROR_SUCCESS);
}

// Tried on the first file to be placed in a volume: one made with its deletion, which is set again
// the extended way; the file goes with its handle either way. Made past the tests' injected
// failures, which stand for the calls of the files themselves.
Keeping keepingIn(const HeldDirectory& folder, uint64_t device) {
  const Keeping known = volumeKeeping().of(device);
  if (known != Keeping::untried) return known;
  Result<std::wstring> name = passingName();
  if (name.failed()) return Keeping::clearedMark;
  const std::wstring longPath = toLongPath(joinPath(folder.path(), *name));
  HANDLE handle = CreateFileW(longPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // A folder that takes no file now says nothing of the volume: the file about to be made fails alike.
  if (handle == INVALID_HANDLE_VALUE) return Keeping::clearedMark;
  const UniqueHandle probe(reinterpret_cast<UniqueHandle::Native>(handle));
  const Keeping keeping = setDeleteOnClose(handle, true) ? Keeping::clearedMark : Keeping::lateMark;
  volumeKeeping().set(device, keeping);
  return keeping;
}

// Clears the deletion of a file made to be placed, the way it was set.
bool clearDeletion(HANDLE file, Keeping keeping) {
  return keeping == Keeping::clearedMark ? setDeleteOnClose(file, false) : markForDeletion(file, false);
}

}  // namespace

Result<HeldDirectory::FreeName> HeldDirectory::claimFreeName(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  FreeName found;
  if (isDevicePath(path)) return found;
  const Keeping keeping = keepingIn(*this, device_);
  if (keeping != Keeping::clearedMark) {
    // A file made here would stand at the output's name, empty, should the run be killed before its
    // mark is set, and a later run keeping what stands at its names would keep it as written. The
    // name is only looked at; the new file is staged under a name of its own and moved here, where
    // the move refuses whatever took the name meanwhile. A file found there is not told, as when a
    // file made here finds the name taken: a caller that may replace it holds it (holdItem).
    TOLZEB_ASSIGN_OR_RETURN(const ItemFacts facts, examine(name));
    found.free = facts.kind == Item::absent;
    if (!found.free && facts.kind != Item::file) found.found = facts;
    return found;
  }
  Marked made = createFileToPlace(path, keeping);
  if (made.error == ERROR_SUCCESS) {
    found.free = true;
    found.file = std::move(made.file);
    return found;
  }
  // Taken: by a file (code 10), or by a folder or a file about to be deleted, which refuse access.
  if (fs_platform::statusCodeFor(made.error) == StatusCode::already_exists) return found;
  if (fs_platform::fileProblemFor(made.error) == FileProblem::AccessDenied) {
    TOLZEB_ASSIGN_OR_RETURN(const ItemFacts facts, examine(name));
    if (facts.kind != Item::absent) {
      found.found = facts;
      return found;
    }
  }
  return errorStatus(L"Cannot open for writing", path, made.error);
}

Result<UniqueHandle> HeldDirectory::createStagingFile(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  Marked made = createFileToPlace(path, keepingIn(*this, device_));
  if (made.error != ERROR_SUCCESS) return errorStatus(L"Cannot open for writing", path, made.error);
  return std::move(made.file);
}

Result<UniqueHandle> HeldDirectory::createUnnamedFile() const { return UniqueHandle(); }

Result<bool> HeldDirectory::nameOpenFile(const UniqueHandle&, const std::wstring&) const { return false; }

Status HeldDirectory::keepOpenFile(const UniqueHandle& file, const std::wstring& name) const {
  const wchar_t* action = L"Cannot place the file at";
  if (!isValidHandle(file)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move))
    return errorStatus(action, joinPath(path_, name), injected);
  if (!clearDeletion(win32Handle(file), keepingIn(*this, device_)))
    return lastErrorStatus(action, joinPath(path_, name));
  return Status();
}

Status HeldDirectory::rename(const std::wstring& from, const std::wstring& to) const {
  if (const uint32_t injected = fs_platform::injectedMoveFailure(from, to))
    return errorStatus(L"Cannot rename to", joinPath(path_, to), injected);
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move))
    return errorStatus(L"Cannot rename to", joinPath(path_, to), injected);
  return renameReplace(joinPath(path_, from), joinPath(path_, to));
}

Status HeldDirectory::renameToFreeName(const std::wstring& from, const std::wstring& to, bool durable) const {
  const std::wstring target = joinPath(path_, to);
  const std::wstring longFrom = toLongPath(joinPath(path_, from));
  const std::wstring longTo = toLongPath(target);
  if (const uint32_t injected = fs_platform::injectedMoveFailure(from, to))
    return errorStatus(L"Cannot rename to", target, injected);
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move))
    return errorStatus(L"Cannot rename to", target, injected);
  // Without MOVEFILE_REPLACE_EXISTING an item at the new name fails the move.
  if (!MoveFileExW(longFrom.c_str(), longTo.c_str(), durable ? MOVEFILE_WRITE_THROUGH : 0))
    return lastErrorStatus(L"Cannot rename to", target);
  return Status();
}

Status HeldDirectory::moveOpenFile(const UniqueHandle& file, const std::wstring& from, const std::wstring& to,
                                   bool replace) const {
  const std::wstring target = joinPath(path_, to);
  if (const uint32_t injected = fs_platform::injectedMoveFailure(from, to))
    return errorStatus(L"Cannot rename to", target, injected);
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::move))
    return errorStatus(L"Cannot rename to", target, injected);
  if (!isValidHandle(file)) return invalidHandle();
  // A file marked for deletion does not move; the mark goes right before the move. Should the move
  // fail, the caller deletes the file through the handle again.
  if (!clearDeletion(win32Handle(file), keepingIn(*this, device_))) return lastErrorStatus(L"Cannot rename to", target);
  TOLZEB_ASSIGN_OR_RETURN(const DWORD error,
                          setNameOf(win32Handle(file), kFileRenameInformation, handle_, path_, to, replace));
  if (error != ERROR_SUCCESS) return errorStatus(L"Cannot rename to", target, error);
  return Status();
}

Status HeldDirectory::syncMoves(const UniqueHandle& file) const { return file.flushFile(); }

Status HeldDirectory::removeOpenFile(const UniqueHandle& file, const std::wstring& name) const {
  if (!isValidHandle(file)) return invalidHandle();
  if (const uint32_t injected = fs_platform::injectedWriteFailure(fs_testing::WriteCall::remove))
    return errorStatus(L"Cannot delete", joinPath(path_, name), injected);
  FILE_DISPOSITION_INFO deleteOnClose{TRUE};
  if (SetFileInformationByHandle(win32Handle(file), FileDispositionInfo, &deleteOnClose, sizeof deleteOnClose))
    return Status();
  // A read-only attribute the run gave the file keeps it from being deleted: taken away first.
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED) return errorStatus(L"Cannot delete", joinPath(path_, name), error);
  FILE_BASIC_INFO normal{};
  normal.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(win32Handle(file), FileBasicInfo, &normal, sizeof normal) ||
      !SetFileInformationByHandle(win32Handle(file), FileDispositionInfo, &deleteOnClose, sizeof deleteOnClose))
    return lastErrorStatus(L"Cannot delete", joinPath(path_, name));
  return Status();
}

Status HeldDirectory::remove(const std::wstring& name) const { return deleteFile(joinPath(path_, name)); }

Status HeldDirectory::removeFile(const std::wstring& name, const FileIdentity& identity) const {
  const wchar_t* action = L"Cannot delete";
  const std::wstring path = joinPath(path_, name);
  Result<UniqueHandle> file = openNotedFile(action, path, DELETE, identity);
  if (file.failed()) {
    if (file.failure().code == StatusCode::not_found) return Status();
    return std::move(file).failure();
  }
  // POSIX semantics take the name away at once, though another program has the file open; file systems and systems
  // without them (and Wine) refuse the class, and the file goes when the last handle to it closes.
  DispositionEx deleteNow{kDispositionDelete | kDispositionPosixSemantics};
  if (SetFileInformationByHandle(win32Handle(*file), kFileDispositionInfoEx, &deleteNow, sizeof deleteNow))
    return Status();
  FILE_DISPOSITION_INFO deleteOnClose{TRUE};
  if (!SetFileInformationByHandle(win32Handle(*file), FileDispositionInfo, &deleteOnClose, sizeof deleteOnClose))
    return lastErrorStatus(action, path);
  return Status();
}

Result<uint32_t> HeldDirectory::clearProtection(const std::wstring& name, const FileIdentity& identity) const {
  const wchar_t* action = L"Cannot set attributes on";
  const std::wstring path = joinPath(path_, name);
  TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle file, openNotedFile(action, path, FILE_WRITE_ATTRIBUTES, identity));
  TOLZEB_ASSIGN_OR_RETURN(const DWORD attributes, attributesOf(file, action, path));
  const DWORD cleared = attributes & kProtection;
  if (cleared == 0) return 0u;
  TOLZEB_TRY(setAttributesOf(file, attributes & ~kProtection, action, path));
  return uint32_t(cleared);
}

Result<uint32_t> HeldDirectory::clearHeldProtection(const UniqueHandle& held, const std::wstring& name) const {
  const wchar_t* action = L"Cannot set attributes on";
  const std::wstring path = joinPath(path_, name);
  TOLZEB_ASSIGN_OR_RETURN(const DWORD attributes, attributesOf(held, action, path));
  const DWORD cleared = attributes & kProtection;
  if (cleared == 0) return 0u;
  TOLZEB_TRY(setAttributesOf(held, attributes & ~kProtection, action, path));
  return uint32_t(cleared);
}

Status HeldDirectory::restoreProtection(const std::wstring& name, const FileIdentity& identity,
                                        uint32_t cleared) const {
  const DWORD restored = cleared & kProtection;
  if (restored == 0) return Status();
  const wchar_t* action = L"Cannot set attributes on";
  const std::wstring path = joinPath(path_, name);
  TOLZEB_ASSIGN_OR_RETURN(const UniqueHandle file, openNotedFile(action, path, FILE_WRITE_ATTRIBUTES, identity));
  TOLZEB_ASSIGN_OR_RETURN(const DWORD attributes, attributesOf(file, action, path));
  return setAttributesOf(file, attributes | restored, action, path);
}

Status HeldDirectory::removeFolder(const std::wstring& name) const {
  const std::wstring path = joinPath(path_, name);
  if (RemoveDirectoryW(toLongPath(path).c_str())) return Status();
  return lastErrorStatus(L"Cannot remove folder", path);
}

Status HeldDirectory::setAttributes(const std::wstring& name, uint32_t attributes) const {
  return tolzeb::setAttributes(joinPath(path_, name), attributes);
}

}  // namespace tolzeb
