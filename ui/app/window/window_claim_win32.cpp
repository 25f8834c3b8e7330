#include <windows.h>

#include <thread>

#include "ui/app/explorer/shell_job.h"
#include "ui/app/explorer/shell_job_message.h"
#include "ui/app/window/window_claim.h"

namespace tolzeb::ui {
namespace {

// Per session: each user's desktop has its own first window.
constexpr wchar_t kClaimName[] = L"Local\\TOLZEB.MainWindow";
constexpr wchar_t kWindowClass[] = L"TolZebMainWindow";
// One try's wait for the window's answer; it answers a hand-off at once unless it is very busy.
constexpr UINT kAnswerWaitMilliseconds = 5000;
constexpr std::chrono::milliseconds kTryAgainAfter{100};

BOOL CALLBACK findVisibleWindow(HWND window, LPARAM found) {
  wchar_t name[64];
  if (GetClassNameW(window, name, 64) == 0 || wcscmp(name, kWindowClass) != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

}  // namespace

WindowClaim::WindowClaim() {
  handle_ = CreateMutexW(nullptr, FALSE, kClaimName);
  heldElsewhere_ = handle_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

WindowClaim::~WindowClaim() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool handJobToRunningWindow(const std::wstring& jobPath) {
  const auto deadline = std::chrono::steady_clock::now() + kReachWindowFor;
  COPYDATASTRUCT data{};
  data.dwData = ULONG_PTR(shell::kShellJobMessageTag);
  data.cbData = DWORD((jobPath.size() + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(jobPath.c_str());
  do {
    HWND window = nullptr;
    EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&window));
    DWORD_PTR reply = 0;
    if (window && SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                      kAnswerWaitMilliseconds, &reply) != 0) {
      if (reply != DWORD_PTR(shell::HandOffReply::Busy)) return true;
    }
    // No window yet (the first program is still starting), no answer in time, or too many jobs
    // waiting there: asked again.
    std::this_thread::sleep_for(kTryAgainAfter);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace tolzeb::ui
