#include "raw/pipe/wz_timer.h"

#include <atomic>
#include <cstdio>

#include "dng/foundation/dng_utils.h"

namespace {

std::atomic<bool> gTiming{false};

}  // namespace

void wz_set_timing(bool on) { gTiming.store(on, std::memory_order_relaxed); }

bool wz_timing() { return gTiming.load(std::memory_order_relaxed); }

wz_timer::wz_timer(const char* name) : fName(name ? name : ""), fStart(dng_timer_seconds()) {}

wz_timer::~wz_timer() {
  // The name is printed as data, never used as the format.
  if (wz_timing()) std::fprintf(stderr, "%s: %0.3f sec\n", fName.c_str(), Elapsed());
}

real64 wz_timer::Elapsed() const { return dng_timer_seconds() - fStart; }
