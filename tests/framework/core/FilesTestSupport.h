// Shared pieces of the file-layer tests.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CException.h"

namespace Tarvo::test {

// The code of the CSystemError a call throws; -1 when it throws none.
template <class Call>
std::int32_t SystemErrorOf(Call call) {
  try {
    call();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return -1;
}

}  // namespace Tarvo::test
