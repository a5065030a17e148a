// Which pyramid level statistics are measured on, and the middle-grey key.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "raw/formats/wz_stats_level.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_tone_map_mask.h"

// A level counts while either of its sides is at least 128, and the count stops at the first level
// that fails, even if a later one would pass. That is why the inverted rectangle gives 1 although
// 400 x 400 follows it. The crop from (10, 20) to (200, 147) is 127 wide but 190 tall, so it
// counts. The extreme rectangle's sides are 2^32 - 1, which a signed 32-bit difference would turn
// into -1.
TEST(StatsLevel, DeepestLevelWithASideOf128) {
  const struct {
    const char* what;
    std::vector<dng_int_rect> areas;  // levels 1, 2, ...
    uint32 level;
  } cases[] = {
      {"no reduced level", {}, 0},
      {"level 1 of 127 x 90", {{0, 0, 90, 127}}, 0},
      {"2000 x 1500 and 1000 x 750, no level 3", {{0, 0, 1500, 2000}, {0, 0, 750, 1000}}, 2},
      {"128 tall still counts", {{0, 0, 128, 20}, {0, 0, 64, 10}}, 1},
      {"inverted rectangle stops the count", {{0, 0, 1500, 2000}, {750, 1000, 0, 0}, {0, 0, 400, 400}}, 1},
      {"a crop with an offset", {{10, 20, 200, 147}}, 1},
      {"extreme coordinates",
       {{std::numeric_limits<int32>::min(), std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max(),
         std::numeric_limits<int32>::max()}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wz_stats_level_from_areas(c.areas.data(), uint32(c.areas.size())), c.level);
  }
}

// The level follows the bounds alone: levels made by earlier renders, or
// none, give the same answer.
TEST(StatsLevel, FollowsTheBoundsWhateverIsMade) {
  const struct {
    uint32 rows, cols, made;
    bool forbid;
    uint32 level;
  } cases[] = {
      {180, 254, 1, false, 0},  // level 1 is 127 x 90
      {384, 512, 0, false, 2},  // 256 x 192, 128 x 96; level 3 of 64 x 48 is too small
      {384, 512, 1, false, 2}, {384, 512, 3, false, 2}, {384, 512, 2, true, 0},  // reduced levels forbidden
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " with " << c.made << " levels");
    wz_host host;
    const std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(c.rows), int32(c.cols)), 1, ttShort);
    image->SetConstant(1000, image->Bounds());
    negative->SetStage3Image(std::move(image));
    negative->SetForbidsReducedLevels(c.forbid);
    // Forbidding reduced levels bars them from being chosen, not from being made: the last case
    // makes level 2 and must still answer 0.
    if (c.made) {
      ASSERT_NE(negative->PyramidImage(c.made), nullptr);
    }
    // Asked before any statistics are taken, since measuring makes a level and would hide an
    // answer that depends on what exists.
    EXPECT_EQ(StatsPyramidLevel(*negative), c.level);
    // Measuring makes the level it reads.
    ASSERT_NE(negative->ImageStats(host, 0), nullptr);
    EXPECT_TRUE(negative->HasPyramidLevel(c.level));
  }
}

TEST(StatsLevel, MiddleGreyKey) {
  // The keys fit 0.18 * 4^f with f = (2b - a - c) / (c - a), held between -2 and 2. For 0, 0.75, 1
  // that is f = 0.5 and a key of 0.36; for 0, 10, 1 it stops at 0.18 * 16 = 2.88. An empty or
  // reversed range and NaN all give the plain 0.18.
  const struct {
    real64 a, b, c, key;
  } cases[] = {
      {1, 1, 1, 0.18},    {2, 0, 1, 0.18},     {0, 0.5, 1, 0.18},    {0, 1, 1, 0.72},
      {0, 0, 1, 0.045},   {0, 10, 1, 2.88},    {0, -10, 1, 0.01125}, {-3, -1, 1, 0.18},
      {0, 0.75, 1, 0.36}, {0, NAN, NAN, 0.18}, {0, 1e300, 1, 2.88},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.c);
    EXPECT_NEAR(MiddleGreyKey(c.a, c.b, c.c), c.key, 1e-12);
  }
  // The record's key reads its mean between its 0.01 and 99.99 percentiles
  // of kept samples.
  wz_image_stats s;
  // With these values f is (0 + 4 - 0) / 4 = 1, hence 0.18 * 4 = 0.72.
  s.fP0001 = -4.0;
  s.fMean = 0.0;
  s.fP9999 = 0.0;
  EXPECT_NEAR(s.ContrastKey(), 0.72, 1e-12);
}

TEST(StatsLevel, ShiftMovesLevelsOnly) {
  using S = wz_image_stats;
  // In record order; the shift moves 0 and 2 to 19.
  constexpr real64 S::*kValues[30] = {
      &S::fMean,     &S::fMeanNonPositive, &S::fPerceptualMean, &S::fMin,        &S::fAll0001, &S::fAll005,
      &S::fAll01,    &S::fMedian,          &S::fAll99,          &S::fAll995,     &S::fAll9999, &S::fMax,
      &S::fKeptMin,  &S::fP0001,           &S::fP005,           &S::fP01,        &S::fP99,     &S::fP995,
      &S::fP9999,    &S::fKeptMax,         &S::fKeptMean,       &S::fKeptMedian, &S::fStdDev,  &S::fVariance,
      &S::fSkewness, &S::fKurtosis,        &S::fDarkWeight,     &S::fGammaMean,  &S::fSpread,  &S::fFloor};
  S s;
  // Each field gets its own value, so a shift applied to the wrong one shows up under its index.
  for (int i = 0; i < 30; ++i) s.*kValues[i] = i * 1.5;
  for (const real64 shift : {0.0, -2.25}) {
    SCOPED_TRACE(shift);
    // A fresh copy for each shift keeps the shifts from adding up.
    S t = s;
    ShiftStatsLevels(t, shift);
    for (int i = 0; i < 30; ++i) {
      // With -2.25, field 2 goes from 3 to 0.75 while field 20, the kept mean, stays at 30. These
      // values are exact in binary, so plain equality holds.
      const bool moves = i == 0 || (i >= 2 && i <= 19);
      EXPECT_EQ(t.*kValues[i], i * 1.5 + (moves ? shift : 0.0)) << i;
    }
  }
}
