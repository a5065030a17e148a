#include "raw/pipe/wz_render.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_stage_redeye.h"
#include "raw/local/wz_stage_rollover_mask.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_grain.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_color_table.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_matrix.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/pipe/wz_stage_utility.h"
#include "raw/pipe/wz_stage_ycc.h"
#include "raw/pipe/wz_tone_curves.h"
#include "raw/stages/wz_denoise_params.h"
#include "raw/stages/wz_fill_light.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_output_sharpen.h"
#include "raw/stages/wz_render_perspective_cache_stage.h"
#include "raw/stages/wz_stage_defringe.h"
#include "raw/stages/wz_stage_exposure.h"
#include "raw/stages/wz_stage_fill_light.h"
#include "raw/stages/wz_stage_hsl_tuner.h"
#include "raw/stages/wz_stage_local_contrast.h"
#include "raw/stages/wz_stage_moire.h"
#include "raw/stages/wz_stage_post_crop_vignette.h"
#include "raw/stages/wz_noise_profiles.h"
#include "raw/stages/wz_stage_rank.h"
#include "raw/stages/wz_stage_rgb_tone.h"
#include "raw/stages/wz_stage_sharpen.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "raw/stages/wz_stage_skew.h"
#include "raw/stages/wz_stage_split_tone.h"
#include "raw/stages/wz_stage_tone_map.h"
#include "raw/stages/wz_stage_warp_aware_vignette.h"
#include "raw/stages/wz_stage_warp_mask.h"
#include "raw/stages/wz_stage_wavelet.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_tone_map_mask.h"
#include "raw/stages/wz_tone_stage_curve.h"

// ----- Stages a render names that other parts of the engine have yet to
// supply. Each appends nothing and says so; the set-up goes on without it.
// The selected correction's masks over the render, as the settings'
// display asks.
bool wz_render_hook_rollover_mask(wz_color_stage_builder& b) {
  const wz_adjust_params& a = b.Settings().fAdjust;
  if (!a.HasLocalSelection()) return false;
  auto context = std::make_shared<wz_local_render_context>(b.Negative(), &b.Settings(), nullptr, b.Level());
  context->SetChannelCache(b.Negative().RenderChannelCache());
  return AppendRolloverMask(b.Pipe(), a.LocalCorrectionLists(), a.fRollover, std::move(context),
                            b.Negative().ColorRangeSource(b.Host(), b.Settings()));
}

// ----- The hooks whose stages exist.

// A grey render ("ConvertToGrayscale"): the settings' grey mix into one
// plane, spread back over the three the stages after it work on. A grey
// negative is grey already.
bool wz_render_hook_gray_mixer(wz_color_stage_builder& b) {
  if (!wz_render_is_grayscale(b.Settings()) || !b.Negative().IsColor()) return false;
  AppendStage_GrayMixer(b.Pipe(), b.Settings());
  AppendStage_GrayToRGB(b.Host(), b.Pipe());
  return true;
}

// The painted and gradient corrections' colour toning.
bool wz_render_hook_local_color_toning(wz_color_stage_builder& b) {
  if (!b.HasLocalCorrections()) return false;
  const wz_local_correction_masks masks(b.Settings().fAdjust.fLocal, b.LocalCorrections());
  return AppendStage_LocalColorToning(b.Pipe(), masks);
}

// The settings' red-eye areas, placed on the level's pixels.
bool wz_render_hook_redeye(wz_color_stage_builder& b) {
  wz_negative& n = b.Negative();
  return AppendStage_RedEye(b.Host(), b.Pipe(), n, b.Settings(), n.GetPyramidLevelBounds(b.Level()));
}

namespace {

// The geometric corrections the render's source already carries (the
// perspective source warps by them), as far as they move the picture: the
// vignette is read where the pixels came from and the uncovered border is
// masked. None for neutral settings.
std::unique_ptr<wz_warp_transform> RenderSourceWarp(wz_color_stage_builder& b) {
  return MakeWarpTransform(b.Host(), b.Negative(), b.Settings(), true);
}

// The fingerprint of the whole warp the source went through; empty when it
// went through none.
bool RenderSourceWarpKey(dng_host& host, wz_negative& n, const wz_params& s, dng_digest16& key) {
  const std::unique_ptr<wz_warp_transform> transform = MakeWarpTransform(host, n, s, false);
  if (transform) key = transform->Fingerprint();
  return transform != nullptr;
}

real64 RenderLevelScale(wz_color_stage_builder& b) {
  return b.Level() == 0 ? 1.0 : b.Negative().LevelScaleFactor(b.Level());
}

}  // namespace

// The level of the negative under the settings' geometric corrections,
// cached when they allow it.
void wz_render_hook_perspective_cache(wz_color_stage_builder& b) {
  dng_int_rect area;
  std::unique_ptr<wz_pipe> source =
      BuildPerspectiveSource(b.Host(), b.Negative(), b.Settings(), b.Level(), nullptr, area);
  b.Pipe().TakeStages(*source);
}

// The camera-space local corrections: local moire removal.
bool wz_render_hook_local_camera_stage(wz_color_stage_builder& b) {
  // Without masks from the negative there is nothing to remove moire from.
  std::shared_ptr<wz_local_correction_object> local = b.LocalCorrections();
  if (!local) return false;
  auto masks = std::make_shared<const wz_local_correction_masks>(b.Settings().fAdjust.fLocal, std::move(local));
  return AppendMoireStages(b.Host(), b.Pipe(), b.Negative(), b.Settings(), RenderLevelScale(b), std::move(masks));
}

bool wz_render_hook_warp_aware_vignette(wz_color_stage_builder& b) {
  wz_negative& n = b.Negative();
  return AppendStage_WarpAwareVignette(b.Host(), b.Pipe(), n, b.Settings(), n.GetPyramidLevelBounds(b.Level()),
                                       n.CropAreaForLevel(b.Level()), RenderSourceWarp(b));
}

// Styles 2 and 3 take the brightness as it stands (scale 1); style 1 runs
// ahead of the exposure and judges highlights at the brightness the
// exposure will give them (its scale).
bool wz_render_hook_post_crop_vignette(wz_color_stage_builder& b, int32 style, real64 scale = 1.0) {
  if (!PostCropVignetteWanted(b.Settings().fAdjust, style, false)) return false;
  AppendStage_PostCropVignette(b.Host(), b.Pipe(), b.Negative(), b.Settings(), b.Negative().CropAreaForLevel(b.Level()),
                               scale > 0.0 && std::isfinite(scale) ? scale : 1.0);
  return true;
}

// grid: the pixels the mask stage sees, which the geometry matrix maps the
// level's pixels onto.
bool wz_render_hook_warp_mask(wz_color_stage_builder& b, const wz_render_geometry& g, const dng_int_point& grid) {
  std::unique_ptr<wz_warp_transform> transform = RenderSourceWarp(b);
  if (!transform) return false;
  // The geometry matrix takes continuous positions; the mask maps pixel
  // indices, whose centres lie half a pixel in.
  const dng_matrix_3by3 in(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), out(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  const dng_matrix indices = dng_matrix_multiply(out, dng_matrix_multiply(g.fMatrix, in));
  return AppendStage_WarpMask(b.Host(), b.Pipe(), std::move(transform), dng_int_rect(0, 0, grid.v, grid.h),
                              b.Negative().CropAreaForLevel(b.Level()), indices, grid);
}

// A negative of kind 11 has its buffer kinds fixed at this point; what that
// means is not known, and every stage declares the kinds it takes, so the
// step does nothing.
void wz_render_fix_buffer_kinds(wz_color_stage_builder&) {}

// Repeats the edges of an area for a stage after it that reads beyond it
// (the output sharpen reads a border around every tile).
class wz_stage_render_edges : public wz_pipe_stage {
 public:
  wz_stage_render_edges(const dng_int_rect& area, uint32 planes) : fArea(area) {
    fSupports32 = true;
    fInPlace = false;
    fRangeMode = wz_range_passes_through;
    fDstPlanes = planes;
  }
  dng_int_rect SrcArea(const dng_int_rect& dst) override {
    return dng_int_rect(Row(dst.t), Col(dst.l), Row(dst.b - 1) + 1, Col(dst.r - 1) + 1);
  }
  dng_int_rect DstArea(const dng_int_rect& src) override { return src; }
  void Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override {
    const dng_int_rect& area = dst.fBuffer.Area();
    for (uint32 p = 0; p < fDstPlanes; ++p)
      for (int32 r = area.t; r < area.b; ++r) {
        real32* out = dst.fBuffer.DirtyPixel_T<real32>(r, area.l, p);
        for (int32 c = area.l; c < area.r; ++c)
          out[int64(c - area.l) * dst.fBuffer.fColStep] = *src.fBuffer.ConstPixel_T<real32>(Row(r), Col(c), p);
      }
  }

 private:
  int32 Row(int32 r) const { return std::clamp(r, fArea.t, fArea.b - 1); }
  int32 Col(int32 c) const { return std::clamp(c, fArea.l, fArea.r - 1); }
  dng_int_rect fArea;
};

namespace {

constexpr real64 kRenderIdentityTolerance = 0.0001;
constexpr uint32 kRenderIdentitySamples = 32;  // 33 points from 0 to 1
// The negatives read here keep their samples at the scale they were written.
constexpr real64 kRenderLinearScale = 1.0;

bool SettingsHaveLocalCorrections(const wz_params& settings) {
  const wz_local_corrections& local = settings.fAdjust.fLocal;
  return !local.fList[0].empty() || !local.fList[1].empty();
}

dng_matrix RenderIdentity3() { return dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// An RGB tone stage for the curve, unless it is the identity within the
// tolerance at 33 evenly spaced samples.
bool AppendRenderToneCurve(dng_host& host, wz_pipe& pipe, const dng_1d_function& curve, bool reduced) {
  if (wz_curve_is_near_identity(curve, kRenderIdentityTolerance, kRenderIdentitySamples)) return false;
  AppendStage_RGBTone(host, pipe, curve, reduced);
  return true;
}

// Whether the matrix moves the grid by whole pixels at most, which the
// offset stages carry without resampling.
bool IsWholePixelShift(const dng_matrix& m) {
  auto whole = [](real64 x) { return std::fabs(x - std::round(x)) < 1e-9; };
  return m[0][0] == 1.0 && m[0][1] == 0.0 && m[1][0] == 0.0 && m[1][1] == 1.0 && whole(m[0][2]) && whole(m[1][2]);
}

// The geometric step over a matrix from the pipe's source grid (the source
// within bounds) to its destination grid: the skew and offset passes,
// resampling in the engine's nonlinear encoding.
void AppendRenderGeometry(dng_host& host, wz_pipe& pipe, const dng_matrix& m, const dng_int_rect& bounds,
                          uint32 planes) {
  const real64 a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2];
  const real64 det = a * e - b * d;
  if (!(std::fabs(det) > 1e-24) || !std::isfinite(det) || !std::isfinite(c) || !std::isfinite(f) || bounds.IsEmpty())
    dng_throw_bad_format("render geometry that maps no area");
  // The two passes scale by 1 / a and a / det: a mirroring matrix, or one
  // turned by a right angle or more, has no such form.
  if (det < 0.0 || !(a > 1e-9 * std::hypot(a, b))) dng_throw_bad_format("render geometry that maps no area");
  if (IsWholePixelShift(m)) {
    AppendStage_Affine(host, pipe, m, bounds, planes);
    return;
  }
  const dng_1d_function& encode = wz_linear_to_nonlinear_function::Get();
  AppendStage_1dTable(host, pipe, encode, planes);
  AppendStage_Affine(host, pipe, m, bounds, planes);
  AppendStage_1dTableInverse(host, pipe, encode, planes);
}

// The negative's camera colour to the linear working space the stages see;
// empty when the camera is not three-channel.
dng_matrix RenderCameraToWorking(dng_host& host, wz_negative& n, const wz_params& s) {
  return DenoiseCameraToRendering(host, n, s.fAdjust);
}

dng_int_point RenderGridSize(const dng_matrix& m, const dng_int_rect& area) {
  const dng_point_real64 p = affine_transform_point({real64(area.b), real64(area.r)}, m);
  const dng_point_real64 o = affine_transform_point({real64(area.t), real64(area.l)}, m);
  return dng_int_point(std::max(1, int32(std::lround(std::fabs(p.v - o.v)))),
                       std::max(1, int32(std::lround(std::fabs(p.h - o.h)))));
}

// What the stage list keeps between its steps.
struct RenderStageListState {
  bool fReduced = false;     // R: leaves out the costly and decorative stages
  bool fSecondFlag = false;  // set after a post-crop vignette from the vignette flags
  bool fOutputSharpen = false;
  wz_output_sharpen_recipe fRecipe;
};

// A vignette preview shows the vignette on a reduced render; the second
// flag follows the preview flags, so grain keeps running.
void AfterPostCropVignette(wz_color_stage_builder& b, RenderStageListState& st) {
  st.fSecondFlag = PostCropVignettePreview(b.Settings());
  if (st.fSecondFlag) st.fReduced = true;
}

std::shared_ptr<const wz_local_correction_masks> RenderLocalMasks(wz_color_stage_builder& b);

void AppendRenderLegacyExposure(wz_color_stage_builder& b, wz_render_color_data& data) {
  dng_host& host = b.Host();
  wz_pipe& pipe = b.Pipe();
  wz_negative& n = b.Negative();
  const wz_params& s = b.Settings();
  wz_tone_params& tone = data.fTone;
  // The exposure the camera stage left: a gain above 0, a black shift below.
  const real64 e = tone.fExposure;
  tone.fBlackShift += std::min(e, 0.0);
  const real64 scale = e > 0.0 ? std::exp2(e) : 1.0;

  // The fill light takes no exposure (the ramp below carries it) and the
  // recovery the split left over; local exposure rides on its gain.
  {
    const real64 recovery = std::max(0.0, tone.fRecoveryRest);
    std::shared_ptr<const dng_image> mask;
    if (s.fAdjust.Get(wz_adjust_param_index_of("FillLight")) != 0 || recovery > 0.0)
      mask = n.MakeFillLightMask(host, s, b.Level());
    const std::shared_ptr<const wz_local_correction_masks> masks = RenderLocalMasks(b);
    AppendStage_FillLight(host, pipe, s, 0.0, recovery, std::move(mask), masks.get());
  }

  const dng_camera_profile* profile = wz_settings_camera_profile(n, s.fAdjust);
  const bool blackRender = profile && profile->DefaultBlackRender() == 1;
  const real64 shadowsSetting = wz_setting_or_raw_default(s.fAdjust, wz_Shadows);
  const real64 shadowsDefault = wz_adjust_param_default(wz_Shadows, n.AdjustDefaultsKind());
  real64 shadows = shadowsSetting;
  if (blackRender) shadows = std::max(shadowsSetting - shadowsDefault, 0.0);
  const real64 linearScale = kRenderLinearScale;
  const real64 shadowScale = n.ShadowScaleR().AsReal64();
  const real64 shadowFactor = tone.fScale;
  const real64 k = linearScale * shadowScale * shadows * 0.001 * shadowFactor;
  real64 black[3], white[3];
  for (uint32 c = 0; c < 3; ++c) {
    white[c] = 1.0 / scale;
    const real64 old = tone.fChannelBlack[c];
    black[c] = std::min(old + k - old * k, 0.99 * white[c]);
  }
  AppendStage_Ramp(host, pipe, black, white);

  if (blackRender && shadowsSetting < shadowsDefault) {
    const real64 amount =
        shadowScale * linearScale * shadowFactor / 16.0 * wz_black_lift_fraction(shadowsDefault, shadowsSetting);
    const wz_black_lift_curve lift(amount);
    AppendRenderToneCurve(host, pipe, lift, false);
  }
}

// The settings' painted and gradient corrections over the negative's masks;
// none without them.
std::shared_ptr<const wz_local_correction_masks> RenderLocalMasks(wz_color_stage_builder& b) {
  if (!b.HasLocalCorrections()) return nullptr;
  return std::make_shared<const wz_local_correction_masks>(b.Settings().fAdjust.fLocal, b.LocalCorrections());
}

void AppendRenderNewExposure(wz_color_stage_builder& b, wz_render_color_data& data) {
  dng_host& host = b.Host();
  wz_negative& n = b.Negative();
  const wz_params& s = b.Settings();
  const real64 floor = NegativeBlackFloor(n);
  // The negative keeps the mask of each level for the settings that reach
  // it, so renders that change nothing else share it.
  auto requestMask = [&](uint32 level) { return n.MakeToneMapMask(host, s, level); };
  wz_image_stats logStats, filteredStats;
  AppendStage_ToneMap(b.Pipe(), s.fAdjust, data.fTone.fExposureOffset, ToneMapEpsilon(floor, data.fTone),
                      ExposureEpsilon(floor, data.fTone), s.fToneMapOnly != 0, b.Level(),
                      n.GetPyramidLevelBounds(b.Level()), requestMask, RenderLocalMasks(b), logStats, filteredStats);
  // A tone-map-only render shows the tone map's grey result as it stands.
  if (!s.fToneMapOnly)
    AppendStage_Exposure(host, b.Pipe(), s.fAdjust, n, data.fTone, 0.0, b.LocalCorrections(), s.fNoBlackHandling == 0);
}

// The output adjustments: clarity on all three channels against the
// negative's three-plane clarity image (none: no clarity), the output tone
// curve, the output tuner.
void AppendRenderOutputStages(wz_color_stage_builder& b) {
  const wz_output_options& o = b.Settings().fOutput;
  if (o.fAdjust[2] != 0)
    if (std::unique_ptr<dng_image> clarity = b.Negative().OutputClarityImage(b.Host(), b.Settings()))
      AppendStage_LocalContrast(b.Host(), b.Pipe(), o.fAdjust[2] / 100.0, std::move(clarity),
                                b.Negative().WholeImageArea(b.Level()));
  AppendRenderToneCurve(b.Host(), b.Pipe(), *MakeOutputToneStageCurve(o), false);
  AppendStage_OutputHSLTuner(b.Pipe(), std::span<const int32>(o.fAdjust, wz_output_options::kAdjustments));
}

// The noise amounts of the settings.
struct RenderNoise {
  real64 fScale = 0.0, fL = 0.0, fC = 0.0, fR1 = 0.0, fR2 = 0.0;
  bool Any() const { return fR1 != 0.0 || fR2 != 0.0 || fL != 0.0 || fC != 0.0; }
};

// A known version from 5.7.0.0 on: an unset one renders as the older
// process and reduces its noise there.
bool RenderDenoiseApplies(const wz_params& s) {
  const wz_process_version& v = s.fAdjust.fProcessVersion;
  return !v.IsUnset() && v.Code() >= 0x05070000u;
}

// The later processes reduce noise in the denoise assembly instead.
RenderNoise RenderNoiseAmounts(const wz_negative& n, const wz_params& s, const wz_render_geometry& g) {
  RenderNoise a;
  // Full-size renders of the versions before 5.7 only; from 5.7.0.0 on the
  // denoise assembly reduces the noise (RenderDenoiseApplies), so every
  // version has one reduction.
  if (!UseWaveletNoiseReduction(g.fFullResolution, n, s)) return a;
  real64 iso = 100.0;
  uint32 exifISO = 0;
  try {
    exifISO = n.ExifISOSpeed();
  } catch (const dng_exception&) {
    exifISO = 0;  // no EXIF record: the base speed
  }
  if (exifISO >= 101) iso = exifISO;
  const real64 exposure = wz_setting_or_raw_default(s.fAdjust, wz_Exposure);
  if (exposure > 0.0) iso *= std::exp2(exposure / 100.0);
  a.fScale = std::sqrt(iso / 100.0) * n.BaselineNoiseR().AsReal64();
  a.fL = wz_setting_or_raw_default(s.fAdjust, wz_LuminanceSmoothing) / 100.0;
  a.fC = n.ColorKind() == 1 ? 0.0 : wz_setting_or_raw_default(s.fAdjust, wz_ColorNoiseReduction) / 100.0;
  a.fR1 = std::min(4.0 * a.fL, 2.0);
  a.fR2 = std::min(16.0 * a.fC, 4.0);
  return a;
}

void AppendRenderNoiseStages(wz_color_stage_builder& b, const RenderNoise& a) {
  if (a.fR1 != 0.0 || a.fR2 != 0.0) {
    const real64 amounts[3] = {a.fR1, a.fR2, a.fR2};
    AppendStage_Rank(b.Pipe(), 3, amounts);
  }
  if (a.fL != 0.0 || a.fC != 0.0) AppendWaveletStage(b.Pipe(), a.fL, a.fC, a.fScale);
}

// Clarity of the settings and the local clarity and sharpness corrections,
// against the negative's clarity image of the rendered level.
void AppendRenderLocalizedDetail(wz_color_stage_builder& b) {
  const wz_params& s = b.Settings();
  // An unset version renders as the older process here as everywhere else.
  const bool legacy = !s.fAdjust.fProcessVersion.IsAtLeast_5_7();
  const uint32 version =
      legacy ? std::min(s.fAdjust.fProcessVersion.Code(), 0x05070000u) : s.fAdjust.fProcessVersion.Code();
  const real64 amount =
      wz_setting_or_raw_default(s.fAdjust, wz_adjust_param_index_of(legacy ? "Clarity" : "Clarity2012")) / 100.0;
  const std::shared_ptr<const wz_local_correction_masks> masks = RenderLocalMasks(b);
  if (!LocalizedDetailApplies(amount, version, masks.get())) return;
  std::unique_ptr<dng_image> clarity = b.Negative().ClarityImage(b.Host(), s);
  if (!clarity) return;
  AppendStage_LocalizedDetail(b.Host(), b.Pipe(), amount, version, b.Level(), std::move(clarity),
                              b.Negative().WholeImageArea(b.Level()), masks.get());
}

// The stages between the engine's Lab-like encoding and back; true when a
// preview among them ends the adjustments.
bool AppendRenderLabStages(wz_color_stage_builder& b) {
  bool stop = false;
  const real64 levelScale = b.Level() == 0 ? 1.0 : b.Negative().LevelScaleFactor(b.Level());
  const std::shared_ptr<const wz_local_correction_masks> masks = RenderLocalMasks(b);
  AppendStage_Defringe(b.Host(), b.Pipe(), b.Negative(), b.Settings(), levelScale, stop, masks.get());
  return stop;
}

void AppendRenderDetailStages(wz_color_stage_builder& b, RenderStageListState& st, const wz_render_geometry& g,
                              const wz_render_color_data& data) {
  dng_host& host = b.Host();
  wz_pipe& pipe = b.Pipe();
  wz_negative& n = b.Negative();
  const wz_params& s = b.Settings();
  const bool v2012 = s.fAdjust.fProcessVersion.IsAtLeast_5_7();
  // The legacy colour mode is the grey conversion: noise, red eye and the
  // look table on colour, then the grey mixer; no saturation, and the
  // luminance tuner in place of the colour tuners.
  const bool legacyColor = s.fAdjust.fMode[0] == 1;
  const RenderNoise noise = RenderNoiseAmounts(n, s, g);
  const dng_camera_profile* profile = wz_settings_camera_profile(n, s.fAdjust);
  if (legacyColor) {
    if (noise.Any()) {
      AppendStage_RGBtoYCC(host, pipe, 1.0);
      AppendRenderNoiseStages(b, noise);
      AppendStage_YCCtoRGB(host, pipe);
    }
    if (!st.fReduced) wz_render_hook_redeye(b);
    AppendStage_LookTable(host, pipe, profile, 1.0);
    if (wz_render_hook_gray_mixer(b)) AppendStage_GrayToRGB(host, pipe);
  }

  const real64 saturation =
      n.ColorKind() == 1 || legacyColor ? 1.0 : (wz_setting_or_raw_default(s.fAdjust, wz_Saturation) + 100.0) / 100.0;
  const bool sharpen2 = WantsYCCSharpen(g.fFullResolution, s);
  // The legacy mode reduced the noise already.
  const bool noiseHere = noise.Any() && !legacyColor;
  if (saturation != 1.0 || noiseHere || sharpen2) {
    AppendStage_RGBtoYCC(host, pipe, saturation);
    if (noiseHere) AppendRenderNoiseStages(b, noise);
    if (sharpen2) AppendStage_Sharpen2(host, pipe, 3, s, n.BaselineSharpnessR().AsReal64());
    AppendStage_YCCtoRGB(host, pipe);
  }
  if (!st.fReduced) {
    AppendRenderLocalizedDetail(b);
    if (!legacyColor) {
      wz_render_hook_redeye(b);
      AppendStage_LookTable(host, pipe, profile, 1.0);
    }
  }
  if (!legacyColor) {
    if (const std::shared_ptr<const wz_local_correction_masks> masks = RenderLocalMasks(b))
      AppendStage_HSLTuner(pipe, s, *masks, real32(LegacyMidGreyInput(data.fTone, &n)));
    else
      AppendStage_HSLTuner(pipe, s);
  } else if (const std::shared_ptr<const wz_local_correction_masks> masks = RenderLocalMasks(b)) {
    AppendStage_LuminanceTuner(pipe, s, *masks, real32(LegacyMidGreyInput(data.fTone, &n)));
  }
  wz_render_hook_gray_mixer(b);
  if (!st.fReduced) wz_render_hook_local_color_toning(b);
  if (wz_render_hook_post_crop_vignette(b, 2)) AfterPostCropVignette(b, st);
  const std::unique_ptr<wz_tone_stage_curve> curve =
      MakeToneStageCurve(s.fAdjust, data.fTone, &n, s.fSkipUserCurves != 0, s.fSkipBaseCurve != 0);
  AppendRenderToneCurve(host, pipe, *curve, st.fReduced);
  if (s.fToneMapOnly) return;  // a flat-tone render ends its adjustments here
  // A defringe preview shows the stage's own result: nothing after it.
  if (!st.fReduced && AppendRenderLabStages(b)) {
    st.fReduced = true;
    return;
  }
  if (v2012 && !st.fReduced) AppendStage_RGBCurve(host, pipe, s.fAdjust, false);
  if (!st.fReduced) AppendStage_SplitTone(pipe, s);
  // Renders of every resolution sharpen; one that is not full resolution
  // at half the amount, raised as its scale falls.
  if (!st.fReduced && WantsSharpen3(false, s)) {
    const real64 levelScale = b.Level() == 0 ? 1.0 : n.LevelScaleFactor(b.Level());
    const std::shared_ptr<const wz_local_correction_masks> masks = RenderLocalMasks(b);
    AppendStage_Sharpen3(host, pipe, s, n.BaselineSharpnessR().AsReal64(), levelScale, g.fFullResolution,
                         g.fScaleMeasure, masks.get());
  }
  // Grain runs when R equals the second flag, taken as it stands: nothing
  // sets either yet, so it runs on full and on reduced renders alike. It
  // lies over the level's pixels, before the geometry.
  if (st.fReduced == st.fSecondFlag)
    wz_append_grain(host, pipe, n, s.fAdjust, g.fLevelSwitchAllowed, b.Level(), g.fScaleMeasure, g.fSourceArea);
  if (wz_render_hook_post_crop_vignette(b, 3)) AfterPostCropVignette(b, st);
  AppendRenderOutputStages(b);
}

}  // namespace

// ----- The build context.

wz_color_stage_builder::wz_color_stage_builder(dng_host& host, wz_pipe& pipe, wz_negative& negative,
                                               const wz_params& settings, uint32 level)
    : fHost(host),
      fPipe(&pipe),
      fNegative(negative),
      fSettings(settings),
      fLevel(level),
      fHasLocalCorrections(SettingsHaveLocalCorrections(settings)) {}

wz_color_stage_builder::wz_color_stage_builder(dng_host& host, std::unique_ptr<wz_pipe> pipe, wz_negative& negative,
                                               const wz_params& settings, uint32 level)
    : fHost(host),
      fOwnedPipe(std::move(pipe)),
      fPipe(fOwnedPipe.get()),
      fNegative(negative),
      fSettings(settings),
      fLevel(level),
      fHasLocalCorrections(SettingsHaveLocalCorrections(settings)) {
  if (!fPipe) dng_throw_program_error("render build without a pipe");
}

wz_color_stage_builder::~wz_color_stage_builder() = default;

std::shared_ptr<wz_local_correction_object> wz_color_stage_builder::LocalCorrections() {
  if (!fHasLocalCorrections) return nullptr;
  if (!fLocalBuilt) {
    fNegative.MakeLocalCorrections(fHost, fSettings, fLocal, fSettings.fAdjust.fRetouch.IsEmpty(), fLevel);
    fLocalBuilt = true;
  }
  return fLocal;
}

// ----- The stage list.

std::unique_ptr<wz_pipe> wz_render_append_stages(dng_host& host, std::unique_ptr<wz_pipe> owned, wz_negative& n,
                                                 wz_render_geometry& g, wz_params& s, const dng_int_point& fullSize,
                                                 uint32 level, uint32 options) {
  wz_color_stage_builder b(host, std::move(owned), n, s, level);
  wz_pipe& pipe = b.Pipe();
  RenderStageListState st;
  // A rendered file's pixels enter in linear ProPhoto RGB.
  const bool rendered = n.IsRendered();
  const uint32 planes = rendered ? 3 : n.ColorKind();
  const bool v2012 = s.fAdjust.fProcessVersion.IsAtLeast_5_7();

  // 1. Output sharpening, or the downscale folded into the geometry.
  if (s.fOutput.fSharpen.fEnabled) {
    st.fRecipe = OutputSharpenParamsFor(s.fOutput.fSharpen, s.fOutput.ResolutionPerInch());
  } else {
    st.fRecipe = s.fOutputSharpen;
  }
  // Stored values that cannot sharpen (not finite, a first amount not above
  // 0, a radius outside 0.1..10 pixels, a second amount beyond +-1e6) leave
  // output sharpening off.
  const wz_output_sharpen_params& r = st.fRecipe;
  if (!(r.fAmount1 > 0.0 && r.fAmount1 < 1e6) || !(r.fSigma1 >= 0.1 && r.fSigma1 <= 10.0) ||
      !(r.fSigma2 >= 0.1 && r.fSigma2 <= 10.0) || !(std::fabs(r.fAmount2) < 1e6) || !std::isfinite(r.fBlend))
    st.fRecipe.fAmount1 = 0.0;
  st.fOutputSharpen = g.fLevelSwitchAllowed && !s.fOutput.fReducedRender && !st.fRecipe.IsOff();
  // The grid the geometry step maps onto: the full-size output, or the
  // destination when the downscale joins the geometry.
  dng_int_point grid = fullSize;
  if (!st.fOutputSharpen && g.fDownscale) {
    grid = dng_int_point(std::max(1, int32(std::lround(fullSize.v * g.fDownscaleMatrix[0][0]))),
                         std::max(1, int32(std::lround(fullSize.h * g.fDownscaleMatrix[1][1]))));
    g.fMatrix = dng_matrix_multiply(g.fDownscaleMatrix, g.fMatrix);
    g.fDownscaleMatrix = RenderIdentity3();
    g.fDownscale = false;
  }

  // 2. Exposure parameters, with the negative's baseline exposure given to
  // the camera stage's split.
  wz_render_color_data data(s.fAdjust, n);
  if (rendered) wz_add_rendered_camera_profile(n);
  const dng_camera_profile* profile = wz_settings_camera_profile(n, s.fAdjust);
  const dng_camera_profile_id id =
      profile ? dng_camera_profile_id(profile->Name().Get(), profile->Fingerprint()) : dng_camera_profile_id();
  const real64 linearScale = kRenderLinearScale;
  data.fTone.fPendingExposure += n.TotalBaselineExposure(id) - std::log2(linearScale > 0.0 ? linearScale : 1.0);
  if (std::shared_ptr<const wz_image_stats> stats = n.ImageStats(host, level))
    data.fTone.fStats = data.fTone.fKeyStats = *stats;
  SetToneHeadrooms(data.fTone, n);

  // 3.–7. Into linear RGB.
  if (rendered) AppendStage_RenderedToRIMM(host, pipe, n);
  if (planes == 1) AppendStage_GrayToRGB(host, pipe);
  if (rendered) {
    // Over the three planes the conversion left, whatever the file's.
    AppendRenderToneCurve(host, pipe, dng_1d_inverse(wz_negative_tone_curve(n)), st.fReduced);
  } else if (planes != 4) {
    AppendStage_InverseNegativeCurve(host, pipe, n, st.fReduced);
  }
  real64 missing = 0.0;
  if (planes == 4) {
    if (v2012)
      missing = AppendStage_ABCDtoRGB_local(b, data);
    else
      AppendStage_ABCDtoRGB(host, pipe, n, s.fAdjust, data);
  }
  if (planes >= 3 && n.ColorChannels() == planes && !n.ForbidsReducedLevels() && s.fAdjust.HasLocalCorrectionOf(14))
    wz_render_hook_local_camera_stage(b);
  if (rendered && n.ColorChannels() != 3) {
    // Grey and CMYK files have no white to balance: the split alone.
    wz_highlight_exposure_setup(data, s.fAdjust, n, 1.0);
  } else if (planes == 3) {
    // The local form's soft blend towards clipping suits sensor data; a
    // rendered file's converted colours take the plain stage unless local
    // white balance asks for the local one.
    const bool localWhite =
        s.fAdjust.HasLocalCorrectionOf(wz_local_temperature) || s.fAdjust.HasLocalCorrectionOf(wz_local_tint);
    if (v2012 && (!rendered || localWhite))
      missing = AppendStage_ABCtoRGB_local(b, data);
    else
      AppendStage_ABCtoRGB(host, pipe, n, s.fAdjust, data);
  }
  if (missing != 0.0) AppendStage_SimpleExposure(pipe, 3, missing);

  // 8. The denoise cache, given the scale the exposure leaves.
  const real64 e = linearScale * (v2012 ? std::exp2(-data.fTone.fExposure) : data.fTone.fScale);
  if (RenderDenoiseApplies(s)) {
    wz_denoise_request request;
    request.fScale = g.fScaleMeasure;
    request.fFullResolution = g.fFullResolution;
    request.fLevel = level;
    wz_denoise_cache_request cache;
    cache.fMasks = RenderLocalMasks(b);
    // Beyond what the cache digests itself, the stages before the denoise
    // differ by level and by the local corrections the camera-space and
    // matrix stages apply.
    dng_md5_printer md5;
    md5.Process(&level, sizeof level);
    // A reduced render of level 0 denoises otherwise than a full one.
    const uint8 full = request.fFullResolution ? 1 : 0;
    md5.Process(&full, 1);
    md5.Process(wz_local_corrections_digest(s, -1).data, 16);
    // and by the warp of the source.
    if (dng_digest16 warp; RenderSourceWarpKey(host, n, s, warp)) md5.Process(warp.data, 16);
    const dng_digest16 key = md5.Result();
    cache.fKey = &key;
    cache.fArea = g.fSourceArea;
    AppendDenoiseStages(host, pipe, n, s, request, e, RenderCameraToWorking(host, n, s), cache);
  }

  // 9.
  if (n.SourceKind() == kWZNegativeKindFixedBuffers) wz_render_fix_buffer_kinds(b);
  AppendStage_PinOverrange(pipe, 3);

  // 10. Colour, exposure, tone and detail.
  if (profile && planes != 1)
    AppendStage_HueSatMap(host, pipe, profile, n.MakeColorSpec(host, s.fAdjust)->WhitePointXY(),
                          e != 0.0 ? 1.0 / e : 1.0);
  wz_render_hook_warp_aware_vignette(b);
  if (wz_render_hook_post_crop_vignette(b, 1, e)) AfterPostCropVignette(b, st);
  if (v2012)
    AppendRenderNewExposure(b, data);
  else
    AppendRenderLegacyExposure(b, data);
  AppendRenderDetailStages(b, st, g, data);
  wz_render_hook_rollover_mask(b);

  // 11. The geometry, in the engine's nonlinear encoding.
  if (!(options & kWZRenderNoGeometry)) AppendRenderGeometry(host, pipe, g.fMatrix, g.fSourceArea, 3);
  if (st.fOutputSharpen) pipe.AppendStage(new wz_stage_render_edges(dng_int_rect(0, 0, grid.v, grid.h), 3), true);

  // 12.–14.
  if (st.fOutputSharpen && !st.fReduced) AppendStage_OutputSharpen(host, pipe, st.fRecipe);
  wz_render_hook_warp_mask(b, g, grid);
  if (g.fDownscale && !(options & kWZRenderNoGeometry)) {
    const dng_int_point down = RenderGridSize(g.fDownscaleMatrix, dng_int_rect(0, 0, grid.v, grid.h));
    AppendRenderGeometry(host, pipe, g.fDownscaleMatrix, dng_int_rect(0, 0, grid.v, grid.h), 3);
    grid = down;
  }

  // 15. Into the requested colour space: linear in the working kind, where
  // the clip warnings take their thresholds, then encoded in the final one.
  uint32 kind = wz_render_working_kind(s);
  const dng_color_space* space = wz_color_space_by_kind(kind);
  if (!space) dng_throw_bad_format("render into an unknown colour space");
  AppendStage_ConvertColorSpace(host, pipe, dng_space_ProPhoto_Linear::Get(), *space, false, false);
  if (!st.fReduced) {
    wz_clip_warning_options warnings;
    warnings.fShadowWarning = s.fOutput.fShadowWarning != 0;
    warnings.fHighlightWarning = s.fOutput.fHighlightWarning != 0;
    warnings.fShadowMask = s.fOutput.fShadowMask != 0;
    warnings.fHighlightMask = s.fOutput.fHighlightMask != 0;
    AppendStage_ClipWarning(host, pipe, warnings, kind);
  }
  const uint32 final = s.fOutput.fOutputKind != 0 ? uint32(s.fOutput.fOutputKind) : kind;
  if (wz_color_space_kind_is_monochrome(kind) && final == 1) {
    AppendStage_GrayToRGB(host, pipe);
    kind = 5;
  }
  const dng_color_space* from = wz_color_space_by_kind(kind);
  const dng_color_space* to = wz_color_space_by_kind(final);
  if (!from || !to) dng_throw_bad_format("render into an unknown colour space");
  AppendStage_ConvertColorSpace(host, pipe, *from, *to, false, true);
  // A grey output that a reduced list kept grey still fills the planes its
  // image was made with.
  if (wz_color_space_kind_planes(final) < wz_render_output_planes(s)) AppendStage_GrayToRGB(host, pipe);

  // 16. Enlargement and the crop's alpha.
  if (!(options & kWZRenderNoGeometry)) {
    const uint32 outPlanes = wz_color_space_kind_planes(final) < wz_render_output_planes(s)
                                 ? wz_render_output_planes(s)
                                 : wz_color_space_kind_planes(final);
    if (g.fUpscale)
      AppendStage_Zoom(pipe, dng_point_real64(g.fUpscaleMatrix[0][0], g.fUpscaleMatrix[1][1]),
                       dng_int_rect(0, 0, grid.v, grid.h), outPlanes);
    if (options & kWZRenderCropAlpha)
      AppendStage_CropAlpha(pipe,
                            dng_matrix_multiply(g.fUpscaleMatrix, dng_matrix_multiply(g.fDownscaleMatrix, g.fMatrix)),
                            g.fSourceArea, outPlanes);
  }
  return b.ReleasePipe();
}

bool wz_render_is_grayscale(const wz_params& settings) { return settings.fAdjust.fMode[0] == 1; }

uint32 wz_render_working_kind(const wz_params& settings) {
  return uint32(settings.fAltColorSpaceKind != 0 ? settings.fAltColorSpaceKind : settings.fColorSpaceKind);
}

uint32 wz_render_output_planes(const wz_params& settings) {
  const uint32 kind = wz_render_working_kind(settings);
  uint32 final = settings.fOutput.fOutputKind != 0 ? uint32(settings.fOutput.fOutputKind) : kind;
  // Warning colours turn a grey output into sRGB.
  const wz_output_options& o = settings.fOutput;
  if (o.fOutputKind == 0 && wz_color_space_kind_is_monochrome(kind) && !(o.fShadowMask || o.fHighlightMask) &&
      (o.fShadowWarning || o.fHighlightWarning))
    final = 5;
  return wz_color_space_kind_planes(final);
}

// ----- The render.

wz_render::wz_render(wz_negative& negative, wz_pipe_stage& destination)
    : fNegative(negative), fDestination(destination) {}

wz_render::~wz_render() = default;

void wz_render::Setup(wz_render_setup_record& r) {
  fPipe.reset();
  if (!r.fHost || !r.fSettings) dng_throw_program_error("render set-up without host or settings");
  dng_host& host = *r.fHost;
  wz_params settings = *r.fSettings;
  settings.fAdjust.Normalize();
  fNegative.ApplyAutomaticSettings(host, settings);
  uint32 level = r.fLevel;
  fGeometry = wz_render_compute_geometry(fNegative, settings, r.fFullSize, r.fDestinationSize, level, r.fMatrix);
  r.fLevel = level;

  fNegative.PrepareForRender(host);
  wz_render_check_output_size(fNegative, r.fFullSize, r.fDestinationSize);
  auto pipe = std::make_unique<wz_pipe>();
  wz_color_stage_builder source(host, *pipe, fNegative, settings, level);
  wz_render_hook_perspective_cache(source);
  pipe = wz_render_append_stages(host, std::move(pipe), fNegative, fGeometry, settings, r.fFullSize, level, r.fOptions);
  pipe->AppendStage(&fDestination, false);
  if (settings.fOutput.fAllowLevels && !settings.fOutput.fReducedRender)
    pipe->SetFixedTileSize(uint32(fGeometry.fScaleMeasure * 384.0 + 0.5));
  if (r.fOptions & kWZRenderOneThread) pipe->SetThreadLimit(1);
  pipe->Prepare(host, r.fDestinationArea, wz_buffer_32, wz_buffer_16);
  fPipe = std::move(pipe);
}

void wz_render::SetupAt(dng_host& host, const wz_params& settings, const dng_int_point& fullSize,
                        const dng_int_point& destinationSize, uint32& level, const dng_matrix* matrix, uint32 options,
                        uint32 spare) {
  wz_render_setup_record r;
  r.fHost = &host;
  r.fSettings = &settings;
  r.fFullSize = fullSize;
  r.fDestinationSize = destinationSize;
  r.fDestinationArea = dng_int_rect(0, 0, destinationSize.v, destinationSize.h);
  r.fLevel = level;
  r.fMatrix = matrix;
  r.fOptions = options;
  r.fSpare = spare;
  Setup(r);
  level = r.fLevel;
}

void wz_render::Run(dng_host& host, const dng_int_rect& area) {
  if (!fPipe) dng_throw_program_error("render run without a prepared pipe");
  fPipe->Run(host, area);
}

void wz_render_check_output_size(const wz_negative& negative, const dng_int_point& full,
                                 const dng_int_point& destination) {
  auto within = [](const dng_int_point& p) { return p.v <= kWZRenderMaxSide && p.h <= kWZRenderMaxSide; };
  if (!within(full) || !within(destination)) dng_throw_bad_format("render output beyond the size bound");
  // A reduced read demosaics to fewer pixels than the sensor has; its
  // full size is still the sensor's.
  const dng_int_rect bounds = negative.GetPyramidLevelBounds(0);
  auto own = [](int32 side, real64 rawToFull) {
    const real64 scale = rawToFull > 0.0 && rawToFull < 1.0 ? rawToFull : 1.0;
    return std::max(1.0, real64(side) / scale);
  };
  if (real64(full.v) > kWZRenderMaxEnlargement * own(int32(bounds.Height()), negative.RawToFullScaleV()) ||
      real64(full.h) > kWZRenderMaxEnlargement * own(int32(bounds.Width()), negative.RawToFullScaleH()))
    dng_throw_bad_format("render output beyond the size bound");
}

void wz_render_clear_cache() {
  // The set-up keeps no process-wide block yet; nothing to release.
}
