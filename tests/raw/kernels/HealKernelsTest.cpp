// The reference heal kernels through the saved table: the ratio transfer's
// floor and cap, the sweeps' stencils, and the masked forms' copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "raw/kernels/wz_heal_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace heal_kernels_test {

namespace {

const wz_raw_kernel_table& K() { return wz_raw_kernel_table_saved(); }

TEST(HealKernels, TheRatioIsFlooredCappedAndTheResultClamped) {
  struct Case {
    float s, t, r, expect;
  };
  const Case cases[] = {
      {0.5f, 0.25f, 0.2f, 0.2f + 0.8f * 0.25f},                                    // plain R V / P
      {0.5f, 0.0f, 1e-6f, float(double(1e-6f) * (1.0 + 131072.0 * 0.5))},          // T = 0: R / 2^-17, below 8
      {0.01f, 0.0f, 0.1f, float(0.1 + 8.0 * double(0.01f))},                       // T = 0, ratio held at 8
      {0.06f, 0.05f, 0.45f, float(0.45 + 8.0 * (double(0.06f) - double(0.05f)))},  // ratio 9 held at 8
      {0.3f, 0.1f, 0.9f, 1.0f},                                                    // clamped at 1
      {0.0f, 0.5f, 0.4f, 0.0f},                                                    // clamped at 0
      {0.5f, 0.5f, 0.7f, 0.7f},                                                    // a uniform source keeps R
  };
  for (const Case& c : cases) {
    float r = c.r;
    K().BlendHealRatio32(&c.s, 1, &c.t, 1, &r, 1, 1, 1);
    EXPECT_NEAR(r, c.expect, 1e-7) << c.s << " " << c.t << " " << c.r;
  }
  // 2^-17 exactly: R = 2^-17 over T = 0 is ratio 1.
  const float s = 0.25f, t = 0.0f;
  float r = kWZHealRatioFloor;
  K().BlendHealRatio32(&s, 1, &t, 1, &r, 1, 1, 1);
  EXPECT_FLOAT_EQ(r, kWZHealRatioFloor + 0.25f);
}

// A 12 x 12 plane with the area at (2, 2), 8 x 8.
struct Grid {
  static constexpr int32_t kSide = 12, kStep = 12;
  std::vector<float> src = std::vector<float>(kSide * kSide), dst = std::vector<float>(kSide * kSide, -7.0f);
  std::vector<uint8_t> mask = std::vector<uint8_t>(kSide * kSide, 0);
  float* Src(int32_t r = 2, int32_t c = 2) { return src.data() + r * kStep + c; }
  float* Dst(int32_t r = 2, int32_t c = 2) { return dst.data() + r * kStep + c; }
  uint8_t* Mask(int32_t r = 2, int32_t c = 2) { return mask.data() + r * kStep + c; }
};

TEST(HealKernels, TheBiharmonicSweepKeepsARampAndWeighsItsThirteenPoints) {
  Grid g;
  for (int32_t r = 0; r < Grid::kSide; ++r)
    for (int32_t c = 0; c < Grid::kSide; ++c) g.src[r * Grid::kStep + c] = 0.1f + 0.03f * float(r) - 0.02f * float(c);
  K().RelaxBiharmonic32(g.Src(), Grid::kStep, g.Dst(), Grid::kStep, 8, 8);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) EXPECT_NEAR(*g.Dst(2 + r, 2 + c), *g.Src(2 + r, 2 + c), 1e-6) << r << " " << c;
  // One impulse: the centre weighs 12/32, direct neighbours 8/32, diagonal
  // ones -2/32 and the two-away ones -1/32.
  std::fill(g.src.begin(), g.src.end(), 0.0f);
  *g.Src(6, 6) = 1.0f;
  K().RelaxBiharmonic32(g.Src(), Grid::kStep, g.Dst(), Grid::kStep, 8, 8);
  EXPECT_EQ(*g.Dst(6, 6), 0.375f);
  EXPECT_EQ(*g.Dst(5, 6), 0.25f);
  EXPECT_EQ(*g.Dst(6, 7), 0.25f);
  EXPECT_EQ(*g.Dst(5, 5), -0.0625f);
  EXPECT_EQ(*g.Dst(6, 8), -0.03125f);
  EXPECT_EQ(*g.Dst(8, 6), -0.03125f);
  EXPECT_EQ(*g.Dst(6, 9), 0.0f);
  EXPECT_EQ(*g.Dst(7, 8), 0.0f);
}

TEST(HealKernels, TheMaskedSweepsWorkWhereTheMaskIsSetAndCopyElsewhere) {
  Grid g;
  for (size_t i = 0; i < g.src.size(); ++i) g.src[i] = float(i % 7) * 0.125f;
  // An empty mask copies.
  K().RelaxHarmonicMasked32(g.Src(), Grid::kStep, g.Dst(), Grid::kStep, g.Mask(), Grid::kStep, 8, 8);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(*g.Dst(2 + r, 2 + c), *g.Src(2 + r, 2 + c));
  EXPECT_EQ(g.dst[0], -7.0f);
  // The harmonic sweep takes the four diagonal neighbours, never the direct
  // ones.
  *g.Mask(4, 5) = 200;
  *g.Mask(6, 6) = 1;
  K().RelaxHarmonicMasked32(g.Src(), Grid::kStep, g.Dst(), Grid::kStep, g.Mask(), Grid::kStep, 8, 8);
  for (const auto& [r, c] : {std::pair{4, 5}, std::pair{6, 6}}) {
    const double d = double(*g.Src(r - 1, c - 1)) + *g.Src(r - 1, c + 1) + *g.Src(r + 1, c - 1) + *g.Src(r + 1, c + 1);
    EXPECT_FLOAT_EQ(*g.Dst(r, c), float(0.25 * d));
  }
  EXPECT_EQ(*g.Dst(4, 6), *g.Src(4, 6));
  // The masked biharmonic sweep is the full sweep where set.
  std::vector<float> full(g.dst.size());
  K().RelaxBiharmonic32(g.Src(), Grid::kStep, full.data() + 2 * Grid::kStep + 2, Grid::kStep, 8, 8);
  K().RelaxBiharmonicMasked32(g.Src(), Grid::kStep, g.Dst(), Grid::kStep, g.Mask(), Grid::kStep, 8, 8);
  EXPECT_EQ(*g.Dst(4, 5), full[4 * Grid::kStep + 5]);
  EXPECT_EQ(*g.Dst(6, 6), full[6 * Grid::kStep + 6]);
  EXPECT_EQ(*g.Dst(5, 5), *g.Src(5, 5));
  // The copy of slot 115.
  std::vector<float> out(g.src.size(), -1.0f);
  K().CopyMaskedArea32(g.Src(), Grid::kStep, out.data() + 2 * Grid::kStep + 2, Grid::kStep, 8, 8, g.Mask(),
                       Grid::kStep);
  for (int32_t i = 0; i < int32_t(out.size()); ++i) EXPECT_EQ(out[i], g.mask[i] ? g.src[i] : -1.0f) << i;
}

// The diagonal stencil couples only samples whose row plus column share a
// parity: an impulse on one sub-lattice never reaches the other.
TEST(HealKernels, TheHarmonicSweepKeepsItsTwoSubLatticesApart) {
  Grid g;
  std::fill(g.mask.begin(), g.mask.end(), 1);
  *g.Src(5, 5) = 1.0f;
  std::fill(g.dst.begin(), g.dst.end(), 0.0f);
  for (int pass = 0; pass < 3; ++pass) {
    K().RelaxHarmonicMasked32(g.Src(), Grid::kStep, g.Dst(), Grid::kStep, g.Mask(), Grid::kStep, 8, 8);
    std::swap(g.src, g.dst);
  }
  for (int32_t r = 2; r < 10; ++r)
    for (int32_t c = 2; c < 10; ++c)
      if ((r + c) % 2) {
        EXPECT_EQ(*g.Src(r, c), 0.0f) << r << " " << c;
      }
}

}  // namespace

}  // namespace heal_kernels_test
