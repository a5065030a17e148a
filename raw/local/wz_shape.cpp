/*
 * Supplies the base-class fallbacks of a shape and two helpers built on its virtual methods.
 * IntBounds rests on Bounds and RenderShapeMaskToImage on RenderMaskBinary8, and both of those
 * throw until a derived shape overrides them. The mask filler walks the image in its own repeating
 * tiles and lets the shape write straight into each tile's buffer.
 */
#include "raw/local/wz_shape.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"

namespace {

// The clamp comes before the cast because converting a double outside the int32 range is
// undefined. NaN is caught first, since a clamp would not remove it.
int32 SaturatedEdge(real64 edge) {
  if (std::isnan(edge)) return 0;
  return int32(std::clamp(edge, -2147483648.0, 2147483647.0));
}

}  // namespace

dng_real_rect wz_shape::Bounds() const { dng_throw_program_error("wz_shape::Bounds not implemented"); }

void wz_shape::RenderMaskBinary8(uint8*, int32, int32, uint32, uint32, int32) const {
  dng_throw_program_error("wz_shape::RenderMaskBinary8 not implemented");
}

void wz_shape::RetouchClone32(const real32*, int32, int32, real32*, int32, int32, uint32, int32, int32, uint32, uint32,
                              real32) const {
  dng_throw_program_error("wz_shape::RetouchClone32 not implemented");
}

dng_int_rect wz_shape::IntBounds() const {
  const dng_real_rect b = Bounds();
  return dng_int_rect(SaturatedEdge(std::floor(b.t)), SaturatedEdge(std::floor(b.l)), SaturatedEdge(std::ceil(b.b)),
                      SaturatedEdge(std::ceil(b.r)));
}

void RenderShapeMaskToImage(dng_image& image, const wz_shape& shape) {
  const dng_int_rect bounds = image.Bounds();
  if (bounds.IsEmpty()) return;
  const dng_int_rect tile = image.RepeatingTile();
  const int64 th = std::max<int64>(tile.Height(), 1), tw = std::max<int64>(tile.Width(), 1);
  // Tiles repeat from the repeating tile's corner.
  auto first = [](int64 edge, int64 origin, int64 size) {
    // Floor division, also for edges before the origin: with origin 0 and size 256, edge 300 gives
    // 256 and edge -10 gives -256, so the first tile never starts past the edge.
    const int64 d = edge - origin;
    return origin + (d >= 0 ? d / size : -((-d + size - 1) / size)) * size;
  };
  for (int64 t = first(bounds.t, tile.t, th); t < bounds.b; t += th) {
    for (int64 l = first(bounds.l, tile.l, tw); l < bounds.r; l += tw) {
      const dng_int_rect area =
          dng_int_rect_intersection(bounds, dng_int_rect(int32(t), int32(l), int32(std::min<int64>(t + th, bounds.b)),
                                                         int32(std::min<int64>(l + tw, bounds.r))));
      if (area.IsEmpty()) continue;
      dng_dirty_tile_buffer buffer(image, area);
      shape.RenderMaskBinary8(buffer.DirtyPixel_T<uint8>(area.t, area.l, 0), area.t, area.l, area.Height(),
                              area.Width(), buffer.fRowStep);
    }
  }
}
