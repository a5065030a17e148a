/*
 * Exercises response curves as maps with a value, a slope and an inverse: the identity, a mean
 * curve bent by five coefficients, and a curve read straight from a lookup table. The fixed sample
 * data is checked for shape, then serves as the reference for the coefficient curve's values,
 * derivatives and prior. Coefficients travel through a pointer that the callee advances. Setting
 * them refills the curve at once but leaves the inverse stale until the next Inverse call, which
 * the build counter makes visible.
 */
#include "calibration/profiles/ResponseCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calibration/profiles/ResponseBasisData.h"

namespace {

using namespace Vignetting;
namespace basis = Vignetting::ResponseBasis;

TEST(ResponseCurve, IdentityIsNeutral) {
  IdentityResponse id;
  // Inputs outside 0 to 1 pass through unclamped here, unlike in the coefficient curve, which
  // holds its end values.
  for (float u : {-0.5f, 0.0f, 0.3f, 1.0f, 2.0f}) {
    EXPECT_EQ(id.Evaluate(u), u);
    EXPECT_EQ(id.Inverse(u), u);
    EXPECT_EQ(id.Derivative(u), 1.0f);
  }
  EXPECT_TRUE(id.IsIncreasing());
  EXPECT_EQ(id.MinSlope(), 1.0f);
  EXPECT_EQ(id.Count(), 0u);
  EXPECT_EQ(id.RegularizationCount(), 0u);
  EXPECT_NE(dynamic_cast<IdentityResponse*>(id.Clone().get()), nullptr);
}

// The mean runs from 0 to 1 and the basis curves vanish at both ends, so no choice of coefficients
// can move the end points.
TEST(ResponseCurve, FixedDataHasTheStatedShape) {
  EXPECT_EQ(basis::kMeanCurve[0], 0.0f);
  EXPECT_EQ(basis::kMeanCurve[basis::kSamples - 1], 1.0f);
  for (int j = 1; j < basis::kSamples; ++j) ASSERT_GT(basis::kMeanCurve[j], basis::kMeanCurve[j - 1]) << j;
  for (int i = 0; i < basis::kCurves; ++i) {
    const float* h = basis::kBasisCurves + i * basis::kSamples;
    EXPECT_EQ(h[0], 0.0f) << i;
    EXPECT_EQ(h[basis::kSamples - 1], 0.0f) << i;
    float largest = 0.0f;
    for (int j = 0; j < basis::kSamples; ++j) largest = std::max(largest, std::fabs(h[j]));
    EXPECT_GT(largest, 0.5f) << i;
  }
  for (int r = 0; r < basis::kPriorSize; ++r) {
    for (int c = 0; c < basis::kPriorSize; ++c) EXPECT_EQ(basis::kPrior[r * 5 + c], basis::kPrior[c * 5 + r]);
    if (r > 0) {
      // With rows of five, r * 6 is r * 5 + r, the diagonal entry: indices 0, 6, 12, 18, 24 must
      // grow strictly.
      EXPECT_GT(basis::kPrior[r * 6], basis::kPrior[(r - 1) * 6]);
    }
  }
}

TEST(ResponseCurve, BasisResponseAfterResetIsTheMeanCurve) {
  LinearBasisResponse f(5);
  EXPECT_EQ(f.Curve(), nullptr);  // built by the first Reset or SetParams
  f.Reset();
  EXPECT_EQ(f.Count(), 5u);
  EXPECT_EQ(f.RegularizationCount(), 5u);
  EXPECT_EQ(f.Evaluate(0.0f), 0.0f);
  EXPECT_EQ(f.Evaluate(1.0f), 1.0f);
  EXPECT_EQ(f.Evaluate(-0.2f), 0.0f);
  EXPECT_EQ(f.Evaluate(1.3f), 1.0f);
  // Outside the range the value is held constant, so the slope has to be zero there to agree with
  // it.
  EXPECT_EQ(f.Derivative(-0.2f), 0.0f);
  EXPECT_EQ(f.Derivative(1.3f), 0.0f);
  EXPECT_NEAR(f.Evaluate(512.0f / 1023.0f), basis::kMeanCurve[512], 1e-6f);
  EXPECT_TRUE(f.IsIncreasing());
  EXPECT_GT(f.MinSlope(), 0.0f);
}

// The basis curves share their abscissas and are read at one position
// for all of them: the same values, bit for bit, as each curve's own table
// gives, on the samples, between them, at and past both ends and for NaN.
TEST(ResponseCurve, ParamDerivativesAreTheBasisCurvesTables) {
  LinearBasisResponse f(5);
  std::vector<LookupTable> tables(5);
  for (int i = 0; i < 5; ++i) {
    const float* h = basis::kBasisCurves + i * basis::kSamples;
    tables[size_t(i)].SetSamples(std::vector<float>(h, h + basis::kSamples), basis::kLow, basis::kHigh);
  }
  // The closest floats inside either end, where rounding in the index computation is most likely
  // to pick a wrong interval.
  const float below = std::nextafter(1.0f, 0.0f), above = std::nextafter(0.0f, 1.0f);
  for (float u : {0.0f, above, 1e-3f, 0.37f, 512.0f / 1023.0f, 1022.5f / 1023.0f, below, 1.0f, 1.3f, -0.2f,
                  std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(u);
    float d[5];
    // No Reset or SetParams came before: the curve is linear in its coefficients, so these
    // derivatives do not depend on them.
    f.ParamDerivatives(u, d);
    for (size_t i = 0; i < 5; ++i) {
      const float expected = tables[i].Evaluate(u);
      // NaN compares unequal even to itself, so it needs its own check.
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(d[i])) << i;
      else
        EXPECT_EQ(d[i], expected) << i;
    }
  }
}

// The curve's table is refilled where it stands at every change of the
// coefficients: after other coefficients it is the table a fresh curve of
// the new ones has, and its inverse follows it.
TEST(ResponseCurve, ChangedCoefficientsGiveTheCurveOfTheNewOnes) {
  const std::vector<float> first{0.04f, -0.02f, 0.01f, 0.005f, -0.003f}, second{-0.03f, 0.01f, 0.0f, -0.004f, 0.002f};
  LinearBasisResponse changed(5), fresh(5);
  const float* p = first.data();
  changed.SetParams(p);
  // Forces an inverse to be built from the first coefficients; without it the later checks could
  // not tell a rebuilt inverse from a first one.
  const float probe = changed.Inverse(0.5f);
  p = second.data();
  changed.SetParams(p);
  // SetParams moved the pointer past the five values, so it is set back before the second curve
  // reads them.
  p = second.data();
  fresh.SetParams(p);
  ASSERT_NE(changed.Curve(), nullptr);
  ASSERT_NE(fresh.Curve(), nullptr);
  EXPECT_EQ(changed.Curve()->values, fresh.Curve()->values);
  EXPECT_EQ(changed.Curve()->slopes, fresh.Curve()->slopes);
  EXPECT_EQ(changed.Curve()->lo, fresh.Curve()->lo);
  EXPECT_EQ(changed.Curve()->hi, fresh.Curve()->hi);
  EXPECT_TRUE(changed.IsStale());
  EXPECT_NE(changed.Inverse(0.5f), probe);
  EXPECT_EQ(changed.Inverse(0.5f), fresh.Inverse(0.5f));
  // One build for the probe and one for the first Inverse after the change; the repeated call
  // reuses the second.
  EXPECT_EQ(changed.InverseBuilds(), 2u);
}

TEST(ResponseCurve, ParametersShapeTheCurveAndItsDerivatives) {
  LinearBasisResponse f(5);
  const std::vector<float> theta{0.04f, -0.02f, 0.01f, 0.005f, -0.003f};
  const float* in = theta.data();
  f.SetParams(in);
  EXPECT_EQ(in, theta.data() + 5);
  // The sixth element is a guard: it must still be -1 after GetParams writes five values.
  std::vector<float> out(6, -1.0f);
  float* cursor = out.data();
  f.GetParams(cursor);
  EXPECT_EQ(cursor, out.data() + 5);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5), theta);
  EXPECT_EQ(out[5], -1.0f);

  // df/dtheta_i against a difference of the curve itself.
  const float u = 0.37f;
  float d[5];
  f.ParamDerivatives(u, d);
  for (int i = 0; i < 5; ++i) {
    std::vector<float> moved(theta);
    // Linearity in the coefficients lets a step as large as 0.01 serve, which keeps float rounding
    // small in the quotient.
    moved[i] += 0.01f;
    LinearBasisResponse g(5);
    const float* p = moved.data();
    g.SetParams(p);
    EXPECT_NEAR((g.Evaluate(u) - f.Evaluate(u)) / 0.01f, d[i], 2e-3f) << i;
  }

  // Prior rows are P theta and their Jacobian is P.
  std::vector<float> rows(5);
  float* rc = rows.data();
  f.RegularizationResiduals(rc);
  EXPECT_EQ(rc, rows.data() + 5);
  kelbo_pmt::dense_matrix_f P(5, 5);
  f.RegularizationJacobian(P);
  for (uint32_t r = 0; r < 5; ++r) {
    float s = 0.0f;
    for (uint32_t c = 0; c < 5; ++c) {
      EXPECT_EQ(P(r, c), basis::kPrior[r * 5 + c]);
      s += P(r, c) * theta[c];
    }
    EXPECT_FLOAT_EQ(rows[r], s);
  }

  auto copy = f.Clone();
  for (float v : {0.1f, 0.5f, 0.9f}) EXPECT_EQ(copy->Evaluate(v), f.Evaluate(v));
}

TEST(ResponseCurve, InverseIsRebuiltOnlyAfterAChange) {
  LinearBasisResponse f(5);
  f.Reset();
  // The first of these three calls builds the inverse and the other two share it, hence a count of
  // 1.
  for (float u : {0.05f, 0.3f, 0.8f}) EXPECT_NEAR(f.Inverse(f.Evaluate(u)), u, 2e-3f);
  EXPECT_EQ(f.InverseBuilds(), 1u);
  f.Inverse(0.5f);
  EXPECT_EQ(f.InverseBuilds(), 1u);

  const std::vector<float> theta{0.05f, 0.0f, 0.0f, 0.0f, 0.0f};
  const float* in = theta.data();
  f.SetParams(in);
  EXPECT_TRUE(f.IsStale());
  const float v = f.Evaluate(0.6f);
  EXPECT_NEAR(f.Inverse(v), 0.6f, 2e-3f);
  EXPECT_EQ(f.InverseBuilds(), 2u);
}

TEST(ResponseCurve, MinSlopeSkipsTheDarkestCodes) {
  // Four falling slopes at the start, rising after: only indices from 4
  // on count, so the smallest slope is positive.
  std::vector<float> v(1024);
  // Samples 0 to 4 are 0.010, 0.009, 0.008, 0.007, 0.006 and sample 5 is 0.007, so slope 3 is the
  // last falling one and slope 4 the first rising one.
  for (int j = 0; j < 1024; ++j) v[j] = j < 5 ? 0.01f - 0.001f * float(j) : 0.007f + 0.001f * float(j - 5);
  LookupTable table;
  table.SetSamples(v, 0.0f, 1.0f);
  LookupResponse f(table);
  EXPECT_GT(f.MinSlope(), 0.0f);
  // Unlike MinSlope, this test counts the dark end too, so the two can disagree on the same table.
  EXPECT_FALSE(f.IsIncreasing());

  // A curve without samples answers 0 to value, slope and inverse queries.
  LookupResponse empty;
  EXPECT_EQ(empty.Evaluate(0.5f), 0.0f);
  EXPECT_EQ(empty.MinSlope(), 0.0f);
  EXPECT_EQ(empty.Inverse(0.5f), 0.0f);
}

}  // namespace
