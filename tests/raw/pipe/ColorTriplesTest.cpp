#include <gtest/gtest.h>

#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_memory.h"
#include "raw/pipe/wz_color_triples.h"

namespace {

struct Square : dng_1d_function {
  real64 Evaluate(real64 x) const override { return x * x; }
};

}  // namespace

TEST(ColorTriples, ClipKeepsMiddleAtItsPlace) {
  struct Case {
    real32 in[3], out[3];
  };
  const Case cases[] = {
      {{0.5f, 1.5f, 2.5f}, {0.5f, 0.75f, 1.0f}},  // t = 0.5 between 0.5 and 1
      {{0.2f, 0.3f, 0.4f}, {0.2f, 0.3f, 0.4f}},   // nothing over 1
      {{2.0f, 3.0f, 4.0f}, {1.0f, 1.0f, 1.0f}},   // all clipped
      {{2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}},   // no span: the floor keeps t finite
      {{0.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    real32 lo = k.in[0], mid = k.in[1], hi = k.in[2];
    ClipTripleKeepingHue(lo, mid, hi, 0.001f);
    EXPECT_FLOAT_EQ(lo, k.out[0]) << k.in[0] << " " << k.in[1] << " " << k.in[2];
    EXPECT_FLOAT_EQ(mid, k.out[1]) << k.in[0] << " " << k.in[1] << " " << k.in[2];
    EXPECT_FLOAT_EQ(hi, k.out[2]) << k.in[0] << " " << k.in[1] << " " << k.in[2];
  }
}

TEST(ColorTriples, ScaleAppliesTheTableToTheWeightedMean) {
  dng_1d_table identity, square;
  identity.Initialize(gDefaultDNGAllocator, dng_1d_identity::Get());
  square.Initialize(gDefaultDNGAllocator, Square());

  real32 r = 0.2f, g = 0.4f, b = 0.6f;
  ScaleTripleThroughTable(r, g, b, identity, 1e-4f);
  EXPECT_NEAR(r, 0.2f, 1e-6f);
  EXPECT_NEAR(g, 0.4f, 1e-6f);
  EXPECT_NEAR(b, 0.6f, 1e-6f);

  // Mean 0.5 becomes 0.25: every value halves and the ratios stay.
  r = 0.25f, g = 0.5f, b = 0.75f;
  ScaleTripleThroughTable(r, g, b, square, 1e-4f);
  EXPECT_NEAR(r, 0.125f, 1e-5f);
  EXPECT_NEAR(g, 0.25f, 1e-5f);
  EXPECT_NEAR(b, 0.375f, 1e-5f);

  // Black stays black: the floor, not the zero mean, divides.
  r = g = b = 0.0f;
  ScaleTripleThroughTable(r, g, b, identity, 1e-4f);
  EXPECT_EQ(r + g + b, 0.0f);
}

// Crowded windows are scaled toward their share, fully at the ends and not
// in the middle; a flat histogram and a single bin pass unchanged.
TEST(ColorTriples, FlattenHistogramPeaks) {
  std::vector<uint32> flat(256, 10), out(256);
  FlattenHistogramPeaks(flat.data(), out.data(), 256, 7);
  EXPECT_EQ(out, flat);
  std::vector<uint32> spike(256, 0);
  spike[0] = 1000;
  spike[128] = 1000;
  FlattenHistogramPeaks(spike.data(), out.data(), 256, 7);
  // Bin 0: f = 1, the window 0..7 holds 1000 against 8 x 2000 / 256.
  EXPECT_EQ(out[0], uint32(8.0 * 2000.0 / 256.0 / 1000.0 * 1000.0 + 0.5));
  EXPECT_EQ(out[128], 1000u);
  uint32 one = 42, single = 0;
  FlattenHistogramPeaks(&one, &single, 1, 7);
  EXPECT_EQ(single, 42u);
}
