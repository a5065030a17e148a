#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raw/kernels/wz_raw_kernel_table.h"

// The grey mix in both codings: signed samples stand for value - 32768, and
// weights summing past 16384 saturate instead of wrapping.
TEST(GrayAndYCCKernel, MixThreePlanes) {
  const uint16_t luma[3] = {4915, 9667, 1802};  // 0.3, 0.59, 0.11 at 14 bits, sum 16384
  const uint16_t heavy[3] = {19661, 0, 0};      // 1.2
  struct Case {
    const uint16_t* w;
    uint16_t in[3];  // values 0..65535
    uint16_t out;
  };
  const Case cases[] = {
      {luma, {65535, 65535, 65535}, 65535},
      {luma, {0, 0, 0}, 0},
      {luma, {1000, 2000, 3000}, uint16_t((4915 * 1000 + 9667 * 2000 + 1802 * 3000 + 8192) >> 14)},
      {luma, {32768, 0, 0}, uint16_t((4915 * 32768 + 8192) >> 14)},
      {heavy, {60000, 0, 0}, 65535},
      {heavy, {50000, 7, 7}, uint16_t((19661 * 50000 + 8192) >> 14)},
  };
  for (const Case& c : cases)
    for (bool unsignedSamples : {false, true}) {
      const int32_t bias = unsignedSamples ? 0 : 32768;
      int16_t p[3];
      for (int i = 0; i < 3; ++i) p[i] = int16_t(int32_t(c.in[i]) - (unsignedSamples ? 0 : 32768));
      gWZRawKernelTable.MixThreePlanesS16(&p[0], &p[1], &p[2], 1, 1, 1, c.w, unsignedSamples);
      const int32_t got = unsignedSamples ? int32_t(uint16_t(p[0])) : p[0] + bias;
      EXPECT_EQ(got, c.out) << (&c - cases) << (unsignedSamples ? " unsigned" : " signed");
      EXPECT_EQ(p[1], int16_t(int32_t(c.in[1]) - (unsignedSamples ? 0 : 32768)));  // the others untouched
    }
}

// Forward then back: with x = 1 every plane returns within rounding, with
// x = 0 all three become the luma, and in between each plane keeps x times
// its difference from the luma.
TEST(GrayAndYCCKernel, ColourDifferencesRoundTrip) {
  const int16_t pixels[][3] = {{-32768, -32768, -32768}, {32767, 32767, 32767}, {-32768, 32767, 0},
                               {32767, -32768, 12345},   {100, -2000, 30000},   {-30000, 5, -7}};
  for (double x : {1.0, 0.5, 0.0}) {
    const int32_t c1 = int32_t(std::lround(x * 0.7023319615912208 * 4096)), c2 = int32_t(std::lround(x * 1024));
    for (const auto& px : pixels) {
      int16_t p[3] = {px[0], px[1], px[2]};
      gWZRawKernelTable.ConvertRGBtoYCCS16(&p[0], &p[1], &p[2], 1, 1, 1, c1, c2);
      const int32_t y = (729 * px[1] + 295 * px[0] + 512) >> 10;
      EXPECT_EQ(p[0], y);
      gWZRawKernelTable.ConvertYCCtoRGBS16(&p[0], &p[1], &p[2], 1, 1, 1);
      for (int i = 0; i < 3; ++i) {
        // Integer rounding, plus the 12-bit coefficients' relative error
        // (about 1e-4) on large differences.
        const double expected = y + x * (px[i] - y);
        const double slack = 4.5 + 2.5e-4 * std::abs(px[i] - y);
        EXPECT_NEAR(p[i], std::clamp(expected, -32768.0, 32767.0), slack) << x << " plane " << i;
      }
    }
  }
}
