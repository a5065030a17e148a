/*
 * Runs mask kernels on planes small enough to work out by hand: elliptical dabs, dabs limited by
 * range planes, merging, plane arithmetic and gradients. Kernels write into the caller's buffers,
 * so a test that makes several calls must check or copy a result before the next call overwrites
 * or builds on it. Exact comparison is used where a value must be hit or left untouched, and a
 * tolerant one where decimal inputs round.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raw/kernels/wz_mask_kernels.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace mask_kernels_test {

namespace {

// The saved table is used rather than gWZRawKernelTable, so kernels installed in the live table
// cannot change what is tested here.
const wz_raw_kernel_table& K() { return wz_raw_kernel_table_saved(); }

TEST(MaskKernels, AFullDabReachesTargetAtItsCentreAndLeavesItsOutside) {
  for (float feather : {0.0f, 1.0f, 0.3f, 0.8f}) {
    // 9 x 9 samples around a centre at sample (4, 4), radius 3.
    std::vector<float> plane(81, 0.25f);
    // The two -4 arguments place sample (0, 0) four rows and columns before the centre. With
    // radius 3, sample (4, 7) has x = 1 and lies on the rim, so it must keep 0.25, while (6, 6)
    // has x * x + y * y = 8/9 and must rise, whatever the feather.
    K().RenderEllipseMask32(0.9f, 1.0f, plane.data(), 9, 3.0f, 3.0f, feather, -4.0f, -4.0f, 9, 9);
    EXPECT_EQ(plane[4 * 9 + 4], 0.9f) << feather;
    for (uint32_t r = 0; r < 9; ++r) {
      for (uint32_t c = 0; c < 9; ++c) {
        const float y = (float(r) - 4.0f) / 3.0f, x = (float(c) - 4.0f) / 3.0f;
        if (x * x + y * y >= 1.0f)
          EXPECT_EQ(plane[r * 9 + c], 0.25f) << r << " " << c;
        else
          EXPECT_GT(plane[r * 9 + c], 0.25f) << r << " " << c << " " << feather;
      }
    }
  }
}

TEST(MaskKernels, TheRaisingDabsNeverLower) {
  std::vector<float> plane(64), range(64);
  for (uint32_t i = 0; i < 64; ++i) {
    plane[i] = float(i % 9) / 8.0f;
    range[i] = float(i % 5) / 5.0f;
  }
  const std::vector<float> before = plane;
  const wz_range_mask_params window{0.4f, 1.5f};
  K().RenderEllipseMaskMax32(0.5f, 1.0f, plane.data(), 8, 4.0f, 4.0f, 0.5f, -4.0f, -4.0f, 8, 8);
  for (uint32_t i = 0; i < 64; ++i) {
    EXPECT_GE(plane[i], before[i]);
    // Samples already at or above the dab's target of 0.5 must come back exactly equal; lower ones
    // may rise.
    if (before[i] >= 0.5f) {
      EXPECT_EQ(plane[i], before[i]);
    }
  }
  // The second dab works on the first one's result, so that is its baseline.
  const std::vector<float> middle = plane;
  K().RenderEllipseRangeMaskMax32(0.8f, 1.0f, plane.data(), 8, &window, range.data(), nullptr, nullptr, 8, 4.0f, 4.0f,
                                  0.5f, -4.0f, -4.0f, 8, 8);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_GE(plane[i], middle[i]);
}

TEST(MaskKernels, ARangeDabWithOnlyItsFirstPlaneUsesThatPlane) {
  // A window centred on 0.5 with scale 2: range values 0 and 1 lie on its rim
  // and are left; 0.5 takes the full dab.
  std::vector<float> plane(3, 0.0f), range = {0.0f, 0.5f, 1.0f}, far(3, 100.0f);
  const wz_range_mask_params window{0.5f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f};
  // Columns sit at -1, 0 and 1 with radius 10, all close to the dab's centre, so differences come
  // from the window: (0 - 0.5) * 2 = -1 and (1 - 0.5) * 2 = 1 are its rim, and 0.5 maps to 0.
  K().RenderEllipseRangeMask32(1.0f, 1.0f, plane.data(), 3, &window, range.data(), nullptr, nullptr, 3, 10.0f, 10.0f,
                               1.0f, 0.0f, -1.0f, 1, 3);
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_GT(plane[1], 0.99f);
  EXPECT_EQ(plane[2], 0.0f);
  // A second plane far outside its window takes every sample out.
  std::fill(plane.begin(), plane.end(), 0.0f);
  K().RenderEllipseRangeMask32(1.0f, 1.0f, plane.data(), 3, &window, range.data(), far.data(), nullptr, 3, 10.0f, 10.0f,
                               1.0f, 0.0f, -1.0f, 1, 3);
  EXPECT_EQ(plane, std::vector<float>(3, 0.0f));
}

TEST(MaskKernels, EmptyAreasChangeNothing) {
  std::vector<float> a(8, 0.5f), b(8, 0.25f);
  const std::vector<float> a0 = a, b0 = b;
  // Zero rows and zero columns are tried separately, since either alone makes the area empty.
  K().RenderEllipseMask32(1.0f, 1.0f, a.data(), 8, 4.0f, 4.0f, 0.0f, 0.0f, 0.0f, 0, 8);
  K().RenderEllipseMask32(1.0f, 1.0f, a.data(), 8, 4.0f, 4.0f, 0.0f, 0.0f, 0.0f, 1, 0);
  K().CombineMask32(b.data(), 8, a.data(), 8, 1.0f, 0, 8);
  K().AddPlanes32(a.data(), 8, b.data(), 8, a.data(), 8, 1, 0, true);
  K().RenderGradientMask32(a.data(), 8, 0, 8, 0.5, 0.0, 0.0, 0.0, 1.0);
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
}

TEST(MaskKernels, CombineUnitesAndTakesAway) {
  // (src, dst, amount) -> expected.
  const struct {
    float src, dst, amount, expected;
  } cases[] = {
      {1.0f, 0.3f, 1.0f, 1.0f},  {1.0f, 0.0f, 1.0f, 1.0f},  {1.0f, 0.3f, -1.0f, -1.0f},  {0.0f, 0.3f, 1.0f, 0.3f},
      {0.0f, 0.3f, -1.0f, 0.3f}, {0.5f, 0.5f, 1.0f, 0.75f}, {0.5f, 0.5f, -1.0f, -0.25f}, {0.7f, 0.42f, 0.0f, 0.42f},
  };
  // The expected values fit dst * (1 - |s|) + s with s = src * amount: 0.5 onto 0.5 gives 0.25 +
  // 0.5 = 0.75, and amount -1 gives 0.25 - 0.5 = -0.25. An amount of 0 leaves dst alone.
  for (const auto& c : cases) {
    float dst = c.dst;
    K().CombineMask32(&c.src, 1, &dst, 1, c.amount, 1, 1);
    EXPECT_FLOAT_EQ(dst, c.expected) << c.src << " " << c.dst << " " << c.amount;
  }
}

TEST(MaskKernels, BlendAndAccumulateFollowTheirFormulas) {
  float dst = 0.2f;
  const float src = 0.5f;
  K().BlendTowardValue32(&src, 1, &dst, 1, 1.0f, 0.5f, 1, 1);
  EXPECT_FLOAT_EQ(dst, 0.2f + 0.8f * 0.25f);
  // This continues from the 0.4 left by the blend and adds -2 * 0.5, reaching -0.6 with no limit
  // at 0.
  K().AccumulateScaledPlane32(-2.0f, &src, 1, &dst, 1, 1, 1);
  EXPECT_FLOAT_EQ(dst, 0.4f - 1.0f);
}

TEST(MaskKernels, TheClampedSlotsStayInsideTheUnitRangeAndTheOthersDoNot) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<float> a = {0.9f, -0.9f, 3.0f, -3.0f, nan, inf, -inf, 0.25f};
  const std::vector<float> b = {0.9f, -0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f};
  std::vector<float> out(8);
  for (bool clamp : {true, false}) {
    K().AddPlanes32(a.data(), 8, b.data(), 8, out.data(), 8, 1, 8, clamp);
    EXPECT_EQ(out[0], clamp ? 1.0f : 1.8f);
    EXPECT_EQ(out[1], clamp ? -1.0f : -1.8f);
    EXPECT_EQ(out[2], clamp ? 1.0f : 3.0f);
    EXPECT_EQ(out[3], clamp ? -1.0f : -3.0f);
    // Without the clamp NaN stays NaN, which compares unequal even to itself, so only the clamped
    // result can be tested with EXPECT_EQ.
    if (clamp) {
      EXPECT_EQ(out[4], 1.0f);
    }  // NaN is limited to 1
    EXPECT_EQ(out[7], 0.5f);
    K().ScalePlane32(4.0f, a.data(), 8, out.data(), 8, 1, 8, clamp);
    EXPECT_EQ(out[0], clamp ? 1.0f : 3.6f);
    EXPECT_EQ(out[6], clamp ? -1.0f : -inf);
    K().MixPlanes32(a.data(), 8, 2.0f, b.data(), 8, 2.0f, out.data(), 8, 1, 8, clamp);
    EXPECT_EQ(out[1], clamp ? -1.0f : -3.6f);
    EXPECT_EQ(out[7], clamp ? 1.0f : 1.0f);
    // At this point out holds the MixPlanes32 result. A NaN would fail both comparisons, so this
    // also proves that the NaN input was replaced.
    for (float v : out)
      if (clamp) {
        EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << v;
      }
  }
}

TEST(MaskKernels, GainsCapAtOneAndLetNegativeProductsThrough) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> p0 = {0.5f, 0.5f, -0.5f, 0.0f}, p1 = {0.9f, inf, 0.1f, 0.2f}, p2 = {nan, 0.1f, 0.2f, 0.3f};
  const std::vector<float> gain = {1.5f, 0.0f, 3.0f, 2.0f};
  // One gain plane scales all three planes in place. There is a cap at 1 but no floor: 0.9 * 1.5 =
  // 1.35 becomes 1, while -0.5 * 3 stays -1.5.
  K().MultiplyPlanesByGain32(p0.data(), p1.data(), p2.data(), 4, gain.data(), 4, 1, 4);
  EXPECT_EQ(p0, (std::vector<float>{0.75f, 0.0f, -1.5f, 0.0f}));
  EXPECT_EQ(p1[0], 1.0f);
  EXPECT_EQ(p1[1], 1.0f);  // inf x 0 is NaN, which becomes 1
  EXPECT_EQ(p2[0], 1.0f);
  EXPECT_FLOAT_EQ(p2[3], 0.6f);
}

TEST(MaskKernels, AFlatGradientFillsWithItsCurveAtTheLimitedBase) {
  // (base, low, high) -> the curve at base limited to [low, high].
  const double cases[][3] = {{0.5, 0.0, 1.0}, {1.7, 0.0, 1.0}, {-0.4, 0.0, 1.0}, {0.3, 0.4, 0.9}, {0.95, 0.4, 0.9}};
  for (const auto& c : cases) {
    std::vector<float> plane(12, -5.0f);
    // The fill of -5 lies outside the curve's values, so a skipped sample would show. Both slopes
    // are 0, leaving every sample at the limited base: 0.3 is raised to 0.4, giving 1 - 0.84 *
    // 0.84 = 0.2944.
    K().RenderGradientMask32(plane.data(), 4, 3, 4, c[0], 0.0, 0.0, c[1], c[2]);
    const double g = std::min(std::max(c[0], c[1]), c[2]);
    // Computed in double and rounded to float once, because the comparison below is exact.
    const float expected = float(1.0 - (1.0 - g * g) * (1.0 - g * g));
    for (float v : plane) EXPECT_EQ(v, expected) << c[0];
  }
  // A ramp along the columns and the rows.
  std::vector<float> plane(6);
  // The argument grows by 0.25 per column and 0.5 per row. Two columns or one row both reach 0.5,
  // hence the equal values at indexes 2 and 3, and the last sample reaches 0.5 + 0.5 = 1.
  K().RenderGradientMask32(plane.data(), 3, 2, 3, 0.0, 0.25, 0.5, 0.0, 1.0);
  EXPECT_EQ(plane[0], 0.0f);
  EXPECT_EQ(plane[2], float(1.0 - 0.75 * 0.75));
  EXPECT_EQ(plane[3], float(1.0 - 0.75 * 0.75));
  EXPECT_EQ(plane[5], 1.0f);
}

}  // namespace

}  // namespace mask_kernels_test
