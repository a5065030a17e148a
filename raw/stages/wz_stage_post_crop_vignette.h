// The artistic vignette shaped by the crop: an ellipse or a rounded
// rectangle fitted to the crop rectangle, darkening or lightening towards
// its edges, with a feathered fall-off. Styles 1 and 2 give the darkening
// priority over highlights; the pipe builder places each style at its own
// point of the pipe.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_matrix.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_vignette_function.h"

class dng_host;
class wz_adjust_params;
class wz_negative;
class wz_params;
class wz_pipe;

// The mask at the squared shape radius x (0 at the centre, 1 at the shape's
// edge). amount, midpoint and feather as fractions; a feather of 0 is a
// hard edge (fall-off power 64), 1 a linear ramp.
class wz_post_crop_vignette_function final : public dng_1d_function {
 public:
  wz_post_crop_vignette_function(real64 amount, real64 midpoint, real64 feather, bool priority);
  real64 Evaluate(real64 x) const override;

  real64 Power() const { return fPower; }

 private:
  real64 fAmount, fMidpoint, fFeather;
  bool fPriority;
  real64 fPower;
  wz_vignette_function fVignette;
};

class wz_stage_post_crop_vignette final : public wz_pipe_stage {
 public:
  wz_stage_post_crop_vignette();

  // reference: the image at the pipe's level; roundness as a fraction; scale:
  // the brightness the highlight-preserving darkening takes as white.
  void Setup(dng_host& host, const wz_negative& negative, const wz_params& settings, const dng_int_rect& reference,
             real64 roundness, const dng_1d_function& function, real64 scale);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  // The squared shape radius of pixel (row, col), at most 1.
  real32 ShapeRadius(int32 row, int32 col) const;

 private:
  // The mask of each pixel of the area, row by row.
  template <typename Store>
  void MaskRows(const dng_int_rect& area, Store store) const;
  // The highlight-preserving darkening of one pixel by mask m in 0..1.
  void DarkenKeepingHighlights(real32& r, real32& g, real32& b, real32 m) const;

  real64 fRoundness = 0.0;
  real32 fEllipse[5] = {};  // A, B, C, dv, dh
  dng_matrix_3by3 fCropMatrix;
  real64 fCropAspect = 1.0;
  real32 fInnerV = 0.0f, fInnerH = 0.0f;
  dng_1d_table fTable;
  real64 fAmount = 0.0;
  bool fDarken = false;
  real64 fHighlightContrast = 0.0;
  bool fPriority = false;
  real64 fScale = 1.0;
  uint32 fScratchBytes = 0;
};

// Whether the builder appends the style at its place: not suppressed, an
// amount other than 0 and the style the settings choose.
bool PostCropVignetteWanted(const wz_adjust_params& values, int32 style, bool suppressed);
// Whether a vignette preview flag of the settings is set.
bool PostCropVignettePreview(const wz_params& settings);
// Styles 1 and 2 with a negative amount.
bool PostCropVignetteDarkensWithPriority(const wz_adjust_params& values);

// Appends the stage over the reference rectangle; with a preview flag the
// amount is its sign alone.
void AppendStage_PostCropVignette(dng_host& host, wz_pipe& pipe, const wz_negative& negative, const wz_params& settings,
                                  const dng_int_rect& reference, real64 scale);
