#include "framework/core/messaging/CTimeStamp.h"

#include <cmath>
#include <limits>

#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

// The 64-bit tick count: the 32-bit one wraps after 49.7 days.
CTimeStamp CTimeStamp::Now() { return CTimeStamp(static_cast<double>(GetTickCount64()) / 1000.0); }

CTimeStamp CTimeStamp::FromMessageTime(std::uint32_t milliseconds) {
  const ULONGLONG now = GetTickCount64();
  const std::uint32_t age = static_cast<std::uint32_t>(now) - milliseconds;
  const ULONGLONG at = age <= now ? now - age : 0;
  return CTimeStamp(static_cast<double>(at) / 1000.0);
}

CTimeStamp CTimeStamp::DoubleClickTime() { return CTimeStamp(static_cast<double>(GetDoubleClickTime()) / 1000.0); }

CTimeStamp CTimeStamp::CaretBlinkTime() { return CTimeStamp(static_cast<double>(GetCaretBlinkTime()) / 1000.0); }

std::uint64_t GetTickCountNow() { return GetTickCount64(); }

void SleepFor(double seconds) {
  const std::int32_t ms = CTimeStamp(seconds).ToMilliseconds();
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

std::int32_t CTimeStamp::ToMilliseconds() const {
  const double ms = std::round(fSeconds * 1000.0);
  // Out-of-range and NaN values saturate instead of being undefined.
  if (!(ms > std::numeric_limits<std::int32_t>::min()))
    return std::isnan(ms) ? 0 : std::numeric_limits<std::int32_t>::min();
  if (ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(ms);
}

}  // namespace Tarvo
