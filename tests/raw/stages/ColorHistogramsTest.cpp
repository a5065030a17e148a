/*
 * Checks how colour histograms are gathered and how automatic tone settings are derived from them.
 * The stage is run through a pipe and its counts compared with counts rebuilt from the same
 * samples, while the percentile, white, shadow, tone-band and contrast helpers are fed small
 * hand-made histograms with known answers. The legacy auto tone is then tested twice: on negatives
 * made from synthetic scenes, and on histogram inputs given directly, where single fields can be
 * varied against a common baseline.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_tone_curve.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_auto_tone.h"
#include "raw/stages/wz_stage_color_histograms.h"
#include "tests/raw/stages/AutoToneScenes.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace color_histograms_test {

using namespace raw_stages_test;
using namespace auto_tone_test;

namespace {

// Bins start at 7 instead of 0, so a stage that added to the old contents of its buffers would
// miss the expected counts by 7.
struct Histograms {
  std::vector<uint32> r, g, b, l;
  Histograms() : r(kWZHistogramBins, 7), g(kWZHistogramBins, 7), b(kWZHistogramBins, 7), l(kWZHistogramBins, 7) {}
};

// Plain indices into the adjust parameters, passed to Get and Set beside the named ones.
constexpr int32 kLuminance = 2;  // legacy Brightness
constexpr int32 kFillLight = 19;
constexpr int32 kHighlightRecovery = 21;

wz_adjust_params LegacySettings() {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(0x05000000u);
  return s;
}

}  // namespace

TEST(ColorHistograms, CountsEveryPixelOnceWhateverTheThreads) {
  constexpr int32 rows = 70, cols = 90;
  std::vector<uint16> samples(size_t(rows) * cols * 3);
  // Bits 16 to 31 of the product become the sample, which spreads values over the 16-bit range
  // without a random generator: i = 1 gives 40503.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16((i * 2654435761u) >> 16);
  const auto image = MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), 3, ttShort, samples);
  for (uint32 threads : {1u, 4u}) {
    ThreadLimit limit(threads);
    Histograms h;
    const auto out = RunPipe(*image, 3, 1, [&](dng_host&, wz_pipe& pipe) {
      // The stage gets raw pointers into h, so h has to be declared before the pipe runs and
      // outlive it.
      pipe.AppendStage(new wz_stage_ColorHistograms(h.r.data(), h.g.data(), h.b.data(), h.l.data()), true);
    });
    EXPECT_EQ(ReadImage<uint16>(*out), samples) << "pixels pass unchanged";
    Histograms want;
    for (auto* v : {&want.r, &want.g, &want.b, &want.l}) std::fill(v->begin(), v->end(), 0u);
    const size_t plane = size_t(rows) * cols;
    for (size_t i = 0; i < plane; ++i) {
      const uint32 r = samples[i] >> 1, g = samples[plane + i] >> 1, b = samples[2 * plane + i] >> 1;
      ++want.r[r];
      ++want.g[g];
      ++want.b[b];
      // The weights 64 + 641 + 319 make 1024 and 512 rounds to nearest, so a grey pixel lands in
      // the same bin in all four histograms.
      ++want.l[(b * 64 + g * 641 + r * 319 + 512) >> 10];
    }
    EXPECT_EQ(h.r, want.r);
    EXPECT_EQ(h.g, want.g);
    EXPECT_EQ(h.b, want.b);
    EXPECT_EQ(h.l, want.l);
    // A halved 16-bit sample is at most 32767 and the weighted sum cannot exceed that, so the last
    // bin, 32768, stays empty.
    EXPECT_EQ(h.l.back(), 0u);
  }
}

TEST(ColorHistograms, PercentilesAndTopBins) {
  std::vector<uint32> h(kWZHistogramBins, 0);
  h[100] = 10;
  h[2000] = 80;
  h[30000] = 10;
  // The running counts are 10, 90 and 100, so the 5th, 50th and 95th pixels fall in bins 100, 2000
  // and 30000.
  EXPECT_EQ(HistogramPercentile(0.05, 100, h.data()), 100u);
  EXPECT_EQ(HistogramPercentile(0.5, 100, h.data()), 2000u);
  EXPECT_EQ(HistogramPercentile(0.95, 100, h.data()), 30000u);
  // 1 % from the top is bin 30000; divided by 0.9.
  EXPECT_EQ(HistogramTopBin(0.99, 1.25, 100, h.data()), 24000u);
  // 30000 / 0.5 would be 60000, which is pinned to 32768.
  EXPECT_EQ(HistogramTopBin(0.99, 0.5, 100, h.data()), 32768u) << "never beyond the last bin";
  EXPECT_EQ(HistogramTopBin(0.5, 1.0, 100, h.data()), 2000u);

  // All black: the search from the top ends at bin 0, and so does the white.
  std::vector<uint32> black(kWZHistogramBins, 0);
  black[0] = 100;
  EXPECT_EQ(HistogramTopBin(0.999, 0.9, 100, black.data()), 0u);
  EXPECT_EQ(AutoWhiteBin(black.data(), 100, black.data(), black.data(), black.data()), 0u);
  // 0.1 % of 100 pixels rounds to none but still asks for the darkest one.
  EXPECT_EQ(HistogramPercentile(0.001, 100, h.data()), 100u);
  EXPECT_EQ(HistogramTopBin(0.999, 1.0, 100, h.data()), 30000u);
  for (uint32& count : h) count *= 10;
  // With the counts now ten times larger the total is 1000. A white of 32000 allows shadows up to
  // bin 2000, so bin 100 stands; a white of 800 allows only 50.
  EXPECT_EQ(AutoShadowBin(h.data(), 1000, h.data(), h.data(), h.data(), 32000), 100u);
  EXPECT_EQ(AutoShadowBin(h.data(), 1000, h.data(), h.data(), h.data(), 800), 50u) << "white >> 4 bounds the shadow";
}

TEST(ColorHistograms, ToneMembershipAndKernel) {
  // The expected values fit squared ramps: for band 0, x = 0.5 lies 0.375 into a rise 0.875 wide,
  // giving about 0.18, and x = 2.5 gives 0.5 squared.
  const struct {
    uint32 index;
    double x, want;
  } cases[] = {
      {0, 0.125, 0.0}, {0, 0.5, std::pow(0.375 / 0.875, 2)},
      {0, 1.5, 1.0},   {0, 2.5, 0.25},
      {0, 3.0, 0.0},   {1, 1.0, 0.0},
      {1, 2.25, 0.25}, {1, 4.0, 1.0},
      {1, 8.0, 0.25},  {1, 10.0, 0.0},
  };
  for (const auto& k : cases) EXPECT_NEAR(ToneMembership(k.index, k.x), k.want, 1e-12) << k.index << " " << k.x;
  EXPECT_GT(ToneMembershipCentre(0), 1.0);
  EXPECT_LT(ToneMembershipCentre(0), 2.0);
  EXPECT_GT(ToneMembershipCentre(1), 3.0);
  EXPECT_LT(ToneMembershipCentre(1), 6.0);
  // Each centre is the band's mean in stops under the mid-tone weight
  // sin(pi v)(2 - sin(pi v)) of the linear value v = 2^(-stops/2.5),
  // integrated over stops here rather than summed over the bins.
  for (uint32 index : {0u, 1u}) {
    double num = 0, den = 0;
    // Starting half a step in samples the midpoint of each interval. Twelve stops cover both
    // bands, since band 1 is back to zero at 10.
    for (double stops = 0.00005; stops < 12; stops += 0.0001) {
      const double v = std::exp2(-stops / 2.5), s = std::sin(M_PI * v);
      const double w = s * (2 - s) * ToneMembership(index, stops) * v;  // dv over d(stops), up to a constant
      num += w * stops;
      den += w;
    }
    EXPECT_NEAR(ToneMembershipCentre(index), num / den, 2e-3) << index;
  }

  EXPECT_DOUBLE_EQ(ToneKernelIntegral(0.0), 0.0);
  // The kernel 2 sin(pi v) - sin(pi v)^2 integrates over 0..1 to 4/pi - 1/2, about 0.773.
  EXPECT_NEAR(ToneKernelIntegral(1.0), 4.0 / M_PI - 0.5, 1e-12);
  for (double x : {0.1, 0.3, 0.5, 0.9}) EXPECT_NEAR(InverseToneKernelIntegral(30, ToneKernelIntegral(x)), x, 1e-6) << x;
  // Six bisections and a linear step land close.
  EXPECT_NEAR(InverseToneKernelIntegral(6, ToneKernelIntegral(0.3)), 0.3, 0.01);
}

TEST(ColorHistograms, ContrastFollowsTheSpreadOfTones) {
  // Tones at the ends of the range (low contrast wanted) against tones in
  // the middle.
  const dng_function_exposure_ramp ramp(1.0, 0.0, 0.0);
  // White 1, black 0 and the identity curve leave tones as they are, so the contrast depends on
  // the histograms alone.
  const dng_1d_function& curve = dng_1d_identity::Get();
  std::vector<uint32> ends(kWZHistogramBins, 0), middle(kWZHistogramBins, 0), none(kWZHistogramBins, 0);
  ends[200] = ends[32000] = 500;
  middle[7000] = 1000;
  for (bool newStyle : {false, true}) {
    const double spread = ContrastFromHistogram(ends.data(), none.data(), none.data(), ramp, curve, newStyle);
    const double flat = ContrastFromHistogram(middle.data(), none.data(), none.data(), ramp, curve, newStyle);
    EXPECT_DOUBLE_EQ(flat, 50.0) << newStyle;
    EXPECT_DOUBLE_EQ(spread, 0.0) << newStyle;
  }
}

TEST(AutoToneLegacy, SettingsStayInRangeAndFinite) {
  wz_host host;
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {
      {"ramp", LogRamp(1.0, 400)},
      {"dark ramp", LogRamp(1.0 / 64.0, 400)},
      {"white", Constant(1.0)},
  };
  for (const auto& k : scenes)
    for (bool newStyle : {false, true}) {
      auto n = SceneNegative(host, 120, 400, 3, k.scene);
      wz_adjust_params s = LegacySettings();
      AutoTone(host, *n, wz_auto_tone_options(), s, newStyle);
      const int32 exposure = s.Get(wz_Exposure);
      // Exposure is held in hundredths of a stop: 400 is four stops, and a multiple of 5 is a
      // twentieth of a stop.
      EXPECT_GE(exposure, -400) << k.name;
      EXPECT_LE(exposure, 400) << k.name;
      EXPECT_EQ(exposure % 5, 0) << k.name;
      EXPECT_GE(s.Get(wz_Shadows), 0) << k.name;
      EXPECT_LE(s.Get(wz_Shadows), 100) << k.name;
      for (int32 i :
           {int32(wz_Exposure), int32(wz_Shadows), kLuminance, int32(wz_Contrast), kFillLight, kHighlightRecovery}) {
        EXPECT_GE(s.Get(i), wz_adjust_param_min(i)) << k.name << " " << i;
        EXPECT_LE(s.Get(i), wz_adjust_param_max(i)) << k.name << " " << i;
      }
      if (!newStyle) {
        EXPECT_EQ(s.Get(kFillLight), 0) << k.name << ": the 2003 variant has no fill light";
      }
    }
  // A darker exposure of the same scene wants more exposure: 6 stops darker
  // reach the clamp of 4 stops.
  auto bright = SceneNegative(host, 120, 400, 3, LogRamp(1.0, 400));
  auto dark = SceneNegative(host, 120, 400, 3, LogRamp(1.0 / 64.0, 400));
  wz_adjust_params a = LegacySettings(), b = LegacySettings();
  AutoTone(host, *bright, wz_auto_tone_options(), a, true);
  AutoTone(host, *dark, wz_auto_tone_options(), b, true);
  // The strict comparison also shows that the bright scene stays below the clamp; two results of
  // 400 would fail here.
  EXPECT_GT(b.Get(wz_Exposure), a.Get(wz_Exposure));
  EXPECT_EQ(b.Get(wz_Exposure), 400);
}

TEST(AutoToneLegacy, AnAllBlackImageKeepsTheDefaults) {
  wz_host host;
  for (uint32 planes : {1u, 3u}) {
    auto n = SceneNegative(host, 60, 80, planes, Constant(0.0));
    wz_adjust_params s = LegacySettings();
    // The value 33 marks settings that were not written: a run that merely returned would leave it
    // in place of the negative's own defaults.
    for (int32 i :
         {int32(wz_Exposure), int32(wz_Shadows), kLuminance, int32(wz_Contrast), kFillLight, kHighlightRecovery})
      s.Set(i, 33);
    AutoTone(host, *n, wz_auto_tone_options(), s, true);
    wz_adjust_params defaults;
    n->DefaultAdjustParams(defaults);
    for (int32 i :
         {int32(wz_Exposure), int32(wz_Shadows), kLuminance, int32(wz_Contrast), kFillLight, kHighlightRecovery})
      EXPECT_EQ(s.Get(i), defaults.Get(i)) << planes << " planes, value " << i;
  }
}

TEST(AutoToneLegacy, MeasuresToValues) {
  // Grey tones spread over six stops below bin 20000.
  std::vector<uint32> h(kWZHistogramBins, 0);
  // Sixty tones a tenth of a stop apart, 100 pixels each, make the 6000 given as fPixels. The two
  // must agree because the percentiles are shares of that total.
  for (uint32 i = 0; i < 60; ++i) h[uint32(20000 * std::exp2(-double(i) / 10.0))] += 100;
  wz_legacy_tone_inputs in;
  in.fLuminance = in.fRed = in.fGreen = in.fBlue = h.data();
  in.fPixels = 6000;
  in.fHeadroom = 0.37;
  const wz_adjust_params defaults(wz_defaults_raw);
  // Each run starts from fresh settings, so the results differ only through the inputs.
  auto run = [&](const wz_legacy_tone_inputs& inputs) {
    wz_adjust_params s = LegacySettings();
    AutoToneFromHistograms(inputs, nullptr, defaults, s);
    return s;
  };
  const wz_adjust_params plain = run(in);
  EXPECT_EQ(plain.Get(kHighlightRecovery), 37);
  // White in stops below bin 32768. A white bin of 16384 would be -1 stop and give an exposure of
  // lround(20) * 5 = 100.
  const double white = std::log2(AutoWhiteBin(h.data(), 6000, h.data(), h.data(), h.data()) / 32768.0);
  EXPECT_EQ(plain.Get(wz_Exposure), std::lround(20 * -white) * 5);

  // Far beyond four stops either way the exposure is clamped.
  wz_legacy_tone_inputs bright = in, dark = in;
  // The split shifts the exposure by whole stops, so 9 either way outweighs the white's own share
  // and reaches the clamp.
  bright.fSplit = 9.0;
  dark.fSplit = -9.0;
  EXPECT_EQ(run(bright).Get(wz_Exposure), 400);
  const wz_adjust_params darkValues = run(dark);
  EXPECT_EQ(darkValues.Get(wz_Exposure), -400);
  // A negative exposure raises the brightness stops by a quarter of it (as
  // clamped).
  EXPECT_NEAR(darkValues.Get(kLuminance) - plain.Get(kLuminance), 50.0 * std::min(9.0 + white, 4.0) / 4.0, 1.0);
  // Shadows against the negative's shadow unit, within 0..100.
  wz_legacy_tone_inputs tiny = in;
  tiny.fShadowScale = 1e-6;
  EXPECT_EQ(run(tiny).Get(wz_Shadows), 100);

  // A rendered source moves at most a stop out of the brightness and lowers
  // the contrast by 25 beyond what its curve gives.
  wz_legacy_tone_inputs rendered = in;
  rendered.fRendered = true;
  const wz_adjust_params r = run(rendered);
  const double stops = plain.Get(kLuminance) / 50.0;
  // A brightness of 80 is 1.6 stops and drops by the full 50, while one of 30 is 0.6 stops and
  // drops to 0.
  EXPECT_NEAR(r.Get(kLuminance), plain.Get(kLuminance) - std::lround(50 * std::min(stops, 1.0)), 1.0);
  // The slack of 8 leaves room for the curve's own contribution, so the contrast has to fall by at
  // least 17.
  EXPECT_LE(r.Get(wz_Contrast), plain.Get(wz_Contrast) - 25 + 8);

  // The 2003 variant has no fill light.
  wz_legacy_tone_inputs old = in;
  old.fNewStyle = false;
  EXPECT_EQ(run(old).Get(kFillLight), 0);
}

}  // namespace color_histograms_test
