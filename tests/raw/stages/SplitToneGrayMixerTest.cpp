/*
 * Checks how split-tone settings become per-channel curves and how grey-mixer sliders become
 * weights, then runs both effects through a pipe. Settings are written by parameter name into a
 * wz_params, from which the append functions decide whether and how to add a stage. The curve
 * tests bypass the pipe and examine pivot, end points and end slopes directly, while the pipe
 * tests use images of two or three pixels whose samples are stored plane after plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_stage_split_tone.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace split_tone_gray_mixer_test {

using namespace raw_stages_test;

namespace {

void Set(wz_params& p, const char* name, int32 value) { p.fAdjust.Set(wz_adjust_param_index_of(name), value); }

real64 SlopeAt(const wz_split_tone_function& f, real64 x) {
  const real64 h = 1e-6;
  // The difference is taken inwards at either end, so the function is never evaluated outside
  // 0..1. Any x other than 0 yields the slope at 1.
  return x == 0.0 ? (f.Evaluate(h) - f.Evaluate(0.0)) / h : (f.Evaluate(1.0) - f.Evaluate(1.0 - h)) / h;
}

}  // namespace

TEST(SplitTone, WhatTheSettingsAppend) {
  wz_params p;
  wz_pipe pipe;
  // A hue without saturation has no effect, so no stage is expected.
  Set(p, "SplitToningShadowHue", 30);
  EXPECT_FALSE(AppendStage_SplitTone(pipe, p));
  // Previewing a hue makes its saturation read as 100, so the tint shows although the slider is at
  // 0. The highlight side stays at 0.
  p.fParamPreview[wz_adjust_param_index_of("SplitToningShadowHue")] = 1;
  EXPECT_EQ(ReadSplitToneParams(p).fShadowSaturation, 100.0);
  EXPECT_EQ(ReadSplitToneParams(p).fHighlightSaturation, 0.0);
  EXPECT_TRUE(AppendStage_SplitTone(pipe, p));
  wz_params b;
  b.fParamPreview[wz_adjust_param_index_of("SplitToningBalance")] = 1;
  EXPECT_EQ(ReadSplitToneParams(b).fHighlightSaturation, 100.0);
}

// A saturation of 0 leaves every slope 1 at its end; otherwise the slopes
// keep the luminance-weighted slope at 1 and follow the hue; the balance
// sets the pivot through the sRGB curve.
TEST(SplitTone, CurvesFromTheSettings) {
  wz_split_tone_params p;
  p.fHighlightHue = 200;
  p.fHighlightSaturation = 40;
  p.fShadowHue = 20;
  const wz_split_tone_curves flat = wz_split_tone_curves::From(p);
  for (uint32 c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(flat.fShadow[c], 1.0);
  // The highlight value is stored mirrored: the slope at white is 3 minus the stored number, so a
  // stored value above 2 means a slope below 1.
  EXPECT_LT(3.0 - flat.fHighlight[2], 1.0);  // a blue highlight tint: blue flattens into white, above grey
  // The two weights sum to 1 and belong to red and green. Blue carries no weight, so it may move
  // freely without upsetting the balance.
  EXPECT_NEAR(0.2880859375 * (3.0 - flat.fHighlight[0]) + 0.7119140625 * (3.0 - flat.fHighlight[1]), 1.0, 1e-12);

  const dng_function_GammaEncode_sRGB srgb;
  struct Case {
    real64 balance, encoded;
  };
  // A balance of 300 gives the same pivot as 100, so the setting is clamped. The loop leaves it at
  // 300, and the curves checked further down therefore all use the low pivot, 0.1 encoded or about
  // 0.01 linear.
  for (const Case c : {Case{0, 0.5}, Case{100, 0.1}, Case{-100, 0.9}, Case{300, 0.1}}) {
    p.fBalance = c.balance;
    EXPECT_NEAR(srgb.Evaluate(wz_split_tone_curves::From(p).fPivot), c.encoded, 1e-12) << c.balance;
  }

  for (const auto& [hue, sat] :
       {std::pair{0.0, 100.0}, std::pair{130.0, 60.0}, std::pair{250.0, 30.0}, std::pair{40.0, 20.0}}) {
    p.fShadowHue = hue;
    p.fShadowSaturation = sat;
    const wz_split_tone_curves c = wz_split_tone_curves::From(p);
    // Strong tints are held within 0.05..2.5, which breaks the balance.
    if (sat <= 30.0) {
      EXPECT_NEAR(0.2880859375 * c.fShadow[0] + 0.7119140625 * c.fShadow[1], 1.0, 1e-12) << hue;
    }
    for (uint32 ch = 0; ch < 3; ++ch) {
      EXPECT_GE(c.fShadow[ch], 0.05 - 1e-12);
      EXPECT_LE(c.fShadow[ch], 2.5 + 1e-12);
      const wz_split_tone_function f(c.fPivot, c.fShadow[ch], c.fHighlight[ch]);
      EXPECT_NEAR(f.Evaluate(0.0), 0.0, 1e-12);
      EXPECT_NEAR(f.Evaluate(1.0), 1.0, 1e-12);
      EXPECT_NEAR(SlopeAt(f, 0.0), c.fShadow[ch], 1e-3) << hue << " " << ch;
      EXPECT_NEAR(SlopeAt(f, 1.0), 3.0 - c.fHighlight[ch], 1e-3) << hue << " " << ch;
    }
  }
}

// Dark greys take the shadow tint and light greys the highlight tint.
TEST(SplitTone, TintsThroughThePipe) {
  wz_params p;
  Set(p, "SplitToningShadowHue", 0);  // red
  Set(p, "SplitToningShadowSaturation", 80);
  Set(p, "SplitToningHighlightHue", 240);  // blue
  Set(p, "SplitToningHighlightSaturation", 80);
  const dng_int_rect area(0, 0, 1, 2);
  // The pairs are red, green and blue, each dark then light. Index 0 is dark red, 2 dark green, 3
  // light green and 5 light blue.
  const std::vector<uint16> in = {6000, 60000, 6000, 60000, 6000, 60000};
  const std::vector<uint16> out =
      ReadImage<uint16>(*RunPipe(*MakeImage(area, 3, ttShort, in), 3, wz_buffer_16,
                                 [&](dng_host&, wz_pipe& pipe) { AppendStage_SplitTone(pipe, p); }));
  EXPECT_GT(out[0], out[2]);  // dark: red above green
  EXPECT_GT(out[5], out[3]);  // light: blue above green
}

TEST(GrayMixer, SliderWeights) {
  constexpr real64 kNatural[8] = {0.288086, 0.644043, 0.940674, 0.83195, 0.711914, 0.118652, 0.16805, 0.288086};
  for (uint32 c = 0; c < 8; ++c) {
    EXPECT_NEAR(GrayMixerSliderToWeight(c, -100), -2.0, 1e-12);
    // Sliders beyond the range act like its end. Colour 0 runs from -2 through 0.288086 to
    // 2.538086.
    EXPECT_NEAR(GrayMixerSliderToWeight(c, -250), -2.0, 1e-12);
    EXPECT_NEAR(GrayMixerSliderToWeight(c, 0), kNatural[c], 1e-12);
    EXPECT_NEAR(GrayMixerSliderToWeight(c, 100), kNatural[c] + 2.25, 1e-12);
    // Only values inside the range are sent back and forth, since a clamped slider cannot be
    // recovered from its weight.
    for (real64 v : {-73.0, -5.0, 12.0, 64.0})
      EXPECT_NEAR(GrayMixerWeightToSlider(c, GrayMixerSliderToWeight(c, v)), v, 1e-9);
  }
  // Valid colour indices are 0 to 7, so 8 is the first one refused.
  EXPECT_THROW(GrayMixerSliderToWeight(8, 0), dng_exception);
}

// Grey pixels keep their value; with weight 0 a primary becomes its minimum.
TEST(GrayMixer, GreyOutThroughThePipe) {
  const dng_int_rect area(0, 0, 1, 3);
  // Read across the planes, the pixels are (0.4, 0.4, 0.4), (1, 0, 0) and (0.2, 0.6, 0.1). With
  // zero weights only the minimum remains: 0.4, 0 and 0.1.
  const std::vector<real32> in = {0.4f, 1.0f, 0.2f, 0.4f, 0.0f, 0.6f, 0.4f, 0.0f, 0.1f};
  wz_hsl_table zeros{};
  auto out =
      ReadImage<real32>(*RunPipe(*MakeImage(area, 3, ttFloat, in), 1, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) {
        pipe.AppendStage(new wz_stage_GrayMixer(zeros), true);
      }));
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 0.1f);
  const wz_params natural;
  out = ReadImage<real32>(*RunPipe(*MakeImage(area, 3, ttFloat, in), 1, wz_buffer_32,
                                   [&](dng_host&, wz_pipe& pipe) { AppendStage_GrayMixer(pipe, natural); }));
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_NEAR(out[1], 0.288086f, 1e-5f);  // pure red at red's natural weight
}

}  // namespace split_tone_gray_mixer_test
