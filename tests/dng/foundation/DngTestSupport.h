// Helpers shared by the DNG foundation suites.
#pragma once

#include <gtest/gtest.h>

#include "dng/foundation/dng_exception.h"
#include "tests/support/ErrorCode.h"

class dng_negative;

// A negative for opcodes that only pass it on to the host: the type has no
// definition yet, so the reference must never be used for more.
inline dng_negative& FakeNegative() {
  alignas(16) static unsigned char storage[16];
  return *reinterpret_cast<dng_negative*>(storage);
}
