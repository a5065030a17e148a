#include <gtest/gtest.h>

#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_perspective_transform.h"
#include "raw/stages/wz_stage_warp_mask.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/raw/stages/ShiftWarp.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace warp_mask_test {

using namespace raw_stages_test;

namespace {

constexpr int32 kRows = 40, kCols = 50;
const dng_int_rect kArea(0, 0, kRows, kCols);
const dng_matrix_3by3 kIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

// Signed samples s of a flat image in the unsigned form the image keeps.
std::unique_ptr<wz_image> Flat(int32 s) {
  return MakeImage(kArea, 3, ttShort, std::vector<uint16>(size_t(3) * kRows * kCols, uint16(s + 32768)));
}

// The signed samples of plane p after the mask, through a transform
// initialised as the render initialises it.
std::vector<int32> Masked(const dng_image& src, std::unique_ptr<wz_warp_transform> t, uint32 p) {
  wz_host host;
  dng_int_rect grown(kArea.t - 8, kArea.l - 8, kArea.b + 8, kArea.r + 8);
  t->Initialize(host, grown, GrowByHalf(kArea), kArea, kArea, kArea, kArea, false);
  const auto out = RunPipe(src, 3, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_warp_mask(std::move(t), kArea, kIdentity), true);
  });
  const std::vector<uint16> s = ReadImage<uint16>(*out);
  std::vector<int32> plane;
  for (size_t i = 0; i < size_t(kRows) * kCols; ++i) plane.push_back(int32(s[size_t(p) * kRows * kCols + i]) - 32768);
  return plane;
}

int32 At(const std::vector<int32>& plane, int32 r, int32 c) { return plane[size_t(r) * kCols + c]; }

}  // namespace

TEST(WarpMask, UncoveredPixelsFadeToTheFillOverOnePixel) {
  const int32 value = 8000;
  const auto src = Flat(value);
  for (uint32 p = 0; p < 3; ++p) {
    // Exactly on the bounds: untouched everywhere.
    const std::vector<int32> exact = Masked(*src, std::make_unique<ShiftWarp>(0.0f, 0.0f), p);
    for (int32 x : exact) ASSERT_EQ(x, value);
    // Everything half a pixel up and to the left: the first row and column
    // blend halfway, their corner a quarter of the way, the rest stay.
    const std::vector<int32> half = Masked(*src, std::make_unique<ShiftWarp>(-0.5f, -0.5f), p);
    const int32 halfway = ((4096 * (value + 24576) + 4096) >> 13) - 24576;
    const int32 quarter = ((2048 * (value + 24576) + 4096) >> 13) - 24576;
    EXPECT_EQ(halfway, (value - 24576) / 2);
    EXPECT_EQ(At(half, 0, 0), quarter);
    for (int32 c = 1; c < kCols; ++c) ASSERT_EQ(At(half, 0, c), halfway);
    for (int32 r = 1; r < kRows; ++r) ASSERT_EQ(At(half, r, 0), halfway);
    EXPECT_EQ(At(half, kRows - 1, kCols - 1), value);
    // Mapped far outside: the fill in all three planes.
    const std::vector<int32> away = Masked(*src, std::make_unique<ShiftWarp>(300.0f, 0.0f), p);
    for (int32 x : away) ASSERT_EQ(x, kWZWarpMaskFill);
    // A NaN source counts as uncovered.
    const std::vector<int32> nan = Masked(*src, std::make_unique<ShiftWarp>(0.0f, 0.0f, 0.0f, true), p);
    EXPECT_EQ(At(nan, 5, 5), kWZWarpMaskFill);
    EXPECT_EQ(At(nan, 5, 6), value);
  }
}

TEST(WarpMask, TheMatrixTakesStagePixelsToTheWarpsDestination) {
  // The stage sees the picture at half size: its pixel (v, h) is the warp's
  // destination pixel (2 v, 2 h), so a source half a pixel outside at
  // column 0 stays half a pixel outside.
  wz_host host;
  auto t = std::make_unique<ShiftWarp>(0.0f, -0.5f);
  t->Initialize(host, kArea, kArea, kArea, kArea, kArea, kArea, false);
  const dng_int_rect reference(0, 0, 2 * kRows, 2 * kCols);
  const auto src = Flat(0);
  const auto out = RunPipe(*src, 3, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_warp_mask(std::move(t), reference, dng_matrix_3by3(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1)),
                     true);
  });
  const std::vector<uint16> s = ReadImage<uint16>(*out);
  EXPECT_EQ(int32(s[0]) - 32768, -12288);  // halfway from 0 to the fill
  EXPECT_EQ(int32(s[1]) - 32768, 0);
}

TEST(WarpMask, AppendedOnlyWhereTheCorrectionUncoversTheBorder) {
  wz_host host;
  wz_negative negative(host);
  const dng_int_rect reference(0, 0, 400, 600);
  const dng_matrix_3by3 half(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1);
  const dng_int_point size(200, 300);
  auto appended = [&](std::unique_ptr<wz_warp_transform> t) {
    wz_pipe pipe;
    const bool result =
        AppendStage_WarpMask(host, pipe, std::move(t), dng_int_rect(0, 0, 200, 300), reference, half, size);
    EXPECT_EQ(result, pipe.StageCount() == 1);
    return result;
  };
  EXPECT_FALSE(appended(nullptr));
  // A zoom in cannot uncover anything.
  EXPECT_FALSE(appended(std::make_unique<ScaleWarp>(2.0, -0.5)));
  // A shrink does.
  EXPECT_TRUE(appended(std::make_unique<ScaleWarp>(0.8, 0.1)));
  auto perspective = [&](int32 rotate, int32 scale) {
    wz_params s;
    s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveRotate"), rotate);
    s.fAdjust.Set(wz_adjust_param_index_of("PerspectiveScale"), scale);
    return MakeUserWarpTransform(negative, s, 1.5);
  };
  // A turn at full scale shows the corners; enlarged enough, it keeps them
  // covered although it may uncover them.
  EXPECT_TRUE(appended(perspective(50, 100)));
  auto zoomed = perspective(50, 150);
  ASSERT_TRUE(zoomed->MayUncoverBorder());
  EXPECT_FALSE(appended(std::move(zoomed)));
}

}  // namespace warp_mask_test
