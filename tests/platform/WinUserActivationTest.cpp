// Activation, focus and z-order of the headless window manager: the
// messages of each activation path in Windows' order, clicks on disabled
// windows, owned windows above their owner and the topmost band.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinUser.h"

namespace win_user_activation_test {

namespace {

// A window procedure is a plain function, so what it shares with the tests lives in these globals.
std::vector<std::string> g_trace;
// Make adds a window after its creation returns, so messages sent during creation are traced under
// "?".
std::map<HWND, std::string> g_names;
// A value returned here answers the message in place of DefWindowProcW; an empty optional lets it
// through.
std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_handler;

// Returns an empty string for messages outside the list, which keeps them out of the trace.
std::string Describe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto named = g_names.find(window);
  const std::string who = (named == g_names.end() ? std::string("?") : named->second) + ":";
  switch (message) {
    case WM_NCACTIVATE: return who + "NCACTIVATE(" + std::to_string(wParam) + ")";
    // The low word tells how the window was activated: 0 for losing activation, 1 for gaining it,
    // 2 for gaining it by a click. The high word holds the minimised state and is left out.
    case WM_ACTIVATE: return who + "ACTIVATE(" + std::to_string(LOWORD(wParam)) + ")";
    case WM_ACTIVATEAPP: return who + "ACTIVATEAPP(" + std::to_string(wParam) + ")";
    case WM_SETFOCUS: return who + "SETFOCUS";
    case WM_KILLFOCUS: return who + "KILLFOCUS";
    case WM_WINDOWPOSCHANGING: return who + "CHANGING";
    case WM_WINDOWPOSCHANGED: return who + "CHANGED";
    case WM_SHOWWINDOW: return who + "SHOWWINDOW(" + std::to_string(wParam) + ")";
    case WM_MOUSEACTIVATE: return who + "MOUSEACTIVATE";
    // HTERROR is negative, but LOWORD gives an unsigned word; without the cast to SHORT the two
    // would not compare equal.
    case WM_SETCURSOR: return who + (static_cast<SHORT>(LOWORD(lParam)) == HTERROR ? "SETCURSOR(ERROR)" : "SETCURSOR");
    case WM_LBUTTONDOWN: return who + "LBUTTONDOWN";
    case WM_LBUTTONUP: return who + "LBUTTONUP";
    case WM_DESTROY: return who + "DESTROY";
    default: return {};
  }
}

// The line is stored before the message is handled, so messages sent from within the handling come
// after it in the trace, and a message that g_handler answers is traced too.
LRESULT CALLBACK_Trace(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::string line = Describe(window, message, wParam, lParam);
  if (!line.empty()) g_trace.push_back(line);
  if (g_handler)
    if (auto answer = g_handler(window, message, wParam, lParam)) return *answer;
  // The default handling is part of what is tested: it sets the focus on activation and sends
  // WM_MOUSEACTIVATE and WM_SETCURSOR on to their results.
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kClass = u"KestrinActivationTestClass";

// Resets the headless window manager and the globals around each test, and keeps the windows a
// test makes so that they can be destroyed.
class WinUserActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_Trace;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    g_trace.clear();
    g_names.clear();
    g_handler = nullptr;
  }
  void TearDown() override {
    // The handler goes first, because it may refer to locals of a test that has already returned,
    // and destroying windows sends messages.
    g_handler = nullptr;
    // Reverse order destroys owned windows before their owners. A handle may already be dead,
    // destroyed by the test or with its owner, hence the IsWindow check.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    Pump();
    // Drops beeps that the test did not take, so they are not counted later.
    KestrinHeadlessTakeBeeps();
    KestrinHeadlessReset();
  }

  // The rectangle gives edges, while CreateWindowExW wants a size: the default of 100, 100, 300,
  // 250 makes a window of 200 by 150.
  HWND Make(const std::string& name, DWORD style, HWND owner = nullptr, RECT r = RECT{100, 100, 300, 250},
            DWORD exStyle = 0) {
    HWND h = CreateWindowExW(exStyle, kClass, u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, owner,
                             nullptr, nullptr, nullptr);
    g_names[h] = name;
    created_.push_back(h);
    return h;
  }

  // Empties the queue and returns. PeekMessageW does not wait for a message, as GetMessageW would.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // The move is pumped before the trace is cleared, so the trace holds the messages of the press
  // and the release and not those of the move.
  static void Click(int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    Pump();
    g_trace.clear();
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
  }

  // The z-order of the named top-level windows, topmost first.
  static std::string Order() {
    std::string out;
    // EnumWindows goes from the top down, so "XPO" means X is in front. The lambda captures
    // nothing, as a callback must, and gets the string through its LPARAM.
    EnumWindows(
        [](HWND h, LPARAM data) -> BOOL {
          auto named = g_names.find(h);
          if (named != g_names.end()) *reinterpret_cast<std::string*>(data) += named->second;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
  }

  // Handles in creation order; some may no longer be windows.
  std::vector<HWND> created_;
};

using Trace = std::vector<std::string>;

// Two ordinary windows A (below) and B (active, focused), and the trace of
// one activation path.
TEST_F(WinUserActivationTest, ActivationPathsFollowWindowsOrder) {
  struct Case {
    const char* name;
    std::function<void(HWND a, HWND b)> act;
    Trace expected;
  };
  // In the plain switches the old window first loses activation, then the new one is raised and
  // gains it, and the focus moves last. When the application as a whole loses activation no window
  // is raised, and both windows get ACTIVATEAPP(0). A click asks A with MOUSEACTIVATE first and
  // reports 2 instead of 1.
  const std::vector<Case> cases = {
      {"SetActiveWindow",
       [](HWND a, HWND) { SetActiveWindow(a); },
       {"B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED", "A:NCACTIVATE(1)", "A:ACTIVATE(1)",
        "B:KILLFOCUS", "A:SETFOCUS"}},
      {"SetForegroundWindow",
       [](HWND a, HWND) { SetForegroundWindow(a); },
       {"B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED", "A:NCACTIVATE(1)", "A:ACTIVATE(1)",
        "B:KILLFOCUS", "A:SETFOCUS"}},
      {"SetFocus on another window",
       [](HWND a, HWND) { SetFocus(a); },
       {"B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED", "A:NCACTIVATE(1)", "A:ACTIVATE(1)",
        "B:KILLFOCUS", "A:SETFOCUS"}},
      {"hiding the active window",
       [](HWND, HWND b) { ShowWindow(b, SW_HIDE); },
       {"B:SHOWWINDOW(0)", "B:CHANGING", "B:CHANGED", "B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED",
        "A:NCACTIVATE(1)", "A:ACTIVATE(1)", "B:KILLFOCUS", "A:SETFOCUS"}},
      {"destroying the active window",
       [](HWND, HWND b) { DestroyWindow(b); },
       {"B:CHANGING", "B:CHANGED", "B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED", "A:NCACTIVATE(1)",
        "A:ACTIVATE(1)", "B:KILLFOCUS", "A:SETFOCUS", "B:DESTROY"}},
      {"the application losing activation",
       [](HWND, HWND) { SetActiveWindow(nullptr); },
       {"B:NCACTIVATE(0)", "B:ACTIVATE(0)", "B:ACTIVATEAPP(0)", "A:ACTIVATEAPP(0)", "B:KILLFOCUS"}},
      {"the display server giving focus",
       [](HWND a, HWND) { KestrinSystemActivate(a); },
       {"B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED", "A:NCACTIVATE(1)", "A:ACTIVATE(1)",
        "B:KILLFOCUS", "A:SETFOCUS"}},
      {"the display server taking focus away",
       [](HWND, HWND) { KestrinSystemDeactivate(); },
       {"B:NCACTIVATE(0)", "B:ACTIVATE(0)", "B:ACTIVATEAPP(0)", "A:ACTIVATEAPP(0)", "B:KILLFOCUS"}},
      {"a click on the inactive window",
       [](HWND, HWND) { Click(20, 20); },
       {"A:MOUSEACTIVATE", "B:NCACTIVATE(0)", "B:ACTIVATE(0)", "A:CHANGING", "A:CHANGED", "A:NCACTIVATE(1)",
        "A:ACTIVATE(2)", "B:KILLFOCUS", "A:SETFOCUS", "A:SETCURSOR", "A:LBUTTONDOWN", "A:SETCURSOR", "A:LBUTTONUP"}},
      {"a click on the active window",
       [](HWND, HWND) { Click(250, 250); },
       {"B:SETCURSOR", "B:LBUTTONDOWN", "B:SETCURSOR", "B:LBUTTONUP"}},
      {"showing a new window",
       [this](HWND, HWND) {
         // C is made inside the step, so its creation messages are cleared and the trace starts at
         // ShowWindow.
         HWND c = Make("C", WS_POPUP);
         g_trace.clear();
         ShowWindow(c, SW_SHOW);
       },
       {"C:SHOWWINDOW(1)", "C:CHANGING", "B:NCACTIVATE(0)", "B:ACTIVATE(0)", "C:NCACTIVATE(1)", "C:ACTIVATE(1)",
        "B:KILLFOCUS", "C:SETFOCUS", "C:CHANGED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND a = Make("A", WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 150, 150});
    HWND b = Make("B", WS_POPUP | WS_VISIBLE, nullptr, RECT{200, 200, 400, 400});
    // B was shown last and so must hold activation and focus; the expected traces start from that
    // state.
    ASSERT_EQ(GetActiveWindow(), b);
    ASSERT_EQ(GetFocus(), b);
    g_trace.clear();
    c.act(a, b);
    // Handles what the step left in the queue, so that late messages show up in the trace as well.
    Pump();
    EXPECT_EQ(g_trace, c.expected);
    // Also removes the window C of the last case, and skips B where the step itself destroyed it.
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    created_.clear();
    Pump();
  }
}

TEST_F(WinUserActivationTest, TheApplicationRegainingActivationTellsEveryWindowFirst) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 150, 150});
  Make("B", WS_POPUP | WS_VISIBLE, nullptr, RECT{200, 200, 400, 400});
  // Leaves no window active. The later trace therefore has no NCACTIVATE(0) or KILLFOCUS for B,
  // while both windows get ACTIVATEAPP(1) before A is activated.
  SetActiveWindow(nullptr);
  g_trace.clear();
  SetActiveWindow(a);
  const Trace expected = {"A:CHANGING",      "A:CHANGED",     "B:ACTIVATEAPP(1)", "A:ACTIVATEAPP(1)",
                          "A:NCACTIVATE(1)", "A:ACTIVATE(1)", "A:SETFOCUS"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(WinUserActivationTest, AClickOnADisabledOwnerActivatesItsEnabledPopup) {
  HWND owner = Make("O", WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 300, 300});
  HWND other = Make("X", WS_POPUP | WS_VISIBLE, nullptr, RECT{500, 0, 700, 200});
  HWND dialog = Make("D", WS_POPUP | WS_VISIBLE, owner, RECT{50, 50, 150, 150});
  // Disabled after the dialog exists, the usual state of an owner behind a modal dialog.
  EnableWindow(owner, FALSE);
  SetActiveWindow(other);
  ASSERT_EQ(GetActiveWindow(), other);
  Click(250, 250);  // on the owner, outside the dialog
  // The disabled owner sees neither MOUSEACTIVATE nor the button messages, just SETCURSOR with the
  // error code for the press and again for the release. Activation goes to D, marked as caused by
  // a click.
  const Trace expected = {"O:SETCURSOR(ERROR)", "X:NCACTIVATE(0)", "X:ACTIVATE(0)", "D:CHANGING", "D:CHANGED",
                          "D:NCACTIVATE(1)",    "D:ACTIVATE(2)",   "X:KILLFOCUS",   "D:SETFOCUS", "O:SETCURSOR(ERROR)"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(KestrinHeadlessTakeBeeps().size(), 1u);  // the press, not the release

  // Without an enabled popup the click only beeps.
  EnableWindow(dialog, FALSE);
  Click(250, 250);
  // The dialog was active before the click and stays so, although it is disabled now.
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(KestrinHeadlessTakeBeeps().size(), 1u);
}

TEST_F(WinUserActivationTest, MouseActivationAnswersDecide) {
  // The answer settles two separate things: whether the window is activated, and whether the
  // button press still reaches it.
  struct Case {
    LRESULT answer;
    bool activated;
    bool delivered;
  };
  for (const Case& c : {Case{MA_ACTIVATE, true, true}, Case{MA_ACTIVATEANDEAT, true, false},
                        Case{MA_NOACTIVATE, false, true}, Case{MA_NOACTIVATEANDEAT, false, false}}) {
    SCOPED_TRACE(c.answer);
    HWND a = Make("A", WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 150, 150});
    HWND b = Make("B", WS_POPUP | WS_VISIBLE, nullptr, RECT{200, 200, 400, 400});
    // Captures the loop variable by reference, so the handler is removed below before the
    // iteration ends.
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_MOUSEACTIVATE) return c.answer;
      return std::nullopt;
    };
    Click(20, 20);
    g_handler = nullptr;
    // B was shown last, so it stays active when A declines.
    EXPECT_EQ(GetActiveWindow(), c.activated ? a : b);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "A:LBUTTONDOWN"), c.delivered ? 1 : 0);
    DestroyWindow(a);
    DestroyWindow(b);
    Pump();
  }
}

TEST_F(WinUserActivationTest, OwnedWindowsStayAboveTheirOwner) {
  HWND owner = Make("O", WS_POPUP | WS_VISIBLE);
  HWND owned = Make("P", WS_POPUP | WS_VISIBLE, owner);
  HWND other = Make("X", WS_POPUP | WS_VISIBLE);
  // X was made last and is in front; P lies above its owner O.
  EXPECT_EQ(Order(), "XPO");
  SetActiveWindow(owner);
  // Activating the owner raises it above X, and P keeps its place above O.
  EXPECT_EQ(Order(), "POX");
  SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The owned window cannot go below its owner, so the order does not change.
  EXPECT_EQ(Order(), "POX");
  SetWindowPos(owner, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Sending the owner down takes P along.
  EXPECT_EQ(Order(), "XPO");
  // Raising the owned window brings its owner along.
  BringWindowToTop(owned);
  EXPECT_EQ(Order(), "POX");
  // A second owned window goes above its owner and the first one.
  HWND second = Make("Q", WS_POPUP | WS_VISIBLE, owner);
  EXPECT_EQ(Order(), "QPOX");
  BringWindowToTop(other);
  // X passes the whole group, whose inner order stays as it was.
  EXPECT_EQ(Order(), "XQPO");
  SetForegroundWindow(second);
  EXPECT_EQ(Order(), "QPOX");
}

TEST_F(WinUserActivationTest, TopmostWindowsKeepTheirBand) {
  HWND tool = Make("T", WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 50, 50}, WS_EX_TOPMOST);
  HWND plain = Make("N", WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(Order(), "TN");
  SetForegroundWindow(plain);
  // Activation raises N within the ordinary windows, which stay below the topmost ones.
  EXPECT_EQ(Order(), "TN");
  // A window owned by a topmost window joins the band.
  HWND tip = Make("U", WS_POPUP | WS_VISIBLE, tool);
  // Make was given no extended style for U, so the topmost bit comes from its owner.
  EXPECT_NE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(Order(), "UTN");
  // Leaving the band takes the owned window along, still above its owner.
  SetWindowPos(tool, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The call named just the tool window, yet the bit is gone from the window it owns too.
  EXPECT_EQ(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetWindowLongW(tool, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  SetForegroundWindow(plain);
  // With T and U out of the band, activating N can now put it in front.
  EXPECT_EQ(Order(), "NUT");
  SetWindowPos(plain, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetForegroundWindow(tool);
  // N is topmost now, so activating T cannot raise it past N.
  EXPECT_EQ(Order(), "NUT");
}

}  // namespace

}  // namespace win_user_activation_test
