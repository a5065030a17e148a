// Input through a real X server (xdotool on the virtual server of
// run-with-openbox) gives the same message traces as the same input
// injected straight into the layer; and the screen's monitors come from
// the server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace x11_input_test {

namespace {

constexpr const char16_t* kInputClass = u"KestrinX11InputTestClass";

// Traced messages as text, in arrival order. PumpUntilQuiet also watches its size to tell when
// input has stopped coming.
std::vector<std::string> g_trace;
HWND g_top = nullptr;
HWND g_child = nullptr;
// Set per case before its input runs; InputProc then takes the capture at a left press.
bool g_captureOnPress = false;

// Numbers are written in hexadecimal and lParam is cut to 32 bits. A left press at 100, 70 in the
// child reads "child 0x201 1 460064", as 70 is 0x46 and 100 is 0x64. Messages that arrive before
// g_top or g_child is assigned are marked "other".
std::string Describe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::ostringstream s;
  s << (window == g_top     ? "top"
        : window == g_child ? "child"
                            : "other")
    << " 0x" << std::hex << message << " " << wParam << " " << static_cast<unsigned long>(lParam & 0xFFFFFFFF);
  return s.str();
}

bool Traced(UINT message) {
  // The two ranges take in key, character and system key messages, and the client area's mouse
  // messages with both wheels.
  return (message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR) ||
         (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL) || message == WM_CAPTURECHANGED ||
         message == WM_MOUSEACTIVATE || message == WM_SETCURSOR || message == WM_ACTIVATE ||
         message == WM_ACTIVATEAPP || message == WM_SETFOCUS || message == WM_KILLFOCUS;
}

LRESULT InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Traced(message)) {
    std::string entry = Describe(window, message, wParam, lParam);
    // The server may report a pointer standing still twice; the layer keeps
    // such moves apart only when something came between them.
    if (!(message == WM_MOUSEMOVE && !g_trace.empty() && g_trace.back() == entry)) g_trace.push_back(entry);
  }
  // The capture changes after the press or release has been recorded, so the WM_CAPTURECHANGED it
  // causes follows its reason in the trace.
  if (message == WM_LBUTTONDOWN && g_captureOnPress) SetCapture(window);
  if (message == WM_LBUTTONUP && GetCapture() == window) ReleaseCapture();
  return DefWindowProcW(window, message, wParam, lParam);
}

using kestrin_test::ProgramOutput;

// Runs a tool (no shell); true when it exited with 0.
bool RunTool(const std::vector<std::string>& argv) { return kestrin_test::RunProgram(argv) == 0; }

void PumpOnce() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Retrieves messages until nothing new has come for a while.
void PumpUntilQuiet() {
  using namespace std::chrono;
  // Gives up after 3 s, so a steady stream of messages cannot hang the test.
  const auto end = steady_clock::now() + seconds(3);
  auto quietSince = steady_clock::now();
  size_t seen = g_trace.size();
  while (steady_clock::now() < end) {
    PumpOnce();
    // Only a longer trace counts as news; untraced messages and repeated moves do not. If the last
    // entry comes at 400 ms, the function returns soon after 550 ms.
    if (g_trace.size() != seen) {
      seen = g_trace.size();
      quietSince = steady_clock::now();
    } else if (steady_clock::now() - quietSince > milliseconds(150)) {
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    PumpOnce();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

// Puts key symbols on unused key codes of the server's keyboard.
bool AddKeys(const std::vector<KeySym>& symbols) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int low = 0, high = 0, perCode = 0;
  XDisplayKeycodes(display, &low, &high);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
  size_t next = 0;
  // Goes down from the highest key code and stops once every symbol has a place. A failed mapping
  // request leaves map null, so nothing is placed.
  for (int code = high; code >= low && next < symbols.size() && map; --code) {
    bool unused = true;
    // The map holds perCode symbols for each key code, starting at low. With low 8 and 7 symbols
    // per code, code 10 has entries 14 to 20, and all must be empty for the key to be free.
    for (int i = 0; i < perCode; ++i) unused = unused && map[(code - low) * perCode + i] == NoSymbol;
    if (!unused) continue;
    // The same symbol with and without Shift, so the key gives it in either state.
    KeySym both[2] = {symbols[next], symbols[next]};
    XChangeKeyboardMapping(display, code, 2, both, 1);
    ++next;
  }
  if (map) XFree(map);
  // Waits until the server has handled the changes, so a tool started next finds the new keys.
  XSync(display, False);
  XCloseDisplay(display);
  // False when free key codes ran out, even if some symbols were placed.
  return next == symbols.size();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// First: the trace test below resets the layer's monitors to its defaults.
TEST(X11Input, MonitorsComeFromTheServer) {
  ASSERT_FALSE(KestrinIsHeadless());
  PumpOnce();
  // run-with-openbox makes one 1280 x 800 screen; openbox keeps no panel.
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // With MONITOR_DEFAULTTONULL a point on no monitor gives null rather than the nearest one, so
  // the test cannot pass on a fallback.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &info));
  EXPECT_EQ(info.rcWork.right - info.rcWork.left, 1280);
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
}

TEST(X11Input, ServerInputGivesTheTracesOfInjectedInput) {
  ASSERT_FALSE(KestrinIsHeadless()) << "the X11 backend did not open the display";
  WNDCLASSW wc{};
  wc.lpfnWndProc = InputProc;
  wc.lpszClassName = kInputClass;
  // Without this style the second press of a double click would arrive as a plain WM_LBUTTONDOWN.
  wc.style = CS_DBLCLKS;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(RegisterClassW(&wc), 0);
  g_top = CreateWindowExW(0, kInputClass, u"kestrin input test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                          nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(g_top, nullptr);
  g_child =
      CreateWindowExW(0, kInputClass, u"", WS_CHILD | WS_VISIBLE, 20, 20, 200, 150, g_top, nullptr, nullptr, nullptr);
  ASSERT_NE(g_child, nullptr);

  // The window is shown and has the keyboard before anything is typed.
  const std::string xid = x11_test::ActivateNamed("kestrin input test");
  ASSERT_FALSE(xid.empty());
  ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == g_top; }));
  PumpUntilQuiet();
  // Key messages go to the focus window, so the traces show them at the child.
  SetFocus(g_child);
  PumpOnce();

  // Keys for a Cyrillic letter and a character beyond the BMP, as another
  // keyboard layout would have them.
  ASSERT_TRUE(AddKeys({XK_Cyrillic_zhe, 0x101F600}));
  PumpUntilQuiet();

  POINT inside{100, 70};  // in the child
  // Both the tool and the injection calls take screen coordinates, so one converted point serves
  // both.
  ClientToScreen(g_child, &inside);
  const POINT outside{1100, 700};  // on the desktop, away from the window
  const std::string ix = std::to_string(inside.x), iy = std::to_string(inside.y);
  const std::string ox = std::to_string(outside.x), oy = std::to_string(outside.y);

  using Command = std::vector<std::string>;
  // One piece of input in two forms: the command that sends it through the server and the calls
  // that inject the same thing.
  struct Step {
    Command server;
    std::function<void()> injected;
  };
  struct Case {
    const char* name;
    bool capture;
    std::vector<Step> steps;
  };
  auto keys = [](std::initializer_list<std::pair<UINT, BOOL>> list) {
    // Copied because the storage behind an initializer_list is gone by the time the returned
    // function runs. The events keep the order given, which has to be the tool's: for alt+f the
    // modifier goes up before the letter.
    std::vector<std::pair<UINT, BOOL>> all(list);
    return [all] {
      for (auto [vk, down] : all) KestrinHeadlessKey(vk, down);
    };
  };
  auto move = [](POINT p) { return [p] { KestrinHeadlessMouseMove(p.x, p.y); }; };
  const Case cases[] = {
      {"Alt+F",
       false,
       {{{"xdotool", "key", "alt+f"}, keys({{VK_LMENU, TRUE}, {'F', TRUE}, {VK_LMENU, FALSE}, {'F', FALSE}})}}},
      {"Return", false, {{{"xdotool", "key", "Return"}, keys({{VK_RETURN, TRUE}, {VK_RETURN, FALSE}})}}},
      {"Escape", false, {{{"xdotool", "key", "Escape"}, keys({{VK_ESCAPE, TRUE}, {VK_ESCAPE, FALSE}})}}},
      {"Tab", false, {{{"xdotool", "key", "Tab"}, keys({{VK_TAB, TRUE}, {VK_TAB, FALSE}})}}},
      {"Shift+Tab",
       false,
       {{{"xdotool", "key", "shift+Tab"},
         keys({{VK_LSHIFT, TRUE}, {VK_TAB, TRUE}, {VK_LSHIFT, FALSE}, {VK_TAB, FALSE}})}}},
      {"text beyond Latin",
       false,
       {{{"xdotool", "key", "Cyrillic_zhe", "U1F600"},
         [] {
           // The emoji lies beyond the BMP, so it goes in as two units, D83D and DE00, and the
           // loop makes three calls in all.
           for (WCHAR c : std::u16string(u"\u0436\xD83D\xDE00")) KestrinHeadlessChar(c);
         }}}},
      {"click",
       false,
       {{{"xdotool", "mousemove", ix, iy, "click", "1"},
         [&] {
           move(inside)();
           KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
           KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
         }}}},
      {"right and middle click",
       false,
       {{{"xdotool", "mousemove", ix, iy, "click", "3", "click", "2"},
         [&] {
           move(inside)();
           // X numbers the right button 3 and the middle one 2, so this order matches the command.
           for (UINT b : {VK_RBUTTON, VK_MBUTTON}) {
             KestrinHeadlessMouseButton(b, TRUE);
             KestrinHeadlessMouseButton(b, FALSE);
           }
         }}}},
      {"double click",
       false,
       {{{"xdotool", "mousemove", ix, iy, "click", "--repeat", "2", "--delay", "60", "1"},
         [&] {
           move(inside)();
           for (int i = 0; i < 2; ++i) {
             KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
             KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
           }
         }}}},
      {"wheel",
       false,
       {{{"xdotool", "mousemove", ix, iy, "click", "4", "click", "5", "click", "6", "click", "7"},
         [&] {
           move(inside)();
           // X reports wheel turns as buttons: 4 is up, 5 down, 6 left and 7 right. Left is the
           // negative direction of the horizontal wheel.
           KestrinHeadlessMouseWheel(WHEEL_DELTA);
           KestrinHeadlessMouseWheel(-WHEEL_DELTA);
           KestrinHeadlessMouseHWheel(-WHEEL_DELTA);
           KestrinHeadlessMouseHWheel(WHEEL_DELTA);
         }}}},
      {"drag with capture",
       true,
       {{{"xdotool", "mousemove", ix, iy, "mousedown", "1"},
         [&] {
           move(inside)();
           KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
         }},
        {{"xdotool", "mousemove", ox, oy, "mouseup", "1"},
         [&] {
           // A step of its own, so the press has been handled and the capture taken before the
           // pointer leaves. The release over the desktop then still reaches the child.
           move(outside)();
           KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
         }}}},
  };

  for (const Case& c : cases) {
    g_captureOnPress = c.capture;
    std::vector<std::string> traces[2];
    // Round 0 goes through the server, round 1 is injected; the index also picks the slot in
    // traces.
    for (int injected = 0; injected < 2; ++injected) {
      KestrinHeadlessReset();  // no key held, no click to pair with
      SetFocus(g_child);
      PumpOnce();
      // Cleared only after the focus is set and its messages are handled, so both rounds start
      // from an empty trace.
      g_trace.clear();
      for (const Step& step : c.steps) {
        if (injected)
          step.injected();
        else
          ASSERT_TRUE(RunTool(step.server)) << c.name;
        PumpUntilQuiet();
      }
      traces[injected] = g_trace;
    }
    // Two empty traces would compare equal, so a case that produced no messages has to fail here.
    EXPECT_FALSE(traces[1].empty()) << c.name;
    EXPECT_EQ(traces[0], traces[1]) << c.name << "\nfrom the server:\n"
                                    << Joined(traces[0]) << "injected:\n"
                                    << Joined(traces[1]);
  }
  // The child is destroyed along with its parent.
  DestroyWindow(g_top);
  PumpOnce();
}

}  // namespace

}  // namespace x11_input_test
