/*
 * Checks the conversion of seconds to whole milliseconds and the clocks and system times that
 * CTimeStamp wraps, partly against a clock set by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/core/messaging/CTimeStamp.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

TEST(TimeStamp, MillisecondsRoundHalvesAwayFromZeroAndSaturate) {
  struct Case {
    double seconds;
    std::int32_t ms;
  };
  // 1.5 ms rounds to 2 and -1.5 ms to -2. Times too large for 32 bits stop at the limits, and a
  // NaN becomes 0.
  const Case cases[] = {
      {0.0015, 2},
      {0.0014, 1},
      {-0.0015, -2},
      {0.0, 0},
      {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CTimeStamp(c.seconds).ToMilliseconds(), c.ms) << c.seconds;
}

TEST(TimeStamp, ClocksAndSystemTimes) {
  KestrinHeadlessSetClock((std::uint64_t{1} << 32) + 7);
  EXPECT_EQ(GetTickCountNow(), (std::uint64_t{1} << 32) + 7);  // past the 32-bit wrap
  EXPECT_DOUBLE_EQ(CTimeStamp::Now().GetSeconds(), static_cast<double>((std::uint64_t{1} << 32) + 7) / 1000.0);
  // Hands the clock back to the system, so that the value set above does not stay in force for
  // later tests.
  KestrinHeadlessUseSystemClock();
  EXPECT_DOUBLE_EQ(CTimeStamp::DoubleClickTime().GetSeconds(), GetDoubleClickTime() / 1000.0);
  EXPECT_EQ(GetCaretBlinkTime(), 530u);
  EXPECT_DOUBLE_EQ(CTimeStamp::CaretBlinkTime().GetSeconds(), 0.53);
  // Nothing to wait for: these return at once rather than wrap to a long wait.
  SleepFor(-1.0);
  SleepFor(std::nan(""));
  SleepFor(0.0004);
}

}  // namespace
}  // namespace Tarvo
