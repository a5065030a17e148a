// The two recordings of Fujifilm's dual-exposure sensors (a sensitive and a
// less sensitive photodiode at each site, or two exposures of an EXR frame)
// merged into one image: the sensitive image S is kept and, where it nears
// clipping, the other image R, brought to S's scale through a measured
// S-against-R curve, is blended in. Also the choice of merge the negative's
// stage-3 build makes for a two-plane raw image.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_point.h"
#include "raw/formats/wz_fuji_exr_merge.h"

class dng_host;
class dng_image;
class dng_negative;

struct wz_fuji_sr_params {
  real64 fClipThreshold = 0.8;        // S level below which a pixel counts as unclipped
  real64 fUnclippedFraction = 0.999;  // more of S unclipped than this: R is not used
  real64 fMaxLevelFloor = 0.9;        // lower bound of R's relative maximum
  bool fSmoothR = false;              // median and smoothing of R first
  dng_matrix fColorMatrix;            // applied to R
  dng_int_point fOffset;              // shift (v, h) applied to R
  real64 fRatio = 12.0;               // S / R when it cannot be measured
  real64 fRatioMin = 6.0;
  real64 fRatioMax = 24.0;
  real64 fFitLimit = 0.5;     // S levels the linear fit uses
  real64 fCurveLimit = 0.9;   // S level where the curve stops
  real64 fSlopeFloor = 0.33;  // fraction of the initial slope where the quadratic is cut
};

// Counts the pixels whose three planes all lie below the level, per thread.
class wz_stage_fuji_fraction_below : public wz_fuji_stage_16 {
 public:
  explicit wz_stage_fuji_fraction_below(real64 level);
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  // Counted pixels over the area seen (0 for none).
  real64 Fraction() const;

 private:
  uint32 fLevel;
  std::vector<uint64> fCounted, fArea;
  std::mutex fSpare;  // thread indices beyond Prepare's count
};

// Every sample s := (c s + 128) >> 8, c = trunc(256 x + 0.5), within 0..65535.
class wz_stage_fuji_scale : public wz_fuji_stage_16 {
 public:
  explicit wz_stage_fuji_scale(real64 factor);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 fFactor;
};

// Darkness-gated 3 x 3 smoothing of three planes (source to destination).
class wz_stage_fuji_smooth_r : public wz_fuji_stage_16 {
 public:
  wz_stage_fuji_smooth_r();
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};

// Six planes in (S's three, R's three): count[R] += 1 and sum[R] += S for
// every sample pair, a tile at a time under the stage's mutex.
class wz_stage_fuji_plot_sr : public wz_fuji_stage_16 {
 public:
  wz_stage_fuji_plot_sr(uint64* counts, uint64* sums);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint64* fCounts;
  uint64* fSums;
  std::mutex fMutex;
};

// Three planes through a 65536-entry table.
class wz_stage_fuji_curve : public wz_fuji_stage_16 {
 public:
  explicit wz_stage_fuji_curve(const uint16* table);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  const uint16* fTable;
};

// Six planes in: S scaled by t, blended towards R where S nears clipping,
// written into planes 0-2.
class wz_stage_fuji_merge_sr : public wz_fuji_stage_16 {
 public:
  explicit wz_stage_fuji_merge_sr(real64 t);
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 fC, fE, fF;
};

// True for exactly the EXR models' names.
bool IsFujifilmEXRModel(const char* model);

// The drivers: both images are three-plane 16-bit images of one size and
// are consumed; the result is the merged image.
std::unique_ptr<dng_image> wz_fuji_merge_f700(dng_host& host, std::unique_ptr<dng_image> plane0,
                                              std::unique_ptr<dng_image> plane1, bool fullSize);
std::unique_ptr<dng_image> wz_fuji_merge_s3pro(dng_host& host, std::unique_ptr<dng_image> plane0,
                                               std::unique_ptr<dng_image> plane1, bool fullSize);
std::unique_ptr<dng_image> wz_fuji_merge_s5pro(dng_host& host, std::unique_ptr<dng_image> plane0,
                                               std::unique_ptr<dng_image> plane1, bool fullSize);
// The plane-1 image unchanged, `notMerged` set, when the two planes' means
// lie within 5 % of each other.
std::unique_ptr<dng_image> wz_fuji_merge_exr_dr(dng_host& host, std::unique_ptr<dng_image> plane1,
                                                std::unique_ptr<dng_image> plane0, bool fullSize, bool& notMerged);

// The common merge and its steps.
std::unique_ptr<dng_image> wz_fuji_merge_sr(dng_host& host, std::unique_ptr<dng_image> s, std::unique_ptr<dng_image> r,
                                            const wz_fuji_sr_params& params);
real64 wz_fuji_fraction_below(real64 level, const dng_image& image, dng_host& host);
void wz_fuji_scale_image(real64 factor, dng_image& image, dng_host& host);
void wz_fuji_prepare_r_image(dng_host& host, const wz_fuji_sr_params& params, std::unique_ptr<dng_image>& r);
// t, and S linearised in place. Counts and sums are 64-bit.
real64 wz_fuji_fit_sr_curve(const wz_fuji_sr_params& params, dng_image& s, const dng_image& r, dng_host& host);
void wz_fuji_merge_sr_images(dng_image& s, const dng_image& r, real64 t, dng_host& host);

// Whether the negative's two-plane raw image is merged by one of the drivers
// (by its model name).
bool wz_fuji_merges_planes(const dng_negative& negative);
// The stage-3 image of the two interpolated planes: the driver the model
// name chooses, high resolution when the EXR default scale H lies outside
// [0.95, 1.1]; an EXR pair not merged takes the negative's headroom away
// (but for the X10 and X-S1). Program error for a model no driver serves.
std::unique_ptr<dng_image> wz_fuji_merge_planes(dng_host& host, dng_negative& negative,
                                                std::unique_ptr<dng_image> plane0, std::unique_ptr<dng_image> plane1,
                                                bool fullSize);
