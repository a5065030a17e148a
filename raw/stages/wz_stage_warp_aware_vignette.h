// Lens vignetting corrected where the pixel came from: the manual and the
// lens-profile vignette gains evaluated at each pixel's source position
// under the image's geometric corrections, so that the correction follows
// the image through distortion and perspective correction.
#pragma once

#include <memory>

#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_vignette_function.h"
#include "raw/stages/wz_warp_transform.h"

class dng_host;
class wz_negative;
class wz_params;
class wz_pipe;

class wz_stage_warp_aware_vignette final : public wz_pipe_stage {
 public:
  // calculator is required; second and transform may be null. The
  // transform must be initialised for the render.
  wz_stage_warp_aware_vignette(std::unique_ptr<wz_vignette_calculator> calculator,
                               std::unique_ptr<wz_vignette_calculator> second,
                               std::unique_ptr<wz_warp_transform> transform);

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  std::unique_ptr<wz_vignette_calculator> fCalculator;
  std::unique_ptr<wz_vignette_calculator> fSecondCalculator;
  std::unique_ptr<wz_warp_transform> fTransform;
  uint32 fScratchPlanes = 3;
  uint32 fScratchBytes = 0;
};

// Appends the stage when "VignetteAmount" or a lens-profile vignette asks
// for a gain. transform: the geometric corrections the pipe's pixels carry
// (null when none), initialised here; bounds: the pipe's pixels; reference:
// the image the manual vignette's corners and the transform span. True
// when appended.
bool AppendStage_WarpAwareVignette(dng_host& host, wz_pipe& pipe, const wz_negative& negative,
                                   const wz_params& settings, const dng_int_rect& bounds, const dng_int_rect& reference,
                                   std::unique_ptr<wz_warp_transform> transform);
