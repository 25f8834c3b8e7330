#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "ui/app/explorer/shell_job_take.h"

namespace tolzeb::shell {
namespace {

struct TakeHandle {
  HANDLE value = INVALID_HANDLE_VALUE;
  TakeHandle() = default;
  explicit TakeHandle(HANDLE h) : value(h) {}
  TakeHandle(const TakeHandle&) = delete;
  TakeHandle& operator=(const TakeHandle&) = delete;
  ~TakeHandle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
  bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

// Where the handle really is, as the system resolves it: every link and mount on the way undone.
std::wstring finalPathOf(HANDLE handle) {
  std::wstring text(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, text.data(), DWORD(text.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < text.size()) {
      text.resize(length);
      return text;
    }
    text.assign(length + 1, L'\0');
  }
  return {};
}

bool sameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

TakenJobFile takeJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes) {
  TakenJobFile taken;
  // The folder may be redirected as a whole (a moved profile); only the file itself must not be.
  const TakeHandle folderHandle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folderHandle.valid()) {
    if (isNotFound(GetLastError())) taken.result = JobTake::Gone;
    return taken;
  }
  const std::wstring folderFinal = finalPathOf(folderHandle.value);
  if (folderFinal.empty()) return taken;

  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  const TakeHandle file(CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) taken.result = JobTake::Busy;
    if (isNotFound(error)) taken.result = JobTake::Gone;
    return taken;
  }

  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.value, &info)) return taken;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return taken;
  // A second name means the same data lives elsewhere, perhaps as someone's document.
  if (info.nNumberOfLinks != 1) return taken;
  std::wstring expected = folderFinal;
  if (expected.back() != L'\\') expected += L'\\';
  if (!sameText(finalPathOf(file.value), expected + name)) return taken;

  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > maxBytes) {
    taken.result = SetFileInformationByHandle(file.value, FileDispositionInfo, &dispose, sizeof dispose)
                       ? JobTake::TooLarge
                       : JobTake::Unreadable;
    return taken;
  }
  taken.bytes.resize(size_t(size));
  size_t done = 0;
  while (done < taken.bytes.size()) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(taken.bytes.size() - done, 1u << 20));
    if (!ReadFile(file.value, taken.bytes.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  // Deleted whatever it held, through the handle that was checked: a refused job must not come back.
  const bool deleted = SetFileInformationByHandle(file.value, FileDispositionInfo, &dispose, sizeof dispose) != 0;
  settleTake(taken, done, deleted);
  return taken;
}

}  // namespace tolzeb::shell
