// Clarity: each pixel compared with a strongly blurred version of the
// image. The blur comes small from outside the pipe (the clarity image with
// the rectangle of the render it covers); two skew stages enlarge it to each
// tile, and the tile moves away from it (towards it for a negative amount).
#pragma once

#include <memory>

#include "dng/foundation/dng_image.h"
#include "raw/kernels/wz_clarity_kernels.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_stage_skew.h"

class dng_1d_function;
class dng_host;
class wz_pipe;

// The clarity image enlarged to a tile: the image, the rectangle of the
// render it covers and the two skew stages that map tiles onto it.
class wz_clarity_blur {
 public:
  // The image must be 16-bit with at least `planes` planes and the covered
  // rectangle not empty (bad format otherwise).
  wz_clarity_blur(dng_host& host, std::unique_ptr<dng_image> clarity, const dng_int_rect& covered, uint32 planes);
  ~wz_clarity_blur();

  // Reserves the scratch of the enlargement for tiles of the size under
  // the names (the horizontal pass's source, then the vertical one's).
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer, const char* name1,
               const char* name2);
  // Enlarges into `out` (signed 16-bit planes over the tile).
  void Enlarge(wz_pipe& pipe, uint32 threadIndex, dng_pixel_buffer& out, const char* name1, const char* name2) const;

 private:
  std::unique_ptr<dng_image> fImage;
  uint32 fPlanes;
  std::unique_ptr<wz_stage_skew_h> fSkewH;
  std::unique_ptr<wz_stage_skew_v> fSkewV;
};

// On signed 16-bit RGB tiles in place. With three planes every channel moves
// away from its own blur: v + amount / 2 (v - b). With one (luminance) plane
// the luminance moves in the square-root encoding, weighted towards the
// midtones, and R, G, B follow by the ratio of new to old luminance.
class wz_stage_local_contrast : public wz_pipe_stage {
 public:
  wz_stage_local_contrast(dng_host& host, real64 amount, std::unique_ptr<dng_image> clarity,
                          const dng_int_rect& covered, bool threePlanes);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint32 BlurPlanes() const { return fThreePlanes ? 3 : 1; }

  real32 fAmount;
  bool fThreePlanes;
  wz_clarity_blur fBlur;
};

// Clarity with the local clarity corrections and (from the 2012 process on)
// local sharpness: the clarity mask scales the amount per pixel, the
// sharpness mask blurs towards a coarse Gaussian below 0 and adds fine
// detail above it. Tiles where neither mask nor the amount does anything
// pass unchanged.
class wz_stage_localized_detail : public wz_pipe_stage {
 public:
  // amount: the clarity value / 100; level: the pyramid level rendered.
  wz_stage_localized_detail(dng_host& host, real64 amount, uint32 processVersion, uint32 level,
                            std::unique_ptr<dng_image> clarity, const dng_int_rect& covered,
                            const wz_local_correction_masks& masks);

  bool LocalClarity() const { return fLocalClarity; }
  bool LocalSharpness() const { return fLocalSharpness; }
  const wz_localized_detail_params& Params() const { return fParams; }

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  wz_localized_detail_params fParams;
  uint32 fClarityKind;
  bool fLocalClarity;
  bool fLocalSharpness;
  int16 fFineKernel[16] = {};
  int16 fCoarseKernel[16] = {};
  uint32 fFineRadius = 0;
  uint32 fCoarseRadius = 0;
  uint32 fBorder = 0;
  wz_local_correction_masks fMasks;
  wz_clarity_blur fBlur;
};

// The settings' clarity (the value / 100) and local clarity and sharpness
// corrections: the localized-detail stage when the masks set local clarity
// of the process's kind ("LocalClarity" up to 0x05070000, else
// "LocalClarity2012") or, from 0x05070000 on, local sharpness; otherwise
// clarity on luminance when the amount applies (for the later processes
// only a negative one); nothing for an empty covered rectangle. Returns
// whether it appended a stage.
// Whether the settings' clarity amount or their local clarity (and, from
// the 5.7 process on, local sharpness) corrections give the localized detail
// anything to do, so that a render asks the negative for its clarity image.
bool LocalizedDetailApplies(real64 amount, uint32 processVersion, const wz_local_correction_masks* masks);
bool AppendStage_LocalizedDetail(dng_host& host, wz_pipe& pipe, real64 amount, uint32 processVersion, uint32 level,
                                 std::unique_ptr<dng_image> clarity, const dng_int_rect& covered,
                                 const wz_local_correction_masks* masks = nullptr);

// Output clarity (the value / 100) on all three channels, in the gamma-1.8
// encoding: the encoding, the stage and the decoding, or nothing when the
// amount is 0 or the covered rectangle empty; returns whether it appended.
bool AppendStage_LocalContrast(dng_host& host, wz_pipe& pipe, real64 amount, std::unique_ptr<dng_image> clarity,
                               const dng_int_rect& covered);

// 16-bit RGB to one luminance plane, (R + 2 G + B + 2) >> 2, in place; for
// the small pipe that makes the clarity image.
class wz_stage_LocalContrastY : public wz_pipe_stage {
 public:
  wz_stage_LocalContrastY();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

void AppendStage_LocalContrastY(wz_pipe& pipe);

// The encoding the clarity image is made in: gamma 1.8.
const dng_1d_function& ClarityImageCurve();
