// A point of two signed 32-bit coordinates.
#pragma once

#include <cstdint>

namespace Tarvo {

struct CPointL {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const CPointL& other) const { return x == other.x && y == other.y; }
};

}  // namespace Tarvo
