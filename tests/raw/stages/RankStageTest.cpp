/*
 * Checks the rank and median stages against values worked out independently. One test reads the
 * strengths, radii and limits derived from the settings; the others push seeded noise through a
 * pipe and compare each sample with a brute-force median or with the other sample type. Noise, At
 * and Median form the reference: random planes, edge-repeating access and an exact median.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raw/stages/wz_stage_rank.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace rank_stage_test {

using namespace raw_stages_test;

namespace {

// Neither side is a multiple of 16, so a tile size of 16 leaves partial tiles at the right and
// bottom.
const dng_int_rect kArea(0, 0, 41, 67);

// A fixed seed repeats the samples from run to run, but the distribution may map them differently
// in another standard library, so expectations must be computed from the samples.
std::vector<uint16> Noise(uint32 planes, uint32 seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 65535);
  std::vector<uint16> v(size_t(planes) * kArea.Width() * kArea.Height());
  for (uint16& s : v) s = uint16(value(random));
  return v;
}

// The sample at (r, c) with the image's edges repeated outwards.
uint16 At(const std::vector<uint16>& v, uint32 plane, int32 r, int32 c) {
  r = std::clamp(r, 0, int32(kArea.Height()) - 1);
  c = std::clamp(c, 0, int32(kArea.Width()) - 1);
  return v[(size_t(plane) * kArea.Height() + r) * kArea.Width() + c];
}

// Takes a copy because nth_element reorders it. The windows here have 2r + 1 entries, so index
// size / 2 is the true middle.
uint16 Median(std::vector<uint16> w) {
  std::nth_element(w.begin(), w.begin() + w.size() / 2, w.end());
  return w[w.size() / 2];
}

}  // namespace

TEST(RankStage, SettingsToStrengthsAndLimits) {
  const real64 amounts[3] = {0.5, 4.0, -1.0};
  wz_stage_rank rank(3, amounts);
  // Strength is the amount times 256, kept within 0 to 1024: 0.5 gives 128, and -1 is raised to 0.
  EXPECT_EQ(rank.Strength(0), 128u);
  EXPECT_EQ(rank.Strength(1), 1024u);
  EXPECT_EQ(rank.Strength(2), 0u);

  const uint32 radii[3] = {2, 3, 5};
  const real64 thresholds[3] = {0.01, 0.0, 0.75};
  wz_stage_median median(3, radii, thresholds);
  EXPECT_EQ(median.Radius(0), 2u);
  EXPECT_EQ(median.Radius(1), 0u);  // no threshold, no filtering
  EXPECT_EQ(median.MaxRadius(), 5u);
  EXPECT_EQ(median.Limit(0), 655);
  // The limit is the threshold times 65535, capped at 32767: 0.01 gives 655, while 0.75 would give
  // 49151.
  EXPECT_EQ(median.Limit(2), 32767);
  EXPECT_THROW(wz_stage_rank(5, amounts), dng_exception);
}

// The median stage equals a separable brute-force median (rows, then
// columns, edges repeated) limited around the source; a plane without a
// threshold comes through unchanged.
TEST(RankStage, MedianEqualsBruteForce) {
  const std::vector<uint16> samples = Noise(3, 133);
  const uint32 radii[3] = {1, 4, 2};
  const real64 thresholds[3] = {1.0, 0.0, 0.05};
  auto src = MakeImage(kArea, 3, ttShort, samples);
  // The result must not depend on the tile argument, since a window near a tile's edge needs
  // samples from beyond it.
  for (uint32 tile : {0u, 16u}) {
    auto dst = RunPipe(
        *src, 3, wz_buffer_16, [&](dng_host&, wz_pipe& pipe) { AppendStage_Median(pipe, 3, radii, thresholds); }, tile);
    const std::vector<uint16> out = ReadImage<uint16>(*dst);
    for (uint32 p : {0u, 2u}) {
      const int32 r = int32(radii[p]);
      // Threshold 1.0 hits the cap; 0.05 * 65535 = 3276.75 rounds to 3277.
      const int32 limit = p == 0 ? 32767 : 3277;
      for (int32 y = 0; y < int32(kArea.Height()); ++y)
        for (int32 x = 0; x < int32(kArea.Width()); ++x) {
          // The median of row medians can differ from the median of the whole square. Rows (1, 1,
          // 9), (1, 1, 9), (9, 9, 9) give 1 here, but 9 over all nine samples.
          std::vector<uint16> column;
          for (int32 dy = -r; dy <= r; ++dy) {
            std::vector<uint16> row;
            for (int32 dx = -r; dx <= r; ++dx) row.push_back(At(samples, p, y + dy, x + dx));
            column.push_back(Median(row));
          }
          const int32 s = At(samples, p, y, x);
          // Signed 32-bit bounds are needed: s = 1000 with limit 3277 allows -2277 to 4277.
          const int32 expected = std::clamp<int32>(Median(column), s - limit, s + limit);
          ASSERT_EQ(out[(size_t(p) * kArea.Height() + y) * kArea.Width() + x], expected) << p << " " << y << " " << x;
        }
    }
    const size_t plane = size_t(kArea.Width()) * kArea.Height();
    EXPECT_TRUE(std::equal(out.begin() + plane, out.begin() + 2 * plane, samples.begin() + plane));
  }
}

// Float and 16-bit tiles give the same ranks; amount 0 copies.
TEST(RankStage, FloatAndIntegerAgree) {
  const std::vector<uint16> samples = Noise(2, 128);
  std::vector<real32> reals(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) reals[i] = samples[i] / 65535.0f;
  const real64 amounts[2] = {4.0, 0.0};
  auto append = [&](dng_host&, wz_pipe& pipe) { AppendStage_Rank(pipe, 2, amounts); };
  const std::vector<uint16> a = ReadImage<uint16>(*RunPipe(*MakeImage(kArea, 2, ttShort, samples), 2, 1, append));
  const std::vector<real32> b = ReadImage<real32>(*RunPipe(*MakeImage(kArea, 2, ttFloat, reals), 2, 2, append));
  // Two different 16-bit values are at least 1.5e-5 apart as fractions, so this tolerance does not
  // let a neighbouring rank pass.
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i] / 65535.0, b[i], 1e-6) << i;
  const size_t plane = size_t(kArea.Width()) * kArea.Height();
  EXPECT_TRUE(std::equal(a.begin() + plane, a.end(), samples.begin() + plane));
}

}  // namespace rank_stage_test
