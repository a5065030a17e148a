/*
 * Checks the shape base class and the ellipse built on it: pixel masks, clone weights, bounds,
 * matrix transforms and conversions. Coordinates go vertical before horizontal, and a pixel is
 * judged at its centre, half a unit in from its row and column. Two small subclasses reach the
 * base class code without any ellipse geometry, and expected masks come from the ellipse equation
 * or from a single drawing call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "raw/local/wz_ellipse.h"
#include "tests/support/ErrorCode.h"

namespace {

// A shape of the base class only.
class BareShape : public wz_shape {};

// A shape whose bounds are given.
class BoxShape : public wz_shape {
 public:
  // IntBounds is inherited and works from the Bounds override below, so a test can feed it any
  // rectangle, even NaN or infinite.
  explicit BoxShape(dng_real_rect b) : fBounds(b) {}
  dng_real_rect Bounds() const override { return fBounds; }

 private:
  dng_real_rect fBounds;
};

TEST(Shape, TheBaseOperationsAreProgramErrors) {
  const BareShape s;
  uint8 byte = 0;
  real32 f = 0.0f;
  EXPECT_EQ(s.Query(), 0u);
  EXPECT_EQ(DngErrorOf([&] { s.Bounds(); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { s.RenderMaskBinary8(&byte, 0, 0, 1, 1, 1); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { s.RetouchClone32(&f, 1, 1, &f, 1, 1, 1, 0, 0, 1, 1, 1.0f); }), dng_error_program);
}

TEST(Shape, IntBoundsTakeWholePixelsAndSaturate) {
  // Top and left round down, bottom and right round up: 0.5 and 1.2 become 0 and 1, 3.5 becomes 4,
  // and 4.0 stays 4.
  EXPECT_EQ(BoxShape({0.5, 1.2, 3.5, 4.0}).IntBounds(), dng_int_rect(0, 1, 4, 4));
  EXPECT_EQ(BoxShape({-0.5, -1.0, 0.1, 2.0}).IntBounds(), dng_int_rect(-1, -1, 1, 2));
  // Bounds of an ellipse from a file with a huge or broken value.
  EXPECT_EQ(BoxShape({-1e300, NAN, 1e300, INFINITY}).IntBounds(), dng_int_rect(INT32_MIN, 0, INT32_MAX, INT32_MAX));
}

TEST(Shape, TheTwoByThreeEllipseMask) {
  const wz_ellipse e(10.0, 10.0, 2.0, 3.0, 0.0);
  // Rows 7..13, columns 6..13.
  std::vector<uint8> mask(7 * 8, 77);
  // The arguments after the buffer are top, left, height, width and row step. The buffer starts at
  // 77, which is neither mask value, so a pixel left unwritten fails the comparison.
  e.RenderMaskBinary8(mask.data(), 7, 6, 7, 8, 8);
  uint32 inside = 0;
  for (int32 r = 7; r <= 13; ++r) {
    for (int32 c = 6; c <= 13; ++c) {
      const real64 dv = (r + 0.5 - 10.0) / 2.0, dh = (c + 0.5 - 10.0) / 3.0;
      // Strictly less, so a centre exactly on the outline is outside. The two rows 0.5 from the
      // centre hold 6 pixels each and the two at 1.5 hold 4, which makes the 20 below.
      const bool in = dv * dv + dh * dh < 1.0;
      inside += in;
      EXPECT_EQ(mask[(r - 7) * 8 + (c - 6)], in ? 255 : 0) << r << " " << c;
    }
  }
  EXPECT_EQ(inside, 20u);
  // Bounds do not depend on the tilt.
  EXPECT_EQ(wz_ellipse(10.0, 10.0, 2.0, 3.0, 0.7).Bounds(), e.Bounds());
  EXPECT_EQ(e.Bounds(), dng_real_rect(8.0, 7.0, 12.0, 13.0));
}

TEST(Shape, TheCloneWeightFallsFromTheOpacityToNothingOnTheOutline) {
  // Radius 2 around (2.5, 2.5): pixel (1, 1) has its centre at q = 0.5, pixel
  // (2, 2) at the centre, pixel (0, 2) on the outline (q = 1).
  const wz_ellipse e(2.5, 2.5, 2.0, 2.0, 0.0);
  std::vector<real32> src(2 * 16, 1.0f), dst(2 * 16, 0.0f);
  e.RetouchClone32(src.data(), 4, 16, dst.data(), 4, 16, 2, 0, 0, 4, 4, 0.5f);
  // The expected weights fit (1 - q^3)^3 times the opacity: q = 0.5 gives 0.875^3 * 0.5, about
  // 0.335, q = 0 the full 0.5 and q = 1 nothing. Source ones over destination zeros leave the
  // weight itself in dst.
  const real32 atHalf = (1.0f - 0.125f) * (1.0f - 0.125f) * (1.0f - 0.125f) * 0.5f;
  EXPECT_FLOAT_EQ(dst[1 * 4 + 1], atHalf);
  EXPECT_FLOAT_EQ(dst[16 + 1 * 4 + 1], atHalf);
  EXPECT_EQ(dst[2 * 4 + 2], 0.5f);
  EXPECT_EQ(dst[0 * 4 + 2], 0.0f);
  std::vector<uint8> mask(16);
  e.RenderMaskBinary8(mask.data(), 0, 0, 4, 4, 4);
  EXPECT_EQ(mask[0 * 4 + 2], 0);
  EXPECT_EQ(mask[1 * 4 + 1], 255);
}

TEST(Shape, TheMaskFillsAnImageTileByTile) {
  dng_host host;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 40, 50), 1, ttByte);
  const wz_ellipse e(20.0, 24.0, 15.0, 20.0, -0.4);
  RenderShapeMaskToImage(*image, e);
  std::vector<uint8> expected(40 * 50);
  e.RenderMaskBinary8(expected.data(), 0, 0, 40, 50, 50);
  const dng_const_tile_buffer buffer(*image, image->Bounds());
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 50; ++c) ASSERT_EQ(*buffer.ConstPixel_T<uint8>(r, c, 0), expected[r * 50 + c]) << r << c;
}

TEST(Shape, TransformedByTheIdentityAndAQuarterTurn) {
  const wz_ellipse e(10.0, 20.0, 2.0, 4.0, 0.5);
  const wz_ellipse same = e.Transformed(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_NEAR(same.CenterV(), 10.0, 1e-12);
  EXPECT_NEAR(same.RadiusV(), 2.0, 1e-12);
  EXPECT_NEAR(same.RadiusH(), 4.0, 1e-12);
  EXPECT_NEAR(same.Tilt(), 0.5, 1e-12);
  // (v, h) -> (h, -v): the radii swap and the tilt changes sign.
  const wz_ellipse turned = e.Transformed(dng_matrix_3by3(0, 1, 0, -1, 0, 0, 0, 0, 1));
  EXPECT_NEAR(turned.CenterV(), 20.0, 1e-12);
  EXPECT_NEAR(turned.CenterH(), -10.0, 1e-12);
  EXPECT_NEAR(turned.RadiusV(), 4.0, 1e-12);
  EXPECT_NEAR(turned.RadiusH(), 2.0, 1e-12);
  EXPECT_NEAR(turned.Tilt(), -0.5, 1e-12);
  // Without radii only the centre moves.
  const wz_ellipse dot = wz_ellipse(1.0, 2.0, 0.0, 3.0, 0.2).Transformed(dng_matrix_3by3(2, 0, 1, 0, 2, 0, 0, 0, 1));
  // The centre moves to 2 * 1 + 1 = 3. With one radius zero the other stays 3 instead of doubling,
  // and the tilt is dropped.
  EXPECT_EQ(dot.CenterV(), 3.0);
  EXPECT_EQ(dot.RadiusH(), 3.0);
  EXPECT_EQ(dot.Tilt(), 0.0);
  // These tilts are refused even under the identity. The matrix after the loop fails for another
  // reason: its determinant is 1 * 4 - 2 * 2 = 0.
  for (real64 bad : {1.0, -1.0, 1.5})
    EXPECT_EQ(DngErrorOf([&] { wz_ellipse(0, 0, 1, 1, bad).Transformed(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1)); }),
              dng_error_matrix_math);
  EXPECT_EQ(DngErrorOf([&] { e.Transformed(dng_matrix_3by3(1, 2, 0, 2, 4, 0, 0, 0, 1)); }), dng_error_matrix_math);
}

TEST(Shape, SetFromNormalizedFollowsTheAspect) {
  wz_ellipse e;
  // 300 wide, 200 high, aspect 1.5.
  e.SetFromNormalized({0.5, 0.25}, 0.1, dng_int_rect(10, 20, 210, 320), 1.5);
  // The radius is a fraction of the longer side: 0.1 of 300 here, 0.1 of 400 in the upright case.
  // The centre is 10 + 0.5 * 200 down and 20 + 0.25 * 300 across.
  EXPECT_DOUBLE_EQ(e.RadiusH(), 30.0);
  EXPECT_DOUBLE_EQ(e.RadiusV(), 30.0);
  EXPECT_DOUBLE_EQ(e.CenterV(), 110.0);
  EXPECT_DOUBLE_EQ(e.CenterH(), 95.0);
  // 200 wide, 400 high, aspect 0.5.
  e.SetFromNormalized({0.0, 1.0}, 0.1, dng_int_rect(0, 0, 400, 200), 0.5);
  EXPECT_DOUBLE_EQ(e.RadiusV(), 40.0);
  EXPECT_DOUBLE_EQ(e.RadiusH(), 40.0);
  EXPECT_DOUBLE_EQ(e.CenterH(), 200.0);
  EXPECT_EQ(e.Tilt(), 0.0);
}

TEST(Shape, RedEyeRecordsConvertFieldByField) {
  const wz_redeye_ellipse r{1.0, 2.0, 3.0, 4.0, 0.25};
  const wz_ellipse e(r);
  // The record gives horizontal before vertical, the ellipse the reverse, and the extents are
  // taken over as radii without halving.
  EXPECT_EQ(e.CenterV(), 2.0);
  EXPECT_EQ(e.CenterH(), 1.0);
  EXPECT_EQ(e.RadiusV(), 4.0);
  EXPECT_EQ(e.RadiusH(), 3.0);
  const wz_redeye_ellipse back = e.ToRedEyeEllipse();
  EXPECT_EQ(back.x, 1.0);
  EXPECT_EQ(back.height, 4.0);
  EXPECT_EQ(back.alpha, 0.25);
}

}  // namespace
