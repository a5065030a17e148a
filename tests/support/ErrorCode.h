// Test support: the dng_exception code a call raises, 0 when it raises none.
#pragma once

#include "dng/foundation/dng_exception.h"

template <typename F>
int32 DngErrorOf(F&& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}
