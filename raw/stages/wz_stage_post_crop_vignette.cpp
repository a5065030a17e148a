/*
 * Darkens or lightens an image towards the edges of its crop. AppendStage_PostCropVignette turns
 * the settings into a falloff function, and Setup samples that into a table and works out the
 * shape of the vignette in pixel coordinates. While rendering, ShapeRadius gives each pixel a
 * squared distance from 0 at the centre to 1, MaskRows looks up its factor in the table, and
 * Process_16 or Process_32 applies it. Setup has to come before any processing, as it supplies the
 * table, the shape and the direction of the effect.
 */
#include "raw/stages/wz_stage_post_crop_vignette.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_reference.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_ellipse.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_stage_scratch.h"
#include "raw/stages/wz_tone_params.h"

namespace {

const char* const kPostCropScratch = "wz_stage_post_crop_vignette";

real64 PostCropSetting(const wz_adjust_params& values, const char* name) {
  return wz_setting_or_raw_default(values, wz_adjust_param_index_of(name));
}

bool PostCropPriorityStyle(const wz_adjust_params& values) {
  const real64 style = PostCropSetting(values, "PostCropVignetteStyle");
  return style == 1.0 || style == 2.0;
}

// The inverse of the sRGB encoding: how the slider amounts read as light.
real64 PostCropLinear(real64 x) { return dng_space_sRGB::Get().GammaFunction().EvaluateInverse(x); }

}  // namespace

wz_post_crop_vignette_function::wz_post_crop_vignette_function(real64 amount, real64 midpoint, real64 feather,
                                                               bool priority)
    : fAmount(amount), fMidpoint(midpoint), fFeather(feather), fPriority(priority), fVignette(amount, midpoint, 5.0) {
  // A smaller feather gives a larger power and so a harder edge: 0 gives 64, 0.5 about 2.37, and 1
  // gives exactly 1, a straight ramp.
  const real64 c = 1.5 * feather / (0.5 * feather + 1.0);
  const real64 c1 = c + (1.0 - c) * 0.125;
  fPower = (1.0 / c1) * (1.0 / c1);
}

// Maps a squared radius to a factor in three steps: the midpoint shifts the curve, the feather
// power steepens it, and the amount sets its depth. The factor is 1 at the centre for either sign
// of the amount, unless the priority blend below alters it.
real64 wz_post_crop_vignette_function::Evaluate(real64 x) const {
  const real64 m = fMidpoint;
  const real64 q = std::sqrt(0.5) + (std::sqrt(0.5) - std::sqrt(0.2)) * (2.0 * m - 1.0) * (0.25 * m + 0.75);
  // k is chosen so that x = q * q lands on y = 0.5, with 0 and 1 staying fixed. A midpoint of 0.5
  // gives k = 1 and leaves x alone; a midpoint of 1 moves the halfway point out to about 0.935.
  const real64 k = (1.0 - q * q) / (q * q);
  const real64 y = k * x / ((k - 1.0) * x + 1.0);
  const real64 z = 2.0 * y - 1.0;
  // The power is applied to each half from its outer end, so the curve is symmetric about z = 0
  // and still runs from -1 to 1.
  const real64 t = z <= 0.0 ? std::pow(1.0 + z, fPower) - 1.0 : 1.0 - std::pow(1.0 - z, fPower);
  const real64 l = (t + 1.0) / 2.0;
  // For lightening, the factor falls to 1 minus the linear amount at the edge, and Process_32
  // scales the distance to white by it.
  if (fAmount >= 0.0) return 1.0 - PostCropLinear(fAmount) * PostCropLinear(l);
  // For darkening, the edge factor is the linear value of 1 + amount: -0.5 gives about 0.21 and -1
  // gives 0.
  const real64 u = 1.0 - (1.0 - PostCropLinear(1.0 + fAmount)) * (1.0 - PostCropLinear(1.0 - l));
  if (!fPriority) return u;
  // A feather of 0 keeps the curve above, and a feather of 1 replaces it with fVignette's.
  return u + PostCropLinear(fFeather) * (fVignette.Evaluate(x) - u);
}

wz_stage_post_crop_vignette::wz_stage_post_crop_vignette() {
  fSupports16 = true;
  fSupports32 = true;
  // Process_16 reads its samples as int16 with an offset of 32768, so unsigned tiles are not
  // accepted.
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_post_crop_vignette::Setup(dng_host& host, const wz_negative& negative, const wz_params& settings,
                                        const dng_int_rect& reference, real64 roundness,
                                        const dng_1d_function& function, real64 scale) {
  const wz_crop_params crop = settings.fCrop.IsValid() ? settings.fCrop : wz_crop_params();
  const real64 pa = negative.PixelAspect() > 0.0 ? negative.PixelAspect() : 1.0;
  // The side ratio in the pixel geometry the crop matrix uses, so that the
  // shape and the matrix agree.
  const real64 aspect = reference.Height() > 0 ? real64(reference.Width()) * pa / real64(reference.Height()) : 1.0;
  const real64 k = crop.SideRatio(aspect) > 0.0 ? crop.SideRatio(aspect) : 1.0;
  const dng_matrix_3by3 m = crop.CropMatrix(pa, reference);
  fRoundness = roundness;
  if (roundness >= 0.0) {
    // The ellipse passes through the corners of the unit crop square whatever g is. Roundness 0
    // gives equal radii there, so the shape follows the frame. Roundness 1 on a 3:2 crop gives
    // 0.901 and 0.601, which is a circle once the width is counted 1.5 times.
    const real64 g = std::pow(k, roundness);
    const real64 rv = 0.5 * std::sqrt(g * g + 1.0);
    // Mapped back through the inverse crop matrix, so that ShapeRadius can work on rows and
    // columns directly.
    const wz_ellipse_implicit e = wz_ellipse(0.5, 0.5, rv, rv / g, 0.0).Map(dng_matrix_invert(m)).Implicit();
    fEllipse[0] = real32(e.fA);
    fEllipse[1] = real32(e.fB);
    fEllipse[2] = real32(e.fC);
    fEllipse[3] = real32(e.fOffsetV);
    fEllipse[4] = real32(e.fOffsetH);
  } else {
    fCropMatrix = m;
    fCropAspect = k;
    // Negative roundness keeps a flat inner rectangle with a border around it. At -1 on a 3:2 crop
    // the inner half sizes are 0.45 across and 0.425 down, which makes the border equally wide on
    // all sides in the picture. The maximum with 0 stops the rectangle from turning inside out on
    // long crops.
    const real64 e = -0.45 * roundness;
    if (k >= 1.0) {
      fInnerH = real32(e);
      fInnerV = real32(std::max(0.0, 0.5 - (0.5 - e) * k));
    } else {
      fInnerV = real32(e);
      fInnerH = real32(std::max(0.0, 0.5 - (0.5 - e) / k));
    }
  }
  fTable.Initialize(host.Allocator(), function, settings.fOutput.fSmallTables != 0);
  fAmount = PostCropSetting(settings.fAdjust, "PostCropVignetteAmount") * 0.01;
  // A preview forces the function's amount to -1 or 1 but keeps its sign, so the direction taken
  // from the setting still matches the table.
  fDarken = fAmount < 0.0;
  fHighlightContrast = PostCropSetting(settings.fAdjust, "PostCropVignetteHighlightContrast") * 0.01;
  fPriority = PostCropPriorityStyle(settings.fAdjust);
  fScale = scale;
}

real32 wz_stage_post_crop_vignette::ShapeRadius(int32 row, int32 col) const {
  if (fRoundness >= 0.0) {
    const real32 o = real32(row) + fEllipse[3];
    const real32 w = real32(col) + fEllipse[4];
    return std::min(w * (w * fEllipse[2] + o * fEllipse[1]) + o * (o * fEllipse[0]), 1.0f);
  }
  const dng_matrix& m = fCropMatrix;
  const real64 y = row + 0.5, x = col + 0.5;
  const real32 v = real32(m[0][0] * y + m[0][1] * x + m[0][2]);
  const real32 h = real32(m[1][0] * y + m[1][1] * x + m[1][2]);
  // Stretches the border to 0..0.5: with an inner half size of 0.45, h = 0.975 gives 0.025 * 0.5 /
  // 0.05 = 0.25. Inside the rectangle the result is 0.
  const real32 a = std::max(0.0f, std::fabs(h - 0.5f) - fInnerH) * 0.5f / (0.5f - fInnerH);
  const real32 b = std::max(0.0f, std::fabs(v - 0.5f) - fInnerV) * 0.5f / (0.5f - fInnerV);
  // A crop corner has a = b = 0.5 and reaches 1, the middle of a side 0.5.
  return std::min(2.0f * (b * b + a * a), 1.0f);
}

template <typename Store>
void wz_stage_post_crop_vignette::MaskRows(const dng_int_rect& area, Store store) const {
  // Together with the upper limit in ShapeRadius, the maximum keeps the table argument within
  // 0..1.
  for (int32 r = area.t; r < area.b; ++r)
    for (int32 c = area.l; c < area.r; ++c) store(r, c, fTable.Interpolate(std::max(ShapeRadius(r, c), 0.0f)));
}

// Scales the HSV value alone, so hue and saturation stay as they were. Up to 0.18 of fScale the
// plain factor m applies; above that a ramp lifts it towards 1 by the highlight contrast. With m =
// 0.4 and a contrast of 0.5, the brightest pixels are scaled by 0.7.
void wz_stage_post_crop_vignette::DarkenKeepingHighlights(real32& r, real32& g, real32& b, real32 m) const {
  real32 hue = 0.0f, sat = 0.0f, val = 0.0f;
  dng_rgb_to_hsv(r, g, b, hue, sat, val);
  const real32 u = std::min(val / real32(fScale), 1.0f);
  constexpr real32 kSlope = 1.2195122f;  // 1 / 0.82
  constexpr real32 kOffset = -0.18f * kSlope;
  const real32 hc = real32(fHighlightContrast);
  const real32 w = m + std::clamp(u * kSlope + kOffset, 0.0f, 1.0f) * (m + (1.0f - m) * hc - m);
  dng_hsv_to_rgb(hue, sat, val * w, r, g, b);
}

void wz_stage_post_crop_vignette::Prepare(wz_pipe& pipe, uint32, uint32 bufferKind, const dng_int_point& tileSize,
                                          const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  if (bufferKind == wz_buffer_16)
    fScratchBytes = ScratchPlanesBytes(tileSize, 1, ttShort);
  else if (bufferKind == wz_buffer_32)
    fScratchBytes = ScratchPlanesBytes(tileSize, 1, ttFloat);
  else
    dng_throw_program_error("post-crop vignette on a buffer kind it does not take");
  pipe.ReserveScratch(fScratchBytes, kPostCropScratch);
}

void wz_stage_post_crop_vignette::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                             const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  dng_pixel_buffer mask = ScratchPlanes(pipe, threadIndex, area, 1, ttShort, kPostCropScratch);
  uint16* m0 = mask.DirtyPixel_T<uint16>(area.t, area.l, 0);
  MaskRows(area, [&](int32 r, int32 c, real32 m) {
    // A factor of 1 is stored as 32768, which needs the unsigned type and matches the 15 bits
    // given to the kernels.
    m0[ptrdiff_t(r - area.t) * mask.fRowStep + (c - area.l)] = uint16(int32(m * 32768.0f + 0.5f));
  });
  int16* p0 = b.DirtyPixel_T<int16>(area.t, area.l, 0);
  int16* p1 = b.DirtyPixel_T<int16>(area.t, area.l, 1);
  int16* p2 = b.DirtyPixel_T<int16>(area.t, area.l, 2);
  if (!fDarken) {
    gWZRawKernelTable.VignetteThreePlanesS16(p0, p1, p2, b.fRowStep, m0, mask.fRowStep, area.Height(), area.Width(),
                                             15);
    return;
  }
  if (fPriority && fHighlightContrast != 0.0) {
    constexpr real32 kUnit = 1.0f / 65535.0f;
    for (int32 r = 0; r < int32(area.Height()); ++r)
      for (int32 c = 0; c < int32(area.Width()); ++c) {
        const ptrdiff_t i = ptrdiff_t(r) * b.fRowStep + c;
        // Signed samples are moved to 0..1 for the HSV step, -32768 becoming 0 and 32767 becoming
        // 1; the write below reverses this with rounding and a clamp.
        real32 x[3] = {real32(p0[i] + 32768) * kUnit, real32(p1[i] + 32768) * kUnit, real32(p2[i] + 32768) * kUnit};
        DarkenKeepingHighlights(x[0], x[1], x[2], real32(m0[ptrdiff_t(r) * mask.fRowStep + c]) / 32768.0f);
        int16* out[3] = {p0 + i, p1 + i, p2 + i};
        for (uint32 p = 0; p < 3; ++p)
          *out[p] = int16(std::clamp(int32(std::lround(x[p] * 65535.0f)), 0, 65535) - 32768);
      }
    return;
  }
  gDNGKernelTable.Vignette16(p0, m0, area.Height(), area.Width(), 3, b.fRowStep, b.fPlaneStep, mask.fRowStep, 15);
}

void wz_stage_post_crop_vignette::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  const bool keep = fDarken && fPriority && fHighlightContrast != 0.0;
  MaskRows(area, [&](int32 r, int32 c, real32 m) {
    real32* x[3] = {b.DirtyPixel_T<real32>(r, c, 0), b.DirtyPixel_T<real32>(r, c, 1), b.DirtyPixel_T<real32>(r, c, 2)};
    if (!fDarken) {
      // Lightening shrinks the distance to white: a sample of 0.6 with a factor of 0.25 becomes 1
      // - 0.25 * 0.4 = 0.9.
      for (real32* s : x) *s = 1.0f - std::min(m * (1.0f - *s), 1.0f);
    } else if (keep) {
      DarkenKeepingHighlights(*x[0], *x[1], *x[2], m);
    } else {
      for (real32* s : x) *s = std::min(m * *s, 1.0f);
    }
  });
}

// AppendStage_PostCropVignette tests neither the amount nor the style, so that decision has to be
// made beforehand.
bool PostCropVignetteWanted(const wz_adjust_params& values, int32 style, bool suppressed) {
  return !suppressed && PostCropSetting(values, "PostCropVignetteAmount") != 0.0 &&
         PostCropSetting(values, "PostCropVignetteStyle") == real64(style);
}

bool PostCropVignettePreview(const wz_params& settings) {
  return std::any_of(std::begin(settings.fVignettePreview), std::end(settings.fVignettePreview),
                     [](uint8 flag) { return flag != 0; });
}

bool PostCropVignetteDarkensWithPriority(const wz_adjust_params& values) {
  return PostCropPriorityStyle(values) && PostCropSetting(values, "PostCropVignetteAmount") < 0.0;
}

void AppendStage_PostCropVignette(dng_host& host, wz_pipe& pipe, const wz_negative& negative, const wz_params& settings,
                                  const dng_int_rect& reference, real64 scale) {
  const wz_adjust_params& values = settings.fAdjust;
  real64 a = PostCropSetting(values, "PostCropVignetteAmount") * 0.01;
  const real64 m = PostCropSetting(values, "PostCropVignetteMidpoint") * 0.01;
  const real64 f = PostCropSetting(values, "PostCropVignetteFeather") * 0.01;
  const real64 r = PostCropSetting(values, "PostCropVignetteRoundness") * 0.01;
  // The preview shows the full effect of the chosen sign, so -0.3 becomes -1, while an amount of
  // zero stays zero.
  if (PostCropVignettePreview(settings)) a = a < 0.0 ? -1.0 : (a > 0.0 ? 1.0 : 0.0);
  const wz_post_crop_vignette_function function(a, m, f, PostCropPriorityStyle(values));
  auto stage = std::make_unique<wz_stage_post_crop_vignette>();
  stage->Setup(host, negative, settings, reference, r, function, scale);
  // Ownership passes to the pipe here; until then the unique_ptr frees the stage if Setup throws.
  pipe.AppendStage(stage.release(), true);
}
