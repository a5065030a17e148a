#include "raw/pipe/wz_fuji_demosaic.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

inline uint16 Mean2(uint32 a, uint32 b) { return uint16((a + b + 1) >> 1); }

}  // namespace

wz_fast_fuji_task::wz_fast_fuji_task(const dng_image& src, dng_image& dst, uint32 plane, const dng_int_point& unitCell)
    : dng_filter_task(src, dst) {
  if (plane >= src.Planes() || dst.Planes() < 3) dng_throw_program_error("two-by-four reduction plane mismatch");
  if (src.PixelType() != ttShort || dst.PixelType() != ttShort) {
    dng_throw_program_error("two-by-four reduction needs 16-bit images");
  }
  fSrcPlane = plane;
  fSrcPlanes = 1;
  fSrcPixelType = ttShort;
  fDstPlanes = 3;
  fDstPixelType = ttShort;
  fSrcRepeatV = 2;
  fSrcRepeatH = 4;
  fUnitCell = unitCell;
}

wz_fast_fuji_1by2::wz_fast_fuji_1by2(const dng_image& src, dng_image& dst, uint32 plane)
    : wz_fast_fuji_task(src, dst, plane, dng_int_point(2, 2)) {}

dng_int_rect wz_fast_fuji_1by2::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t, d.l * 2, d.b + 1, d.r * 2 + 1);
}

void wz_fast_fuji_1by2::ProcessArea(uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect area = dst.fArea;
  for (int32 i = area.t; i < area.b; i += 2) {
    const uint16* p = src.ConstPixel_T<uint16>(i, area.l * 2, fSrcPlane);
    const uint16* q = src.ConstPixel_T<uint16>(i + 1, area.l * 2, fSrcPlane);
    const uint16* r = src.ConstPixel_T<uint16>(i + 2, area.l * 2, fSrcPlane);
    for (int32 j = area.l; j < area.r; j += 2) {
      const int32 o = (j - area.l) * 2;
      uint16* row0[3];
      uint16* row1[3];
      for (uint32 c = 0; c < 3; ++c) {
        row0[c] = dst.DirtyPixel_T<uint16>(i, j, c);
        row1[c] = dst.DirtyPixel_T<uint16>(i + 1, j, c);
      }
      row0[0][0] = Mean2(p[o], q[o + 2]);
      row0[1][0] = p[o + 1];
      row0[2][0] = Mean2(q[o], p[o + 2]);
      row0[0][1] = Mean2(q[o + 2], p[o + 4]);
      row0[1][1] = p[o + 3];
      row0[2][1] = Mean2(q[o + 4], p[o + 2]);
      row1[0][0] = Mean2(r[o], q[o + 2]);
      row1[1][0] = q[o + 1];
      row1[2][0] = Mean2(r[o + 2], q[o]);
      row1[0][1] = Mean2(r[o + 4], q[o + 2]);
      row1[1][1] = q[o + 3];
      row1[2][1] = Mean2(r[o + 2], q[o + 4]);
    }
  }
}

wz_fast_fuji_2by4::wz_fast_fuji_2by4(const dng_image& src, dng_image& dst, uint32 plane)
    : wz_fast_fuji_task(src, dst, plane, dng_int_point(1, 1)) {
  fMaxTileSize = dng_int_point(128, 64);
}

dng_int_rect wz_fast_fuji_2by4::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t * 2, d.l * 4, d.b * 2, d.r * 4);
}

void wz_fast_fuji_2by4::ProcessArea(uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect area = dst.fArea;
  for (int32 i = area.t; i < area.b; ++i) {
    const uint16* p = src.ConstPixel_T<uint16>(2 * i, area.l * 4, fSrcPlane);
    const uint16* q = src.ConstPixel_T<uint16>(2 * i + 1, area.l * 4, fSrcPlane);
    uint16* red = dst.DirtyPixel_T<uint16>(i, area.l, 0);
    uint16* green = dst.DirtyPixel_T<uint16>(i, area.l, 1);
    uint16* blue = dst.DirtyPixel_T<uint16>(i, area.l, 2);
    for (int32 j = 0; j < int32(area.Width()); ++j, p += 4, q += 4) {
      red[j] = Mean2(p[0], q[2]);
      green[j] = uint16((uint32(p[1]) + p[3] + q[1] + q[3] + 2) >> 2);
      blue[j] = Mean2(p[2], q[0]);
    }
  }
}

void InterpolateFastFuji1by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_fast_fuji_1by2 task(src, dst, plane);
  dng_int_rect area = dst.Bounds();
  area.b += area.b & 1;
  area.r += area.r & 1;
  host.PerformAreaTask(task, area);
}

void InterpolateFastFuji2by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_fast_fuji_2by4 task(src, dst, plane);
  host.PerformAreaTask(task, dst.Bounds());
}
