#include <gtest/gtest.h>

#include <string>

#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CMessage.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

std::string Text(std::int32_t key, std::uint32_t modifiers) {
  CString out("stale");
  const bool has = CKeyCommand(key, CKeyModifiers(modifiers)).GetText(out);
  EXPECT_EQ(has, out.IsNotEmpty());
  return out.ToUTF8String();
}

TEST(KeyCommand, DisplayTexts) {
  using M = CKeyModifiers;
  struct Case {
    std::int32_t key;
    std::uint32_t modifiers;
    const char* text;
  };
  const Case cases[] = {
      {28, M::kControl, "Ctrl+S"},
      {28, M::kControl | M::kShift, "Ctrl+Shft+S"},
      {28, M::kOption | M::kShift, "Shft+Alt+S"},
      {28, M::kControl | M::kOption | M::kShift, "Ctrl+Shft+Alt+S"},
      {104, M::kControl | M::kShift, "Ctrl+Shft+F5"},
      {2, 0, "Delete"},
      {131, 0, "Del"},
      {41, 0, "2"},
      {151, 0, "2"},
      {28, M::kCtrlKey | M::kCapsLock, "S"},
      {69, 0, "."},
      {67, 0, "'"},
      {68, 0, ","},
      {85, 0, "|"},
      {165, M::kOption, "Alt+="},
      {167, 0, "Num Enter"},
      {5, M::kControl, ""},
      {0, 0, ""},
      {168, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.key, c.modifiers), c.text) << c.key;
}

TEST(KeyCommand, ParsesTexts) {
  using M = CKeyModifiers;
  struct Case {
    const char* text;
    std::int32_t key;
    std::uint32_t modifiers;
  };
  const Case cases[] = {
      {"Ctrl+S", 28, M::kControl},
      {"Cmd+S", 28, M::kCommand},  // the command modifier is Ctrl here: one bit
      {"Command+Shift+S", 28, M::kControl | M::kShift},
      {"Control+Alt+S", 28, M::kControl | M::kOption},
      {"ctrl+shift+s", 28, M::kControl | M::kShift},
      {"Ctrl+Shft+Alt+F12", 111, M::kControl | M::kShift | M::kOption},
      {"Del", 131, 0},
      {"Delete", 2, 0},
      {"Page Up", 134, 0},
      {"2", 41, 0},
      {"Ctrl++", 82, M::kControl},
      {"$$$/Test/Key=Alt+Esc", 99, M::kOption},
      {"", 0, 0},
      {"Ctrl+Nonsense", 0, M::kControl},
      {"Opt + pageup", 134, M::kOption},  // a key name where no display text fits
  };
  for (const Case& c : cases) {
    const CKeyCommand command{CString(c.text)};
    EXPECT_EQ(command.GetKey(), c.key) << c.text;
    EXPECT_EQ(command.GetModifiers().GetBits(), c.modifiers) << c.text;
  }
  // What prints parses back to the same command.
  for (std::int32_t key = 0; key < 170; ++key) {
    const CKeyCommand command(key, CKeyModifiers(CKeyModifiers::kControl | CKeyModifiers::kShift));
    CString text;
    if (!command.GetText(text)) continue;
    const CKeyCommand parsed(text);
    if (key >= 150 && key <= 165) continue;  // keypad keys show as their main-row twins
    EXPECT_TRUE(parsed.IsEqual(command)) << text.ToUTF8String();
  }
}

TEST(KeyCommand, MatchesKeyDownsOfItsKeyAndModifiers) {
  using M = CKeyModifiers;
  struct Case {
    const char* what;
    UINT message;
    WPARAM virtualKey;
    LPARAM repeatCount;
    std::uint32_t held;
    bool allowRepeat;
    bool matches;
  };
  // Ctrl+S against what arrives.
  const Case cases[] = {
      {"key down", WM_KEYDOWN, 'S', 1, M::kCtrlKey | M::kCommand, false, true},
      {"system key down", WM_SYSKEYDOWN, 'S', 1, M::kControl, false, true},
      {"caps lock is not compared", WM_KEYDOWN, 'S', 1, M::kControl | M::kCapsLock, false, true},
      {"shift held too", WM_KEYDOWN, 'S', 1, M::kControl | M::kShift, false, false},
      {"no control", WM_KEYDOWN, 'S', 1, 0, false, false},
      {"another key", WM_KEYDOWN, 'D', 1, M::kControl, false, false},
      {"key up", WM_KEYUP, 'S', 1, M::kControl, false, false},
      {"character", WM_CHAR, 'S', 1, M::kControl, false, false},
      {"auto-repeat refused", WM_KEYDOWN, 'S', 3, M::kControl, false, false},
      {"auto-repeat allowed", WM_KEYDOWN, 'S', 3, M::kControl, true, true},
  };
  // Written either way, it is one key command.
  for (const char* text : {"Ctrl+S", "Cmd+S"}) {
    const CKeyCommand command{CString(text)};
    EXPECT_TRUE(command.IsEqual(CKeyCommand(CString("Ctrl+S")))) << text;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(text) + ": " + c.what);
      MSG msg{};
      msg.message = c.message;
      msg.wParam = c.virtualKey;
      msg.lParam = c.repeatCount;
      EXPECT_EQ(command.Matches(CKeyboardMessage(msg, CKeyModifiers(c.held), false), c.allowRepeat), c.matches);
    }
  }
  // Keys that share a virtual key, and keys that have none.
  MSG enter{};
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_TRUE(CKeyCommand(4, M()).Matches(CKeyboardMessage(enter, M(), false), false));
  EXPECT_TRUE(CKeyCommand(167, M()).Matches(CKeyboardMessage(enter, M(), false), false));
  enter.wParam = 255;
  EXPECT_FALSE(CKeyCommand(165, M()).Matches(CKeyboardMessage(enter, M(), false), false));
  EXPECT_EQ(KeyCodeToVirtualKey(49), static_cast<std::uint32_t>('0'));
  EXPECT_EQ(KeyCodeToVirtualKey(82), 187u);   // '+' is on the '=' key
  EXPECT_EQ(KeyCodeToVirtualKey(103), 115u);  // F4
}

}  // namespace
}  // namespace Tarvo
