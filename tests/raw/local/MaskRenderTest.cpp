/*
 * Checks the mask renderer on small areas against values worked out in the tests: single dabs,
 * gradients, lists of masks and range-limited dabs, and at the end the layout of the temporary
 * pixel buffer. Most tests build masks with Paint and Gradient, render them into a FloatPlanes and
 * read single samples back. The Fixture carries the context, the allocator and the range buffer
 * from one call to the next, so the test that changes range sources resets that buffer in between.
 * The boolean results matter as much as the samples: false means that nothing was drawn, and
 * RenderMask then leaves the buffer as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <random>

#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_memory.h"
#include "raw/kernels/wz_mask_kernels.h"
#include "raw/local/wz_mask_ellipse.h"
#include "raw/local/wz_mask_render.h"
#include "raw/local/wz_temp_pixel_buffer.h"
#include "tests/raw/local/MaskRenderSupport.h"

namespace mask_render_test {

namespace {

using namespace raw_local_test;

// At 256 pixels each way many of the fractions below fall on whole pixels: a radius of 0.125 is 32
// pixels, a centre at 0.25 is pixel 64.
const dng_int_rect kBounds(0, 0, 256, 256);

// A level image of constant planes (fractions of full scale, as 16-bit
// codes or floats), and one window for every dab.
class FlatRangeSource : public wz_color_range_source {
 public:
  FlatRangeSource(uint32 planes, double value, wz_range_mask_params window, uint32 pixelType = ttShort)
      : fImage(std::make_unique<dng_simple_image>(kBounds, planes, pixelType, gDefaultDNGAllocator)), fWindow(window) {
    const size_t n = size_t(kBounds.Width()) * kBounds.Height();
    // Both forms of the value are filled and pixelType picks the one that is put into the image:
    // 0.75 is code 49151 as 16 bits, or 0.75 itself as a float.
    std::vector<uint16> codes(n, uint16(std::lround(value * 65535.0)));
    std::vector<float> floats(n, float(value));
    for (uint32 p = 0; p < planes; ++p) {
      dng_pixel_buffer b;
      b.fArea = kBounds;
      // The same samples go into each plane in turn, so all planes of the image are equal.
      b.fPlane = p;
      b.fRowStep = int32(kBounds.Width());
      b.fPlaneStep = int32(n);
      b.fPixelType = pixelType;
      b.fPixelSize = pixelType == ttFloat ? 4 : 2;
      b.fData = pixelType == ttFloat ? static_cast<void*>(floats.data()) : static_cast<void*>(codes.data());
      fImage->Put(b);
    }
  }
  // The window does not depend on the dab's place, so the expected weight follows from the image
  // value alone.
  wz_range_mask_params RangeFor(const dng_point_real64&, real64) const override { return fWindow; }
  const dng_image* LevelImage(uint32 level) const override { return level == 0 ? fImage.get() : nullptr; }

 private:
  std::unique_ptr<dng_simple_image> fImage;
  wz_range_mask_params fWindow;
};

struct Fixture {
  wz_local_render_context context{kBounds, 1.0, 0};
  dng_memory_allocator allocator;
  // Filled by rendering range dabs and kept between calls; a test can look at it afterwards to see
  // how many planes were read.
  wz_range_buffer range;
};

bool Render(Fixture& f, const wz_mask& m, FloatPlanes& p, const wz_color_range_source* source = nullptr) {
  // The area is the buffer's own, so a test limits what is rendered by the size of its
  // FloatPlanes.
  return RenderMask(m, p.buffer.fArea, p.buffer, 0, f.context, source, f.range, f.allocator);
}

TEST(MaskRender, DabFollowsItsClosedForm) {
  Fixture f;
  FloatPlanes p(kBounds, 1);
  const wz_mask_ref m = Paint({{0.5, 0.25, 0.125f, 0.75f, 0.3f}});
  ASSERT_TRUE(Render(f, *m, p));
  // Centre (128, 64), radius 32 pixels both ways.
  for (int32 r : {100, 128, 140, 159}) {
    for (int32 c : {40, 64, 80, 95}) {
      // t is the squared distance from the centre in radii. Row 140, column 80 gives y 0.375, x
      // 0.5 and t 0.390625, inside the dab; row 100, column 40 gives t of about 1.33, where 0 is
      // expected.
      const float y = (r - 128.0f) / 32.0f, x = (c - 64.0f) / 32.0f, t = x * x + y * y;
      const float want = t < 1.0f ? 0.75f * wz_ellipse_falloff(t, 0.3f) : 0.0f;
      EXPECT_NEAR(p.At(r, c), want, 1e-6f) << r << "," << c;
    }
  }
  // Column 100 is 36 pixels from the centre, just past the radius of 32, and has to be exactly 0.
  EXPECT_EQ(p.At(128, 100), 0.0f);
}

TEST(MaskRender, ErasingAndOutsideDabs) {
  Fixture f;
  {
    // The first dab erases: passed over; the painting dab draws.
    FloatPlanes p(kBounds, 1);
    const wz_mask_ref m = Paint({{0.5, 0.5, 0.1f, -1.0f, 0.0f}, {0.5, 0.5, 0.1f, 1.0f, 0.0f}});
    EXPECT_TRUE(Render(f, *m, p));
    EXPECT_EQ(p.At(128, 128), 1.0f);
    // Erasing after painting clears the centre again.
    const wz_mask_ref n = Paint({{0.5, 0.5, 0.1f, 1.0f, 0.0f}, {0.5, 0.5, 0.05f, -1.0f, 0.0f}});
    EXPECT_TRUE(Render(f, *n, p));
    EXPECT_EQ(p.At(128, 128), 0.0f);
  }
  {
    FloatPlanes p(kBounds, 1, 0.5f);
    const wz_mask_ref m = Paint({{0.5, 0.5, 0.1f, -1.0f, 0.0f}});
    // A stroke of erasing dabs alone draws nothing: the result is false and the 0.5 already in the
    // buffer stays.
    EXPECT_FALSE(Render(f, *m, p));
    EXPECT_EQ(p.At(128, 128), 0.5f);
    // With erase-always it takes away what was there.
    EXPECT_TRUE(RenderDabs(static_cast<const wz_mask_paint&>(*m), kBounds, p.buffer, 0, f.context, nullptr, f.range,
                           f.allocator, 0, 1, true));
    EXPECT_EQ(p.At(128, 128), 0.0f);
  }
  {
    // The dab is centred near pixel 230 with a radius of about 13, far outside these 64 by 64
    // pixels.
    FloatPlanes p(dng_int_rect(0, 0, 64, 64), 1);
    const wz_mask_ref m = Paint({{0.9, 0.9, 0.05f, 1.0f, 0.0f}});
    EXPECT_FALSE(Render(f, *m, p));
    for (float v : p.data) EXPECT_EQ(v, 0.0f);
    // Starting from -1 shows that the 0 was written by the call and was not there before.
    real32 value = -1.0f;
    EXPECT_TRUE(MaskConstantOver(f.context, *m, p.buffer.fArea, value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(MaskListConstantOver(f.context, {m}, p.buffer.fArea, value));
    EXPECT_EQ(value, 0.0f);
  }
}

TEST(MaskRender, DabBoundsUnion) {
  Fixture f;
  const wz_mask_ref m =
      Paint({{0.25, 0.25, 0.0625f, 1.0f, 0.0f}, {0.5, 0.5, 0.0625f, 0.0f, 0.0f}, {0.75, 0.5, 0.0625f, -0.5f, 0.0f}});
  const auto& paint = static_cast<const wz_mask_paint&>(*m);
  // A radius of 0.0625 is 16 pixels. The first dab covers 48 to 80 both ways, the last one rows
  // 176 to 208 and columns 112 to 144. The last dab erases and still counts towards the union.
  EXPECT_EQ(DabBoundsUnion(paint, f.context, 0, 3), dng_int_rect(48, 48, 208, 144));
  // The middle dab has a flow of 0 and adds no bounds.
  EXPECT_EQ(DabBoundsUnion(paint, f.context, 1, 1), dng_int_rect());
  // A start past the three dabs gives an empty rectangle and does not read beyond the list.
  EXPECT_TRUE(DabBoundsUnion(paint, f.context, 5, 2).IsEmpty());
}

TEST(MaskRender, GradientsEqualTheClosedForm) {
  Fixture f;
  FloatPlanes p(kBounds, 1);
  // Zero at v 0.25, full at v 0.75: a ramp down the rows.
  const wz_mask_ref m = Gradient(0.25, 0.5, 0.75, 0.5);
  ASSERT_TRUE(Render(f, *m, p));
  // The rows take in both clamped ends as well as the ramp. Row 136 gives g = 72 / 128 = 0.5625,
  // whose square is about 0.3164, and so a value of about 0.5327.
  for (int32 r = 0; r < 256; r += 17) {
    const double g = std::clamp((r - 64.0) / 128.0, 0.0, 1.0);
    const double want = 1.0 - (1.0 - g * g) * (1.0 - g * g);
    EXPECT_NEAR(p.At(r, 30), want, 2e-6) << r;
    // Both points have the same h, so the value may not change along a row, not even in the last
    // bit.
    EXPECT_EQ(p.At(r, 30), p.At(r, 200));
  }
  // A tilted one, beside its formula at the pixel positions.
  FloatPlanes q(kBounds, 1);
  const wz_mask_ref t = Gradient(0.1, 0.2, 0.6, 0.9);
  ASSERT_TRUE(Render(f, *t, q));
  // The position along the tilted ramp is taken from wz_gradient_ramp; the clamping and the curve
  // are worked out here.
  const wz_gradient_ramp ramp(static_cast<const wz_mask_gradient&>(*t), f.context);
  for (int32 r = 0; r < 256; r += 31) {
    for (int32 c = 0; c < 256; c += 29) {
      const double g = std::clamp(ramp.At(r, c), 0.0, 1.0);
      EXPECT_NEAR(q.At(r, c), 1.0 - (1.0 - g * g) * (1.0 - g * g), 2e-5) << r << "," << c;
    }
  }
  // Coinciding points: nothing drawn, never constant.
  const wz_mask_ref empty = Gradient(0.5, 0.5, 0.5, 0.5);
  FloatPlanes e(kBounds, 1, 0.25f);
  // The result is false and the 0.25 in the buffer stays.
  EXPECT_FALSE(Render(f, *empty, e));
  EXPECT_EQ(e.At(100, 100), 0.25f);
  real32 value = 0.0f;
  EXPECT_FALSE(MaskConstantOver(f.context, *empty, kBounds, value));
  // Wholly before the zero line: nothing drawn.
  FloatPlanes before(dng_int_rect(0, 0, 32, 256), 1);
  // The ramp starts at row 64 and this area ends at row 32.
  EXPECT_FALSE(Render(f, *m, before));
}

TEST(MaskRender, ListsBlendTowardsMaskValue) {
  Fixture f;
  FloatPlanes dst(kBounds, 1), scratch(kBounds, 1);
  // Left half painted to 1, then a mask of -1 over the middle.
  const wz_mask_ref plus = Paint({{0.5, 0.25, 0.2f, 1.0f, 0.0f}});
  const wz_mask_ref minus = Paint({{0.5, 0.5, 0.2f, 1.0f, 0.0f}}, -1.0);
  const wz_mask_ref zero = Paint({{0.5, 0.75, 0.2f, 1.0f, 0.0f}}, 0.0);
  // The last argument is the keep flag: with false, what dst held before does not enter the blend.
  EXPECT_TRUE(RenderMaskList({zero, plus, minus}, kBounds, dst.buffer, 0, scratch.buffer, 0, f.context, nullptr,
                             f.range, f.allocator, false));
  FloatPlanes a(kBounds, 1), b(kBounds, 1);
  // Rendered singly, a mask gives its coverage without its MaskValue, which is why b is positive
  // although the MaskValue of minus is -1.
  Render(f, *plus, a);
  Render(f, *minus, b);
  EXPECT_EQ(dst.At(128, 64), 1.0f);    // the first's centre only
  EXPECT_EQ(dst.At(128, 128), -1.0f);  // the second's centre only
  EXPECT_EQ(dst.At(128, 250), 0.0f);   // the MaskValue-0 mask adds nothing
  const float x = a.At(128, 100), y = b.At(128, 100);
  ASSERT_GT(x, 0.0f);
  ASSERT_GT(y, 0.0f);
  // Each mask moves the value so far towards its MaskValue by its coverage. With x and y both 0.5
  // this would be 0.5 + 0.5 * -1.5 = -0.25. The order of the list therefore matters.
  EXPECT_FLOAT_EQ(dst.At(128, 100), x + y * (-1.0f - x));  // both: moved towards -1
  EXPECT_LT(dst.At(128, 100), x);
  // Without keep the area starts at 0; an empty list draws nothing.
  EXPECT_FALSE(
      RenderMaskList({}, kBounds, dst.buffer, 0, scratch.buffer, 0, f.context, nullptr, f.range, f.allocator, false));
  // The call returned false and still cleared the area: this sample was -1 after the list above.
  EXPECT_EQ(dst.At(128, 128), 0.0f);
}

TEST(MaskRender, RangeDabsReadOnePlaneForOnePlaneImages) {
  Fixture f;
  wz_range_mask_params window;
  window.centre0 = 0.5f;
  window.scale0 = 2.0f;  // planes of 0.75 give P = 0.25
  window.centre1 = 0.0f;
  window.scale1 = 100.0f;  // a second plane, were it read, would be far out
  const FlatRangeSource one(1, 49151 / 65535.0, window), three(3, 49151 / 65535.0, window);
  const wz_mask_ref m = Paint({{0.5, 0.5, 0.1f, 1.0f, 0.0f, true}});
  FloatPlanes p(kBounds, 1);
  ASSERT_TRUE(Render(f, *m, p, &one));
  ASSERT_TRUE(f.range);
  EXPECT_EQ(f.range->fPlanes, 1u);
  // A plane of 0.75 lies 0.25 from the centre, which the scale of 2 makes 0.5. Its fourth power is
  // 0.0625, and 0.9375 to the sixth is about 0.679, the share of the dab that is left.
  const float P = (49151.0f / 65535.0f - 0.5f) * 2.0f;
  const float w = std::pow(1.0f - P * P * P * P, 6.0f);
  EXPECT_NEAR(p.At(128, 128), w, 1e-4f);
  // A float level image is read as it is.
  f.range.reset();
  const FlatRangeSource floats(1, 0.75, window, ttFloat);
  FloatPlanes pf(kBounds, 1);
  ASSERT_TRUE(Render(f, *m, pf, &floats));
  EXPECT_NEAR(pf.At(128, 128), std::pow(1.0f - 0.0625f, 6.0f), 1e-6f);
  f.range.reset();
  FloatPlanes q(kBounds, 1);
  // The second plane is read here: 0.75 times 100 is 75, far outside the window, so the weight
  // falls to 0.
  Render(f, *m, q, &three);
  EXPECT_EQ(f.range->fPlanes, 3u);
  EXPECT_EQ(q.At(128, 128), 0.0f);
  // Without a source a range dab is an ordinary one.
  f.range.reset();
  // The range flag of the dab is still set; with no source to ask, the full flow of 1 is drawn.
  FloatPlanes r(kBounds, 1);
  Render(f, *m, r, nullptr);
  EXPECT_EQ(r.At(128, 128), 1.0f);
}

TEST(MaskRender, ConstantMeansRenderingGivesThatValue) {
  Fixture f;
  std::mt19937 rng(109);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::vector<wz_mask_ref> lists[] = {
      {Paint({{0.2, 0.2, 0.05f, 1.0f, 0.5f}, {0.3, 0.25, 0.05f, 0.5f, 0.5f}})},
      {Gradient(0.4, 0.4, 0.6, 0.5)},
      {Gradient(0.7, 0.1, 0.2, 0.3, -1.0), Paint({{0.8, 0.8, 0.1f, 1.0f, 0.0f}}, 0.5)},
      {Gradient(0.1, 0.5, 0.3, 0.5), Gradient(0.9, 0.5, 0.7, 0.5, -1.0)},
  };
  int constants = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int32 t = int32(u(rng) * 240), l = int32(u(rng) * 240);
    // Each side is 1 to 40 pixels long and cut off at 256, so no area is empty.
    const dng_int_rect area(t, l, std::min(t + 1 + int32(u(rng) * 40), 256), std::min(l + 1 + int32(u(rng) * 40), 256));
    const auto& masks = lists[trial % 4];
    real32 value = 0.0f;
    // Only a claim of being constant is tested; an area that is not claimed is skipped.
    if (!MaskListConstantOver(f.context, masks, area, value)) continue;
    ++constants;
    // The fill of 7 is no value a mask can give, so samples left untouched would show. A list that
    // draws nothing must still clear its area to 0, and the result of the call is not looked at
    // for that reason.
    FloatPlanes dst(kBounds, 1, 7.0f), scratch(kBounds, 1);
    RenderMaskList(masks, area, dst.buffer, 0, scratch.buffer, 0, f.context, nullptr, f.range, f.allocator, false);
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) ASSERT_NEAR(dst.At(r, c), value, 1e-6f) << trial;
  }
  // Without a lower limit the test would pass even if no area were ever found constant.
  EXPECT_GT(constants, 40);
}

TEST(TempPixelBuffer, OwnStepsAndTheTemplatesPhase) {
  dng_memory_allocator allocator;
  // Templates with interleaved planes (plane step 1) and with rows wider
  // than their area: the buffer's planes stay apart and inside its block.
  for (const auto& [planeStep, rowStep] : {std::pair(1, 3 * 37), std::pair(1000, 400)}) {
    std::vector<float> backing(8192);
    dng_pixel_buffer shape;
    shape.fArea = dng_int_rect(5, 7, 25, 44);
    shape.fPlanes = 3;
    shape.fPlaneStep = planeStep;
    shape.fRowStep = rowStep;
    shape.fColStep = planeStep == 1 ? 3 : 1;
    shape.fPixelType = ttFloat;
    shape.fPixelSize = 4;
    for (int phase = 0; phase < 4; ++phase) {
      // Each phase moves the template by one float, 4 bytes, and so goes through the float
      // positions within 16 bytes.
      shape.fData = backing.data() + phase;
      wz_temp_pixel_buffer t(allocator, shape, 2);
      EXPECT_EQ(t.fPlanes, 2u);
      EXPECT_EQ(t.fColStep, 1);
      // The two planes alternate row by row: row r of plane 1 follows row r of plane 0, and a row
      // step spans both. A plane step of at least the width, 37, keeps them apart.
      EXPECT_EQ(t.fRowStep, 2 * t.fPlaneStep);
      EXPECT_GE(t.fPlaneStep, int32(shape.fArea.Width()));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(t.fData) & 15, reinterpret_cast<uintptr_t>(shape.fData) & 15);
      // Every sample of both planes written once, each to its own place.
      t.SetConstant(t.fArea, 0, 1, 0);
      for (int32 r = t.fArea.t; r < t.fArea.b; ++r)
        for (int32 c = t.fArea.l; c < t.fArea.r; ++c) *t.DirtyPixel_T<float>(r, c, 1) = 1.0f;
      // Plane 0 was cleared before plane 1 was filled with ones, so a place shared by the two
      // would now read 1.
      for (int32 r = t.fArea.t; r < t.fArea.b; ++r)
        for (int32 c = t.fArea.l; c < t.fArea.r; ++c) ASSERT_EQ(*t.ConstPixel_T<float>(r, c, 0), 0.0f);
      // The end of the last sample in plane 1, the farthest one from fData in this layout.
      const uint8* last = static_cast<const uint8*>(t.ConstPixel(t.fArea.b - 1, t.fArea.r - 1, 1)) + 4;
      EXPECT_LE(uint64(last - static_cast<const uint8*>(t.fData)), t.BlockBytes());
    }
  }
}

}  // namespace

}  // namespace mask_render_test
