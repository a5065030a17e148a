#include "raw/pipe/wz_bayer_apart.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"

wz_bayer_apart_task::wz_bayer_apart_task(const dng_image& src, dng_image& dst, uint32 plane)
    : dng_filter_task(src, dst) {
  if (plane >= src.Planes() || dst.Planes() < 3) dng_throw_program_error("Bayer demosaic plane mismatch");
  if (src.PixelType() != ttShort || dst.PixelType() != ttShort)
    dng_throw_program_error("Bayer demosaic apart needs 16-bit images");
  fSrcPlane = plane;
  fSrcPlanes = 1;
  fSrcPixelType = ttShort;
  fDstPlanes = 3;
  fDstPixelType = ttShort;
  fSrcRepeatV = 2;
  fSrcRepeatH = 2;
  fMaxTileSize = dng_int_point(128, 256);
}

dng_int_rect wz_bayer_apart_task::SrcArea(const dng_int_rect& d) { return dng_int_rect(d.t - 3, d.l - 3, d.b + 3, d.r + 3); }

namespace {

// The cubic through four samples two pixels apart, halfway between the
// middle two: a colour's own samples carry its edges where bilinear means
// would soften them by half a sample.
inline int32 HalfwayCubic(int32 a, int32 b, int32 c, int32 d) { return 9 * (b + c) - (a + d); }

inline uint16 Pin16(int32 sixteenths) {
  const int32 v = (sixteenths + 8) >> 4;
  return uint16(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

}  // namespace

void wz_bayer_apart_task::ProcessArea(uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect area = dst.fArea;
  const int32 step = src.fRowStep;
  // Colour of (row, col): 0 red, 1 green, 2 blue.
  const auto colourAt = [](int32 row, int32 col) { return (row & 1) == (col & 1) ? ((row & 1) ? 2 : 0) : 1; };
  for (int32 row = area.t; row < area.b; ++row) {
    const uint16* s = src.ConstPixel_T<uint16>(row, area.l, fSrcPlane);
    uint16* out[3];
    for (uint32 p = 0; p < 3; ++p) out[p] = dst.DirtyPixel_T<uint16>(row, area.l, p);
    for (int32 col = area.l; col < area.r; ++col, ++s) {
      const int32 x = col - area.l;
      const auto along = [&](const uint16* at, int32 stride) {
        return HalfwayCubic(at[-3 * stride], at[-stride], at[stride], at[3 * stride]);
      };
      const int32 here = colourAt(row, col);
      if (here == 1) {
        out[1][x] = *s;
        // Red lies along the row on red rows, above and below on blue rows.
        const bool redRow = (row & 1) == 0;
        out[0][x] = Pin16(redRow ? along(s, 1) : along(s, step));
        out[2][x] = Pin16(redRow ? along(s, step) : along(s, 1));
      } else {
        out[here][x] = *s;
        // Green's four neighbours are its nearest samples, one pixel away.
        out[1][x] = uint16((uint32(s[-1]) + s[1] + s[-step] + s[step] + 2) >> 2);
        // The other colour: the cubic across the rows of cubics along them.
        const int32 rows[4] = {along(s - 3 * step, 1), along(s - step, 1), along(s + step, 1), along(s + 3 * step, 1)};
        const int32 v = HalfwayCubic(rows[0], rows[1], rows[2], rows[3]);
        out[2 - here][x] = Pin16((v + 8) >> 4);
      }
    }
  }
}

void InterpolateBayerApart(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_bayer_apart_task task(src, dst, plane);
  host.PerformAreaTask(task, dst.Bounds());
}
