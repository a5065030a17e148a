// The key-name table against a real keyboard: on a US layout, every named
// key is sent by xdotool as its keysym, xev (watching the same window)
// records that keysym, and the window receives the virtual key the table
// gives the name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/messaging/CKeyNames.h"
#include "platform/WinUser.h"
#include "tests/x11/X11Pump.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

namespace x11_key_syms_test {

namespace {

constexpr const char16_t* kClass = u"KestrinX11KeySymsTestClass";

std::vector<WPARAM> g_downs;  // key downs other than the modifiers

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && wParam != VK_SHIFT && wParam != VK_CONTROL &&
      wParam != VK_MENU)
    g_downs.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

using x11_test::PumpFor;
using x11_test::PumpUntil;

// A name of the table for every key code that has a key, with the keysym
// that types it on a US keyboard (letters, digits and function keys are
// added by AllKeys). Print Screen is left out: the window manager keeps it
// for itself.
struct NamedKey {
  std::string name;
  std::string keysym;
};
const NamedKey kOtherKeys[] = {
    {"space", "space"},
    {"backspace", "BackSpace"},
    {"tab", "Tab"},
    {"return", "Return"},
    {"!", "exclam"},
    {"@", "at"},
    {"#", "numbersign"},
    {"$", "dollar"},
    {"%", "percent"},
    {"^", "asciicircum"},
    {"&", "ampersand"},
    {"*", "asterisk"},
    {"(", "parenleft"},
    {")", "parenright"},
    {"`", "grave"},
    {"-", "minus"},
    {"=", "equal"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {"~", "asciitilde"},
    {"_", "underscore"},
    {"+", "plus"},
    {"{", "braceleft"},
    {"}", "braceright"},
    {"|", "bar"},
    {":", "colon"},
    {"\"", "quotedbl"},
    {"<", "less"},
    {">", "greater"},
    {"?", "question"},
    {"escape", "Escape"},
    {"scrolllock", "Scroll_Lock"},
    {"pause", "Pause"},
    {"insert", "Insert"},
    {"delete", "Delete"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Prior"},
    {"pagedown", "Next"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"pad1", "KP_1"},
    {"pad9", "KP_9"},
    {"pad0", "KP_0"},
    {"paddecimal", "KP_Decimal"},
    {"padplus", "KP_Add"},
    {"padminus", "KP_Subtract"},
    {"padmultiply", "KP_Multiply"},
    {"paddivide", "KP_Divide"},
    {"padenter", "KP_Enter"},
};

std::vector<NamedKey> AllKeys() {
  std::vector<NamedKey> keys(std::begin(kOtherKeys), std::end(kOtherKeys));
  for (char c = 'a'; c <= 'z'; ++c) keys.push_back({std::string(1, c), std::string(1, c)});
  for (char c = '0'; c <= '9'; ++c) keys.push_back({std::string(1, c), std::string(1, c)});
  for (int f = 1; f <= 12; ++f) keys.push_back({"f" + std::to_string(f), "F" + std::to_string(f)});
  return keys;
}

TEST(X11KeySyms, TheKeysXdotoolSendsMapToTheTablesKeys) {
  ASSERT_FALSE(KestrinIsHeadless());
  ASSERT_EQ(kestrin_test::RunProgram({"setxkbmap", "us"}), 0);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, kClass, u"kestrin keysym test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 140, 140, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const std::string id = x11_test::ActivateNamed("kestrin keysym test");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }, 5));
  SetFocus(window);

  // xev watches the window's keys, a line at a time so that ending it
  // loses nothing.
  int xevOutput = -1;
  const pid_t xev = kestrin_test::SpawnWithOutput({"stdbuf", "-oL", "xev", "-id", id, "-event", "keyboard"}, xevOutput);
  ASSERT_NE(xev, 0);
  fcntl(xevOutput, F_SETFL, O_NONBLOCK);
  std::string record;
  // Read as it comes: a full pipe would stop xev.
  const auto drain = [&] {
    char buffer[65536];
    for (ssize_t n; (n = read(xevOutput, buffer, sizeof buffer)) > 0;) record.append(buffer, static_cast<size_t>(n));
  };
  // Watching once a key of its own shows in what xev records.
  ASSERT_TRUE(PumpUntil(
      [&] {
        kestrin_test::RunProgram({"xdotool", "key", "Shift_L"});
        drain();
        return record.find(", Shift_L),") != std::string::npos;
      },
      10))
      << "xev watches no keys";

  const std::vector<NamedKey> keys = AllKeys();
  for (const NamedKey& key : keys) {
    SCOPED_TRACE(key.name + " " + key.keysym);
    const std::uint32_t expected = Tarvo::VirtualKeyFromName(Tarvo::CString(key.name.c_str()));
    ASSERT_NE(expected, 255u);
    g_downs.clear();
    ASSERT_EQ(kestrin_test::RunProgram({"xdotool", "key", key.keysym}), 0);
    // xdotool may press Num Lock first to reach a keypad digit.
    ASSERT_TRUE(PumpUntil([&] { return !g_downs.empty() && g_downs.back() != VK_NUMLOCK; }, 3));
    EXPECT_EQ(g_downs.back(), expected);
    drain();
  }
  PumpFor(300);

  drain();
  kill(xev, SIGTERM);
  close(xevOutput);
  waitpid(xev, nullptr, 0);
  for (const NamedKey& key : keys)
    EXPECT_NE(record.find(", " + key.keysym + "),"), std::string::npos) << "xev recorded no " << key.keysym;
  DestroyWindow(window);
  PumpFor(50);
}

}  // namespace

}  // namespace x11_key_syms_test
