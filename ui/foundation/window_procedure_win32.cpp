/*
 * Registers the program's window classes and paints each frame through a Renderer that can be
 * rebuilt. paintWindow always pairs BeginPaint with EndPaint, so the update region is validated
 * even when no frame was drawn. A failed frame leads to a fresh target and a new invalidation
 * instead.
 */
#include "ui/foundation/window_procedure_win32.h"

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {
namespace {

constexpr int kProgramIconResource = 1;

HICON loadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), 0));
}

}  // namespace

bool registerProgramWindowClass(HINSTANCE instance, const wchar_t* className, UINT style, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = style;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = loadProgramIcon(instance, SM_CXICON, SM_CYICON);
  windowClass.hIconSm = loadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  windowClass.lpszClassName = className;
  // RegisterClassExW returns zero both on real failure and for a class already registered;
  // GetLastError tells the two apart.
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool paintWindow(HWND hwnd, Renderer& renderer, float dpi, const std::function<void()>& draw) {
  PAINTSTRUCT paintStruct;
  BeginPaint(hwnd, &paintStruct);
  renderer.setLocale(i18n::currentLanguageTag());
  bool drawn = renderer.beginDraw();
  if (drawn) {
    draw();
    drawn = renderer.endDraw();
  }
  bool recovered = true;
  // Reached when beginDraw or endDraw failed; draw() is not called when beginDraw fails.
  if (!drawn) {
    recovered = renderer.attach(hwnd, dpi);
    if (recovered) InvalidateRect(hwnd, nullptr, FALSE);
  }
  EndPaint(hwnd, &paintStruct);
  return recovered;
}

}  // namespace tolzeb::ui
