// Keyboard cues (the UI-state messages, and the user's setting that keeps
// them on), Alt+F4 through the system menu, the stock icons and the MDI
// client of the headless window manager.
#include <gtest/gtest.h>

#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinIcon.h"
#include "platform/WinUser.h"

namespace {

// Checks parts of the window manager that programs reach through ordinary window messages and
// calls: keyboard cues, closing by key or system menu, stock icons, MDI children and menu bars.
// Plain windows use a procedure that records WM_CLOSE here and stays open, so a test can count
// close requests and go on using the window. MDI children use the default MDI procedure and really
// close. The fixture destroys the windows it has listed, and injected keys take effect only once
// the queue is pumped.
std::vector<UINT> g_closes;

// Returning 0 keeps WM_CLOSE from the default handling, which would destroy the window.
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    g_closes.push_back(message);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Leaves everything, WM_CLOSE included, to the MDI default, so closing a child destroys it and
// adds nothing to g_closes.
LRESULT ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefMDIChildProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kPlainClass = u"KestrinUiStateTestClass";
constexpr const char16_t* kChildClass = u"KestrinMdiChildTestClass";

class WinUserUiStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    g_closes.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = kPlainClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = kChildClass;
    RegisterClassW(&wc);
  }
  void TearDown() override {
    // Parents were listed before their children, and destroying a parent destroys those too; the
    // check skips handles already gone.
    for (HWND w : made)
      if (IsWindow(w)) DestroyWindow(w);
    KestrinHeadlessReset();
  }
  // Lists the window for TearDown. A style with WS_CHILD needs a parent.
  HWND Make(DWORD style, HWND parent = nullptr) {
    HWND w = CreateWindowExW(0, kPlainClass, u"", style, 0, 0, 300, 200, parent, nullptr, nullptr, nullptr);
    made.push_back(w);
    return w;
  }
  static void Pump() {
    MSG msg{};
    // The bound ends the loop even if handling messages keeps producing new ones.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  std::vector<HWND> made;
};

// A set bit means that cue is hidden, so 0 means both accelerator underlines and focus rectangles
// are shown.
LRESULT Query(HWND w) { return SendMessageW(w, WM_QUERYUISTATE, 0, 0); }

TEST_F(WinUserUiStateTest, ChangesTravelUpAndApplyDownTheTree) {
  HWND top = Make(WS_POPUP | WS_VISIBLE);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top);
  HWND grandchild = Make(WS_CHILD | WS_VISIBLE, child);
  struct Case {
    WPARAM change;
    LRESULT expected;
  };
  // The order matters, as each case starts from the state the one before left. Clearing the
  // accelerator bit leaves the focus bit, clearing that leaves 0, and UIS_INITIALIZE hides both
  // again and drops UISF_ACTIVE.
  const Case cases[] = {
      {MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), UISF_HIDEFOCUS},
      {MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0},
      {MAKEWPARAM(UIS_SET, UISF_HIDEACCEL | UISF_ACTIVE), UISF_HIDEACCEL | UISF_ACTIVE},
      {MAKEWPARAM(UIS_INITIALIZE, 0), UISF_HIDEACCEL | UISF_HIDEFOCUS},
      // Not an action, or unknown flags: nothing changes.
      {MAKEWPARAM(7, UISF_HIDEACCEL), UISF_HIDEACCEL | UISF_HIDEFOCUS},
      {MAKEWPARAM(UIS_CLEAR, 0x80), UISF_HIDEACCEL | UISF_HIDEFOCUS},
  };
  EXPECT_EQ(Query(grandchild), UISF_HIDEACCEL | UISF_HIDEFOCUS);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.change);
    // Sent to the deepest child, applied to the whole window.
    SendMessageW(grandchild, WM_CHANGEUISTATE, c.change, 0);
    EXPECT_EQ(Query(top), c.expected);
    EXPECT_EQ(Query(child), c.expected);
    EXPECT_EQ(Query(grandchild), c.expected);
  }
  // A child made later takes its parent's state.
  SendMessageW(top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
  EXPECT_EQ(Query(Make(WS_CHILD, top)), UISF_HIDEFOCUS);
  EXPECT_EQ(Query(nullptr), 0);
}

TEST_F(WinUserUiStateTest, TheUserCanKeepTheCuesOn) {
  // Starts as TRUE so that the FALSE checked below must have been written by the call.
  BOOL on = TRUE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &on, 0));
  EXPECT_FALSE(on);
  HWND before = Make(WS_POPUP);
  // Setting passes the value itself in the pointer argument, 1 for on and null for off, while
  // getting writes through the pointer.
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, reinterpret_cast<void*>(1), 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &on, 0));
  EXPECT_TRUE(on);
  // New top-level windows start with the cues shown, and so does one that
  // starts over; a window made earlier keeps its state until then.
  HWND top = Make(WS_POPUP);
  EXPECT_EQ(Query(top), 0);
  EXPECT_EQ(Query(Make(WS_CHILD, top)), 0);
  EXPECT_EQ(Query(before), UISF_HIDEACCEL | UISF_HIDEFOCUS);
  // Starting over reads the user's setting again, so this older window now shows its cues as well.
  SendMessageW(before, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
  EXPECT_EQ(Query(before), 0);
  // The program may still hide them.
  SendMessageW(top, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEACCEL), 0);
  EXPECT_EQ(Query(top), UISF_HIDEACCEL);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETKEYBOARDCUES, 0, nullptr, 0));
  EXPECT_EQ(Query(Make(WS_POPUP)), UISF_HIDEACCEL | UISF_HIDEFOCUS);
  // No place to answer in, or a parameter the layer does not know.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, nullptr, 0));
  EXPECT_FALSE(SystemParametersInfoW(0x7777, 0, &on, 0));
}

TEST_F(WinUserUiStateTest, AltShowsTheCuesAndAltF4NeedsTheSystemMenu) {
  HWND top = Make(WS_POPUP | WS_VISIBLE);
  SetFocus(top);
  // Pressing and releasing Alt alone is enough to clear both hide bits.
  KestrinHeadlessKey(VK_MENU, TRUE);
  KestrinHeadlessKey(VK_MENU, FALSE);
  Pump();
  EXPECT_EQ(Query(top), 0);

  struct Case {
    DWORD style;
    std::size_t closes;
  };
  // The styles differ in the caption and system menu: without them Alt+F4 asks for no close, with
  // them for exactly one.
  for (const Case& c : {Case{WS_POPUP | WS_VISIBLE, 0}, Case{WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 1}}) {
    g_closes.clear();
    HWND w = Make(c.style);
    SetActiveWindow(w);
    SetFocus(w);
    // Alt goes down before F4 and up after it, so F4 arrives as a system key.
    KestrinHeadlessKey(VK_MENU, TRUE);
    KestrinHeadlessKey(VK_F4, TRUE);
    KestrinHeadlessKey(VK_F4, FALSE);
    KestrinHeadlessKey(VK_MENU, FALSE);
    Pump();
    EXPECT_EQ(g_closes.size(), c.closes);
  }
}

TEST_F(WinUserUiStateTest, StockIconsAreThirtyTwoPixelsSquare) {
  for (LPCWSTR name : {IDI_APPLICATION, IDI_ERROR, IDI_QUESTION, IDI_WARNING, IDI_INFORMATION}) {
    HICON icon = LoadIconW(nullptr, name);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ASSERT_NE(info.hbmColor, nullptr);
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, 32);
    EXPECT_EQ(bitmap.bmHeight, 32);
    // GetIconInfo makes new bitmaps for the caller, who has to delete both.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // Drawn: the middle is not the background.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
    // Compares the three colour bytes alone and ignores the top byte.
    EXPECT_NE(GetPixel(dc, 8, 16) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0xFFFFFFu);  // the corner stays transparent
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

TEST_F(WinUserUiStateTest, TheMdiClientKeepsItsActiveChild) {
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetActiveWindow(frame);
  // There is no window menu to fill; child ids count up from 100 in order of creation.
  CLIENTCREATESTRUCT info{nullptr, 100};
  HWND client =
      CreateWindowExW(0, u"mdiclient", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, nullptr, nullptr, &info);
  ASSERT_NE(client, nullptr);
  made.push_back(client);
  // Answers the new child's handle, or null if the client refused. Style 0 makes a child that
  // starts hidden.
  auto create = [&](DWORD style) {
    MDICREATESTRUCTW cs{kChildClass,   u"doc", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, style,  0};
    return reinterpret_cast<HWND>(SendMessageW(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs)));
  };
  auto active = [&] { return reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)); };
  HWND a = create(WS_VISIBLE);
  HWND b = create(WS_VISIBLE);
  HWND hidden = create(0);
  ASSERT_TRUE(a && b && hidden);
  EXPECT_EQ(GetWindowLongPtrW(a, GWLP_ID), 100);
  EXPECT_EQ(GetWindowLongPtrW(b, GWLP_ID), 101);
  EXPECT_TRUE(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_MDICHILD);
  EXPECT_EQ(active(), b);  // a hidden child is not activated
  EXPECT_EQ(GetFocus(), b);

  // Ctrl+F6 cycles, Ctrl+F4 closes the active child (SC_CLOSE, WM_CLOSE).
  KestrinHeadlessKey(VK_CONTROL, TRUE);
  // TranslateMDISysAccel looks at the key state, which changes as the queued key is taken out, so
  // Ctrl counts as down only after this pump.
  Pump();
  // Handed straight to the accelerator check and never queued.
  MSG f6{client, WM_KEYDOWN, VK_F6, 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateMDISysAccel(client, &f6));
  // The cycle goes from b to a and passes over the hidden child.
  EXPECT_EQ(active(), a);
  MSG f4{client, WM_KEYDOWN, VK_F4, 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateMDISysAccel(client, &f4));
  EXPECT_FALSE(IsWindow(a));
  // With a destroyed, activation falls to the one visible child left.
  EXPECT_EQ(active(), b);
  MSG other{client, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMDISysAccel(client, &other));
  EXPECT_FALSE(TranslateMDISysAccel(frame, &f4));  // not a client
  KestrinHeadlessKey(VK_CONTROL, FALSE);
  Pump();
  EXPECT_FALSE(TranslateMDISysAccel(client, &f4));  // Ctrl is up

  // Showing the hidden child activates it; destroying it hands over to b.
  ShowWindow(hidden, SW_SHOW);
  EXPECT_EQ(active(), hidden);
  DestroyWindow(hidden);
  EXPECT_EQ(active(), b);
  SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(active(), nullptr);
  // A window that is not its child is left alone.
  SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(frame), 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(SendMessageW(client, WM_MDICREATE, 0, 0), 0);
}

}  // namespace

namespace {

TEST_F(WinUserUiStateTest, TheMenuBandAndTheSystemMenu) {
  HWND top = Make(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  RECT before{}, after{};
  GetClientRect(top, &before);
  // Ownership moves as the menus are joined: file belongs to bar once appended as a popup, and bar
  // belongs to the window while it is set there.
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(file, MF_STRING, 100, u"&Open"));
  ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File"));
  ASSERT_TRUE(SetMenu(top, bar));
  EXPECT_EQ(GetMenu(top), bar);
  GetClientRect(top, &after);
  // The band is taken from the client area, whose height drops by one menu line.
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  // The band is hit-tested as the menu.
  RECT frame{};
  GetWindowRect(top, &frame);
  POINT origin{0, 0};
  ClientToScreen(top, &origin);
  // The client origin now lies just under the band, so five pixels above it is inside the band.
  // The hit test takes screen coordinates.
  EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(origin.x + 5, origin.y - 5)), HTMENU);
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);  // a submenu
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  // Answers the item's previous state, 0 for enabled, and not a success flag.
  EXPECT_EQ(EnableMenuItem(file, 100, MF_GRAYED), 0);
  EXPECT_EQ(GetMenuState(file, 100, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_TRUE(DrawMenuBar(top));
  // Taking the menu away gives the band back.
  ASSERT_TRUE(SetMenu(top, nullptr));
  GetClientRect(top, &after);
  EXPECT_EQ(after.bottom, before.bottom);
  // Taking the menu off the window did not destroy it, so the test has to.
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));  // went with its bar

  struct Bad {
    const char* name;
    HWND window;
    HMENU menu;
    DWORD error;
  };
  HWND child = Make(WS_CHILD, top);
  HMENU spare = CreateMenu();
  const Bad bad[] = {
      {"a child has no menu bar", child, spare, ERROR_CHILD_WINDOW_NOMENU},
      {"a destroyed menu", top, bar, ERROR_INVALID_MENU_HANDLE},
      {"no window", nullptr, spare, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    SetLastError(0);
    EXPECT_FALSE(SetMenu(b.window, b.menu));
    EXPECT_EQ(GetLastError(), b.error);
  }
  DestroyMenu(spare);
  SetLastError(0);
  EXPECT_FALSE(DestroyMenu(bar));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  EXPECT_EQ(GetMenuItemCount(bar), -1);

  // The system menu ends with Close, whose command closes the window.
  HMENU system = GetSystemMenu(top, FALSE);
  ASSERT_NE(system, nullptr);
  // Asking again without a reset gives the same menu and not a new copy.
  EXPECT_EQ(GetSystemMenu(top, FALSE), system);
  const int count = GetMenuItemCount(system);
  EXPECT_EQ(GetMenuItemID(system, count - 1), static_cast<UINT>(SC_CLOSE));
  g_closes.clear();
  // The default handling turns the command into WM_CLOSE, which PlainProc records, so top is still
  // there for the checks below.
  SendMessageW(top, WM_SYSCOMMAND, GetMenuItemID(system, count - 1), 0);
  EXPECT_EQ(g_closes.size(), 1u);
  // TRUE throws away the window's own copy and answers null, which leaves the earlier handle dead.
  EXPECT_EQ(GetSystemMenu(top, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(system));
  EXPECT_EQ(GetSystemMenu(Make(WS_POPUP), FALSE), nullptr);  // no system menu style
}

}  // namespace
