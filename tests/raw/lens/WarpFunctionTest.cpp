/*
 * Checks the one-dimensional functions behind the lens warps against their closed formulas. Ratio
 * functions take a squared radius and radius functions a plain one, so a scale on the squared
 * argument becomes its square root on the radius. The wrappers are built from one another, and the
 * tests compare each layer with the one it wraps. EvaluateInverse is tested on a real model and on
 * straight lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raw/lens/wz_warp_function.h"

namespace {

// Supplies just Evaluate, so EvaluateInverse can be tried on slopes that a lens model would not
// give, such as falling, nearly flat or NaN.
class Line final : public wz_warp_function {
 public:
  Line(real64 slope, real64 offset) : fSlope(slope), fOffset(offset) {}
  real64 Evaluate(real64 x) const override { return fSlope * x + fOffset; }

 private:
  real64 fSlope, fOffset;
};

}  // namespace

TEST(WarpFunction, RectilinearRatioAtAmountZeroAndOne) {
  const wz_rectilinear_model_ratio_function off(1.0, -0.2, 0.05, 0.01, 0.0);
  const wz_rectilinear_model_ratio_function full(1.0, -0.2, 0.05, 0.01, 1.0);
  for (real64 x : {0.0, 0.1, 0.7, 2.0}) {
    EXPECT_EQ(off.Evaluate(x), 1.0) << x;
    // The argument is already r², so the terms run x, x², x³. At x = 2 the sum is 1 - 0.4 + 0.2 +
    // 0.08 = 0.88.
    EXPECT_NEAR(full.Evaluate(x), 1.0 - 0.2 * x + 0.05 * x * x + 0.01 * x * x * x, 1e-15) << x;
  }
  // The norm and radius forms are the model ratio at scaled arguments.
  const wz_rectilinear_norm_ratio_function norm(full, 0.25);
  const wz_rectilinear_norm_radius_function radius(norm);
  const wz_rectilinear_model_radius_function model(full);
  // 0.25 × 0.8 = 0.2 on the squared radius; for the plain radius below, the factor is sqrt(0.25) =
  // 0.5.
  EXPECT_NEAR(norm.Evaluate(0.8), full.Evaluate(0.2), 1e-15);
  EXPECT_NEAR(radius.Evaluate(0.6), model.Evaluate(0.5 * 0.6), 1e-15);
}

TEST(WarpFunction, FisheyeRatio) {
  // The two focal lengths enter through their geometric mean, sqrt(400 × 900) = 600.
  const real64 f = std::sqrt(400.0 * 900.0);
  const wz_fisheye_pixel_ratio_function off(0.1, -0.02, 400.0, 900.0, 1.0, 0.0, 1.0);
  const wz_fisheye_pixel_ratio_function full(0.1, -0.02, 400.0, 900.0, 1.0, 1.0, 2.0);
  for (real64 x : {-1.0, 0.0, 100.0, 250000.0}) EXPECT_DOUBLE_EQ(off.Evaluate(x), 1.0 / f) << x;
  EXPECT_DOUBLE_EQ(full.Evaluate(0.0), 1.0 / f);
  // A squared radius of zero or below takes the limit 1/f instead of dividing by the radius; the
  // last constructor argument, 2 here, does not enter that value.
  EXPECT_DOUBLE_EQ(full.Evaluate(-4.0), 1.0 / f);
  // 300 / 600 = 0.5 gives θ = 0.4636 and a distorted angle d of about 0.4732.
  const real64 rho = 300.0, theta = std::atan(rho / f);
  const real64 d = theta * (1.0 + 0.1 * theta * theta - 0.02 * std::pow(theta, 4));
  EXPECT_NEAR(full.Evaluate(rho * rho), 2.0 * d / rho, 1e-15);
  // The radius form divides the scale out again.
  const wz_fisheye_pixel_radius_function radius(full);
  EXPECT_NEAR(radius.Evaluate(rho), d, 1e-13);
  // 150 × 2 gives the radius 300, and in the next check 300 × 300 gives its square, so both reach
  // the same point of the model.
  EXPECT_NEAR(wz_fisheye_norm_radius_function(radius, 150.0).Evaluate(2.0), d, 1e-13);
  EXPECT_NEAR(wz_fisheye_norm_ratio_function(full, 300.0).Evaluate(300.0), full.Evaluate(rho * rho), 1e-15);
}

TEST(WarpFunction, CombinedRatioTakesItsValueAtZeroFromTwoToTheMinusFourteen) {
  const wz_rectilinear_model_ratio_function ratio(1.0, -0.3, 0.0, 0.0, 1.0);
  const wz_rectilinear_norm_radius_function radius(wz_rectilinear_norm_ratio_function(ratio, 4.0));
  const wz_warp_combined_ratio_function combined(radius, 2.0);
  // The combined ratio is radius(x) / (2x), which would be 0/0 at zero, so arguments of zero and
  // below take the value at 2^-14.
  const real64 atZero = radius.Evaluate(std::ldexp(1.0, -14)) / (2.0 * std::ldexp(1.0, -14));
  EXPECT_EQ(combined.Evaluate(0.0), atZero);
  EXPECT_EQ(combined.Evaluate(-1.0), atZero);
  EXPECT_TRUE(std::isfinite(combined.Evaluate(0.0)));
  // The norm scale 4 doubles the radius: 0.5 becomes 1, the model gives 1 - 0.3 = 0.7, and
  // dividing by 2 × 0.5 leaves 0.7.
  EXPECT_NEAR(combined.Evaluate(0.5), ratio.Evaluate(1.0), 1e-15);
}

TEST(WarpFunction, InverseStaysWithinItsBound) {
  const wz_rectilinear_model_radius_function barrel(wz_rectilinear_model_ratio_function(1.0, -0.2, 0.0, 0.0, 1.0));
  // r(1 - 0.2r²) rises until r = 1.29, so with the bound at 1.2 there is a single solution to
  // find.
  EXPECT_NEAR(barrel.Evaluate(barrel.EvaluateInverse(0.5, 1.2)), 0.5, 1e-9);
  struct Case {
    real64 slope, offset, y, upper;
  };
  const Case cases[] = {
      {1.0, 0.0, 5.0, 2.0},   // above the range: pinned to upper
      {1.0, 0.0, -3.0, 2.0},  // below: pinned to 0
      {-4.0, 1.0, 0.5, 1.0},
      {std::numeric_limits<real64>::quiet_NaN(), 0.0, 1.0, 3.0},
  };
  for (const Case& c : cases) {
    const real64 x = Line(c.slope, c.offset).EvaluateInverse(c.y, c.upper);
    // A NaN result would fail both comparisons, so the NaN slope must still produce a number
    // between 0 and upper.
    EXPECT_GE(x, 0.0) << c.slope;
    EXPECT_LE(x, c.upper) << c.slope;
  }
  // Flat between the ends: upper at once.
  EXPECT_EQ(Line(1e-12, 1.0).EvaluateInverse(0.0, 3.0), 3.0);
}
