// The calculators' full-strength maps against OpenCV's distortion models:
// the rectilinear one is projectPoints' radial polynomial, the fisheye one
// cv::fisheye::distortPoints with its third and fourth terms 0.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <vector>

#include "raw/lens/wz_lens_profile_node.h"
#include "raw/lens/wz_warp_calculator.h"

namespace {

// Focal length and centre are in pixels, with the centre in the middle of the frame.
constexpr real64 kF = 500.0, kCx = 320.0, kCy = 240.0;
const dng_int_rect kFrame(0, 0, 480, 640);

// A grid of 13 rows by 16 columns in units of the focal length. Pixel (0, 0) becomes x = -0.64, y
// = -0.48. No point falls on the centre itself.
std::vector<cv::Point2d> NormalisedPoints() {
  std::vector<cv::Point2d> points;
  for (int32 r = 0; r < 480; r += 37) {
    for (int32 c = 0; c < 640; c += 41) points.emplace_back((c - kCx) / kF, (r - kCy) / kF);
  }
  return points;
}

// Returns a calculator that is ready to map, with its geometry already prepared. The fisheye model
// takes two terms, so k3 is ignored for it.
std::unique_ptr<wz_warp_calculator> Calculator(int32 kind, real64 k1, real64 k2, real64 k3) {
  wz_lens_distortion_profile model;
  model.fKind = kind;
  model.fCommon.fFocalLengthX = model.fCommon.fFocalLengthY = kF;
  model.fCommon.fImageXCenter = kCx;
  model.fCommon.fImageYCenter = kCy;
  if (kind == kLensModelKindFisheye) {
    model.fFisheye[0] = k1;
    model.fFisheye[1] = k2;
  } else {
    model.fRadial[0] = k1;
    model.fRadial[1] = k2;
    model.fRadial[2] = k3;
  }
  std::unique_ptr<wz_warp_calculator> c = MakeWarpCalculator(kFrame, kFrame, kFrame, kFrame, model, 1.0, 1.0);
  EXPECT_TRUE(c->PrepareGeometry());
  return c;
}

void ExpectSame(const wz_warp_calculator& c, const std::vector<cv::Point2d>& in,
                const std::vector<cv::Point2d>& expected) {
  ASSERT_EQ(in.size(), expected.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Points go in row first, and InverseMap leads from the corrected image to the distorted one,
    // the direction in which OpenCV distorts. With the first rectilinear set, x = -0.64, y = -0.48
    // has r^2 = 0.64 and ratio 0.885, so column 0 maps to about 36.8.
    const dng_point_real64 q = c.InverseMap({kCy + in[i].y * kF, kCx + in[i].x * kF});
    // Compared in focal-length units; 1e-9 is 5e-7 of a pixel.
    EXPECT_NEAR((q.h - kCx) / kF, expected[i].x, 1e-9) << in[i];
    EXPECT_NEAR((q.v - kCy) / kF, expected[i].y, 1e-9) << in[i];
  }
}

}  // namespace

TEST(WarpCalculatorPeer, RectilinearMatchesProjectPoints) {
  const std::vector<cv::Point2d> points = NormalisedPoints();
  std::vector<cv::Point3d> rays;
  for (const cv::Point2d& p : points) rays.emplace_back(p.x, p.y, 1.0);
  const cv::Matx33d identity = cv::Matx33d::eye();
  for (const cv::Vec3d& k : {cv::Vec3d(-0.21, 0.05, -0.004), cv::Vec3d(0.12, -0.03, 0.0)}) {
    SCOPED_TRACE(k);
    std::vector<cv::Point2d> distorted;
    // With no rotation or shift, depth 1 and an identity camera, only the distortion is left.
    // OpenCV orders its terms k1, k2, p1, p2, k3, so the third radial term goes fifth, after two
    // tangential zeros.
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), identity,
                      std::vector<double>{k[0], k[1], 0.0, 0.0, k[2]}, distorted);
    ExpectSame(*Calculator(kLensModelKindRectilinear, k[0], k[1], k[2]), points, distorted);
  }
}

TEST(WarpCalculatorPeer, FisheyeMatchesDistortPoints) {
  const std::vector<cv::Point2d> points = NormalisedPoints();
  for (const cv::Vec2d& k : {cv::Vec2d(-0.06, 0.004), cv::Vec2d(0.03, -0.01)}) {
    SCOPED_TRACE(k);
    std::vector<cv::Point2d> distorted;
    // The identity camera keeps the output in the same units as the input points.
    cv::fisheye::distortPoints(points, distorted, cv::Matx33d::eye(), cv::Vec4d(k[0], k[1], 0.0, 0.0));
    ExpectSame(*Calculator(kLensModelKindFisheye, k[0], k[1], 0.0), points, distorted);
  }
}
