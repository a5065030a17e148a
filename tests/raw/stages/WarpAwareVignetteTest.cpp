/*
 * Runs the vignette stage on flat images and compares the pixels with gains computed separately by
 * the same calculators. The gain curve itself is therefore taken as given here; what is tested is
 * the position at which the stage reads it, how two gains combine, and the limit at 1. A flat
 * source makes each output pixel a direct reading of its gain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_warp_aware_vignette.h"
#include "tests/raw/stages/ShiftWarp.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace warp_aware_vignette_test {

using namespace raw_stages_test;

namespace {

constexpr int32 kRows = 40, kCols = 60;
const dng_int_rect kArea(0, 0, kRows, kCols);

// The midpoint stays at 30 so that the tests vary only the manual amount and the switch for the
// lens profile.
wz_params Settings(int32 amount, int32 profile) {
  wz_params p;
  p.fAdjust.Set(wz_adjust_param_index_of("VignetteAmount"), amount);
  p.fAdjust.Set(wz_adjust_param_index_of("VignetteMidpoint"), 30);
  p.fAdjust.Set(wz_adjust_param_index_of("DiduRavaverEnable"), profile);
  return p;
}

// The manual calculator's gain at each pixel, read at (v + dv, h + dh).
std::vector<real32> Gains(const wz_params& settings, real32 dv, real32 dh) {
  wz_host host;
  wz_negative negative(host);
  const wz_manual_vignette_calculator calculator(host, negative, settings, kArea);
  std::vector<real32> v, h, g(size_t(kRows) * kCols);
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      // The offsets are added to the coordinates just as the shifting warp moves them, so the
      // reference gains belong to the source position, not to the output pixel.
      v.push_back(real32(r) + dv);
      h.push_back(real32(c) + dh);
    }
  calculator.Calculate(v.data(), h.data(), g.data(), kRows, kCols, kCols);
  return g;
}

}  // namespace

// Amount 80 raises the corners by up to 2^1.6, about 3.03, so a source of 0.5 would pass 1 there
// and has to be limited. The second case shifts by half a pixel in one direction, which needs
// gains between pixel centres.
TEST(WarpAwareVignette, GainsFollowTheSourcePositionAndClampAtOne) {
  const wz_params settings = Settings(80, 0);
  const std::vector<real32> flat(size_t(3) * kRows * kCols, 0.5f);
  const auto src = MakeImage(kArea, 3, ttFloat, flat);
  struct Case {
    real32 dv, dh;
  } cases[] = {{0.0f, 0.0f}, {7.0f, -12.5f}};
  for (const Case& k : cases) {
    wz_host host;
    wz_negative negative(host);
    const auto out = RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) {
      std::unique_ptr<wz_warp_transform> t;
      // Without a shift the transform stays null, which covers the path where the stage uses each
      // pixel's own position.
      if (k.dv != 0.0f) t = std::make_unique<ShiftWarp>(k.dv, k.dh);
      EXPECT_TRUE(AppendStage_WarpAwareVignette(h, pipe, negative, settings, kArea, kArea, std::move(t)));
    });
    const std::vector<real32> s = ReadImage<real32>(*out);
    const std::vector<real32> g = Gains(settings, k.dv, k.dh);
    // Records that the limit was really reached; otherwise the comparison could pass without ever
    // testing it.
    bool clamped = false;
    for (uint32 p = 0; p < 3; ++p)
      for (size_t i = 0; i < g.size(); ++i) {
        // Samples are read plane after plane, so plane p starts at p times the number of pixels,
        // and all three planes must get the same gain.
        ASSERT_FLOAT_EQ(s[p * g.size() + i], std::min(0.5f * g[i], 1.0f)) << k.dv << " pixel " << i;
        clamped |= 0.5f * g[i] > 1.0f;
      }
    EXPECT_TRUE(clamped);  // the corners' gain passes 2
    EXPECT_GT(s[0], s[size_t(kRows / 2) * kCols + kCols / 2]);
  }
}

// Turning the profile on is not enough when no lens profile is found: the call returns false and
// leaves the pipe empty.
TEST(WarpAwareVignette, NothingWithoutAManualAmountOrAProfile) {
  wz_host host;
  wz_negative negative(host);
  for (const wz_params& s : {Settings(0, 0), Settings(0, 1)}) {
    wz_pipe pipe;
    EXPECT_FALSE(AppendStage_WarpAwareVignette(host, pipe, negative, s, kArea, kArea, nullptr));
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
}

TEST(WarpAwareVignette, ASecondCalculatorMultipliesTheGain) {
  wz_host host;
  wz_negative negative(host);
  const wz_params settings = Settings(-50, 1);
  wz_vignette_profile_model model;
  // The centre lies off the middle of the area, at (19.5, 29.5), so the two gain patterns differ
  // in shape and neither can stand in for the other.
  model.fCentreV = 18.0;
  model.fCentreH = 33.0;
  model.fFocalV = model.fFocalH = 40.0;
  model.fK[0] = -0.35;
  model.fK[1] = 0.05;
  auto profile = std::make_unique<wz_vignette_profile_calculator>();
  profile->SetUp(host, model, 100.0, false);
  auto manual = std::make_unique<wz_manual_vignette_calculator>(host, negative, settings, kArea);
  // The gains of each, at every pixel.
  std::vector<real32> v, h, g1(size_t(kRows) * kCols), g2(g1.size());
  for (int32 r = 0; r < kRows; ++r)
    for (int32 c = 0; c < kCols; ++c) {
      v.push_back(real32(r));
      h.push_back(real32(c));
    }
  // The reference gains have to be computed before the pipe is built, because the lambda below
  // moves both calculators into the stage and leaves these pointers null.
  manual->Calculate(v.data(), h.data(), g1.data(), kRows, kCols, kCols);
  profile->Calculate(v.data(), h.data(), g2.data(), kRows, kCols, kCols);
  const auto src = MakeImage(kArea, 3, ttFloat, std::vector<real32>(size_t(3) * kRows * kCols, 0.4f));
  const auto out = RunPipe(*src, 3, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_warp_aware_vignette(std::move(manual), std::move(profile), nullptr), true);
  });
  const std::vector<real32> s = ReadImage<real32>(*out);
  EXPECT_GT(g2[0], 1.1f);  // the profile brightens the corners
  EXPECT_LT(g1[0], 0.9f);  // the manual amount darkens them
  // The two gains are multiplied together first and the limit is applied once, after the product.
  // A limit between them could cut off brightening that the darker gain would have brought back
  // below 1. Only the first plane is compared here.
  for (size_t i = 0; i < g1.size(); ++i) ASSERT_FLOAT_EQ(s[i], std::min(0.4f * (g1[i] * g2[i]), 1.0f)) << i;
}

}  // namespace warp_aware_vignette_test
