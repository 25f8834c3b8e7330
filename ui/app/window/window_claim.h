// One window for the Explorer's jobs however many programs are started with them: the first
// window program of the session claims the window's name; a program started with a job while the
// claim is held hands the job to that program's window and opens none of its own.
#pragma once

#include <chrono>
#include <string>

namespace tolzeb::ui {

// The claim of the session's first window program; held for as long as the object lives.
class WindowClaim {
 public:
  WindowClaim();
  ~WindowClaim();
  WindowClaim(const WindowClaim&) = delete;
  WindowClaim& operator=(const WindowClaim&) = delete;
  // Another window program held the claim already when this one was made.
  bool heldElsewhere() const { return heldElsewhere_; }

 private:
  [[maybe_unused]] void* handle_ = nullptr;  // the claim's named object; none where no other window exists
  bool heldElsewhere_ = false;
};

// How long a second program tries to reach the window of the first one: it may still be starting,
// or busy with a flood of hand-offs.
inline constexpr std::chrono::milliseconds kReachWindowFor{30000};

// Hands the job file to the running main window, trying until it answers or kReachWindowFor has
// passed (a window that has too many jobs waiting is asked again). True when that window took the
// job or refused it for good (it is no job file, or is gone: nothing is left to do with it); false
// when no window answered, and the caller runs the job itself.
bool handJobToRunningWindow(const std::wstring& jobPath);

}  // namespace tolzeb::ui
