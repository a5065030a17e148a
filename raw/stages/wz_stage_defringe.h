// Purple and green colour fringes removed on 16-bit Lab-like tiles (plane 0
// lightness, planes 1 and 2 chroma centred at one half): a pixel whose
// chroma points into a fringe hue range, strongly enough, takes the
// weighted mean chroma of the fringe-free pixels around it, never a
// stronger one than it had.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_negative;
class wz_params;
class wz_pipe;

// How much a chroma direction belongs to a hue range given by two slider
// values: 1 inside the range (at least 1 degree wide, either order), falling
// to 0 over the next min(10, half the width) degrees, linearly in the cosine.
class wz_defringe_hue {
 public:
  wz_defringe_hue(real64 centreDegrees, real64 sliderLo, real64 sliderHi);
  real64 Weight(real64 dirA, real64 dirB) const;
  real64 WeightAtAngle(real64 degrees) const;

 private:
  real64 fDirA = 1.0, fDirB = 0.0;
  real64 fSlope = 0.0, fOffset = 0.0;
};

struct wz_defringe_settings {
  real64 fPurpleAmount = 0.0, fPurpleLo = 30.0, fPurpleHi = 70.0;
  real64 fGreenAmount = 0.0, fGreenLo = 40.0, fGreenHi = 60.0;
  // Previews: purple amount, purple hue, green amount, green hue.
  bool fPreview[4] = {};
  bool AnyPreview() const { return fPreview[0] || fPreview[1] || fPreview[2] || fPreview[3]; }
};

wz_defringe_settings ReadDefringeSettings(const wz_params& params);

class wz_stage_defringe_two_colors : public wz_pipe_stage {
 public:
  static constexpr uint32 kLocalKind = 15;
  // levelScale: how many pixels of the rendered level stand for one of the
  // image at full size. Masks that set local defringing (given for the
  // processes after 5.7 only): where positive, the chroma moves towards its
  // mean over ten full-size pixels around, never growing; where negative,
  // the two colours' defringing is taken back.
  wz_stage_defringe_two_colors(const wz_defringe_settings& settings, real64 levelScale,
                               std::optional<wz_local_correction_masks> masks = std::nullopt);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& imageArea, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

  uint32 PurpleRadius() const { return fPurpleRadius; }
  uint32 GreenRadius() const { return fGreenRadius; }
  uint32 Margin() const {
    return fDilate + fBlurRadius + std::max(fPurpleRadius, fGreenRadius) +
           (fMasks && !fSettings.AnyPreview() ? fLocalRadius : 0);
  }

 private:
  // Moves the chroma of the tile's pixels where the local defringing is
  // positive towards its mean over the local radius.
  void LocalDefringe(dng_pixel_buffer& buffer, dng_pixel_buffer& scratch, const dng_int_rect& tile) const;

  wz_defringe_settings fSettings;
  wz_defringe_hue fPurple, fGreen;
  uint32 fBlurRadius;
  std::vector<real32> fBlurTaps;
  uint32 fDilate;
  uint32 fPurpleRadius, fGreenRadius;
  uint32 fLocalRadius;
  std::optional<wz_local_correction_masks> fMasks;
};

// Appends the conversion to Lab, the stage and the way back when an amount
// is set, the masks set local defringing under a process after 5.7, or a
// defringe setting is previewed (which also sets stop: the pipe ends after
// it); nothing for rendered or one-channel negatives.
bool AppendStage_Defringe(dng_host& host, wz_pipe& pipe, const wz_negative& negative, const wz_params& params,
                          real64 levelScale, bool& stop, const wz_local_correction_masks* masks = nullptr);
