#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/stages/wz_stage_hsl_tuner.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"

using namespace raw_stages_test;

namespace {

wz_params WithCurves(std::initializer_list<std::pair<int32, int32>> values) {
  wz_params p;
  for (const auto& [index, value] : values) p.fAdjust.Set(index, value);
  return p;
}

const int32 kVibrance = wz_adjust_param_index_of("Vibrance");

}  // namespace

// Nothing set appends nothing; vibrance beyond -100..100 acts as the bound.
TEST(HSLTunerStage, WhatTheSettingsAppend) {
  wz_pipe pipe;
  EXPECT_FALSE(AppendStage_HSLTuner(pipe, wz_params()));
  struct Case {
    int32 vibrance;
    real32 expected;
  };
  for (const Case c : {Case{150, 1.0f}, Case{-300, -1.0f}, Case{25, 0.25f}}) {
    const wz_hsl_tuner_settings s = ReadHSLTunerSettings(WithCurves({{kVibrance, c.vibrance}}));
    EXPECT_FALSE(s.hasHSL);
    EXPECT_EQ(wz_stage_HSLTuner(s).Vibrance(), c.expected);
  }
  EXPECT_TRUE(ReadHSLTunerSettings(WithCurves({{wz_LuminanceAdjustmentRed + 7, -5}})).hasHSL);
}

// The output adjustments' run: vibrance at 3, hue from 11, saturation from
// 19, luminance from 27; nothing set appends nothing.
TEST(HSLTunerStage, OutputAdjustments) {
  std::vector<int32> run(40, 0);
  wz_pipe pipe;
  EXPECT_FALSE(AppendStage_OutputHSLTuner(pipe, run));
  run[3] = 250;
  run[11] = 100;
  run[26] = -40;
  run[34] = 20;
  const wz_hsl_tuner_settings s = ReadOutputHSLTunerSettings(run);
  EXPECT_EQ(s.vibrance, 1.0f);
  EXPECT_TRUE(s.hasHSL);
  EXPECT_DOUBLE_EQ(s.hue.fValue[0], 1.0);
  EXPECT_DOUBLE_EQ(s.saturation.fValue[7], -0.4);
  EXPECT_DOUBLE_EQ(s.luminance.fValue[7], 0.2);
  EXPECT_NEAR(wz_stage_HSLTuner(s).HueTable()[0], 0.5f, 1e-6f);
  EXPECT_TRUE(AppendStage_OutputHSLTuner(pipe, run));
  EXPECT_FALSE(ReadOutputHSLTunerSettings(std::span<const int32>(run.data(), 3)).hasHSL);
}

// The hue table: every entry its own hue in sextants plus the shift of the
// colour points, each moving at most max(30, 0.9 x span) degrees towards
// the neighbour it moves to; wholly negative tables are lifted by 6.
TEST(HSLTunerStage, HueAndSaturationTables) {
  wz_hue_curve none;
  ReadHueCurveFromArray(std::array<int32, 8>{}.data(), 100.0, none);
  const wz_hsl_table identity = MakeHueShiftTable(none);
  for (uint32 k = 0; k < identity.size(); ++k) EXPECT_FLOAT_EQ(identity[k], k / 12.0f);

  struct Case {
    std::array<int32, 8> values;
    uint32 entry;
    real32 expected;
  };
  const Case cases[] = {
      {{100, 0, 0, 0, 0, 0, 0, 0}, 0, 0.5f},                   // red towards orange, 30 degrees
      {{0, 0, 0, 100, 0, 0, 0, 0}, 19, 19 / 12.0f + 0.975f},   // green: 0.9 x 65 degrees
      {{0, 0, 0, 0, -100, 0, 0, 0}, 32, 32 / 12.0f - 0.975f},  // aqua back towards green
      {{-100, 0, 0, 0, 0, 0, 0, 0}, 0, 5.5f},                  // red back to magenta, lifted by 6
      {{-100, 0, 0, 0, 0, 0, 0, 0}, 72, 6.0f + 5.5f},          // the repeated entry continues
      {{50, 0, 0, 0, 0, 0, 0, 0}, 3, 3 / 12.0f + 0.125f},      // halfway to orange
  };
  for (const Case& c : cases) {
    wz_hue_curve curve;
    ReadHueCurveFromArray(c.values.data(), 100.0, curve);
    EXPECT_NEAR(MakeHueShiftTable(curve)[c.entry], c.expected, 1e-6f) << c.entry;
  }

  wz_hue_curve sat;
  const std::array<int32, 8> red50 = {50, 0, 0, 0, 0, 0, 0, -20};
  ReadHueCurveFromArray(red50.data(), 100.0, sat);
  const wz_hsl_table t = SampleHueCurve(sat);
  EXPECT_FLOAT_EQ(t[0], 0.5f);
  EXPECT_FLOAT_EQ(t[3], 0.25f);
  EXPECT_FLOAT_EQ(t[66], -0.2f);
  EXPECT_FLOAT_EQ(t[69], 0.15f);
  EXPECT_FLOAT_EQ(t[72], t[0]);
  EXPECT_FLOAT_EQ(t[73], t[1]);
}

// Through the pipe in strips of several tile shapes, the stage gives what
// the kernels give pixel by pixel, and grey pixels keep their value.
TEST(HSLTunerStage, PipeMatchesTheKernelsAndKeepsGrey) {
  const wz_params params = WithCurves({{kVibrance, 60},
                                       {wz_HueAdjustmentRed, 40},
                                       {wz_SaturationAdjustmentRed + 5, -70},
                                       {wz_LuminanceAdjustmentRed + 3, 80},
                                       {wz_LuminanceAdjustmentRed + 6, -60}});
  const wz_hsl_tuner_settings settings = ReadHSLTunerSettings(params);
  const dng_int_rect area(0, 0, 37, 129);
  const uint32 n = area.Width() * area.Height();
  std::mt19937 random(115);
  std::uniform_real_distribution<real32> value(0.0f, 1.0f);
  std::vector<real32> samples(3 * n);
  for (real32& v : samples) v = value(random);
  for (uint32 i = 0; i < n; i += 7) samples[n + i] = samples[2 * n + i] = samples[i];  // greys
  auto src = MakeImage(area, 3, ttFloat, samples);

  std::vector<real32> expected = samples;
  {
    wz_stage_HSLTuner stage(settings);
    std::vector<real32> f(4 * n);
    const wz_raw_kernel_table& k = gWZRawKernelTable;
    real32* e = expected.data();
    k.ConvertRGBToHueRange32(e, e + n, e + 2 * n, f.data(), f.data() + n, f.data() + 2 * n, f.data() + 3 * n, 1, n, n,
                             n);
    k.IncreaseSaturation32(f.data(), f.data() + n, f.data() + 2 * n, 1, n, n, stage.Vibrance());
    k.AdjustHueSatLum32(f.data(), f.data() + n, f.data() + 2 * n, f.data() + 3 * n, 1, n, n, stage.HueTable().data(),
                        stage.SaturationTable().data(), stage.LuminanceTable().data(), kHSLTableSteps);
    k.ConvertHueRangeToRGB32(f.data(), f.data() + n, f.data() + 2 * n, e, e + n, e + 2 * n, 1, n, n, n);
  }
  for (uint32 tile : {0u, 16u, 64u}) {
    auto dst = RunPipe(
        *src, 3, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) { AppendStage_HSLTuner(pipe, params); }, tile);
    const std::vector<real32> out = ReadImage<real32>(*dst);
    uint32 changed = 0;
    for (uint32 i = 0; i < 3 * n; ++i) {
      ASSERT_FLOAT_EQ(out[i], expected[i]) << "tile " << tile << " sample " << i;
      changed += out[i] != samples[i];
    }
    EXPECT_GT(changed, n);
    for (uint32 i = 0; i < n; i += 7) {
      EXPECT_EQ(out[i], samples[i]);
      EXPECT_EQ(out[n + i], samples[i]);
      EXPECT_EQ(out[2 * n + i], samples[i]);
    }
  }
}

namespace {

// Settings lists with one correction setting the channel, and the stage's
// output over a grey ramp with the amount inside a box.
std::vector<real32> Toned(uint32 channel, real32 amount, const dng_int_rect& box, const std::vector<real32>& in,
                          const dng_int_rect& area) {
  wz_local_corrections lists;
  wz_local_correction c;
  c.fKinds = 1u << channel;
  lists.fList[0].push_back(c);
  const wz_local_correction_masks masks(lists, std::make_shared<raw_pipe_test::BoxMask>(channel, box, amount));
  return ReadImage<real32>(*RunPipe(*MakeImage(area, 3, ttFloat, in), 3, wz_buffer_32, [&](dng_host&, wz_pipe& pipe) {
    EXPECT_TRUE(AppendStage_LocalColorToning(pipe, masks));
  }));
}

}  // namespace

// Blue-yellow moves greys towards yellow, magenta-green towards green,
// only where the amount is; black and white stay, and even huge amounts
// keep every channel's slope within 1 -+ 0.96.
TEST(LocalColorToning, TowardsTheToneWhereTheMaskIs) {
  wz_pipe pipe;
  EXPECT_FALSE(AppendStage_LocalColorToning(pipe, wz_local_correction_masks(wz_local_corrections(), nullptr)));
  const dng_int_rect area(0, 0, 1, 5);
  const std::vector<real32> grey = {0.0f,  0.25f, 0.5f, 0.75f, 1.0f, 0.0f,  0.25f, 0.5f,
                                    0.75f, 1.0f,  0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  const dng_int_rect all(0, 0, 1, 5), none(5, 5, 6, 6);
  EXPECT_EQ(Toned(wz_stage_LocalColorToning::kBlueYellow, 1.0f, none, grey, area), grey);
  const std::vector<real32> yellow = Toned(wz_stage_LocalColorToning::kBlueYellow, 0.8f, all, grey, area);
  const std::vector<real32> green = Toned(wz_stage_LocalColorToning::kMagentaGreen, 0.8f, all, grey, area);
  EXPECT_GT(yellow[2], 0.5f);
  EXPECT_GT(yellow[7], 0.5f);
  EXPECT_LT(yellow[12], 0.5f);
  EXPECT_LT(green[2], 0.5f);
  EXPECT_GT(green[7], 0.5f);
  EXPECT_LT(green[12], 0.5f);
  for (const std::vector<real32>* v : {&yellow, &green})
    for (uint32 p = 0; p < 3; ++p) {
      EXPECT_EQ((*v)[p * 5], 0.0f);
      EXPECT_EQ((*v)[p * 5 + 4], 1.0f);
    }
  const dng_int_rect ramp(0, 0, 1, 2);
  const std::vector<real32> near0 = {0.0f, 1e-3f, 0.0f, 1e-3f, 0.0f, 1e-3f};
  for (real32 huge : {-1e6f, 1e6f})
    for (uint32 channel : {wz_stage_LocalColorToning::kBlueYellow, wz_stage_LocalColorToning::kMagentaGreen}) {
      const std::vector<real32> out = Toned(channel, huge, ramp, near0, ramp);
      for (uint32 p = 0; p < 3; ++p) {
        const real32 slope = out[p * 2 + 1] / 1e-3f;
        EXPECT_GE(slope, 1.0f - 0.9601f);
        EXPECT_LE(slope, 1.0f + 0.9601f);
      }
    }
}

namespace {

wz_local_correction_masks Masks(uint32 kind, const dng_int_rect& box, real32 amount) {
  wz_local_corrections lists;
  wz_local_correction c;
  c.fKinds = 1u << kind;
  lists.fList[1].push_back(c);
  return wz_local_correction_masks(lists, std::make_shared<raw_pipe_test::BoxMask>(kind, box, amount));
}

}  // namespace

// Which local kinds the grey tuner follows by process version, and its
// curve: brightness lifts greys where the mask is, contrast keeps the
// pivot, black and white stay, and all three planes come out equal.
TEST(LuminanceTuner, LocalBrightnessAndContrast) {
  wz_params later, older;
  later.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  older.fAdjust.fProcessVersion = wz_process_version(0x05070000u);
  wz_pipe pipe;
  const dng_int_rect all(0, 0, 1, 5), none(3, 3, 4, 4);
  EXPECT_FALSE(AppendStage_LuminanceTuner(pipe, later, Masks(5, all, 1.0f), 0.2f));
  EXPECT_FALSE(AppendStage_LuminanceTuner(pipe, later, Masks(2, all, 1.0f), 0.2f));
  EXPECT_TRUE(AppendStage_LuminanceTuner(pipe, older, Masks(5, all, 1.0f), 0.2f));
  EXPECT_EQ(wz_stage_LuminanceTuner(later.fAdjust.fProcessVersion, Masks(9, all, 1.0f), 0.2f).ContrastKind(), 9u);

  const dng_int_rect area(0, 0, 1, 5);
  const std::vector<real32> in = {0.0f, 0.1f, 0.2f, 0.6f, 1.0f, 0.3f, 0.3f, 0.3f,
                                  0.3f, 0.3f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f};
  auto run = [&](const wz_params& p, const wz_local_correction_masks& m) {
    return ReadImage<real32>(*RunPipe(*MakeImage(area, 3, ttFloat, in), 3, wz_buffer_32,
                                      [&](dng_host&, wz_pipe& pipe) { AppendStage_LuminanceTuner(pipe, p, m, 0.2f); }));
  };
  EXPECT_EQ(run(older, Masks(5, none, 1.0f)), in);
  const std::vector<real32> lifted = run(older, Masks(5, all, 0.5f));
  const std::vector<real32> contrast = run(later, Masks(9, all, 1.0f));
  for (const std::vector<real32>* out : {&lifted, &contrast}) {
    EXPECT_EQ((*out)[0], 0.0f);
    EXPECT_EQ((*out)[4], 1.0f);
    for (uint32 i = 0; i < 5; ++i) {
      EXPECT_EQ((*out)[5 + i], (*out)[i]);
      EXPECT_EQ((*out)[10 + i], (*out)[i]);
    }
  }
  EXPECT_GT(lifted[1], 0.1f);
  EXPECT_GT(lifted[3], 0.6f);
  EXPECT_NEAR(contrast[2], 0.2f, 1e-6f);
  EXPECT_LT(contrast[1], 0.1f);
  EXPECT_GT(contrast[3], 0.6f);
}

// The colour tuner's local brightness and contrast act on min and max
// alike, so a pixel keeps its hue; later processes ignore local brightness.
TEST(HSLTunerStage, LocalBrightnessKeepsHue) {
  wz_params older, later;
  older.fAdjust.fProcessVersion = wz_process_version(0x05070000u);
  later.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  const dng_int_rect area(0, 0, 1, 2), all(0, 0, 1, 2);
  wz_pipe pipe;
  EXPECT_FALSE(AppendStage_HSLTuner(pipe, later, Masks(5, all, 1.0f), 0.2f));
  const std::vector<real32> in = {0.6f, 0.3f, 0.3f, 0.3f, 0.1f, 0.3f};
  const std::vector<real32> out =
      ReadImage<real32>(*RunPipe(*MakeImage(area, 3, ttFloat, in), 3, wz_buffer_32, [&](dng_host&, wz_pipe& p) {
        EXPECT_TRUE(AppendStage_HSLTuner(p, older, Masks(5, all, 0.5f), 0.2f));
      }));
  const real32 hueBefore = (in[2] - in[4]) / (in[0] - in[4]);  // green's place between blue and red
  const real32 hueAfter = (out[2] - out[4]) / (out[0] - out[4]);
  EXPECT_GT(out[0], in[0]);
  EXPECT_GT(out[4], in[4]);
  EXPECT_NEAR(hueAfter, hueBefore, 1e-5f);
  EXPECT_EQ(out[1], out[3]);  // the grey pixel stays grey
  EXPECT_EQ(out[1], out[5]);
  EXPECT_GT(out[1], 0.3f);
}
