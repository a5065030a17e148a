// Menus on a real X server with openbox: the bar's menus opened by a click,
// by Alt with a letter, by F10 and arrows; a pop-up with a sub-menu;
// Escape and a press outside; the process's menu bar in a framework window,
// whose chosen command reaches its target. xdotool plays the user from a second thread
// while the window's thread sits in the menu's modal loop. A screenshot of
// an open menu under its framed window is kept in the build's artifacts.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"
// After the layer's headers: Xlib's macros would clash with its names.
#include "tests/x11/X11Png.h"
#include "tests/x11/X11Programs.h"
#include "tests/x11/X11Pump.h"

namespace x11_menu_test {

namespace {

constexpr const char16_t* kClass = u"KestrinX11MenuTestClass";
enum : UINT { kOpen = 101, kSaveAs = 102, kOne = 111, kTwo = 112, kQuit = 103, kUndo = 201, kCopy = 202 };

// Where the menus' rows lie: a 2-pixel border, then 22-pixel text rows.
constexpr int kBorder = 2, kRow = 22;

std::atomic<int> g_popupsOpened{0};
std::atomic<int> g_menusClosed{0};
std::vector<UINT> g_commands;
std::vector<WPARAM> g_keysDown;
std::atomic<int> g_loopsEntered{0}, g_loopsLeft{0};
// A command the window enables from the loop's first idle with a menu open.
HMENU g_enableOnIdle = nullptr;
UINT g_enableOnIdleId = 0;
std::atomic<bool> g_enabledOnIdle{false};
// The window ends its menu from the loop's first idle (a window of its own
// is about to take over).
std::atomic<bool> g_endOnIdle{false};

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITMENUPOPUP: ++g_popupsOpened; break;
    case WM_MENUSELECT:
      if (HIWORD(wParam) == 0xFFFF && lParam == 0) ++g_menusClosed;
      break;
    case WM_COMMAND: g_commands.push_back(LOWORD(wParam)); return 0;
    case WM_ENTERMENULOOP: ++g_loopsEntered; break;
    case WM_EXITMENULOOP: ++g_loopsLeft; break;
    case WM_ENTERIDLE:
      if (wParam == MSGF_MENU && lParam != 0 && g_enableOnIdle && !g_enabledOnIdle) {
        EnableMenuItem(g_enableOnIdle, g_enableOnIdleId, MF_BYCOMMAND);
        g_enabledOnIdle = true;
      }
      if (wParam == MSGF_MENU && lParam != 0 && g_endOnIdle.exchange(false)) EndMenu();
      break;
    case WM_KEYDOWN:
      g_keysDown.push_back(wParam);
      // A shortcut the window takes itself, as an application's do.
      if (wParam == 'K' && GetKeyState(VK_CONTROL) < 0) return 0;
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return kestrin_test::RunProgram(argv) == 0;
}

using x11_test::PopupRects;
using x11_test::PumpFor;
using x11_test::WaitForShownPopups;
using x11_test::PumpUntil;

std::string At(int v) { return std::to_string(v); }

DWORD g_menuThread = 0;  // the thread of the fixture's window and its menus

// The same once `count` pop-ups of the fixture's window have opened in all.
bool WaitForPopups(int count, std::size_t shown = 1) {
  return x11_test::WaitFor([&] { return g_popupsOpened >= count; }, 10) && WaitForShownPopups(g_menuThread, shown);
}

class X11Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(KestrinIsHeadless());
    g_menuThread = GetCurrentThreadId();
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = kClass;
      wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    fWindow = CreateWindowExW(0, kClass, u"kestrin menu test", WS_OVERLAPPEDWINDOW, 200, 150, 420, 300, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(fWindow, nullptr);
    HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, kOne, u"One");
    AppendMenuW(recent, MF_STRING, kTwo, u"Two");
    fFile = CreatePopupMenu();
    AppendMenuW(fFile, MF_STRING, kOpen, u"&Open\tCtrl+O");
    AppendMenuW(fFile, MF_STRING, kSaveAs, u"Save &As\tCtrl+Shift+S");
    AppendMenuW(fFile, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
    AppendMenuW(fFile, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(fFile, MF_STRING, kQuit, u"&Quit");
    HMENU edit = CreatePopupMenu();
    AppendMenuW(edit, MF_STRING | MF_GRAYED, kUndo, u"&Undo\tCtrl+Z");
    AppendMenuW(edit, MF_STRING | MF_CHECKED, kCopy, u"&Copy\tCtrl+C");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(fFile), u"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), u"&Edit");
    ASSERT_TRUE(SetMenu(fWindow, bar));
    ShowWindow(fWindow, SW_SHOW);
    ASSERT_FALSE(x11_test::ActivateNamed("kestrin menu test").empty());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == fWindow; }));
    SetFocus(fWindow);
    PumpFor(300);
    g_commands.clear();
    g_keysDown.clear();
    POINT origin{0, 0};
    ClientToScreen(fWindow, &origin);
    fClient = origin;
  }

  void TearDown() override {
    if (fWindow) DestroyWindow(fWindow);
    PumpFor(50);
  }

  // Runs the user's part on a helper thread while this thread pumps until
  // `done`; the helper's own checks come back as its result.
  bool Play(const std::function<bool()>& user, const std::function<bool()>& done) {
    std::atomic<bool> finished{false};
    bool ok = false;
    std::thread helper([&] {
      ok = user();
      finished = true;
    });
    const bool reached = PumpUntil([&] { return finished && done(); }, 15);
    helper.join();
    PumpFor(100);
    return reached && ok;
  }

  HWND fWindow = nullptr;
  HMENU fFile = nullptr;
  POINT fClient{};  // the client area's origin on the screen
};

TEST_F(X11Menus, AClickOnTheBarOpensTheMenuAndAClickChoosesAnItem) {
  // File is the first title; its menu drops below the band, at the
  // client area's top.
  const int titleX = fClient.x + 14, titleY = fClient.y - GetSystemMetrics(SM_CYMENU) / 2;
  const int itemX = fClient.x + 50;
  const int saveAsY = fClient.y + kBorder + kRow + kRow / 2;
  const int opened = g_popupsOpened;
  RECT frame{};
  GetWindowRect(fWindow, &frame);
  const bool played = Play(
      [&] {
        if (!Xdotool({"mousemove", At(titleX), At(titleY), "click", "1"}) || !WaitForPopups(opened + 1)) return false;
        // The open menu under its framed window, for a person to look at.
        if (Display* display = XOpenDisplay(nullptr)) {
          x11_test::WriteScreenPng(display, frame.left - 10, frame.top - 30, frame.right - frame.left + 140,
                                   frame.bottom - frame.top + 60,
                                   std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "menu_open.png");
          XCloseDisplay(display);
        }
        return Xdotool({"mousemove", At(itemX), At(saveAsY), "sleep", "0.2", "click", "1"});
      },
      [&] { return !g_commands.empty(); });
  EXPECT_TRUE(played);
  EXPECT_EQ(g_commands, std::vector<UINT>{kSaveAs});
  EXPECT_GE(g_menusClosed.load(), 1);
}

TEST_F(X11Menus, TheKeyboardOpensTheBarAndWalksItsMenus) {
  struct Case {
    const char* keys;
    std::vector<UINT> commands;
  };
  const Case cases[] = {
      {"alt+f Down Return", {kSaveAs}},         // Alt and a title's letter; the first item starts selected
      {"F10 Right Down Down Return", {kCopy}},  // F10 selects File; Right moves to Edit
      {"alt Down Return", {kOpen}},             // Alt alone selects File; Down opens it
      {"alt+e u Escape Escape", {}},            // a greyed item's letter chooses nothing
      {"alt+f r Down Return", {kTwo}},          // a sub-menu opens by its letter
      {"alt+f q", {kQuit}},                     // an item's letter chooses it
      {"alt+f Escape Escape", {}},              // Escape closes the menu, then leaves the bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    g_commands.clear();
    const int closed = g_menusClosed;
    std::vector<std::string> args{"key", "--delay", "60"};
    for (std::string keys = c.keys; !keys.empty();) {
      const std::size_t space = keys.find(' ');
      args.push_back(keys.substr(0, space));
      keys = space == std::string::npos ? "" : keys.substr(space + 1);
    }
    EXPECT_TRUE(Play([&] { return Xdotool(args); }, [&] { return g_menusClosed > closed; }));
    PumpFor(150);
    EXPECT_EQ(g_commands, c.commands);
  }
  // The loop is over: keys reach the window again.
  g_keysDown.clear();
  ASSERT_TRUE(Xdotool({"key", "a"}));
  EXPECT_TRUE(PumpUntil([] { return !g_keysDown.empty(); }));

  // A shortcut with Alt that the window takes leaves the bar alone: the
  // Alt's release opens no menu, and the next key reaches the window
  // (inside the bar it would be taken, and Escape would leave the bar).
  g_keysDown.clear();
  const int closed = g_menusClosed;
  ASSERT_TRUE(Xdotool({"key", "--delay", "60", "ctrl+alt+k", "a", "Escape"}));
  EXPECT_TRUE(PumpUntil([] { return std::count(g_keysDown.begin(), g_keysDown.end(), WPARAM{VK_ESCAPE}) > 0; }));
  EXPECT_EQ(std::count(g_keysDown.begin(), g_keysDown.end(), WPARAM{'A'}), 1);
  EXPECT_EQ(g_menusClosed.load(), closed);
}

// The owner's work goes on while its menu waits for the user (a worker's
// run may end then): it hears of the loop and of each idle moment, and an
// item it enables meanwhile can be chosen in the menu already open.
TEST_F(X11Menus, TheOwnerIdlesInTheMenuLoopAndWhatItEnablesThereCanBeChosen) {
  EnableMenuItem(fFile, kSaveAs, MF_BYCOMMAND | MF_GRAYED);
  g_enableOnIdle = fFile;
  g_enableOnIdleId = kSaveAs;
  g_enabledOnIdle = false;
  const int entered = g_loopsEntered, left = g_loopsLeft, closed = g_menusClosed;
  const bool played = Play(
      [&] {
        if (!Xdotool({"key", "alt+f"})) return false;
        const bool enabled = x11_test::WaitFor([] { return g_enabledOnIdle.load(); }, 10);
        // Down from the first item to Save As, then Return; a loop that
        // never idled is left by Escape, so that the test ends.
        Xdotool(enabled ? std::vector<std::string>{"key", "--delay", "60", "Down", "Return"}
                        : std::vector<std::string>{"key", "--delay", "60", "Escape", "Escape"});
        return enabled;
      },
      [&] { return g_menusClosed > closed; });
  g_enableOnIdle = nullptr;
  EXPECT_TRUE(played);
  EXPECT_EQ(g_commands, std::vector<UINT>{kSaveAs});
  EXPECT_EQ(g_loopsEntered - entered, 1);
  EXPECT_EQ(g_loopsLeft - left, 1);
}

// EndMenu from the owner closes the open menu at once: nothing is chosen,
// no pop-up stays, and the keys reach the window again.
TEST_F(X11Menus, EndMenuClosesTheOpenMenuWithNothingChosen) {
  g_endOnIdle = true;
  const int closed = g_menusClosed, left = g_loopsLeft;
  EXPECT_TRUE(Play([&] { return Xdotool({"key", "alt+f"}); }, [&] { return g_menusClosed > closed; }));
  EXPECT_FALSE(g_endOnIdle.load());
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(g_loopsLeft - left, 1);
  EXPECT_TRUE(PopupRects(g_menuThread).empty());
  g_keysDown.clear();
  ASSERT_TRUE(Xdotool({"key", "a"}));
  EXPECT_TRUE(PumpUntil([] { return !g_keysDown.empty(); }));
  EXPECT_TRUE(EndMenu());  // without a menu: nothing to end
}

TEST_F(X11Menus, APopUpIsPlacedByItsFlagsAndReturnsTheCommandChosenInASubMenuOrNothingWhenDismissed) {
  const POINT at{fClient.x + 40, fClient.y + 30};
  const int rowX = at.x + 40;
  const int recentY = at.y + kBorder + 2 * kRow + kRow / 2;
  std::atomic<bool> done{false};
  int opened = g_popupsOpened;
  std::thread user([&] {
    // Over Recent its sub-menu opens beside it; Two is its second row.
    WaitForPopups(opened + 1);
    Xdotool({"mousemove", At(rowX), At(recentY)});
    WaitForPopups(opened + 2, 2);
    Xdotool({"mousemove", At(rowX + 60), At(recentY), "sleep", "0.1", "mousemove", At(rowX + 160), At(recentY + kRow),
             "sleep", "0.2", "click", "1"});
    done = true;
  });
  const BOOL chosen = TrackPopupMenu(fFile, TPM_RETURNCMD, at.x, at.y, 0, fWindow, nullptr);
  user.join();
  EXPECT_EQ(chosen, static_cast<BOOL>(kTwo));

  // The flags place the menu's corner, edge middle or centre at the point.
  struct Placed {
    UINT flags;
    int xPart, yPart;  // where the point lies across the menu, in halves
  };
  const Placed placements[] = {
      {TPM_LEFTALIGN | TPM_TOPALIGN, 0, 0},
      {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 2, 2},
      {TPM_CENTERALIGN | TPM_VCENTERALIGN, 1, 1},
  };
  const DWORD thread = GetCurrentThreadId();
  for (const Placed& p : placements) {
    SCOPED_TRACE(p.flags);
    const POINT point{at.x + 200, at.y + 200};
    opened = g_popupsOpened;
    std::vector<RECT> shown;
    std::thread look([&] {
      WaitForPopups(opened + 1);
      shown = PopupRects(thread);
      Xdotool({"key", "Escape"});
    });
    EXPECT_EQ(TrackPopupMenu(fFile, p.flags | TPM_RETURNCMD, point.x, point.y, 0, fWindow, nullptr), 0);
    look.join();
    ASSERT_EQ(shown.size(), 1u);
    const RECT& r = shown.front();
    EXPECT_NEAR(r.left + (r.right - r.left) * p.xPart / 2, point.x, 1);
    EXPECT_NEAR(r.top + (r.bottom - r.top) * p.yPart / 2, point.y, 1);
  }

  // A press outside, and Escape, dismiss it; nothing is posted.
  const char* const dismissals[] = {"outside", "Escape"};
  for (const char* how : dismissals) {
    SCOPED_TRACE(how);
    opened = g_popupsOpened;
    std::thread dismiss([&] {
      WaitForPopups(opened + 1);
      if (std::string(how) == "outside")
        Xdotool({"mousemove", At(at.x + 300), At(at.y + 200), "click", "1"});
      else
        Xdotool({"key", "Escape"});
    });
    g_commands.clear();
    EXPECT_EQ(TrackPopupMenu(fFile, 0, at.x, at.y, 0, fWindow, nullptr), FALSE);
    dismiss.join();
    PumpFor(150);
    EXPECT_TRUE(g_commands.empty());
  }
}

// Enables every item it is asked about and records the commands.
class Target : public Tarvo::CMessenger {
 public:
  bool HandleMenu(const Tarvo::CMenuMessage& m) override {
    m.SetEnabled(true);
    return true;
  }
  bool HandleCommand(const Tarvo::CCommandMessage& m) override {
    commands.push_back(m.GetID().GetNumber());
    return true;
  }
  std::vector<std::uint32_t> commands;
};

class MenuProcess : public Tarvo::CProcess {
 public:
  explicit MenuProcess(Target* target) : fTarget(target) {}
  Tarvo::CMenuBar* CreateMenuBar() override {
    auto* bar = new Tarvo::CMenuBar(fTarget);
    auto* file = new Tarvo::CMenu(bar, u"&File", Tarvo::CObjID::FromNumber(16001), 0);
    new Tarvo::CCommandItem(file, u"&Open", Tarvo::CKeyCommand(Tarvo::CString("Ctrl+O")),
                            Tarvo::CObjID::FromNumber(0x8001), 0);
    new Tarvo::CCommandItem(file, u"&Close", {}, Tarvo::CObjID::FromNumber(0x8002), 0);
    return bar;
  }

 private:
  Target* fTarget;
};

TEST(X11FrameworkMenus, TheProcesssMenuBarShowsInAWindowAndItsCommandReachesTheTarget) {
  ASSERT_FALSE(KestrinIsHeadless());
  Target target;
  MenuProcess process(&target);
  Tarvo::CWindowDescription d;
  d.kind = Tarvo::kWin_Document;
  d.features = Tarvo::kWin_CanClose | Tarvo::kWin_CanMove | Tarvo::kWin_CanSize | Tarvo::kWin_CanTarget;
  d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{300, 200, 700, 480});
  Tarvo::CWindow window(d);
  window.SetTitle(Tarvo::CString("kestrin framework menu test"));
  window.SetMenuBar(process.GetMenuBar());
  window.BeginExecution();
  const HWND handle = window.GetHandle();
  ASSERT_NE(handle, nullptr);
  const auto pump = [&](const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      for (int k = 0; k < 200 && process.HasPendingWork(); ++k) process.Pump(Tarvo::CProcess::kNeverBlock);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  ASSERT_FALSE(x11_test::ActivateNamed("kestrin framework menu test").empty());
  pump([&] { return GetForegroundWindow() == handle; }, 5);
  pump([] { return false; }, 1);
  EXPECT_EQ(GetMenu(handle), process.GetMenuBar()->GetMenuHandle());

  POINT client{0, 0};
  ClientToScreen(handle, &client);
  RECT frame{};
  GetWindowRect(handle, &frame);
  const DWORD thread = GetCurrentThreadId();
  std::thread user([&] {
    Xdotool({"mousemove", At(client.x + 14), At(client.y - GetSystemMetrics(SM_CYMENU) / 2), "click", "1"});
    WaitForShownPopups(thread, 1);
    if (Display* display = XOpenDisplay(nullptr)) {
      x11_test::WriteScreenPng(display, frame.left - 10, frame.top - 30, frame.right - frame.left + 20,
                               frame.bottom - frame.top + 40,
                               std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "framework_menu.png");
      XCloseDisplay(display);
    }
    // Close is the second row.
    Xdotool({"mousemove", At(client.x + 50), At(client.y + kBorder + kRow + kRow / 2), "sleep", "0.2", "click", "1"});
  });
  EXPECT_TRUE(pump([&] { return !target.commands.empty(); }, 10));
  user.join();
  EXPECT_EQ(target.commands, std::vector<std::uint32_t>{0x8002});

  // Its key command goes through the pump.
  target.commands.clear();
  ASSERT_TRUE(Xdotool({"key", "ctrl+o"}));
  EXPECT_TRUE(pump([&] { return !target.commands.empty(); }, 5));
  EXPECT_EQ(target.commands, std::vector<std::uint32_t>{0x8001});
  window.EndExecution();
  pump([] { return false; }, 0);
}

}  // namespace

}  // namespace x11_menu_test
