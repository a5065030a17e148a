/*
 * Tints shadows and highlights with one tone curve per colour channel, and turns colour into a
 * single grey plane with weights sampled from a hue curve. For the tint, settings become hues,
 * saturations and a balance, then end slopes and a pivot, which the 16-bit stage tabulates when it
 * is built and applies in place. For the grey mix, eight slider values become weights, then a
 * sampled table that the float stage hands to its kernel. Both append functions do this set-up
 * once, so processing only runs kernels.
 */
#include "raw/stages/wz_stage_split_tone.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// The luminance weights of red, green and blue the tints keep constant.
constexpr real64 kChannelWeight[3] = {0.2880859375, 0.7119140625, 0.0};
// Largest slope a channel may have at either end of its curve.
constexpr real64 kUpper = 2.5;

// An unknown name gives 0 and leaves `previewed` as it was, so callers must initialise the flag.
// An unset value also reads as 0.
int32 Setting(const wz_params& params, const char* name, bool& previewed) {
  const int32 index = wz_adjust_param_index_of(name);
  if (index < 0) return 0;
  previewed = params.fParamPreview[index] != 0;
  const int32 v = params.fAdjust.Get(index);
  return v == kWZUnsetValue ? 0 : v;
}

// Slopes of the three channels at one end: the hue's largest channel gets
// o + l, the next o + l t, the smallest o, with o chosen so that the
// luminance-weighted slope stays 1.
std::array<real64, 3> EndSlopes(real64 hue, real64 l, real64 lower) {
  real64 h = std::fmod(hue, 360.0);
  if (h < 0.0) h += 360.0;
  struct Sextant {
    uint32 max, mid;
  };
  static constexpr Sextant kSextants[6] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
  // A tiny negative hue can round to exactly 360 after the wrap above, which would index a seventh
  // sextant; the min keeps it in the last one.
  const uint32 s = std::min(uint32(h / 60.0), 5u);
  const real64 u = (h - 60.0 * s) / 60.0;
  // The middle channel rises through even sextants and falls through odd ones, so the slopes join
  // at the boundaries. Hue 90 gives s = 1, u = 0.5, t = 0.5: green largest, red halfway, blue
  // smallest.
  const real64 t = s % 2 == 0 ? u : 1.0 - u;
  const uint32 mx = kSextants[s].max, mid = kSextants[s].mid, mn = 3 - mx - mid;
  real64 o = 1.0 - l * (kChannelWeight[mx] + kChannelWeight[mid] * t);
  // The two clamps keep both o and o + l within [lower, kUpper], and they take precedence over the
  // luminance balance. Shadow hue 0 at full saturation has l = 2.45 and a balanced o of about
  // 0.29; the second clamp brings it to 0.05, so red gets slope 2.5.
  o = std::clamp(o, lower, kUpper);
  o = std::clamp(o, lower - l, kUpper - l);
  std::array<real64, 3> slope{};
  slope[mx] = o + l;
  slope[mid] = o + l * t;
  slope[mn] = o;
  return slope;
}

constexpr real64 kNaturalGrey[8] = {0.288086, 0.644043, 0.940674, 0.83195, 0.711914, 0.118652, 0.16805, 0.288086};

}  // namespace

wz_split_tone_curves wz_split_tone_curves::From(const wz_split_tone_params& p) {
  wz_split_tone_curves c;
  c.fShadow = EndSlopes(p.fShadowHue, (kUpper - 0.05) * (p.fShadowSaturation / 100.0), 0.05);
  // The amount is negative here: a flatter slope at white lifts the curve just below it, so the
  // hue's main channel gets the smallest slope.
  const std::array<real64, 3> high =
      EndSlopes(p.fHighlightHue, -(kUpper - 0.2) * (p.fHighlightSaturation / 100.0), 0.2);
  // The cubic in Evaluate has slope 3 - fHighlight at 1, hence the conversion. With no saturation
  // both slopes are 1, fHighlight is 2 and the cubic reduces to the identity.
  for (uint32 i = 0; i < 3; ++i) c.fHighlight[i] = 3.0 - high[i];
  const real64 b = std::clamp(-p.fBalance / 100.0, -1.0, 1.0);
  // The pivot moves in gamma-encoded terms, from 0.9 at balance -100 to 0.1 at +100, and is stored
  // as a linear value.
  c.fPivot = dng_function_GammaEncode_sRGB().EvaluateInverse(0.5 + 0.4 * b);
  return c;
}

real64 wz_split_tone_function::Evaluate(real64 x) const {
  const real64 a = fMap.Evaluate(x);
  // Keeps 0 and 1 fixed and leaves 0 with slope fShadow.
  const real64 h = a * ((a * (fHighlight - fShadow) + fShadow) * (1.0 - a) + a * a);
  return fMap.EvaluateInverse(h);
}

wz_stage_SplitTone::wz_stage_SplitTone(const wz_split_tone_curves& curves) : fCurves(curves) {
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
  // A replacement kernel evaluates the curve itself and needs no table.
  if (gWZRawKernelTable.ApplySplitToneTableS16 != wz_raw_kernel_table_saved().ApplySplitToneTableS16) return;
  // This choice is made once, so the kernel entry must not change between building the stage and
  // running it: Process_16 passes a null table when none was filled here.
  for (uint32 c = 0; c < 3; ++c) {
    const wz_split_tone_function f(curves.fPivot, curves.fShadow[c], curves.fHighlight[c]);
    fTables[c].resize(65536);
    for (uint32 i = 0; i < 65536; ++i)
      fTables[c][i] = uint16(std::clamp(65535.0 * f.Evaluate(i / 65535.0) + 0.5, 0.0, 65535.0));
  }
}

void wz_stage_SplitTone::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("split toning works on signed samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  for (uint32 c = 0; c < 3; ++c)
    gWZRawKernelTable.ApplySplitToneTableS16(b.DirtyPixel_T<int16>(area.t, area.l, c), area.Height(), area.Width(),
                                             b.fRowStep, fTables[c].empty() ? nullptr : fTables[c].data(),
                                             fCurves.fShadow[c], fCurves.fHighlight[c], fCurves.fPivot, 0.0);
}

wz_split_tone_params ReadSplitToneParams(const wz_params& params) {
  wz_split_tone_params p;
  bool shadowHue = false, highlightHue = false, balance = false, unused = false;
  p.fShadowHue = Setting(params, "SplitToningShadowHue", shadowHue);
  p.fShadowSaturation = Setting(params, "SplitToningShadowSaturation", unused);
  p.fHighlightHue = Setting(params, "SplitToningHighlightHue", highlightHue);
  p.fHighlightSaturation = Setting(params, "SplitToningHighlightSaturation", unused);
  p.fBalance = Setting(params, "SplitToningBalance", balance);
  // While a hue or the balance is being previewed, full saturation makes its effect visible even
  // if the saturation setting is 0. Balance affects both ends, so it raises both.
  if (shadowHue || balance) p.fShadowSaturation = 100.0;
  if (highlightHue || balance) p.fHighlightSaturation = 100.0;
  return p;
}

bool AppendStage_SplitTone(wz_pipe& pipe, const wz_params& params) {
  const wz_split_tone_params p = ReadSplitToneParams(params);
  // Tested after the preview override, so a preview still adds the stage at zero saturation.
  if (p.fShadowSaturation == 0.0 && p.fHighlightSaturation == 0.0) return false;
  pipe.AppendStage(new wz_stage_SplitTone(wz_split_tone_curves::From(p)), true);
  return true;
}

// ---- grey mixer

real64 GrayMixerSliderToWeight(uint32 colour, real64 slider) {
  if (colour >= 8) dng_throw_program_error("grey-mixer colour out of range");
  const real64 n = kNaturalGrey[colour];
  real64 e = std::clamp(slider / 100.0, -1.0, 1.0);
  // Softens the response near 0 so that small moves stay small.
  for (real64 b = (1.0 - n * n / 2.0) / 2.0; b > 0.0;) {
    const real64 f = std::min(b, 0.5);
    // Leaves -1, 0 and 1 where they are and pulls values between them towards 0; with f = 0.4, 0.5
    // becomes 0.4. For the weights in the table b starts below 0.5, so one pass ends the loop.
    e = (std::fabs(e) * f + 1.0 - f) * e;
    b -= f;
  }
  // A quadratic through three fixed points: slider -100 gives -2, 0 gives n, and +100 gives n +
  // 2.25.
  return n + e * (e * (0.25 - n) / 2.0 + (n + 4.25) / 2.0);
}

real64 GrayMixerWeightToSlider(uint32 colour, real64 weight) {
  // The weight rises with the slider, so halving the slider's range finds it.
  real64 lo = -100.0, hi = 100.0;
  // Weights beyond the reachable range return the end of the slider, so the search below always
  // starts with the answer bracketed.
  if (weight <= GrayMixerSliderToWeight(colour, lo)) return lo;
  if (weight >= GrayMixerSliderToWeight(colour, hi)) return hi;
  for (int i = 0; i < 60; ++i) {
    const real64 mid = 0.5 * (lo + hi);
    (GrayMixerSliderToWeight(colour, mid) < weight ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

wz_hsl_table GrayMixerWeights(const wz_params& params) {
  wz_hue_curve curve;
  ReadHueCurve(params.fAdjust, wz_GrayMixerRed, 1.0, curve);
  // Converted before sampling because the slider response is not linear: the table is sampled from
  // weights, not slider positions.
  for (uint32 i = 0; i < 8; ++i) curve.fValue[i] = GrayMixerSliderToWeight(i, curve.fValue[i]);
  return SampleHueCurve(curve);
}

wz_stage_GrayMixer::wz_stage_GrayMixer(const wz_hsl_table& weights) : fWeights(weights) {
  fRangeMode = wz_range_pinned_in_bounded_out;
  fDstPlanes = 1;
  fMinFloatPlanes = 3;
}

void wz_stage_GrayMixer::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  // The first plane is both an input and the output, so its colour samples are replaced by grey.
  real32* r = b.DirtyPixel_T<real32>(area.t, area.l, 0);
  gWZRawKernelTable.MixGray32(r, b.ConstPixel_T<real32>(area.t, area.l, 1), b.ConstPixel_T<real32>(area.t, area.l, 2),
                              r, area.Height(), area.Width(), b.fRowStep, b.fRowStep, fWeights.data(), kHSLTableSteps);
}

void AppendStage_GrayMixer(wz_pipe& pipe, const wz_params& params) {
  pipe.AppendStage(new wz_stage_GrayMixer(GrayMixerWeights(params)), true);
}
