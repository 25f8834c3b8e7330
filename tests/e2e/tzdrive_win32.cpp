// The end-to-end driver: runs inside the program's Wine prefix and display, finds the program's
// windows and acts on them as a user would (SendInput, so hover, capture and GetKeyState behave as
// for real input), hands it WM_COPYDATA jobs, reads and dismisses its message boxes, and closes it.
// Results are `key=value` lines on stdout; line breaks and backslashes inside values are written as
// \n, \r and \\ so that every value stays on one line. Exit code 0 success, 1 failure, 2 usage.
//
//   tzdrive wait-window CLASS TIMEOUT_MS [--or-box IMAGE.exe] [--state normal|iconic|zoomed]
//   tzdrive show CLASS restore|minimize|maximize
//   tzdrive click|move|press|release CLASS X Y [--repeatable]  (client DIPs)
//   tzdrive drag CLASS X1 Y1 X2 Y2
//   tzdrive wheel CLASS X Y DELTA
//   tzdrive key VK [ctrl] [shift] [--to CLASS]          (VK: a name such as tab, or a number)
//   tzdrive type TEXT [--to CLASS]
//   tzdrive copydata CLASS PATH [--timeout MS] [--tag N] [--cb N] [--nonull]
//   tzdrive flood CLASS MS THREADS PATH... [--until FILE] [--paths-from LIST]
//                                                       (MS 0: each PATH once, in order, one thread;
//                                                       LIST: more paths, one a line, UTF-8)
//   tzdrive junk CLASS JOBDIR MS THREADS KINDS [--until FILE] [--clicks N DIR]
//                                                       (junk job files of the KINDS, see junk, written
//                                                       and handed over by THREADS threads)
//   tzdrive hold SOURCE MS PATH...                       (job files still being written for MS)
//   tzdrive drop CLASS X Y PATH [PATH ...]               (client DIPs of the drop point)
//   tzdrive msgbox PID|IMAGE.exe|CLASS TIMEOUT_MS [--press ok|cancel|yes|no|ID]
//                                                       (a message box or a task dialog: its text and
//                                                       its buttons' labels; ID is a button's id)
//   tzdrive close CLASS TIMEOUT_MS
//   tzdrive exit-code PID TIMEOUT_MS                    (a process met by wait-window or msgbox)
//   tzdrive serve                                       (commands from standard input, see serve)

#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr DWORD kPollMilliseconds = 50;
constexpr ULONG_PTR kShellJobTag = 0x545A534A;
constexpr DWORD kDefaultCopyDataTimeout = 30000;
// How long a pressed box may take to go away before the press counts as failed.
constexpr DWORD kBoxCloseMilliseconds = 5000;
constexpr int kDragSteps = 8;
// One pointer or key command, from finding the window to the window having taken the input; the
// scripts give each driver call a minute.
constexpr DWORD kInputBudgetMs = 45000;
// How long one press may wait to be taken before a repeatable click sends it again.
constexpr DWORD kPressTryMs = 5000;
constexpr DWORD kActivateRepeatMs = 500;
constexpr DWORD kIdleCheckMs = 15;
constexpr int kMessageBoxTextId = 0xFFFF;

// ---- output ----

std::string toUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

std::string escaped(const std::wstring& value) {
  std::string out;
  for (char c : toUtf8(value)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

void put(const char* key, const std::wstring& value) { std::printf("%s=%s\n", key, escaped(value).c_str()); }
void put(const char* key, long long value) { std::printf("%s=%lld\n", key, value); }
void putHex(const char* key, unsigned long long value) { std::printf("%s=0x%llx\n", key, value); }

// Hands job files to the window as Explorer does and counts its answers, from any number of threads.
// Each hand-off's wait for its answer is timed: the slowest, and how many took over a second.
struct HandOffReplies {
  std::atomic<long long> replies[3] = {0, 0, 0};
  std::atomic<long long> unanswered{0};
  std::atomic<unsigned long long> slowest{0};
  std::atomic<long long> slow{0};

  // The answer, or -1 for none within the wait.
  long long send(HWND window, const std::wstring& path) {
    COPYDATASTRUCT data{};
    data.dwData = kShellJobTag;
    data.cbData = DWORD((path.size() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(path.c_str());
    DWORD_PTR reply = 0;
    const ULONGLONG start = GetTickCount64();
    const bool answered = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                              kDefaultCopyDataTimeout, &reply) != 0;
    const ULONGLONG took = GetTickCount64() - start;
    if (took > 1000) ++slow;
    for (unsigned long long seen = slowest; took > seen && !slowest.compare_exchange_weak(seen, took);) {
    }
    if (!answered) {
      ++unanswered;
      return -1;
    }
    if (reply <= 2) ++replies[reply];
    return (long long)reply;
  }

  void report() const {
    put("replies0", replies[0].load());
    put("replies1", replies[1].load());
    put("replies2", replies[2].load());
    put("unanswered", unanswered.load());
    put("max_handoff_ms", (long long)slowest.load());
    put("slow_handoffs", slow.load());
  }
};

int fail(const std::wstring& why) {
  put("error", why);
  return kFailure;
}

int usage() {
  std::fputs(
      "usage: tzdrive wait-window CLASS TIMEOUT_MS [--or-box IMAGE.exe] [--state normal|iconic|zoomed]\n"
      "       tzdrive show CLASS restore|minimize|maximize\n"
      "       tzdrive click|move|press|release CLASS X Y [--repeatable]\n"
      "       tzdrive drag CLASS X1 Y1 X2 Y2\n"
      "       tzdrive wheel CLASS X Y DELTA\n"
      "       tzdrive key VK [ctrl] [shift] [--to CLASS]\n"
      "       tzdrive type TEXT [--to CLASS]\n"
      "       tzdrive wait-focus CLASS TIMEOUT_MS    (the keyboard focus on a control of that class)\n"
      "       tzdrive copydata CLASS PATH [--timeout MS] [--tag N] [--cb N] [--nonull]\n"
      "       tzdrive flood CLASS MS THREADS PATH... [--until FILE] [--paths-from LIST]\n"
      "       tzdrive junk CLASS JOBDIR MS THREADS KINDS [--until FILE] [--clicks N DIR]\n"
      "       tzdrive hold SOURCE MS PATH...\n"
      "       tzdrive msgbox PID|IMAGE.exe|CLASS TIMEOUT_MS [--press ok|cancel|yes|no|ID]\n"
      "       tzdrive close CLASS TIMEOUT_MS\n"
      "       tzdrive exit-code PID TIMEOUT_MS\n"
      "       tzdrive desktop    (this process can make a window: Wine's desktop is up)\n",
      stderr);
  return kUsage;
}

// ---- arguments ----

bool parseNumber(const wchar_t* text, long long& value) {
  if (!text || !*text) return false;
  wchar_t* end = nullptr;
  value = std::wcstoll(text, &end, 0);  // base 0: 0x1B and 27 both work
  return end && *end == 0;
}

bool parseDip(const wchar_t* text, double& value) {
  if (!text || !*text) return false;
  wchar_t* end = nullptr;
  value = std::wcstod(text, &end);
  return end && *end == 0;
}

// The value after `flag` among args[from..], or null.
const wchar_t* option(const std::vector<std::wstring>& args, size_t from, const wchar_t* flag) {
  for (size_t i = from; i + 1 < args.size(); ++i) {
    if (args[i] == flag) return args[i + 1].c_str();
  }
  return nullptr;
}

bool hasWord(const std::vector<std::wstring>& args, size_t from, const wchar_t* word) {
  for (size_t i = from; i < args.size(); ++i) {
    if (_wcsicmp(args[i].c_str(), word) == 0) return true;
  }
  return false;
}

// ---- windows and processes ----

struct Deadline {
  ULONGLONG end;
  explicit Deadline(DWORD milliseconds) : end(GetTickCount64() + milliseconds) {}
  bool passed() const { return GetTickCount64() >= end; }
  DWORD left() const {
    const ULONGLONG now = GetTickCount64();
    return now >= end ? 0 : DWORD(end - now);
  }
};

std::wstring windowText(HWND window) {
  wchar_t buffer[4096] = {};
  GetWindowTextW(window, buffer, int(std::size(buffer)));
  return buffer;
}

std::wstring className(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, int(std::size(buffer)));
  return buffer;
}

DWORD processOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

// The file name of a process's image ("TolZeb.exe"), empty when it cannot be asked.
std::wstring imageName(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  wchar_t path[MAX_PATH * 4] = {};
  DWORD size = DWORD(std::size(path));
  std::wstring name;
  if (QueryFullProcessImageNameW(process, 0, path, &size)) {
    name = path;
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
  }
  CloseHandle(process);
  return name;
}

// The program's processes the driver has met (by a window or a box), each kept open from then on,
// so that the exit code of one that ends by itself can still be read after it has gone; a
// scenario meets a few, and the driver ends with it.
std::map<DWORD, HANDLE>& watchedProcesses() {
  static std::map<DWORD, HANDLE> processes;
  return processes;
}

void watchProcess(DWORD pid) {
  if (pid == 0 || watchedProcesses().count(pid)) return;
  if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid))
    watchedProcesses()[pid] = process;
}

// The first visible top-level window of the class: a hidden one of the same class (a dialog that
// is closing) may come first in the z-order.
HWND findVisibleWindow(const std::wstring& windowClass) {
  struct Search {
    const std::wstring* windowClass;
    HWND found;
  } search{&windowClass, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        if (IsWindowVisible(window) && *wanted->windowClass == name) {
          wanted->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Who owns the message boxes to look for: a process id, an image name, or a main window class.
struct BoxOwner {
  DWORD pid = 0;
  std::wstring image;
  std::wstring windowClass;

  static BoxOwner parse(const std::wstring& text) {
    BoxOwner owner;
    long long pid = 0;
    if (parseNumber(text.c_str(), pid) && pid > 0) {
      owner.pid = DWORD(pid);
    } else if (text.size() > 4 && _wcsicmp(text.c_str() + text.size() - 4, L".exe") == 0) {
      owner.image = text;
    } else {
      owner.windowClass = text;
    }
    return owner;
  }

  bool owns(HWND window) const {
    const DWORD windowPid = processOf(window);
    if (pid) return windowPid == pid;
    if (!image.empty()) return _wcsicmp(imageName(windowPid).c_str(), image.c_str()) == 0;
    HWND main = FindWindowW(windowClass.c_str(), nullptr);
    return main && processOf(main) == windowPid;
  }
};

struct BoxSearch {
  const BoxOwner* owner;
  HWND found;
};

BOOL CALLBACK visitTopLevel(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  if (IsWindowVisible(window) && className(window) == L"#32770" && search->owner->owns(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND findMessageBox(const BoxOwner& owner) {
  BoxSearch search{&owner, nullptr};
  EnumWindows(visitTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible children of a box of one class, in their order.
struct BoxChildren {
  const wchar_t* className;
  std::vector<HWND> found;
};

BOOL CALLBACK visitBoxChild(HWND child, LPARAM context) {
  auto* children = reinterpret_cast<BoxChildren*>(context);
  if (IsWindowVisible(child) && _wcsicmp(className(child).c_str(), children->className) == 0)
    children->found.push_back(child);
  return TRUE;
}

std::vector<HWND> boxChildren(HWND box, const wchar_t* ofClass) {
  BoxChildren children{ofClass, {}};
  EnumChildWindows(box, visitBoxChild, reinterpret_cast<LPARAM>(&children));
  return children.found;
}

// A message box's text has an id of its own; a task dialog's is the text of its static controls.
std::wstring messageBoxText(HWND box) {
  wchar_t buffer[8192] = {};
  GetDlgItemTextW(box, kMessageBoxTextId, buffer, int(std::size(buffer)));
  if (buffer[0] != 0) return buffer;
  std::wstring text;
  for (HWND child : boxChildren(box, L"Static")) {
    const std::wstring part = windowText(child);
    if (!part.empty()) text += (text.empty() ? L"" : L"\n") + part;
  }
  return text;
}

// The labels of the box's buttons, in their order, '|' between them, without their '&' marks.
std::wstring buttonLabels(HWND box) {
  std::wstring labels;
  for (HWND button : boxChildren(box, L"Button")) {
    std::wstring label;
    for (wchar_t c : windowText(button))
      if (c != L'&') label += c;
    labels += (labels.empty() ? L"" : L"|") + label;
  }
  return labels;
}

void reportBox(HWND box) {
  watchProcess(processOf(box));
  putHex("box", reinterpret_cast<ULONG_PTR>(box));
  put("pid", processOf(box));
  put("caption", windowText(box));
  put("text", messageBoxText(box));
  // Where it is on the screen, in pixels, for a screenshot of it.
  RECT frame{};
  if (GetWindowRect(box, &frame)) {
    put("left", frame.left);
    put("top", frame.top);
    put("width", frame.right - frame.left);
    put("height", frame.bottom - frame.top);
  }
  put("buttons", buttonLabels(box));
}

// ---- input ----

// Client DIPs of `window` to screen pixels, at the window's DPI.
POINT screenPoint(HWND window, double x, double y) {
  const double scale = GetDpiForWindow(window) / 96.0;
  POINT point{LONG(x * scale + 0.5), LONG(y * scale + 0.5)};
  ClientToScreen(window, &point);
  return point;
}

bool sendInputs(std::vector<INPUT>& inputs) {
  return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

INPUT mouseInput(DWORD flags, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  input.mi.mouseData = data;
  return input;
}

// A hardware move to a screen point, with `buttons` (such as MOUSEEVENTF_LEFTUP) at that point.
INPUT absoluteMove(POINT point, DWORD buttons) {
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  INPUT move = mouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | buttons);
  // Pixel centres, so the system's scaling back to pixels lands on the same pixel.
  move.mi.dx = LONG(((point.x - left) * 65536LL + 32768) / (width > 1 ? width : 1));
  move.mi.dy = LONG(((point.y - top) * 65536LL + 32768) / (height > 1 ? height : 1));
  return move;
}

// SetCursorPos gives the window its WM_MOUSEMOVE; an absolute SendInput move follows so the
// position also arrives as hardware input, as a real pointer's would.
bool movePointer(POINT point) {
  if (!SetCursorPos(point.x, point.y)) return false;
  std::vector<INPUT> inputs{absoluteMove(point, 0)};
  sendInputs(inputs);
  POINT now{};
  GetCursorPos(&now);
  if (now.x != point.x || now.y != point.y) SetCursorPos(point.x, point.y);
  return true;
}

// ---- the window's readiness ----

// What the thread of `window` holds: its active window, keyboard focus and mouse capture.
GUITHREADINFO threadState(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info;
}

// The window is the foreground window and its own thread has made it its active window. A press on
// a window that is not active is first spent activating it (WM_MOUSEACTIVATE), and Wine drops the
// press when that activation does not go through; under load the thread takes seconds to act on a
// change of foreground, which GetForegroundWindow reports at once.
bool activate(HWND window, const Deadline& deadline) {
  ULONGLONG asked = 0;
  for (;;) {
    if (GetForegroundWindow() == window && threadState(window).hwndActive == window) return true;
    if (deadline.passed()) return false;
    // Asked again now and then, not at every poll: each request queues an activation message.
    if (GetForegroundWindow() != window && GetTickCount64() - asked >= kActivateRepeatMs) {
      SetForegroundWindow(window);
      asked = GetTickCount64();
    }
    Sleep(kPollMilliseconds / 2);
  }
}

// The window is idle: its thread answers a sent message (it is back in its message loop, not inside
// a handler or a paint) and then has no paint pending (what it last changed is drawn, so a click
// lands on what the screen shows). A window kept repainting by a running task is idle between two
// paints: what matters is that the layout a press is hit-tested against is the one on the screen.
// WaitForInputIdle cannot tell: under Wine it fails at once for a process started from a Unix
// shell, which has no idle event. Input already in the window's queue cannot be seen from another
// process; input the driver sends is confirmed by its own effect instead (see pointer).
bool waitIdle(HWND window, const Deadline& deadline) {
  while (!deadline.passed()) {
    DWORD_PTR reply = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, UINT(deadline.left() ? deadline.left() : 1), &reply))
      return false;
    // The window asks itself for its paints without an update area (RDW_INTERNALPAINT), which
    // GetUpdateRect cannot see from here, and a press comes before a pending paint: the system
    // sends the window any paint it has pending now, and returns once it is done.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_NOCHILDREN);
    if (!GetUpdateRect(window, nullptr, FALSE)) return true;
    Sleep(kIdleCheckMs);
  }
  return false;
}

// The window holds the mouse capture: it took a press on one of its controls, each of which
// captures the pointer from its press to its release.
bool holdsCapture(HWND window) { return threadState(window).hwndCapture == window; }

// Waits until the window holds the capture (`held`) or no longer does; a window that is gone holds
// nothing. Polled every millisecond: the window can lose a capture it took at once (Wine cancels
// it when the window loses the X focus), and a press it took must not be taken for one it did not.
bool waitCapture(HWND window, bool held, const Deadline& deadline) {
  for (;;) {
    const bool holds = IsWindow(window) && holdsCapture(window);
    if (holds == held) return true;
    if (deadline.passed()) return false;
    Sleep(1);
  }
}

// The state a press was sent into, for a report of a press the window did not take.
std::wstring inputState(HWND window, POINT at) {
  const GUITHREADINFO info = threadState(window);
  POINT cursor{};
  GetCursorPos(&cursor);
  wchar_t text[512];
  std::swprintf(text, std::size(text),
                L"foreground %ls, active %ls, capture %ls, flags 0x%lx, pointer at %ld,%ld for %ld,%ld over %ls",
                GetForegroundWindow() == window ? L"this window" : L"another window",
                info.hwndActive == window ? L"this window" : (info.hwndActive ? L"another window" : L"none"),
                info.hwndCapture == window ? L"this window" : (info.hwndCapture ? L"another window" : L"none"),
                info.flags, cursor.x, cursor.y, at.x, at.y, className(WindowFromPoint(cursor)).c_str());
  return text;
}

struct KeyName {
  const wchar_t* name;
  WORD key;
};

constexpr KeyName kKeyNames[] = {
    {L"backspace", VK_BACK}, {L"tab", VK_TAB},     {L"enter", VK_RETURN}, {L"return", VK_RETURN},
    {L"escape", VK_ESCAPE},  {L"esc", VK_ESCAPE},  {L"space", VK_SPACE},  {L"pageup", VK_PRIOR},
    {L"pagedown", VK_NEXT},  {L"end", VK_END},     {L"home", VK_HOME},    {L"left", VK_LEFT},
    {L"up", VK_UP},          {L"right", VK_RIGHT}, {L"down", VK_DOWN},    {L"delete", VK_DELETE},
    {L"f4", VK_F4},          {L"f10", VK_F10},     {L"ctrl", VK_CONTROL}, {L"shift", VK_SHIFT},
    {L"alt", VK_MENU},
};

bool parseVirtualKey(const std::wstring& text, WORD& key) {
  for (const KeyName& named : kKeyNames) {
    if (_wcsicmp(text.c_str(), named.name) == 0) {
      key = named.key;
      return true;
    }
  }
  if (text.size() == 1 && iswalnum(text[0])) {
    key = WORD(towupper(text[0]));  // letters and digits are their own virtual keys
    return true;
  }
  long long number = 0;
  if (!parseNumber(text.c_str(), number) || number <= 0 || number > 0xFE) return false;
  key = WORD(number);
  return true;
}

bool isExtendedKey(WORD key) {
  switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
      return true;
    default:
      return false;
  }
}

INPUT keyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = WORD(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (isExtendedKey(key) ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

// ---- commands ----

// The show state a window is in: "normal", "iconic" or "zoomed".
std::wstring showState(HWND window) {
  if (IsIconic(window)) return L"iconic";
  return IsZoomed(window) ? L"zoomed" : L"normal";
}

int waitWindow(const std::vector<std::wstring>& args) {
  long long timeout = 0;
  if (args.size() < 4 || !parseNumber(args[3].c_str(), timeout)) return usage();
  const wchar_t* boxImage = option(args, 4, L"--or-box");
  const wchar_t* wantedState = option(args, 4, L"--state");
  BoxOwner boxOwner;
  if (boxImage) boxOwner.image = boxImage;

  Deadline deadline{DWORD(timeout)};
  HWND window = nullptr;
  for (;;) {
    window = findVisibleWindow(args[2]);
    if (window && (!wantedState || showState(window) == wantedState)) break;
    if (boxImage) {
      if (HWND box = findMessageBox(boxOwner)) {
        reportBox(box);
        return fail(L"a message box came up instead of the window");
      }
    }
    if (deadline.passed()) {
      if (window) return fail(L"the window stayed " + showState(window) + L", not " + wantedState);
      return fail(L"no visible window of class " + args[2]);
    }
    Sleep(kPollMilliseconds);
  }
  RECT frame{};
  GetWindowRect(window, &frame);
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  watchProcess(processOf(window));
  putHex("hwnd", reinterpret_cast<ULONG_PTR>(window));
  // A box a dialog raises over itself is owned by it: the scenario tells it from the next window.
  putHex("owner", reinterpret_cast<ULONG_PTR>(GetWindow(window, GW_OWNER)));
  put("pid", processOf(window));
  put("title", windowText(window));
  put("visible", IsWindowVisible(window) ? 1 : 0);
  put("window_left", frame.left);
  put("window_top", frame.top);
  put("window_width", frame.right - frame.left);
  put("window_height", frame.bottom - frame.top);
  put("client_left", origin.x);
  put("client_top", origin.y);
  put("client_width", client.right - client.left);
  put("client_height", client.bottom - client.top);
  put("dpi", GetDpiForWindow(window));
  put("zoomed", IsZoomed(window) ? 1 : 0);
  put("iconic", IsIconic(window) ? 1 : 0);
  put("state", showState(window));
  put("foreground", GetForegroundWindow() == window ? 1 : 0);
  return kSuccess;
}

// ShowWindowAsync, so a busy program cannot stall the driver.
int show(const std::vector<std::wstring>& args) {
  if (args.size() < 4) return usage();
  int command = 0;
  if (args[3] == L"restore") {
    command = SW_RESTORE;
  } else if (args[3] == L"minimize") {
    command = SW_MINIMIZE;
  } else if (args[3] == L"maximize") {
    command = SW_MAXIMIZE;
  } else {
    return usage();
  }
  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);
  return ShowWindowAsync(window, command) ? kSuccess : fail(L"ShowWindowAsync failed");
}

// Two presses at one spot within the double-click time make a double click, whose second press
// the window does not take as a press. Each press of the driver is meant as a click of its own,
// so one that would pair with the last waits out the rest of that time, as a person clicking
// twice on purpose does.
void keepClicksApart(POINT at) {
  static ULONGLONG lastPressTick = 0;
  static POINT lastPress{};
  const ULONGLONG limit = GetDoubleClickTime() + 50;
  const LONG reachX = GetSystemMetrics(SM_CXDOUBLECLK), reachY = GetSystemMetrics(SM_CYDOUBLECLK);
  const ULONGLONG since = GetTickCount64() - lastPressTick;
  if (lastPressTick != 0 && since < limit && std::abs(at.x - lastPress.x) <= reachX &&
      std::abs(at.y - lastPress.y) <= reachY) {
    Sleep(DWORD(limit - since));
  }
  lastPressTick = GetTickCount64();
  lastPress = at;
}

// A button goes with the point it is meant for. One without a point lands where Wine last put the
// pointer, and a move the window thread acts on late (a warp of an earlier command, its X event
// read behind the press) puts it back there: the press then misses the control, or the release
// falls outside the control the press took, and the click does nothing.
bool sendButton(POINT at, DWORD flags) {
  std::vector<INPUT> inputs{absoluteMove(at, flags)};
  return sendInputs(inputs);
}

// Presses at the pointer's place until the window has taken the press: it holds the capture. A
// press it has not taken within the try is released again (so no button stays down); a repeatable
// click, one whose effect is the same however often it comes, is then pressed again, any other
// fails with the state the press met.
int pressUntilTaken(HWND window, POINT at, bool repeatable, const Deadline& deadline) {
  for (int tries = 1;; ++tries) {
    keepClicksApart(at);
    if (!sendButton(at, MOUSEEVENTF_LEFTDOWN)) return fail(L"SendInput failed");
    const Deadline attempt(repeatable ? std::min(deadline.left(), kPressTryMs) : deadline.left());
    if (waitCapture(window, true, attempt)) {
      put("presses", tries);
      return kSuccess;
    }
    const std::wstring state = inputState(window, at);
    sendButton(at, MOUSEEVENTF_LEFTUP);
    if (!repeatable || deadline.passed()) {
      return fail(L"the window did not take the press (" + std::to_wstring(tries) + L" sent): " + state);
    }
    put("not_taken", state);
    if (!waitIdle(window, deadline)) return fail(L"the window stayed busy after a press it did not take");
    if (!movePointer(at)) return fail(L"SetCursorPos failed");
  }
}

// move, press, release and click at one point; drag between two; --repeatable after the points
// marks a click that may be sent again (see pressUntilTaken). Input goes only to an idle window,
// as a person waits to see what one action did before the next, and a press only to an active
// one; each press and release is confirmed by the capture the window takes and gives back, so
// the command ends once the window has handled the click.
int pointer(const std::vector<std::wstring>& args) {
  const std::wstring& verb = args[1];
  const size_t points = verb == L"drag" ? 2 : 1;
  double coordinates[4] = {};
  if (args.size() < 3 + 2 * points) return usage();
  for (size_t i = 0; i < 2 * points; ++i) {
    if (!parseDip(args[3 + i].c_str(), coordinates[i])) return usage();
  }
  const bool repeatable = hasWord(args, 3 + 2 * points, L"--repeatable");
  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);
  const Deadline deadline(kInputBudgetMs);
  const bool presses = verb == L"press" || verb == L"click" || verb == L"drag";
  const bool releases = verb == L"release" || verb == L"click" || verb == L"drag";
  const POINT start = screenPoint(window, coordinates[0], coordinates[1]);
  if ((presses || releases) && !activate(window, deadline)) {
    return fail(L"the window did not become the active window: " + inputState(window, start));
  }
  const ULONGLONG begin = GetTickCount64();
  if (!waitIdle(window, deadline)) return fail(L"the window stayed busy (no answer, or a paint pending)");
  put("idle_ms", (long long)(GetTickCount64() - begin));
  if (!movePointer(start)) return fail(L"SetCursorPos failed");
  if (presses) {
    const int pressed = pressUntilTaken(window, start, repeatable, deadline);
    if (pressed != kSuccess) return pressed;
    put("pressed_ms", (long long)(GetTickCount64() - begin));
  }

  if (verb == L"drag") {
    const POINT end = screenPoint(window, coordinates[2], coordinates[3]);
    // The moves and the release go through one input queue, in order: a warped pointer's move
    // would reach the window later than the release, which then ends the drag early.
    for (int step = 1; step <= kDragSteps; ++step) {
      std::vector<INPUT> move{absoluteMove(
          {start.x + (end.x - start.x) * step / kDragSteps, start.y + (end.y - start.y) * step / kDragSteps}, 0)};
      if (!sendInputs(move)) return fail(L"SendInput failed");
      Sleep(10);  // spreads the moves out like a hand would; the result is polled for, not timed
    }
    std::vector<INPUT> up{absoluteMove(end, MOUSEEVENTF_LEFTUP)};
    if (!sendInputs(up)) return fail(L"SendInput failed");
    SetCursorPos(end.x, end.y);
  } else if (releases && !sendButton(start, MOUSEEVENTF_LEFTUP)) {
    return fail(L"SendInput failed");
  }
  if (releases && !waitCapture(window, false, deadline)) {
    return fail(L"the window kept the capture after the release: " + inputState(window, start));
  }
  if (releases) put("released_ms", (long long)(GetTickCount64() - begin));
  put("screen_x", start.x);
  put("screen_y", start.y);
  put("under", className(WindowFromPoint(start)));
  return kSuccess;
}

int wheel(const std::vector<std::wstring>& args) {
  double x = 0, y = 0;
  long long delta = 0;
  if (args.size() < 6 || !parseDip(args[3].c_str(), x) || !parseDip(args[4].c_str(), y) ||
      !parseNumber(args[5].c_str(), delta)) {
    return usage();
  }
  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);
  const Deadline deadline(kInputBudgetMs);
  if (!activate(window, deadline)) return fail(L"the window did not become the active window");
  if (!waitIdle(window, deadline)) return fail(L"the window stayed busy (no answer, or a paint pending)");
  if (!movePointer(screenPoint(window, x, y))) return fail(L"SetCursorPos failed");
  std::vector<INPUT> inputs{mouseInput(MOUSEEVENTF_WHEEL, DWORD(LONG(delta)))};
  return sendInputs(inputs) ? kSuccess : fail(L"SendInput failed");
}

// Keys go to the foreground window (with --to, that window once it is active), once it is idle.
// Their effect is not visible from here: the script waits for what they change on the screen.
int readyForKeys(const std::vector<std::wstring>& args, size_t from) {
  const Deadline deadline(kInputBudgetMs);
  if (const wchar_t* target = option(args, from, L"--to")) {
    HWND window = findVisibleWindow(target);
    if (!window) return fail(L"no visible window of class " + std::wstring(target));
    if (!activate(window, deadline)) return fail(L"the target window did not become the active window");
  }
  HWND front = GetForegroundWindow();
  if (!front) return fail(L"no window is in front");
  if (!waitIdle(front, deadline)) return fail(L"the window in front stayed busy (no answer, or a paint pending)");
  return kSuccess;
}

int key(const std::vector<std::wstring>& args) {
  WORD virtualKey = 0;
  if (args.size() < 3 || !parseVirtualKey(args[2], virtualKey)) return usage();
  if (const int ready = readyForKeys(args, 3); ready != kSuccess) return ready;
  const bool control = hasWord(args, 3, L"ctrl");
  const bool shift = hasWord(args, 3, L"shift");
  std::vector<INPUT> inputs;
  if (control) inputs.push_back(keyInput(VK_CONTROL, false));
  if (shift) inputs.push_back(keyInput(VK_SHIFT, false));
  inputs.push_back(keyInput(virtualKey, false));
  inputs.push_back(keyInput(virtualKey, true));
  if (shift) inputs.push_back(keyInput(VK_SHIFT, true));
  if (control) inputs.push_back(keyInput(VK_CONTROL, true));
  return sendInputs(inputs) ? kSuccess : fail(L"SendInput failed");
}

int type(const std::vector<std::wstring>& args) {
  if (args.size() < 3) return usage();
  if (const int ready = readyForKeys(args, 3); ready != kSuccess) return ready;
  std::vector<INPUT> inputs;
  for (wchar_t unit : args[2]) {
    for (bool up : {false, true}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = unit;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(input);
    }
  }
  return inputs.empty() || sendInputs(inputs) ? kSuccess : fail(L"SendInput failed");
}

// Until the foreground window's keyboard focus is on a control of the class: a dialog that has
// drawn itself may still be building its controls, and keys typed before would go elsewhere.
int waitFocus(const std::vector<std::wstring>& args) {
  long long timeout = 0;
  if (args.size() < 4 || !parseNumber(args[3].c_str(), timeout)) return usage();
  const Deadline deadline{DWORD(timeout)};
  std::wstring focused;
  do {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (HWND front = GetForegroundWindow();
        front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) && info.hwndFocus) {
      focused = className(info.hwndFocus);
      if (focused == args[2]) {
        put("focus", focused);
        return kSuccess;
      }
    }
    Sleep(20);
  } while (!deadline.passed());
  return fail(L"the focus stayed on " + (focused.empty() ? std::wstring(L"no control") : focused));
}

// The hand-off message as the shell extension sends it; --tag, --cb and --nonull make it malformed.
int copyData(const std::vector<std::wstring>& args) {
  if (args.size() < 4) return usage();
  long long timeout = kDefaultCopyDataTimeout;
  long long tag = kShellJobTag;
  const wchar_t* timeoutText = option(args, 4, L"--timeout");
  const wchar_t* tagText = option(args, 4, L"--tag");
  if ((timeoutText && !parseNumber(timeoutText, timeout)) || (tagText && !parseNumber(tagText, tag))) return usage();

  std::wstring path = args[3];
  std::vector<wchar_t> payload(path.begin(), path.end());
  if (!hasWord(args, 4, L"--nonull")) payload.push_back(0);
  long long byteCount = (long long)(payload.size() * sizeof(wchar_t));
  const wchar_t* countText = option(args, 4, L"--cb");
  if (countText && !parseNumber(countText, byteCount)) return usage();
  // A stated size larger than the path still needs that many readable bytes behind it.
  if (byteCount > (long long)(payload.size() * sizeof(wchar_t))) payload.resize(size_t(byteCount + 1) / 2, 0);

  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);
  COPYDATASTRUCT data{};
  data.dwData = ULONG_PTR(tag);
  data.cbData = DWORD(byteCount);
  data.lpData = payload.data();
  // Waits for the stated time, not for the system's view of a hung window: on a busy machine a
  // program that has just shown its window can go five seconds without reading its queue, and
  // SMTO_ABORTIFHUNG would then give up at once. Whether the window answers is what is tested.
  DWORD_PTR reply = 0;
  const LRESULT sent =
      SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, UINT(timeout), &reply);
  put("sent", sent ? 1 : 0);
  if (!sent) return fail(L"SendMessageTimeoutW failed or timed out, error " + std::to_wstring(GetLastError()));
  put("reply", (long long)reply);
  return kSuccess;
}

// The lines of a UTF-8 file, without their line ends; empty lines are left out.
bool readLines(const std::wstring& file, std::vector<std::wstring>& lines) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(handle);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      const int size = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
      std::wstring text(size_t(size > 0 ? size : 0), L'\0');
      if (size > 0) MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), text.data(), size);
      lines.push_back(text);
    }
    start = end + 1;
  }
  return true;
}

// Hand-off messages as a flood of senders would send them: THREADS threads, each sending the paths
// in turn, from a part of the list of its own on, until MS milliseconds have passed or FILE exists; with MS 0 one
// thread sends each path once, in order. Paths too many for a command line come from a LIST file. "started=1" is
// printed before the first message; then how many were answered 0, 1 and 2, and how many not at all.
int flood(const std::vector<std::wstring>& args) {
  long long milliseconds = 0, threadCount = 0;
  if (args.size() < 6 || !parseNumber(args[3].c_str(), milliseconds) || !parseNumber(args[4].c_str(), threadCount) ||
      threadCount < 1 || threadCount > 64)
    return usage();
  std::vector<std::wstring> paths;
  std::wstring stopFile;
  for (size_t i = 5; i < args.size(); ++i) {
    if (args[i] == L"--until" && i + 1 < args.size()) {
      stopFile = args[++i];
    } else if (args[i] == L"--paths-from" && i + 1 < args.size()) {
      if (!readLines(args[++i], paths)) return fail(L"cannot read " + args[i]);
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.empty()) return usage();
  const auto stopped = [&] {
    return !stopFile.empty() && GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);
  HandOffReplies tally;
  const auto send = [&](const std::wstring& path) { tally.send(window, path); };
  put("started", 1);
  std::fflush(stdout);
  if (milliseconds == 0) {
    for (const std::wstring& path : paths) send(path);
  } else {
    const Deadline deadline{DWORD(milliseconds)};
    std::vector<std::thread> senders;
    for (long long t = 0; t < threadCount; ++t) {
      // Each thread begins in a part of the list of its own, so the first round reaches every path.
      const size_t first = size_t(t) * paths.size() / size_t(threadCount);
      senders.emplace_back([&, first] {
        for (size_t i = first; !deadline.passed() && (i % 64 != 0 || !stopped()); ++i) send(paths[i % paths.size()]);
      });
    }
    for (std::thread& sender : senders) sender.join();
  }
  tally.report();
  return kSuccess;
}

// A job file's bytes: the header (version 1, flags and reserved words 0), then the paths.
std::vector<uint8_t> jobHeader(uint32_t operation, uint32_t count) {
  std::vector<uint8_t> bytes = {'T', 'Z', 'S', 'H', 'J', 'O', 'B', 0};
  for (uint32_t word : {1u, operation, 0u, count, 0u, 0u})
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
  return bytes;
}
void addJobPath(std::vector<uint8_t>& bytes, const std::wstring& path) {
  const uint32_t units = uint32_t(path.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(units >> (8 * i)));
  for (wchar_t unit : path) {
    bytes.push_back(uint8_t(unit));
    bytes.push_back(uint8_t(unit >> 8));
  }
}

// A job file another program keeps open while it writes it a few bytes at a time: the first bytes
// of a well-formed job at first, the rest when it is told to finish.
struct SlowlyWrittenJob {
  std::wstring path;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::vector<uint8_t> bytes;
  size_t written = 0;

  bool open(const std::wstring& folder) {
    path = folder + L"\\" + std::wstring(32, L'e') + L".tzjob";
    bytes = jobHeader(4, 1);
    addJobPath(bytes, L"C:\\tolzeb-junk\\slowly-written.zeb");
    file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    return file != INVALID_HANDLE_VALUE && writeSome(8);
  }
  // A few more bytes, never the last one before finish.
  bool writeSome(size_t count) {
    count = std::min(count, bytes.size() - 1 - written);
    DWORD done = 0;
    if (count > 0 && !WriteFile(file, bytes.data() + written, DWORD(count), &done, nullptr)) return false;
    written += done;
    return true;
  }
  void finish() {
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    WriteFile(file, bytes.data() + written, DWORD(bytes.size() - written), &done, nullptr);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
  }
};

// Junk job files as another program on the desktop could write them, each with a valid header and
// size, by kind (a character): 0 a null inside a path, 1 two paths counted and one there, 2 a
// relative item, 3 an item of 32,767 units that is no path, 4 a well-formed test of an archive that
// is not there, 5 8,192 items that are not there, 6 random bytes as the path, 7 a well-formed test
// of an item made just before the hand-off and deleted right after it, 8 a well-formed job of 8 MiB
// naming items that are not there, 9 a well-formed test of C:\tolzeb-items\plain.txt (a file that
// is no archive), h the one job file another program keeps open while it writes it, a byte every
// 100 ms (handed over again each time its turn comes; finished once the flood ends). THREADS threads
// write new ones into JOBDIR and hand each over, until MS milliseconds have passed or FILE exists;
// meanwhile the window's answer to WM_NULL is timed every 100 ms. With --clicks N DIR the user's
// clicks come through the flood, 150 ms apart from 300 ms on, handed over as the Explorer extension
// does: "Extract Here" of DIR\x<k>\docs<k>.zip for k = 1..N; the flood then runs 500 ms more
// and ends. "started=1" comes first; then how many were sent and answered 0, 1 and 2 or not at all,
// the slowest hand-off and how many took over a second, the slowest answer to WM_NULL
// (max_ping_ms) and how many took longer than a second (slow_pings), and of the clicks how many
// were taken, answered busy, refused, or not answered.
int junk(const std::vector<std::wstring>& args) {
  long long milliseconds = 0, threadCount = 0;
  if (args.size() < 7 || !parseNumber(args[4].c_str(), milliseconds) || !parseNumber(args[5].c_str(), threadCount) ||
      threadCount < 1 || threadCount > 64 || args[6].empty())
    return usage();
  const std::wstring folder = args[3];
  const std::wstring kinds = args[6];
  std::wstring stopFile;
  long long clickCount = 0;
  std::wstring clickFolder;
  for (size_t i = 7; i < args.size(); ++i) {
    if (args[i] == L"--until" && i + 1 < args.size()) {
      stopFile = args[++i];
    } else if (args[i] == L"--clicks" && i + 2 < args.size() && parseNumber(args[i + 1].c_str(), clickCount)) {
      clickFolder = args[i + 2];
      i += 2;
    } else {
      return usage();
    }
  }
  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);
  HandOffReplies tally;
  std::atomic<long long> sent{0}, next{0};
  std::atomic<bool> done{false}, clicksDone{clickCount == 0};
  std::atomic<unsigned long long> slowest{0};
  std::atomic<long long> slowPings{0};
  std::atomic<long long> clickReplies[4] = {0, 0, 0, 0};  // refused, taken, busy, not answered
  std::atomic<ULONGLONG> clicksEnded{0};
  const Deadline deadline{DWORD(milliseconds)};
  const auto stopped = [&] {
    if (clicksDone && clickCount > 0 && GetTickCount64() - clicksEnded.load() > 500) return true;
    return deadline.passed() || (!stopFile.empty() && GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES);
  };
  SlowlyWrittenJob slowJob;
  if (kinds.find(L'h') != std::wstring::npos && !slowJob.open(folder)) return fail(L"cannot write " + slowJob.path);
  std::mutex slowMutex;
  const auto bytesOf = [](wchar_t kind, long long n) {
    std::vector<uint8_t> bytes;
    switch (kind) {
      case L'0':
        bytes = jobHeader(4, 1);
        addJobPath(bytes, std::wstring(L"C:\\x\0y.zeb", 10));
        break;
      case L'1':
        bytes = jobHeader(4, 2);
        addJobPath(bytes, L"C:\\tolzeb-junk\\nothing_here_at_all_padding.zeb");
        break;
      case L'2':
        bytes = jobHeader(4, 1);
        addJobPath(bytes, L"relative\\item" + std::to_wstring(n) + L".zeb");
        break;
      case L'3':
        bytes = jobHeader(4, 1);
        addJobPath(bytes, std::wstring(32767, L'A'));
        break;
      case L'4':
        bytes = jobHeader(4, 1);
        addJobPath(bytes, L"C:\\tolzeb-junk\\gone" + std::to_wstring(n) + L".zeb");
        break;
      case L'5':
        bytes = jobHeader(4, 8192);
        for (int k = 0; k < 8192; ++k) addJobPath(bytes, L"C:\\tolzeb-junk\\" + std::to_wstring(k));
        break;
      case L'7':
        bytes = jobHeader(4, 1);
        addJobPath(bytes, L"C:\\tolzeb-items\\made" + std::to_wstring(n) + L".zip");
        break;
      case L'8': {
        bytes = jobHeader(2, 8192);
        const std::wstring padding(480, L'p');
        for (int k = 0; k < 8192; ++k) addJobPath(bytes, L"C:\\tolzeb-junk\\gone\\" + padding + std::to_wstring(k));
        break;
      }
      case L'9':
        bytes = jobHeader(4, 1);
        addJobPath(bytes, L"C:\\tolzeb-items\\plain.txt");
        break;
      default: {
        bytes = jobHeader(4, 1);
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(100 >> (8 * i)));
        uint32_t state = uint32_t(n) * 2654435761u + 1;
        for (int k = 0; k < 200; ++k) {
          state = state * 1103515245u + 12345u;
          bytes.push_back(uint8_t(state >> 16));
        }
        break;
      }
    }
    return bytes;
  };
  const auto send = [&](const std::wstring& path) {
    ++sent;
    tally.send(window, path);
  };
  put("started", 1);
  std::fflush(stdout);
  std::thread pinger([&] {
    while (!done) {
      DWORD_PTR reply = 0;
      const ULONGLONG start = GetTickCount64();
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &reply);
      const ULONGLONG took = GetTickCount64() - start;
      if (took > 1000) ++slowPings;
      if (took > slowest) slowest = took;
      Sleep(100);
    }
  });
  // A job file as the Explorer extension writes it: a name of its own, all of it in one go.
  const auto writeJob = [&](const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return true;
  };
  std::vector<std::thread> senders;
  for (long long t = 0; t < threadCount; ++t) {
    senders.emplace_back([&] {
      while (!stopped()) {
        const long long n = next++;
        const wchar_t kind = kinds[size_t(n) % kinds.size()];
        if (kind == L'h') {
          send(slowJob.path);
          continue;
        }
        wchar_t name[64];
        std::swprintf(name, std::size(name), L"%08lx%08lx%016llx.tzjob", (unsigned long)GetCurrentProcessId(),
                      (unsigned long)GetCurrentThreadId(), (unsigned long long)n);
        const std::wstring path = folder + L"\\" + name;
        const std::wstring made = L"C:\\tolzeb-items\\made" + std::to_wstring(n) + L".zip";
        if (kind == L'7') CloseHandle(CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        if (!writeJob(path, bytesOf(kind, n))) continue;
        send(path);
        if (kind == L'7') DeleteFileW(made.c_str());
      }
    });
  }
  // The writer of the job file kept open: a byte every 100 ms.
  std::thread slowWriter([&] {
    while (slowJob.file != INVALID_HANDLE_VALUE && !stopped()) {
      Sleep(100);
      std::lock_guard<std::mutex> lock(slowMutex);
      slowJob.writeSome(1);
    }
  });
  // The user's clicks, as the extension hands them over: a reply of 1 took the job, 2 is a window
  // with too many jobs waiting, 0 or none would start a second program.
  std::thread clicker([&] {
    if (clickCount == 0) return;
    Sleep(300);
    for (long long k = 1; k <= clickCount; ++k) {
      wchar_t name[64];
      std::swprintf(name, std::size(name), L"c1c1c1c1%08lx%016llx.tzjob", (unsigned long)GetCurrentProcessId(),
                    (unsigned long long)k);
      const std::wstring path = folder + L"\\" + name;
      std::vector<uint8_t> bytes = jobHeader(2, 1);
      addJobPath(bytes, clickFolder + L"\\x" + std::to_wstring(k) + L"\\docs" + std::to_wstring(k) + L".zip");
      long long reply = -1;
      if (writeJob(path, bytes)) reply = tally.send(window, path);
      ++clickReplies[reply < 0 ? 3 : reply > 2 ? 0 : reply];
      Sleep(150);
    }
    clicksEnded = GetTickCount64();
    clicksDone = true;
  });
  clicker.join();
  for (std::thread& sender : senders) sender.join();
  slowWriter.join();
  {
    std::lock_guard<std::mutex> lock(slowMutex);
    slowJob.finish();
  }
  done = true;
  pinger.join();
  put("sent", sent.load());
  tally.report();
  put("max_ping_ms", (long long)slowest.load());
  put("slow_pings", slowPings.load());
  if (clickCount > 0) {
    put("clicks_taken", clickReplies[1].load());
    put("clicks_busy", clickReplies[2].load());
    put("clicks_refused", clickReplies[0].load());
    put("clicks_unanswered", clickReplies[3].load());
  }
  return kSuccess;
}

// Job files another program is still writing: each PATH made with SOURCE's bytes and kept open
// for writing (others may read it) MS milliseconds longer. "held=N" is printed once they are there.
int hold(const std::vector<std::wstring>& args) {
  long long milliseconds = 0;
  if (args.size() < 5 || !parseNumber(args[3].c_str(), milliseconds)) return usage();
  HANDLE source = CreateFileW(args[2].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return fail(L"cannot open " + args[2]);
  std::vector<char> bytes(1 << 20);
  DWORD got = 0;
  const BOOL read = ReadFile(source, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(source);
  if (!read) return fail(L"cannot read " + args[2]);
  std::vector<HANDLE> files;
  int result = kSuccess;
  for (size_t i = 4; i < args.size() && result == kSuccess; ++i) {
    HANDLE file = CreateFileW(args[i].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      result = fail(L"cannot create " + args[i]);
      break;
    }
    files.push_back(file);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), got, &written, nullptr) || written != got)
      result = fail(L"cannot write " + args[i]);
  }
  if (result == kSuccess) {
    put("held", (long long)files.size());
    std::fflush(stdout);
    Sleep(DWORD(milliseconds));
  }
  for (HANDLE file : files) CloseHandle(file);
  return result;
}

// Files dropped on the window as Explorer drops them: WM_DROPFILES with a DROPFILES block. The
// block is written into the program's own memory, where DragQueryFileW reads it; an HGLOBAL of
// this process would mean nothing there. DragFinish cannot free such a block, so each drop leaves
// its few bytes in the program until it ends.
int drop(const std::vector<std::wstring>& args) {
  if (args.size() < 6) return usage();
  long long x = 0, y = 0;
  if (!parseNumber(args[3].c_str(), x) || !parseNumber(args[4].c_str(), y)) return usage();
  HWND window = findVisibleWindow(args[2]);
  if (!window) return fail(L"no visible window of class " + args[2]);

  std::vector<wchar_t> names;
  for (size_t i = 5; i < args.size(); ++i) {
    names.insert(names.end(), args[i].begin(), args[i].end());
    names.push_back(0);
  }
  names.push_back(0);
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  const UINT dpi = GetDpiForWindow(window);
  header.pt = {LONG(x * dpi / 96), LONG(y * dpi / 96)};
  header.fNC = FALSE;
  header.fWide = TRUE;
  std::vector<BYTE> block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  memcpy(block.data(), &header, sizeof(header));
  memcpy(block.data() + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));

  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
  if (!process) return fail(L"OpenProcess failed, error " + std::to_wstring(GetLastError()));
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  SIZE_T written = 0;
  const bool copied =
      remote && WriteProcessMemory(process, remote, block.data(), block.size(), &written) && written == block.size();
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!copied) return fail(L"writing the drop into the program failed, error " + std::to_wstring(error));
  if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0)) return fail(L"PostMessageW failed");
  put("dropped", (long long)(args.size() - 5));
  return kSuccess;
}

struct ButtonName {
  const wchar_t* name;
  WORD id;
};

constexpr ButtonName kButtons[] = {{L"ok", IDOK}, {L"cancel", IDCANCEL}, {L"yes", IDYES}, {L"no", IDNO}};

int messageBox(const std::vector<std::wstring>& args) {
  long long timeout = 0;
  if (args.size() < 4 || !parseNumber(args[3].c_str(), timeout)) return usage();
  const wchar_t* pressText = option(args, 4, L"--press");
  WORD button = 0;
  if (pressText) {
    for (const ButtonName& named : kButtons) {
      if (_wcsicmp(pressText, named.name) == 0) button = named.id;
    }
    long long id = 0;
    if (!button && parseNumber(pressText, id) && id > 0 && id <= 0xFFFF) button = WORD(id);
    if (!button) return usage();
  }
  const BoxOwner owner = BoxOwner::parse(args[2]);
  Deadline deadline{DWORD(timeout)};
  HWND box = nullptr;
  while (!(box = findMessageBox(owner))) {
    if (deadline.passed()) return fail(L"no message box of " + args[2]);
    Sleep(kPollMilliseconds);
  }
  reportBox(box);
  if (!button) return kSuccess;
  // The button's own click where it has one (a task dialog's custom buttons act only on that), else
  // the command a click would send.
  HWND control = GetDlgItem(box, button);
  const bool posted = control ? PostMessageW(control, BM_CLICK, 0, 0)
                              : PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  if (!posted) return fail(L"PostMessageW failed");
  Deadline gone(kBoxCloseMilliseconds);
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (gone.passed()) return fail(L"the box stayed after the press");
    Sleep(kPollMilliseconds);
  }
  put("pressed", pressText);
  return kSuccess;
}

// The exit code of a process the driver has met, once it has ended (within TIMEOUT_MS).
int exitCode(const std::vector<std::wstring>& args) {
  long long pid = 0, timeout = 0;
  if (args.size() < 4 || !parseNumber(args[2].c_str(), pid) || !parseNumber(args[3].c_str(), timeout)) return usage();
  const auto found = watchedProcesses().find(DWORD(pid));
  if (found == watchedProcesses().end()) return fail(L"the driver has met no process " + args[2]);
  if (WaitForSingleObject(found->second, DWORD(timeout)) != WAIT_OBJECT_0) return fail(L"the process has not ended");
  DWORD code = 0;
  if (!GetExitCodeProcess(found->second, &code)) return fail(L"GetExitCodeProcess failed");
  put("exit_code", code);
  return kSuccess;
}

// Wine starts its desktop process when the first window is made and waits a bounded time for it; on a
// loaded machine it can give up, and the process that asked can then make no window ever again. The
// harness asks a process of its own first and starts another one when this fails.
int desktop() {
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) return fail(L"no window could be made, error " + std::to_wstring(GetLastError()));
  DestroyWindow(window);
  return kSuccess;
}

int close(const std::vector<std::wstring>& args) {
  long long timeout = 0;
  if (args.size() < 4 || !parseNumber(args[3].c_str(), timeout)) return usage();
  HWND window = FindWindowW(args[2].c_str(), nullptr);
  if (!window) return fail(L"no window of class " + args[2]);
  const DWORD pid = processOf(window);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return fail(L"OpenProcess failed, error " + std::to_wstring(GetLastError()));
  put("pid", pid);
  int result = kSuccess;
  if (!PostMessageW(window, WM_CLOSE, 0, 0)) {
    result = fail(L"PostMessageW failed");
  } else if (WaitForSingleObject(process, DWORD(timeout)) != WAIT_OBJECT_0) {
    result = fail(L"the process did not end in time");
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    put("exit_code", code);
  }
  CloseHandle(process);
  return result;
}

// Screen pixels and client pixels must agree with what the window reports at its DPI.
void becomeDpiAware() {
  if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) &&
      !SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
    SetProcessDPIAware();
  }
}

}  // namespace

namespace {

int run(const std::vector<std::wstring>& args) {
  if (args.size() < 2) return usage();
  const std::wstring& command = args[1];
  if (command == L"wait-window") return waitWindow(args);
  if (command == L"click" || command == L"move" || command == L"press" || command == L"release" || command == L"drag")
    return pointer(args);
  if (command == L"show") return show(args);
  if (command == L"wheel") return wheel(args);
  if (command == L"key") return key(args);
  if (command == L"type") return type(args);
  if (command == L"wait-focus") return waitFocus(args);
  if (command == L"copydata") return copyData(args);
  if (command == L"flood") return flood(args);
  if (command == L"hold") return hold(args);
  if (command == L"junk") return junk(args);
  if (command == L"drop") return drop(args);
  if (command == L"msgbox") return messageBox(args);
  if (command == L"close") return close(args);
  if (command == L"exit-code") return exitCode(args);
  if (command == L"desktop") return desktop();
  return usage();
}

std::wstring fromUtf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring text(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), size);
  return text;
}

// One Wine process for a whole scenario: each line of standard input is one command with its
// arguments separated by tabs (UTF-8); its output follows, then "end=<exit code>". Starting a Wine
// process per command is what made the scenarios slow.
int serve() {
  std::string line;
  int c;
  for (;;) {
    line.clear();
    while ((c = std::getchar()) != EOF && c != '\n') line += char(c);
    if (c == EOF && line.empty()) return kSuccess;
    std::vector<std::wstring> args{L"tzdrive"};
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      args.push_back(fromUtf8(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const int result = run(args);
    std::printf("end=%d\n", result);
    std::fflush(stdout);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Raw UTF-8 bytes, whatever the console code page.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  becomeDpiAware();
  const std::vector<std::wstring> args(argv, argv + argc);
  if (args.size() == 2 && args[1] == L"serve") return serve();
  const int result = run(args);
  std::fflush(stdout);
  return result;
}
