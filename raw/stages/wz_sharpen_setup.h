// What the capture, RGB and output sharpening stages derive from the
// settings before any pixel is touched: when they run, their preview mode,
// their 16-bit Gaussian kernels and the constants their kernels take.
#pragma once

#include <optional>

#include "dng/foundation/dng_types.h"
#include "raw/kernels/wz_sharpen_kernels.h"

class wz_params;

// 16-bit samples are u - 32768 for u / 65535.
real32 SampleToReal16(int16 s);
int16 RealToSample16(real64 x);
// 0.2880859375 R + 0.7119140625 G in fixed point (blue does not count).
int16 SharpenLumaS16(int16 r, int16 g);

// A symmetric Gaussian in taps of 1/16384: taps[0] the centre, taps[k] the
// weight k away on each side; radius the last non-zero tap.
struct wz_kernel16 {
  static constexpr uint32 kMaxTaps = 60;
  int16 taps[kMaxTaps + 1] = {16384};
  uint32 radius = 0;
};
// count + 1 taps (count at most kMaxTaps); width 0 gives the identity.
wz_kernel16 GaussianKernel16(uint32 count, real64 width);

// Responses of such kernels as reals.
real64 KernelCentrePair(const wz_kernel16& k);
real64 InverseKernelCentrePair(const wz_kernel16& k);
real64 InverseKernelPairDifference(const wz_kernel16& p, const wz_kernel16& q);
real64 KernelResponseSum(const wz_kernel16& p, const wz_kernel16& q, uint32 n, real64 x);
real64 KernelResponseRatio(const wz_kernel16& p, const wz_kernel16& q, uint32 n, real64 x);

// 0 none, 1 radius, 2 detail, 3 amount, 4 masking.
enum wz_sharpen_preview : uint32 {
  wz_sharpen_preview_none = 0,
  wz_sharpen_preview_radius = 1,
  wz_sharpen_preview_detail = 2,
  wz_sharpen_preview_amount = 3,
  wz_sharpen_preview_masking = 4,
};
uint32 SharpenPreviewMode(const wz_params& params);

bool SupportsDetailSharpening(const wz_params& params);
bool SupportsDetailSharpeningOrUnversioned(const wz_params& params);
bool HasSharpenPreview(const wz_params& params);
bool WantsYCCSharpen(bool fullResolution, const wz_params& params);
bool IsSharpenPreviewRender(const wz_params& params);
bool NothingToSharpen(const wz_params& params);
// previewQuality: the negative was read from a rendered TIFF or JPEG file.
bool WantsSharpen3(bool previewQuality, const wz_params& params);

// The edge mask's floor and threshold for a masking amount in 0..1.
real64 EdgeMaskFloor(real64 masking);
real64 EdgeMaskThreshold(real64 masking);

// Everything the luminance (YCC) sharpen computes before its first tile.
struct wz_sharpen2_plan {
  uint32 mode = 0;
  real32 amount = 0.0f, detail = 0.0f, baseline = 0.0f;
  real32 largeWidth = 1.0f, lowRadiusWeight = 0.0f;
  real32 edgeWidth1 = 0.3f, edgeWidth2 = 0.3f;
  real32 edgeThreshold = 0.95f, maskFloor = 1.0f;
  wz_kernel16 small, large, edge1, edge2;
  uint32 minMaxRadius = 1, edgeMinMaxRadius = 1, edgeDilateRadius = 1;
  real32 edgeGain = 0.0f;  // the gain EdgeMask hands its kernel, norms included
  bool useEdgeMask = false;
  uint32 border = 0;
  wz_sharpen_luma_params kernelParams;
};
// Nothing when the settings ask for no luminance sharpening. baseline is
// the negative's baseline sharpness.
std::optional<wz_sharpen2_plan> PlanSharpen2(const wz_params& params, real64 baseline);

// The RGB sharpen's radius and detail widths and its amount.
real64 SharpenRadiusToSigma(real64 storedRadius);
real64 DetailBlurSigma(real64 radiusSigma, real64 levelScale);
real64 Sharpen3EffectiveAmount(uint32 mode, real64 mainCentrePair, real64 baseline, real64 amount, bool fullResolution,
                               real64 renderScale);

// Everything the RGB sharpen computes before its first tile. levelScale is
// the negative's scale of the rendered pyramid level; renderScale the render
// geometry's scale.
struct wz_sharpen3_plan {
  uint32 mode = 0;
  bool fullResolution = true;
  real64 baseline = 0.0, radiusSigma = 0.8, amount = 0.0, detail = 0.0, masking = 0.0;
  real64 levelScale = 1.0, sigma = 0.8, renderScale = 1.0;
  wz_kernel16 main, detailKernel;
  real64 blurReach = 0.0, effectiveAmount = 0.0, haloGain = 1.0;
  bool useEdgeMask = false;
  wz_kernel16 edge1, edge2;
  uint32 edgeMinMaxRadius = 0;
  real64 edgeNorm1 = 0.0, edgeNorm2 = 0.0, edgeGain = 0.0, maskFloor = 0.0;
  uint32 border = 0;
  wz_sharpen_combine_params combine;
};
// Nothing when the settings ask for no RGB sharpening.
std::optional<wz_sharpen3_plan> PlanSharpen3(const wz_params& params, real64 baseline, real64 levelScale,
                                             bool fullResolution, real64 renderScale);

// The shadow and highlight protection of the RGB sharpen: full strength from
// 0.2 to 0.85 in the encoding, none at or below 0.03 or at or above 0.97.
inline constexpr real32 kSharpenTone[4] = {100.0f / 17.0f, -3.0f / 17.0f, -25.0f / 3.0f, 97.0f / 12.0f};

wz_sharpen_combine_params MakeSharpenCombineParams(real64 detail, real64 haloGain, real64 maskFloor, uint32 mode);

// One pixel of the RGB sharpen's combination with a local value v, in
// reals (encoded rgb in and out). Returns false when v asks for the blurred
// pixel instead (v at most -0.5 outside the detail preview).
struct wz_sharpen_pixel {
  real32 l, yi, yd, mn, mx, m;
};
bool SharpenCombinePixel(const wz_sharpen_pixel& px, real32 v, real32 baselineGain,
                         const wz_sharpen_combine_params& params, real32 haloGain, real32 rgb[3]);
