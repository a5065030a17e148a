/*
 * Turns a list of brush masks into a bounding rectangle, worked out once at construction, and into
 * per-pixel weights rendered on request. Both render methods build the requested rectangle, have
 * RenderShapeMasks draw the masks over it and read the weights back from plane 0. The rendered
 * buffer is addressed in image coordinates, while the callers' pointers start at the rectangle's
 * top left pixel. No rendering is kept between calls.
 */
#include "raw/local/wz_masked_shape.h"

#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_mask_render.h"
#include "raw/local/wz_temp_pixel_buffer.h"

namespace {

// The masks over the area in plane 0 of a buffer of the allocator's; null
// when nothing was drawn.
std::unique_ptr<wz_temp_pixel_buffer> RenderShapeMasks(const std::vector<wz_mask_ref>& masks,
                                                       const wz_local_render_context& context,
                                                       dng_memory_allocator& allocator, const dng_int_rect& area) {
  dng_pixel_buffer shape;
  shape.fArea = area;
  shape.fPixelType = ttFloat;
  shape.fPixelSize = 4;
  // Two float planes: callers read plane 0, and plane 1 is handed to the renderer beside it.
  auto rendered = std::make_unique<wz_temp_pixel_buffer>(allocator, shape, 2);
  wz_range_buffer range;
  if (!RenderMaskList(masks, area, *rendered, 0, *rendered, 1, context, nullptr, range, allocator, false))
    return nullptr;
  return rendered;
}

}  // namespace

wz_masked_shape::wz_masked_shape(wz_negative& negative, std::vector<wz_mask_ref> masks, dng_memory_allocator& allocator,
                                 uint32 level)
    : fContext(std::make_unique<wz_local_render_context>(negative, nullptr, nullptr, level)),
      fMasks(std::move(masks)),
      fAllocator(allocator) {
  // Needs fContext and fMasks, so it runs in the body, after both are initialised.
  ComputeBounds();
}

wz_masked_shape::wz_masked_shape(std::unique_ptr<const wz_local_render_context> context, std::vector<wz_mask_ref> masks,
                                 dng_memory_allocator& allocator)
    : fContext(std::move(context)), fMasks(std::move(masks)), fAllocator(allocator) {
  ComputeBounds();
}

wz_masked_shape::~wz_masked_shape() = default;

void wz_masked_shape::ComputeBounds() {
  dng_int_rect bounds;
  for (const wz_mask_ref& m : fMasks) {
    // Null entries are skipped, and the kind test is what makes the static cast below valid.
    if (!m || m->Kind() != kWZMaskPaint) continue;
    const auto& paint = static_cast<const wz_mask_paint&>(*m);
    bounds = dng_int_rect_union(bounds, DabBoundsUnion(paint, *fContext, 0, paint.Dabs().size()));
  }
  fBounds = dng_real_rect(bounds.t, bounds.l, bounds.b, bounds.r);
}

void wz_masked_shape::RenderMaskBinary8(uint8* dst, int32 top, int32 left, uint32 rows, uint32 cols,
                                        int32 rowStep) const {
  if (rows == 0 || cols == 0) return;
  const dng_int_rect area(top, left, top + int32(rows), left + int32(cols));
  const auto rendered = RenderShapeMasks(fMasks, *fContext, fAllocator, area);
  if (!rendered) {
    // The destination must still be written when nothing was drawn, or the caller would read stale
    // bytes as mask.
    gDNGKernelTable.SetArea8(dst, 0, rows, cols, 1, rowStep, 1, 0);
    return;
  }
  for (uint32 r = 0; r < rows; ++r) {
    const real32* m = rendered->ConstPixel_T<real32>(top + int32(r), left, 0);
    uint8* d = dst + ptrdiff_t(r) * rowStep;
    // The test is against exactly 0, so a faint feathered weight such as 0.001 already gives 255.
    for (uint32 c = 0; c < cols; ++c) d[c] = m[c] != 0.0f ? 255 : 0;
  }
}

void wz_masked_shape::RetouchClone32(const real32* src, int32 srcRowStep, int32 srcPlaneStep, real32* dst,
                                     int32 dstRowStep, int32 dstPlaneStep, uint32 planes, int32 top, int32 left,
                                     uint32 rows, uint32 cols, real32 opacity) const {
  if (rows == 0 || cols == 0) return;
  const dng_int_rect area(top, left, top + int32(rows), left + int32(cols));
  const auto rendered = RenderShapeMasks(fMasks, *fContext, fAllocator, area);
  // No masks drawn means weight 0 everywhere, so the destination stays as it is.
  if (!rendered) return;
  for (uint32 r = 0; r < rows; ++r) {
    const real32* m = rendered->ConstPixel_T<real32>(top + int32(r), left, 0);
    for (uint32 c = 0; c < cols; ++c) {
      const real32 w = m[c] * opacity;
      for (uint32 p = 0; p < planes; ++p) {
        const ptrdiff_t s = ptrdiff_t(r) * srcRowStep + ptrdiff_t(p) * srcPlaneStep + c;
        const ptrdiff_t d = ptrdiff_t(r) * dstRowStep + ptrdiff_t(p) * dstPlaneStep + c;
        // Moves the destination toward the source by w. With mask 0.5 and opacity 0.5, w is 0.25,
        // and a destination of 0.2 under a source of 0.6 becomes 0.3. The steps count floats, not
        // bytes.
        dst[d] = dst[d] + (src[s] - dst[d]) * w;
      }
    }
  }
}
