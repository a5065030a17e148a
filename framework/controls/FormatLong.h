// A signed 32-bit number in decimal, as the controls show numbers.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"

namespace Tarvo {

CString FormatLong(std::int32_t value);

}  // namespace Tarvo
