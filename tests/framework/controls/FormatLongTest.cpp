/*
 * Checks that signed 32-bit values become plain decimal text at zero, on both sides of it and at
 * both ends of the range, where INT32_MIN has no positive counterpart.
 */
#include <gtest/gtest.h>

#include <climits>

#include "framework/controls/FormatLong.h"

namespace Tarvo {
namespace {

TEST(FormatLong, DecimalWithSign) {
  struct Case {
    std::int32_t value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{-7, "-7"}, Case{123456, "123456"}, Case{INT32_MAX, "2147483647"},
                        Case{INT32_MIN, "-2147483648"}}) {
    EXPECT_TRUE(FormatLong(c.value) == CString(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace Tarvo
