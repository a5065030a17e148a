/*
 * Turns two Windows clocks into seconds; the 32-bit tick count restarts from zero after about 49.7
 * days of uptime.
 */
#include "dng/foundation/dng_utils.h"

#include "platform/WinKernel.h"

real64 dng_timer_seconds() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart ? static_cast<real64>(count.QuadPart) / static_cast<real64>(frequency.QuadPart) : 0.0;
}

real64 dng_tick_seconds() { return static_cast<real64>(GetTickCount()) * 0.001; }
