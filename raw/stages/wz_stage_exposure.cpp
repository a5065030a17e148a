#include "raw/stages/wz_stage_exposure.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_tone_curves.h"

void ExposureRebalance(wz_tone_params& p) {
  // The split's offset is the brightest 0.01 %, its headroom the grey one.
  wz_exposure_record record;
  record.fLinear = p.fLinearExposure;
  record.fRolloff = p.fRolloffExposure;
  record.fHeadroom = p.fGreyHeadroom;
  record.fOffset = p.fStats.fP9999;
  record.fWhites = p.fWhites;
  record.fWhiteCurve = p.fWhiteCurve;
  wz_exposure_split(record);
  p.fLinearExposure = record.fLinear;
  p.fRolloffExposure = record.fRolloff;
  p.fWhiteCurve = record.fWhiteCurve;
}

wz_stage_exposure::wz_stage_exposure(dng_host& host, const wz_tone_params& params, const wz_exposure_curves& curves,
                                     real64 epsilon)
    : fParams(params) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;

  dng_memory_allocator& allocator = host.Allocator();
  if (fParams.fRolloffExposure > 0.0) {
    if (!curves.fRolloff) dng_throw_program_error("exposure roll-off without its curve");
    fRolloffTable.Initialize(allocator, *curves.fRolloff);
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
  fArgs.whiteTable = fWhiteTable.Table();
  for (uint32 c = 0; c < 3; ++c) fArgs.blackTables[c] = fBlackTable[c].Table();
  fArgs.liftTable = fLiftTable.Table();
}

bool wz_stage_exposure::UsesCurves() const {
  return fArgs.whiteClip < 1.0f || fArgs.whiteTable || fArgs.liftTable ||
         (fArgs.blackTables[0] && fArgs.blackTables[1] && fArgs.blackTables[2]);
}

void wz_stage_exposure::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  real32* p0 = b.DirtyPixel_T<real32>(area.t, area.l, 0);
  real32* p1 = b.DirtyPixel_T<real32>(area.t, area.l, 1);
  real32* p2 = b.DirtyPixel_T<real32>(area.t, area.l, 2);
  if (UsesCurves())
    gWZRawKernelTable.ToneMapRGBCurves32(p0, p1, p2, area.Height(), area.Width(), b.fRowStep, fArgs);
  else
    gWZRawKernelTable.ToneMapRGB32(p0, p1, p2, area.Height(), area.Width(), b.fRowStep, fArgs);
}
