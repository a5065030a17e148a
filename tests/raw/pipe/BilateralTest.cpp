#include <gtest/gtest.h>

#include <cmath>

#include "raw/pipe/wz_bilateral.h"
#include "tests/raw/pipe/BilateralImages.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace bilateral_test;

TEST(BilateralGrid, LevelsAndAreas) {
  struct Case {
    real64 width;
    uint32 level;
  };
  for (const Case& k : {Case{10, 2}, Case{24, 3}, Case{48, 4}, Case{0, 2}, Case{std::nan(""), 2}, Case{1e300, 16}})
    EXPECT_EQ(BilateralLevel(k.width), k.level) << k.width;
  // Width 10 at f = 4: 2.5 cells, whose last non-zero tap is 7; the area
  // reduced and grown by 8.
  EXPECT_EQ(BilateralGridArea(4, 10, dng_int_rect(1, 2, 99, 101)), dng_int_rect(-8, -8, 33, 34));
  EXPECT_EQ(BilateralSourceArea(dng_int_rect(40, 40, 60, 60), dng_int_rect(0, 0, 100, 100), 10),
            dng_int_rect(8, 8, 92, 92));
  EXPECT_EQ(BilateralSourceArea(dng_int_rect(40, 40, 44, 44), dng_int_rect(0, 0, 1000, 1000), 10),
            dng_int_rect(4 * 2, 4 * 2, 4 * 19, 4 * 19));
  // A range width of 0 only blurs spatially.
  EXPECT_EQ(wz_stage_bilateral_blur(32, 2.5, 0).RangeRadius(), 0u);
  EXPECT_GT(wz_stage_bilateral_blur(32, 2.5, 3).RangeRadius(), 0u);
}

// Noise goes, the step between the halves and the disc's edge stay.
TEST(BilateralGrid, SmoothsNoiseAndKeepsEdges) {
  const Plane clean = TestScene(96, 128, 0.0f);
  const Plane noisy = TestScene(96, 128, 0.04f);
  const Plane out = Filter(noisy, 6, 0.1);
  real64 before = 0, after = 0;
  for (size_t i = 0; i < clean.v.size(); ++i) {
    before += std::pow(noisy.v[i] - clean.v[i], 2.0);
    after += std::pow(out.v[i] - clean.v[i], 2.0);
  }
  EXPECT_LT(after, before / 4);
  for (int32 r = 70; r < 90; ++r) EXPECT_GT(out.At(r, 66) - out.At(r, 61), 0.4f) << r;
  // A flat image stays flat.
  Plane flat(40, 50);
  for (float& v : flat.v) v = 0.4f;
  for (float v : Filter(flat, 10, 0.2).v) EXPECT_NEAR(v, 0.4f, 1e-5f);
  // A 16-bit image guides the slicing as well.
  const dng_int_rect bounds(0, 0, 30, 40);
  wz_image src(bounds, 1, ttShort, gDefaultDNGAllocator);
  src.SetConstant(26214, bounds);
  wz_image dst(bounds, 1, ttFloat, gDefaultDNGAllocator);
  wz_host host;
  BilateralFilter(host, src, dst, bounds, 10, 0.2);
  real32 corner[4];
  dng_pixel_buffer b = Plane(2, 2).Buffer();
  b.fArea = dng_int_rect(28, 38, 30, 40);
  b.fData = corner;
  dst.Get(b);
  for (real32 v : corner) EXPECT_NEAR(v, 0.4f, 1e-4f);
}

// Tiles, threads and the area asked for do not change a pixel.
TEST(BilateralGrid, IndependentOfTilesThreadsAndArea) {
  const Plane in = TestScene(300, 420, 0.03f);
  Plane one(1, 1), many(1, 1);
  {
    raw_pipe_test::ThreadLimit limit(1);
    one = Filter(in, 12, 0.15);
  }
  {
    raw_pipe_test::ThreadLimit limit(4);
    many = Filter(in, 12, 0.15);
  }
  EXPECT_EQ(one.v, many.v);
  const dng_int_rect part(50, 70, 180, 333);
  const Plane partial = Filter(in, 12, 0.15, part);
  for (int32 r = part.t; r < part.b; ++r)
    for (int32 c = part.l; c < part.r; ++c) ASSERT_NEAR(partial.At(r, c), one.At(r, c), 1e-6f) << r << " " << c;
}
