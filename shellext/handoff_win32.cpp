/*
 * Hands a shell command to the graphical program. launchShellJob finds TolZeb.exe, clears job
 * files an hour old, and writes the job to a new randomly named file in the shared job folder. It
 * then offers that file's path by WM_COPYDATA to the first visible main window. A taken offer ends
 * the call, and a busy window gets the file deleted. Otherwise, unless the file has already
 * vanished, a new process is started with "--shell-job" and the path. The helpers return an empty
 * string on failure, and each caller checks for that before going on.
 */
#include "shellext/handoff.h"

#include <bcrypt.h>
#include <shlobj.h>

#include "shellext/job_image.h"

namespace tolzeb::shell {
namespace {

constexpr int kNameAttempts = 8;
// 60 seconds times 10,000,000 ticks of 100 ns each gives 600,000,000 ticks per minute.
constexpr uint64_t kTicksPerMinute = 600000000;  // FILETIME units

bool isFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool makeFolder(const std::wstring& path) {
  // An existing folder counts as success, so every call after the first reuses it.
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Joins the two 32-bit halves into one count of 100-ns ticks, so times can be compared and
// subtracted as integers.
uint64_t ticks(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

std::wstring folderOf(const std::wstring& path) {
  // Either separator ends the folder part; a path with neither gives an empty folder, which
  // callers treat as failure.
  size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// The window's answer; Refused also when it did not answer in time.
HandOffReply offerToWindow(HWND window, const std::wstring& jobPath) {
  // The permission must be in place before the window handles the message, or its attempt to
  // come to the front is refused.
  DWORD process = 0;
  // process stays 0 when the window has gone, and then no permission is granted.
  GetWindowThreadProcessId(window, &process);
  if (process != 0) AllowSetForegroundWindow(process);
  COPYDATASTRUCT data{};
  data.dwData = kHandOffTag;
  // The byte count includes the terminating null, so the receiver gets a terminated string; 10
  // characters give 22 bytes.
  data.cbData = DWORD((jobPath.size() + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(jobPath.c_str());
  DWORD_PTR reply = 0;
  // With SMTO_ABORTIFHUNG a hung window returns at once, and otherwise the wait ends after 3000
  // ms; either way sent is 0.
  LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                     kHandOffTimeoutMilliseconds, &reply);
  if (sent == 0) return HandOffReply::Refused;
  // Busy is checked first because its value is nonzero; any other nonzero reply is Taken, and zero
  // is Refused.
  return reply == DWORD_PTR(HandOffReply::Busy) ? HandOffReply::Busy
         : reply != 0                           ? HandOffReply::Taken
                                                : HandOffReply::Refused;
}

}  // namespace

std::wstring locateGui(HMODULE module) {
  std::vector<wchar_t> buffer(32768);
  DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
  // A return of 32768 means the path was cut to the buffer size, so it is rejected like a failure.
  if (length == 0 || length > 32767) return {};
  std::wstring folder = folderOf(std::wstring(buffer.data(), length));
  if (folder.empty()) return {};
  for (const wchar_t* relative : {L"\\TolZeb.exe", L"\\..\\ui\\TolZeb.exe"}) {
    std::wstring candidate = folder + relative;
    if (isFile(candidate)) return candidate;
  }
  return {};
}

std::wstring shellJobFolder() {
  PWSTR base = nullptr;
  HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base);
  // CoTaskMemFree is called whether or not the lookup succeeded, and it does nothing with a null
  // pointer.
  std::wstring folder = SUCCEEDED(found) && base ? base : L"";
  CoTaskMemFree(base);
  if (folder.empty()) return {};
  // CreateDirectoryW makes one level at a time, so TOLZEB is created before the folder inside it.
  folder += L"\\TOLZEB";
  if (!makeFolder(folder)) return {};
  folder += std::wstring(L"\\") + kShellJobFolderName;
  if (!makeFolder(folder)) return {};
  return folder;
}

void purgeOldJobs(uint64_t minutes) {
  std::wstring folder = shellJobFolder();
  if (folder.empty()) return;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  uint64_t now = ticks(nowTime);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*" + kShellJobExtension).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    uint64_t written = ticks(found.ftLastWriteTime);
    // The check written <= now keeps the unsigned subtraction from wrapping; 60 minutes is
    // 36,000,000,000 ticks.
    if (written <= now && now - written >= minutes * kTicksPerMinute)
      DeleteFileW((folder + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

std::wstring randomJobFileName() {
  uint8_t bytes[16];
  // When the generator fails, the empty name stops writeShellJobFile.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return {};
  return jobFileNameFromBytes(bytes);
}

std::wstring writeShellJobFile(const ShellJob& job) {
  std::vector<uint8_t> bytes;
  if (!serializeShellJob(job, bytes)) return {};
  std::wstring folder = shellJobFolder();
  if (folder.empty()) return {};
  // Only a name clash, which CREATE_NEW reports as ERROR_FILE_EXISTS, leads to a fresh name; at
  // most 8 names are tried, and any other error stops at once.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring name = randomJobFileName();
    if (name.empty()) return {};
    std::wstring path = folder + L"\\" + name;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return {};
    }
    DWORD written = 0;
    BOOL wrote = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write deletes the file, so no truncated job is left for a reader.
    if (!wrote || written != bytes.size()) {
      DeleteFileW(path.c_str());
      return {};
    }
    return path;
  }
  return {};
}

BOOL CALLBACK findMainWindowProc(HWND window, LPARAM found) {
  wchar_t name[128];
  if (GetClassNameW(window, name, 128) == 0) return TRUE;
  if (wcscmp(name, L"TolZebMainWindow") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  // FALSE stops EnumWindows at the first match.
  return FALSE;
}

bool startGui(const std::wstring& program, const std::wstring& jobPath) {
  std::wstring line = quoteArgument(program) + L" --shell-job " + quoteArgument(jobPath);
  // CreateProcessW may write into its command line, so it gets a terminated copy rather than the
  // string's own buffer.
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  std::wstring folder = folderOf(program);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return false;
  // Both handles are closed at once; the started program is not waited for.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

HRESULT launchShellJob(HMODULE module, uint32_t operation, const std::vector<std::wstring>& paths) {
  if (paths.empty()) return E_INVALIDARG;
  std::wstring program = locateGui(module);
  if (program.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  purgeOldJobs(kJobAgeLimitMinutes);
  ShellJob job;
  job.operation = operation;
  job.paths = paths;
  std::wstring jobPath = writeShellJobFile(job);
  if (jobPath.empty()) return E_FAIL;
  HWND window = nullptr;
  // window stays null when no visible main window exists.
  EnumWindows(findMainWindowProc, reinterpret_cast<LPARAM>(&window));
  if (window) {
    const HandOffReply reply = offerToWindow(window, jobPath);
    if (reply == HandOffReply::Taken) return S_OK;
    // The window is there but has too many jobs waiting; it tells the user once they are done. A
    // second program would only add a window for every such click.
    if (reply == HandOffReply::Busy) {
      DeleteFileW(jobPath.c_str());
      return HRESULT_FROM_WIN32(ERROR_BUSY);
    }
    // Every reading attempt but a failed open deletes the file: when it is gone, the window took
    // the job (and refused it or is still showing a box about it), and a second program would
    // only report it unreadable.
    if (!exists(jobPath)) return S_OK;
  }
  // Also reached with no window, or with a refusal while the file still exists.
  if (startGui(program, jobPath)) return S_OK;
  // The error is read before DeleteFileW, which could change the last error.
  DWORD error = GetLastError();
  DeleteFileW(jobPath.c_str());
  return HRESULT_FROM_WIN32(error);
}

}  // namespace tolzeb::shell
