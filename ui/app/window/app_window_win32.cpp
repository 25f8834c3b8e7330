// The real main window: class registration, creation and placement, the custom frame, and the
// window procedure that feeds messages to the window's logic.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include "ui/app/explorer/shell_job_message.h"
#include "ui/app/window/about_window.h"
#include "ui/app/window/app_window.h"
#include "ui/foundation/deferred_canvas.h"
#include "ui/foundation/history.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/partial_paint.h"
#include "ui/foundation/renderer.h"
#include "ui/foundation/system_function_win32.h"
#include "ui/foundation/window_procedure_win32.h"

namespace tolzeb::ui {
namespace {

// Registered by create and named again when the window is made.
constexpr wchar_t kWindowClass[] = L"TolZebMainWindow";
// The beat: onTimer every 500 ms, set by create.
constexpr UINT_PTR kLoadTimer = 1;
// Retries attaching the renderer after a failed paint, instead of invalidating at once, so a
// display that keeps refusing a target does not spin the processor.
constexpr UINT_PTR kAttachRetryTimer = 2;
constexpr UINT kAttachRetryMs = 500;
// The button ids of a question's answers, the first answer's first; its cancel button is IDCANCEL.
constexpr int kFirstAnswerId = 1000;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The real WindowHost: it wraps the HWND, owns the renderer, icons and partial painter, and
// handles the messages that windowProcedure<MainWindowHost> hands it, turning them into calls on
// the AppWindow.
class MainWindowHost : public WindowHost {
 public:
  explicit MainWindowHost(AppWindow& window) : app(window) {}

  WindowHandle handle() const override { return hwnd; }
  // A paint without an invalid area: what the window asks for itself is drawn where the frame
  // changed (see paint).
  void invalidate() override {
    // Because no area is invalidated, GetUpdateRect in paint reports none and the last frame is
    // kept, so only what changed is drawn.
    if (hwnd) RedrawWindow(hwnd, nullptr, nullptr, RDW_INTERNALPAINT);
  }
  void captureMouse() override { SetCapture(hwnd); }
  void releaseMouse() override {
    // Capture is released only when this window holds it.
    if (GetCapture() == hwnd) ReleaseCapture();
  }
  void trackMouseLeave() override {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&track);
  }
  // GetKeyState sets the high bit, making the value negative, while the key is down.
  bool keyDown(unsigned virtualKey) const override { return GetKeyState(int(virtualKey)) < 0; }
  unsigned wheelScrollLines() const override {
    UINT lines = 3;
    // If the system setting cannot be read, three lines are used.
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) return 3;
    return lines;
  }
  bool readClipboardText(std::wstring& text) override {
    if (!OpenClipboard(hwnd)) return false;
    bool read = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
        // GlobalSize counts bytes, and the block may lack a terminator, so the length is bounded
        // by its capacity in wide characters.
        size_t capacity = GlobalSize(data) / sizeof(wchar_t);
        size_t length = 0;
        while (length < capacity && units[length] != 0) ++length;
        text.assign(units, length);
        GlobalUnlock(data);
        read = true;
      }
    }
    // Once the clipboard is open it is closed on every path.
    CloseClipboard();
    return read;
  }
  bool writeClipboardText(const std::wstring& text) override {
    if (!OpenClipboard(hwnd)) return false;
    bool written = false;
    // One more unit copies the terminator.
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* target = GlobalLock(memory)) {
        memcpy(target, text.c_str(), bytes);
        GlobalUnlock(memory);
        // EmptyClipboard makes this window the owner before SetClipboardData; once set, the
        // clipboard owns the memory.
        if (EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory)) written = true;
      }
      // Memory the clipboard did not take is freed here.
      if (!written) GlobalFree(memory);
    }
    CloseClipboard();
    return written;
  }
  void minimize() override { ShowWindow(hwnd, SW_MINIMIZE); }
  void maximizeOrRestore() override { ShowWindow(hwnd, isMaximized() ? SW_RESTORE : SW_MAXIMIZE); }
  bool isMaximized() const override {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    // If the placement cannot be read, the window counts as not maximized.
    return GetWindowPlacement(hwnd, &placement) && placement.showCmd == SW_MAXIMIZE;
  }
  void postClose() override { PostMessageW(hwnd, WM_CLOSE, 0, 0); }
  bool postRunWaitingShellJobs() override {
    // False without a window or when the post fails.
    return hwnd && PostMessageW(hwnd, UINT(AppMessage::ShellJobsWaiting), 0, 0);
  }
  void showMessage(const std::wstring& text, MessageIcon icon) override {
    // Any icon other than Error or Warning shows as information.
    UINT style = icon == MessageIcon::Error     ? MB_ICONERROR
                 : icon == MessageIcon::Warning ? MB_ICONWARNING
                                                : MB_ICONINFORMATION;
    MessageBoxW(hwnd, text.c_str(), L"TOLZEB", style);
  }
  // A task dialog, whose buttons carry the program's own words in the interface language. It lives
  // in the version 6 common controls the program's manifest asks for.
  int ask(const std::wstring& text, const std::vector<std::wstring>& answers, const std::wstring& cancel) override {
    // Looked up at run time; without it the question counts as not answered (-1).
    const auto taskDialog =
        systemFunction<TaskDialogIndirectFunction>(systemLibrary(L"comctl32.dll"), "TaskDialogIndirect");
    if (!taskDialog) return -1;
    std::vector<TASKDIALOG_BUTTON> buttons;
    // Answer i gets id 1000 + i: with two answers the ids are 1000 and 1001, and cancel is
    // IDCANCEL.
    for (size_t i = 0; i < answers.size(); ++i) buttons.push_back({kFirstAnswerId + int(i), answers[i].c_str()});
    buttons.push_back({IDCANCEL, cancel.c_str()});
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = hwnd;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = L"TOLZEB";
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = UINT(buttons.size());
    config.pButtons = buttons.data();
    // Enter alone chooses cancel.
    config.nDefaultButton = IDCANCEL;
    int pressed = IDCANCEL;
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) return -1;
    // 1001 maps back to answer 1. IDCANCEL, also returned for Esc or the close box, maps to a
    // negative number and so to -1.
    const int answer = pressed - kFirstAnswerId;
    return answer >= 0 && size_t(answer) < answers.size() ? answer : -1;
  }
  void bringToFront() override {
    // A minimized window is restored first, or bringing it forward would leave it as an icon.
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
  }
  void showAbout() override { showAboutWindow(hwnd); }
  bool openWebAddress(const std::wstring& address) override { return shellOpen(address); }
  bool openFolder(const std::wstring& path) override { return shellOpen(path); }
  bool showInFolder(const std::wstring& path) override {
    PIDLIST_ABSOLUTE item = nullptr;
    // The parsed item list is freed with CoTaskMemFree once the folder has been asked to open.
    if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr)) || !item) return false;
    const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
    return SUCCEEDED(shown);
  }

  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  AppWindow& app;
  HWND hwnd = nullptr;
  Renderer renderer;
  IconSet icons;
  PartialPainter frames;

 private:
  // 96 dpi is scale 1; 144 dpi gives 1.5.
  float scale() const { return app.dpi / 96.0f; }
  // ShellExecuteW's "open" verb; a result above 32 is success.
  bool shellOpen(const std::wstring& target) const {
    auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
  }
  int frameBorder() const {
    // The resize border is the padded border plus the frame thickness at the window's dpi.
    UINT dpi = UINT(app.dpi);
    return GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CXFRAME, dpi);
  }
  void paint();
  void dropFiles(HDROP drop);
};

void MainWindowHost::paint() {
  // An area the window system invalidated (uncovered, resized, a target made again) has lost its
  // pixels: the frame is drawn whole.
  if (GetUpdateRect(hwnd, nullptr, FALSE)) frames.forget();
  // The locale is set on every paint, so a change of language shows on the next frame.
  renderer.setLocale(i18n::currentLanguageTag());
  DeferredCanvas frame(renderer);
  frame.setProgramIconAvailable(renderer.programIconBitmap() != nullptr);
  // The window records its drawing into the deferred canvas; frames.take compares the calls with
  // the last frame and returns the area to draw.
  app.paint(frame, icons, renderer.size());
  const FrameScene scene{renderer.size(), app.dpi, renderer.locale(), int(app.state().page)};
  const Rect area = frames.take(frame.takeCalls(), scene, renderer);
  // A frame like the last one is not presented again; without a target (a lost device) the paint
  // goes on to make one.
  bool recovered = true;
  if (area.right > area.left || scene.client.width <= 0) {
    recovered = paintWindow(hwnd, renderer, app.dpi, [&] { frames.draw(area, renderer); });
  } else {
    // Nothing to present: the update region is still validated, or Windows would keep sending
    // WM_PAINT.
    ValidateRect(hwnd, nullptr);
  }
  // A paint that could not make a target tries again from the one-shot retry timer instead of
  // invalidating at once.
  if (!recovered) SetTimer(hwnd, kAttachRetryTimer, kAttachRetryMs, nullptr);
  // Called on every path, presented or not, so the pending flags are cleared.
  app.paintDone();
}

void MainWindowHost::dropFiles(HDROP drop) {
  std::vector<std::wstring> names;
  // Index 0xFFFFFFFF asks for the number of files dropped.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length excludes the terminator, so the buffer gets one more unit; a name read back at
    // another length is skipped.
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring name(length + 1, L'\0');
    if (DragQueryFileW(drop, i, name.data(), length + 1) != length) continue;
    name.resize(length);
    names.push_back(std::move(name));
  }
  // The drop handle is released before the paths are opened; openPaths may get an empty list.
  DragFinish(drop);
  app.openPaths(names);
}

LRESULT MainWindowHost::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      // wParam 0 asks only for a plain rectangle, and that is left to the default handling.
      if (wParam == 0) break;
      auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      RECT& client = params->rgrc[0];
      int border = frameBorder();
      // Left, right and bottom keep the resize border, but the top is not inset, so the drawn
      // caption reaches the window's top edge.
      client.left += border;
      client.right -= border;
      client.bottom -= border;
      // A maximized window overhangs the monitor by its frame, so then the top is inset by that
      // frame to keep the caption on screen.
      if (isMaximized()) {
        UINT dpi = UINT(app.dpi);
        client.top += GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi) + GetSystemMetricsForDpi(SM_CYFRAME, dpi);
      }
      return 0;
    }
    case WM_NCHITTEST: {
      // The default answer comes first, so the resize edges outside the client keep their meaning.
      LRESULT hit = DefWindowProcW(hwnd, message, wParam, lParam);
      if (hit != HTCLIENT) return hit;
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &point);
      // The top strip of client as thick as the border resizes the window unless it is maximized.
      if (!isMaximized() && point.y < frameBorder()) return HTTOP;
      float x = float(point.x) / scale(), y = float(point.y) / scale();
      // In the caption band, a point on a drawn control stays client so it can be clicked;
      // anywhere else there drags the window.
      if (y < kCaptionHeight) return hitTest(app.regions(), x, y) ? HTCLIENT : HTCAPTION;
      return HTCLIENT;
    }
    case WM_ERASEBKGND:
      // Reported as erased, so the system paints no background under the frame.
      return 1;
    case WM_PAINT:
      paint();
      return 0;
    case WM_SIZE:
      // The renderer is resized in pixels before the window recomputes its scroll limits.
      renderer.resize(LOWORD(lParam), HIWORD(lParam));
      app.onResize();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Minimum sizes are in DIPs: 940 at 144 dpi is 1410 pixels.
      info->ptMinTrackSize.x = LONG(kMinimumWindowWidth * scale());
      info->ptMinTrackSize.y = LONG(kMinimumWindowHeight * scale());
      return 0;
    }
    case WM_DPICHANGED: {
      // The new dpi arrives in LOWORD(wParam); the suggested rectangle is applied, then a frame
      // change makes WM_NCCALCSIZE take the new border metrics.
      app.dpi = float(LOWORD(wParam));
      renderer.setDpi(app.dpi);
      if (auto* suggested = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      app.services().repaint();
      return 0;
    }
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // After asking for a repaint the message still goes on to the default handling.
      app.services().repaint();
      break;
    case WM_TIMER:
      if (wParam == kLoadTimer) {
        app.onTimer();
        return 0;
      }
      if (wParam == kAttachRetryTimer) {
        // The retry timer fires once; invalidating the whole client gives paint an update area, so
        // it forgets the last frame and draws all of it.
        KillTimer(hwnd, kAttachRetryTimer);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      // Pixel coordinates are divided by the scale to give DIPs.
      app.onMouseMove(float(GET_X_LPARAM(lParam)) / scale(), float(GET_Y_LPARAM(lParam)) / scale());
      return 0;
    case WM_LBUTTONDOWN:
      app.onMouseDown(float(GET_X_LPARAM(lParam)) / scale(), float(GET_Y_LPARAM(lParam)) / scale());
      return 0;
    case WM_LBUTTONUP:
      app.onMouseUp(float(GET_X_LPARAM(lParam)) / scale(), float(GET_Y_LPARAM(lParam)) / scale());
      return 0;
    case WM_MOUSEWHEEL:
      app.onWheel(GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case WM_MOUSELEAVE:
      app.onMouseLeave();
      return 0;
    case WM_KEYDOWN:
      // Keys the window does not use go on to the default handling.
      if (app.onKeyDown(unsigned(wParam))) return 0;
      break;
    case WM_CHAR:
      if (app.onChar(wchar_t(wParam))) return 0;
      break;
    case WM_DROPFILES:
      dropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // A message without data, or one that names no job, is answered 0.
      if (!data) return 0;
      std::optional<std::wstring> path = shell::shellJobPathFromMessage(data->dwData, data->lpData, data->cbData);
      if (!path) return 0;
      // Answered at once: the job goes on from a worker and the message loop, where its boxes
      // cannot pile up inside this handler or keep the sender waiting.
      switch (app.shellJobs().receive(*path)) {
        case JobReceipt::Taken:
        case JobReceipt::Unreadable:  // told by the window: a second program would only tell it again
          return LRESULT(shell::HandOffReply::Taken);
        // A full queue answers busy; any other receipt answers refused.
        case JobReceipt::QueueFull:
          return LRESULT(shell::HandOffReply::Busy);
        default:
          return LRESULT(shell::HandOffReply::Refused);
      }
    }
    case WM_CLOSE:
      // Workers are stopped before the window is destroyed.
      app.stopWorkers();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Both timers are killed before the quit, and workers are stopped again for a destroy that
      // came without WM_CLOSE.
      KillTimer(hwnd, kLoadTimer);
      KillTimer(hwnd, kAttachRetryTimer);
      app.stopWorkers();
      PostQuitMessage(0);
      return 0;
    default:
      // Any other message is tried as an AppMessage; one that names none goes to the default
      // handling.
      if (app.onAppMessage(uint32_t(message), intptr_t(lParam))) return 0;
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool AppWindow::create(void* instanceHandle, int showCommand) {
  auto instance = static_cast<HINSTANCE>(instanceHandle);
  auto host = std::make_unique<MainWindowHost>(*this);
  MainWindowHost& window = *host;
  // The host is attached before the window exists, so the window procedure can reach it during
  // creation.
  attachHost(std::move(host));
  if (!window.renderer.createFactories()) return false;
  if (!registerProgramWindowClass(instance, kWindowClass, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                                  windowProcedure<MainWindowHost>))
    return false;

  // History, settings and the pages' seeding come before the window is made, so its first paint
  // already shows them.
  historyStore_.load();
  historyStore_.checkPresence();
  pageState.settings.load();
  applyStartSettings();

  // Made at the DIP size; the real pixel size is set once the window's dpi is known.
  HWND hwnd =
      CreateWindowExW(0, kWindowClass, L"TOLZEB", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                      int(kWindowWidth), int(kWindowHeight), nullptr, nullptr, instance, &window);
  if (!hwnd) return false;

  dpi = float(GetDpiForWindow(hwnd));
  if (dpi <= 0) dpi = 96;
  float scale = dpi / 96.0f;
  // At 144 dpi the size is 1806 × 1224. On a 1920 × 1040 work area the height is cut to 1040, and
  // the window is centred at 57 from the left and 0 from the top.
  int width = int(kWindowWidth * scale), height = int(kWindowHeight * scale);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& work = monitor.rcWork;
    width = std::min<int>(width, work.right - work.left);
    height = std::min<int>(height, work.bottom - work.top);
    SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Icons need the renderer's factory, and the renderer needs the window.
  if (!window.icons.build(window.renderer.factory())) return false;
  if (!window.renderer.attach(hwnd, dpi)) return false;
  // The frame change makes WM_NCCALCSIZE run again, so the custom frame takes effect before the
  // window is shown.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  ShowWindow(hwnd, showCommand);
  UpdateWindow(hwnd);
  // Files dropped on the window now arrive as WM_DROPFILES.
  DragAcceptFiles(hwnd, TRUE);
  SetTimer(hwnd, kLoadTimer, 500, nullptr);
  return true;
}

}  // namespace tolzeb::ui
