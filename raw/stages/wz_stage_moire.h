// Local colour-moire removal: where a local correction of kind "LocalMoire"
// is painted or dragged, each pixel's colour differences R - G and B - G are
// replaced by a mask-weighted box mean of its neighbours', over a radius
// that grows with the local amount. Green is left as it is. The stage works
// between a white-balance normalisation and a logarithmic encoding.
#pragma once

#include <memory>
#include <vector>

#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_negative;
class wz_params;
class wz_pipe;

class wz_stage_moire final : public wz_pipe_stage {
 public:
  // levelScale: level pixels per final pixel of the pyramid level read.
  wz_stage_moire(real64 levelScale, std::shared_ptr<const wz_local_correction_masks> masks);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  int32 MinRadius() const { return fMinRadius; }
  int32 MaxRadius() const { return fMaxRadius; }

 private:
  int32 Radius(real32 amount) const;

  std::shared_ptr<const wz_local_correction_masks> fMasks;
  int32 fMaxRadius;
  int32 fMinRadius;
  uint32 fMaskBytes = 0;
  uint32 fGlobalBytes = 0;
};

// A matrix stage with the gains on its diagonal.
void AppendStage_Diagonal(wz_pipe& pipe, const real64 gains[3]);
// The moire stage, owned.
void AppendStage_Moire(wz_pipe& pipe, real64 levelScale, std::shared_ptr<const wz_local_correction_masks> masks);
// The moire stage bracketed by the white-balance normalisation and the
// logarithmic encoding, when the settings hold a "LocalMoire" correction
// and the negative is a colour image that is not a preview; true when
// appended.
bool AppendMoireStages(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                       real64 levelScale, std::shared_ptr<const wz_local_correction_masks> masks);
