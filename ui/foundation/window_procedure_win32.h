// What every window of the program does the same way on Windows: hand each message to the object
// that made the window, and paint through a Renderer that may lose its device.
#pragma once

#include <windows.h>

#include <functional>

#include "ui/foundation/renderer.h"

namespace tolzeb::ui {

// Registers a window class with the program's icon (resource 1, large and small) and the arrow
// cursor. True also when an earlier window of this process registered it.
bool registerProgramWindowClass(HINSTANCE instance, const wchar_t* className, UINT style, WNDPROC procedure);

// The window procedure of a class whose windows are made with a Window* as the creation
// parameter. From WM_NCCREATE on, the object's hwnd is set and it receives every message through
// `LRESULT handleMessage(UINT, WPARAM, LPARAM)`; the few messages before it, and those after the
// object cleared GWLP_USERDATA, get the default handling.
template <typename Window>
LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<Window*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    window->hwnd = hwnd;
  }
  auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
  return window->handleMessage(message, wParam, lParam);
}

// Answers WM_PAINT: draws one frame in the interface's language. When the frame cannot be drawn
// (no target yet, or the device was lost) the target is made again and the window invalidated,
// so the next WM_PAINT draws it. False when even that failed: the caller decides when to retry.
bool paintWindow(HWND hwnd, Renderer& renderer, float dpi, const std::function<void()>& draw);

}  // namespace tolzeb::ui
