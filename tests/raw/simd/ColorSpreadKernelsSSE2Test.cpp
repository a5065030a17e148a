// The SSE2 colour-spread measure of paint dabs (slot 188) against its
// reference: the same spreads (to within a double sum's rounding) over the
// harness's shapes for one and three channels and ellipses that cover part
// of the area; uniform, empty and centre-only ellipses as the reference
// leaves them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raw/kernels/wz_render_kernels.h"
#include "raw/simd/wz_color_spread_kernels_sse2.h"
#include "tests/support/KernelHarness.h"

namespace color_spread_kernels_sse2_test {

namespace {

using kestrin_test::KernelCase;
using Plane = kestrin_test::KernelPlane<float>;

TEST(ColorSpreadKernelsSSE2, MeasuresAsTheReference) {
  for (const KernelCase& c : kestrin_test::KernelCases(4)) {
    SCOPED_TRACE(kestrin_test::Describe(c));
    std::mt19937 rng(c.seed);
    const uint32_t channels = c.seed % 2 ? 3 : 1;
    Plane image(c.rows * 3, c.cols, c.phase, c.pageEnd);
    image.Fill([&] { return kestrin_test::RandomFloat(rng, 0, 1, 0.0); });
    const int32_t planeStep = channels == 3 ? int32_t(c.rows) * image.RowStep() : 0;
    const float means[3] = {0.4f, 0.5f, 0.6f};
    const float radiusV = 0.5f + float(c.rows) * 0.4f, radiusH = 0.5f + float(c.cols) * 0.3f;
    const float offsetV = -float(c.rows) * 0.5f, offsetH = -float(c.cols) * 0.45f;
    float want[3] = {100, 100, 100}, got[3] = {100, 100, 100};
    RefMeasureColorSpread32(image.Data(), c.rows, c.cols, image.RowStep(), planeStep, radiusV, radiusH, offsetV,
                            offsetH, means, want);
    MeasureColorSpread32_SSE2(image.Data(), c.rows, c.cols, image.RowStep(), planeStep, radiusV, radiusH, offsetV,
                              offsetH, means, got);
    for (int k = 0; k < 3; ++k) EXPECT_LE(kestrin_test::UlpDistance(got[k], want[k]), 1u) << "channel " << k;
  }
}

TEST(ColorSpreadKernelsSSE2, LeavesTheSpreadsWhereNothingDeviates) {
  // 9 x 11 samples equal to the means; an ellipse about the centre sample.
  Plane image(27, 11, 1);
  const float means[3] = {0.25f, 0.5f, 0.75f};
  for (uint32_t r = 0; r < 27; ++r)
    for (int32_t c = 0; c < 11; ++c) image.At(r, c) = means[r / 9];
  const int32_t planeStep = 9 * image.RowStep();
  const struct {
    const char* what;
    float radiusV, radiusH, offsetV, offsetH;
    bool deviate;  // the centre sample differs from the means
  } cases[] = {
      {"uniform", 4, 5, -4, -5, false},
      {"no sample inside", 0.2f, 0.2f, -4.5f, -5.5f, true},
      {"zero radius", 0, 5, -4, -5, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    image.At(4, 5) = t.deviate ? 2.0f : means[0];
    float spreads[3] = {7, 8, 9};
    MeasureColorSpread32_SSE2(image.Data(), 9, 11, image.RowStep(), planeStep, t.radiusV, t.radiusH, t.offsetV,
                              t.offsetH, means, spreads);
    EXPECT_EQ(spreads[0], 7.0f);
    EXPECT_EQ(spreads[1], 8.0f);
    EXPECT_EQ(spreads[2], 9.0f);
  }
  // One deviating sample among the inside ones narrows only its channel.
  image.At(4, 5) = means[0] + 0.5f;
  float spreads[3] = {100, 8, 9}, want[3] = {100, 8, 9};
  MeasureColorSpread32_SSE2(image.Data(), 9, 11, image.RowStep(), planeStep, 4, 5, -4, -5, means, spreads);
  RefMeasureColorSpread32(image.Data(), 9, 11, image.RowStep(), planeStep, 4, 5, -4, -5, means, want);
  EXPECT_EQ(spreads[0], want[0]);
  EXPECT_LT(spreads[0], 100.0f);
  EXPECT_EQ(spreads[1], 8.0f);
  EXPECT_EQ(spreads[2], 9.0f);
}

}  // namespace

}  // namespace color_spread_kernels_sse2_test
