#include "ui/foundation/window_procedure_win32.h"

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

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
  if (!drawn) {
    recovered = renderer.attach(hwnd, dpi);
    if (recovered) InvalidateRect(hwnd, nullptr, FALSE);
  }
  EndPaint(hwnd, &paintStruct);
  return recovered;
}

}  // namespace tolzeb::ui
