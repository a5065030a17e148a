// Per-plane impulse-noise filters from a source buffer into another: a
// separable running median limited to a distance from the source, and the
// 3 x 3 rank clamp.
#pragma once

#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/pipe/wz_pipe_stage.h"

class wz_pipe;

class wz_stage_median : public wz_pipe_stage {
 public:
  // Up to three planes; a plane's radius counts only when its threshold (a
  // fraction of full scale) is not 0.
  wz_stage_median(uint32 planes, const uint32* radii, const real64* thresholds);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& imageArea, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;

  uint32 Radius(uint32 plane) const { return fRadius[plane]; }
  // How far a result may move from its source sample, in 16-bit steps.
  int32 Limit(uint32 plane) const;
  uint32 MaxRadius() const { return fMaxRadius; }

 private:
  uint32 fRadius[3] = {};
  real64 fThreshold[3] = {};
  uint32 fMaxRadius = 0;
  uint32 fScratchBytes = 0;
};

class wz_stage_rank : public wz_pipe_stage {
 public:
  // Strength per plane: amount x 256, rounded, within 0..1024 (1024 the 3 x 3
  // median, 0 a copy).
  wz_stage_rank(uint32 planes, const real64* amounts);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

  uint32 Strength(uint32 plane) const { return fStrength[plane]; }

 private:
  std::vector<uint32> fStrength;
};

void AppendStage_Median(wz_pipe& pipe, uint32 planes, const uint32* radii, const real64* thresholds);
void AppendStage_Rank(wz_pipe& pipe, uint32 planes, const real64* amounts);
