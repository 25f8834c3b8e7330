#include "ui/app/window/window_claim.h"

namespace tolzeb::ui {

// The window program runs on Windows only; elsewhere no other window exists.
WindowClaim::WindowClaim() = default;
WindowClaim::~WindowClaim() = default;

bool handJobToRunningWindow(const std::wstring&) { return false; }

}  // namespace tolzeb::ui
