#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dng/foundation/dng_matrix.h"
#include "raw/input/wz_crop_params.h"

namespace {

wz_crop_params Crop(double t, double l, double b, double r, double angle) {
  wz_crop_params c;
  c.fTop = t;
  c.fLeft = l;
  c.fBottom = b;
  c.fRight = r;
  c.fAngle = angle;
  c.fHasCrop = true;
  return c;
}

dng_matrix_3by3 CropToImage(const wz_crop_params& c, double aspect) {
  return dng_matrix_3by3(dng_matrix_invert(c.UnitCropMatrix(aspect)));
}

// Pulls every destination position towards the centre: sources stay inside
// whatever the destination.
class shrink_warp : public wz_crop_warp {
 public:
  explicit shrink_warp(double f) : fFactor(f) {}
  dng_point_real64 DstToSrc(const dng_point_real64& p) const override {
    return {0.5 + (p.v - 0.5) * fFactor, 0.5 + (p.h - 0.5) * fFactor};
  }
  double fFactor;
};

TEST(CropParams, ValidityOfEdgesAngleAndMode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    wz_crop_params crop;
    bool valid;
  } cases[] = {
      {wz_crop_params(), true},
      {Crop(0.1, 0.2, 0.9, 0.8, 45.0), true},
      {Crop(0.1, 0.2, 0.9, 0.8, -45.0), true},
      {Crop(0.1, 0.2, 0.9, 0.8, 45.5), false},
      {Crop(0.5, 0.2, 0.5, 0.8, 0.0), false},  // empty
      {Crop(0.6, 0.2, 0.5, 0.8, 0.0), false},  // upside down
      {Crop(-0.1, 0.2, 0.5, 0.8, 0.0), false},
      {Crop(0.1, 0.2, 0.5, 1.1, 0.0), false},
      {Crop(nan, 0.2, 0.5, 0.8, 0.0), false},
      {Crop(0.1, 0.2, 0.5, 0.8, nan), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.crop.IsValid(), c.valid) << c.crop.fTop << " " << c.crop.fBottom << " " << c.crop.fAngle;
  }
  wz_crop_params mode = Crop(0.1, 0.2, 0.9, 0.8, 0.0);
  mode.fConstrainToWarp = 3;
  EXPECT_FALSE(mode.IsValid());
  EXPECT_DOUBLE_EQ(Crop(0.0, 0.0, 0.5, 1.0, 0.0).SideRatio(1.5), 3.0);
  EXPECT_EQ(Crop(0.5, 0.0, 0.5, 1.0, 0.0).SideRatio(1.5), 0.0);
}

TEST(CropParams, ResetAndClearSize) {
  wz_crop_params c = Crop(0.1, 0.2, 0.9, 0.8, 3.0);
  c.fWidth = 800;
  c.fHeight = 600;
  c.fUnit = 2;
  c.ClearSize();
  EXPECT_EQ(c.fWidth, 0.0);
  EXPECT_EQ(c.fHeight, 0.0);
  EXPECT_EQ(c.fUnit, 0);
  EXPECT_EQ(c.fAngle, 3.0);
  c.Reset();
  EXPECT_EQ(c, wz_crop_params());
  EXPECT_FALSE(c.fHasCrop);
}

TEST(CropParams, CoverageTest) {
  const dng_int_point size(400, 600);
  struct Case {
    wz_crop_params crop;
    double aspect;
    bool covered;
  } cases[] = {
      {wz_crop_params(), 1.5, true},                    // the whole image
      {Crop(0.0, 0.0, 1.0, 1.0, 5.0), 1.5, false},      // turned, its corners leave the image
      {Crop(0.3, 0.3, 0.7, 0.7, 30.0), 1.5, true},      // small and turned: inside
      {Crop(0.0, 0.3, 0.4, 0.7, 20.0), 1.5, false},     // turned against the top edge
      {Crop(0.25, 0.25, 0.75, 0.75, 45.0), 1.0, true},  // a diamond within a square
      {Crop(0.1, 0.1, 0.9, 0.9, 45.0), 1.0, false},     // a larger diamond pokes out
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wz_crop_covered(nullptr, CropToImage(c.crop, c.aspect), size), c.covered)
        << c.crop.fTop << " " << c.crop.fLeft << " " << c.crop.fAngle;
  }
  // The inset: a crop that reaches half a pixel outside still counts on a
  // large image, not on one of at most 2 pixels along that axis.
  const wz_crop_params over = Crop(-0.5 / 400, 0.0, 1.0, 1.0, 0.0);
  const dng_matrix_3by3 m(1.0 - over.fTop, 0, over.fTop, 0, 1, 0, 0, 0, 1);
  EXPECT_TRUE(wz_crop_covered(nullptr, m, dng_int_point(400, 600)));
  EXPECT_FALSE(wz_crop_covered(nullptr, m, dng_int_point(2, 600)));
  // The warp's sources must lie inside too.
  const shrink_warp in(0.5), out(1.5);
  const dng_matrix_3by3 small = CropToImage(Crop(0.3, 0.3, 0.7, 0.7, 0.0), 1.0);
  EXPECT_TRUE(wz_crop_covered(&in, small, size));
  EXPECT_TRUE(wz_crop_covered(&out, small, size));
  EXPECT_FALSE(wz_crop_covered(&out, CropToImage(wz_crop_params(), 1.0), size));
}

}  // namespace
