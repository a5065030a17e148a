/*
 * Checks how two lens models measured at different focal lengths are blended into one for a focal
 * length between them. Coefficients are first rescaled to a common radius, then mixed by weight,
 * then rescaled to the blended focal length, and the helpers here repeat that arithmetic
 * independently. Distortion, lateral colour and vignetting each have their own Blend with the same
 * argument order. The fixture captures the messages logged when two models cannot be blended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "tests/support/ErrorCode.h"

namespace {

// A global, because the log hook is a plain function pointer and cannot carry the fixture with it.
std::vector<std::string> gLogged;

void Collect(const char* message) { gLogged.emplace_back(message); }

class LensProfileBlend : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogged.clear();
    wz_set_lens_blend_log(Collect);
  }
  // Takes the hook off again so that blends in later tests do not reach Collect.
  void TearDown() override { wz_set_lens_blend_log(nullptr); }
};

wz_lens_distortion_profile Model(real64 fx, real64 fy, real64 k1, real64 k2, real64 k3) {
  wz_lens_distortion_profile d;
  d.fCommon.fFocalLengthX = fx;
  d.fCommon.fFocalLengthY = fy;
  // Both residuals are set to real values so that the -1 in a blended result is seen to come from
  // the blend.
  d.fCommon.fResidualMeanError = 0.3;
  d.fCommon.fResidualStandardDeviation = 0.2;
  d.fRadial[0] = k1;
  d.fRadial[1] = k2;
  d.fRadial[2] = k3;
  d.fTangential[0] = 0.001;
  return d;
}

// Coefficients blended at normalised focal lengths fA and fB with radial weight wt, brought back at m.
std::vector<real64> Expected(const wz_lens_distortion_profile& a, const wz_lens_distortion_profile& b, real64 fA,
                             real64 fB, real64 m, real64 wt) {
  std::vector<real64> r;
  for (uint32 i = 0; i < 3; ++i) {
    // The terms go with the radius to the powers 2, 4 and 6, and the radius is measured in focal
    // lengths. Dividing by f to the same power gives coefficients for one common radius, where
    // they can be mixed. With k1 = -0.3 and f = 0.8 that is -0.3 / 0.64 = -0.46875, and
    // multiplying by 0.64 again gives back -0.3.
    const real64 p = 2.0 * (i + 1);
    const real64 ka = a.fRadial[i] / std::pow(fA, p), kb = b.fRadial[i] / std::pow(fB, p);
    r.push_back((ka + (kb - ka) * wt) * std::pow(m, p));
  }
  return r;
}

void ExpectRadial(const wz_lens_distortion_profile& r, const std::vector<real64>& expected) {
  // The tolerance grows with large coefficients and stays at about 1e-12 for those near zero.
  for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(r.fRadial[i], expected[i], 1e-12 * (1 + std::fabs(expected[i]))) << i;
}

TEST_F(LensProfileBlend, WeightZeroGivesTheFirstModel) {
  const wz_lens_distortion_profile a = Model(0.8, 0.8, -0.3, 0.1, -0.01), b = Model(1.6, 1.6, -0.1, 0.02, 0);
  wz_lens_distortion_profile r;
  ASSERT_TRUE(wz_lens_distortion_profile::Blend(a, b, 24, 70, 0, r));
  for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(r.fRadial[i], a.fRadial[i], 1e-15) << i;
  EXPECT_EQ(r.fCommon.fFocalLengthX, 0.8);
  EXPECT_EQ(r.fCommon.fImageXCenter, 0.5);
  // Nobody measured the blended model, so its residuals read -1 even at weight zero, where
  // everything else checked is the first model's.
  EXPECT_EQ(r.fCommon.fResidualMeanError, -1);
  EXPECT_EQ(r.fCommon.fResidualStandardDeviation, -1);
  EXPECT_EQ(r.fTangential, a.fTangential);

  wz_lens_vignetting_profile va, vb, vr;
  va.fCommon = a.fCommon;
  vb.fCommon = b.fCommon;
  va.fCoefficients[0] = -0.4;
  vb.fCoefficients[0] = -0.1;
  wz_lens_vignetting_profile::Blend(va, vb, 24, 70, 0, vr);
  EXPECT_NEAR(vr.fCoefficients[0], -0.4, 1e-15);
  EXPECT_FALSE(vr.fPiecewise.IsValid());
}

TEST_F(LensProfileBlend, NodeFocalLengthsNormaliseWhenTheModelsHaveNone) {
  const wz_lens_distortion_profile a = Model(0, 0, -0.3, 0.1, -0.01), b = Model(0, 0, -0.1, 0.02, 0.004);
  // The blended focal length is linear in the weight: 24 + 46 * 0.4 = 42.4.
  const real64 w = 0.4, m = 24 + (70 - 24) * w;
  // The radial weight is linear in 1/f under a square root. The ratio is about 0.0181 / 0.0274 =
  // 0.660, so the weight becomes about 0.813 in place of 0.4.
  const real64 wt = std::sqrt((1 / 24.0 - 1 / m) / (1 / 24.0 - 1 / 70.0));
  wz_lens_distortion_profile r;
  ASSERT_TRUE(wz_lens_distortion_profile::Blend(a, b, 24, 70, w, r));
  ExpectRadial(r, Expected(a, b, 24, 70, m, wt));
  EXPECT_NEAR(r.fTangential[0], 0.001, 1e-15);  // tangential terms take the plain weight

  // A node without a focal length mixes the coefficients as they stand.
  for (const real64 fa : {-1.0, 0.0}) {
    ASSERT_TRUE(wz_lens_distortion_profile::Blend(a, b, fa, 70, w, r));
    for (uint32 i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(r.fRadial[i], a.fRadial[i] + (b.fRadial[i] - a.fRadial[i]) * w);
  }
}

TEST_F(LensProfileBlend, RadialWeight) {
  // Equal normalised focal lengths take the plain weight.
  {
    // The geometric means are equal, sqrt(1 * 1) and sqrt(0.5 * 2), so the formula in 1/f would
    // divide zero by zero. The blended mean still differs from 1, which is why m is taken from the
    // result.
    const wz_lens_distortion_profile a = Model(1, 1, -0.3, 0, 0), b = Model(0.5, 2, -0.1, 0, 0);
    wz_lens_distortion_profile r;
    ASSERT_TRUE(wz_lens_distortion_profile::Blend(a, b, 24, 70, 0.25, r));
    const real64 m = std::sqrt(r.fCommon.fFocalLengthX * r.fCommon.fFocalLengthY);
    ExpectRadial(r, Expected(a, b, 1, 1, m, 0.25));
  }
  // The blended focal length beyond both ends gives the second model's terms,
  // from either side: fA < fB < m (root above 1) and fB < fA < m (negative under the root).
  struct Case {
    real64 ax, ay, bx, by;
  };
  // X and Y are blended separately, giving 1.55 and 6.5, whose geometric mean of about 3.17
  // exceeds both 1 and 3. In the first case the ratio is about 1.03, in the second about -0.03,
  // and the weight must come out as 1 in both.
  for (const Case& c : {Case{0.1, 10, 3, 3}, Case{3, 3, 0.1, 10}}) {
    const wz_lens_distortion_profile a = Model(c.ax, c.ay, -0.3, 0.1, 0), b = Model(c.bx, c.by, -0.1, 0.02, 0.003);
    wz_lens_distortion_profile r;
    ASSERT_TRUE(wz_lens_distortion_profile::Blend(a, b, 24, 70, 0.5, r));
    const real64 fA = std::sqrt(c.ax * c.ay), fB = std::sqrt(c.bx * c.by);
    const real64 m = std::sqrt(r.fCommon.fFocalLengthX * r.fCommon.fFocalLengthY);
    ASSERT_GT(m, std::max(fA, fB));
    ExpectRadial(r, Expected(a, b, fA, fB, m, 1.0));
  }
}

TEST_F(LensProfileBlend, MismatchedModelsGiveNoBlend) {
  wz_lens_lateral_ca_profile a, b, r;
  b.fPlaneCount = 2;
  r.fPlane[0].fRadial[0] = 9;  // marks the result, which stays as it was
  EXPECT_FALSE(wz_lens_lateral_ca_profile::Blend(a, b, 24, 70, 0.5, r));
  EXPECT_EQ(r.fPlane[0].fRadial[0], 9);
  ASSERT_EQ(gLogged.size(), 1u);
  EXPECT_EQ(gLogged[0], "Mismatch planes in wz_lens_lateral_ca_profile::Blend.");

  b.fPlaneCount = 3;
  // With the plane counts now equal, the kinds are compared plane by plane, and one differing
  // plane refuses the whole blend.
  b.fPlane[1].fKind = kLensModelKindFisheye;
  EXPECT_FALSE(wz_lens_lateral_ca_profile::Blend(a, b, 24, 70, 0.5, r));
  EXPECT_EQ(r.fPlane[0].fRadial[0], 9);
  ASSERT_EQ(gLogged.size(), 2u);
  EXPECT_EQ(gLogged[1], "Mismatch warp type!");

  b.fPlane[1].fKind = kLensModelKindRectilinear;
  b.fPlane[2].fRadial[0] = 0.002;
  // The focal length of -1 selects the plain weight, so plane 2 gives 0.002 * 0.5 = 0.001. The
  // plane beyond the count of three stays at its default.
  ASSERT_TRUE(wz_lens_lateral_ca_profile::Blend(a, b, -1, 70, 0.5, r));
  EXPECT_EQ(r.fPlaneCount, 3u);
  EXPECT_DOUBLE_EQ(r.fPlane[2].fRadial[0], 0.001);
  EXPECT_EQ(r.fPlane[3], wz_lens_distortion_profile());
}

TEST_F(LensProfileBlend, VignettingGainsResampleTheOtherPolynomial) {
  wz_lens_vignetting_profile a, b, r;
  a.fCommon.fFocalLengthX = a.fCommon.fFocalLengthY = 0.8;
  b.fCommon.fFocalLengthX = b.fCommon.fFocalLengthY = 1.6;
  a.fCoefficients[0] = -0.5;
  // One model has a table of gains and the other a polynomial alone, so the blend has to sample
  // the polynomial before it can mix the two.
  a.fPiecewise.Add(0, 1);
  a.fPiecewise.Add(0.3, 0.93);
  a.fPiecewise.Add(0.8, 0.7);
  b.fCoefficients[0] = -0.2;
  b.fCoefficients[1] = 0.05;
  const real64 w = 0.5;
  wz_lens_vignetting_profile::Blend(a, b, 24, 70, w, r);
  ASSERT_TRUE(r.fPiecewise.IsValid());
  // m is the blended focal length at weight 0.5. u is the table's last position in common units,
  // 0.8 * 0.8 = 0.64, and samples of the other model stop there.
  const real64 fA = 0.8, fB = 1.6, m = 1.2, u = 0.8 * fA;
  // a's three positions and b's 32 samples up to the same physical radius:
  // both start at 0 and end at u (b's end within rounding).
  EXPECT_GE(r.fPiecewise.X.size(), 3u + 32u - 2u);
  EXPECT_LE(r.fPiecewise.X.size(), 3u + 32u - 1u);
  EXPECT_NEAR(r.fPiecewise.X.back(), u / m, 1e-15);
  for (const real64 x : a.fPiecewise.X) {
    EXPECT_TRUE(std::any_of(r.fPiecewise.X.begin(), r.fPiecewise.X.end(), [&](real64 rx) {
      return std::fabs(rx - x * fA / m) < 1e-15;
    })) << x;
  }
  const dng_piecewise_linear sampled = b.SampleAsPiecewise(fB, u).fPiecewise;
  for (size_t i = 0; i < r.fPiecewise.X.size(); ++i) {
    const real64 radius = r.fPiecewise.X[i] * m;  // in units of the larger image dimension
    const real64 ra = radius / fA, rb = radius / fB;
    const real64 ga = a.fPiecewise.Evaluate(ra);
    const real64 gb = sampled.Evaluate(rb);
    EXPECT_NEAR(r.fPiecewise.Y[i], ga + (gb - ga) * w, 1e-12) << i;
  }
  // Vignetting terms take the plain weight and not the square-root one of the radial terms:
  // -0.78125 and -0.078125 mix to -0.4296875, and times 1.44 that is -0.61875.
  const real64 ka = -0.5 / (fA * fA), kb = -0.2 / (fB * fB);
  EXPECT_NEAR(r.fCoefficients[0], (ka + (kb - ka) * w) * m * m, 1e-12);

  const wz_lens_vignetting_profile s = b.SampleAsPiecewise(2.0, 1.0);
  ASSERT_EQ(s.fPiecewise.X.size(), 32u);
  EXPECT_EQ(s.fPiecewise.X[0], 0);
  // The second argument is a radius in common units, so the last position is 1.0 / 2.0 = 0.5.
  EXPECT_DOUBLE_EQ(s.fPiecewise.X[31], 0.5);
  EXPECT_DOUBLE_EQ(s.fPiecewise.Y[31], b.EvaluateGain(0.5));
  EXPECT_EQ(s.fCoefficients, b.fCoefficients);
}

TEST_F(LensProfileBlend, PiecewiseAndVectorBlends) {
  dng_piecewise_linear a, b;
  a.Add(0, 1);
  a.Add(1, 0.5);
  b.Add(0.5, 0.8);
  b.Add(2, 0.4);
  const dng_piecewise_linear r = BlendPiecewise(a, b, 0.25);
  // The result has every position of both curves. Outside its own range a curve keeps its end
  // value: b counts as 0.8 at 0, and a counts as 0.5 at 2. Inside it is interpolated, so a is 0.75
  // at 0.5.
  ASSERT_EQ(r.X, (std::vector<real64>{0, 0.5, 1, 2}));
  EXPECT_DOUBLE_EQ(r.Y[0], 1 + 0.25 * (0.8 - 1));
  EXPECT_DOUBLE_EQ(r.Y[1], 0.75 + 0.25 * (0.8 - 0.75));
  EXPECT_DOUBLE_EQ(r.Y[3], 0.5 + 0.25 * (0.4 - 0.5));
  EXPECT_EQ(BlendPiecewise(a, b, 0), a);
  // A weight above 1 gives the second curve itself and does not extrapolate.
  EXPECT_EQ(BlendPiecewise(a, b, 1.5), b);
  EXPECT_EQ(DngErrorOf([&] { BlendPiecewise(a, dng_piecewise_linear(), 0.5); }), dng_error_program);

  dng_vector v3(3), v2(2);
  v3[0] = 2;
  // A new dng_vector is all zeros, so this is 2 + (0 - 2) * 0.25 = 1.5.
  EXPECT_DOUBLE_EQ(BlendVector(v3, dng_vector(3), 0.25)[0], 1.5);
  EXPECT_EQ(DngErrorOf([&] { BlendVector(v3, v2, 0.5); }), dng_error_program);
}

}  // namespace
