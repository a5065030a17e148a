// Modifier sets, key pairs made from native messages, and the clamp.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/draw/CKeyPair.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

// Checks modifier bit sets, key pairs built from native messages, the questions a pair answers
// about its key and character, and the clamp. The three-argument constructor derives both halves
// of a pair from a message, and the result is compared with a two-argument pair that states them
// directly. The decimal separator is static state of the class, so the test that changes it also
// restores it.
TEST(KeyModifiersTest, SettersAndComparison) {
  CKeyModifiers held;
  held.SetCtrlKey(true);
  held.SetCommand(true);
  EXPECT_EQ(held.GetBits(), 5u);  // Ctrl on the keyboard
  held.SetShift(true);
  // Shift adds 8 to the 1 + 4 already held. Clearing control then removes the 4 and leaves 9.
  EXPECT_EQ(held.GetBits(), 13u);
  held.SetControl(false);  // the same bit as command
  EXPECT_EQ(held.GetBits(), 9u);

  CKeyModifiers all(0x3F);
  all.SetOption(false);
  EXPECT_EQ(all.GetBits(), 0x3Du);
  all.SetWheelPage(true);
  all.SetSpace(false);
  all.SetCapsLock(false);
  // 0x3D gains 0x40 for the wheel page and loses 0x30 for space and caps lock together, giving
  // 0x4D.
  EXPECT_EQ(all.GetBits(), 0x4Du);

  // 5 and 4 differ only in bit 1, which is ignored, while 4 and 12 differ in the shift bit. The
  // bits in 0x70 are ignored as well.
  EXPECT_TRUE(SameShiftOptionControl(CKeyModifiers(5), CKeyModifiers(4)));
  EXPECT_FALSE(SameShiftOptionControl(CKeyModifiers(4), CKeyModifiers(12)));
  EXPECT_TRUE(SameShiftOptionControl(CKeyModifiers(0x70 | 2), CKeyModifiers(2)));
}

TEST(KeyPairTest, FromMessages) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::uint32_t key;
    std::uint32_t character;
  };
  // For key up and down, wParam is the key, and a character is given only where the key has one:
  // VK_LEFT is 37, yet it must not become a percent sign. For character messages, wParam is the
  // character and the scan code in bits 16 to 23 of lParam finds the key, which tells Return from
  // Ctrl+M although both send 13. The messages 255 and 264 lie just outside WM_KEYDOWN (256) to
  // WM_SYSDEADCHAR (263).
  const Case cases[] = {
      {"left arrow down", WM_KEYDOWN, VK_LEFT, 0, 37, 0},
      {"A up", WM_KEYUP, 'A', 0, 'A', 'A'},
      {"system F4 down", WM_SYSKEYDOWN, VK_F4, 0, VK_F4, 0},
      {"return down", WM_KEYDOWN, VK_RETURN, 0, VK_RETURN, 13},
      {"Return character (scan 0x1C)", WM_CHAR, 13, LPARAM{0x1C} << 16, VK_RETURN, 13},
      {"Ctrl+M character (scan 0x32)", WM_CHAR, 13, LPARAM{0x32} << 16, 'M', 13},
      {"Ctrl+[ character (scan 0x1A)", WM_CHAR, 27, LPARAM{0x1A} << 16, 219, 27},
      {"dead character", WM_DEADCHAR, '^', LPARAM{0x07} << 16, '6', '^'},
      {"scan code beyond the table", WM_SYSCHAR, 'x', LPARAM{0xFF} << 16, 0, 'x'},
      {"not a key message", WM_MOUSEMOVE, 37, 0, 0, 0},
      {"just below the key range", 255, 37, 0, 0, 0},
      {"just above it", 264, 37, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CKeyPair pair(c.message, c.wParam, c.lParam);
    EXPECT_EQ(pair, CKeyPair(c.key, c.character));
  }
}

TEST(KeyPairTest, Tests) {
  const CKeyPair left(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(left.IsLeftArrow());
  EXPECT_TRUE(left.IsHorizontalArrow());
  EXPECT_TRUE(left.IsArrow());
  EXPECT_FALSE(left.IsVerticalArrow());
  // The arrow keys are 37 to 40, so 41 is the first key past them.
  EXPECT_TRUE(CKeyPair(40, 0).IsVerticalArrow());
  EXPECT_TRUE(CKeyPair(39, 0).IsRightArrow());
  EXPECT_FALSE(CKeyPair(41, 0).IsArrow());
  EXPECT_TRUE(CKeyPair(0x70, 0).IsFunctionKey());
  EXPECT_TRUE(CKeyPair(0x7B, 0).IsFunctionKey());
  // Function keys stop at F12, 0x7B; F13 is not counted.
  EXPECT_FALSE(CKeyPair(0x7C, 0).IsFunctionKey());

  // The character alone cannot decide: 27 also arrives from Ctrl+[, so the key has to agree.
  EXPECT_TRUE(CKeyPair(VK_ESCAPE, 27).IsEscape());
  EXPECT_FALSE(CKeyPair(219, 27).IsEscape());  // Ctrl+[
  EXPECT_TRUE(CKeyPair(VK_RETURN, 13).IsEnter());
  EXPECT_FALSE(CKeyPair('M', 13).IsEnter());
  EXPECT_TRUE(CKeyPair(VK_CANCEL, 3).IsEnter());  // the keypad's Enter on some layouts
  EXPECT_FALSE(CKeyPair('C', 3).IsEnter());       // Ctrl+C

  struct Characters {
    std::uint32_t character;
    bool control, printable, digit, upper, lower, sign;
  };
  // The rows sit on the edges of each class, such as 31 and 32 or 126, 127 and 128. 0xE9 is
  // printable but not a letter, since only ASCII letters count.
  const Characters table[] = {
      {0, true, false, false, false, false, false},    {31, true, false, false, false, false, false},
      {32, false, true, false, false, false, false},   {'+', false, true, false, false, false, true},
      {'-', false, true, false, false, false, true},   {'0', false, true, true, false, false, false},
      {'9', false, true, true, false, false, false},   {'A', false, true, false, true, false, false},
      {'Z', false, true, false, true, false, false},   {'a', false, true, false, false, true, false},
      {'z', false, true, false, false, true, false},   {126, false, true, false, false, false, false},
      {127, true, false, false, false, false, false},  {128, false, true, false, false, false, false},
      {0xE9, false, true, false, false, false, false},
  };
  for (const Characters& c : table) {
    SCOPED_TRACE(c.character);
    // A key of 0 shows that these tests look at the character alone.
    const CKeyPair pair(0, c.character);
    EXPECT_EQ(pair.IsControl(), c.control);
    EXPECT_EQ(pair.IsPrintable(), c.printable);
    EXPECT_EQ(pair.IsDigit(), c.digit);
    EXPECT_EQ(pair.IsUpper(), c.upper);
    EXPECT_EQ(pair.IsLower(), c.lower);
    EXPECT_EQ(pair.IsLetter(), c.upper || c.lower);
    EXPECT_EQ(pair.IsAlphanumeric(), c.digit || c.upper || c.lower);
    EXPECT_EQ(pair.IsSign(), c.sign);
  }
}

TEST(KeyPairTest, DecimalPointFollowsTheLocale) {
  const char16_t before = CKeyPair::GetDecimalSeparator();
  EXPECT_EQ(before, u'.');  // the tests run in the C locale
  EXPECT_TRUE(CKeyPair(0, '.').IsDecimalPoint());
  EXPECT_FALSE(CKeyPair(0, ',').IsDecimalPoint());
  CKeyPair::SetDecimalSeparator(u',');
  // The full stop stays a decimal point even after the comma becomes the separator.
  EXPECT_TRUE(CKeyPair(0, '.').IsDecimalPoint());
  EXPECT_TRUE(CKeyPair(0, ',').IsDecimalPoint());
  EXPECT_FALSE(CKeyPair(0, ';').IsDecimalPoint());
  // The checks above are EXPECTs, which do not end the test, so a failed one still lets this
  // restore the separator for later tests.
  CKeyPair::SetDecimalSeparator(before);
}

TEST(KeyPairTest, ClampDouble) {
  struct Case {
    double value, low, high, expected;
  };
  const Case cases[] = {{5.5, 0, 5, 5}, {-1, 0, 5, 0}, {3, 0, 5, 3}, {0, 0, 5, 0}, {5, 0, 5, 5}};
  for (const Case& c : cases) {
    double v = c.value;
    // Clamps in place, so v is a copy of the constant case. Both bounds belong to the range: 0 and
    // 5 pass unchanged.
    clamp_double(v, c.low, c.high);
    EXPECT_EQ(v, c.expected) << c.value;
  }
  double nan = std::nan("");
  // NaN compares false with both bounds and comes out unchanged, so the clamp does not guarantee a
  // value in range. The check uses isnan because NaN never equals itself.
  clamp_double(nan, 0, 5);
  EXPECT_TRUE(std::isnan(nan));
}

}  // namespace
}  // namespace Tarvo
