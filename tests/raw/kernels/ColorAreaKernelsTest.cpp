// Slot 36's reference: table values through the matrix, rounded, clamped,
// with sums that no coefficient and table value can wrap.
#include <gtest/gtest.h>

#include "raw/kernels/wz_color_area_kernels.h"

namespace {

TEST(ColorAreaKernels, TableThroughMatrixRoundsAndClamps) {
  uint16_t table[256];
  for (uint32_t i = 0; i < 256; ++i) table[i] = uint16_t(i * 257);
  const uint8_t src[3][4] = {{255, 0, 100, 1}, {0, 255, 50, 2}, {0, 0, 25, 3}};
  uint16_t dst[3][4];
  // Plane 0 copied, plane 1 the mean of the first two, plane 2 their difference.
  const int16_t m[9] = {16384, 0, 0, 8192, 8192, 0, 16384, -16384, 0};
  RefConvertColorArea8To16(src[0], dst[0], 1, 4, 0, 0, 4, 4, table, m, 14);
  const uint16_t want[3][4] = {{65535, 0, 25700, 257}, {32768, 32768, 19275, 386}, {65535, 0, 12850, 0}};
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[p][i], want[p][i]) << p << " " << i;
}

TEST(ColorAreaKernels, SumsBeyondThirtyTwoBitsSaturate) {
  uint16_t table[256];
  for (uint32_t i = 0; i < 256; ++i) table[i] = 65535;
  const uint8_t src[3] = {7, 7, 7};
  uint16_t dst[3];
  // 3 x 32767 x 65535 passes 2^32, and -3 x that is far below -2^31.
  const int16_t up[9] = {32767, 32767, 32767, 32767, 32767, 32767, -32768, -32768, -32768};
  RefConvertColorArea8To16(src, dst, 1, 1, 0, 0, 1, 1, table, up, 0);
  EXPECT_EQ(dst[0], 65535);
  EXPECT_EQ(dst[2], 0);
}

}  // namespace
