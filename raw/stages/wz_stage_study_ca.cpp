/*
 * Measures, tile by tile, how far the other colour planes lie from plane 1, as sums of gradient
 * measurements taken relative to the optical centre. Setup checks the tile grid, zeroes the sums
 * and builds interpolation cells between tile centres. Process_32 writes gradients to scratch
 * planes and passes the cells that meet its area to StudyCell, which shares their totals among the
 * four corner tiles. Sums are kept per thread, so adding to them takes no lock. Setup must come
 * before the run, and GetResults, which merges the threads and divides, after it.
 */
#include "raw/stages/wz_stage_study_ca.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_blur.h"
#include "raw/stages/wz_mosaic_info.h"
#include "raw/stages/wz_stage_non_clip_means.h"
#include "raw/stages/wz_stage_scratch.h"

namespace {

const real64 kStudyLogFloor = std::ldexp(1.0, -14);
// Equals -ln(kStudyLogFloor), about 9.704. The two constants must change together, or the inverse
// no longer takes 0 to 0.
const real64 kStudyLogRange = 14.0 * std::log(2.0);

constexpr const char* kStudyScratch = "wz_stage_study_ca";
// Gradients this close to 0 are taken as this far from it, so that a flat
// area gives a shift far beyond the limit instead of a division by zero.
constexpr real32 kStudyMinGradient = 1e-5f;

// The line through (x0, 0) and (x1, 1) as scale and offset; a degenerate
// extent gives scale 0 and offset 0.
void StudyUnitLine(int32 x0, int32 x1, real32& scale, real32& offset) {
  // With scale and offset 0 the coordinate is 0 throughout, so the whole weight goes to the left
  // or top corners.
  if (x0 == x1) {
    scale = 0.0f;
    offset = 0.0f;
    return;
  }
  // From x0 = 10 to x1 = 20 the scale is 0.1 and the offset -1, so 10 gives 0 and 20 gives 1.
  const real64 s = 1.0 / (real64(x1) - real64(x0));
  scale = real32(s);
  offset = real32(-real64(x0) * s);
}

// Midpoint with halves rounded up: 0 and 5 give 3. The sum is formed in 64 bits so that large
// coordinates can't overflow.
int32 StudyCenterUp(int32 a, int32 b) { return int32((int64(a) + int64(b) + 1) >> 1); }

}  // namespace

real64 wz_function_my_log_encode::Evaluate(real64 x) const { return wz_log_encode(x); }

real64 wz_function_my_log_encode::EvaluateInverse(real64 y) const {
  // At y = 1 the exponential is 1 and the result 1; at y = 0 it equals the floor and the result is
  // 0.
  return (std::exp(kStudyLogRange * y - kStudyLogRange) - kStudyLogFloor) / (1.0 - kStudyLogFloor);
}

wz_stage_study_ca::wz_stage_study_ca(uint32 planes, bool isFloat, real32 logOffset)
    : fPlanes(planes), fIsFloat(isFloat), fLogOffset(logOffset) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = planes;
}

wz_stage_study_ca::~wz_stage_study_ca() = default;

void wz_stage_study_ca::Setup(dng_host& host, const dng_int_rect& bounds, real64 levelScale, uint32 tileRows,
                              uint32 tileCols, const std::vector<dng_int_rect>& tiles,
                              const std::vector<dng_vector>& means) {
  fTileRows = tileRows;
  fTileCols = tileCols;
  fTiles = tiles;
  fMeans = means;
  fBounds = bounds;
  fLevelScale = levelScale;
  // Horizontal gradients, vertical gradients and one extra plane: 7 for three colour planes, 9 for
  // four.
  fBufferPlanes = 2 * fPlanes + 1;

  if (tiles.empty()) dng_throw_program_error("wz_stage_study_ca requires at least 1 tile.");
  if (means.size() != tiles.size()) dng_throw_program_error("Mismatched tile sizes.");
  if (bounds.IsEmpty()) dng_throw_program_error("Empty bounds");
  if (fPlanes != 3 && fPlanes != 4) dng_throw_program_error("Unexpected planes");
  // Multiplied in 64 bits, so a huge grid can't wrap round to a small tile count and pass the
  // check.
  const uint64 grid = uint64(tileRows) * tileCols;
  if (tiles.size() != grid) dng_throw_program_error("Mismatch num tiles.");
  if (means.size() != grid) dng_throw_program_error("Mismatch num tiles.");
  for (const dng_vector& mean : means)
    if (mean.Count() < fPlanes) dng_throw_program_error("Mismatched tile sizes.");

  const uint64 bytes = 4 * uint64(tiles.size());
  for (uint32 q = 0; q < kQuantities; ++q)
    for (uint32 p = 0; p < 4; ++p)
      for (uint32 t = 0; t < kSlots; ++t) {
        // Slots at or above the plane count stay null, also when an earlier Setup had filled them.
        // The others start at zero because StudyCell only adds to them.
        fSums[q][p][t].reset();
        if (p >= fPlanes) continue;
        fSums[q][p][t] = host.Allocate(bytes);
        std::memset(fSums[q][p][t]->Buffer(), 0, bytes);
      }

  for (uint32 p = 0; p < 4; ++p) fOffsets[p].clear();
  for (uint32 p = 0; p < fPlanes; ++p) {
    fOffsets[p].resize(tiles.size());
    // The amount that lifts this plane's tile mean to the largest one. Means of 0.5, 0.7 and 0.6
    // give offsets 0.2, 0 and 0.1, never a negative one.
    for (size_t i = 0; i < tiles.size(); ++i) fOffsets[p][i] = real32(means[i].MaxEntry() - means[i][p]);
  }
  BuildCells();
}

// Cells span the gaps between tile centres plus a border around them, hence one more row and
// column than tiles. Neighbouring cells share their edge, so on a regular grid a pixel falls into
// one cell. Tile rows 0..100 and 100..200 give cell rows -50..50, 50..150 and 150..250.
void wz_stage_study_ca::BuildCells() {
  fCellRows = fTileRows + 1;
  fCellCols = fTileCols + 1;
  fCells.assign(size_t(fCellRows) * fCellCols, wz_study_cell());
  // Clamping repeats the border tiles, so an outer cell names the same tile at two or four corners
  // and its interpolation is constant in that direction.
  const auto index = [this](int32 i, int32 j) {
    const uint32 r = uint32(std::clamp<int32>(i, 0, int32(fTileRows) - 1));
    const uint32 c = uint32(std::clamp<int32>(j, 0, int32(fTileCols) - 1));
    return r * fTileCols + c;
  };
  for (uint32 i = 0; i < fCellRows; ++i)
    for (uint32 j = 0; j < fCellCols; ++j) {
      wz_study_cell& cell = fCells[size_t(i) * fCellCols + j];
      cell.fTopLeft = index(int32(i) - 1, int32(j) - 1);
      cell.fTopRight = index(int32(i) - 1, int32(j));
      cell.fBottomLeft = index(int32(i), int32(j) - 1);
      cell.fBottomRight = index(int32(i), int32(j));
      const dng_int_rect& tl = fTiles[cell.fTopLeft];
      const dng_int_rect& br = fTiles[cell.fBottomRight];
      dng_int_rect& r = cell.fRect;
      // In an outer row or column both corner tiles coincide, so the extent is 0 here until the
      // steps below widen it. The unit lines must therefore be computed last.
      r.t = StudyCenterUp(tl.t, tl.b);
      r.l = StudyCenterUp(tl.l, tl.r);
      r.b = StudyCenterUp(br.t, br.b);
      r.r = StudyCenterUp(br.l, br.r);
      // The outer cells reach one tile past the outer tile centres.
      if (i == 0) r.t -= int32(tl.Height());
      if (i == fTileRows) r.b += int32(tl.Height());
      if (j == 0) r.l -= int32(tl.Width());
      if (j == fTileCols) r.r += int32(tl.Width());
      StudyUnitLine(r.l, r.r, cell.fColScale, cell.fColOffset);
      StudyUnitLine(r.t, r.b, cell.fRowScale, cell.fRowOffset);
    }
}

dng_int_rect wz_stage_study_ca::SrcArea(const dng_int_rect& dstArea) { return GrowRect(dstArea, 1); }

void wz_stage_study_ca::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect& area,
                                dng_memory_allocator&, dng_abort_sniffer*) {
  const dng_int_point srcSize = SrcTileSize(tileSize, area);
  // Name, plane count and pixel type must match the ScratchPlanes call in Process_32.
  fScratchBytes = pipe.ReserveScratch(ScratchPlanesBytes(srcSize, fBufferPlanes, ttFloat), kStudyScratch);
}

real32 wz_stage_study_ca::MaxShiftSquared(real64 levelScale) {
  // A scale of 0.5 gives a limit of 2 and returns 4; a scale of 0.125 would give 0.5, is raised to
  // 1 and returns 1.
  const real64 limit = std::max(4.0 * levelScale, 1.0);
  return real32(limit * limit);
}

// The plane must be below fPlanes, since no block exists for the others.
real32* wz_stage_study_ca::Sums(uint32 quantity, uint32 plane, uint32 thread) const {
  return fSums[quantity][plane][thread]->Buffer_T<real32>();
}

void wz_stage_study_ca::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                   const dng_int_rect& area) {
  // The level limits have to be in the encoding of the pixels they are compared with. In the
  // integer case 2^-8 encodes to about 0.43.
  real32 hi, lo;
  if (fIsFloat) {
    hi = std::log2(0.98f + fLogOffset);
    lo = std::log2(0.0f + fLogOffset);
  } else {
    hi = real32(wz_log_encode(0.98));
    lo = real32(wz_log_encode(std::ldexp(1.0, -8)));
  }
  const real32 maxDisp2 = MaxShiftSquared(fLevelScale);
  if (fTiles.empty()) dng_throw_program_error("wz_stage_study_ca::Process_32 requires non-empty tile list!");
  // The thread index selects the sums directly, so a larger one would index past the array.
  if (threadIndex >= kSlots) dng_throw_program_error("the lateral CA study ran on more threads than it keeps sums for");
  if (area.IsEmpty()) return;

  const dng_pixel_buffer& src = buffer.fBuffer;
  dng_pixel_buffer scratch = ScratchPlanes(pipe, threadIndex, SrcArea(area), fBufferPlanes, ttFloat, kStudyScratch);
  for (uint32 p = 0; p < fPlanes; ++p) {
    // Results go to plane p and plane fPlanes + p, where StudyCell looks for them. The last
    // scratch plane is passed to each call in turn and must not be relied on to keep anything.
    StudyGradientX(src, p, scratch, 2 * fPlanes, scratch, p, area);
    StudyGradientY(src, p, scratch, 2 * fPlanes, scratch, fPlanes + p, area);
  }

  const wz_grid_range range = FindGridRange(fCellRows, fCellCols, area, [this](uint32 i) { return fCells[i].fRect; });
  for (uint32 i = range.fRow0; i < range.fRow1; ++i)
    for (uint32 j = range.fCol0; j < range.fCol1; ++j) {
      const wz_study_cell& cell = fCells[size_t(i) * fCellCols + j];
      // The grid range may include cells that only partly cover the area; clipping keeps pixels of
      // neighbouring pipe tiles from being counted here.
      const dng_int_rect rect = dng_int_rect_intersection(cell.fRect, area);
      if (rect.IsEmpty()) continue;
      StudyCell(threadIndex, cell, rect, src, scratch, hi, lo, maxDisp2);
    }
}

void wz_stage_study_ca::StudyCell(uint32 threadIndex, const wz_study_cell& cell, const dng_int_rect& rect,
                                  const dng_pixel_buffer& src, const dng_pixel_buffer& g, real32 hi, real32 lo,
                                  real32 maxDisp2) const {
  const uint32 planes = fPlanes;
  // This corner order is shared by the offsets, the weights k and the totals; changing one alone
  // would credit the wrong tiles.
  const uint32 corners[4] = {cell.fTopLeft, cell.fTopRight, cell.fBottomLeft, cell.fBottomRight};
  real32 cornerOffsets[4][4] = {};
  for (uint32 p = 0; p < planes; ++p)
    for (uint32 k = 0; k < 4; ++k) cornerOffsets[p][k] = fOffsets[p][corners[k]];

  // The mean of the first and last pixel positions: bounds 0..100 give 49.5, bounds 0..101 give
  // 50.
  const real32 centerCol = real32((real64(fBounds.l) + real64(fBounds.r) - 1.0) * 0.5);
  const real32 centerRow = real32((real64(fBounds.t) + real64(fBounds.b) - 1.0) * 0.5);
  const real32 du = cell.fColScale;
  const real32 u0 = real32(rect.l) * cell.fColScale + cell.fColOffset;

  // Room for three measured planes of 16 totals, the four-plane case; with three planes the first
  // 32 are used. Totals build up over the cell's rows before they reach the thread's sums.
  real32 totals[48] = {};
  for (int32 r = rect.t; r < rect.b; ++r) {
    const real32 v = real32(r) * cell.fRowScale + cell.fRowOffset;
    // Bilinear corner weights at the row's first pixel, summing to 1: u0 = 0.25 and v = 0.5 give
    // 0.375, 0.125, 0.375, 0.125. Along a row they are linear in the column, so a start and a step
    // describe them fully.
    const real32 k[4] = {(1.0f - u0) * (1.0f - v), u0 * (1.0f - v), (1.0f - u0) * v, u0 * v};
    const real32 kStep[4] = {-du * (1.0f - v), du * (1.0f - v), -du * v, du * v};
    real32 off[4] = {}, offStep[4] = {};
    for (uint32 p = 0; p < planes; ++p)
      for (uint32 c = 0; c < 4; ++c) {
        off[p] += k[c] * cornerOffsets[p][c];
        offStep[p] += kStep[c] * cornerOffsets[p][c];
      }
    real32 dRow = centerRow - real32(r);
    // The row through the centre would give exactly 0; the kernels receive a tiny distance
    // instead.
    if (dRow == 0.0f) dRow = 1e-5f;
    const real32 dCol = centerCol - real32(rect.l);
    const auto level = [&](uint32 p) { return src.ConstPixel_T<real32>(r, rect.l, p); };
    const auto gx = [&](uint32 p) { return g.ConstPixel_T<real32>(r, rect.l, p); };
    const auto gy = [&](uint32 p) { return g.ConstPixel_T<real32>(r, rect.l, planes + p); };
    if (planes == 3) {
      gWZRawKernelTable.AccumulateLateralCAFit32(level(0), level(1), level(2), gx(0), gx(1), gx(2), gy(0), gy(1), gy(2),
                                                 rect.Width(), off[0], off[1], off[2], hi, lo, k[0], k[1], k[2], k[3],
                                                 dCol, dRow, offStep[0], offStep[1], offStep[2], kStep[0], kStep[1],
                                                 kStep[2], kStep[3], maxDisp2, kStudyMinGradient, totals);
    } else {
      gWZRawKernelTable.AccumulateLateralCASums32(
          level(0), level(1), level(2), level(3), gx(0), gx(1), gx(2), gx(3), gy(0), gy(1), gy(2), gy(3), rect.Width(),
          off[0], off[1], off[2], off[3], hi, lo, k[0], k[1], k[2], k[3], dCol, dRow, offStep[0], offStep[1],
          offStep[2], offStep[3], kStep[0], kStep[1], kStep[2], kStep[3], maxDisp2, kStudyMinGradient, totals);
    }
  }

  // Each measured plane's 16 totals: horizontal numerators and weights, then
  // vertical numerators and weights, four corners each.
  uint32 m = 0;
  // m counts measured planes, not colour planes: with plane 1 skipped, plane 2 reads from total 16
  // and plane 3 from 32.
  for (uint32 p = 0; p < planes; ++p) {
    if (p == 1) continue;
    const real32* t = totals + 16 * m++;
    for (uint32 c = 0; c < 4; ++c) {
      // Adding matters even within one cell: where an outer cell repeats a tile, its corner shares
      // meet in the same entry. Note that the totals hold the horizontal weights before the
      // vertical numerators, while the quantity index has them the other way round.
      Sums(0, p, threadIndex)[corners[c]] += t[c];
      Sums(2, p, threadIndex)[corners[c]] += t[4 + c];
      Sums(1, p, threadIndex)[corners[c]] += t[8 + c];
      Sums(3, p, threadIndex)[corners[c]] += t[12 + c];
    }
  }
}

void wz_stage_study_ca::GetResults(std::vector<real32> hDelta[4], std::vector<real32> vDelta[4],
                                   std::vector<real32> hWeight[4], std::vector<real32> vWeight[4]) const {
  const auto finite = [](real32 x) { return std::isfinite(x) ? x : 0.0f; };
  for (uint32 p = 0; p < fPlanes; ++p) {
    hDelta[p].assign(fTiles.size(), 0.0f);
    vDelta[p].assign(fTiles.size(), 0.0f);
    hWeight[p].assign(fTiles.size(), 0.0f);
    vWeight[p].assign(fTiles.size(), 0.0f);
    if (!fSums[0][p][0]) continue;
    for (size_t i = 0; i < fTiles.size(); ++i) {
      real32 q[kQuantities] = {};
      // The slots are added in a fixed order, and those of idle threads contribute zero. No thread
      // may still be adding at this point.
      for (uint32 n = 0; n < kQuantities; ++n)
        for (uint32 t = 0; t < kSlots; ++t) q[n] += Sums(n, p, t)[i];
      // The floor on the weight turns an empty tile into 0 / 1e-5 = 0 and damps a tile with hardly
      // any weight: 1e-6 over 1e-6 gives 0.1, not 1.
      hDelta[p][i] = finite(q[0] / std::max(q[2], 1e-5f));
      vDelta[p][i] = finite(q[1] / std::max(q[3], 1e-5f));
      hWeight[p][i] = finite(q[2]);
      vWeight[p][i] = finite(q[3]);
    }
  }
}
