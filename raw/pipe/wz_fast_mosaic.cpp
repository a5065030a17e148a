/*
 * Shrinks a mosaic by averaging whole blocks of same-colour samples. An Interpolate function
 * builds one of the small task classes, which only choose block, planes, unit cell and tile size,
 * and hands it to the host's PerformAreaTask. The shared base does the work: SrcArea tells which
 * source pixels a destination tile needs, and ProcessArea averages them. ProcessArea changes no
 * member and keeps its sums in local variables, so tiles do not depend on one another.
 */
#include "raw/pipe/wz_fast_mosaic.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Blocks of odd side write pairs of pixels (unit cell 1 x 2); the run
// functions round the area's right edge up to match, and the extra column is
// dropped when the tile is written.
dng_int_rect EvenRight(dng_int_rect area) {
  // Tests the edge's coordinate, not the width: 101 becomes 102 and 100 stays, which gives an even
  // width when area.l is even.
  if (area.r & 1) ++area.r;
  return area;
}

}  // namespace

wz_fast_block_mean::wz_fast_block_mean(const dng_image& src, dng_image& dst, uint32 plane, uint32 blockRows,
                                       uint32 blockCols, uint32 planes, const dng_int_point& unitCell,
                                       const dng_int_point& maxTile)
    : dng_filter_task(src, dst), fBlockRows(int32(blockRows)), fBlockCols(int32(blockCols)), fOutPlanes(planes) {
  // The limit of 256 also keeps the 32-bit sums in range: a full block has 65536 samples, and even
  // 65536 x 65535 = 4294901760 is below 2^32.
  if (blockRows < 1 || blockCols < 1 || blockRows > 256 || blockCols > 256) {
    dng_throw_program_error("mosaic reduction by an unsupported block");
  }
  if (maxTile.v < 1 || maxTile.h < 1) dng_throw_program_error("mosaic reduction with empty tiles");
  if (plane >= src.Planes() || dst.Planes() < planes) dng_throw_program_error("mosaic reduction plane mismatch");
  if (src.PixelType() != ttShort || dst.PixelType() != ttShort) {
    dng_throw_program_error("mosaic reduction needs 16-bit images");
  }
  fSrcPlane = plane;
  fSrcPlanes = 1;
  fSrcPixelType = ttShort;
  fDstPlanes = planes;
  fDstPixelType = ttShort;
  // Pixels past the source's edge are filled by repeating a 2 x 2 cell, so they keep the colour
  // their coordinates imply. A block at the right or bottom may reach there when the source is not
  // a whole number of blocks.
  fSrcRepeatV = 2;
  fSrcRepeatH = 2;
  fUnitCell = unitCell;
  fMaxTileSize = maxTile;
}

// Blocks do not overlap and need no border, so scaling the edges is enough: with 2 x 4 blocks,
// destination rows 10 to 20 and columns 0 to 8 need source rows 20 to 40 and columns 0 to 32.
dng_int_rect wz_fast_block_mean::SrcArea(const dng_int_rect& d) {
  return dng_int_rect(d.t * fBlockRows, d.l * fBlockCols, d.b * fBlockRows, d.r * fBlockCols);
}

void wz_fast_block_mean::ProcessArea(uint32, dng_pixel_buffer& src, dng_pixel_buffer& dst) {
  const dng_int_rect area = dst.fArea;
  // The plane of a sample by its row's and column's parities.
  uint32 plane[4] = {0, 1, 2, 3};
  // The map becomes 0, 1, 1, 2: both green positions add into plane 1, with red on even rows and
  // columns and blue on odd ones.
  if (fOutPlanes == 3) {
    plane[2] = 1;
    plane[3] = 2;
  }
  // A block row's samples alternate between two planes: its columns of the
  // first one's parity and of the other.
  const uint32 firstCount = uint32(fBlockCols + 1) / 2, secondCount = uint32(fBlockCols) / 2;
  for (int32 i = area.t; i < area.b; ++i) {
    for (int32 j = area.l; j < area.r; ++j) {
      uint32 sum[4] = {}, count[4] = {};
      // With an odd block width the starting colour changes from block to block: at width 3, block
      // 1 begins at column 3, an odd one.
      const uint32 firstColumn = uint32(j * fBlockCols) & 1;
      for (int32 row = i * fBlockRows; row < (i + 1) * fBlockRows; ++row) {
        const uint16* s = src.ConstPixel_T<uint16>(row, j * fBlockCols, fSrcPlane);
        uint32 first = 0, second = 0;
        int32 k = 0;
        for (; k + 1 < fBlockCols; k += 2) {
          first += s[k];
          second += s[k + 1];
        }
        // An odd width leaves one sample over; it has the first column's parity, which is why
        // firstCount rounds up (5 columns give 3 and 2).
        if (k < fBlockCols) first += s[k];
        // Example: the 3 x 3 Bayer block at i = 0, j = 1 covers columns 3 to 5. Rows 0 and 2 each
        // add two samples to plane 1 and one to plane 0, row 1 adds two to plane 2 and one to
        // plane 1, so the counts are 2, 5 and 2.
        const uint32 parity = uint32(row & 1) * 2;
        const uint32 a = plane[parity + firstColumn], b = plane[parity + (firstColumn ^ 1)];
        sum[a] += first;
        count[a] += firstCount;
        sum[b] += second;
        count[b] += secondCount;
      }
      // Adding half the count rounds to nearest, halves upward: a sum of 10 over 4 samples gives
      // 12 / 4 = 3. A plane with no sample in the block, possible when a side is 1, gets 0.
      for (uint32 p = 0; p < fOutPlanes; ++p) {
        *dst.DirtyPixel_T<uint16>(i, j, p) = uint16(count[p] ? (sum[p] + count[p] / 2) / count[p] : 0);
      }
    }
  }
}

wz_fast_bayer_2by2::wz_fast_bayer_2by2(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 2, 2, 3, {1, 1}, {128, 128}) {}
// Tile sizes are in destination pixels, rows first: 128 x 2 and 64 x 4 both make 256 source pixels
// a side.
wz_fast_bayer_2by4::wz_fast_bayer_2by4(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 2, 4, 3, {1, 1}, {128, 64}) {}
wz_fast_bayer_3by3::wz_fast_bayer_3by3(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 3, 3, 3, {1, 2}, {100, 100}) {}
wz_fast_bayer_4by4::wz_fast_bayer_4by4(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 4, 4, 3, {1, 1}, {64, 64}) {}
wz_fast_bayer_5by5::wz_fast_bayer_5by5(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 5, 5, 3, {1, 2}, {50, 50}) {}
// An n of 0 or 1 is passed on as a block of 0, which the base refuses. The tile size needs its own
// test for 0 because it is divided out before the base constructor can check anything.
wz_fast_bayer_NbyN::wz_fast_bayer_NbyN(const dng_image& s, dng_image& d, uint32 plane, uint32 n)
    : wz_fast_block_mean(s, d, plane, n < 2 ? 0 : n, n < 2 ? 0 : n, 3, {1, 2},
                         {n ? int32(256 / n) : 0, n ? int32(256 / n) : 0}) {}
wz_fast_square_2by2::wz_fast_square_2by2(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 2, 2, 4, {1, 1}, {128, 128}) {}
wz_square_square_3by3::wz_square_square_3by3(const dng_image& s, dng_image& d, uint32 plane)
    : wz_fast_block_mean(s, d, plane, 3, 3, 4, {1, 2}, {100, 100}) {}

namespace {

// Extra arguments follow plane into the task's constructor; only the N by N form has one. A
// refused argument throws there, before the host starts any work.
template <typename Task, typename... Extra>
void RunReduction(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane, bool evenRight, Extra... extra) {
  Task task(src, dst, plane, extra...);
  host.PerformAreaTask(task, evenRight ? EvenRight(dst.Bounds()) : dst.Bounds());
}

}  // namespace

void InterpolateFastBayer2by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_fast_bayer_2by2>(host, src, dst, plane, false);
}
void InterpolateFastBayer2by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_fast_bayer_2by4>(host, src, dst, plane, false);
}
void InterpolateFastBayer3by3(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_fast_bayer_3by3>(host, src, dst, plane, true);
}
void InterpolateFastBayer4by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_fast_bayer_4by4>(host, src, dst, plane, false);
}
void InterpolateFastBayer5by5(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_fast_bayer_5by5>(host, src, dst, plane, true);
}
void InterpolateFastBayerNbyN(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane, uint32 n) {
  RunReduction<wz_fast_bayer_NbyN>(host, src, dst, plane, false, n);
}
void InterpolateFastSquare2by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_fast_square_2by2>(host, src, dst, plane, false);
}
void InterpolateSquareSquare3by3(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane) {
  RunReduction<wz_square_square_3by3>(host, src, dst, plane, true);
}
