/*
 * Checks the gamma curves, the Hermite segment and the colour space matrices against values worked
 * out by hand. Curves and spaces are reached through Get(), and several checks compare addresses
 * because the same object must come back each time. Exact comparison is used where a result must
 * carry no rounding, such as white landing on D50, and a tolerance where powers or matrix
 * inversion are involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_temperature.h"

namespace {

// A secant slope, for checking the curves' joins.
real64 Slope(const dng_1d_function& f, real64 x, real64 h) { return (f.Evaluate(x + h) - f.Evaluate(x - h)) / (2 * h); }

// Counts calls of the base's numeric inverse by watching Evaluate.
class CountingGamma22 : public dng_function_GammaEncode_2_2 {
 public:
  real64 Evaluate(real64 x) const override {
    ++calls;
    // Forwards to the real curve, so counting does not change any value.
    return dng_function_GammaEncode_2_2::Evaluate(x);
  }
  mutable int calls = 0;
};

TEST(DngGamma, CurvesMeetTheirJoins) {
  const dng_function_GammaEncode_sRGB srgb;
  // The end of the linear part: 12.92 * 0.0031308 = 0.040449936.
  EXPECT_NEAR(srgb.Evaluate(0.0031308), 0.040449936, 1e-9);
  EXPECT_NEAR(srgb.EvaluateInverse(0.040449936), 0.0031308, 1e-9);
  EXPECT_DOUBLE_EQ(srgb.Evaluate(1.0), 1.0);
  EXPECT_DOUBLE_EQ(srgb.EvaluateInverse(1.0), 1.0);

  struct {
    const dng_1d_function& curve;
    // The point where the curve's start meets its power part, and the slope there. For gamma 2.2
    // the slope is y1 / (2.2 * x1) = 0.0763027458 / 0.00765616, about 9.966.
    real64 x1, y1, s1;
  } joins[] = {{dng_function_GammaEncode_2_2::Get(), 0.0034800731, 0.0763027458, 9.9661890075},
               {dng_function_GammaEncode_1_8::Get(), 0.00082118790552, 0.019310851, 13.064306598}};
  for (const auto& j : joins) {
    EXPECT_NEAR(j.curve.Evaluate(j.x1), j.y1, 1e-9);
    EXPECT_NEAR(j.curve.Evaluate(j.x1 * (1 + 1e-9)), j.y1, 1e-8);  // the power side
    // The sample points lie at least 8e-8 from the join while the secant reaches only 1e-9 each
    // way, so each slope is taken wholly on one side.
    EXPECT_NEAR(Slope(j.curve, j.x1 * (1 - 1e-4), 1e-9), j.s1, 1e-2);
    EXPECT_NEAR(Slope(j.curve, j.x1 * (1 + 1e-4), 1e-9), j.s1, 1e-2);
    EXPECT_EQ(j.curve.Evaluate(0.0), 0.0);
    // Near zero, output divided by input gives the starting slope, which is 32 for both curves.
    EXPECT_NEAR(j.curve.Evaluate(1e-9) / 1e-9, 32.0, 1e-3);
    // The values fall on both sides of each join; 0.05 is below it for gamma 2.2 (0.0763) but
    // above it for gamma 1.8 (0.0193).
    for (real64 y : {0.001, 0.01, 0.05, 0.3, 0.9}) EXPECT_NEAR(j.curve.Evaluate(j.curve.EvaluateInverse(y)), y, 1e-7);
    EXPECT_DOUBLE_EQ(j.curve.EvaluateInverse(1.0), 1.0);
  }
  const CountingGamma22 counting;
  EXPECT_EQ(counting.EvaluateInverse(0.0), 0.0);
  EXPECT_EQ(counting.calls, 0);  // no numeric search at 0
}

TEST(DngHermite, EndsAndSlopes) {
  // The arguments are the position, then the start point with its slope, then the end point with
  // its slope: here (1, 2) with slope 5 to (3, 7) with slope -1.
  EXPECT_DOUBLE_EQ(dng_hermite_segment(1.0, 1.0, 2.0, 5.0, 3.0, 7.0, -1.0), 2.0);
  EXPECT_DOUBLE_EQ(dng_hermite_segment(3.0, 1.0, 2.0, 5.0, 3.0, 7.0, -1.0), 7.0);
  // A straight line is reproduced.
  EXPECT_NEAR(dng_hermite_segment(1.7, 1.0, 2.0, 2.5, 3.0, 7.0, 2.5), 2.0 + 0.7 * 2.5, 1e-12);
}

TEST(DngColorSpace, RgbSpacesMapWhiteToD50AndInvert) {
  const dng_vector_3 d50 = dng_xyz_D50();
  for (const dng_color_space* space : {&dng_space_sRGB::Get(), &dng_space_KelboRGB::Get(), &dng_space_ColorMatch::Get(),
                                       &dng_space_ProPhoto::Get(), &dng_space_fakeRGB::Get()}) {
    const dng_vector xyz = dng_matrix_times_vector(space->MatrixToPCS(), dng_vector_3(1, 1, 1));
    // Exact equality: the matrix must send (1, 1, 1) to D50 without a rounding error.
    for (uint32 k = 0; k < 3; ++k) EXPECT_EQ(xyz[k], d50[k]) << k;
    const dng_matrix product = dng_matrix_multiply(space->MatrixFromPCS(), space->MatrixToPCS());
    for (uint32 r = 0; r < 3; ++r) {
      for (uint32 c = 0; c < 3; ++c) EXPECT_NEAR(product[r][c], r == c ? 1.0 : 0.0, 1e-12);
    }
  }
  EXPECT_EQ(&dng_space_sRGB::Get(), &dng_space_sRGB::Get());
  EXPECT_EQ(&dng_space_sRGB::Get().GammaFunction(), &dng_space_sRGB::Get().GammaFunction());
  EXPECT_TRUE(dng_space_fakeRGB::Get().GammaFunction().IsIdentity());
  EXPECT_EQ(&dng_space_KelboRGB::Get().GammaFunction(), &dng_function_GammaEncode_2_2::Get());
  EXPECT_EQ(&dng_space_ProPhoto::Get().GammaFunction(), &dng_function_GammaEncode_1_8::Get());
}

TEST(DngColorSpace, GraySpacesUseY) {
  for (const dng_color_space* space : {&dng_space_GrayGamma18::Get(), &dng_space_GrayGamma22::Get()}) {
    ASSERT_EQ(space->MatrixToPCS().Rows(), 3u);
    // A grey space has one channel, so its matrix to XYZ is a single column holding the D50 white.
    ASSERT_EQ(space->MatrixToPCS().Cols(), 1u);
    const dng_vector_3 d50 = dng_xyz_D50();
    for (uint32 k = 0; k < 3; ++k) EXPECT_EQ(space->MatrixToPCS()[k][0], d50[k]);
    const dng_vector grey = dng_matrix_times_vector(space->MatrixFromPCS(), dng_vector_3(0.2, 0.45, 0.9));
    ASSERT_EQ(grey.Count(), 1u);
    // Only Y passes through; X = 0.2 and Z = 0.9 must have no effect.
    EXPECT_EQ(grey[0], 0.45);
  }
  // Both outputs start out non-zero, so the checks below show that a space without a profile
  // clears them and does not merely return false.
  uint32 size = 7;
  const uint8* data = reinterpret_cast<const uint8*>(&size);
  EXPECT_FALSE(dng_space_fakeRGB::Get().EmbeddedProfileData(size, data));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, nullptr);
}

}  // namespace
