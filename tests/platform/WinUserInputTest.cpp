// Headless input injection, key and pointer state, monitors, message boxes,
// beeps and the start-up calls.
#include <gtest/gtest.h>

#include <vector>

#include "platform/WinUser.h"

namespace {

// Holds only the WM_MOUSEACTIVATE messages, which reach InputProc directly and so never show up in
// what Next returns. It sits at namespace scope because a window procedure has no way to reach the
// fixture.
std::vector<MSG> g_received;
// What InputProc returns for WM_MOUSEACTIVATE. SetUp puts it back to MA_ACTIVATE, so a test that
// changes it does not affect the next one.
LRESULT g_mouseActivateAnswer = MA_ACTIVATE;

LRESULT InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEACTIVATE) {
    // The time and point stay zero, since a window procedure is not handed either of them.
    g_received.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
    return g_mouseActivateAnswer;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a fresh headless state, a window class and a list of windows to destroy. Tests
// inject input, then pull the resulting messages out with Next and look at them without
// dispatching them.
class WinUserInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = InputProc;
    wc.lpszClassName = u"KestrinInputTestClass";
    // Without this style a window gets WM_LBUTTONDOWN for the second press as well, and the
    // double-click test would fail.
    wc.style = CS_DBLCLKS;
    // The result is not checked, so a class name that is still registered from an earlier test
    // does not stop the fixture.
    RegisterClassW(&wc);
    g_received.clear();
    g_mouseActivateAnswer = MA_ACTIVATE;
  }
  void TearDown() override {
    // Destroying a parent also destroys its children, and parents come first in the list, so a
    // child's handle is often dead by the time the loop gets to it. IsWindow skips those.
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    KestrinHeadlessReset();
  }
  // Takes edges and passes on a width and a height. For a child the edges are relative to the
  // parent's client area: {50, 50, 100, 100} inside a parent at 100,100 becomes a 50 by 50 window
  // at screen point 150,150.
  HWND Make(DWORD style, HWND parent, RECT r) {
    HWND h = CreateWindowExW(0, u"KestrinInputTestClass", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             parent, nullptr, nullptr, nullptr);
    // A window with an invalid area makes PeekMessageW produce WM_PAINT once the queue is empty.
    // Validating the earlier windows and the new one keeps paint messages out of the exact
    // sequences the tests expect.
    for (HWND w : created_) ValidateRect(w, nullptr);
    ValidateRect(h, nullptr);
    created_.push_back(h);
    return h;
  }
  // Removes and returns the next input message (skipping nothing else).
  static bool Next(MSG& msg) { return PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); }
  std::vector<HWND> created_;
};

// Two views of the keyboard are compared: GetAsyncKeyState changes as soon as a key is injected,
// while GetKeyState changes only when the key's message is taken from the queue.
TEST_F(WinUserInputTest, KeysGoToTheFocusAndTheKeyStateFollowsRemoval) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
  HWND edit = Make(WS_CHILD | WS_VISIBLE, top, RECT{0, 0, 10, 10});
  SetFocus(edit);
  KestrinHeadlessKey(VK_LSHIFT, TRUE);
  // The high bit of the returned SHORT means "down", so a negative value is a held key and zero or
  // more is a released one.
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_LSHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);  // not yet taken from the queue
  MSG msg;
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.hwnd, edit);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  // The message carries the generic VK_SHIFT although the left key was injected. The side can only
  // be told from the key state, as the checks on VK_LSHIFT and VK_RSHIFT show.
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  EXPECT_GE(GetKeyState(VK_RSHIFT), 0);
  KestrinHeadlessKey(VK_LSHIFT, FALSE);
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
  // Bit 31 of lParam is the transition bit, which is set when a key is being released.
  EXPECT_NE(msg.lParam & (1L << 31), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);

  // Caps lock toggles; Alt makes system keys.
  KestrinHeadlessKey(VK_CAPITAL, TRUE);
  KestrinHeadlessKey(VK_CAPITAL, FALSE);
  // The toggle follows removal too, so both messages must be drained before GetKeyState can report
  // it.
  while (Next(msg)) {
  }
  // The low bit is the toggle state. One press and release flips it from 0 to 1.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  KestrinHeadlessKey(VK_MENU, TRUE);
  KestrinHeadlessKey('F', TRUE);
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_SYSKEYDOWN));
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('F'));
  // Bit 29 is the context code, set when Alt is held while the key is pressed.
  EXPECT_NE(msg.lParam & (1L << 29), 0);
  KestrinHeadlessKey('F', FALSE);
  KestrinHeadlessKey(VK_MENU, FALSE);
  while (Next(msg)) {
  }

  // Without a focus, keys reach the active window as system keys.
  SetFocus(nullptr);
  KestrinHeadlessKey('Q', TRUE);
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.hwnd, top);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_SYSKEYDOWN));
}

// Checks the three mapping modes against one table, then the inputs that have no mapping and must
// give 0.
TEST_F(WinUserInputTest, VirtualKeysScanCodesAndCharactersMapBothWays) {
  struct Case {
    UINT vk;
    UINT scan;       // what mode 0 gives
    UINT vkOfScan;   // what mode 1 gives back for that byte
    UINT character;  // what mode 2 gives
  };
  const Case cases[] = {
      {'A', 0x1E, 'A', 'A'},  // letters come back upper-case
      {'M', 0x32, 'M', 'M'},
      {'1', 0x02, '1', '1'},
      {'0', 0x0B, '0', '0'},
      {VK_RETURN, 0x1C, VK_RETURN, '\r'},
      {VK_ESCAPE, 0x01, VK_ESCAPE, 0x1B},
      {VK_SPACE, 0x39, VK_SPACE, ' '},
      {VK_BACK, 0x0E, VK_BACK, 8},
      {VK_OEM_4, 0x1A, VK_OEM_4, '['},
      {VK_OEM_2, 0x35, VK_OEM_2, '/'},
      {VK_OEM_PLUS, 0x0D, VK_OEM_PLUS, '='},
      {VK_NUMPAD0 + 7, 0x47, VK_NUMPAD0 + 7, '7'},  // not Home, which shares the byte
      {VK_HOME, 0x47, VK_NUMPAD0 + 7, 0},
      {VK_DIVIDE, 0x35, VK_OEM_2, '/'},
      {VK_RSHIFT, 0x36, VK_SHIFT, 0},  // sides come back generic
      {VK_LCONTROL, 0x1D, VK_CONTROL, 0},
      {VK_F1, 0x3B, VK_F1, 0},
      {VK_F12, 0x58, VK_F12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC), c.scan);
    // Starts from the scan byte, not from the key, so keys that share a byte come back as one.
    // VK_DIVIDE and VK_OEM_2 both give 0x35, and 0x35 gives VK_OEM_2 for both rows.
    EXPECT_EQ(MapVirtualKeyW(c.scan, MAPVK_VSC_TO_VK), c.vkOfScan);
    EXPECT_EQ(MapVirtualKeyW(c.vk, MAPVK_VK_TO_CHAR), c.character);
  }
  // Held modifiers change nothing: the mapping is of the bare key.
  KestrinHeadlessKey(VK_SHIFT, TRUE);
  EXPECT_EQ(MapVirtualKeyW('1', MAPVK_VK_TO_CHAR), static_cast<UINT>('1'));
  KestrinHeadlessKey(VK_SHIFT, FALSE);
  // Only a non-zero single byte can map. 0x11C has the low byte of VK_RETURN, 0x1C, so a result of
  // 0 shows that the higher bits are not simply cut off.
  for (UINT bad : {0u, 0x100u, 0x11Cu, 0xFFFFFFFFu}) EXPECT_EQ(MapVirtualKeyW(bad, MAPVK_VSC_TO_VK), 0u) << bad;
  EXPECT_EQ(MapVirtualKeyW(0x1FF, MAPVK_VK_TO_CHAR), 0u);
  // 7 is not a mapping mode, so even a valid key gives 0.
  EXPECT_EQ(MapVirtualKeyW('A', 7), 0u);
}

TEST_F(WinUserInputTest, MouseGoesToTheWindowUnderThePointerOrTheCapture) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, RECT{50, 50, 100, 100});
  KestrinHeadlessMouseMove(160, 170);
  KestrinHeadlessMouseMove(161, 171);  // collapses into the one before
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  MSG msg;
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.hwnd, child);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSEMOVE));
  // Client coordinates of the second move: the child starts at screen point 150,150, so 161,171
  // becomes 11,21. The pt field below keeps the screen position.
  EXPECT_EQ(msg.lParam, MAKELPARAM(11, 21));
  EXPECT_EQ(msg.pt.x, 161);
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 161);
  EXPECT_EQ(p.y, 171);

  // From here on the child gets the mouse messages wherever the pointer is, until ReleaseCapture.
  SetCapture(child);
  KestrinHeadlessMouseMove(10, 10);  // outside every window
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.hwnd, child);
  // 10 - 150 = -140 on both axes. Coordinates are signed 16-bit halves, so points left of or above
  // the window come out negative.
  EXPECT_EQ(msg.lParam, MAKELPARAM(-140, -140));
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  // The button-up is already queued for the child, so releasing the capture before reading it does
  // not lose it.
  ReleaseCapture();
  ASSERT_TRUE(Next(msg));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONUP));
  KestrinHeadlessMouseMove(10, 10);
  // With no capture and no window at 10,10 the move has no receiver, so nothing is queued.
  EXPECT_FALSE(Next(msg));
}

TEST_F(WinUserInputTest, DoubleClicksNeedTheClassStyleTimeAndPlace) {
  // A set clock makes the gaps between presses exact, whatever the speed of the machine.
  KestrinHeadlessSetClock(1000);
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
  // Clicks once at x and returns the press message it caused, or 0 if there was none. The clock
  // moves first, so "later" is the gap since the previous press. The queue is drained each time,
  // so clicks do not mix.
  auto click = [&](int x, ULONGLONG later) {
    KestrinHeadlessAdvanceClock(later);
    KestrinHeadlessMouseMove(x, 10);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    MSG msg;
    UINT down = 0;
    while (Next(msg))
      if (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONUP) down = msg.message;
    return down;
  };
  EXPECT_EQ(click(10, 0), static_cast<UINT>(WM_LBUTTONDOWN));
  // One pixel and 100 ms away from the first press, which is inside both limits. The default time
  // limit is 500 ms, so the 501 below just misses it.
  EXPECT_EQ(click(11, 100), static_cast<UINT>(WM_LBUTTONDBLCLK));
  EXPECT_EQ(click(11, 100), static_cast<UINT>(WM_LBUTTONDOWN));  // a third press starts anew
  EXPECT_EQ(click(11, 501), static_cast<UINT>(WM_LBUTTONDOWN));  // too late
  EXPECT_EQ(click(20, 100), static_cast<UINT>(WM_LBUTTONDOWN));  // too far
  (void)top;
}

TEST_F(WinUserInputTest, PressingAnInactiveWindowOffersActivation) {
  HWND a = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
  HWND b = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{200, 0, 300, 100});
  // The window made last is the active one, so the press on the first window meets an inactive
  // one.
  ASSERT_EQ(GetActiveWindow(), b);
  g_received.clear();
  KestrinHeadlessMouseMove(10, 10);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  MSG msg;
  std::vector<UINT> seen;
  while (Next(msg)) seen.push_back(msg.message);
  ASSERT_EQ(g_received.size(), 1u);
  // The low word is the hit-test result and the high word is the mouse message that caused the
  // question.
  EXPECT_EQ(g_received[0].lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));

  // MA_NOACTIVATEANDEAT: nothing activates and the press is dropped.
  g_mouseActivateAnswer = MA_NOACTIVATEANDEAT;
  // This point lies in the second window, which became inactive when the first was activated
  // above.
  KestrinHeadlessMouseMove(210, 10);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  seen.clear();
  while (Next(msg)) seen.push_back(msg.message);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE}));
  // Released only after the check, so that its message cannot get into the compared list.
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
}

TEST_F(WinUserInputTest, MonitorsAndMetrics) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  // The second monitor is 1280 by 1024 and starts 100 above the primary. The virtual screen
  // therefore begins at y = -100 and is 2880 wide, while SM_CYSCREEN still reports the primary's
  // 900.
  const RECT monitors[] = {{0, 0, 1600, 900}, {1600, -100, 2880, 924}};
  const RECT work[] = {{0, 0, 1600, 860}, {1600, -100, 2880, 924}};
  KestrinHeadlessSetMonitors(monitors, work, 2);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 900);
  EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), -100);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2880);

  HMONITOR second = MonitorFromPoint(POINT{1700, 0}, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(second);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 0}, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 0}, MONITOR_DEFAULTTONEAREST), second);
  HMONITOR primary = MonitorFromPoint(POINT{5000, 0}, MONITOR_DEFAULTTOPRIMARY);
  // 100 pixels of its width lie on the first monitor and 200 on the second; the larger overlap
  // wins.
  const RECT straddle{1500, 0, 1800, 100};  // mostly on the second
  EXPECT_EQ(MonitorFromRect(&straddle, MONITOR_DEFAULTTONULL), second);

  MONITORINFOEXW info{};
  // The size tells GetMonitorInfoW which of the two records it was given. Only the larger one has
  // room for szDevice.
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(primary, reinterpret_cast<LPMONITORINFO>(&info)));
  EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));
  EXPECT_EQ(info.rcWork.bottom, 860);
  EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
  MONITORINFO small{};
  small.cbSize = 12;
  EXPECT_FALSE(GetMonitorInfoW(primary, &small));

  HWND w = Make(WS_POPUP, nullptr, RECT{2000, 0, 2100, 50});
  EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), second);
  // Maximizing uses the monitor the window is on, not the primary, hence the edges 1600 and 2880.
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 1600);
  EXPECT_EQ(r.right, 2880);

  int count = 0;
  // A lambda without captures converts to the plain callback pointer, so the counter travels
  // through the LPARAM. Returning TRUE keeps the enumeration going.
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR, HDC, LPRECT, LPARAM data) -> BOOL {
        ++*reinterpret_cast<int*>(data);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  EXPECT_EQ(count, 2);

  KestrinHeadlessSetSwapButtons(TRUE);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
}

TEST_F(WinUserInputTest, MessageBoxesAreRecordedAndAnswered) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONERROR | MB_SYSTEMMODAL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_YESNO | MB_DEFBUTTON4, IDYES},  // beyond the buttons: the first
  };
  // With no answer queued, the default button is the answer: MB_DEFBUTTON3 on Yes/No/Cancel picks
  // the third, IDCANCEL.
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"Title", c.type), c.answer) << c.type;
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  // No default flag is given and No is the second button, so IDNO can only come from the queue.
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", nullptr, MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"", u"", 0x0F), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));

  const auto boxes = KestrinHeadlessTakeMessageBoxes();
  // The extra one is the "Again?" box. The call with the bad style failed and left no record.
  ASSERT_EQ(boxes.size(), std::size(cases) + 1);
  EXPECT_EQ(boxes[0].text, u"text");
  EXPECT_EQ(boxes[0].caption, u"Title");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR | MB_SYSTEMMODAL));
  // A null caption is recorded under the standard title.
  EXPECT_EQ(boxes.back().caption, u"Error");
  EXPECT_TRUE(KestrinHeadlessTakeMessageBoxes().empty());

  EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
  EXPECT_EQ(KestrinHeadlessTakeBeeps(), std::vector<UINT>{MB_ICONWARNING});
}

TEST_F(WinUserInputTest, StartUpCalls) {
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  // S_FALSE means already initialized. It still counts as a success, so two calls to
  // OleUninitialize are needed to balance the pair.
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
  // 8 is the size of the record, two DWORDs. With 4 in dwSize the same record is refused.
  INITCOMMONCONTROLSEX init{8, 0x7FF};
  EXPECT_TRUE(InitCommonControlsEx(&init));
  init.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&init));
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  EXPECT_TRUE(KestrinIsHeadless());
}

}  // namespace
