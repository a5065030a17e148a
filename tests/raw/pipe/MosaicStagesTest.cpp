/*
 * Runs the Bayer mosaic stages one at a time over small synthetic images and compares the samples
 * they write with values worked out from the scene. Most pixel tests build a mosaic, pass it
 * through RunStage, which sets the stage between a reader and a writer in a fresh pipe, and then
 * check sites by the parity of row and column: an odd sum is green, otherwise even rows are red
 * and odd rows blue. Other tests check the numbers behind the stages, such as gains, split limits
 * and thresholds, without running a pipe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_bayer_gain.h"
#include "raw/pipe/wz_bayer_hot_pixel.h"
#include "raw/pipe/wz_fast_mosaic.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "tests/raw/pipe/MosaicTestImages.h"
#include "tests/support/ErrorCode.h"

using namespace mosaic_test;

namespace {

dng_vector V3(real64 a, real64 b, real64 c) {
  dng_vector v(3);
  v[0] = a, v[1] = b, v[2] = c;
  return v;
}

// One mosaic stage between the mosaic reader and a one-plane image.
std::unique_ptr<dng_simple_image> RunStage(const dng_simple_image& mosaic, wz_pipe_stage& stage, uint32 kind) {
  wz_host host;
  auto out = Image16(mosaic.Bounds(), 1);
  wz_pipe pipe;
  wz_stage_cfa_get_image reader(mosaic, 0, 2, 2);
  wz_stage_put_image writer(out.get(), false);
  // Stages are appended in the order the samples flow. The pipe is given their addresses, so
  // reader, stage and writer must live until PrepareAndRun returns; the stage belongs to the
  // caller, which may run it again on another image.
  pipe.AppendStage(&reader, false);
  pipe.AppendStage(&stage, false);
  pipe.AppendStage(&writer, false);
  pipe.PrepareAndRun(host, mosaic.Bounds(), kind, wz_buffer_none);
  return out;
}

TEST(BayerBalanceGains, LeaveTheWeakestChannelAtOne) {
  struct Case {
    dng_vector in, out;
  } cases[] = {{V3(0.5, 1, 0.25), V3(0.5, 0.25, 1)},
               {V3(0.05, 1, 0.5), V3(1, 0.4, 0.4 / 0.6)},  // too weak a channel
               {dng_vector(), V3(1, 0.4, 0.4 / 0.6)},
               {V3(1, -1, 1), V3(1, 0.4, 0.4 / 0.6)}};
  for (const Case& c : cases) {
    const dng_vector g = BayerBalanceGains(c.in);
    for (uint32 i = 0; i < 3; ++i) EXPECT_NEAR(g[i], c.out[i], 1e-12) << i;
  }
}

TEST(BayerGainStage, QuantisesGainsAndRefusesBadOnes) {
  const wz_stage_bayer_gain big(V3(64, 1, 1), 1, false);
  // The fraction bits shrink as the gains grow: 64 with 9 bits is 64 * 512 = 32768, the same
  // fixed-point number that a gain of 1 reaches with 15 bits.
  EXPECT_EQ(big.GainBits(), 9u);
  EXPECT_TRUE(big.Clips());
  const wz_stage_bayer_gain unity(V3(1, 1, 1), 3, true);
  EXPECT_EQ(unity.FixedGain(0), 32768u);
  EXPECT_EQ(unity.GainBits(), 15u);
  // Refused in turn: a gain just over 64, a plane count of 2, a zero gain, a gain of 128 and a
  // vector without three entries.
  EXPECT_EQ(DngErrorOf([] { wz_stage_bayer_gain(V3(64.5, 1, 1), 1, false); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([] { wz_stage_bayer_gain(V3(1, 1, 1), 2, false); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([] { wz_stage_bayer_gain(V3(0, 1, 1), 1, false); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([] { wz_stage_bayer_gain(V3(1, 128, 1), 1, false); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([] { wz_stage_bayer_gain(dng_vector(2), 1, false); }), dng_error_program);
}

TEST(BayerGainStage, ScalesEachSiteByItsColourAndUndoes) {
  const dng_int_rect bounds(1, 3, 21, 33);  // starts on a blue row and a green column
  const auto mosaic = Mosaic(bounds, [](double, double) { return RGB{0.5, 0.5, 0.5}; });
  wz_stage_bayer_gain forward(V3(0.5, 0.25, 1), 1, false);
  const auto scaled = RunStage(*mosaic, forward, wz_buffer_16);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c) {
      // Site colours follow the image's absolute coordinates, not the offset from its corner, so
      // the odd top and left bounds test that the stage keeps the phase.
      const double gain = ((r + c) & 1) ? 0.25 : ((r & 1) ? 1.0 : 0.5);
      // The scene's 0.5 is stored as 32768, so red becomes 16384, green 8192 and blue stays at
      // 32768.
      ASSERT_EQ(At(*scaled, r, c), uint16(std::lround(32768 * gain * 0.5 * 65535 / 32768.0))) << r << "," << c;
    }
  // Three planes, unity red: only green and blue move, and back.
  auto rgb = Image16(bounds, 3);
  for (int32 r = bounds.t; r < bounds.b; ++r)
    for (int32 c = bounds.l; c < bounds.r; ++c)
      for (uint32 p = 0; p < 3; ++p) At(*rgb, r, c, p) = 1000;
  // RunStage reads a mosaic and writes one plane, so the three-plane case needs a pipe of its own.
  wz_host host;
  wz_pipe pipe;
  wz_stage_get_image reader(*rgb);
  // The last argument makes the stage divide by the gains: 1000 / 0.5 is 2000 and 1000 / 0.25 is
  // 4000.
  wz_stage_bayer_gain inverse(V3(1, 0.5, 0.25), 3, true);
  auto out = Image16(bounds, 3);
  wz_stage_put_image writer(out.get(), false);
  pipe.AppendStage(&reader, false);
  pipe.AppendStage(&inverse, false);
  pipe.AppendStage(&writer, false);
  pipe.PrepareAndRun(host, bounds, wz_buffer_16, wz_buffer_none);
  EXPECT_EQ(At(*out, 5, 7, 0), 1000);
  EXPECT_EQ(At(*out, 5, 7, 1), 2000);
  EXPECT_EQ(At(*out, 5, 7, 2), 4000);
}

TEST(BayerSplitParams, FollowTheCameraTable) {
  struct Case {
    const char* model;
    uint32 iso;
    real64 nr, focal;
    real64 lo, hi;
    // The rows come in pairs around the limits: the first two differ by a single ISO step, which
    // switches the split off; a focal length of 80 changes the range and adds a three-entry shape;
    // and noise reduction of 0.6 switches off what 0.5 leaves on. An unknown model gives zeros,
    // which count as inactive.
    uint32 shape;
  } cases[] = {{"Canon EOS-1D Mark IV", 102399, 0, 0, 1 / 1.06, 1.06, 0},
               {"Canon EOS-1D Mark IV", 102400, 0, 0, 0, 0, 0},
               {"Phase One IQ180", 100, 0, 0, 1 / 1.15, 1.15, 0},
               {"Phase One IQ180", 100, 0, 80, 0.88, 1.03, 3},
               {"Sony NEX-7", 100, 0.5, 0, 1 / 1.3, 1.3, 0},
               {"Sony NEX-7", 100, 0.6, 0, 0, 0, 0},
               {"Hasselblad 50-Coated", 100, 0, 0, 0, 0, 0},
               {"Pentax K-30", 100, 0, 0, 0.8771929824561404, 1.04, 0},
               {"LEICA S2", 640, 0, 0, 0, 0, 0},
               {"No Such Camera", 100, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    const wz_bayer_split_params p = GetBayerSplitParams(c.model, c.iso, c.nr, c.focal);
    EXPECT_DOUBLE_EQ(p.fMinSplit, c.lo) << c.model;
    EXPECT_DOUBLE_EQ(p.fMaxSplit, c.hi) << c.model;
    EXPECT_EQ(p.fShape.Count(), c.shape) << c.model;
    EXPECT_EQ(p.IsActive(), c.hi > 0) << c.model;
  }
  wz_bayer_split_params p;
  // A maximum of exactly 1, a range from 1 to 2 and a minimum of 0 are each refused with a program
  // error.
  EXPECT_EQ(DngErrorOf([&] { p.SetMaxSplit(1.0); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { p.SetSplitRange(1.0, 2.0); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { p.Set(0, 2, 1, dng_vector()); }), dng_error_program);
}

// Greens of red rows 2 % above (inside the camera's limits) those of blue rows, over a scene with a
// sharp vertical edge: the split goes, the red and blue sites stay.
TEST(GreenBalanceStage, RemovesASmoothSplitAndKeepsOtherSites) {
  const dng_int_rect bounds(0, 0, 48, 64);
  auto mosaic = Mosaic(bounds, [](double, double c) { return c < 30 ? RGB{0.3, 0.4, 0.3} : RGB{0.5, 0.6, 0.5}; });
  // Even rows with odd columns are the greens that share a row with red.
  for (int32 r = 0; r < 48; r += 2)
    for (int32 c = 1; c < 64; c += 2) At(*mosaic, r, c) = uint16(At(*mosaic, r, c) * 1.02);
  wz_host host;
  // The split has to go with default parameters as well as with a camera's own limits.
  for (const wz_bayer_split_params& params : {wz_bayer_split_params(), GetBayerSplitParams("Nikon D800", 100, 0, 0)}) {
    wz_stage_bayer_balance3 balance(host, params, V3(1, 1, 1));
    const auto out = RunStage(*mosaic, balance, wz_buffer_32);
    // The ten-sample margin keeps the image borders out of the comparison.
    for (int32 r = 10; r < 38; ++r)
      for (int32 c = 10; c < 54; ++c) {
        if (((r + c) & 1) == 0) {
          ASSERT_EQ(At(*out, r, c), At(*mosaic, r, c)) << r << "," << c;
        } else if (std::abs(c - 30) > 7) {
          const double level = c < 30 ? 0.4 : 0.6;
          // Both greens meet halfway between 1.00 and 1.02 times the level, hence 1.01.
          ASSERT_NEAR(At(*out, r, c) / 65535.0, level * 1.01, 0.001) << r << "," << c;
        }
      }
  }
}

TEST(HotPixelStage, RemovesInjectedDefectsAndLeavesEdges) {
  const dng_int_rect bounds(0, 0, 40, 40);
  const Scene scene = [](double r, double c) {
    const double v = c < 20 ? 0.15 : 0.7;
    return RGB{v, v + 0.05 * std::sin(r * 0.2), v};
  };
  const auto clean = Mosaic(bounds, scene);
  auto dirty = Mosaic(bounds, scene);
  // The defects cover red, green and blue sites and lie on both sides of the edge at column 20.
  const std::pair<int32, int32> hot[] = {{10, 10}, {11, 6}, {30, 31}}, dead[] = {{21, 27}, {8, 33}};
  for (auto [r, c] : hot) At(*dirty, r, c) = 60000;
  for (auto [r, c] : dead) At(*dirty, r, c) = 0;
  wz_stage_bayer_hot_pixel stage;
  const auto out = RunStage(*dirty, stage, wz_buffer_16);
  // The edge is a step of 0.55, about 36000 counts, so smearing it would far exceed the tolerance
  // of 700.
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 40; ++c) ASSERT_NEAR(At(*out, r, c), At(*clean, r, c), 700) << r << "," << c;
  // Without defects the output must match exactly, edge included.
  const auto untouched = RunStage(*clean, stage, wz_buffer_16);
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 40; ++c) ASSERT_EQ(At(*untouched, r, c), At(*clean, r, c)) << r << "," << c;
}

TEST(BayerResampleStage, MovesBlueHalfAPixel) {
  const dng_int_rect bounds(0, 0, 16, 16);
  auto mosaic = Image16(bounds, 1);
  // A linear ramp makes the interpolated value exact to predict, and its top, 16500, fits 16 bits.
  for (int32 r = 0; r < 16; ++r)
    for (int32 c = 0; c < 16; ++c) At(*mosaic, r, c) = uint16(1000 * c + 100 * r);
  wz_stage_bayer_resample stage;
  const auto out = RunStage(*mosaic, stage, wz_buffer_32);
  // The blue sample starts at 7500 and moves half a pixel down and right: 7500 + 550 = 8050. Green
  // and red sites keep their values.
  EXPECT_NEAR(At(*out, 5, 7), 1000 * 7.5 + 100 * 5.5, 1);  // blue: a quarter of the way to the next blue
  EXPECT_EQ(At(*out, 5, 6), At(*mosaic, 5, 6));
  EXPECT_EQ(At(*out, 4, 4), At(*mosaic, 4, 4));
}

}  // namespace

namespace {

TEST(HotPixelPairStage, ThresholdsFollowBrightnessWithinBounds) {
  wz_host host;
  const wz_stage_bayer_hot_pixel_pair stage(host);
  uint16 lo = 65535, hi = 0;
  // The counter is wider than 16 bits so that the loop can pass 65535 and end; steps of 7 run from
  // 0 to 65534.
  for (uint32 v = 0; v < 65536; v += 7)
    lo = std::min(lo, stage.Threshold(uint16(v))), hi = std::max(hi, stage.Threshold(uint16(v)));
  EXPECT_GE(lo, 1000);
  EXPECT_LE(hi, 8000);
  // Equal extremes would mean a constant threshold that ignores brightness.
  EXPECT_LT(lo, hi);
}

// A lone hot sample, a hot pair of reds side by side and a dead sample on a
// textured field: all replaced, nothing else touched.
TEST(HotPixelPairStage, ReplacesLoneDefectsAndIsolatedPairs) {
  const dng_int_rect bounds(0, 0, 48, 48);
  const Scene scene = [](double r, double c) {
    const double v = 0.3 + 0.05 * std::sin(r * 0.7) * std::cos(c * 0.5);
    return RGB{v, v, v};
  };
  const auto clean = Mosaic(bounds, scene);
  auto dirty = Mosaic(bounds, scene);
  At(*dirty, 12, 12) = 60000;  // red
  At(*dirty, 30, 20) = 60000;  // each in the other's ring: only seven of eight below
  At(*dirty, 30, 22) = 58000;
  At(*dirty, 20, 35) = 500;  // green, dead
  wz_host host;
  wz_stage_bayer_hot_pixel_pair stage(host);
  const auto out = RunStage(*dirty, stage, wz_buffer_16);
  // Replacements come from the neighbours' middle values: within the
  // texture's swing (about 3300) of the clean value, far from the defects.
  for (int32 r = 0; r < 48; ++r)
    for (int32 c = 0; c < 48; ++c) ASSERT_NEAR(At(*out, r, c), At(*clean, r, c), 3500) << r << "," << c;
  // The texture alone must not set off a replacement, so this run is compared exactly.
  const auto untouched = RunStage(*clean, stage, wz_buffer_16);
  for (int32 r = 0; r < 48; ++r)
    for (int32 c = 0; c < 48; ++c) ASSERT_EQ(At(*untouched, r, c), At(*clean, r, c)) << r << "," << c;
}

}  // namespace
