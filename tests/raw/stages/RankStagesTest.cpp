// The 3 x 3 rank clamp and the limited running median, on 16-bit and float
// tiles: the clamp's order statistics and blends on one window, the
// appender's amounts, and the median's impulse removal, limit and respect
// for edges.
#include <gtest/gtest.h>

#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/stages/wz_stage_rank.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

// A 5 x 5 one-plane image whose centre 3 x 3 holds the window (row by row)
// in a ring of the window's centre value, so that only the centre's result
// is fixed by the window alone.
template <typename T>
std::unique_ptr<wz_image> Window(const T (&w)[9], uint32 type) {
  std::vector<T> samples(25, w[4]);
  for (int32 r = 0; r < 3; ++r)
    for (int32 c = 0; c < 3; ++c) samples[size_t(r + 1) * 5 + c + 1] = w[r * 3 + c];
  return MakeImage(dng_int_rect(0, 0, 5, 5), 1, type, samples);
}

// The expected centre is exact in float; 16-bit rounds it half up.
TEST(RankStage, ClampsTheCentreBetweenItsNeighboursRanks) {
  struct Case {
    uint16 window[9];
    uint32 strength;
    double centre;
  };
  const Case cases[] = {{{1, 2, 3, 4, 9, 5, 6, 7, 8}, 1024, 5},             // the median
                        {{10, 20, 30, 40, 1000, 50, 60, 70, 80}, 256, 80},  // a lone spike to the second largest
                        {{0, 10, 20, 30, 80, 40, 50, 60, 70}, 128, 75},     // the extremes blended halfway inwards
                        {{0, 10, 20, 30, 80, 40, 50, 60, 70}, 576, 57.5},  // ranks 2 and 3 blended a quarter of the way
                        {{10, 20, 30, 40, 1000, 50, 60, 70, 80}, 0, 1000},  // 0 copies
                        {{500, 500, 500, 500, 400, 500, 500, 500, 500}, 256, 500}};
  for (const Case& c : cases) {
    const real64 amounts[1] = {c.strength / 256.0};
    auto rank = [&](dng_host&, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_rank(1, amounts), true); };
    const auto out16 = RunPipe(*Window(c.window, ttShort), 1, wz_buffer_16, rank);
    EXPECT_EQ(ReadImage<uint16>(*out16)[12], uint16(c.centre + 0.5)) << "strength " << c.strength;
    real32 window[9];
    for (int i = 0; i < 9; ++i) window[i] = c.window[i] / 65535.0f;
    const auto out32 = RunPipe(*Window(window, ttFloat), 1, wz_buffer_32, rank);
    EXPECT_NEAR(ReadImage<real32>(*out32)[12] * 65535.0, c.centre, 1e-3) << "strength " << c.strength;
  }
}

TEST(RankStage, AmountsBecomeStrengths) {
  wz_pipe pipe;
  const real64 amounts[3] = {4.0, 2.0, 1.0 / 512.0};
  AppendStage_Rank(pipe, 3, amounts);
  const real64 more[3] = {-1.0, 100.0, 0.0};
  AppendStage_Rank(pipe, 3, more);
  const auto& a = dynamic_cast<const wz_stage_rank&>(*pipe.Stage(0));
  const auto& b = dynamic_cast<const wz_stage_rank&>(*pipe.Stage(1));
  EXPECT_EQ(a.Strength(0), 1024u);
  EXPECT_EQ(a.Strength(1), 512u);
  EXPECT_EQ(a.Strength(2), 1u);  // half up
  EXPECT_EQ(b.Strength(0), 0u);
  EXPECT_EQ(b.Strength(1), 1024u);
  EXPECT_EQ(b.Strength(2), 0u);
  EXPECT_THROW(AppendStage_Rank(pipe, 5, amounts), dng_exception);
}

// A 9 x 12 field of 10000 with a spike of 40000 and a vertical step to 30000
// from column 8: the median takes the spike out and leaves the step where it
// is; a small threshold lets the spike move only that far; a threshold or a
// radius of 0 copies the plane.
TEST(MedianStage, RemovesImpulsesWithinItsLimitAndKeepsEdges) {
  const dng_int_rect area(0, 0, 9, 12);
  std::vector<uint16> samples(9 * 12);
  for (int32 r = 0; r < 9; ++r)
    for (int32 c = 0; c < 12; ++c) samples[size_t(r) * 12 + c] = c >= 8 ? 30000 : 10000;
  samples[4 * 12 + 3] = 40000;
  const auto image = MakeImage(area, 1, ttShort, samples);
  struct Case {
    uint32 radius;
    real64 threshold;
    uint16 spike;
    uint32 limit;
  };
  const Case cases[] = {{2, 0.5, 10000, 32767},
                        {2, 1000.0 / 65535.0, 39000, 1000},
                        {2, 0.0, 40000, 0},
                        {0, 0.5, 40000, 32767},
                        {1, 1.0, 10000, 32767}};
  for (const Case& c : cases) {
    const uint32 radii[1] = {c.radius};
    const real64 thresholds[1] = {c.threshold};
    EXPECT_EQ(wz_stage_median(1, radii, thresholds).Limit(0), int32(c.limit));
    const auto out = ReadImage<uint16>(*RunPipe(
        *image, 1, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) { AppendStage_Median(pipe, 1, radii, thresholds); }));
    for (int32 r = 0; r < 9; ++r)
      for (int32 col = 0; col < 12; ++col) {
        const size_t i = size_t(r) * 12 + col;
        ASSERT_EQ(out[i], r == 4 && col == 3 ? c.spike : samples[i]) << c.radius << " at " << r << "," << col;
      }
  }
  const uint32 wide[1] = {0x10000};
  const real64 half[1] = {0.5};
  EXPECT_THROW(wz_stage_median(1, wide, half), dng_exception);
}

}  // namespace
