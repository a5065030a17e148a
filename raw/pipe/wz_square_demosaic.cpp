/*
 * Rebuilds four full planes from a one-plane 16-bit mosaic, or smooths a four-plane image, working
 * tile by tile in a log encoding. Rows enter a ring of row buffers belonging to the thread, and
 * the passes trail the newest row by fixed distances, writing to sub-rows of their own, until
 * FinishRow runs a last kernel on decoded values and copies the result out. Start must run first,
 * as it allocates the rings and the shared log tables.
 */
#include "raw/pipe/wz_square_demosaic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/simd/wz_encodings.h"

namespace {

// The 16-bit log encoding of the unit range and its inverse as tables.
void MakeLogTables(dng_memory_allocator& memory, std::unique_ptr<dng_memory_block>& encodeBlock,
                   std::unique_ptr<dng_memory_block>& decodeBlock) {
  encodeBlock = memory.Allocate(65536 * 2);
  decodeBlock = memory.Allocate(65536 * 2);
  uint16* encode = static_cast<uint16*>(encodeBlock->Buffer());
  uint16* decode = static_cast<uint16*>(decodeBlock->Buffer());
  for (uint32 i = 0; i < 65536; ++i) {
    encode[i] = i >= 65535 ? 65535 : uint16(std::lround(log_encode_unit(i / 65535.0) * 65535.0));
    decode[i] = uint16(std::lround(std::min(std::max(log_decode_unit(i / 65535.0), 0.0), 1.0) * 65535.0));
  }
}

}  // namespace

// Rounds the row size up to the alignment, then widens it until no later row starts close to a
// multiple of 64 KiB from row 0. With 4096 bytes, 17 rows and alignment 16, row 16 would lie at
// 65536, so 4112 is taken. After 64 failed tries the first step is used.
uint32 ChooseRowStep(uint32 bytes, uint32 rows, uint32 alignment) {
  if (alignment == 0) alignment = 1;
  const uint32 first = (bytes + alignment - 1) / alignment * alignment;
  for (uint32 k = 0; k < 64; ++k) {
    const uint64 step = uint64(first) + uint64(k) * alignment;
    bool ok = true;
    for (uint32 j = 1; ok && j < rows; ++j) {
      const uint64 offset = j * step;
      const uint32 low = uint32(offset & 0xFFFF);
      ok = !(offset > 0xFF80 && (low < 128 || low > 0xFF80));
    }
    if (ok) return uint32(step);
  }
  return first;
}

void wz_row_buffers::Allocate(dng_memory_allocator& allocator, uint32 rows, uint32 subRows, uint32 subRowBytes,
                              uint32 alignment, uint32 leadBytes, uint32 tailBytes) {
  const uint32 step = ChooseRowStep(subRowBytes, rows * subRows, alignment);
  const uint64 bytes =
      dng_checked_multiply(dng_checked_multiply(uint64(rows), uint64(subRows)), uint64(step)) + leadBytes + tailBytes;
  fBlock = allocator.Allocate(bytes);
  std::memset(fBlock->Buffer(), 0, size_t(bytes));
  fRowCount = rows;
  fStep = int32(step);
  fRows.resize(rows);
  uint8* base = static_cast<uint8*>(fBlock->Buffer()) + leadBytes;
  for (uint32 k = 0; k < rows; ++k) fRows[k] = base + uint64(k) * subRows * step;
}

void wz_row_buffers::RotateRowPointers(uint32 rows) {
  rows = std::min<uint32>(rows, uint32(fRows.size()));
  if (rows < 2) return;
  // The last of these pointers comes to the front: row k becomes row k + 1, and the oldest row's
  // memory is reused as row 0. No pixels move.
  std::rotate(fRows.begin(), fRows.begin() + (rows - 1), fRows.begin() + rows);
}

// The ring needs margin + 2 rows: row 0 is the newest, and the finishing step centres on row
// margin and also reads the older row margin + 1. Margin 6 therefore uses rows 0 to 7.
wz_ring_demosaic_task::wz_ring_demosaic_task(const dng_image& src, dng_image& dst, int32 margin, uint32 subRows)
    : dng_filter_task(src, dst),
      fMargin(margin),
      fColumnMargin(margin),
      fRingRows(uint32(margin) + 2),
      fSubRows(subRows) {}

dng_int_rect wz_ring_demosaic_task::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t - fMargin, d.l - fMargin, d.b + fMargin, d.r + fMargin);
}

void wz_ring_demosaic_task::Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
                                  dng_abort_sniffer* sniffer) {
  dng_filter_task::Start(threadCount, tileSize, allocator, sniffer);
  dng_memory_allocator& memory = allocator ? *allocator : gDefaultDNGAllocator;
  // Two bytes per pixel for the tile and a margin on both sides, plus 32 spare: margin 6 and width
  // 256 give 24 + 512 + 32 = 568.
  const uint32 subRowBytes = 4 * uint32(fColumnMargin) + 2 * uint32(std::max(tileSize.h, 0)) + 32;
  for (uint32 i = 0; i < std::min(threadCount, kMaxMPThreads); ++i) {
    fRing[i].Allocate(memory, fRingRows, fSubRows, subRowBytes, 16, 16, 16);
  }
  MakeLogTables(memory, fEncode, fDecode);
}

void wz_ring_demosaic_task::SetOnePlaneSource(uint32 plane, uint32 dstPlanes, const dng_int_point& repeat,
                                              const dng_int_point& unitCell, const char* what) {
  if (plane >= fSrcImage.Planes() || fDstImage.Planes() < dstPlanes) {
    dng_throw_program_error((std::string(what) + " plane mismatch").c_str());
  }
  if (fSrcImage.PixelType() != ttShort || fDstImage.PixelType() != ttShort) {
    dng_throw_program_error((std::string(what) + " needs 16-bit images").c_str());
  }
  fSrcPlane = plane;
  fSrcPlanes = 1;
  fSrcPixelType = ttShort;
  fDstPlanes = dstPlanes;
  fDstPixelType = ttShort;
  fSrcRepeatV = uint32(repeat.v);
  fSrcRepeatH = uint32(repeat.h);
  fUnitCell = unitCell;
}

void wz_ring_demosaic_task::EncodeTile(dng_pixel_buffer& src, uint32 firstPlane, uint32 planes) const {
  const uint16* encode = static_cast<const uint16*>(fEncode->Buffer());
  for (uint32 p = firstPlane; p < firstPlane + planes; ++p)
    for (int32 r = src.fArea.t; r < src.fArea.b; ++r) {
      // The tile is encoded in place, so this must run exactly once, before its rows are copied
      // into the ring.
      uint16* row = src.DirtyPixel_T<uint16>(r, src.fArea.l, p);
      gWZRawKernelTable.MapRow16(row, row, src.fArea.Width(), encode);
    }
}

void wz_ring_demosaic_task::FinishRow(wz_row_buffers& ring, uint32 centre, uint32 inSub, uint32 outSub, int32 width,
                                      int32 row, dng_pixel_buffer& dst) const {
  const uint16* rows[12];
  uint16* out[4];
  for (uint32 p = 0; p < 4; ++p) {
    // Higher ring indexes are older, so centre + 1 is the row above. The output has sub-rows of
    // its own because the next row still reads this row's input as its upper neighbour.
    rows[p] = ring.SubRow(centre + 1, inSub + p) + fMargin;
    rows[4 + p] = ring.SubRow(centre, inSub + p) + fMargin;
    rows[8 + p] = ring.SubRow(centre - 1, inSub + p) + fMargin;
    out[p] = ring.SubRow(centre, outSub + p) + fMargin;
  }
  gWZRawKernelTable.DemosaicSquarePassD16(rows, out, uint32(width - 2 * fMargin), fThreshold);
  const dng_int_rect& d = dst.fArea;
  if (row < d.t || row >= d.b) return;
  for (uint32 p = 0; p < 4; ++p) std::memcpy(dst.DirtyPixel_T<uint16>(row, d.l, p), out[p], size_t(d.Width()) * 2);
}

wz_square_interpolator::wz_square_interpolator(const dng_image& src, dng_image& dst, uint32 plane, real64 threshold)
    : wz_ring_demosaic_task(src, dst, 6, 15) {
  SetOnePlaneSource(plane, 4, dng_int_point(2, 2), dng_int_point(2, 2), "four-plane demosaic");
  // A NaN would pass through min and max, so a non-finite threshold, infinity included, becomes 1.
  // After the scaling below, 1 gives 2048 and 8 gives 16384.
  const real64 t = std::isfinite(threshold) ? std::min(std::max(threshold, 1.0), 8.0) : 1.0;
  fThreshold = uint32(std::lround(t * 65535.0 / 32.0));
}

void wz_square_interpolator::ProcessArea(uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect s = src.fArea;
  const int32 h = s.Height(), w = s.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const uint16* decode = DecodeTable();
  EncodeTile(src, fSrcPlane, 1);
  // The 15 sub-rows of a ring row are: 0 the encoded mosaic, 1 and 2 the outputs of passes A and
  // B, 3 to 6 the planes from pass C, 7 to 10 the same decoded, 11 to 14 the finished planes.
  wz_row_buffers& ring = fRing[threadIndex];
  auto sub = [&ring](uint32 row, uint32 subRow, int32 col = 0) { return ring.SubRow(row, subRow) + col; };
  for (int32 j = 0; j < h; ++j) {
    std::memcpy(sub(0, 0), src.ConstPixel_T<uint16>(s.t + j, s.l, fSrcPlane), size_t(w) * 2);
    if (j - 2 > 1 && w > 4) {
      k.DemosaicSquarePassA16(sub(4, 0, 2), sub(3, 0, 2), sub(2, 0, 2), sub(1, 0, 2), sub(0, 0, 2), sub(2, 1, 2),
                              uint32(w - 4));
    }
    // Pass B reads pass A's output in ring rows 2 to 6, and row 2 was written just above, so A
    // must come first.
    if (j - 4 > 3 && w > 8) {
      k.DemosaicSquarePassB16(sub(6, 1, 4), sub(5, 1, 4), sub(4, 1, 4), sub(3, 1, 4), sub(2, 1, 4), sub(4, 2, 4),
                              uint32(w - 8));
    }
    if (j - 5 > 4 && w > 10) {
      const uint16* mosaic[5] = {sub(7, 1, 5), sub(6, 1, 5), sub(5, 1, 5), sub(4, 1, 5), sub(3, 1, 5)};
      const uint16* diagonal[5] = {sub(7, 2, 5), sub(6, 2, 5), sub(5, 2, 5), sub(4, 2, 5), sub(3, 2, 5)};
      const bool oddRow = ((s.t + j - 5) & 1) != 0;
      uint16* out[4];
      // On odd image rows p ^ 2 swaps 0 with 2 and 1 with 3, so the kernel's output 2 lands in the
      // sub-row of plane 0. Parity comes from image coordinates, which keeps the planes consistent
      // whichever row a tile starts on.
      for (uint32 p = 0; p < 4; ++p) out[oddRow ? p ^ 2 : p] = sub(5, 3 + p, 5);
      k.DemosaicSquarePassC16(mosaic, diagonal, out, uint32(w - 10), ((s.l + 5) & 1) != 0);
      for (uint32 p = 0; p < 4; ++p) k.MapRow16(sub(5, 3 + p, 5), sub(5, 7 + p, 5), uint32(w - 10), decode);
    }
    if (j - 6 > 5 && w > 12) FinishRow(ring, 6, 7, 11, w, s.t + j - 6, dst);
    ring.RotateRowPointers(fRingRows);
  }
}

void InterpolateSquare(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane, real64 threshold) {
  wz_square_interpolator task(src, dst, plane, threshold);
  dng_int_rect area = dst.Bounds();
  // Only an odd bottom or right edge moves, outwards by one: 4001 becomes 4002 and 4000 stays, so
  // both end on a boundary of the 2 by 2 cell.
  area.b += area.b & 1;
  area.r += area.r & 1;
  host.PerformAreaTask(task, area);
}

wz_smooth_generic::wz_smooth_generic(const dng_image& src, dng_image& dst, const uint8 colourMap[8][8])
    : wz_ring_demosaic_task(src, dst, 4, 24) {
  if (src.Planes() != 4 || dst.Planes() < 4) dng_throw_program_error("generic smoothing needs four planes");
  if (src.PixelType() != ttShort || dst.PixelType() != ttShort) {
    dng_throw_program_error("generic smoothing needs 16-bit images");
  }
  for (uint32 j = 0; j < 8; ++j)
    for (uint32 k = 0; k < 8; ++k) {
      if (colourMap[j][k] > 3) dng_throw_program_error("colour map beyond four planes");
      fMap[j][k] = colourMap[j][k];
    }
  fSrcPlanes = 4;
  fSrcPixelType = ttShort;
  fDstPlanes = 4;
  fDstPixelType = ttShort;
  fUnitCell = dng_int_point(8, 8);
  fThreshold = uint32(std::lround(65535.0 / 32.0));
}

// A plane other than the pixel's own becomes the own value plus the weighted mean difference
// between the two planes, taken at the neighbours native to that plane. With own value 1000 and
// four side neighbours of weight 2, each differing by 100, the result is (800 + 8000 + 4) / 8 =
// 1100.
void wz_smooth_generic::SmoothRow(const uint16* const* above, const uint16* const* centre, const uint16* const* below,
                                  uint16* const* out, int32 firstCol, int32 count, int32 row) const {
  const uint16* const* rows[3] = {above, centre, below};
  for (int32 x = 0; x < count; ++x) {
    const int32 col = firstCol + x;
    // The mask folds negative coordinates into the map: column -3 reads entry 5.
    const uint32 own = fMap[row & 7][col & 7];
    int64 sum[4] = {}, weight[4] = {};
    for (int32 dr = -1; dr <= 1; ++dr)
      for (int32 dc = -1; dc <= 1; ++dc) {
        if (!dr && !dc) continue;
        const uint32 n = fMap[(row + dr) & 7][(col + dc) & 7];
        const int64 w = (dr && dc) ? 1 : 2;
        sum[n] += w * (int64(rows[1 + dr][n][x + dc]) - rows[1 + dr][own][x + dc]);
        weight[n] += w;
      }
    const int64 value = centre[own][x];
    for (uint32 p = 0; p < 4; ++p) {
      int64 v = centre[p][x];
      // The pixel's own plane passes through unchanged, and a plane with no native neighbour keeps
      // its incoming value.
      if (p != own && weight[p] != 0) {
        const int64 total = sum[p] + weight[p] * value + weight[p] / 2;
        v = total < 0 ? 0 : total / weight[p];
      }
      out[p][x] = uint16(std::min<int64>(std::max<int64>(v, 0), 65535));
    }
  }
}

void wz_smooth_generic::ProcessArea(uint32 threadIndex, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect s = src.fArea;
  const int32 h = s.Height(), w = s.Width();
  const uint16* decode = DecodeTable();
  EncodeTile(src, 0, 4);
  // Sub-rows come in groups of four planes: 0 to 3 the encoded source, 4 to 15 the three passes,
  // 16 to 19 the last pass decoded, 20 to 23 the finished rows.
  wz_row_buffers& ring = fRing[threadIndex];
  auto sub = [&ring](uint32 row, uint32 subRow, int32 col = 0) { return ring.SubRow(row, subRow) + col; };
  for (int32 j = 0; j < h; ++j) {
    for (uint32 p = 0; p < 4; ++p) std::memcpy(sub(0, p), src.ConstPixel_T<uint16>(s.t + j, s.l, p), size_t(w) * 2);
    // Pass d works on row j - d (ring row d) from the rows the pass before
    // wrote; ring row d + 1 is the row above.
    for (int32 pass = 1; pass <= 3; ++pass) {
      // Every pass loses one row and one column per side. At j = 6 the passes handle source rows
      // 5, 4 and 3 in turn, and passes 2 and 3 need the lower row that the pass before has just
      // written.
      if (j - pass < pass || w <= 2 * pass) continue;
      const uint16* in[3][4];
      uint16* out[4];
      for (uint32 p = 0; p < 4; ++p) {
        for (int32 r = 0; r < 3; ++r) in[r][p] = sub(uint32(pass + 1 - r), uint32(4 * (pass - 1)) + p, pass);
        out[p] = sub(uint32(pass), uint32(4 * pass) + p, pass);
      }
      SmoothRow(in[0], in[1], in[2], out, s.l + pass, w - 2 * pass, s.t + j - pass);
    }
    if (j - 3 >= 3 && w > 6) {
      for (uint32 p = 0; p < 4; ++p)
        gWZRawKernelTable.MapRow16(sub(3, 12 + p, 3), sub(3, 16 + p, 3), uint32(w - 6), decode);
    }
    // Ring row 3, the lower neighbour of this row, has to be decoded first, which happens just
    // above.
    if (j - 4 >= 4 && w > 8) FinishRow(ring, 4, 16, 20, w, s.t + j - 4, dst);
    ring.RotateRowPointers(fRingRows);
  }
}

void SmoothGeneric(dng_host& host, const dng_image& src, dng_image& dst, const uint8 colourMap[8][8]) {
  wz_smooth_generic task(src, dst, colourMap);
  host.PerformAreaTask(task, dst.Bounds());
}
