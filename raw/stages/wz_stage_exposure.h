// The exposure of the 2012 process on three float planes: a linear gain,
// hue-preserving white expansion, clipping, roll-off and soft gain for
// exposure beyond the headroom, then the white, black and lift curves.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_tone_params.h"

class dng_host;
class wz_adjust_params;
class wz_negative;
class wz_pipe;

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
  // curve is given. With masks that set the local 2012 exposure, each
  // pixel's gain is scaled by 2^(4 m) for its mask amount m.
  wz_stage_exposure(dng_host& host, const wz_tone_params& params, const wz_exposure_curves& curves, real64 epsilon,
                    const wz_local_correction_masks* masks = nullptr);

  bool HasLocal() const { return fMasks.has_value(); }
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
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
  std::optional<wz_local_correction_masks> fMasks;
};

// The tone value of linear v after the gain, the roll-off and the white
// curve of the parameters.
real64 ExposureToneValue(const wz_tone_params& params, real64 v);
// The white clip of the expansion: scene white fStats.fP9999 and clip point
// fGreyHeadroom; 1 when the Whites do not expand.
real64 ExposureWhiteClip(const wz_tone_params& params);

// The black handling of the 2012 Blacks amount: the black point (log2
// luminance of the darkest 0.01 %), the lift and the flare.
struct wz_exposure_flare {
  real64 fBlacks = 0.0;  // -Blacks2012 / 100 within -1..1
  real64 fBlackPoint = 0.0;
  real64 fLift = 0.0;
  real64 fFlare = 0.0;
};
wz_exposure_flare ComputeExposureFlare(const wz_adjust_params& settings, const wz_negative& negative,
                                       const wz_tone_params& params);

// Per-channel black-and-flare subtraction curves (all three or none) and the
// lift curve (or none).
struct wz_exposure_black_curves {
  std::unique_ptr<dng_1d_function> fBlack[3];
  std::unique_ptr<dng_1d_function> fLift;
};
wz_exposure_black_curves MakeExposureBlackCurves(const wz_adjust_params& settings, const wz_negative& negative,
                                                 const wz_tone_params& params);

// The exposure stage of the settings: the parameters (as the split left
// them) rebalanced, with the roll-off, white, black and lift curves made
// from them. blackFloorEstimate as for NegativeBlackFloor; the mask source
// renders the settings' local 2012 exposure (none: no local exposure).
// Without black handling (a flag of the render's look block) the black,
// flare and lift curves are left out.
void AppendStage_Exposure(dng_host& host, wz_pipe& pipe, const wz_adjust_params& settings, const wz_negative& negative,
                          const wz_tone_params& params, real64 blackFloorEstimate = 0.0,
                          std::shared_ptr<const wz_local_mask_source> masks = nullptr, bool blackHandling = true);
