// Typing on the server's keyboard in other layouts: the characters of the
// layout (AltGr ones included) reach a window as WM_CHAR, and key commands
// keep their keys whatever the layout writes on them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CMessage.h"
#include "platform/WinUser.h"
#include "platform/detail/Utf.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"
#include "tests/x11/X11Pump.h"

namespace x11_keyboard_test {

namespace {

constexpr const char16_t* kEditClass = u"KestrinX11KeyboardTestClass";

std::u16string g_typed;             // WM_CHAR received
std::vector<MSG> g_downs;           // key downs received
std::vector<bool> g_commandsFired;  // Ctrl+S matched, per key down

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) g_typed.push_back(static_cast<char16_t>(wParam));
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    g_downs.push_back(msg);
    const Tarvo::CKeyboardMessage key(msg, Tarvo::CKeyModifiers::Current(true), false);
    g_commandsFired.push_back(Tarvo::CKeyCommand(Tarvo::CString("Ctrl+S")).Matches(key, false));
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool RunTool(const std::vector<std::string>& argv) { return kestrin_test::RunProgram(argv) == 0; }

using x11_test::PumpFor;
using x11_test::PumpUntil;

// The server's layout is the test's to change; the US one comes back
// whatever happens, for the suites that follow.
struct LayoutGuard {
  ~LayoutGuard() { RunTool({"setxkbmap", "us"}); }
};

std::string Utf8(const std::u16string& text) { return kestrin::platform::Utf16ToUtf8(text); }

TEST(X11Keyboard, LayoutsTypeTheirCharactersAndKeepKeyCommands) {
  ASSERT_FALSE(KestrinIsHeadless());
  WNDCLASSW wc{};
  wc.lpfnWndProc = EditProc;
  wc.lpszClassName = kEditClass;
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND edit = CreateWindowExW(0, kEditClass, u"kestrin keyboard test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 120, 300,
                              200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_FALSE(x11_test::ActivateNamed("kestrin keyboard test").empty());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == edit; }));
  SetFocus(edit);
  LayoutGuard guard;

  struct Typed {
    const char* layout;
    std::u16string text;
  };
  const Typed typed[] = {
      {"de", u"äöüß@€"},  // '@' and '€' with AltGr
      {"fr", u"éèàç"},
      {"ru", u"жЖщ"},
      {"us", u"az@"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.layout);
    ASSERT_TRUE(RunTool({"setxkbmap", t.layout}));
    PumpFor(200);
    g_typed.clear();
    ASSERT_TRUE(RunTool({"xdotool", "type", "--delay", "40", Utf8(t.text)}));
    PumpUntil([&] { return g_typed.size() >= t.text.size(); });
    PumpFor(150);
    EXPECT_EQ(Utf8(g_typed), Utf8(t.text));
  }

  // Key commands go by the key: Ctrl with the key that is S on a US
  // keyboard, whatever the layout prints on it; Ctrl+Z on a German keyboard
  // is the key labelled Z, where a US keyboard has Y.
  struct Command {
    const char* layout;
    const char* keys;
    UINT virtualKey;
    bool isCtrlS;
  };
  const Command commands[] = {
      {"us", "ctrl+s", 'S', true},  {"de", "ctrl+s", 'S', true},  {"ru", "ctrl+Cyrillic_yeru", 'S', true},
      {"de", "ctrl+z", 'Z', false}, {"us", "ctrl+d", 'D', false},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.keys);
    ASSERT_TRUE(RunTool({"setxkbmap", c.layout}));
    PumpFor(200);
    g_downs.clear();
    g_commandsFired.clear();
    ASSERT_TRUE(RunTool({"xdotool", "key", c.keys}));
    auto found = [&] {
      for (const MSG& m : g_downs)
        if (m.wParam == c.virtualKey) return true;
      return false;
    };
    EXPECT_TRUE(PumpUntil(found)) << "no key down of " << c.virtualKey;
    bool fired = false;
    for (bool f : g_commandsFired) fired = fired || f;
    EXPECT_EQ(fired, c.isCtrlS);
  }
  DestroyWindow(edit);
  PumpFor(50);
}

}  // namespace

}  // namespace x11_keyboard_test
