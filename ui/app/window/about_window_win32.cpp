// The about window on Windows: its class, creation, size and place, the nested message loop that
// makes it modal, and the window procedure that feeds the view.
#include <dwmapi.h>
#include <shellapi.h>
#include <windows.h>
#include <windowsx.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/app/window/about_view.h"
#include "ui/app/window/about_window.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/program_info.h"
#include "ui/foundation/renderer.h"
#include "ui/foundation/window_procedure_win32.h"

namespace tolzeb::ui {
namespace {

// Caption and system menu without a sizing border: the window's size comes only from fitToContent
// and from WM_DPICHANGED.
constexpr wchar_t kAboutClass[] = L"TolZebAboutWindow";
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
// This style pair must match the one passed to AdjustWindowRectExForDpi, or the client area will
// not equal the content size.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
// DWMWA_USE_IMMERSIVE_DARK_MODE, named only by newer headers.
constexpr DWORD kDarkCaptionAttribute = 20;

// The object lives on showAboutWindow's stack for the whole nested loop. WM_DESTROY clears both
// the window's GWLP_USERDATA and hwnd.
struct AboutWindow {
  explicit AboutWindow(HWND ownerWindow, bool dark) : owner(ownerWindow), view(dark) {}

  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void paint();
  void fitToContent();
  void centreOnOwner();
  void openLink();
  void activate(AboutAction action);
  void close() { PostMessageW(hwnd, WM_CLOSE, 0, 0); }
  void repaint() { InvalidateRect(hwnd, nullptr, FALSE); }
  // Mouse positions arrive in pixels and the view works in DIPs; at 144 dpi, 150 pixels become 100
  // DIPs.
  float toDips(int pixels) const { return float(pixels) * 96.0f / dpi; }
  // The icons are built from the renderer's factory, and they are released before the renderer
  // itself.
  void releaseResources() {
    icons.release();
    renderer.reset();
  }

  HWND hwnd = nullptr;
  HWND owner = nullptr;
  std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>();
  IconSet icons;
  AboutView view;
  float dpi = 96;
  bool trackingMouse = false;
  // This flag is the nested loop's condition; WM_DESTROY clears it.
  bool open = true;
};

void AboutWindow::paint() {
  // A window that cannot get a target stays as it is until its next paint.
  paintWindow(hwnd, *renderer, dpi, [&] {
    renderer->clear(view.palette.background);
    view.paint(*renderer, icons, true);
  });
}

// A layout pass gives the content height. The frame is grown for the caption at the current dpi,
// and only the size changes, not the position.
void AboutWindow::fitToContent() {
  const float height = view.paint(*renderer, icons, false);
  int clientWidth = 0, clientHeight = 0;
  aboutClientPixels(height, dpi, clientWidth, clientHeight);
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, UINT(dpi));
  SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without a visible owner the window centres on its own rectangle, so it is only pulled inside the
// work area. The monitor is taken from the owner whenever the owner exists, even if it is hidden.
void AboutWindow::centreOnOwner() {
  RECT own{};
  GetWindowRect(hwnd, &own);
  RECT reference = own;
  const bool ownerShown = owner && IsWindow(owner) && IsWindowVisible(owner);
  if (ownerShown) GetWindowRect(owner, &reference);
  std::optional<PixelRect> work;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  HWND nearest = owner && IsWindow(owner) ? owner : hwnd;
  if (GetMonitorInfoW(MonitorFromWindow(nearest, MONITOR_DEFAULTTONEAREST), &monitor)) {
    work = PixelRect{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
  }
  int x = 0, y = 0;
  centredPosition({reference.left, reference.top, reference.right, reference.bottom}, own.right - own.left,
                  own.bottom - own.top, work, x, y);
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ShellExecuteW reports success with a value above 32. On failure, the message shows the address
// so it can be typed into a browser by hand.
void AboutWindow::openLink() {
  auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd, L"open", kProductAddress, nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return;
  const std::wstring text = i18n::translate("about.browser_failed") + L"\r\n\r\n" + kProductAddress;
  MessageBoxW(hwnd, text.c_str(), L"TolZeb", MB_ICONWARNING);
}

void AboutWindow::activate(AboutAction action) {
  if (action == AboutAction::OpenLink) openLink();
  if (action == AboutAction::Close) close();
}

LRESULT AboutWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      open = false;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd = nullptr;
      return 0;
    case WM_SIZE:
      // The renderer's target follows the client area's size in pixels.
      renderer->resize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT:
      paint();
      return 0;
    // The owner is re-enabled before the window is destroyed, so Windows can hand activation back
    // to the owner rather than to another program.
    case WM_CLOSE:
      if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
      DestroyWindow(hwnd);
      return 0;
    case WM_SETCURSOR:
      // The hand cursor appears only over the client area while the link is hovered; other cases
      // get the default cursor.
      if (LOWORD(lParam) == HTCLIENT && view.handCursor()) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      // Painting clears the whole client area itself, so skipping the erase avoids a flash of the
      // class background.
      return 1;
    case WM_KEYDOWN: {
      const AboutView::KeyResult result = view.keyDown(unsigned(wParam));
      // Keys the view does not handle go on to DefWindowProcW.
      if (!result.handled) break;
      if (result.repaint) repaint();
      activate(result.action);
      return 0;
    }
    case WM_MOUSEMOVE:
      // TrackMouseEvent has to be asked for again after every WM_MOUSELEAVE, which resets this
      // flag.
      if (!trackingMouse) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        trackingMouse = TrackMouseEvent(&track) != FALSE;
      }
      if (view.mouseMove(toDips(GET_X_LPARAM(lParam)), toDips(GET_Y_LPARAM(lParam)))) repaint();
      return 0;
    case WM_LBUTTONDOWN:
      // Capture sends the release to this window even outside it, so the press is always cleared.
      if (view.mouseDown(toDips(GET_X_LPARAM(lParam)), toDips(GET_Y_LPARAM(lParam)))) SetCapture(hwnd);
      // The repaint happens on every press, since a press can change the pressed and focus states.
      repaint();
      return 0;
    case WM_LBUTTONUP: {
      const AboutAction action = view.mouseUp(toDips(GET_X_LPARAM(lParam)), toDips(GET_Y_LPARAM(lParam)));
      if (GetCapture() == hwnd) ReleaseCapture();
      repaint();
      activate(action);
      return 0;
    }
    case WM_MOUSELEAVE:
      trackingMouse = false;
      if (view.mouseLeave()) repaint();
      return 0;
    case WM_DPICHANGED: {
      // The new dpi comes in HIWORD(wParam). The suggested rectangle is applied first, then
      // replaced by the content's own size and re-centred.
      dpi = float(HIWORD(wParam));
      renderer->setDpi(dpi);
      if (auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      fitToContent();
      centreOnOwner();
      repaint();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool aboutUsesDarkTheme() {
  std::optional<std::wstring> environment;
  wchar_t buffer[16] = {};
  // With a 16-character buffer, a value of up to 15 characters is copied and its length returned.
  // A longer value returns the size it needs, which is 17 or more, and is left out, matching
  // aboutDarkTheme's limit.
  const DWORD length = GetEnvironmentVariableW(L"TOLZEB_ABOUT_THEME", buffer, 16);
  // A value that does not fit reports the size it needs (16 or more) and is left out.
  if (length > 0 && length < 16) environment = std::wstring(buffer, length);
  std::optional<uint32_t> appsUseLightTheme;
  DWORD value = 0;
  DWORD size = sizeof(value);
  // RRF_RT_REG_DWORD accepts only a DWORD, so a value of another type leaves the system theme
  // unknown, which means light.
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS) {
    appsUseLightTheme = value;
  }
  return aboutDarkTheme(environment, appsUseLightTheme);
}

bool showAboutWindow(WindowHandle ownerHandle) {
  HWND owner = static_cast<HWND>(ownerHandle);
  // Without an owner, the process's own module is used to register the class.
  HINSTANCE instance =
      owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)) : GetModuleHandleW(nullptr);
  if (!registerProgramWindowClass(instance, kAboutClass, CS_HREDRAW | CS_VREDRAW, windowProcedure<AboutWindow>))
    return false;

  AboutWindow window(owner, aboutUsesDarkTheme());
  window.view.version = versionText();
  if (!window.renderer->createFactories()) {
    window.releaseResources();
    return false;
  }
  const std::wstring title = i18n::translate("about.title");
  // The 10 × 10 size is only a placeholder; fitToContent sets the real size before the window is
  // shown.
  if (!CreateWindowExW(kExStyle, kAboutClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 10, 10, owner,
                       nullptr, instance, &window)) {
    window.releaseResources();
    return false;
  }
  HWND hwnd = window.hwnd;

  // GetDpiForWindow returns 0 on failure, and 96 is used then.
  const UINT windowDpi = GetDpiForWindow(hwnd);
  window.dpi = windowDpi > 0 ? float(windowDpi) : 96;
  const BOOL darkCaption = aboutUsesDarkTheme() ? TRUE : FALSE;
  DwmSetWindowAttribute(hwnd, kDarkCaptionAttribute, &darkCaption, sizeof(darkCaption));
  // Without icons or a target the window still opens: the program icon has a substitute, and the
  // first paint attaches again.
  window.icons.build(window.renderer->factory());
  // The window is sized before centring, because centring uses its current size. The renderer is
  // attached only after that.
  window.fitToContent();
  window.centreOnOwner();
  window.renderer->attach(hwnd, window.dpi);

  // The owner is disabled before the window is shown, so input goes only to this window while the
  // loop runs.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  SetFocus(hwnd);

  MSG message{};
  // The loop ends when WM_DESTROY clears open, when WM_QUIT arrives, or when GetMessageW fails.
  while (window.open) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The program is ending: the loop that owns the process must see WM_QUIT too.
      PostQuitMessage(int(message.wParam));
      break;
    }
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // The owner is re-enabled and activated here as well, because a WM_QUIT or a failure ends the
  // loop without WM_CLOSE.
  if (owner && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  // hwnd is still set only when the loop ended before WM_DESTROY.
  if (window.hwnd) DestroyWindow(window.hwnd);
  window.releaseResources();
  return true;
}

}  // namespace tolzeb::ui
