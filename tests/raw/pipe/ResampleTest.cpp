/*
 * Checks resampling from the bottom up: kernel values, the plan that splits a reduction into a box
 * pyramid and a kernel pass, whole-image calls, and the same work done as stages of a wz_pipe.
 * MakeImage builds sources from a formula in the 0 to 1 range and Sample reads results back in
 * that range, so 16-bit and float images share their expected values. The whole-image call serves
 * as the reference for the area resampling stages, which must match it exactly at two tile sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

// value gives samples in 0 to 1; 16-bit images store them times 65535, so 0.5 becomes 32768, and
// floats store them unchanged. Other types are allocated but not filled here. value is a plain
// function pointer, so a lambda passed here cannot capture.
std::unique_ptr<dng_simple_image> MakeImage(int32 rows, int32 cols, uint32 planes, uint32 type,
                                            real64 (*value)(int32, int32, uint32)) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, rows, cols), planes, type, gDefaultDNGAllocator);
  dng_pixel_buffer b = image->Buffer();
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = 0; r < rows; ++r)
      for (int32 c = 0; c < cols; ++c) {
        const real64 v = value(r, c, p);
        if (type == ttShort) *b.DirtyPixel_T<uint16>(r, c, p) = uint16(std::lround(v * 65535.0));
        if (type == ttFloat) *b.DirtyPixel_T<real32>(r, c, p) = real32(v);
      }
  return image;
}

// Undoes the scaling of MakeImage. Any type but ttShort is read as real32, so only 16-bit and
// float images may be passed.
real64 Sample(const dng_simple_image& image, int32 r, int32 c, uint32 p) {
  const dng_pixel_buffer& b = image.Buffer();
  if (image.PixelType() == ttShort) return *b.ConstPixel_T<uint16>(r, c, p) / 65535.0;
  return *b.ConstPixel_T<real32>(r, c, p);
}

}  // namespace

TEST(ResampleKernels, ValuesAtTheKnownPoints) {
  const dng_resample_bicubic_general sharp(0.0, 0.5);
  EXPECT_DOUBLE_EQ(sharp.Evaluate(0.0), 1.0);
  EXPECT_DOUBLE_EQ(sharp.Evaluate(1.0), 0.0);
  EXPECT_DOUBLE_EQ(sharp.Evaluate(-2.0), 0.0);
  // For B = 0 and C = 0.5 the outer piece is -0.5x^3 + 2.5x^2 - 4x + 2; at 1.5 that is -1.6875 +
  // 5.625 - 6 + 2 = -0.0625.
  EXPECT_DOUBLE_EQ(sharp.Evaluate(1.5), -0.0625);
  EXPECT_DOUBLE_EQ(sharp.Evaluate(-1.5), -0.0625);

  const dng_resample_function& lanczos = dng_resample_lanczos::Get();
  EXPECT_EQ(lanczos.Extent(), 4.0);
  EXPECT_DOUBLE_EQ(lanczos.Evaluate(0.0), 1.0);
  for (int k = 1; k <= 4; ++k) {
    // sin(k * pi) is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(lanczos.Evaluate(k), 0.0, 1e-15) << k;
    EXPECT_NEAR(lanczos.Evaluate(-k), 0.0, 1e-15) << k;
  }
  EXPECT_EQ(lanczos.Evaluate(4.5), 0.0);
  EXPECT_GT(lanczos.Evaluate(0.5), 0.5);
  EXPECT_LT(lanczos.Evaluate(1.5), 0.0);

  // The Gaussian's cut tests the signed distance: the left side is never cut.
  const dng_resample_gaussian gaussian;
  EXPECT_DOUBLE_EQ(gaussian.Evaluate(0.0), 1.0);
  // The values follow exp(-2x^2): exp(-2) at 1 and exp(-12.5) at -2.5. At +2 the cut gives 0 where
  // the formula would give exp(-8).
  EXPECT_DOUBLE_EQ(gaussian.Evaluate(1.0), std::exp(-2.0));
  EXPECT_EQ(gaussian.Evaluate(2.0), 0.0);
  EXPECT_DOUBLE_EQ(gaussian.Evaluate(-2.5), std::exp(-12.5));
}

TEST(ResampleKernels, BicubicParametersFollowTheScale) {
  // The pair is the same at 0.25, 1 and 2, and again at 8 and 100. At 5, halfway between 2 and 8,
  // B is halfway from 0 to 0.5 and C halfway from 0.5 to 0.25.
  const struct {
    real64 scale, b, c;
  } cases[] = {{0.25, 0.0, 0.5},   {1.0, 0.0, 0.5},  {2.0, 0.0, 0.5},
               {5.0, 0.25, 0.375}, {8.0, 0.5, 0.25}, {100.0, 0.5, 0.25}};
  for (const auto& k : cases) {
    const auto f = MakeResampleFunction(k.scale);
    EXPECT_DOUBLE_EQ(f->B(), k.b) << k.scale;
    EXPECT_DOUBLE_EQ(f->C(), k.c) << k.scale;
    EXPECT_DOUBLE_EQ(f->B() + 2.0 * f->C(), 1.0);
  }
}

TEST(ResamplePlan, PyramidFactorsAndWhatRemains) {
  const struct {
    dng_int_point src, dst;
    bool quality, reduce;
    // Each factor is the shrink ratio over 1.8, rounded: 600 to 100 gives round(3.33) = 3. 20000
    // to 10 would give 1111 and is held at 64.
    int32 rowFactor, colFactor;
    // A reduced size rounds up, so a partial last block still yields a pixel: 1000 / 6 gives 167
    // and 20000 / 64 gives 313.
    dng_int_point reduced;
    bool pyramid, resample;
  } cases[] = {
      // Ten times smaller: reduce by round(10 / 1.8) = 6, then resample the rest.
      {{1000, 1500}, {100, 150}, true, true, 6, 6, {167, 250}, true, true},
      {{1000, 1500}, {100, 150}, true, false, 1, 1, {1000, 1500}, false, true},
      {{1000, 1500}, {100, 150}, false, true, 1, 1, {1000, 1500}, false, true},
      // Only one direction shrinks enough for a factor.
      {{1000, 200}, {100, 150}, true, true, 6, 1, {167, 200}, true, true},
      // Under 1.8 times smaller there is no pyramid.
      {{170, 170}, {100, 100}, true, true, 1, 1, {170, 170}, false, true},
      // Equal sizes do nothing; a reduction landing on the size resamples no more.
      {{640, 480}, {640, 480}, true, true, 1, 1, {640, 480}, false, false},
      {{600, 600}, {100, 100}, true, true, 3, 3, {200, 200}, true, true},
      {{20000, 20000}, {10, 10}, true, true, 64, 64, {313, 313}, true, true},
  };
  for (const auto& k : cases) {
    const wz_area_resample_plan plan = wz_plan_area_resample(k.src, k.dst, k.quality, k.reduce);
    SCOPED_TRACE(testing::Message() << k.src.v << "x" << k.src.h << " -> " << k.dst.v << "x" << k.dst.h);
    EXPECT_EQ(plan.fRowFactor, k.rowFactor);
    EXPECT_EQ(plan.fColFactor, k.colFactor);
    EXPECT_EQ(plan.fReduced, k.reduced);
    EXPECT_EQ(plan.fPyramid, k.pyramid);
    EXPECT_EQ(plan.fResample, k.resample);
  }
  EXPECT_THROW(wz_plan_area_resample({0, 10}, {10, 10}, true, true), dng_exception);
}

TEST(ResampleImage, SmoothContentSurvivesEveryPath) {
  // A linear ramp stays a ramp through any kernel with B + 2C = 1, in both
  // sample types and through the pyramid; each path is checked away from
  // the edges, where the kernels repeat edge samples.
  const auto ramp = [](int32 r, int32 c, uint32 p) { return 0.1 + 0.0006 * r + 0.0003 * c + 0.05 * p; };
  // Of the cases that reduce, the 33 x 40 one has a short last block: 500 / 40 / 1.8 rounds to a
  // factor of 7, and 500 columns make 71 full blocks and one of 3.
  const struct {
    uint32 type;
    int32 dstRows, dstCols;
    bool quality, reduce;
  } cases[] = {{ttShort, 97, 131, true, false},  {ttFloat, 97, 131, true, false}, {ttShort, 400, 700, true, false},
               {ttShort, 50, 60, true, true},    {ttFloat, 33, 40, true, true},   {ttShort, 97, 131, false, false},
               {ttShort, 300, 500, false, false}};
  wz_host host;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.dstRows << "x" << k.dstCols << " type " << k.type << " q " << k.quality
                                    << " r " << k.reduce);
    const auto src = MakeImage(300, 500, 3, k.type, ramp);
    auto dst = MakeImage(k.dstRows, k.dstCols, 3, k.type, [](int32, int32, uint32) { return 0.0; });
    wz_resample_image(host, *src, *dst, k.quality, k.reduce);
    const real64 rowScale = 300.0 / k.dstRows, colScale = 500.0 / k.dstCols;
    const int32 margin = 6;
    real64 worst = 0.0;
    for (uint32 p = 0; p < 3; ++p)
      for (int32 r = margin; r < k.dstRows - margin; ++r)
        for (int32 c = margin; c < k.dstCols - margin; ++c) {
          // Sample centres lie half a pixel in, so destination row r sits at source row (r + 0.5)
          // * rowScale - 0.5. With 300 rows going to 97, row 10 lands at 31.97; without the
          // half-pixel terms it would be 30.93, an error of about 0.0006 and above the finer
          // tolerance.
          const real64 expected =
              ramp(0, 0, p) + 0.0006 * ((r + 0.5) * rowScale - 0.5) + 0.0003 * ((c + 0.5) * colScale - 0.5);
          worst = std::max(worst, std::fabs(Sample(*dst, r, c, p) - expected));
        }
    // A box pyramid whose last block is cut short shifts its grid a little.
    EXPECT_LT(worst, k.reduce ? 4e-3 : 2e-4);
  }
}

TEST(ResampleImage, EncodedImagesResampleInTheLinearDomain) {
  // Across an edge between black and white encoded with the sRGB curve, the
  // linear mean comes back encoded: brighter than the mean of the codes.
  const auto edge = [](int32, int32 c, uint32) { return c < 4 ? 0.0 : 1.0; };
  const auto zero = [](int32, int32, uint32) { return 0.0; };
  wz_host host;
  const auto src = MakeImage(8, 8, 1, ttFloat, edge);
  auto plain = MakeImage(8, 4, 1, ttFloat, zero);
  auto encoded = MakeImage(8, 4, 1, ttFloat, zero);
  const dng_1d_function& curve = dng_space_sRGB::Get().GammaFunction();
  // B = 1 and C = 0 is the cubic B-spline, which has no negative lobes, so results next to the
  // edge stay within 0 and 1.
  const dng_resample_bicubic_general spline(1.0, 0.0);
  // The source holds only 0 and 1, which the sRGB curve leaves unchanged. The plain result is
  // therefore also the linear mean inside the encoded run, and the two can be compared through
  // curve.Evaluate.
  wz_resample_image_with(host, *src, *plain, spline, nullptr);
  wz_resample_image_with(host, *src, *encoded, spline, &curve);
  const real64 mean = Sample(*plain, 4, 2, 0);
  // Within these bounds the curve lifts a value by more than 0.05, which the last check needs:
  // even 0.9 becomes about 0.955.
  ASSERT_GT(mean, 0.1);
  ASSERT_LT(mean, 0.9);
  EXPECT_NEAR(Sample(*encoded, 4, 2, 0), curve.Evaluate(mean), 1e-5);
  EXPECT_GT(Sample(*encoded, 4, 2, 0), mean + 0.05);
}

TEST(ResampleImage, RefusesMismatchedImages) {
  wz_host host;
  const auto zero = [](int32, int32, uint32) { return 0.0; };
  const auto src = MakeImage(10, 10, 3, ttShort, zero);
  auto planes = MakeImage(5, 5, 1, ttShort, zero);
  auto bytes = MakeImage(5, 5, 3, ttByte, zero);
  EXPECT_THROW(wz_resample_image(host, *src, *planes, true, true), dng_exception);
  EXPECT_THROW(wz_resample_image(host, *src, *bytes, true, true), dng_exception);
}

TEST(ResampleStages, SameResultOnAnyTiling) {
  const auto wave = [](int32 r, int32 c, uint32 p) {
    return 0.5 + 0.3 * std::sin(0.05 * r + p) * std::cos(0.04 * c) + 0.1 * std::sin(0.7 * (r + c));
  };
  const auto zero = [](int32, int32, uint32) { return 0.0; };
  const struct {
    int32 rows, cols;
    bool quality, reduce;
    // Counts only the resampling stages; the check adds one for the source stage and comes before
    // the output stage is appended. A pyramid and a kernel pass make 2, equal sizes 0, the
    // enlargement 1.
    uint32 stages;
  } cases[] = {
      {40, 50, true, true, 2}, {90, 140, true, true, 2}, {300, 500, true, true, 0}, {450, 700, false, false, 1}};
  wz_host host;
  const auto src = MakeImage(300, 500, 3, ttShort, wave);
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols);
    auto expected = MakeImage(k.rows, k.cols, 3, ttShort, zero);
    wz_resample_image(host, *src, *expected, k.quality, k.reduce);
    for (uint32 tile : {32u, 128u}) {
      auto out = MakeImage(k.rows, k.cols, 3, ttShort, zero);
      wz_pipe pipe;
      AppendStage_GetImage(pipe, *src);
      wz_append_area_resample(pipe, dng_int_point(300, 500), dng_int_point(k.rows, k.cols), 3, k.quality, k.reduce);
      EXPECT_EQ(pipe.StageCount(), k.stages + 1);
      AppendStage_PutImage(pipe, *out);
      pipe.SetFixedTileSize(tile);
      pipe.PrepareAndRun(host, out->Bounds(), wz_buffer_16);
      real64 worst = 0.0;
      for (uint32 p = 0; p < 3; ++p)
        for (int32 r = 0; r < k.rows; ++r)
          for (int32 c = 0; c < k.cols; ++c)
            worst = std::max(worst, std::fabs(Sample(*out, r, c, p) - Sample(*expected, r, c, p)));
      // Equality is exact and covers the edges too: the result for a sample may not depend on the
      // tile it falls in.
      EXPECT_EQ(worst, 0.0) << tile;
    }
  }
}

TEST(ResampleStages, GaussianMapsOneAreaOntoAnother) {
  // A constant stays constant whatever the mapping; the stage reads only
  // the source area's neighbourhood.
  wz_host host;
  const auto src = MakeImage(64, 64, 1, ttFloat, [](int32, int32, uint32) { return 0.25; });
  auto out = MakeImage(20, 30, 1, ttFloat, [](int32, int32, uint32) { return 0.0; });
  wz_pipe pipe;
  AppendStage_GetImage(pipe, *src);
  // The area runs from row 8 to 48 and column 4 to 64, so 40 x 60 samples go onto 20 x 30, a
  // factor of 2 each way. A constant comes through only if the weights sum to 1.
  wz_append_gaussian_resample(pipe, dng_int_rect(8, 4, 48, 64), out->Bounds(), 1);
  AppendStage_PutImage(pipe, *out);
  pipe.PrepareAndRun(host, out->Bounds(), wz_buffer_32);
  for (int32 r = 0; r < 20; ++r)
    for (int32 c = 0; c < 30; ++c) ASSERT_NEAR(Sample(*out, r, c, 0), 0.25, 1e-6);
}
