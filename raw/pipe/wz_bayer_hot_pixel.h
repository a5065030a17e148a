// Hot and dead photosites of a Bayer mosaic replaced before demosaicing, on
// unsigned 16-bit (in the Bayer pipe, log-encoded) samples.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

// Single outliers, row by row through the defect kernel.
class wz_stage_bayer_hot_pixel : public wz_pipe_stage {
 public:
  wz_stage_bayer_hot_pixel();
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};

// Half the width, in the log-encoded scale, of the band from a / k to k a
// around the linear value a of an encoded sample, within the bounds.
class wz_log_thresh_func : public dng_1d_function {
 public:
  wz_log_thresh_func(real64 k, real64 lower, real64 upper) : fK(k), fInverseK(1.0 / k), fLower(lower), fUpper(upper) {}
  real64 Evaluate(real64 x) const override;

 private:
  real64 fK, fInverseK, fLower, fUpper;
};

// Single outliers and pairs of neighbouring defects, against a threshold
// that follows the sample's brightness: a classifying pass marks candidates
// by how clearly they stand out, and a second pass replaces the lone ones
// and the members of isolated pairs.
class wz_stage_bayer_hot_pixel_pair : public wz_pipe_stage {
 public:
  explicit wz_stage_bayer_hot_pixel_pair(dng_host& host);
  // Six on every side: the classes of the samples two away from a
  // destination sample rest on medians two further out.
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;

  uint16 Threshold(uint16 v) const { return fThresholds[v]; }

 private:
  std::unique_ptr<dng_memory_block> fTable;
  const uint16* fThresholds = nullptr;
  uint32 fScratchBytes = 0;
};
