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

dng_int_rect wz_bayer_apart_task::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t - 1, d.l - 1, d.b + 1, d.r + 1);
}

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
      // Means of the nearest samples: sharper interpolations (cubics over
      // samples two pixels apart) ring at the chart's edges, and the fitted
      // geometry was worse with them.
      const uint32 across = uint32(s[-1]) + s[1], down = uint32(s[-step]) + s[step];
      const int32 here = colourAt(row, col);
      if (here == 1) {
        out[1][x] = *s;
        // Red lies along the row on red rows, above and below on blue rows.
        const bool redRow = (row & 1) == 0;
        out[0][x] = uint16(((redRow ? across : down) + 1) >> 1);
        out[2][x] = uint16(((redRow ? down : across) + 1) >> 1);
      } else {
        const uint32 corners = uint32(s[-step - 1]) + s[-step + 1] + s[step - 1] + s[step + 1];
        out[here][x] = *s;
        out[1][x] = uint16((across + down + 2) >> 2);
        out[2 - here][x] = uint16((corners + 2) >> 2);
      }
    }
  }
}

void InterpolateBayerApart(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_bayer_apart_task task(src, dst, plane);
  host.PerformAreaTask(task, dst.Bounds());
}
