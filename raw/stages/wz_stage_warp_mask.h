// Fading to a fixed dark grey the pixels whose source position under the
// geometric corrections falls outside the image, so that the areas a
// correction uncovers show no smeared edge pixels. Runs after the image has
// been scaled for output, on signed 16-bit tiles in place.
#pragma once

#include <memory>

#include "dng/foundation/dng_matrix.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_warp_transform.h"

class dng_host;
class wz_pipe;

// The uncovered fill, one eighth of full scale in the signed form.
inline constexpr int16 kWZWarpMaskFill = -24576;

class wz_stage_warp_mask final : public wz_pipe_stage {
 public:
  // The transform initialised for the render; reference: the image in the
  // transform's pixel space; matrix (on (v, h, 1)): from the transform's
  // destination pixels to the pixels this stage sees.
  wz_stage_warp_mask(std::unique_ptr<wz_warp_transform> transform, const dng_int_rect& reference,
                     const dng_matrix& matrix);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  std::unique_ptr<wz_warp_transform> fTransform;
  dng_int_rect fBounds;
  uint32 fScratchBytes = 0;
  real32 fMaskMatrix[6] = {1, 0, 0, 0, 1, 0};
};

// Appends the mask when the transform (null: nothing) may uncover the
// border and the coverage test of the crop finds that it does. maskArea:
// the stage's pixels; size (rows, columns) scales the unit square onto them.
// True when appended.
bool AppendStage_WarpMask(dng_host& host, wz_pipe& pipe, std::unique_ptr<wz_warp_transform> transform,
                          const dng_int_rect& maskArea, const dng_int_rect& reference, const dng_matrix& matrix,
                          const dng_int_point& size);
