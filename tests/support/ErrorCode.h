// Test support: the dng_exception code a call raises, 0 when it raises none.
#pragma once

#include <functional>

#include "dng/foundation/dng_exception.h"

namespace kestrin_test {

inline int32 CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

}  // namespace kestrin_test
