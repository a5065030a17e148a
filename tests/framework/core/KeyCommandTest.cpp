#include <gtest/gtest.h>

#include <string>

#include "framework/core/messaging/CKeyCommand.h"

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
      {28, M::kCommand | M::kCapsLock, "S"},
      {69, 0, "."},
      {67, 0, "'"}, {68, 0, ","},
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

}  // namespace
}  // namespace Tarvo
