/*
 * Tests the polynomial vignette model and the piecewise linear one. Rescale moves the polynomial
 * model into pixels and derives the inverse coefficients from its parameters, so they are read
 * only after it.
 */
#include "calibration/models/models/TVignetteModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "calibration/models/models/TPiecewiseLinearVignetteModel.h"

TEST(TVignetteModel, DefaultsValidityAndIdentity) {
  TVignetteModel m;
  EXPECT_TRUE(m.IsValid());
  EXPECT_TRUE(m.IsUsable());
  EXPECT_TRUE(m.IsIdentity());
  EXPECT_EQ(m.fGamma, 0.45454543828964233);
  m.SetAdjustment(0.5f, 1.0f);
  EXPECT_FALSE(m.IsIdentity());

  TVignetteModel g;
  g.fParam1 = -0.3;
  // A gamma of 0 makes the model an identity whatever its parameters are, and invalid too.
  g.fGamma = 0;
  EXPECT_FALSE(g.IsValid());
  EXPECT_TRUE(g.IsIdentity());
}

TEST(TVignetteModel, RescaleDerivesInverseAndFrame) {
  TVignetteModel m;
  m.fParam1 = 0.2;
  m.fParam2 = 0.05;
  m.fParam3 = 0.01;
  m.fCenterX = 0.4f;
  m.Rescale(4000, 3000, 0.0f, false);
  // The inverse comes from the power series of 1 / (1 + p1 t + p2 t^2 + p3 t^3): -p1, then p1^2 -
  // p2 = 0.04 - 0.05, then 2 p1 p2 - p1^3 - p3 = 0.02 - 0.008 - 0.01.
  EXPECT_NEAR(m.fInverse1, -0.2, 1e-15);
  EXPECT_NEAR(m.fInverse2, -0.01, 1e-15);
  EXPECT_NEAR(m.fInverse3, 0.002, 1e-15);
  EXPECT_FLOAT_EQ(m.fCenterX, 1600);
  EXPECT_FLOAT_EQ(m.fFocalX, 4000);
  EXPECT_NEAR(m.fCornerRadius2, std::pow(2400.0 / 4000, 2) + std::pow(1500.0 / 4000, 2), 1e-6);

  TVignetteModel k;
  k.fFocalX = 0.5f;
  k.fFocalY = 0.25f;
  k.Rescale(100, 50, 2.0f, false);  // focal imposed, ratio kept
  EXPECT_FLOAT_EQ(k.fFocalX, 200);
  EXPECT_FLOAT_EQ(k.fFocalY, 100);
  TVignetteModel z;
  z.fFocalX = 0;
  z.Rescale(100, 50, 2.0f, true);  // absent focal lengths are replaced even when kept
  EXPECT_FLOAT_EQ(z.fFocalY, 200);
}

TEST(TVignetteModel, EqualityUsesDoubleEpsilonOnFloatFields) {
  TVignetteModel a;
  std::unique_ptr<TVignetteModel> b(a.Clone());
  EXPECT_TRUE(a.IsEqual(*b));
  // The next float after 0.5 is about 6e-8 away: below FLT_EPSILON, yet far above the double
  // epsilon.
  b->fCenterX = std::nextafter(0.5f, 1.0f);
  EXPECT_FALSE(a.IsEqual(*b));
  b->fCenterX = 0.5f;
  b->SetAdjustment(3, 4);  // not compared
  EXPECT_TRUE(a.IsEqual(*b));
  b->SwapXY();
  b->fFocalX = 2;
  b->SwapXY();
  EXPECT_FLOAT_EQ(b->fFocalY, 2);
}

TEST(TPiecewiseLinearVignetteModel, Validity) {
  struct Case {
    std::vector<double> points;
    bool valid;
  };
  // Points are flat pairs of position and value. A valid list has at least two pairs, rising
  // positions from 0 or above, a first value of 1 and no value above 1.
  const Case cases[] = {
      {{0, 1, 0.5, 0.9, 1.0, 0.7}, true},
      {{0, 1, 0.5, 1.0, 1.0, 0.7}, true},
      {{0, 1, 0, 0.9, 1.0, 0.7}, false},
      {{0, 1}, false},
      {{0, 1, 0.5}, false},
      {{0, 1, 0.5, 1.2}, false},
      {{-0.1, 1, 0.5, 0.9}, false},
      {{0, 0.8, 0.5, 0.9}, false},
  };
  for (const Case& c : cases) {
    TPiecewiseLinearVignetteModel m;
    m.fPoints = c.points;
    EXPECT_EQ(m.IsValid(), c.valid) << c.points.size();
    EXPECT_FALSE(m.IsUsable());
  }
  TPiecewiseLinearVignetteModel a;
  a.fPoints = {0, 1, 1, 0.5};
  std::unique_ptr<TPiecewiseLinearVignetteModel> b(a.Clone());
  EXPECT_TRUE(a.IsEqual(*b));
  b->fPoints.push_back(2);
  EXPECT_FALSE(a.IsEqual(*b));
}
