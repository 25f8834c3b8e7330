/*
 * Tests three Win32 helpers on real windows: registerProgramWindowClass, the windowProcedure
 * template that routes a window's messages to an object, and paintWindow. makeWindow registers a
 * class and creates a small popup, handing the object over as the creation parameter;
 * RecordingWindow logs every message it is given and answers a private ping. Clearing
 * GWLP_USERDATA detaches the object from its window, since the procedure finds it there. The paint
 * test runs steps in order on one renderer, so each step starts from the state the step before it
 * left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/foundation/com_apartment_win32.h"
#include "ui/foundation/renderer.h"
#include "ui/foundation/window_procedure_win32.h"

namespace tolzeb::ui {
namespace {

using testing::ComApartment;

// A message in the application range with an answer of 42, so a reply from the object can be told
// apart from DefWindowProcW's 0.
constexpr UINT kPing = WM_APP + 7;
constexpr LRESULT kPingAnswer = 42;

// hwnd starts null; the test expects windowProcedure to have filled it in by the time
// CreateWindowExW returns.
struct RecordingWindow {
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    messages.push_back(message);
    if (message == kPing) return kPingAnswer;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  HWND hwnd = nullptr;
  std::vector<UINT> messages;
};

LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

// Returns null if the class cannot be registered. object is passed as the creation parameter,
// which windowProcedure takes up, and WS_EX_NOACTIVATE keeps the test window from taking
// activation.
HWND makeWindow(const wchar_t* className, WNDPROC procedure, void* object) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerProgramWindowClass(instance, className, 0, procedure)) return nullptr;
  return CreateWindowExW(WS_EX_NOACTIVATE, className, L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                         instance, object);
}

// The about window registers its class each time it opens.
TEST(WindowClass, RegisteringAgainSucceedsAndTheClassCarriesTheProgramIcon) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  constexpr wchar_t kName[] = L"TolZebWindowClassTest";
  // The second call succeeds even though the class already exists, and the class keeps the style
  // given here.
  EXPECT_TRUE(registerProgramWindowClass(instance, kName, CS_DBLCLKS, plainWindowProc));
  EXPECT_TRUE(registerProgramWindowClass(instance, kName, CS_DBLCLKS, plainWindowProc));
  WNDCLASSEXW registered{};
  registered.cbSize = sizeof(registered);
  ASSERT_TRUE(GetClassInfoExW(instance, kName, &registered));
  EXPECT_EQ(registered.style, UINT(CS_DBLCLKS));
  EXPECT_NE(registered.hIcon, nullptr);
  EXPECT_NE(registered.hIconSm, nullptr);
}

TEST(WindowProcedure, TheCreatorsObjectGetsEveryMessageFromCreationOn) {
  RecordingWindow object;
  HWND window = makeWindow(L"TolZebWindowProcedureTest", windowProcedure<RecordingWindow>, &object);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(object.hwnd, window);
  ASSERT_FALSE(object.messages.empty());
  // The very first message, WM_NCCREATE, already reaches the object, so it sees its window from
  // creation on.
  EXPECT_EQ(object.messages.front(), UINT(WM_NCCREATE));
  EXPECT_EQ(SendMessageW(window, kPing, 0, 0), kPingAnswer);
  // Once the object lets go of the window, its messages get the default handling.
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  const size_t seen = object.messages.size();
  // After detaching, kPing goes to default handling and gets 0, and the object's log does not
  // grow.
  EXPECT_EQ(SendMessageW(window, kPing, 0, 0), 0);
  EXPECT_EQ(object.messages.size(), seen);
  DestroyWindow(window);
}

// GetUpdateRect with no rect only reports whether the update region is non-empty.
bool waitsForPaint(HWND window) { return GetUpdateRect(window, nullptr, FALSE) != FALSE; }

// Each step paints once: whether the frame was drawn, what paintWindow answered, and whether
// the window asks to be painted again.
TEST(PaintWindow, AMissingOrLostTargetIsMadeAgainAndTheFrameDrawnOnTheNextPaint) {
  ComApartment com;
  HWND window = makeWindow(L"TolZebPaintWindowTest", plainWindowProc, nullptr);
  ASSERT_NE(window, nullptr);
  {
    Renderer renderer;
    int frames = 0;
    bool loseTheDevice = false;
    // Counts frames. When asked, it throws away the device resources in the middle of a frame, the
    // way a lost device would.
    auto draw = [&] {
      ++frames;
      renderer.clear(Color{1, 1, 1, 1});
      if (loseTheDevice) renderer.discardDeviceResources();
    };
    struct Step {
      const char* what;
      bool factories;
      bool loseTheDevice;
      bool drawn;
      bool answer;
      bool invalidated;
    };
    const Step steps[] = {
        {"without factories no target can be made", false, false, false, false, false},
        {"without a target one is made for the next paint", true, false, false, true, true},
        {"the next paint draws", true, false, true, true, false},
        {"a device lost during the frame is made again", true, true, true, true, true},
        {"and the frame drawn again", true, false, true, true, false},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.factories) {
        // Called again on each later step, so a repeated createFactories must also succeed.
        ASSERT_TRUE(renderer.createFactories());
      }
      loseTheDevice = step.loseTheDevice;
      // Clears any pending invalidation first, so waitsForPaint reports only what this paintWindow
      // call asked for.
      ValidateRect(window, nullptr);
      const int before = frames;
      EXPECT_EQ(paintWindow(window, renderer, 96, draw), step.answer);
      EXPECT_EQ(frames - before, step.drawn ? 1 : 0);
      EXPECT_EQ(waitsForPaint(window), step.invalidated);
    }
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace tolzeb::ui
