// Two small impulse-noise stages that read one buffer and write another, per
// plane: a 3 x 3 rank clamp and a separable running median whose result may
// move only so far from the sample it replaces.
#pragma once

#include "raw/pipe/wz_pipe_stage.h"

class wz_pipe;

// Each plane's strength (0..1024) picks the clamp: 256 k clamps the centre
// between the k-th smallest and k-th largest of its 3 x 3 neighbourhood (1024
// is the median); a low byte w moves both limits w / 256 of the way towards
// the next rank inwards; 0 copies the plane.
class wz_stage_rank : public wz_pipe_stage {
 public:
  wz_stage_rank(uint32 planes, const uint32* strengths);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

  uint32 Strength(uint32 plane) const { return fStrength[plane]; }

 private:
  uint32 fStrength[3] = {};
};

// Per plane a radius r and a threshold (fraction of full scale): the median
// of 2r + 1 samples along the row, then of 2r + 1 of those down the column,
// limited to the source value plus or minus the threshold. A radius or a
// threshold of 0 copies the plane.
class wz_stage_median : public wz_pipe_stage {
 public:
  wz_stage_median(uint32 planes, const uint32* radii, const real64* thresholds);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;

  uint32 Radius(uint32 plane) const { return fRadius[plane]; }
  // In 16-bit codes, at most 32767.
  uint32 Limit(uint32 plane) const { return fLimit[plane]; }

 private:
  uint32 fRadius[3] = {};
  uint32 fLimit[3] = {};
  uint32 fMaxRadius = 0;
  uint32 fScratchBytes = 0;
};

// Strength of plane i = min(round(amounts[i] x 256), 1024); negative amounts give 0.
void AppendStage_Rank(wz_pipe& pipe, uint32 planes, const real64* amounts);
void AppendStage_Median(wz_pipe& pipe, uint32 planes, const uint32* radii, const real64* thresholds);
