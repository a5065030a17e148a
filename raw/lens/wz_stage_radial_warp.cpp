/*
 * Resamples an image through a purely radial lens model. The constructor fixes the centre and the
 * radius scale, and Initialize then checks the model, builds the resampling weights and tabulates
 * one ratio per step of squared radius for each plane. MapPoint uses that table to find the source
 * position of a destination pixel, and MappedBounds, SrcArea and ProcessTile all build on it, so
 * Initialize must run before them. Tiles whose reads stay inside the source go to the kernel
 * table; the rest take a slower loop that holds its reads at the edge.
 */
#include "raw/lens/wz_stage_radial_warp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_utils.h"
#include "dng/foundation/dng_warp.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_resample.h"
#include "raw/stages/wz_image_stats.h"

namespace {

constexpr real64 kRadialStep = 1.0 / (kRadialTableSize - 1);
constexpr int32 kRadialLastIndex = int32(kRadialTableSize) - 1;
constexpr real32 kRadialPhases = 32.0f;
// Far enough that no position of a sane model gets there, near enough that
// the bounds stay exact in doubles and int64.
constexpr real64 kRadialPositionLimit = 1099511627776.0;

// A ratio times a distance can overflow to infinity in single precision. Pinning keeps the later
// conversion to int64 defined.
real64 PinPosition(real64 x) { return std::clamp(x, -kRadialPositionLimit, kRadialPositionLimit); }

// std::clamp needs its lower bound not to exceed its upper one. Taking the larger of the two as
// upper bound ensures that, and lo wins when the range is empty.
int32 PinToRange(int64 x, int32 lo, int32 hi) { return int32(std::clamp<int64>(x, lo, std::max(lo, hi))); }

// A sum of weighted samples as the table's kernels take it to a sample.
int16 FinishSample(int32 sum, const int16*) { return int16(std::clamp((sum + 8192) >> 14, -32768, 32767)); }
// Float weights need no rescaling, whereas 16-bit weights carry 14 fraction bits: a sum of 24576
// stands for 1.5 and becomes 2. The unused pointer only selects the overload.
real32 FinishSample(real32 sum, const real32*) { return sum; }

// Products of two 16-bit values need a 32-bit sum.
template <typename T>
using radial_sum_t = std::conditional_t<std::is_same_v<T, int16>, int32, real32>;

}  // namespace

// The parameters are moved out of the caller's pointer only after all checks have passed, so a
// throw from one of them leaves the caller still owning them.
wz_stage_radial_warp::wz_stage_radial_warp(const dng_int_rect& area, uint32 planes, const dng_negative& negative,
                                           std::unique_ptr<dng_warp_params>& params) {
  if (planes < 1) dng_throw_program_error("Too few planes.");
  if (planes > 4) dng_throw_program_error("Too many planes.");
  if (!params || !params->IsValidForChannels(negative.ColorChannels()))
    dng_throw_program_error("Invalid warp parameters for this negative.");
  if (!params->IsTanNOP()) dng_throw_program_error("wz_stage_radial_warp doesn't handle tangential warps.");
  fParams = std::move(params);
  fArea = area;

  // A first choice taken from the negative; SetFloatProcessing can replace it when the image
  // differs.
  const bool useFloat = IsStage3Float(negative);
  fSupports16 = !useFloat;
  fSupports32 = useFloat;
  fSupportsOther = false;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planes;

  const real64 aspect = negative.PixelAspect();
  // Rows are scaled by the inverse pixel aspect so that distances are measured in square pixels. A
  // zero, negative or non-finite aspect counts as 1.
  fVScale = aspect > 0.0 && std::isfinite(aspect) ? 1.0 / aspect : 1.0;
  fVScale2 = fVScale * fVScale;
  fVScale2f = real32(fVScale2);

  const dng_point_real64 c = fParams->fCenter;
  const real64 t = area.t, l = area.l, b = area.b, r = area.r;
  // The centre is given as a fraction of the area: 0.5 across columns 0 to 4000 is column 2000.
  // MapPoint needs it as a whole pixel.
  fCenterRow = dng_round_to_int32(t + (b - t) * c.v);
  fCenterCol = dng_round_to_int32(l + (r - l) * c.h);
  // The area's height in square-pixel units; the extents and the radius below are measured in this
  // stretched frame.
  const real64 squareBottom = t + dng_round_to_int32((b - t) * fVScale);
  const dng_point_real64 center(t + (squareBottom - t) * c.v, l + (r - l) * c.h);
  fExtentH = std::max(std::fabs(r - center.h), std::fabs(l - center.h));
  fExtentV = std::max(std::fabs(squareBottom - center.v), std::fabs(t - center.v));
  // Distance to the farthest corner, so normalised radii run from 0 to 1. A 4000 x 3000 area with
  // square pixels and a central centre gives 2500.
  const real64 radius = dng_max_corner_distance(dng_real_rect(t, l, squareBottom, r), center);
  // A single pixel at its own centre has no radius to normalise by.
  fMaxRadius = radius > 0.0 ? radius : 1.0;
  fInvMaxRadius = 1.0 / fMaxRadius;
  fInvMaxRadius2 = fInvMaxRadius * fInvMaxRadius;
  fIndexScale = real32(kRadialTableSize * fInvMaxRadius2);

  // Later loops ask for parameters by plane index up to fDstPlanes, even if the model came with a
  // single set.
  fParams->PropagateToAllPlanes(planes);
}

wz_stage_radial_warp::~wz_stage_radial_warp() = default;

void wz_stage_radial_warp::SetFloatProcessing(bool useFloat) {
  fSupports16 = !useFloat;
  fSupports32 = useFloat;
}

// Samples the mapped radius of each plane at the table's spacing and demands values that are not
// negative and never fall. Equal neighbours pass. MappedBounds relies on this when it looks at
// tile edges only.
bool wz_stage_radial_warp::IsMonotonic() const {
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    real64 previous = -1.0;
    for (uint32 j = 0; j < kRadialTableSize; ++j) {
      const real64 value = fParams->Evaluate(p, j * kRadialStep);
      // Written so that NaN fails too.
      if (!(value >= 0.0 && value >= previous)) return false;
      previous = value;
    }
  }
  return true;
}

// The weights have to exist before BuildTables, which reads their radius for the source margins.
void wz_stage_radial_warp::Initialize(dng_host& host) {
  if (!IsMonotonic()) dng_throw_not_implemented("non-monotonic radial warp");
  std::unique_ptr<dng_resample_function> kernel = MakeResampleFunction(1.0);
  fWeights.Initialize(*kernel, host.Allocator());
  BuildTables(host);
}

void wz_stage_radial_warp::BuildTables(dng_host& host) {
  fTableMin = 3.4028234663852886e38;
  fTableMax = -1.0;
  real64 largestStep = 0.0;
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    fTableBlocks[p] = host.Allocate(kRadialTableSize * sizeof(real32));
    fTables[p] = fTableBlocks[p]->Buffer_T<real32>();
    for (uint32 j = 0; j < kRadialTableSize; ++j) {
      // The argument is the squared radius, which spares MapPoint a square root per pixel.
      const real32 value = real32(fParams->EvaluateRatio(p, j * kRadialStep));
      // A ratio beyond single precision would give positions of no pixel.
      if (!std::isfinite(value)) dng_throw_not_implemented("radial warp ratio out of range");
      fTables[p][j] = value;
      fTableMin = std::min(fTableMin, real64(value));
      fTableMax = std::max(fTableMax, real64(value));
      if (j > 0) largestStep = std::max(largestStep, std::fabs(real64(value) - fTables[p][j - 1]));
    }
  }
  // Estimates how far a position can jump between neighbouring table entries at the farthest
  // extent, doubled for margin. An extent of 2000 and a step of 0.0012 give 4.8, so the slack is
  // 5. Dividing by fVScale turns square-pixel units back into rows.
  const real64 reach = std::max(fExtentH, fExtentV / fVScale) * largestStep * 2.0;
  // The cap keeps the conversion to int32 in range for extreme models.
  fStepSlack = int32(std::min(std::ceil(reach), 1.0e6));
  // Lens corrections read a little beyond the image, where the reading stage
  // repeats its edges; beyond half the image again every position reads what
  // the limit's edge does, so extreme ratios cannot make tiles of any size.
  const int32 k = int32(fWeights.Radius());
  // Half the image plus room for the filter: a height of 3000 and a radius of 2 give 1500 + 4 + 1
  // = 1505 rows on each side.
  const int32 marginV = int32(fArea.Height() / 2) + 2 * k + 1;
  const int32 marginH = int32(fArea.Width() / 2) + 2 * k + 1;
  fSrcLimit = dng_int_rect(fArea.t - marginV, fArea.l - marginH, fArea.b + marginV, fArea.r + marginH);
}

// Maps a destination pixel back to its source position by scaling its offset from the centre. With
// the centre at column 2000 and a ratio of 0.99, column 2100 on the centre row reads from column
// 2099.
wz_radial_warp_point wz_stage_radial_warp::MapPoint(int32 row, int32 column, uint32 plane) const {
  const real32 dx = real32(column - fCenterCol);
  const real32 dy = real32(row - fCenterRow);
  const real32 scaled = (dx * dx + fVScale2f * (dy * dy)) * fIndexScale + 0.5f;
  // The comparison is made in floating point before the conversion, so pixels far outside the area
  // use the last entry instead of overflowing the index.
  const int32 index = scaled >= real32(kRadialLastIndex) ? kRadialLastIndex : int32(scaled);
  const real32 ratio = fTables[plane][index];
  return {real32(fCenterCol) + ratio * dx, real32(fCenterRow) + ratio * dy};
}

// Finds the source rows and columns a destination area may read, over all planes. The area must
// not be empty, or no position is taken and the starting extremes remain.
void wz_stage_radial_warp::MappedBounds(const dng_int_rect& dstArea, int64& top, int64& left, int64& bottom,
                                        int64& right) const {
  real64 minRow = std::numeric_limits<real64>::max(), maxRow = -minRow;
  real64 minCol = minRow, maxCol = -minRow;
  const auto take = [&](int32 row, int32 column, uint32 plane) {
    const wz_radial_warp_point q = MapPoint(row, column, plane);
    minRow = std::min(minRow, std::floor(PinPosition(q.fRow)));
    maxRow = std::max(maxRow, std::ceil(PinPosition(q.fRow)));
    minCol = std::min(minCol, std::floor(PinPosition(q.fColumn)));
    maxCol = std::max(maxCol, std::ceil(PinPosition(q.fColumn)));
  };
  // Every edge for both axes: with a monotonic mapping the edges' images
  // enclose the interior's.
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    for (int32 c = dstArea.l; c < dstArea.r; ++c) {
      take(dstArea.t, c, p);
      take(dstArea.b - 1, c, p);
    }
    for (int32 r = dstArea.t; r < dstArea.b; ++r) {
      take(r, dstArea.l, p);
      take(r, dstArea.r - 1, p);
    }
  }
  const int64 k = fWeights.Radius();
  // A filter window runs from floor - k + 1 to floor + k. For position 10.4 and k = 2 that is rows
  // 9 to 12; the bounds, before slack, are 8 and an exclusive 14. The slack covers interior pixels
  // that a table step pushes past the edges' images.
  top = int64(minRow) - k - fStepSlack;
  left = int64(minCol) - k - fStepSlack;
  bottom = int64(maxRow) + k + 1 + fStepSlack;
  right = int64(maxCol) + k + 1 + fStepSlack;
}

dng_int_rect wz_stage_radial_warp::SrcArea(const dng_int_rect& dstArea) {
  if (dstArea.IsEmpty()) return dstArea;
  int64 top, left, bottom, right;
  MappedBounds(dstArea, top, left, bottom, right);
  const int32 taps = int32(fWeights.Width());
  const dng_int_rect& L = fSrcLimit;
  dng_int_rect result;
  // The start is held far enough from the limit's end, and the end far enough from the start, for
  // one full filter window to fit. ProcessTile's edge clamping depends on that minimum size.
  result.t = PinToRange(top, L.t, L.b - taps);
  result.l = PinToRange(left, L.l, L.r - taps);
  result.b = PinToRange(bottom, result.t + taps, L.b);
  result.r = PinToRange(right, result.l + taps, L.r);
  return result;
}

// Bounds the source size for a tile at whatever place it lies: its size times the largest ratio,
// plus the extent times the spread of ratios. A 256-pixel tile with ratios 0.98 to 1.02 and an
// extent of 2000 needs 261.12 + 80, so 342 before the filter margins.
dng_int_point wz_stage_radial_warp::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& /*dstArea*/) {
  const real64 k = fWeights.Radius();
  const real64 spread = fTableMax - fTableMin;
  // The exact bound of identity; otherwise room for the rounding of the
  // positions and the reach of one table step on either side.
  const real64 extra = (fTableMin == 1.0 && fTableMax == 1.0) ? 0.0 : 2.0 + 2.0 * fStepSlack;
  const real64 rows = std::ceil(tileSize.v * fTableMax + (fExtentV / fVScale) * spread) + 2.0 * k + 1.0 + extra;
  const real64 cols = std::ceil(tileSize.h * fTableMax + fExtentH * spread) + 2.0 * k + 1.0 + extra;
  return dng_int_point(int32(dng_pin_real64(1.0, rows, fSrcLimit.Height())),
                       int32(dng_pin_real64(1.0, cols, fSrcLimit.Width())));
}

template <typename T>
void wz_stage_radial_warp::ProcessTile(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const T* weights) const {
  const dng_int_rect& S = src.fArea;
  const dng_int_rect& D = dst.fArea;
  const int32 k = int32(fWeights.Radius());
  const int32 taps = 2 * k;
  const int32 rowPhaseStride = int32(fWeights.RowStep());
  const int32 colPhaseStride = int32(fWeights.ColStep());
  const T* srcBase = src.ConstPixel_T<T>(S.t, S.l, src.fPlane);
  T* dstBase = dst.DirtyPixel_T<T>(D.t, D.l, dst.fPlane);
  // Offset of position (0, 0) from the first source pixel: with S.t = 10, S.l = 20 and a row step
  // of 1000 it is -10020. It is computed in 64 bits because the kernel accepts only an int32,
  // which is tested below.
  const int64 srcOffset = -(int64(S.t) * src.fRowStep + S.l);

  int64 top, left, bottom, right;
  MappedBounds(D, top, left, bottom, right);
  // The kernel is given the source's top and left but not its bottom or right, so it may run only
  // when all reads are known to lie inside.
  const bool inside = top >= S.t && left >= S.l && bottom <= S.b && right <= S.r;
  if (inside && srcOffset >= std::numeric_limits<int32>::min() && srcOffset <= std::numeric_limits<int32>::max()) {
    const auto args = [&](auto kernel) {
      kernel(srcBase, dstBase, fTables, weights, D.t - fCenterRow, D.b - fCenterRow, D.l - fCenterCol, D.r - fCenterCol,
             int32(fDstPlanes), src.fRowStep, dst.fRowStep, src.fPlaneStep, dst.fPlaneStep, int32(srcOffset),
             rowPhaseStride, colPhaseStride, taps, kRadialLastIndex, fIndexScale, real32(fCenterRow - k + 1),
             real32(fCenterCol - k + 1), S.t, S.l, kRadialPhases, fVScale2f);
    };
    if constexpr (std::is_same_v<T, int16>) {
      args(gWZRawKernelTable.WarpRadialS16);
    } else {
      args(gWZRawKernelTable.WarpRadial32);
    }
    return;
  }

  // The source area was held at its limit: windows that would leave it are
  // held at its edge with phase 0, which reads what the repeated edges there
  // give.
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    for (int32 row = D.t; row < D.b; ++row) {
      T* out = dst.DirtyPixel_T<T>(row, D.l, dst.fPlane + p);
      for (int32 column = D.l; column < D.r; ++column) {
        const wz_radial_warp_point q = MapPoint(row, column, p);
        const real64 posRow = PinPosition(q.fRow), posCol = PinPosition(q.fColumn);
        const real64 floorRow = std::floor(posRow), floorCol = std::floor(posCol);
        int64 r0 = int64(floorRow) - k + 1, c0 = int64(floorCol) - k + 1;
        // The fraction selects one of 32 phases: 0.25 gives phase 8. A fraction just under 1 can
        // round up to 1 in single precision, and the minimum then keeps it at phase 31.
        int32 fr = std::min(int32(kRadialPhases * real32(posRow - floorRow)), int32(kRadialPhases) - 1);
        int32 fc = std::min(int32(kRadialPhases * real32(posCol - floorCol)), int32(kRadialPhases) - 1);
        if (r0 < S.t || r0 > S.b - taps) {
          // S.b - taps is the last row where a whole window fits. Phase 0 goes with it because the
          // fraction belonged to the position before clamping.
          r0 = std::clamp<int64>(r0, S.t, S.b - taps);
          fr = 0;
        }
        if (c0 < S.l || c0 > S.r - taps) {
          c0 = std::clamp<int64>(c0, S.l, S.r - taps);
          fc = 0;
        }
        // The weights form one block; the two strides lead to the taps x taps set for this pair of
        // phases.
        const T* w = weights + fr * rowPhaseStride + fc * colPhaseStride;
        radial_sum_t<T> sum = 0;
        for (int32 j = 0; j < taps; ++j) {
          const T* s = src.ConstPixel_T<T>(int32(r0) + j, int32(c0), src.fPlane + p);
          for (int32 i = 0; i < taps; ++i) sum += radial_sum_t<T>(s[i]) * radial_sum_t<T>(w[j * taps + i]);
        }
        out[column - D.l] = FinishSample(sum, weights);
      }
    }
  }
}

// Weights16(0, 0) is the start of the whole phase block, from which ProcessTile strides to the
// other phases. The samples are read as signed 16-bit, matching the signed support declared in the
// constructor.
void wz_stage_radial_warp::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  ProcessTile(src.fBuffer, dst.fBuffer, fWeights.Weights16(0, 0));
}

void wz_stage_radial_warp::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  ProcessTile(src.fBuffer, dst.fBuffer, fWeights.Weights32(0, 0));
}
