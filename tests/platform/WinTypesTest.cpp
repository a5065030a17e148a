/*
 * Checks the macros that pack two words into an LPARAM and tell numeric resource identifiers from
 * name pointers.
 */
#include "platform/WinTypes.h"

#include <gtest/gtest.h>

TEST(WinTypes, WordMacrosSplitAndJoin) {
  const LPARAM lp = MAKELPARAM(0x1234, 0xFEDC);
  EXPECT_EQ(LOWORD(lp), 0x1234);
  EXPECT_EQ(HIWORD(lp), 0xFEDC);
  // Signed coordinates survive the round trip through LPARAM.
  const LPARAM neg = MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-7));
  // -5 is stored as 0xFFFB; read back unsigned it would be 65531.
  EXPECT_EQ(GET_X_LPARAM(neg), -5);
  EXPECT_EQ(GET_Y_LPARAM(neg), -7);
}

TEST(WinTypes, IntResourcesAreRecognised) {
  EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEW(128)));
  static const WCHAR name[] = u"ZStr";
  EXPECT_FALSE(IS_INTRESOURCE(name));
}
