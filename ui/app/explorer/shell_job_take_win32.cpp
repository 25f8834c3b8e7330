#include <windows.h>

#include <algorithm>

#include "engine/core/name_folding.h"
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

bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A job file opened and found to be the one plain file of its name in the folder, or why not.
struct OpenedJobFile {
  JobTake found = JobTake::NotOurs;  // Taken once it is open and checked
  TakeHandle file;
  uint64_t size = 0;
};

void openJobFile(const std::wstring& folder, const std::wstring& name, OpenedJobFile& opened) {
  // The folder may be redirected as a whole (a moved profile); only the file itself must not be.
  const TakeHandle folderHandle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folderHandle.valid()) {
    if (isNotFound(GetLastError())) opened.found = JobTake::Gone;
    return;
  }
  const std::wstring folderFinal = finalPathOf(folderHandle.value);
  if (folderFinal.empty()) return;

  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  path += name;
  // Backup semantics open a folder too, so that it is refused for what it is.
  opened.file.value =
      CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!opened.file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) opened.found = JobTake::Busy;
    if (isNotFound(error)) opened.found = JobTake::Gone;
    return;
  }

  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(opened.file.value, &info)) return;
  std::wstring expected = folderFinal;
  if (expected.back() != L'\\') expected += L'\\';
  // Ending up anywhere but at the name itself is what a link does, whatever kind it is.
  const bool elsewhere = !sameFoldedName(finalPathOf(opened.file.value), expected + name);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    opened.found = JobTake::Link;
    return;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(opened.file.value) != FILE_TYPE_DISK) {
    opened.found = elsewhere ? JobTake::Link : JobTake::NotAFile;
    return;
  }
  // A second name means the same data lives elsewhere, perhaps as someone's document. (Which of
  // its names the system calls final is its own choice, so this comes before that check.)
  if (info.nNumberOfLinks != 1) {
    opened.found = JobTake::SecondName;
    return;
  }
  if (elsewhere) {
    opened.found = JobTake::Link;
    return;
  }
  opened.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  opened.found = JobTake::Taken;
}

// Deleted through the handle that was checked: a refused job must not come back.
bool deleteThrough(const TakeHandle& file) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  return SetFileInformationByHandle(file.value, FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

// Reads up to `bytes.size()` bytes from the start; how many came.
size_t readInto(const TakeHandle& file, std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!ReadFile(file.value, bytes.data() + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

TakenJobFile takeJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes) {
  TakenJobFile taken;
  OpenedJobFile opened;
  openJobFile(folder, name, opened);
  if (opened.found != JobTake::Taken) {
    taken.result = opened.found;
    return taken;
  }
  if (opened.size > maxBytes) {
    taken.result = deleteThrough(opened.file) ? JobTake::TooLarge : JobTake::Unreadable;
    return taken;
  }
  taken.bytes.resize(size_t(opened.size));
  const size_t done = readInto(opened.file, taken.bytes);
  // Deleted whatever it held.
  settleTake(taken, done, deleteThrough(opened.file));
  return taken;
}

JobTake lookAtJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes,
                      const JobRefusal& refuses) {
  OpenedJobFile opened;
  openJobFile(folder, name, opened);
  if (opened.found != JobTake::Taken) return opened.found;
  std::vector<uint8_t> head(opened.size <= maxBytes ? size_t(opened.size) : 0);
  if (readInto(opened.file, head) != head.size()) return JobTake::Unreadable;
  if (!refuses(head.data(), head.size(), opened.size)) return JobTake::Kept;
  return deleteThrough(opened.file) ? JobTake::Refused : JobTake::Unreadable;
}

}  // namespace tolzeb::shell
