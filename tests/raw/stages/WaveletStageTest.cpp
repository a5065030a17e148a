/*
 * Feeds noisy grey images through the wavelet stage in a pipe and measures how far the spread of
 * each plane falls. The first amount works on plane 0 and the second on planes 1 and 2, so each is
 * tested with the other at zero. Planes, smoothing and source areas are checked on the stage
 * itself, without any pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raw/stages/wz_stage_wavelet.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace wavelet_stage_test {

using namespace raw_stages_test;

namespace {

const dng_int_rect kArea(0, 0, 96, 112);
// Must equal the area of kArea, since it is the offset from one plane to the next.
constexpr size_t kPlane = 96 * 112;

// A mid-grey luminance plane and neutral chroma, each with gaussian noise.
std::vector<uint16> NoisyGrey(real64 sigma) {
  // With a fixed seed, repeated calls in one build give the same samples.
  std::mt19937 random(130);
  std::normal_distribution<real64> noise(0.0, sigma);
  std::vector<uint16> v(3 * kPlane);
  // Clamping comes before the cast, which would wrap a value past either end. The limits are longs
  // because std::clamp needs one type and lround returns a long.
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16(std::clamp(std::lround(32768.0 + noise(random)), 0l, 65535l));
  return v;
}

real64 Spread(const std::vector<uint16>& v, uint32 plane) {
  real64 sum = 0.0, squares = 0.0;
  for (size_t i = 0; i < kPlane; ++i) {
    const real64 x = v[plane * kPlane + i];
    sum += x;
    squares += x * x;
  }
  const real64 mean = sum / kPlane;
  // Standard deviation as the mean square less the squared mean. The sums stay below 5e13, which a
  // double holds exactly.
  return std::sqrt(squares / kPlane - mean * mean);
}

std::vector<uint16> Denoise(const std::vector<uint16>& samples, real64 a, real64 b, real64 c, uint32 tile) {
  auto dst = RunPipe(
      *MakeImage(kArea, 3, ttShort, samples), 3, wz_buffer_16,
      [&](dng_host&, wz_pipe& pipe) { AppendWaveletStage(pipe, a, b, c); }, tile);
  return ReadImage<uint16>(*dst);
}

}  // namespace

TEST(WaveletStage, SetUp) {
  wz_pipe pipe;
  AppendWaveletStage(pipe, 0.0, 0.0, 1.0);
  EXPECT_EQ(pipe.StageCount(), 0u);
  EXPECT_EQ(wz_stage_wavelet(1.0, 0.0, 1.0).Planes(), 1u);
  // The chroma amount alone still asks for all three planes.
  EXPECT_EQ(wz_stage_wavelet(0.0, 0.1, 1.0).Planes(), 3u);
  // The pre-smoothing is twice the second amount, held at 0.75: 0.1 gives 0.2, 0.375 just reaches
  // the limit and 2.0 is cut.
  EXPECT_FLOAT_EQ(wz_stage_wavelet(0.0, 0.1, 1.0).ColorPreSmooth(), 0.2f);
  EXPECT_FLOAT_EQ(wz_stage_wavelet(0.0, 0.375, 1.0).ColorPreSmooth(), 0.75f);
  EXPECT_FLOAT_EQ(wz_stage_wavelet(0.0, 2.0, 1.0).ColorPreSmooth(), 0.75f);
  wz_stage_wavelet stage(1.0, 1.0, 1.0);
  // The area is widened to multiples of 8 and then by 43 on each side: rows 3 .. 4 become 0 .. 8
  // and then -43 .. 51.
  EXPECT_EQ(stage.SrcArea(dng_int_rect(3, 9, 4, 17)), dng_int_rect(-43, -35, 51, 67));
  // Sizes round up to a multiple of 8 and gain 8 more, as an area may start between multiples: 100
  // becomes 104, then 112. The 86 is the margin of 43 on both sides.
  EXPECT_EQ(stage.SrcTileSize(dng_int_point(256, 100), dng_int_rect()), dng_int_point(264 + 86, 112 + 86));
}

// Luminance noise and chroma noise fall under their own amounts, and the
// planes an amount leaves out come through untouched.
TEST(WaveletStage, ReducesNoiseInThePlanesItWorksOn) {
  const std::vector<uint16> in = NoisyGrey(600.0);
  const std::vector<uint16> lum = Denoise(in, 1.0, 0.0, 8.0, 0);
  EXPECT_LT(Spread(lum, 0), 0.6 * Spread(in, 0));
  EXPECT_TRUE(std::equal(lum.begin() + kPlane, lum.end(), in.begin() + kPlane));

  const std::vector<uint16> color = Denoise(in, 0.0, 0.5, 8.0, 0);
  EXPECT_TRUE(std::equal(color.begin(), color.begin() + kPlane, in.begin()));
  EXPECT_LT(Spread(color, 1), 0.6 * Spread(in, 1));
  EXPECT_LT(Spread(color, 2), 0.6 * Spread(in, 2));
}

// A flat image stays flat, and the result does not depend on the tiling.
TEST(WaveletStage, FlatAndTileIndependent) {
  std::vector<uint16> flat(3 * kPlane, 20000);
  for (uint16 s : Denoise(flat, 1.0, 0.5, 4.0, 0)) ASSERT_NEAR(s, 20000, 2);
  const std::vector<uint16> in = NoisyGrey(900.0);
  const std::vector<uint16> whole = Denoise(in, 0.8, 0.4, 6.0, 0);
  // Both tile sizes are below the margin of 43, so a tile depends on pixels beyond its direct
  // neighbours. The match must be exact.
  for (uint32 tile : {16u, 40u}) EXPECT_EQ(Denoise(in, 0.8, 0.4, 6.0, tile), whole) << tile;
}

}  // namespace wavelet_stage_test
