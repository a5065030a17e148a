/*
 * Exercises the camera models from plain scaling to radial, tangential and fisheye distortion. A
 * model starts in normalised units; Rescale turns centre and focal lengths into pixels and derives
 * the corner radius or angle and the coefficients that MapAdjusted reads, so scale and corner term
 * have to be set before it. Map and MapAdjusted take an undistorted position to the distorted one,
 * which lets OpenCV's projections serve as the reference. The rest covers validity limits, which
 * fields each equality looks at, and cloning.
 */
#include "calibration/models/models/TCameraModel.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Model = std::unique_ptr<TGenericCameraModel>;

TEST(TCameraModelTest, DefaultsAndValidity) {
  TGenericCameraModel m;
  EXPECT_TRUE(m.IsValid());
  EXPECT_TRUE(m.IsUsable());
  EXPECT_EQ(m.fResidualStdDev, -1.0f);
  float x, y;
  m.Map(&x, &y, 0.25f, 0.8f);  // scale 1: identity
  EXPECT_EQ(x, 0.25f);
  EXPECT_EQ(y, 0.8f);
  m.MapAdjusted(&x, &y, 0.25f, 0.8f);  // no Rescale yet: both coefficients 0
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(y, 0.5f);

  // Valid asks for a centre within 0 to 1 and focal lengths that are not negative; usable also
  // wants both focal lengths above FLT_EPSILON, so exactly FLT_EPSILON is valid but not usable. A
  // NaN fails both.
  struct Case {
    float cx, cy, fx, fy;
    bool valid, usable;
  } cases[] = {
      {0.0f, 1.0f, 0.3f, 0.3f, true, true},  // bounds are inclusive
      {0.5f, 0.5f, 0.0f, 0.0f, true, false},
      {0.5f, 0.5f, FLT_EPSILON, 1.0f, true, false},
      {1.01f, 0.5f, 1.0f, 1.0f, false, false},
      {0.5f, -0.01f, 1.0f, 1.0f, false, false},
      {0.5f, 0.5f, -1.0f, 1.0f, false, false},
      {std::nanf(""), 0.5f, 1.0f, 1.0f, false, false},
      {0.5f, 0.5f, 1.0f, std::nanf(""), false, false},
  };
  for (const Case& c : cases) {
    TTangentialDistortCameraModel t;
    t.fCenterX = c.cx;
    t.fCenterY = c.cy;
    t.fFocalX = c.fx;
    t.fFocalY = c.fy;
    EXPECT_EQ(t.IsValid(), c.valid) << c.cx << " " << c.cy << " " << c.fx << " " << c.fy;
    EXPECT_EQ(t.IsUsable(), c.usable) << c.cx << " " << c.cy << " " << c.fx << " " << c.fy;
  }
}

TEST(TCameraModelTest, RescaleImposesFocalAndFindsTheFarthestCorner) {
  const float f = 0.7f;
  TRadialDistortCameraModel ratio, keep;
  for (TRadialDistortCameraModel* m : {&ratio, &keep}) {
    m->fFocalX = 0.5f;
    m->fFocalY = 0.6f;
  }
  // The last argument decides whether the model's own focal lengths stay. With false the imposed
  // 0.7 replaces them but their ratio 0.6 / 0.5 = 1.2 is kept: 0.7 * 4000 = 2800 and 1.2 * 2800 =
  // 3360. With true they are only converted to pixels.
  ratio.Rescale(4000, 3000, f, false);
  keep.Rescale(4000, 3000, f, true);
  EXPECT_FLOAT_EQ(ratio.fFocalX, f * 4000);
  EXPECT_FLOAT_EQ(ratio.fFocalY, 1.2f * f * 4000);
  EXPECT_FLOAT_EQ(keep.fFocalX, 2000);
  EXPECT_FLOAT_EQ(keep.fFocalY, 2400);
  EXPECT_FLOAT_EQ(keep.fCenterX, 2000);
  EXPECT_FLOAT_EQ(keep.fCenterY, 1500);

  // Absent focal lengths take the imposed focal on both axes.
  TGenericCameraModel absent;
  absent.fFocalX = absent.fFocalY = 0.0f;
  absent.Rescale(4000, 3000, 0.9f, true);
  EXPECT_FLOAT_EQ(absent.fFocalX, 3600);
  EXPECT_FLOAT_EQ(absent.fFocalY, 3600);
  // A focal at or below the epsilon changes nothing.
  TGenericCameraModel untouched;
  untouched.fFocalX = 0.5f;
  untouched.fFocalY = 0.6f;
  // Focal lengths are in units of the longer side, whichever axis that is: for 10 x 20 they become
  // 0.5 * 20 = 10 and 0.6 * 20 = 12. The centre is scaled by each axis's own size.
  untouched.Rescale(10, 20, FLT_EPSILON, false);
  EXPECT_FLOAT_EQ(untouched.fFocalX, 10);
  EXPECT_FLOAT_EQ(untouched.fFocalY, 12);

  // Centre 0.3 lies 0.7 from the farther side; 0.5 lies 0.5 from both.
  TGenericCameraModel off;
  off.fCenterX = 0.3f;
  off.fFocalX = off.fFocalY = 1.0f;
  off.SetScaleAndCornerTerm(1.0f, 0.2f);
  off.Rescale(100, 80, 0.0f, false);
  const double ax = 70.0 / 100.0, ay = 40.0 / 100.0;
  EXPECT_NEAR(off.fCornerRadius2, ax * ax + ay * ay, 1e-6);
  // At the farthest corner the adjusted factor is scale plus corner term.
  float x, y;
  // The centre is at (30, 40) and the focal length is 100, so (100, 0) is the corner farthest
  // away, offset by (70, -40). The factor there is 1.0 + 0.2, which puts the result at (114, -8),
  // outside the frame.
  off.MapAdjusted(&x, &y, 100.0f, 0.0f);
  EXPECT_NEAR(x, 30.0 + 70.0 * 1.2, 1e-3);
  EXPECT_NEAR(y, 40.0 - 40.0 * 1.2, 1e-3);
}

TEST(TCameraModelTest, EqualityLooksAtTheRightFields) {
  TRadialDistortCameraModel a, b;
  b.fRadial2 = 0.01f;
  b.fScale = 3.0f;  // not compared
  EXPECT_TRUE(a.IsEqual(b));
  // IsEqual compares neither the radial coefficients nor the scale; IsEqualDistortion adds the
  // coefficients, with a tolerance that lets half of FLT_EPSILON pass.
  EXPECT_FALSE(a.IsEqualDistortion(b));
  b.fRadial2 = a.fRadial2 + FLT_EPSILON / 2;
  EXPECT_TRUE(a.IsEqualDistortion(b));
  b.fCenterX += 1e-3f;
  EXPECT_FALSE(a.IsEqual(b));

  TFisheyeCameraModel fish;
  TGenericCameraModel generic;
  EXPECT_FALSE(a.IsEqual(fish));  // kinds differ
  EXPECT_FALSE(fish.IsEqual(a));
  EXPECT_FALSE(generic.IsEqual(a));
  TFisheyeCameraModel fish2;
  fish2.fRadial1 = 0.1f;
  EXPECT_TRUE(fish.IsEqual(fish2));
  EXPECT_FALSE(fish.IsEqualDistortion(fish2));

  TTangentialDistortCameraModel t1, t2;
  t2.fTangential2 = 0.001f;
  // The tangential terms count in IsEqualTangential alone, so two models that differ only there
  // still pass IsEqualDistortion.
  EXPECT_TRUE(t1.IsEqualDistortion(t2));
  EXPECT_FALSE(t1.IsEqualTangential(t2));

  TGenericCameraModel nan;
  nan.fResidualMean = std::nanf("");
  // NaN compares unequal to everything, so a model with a NaN residual is not even equal to
  // itself.
  EXPECT_FALSE(nan.IsEqual(nan));
}

TEST(TCameraModelTest, CloneKeepsClassAndEveryFieldAndSwapTwiceRestores) {
  TTangentialDistortCameraModel t;
  t.fCenterX = 0.4f;
  t.fCenterY = 0.55f;
  t.fFocalX = 0.9f;
  t.fFocalY = 0.95f;
  t.fRadial1 = -0.1f;
  t.fRadial3 = 0.02f;
  t.fTangential1 = 0.003f;
  t.fTangential2 = -0.002f;
  t.SetScale(1.01f, 0.05f);
  t.Rescale(600, 400, 0.0f, false);

  // Model owns the clone and deletes it through the base type, so the base class needs a virtual
  // destructor. The derived fields are compared one by one below because they come from Rescale,
  // which is not run again on the copy.
  Model copy(t.Clone());
  ASSERT_EQ(copy->Kind(), 2);
  auto* c = dynamic_cast<TTangentialDistortCameraModel*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsEqualTangential(t));
  EXPECT_EQ(c->fCornerTerm, t.fCornerTerm);
  EXPECT_EQ(c->fCoef1, t.fCoef1);
  EXPECT_EQ(c->fCornerRadius2, t.fCornerRadius2);

  // Exchanging the axes also exchanges the two tangential coefficients; the radial ones depend on
  // the distance from the centre alone and stay.
  c->SwapXY();
  EXPECT_EQ(c->fCenterX, t.fCenterY);
  EXPECT_EQ(c->fFocalY, t.fFocalX);
  EXPECT_EQ(c->fTangential1, t.fTangential2);
  EXPECT_EQ(c->fRadial1, t.fRadial1);
  c->SwapXY();
  EXPECT_TRUE(c->IsEqualTangential(t));

  TFisheyeCameraModel f;
  f.fFocalX = 0.3f;
  f.Rescale(300, 200, 0.0f, false);
  Model fc(f.Clone());
  ASSERT_EQ(fc->Kind(), 3);
  EXPECT_EQ(static_cast<TFisheyeCameraModel*>(fc.get())->fCornerAngle, f.fCornerAngle);
  EXPECT_EQ(Model(TRadialDistortCameraModel().Clone())->Kind(), 1);
  EXPECT_EQ(Model(TGenericCameraModel().Clone())->Kind(), 0);
}

// A pixel-frame tangential model against the peer's pinhole projection,
// which uses the same k1, k2, p1, p2, k3 and tangential convention.
TEST(TCameraModelTest, DistortionMapsAgreeWithPeerProjection) {
  TTangentialDistortCameraModel t;
  t.fCenterX = 0.52f;
  t.fCenterY = 0.47f;
  t.fFocalX = 0.8f;
  t.fFocalY = 0.82f;
  t.fRadial1 = -0.18f;
  t.fRadial2 = 0.07f;
  t.fRadial3 = -0.01f;
  t.fTangential1 = 0.0015f;
  t.fTangential2 = -0.001f;
  t.Rescale(3000, 2000, 0.0f, false);
  const double fx = t.fFocalX, fy = t.fFocalY, cx = t.fCenterX, cy = t.fCenterY;
  const cv::Matx33d K(fx, 0, cx, 0, fy, cy, 0, 0, 1);
  // OpenCV expects the order k1, k2, p1, p2, k3, so the third radial coefficient goes last.
  const std::vector<double> dist{t.fRadial1, t.fRadial2, t.fTangential1, t.fTangential2, t.fRadial3};

  TRadialDistortCameraModel radial;
  // Assigning through the base reference copies only the generic fields, already in pixels. The
  // radial coefficients have to follow by hand, and so does fCoef1, which Rescale would otherwise
  // have derived; with a corner term of 0 it equals fRadial1.
  static_cast<TGenericCameraModel&>(radial) = t;
  radial.fRadial1 = t.fRadial1;
  radial.fRadial2 = t.fRadial2;
  radial.fRadial3 = t.fRadial3;
  radial.fCoef1 = radial.fRadial1 + radial.fCornerTerm / radial.fCornerRadius2;
  const std::vector<double> radial_dist{t.fRadial1, t.fRadial2, 0, 0, t.fRadial3};

  // 0.6 and 0.8 are exactly twice 0.3 and 0.4 in binary as well, so the steps hit both ends and
  // zero: 25 points, the centre among them.
  for (double v = -0.6; v <= 0.6; v += 0.3)
    for (double u = -0.8; u <= 0.8; u += 0.4) {
      std::vector<cv::Point3d> object{{u, v, 1.0}};
      std::vector<cv::Point2d> peer, radial_peer;
      cv::projectPoints(object, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, peer);
      cv::projectPoints(object, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, radial_dist, radial_peer);
      // With no rotation or translation and depth 1, (u, v) are the normalised coordinates
      // themselves, so this is the pixel an undistorted camera would see.
      const float px = static_cast<float>(cx + fx * u), py = static_cast<float>(cy + fy * v);
      // Inputs and results are single precision: about 1e-3 px at 3000 px.
      float x, y;
      t.Map(&x, &y, px, py);
      EXPECT_NEAR(x, peer[0].x, 2e-3);
      EXPECT_NEAR(y, peer[0].y, 2e-3);
      // With scale 1 and no corner term the adjusted map is the same map.
      t.MapAdjusted(&x, &y, px, py);
      EXPECT_NEAR(x, peer[0].x, 2e-3);
      EXPECT_NEAR(y, peer[0].y, 2e-3);
      radial.Map(&x, &y, px, py);
      EXPECT_NEAR(x, radial_peer[0].x, 2e-3);
      EXPECT_NEAR(y, radial_peer[0].y, 2e-3);
      radial.MapAdjusted(&x, &y, px, py);
      EXPECT_NEAR(x, radial_peer[0].x, 2e-3);
      EXPECT_NEAR(y, radial_peer[0].y, 2e-3);
    }
}

TEST(TCameraModelTest, FisheyeAdjustedMapAgreesWithPeerFisheye) {
  TFisheyeCameraModel m;
  m.fFocalX = m.fFocalY = 0.25f;
  m.fRadial1 = 0.05f;
  m.fRadial2 = -0.01f;
  m.Rescale(4000, 3000, 0.0f, false);
  // MapAdjusted matches the plain fisheye polynomial only while its linear coefficient is 1, which
  // a scale of 1 gives.
  ASSERT_EQ(m.fCoef0, 1.0);
  const double f = m.fFocalX, cx = m.fCenterX, cy = m.fCenterY;
  const cv::Matx33d K(f, 0, cx, 0, f, cy, 0, 0, 1);
  const cv::Vec4d D(m.fRadial1, m.fRadial2, 0, 0);
  for (double u : {-2.0, -0.5, 0.01, 0.9, 3.0})
    for (double v : {-1.5, 0.0, 0.2, 1.1}) {
      std::vector<cv::Point3d> object{{u, v, 1.0}};
      std::vector<cv::Point2d> peer;
      cv::fisheye::projectPoints(object, peer, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, D);
      float x, y;
      m.MapAdjusted(&x, &y, static_cast<float>(cx + f * u), static_cast<float>(cy + f * v));
      EXPECT_NEAR(x, peer[0].x, 2e-3) << u << " " << v;
      EXPECT_NEAR(y, peer[0].y, 2e-3) << u << " " << v;
    }
  // Within the epsilon of the centre in both coordinates: unchanged.
  float x, y;
  const float px = m.fCenterX + FLT_EPSILON / 2, py = m.fCenterY;
  m.MapAdjusted(&x, &y, px, py);
  EXPECT_EQ(x, px);
  EXPECT_EQ(y, py);
}

TEST(TCameraModelTest, ScaleAndCornerTermShapeTheAdjustedMap) {
  TFisheyeCameraModel m;
  m.fFocalX = m.fFocalY = 0.3f;
  m.SetScale(1.02f, 0.01f);
  EXPECT_EQ(m.fScale, 1.02f);
  EXPECT_EQ(m.fCornerTerm, 0.01f);
  m.SetScaleFactor(1.03f);
  EXPECT_EQ(m.fScale, 1.03f);
  // The focal length becomes 0.3 * 600 = 180 and the corner lies about 360.6 px from the centre,
  // an angle of about 1.108. The scale's excess 0.03 is spread over that angle, giving fCoef0 of
  // about 1.027, and the corner term over its cube, about 0.0074. SetScaleFactor above has left
  // the corner term at 0.01.
  m.Rescale(600, 400, 0.0f, false);
  EXPECT_NEAR(m.fFocalMean, 180.0, 1e-4);
  const double corner = std::atan(std::hypot(300.0, 200.0) / 180.0);
  EXPECT_NEAR(m.fCornerAngle, corner, 1e-9);
  EXPECT_NEAR(m.fCoef0, 0.03 / corner + 1.0, 1e-6);
  EXPECT_NEAR(m.fCoef1, 0.01 / (corner * corner * corner), 1e-6);
  // Generic Map applies the scale factor around the centre.
  TGenericCameraModel g;
  g.SetScaleFactor(2.0f);
  float x, y;
  // The offsets from the centre 0.5 are doubled: 0.75 goes to 0.5 + 2 * 0.25 = 1.
  g.Map(&x, &y, 0.75f, 0.25f);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 0.0f);
}

}  // namespace
