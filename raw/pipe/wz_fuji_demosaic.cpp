/*
 * Turns one plane of 2 x 4 mosaic samples into three colour planes, at three output sizes. The
 * Interpolate functions build a task and hand it to the host, which asks SrcArea for the source
 * area of a destination tile and calls ProcessArea with both buffers. The two reductions average
 * neighbouring samples and keep no state between tiles. The full-size task pushes source rows
 * through its thread's ring, where passes read the sub-rows left by earlier ones, so their order
 * within a step matters.
 */
#include "raw/pipe/wz_fuji_demosaic.h"

#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"

namespace {

// Rounds halves up: 10 and 13 give (23 + 1) >> 1 = 12. The sum is taken in 32 bits, so two samples
// of 65535 don't overflow.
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
  // The period of the pattern, so that samples repeated past the source's edges land on positions
  // of their own colour.
  fSrcRepeatV = 2;
  fSrcRepeatH = 4;
  fUnitCell = unitCell;
}

// ProcessArea writes destination pixels in blocks of 2 x 2, so tiles have to be cut on even rows
// and columns; the unit cell asks for that.
wz_fast_fuji_1by2::wz_fast_fuji_1by2(const dng_image& src, dng_image& dst, uint32 plane)
    : wz_fast_fuji_task(src, dst, plane, dng_int_point(2, 2)) {}

dng_int_rect wz_fast_fuji_1by2::SrcArea(const dng_int_rect& d) {
  // The last pair of columns reads p[o + 4], which is source column 2 * d.r, and the last pair of
  // rows reads row d.b; hence one extra of each. Destination columns 0 and 1 need source columns 0
  // to 4.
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
      // Reds lie at p[o], q[o + 2] and p[o + 4], blues at q[o], p[o + 2] and q[o + 4]; both
      // columns of the pair share the middle samples. Row r repeats the colours of p. Greens are
      // copied unchanged.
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
      // The 2 rounds to nearest: 10, 11, 11 and 11 give 45 >> 2 = 11.
      green[j] = uint16((uint32(p[1]) + p[3] + q[1] + q[3] + 2) >> 2);
      blue[j] = Mean2(p[2], q[0]);
    }
  }
}

void InterpolateFastFuji1by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_fast_fuji_1by2 task(src, dst, plane);
  dng_int_rect area = dst.Bounds();
  // ProcessArea writes whole pairs, so an odd size is raised by one: 101 rows become 102.
  area.b += area.b & 1;
  area.r += area.r & 1;
  host.PerformAreaTask(task, area);
}

void InterpolateFastFuji2by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_fast_fuji_2by4 task(src, dst, plane);
  host.PerformAreaTask(task, dst.Bounds());
}

wz_fuji_interpolator::wz_fuji_interpolator(const dng_image& src, dng_image& dst, uint32 plane)
    : wz_ring_demosaic_task(src, dst, 11, 26) {
  SetOnePlaneSource(plane, 3, dng_int_point(2, 4), dng_int_point(4, 4), "two-by-four demosaic");
  // Each step of delay costs two columns on either side, and the last pass has a delay of 11,
  // hence 22.
  fColumnMargin = 22;
  // The oldest row read has age 12 (the green above, in the sharpening), so the ring must hold at
  // least 13 rows.
  fRingRows = 15;
  fThreshold = 65535;
}

dng_int_rect wz_fuji_interpolator::SrcArea(const dng_int_rect& d) {
  // Two destination rows share a source row, so the rows are halved before the margin is added:
  // destination rows 0 to 7 need source rows -11 to 14. An odd bottom would lose its last row
  // here.
  return dng_int_rect((d.t >> 1) - fMargin, d.l - fColumnMargin, (d.b >> 1) + fMargin, d.r + fColumnMargin);
}

void wz_fuji_interpolator::ProcessArea(uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect s = src.fArea;
  const int32 h = int32(s.Height()), w = int32(s.Width());
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const uint16* decode = DecodeTable();
  EncodeTile(src, fSrcPlane, 1);
  wz_row_buffers& ring = fRing[threadIndex];
  // Ring row a holds source row s.t + j - a; sub-row c of it from column x.
  auto sub = [&ring](uint32 a, uint32 c, int32 x) { return ring.SubRow(a, c) + x; };
  // For destination rows 0 to 7 the tile has 26 rows. The last pass first runs at j = 22, writing
  // rows 0 and 1, and j = 25 writes rows 6 and 7, so no flush is needed after the loop.
  for (int32 j = 0; j < h; ++j) {
    std::memcpy(sub(0, 0, 0), src.ConstPixel_T<uint16>(s.t + j, s.l, fSrcPlane), size_t(w) * 2);
    // A pass of delay d works on the row d behind the newest, while that row
    // has d rows of the tile above and below it; its columns shrink by the
    // reach of all passes before.
    auto runs = [&](int32 d) { return d - 1 < j - d && j - d < h - d && w > 4 * d; };
    auto at = [&](int32 d) { return s.t + j - d; };
    if (runs(2)) {
      const uint16* rows[5] = {sub(4, 0, 4), sub(3, 0, 4), sub(2, 0, 4), sub(1, 0, 4), sub(0, 0, 4)};
      k.DemosaicFujiPassA16(rows, sub(2, 1, 4), uint32(w - 8), at(2), s.l + 4);
    }
    if (runs(3)) {
      k.DemosaicFujiPassB16(sub(4, 1, 6), sub(3, 1, 6), sub(2, 1, 6), sub(3, 2, 6), sub(3, 3, 6), uint32(w - 12), at(3),
                            s.l + 6);
    }
    if (runs(5)) {
      const uint16* mosaic[3] = {sub(6, 1, 10), sub(5, 1, 10), sub(4, 1, 10)};
      const uint16* falling[3] = {sub(6, 2, 10), sub(5, 2, 10), sub(4, 2, 10)};
      const uint16* rising[3] = {sub(6, 3, 10), sub(5, 3, 10), sub(4, 3, 10)};
      // Pass D reads sub-row 4 of row 5 in this same step, so both calls have to come before it.
      k.DemosaicFujiPassC16(mosaic, falling, sub(5, 3, 10), sub(5, 4, 10), uint32(w - 20), at(5), s.l + 10, 2000, true);
      k.DemosaicFujiPassC16(mosaic, rising, sub(5, 2, 10), sub(5, 4, 10), uint32(w - 20), at(5), s.l + 10, 2000, false);
    }
    if (runs(6)) {
      const uint16* mosaic[3] = {sub(7, 1, 12), sub(6, 1, 12), sub(5, 1, 12)};
      const uint16* green[3] = {sub(7, 4, 12), sub(6, 4, 12), sub(5, 4, 12)};
      k.DemosaicFujiPassD16(mosaic, green, sub(6, 5, 12), sub(6, 6, 12), uint32(w - 24), at(6), s.l + 12);
      k.DemosaicFujiPassE16(sub(6, 4, 12), sub(6, 5, 12), sub(6, 6, 12), sub(6, 12, 12), sub(6, 13, 12), sub(6, 14, 12),
                            uint32(w - 24));
    }
    if (runs(7)) {
      const uint16* rgb[9] = {sub(8, 12, 14), sub(8, 13, 14), sub(8, 14, 14), sub(7, 12, 14), sub(7, 13, 14),
                              sub(7, 14, 14), sub(6, 12, 14), sub(6, 13, 14), sub(6, 14, 14)};
      uint16* out[3] = {sub(7, 15, 14), sub(7, 16, 14), sub(7, 17, 14)};
      k.DemosaicFujiPassF16(rgb, out, uint32(w - 28), at(7), s.l + 14);
    }
    if (runs(8)) {
      const uint16* greens[3] = {sub(9, 13, 16), sub(8, 13, 16), sub(7, 13, 16)};
      const uint16* first[3] = {sub(8, 12, 16), sub(8, 13, 16), sub(8, 14, 16)};
      const uint16* second[3] = {sub(8, 15, 16), sub(8, 16, 16), sub(8, 17, 16)};
      uint16* out[3] = {sub(8, 18, 16), sub(8, 19, 16), sub(8, 20, 16)};
      k.DemosaicFujiPassG16(greens, first, second, out, uint32(w - 32), at(8), s.l + 16);
      // Decoded in place once pass G is done. Pass H reads row 8 in this same step, so the
      // decoding can't move below it.
      for (uint16* row : out) k.MapRow16(row, row, uint32(w - 32), decode);
    }
    if (runs(9)) {
      const uint16* planes[9] = {sub(10, 18, 18), sub(10, 19, 18), sub(10, 20, 18), sub(9, 18, 18), sub(9, 19, 18),
                                 sub(9, 20, 18),  sub(8, 18, 18),  sub(8, 19, 18),  sub(8, 20, 18)};
      uint16* rowA[3] = {sub(9, 21, 18), sub(9, 22, 18), sub(9, 23, 18)};  // R, G, B of grid rows 2i and 2i + 1
      // Sub-row 2 is used a second time: pass C last reads it at age 6, so by age 9 it is free for
      // blue.
      uint16* rowB[3] = {sub(9, 24, 18), sub(9, 25, 18), sub(9, 2, 18)};
      k.DemosaicFujiPassH16(planes, rowA, rowB, uint32(w - 36), s.l + 18, fThreshold);
    }
    if (runs(10)) {
      // Grid rows: 2i - 1 is the older row's second, 2i + 2 the newer row's
      // first; A holds R, G, B in sub-rows 21 to 23, B in 24, 25 and 2.
      const uint16* rowsA[9] = {sub(11, 24, 20), sub(11, 25, 20), sub(11, 2, 20),  sub(10, 21, 20), sub(10, 22, 20),
                                sub(10, 23, 20), sub(10, 24, 20), sub(10, 25, 20), sub(10, 2, 20)};
      k.SmoothFujiRow16(rowsA, sub(10, 3, 20), sub(10, 4, 20), uint32(w - 40));
      const uint16* rowsB[9] = {sub(10, 21, 20), sub(10, 22, 20), sub(10, 23, 20), sub(10, 24, 20), sub(10, 25, 20),
                                sub(10, 2, 20),  sub(9, 21, 20),  sub(9, 22, 20),  sub(9, 23, 20)};
      // Sub-row 12 can be overwritten here because its last reader, pass G, was done with it at
      // age 8.
      k.SmoothFujiRow16(rowsB, sub(10, 5, 20), sub(10, 12, 20), uint32(w - 40));
    }
    if (runs(11)) {
      const bool sharpen = fSrcPlane == 0;
      const uint32 n = uint32(w - 44);
      // This call makes grid row 2i, with the older source row's second green above it; the next
      // makes 2i + 1, with the newer row's first green below it.
      k.SharpenFujiRow16(sub(12, 25, 22), sub(11, 22, 22), sub(11, 25, 22), sub(11, 3, 22), sub(11, 4, 22),
                         sub(11, 6, 22), sub(11, 7, 22), sub(11, 8, 22), n, fThreshold, sharpen);
      k.SharpenFujiRow16(sub(11, 22, 22), sub(11, 25, 22), sub(10, 22, 22), sub(11, 5, 22), sub(11, 12, 22),
                         sub(11, 9, 22), sub(11, 10, 22), sub(11, 11, 22), n, fThreshold, sharpen);
      const dng_int_rect& d = dst.fArea;
      for (int32 half = 0; half < 2; ++half) {
        const int32 row = 2 * at(11) + half;
        if (row < d.t || row >= d.b) continue;
        // Column 22 of the ring is d.l, because SrcArea started the tile 22 columns to the left.
        for (uint32 p = 0; p < 3; ++p)
          std::memcpy(dst.DirtyPixel_T<uint16>(row, d.l, p), sub(11, 6 + 3 * half + p, 22), size_t(d.Width()) * 2);
      }
    }
    // Ages the rows by one: what was sub(a, ...) is sub(a + 1, ...) in the next step, so pointers
    // from sub must not be kept across it.
    ring.RotateRowPointers(fRingRows);
  }
}

void InterpolateFuji(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  wz_fuji_interpolator task(src, dst, plane);
  dng_int_rect area = dst.Bounds();
  area.b = (area.b + 3) & ~3;
  area.r = (area.r + 3) & ~3;
  host.PerformAreaTask(task, area);
}
