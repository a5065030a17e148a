// Top-level windows on a real X server with a window manager (openbox,
// started by run-with-openbox): frames, pixels, the manager's moves and
// close requests, and the hints each kind of window gives the manager.
// What the test sees of X it reads the way a user's tools would: through
// xwininfo and through its own connection to the server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/X11Png.h"
#include "tests/x11/X11Pump.h"
#include "platform/WinGdi.h"
#include "platform/WinIcon.h"
#include "platform/WinUser.h"
#include "tests/support/RunProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11_windows_test {

namespace {

constexpr const char16_t* kClass = u"KestrinX11TestClass";
constexpr COLORREF kBackground = RGB(0x20, 0x60, 0xA0);
constexpr COLORREF kPatch = RGB(0xF0, 0x80, 0x10);
constexpr COLORREF kChild = RGB(0x10, 0xC0, 0x30);
constexpr COLORREF kLater = RGB(0xE0, 0x20, 0x90);

std::vector<MSG> g_seen;  // messages the test procedure received

LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(MSG{window, message, wParam, lParam, 0, {}});
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    const bool child = GetWindowLongW(window, GWL_STYLE) & WS_CHILD;
    HBRUSH fill = CreateSolidBrush(child ? kChild : kBackground);
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    if (!child) {
      HBRUSH patch = CreateSolidBrush(kPatch);
      RECT r{10, 10, 50, 40};
      FillRect(dc, &r, patch);
      DeleteObject(patch);
    }
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

using kestrin_test::ProgramOutput;

// xwininfo's answer for a window by name: its id and geometry.
struct XInfo {
  unsigned long id = 0;
  RECT rect{};
  std::string mapState;
  bool overrideRedirect = false;
};

bool Info(const std::string& title, XInfo& info) {
  const std::string text = ProgramOutput({"xwininfo", "-name", title});
  if (text.empty()) return false;
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    key.erase(0, key.find_first_not_of(' '));
    values[key] = line.substr(colon + 1);
    if (line.find("Window id:") != std::string::npos)
      info.id = std::strtoul(line.substr(line.find("0x")).c_str(), nullptr, 16);
  }
  auto number = [&](const char* key) { return std::atoi(values[key].c_str()); };
  const int x = number("Absolute upper-left X"), y = number("Absolute upper-left Y");
  info.rect = RECT{x, y, x + number("Width"), y + number("Height")};
  info.mapState = values["Map State"];
  info.overrideRedirect = values["Override Redirect State"].find("yes") != std::string::npos;
  return info.id != 0;
}

std::string Text(const RECT& r) {
  std::ostringstream s;
  s << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top;
  return s.str();
}

class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run script starts a server: a backend that did not open is a failure.
    ASSERT_FALSE(KestrinIsHeadless()) << "the X11 backend did not open DISPLAY=" << std::getenv("DISPLAY");
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    g_seen.clear();
  }
  void TearDown() override {
    for (HWND h : created_)
      if (IsWindow(h)) DestroyWindow(h);
    Pump();
    if (display_) XCloseDisplay(display_);
  }

  HWND Make(const char16_t* title, DWORD style, DWORD exStyle, RECT r, HWND parent = nullptr) {
    HWND h = CreateWindowExW(exStyle, kClass, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             nullptr, nullptr, nullptr);
    created_.push_back(h);
    return h;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Retrieves messages until `done` holds (or 5 s pass).
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  // The screen's pixel at a point, 0xRRGGBB.
  std::uint32_t ScreenPixel(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<std::uint32_t>(p & 0xFFFFFF);
  }

  // Writes the whole screen as a PNG when KESTRIN_X11_SCREENSHOT names a file.
  void SaveScreen() {
    const char* path = std::getenv("KESTRIN_X11_SCREENSHOT");
    if (!path) return;
    const int w = DisplayWidth(display_, 0), h = DisplayHeight(display_, 0);
    x11_test::WriteScreenPng(display_, 0, 0, w, h, path);
  }

  // The window manager's frame around a client: the root's child that holds
  // it, as the server places it.
  bool FrameOf(unsigned long client, RECT& out) {
    ::Window at = client, root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (;;) {
      if (!XQueryTree(display_, at, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == root) break;
      at = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, at, &a)) return false;
    out = RECT{a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width};
    return true;
  }

  // The window's X window property as atom names.
  std::vector<std::string> Atoms(unsigned long window, const char* property) {
    std::vector<std::string> names;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(display_, atoms[i]);
        names.push_back(name ? name : "");
        if (name) XFree(name);
      }
    }
    if (data) XFree(data);
    return names;
  }

  Display* display_ = nullptr;
  std::vector<HWND> created_;
};

static const std::uint32_t kBackgroundPixel = 0x2060A0, kPatchPixel = 0xF08010, kChildPixel = 0x10C030,
                           kLaterPixel = 0xE02090;

TEST_F(X11Windows, FrameIsTheWindowManagersAndMovesGoBothWays) {
  HWND top = Make(u"kestrin frame test", WS_OVERLAPPEDWINDOW, 0, RECT{100, 120, 520, 420});
  ASSERT_NE(top, nullptr);
  ShowWindow(top, SW_SHOW);

  // The window's rectangle is the manager's frame, its client area the X
  // window inside it.
  XInfo client;
  RECT frame{}, rect{}, inner{};
  POINT origin{};
  auto agree = [&] {
    origin = POINT{0, 0};
    return Info("kestrin frame test", client) && FrameOf(client.id, frame) && GetWindowRect(top, &rect) &&
           GetClientRect(top, &inner) && ClientToScreen(top, &origin) &&
           client.mapState.find("IsViewable") != std::string::npos && Text(frame) == Text(rect) &&
           Text(client.rect) == Text(RECT{origin.x, origin.y, origin.x + inner.right, origin.y + inner.bottom});
  };
  EXPECT_TRUE(PumpUntil(agree)) << "frame " << Text(frame) << " window " << Text(rect) << "; X client "
                                << Text(client.rect) << " layer client at " << origin.x << "," << origin.y << " "
                                << inner.right << "x" << inner.bottom;
  EXPECT_GT(origin.y - rect.top, 0) << "the manager's title bar is part of the non-client area";

  // The program moves the window: X follows.
  MoveWindow(top, 300, 200, 400, 280, TRUE);
  EXPECT_TRUE(PumpUntil([&] { return agree() && Text(frame) == "300,200 400x280"; })) << Text(frame);

  // The manager moves it (as a user dragging its title bar would): the
  // layer follows, with WM_MOVE.
  g_seen.clear();
  ProgramOutput({"xdotool", "windowmove", std::to_string(client.id), "40", "60"});
  EXPECT_TRUE(PumpUntil([&] { return agree() && frame.left != 300; })) << Text(frame);
  EXPECT_EQ(client.rect.left, 40);
  EXPECT_EQ(client.rect.top, 60);
  bool moved = false;
  for (const MSG& m : g_seen) moved = moved || (m.hwnd == top && m.message == WM_MOVE);
  EXPECT_TRUE(moved);
}

TEST_F(X11Windows, ScreenShowsThePixelsAsDrawn) {
  HWND top = Make(u"kestrin pixels test", WS_OVERLAPPEDWINDOW, 0, RECT{200, 150, 500, 400});
  Make(u"", WS_CHILD | WS_VISIBLE, 0, RECT{100, 50, 160, 90}, top);
  ShowWindow(top, SW_SHOW);
  UpdateWindow(top);
  auto at = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(top, &p);
    return ScreenPixel(p.x, p.y);
  };
  EXPECT_TRUE(PumpUntil([&] {
    return at(5, 5) == kBackgroundPixel && at(10, 10) == kPatchPixel && at(49, 39) == kPatchPixel &&
           at(50, 40) == kBackgroundPixel && at(100, 50) == kChildPixel && at(159, 89) == kChildPixel &&
           at(160, 90) == kBackgroundPixel;
  })) << std::hex
      << at(5, 5) << " " << at(10, 10) << " " << at(100, 50);

  // Drawing outside WM_PAINT through a window DC reaches the screen too.
  // Such drawing does not last: a repaint the window manager causes while
  // the window settles paints over it, as it would on any desktop. So it is
  // drawn again until it shows.
  auto drawLater = [&] {
    HDC dc = GetDC(top);
    HBRUSH brush = CreateSolidBrush(kLater);
    RECT r{200, 150, 220, 170};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(top, dc);
  };
  EXPECT_TRUE(PumpUntil([&] {
    if (at(200, 150) == kLaterPixel && at(219, 169) == kLaterPixel) return true;
    drawLater();
    return false;
  })) << std::hex
      << at(200, 150);
  EXPECT_EQ(at(199, 150), kBackgroundPixel);
  SaveScreen();

  // Covered and uncovered again (X keeps no copy): Expose repaints the
  // window from its store, without the program painting.
  POINT corner{0, 0};
  ClientToScreen(top, &corner);
  // The cover paints like the window, shifted: its background lies over the patch.
  HWND cover =
      Make(u"kestrin cover", WS_POPUP | WS_VISIBLE, 0, RECT{corner.x + 5, corner.y + 5, corner.x + 125, corner.y + 85});
  EXPECT_TRUE(PumpUntil([&] { return at(10, 10) == kBackgroundPixel; })) << std::hex << at(10, 10);
  g_seen.clear();
  DestroyWindow(cover);
  EXPECT_TRUE(PumpUntil([&] { return at(10, 10) == kPatchPixel && at(100, 50) == kChildPixel; }))
      << std::hex << at(10, 10);
  for (const MSG& m : g_seen) EXPECT_NE(m.message, static_cast<UINT>(WM_PAINT));
}

// A modal dialog as the framework makes one: created small far off screen,
// owned by a window it disables, given its size while hidden, drawn through
// a DC it keeps. The size the program gave survives the manager's events
// (the geometry asked while hidden is not taken for the manager's answer),
// and what the kept DC draws reaches the screen.
TEST_F(X11Windows, AnOwnedDialogShownAfterSizingKeepsItsSizeAndShowsItsDrawing) {
  HWND owner = Make(u"kestrin dialog owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 40, 840, 640});
  XInfo info;
  ASSERT_TRUE(PumpUntil(
      [&] { return Info("kestrin dialog owner", info) && info.mapState.find("IsViewable") != std::string::npos; }));
  EnableWindow(owner, FALSE);
  HWND dialog = Make(u"kestrin late dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME,
                     RECT{10000, 10000, 10100, 10100}, owner);
  ASSERT_NE(dialog, nullptr);
  MoveWindow(dialog, 300, 250, 403, 139, FALSE);
  g_seen.clear();
  ShowWindow(dialog, SW_SHOW);
  HDC kept = GetDC(dialog);  // a hidden window's DC draws nothing
  RECT rect{};
  auto sized = [&] {
    return Info("kestrin late dialog", info) && info.mapState.find("IsViewable") != std::string::npos &&
           GetWindowRect(dialog, &rect) && rect.right - rect.left == 403 && rect.bottom - rect.top == 139;
  };
  EXPECT_TRUE(PumpUntil(sized)) << Text(rect);
  x11_test::PumpFor(300);  // the manager's late answers
  EXPECT_TRUE(sized()) << Text(rect);
  for (const MSG& m : g_seen)
    if (m.hwnd == dialog && m.message == WM_SIZE) {
      EXPECT_GT(LOWORD(m.lParam), 300) << "the dialog was sized back to its creation size";
    }

  auto at = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(dialog, &p);
    return ScreenPixel(p.x, p.y);
  };
  HBRUSH brush = CreateSolidBrush(kLater);
  const RECT late{300, 60, 340, 90};
  EXPECT_TRUE(PumpUntil([&] {
    if (at(320, 75) == kLaterPixel) return true;
    FillRect(kept, &late, brush);  // again until it shows, as a repaint may paint over it
    return false;
  })) << std::hex
      << at(320, 75);
  DeleteObject(brush);
  ReleaseDC(dialog, kept);
  EnableWindow(owner, TRUE);
}

// A manager that focuses on click may hand the keyboard to the owner a
// modal window disabled; the keyboard must come back to the modal window.
TEST_F(X11Windows, TheKeyboardGivenToADisabledOwnerGoesBackToItsModalWindow) {
  HWND owner = Make(u"kestrin modal owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 40, 640, 440});
  XInfo ownerInfo, modalInfo;
  auto viewable = [&](const char* title, XInfo& info) {
    return Info(title, info) && info.mapState.find("IsViewable") != std::string::npos;
  };
  ASSERT_TRUE(PumpUntil([&] { return viewable("kestrin modal owner", ownerInfo); }));
  EnableWindow(owner, FALSE);
  HWND modal = Make(u"kestrin modal window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_DLGMODALFRAME,
                    RECT{200, 200, 500, 340}, owner);
  ASSERT_TRUE(PumpUntil([&] { return viewable("kestrin modal window", modalInfo); }));
  SetActiveWindow(modal);
  auto focused = [&](unsigned long id) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == id;
  };
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == modal && focused(modalInfo.id); }));

  XSetInputFocus(display_, ownerInfo.id, RevertToParent, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(PumpUntil([&] { return focused(ownerInfo.id) || focused(modalInfo.id); }));
  x11_test::PumpFor(300);  // the owner's FocusIn, and what the program makes of it
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == modal && focused(modalInfo.id); }))
      << "active " << GetActiveWindow() << " (owner " << owner << ", modal " << modal << ")";
  DestroyWindow(modal);
  EnableWindow(owner, TRUE);
}

TEST_F(X11Windows, WindowManagerCloseBecomesSysCommandThenClose) {
  HWND top = Make(u"kestrin close test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{80, 80, 380, 280});
  XInfo info;
  ASSERT_TRUE(PumpUntil(
      [&] { return Info("kestrin close test", info) && info.mapState.find("IsViewable") != std::string::npos; }));
  // Ask the manager to close it, as its close button does.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = info.id;
  e.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display_);
  g_seen.clear();
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(top); }));
  std::vector<UINT> order;
  for (const MSG& m : g_seen)
    if (m.hwnd == top && ((m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) || m.message == WM_CLOSE))
      order.push_back(m.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
  EXPECT_FALSE(Info("kestrin close test", info));
}

TEST_F(X11Windows, EachKindGivesTheManagerItsHints) {
  HWND owner = Make(u"kestrin owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, RECT{40, 40, 440, 340});
  struct Case {
    const char16_t* title;
    DWORD style;
    DWORD exStyle;
    bool owned;
    const char* type;   // _NET_WM_WINDOW_TYPE, null for override-redirect windows
    const char* state;  // one _NET_WM_STATE atom expected, or null
  } cases[] = {
      {u"kestrin normal", WS_OVERLAPPEDWINDOW, 0, false, "_NET_WM_WINDOW_TYPE_NORMAL", nullptr},
      {u"kestrin dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, true, "_NET_WM_WINDOW_TYPE_DIALOG",
       nullptr},
      {u"kestrin utility", WS_OVERLAPPED | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true,
       "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE_ABOVE"},
      {u"kestrin popup", WS_POPUP | WS_BORDER, 0, true, nullptr, nullptr},
  };
  XInfo ownerInfo;
  ASSERT_TRUE(PumpUntil([&] { return Info("kestrin owner", ownerInfo); }));
  for (const Case& c : cases) {
    const std::string title(c.title, c.title + std::char_traits<char16_t>::length(c.title));
    SCOPED_TRACE(title);
    HWND w = Make(c.title, c.style | WS_VISIBLE, c.exStyle, RECT{500, 300, 700, 450}, c.owned ? owner : nullptr);
    ASSERT_NE(w, nullptr);
    XInfo info;
    EXPECT_TRUE(PumpUntil([&] { return Info(title, info) && info.mapState.find("IsViewable") != std::string::npos; }));
    EXPECT_EQ(info.overrideRedirect, c.type == nullptr);
    if (c.type) {
      EXPECT_EQ(Atoms(info.id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{c.type});
      ::Window transient = 0;
      const bool hasOwner = XGetTransientForHint(display_, info.id, &transient) && transient == ownerInfo.id;
      EXPECT_EQ(hasOwner, c.owned);
    } else {
      // Placed exactly where the layer says, without a frame.
      RECT rect{};
      GetWindowRect(w, &rect);
      EXPECT_EQ(Text(info.rect), Text(rect));
    }
    if (c.state) {
      const auto states = Atoms(info.id, "_NET_WM_STATE");
      EXPECT_NE(std::find(states.begin(), states.end(), c.state), states.end());
    }
    DestroyWindow(w);
  }
  // Maximised by the program: the manager is told, and the frame fills the
  // work area the layer gave it.
  ShowWindow(owner, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(PumpUntil([&] {
    const auto states = Atoms(ownerInfo.id, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_VERT") != states.end() &&
           std::find(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_HORZ") != states.end();
  }));
}

TEST_F(X11Windows, TitleClassAndIconReachTheManager) {
  // A class with a 16 x 16 icon: red, its top row transparent by the mask.
  std::vector<std::uint32_t> pixels(16 * 16, 0x00FF0000u);
  std::vector<std::uint8_t> mask(16 * 2, 0);
  mask[0] = mask[1] = 0xFF;
  ICONINFO made{TRUE, 0, 0, CreateBitmap(16, 16, 1, 1, mask.data()), CreateBitmap(16, 16, 1, 32, pixels.data())};
  HICON icon = CreateIconIndirect(&made);
  DeleteObject(made.hbmColor);
  DeleteObject(made.hbmMask);
  ASSERT_NE(icon, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = u"KestrinX11IconClass";
  wc.hIcon = icon;
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND top = CreateWindowExW(0, u"KestrinX11IconClass", u"kestrin title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
  created_.push_back(top);
  XInfo info;
  ASSERT_TRUE(PumpUntil([&] { return Info("kestrin title", info); }));

  // Titles are UTF-8 in _NET_WM_NAME, whatever WM_NAME can hold.
  SetWindowTextW(top, u"kestrin \u03A9 \u2713");
  auto property = [&](const char* name, Atom type) {
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display_, info.id, XInternAtom(display_, name, False), 0, 4096, False, type, &got, &format,
                           &count, &after, &data) == Success &&
        data) {
      const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
      bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    }
    if (data) XFree(data);
    return bytes;
  };
  EXPECT_TRUE(PumpUntil([&] {
    return property("_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False)) == "kestrin \xCE\xA9 \xE2\x9C\x93";
  }));
  EXPECT_EQ(property("WM_NAME", XA_STRING), "kestrin ? ?");
  EXPECT_EQ(property("WM_CLASS", XA_STRING), std::string("kestrin\0Kestrin\0", 16));

  // The icon: width, height, then ARGB rows from the top.
  const std::string icons = property("_NET_WM_ICON", XA_CARDINAL);
  ASSERT_EQ(icons.size(), (2 + 16 * 16) * sizeof(long));
  // Xlib hands format-32 items over as longs, sign-extended.
  const auto* values = reinterpret_cast<const unsigned long*>(icons.data());
  EXPECT_EQ(values[0], 16u);
  EXPECT_EQ(values[1], 16u);
  EXPECT_EQ(values[2] & 0xFF000000ul, 0u) << "the transparent top row";
  EXPECT_EQ(values[2 + 16 * 15] & 0xFFFFFFFFul, 0xFFFF0000ul);
  DestroyWindow(top);
  UnregisterClassW(u"KestrinX11IconClass", nullptr);
  DestroyIcon(icon);
}

}  // namespace

}  // namespace x11_windows_test
