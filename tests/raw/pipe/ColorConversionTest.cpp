#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

TEST(ColorConversion, MatrixStageChoosesTheLargestShiftThatFits) {
  struct Case {
    dng_matrix_3by3 m;
    uint32 shift;
  };
  const Case cases[] = {
      {dng_matrix_3by3(0.5, 0.4, 0.3, 1.2, 0, 0, -0.6, -0.6, 1.2), 14},  // 1.2 x 16384 = 19,661
      {dng_matrix_3by3(2.5, -0.5, 0, 0, 1, 0, 0, 0, 1), 13},             // 2.5 x 8192 = 20,480
  };
  for (const Case& c : cases) {
    const wz_stage_matrix3by3 stage(c.m);
    EXPECT_EQ(stage.Shift(), c.shift);
    EXPECT_TRUE(stage.fSupports16);
  }
  // Too large for 8 bits of fraction: float only, matrix unchanged.
  const dng_matrix_3by3 big(200, 0, 0, 0, 1, 0, 0, 0, 1);
  const wz_stage_matrix3by3 floatOnly(big);
  EXPECT_FALSE(floatOnly.fSupports16);
  EXPECT_EQ(floatOnly.Matrix()[0][0], 200.0);

  // Rounding carries along the row: the sum keeps to one step.
  const dng_matrix q = wz_safe_round(dng_matrix_3by3(0.3, 0.3, 0.4, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 1), 4.0);
  EXPECT_EQ(q[1][0] + q[1][1] + q[1][2], 1.0);
  EXPECT_EQ(q[0][0] + q[0][1] + q[0][2], 1.0);
}

TEST(ColorConversion, StagesBetweenSpaces) {
  wz_host host;
  const dng_color_space& srgb = dng_space_sRGB::Get();
  struct Case {
    const dng_color_space& src;
    const dng_color_space& dst;
    bool srcEncoded, dstEncoded;
    uint32 stages;
  };
  const Case cases[] = {
      {srgb, srgb, true, true, 0},
      {srgb, srgb, true, false, 1},
      {srgb, dng_space_sRGB_Linear::Get(), false, false, 0},  // same primaries, both linear
      {srgb, dng_space_sRGB_Linear::Get(), true, true, 1},    // linear space: its curve is the identity
      {srgb, dng_space_ProPhoto_Linear::Get(), true, false, 2},
      {srgb, dng_space_ProPhoto::Get(), true, true, 3},
      {dng_space_ProPhoto_Linear::Get(), dng_space_ProPhoto_sRGBGamma::Get(), true, true, 1},
  };
  for (const Case& c : cases) {
    wz_pipe pipe;
    AppendStage_ConvertColorSpace(host, pipe, c.src, c.dst, c.srcEncoded, c.dstEncoded);
    EXPECT_EQ(pipe.StageCount(), c.stages) << &c - cases;
  }
}

// sRGB through linear ROMM RGB and back, in one pipe.
TEST(ColorConversion, SRGBThroughLinearROMMRoundTrips) {
  const dng_int_rect bounds(0, 0, 64, 257);
  wz_image src(bounds, 3, ttShort, gDefaultDNGAllocator);
  std::vector<uint16> in(size_t(bounds.Width()) * bounds.Height() * 3);
  for (size_t i = 0; i < in.size(); ++i) in[i] = SyntheticSample(int64_t(i), 7, 0);
  // The first row grey: every level in steps of 256.
  for (int32 c = 0; c < bounds.r; ++c)
    for (size_t p = 0; p < 3; ++p) in[size_t(c) * 3 + p] = uint16(std::min(c * 256, 65535));
  dng_pixel_buffer b;
  b.fArea = bounds;
  b.fPlanes = 3;
  b.fColStep = 3;
  b.fRowStep = int32(bounds.Width() * 3);
  b.fPlaneStep = 1;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = in.data();
  src.Put(b);

  for (uint32 kind : {wz_buffer_32, wz_buffer_16}) {
    SCOPED_TRACE(kind);
    wz_image dst(bounds, 3, ttShort, gDefaultDNGAllocator);
    wz_host host;
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_ConvertColorSpace(host, pipe, dng_space_sRGB::Get(), dng_space_ProPhoto_Linear::Get(), true, false);
    AppendStage_ConvertColorSpace(host, pipe, dng_space_ProPhoto_Linear::Get(), dng_space_sRGB::Get(), false, true);
    pipe.AppendStage(new wz_stage_put_image(&dst, false), true);
    pipe.PrepareAndRun(host, bounds, kind);
    std::vector<uint16> out(in.size());
    b.fData = out.data();
    dst.Get(b);
    // Greys come back within two steps on float tiles. Colours carry the
    // separate 14-bit quantisation of the two matrices (about 1e-4 in linear
    // light), which the steep sRGB toe magnifies where one channel is dark;
    // 16-bit tiles add the linear 16-bit step in the shadows.
    int32 grey = 0, bright = 0, any = 0;
    for (size_t i = 0; i < in.size(); i += 3) {
      const uint16 darkest = std::min({in[i], in[i + 1], in[i + 2]});
      for (size_t p = 0; p < 3; ++p) {
        const int32 d = std::abs(int32(out[i + p]) - int32(in[i + p]));
        if (i < size_t(bounds.r) * 3) grey = std::max(grey, d);
        if (darkest >= 16384) bright = std::max(bright, d);
        any = std::max(any, d);
      }
    }
    const bool isFloat = kind == wz_buffer_32;
    EXPECT_LE(grey, isFloat ? 2 : 8);
    EXPECT_LE(bright, isFloat ? 10 : 12);
    EXPECT_LE(any, 64);
  }
}
