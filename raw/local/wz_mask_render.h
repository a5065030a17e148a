// Masks into single-precision planes of one pyramid level: 0 where a mask
// does not apply, 1 where it fully does (lists with negative MaskValue go
// below 0). Paint masks draw their dabs and gradients their ramps through
// the raw kernel table; polygon, ellipse and clip masks draw nothing here.
// The constant tests answer without pixels whether a mask or a list is one
// value over an area.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/kernels/wz_mask_kernels.h"
#include "raw/local/wz_mask.h"
#include "raw/local/wz_temp_pixel_buffer.h"

class dng_image;
class wz_local_render_context;
class wz_mask_gradient;
class wz_mask_paint;

// Where range-limited dabs take their colour window from: the colour at a
// dab's centre, and per pyramid level an image whose planes 0..2 hold L, a
// and b (one plane holds L alone), as 16-bit codes that the range test reads
// as code / 65535 or as floats taken as they are.
class wz_color_range_source {
 public:
  virtual ~wz_color_range_source() = default;
  // The window of the dab at this normalised centre and radius.
  virtual wz_range_mask_params RangeFor(const dng_point_real64& center, real64 radius) const = 0;
  // Null when the source has no image for the level.
  virtual const dng_image* LevelImage(uint32 level) const = 0;
};

// The range planes of one rendered area, made on the first range dab.
using wz_range_buffer = std::unique_ptr<wz_temp_pixel_buffer>;

// Renders onto what the plane's area holds; true when anything was drawn.
// The buffer holds 32-bit floats with columns next to each other.
bool RenderMask(const wz_mask& mask, const dng_int_rect& area, dng_pixel_buffer& buffer, uint32 plane,
                const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator);

// Dabs [first, first + count) of the mask. An erasing dab is passed over
// until a dab of this call has painted (the plane is 0 there), unless
// eraseAlways.
bool RenderDabs(const wz_mask_paint& mask, const dng_int_rect& area, dng_pixel_buffer& buffer, uint32 plane,
                const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator, size_t first, size_t count,
                bool eraseAlways);

// The masks composed into one plane, each blended towards its MaskValue
// through the scratch plane (shaped like the destination). Without keep the
// area starts at 0.
bool RenderMaskList(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area, dng_pixel_buffer& buffer,
                    uint32 plane, dng_pixel_buffer& scratch, uint32 scratchPlane,
                    const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                    wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator, bool keep);

// True with the value when rendering the mask over the area gives that one
// value everywhere (onto 0).
bool MaskConstantOver(const wz_local_render_context& context, const wz_mask& mask, const dng_int_rect& area,
                      real32& value);
bool MaskListConstantOver(const wz_local_render_context& context, const std::vector<wz_mask_ref>& masks,
                          const dng_int_rect& area, real32& value);

// The union of the whole-pixel bounds of the dabs [first, first + count)
// that have a flow; empty past the end.
dng_int_rect DabBoundsUnion(const wz_mask_paint& mask, const wz_local_render_context& context, size_t first,
                            size_t count);

// The ramp of a gradient at pixel positions: 0 on the line through the zero
// point, 1 on the parallel line through the full point. Invalid (false)
// for coinciding points.
struct wz_gradient_ramp {
  bool valid = false;
  real64 zeroV = 0.0, zeroH = 0.0, a = 1.0, dv = 0.0, dh = 0.0, n2 = 1.0;
  wz_gradient_ramp(const wz_mask_gradient& mask, const wz_local_render_context& context);
  real64 At(real64 v, real64 h) const { return (dv * (v - zeroV) + a * dh * (h - zeroH)) / n2; }
};
