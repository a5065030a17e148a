/*
 * Turns the sharpening settings into decisions and constants before pixels are processed. Small
 * predicates look at the process version, the previewed setting and the amounts to say whether a
 * stage runs. PlanSharpen2 and PlanSharpen3 then gather blur widths, 16-bit kernels, edge mask
 * constants and the border, or return nothing, using the kernel helpers to read taps of 1/16384
 * back as reals. SharpenCombinePixel applies the constants from MakeSharpenCombineParams to one
 * pixel.
 */
#include "raw/stages/wz_sharpen_setup.h"

#include <algorithm>
#include <cmath>

#include "raw/input/wz_params.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_blur.h"

namespace {

real32 SharpenPin(real32 x) { return std::min(1.0f, std::max(0.0f, x)); }

int32 SharpenSettingIndex(const char* name) { return wz_adjust_param_index_of(name); }

int32 SharpenSetting(const wz_params& params, const char* name) {
  return params.fAdjust.Get(SharpenSettingIndex(name));
}

bool SharpenPreviewed(const wz_params& params, const char* name) {
  const int32 index = SharpenSettingIndex(name);
  return index >= 0 && params.fParamPreview[index] != 0;
}

// The sharpness kind of local corrections.
constexpr int32 kLocalSharpnessKind = 4;

}  // namespace

// 65537 / 2^32 equals 1 / 65535 to within one part in 2^32, so -32768 gives 0 and 32767 rounds to
// exactly 1 as a 32-bit real.
real32 SampleToReal16(int16 s) { return real32(real64(int32(s) + 32768) * 65537.0 / 4294967296.0); }

int16 RealToSample16(real64 x) {
  const int64 v = int64(x * 65535.0 + 0.5) - 32768;
  return int16(std::clamp<int64>(v, -32768, 32767));
}

// The weights add up to 1024, which the shift by 10 divides out. 0x2000200 is 32768 * 1024 plus
// 512: the first part keeps the sum from going negative, the second rounds. Equal inputs come back
// unchanged, so 32767 twice gives 65535 - 32768 = 32767.
int16 SharpenLumaS16(int16 r, int16 g) {
  const int32 v = ((729 * int32(g) + 295 * int32(r) + 0x2000200) >> 10) - 0x8000;
  return int16(std::clamp<int32>(v, -32768, 32767));
}

wz_kernel16 GaussianKernel16(uint32 count, real64 width) {
  wz_kernel16 k;
  k.radius = MakeGaussianKernel16(k.taps, std::min(count, wz_kernel16::kMaxTaps), width);
  return k;
}

real64 KernelCentrePair(const wz_kernel16& k) { return (real64(k.taps[0]) + real64(k.taps[1])) / 16384.0; }

real64 InverseKernelCentrePair(const wz_kernel16& k) { return 1.0 / KernelCentrePair(k); }

real64 InverseKernelPairDifference(const wz_kernel16& p, const wz_kernel16& q) {
  return 1.0 / (KernelCentrePair(p) - KernelCentrePair(q));
}

namespace {

// 1 - the sum of taps i + 1 .. n of one side.
real64 KernelOuterRemainder(const wz_kernel16& k, uint32 i, uint32 n) {
  real64 sum = 0.0;
  for (uint32 j = i + 1; j <= n && j <= wz_kernel16::kMaxTaps; ++j) sum += k.taps[j];
  return 1.0 - sum / 16384.0;
}

}  // namespace

// Adds up, over n positions, p's remainder minus q's after q's has been moved towards 1 by x. With
// x = 0 this is the plain difference; with x = 1 each term is p's remainder minus 1.
real64 KernelResponseSum(const wz_kernel16& p, const wz_kernel16& q, uint32 n, real64 x) {
  real64 sum = 0.0;
  for (uint32 i = 0; i < n; ++i) sum += KernelOuterRemainder(p, i, n) - (x + (1.0 - x) * KernelOuterRemainder(q, i, n));
  return sum;
}

real64 KernelResponseRatio(const wz_kernel16& p, const wz_kernel16& q, uint32 n, real64 x) {
  real64 diff = 0.0;
  for (uint32 i = 0; i < n; ++i) diff += KernelOuterRemainder(p, i, n) - KernelOuterRemainder(q, i, n);
  const real64 sum = KernelResponseSum(p, q, n, x);
  return sum != 0.0 ? diff / sum : 0.0;
}

// The order decides when several settings are previewed at once: radius wins, then masking, detail
// and amount. This is not the numeric order of the modes.
uint32 SharpenPreviewMode(const wz_params& params) {
  if (SharpenPreviewed(params, "SharpenRadius")) return wz_sharpen_preview_radius;
  if (SharpenPreviewed(params, "SharpenEdgeMasking")) return wz_sharpen_preview_masking;
  if (SharpenPreviewed(params, "SharpenDetail")) return wz_sharpen_preview_detail;
  if (SharpenPreviewed(params, "Sharpness")) return wz_sharpen_preview_amount;
  return wz_sharpen_preview_none;
}

bool SupportsDetailSharpening(const wz_params& params) {
  const wz_process_version& v = params.fAdjust.fProcessVersion;
  return !v.IsUnset() && v.Code() >= 0x05070000u;
}

bool SupportsDetailSharpeningOrUnversioned(const wz_params& params) {
  return params.fAdjust.fProcessVersion.IsUnset() || SupportsDetailSharpening(params);
}

bool HasSharpenPreview(const wz_params& params) {
  return SupportsDetailSharpening(params) && SharpenPreviewMode(params) != wz_sharpen_preview_none;
}

bool WantsYCCSharpen(bool fullResolution, const wz_params& params) {
  return SupportsDetailSharpening(params) && fullResolution &&
         (HasSharpenPreview(params) || SharpenSetting(params, "Sharpness") != 0);
}

bool IsSharpenPreviewRender(const wz_params& params) {
  return SupportsDetailSharpeningOrUnversioned(params) && SharpenPreviewMode(params) != wz_sharpen_preview_none;
}

bool NothingToSharpen(const wz_params& params) {
  return SharpenPreviewMode(params) == wz_sharpen_preview_none && SharpenSetting(params, "Sharpness") <= 0 &&
         !params.fAdjust.HasLocalCorrectionOf(kLocalSharpnessKind);
}

// PlanSharpen3 repeats the version and NothingToSharpen tests but not those on fAnalysisRender and
// previewQuality, which are made only here.
bool WantsSharpen3(bool previewQuality, const wz_params& params) {
  return SupportsDetailSharpeningOrUnversioned(params) && params.fAnalysisRender != 1 && !previewQuality &&
         !NothingToSharpen(params);
}

// Falls from 1 to 0 over the first tenth of the range: 0.05 gives r = 9.5 and a floor of 0.25, and
// 0.2 gives 0. Masking 0 returns exactly 1, which PlanSharpen2 compares with ==.
real64 EdgeMaskFloor(real64 masking) {
  if (masking == 0.0) return 1.0;
  const real64 r = (1.0 - masking) * 10.0;
  return r > 9.0 ? (r - 9.0) * (r - 9.0) : 0.0;
}

real64 EdgeMaskThreshold(real64 masking) { return 0.95 - 0.8 * masking; }

std::optional<wz_sharpen2_plan> PlanSharpen2(const wz_params& params, real64 baseline) {
  if (!SupportsDetailSharpening(params)) return std::nullopt;
  SqrtEncodingTable();
  wz_sharpen2_plan plan;
  plan.mode = SharpenPreviewMode(params);
  if (plan.mode == wz_sharpen_preview_none && SharpenSetting(params, "Sharpness") == 0) return std::nullopt;

  real64 m = SharpenSetting(params, "SharpenEdgeMasking") / 100.0;
  const real64 f = SharpenSetting(params, "SharpenDetail") / 100.0;
  real64 g = SharpenSetting(params, "Sharpness") / 100.0;
  // The detail preview works with an amount of at least 1, even with Sharpness at 0, and drops the
  // mask.
  if (plan.mode == wz_sharpen_preview_detail) {
    g = std::max(1.0, g);
    m = 0.0;
  }
  // The setting is in tenths, so 10 means a radius of 1. The edge width o is then 1 + 9 / 2.25 =
  // 5, split into two blurs of 2.5 each.
  const real64 l = SharpenSetting(params, "SharpenRadius") * 0.1;
  const real64 q2 = l * l;
  const real64 o = 1.0 + 9.0 * q2 / (q2 + 1.25);
  const real64 t = EdgeMaskFloor(m);
  const real64 e = EdgeMaskThreshold(m);
  const real64 s1 = std::max(0.3, o / 2.0);
  const real64 s2 = std::max(0.3, o - s1);
  // The large blur is never narrower than 1. A smaller radius shows in lw instead: 0.5 gives C = 1
  // and lw = 1, while from 1 upwards lw is 0.
  const real64 C = std::max(1.0, l);
  const real64 lw = (C - l) * 2.0;

  plan.amount = real32(g);
  plan.detail = real32(f);
  plan.baseline = real32(baseline);
  plan.largeWidth = real32(C);
  plan.lowRadiusWeight = real32(lw);
  plan.edgeWidth1 = real32(s1);
  plan.edgeWidth2 = real32(s2);
  plan.edgeThreshold = real32(e);
  plan.maskFloor = real32(t);

  plan.small = GaussianKernel16(31, 0.5);
  plan.large = GaussianKernel16(31, plan.largeWidth);
  plan.edge1 = GaussianKernel16(31, plan.edgeWidth1);
  plan.edge2 = GaussianKernel16(31, plan.edgeWidth2);
  const real32 norm1 = real32(InverseKernelCentrePair(plan.edge1));
  const real32 norm2 = real32(InverseKernelCentrePair(plan.edge2));
  const real32 et = plan.edgeThreshold;
  plan.edgeGain = et / (1.0f - et) * norm1 * norm2 * 8.0f;
  plan.useEdgeMask =
      !(plan.maskFloor == 1.0f || plan.mode == wz_sharpen_preview_detail || plan.mode == wz_sharpen_preview_radius);

  const uint32 edgeBorder =
      plan.useEdgeMask ? plan.edgeDilateRadius + plan.edge1.radius + plan.edge2.radius + plan.edgeMinMaxRadius : 0;
  plan.border = std::max(
      {edgeBorder, plan.minMaxRadius, plan.small.radius, plan.large.radius, plan.minMaxRadius + plan.small.radius});

  // The constants are 32-bit reals, as the stage keeps its fields.
  const real32 a1 = plan.small.taps[0] / 16384.0f, b1 = plan.large.taps[0] / 16384.0f;
  // The centre taps are squared because a separable kernel runs along both axes. With a1 = 0.8 and
  // b1 = 0.4, h is 0.48 / 0.84, about 0.57; b1 must stay below 1 for the divisor.
  const real32 h = (a1 * a1 - b1 * b1) / (1.0f - b1 * b1);
  const real32 k = real32(KernelResponseRatio(plan.small, plan.large, plan.large.radius, h));
  const real32 P = real32(KernelCentrePair(plan.small));
  const real32 N = real32(KernelCentrePair(plan.large));
  const real32 Q = real32(KernelResponseSum(plan.small, plan.large, plan.large.radius, 0.0));
  const real32 gf = plan.amount, ff = plan.detail, lwf = plan.lowRadiusWeight;
  // The amount is split at 1: 1.5 gives Y = 1 and X = 0.5, where c just reaches its limit of 1. Up
  // to an amount of 1, both X and c are 0.
  const real32 Y = std::min(gf, 1.0f);
  const real32 X = std::max(0.0f, gf - Y);
  const real32 c = std::min(1.0f, 4.0f * X * X);
  // Each step of the form x(2 - x) squares the distance to 1, so V is 1 - (1 - ff)^8 and a detail
  // of 0.25 already gives about 0.9. p[5] applies one more step.
  real32 S = (2.0f - ff) * ff;
  S = S * (2.0f - S);
  const real32 V = S * (2.0f - S);
  const real32 w = (0.28125f * c + 0.25f) * (0.5f * ff * ff + 0.5f);

  real32* p = plan.kernelParams.p;
  plan.kernelParams.fEdgeMask = plan.useEdgeMask ? 1 : 0;
  p[0] = plan.maskFloor;
  p[1] = ff;
  p[2] = h;
  p[3] = 6.0f * k * gf;
  p[4] = (X + 1.0f) * (1.0f / P - 1.0f);
  p[5] = V * (2.0f - V) * w * Y;
  p[6] = (X + 1.0f) * (4.0f * 0.1774f * plan.baseline / (Q + (0.08f - Q) * lwf)) / w;
  p[7] = lwf;
  p[8] = c / 2.0f;
  p[9] = 0.46875f * c + 0.03125f;
  p[10] = c;
  p[11] = 1.0f / (1.0f - (N + lwf * (P - N)));
  return plan;
}

real64 SharpenRadiusToSigma(real64 storedRadius) { return (storedRadius - 5.0) / 25.0 * 2.2 + 0.8; }

real64 DetailBlurSigma(real64 radiusSigma, real64 levelScale) {
  return std::max(0.3, std::max(0.5, 0.3 * radiusSigma) * levelScale);
}

real64 Sharpen3EffectiveAmount(uint32 mode, real64 mainCentrePair, real64 baseline, real64 amount, bool fullResolution,
                               real64 renderScale) {
  if (mode == wz_sharpen_preview_detail) return 3.5;
  real64 a = mainCentrePair * baseline * 5.2 * amount;
  if (fullResolution) return a;
  // Below full resolution the amount is halved, and a reduced scale makes up for it: at 0.5 the
  // two cancel. A scale of 0 or less is kept out of the division.
  if (renderScale > 0.0 && renderScale < 1.0) a /= renderScale;
  return a * 0.5;
}

wz_sharpen_combine_params MakeSharpenCombineParams(real64 detail, real64 haloGain, real64 maskFloor, uint32 mode) {
  wz_sharpen_combine_params c;
  c.fDetail = real32(detail);
  // SharpenCombinePixel works out its own span, because a positive local value raises the halo
  // gain there. For the same haloGain the two agree when v is not positive.
  c.fHaloSpan = real32((haloGain - 1.0) * detail + 1.0);
  c.fHaloBlend = real32(0.67 * detail + 0.33);
  for (int i = 0; i < 4; ++i) c.fTone[i] = kSharpenTone[i];
  c.fMaskFloor = real32(maskFloor);
  c.fCompression = 0.25f;
  c.fMode = int32(mode);
  return c;
}

bool SharpenCombinePixel(const wz_sharpen_pixel& px, real32 v, real32 baselineGain,
                         const wz_sharpen_combine_params& params, real32 haloGain, real32 rgb[3]) {
  const bool detailPreview = params.fMode == wz_sharpen_preview_detail;
  if (v <= -0.5f && !detailPreview) return false;
  const real32 fade = v < 0.0f ? (v + 0.5f) * 2.0f : 1.0f;
  const real32 boost = v > 0.0f ? 2.0f - fast_exp2(-v) : 1.0f;
  const real32 d = params.fDetail;
  const real32 K = px.yd + (px.yi - px.yd) * d;
  real32 s = haloGain;
  if (boost > 1.0f) s += (boost - 1.0f) * 2.0f * baselineGain;
  s = (s - 1.0f) * d + 1.0f;
  const real32 mid = (px.mx + px.mn) * 0.5f, half = (px.mx - px.mn) * 0.5f;
  // Limits K to the local range stretched by s: mn = 0.4, mx = 0.6 and s = 2 allow 0.3 to 0.7. S
  // then lets part of the overshoot back in, so K = 0.8 with a blend of 0.33 ends at about 0.73.
  const real32 Kc = std::max(std::min(K, mid + s * half), mid - s * half);
  const real32 S = Kc + (K - Kc) * params.fHaloBlend;
  const real32 D = S - px.l;
  const real32 squeeze = 1.0f / params.fCompression - 1.0f;
  // With a compression of 0.25 the change becomes |D| / (3|D| + 1): 0.1 shrinks to about 0.077 and
  // 1 to 0.25.
  const real32 Dc = std::fabs(D) / (squeeze * std::fabs(D) + 1.0f);
  const real32 N = D >= 0.0f ? px.l + Dc : px.l - Dc;
  if (detailPreview) {
    rgb[0] = rgb[1] = rgb[2] = SharpenPin(N - px.l + 0.7f);
    return true;
  }
  const real32 w1 = SharpenPin(params.fTone[0] * std::min(px.l, N) + params.fTone[1]);
  const real32 w2 = SharpenPin(params.fTone[2] * px.l + params.fTone[3]);
  const real32 u = (px.m + (1.0f - px.m) * params.fMaskFloor) * w1 * w2 * fade;
  // When l is 0 or less, w1 is already 0, so the gain is 1 and the ratio of 0 has no effect.
  const real32 ratio = px.l > 0.0f ? N / px.l : 0.0f;
  const real32 gain = (ratio - 1.0f) * u + 1.0f;
  for (int c = 0; c < 3; ++c) rgb[c] = SharpenPin(gain * rgb[c]);
  return true;
}

std::optional<wz_sharpen3_plan> PlanSharpen3(const wz_params& params, real64 baseline, real64 levelScale,
                                             bool fullResolution, real64 renderScale) {
  if (!SupportsDetailSharpeningOrUnversioned(params) || NothingToSharpen(params)) return std::nullopt;
  wz_sharpen3_plan plan;
  plan.mode = SharpenPreviewMode(params);
  plan.fullResolution = fullResolution;
  plan.baseline = baseline;
  plan.renderScale = std::min(1.0, renderScale);
  plan.radiusSigma = SharpenRadiusToSigma(SharpenSetting(params, "SharpenRadius"));
  plan.amount = SharpenSetting(params, "Sharpness") * 0.01;
  plan.detail = SharpenSetting(params, "SharpenDetail") * 0.01;
  plan.masking = SharpenSetting(params, "SharpenEdgeMasking") * 0.01;
  plan.levelScale = levelScale;
  plan.sigma = std::max(0.5, levelScale * plan.radiusSigma);
  plan.main = GaussianKernel16(60, plan.sigma);
  plan.detailKernel = GaussianKernel16(60, DetailBlurSigma(plan.radiusSigma, levelScale));
  plan.blurReach = params.fAdjust.HasLocalCorrectionOf(kLocalSharpnessKind) ? 16.0 * levelScale : 0.0;
  plan.effectiveAmount = Sharpen3EffectiveAmount(plan.mode, KernelCentrePair(plan.main), baseline, plan.amount,
                                                 fullResolution, plan.renderScale);
  plan.haloGain = baseline * 5.2 * 2.0 * plan.amount + 1.0;

  // During a preview only the masking preview uses the edge mask, whatever the masking amount;
  // otherwise an amount above 0 turns it on.
  plan.useEdgeMask =
      plan.mode != wz_sharpen_preview_none ? plan.mode == wz_sharpen_preview_masking : plan.masking > 0.0;
  uint32 edgeBorder = 0;
  if (plan.useEdgeMask) {
    const real64 e = EdgeMaskThreshold(plan.masking);
    const real64 o = 3.0 * plan.sigma;
    const real64 s1 = std::max(0.3, o / 2.0);
    const real64 s2 = std::max(0.3, o - s1);
    plan.edge1 = GaussianKernel16(31, s1);
    plan.edge2 = GaussianKernel16(31, s2);
    plan.edgeNorm1 = InverseKernelCentrePair(plan.edge1);
    plan.edgeNorm2 = InverseKernelCentrePair(plan.edge2);
    plan.edgeMinMaxRadius = 1;
    // Unlike the gain in PlanSharpen2, this one leaves out the blur norms, which stay in edgeNorm1
    // and edgeNorm2.
    plan.edgeGain = 8.0 * e / (1.0 - e);
    plan.maskFloor = EdgeMaskFloor(plan.masking);
    edgeBorder = plan.edgeMinMaxRadius + plan.edge1.radius + plan.edge2.radius;
  }
  plan.border = std::max({4 * plan.main.radius, uint32(std::ceil(plan.blurReach)), edgeBorder, plan.main.radius,
                          plan.detailKernel.radius + 1});
  // Must follow the mask block, which sets maskFloor. Without a mask the floor stays 0, and
  // SharpenCombinePixel then takes the mask strength from px.m alone.
  plan.combine = MakeSharpenCombineParams(plan.detail, plan.haloGain, plan.maskFloor, plan.mode);
  return plan;
}
