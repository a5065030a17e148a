#include "framework/draw/CColor.h"

namespace Tarvo {

HBITMAP MakePatternBitmap(const CPattern& pattern) {
  // Rows are 16 bits wide (word-aligned): the row's byte, then padding.
  std::uint8_t bits[16];
  for (int row = 0; row < 8; ++row) {
    bits[2 * row] = static_cast<std::uint8_t>(~pattern.Row(row));
    bits[2 * row + 1] = 0xFF;
  }
  return CreateBitmap(8, 8, 1, 1, bits);
}

}  // namespace Tarvo
