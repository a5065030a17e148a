/*
 * Applies exposure, roll-off, white, black and lift curves in place to the three planes of a
 * 32-bit tile. Set-up copies the tone parameters, rebalances their exposure split, and builds from
 * the result the curves that the stage's constructor samples into its own tables. The rebalancing
 * has to come first, because the curves, the white clip and the black handling read the split it
 * leaves. Per tile, the work is only a choice between three kernels, which share one argument
 * block.
 */
#include "raw/stages/wz_stage_exposure.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_tone_curves.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_tone_stage_curve.h"

namespace {

// The parameters as the tone-curve family's exposure record: the split's
// offset and the scene white are the brightest 0.01 %, its headroom and the
// clip point the grey headroom.
wz_exposure_record ExposureRecord(const wz_tone_params& p) {
  wz_exposure_record record;
  record.fLinear = p.fLinearExposure;
  record.fRolloff = p.fRolloffExposure;
  record.fHeadroom = p.fGreyHeadroom;
  record.fOffset = p.fStats.fP9999;
  record.fWhites = p.fWhites;
  record.fWhiteCurve = p.fWhiteCurve;
  record.fSceneWhite = p.fStats.fP9999;
  record.fClipPoint = p.fGreyHeadroom;
  return record;
}

}  // namespace

// The split works on a temporary record, and only the three values copied back change in p.
// Statistics, headroom and whites stay as they were, so a record built later starts from the new
// split.
void ExposureRebalance(wz_tone_params& p) {
  wz_exposure_record record = ExposureRecord(p);
  wz_exposure_split(record);
  p.fLinearExposure = record.fLinear;
  p.fRolloffExposure = record.fRolloff;
  p.fWhiteCurve = record.fWhiteCurve;
}

// Order matters: the white curve takes the output of exposure and roll-off, and a null curve means
// identity. The curve is built anew on each call, which suits a few set-up values but not pixels.
real64 ExposureToneValue(const wz_tone_params& params, real64 v) {
  const wz_exposure_record record = ExposureRecord(params);
  const real64 y = wz_exposure_and_rolloff(record, v);
  const std::unique_ptr<dng_1d_function> white = wz_make_white_curve(record);
  return white ? white->Evaluate(y) : y;
}

real64 ExposureWhiteClip(const wz_tone_params& params) { return wz_white_expand_clip(ExposureRecord(params)); }

wz_exposure_flare ComputeExposureFlare(const wz_adjust_params& settings, const wz_negative& negative,
                                       const wz_tone_params& params) {
  wz_exposure_flare result;
  result.fBlacks = wz_blacks2012_amount(settings);
  const bool rendered = negative.IsRendered();
  const dng_camera_profile* profile = wz_settings_camera_profile(negative, settings);
  const bool matched = !rendered && profile && wz_is_builtin_camera_look(*profile);
  const bool renderNoBlack = profile && profile->DefaultBlackRender() == 1;

  const real64 bp = params.fStats.fP0001;
  result.fBlackPoint = bp;
  // The anchor lies two stops above the black point, or halfway to the brightest value if that is
  // lower. With bp = -10 and fP9999 = 0 the exponent is min(-8, -5) = -8, giving 1/256; the
  // halfway point takes over once the range is under four stops.
  const real64 anchorInput = std::exp2(std::min(bp + 2.0, bp + (params.fStats.fP9999 - bp) / 2.0));
  // The lower bound of 1/16 and the upper bound of 0.9 keep the anchor off both ends of the tone
  // range.
  const real64 anchor =
      std::min(std::max(std::clamp(ExposureToneValue(params, anchorInput), 0.0, 1.0), std::exp2(-4.0)), 0.9);
  const real64 flareFloor = matched ? 0.001 * wz_adjust_param_default(wz_Shadows, wz_defaults_raw) : 0.005;
  ExposureFlareFromBlacks(result.fBlacks, rendered || renderNoBlack, flareFloor, anchor, result.fLift, result.fFlare);
  return result;
}

wz_exposure_black_curves MakeExposureBlackCurves(const wz_adjust_params& settings, const wz_negative& negative,
                                                 const wz_tone_params& params) {
  wz_exposure_black_curves curves;
  const wz_exposure_flare f = ComputeExposureFlare(settings, negative, params);
  real64 combined[3];
  bool any = false;
  for (uint32 c = 0; c < 3; ++c) {
    const real64 base = std::exp2(params.fNetExposure) * params.fChannelBlack[c];
    // Equals 1 - (1 - flare)(1 - base), so two blacks combine without reaching 1: 0.1 and 0.2 give
    // 0.28, not 0.3. The cap leaves some range above the black.
    combined[c] = std::min(f.fFlare + base - f.fFlare * base, 0.99);
    any = any || combined[c] > 0.0;
  }
  // One channel with a black is enough to build all three curves, since the stage uses black
  // tables only as a full set.
  if (any) {
    // The tone value half a stop below the black point limits the first part of the subtraction.
    // With d = 0.02, a combined black of 0.05 splits into 0.02 and 0.03, while 0.01 goes wholly
    // into the first part.
    const real64 d = ExposureToneValue(params, std::exp2(f.fBlackPoint) / std::sqrt(2.0));
    // The toe is zero for negative blacks and reaches its limit of 0.5 at an amount of 0.25.
    const real64 toe = std::clamp(2.0 * f.fBlacks, 0.0, 0.5);
    for (uint32 c = 0; c < 3; ++c) {
      const real64 m = std::min(combined[c], d);
      curves.fBlack[c] = std::make_unique<wz_black_subtract_curve>(m, std::max(combined[c] - m, 0.0), toe, 0);
    }
  }
  if (f.fLift > 0.0) curves.fLift = wz_make_black_lift_curve(f.fLift * 0.25);
  return curves;
}

void AppendStage_Exposure(dng_host& host, wz_pipe& pipe, const wz_adjust_params& settings, const wz_negative& negative,
                          const wz_tone_params& params, real64 blackFloorEstimate,
                          std::shared_ptr<const wz_local_mask_source> masks, bool blackHandling) {
  // Work on a copy: both the shift and the rebalancing below alter it, and the caller's parameters
  // must stay as they are.
  wz_tone_params p = params;
  // The statistics describe the developed image; the stage sees it before
  // the split's offset brings the camera's headroom back.
  if (p.fExposureOffset > 0.0) {
    p.fStats.Shift(-p.fExposureOffset);
    p.fKeyStats.Shift(-p.fExposureOffset);
  }
  ExposureRebalance(p);
  wz_exposure_curves curves;
  std::unique_ptr<dng_1d_function> rolloff, white;
  if (p.fRolloffExposure > 0.0) {
    rolloff = wz_make_exposure_rolloff_curve(ExposureRolloffStops(p));
    curves.fRolloff = rolloff.get();
  }
  if (p.fWhiteCurve > 0.0) {
    white = wz_make_white_curve(ExposureRecord(p));
    curves.fWhite = white.get();
  }
  const wz_exposure_black_curves blacks =
      blackHandling ? MakeExposureBlackCurves(settings, negative, p) : wz_exposure_black_curves();
  // These are borrowed pointers. The curves belong to locals of this function, so the stage must
  // finish reading them in its constructor.
  for (uint32 c = 0; c < 3; ++c) curves.fBlack[c] = blacks.fBlack[c].get();
  curves.fLift = blacks.fLift.get();
  curves.fWhiteClip = ExposureWhiteClip(p);
  const real64 epsilon = ExposureEpsilon(NegativeBlackFloor(negative, blackFloorEstimate), p);
  const wz_local_correction_masks local(settings.fLocal, std::move(masks));
  pipe.AppendStage(new wz_stage_exposure(host, p, curves, epsilon, &local), true);
}

wz_stage_exposure::wz_stage_exposure(dng_host& host, const wz_tone_params& params, const wz_exposure_curves& curves,
                                     real64 epsilon, const wz_local_correction_masks* masks)
    : fParams(params) {
  // Masks are kept only when they set local exposure; the other methods take an empty fMasks to
  // mean there is no local work.
  if (masks && masks->Sets(wz_local_exposure2012)) fMasks = *masks;
  fSupports32 = true;
  fRangeMode = wz_range_any_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;

  dng_memory_allocator& allocator = host.Allocator();
  if (fParams.fRolloffExposure > 0.0) {
    if (!curves.fRolloff) dng_throw_program_error("exposure roll-off without its curve");
    fRolloffTable.Initialize(allocator, *curves.fRolloff);
    // The table covers the stops given by ExposureRolloffStops, and the rest becomes a soft gain.
    // One stop left over gives 2^(2 * 1) = 4.
    fExtraRolloff = std::max(fParams.fRolloffExposure - ExposureRolloffStops(fParams), 0.0);
  }
  if (curves.fBlack[0] && curves.fBlack[1] && curves.fBlack[2])
    for (uint32 c = 0; c < 3; ++c) fBlackTable[c].Initialize(allocator, *curves.fBlack[c]);
  if (curves.fLift) fLiftTable.Initialize(allocator, *curves.fLift);
  if (fParams.fWhiteCurve > 0.0 && curves.fWhite) fWhiteTable.Initialize(allocator, *curves.fWhite);

  fArgs.gain = fParams.fLinearExposure != 0.0 ? real32(std::exp2(fParams.fLinearExposure)) : 1.0f;
  fArgs.rolloff = real32(std::max(std::exp2(fParams.fRolloffExposure), 1.0));
  const real32 clip = real32(curves.fWhiteClip);
  fArgs.whiteClip = clip * clip;
  fArgs.softGain = fExtraRolloff > 0.0 ? real32(std::exp2(2.0 * fExtraRolloff)) : 1.0f;
  fArgs.epsilon = real32(epsilon);
  fArgs.rolloffTable = fArgs.rolloff > 1.0f ? fRolloffTable.Table() : nullptr;
  // A table that was never initialised yields null, which marks its curve as absent. The pointers
  // refer to this object's own tables.
  fArgs.whiteTable = fWhiteTable.Table();
  for (uint32 c = 0; c < 3; ++c) fArgs.blackTables[c] = fBlackTable[c].Table();
  fArgs.liftTable = fLiftTable.Table();
}

// Roll-off is not tested here: on its own it goes to the plain kernel, which receives the same
// arguments.
bool wz_stage_exposure::UsesCurves() const {
  return fArgs.whiteClip < 1.0f || fArgs.whiteTable || fArgs.liftTable ||
         (fArgs.blackTables[0] && fArgs.blackTables[1] && fArgs.blackTables[2]);
}

namespace {
constexpr const char* kMaskScratch = "wz_stage_exposure";
}

void wz_stage_exposure::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  if (fMasks) wz_add_changed_local_areas(areas, change);
}

void wz_stage_exposure::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                dng_memory_allocator&, dng_abort_sniffer*) {
  // Reserves one mask plane under the same condition and name that Process_32 uses to claim it;
  // keep the two in step.
  if (fMasks) pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 1), kMaskScratch);
}

void wz_stage_exposure::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                   const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  real32* p0 = b.DirtyPixel_T<real32>(area.t, area.l, 0);
  real32* p1 = b.DirtyPixel_T<real32>(area.t, area.l, 1);
  real32* p2 = b.DirtyPixel_T<real32>(area.t, area.l, 2);
  if (fMasks) {
    wz_mask_scratch mask(pipe, threadIndex, area, 1, kMaskScratch);
    // When no mask plane results, control falls through to the unmasked kernels. Otherwise the
    // return is essential, as a second kernel would tone the same pixels again in place.
    if (fMasks->MaskPlane(mask.buffer, 0, area, wz_local_exposure2012, pipe.ThreadSniffer(threadIndex))) {
      gWZRawKernelTable.ToneMapRGBMasked32(p0, p1, p2, area.Height(), area.Width(), b.fRowStep, fArgs,
                                           mask.Plane(true, 0), mask.buffer.fRowStep);
      return;
    }
  }
  if (UsesCurves())
    gWZRawKernelTable.ToneMapRGBCurves32(p0, p1, p2, area.Height(), area.Width(), b.fRowStep, fArgs);
  else
    gWZRawKernelTable.ToneMapRGB32(p0, p1, p2, area.Height(), area.Width(), b.fRowStep, fArgs);
}
