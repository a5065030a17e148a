#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_defringe.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

void Set(wz_params& p, const char* name, int32 v) { p.fAdjust.Set(wz_adjust_param_index_of(name), v); }

// Lab-like samples: lightness and chroma around one half.
uint16 U(real64 x) { return uint16(std::lround(std::clamp(x, 0.0, 1.0) * 65535.0)); }

}  // namespace

// The hue ranges: inside weighs 1, either order of the sliders gives the
// same range, and one narrower than a degree counts as a degree wide.
TEST(Defringe, HueRanges) {
  const wz_defringe_hue purple(320.0, 30, 70);  // 280..360 degrees
  EXPECT_DOUBLE_EQ(purple.WeightAtAngle(320.0), 1.0);
  EXPECT_NEAR(purple.WeightAtAngle(285.0), 1.0, 1e-9);
  EXPECT_NEAR(purple.WeightAtAngle(365.0), 0.5, 0.05);  // halfway through the 10-degree fall
  EXPECT_DOUBLE_EQ(purple.WeightAtAngle(200.0), 0.0);
  const wz_defringe_hue swapped(320.0, 70, 30);
  for (real64 a : {270.0, 300.0, 366.0}) EXPECT_DOUBLE_EQ(swapped.WeightAtAngle(a), purple.WeightAtAngle(a));

  const wz_defringe_hue narrow(160.0, 50, 50);  // zero width: one degree
  EXPECT_NEAR(narrow.WeightAtAngle(160.5), 1.0, 1e-9);
  EXPECT_NEAR(narrow.WeightAtAngle(159.5), 1.0, 1e-9);
  EXPECT_NEAR(narrow.WeightAtAngle(161.0), 0.0, 1e-6);
  EXPECT_DOUBLE_EQ(narrow.WeightAtAngle(165.0), 0.0);
}

TEST(Defringe, WhatIsAppended) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1.0, 1.0, 1.0));
  wz_params p;
  bool stop = true;
  wz_pipe none;
  EXPECT_FALSE(AppendStage_Defringe(host, none, *n, p, 1.0, stop));
  EXPECT_FALSE(stop);
  Set(p, "DefringePurpleAmount", 5);
  wz_pipe pipe;
  EXPECT_TRUE(AppendStage_Defringe(host, pipe, *n, p, 1.0, stop));
  EXPECT_FALSE(stop);
  const uint32 appended = pipe.StageCount();
  EXPECT_GT(appended, 1u);
  wz_params preview;
  preview.fParamPreview[wz_adjust_param_index_of("DefringeGreenHueLo")] = 1;
  wz_pipe previewPipe;
  EXPECT_TRUE(AppendStage_Defringe(host, previewPipe, *n, preview, 1.0, stop));
  EXPECT_TRUE(stop);
  n->SetRendered(true);
  wz_pipe rendered;
  EXPECT_FALSE(AppendStage_Defringe(host, rendered, *n, p, 1.0, stop));
  auto mono = wz_negative::Make(host);
  mono->SetColorChannels(1);
  wz_pipe monoPipe;
  EXPECT_FALSE(AppendStage_Defringe(host, monoPipe, *mono, p, 1.0, stop));
  wz_stage_defringe_two_colors stage(ReadDefringeSettings(p), 2.0);
  EXPECT_EQ(stage.PurpleRadius(), 10u);
  EXPECT_EQ(stage.GreenRadius(), 0u);
}

// A purple fringe on a neutral field with a warm patch: the line loses most
// of its chroma, no pixel's chroma grows, lightness stays, and colours
// outside the purple range are left alone.
TEST(Defringe, FringeChromaFallsAndNeverGrows) {
  const dng_int_rect area(0, 0, 40, 48);
  const size_t plane = size_t(area.Width()) * area.Height();
  std::vector<uint16> lab(3 * plane);
  for (int32 r = 0; r < 40; ++r)
    for (int32 c = 0; c < 48; ++c) {
      const size_t i = size_t(r) * 48 + c;
      real64 a = 0.5, b = 0.5;
      if (c >= 19 && c <= 21) {  // a purple fringe: a up, b down (about 315 degrees)
        a = 0.56;
        b = 0.44;
      } else if (c > 34) {  // warm orange, outside the purple and green ranges
        a = 0.52;
        b = 0.56;
      }
      lab[i] = U(0.3 + 0.01 * r);
      lab[plane + i] = U(a);
      lab[2 * plane + i] = U(b);
    }
  wz_params p;
  Set(p, "DefringePurpleAmount", 4);
  Set(p, "DefringeGreenAmount", 4);
  const wz_defringe_settings s = ReadDefringeSettings(p);
  for (uint32 tile : {0u, 16u}) {
    const std::vector<uint16> out = ReadImage<uint16>(*RunPipe(
        *MakeImage(area, 3, ttShort, lab), 3, wz_buffer_16,
        [&](dng_host&, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_defringe_two_colors(s, 1.0), true); }, tile));
    for (size_t i = 0; i < plane; ++i) {
      const real64 ca0 = lab[plane + i] - 32767.5, cb0 = lab[2 * plane + i] - 32767.5;
      const real64 ca1 = out[plane + i] - 32767.5, cb1 = out[2 * plane + i] - 32767.5;
      ASSERT_LE(std::hypot(ca1, cb1), std::hypot(ca0, cb0) + 1.0) << i;
      ASSERT_NEAR(out[i], lab[i], 1) << i;
    }
    const size_t line = 10 * 48 + 20, warm = 10 * 48 + 40;
    EXPECT_LT(std::hypot(out[plane + line] - 32767.5, out[2 * plane + line] - 32767.5),
              0.2 * std::hypot(lab[plane + line] - 32767.5, lab[2 * plane + line] - 32767.5));
    EXPECT_NEAR(out[plane + warm], lab[plane + warm], 1);
    EXPECT_NEAR(out[2 * plane + warm], lab[2 * plane + warm], 1);
  }
}
