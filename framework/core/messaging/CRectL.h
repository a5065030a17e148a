// A rectangle of four signed 32-bit coordinates, right and bottom
// exclusive.
#pragma once

#include <cstdint>

namespace Tarvo {

struct CRectL {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const CRectL& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

}  // namespace Tarvo
