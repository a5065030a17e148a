#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raw/kernels/wz_plane_pair_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"

TEST(PlanePairKernels, ScaledPairSaturatesAndInverts) {
  const struct {
    int16_t a, b, sum;
  } cases[] = {
      {0, -32768, -32768},       // 4 * -32768 + 98304
      {0, -24576, 0},            // a quarter-scale zero
      {100, -24576, 200},        // the band counts twice
      {32767, 32767, 32767},     // saturates high
      {-32768, -32768, -32768},  // saturates low
      {-1, -24576, -2},
  };
  for (const auto& c : cases) {
    int16_t out = 0;
    gWZRawKernelTable.AddScaledPairS16(&c.a, &c.b, &out, 1, 1, 1, 1, 1);
    EXPECT_EQ(out, c.sum) << c.a << " " << c.b;
  }
  // Away from saturation the inverse gives the band back exactly, in place
  // over either operand.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> band(-8000, 8000), spread(-26000, -23000);
  std::vector<int16_t> a(64), b(64), merged(64);
  for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(band(rng)), b[i] = int16_t(spread(rng));
  merged = b;
  gWZRawKernelTable.AddScaledPairS16(a.data(), merged.data(), merged.data(), 8, 8, 8, 8, 8);
  gWZRawKernelTable.SubtractScaledPairS16(merged.data(), b.data(), merged.data(), 8, 8, 8, 8, 8);
  EXPECT_EQ(merged, a);
  // The low end is where the inverse's clamp acts; the shift rounds down.
  const int16_t lowA = -32768, lowB = 32767, odd = -3, zeroB = -24576;
  int16_t out = 0;
  RefSubtractScaledPair16(&lowA, &lowB, &out, 1, 1, 1, 1, 1);
  EXPECT_EQ(out, -32768);
  RefSubtractScaledPair16(&odd, &zeroB, &out, 1, 1, 1, 1, 1);
  EXPECT_EQ(out, -2);
}

TEST(PlanePairKernels, BlendByWeight) {
  const struct {
    int16_t src, dst;
    float weight;
    int16_t expected;
  } cases[] = {
      {1000, -1000, 1.0f, -1000},        // weight 1 keeps dst
      {1000, -1000, 0.0f, 1000},         // weight 0 gives src
      {1000, -1000, 0.5f, 0},            //
      {1000, 3000, 0.25f, 1500},         //
      {0, 1, 0.5f, 1},                   // 8192 rounds half up
      {0, -1, 0.5f, 0},                  // arithmetic shift of -8192 + 8192
      {-32768, 32767, 0.0001f, -32760},  // w = round(1.6384) = 2
      {-32768, 32767, 2.0f, 32767},      // extrapolation saturates
      {-32768, 32767, -1.0f, -32768},    //
  };
  for (const auto& c : cases) {
    int16_t out = c.dst;
    gWZRawKernelTable.BlendPlanesS16(&c.src, &out, 1, 1, 1, 1, c.weight);
    EXPECT_EQ(out, c.expected) << c.src << " " << c.dst << " " << c.weight;
  }
  // Row steps are honoured: the second row of a 2 x 2 area sits 5 samples on.
  std::vector<int16_t> src(10, 400), dst(10, 0);
  dst[2] = dst[7] = 777;  // outside the area
  gWZRawKernelTable.BlendPlanesS16(src.data(), dst.data(), 2, 2, 5, 5, 0.75f);
  EXPECT_EQ(dst, (std::vector<int16_t>{100, 100, 777, 0, 0, 100, 100, 777, 0, 0}));
}
