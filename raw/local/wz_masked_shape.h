// The shape of a retouch spot painted with brush masks: its region is the
// union of those masks, rendered by the local-correction mask renderer, and
// its soft edge is the masks' own flow and feather.
#pragma once

#include <memory>
#include <vector>

#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_mask.h"
#include "raw/local/wz_shape.h"

class dng_memory_allocator;
class wz_negative;

class wz_masked_shape : public wz_shape {
 public:
  // The negative's level, without settings or a transform.
  wz_masked_shape(wz_negative& negative, std::vector<wz_mask_ref> masks, dng_memory_allocator& allocator, uint32 level);
  wz_masked_shape(std::unique_ptr<const wz_local_render_context> context, std::vector<wz_mask_ref> masks,
                  dng_memory_allocator& allocator);
  ~wz_masked_shape() override;

  // The union of the paint masks' dab bounds; (0, 0, 0, 0) without any.
  dng_real_rect Bounds() const override { return fBounds; }
  // 255 wherever the rendered masks are not exactly 0.
  void RenderMaskBinary8(uint8* dst, int32 top, int32 left, uint32 rows, uint32 cols, int32 rowStep) const override;
  // The rendered masks times the opacity as the clone weight.
  void RetouchClone32(const real32* src, int32 srcRowStep, int32 srcPlaneStep, real32* dst, int32 dstRowStep,
                      int32 dstPlaneStep, uint32 planes, int32 top, int32 left, uint32 rows, uint32 cols,
                      real32 opacity) const override;

 private:
  void ComputeBounds();

  std::unique_ptr<const wz_local_render_context> fContext;
  std::vector<wz_mask_ref> fMasks;
  dng_real_rect fBounds;
  dng_memory_allocator& fAllocator;
};
