#include "framework/core/messaging/CTimeStamp.h"

#include "platform/WinKernel.h"

namespace Tarvo {

// The 64-bit tick count: the 32-bit one wraps after 49.7 days.
CTimeStamp CTimeStamp::Now() { return CTimeStamp(static_cast<double>(GetTickCount64()) / 1000.0); }

}  // namespace Tarvo
