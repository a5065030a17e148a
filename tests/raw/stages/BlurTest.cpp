#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_blur_kernels.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "raw/stages/wz_blur.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

int32_t TapSum(const std::vector<int16>& taps) {
  int32_t sum = taps[0];
  for (size_t k = 1; k < taps.size(); ++k) sum += 2 * taps[k];
  return sum;
}

}  // namespace

// For every width the taps sum to exactly one, fall away from the centre,
// and end at the radius; the float form holds the same taps.
TEST(Blur, GaussianKernelsSumToOneForEveryWidth) {
  std::vector<int16> taps(kWZMaxBlurRadius + 1);
  std::vector<real32> floats(kWZMaxBlurRadius + 1);
  uint32 lastRadius = 0;
  for (int32_t tenth = 0; tenth <= 600; ++tenth) {
    const real64 width = tenth / 10.0;
    const uint32 radius = MakeGaussianKernel16(taps.data(), kWZMaxBlurRadius, width);
    ASSERT_EQ(TapSum(taps), 16384) << width;
    ASSERT_LE(radius, kWZMaxBlurRadius);
    ASSERT_GE(radius, lastRadius) << width;
    lastRadius = radius;
    if (radius < kWZMaxBlurRadius) {
      ASSERT_EQ(taps[radius + 1], 0) << width;
    }
    if (radius > 0) {
      ASSERT_NE(taps[radius], 0) << width;
    }
    // The centre takes the rounding of all other taps, so it may fall a
    // little below its neighbour on wide kernels.
    for (uint32 k = 2; k <= radius; ++k) ASSERT_LE(taps[k], taps[k - 1]) << width << " tap " << k;
    if (radius > 0) {
      ASSERT_GE(taps[0], taps[1] - 16) << width;
    }
    ASSERT_EQ(MakeGaussianKernel32(floats.data(), kWZMaxBlurRadius, width), radius);
    for (uint32 k = 0; k <= radius; ++k) ASSERT_EQ(floats[k], taps[k] / 16384.0f);
  }
  // The identity for width 0 and for widths that are no width at all.
  for (real64 width : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(MakeGaussianKernel16(taps.data(), kWZMaxBlurRadius, width), 0u);
    EXPECT_EQ(taps[0], 16384);
    EXPECT_EQ(std::accumulate(taps.begin() + 1, taps.end(), 0), 0);
  }
  // A narrow kernel stays short even when many taps are offered.
  const uint32 narrow = MakeGaussianKernel16(taps.data(), kWZMaxBlurRadius, 0.5);
  EXPECT_GE(narrow, 1u);
  EXPECT_LE(narrow, 3u);
  EXPECT_EQ(TapSum(taps), 16384);
}

// The fixed-point passes round to nearest on both signs and pin to the
// signed range.
TEST(Blur, SixteenBitPassesRoundAndPin) {
  const int16 taps[] = {8192, 4096};  // (1/4, 1/2, 1/4)
  const struct {
    int16 a, b, c, expected;
  } cases[] = {{0, 1, 0, 1},
               {0, 1, 1, 1},
               {1, 1, 0, 1},
               {0, -1, 0, 0},
               {-1, -1, 0, -1},
               {32767, 32767, 32767, 32767},
               {-32768, -32768, -32768, -32768},
               {2, 0, 0, 1},
               {-2, 0, 0, 0}};
  for (const auto& c : cases) {
    const int16 row[] = {c.a, c.b, c.c};
    int16 out = 0;
    RefBlurRows16(row + 1, &out, 1, taps, 1);
    EXPECT_EQ(out, c.expected) << c.a << " " << c.b << " " << c.c;
    RefBlurColumns16(row + 1, 1, &out, 1, taps, 1);
    EXPECT_EQ(out, c.expected);
  }
  // Taps beyond one in total cannot wrap the result.
  const int16 heavy[] = {16384, 16384};
  const int16 bright[] = {32767, 32767, 32767};
  int16 out = 0;
  RefBlurRows16(bright + 1, &out, 1, heavy, 1);
  EXPECT_EQ(out, 32767);
}

// A blur stage through the pipe: a constant image stays constant, width 0
// leaves its plane alone, and the tile size and thread count do not change
// a single sample.
TEST(Blur, StageIsExactAcrossTilesAndThreads) {
  const dng_int_rect area(0, 0, 61, 77);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(0, 65535);
  std::vector<uint16> samples(size_t(area.Width()) * area.Height() * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i < samples.size() / 3 ? 12345 : uint16(value(rng));
  auto image = MakeImage(area, 3, ttShort, samples);
  const real64 widths[] = {4.0, 0.0, 2.5};
  auto run = [&](uint32 tile, uint32 threads) {
    ThreadLimit limit(threads);
    return ReadImage<uint16>(*RunPipe(
        *image, 3, 1, [&](dng_host&, wz_pipe& pipe) { AppendStage_Blur(pipe, 3, widths); }, tile));
  };
  const std::vector<uint16> reference = run(256, 1);
  const size_t planeSize = samples.size() / 3;
  for (size_t i = 0; i < planeSize; ++i) ASSERT_EQ(reference[i], 12345);
  for (size_t i = planeSize; i < 2 * planeSize; ++i) ASSERT_EQ(reference[i], samples[i]);
  EXPECT_NE(std::vector<uint16>(reference.begin() + 2 * planeSize, reference.end()),
            std::vector<uint16>(samples.begin() + 2 * planeSize, samples.end()));
  for (uint32 tile : {16u, 32u, 512u})
    for (uint32 threads : {1u, 8u}) EXPECT_EQ(run(tile, threads), reference) << tile << " " << threads;
}

// The float form computes what the fixed-point one does, to rounding.
TEST(Blur, FloatPlaneMatchesSixteenBitPlane) {
  const uint32 radius = 12;
  std::vector<int16> taps(radius + 1);
  std::vector<real32> floatTaps(radius + 1);
  const uint32 r = MakeGaussianKernel16(taps.data(), radius, 3.0);
  MakeGaussianKernel32(floatTaps.data(), radius, 3.0);
  const dng_int_rect area(0, 0, 20, 24);
  const dng_int_rect padded(-int32(r), -int32(r), 20 + int32(r), 24 + int32(r));
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::vector<int16> s16(size_t(padded.Width()) * padded.Height());
  std::vector<real32> s32(s16.size());
  for (size_t i = 0; i < s16.size(); ++i) s32[i] = s16[i] = int16(value(rng));
  std::vector<int16> t16(s16.size()), d16(size_t(area.Width()) * area.Height());
  std::vector<real32> t32(s16.size()), d32(d16.size());
  dng_pixel_buffer src16 = PlanarBuffer(padded, 1, ttSShort, s16.data());
  dng_pixel_buffer tmp16 = PlanarBuffer(dng_int_rect(padded.t, 0, padded.b, 24), 1, ttSShort, t16.data());
  dng_pixel_buffer dst16 = PlanarBuffer(area, 1, ttSShort, d16.data());
  dng_pixel_buffer src32 = PlanarBuffer(padded, 1, ttFloat, s32.data());
  dng_pixel_buffer tmp32 = PlanarBuffer(dng_int_rect(padded.t, 0, padded.b, 24), 1, ttFloat, t32.data());
  dng_pixel_buffer dst32 = PlanarBuffer(area, 1, ttFloat, d32.data());
  BlurPlane16(src16, 0, tmp16, 0, dst16, 0, area, r, taps.data());
  BlurPlane32(src32, 0, tmp32, 0, dst32, 0, area, r, floatTaps.data());
  for (size_t i = 0; i < d16.size(); ++i) ASSERT_NEAR(d16[i], d32[i], 1.0) << i;
  // Unsigned samples are refused rather than blurred with the wrong offset.
  dng_pixel_buffer unsigned16 = src16;
  unsigned16.fPixelType = ttShort;
  EXPECT_EQ(DngErrorOf([&] { BlurPlane16(unsigned16, 0, tmp16, 0, dst16, 0, area, r, taps.data()); }),
            dng_error_program);
}

TEST(Blur, StageTakesOneToThreePlanes) {
  const real64 widths[4] = {1.0, 1.0, 1.0, 1.0};
  EXPECT_EQ(DngErrorOf([&] { wz_stage_blur stage(0, widths); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { wz_stage_blur stage(4, widths); }), dng_error_program);
  const real64 mixed[3] = {0.0, 0.5, 8.0};
  wz_stage_blur stage(3, mixed);
  EXPECT_EQ(stage.Radius(0), 0u);
  EXPECT_EQ(stage.MaxRadius(), stage.Radius(2));
  EXPECT_GT(stage.Radius(2), stage.Radius(1));
  const dng_int_rect grown = stage.SrcArea(dng_int_rect(10, 20, 30, 40));
  const int32 m = int32(stage.MaxRadius());
  EXPECT_EQ(grown, dng_int_rect(10 - m, 20 - m, 30 + m, 40 + m));
}
