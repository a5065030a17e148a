// Helpers shared by the DNG foundation suites.
#pragma once

#include <gtest/gtest.h>

#include "dng/foundation/dng_exception.h"

// Runs the statement and gives the code of the dng_exception it throws
// (0 when it throws none).
template <typename F>
int32 DngErrorOf(F&& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

class dng_negative;

// A negative for opcodes that only pass it on to the host: the type has no
// definition yet, so the reference must never be used for more.
inline dng_negative& FakeNegative() {
  alignas(16) static unsigned char storage[16];
  return *reinterpret_cast<dng_negative*>(storage);
}
