#include <gtest/gtest.h>

#include <vector>

#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/stages/wz_fill_light.h"

TEST(FillLight, WhenNeeded) {
  wz_params p;
  EXPECT_FALSE(WantsFillLight(p, 0.0, 0.0));
  EXPECT_TRUE(WantsFillLight(p, 0.0, 0.5));
  EXPECT_TRUE(WantsFillLight(p, 0.3, 0.0));
  p.fAdjust.Set(wz_adjust_param_index_of("FillLight"), 20);
  EXPECT_TRUE(WantsFillLight(p, 0.0, 0.0));
}

// FillLight 100 lifts black by (m / (m + 1)) / (o / (o + 1)) with toe 2 and
// amount 4 (m = 2^-2, o = 2^-6): 13; white keeps gain 1. The 16-bit table
// keeps the largest shift that holds 13 in 16 bits.
TEST(FillLight, GainTables) {
  const wz_fill_light_function full(1.0, 0.0, 0.0);
  EXPECT_NEAR(full.Evaluate(0.0), 13.0, 1e-9);
  EXPECT_NEAR(full.Evaluate(1.0), 1.0, 1e-12);
  const wz_fill_light_gains16 g16 = MakeFillLightGains16(full);
  EXPECT_EQ(g16.fShift, 12u);
  ASSERT_EQ(g16.fTable.size(), 65536u);
  EXPECT_EQ(g16.fTable[0], 13 * 4096);
  EXPECT_EQ(g16.fTable[65535], 4096);
  for (uint32 i = 1; i < 65536; ++i) ASSERT_LE(g16.fTable[i], g16.fTable[i - 1]) << i;
  const std::vector<real32> g32 = MakeFillLightGains32(full);
  EXPECT_NEAR(g32[0], 13.0f, 1e-4f);
  EXPECT_NEAR(g32[65535], 1.0f, 1e-6f);

  // Gains below 2 keep the full shift.
  EXPECT_EQ(MakeFillLightGains16(wz_fill_light_function(0.0, 0.0, 0.0)).fShift, 15u);
}

// Black stays black, gain 1 changes nothing, and bright pixels stop at white.
TEST(FillLight, Apply16) {
  std::vector<int16> samples = {-32768, 0, 32767, -32768, 0, 32767};
  const std::vector<uint16> unity = {4096, 4096, 4096};
  ApplyFillLightGains16(samples.data(), 3, 2, 3, unity.data(), 12);
  EXPECT_EQ(samples, (std::vector<int16>{-32768, 0, 32767, -32768, 0, 32767}));
  const std::vector<uint16> lift = {13 * 4096, 13 * 4096, 2 * 4096};
  ApplyFillLightGains16(samples.data(), 3, 2, 3, lift.data(), 12);
  EXPECT_EQ(samples, (std::vector<int16>{-32768, 32767, 32767, -32768, 32767, 32767}));
  std::vector<int16> dark = {-32768 + 1000};
  const std::vector<uint16> three = {3 * 4096};
  ApplyFillLightGains16(dark.data(), 1, 1, 0, three.data(), 12);
  EXPECT_EQ(dark[0], -32768 + 3000);
}

// Local exposure alone multiplies by 2^(4 m); the table gain by itself
// otherwise; applying holds every channel at 1 and keeps black.
TEST(FillLight, FloatKernels) {
  std::vector<real32> table(65536, 1.0f);
  table[0] = 5.0f;
  const std::vector<int16> fill = {-32768, 0, 0};
  const std::vector<real32> local = {0.0f, 0.5f, -0.25f};
  std::vector<real32> gain(3);
  gWZRawKernelTable.FillLightLocal32(nullptr, local.data(), gain.data(), 3, table.data());
  EXPECT_EQ(gain, (std::vector<real32>{1.0f, 4.0f, 0.5f}));
  gWZRawKernelTable.FillLightLocal32(fill.data(), nullptr, gain.data(), 3, table.data());
  EXPECT_EQ(gain, (std::vector<real32>{5.0f, 1.0f, 1.0f}));
  gWZRawKernelTable.FillLightLocal32(fill.data(), local.data(), gain.data(), 3, table.data());
  EXPECT_EQ(gain, (std::vector<real32>{5.0f, 4.0f, 0.5f}));

  std::vector<real32> r = {0.0f, 0.2f, 0.8f}, g = {0.1f, 0.3f, 0.9f}, b = {0.0f, 0.1f, 0.4f};
  gWZRawKernelTable.MultiplyPlanesByGain32(r.data(), g.data(), b.data(), 0, gain.data(), 0, 1, 3);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(g[0], 0.5f);
  EXPECT_EQ(r[1], 0.8f);
  EXPECT_EQ(g[1], 1.0f);
  EXPECT_EQ(b[2], 0.2f);
}
