// Window classes, creation and destruction orders, window longs, geometry,
// showing, activation, focus and painting of the headless window manager.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/WinUser.h"

namespace win_user_windows_test {

namespace {

// One message as TraceProc received it. The parameters are kept as raw numbers, so a pointer
// carried in lParam, such as a WINDOWPOS, must not be followed once the message has returned.
// Packed values and handles stay readable.
struct Event {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Grows with every message TraceProc sees. Tests clear it just before the step they examine, so
// that creation traffic does not end up in the comparison.
std::vector<Event> g_events;
// Lets a test answer a message itself. A returned value becomes the result of the window
// procedure, while nullopt passes the message on to DefWindowProcW.
std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_handler;

// The event is recorded before the handler runs, so messages that a handler causes by calling back
// into the window manager come after the one that triggered them.
LRESULT TraceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_events.push_back(Event{window, message, wParam, lParam});
  if (g_handler)
    if (auto answer = g_handler(window, message, wParam, lParam)) return *answer;
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kClass = u"KestrinWindowsTestClass";

class WinUserWindowsTest : public ::testing::Test {
 protected:
  // The reset comes before registration so that the fixture starts from an empty window manager.
  // From the second test on, RegisterClassW finds the name taken and fails, which is why its
  // result is ignored.
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = TraceProc;
    // Room for two pointers per window. WindowLongs stores at offset sizeof(void*), the second
    // slot, and checks that one byte further is refused.
    wc.cbWndExtra = 2 * sizeof(void*);
    wc.lpszClassName = kClass;
    wc.style = CS_DBLCLKS;
    RegisterClassW(&wc);  // stays registered across tests
    g_events.clear();
    g_handler = nullptr;
  }
  // The handler goes first because it may hold references to locals of the test body, which no
  // longer exist here, and the destruction below still sends messages through TraceProc.
  void TearDown() override {
    g_handler = nullptr;
    // Handles are visited in creation order, so destroying a parent or owner may already have
    // taken later entries with it. The IsWindow check skips those as well as the nulls left by
    // refused creations.
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    MSG msg;
    // Empties the queue without a window or range filter, so that nothing posted by one test is
    // delivered in the next.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    KestrinHeadlessReset();
  }

  // The rectangle gives edges, while CreateWindowExW wants a size: the default 10, 20, 110, 70
  // becomes 100 by 50 at (10, 20). For a child the position is relative to the parent's client
  // area. The handle is remembered even when null, and the caller must check it.
  HWND Make(DWORD style, HWND parent = nullptr, RECT r = RECT{10, 20, 110, 70}, DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, kClass, u"title", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             parent, nullptr, nullptr, nullptr);
    created_.push_back(h);
    return h;
  }

  // The messages of interest, in order, optionally of one window.
  static std::vector<UINT> Messages(HWND only = nullptr) {
    // Anything outside this list, such as WM_ERASEBKGND or WM_USER, is left out of the sequences,
    // so tests that care about those read g_events directly.
    static const std::vector<UINT> kInteresting = {
        WM_GETMINMAXINFO, WM_NCCREATE,          WM_NCCALCSIZE,       WM_CREATE,      WM_SIZE,       WM_MOVE,
        WM_SHOWWINDOW,    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
        WM_SETFOCUS,      WM_KILLFOCUS,         WM_PARENTNOTIFY,     WM_DESTROY,     WM_NCDESTROY};
    std::vector<UINT> out;
    for (const Event& e : g_events)
      if ((!only || e.window == only) &&
          std::find(kInteresting.begin(), kInteresting.end(), e.message) != kInteresting.end())
        out.push_back(e.message);
    return out;
  }

  // Filled by Make and emptied by destroying in TearDown. Windows made with CreateWindowExW
  // directly are not in here and have to go with a parent or be destroyed by the test.
  std::vector<HWND> created_;
};

// The lower-case spelling collides with the class from SetUp. The rest follows one class through
// its life: registered, used by atom, held by a window, removed.
TEST_F(WinUserWindowsTest, ClassesAreUniqueByNameWithoutCase) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TraceProc;
  wc.lpszClassName = u"kestrinwindowstestclass";
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  wc.lpszClassName = u"KestrinShortLived";
  const ATOM atom = RegisterClassW(&wc);
  // Atoms for registered names start at 0xC000. Zero would mean failure, so this check covers
  // both.
  ASSERT_GE(atom, 0xC000);
  HWND h = CreateWindowExW(0, MAKEINTATOM(atom), u"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  // A living window pins its class. The same call succeeds after DestroyWindow below, and fails
  // once more when the class is gone.
  EXPECT_FALSE(UnregisterClassW(u"KestrinShortLived", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  WCHAR name[64];
  // The returned length leaves out the terminator: KestrinShortLived has 17 characters.
  EXPECT_EQ(GetClassNameW(h, name, 64), 17);
  EXPECT_EQ(std::u16string(name), u"KestrinShortLived");
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"KestrinShortLived", nullptr));
  EXPECT_FALSE(UnregisterClassW(u"KestrinShortLived", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // The class exists here, so the failure comes from asking for a child without giving a parent.
  EXPECT_EQ(CreateWindowExW(0, kClass, u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));

  WNDCLASSEXW ex{};
  // WNDCLASSEXW has more members than WNDCLASSW, so this size is too small and registration must
  // refuse it.
  ex.cbSize = sizeof(WNDCLASSW);
  ex.lpszClassName = u"KestrinWrongSize";
  EXPECT_EQ(RegisterClassExW(&ex), 0);
}

// Showing is part of creation here. Activation and focus are nested between WM_WINDOWPOSCHANGING
// and WM_WINDOWPOSCHANGED, so a window procedure already has the focus when it hears that its
// position changed.
TEST_F(WinUserWindowsTest, VisibleOverlappedCreationFollowsWindowsOrder) {
  HWND h = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_TRUE(h);
  const std::vector<UINT> expected = {
      WM_GETMINMAXINFO, WM_NCCREATE,   WM_NCCALCSIZE,        WM_CREATE,      WM_SIZE,
      WM_MOVE,          WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
      WM_ACTIVATE,      WM_SETFOCUS,   WM_WINDOWPOSCHANGED};
  EXPECT_EQ(Messages(h), expected);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetForegroundWindow(), h);
  EXPECT_EQ(GetFocus(), h);
  WCHAR title[16];
  EXPECT_EQ(GetWindowTextW(h, title, 16), 5);
  EXPECT_EQ(std::u16string(title), u"title");
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 70);
  // WM_SIZE carries the client size, WM_MOVE the client origin: inside a
  // sizing frame of 4 and a caption of 22.
  for (const Event& e : g_events) {
    if (e.message == WM_SIZE) {
      // The window is 100 by 50. Width is 100 - 2 * 4 = 92, height is 50 - 2 * 4 - 22 = 20.
      EXPECT_EQ(e.lParam, MAKELPARAM(92, 20));
    }
    if (e.message == WM_MOVE) {
      // The client origin in screen coordinates is 10 + 4 = 14 across and 20 + 4 + 22 = 46 down.
      EXPECT_EQ(e.lParam, MAKELPARAM(14, 46));
    }
  }
}

TEST_F(WinUserWindowsTest, ChildCreationNotifiesParentAndDoesNotActivate) {
  HWND parent = Make(WS_POPUP | WS_VISIBLE);
  g_events.clear();
  // Make has no parameter for the menu argument, which for a child carries its identifier, here 7.
  // TearDown reaches this window through its parent.
  HWND child = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 1, 2, 30, 40, parent, reinterpret_cast<HMENU>(7),
                               nullptr, nullptr);
  ASSERT_TRUE(child);
  const std::vector<UINT> expected = {
      WM_NCCREATE,   WM_NCCALCSIZE,        WM_CREATE,          WM_SIZE, WM_MOVE, WM_PARENTNOTIFY,
      WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
  // No window filter, so the WM_PARENTNOTIFY received by the parent appears in its place among the
  // child's own messages. An activation or focus message to either window would break the match.
  EXPECT_EQ(Messages(), expected);
  const auto notify =
      std::find_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.message == WM_PARENTNOTIFY; });
  EXPECT_EQ(notify->window, parent);
  // The low word names the event and the high word the child's identifier.
  EXPECT_EQ(notify->wParam, MAKEWPARAM(WM_CREATE, 7));
  EXPECT_EQ(GetWindowLongPtrW(child, GWLP_ID), 7);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), parent);
  RECT r;
  GetWindowRect(child, &r);
  // A plain popup has no frame, so its client area starts at its own corner: 10 + 1 = 11 and 20 +
  // 2 = 22.
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.top, 22);
}

// A window can veto its creation at two points. Both must give a null handle and end in
// WM_NCDESTROY, but WM_DESTROY is sent only if creation had got as far as WM_CREATE.
TEST_F(WinUserWindowsTest, RefusedCreationCleansUp) {
  for (UINT refuse : {WM_NCCREATE, WM_CREATE}) {
    g_events.clear();
    g_handler = [refuse](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // The two messages refuse differently: WM_NCCREATE by answering zero, WM_CREATE by answering
      // -1.
      if (m == refuse) return refuse == WM_NCCREATE ? 0 : -1;
      return std::nullopt;
    };
    HWND h = Make(WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(h, nullptr);
    const std::vector<UINT> msgs = Messages();
    EXPECT_EQ(msgs.back(), static_cast<UINT>(WM_NCDESTROY));
    EXPECT_EQ(std::count(msgs.begin(), msgs.end(), static_cast<UINT>(WM_DESTROY)), refuse == WM_CREATE ? 1 : 0);
    // The caller never got the handle, so it is taken from the first recorded message to prove
    // that it is dead.
    EXPECT_FALSE(IsWindow(g_events.front().window));
  }
}

TEST_F(WinUserWindowsTest, DestructionOrderOwnedWindowsThenPreorderDestroyThenPostorderNcDestroy) {
  HWND top = Make(WS_OVERLAPPED | WS_VISIBLE);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top);
  HWND grandchild = Make(WS_CHILD | WS_VISIBLE, child);
  HWND owned = Make(WS_POPUP, top);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  // Left in the queue on purpose. The check after the destruction shows that a window's posted
  // messages vanish with it.
  PostMessageW(child, WM_USER, 0, 0);
  g_events.clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Event& e : g_events)
    if (e.message == WM_DESTROY || e.message == WM_NCDESTROY) order.emplace_back(e.window, e.message);
  // The owned popup is finished completely before the owner hears anything. Then WM_DESTROY runs
  // from the top down, while children still exist, and WM_NCDESTROY from the bottom up, so a
  // parent gets its last message after its descendants.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  // The visible top-level is hidden first, without WM_SHOWWINDOW.
  EXPECT_EQ(g_events.front().message, static_cast<UINT>(WM_WINDOWPOSCHANGING));
  for (HWND h : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  // The handle is stale by now, so a second destruction fails with an error.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Each WM_DESTROY handler asks again for the destruction of its own window, the parent and the
// child, some of which are already under way. The calls must neither recurse without end nor tear
// a window down twice.
TEST_F(WinUserWindowsTest, DestroyingFromOwnDestroyHandlersIsHarmless) {
  HWND parent = Make(WS_POPUP);
  HWND child = Make(WS_CHILD, parent);
  g_handler = [&](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_DESTROY) {
      DestroyWindow(w);
      DestroyWindow(parent);
      DestroyWindow(child);
    }
    return std::nullopt;
  };
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  // One WM_NCDESTROY for each of the two windows.
  EXPECT_EQ(std::count_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.message == WM_NCDESTROY; }),
            2);
}

TEST_F(WinUserWindowsTest, WindowLongs) {
  HWND h = Make(WS_POPUP);
  // SetWindowLongPtrW returns the previous value, so a zero may mean either that the slot held
  // zero or that the call failed. Clearing the error first makes the two distinguishable.
  SetLastError(0);
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 42), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 42);
  // Both halves of the 64-bit value are non-zero, so a store that dropped the upper 32 bits would
  // show.
  const LONG_PTR big = static_cast<LONG_PTR>(0x123456789ABCDEF0LL);
  SetWindowLongPtrW(h, static_cast<int>(sizeof(void*)), big);
  EXPECT_EQ(GetWindowLongPtrW(h, static_cast<int>(sizeof(void*))), big);
  // The first slot must still hold its initial zero after the write to its neighbour.
  EXPECT_EQ(GetWindowLongPtrW(h, 0), 0);
  SetLastError(0);
  // With 8-byte pointers the extra area is 16 bytes. Reading at offset 9 would need bytes 9 to 16,
  // one past the end.
  EXPECT_EQ(GetWindowLongPtrW(h, static_cast<int>(sizeof(void*)) + 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // The 32-bit call cannot return a whole procedure pointer, so this index is refused.
  EXPECT_EQ(GetWindowLongW(h, GWLP_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongPtrW(nullptr, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  g_events.clear();
  const LONG old = GetWindowLongW(h, GWL_STYLE);
  // Changing the style through the window long really disables the window, and it is announced by
  // exactly two messages, one before and one after the change.
  EXPECT_EQ(SetWindowLongW(h, GWL_STYLE, old | WS_DISABLED), old);
  EXPECT_FALSE(IsWindowEnabled(h));
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].message, static_cast<UINT>(WM_STYLECHANGING));
  EXPECT_EQ(g_events[1].message, static_cast<UINT>(WM_STYLECHANGED));

  // Subclassing: the new procedure sees messages and chains to the old.
  static WNDPROC previous;
  // The procedure below must be a lambda without captures to convert to a plain function pointer,
  // so what it uses has to be static.
  static int seen;
  seen = 0;
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER) ++seen;
        // Chaining keeps TraceProc in the path. The message is counted once here and recorded once
        // there.
        return CallWindowProcW(previous, w, m, wp, lp);
      })));
  EXPECT_EQ(previous, &TraceProc);
  g_events.clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(g_events.size(), 1u);
}

TEST_F(WinUserWindowsTest, ShowAndHideTraces) {
  HWND h = Make(WS_POPUP);
  g_events.clear();
  // ShowWindow returns whether the window was visible before the call, not whether it succeeded:
  // false for this first show, true for the hide further down.
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  const std::vector<UINT> shown = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP,     WM_NCACTIVATE,
                                   WM_ACTIVATE,   WM_SETFOCUS,          WM_WINDOWPOSCHANGED};
  EXPECT_EQ(Messages(h), shown);
  EXPECT_EQ(g_events.front().wParam, static_cast<WPARAM>(TRUE));
  g_events.clear();
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  // Unlike showing, hiding completes the position change first and gives up activation and focus
  // afterwards.
  const std::vector<UINT> hidden = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_NCACTIVATE,
                                    WM_ACTIVATE,   WM_ACTIVATEAPP,       WM_KILLFOCUS};
  EXPECT_EQ(Messages(h), hidden);
  EXPECT_EQ(g_events.front().wParam, static_cast<WPARAM>(FALSE));
  // No other window is left to take over, so activation and foreground become empty.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  // SW_SHOWNA shows without taking the activation.
  g_events.clear();
  ShowWindow(h, SW_SHOWNA);
  const std::vector<UINT> quiet = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED};
  EXPECT_EQ(Messages(h), quiet);
  EXPECT_TRUE(IsWindowVisible(h));
}

TEST_F(WinUserWindowsTest, MoveSendsChangedThenMoveThenSize) {
  HWND h = Make(WS_POPUP | WS_VISIBLE);
  g_events.clear();
  ASSERT_TRUE(MoveWindow(h, 50, 60, 200, 100, TRUE));
  // WM_NCCALCSIZE appears because the size changes from 100 by 50 to 200 by 100. The move below
  // that keeps the size has neither it nor WM_SIZE.
  const std::vector<UINT> expected = {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
  EXPECT_EQ(Messages(h), expected);
  RECT r;
  GetClientRect(h, &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 100);
  POINT p{5, 5};
  // The popup has no frame, so the client point (5, 5) lies at 50 + 5 and 60 + 5 on the screen.
  ClientToScreen(h, &p);
  EXPECT_EQ(p.x, 55);
  EXPECT_EQ(p.y, 65);

  g_events.clear();
  MoveWindow(h, 70, 60, 200, 100, TRUE);  // position only
  const std::vector<UINT> moveOnly = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE};
  EXPECT_EQ(Messages(h), moveOnly);

  // A WM_WINDOWPOSCHANGING handler may change the outcome.
  g_handler = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    // lParam points at the request while it is still open, and the manager reads it back
    // afterwards. The width of 300 asked for below therefore becomes 33.
    if (m == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lp)->cx = 33;
    return std::nullopt;
  };
  MoveWindow(h, 70, 60, 300, 100, TRUE);
  GetClientRect(h, &r);
  EXPECT_EQ(r.right, 33);
}

TEST_F(WinUserWindowsTest, MinimiseRestoreAndActivation) {
  HWND a = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
  HWND b = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, RECT{10, 10, 300, 200});
  EXPECT_EQ(GetActiveWindow(), b);
  // GW_HWNDFIRST gives the topmost window at the same level, so asking from either window tells
  // which one is in front.
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);
  g_events.clear();
  EXPECT_TRUE(ShowWindow(b, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(b));
  EXPECT_EQ(GetActiveWindow(), a);  // minimising gives the activation away
  auto size = std::find_if(g_events.begin(), g_events.end(),
                           [&](const Event& e) { return e.window == b && e.message == WM_SIZE; });
  ASSERT_NE(size, g_events.end());
  EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_MINIMIZED));

  EXPECT_TRUE(ShowWindow(b, SW_RESTORE));
  EXPECT_FALSE(IsIconic(b));
  EXPECT_EQ(GetActiveWindow(), b);
  RECT r;
  GetWindowRect(b, &r);
  // Restoring brings back the rectangle from before the minimising, with its edges at 300 and 200.
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 200);

  ShowWindow(b, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(b));
  GetWindowRect(b, &r);
  EXPECT_EQ(r.right, 1920);

  // Bringing a window to the foreground also raises it, as the z-order check below shows.
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
  EXPECT_TRUE(BringWindowToTop(b));
  EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), b);

  EXPECT_TRUE(ShowWindow(b, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(b));
  // Hiding the active window passes activation to the remaining visible one, in contrast to
  // ShowAndHideTraces, where there is none.
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_FALSE(ShowWindow(b, SW_HIDE));  // was already hidden
}

TEST_F(WinUserWindowsTest, FocusMovesWithKillBeforeSet) {
  HWND top = Make(WS_POPUP | WS_VISIBLE);
  HWND one = Make(WS_CHILD | WS_VISIBLE, top);
  HWND two = Make(WS_CHILD | WS_VISIBLE, top);
  // SetFocus returns the window that had the focus before. That is the popup, which received it
  // when it was created visible.
  EXPECT_EQ(SetFocus(one), top);
  g_events.clear();
  EXPECT_EQ(SetFocus(two), one);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(g_events[0].window, one);
  EXPECT_EQ(g_events[0].message, static_cast<UINT>(WM_KILLFOCUS));
  // WM_KILLFOCUS names the window that gains the focus, so the loser knows where it goes.
  EXPECT_EQ(g_events[0].wParam, reinterpret_cast<WPARAM>(two));
  EXPECT_EQ(g_events[1].window, two);
  EXPECT_EQ(g_events[1].message, static_cast<UINT>(WM_SETFOCUS));
  // Hiding or disabling the focus window hands the focus back.
  ShowWindow(two, SW_HIDE);
  EXPECT_EQ(GetFocus(), top);
  SetFocus(one);
  EnableWindow(one, FALSE);
  // The two cases differ: hiding a child gives the focus to its parent, while disabling one leaves
  // no focus window.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WinUserWindowsTest, WindowFromPointFindsDeepestVisibleEnabledWindow) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{100, 100, 300, 300});
  // Child rectangles are relative to the parent. On the screen this one covers 110 to 210, the
  // inner one 110 to 130 and the hidden one 250 to 300.
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, RECT{10, 10, 110, 110});
  HWND inner = Make(WS_CHILD | WS_VISIBLE, child, RECT{0, 0, 20, 20});
  HWND hidden = Make(WS_CHILD, top, RECT{150, 150, 200, 200});
  struct Case {
    POINT point;
    HWND expected;
  } cases[] = {
      {{99, 150}, nullptr}, {{100, 100}, top}, {{110, 110}, inner}, {{129, 129}, inner}, {{130, 130}, child},
      {{209, 209}, child},  {{210, 210}, top}, {{260, 260}, top},   {{299, 299}, top},   {{300, 300}, nullptr},
  };
  // Left and top edges belong to a window, right and bottom edges do not: 129 still hits the inner
  // window and 130 the child, 299 hits the popup and 300 nothing. The point (260, 260) lies in the
  // hidden child and falls through to the popup.
  for (const Case& c : cases) EXPECT_EQ(WindowFromPoint(c.point), c.expected) << c.point.x << "," << c.point.y;
  (void)hidden;
  // A disabled window takes its whole subtree out of the search. The point is inside the enabled
  // inner window, yet the popup answers.
  EnableWindow(child, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{110, 110}), top);
}

TEST_F(WinUserWindowsTest, InvalidationCollectsBoundsAndReachesChildrenUnlessClipped) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 200, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, RECT{100, 100, 150, 150});
  // A new visible window may already have an area waiting to be painted, so both are validated to
  // start from nothing.
  ValidateRect(top, nullptr);
  ValidateRect(child, nullptr);
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
  InvalidateRect(top, &a, FALSE);
  InvalidateRect(top, &b, TRUE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(top, &u, FALSE));
  // The result is the rectangle around both areas: left and bottom come from a, top and right from
  // b.
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 60);
  EXPECT_EQ(u.bottom, 20);
  EXPECT_FALSE(GetUpdateRect(child, &u, FALSE));
  // In the child's coordinates this is -10, -10, 20, 10, which is cut to the child's area and
  // leaves 0, 0, 20, 10.
  RECT overChild{90, 90, 120, 110};
  InvalidateRect(top, &overChild, FALSE);
  ASSERT_TRUE(GetUpdateRect(child, &u, FALSE));
  EXPECT_EQ(u.left, 0);
  EXPECT_EQ(u.right, 20);
  EXPECT_EQ(u.bottom, 10);

  // BeginPaint hands over the area, erases once, and validates.
  g_events.clear();
  PAINTSTRUCT ps;
  BeginPaint(top, &ps);
  EndPaint(top, &ps);
  // The third rectangle has joined the first two, so the area to paint is 10, 5, 120, 110.
  EXPECT_EQ(ps.rcPaint.left, 10);
  EXPECT_EQ(ps.rcPaint.bottom, 110);
  // One erase is enough for all three calls. Only the second asked for it, and the later call with
  // FALSE does not withdraw the request.
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].message, static_cast<UINT>(WM_ERASEBKGND));
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));

  // Hidden windows collect nothing; with WS_CLIPCHILDREN children are spared.
  ValidateRect(child, nullptr);
  SetWindowLongW(top, GWL_STYLE, GetWindowLongW(top, GWL_STYLE) | WS_CLIPCHILDREN);
  InvalidateRect(top, nullptr, FALSE);
  EXPECT_FALSE(GetUpdateRect(child, &u, FALSE));
  // The popup still has its whole area pending from the call above. Hiding discards it, and
  // invalidating while hidden adds nothing.
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
  InvalidateRect(top, nullptr, FALSE);
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
}

TEST_F(WinUserWindowsTest, EnumerationSurvivesDestructionInCallback) {
  HWND a = Make(WS_POPUP);
  HWND b = Make(WS_POPUP);
  HWND c = Make(WS_POPUP);
  // Static because the callback is a lambda without captures. Both are set again below, since
  // statics outlive a single run of the test.
  static std::vector<HWND> seen;
  static HWND victim;
  seen.clear();
  victim = a;  // a is below b and c in z-order
  EXPECT_TRUE(EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM) -> BOOL {
        seen.push_back(h);
        // The first callback destroys a window that the enumeration has not reached yet. It must
        // then be skipped rather than handed out as a dead handle, while the other two are still
        // visited once each.
        if (IsWindow(victim)) DestroyWindow(victim);
        return TRUE;
      },
      0));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), a), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), b), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 1);
}

}  // namespace

}  // namespace win_user_windows_test
