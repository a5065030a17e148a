// The exposure of the 2012 process on three float planes: a linear gain,
// hue-preserving white expansion, clipping, roll-off and soft gain for
// exposure beyond the headroom, then the white, black and lift curves.
#pragma once

#include <algorithm>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_tone_params.h"

class dng_host;

// Moves exposure between the plain gain and the roll-off: the gain keeps
// what fits below the grey headroom (a stop under it, above the brightest
// 0.01 %), then Whites move stops toward the gain (positive) or the roll-off
// (negative) and set the white curve.
void ExposureRebalance(wz_tone_params& params);

// The stops the roll-off curve takes: at most 8, the rest becomes a soft
// gain.
inline real64 ExposureRolloffStops(const wz_tone_params& params) { return std::min(params.fRolloffExposure, 8.0); }

// The curves of the exposure, made by the tone-curve family from the
// rebalanced parameters; each may be absent.
struct wz_exposure_curves {
  // Roll-off for ExposureRolloffStops; needed when the parameters roll off.
  const dng_1d_function* fRolloff = nullptr;
  const dng_1d_function* fWhite = nullptr;  // white reduction
  const dng_1d_function* fBlack[3] = {};    // used only when all three exist
  const dng_1d_function* fLift = nullptr;
  // The white clip of the expansion, worked out with the scene white taken
  // as fStats.fP9999 and the clip point as fGreyHeadroom (the pair the
  // split already uses); 1 for none.
  real64 fWhiteClip = 1.0;
};

class wz_stage_exposure : public wz_pipe_stage {
 public:
  // The parameters as rebalanced; epsilon bounds the divisions by dark
  // values. Program error when the parameters roll off and no roll-off
  // curve is given.
  wz_stage_exposure(dng_host& host, const wz_tone_params& params, const wz_exposure_curves& curves, real64 epsilon);

  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  // What the kernels are given.
  const wz_exposure_kernel_args& KernelArgs() const { return fArgs; }
  real64 ExtraRolloff() const { return fExtraRolloff; }
  // Whether the kernel with the white, black and lift curves is needed.
  bool UsesCurves() const;

 private:
  wz_tone_params fParams;
  dng_1d_table fRolloffTable, fWhiteTable, fBlackTable[3], fLiftTable;
  real64 fExtraRolloff = 0.0;
  wz_exposure_kernel_args fArgs;
};
