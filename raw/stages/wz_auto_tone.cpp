/*
 * Derives the older exposure, shadows, brightness, contrast, fill light and recovery settings from
 * histograms of a small rendering, and hands newer process versions to AutoTone2012. AutoTone
 * gathers the histograms and the negative's baseline values; AutoToneFromHistograms then picks
 * white and black points, builds a ramp from them and measures everything else through that ramp.
 * The order matters: exposure decides part of the brightness, and brightness and fill shape the
 * curve through which contrast is measured. Most measures compare the cumulative histogram with a
 * fixed bell-shaped reference distribution, expressed by the ToneKernel functions.
 */
#include "raw/stages/wz_auto_tone.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tone_curve.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_analysis_image.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_stage_color_histograms.h"
#include "raw/stages/wz_tone_params.h"
#include "raw/stages/wz_tone_stage_curve.h"

namespace {

// Histogram bins are linear, and bin 32768 stands for 1.0.
constexpr real64 kToneBinScale = 1.0 / 32768.0;
constexpr uint32 kLastBin = kWZHistogramBins - 1;
constexpr int32 kToneFillLightIndex = 19, kToneRecoveryIndex = 21;

// Limits in stops: the membership rises as a square from lo to up, is 1 as far as flat, and falls
// as a square to 0 at hi.
struct MembershipBand {
  real64 lo, up, flat, hi;
};
constexpr MembershipBand kBands[2] = {{0.125, 1.0, 2.0, 3.0}, {1.5, 3.0, 6.0, 10.0}};

// The antiderivative of s * (2 - s) with s = sin(pi * x), the same weight that
// ToneMembershipCentre sums directly. It is never negative between 0 and 1, so the integrals built
// on it rise steadily and can be inverted.
real64 ToneKernel(real64 x) {
  const real64 pi = std::numbers::pi;
  return (std::sin(2.0 * pi * x) - 8.0 * std::cos(pi * x)) / (4.0 * pi) - x / 2.0;
}

// The linear value of a bin through the ramp.
real64 Ramp(const dng_1d_function& ramp, uint32 bin) { return ramp.Evaluate(bin * kToneBinScale); }

int32 RoundToInt(real64 x) { return int32(std::lround(x)); }

}  // namespace

// For band 0, x = 2.5 lies on the falling side and gives ((3 - 2.5) / 1)^2 = 0.25. Just the lowest
// bit of index is used.
real64 ToneMembership(uint32 index, real64 x) {
  const MembershipBand& m = kBands[index & 1];
  if (x <= m.lo || x >= m.hi) return 0.0;
  if (x < m.up) {
    const real64 t = (x - m.lo) / (m.up - m.lo);
    return t * t;
  }
  if (x > m.flat) {
    const real64 t = (m.hi - x) / (m.hi - m.flat);
    return t * t;
  }
  return 1.0;
}

// The mean position, in stops below white, that a band has under the reference distribution;
// ToneBandOffset subtracts it from the measured mean. It is computed once per band, and the mutex
// guards both the flag and the value.
real64 ToneMembershipCentre(uint32 index) {
  static std::mutex lock;
  static bool known[2] = {};
  static real64 centre[2] = {};
  index &= 1;
  std::lock_guard<std::mutex> guard(lock);
  if (!known[index]) {
    real64 num = 0.0, den = 0.0;
    // Starts at 1 because the logarithm of 0 is not finite. The factor 2.5 makes v an encoded
    // value whose linear value is v to the power 2.5.
    for (uint32 i = 1; i <= 32768; ++i) {
      const real64 v = i * kToneBinScale, h = -2.5 * std::log2(v), s = std::sin(std::numbers::pi * v);
      const real64 w = s * (2.0 - s) * ToneMembership(index, h);
      num += w * h;
      den += w;
    }
    centre[index] = num / den;
    known[index] = true;
  }
  return centre[index];
}

// The reference weight in the top x of the encoded range, from 0 at x = 0 to 4 / pi - 0.5, about
// 0.773, at x = 1. Callers divide by that total to get a share.
real64 ToneKernelIntegral(real64 x) { return ToneKernel(1.0) - ToneKernel(1.0 - x); }

// Halves the interval n times and then interpolates linearly inside what is left; the callers' 6
// steps leave an interval of 1/64. The comparison at the end avoids dividing by a zero difference.
real64 InverseToneKernelIntegral(uint32 n, real64 y) {
  real64 lo = 0.0, hi = 1.0, jlo = ToneKernelIntegral(0.0), jhi = ToneKernelIntegral(1.0);
  for (uint32 i = 0; i < n; ++i) {
    const real64 mid = 0.5 * (lo + hi), j = ToneKernelIntegral(mid);
    if (j < y) {
      lo = mid;
      jlo = j;
    } else {
      hi = mid;
      jhi = j;
    }
  }
  return jhi > jlo ? lo + (y - jlo) / (jhi - jlo) * (hi - lo) : lo;
}

// Averages the stops below white over the top three stops, fading out between the second and
// third. One percent of the pixels is added as if they lay at 3 stops, so a picture without bright
// pixels gets the maximum of 2.5; a mean of 1.75 gives 1.6.
real64 BrightnessLegacy(const dng_1d_function& ramp, const uint32* l, uint32 n) {
  real64 s0 = 0.0, s1 = 0.0;
  for (uint32 i = 0; i <= kLastBin; ++i) {
    const real64 e = Ramp(ramp, i);
    if (!(e > 0.0)) continue;
    // Stops below white.
    const real64 f = -std::log2(e);
    if (f >= 3.0) continue;
    const real64 g = l[i] * (f > 2.0 ? 3.0 - f : 1.0);
    s0 += g;
    s1 += f * g;
  }
  const real64 d = 0.01 * n;
  return 0.7 + 1.8 * std::clamp(((s1 + 3.0 * d) / (d + s0) - 1.0) / 1.5, 0.0, 1.0);
}

// Measures the band in stops below white after a lift of x stops. The added 1 % of pixels at the
// band's far edge keep the division finite and make an empty band report that edge, 3 or 10. The
// returned weight includes them.
real64 ToneBandMean(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 x, real64& weight, uint32 index) {
  real64 a = 0.0, b = 0.0;
  for (uint32 i = 0; i <= kLastBin; ++i) {
    const real64 e = Ramp(ramp, i);
    if (!(e > 0.0)) continue;
    const real64 t = -std::log2(e) - x;
    if (t < 0.0) continue;
    const real64 m = ToneMembership(index, t) * h[i];
    a += t * m;
    b += m;
  }
  const real64 d = 0.01 * n;
  weight = d + b;
  return (a + d * kBands[index & 1].hi) / (d + b);
}

// Returns how many stops the c brightest share of pixels must be lifted to match the reference
// distribution. Values ramped to 0 or to 1 and above are not counted; when the bins run out first
// the answer is 5.
real64 HighlightStops(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 b, real64 c, real64 d) {
  const uint64 target = uint64(c * n);
  uint64 p = 0, q = 0;
  uint32 i = kLastBin;
  real64 last = Ramp(ramp, i);
  for (; q < target; --i) {
    if (i < 1) return 5.0;
    last = Ramp(ramp, i);
    // Pixels within b of white are counted apart in p and do not count towards the target, so a
    // bright spot cannot satisfy it alone; the minimum below also caps their share at the
    // reference's own.
    if (last > 0.0 && last < 1.0) (last >= 1.0 - b ? p : q) += h[i];
  }
  const real64 j1 = ToneKernelIntegral(1.0);
  const real64 r = std::min(real64(p) / n, ToneKernelIntegral(1.0 - std::pow(1.0 - b, 0.4)) / j1) + real64(q) / n;
  // The factor d multiplies the odds of the share, not the share itself: r = 0.1 with d = 2
  // becomes 0.2 / 1.1 = 0.182, and the result stays below 1 for any r below 1.
  const real64 t = InverseToneKernelIntegral(6, j1 * r * d / (r * (d - 1.0) + 1.0));
  const real64 u = std::pow(1.0 - t, 2.5);
  if (!(last > 0.0)) return 5.0;
  return last >= u ? 0.0 : std::log2(u / last);
}

// The counterpart of HighlightStops from the dark end, with p as the encoding power. It gives 0,
// no lift, when the bins run out.
real64 ShadowStops(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 base, real64 c, real64 d, real64 p) {
  const uint64 target = uint64(c * n);
  uint64 pc = 0, qc = 0;
  uint32 i = 1;
  real64 last = Ramp(ramp, i);
  for (; qc < target; ++i) {
    if (i >= kLastBin) return 0.0;
    last = Ramp(ramp, i);
    if (last > 0.0 && last < 1.0) (last <= base ? pc : qc) += h[i];
  }
  const real64 j1 = ToneKernelIntegral(1.0);
  const real64 r =
      std::min(real64(pc) / n, (j1 - ToneKernelIntegral(1.0 - std::pow(base, 1.0 / p))) / j1) + real64(qc) / n;
  // The inverse measures from the top, so the dark share is first turned into the share above it.
  const real64 o = InverseToneKernelIntegral(6, j1 - j1 * r * d / (r * (d - 1.0) + 1.0));
  const real64 u = std::pow(1.0 - o, p);
  if (!(last > 0.0)) return 0.0;
  return last >= u ? 0.0 : std::log2(u / last);
}

// Finds the level below which the given share of pixels lies and compares its encoded value with
// that share. Darker than the share means a factor under 1: g = 0.05 and q = 0.1 give x = 0.5 and
// a result of 0.75. The parabola meets 1 without a kink.
real64 ShadowLift(uint32 n, const uint32* h, const dng_1d_function& ramp, real64 base, real64 k) {
  const uint64 target = uint64(base * n);
  uint64 sum = 0;
  for (uint32 i = 0; i <= kLastBin; ++i) {
    sum += h[i];
    if (sum < target) continue;
    const real64 v = std::min(1.0, Ramp(ramp, i) * k);
    const real64 g = std::pow(v, 0.4), q = real64(sum) / n;
    if (q < g) return 1.0;
    const real64 x = g / q;
    return x * (2.0 - x);
  }
  return 1.0;
}

// Averaging square roots damps a single large value: lifts of 4, 1 and 0 give 1.2 squared, 1.44,
// where a plain weighted mean gives 2.
real64 ExposureTarget(const uint32* h, const dng_1d_function& ramp, uint32 n) {
  const real64 a = HighlightStops(h, ramp, n, 0.05, 0.1, 2.0);
  const real64 b = HighlightStops(h, ramp, n, 0.02, 0.25, 1.5);
  const real64 c = HighlightStops(h, ramp, n, 0.01, 0.45, 1.1);
  const real64 s = 0.4 * std::sqrt(a) + 0.4 * std::sqrt(b) + 0.2 * std::sqrt(c);
  return std::min(s * s, 2.0);
}

// A positive offset means darker than the reference. The deeper band can lower the result but not
// raise it. With weights 1000 and 1200 the factor in extra is 0.7, so extra grows as the deep band
// outweighs the upper one.
real64 ToneBandOffset(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 x, real64& extra) {
  real64 w0 = 0.0, w1 = 0.0;
  const real64 d0 = ToneBandMean(h, ramp, n, x, w0, 0) - ToneMembershipCentre(0);
  const real64 d1 = ToneBandMean(h, ramp, n, x, w1, 1) - ToneMembershipCentre(1);
  const real64 result = std::min(d0, 0.25 * d1 + 0.75 * d0);
  extra = w0 > 0.0 ? std::clamp((w1 - 0.5 * w0) / w0, 0.0, 1.0) * (d1 - result) : 0.0;
  return result;
}

real64 BrightnessRamp(real64 x) { return std::clamp(1.1 * x, 0.0, 2.5); }

real64 ChannelBrightness(const uint32* h, const dng_1d_function& ramp, uint32 n) {
  const real64 target = ExposureTarget(h, ramp, n);
  real64 extra = 0.0;
  return target + BrightnessRamp(ToneBandOffset(h, ramp, n, target, extra));
}

void BrightnessAndFill(uint32 n, const uint32* r, const uint32* g, const uint32* l, const dng_1d_function& ramp,
                       real64& brightness, real64& fill) {
  const real64 p = ExposureTarget(l, ramp, n);
  real64 extra = 0.0;
  const real64 o = ToneBandOffset(l, ramp, n, p, extra);
  const real64 e = std::min(BrightnessRamp(o) + p, 2.5);
  const real64 f = ShadowStops(l, ramp, n, 0.01, 0.1, 1.5, 1.8);
  const real64 rb = ChannelBrightness(r, ramp, n) + 0.5;
  const real64 gb = ChannelBrightness(g, ramp, n) + 1.0;
  // The most cautious of the four estimates wins; red and green get a head start of 0.5 and 1 so
  // that they limit the result only when clearly brighter than the luminance suggests.
  const real64 v = std::min({e, f, rb, gb});
  const real64 k = std::pow(1.8, p);
  brightness = (0.75 * ShadowLift(n, l, ramp, 0.1, k) + 0.25) * v;
  // The pieces join without a jump, at 0, 0.25 and 1.5. Beyond that fill grows at half the rate
  // and reaches its limit of 2 when extra is 2.5.
  if (extra <= 0.125)
    fill = 0.0;
  else if (extra <= 0.25)
    fill = 2.0 * (extra - 0.125);
  else if (extra <= 1.5)
    fill = extra;
  else
    fill = std::min(2.0, 1.5 + (extra - 1.5) / 2.0);
}

// Pools the three channels after ramp, curve and a 2.2 gamma, then takes the share of pixels near
// the ends rather than the middle. More at the ends means less contrast: a share of 0.25 gives 30
// in the new style and about 17 in the old. An empty histogram gives 50.
real64 ContrastFromHistogram(const uint32* g, const uint32* r, const uint32* b, const dng_1d_function& ramp,
                             const dng_1d_function& c, bool newStyle) {
  uint32 coarse[256] = {};
  for (uint32 i = 0; i <= kLastBin; ++i) {
    const real64 y = std::clamp(c.Evaluate(Ramp(ramp, i)), 0.0, 1.0);
    coarse[std::clamp(std::lround(255.0 * std::pow(y, 1.0 / 2.2)), 0L, 255L)] += r[i] + g[i] + b[i];
  }
  real64 u = 0.0, v = 0.0;
  if (newStyle) {
    uint32 smooth[256];
    DampHistogramSpikes(coarse, smooth, 256, 7);
    for (uint32 i = 1; i <= 254; ++i) {
      const real64 s = std::clamp(std::sin(i * std::numbers::pi / 255.0), 0.0, 1.0);
      u += s * smooth[i];
      v += (1.0 - s) * smooth[i];
    }
    if (!(u + v > 0.0)) return 50.0;
    return 50.0 - 200.0 * (std::clamp(v / (u + v), 0.15, 0.4) - 0.15);
  }
  for (uint32 i = 0; i <= 255; ++i) {
    const real64 s = std::clamp(std::sin(i * std::numbers::pi / 255.0), 0.0, 1.0);
    u += s * coarse[i];
    v += (1.0 - s) * coarse[i];
  }
  if (!(u + v > 0.0)) return 50.0;
  return 50.0 - 50.0 * (std::clamp(v / (u + v), 0.15, 0.3) - 0.15) / 0.15;
}

void AutoToneFromHistograms(const wz_legacy_tone_inputs& in, const wz_negative* negative,
                            const wz_adjust_params& defaults, wz_adjust_params& settings) {
  const uint32 n = in.fPixels;
  const uint32 *l = in.fLuminance, *r = in.fRed, *g = in.fGreen, *b = in.fBlue;
  const uint32 whiteBin = AutoWhiteBin(l, n, r, g, b);
  const uint32 shadowBin = AutoShadowBin(l, n, r, g, b, whiteBin);
  const real64 w = whiteBin * kToneBinScale, black = shadowBin * kToneBinScale;
  // Without light above the black the ramp has no slope and every measure
  // would be a division by zero: the defaults stand.
  if (!(w > black)) {
    for (int32 index : {int32(wz_Exposure), int32(wz_Shadows), int32(wz_Brightness), int32(wz_Contrast),
                        kToneFillLightIndex, kToneRecoveryIndex})
      settings.Set(index, defaults.Get(index));
    return;
  }

  // Exposure, less what the baseline already gives.
  real64 x = in.fSplit - std::log2(w);
  // When baseline and exposure are both negative their common part moves into u and is returned as
  // brightness. With t = -1 and x = -0.4, u is 0.4, t becomes -0.6 and the exposure ends at 0.2.
  real64 t = in.fBaseline, u = 0.0;
  if (t < 0.0 && x < 0.0) {
    u = std::min(-t, -x);
    t += u;
  }
  x = std::clamp(x - t, -4.0, 4.0);
  // Hundredths of a stop in steps of 5: 0.33 stops become 35.
  settings.Set(wz_Exposure, RoundToInt(20.0 * x) * 5);

  const real64 shadowUnit = in.fShadowScale * 0.001 * std::exp2(in.fSplit);
  const real64 shadows = shadowUnit > 0.0 ? black / shadowUnit : 0.0;
  settings.Set(wz_Shadows, std::clamp(RoundToInt(shadows), 0, 100));

  const dng_function_exposure_ramp ramp(w, black, black);
  real64 d = 0.0, f = 0.0;
  if (in.fNewStyle) {
    BrightnessAndFill(n, r, g, l, ramp, d, f);
    // A lowered exposure is partly made up in brightness, a quarter stop for each stop.
    if (x < 0.0) d -= x / 4.0;
  } else {
    d = BrightnessLegacy(ramp, l, n);
  }
  int32 brightness = RoundToInt((d + u) * 50.0);
  // A rendered source gives up to one unit of brightness back: d = 1.6 with u = 0 leaves d = 0.6
  // and a setting of 80 - 50 = 30. The reduced d also feeds the curve below.
  if (in.fRendered) {
    const real64 m = std::min(d, 1.0);
    d -= m;
    brightness -= int32(std::trunc(50.0 * m + 0.5));
  }
  settings.Set(wz_Brightness, brightness);
  settings.Set(kToneFillLightIndex, RoundToInt(f * 25.0));

  // The contrast measured through the tone curve these values give.
  wz_adjust_params curveSettings = defaults;
  curveSettings.fProcessVersion = settings.fProcessVersion;
  curveSettings.Set(wz_Brightness, RoundToInt((f / 2.0 + d) / 0.02));
  // Contrast 0 and a linear point curve keep those two out of the measurement, so the result does
  // not depend on a contrast already set.
  curveSettings.Set(wz_Contrast, 0);
  curveSettings.fToneCurve.SetLinear();
  wz_tone_params tone;
  tone.Init(0.0, d, curveSettings.fProcessVersion.Code());
  const wz_tone_stage_curve curve(curveSettings, tone, negative, false, false);
  int32 contrast = RoundToInt(ContrastFromHistogram(g, r, b, ramp, curve, in.fNewStyle));
  if (in.fRendered) contrast -= 25;
  settings.Set(wz_Contrast, contrast);
  settings.Set(kToneRecoveryIndex, RoundToInt(100.0 * in.fHeadroom));
}

void AutoTone(dng_host& host, wz_negative& negative, const wz_auto_tone_options& options, wz_adjust_params& settings,
              bool newStyle) {
  if (settings.fProcessVersion.IsAtLeast_5_7()) {
    AutoTone2012(settings, host, negative, options);
    return;
  }
  const std::unique_ptr<dng_image> image = MakeAnalysisImage(host, negative, 900);
  wz_legacy_tone_inputs in;
  in.fPixels = image->Bounds().Width() * image->Bounds().Height();
  // One block of 0x80010 bytes for the four histograms.
  const std::unique_ptr<dng_memory_block> block = host.Allocate(4 * kWZHistogramBins * sizeof(uint32));
  uint32* l = static_cast<uint32*>(block->Buffer());
  uint32* r = l + kWZHistogramBins;
  uint32* g = r + kWZHistogramBins;
  uint32* b = g + kWZHistogramBins;
  in.fLuminance = l;
  in.fRed = r;
  in.fGreen = g;
  in.fBlue = b;
  in.fSplit = RunHistogramPipe(*image, host, negative, settings, l, r, g, b, in.fHeadroom);

  const dng_camera_profile* profile = wz_settings_camera_profile(negative, settings);
  const dng_camera_profile_id id =
      profile ? dng_camera_profile_id(profile->Name().Get(), profile->Fingerprint()) : dng_camera_profile_id();
  // A gain of 0 or less falls back to 1, which keeps the logarithm below finite. The gain is taken
  // out of the baseline exposure and multiplied into the shadow scale.
  const real64 gain = negative.Stage3Gain() > 0.0 ? negative.Stage3Gain() : 1.0;
  in.fBaseline = negative.TotalBaselineExposure(id) - std::log2(gain);
  in.fShadowScale = negative.ShadowScaleR().AsReal64() * gain;
  in.fRendered = negative.IsRendered();
  in.fNewStyle = newStyle;
  wz_adjust_params defaults;
  negative.DefaultAdjustParams(defaults);
  AutoToneFromHistograms(in, &negative, defaults, settings);
}
