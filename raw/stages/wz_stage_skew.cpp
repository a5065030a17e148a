/*
 * Resamples, zooms and crops signed tiles along one axis at a time, with source positions kept as
 * 32.32 fixed-point numbers. An affine map is split into a vertical and a horizontal pass, and
 * each becomes a filtering skew stage, a whole-pixel offset or nothing. A skew stage must be
 * initialised before use, since that step builds the filter weights and moves the origin from
 * pixel corners to first taps. Area queries and tile processing then share the same position
 * formula, so the source area requested matches what the kernels read. Zoom stages pick the
 * nearest sample instead of filtering, and the crop stage adds an alpha plane with soft edges
 * around a mapped rectangle.
 */
#include "raw/stages/wz_stage_skew.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_render_geometry.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_stage_image.h"

namespace {

// 1.0 in 32.32 fixed point: the upper 32 bits hold the pixel index, the lower 32 the fraction.
constexpr int64 kOne = int64(1) << 32;
// Positions stay within this so that stepping over a tile cannot overflow.
constexpr int64 kPositionLimit = int64(1) << 61;
// Steps beyond a factor of 2^16 per pixel are not resampling any more.
constexpr int64 kStepLimit = int64(1) << 48;
// Bounds of a destination area that reaches as far as the pipe asks.
constexpr int32 kFar = 1 << 29;

int64 Clamp128(__int128 x) {
  return int64(std::clamp<__int128>(x, -__int128(kPositionLimit), __int128(kPositionLimit)));
}

// origin + a x + b y, kept within the position limit.
int64 Affine(int64 origin, int64 a, int32 x, int64 b, int32 y) {
  // The products need 128 bits: a step of 2^48 times a coordinate near 2^31 is about 2^79, far
  // beyond an int64.
  return Clamp128(__int128(origin) + __int128(a) * x + __int128(b) * y);
}

real64 ToReal(int64 x) { return real64(x) / real64(kOne); }

// Clamped before the conversion, because converting a real outside the int32 range is undefined.
int32 FloorToInt32(real64 x) { return int32(std::clamp(std::floor(x), real64(-kFar), real64(kFar))); }

void CheckStep(int64 step) {
  if (step > kStepLimit || step < -kStepLimit) dng_throw_program_error("resampling step out of range");
}

// The rectangle with its extent along one axis (columns when horizontal)
// replaced by [first, end).
dng_int_rect AlongAxis(dng_int_rect r, bool horizontal, int32 first, int32 end) {
  (horizontal ? r.l : r.t) = first;
  (horizontal ? r.r : r.b) = end;
  return r;
}

// A tile size with its extent along one axis replaced.
dng_int_point AlongAxis(const dng_int_point& p, bool horizontal, int32 size) {
  return horizontal ? dng_int_point(p.v, size) : dng_int_point(size, p.h);
}

uint32 RoundUp8(uint64 x) {
  const uint64 r = (x + 7) & ~uint64(7);
  if (r > 0xFFFFFFFFull) dng_throw_memory_full();
  return uint32(r);
}

// The products are checked for overflow in 64 bits before the total is narrowed to the 32-bit size
// that scratch buffers use.
uint32 CheckedBytes(uint64 a, uint64 b, uint64 c) {
  const uint64 bytes = dng_checked_multiply(dng_checked_multiply(a, b), c);
  if (bytes > 0xFFFFFFF0ull) dng_throw_memory_full();
  return uint32(bytes);
}

}  // namespace

// Rounds to the nearest fixed-point value, so 1.5 becomes 6442450944. The negated comparison also
// refuses NaN, and magnitudes from about 2.14e9 upwards throw.
int64 wz_fixed_32_32(real64 x) {
  const real64 scaled = x * real64(kOne);
  // Both ends exclusive: the largest double below 2^63 still converts.
  if (!(std::fabs(scaled) < 9.2e18)) dng_throw_matrix_math_error();
  return int64(std::round(scaled));
}

// ---------------------------------------------------------------------------
// Skew stages

wz_stage_skew::wz_stage_skew(bool horizontal, int64 origin, int64 columnStep, int64 rowStep, int32 start, int32 end,
                             uint32 planes)
    : fHorizontal(horizontal), fOrigin(origin), fColumnStep(columnStep), fRowStep(rowStep), fStart(start), fEnd(end) {
  if (planes < 1) dng_throw_program_error("a skew stage needs a plane");
  if (end <= start) dng_throw_program_error("a skew stage needs source data");
  // Initialize and DstArea divide by the step along the resampled axis, and DstArea also relies on
  // its sign when it orders the two ends.
  if (AxisStep() <= 0) dng_throw_program_error("a skew stage cannot mirror");
  CheckStep(columnStep);
  CheckStep(rowStep);
  if (origin > kPositionLimit || origin < -kPositionLimit) dng_throw_program_error("skew origin out of range");
  fSupports16 = true;
  // The float paths throw when the position also depends on the other axis, so 32-bit support is
  // declared only without a cross step.
  fSupports32 = CrossStep() == 0;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = false;
  fDstPlanes = planes;
}

// Runs exactly once, because it shifts fOrigin in place and a second call would shift it again.
// The filter scale is the inverse of the step: two source pixels per destination pixel give 0.5. A
// null function means one is made to suit that scale.
void wz_stage_skew::Initialize(dng_host& host, const dng_resample_function* function) {
  if (fInitialized) dng_throw_program_error("skew stage initialised twice");
  const real64 scale = 1.0 / ToReal(AxisStep());
  std::unique_ptr<dng_resample_bicubic_general> owned;
  if (!function) {
    owned = MakeResampleFunction(scale);
    function = owned.get();
  }
  fWeights.Initialize(scale, *function, host.Allocator());
  // With step 1, origin 0, no cross step and radius 2, the new origin is 0.5 - 0.5 - 1 + 1/256.
  // Destination 0 then starts at tap -1 with phase 0 and reads -1 to 2, centred on source pixel 0.
  const int64 r = fWeights.Radius();
  // To the centre of destination pixel (0, 0), to source pixel indices, to
  // the first of the 2 r taps, and half a phase step so that the phase
  // rounds to the nearest.
  fOrigin =
      Clamp128(__int128(fOrigin) + (fRowStep >> 1) + (fColumnStep >> 1) - kOne / 2 + (1 - r) * kOne + (kOne >> 8));
  // Positions are held where tap r - 1, the centre one, lies on the first or last data pixel. For
  // data [0, 100) and radius 2 the first tap runs from -1 to 98, so the taps may still reach past
  // the data at both ends.
  fMinPos = (int64(fStart) - r + 1) * kOne;
  fMaxPos = (int64(fEnd) - r) * kOne;
  fInitialized = true;
}

// Gives the first tap of destination pixel (v, h), not its centre: the index is in the upper 32
// bits and the filter phase in the top 7 bits of the fraction.
int64 wz_stage_skew::Position(int32 v, int32 h) const {
  if (!fInitialized) dng_throw_program_error("skew stage used before Initialize");
  return Affine(fOrigin, fRowStep, v, fColumnStep, h);
}

void wz_stage_skew::Limits(int32 first, int32 end, int64& lo, int64& hi) const {
  // The last first tap whose taps all lie in the buffer is end - 2 r; hi
  // keeps every fraction of it (within the data range), so that pinning a
  // position there loses none.
  lo = std::max(fMinPos, int64(first) * kOne);
  // For a buffer ending at 20 and radius 2 this is one unit below 17.0, so the last first tap is
  // 16 and its four taps end at 19.
  hi = std::min(fMaxPos, (int64(end) - 2 * int64(fWeights.Radius()) + 1) * kOne - 1);
}

dng_int_rect wz_stage_skew::SrcArea(const dng_int_rect& dstArea) {
  if (dstArea.IsEmpty()) return dstArea;
  int64 lo = std::numeric_limits<int64>::max();
  int64 hi = std::numeric_limits<int64>::min();
  // The position is linear in both coordinates, so its extremes lie at corners. All four are tried
  // because the cross step may have either sign.
  for (const int32 v : {dstArea.t, dstArea.b - 1})
    for (const int32 h : {dstArea.l, dstArea.r - 1}) {
      const int64 p = std::clamp(Position(v, h), fMinPos, fMaxPos);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
  const int32 first = int32(lo >> 32);
  // The end is exclusive and covers the full tap run of the last position: extremes of -1 and 8
  // with radius 2 give [-1, 12).
  const int32 end = int32((hi >> 32) + 2 * int64(fWeights.Radius()));
  return AlongAxis(dstArea, fHorizontal, first, end);
}

dng_int_rect wz_stage_skew::DstArea(const dng_int_rect& srcArea) {
  if (srcArea.IsEmpty() || !fInitialized) return srcArea;
  // Destination pixels whose taps [i, i + 2 r) meet the source range; where
  // the position is held, every pixel beyond reads the range's end too.
  const int32 s0 = fHorizontal ? srcArea.l : srcArea.t;
  const int32 s1 = fHorizontal ? srcArea.r : srcArea.b;
  const int32 w0 = fHorizontal ? srcArea.t : srcArea.l;
  const int32 w1 = fHorizontal ? srcArea.b - 1 : srcArea.r - 1;
  const int64 r = fWeights.Radius();
  const real64 a = ToReal(AxisStep());
  const real64 c = ToReal(CrossStep());
  const real64 o = ToReal(fOrigin);
  real64 low = std::numeric_limits<real64>::max();
  real64 high = std::numeric_limits<real64>::lowest();
  // Solves the position formula for the destination coordinate. A first tap must lie in [s0 - 2 r
  // + 1, s1) to touch the source range, and the two ends of the cross extent bound the shift that
  // the cross step adds.
  for (const int32 w : {w0, w1}) {
    low = std::min(low, (real64(s0) - 2.0 * r + 1.0 - o - w * c) / a);
    high = std::max(high, (real64(s1) - o - w * c) / a);
  }
  // Widened by a pixel at both ends, since the bounds come from rounded reals; too large an area
  // costs time, but too small a one would leave stale pixels.
  int32 first = FloorToInt32(low) - 1;
  int32 end = FloorToInt32(high) + 2;
  // Near the data's start the held position reads these pixels too, so the area opens without
  // limit on that side. With start 0 and radius 2, this happens for s0 of 1 or less.
  if (int64(s0) < int64(fStart) + r) first = -kFar;
  if (int64(s1) > int64(fEnd) - r) end = kFar;
  return AlongAxis(srcArea, fHorizontal, first, end);
}

void wz_stage_skew::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

dng_int_point wz_stage_skew::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  // Adds up how far the position can move across the tile in both directions, using magnitudes
  // because a cross step may be negative. A tile 256 wide with column step 2, no row step and
  // radius 4 needs 510 + 8 + 2 = 520 columns; the last 2 allow for fractional starts.
  const uint64 spread = uint64(std::abs(fColumnStep)) * uint64(std::max(tileSize.h - 1, 0)) +
                        uint64(std::abs(fRowStep)) * uint64(std::max(tileSize.v - 1, 0));
  const uint64 along = (spread >> 32) + 2 * uint64(fWeights.Radius()) + 2;
  const int32 size = int32(std::min<uint64>(along, 0x7FFFFFFF));
  return AlongAxis(tileSize, fHorizontal, size);
}

wz_stage_skew_h::wz_stage_skew_h(int64 origin, int64 columnStep, int64 rowStep, int32 start, int32 end, uint32 planes)
    : wz_stage_skew(true, origin, columnStep, rowStep, start, end, planes) {}

void wz_stage_skew_h::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  int64 lo = 0, hi = 0;
  Limits(s.fArea.l, s.fArea.r, lo, hi);
  // The source pointers start at the buffer's first column, so the position and both limits are
  // made relative to it.
  const int64 base = int64(s.fArea.l) * kOne;
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const int16* w = fWeights.Weights16(0);
  const uint32 taps = fWeights.Width();
  // With a row step the start shifts from row to row, for example by one pixel every four rows at
  // 0.25, so each row is a separate call covering its planes. Without one, the rows share a start
  // and a single call does a whole plane.
  if (fRowStep != 0) {
    for (int32 row = area.t; row < area.b; ++row)
      k.ResampleRowPlanesS16(s.ConstPixel_T<int16>(row, s.fArea.l, 0), d.DirtyPixel_T<int16>(row, area.l, 0),
                             area.Width(), fDstPlanes, s.fPlaneStep, d.fPlaneStep, Position(row, area.l) - base,
                             fColumnStep, lo - base, hi - base, w, taps, fWeights.Step());
    return;
  }
  for (uint32 plane = 0; plane < fDstPlanes; ++plane)
    k.ResampleRowsS16(s.ConstPixel_T<int16>(area.t, s.fArea.l, plane), d.DirtyPixel_T<int16>(area.t, area.l, plane),
                      area.Height(), area.Width(), s.fRowStep, d.fRowStep, Position(area.t, area.l) - base, fColumnStep,
                      lo - base, hi - base, w, taps, fWeights.Step());
}

void wz_stage_skew_h::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  if (fRowStep != 0) dng_throw_not_implemented("float skew with a cross factor");
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  int64 lo = 0, hi = 0;
  Limits(s.fArea.l, s.fArea.r, lo, hi);
  const int64 base = int64(s.fArea.l) * kOne;
  for (uint32 plane = 0; plane < fDstPlanes; ++plane)
    gWZRawKernelTable.Resample32Taps(s.ConstPixel_T<real32>(area.t, s.fArea.l, plane),
                                     d.DirtyPixel_T<real32>(area.t, area.l, plane), area.Height(), area.Width(),
                                     s.fRowStep, d.fRowStep, Position(area.t, area.l) - base, fColumnStep, lo - base,
                                     hi - base, fWeights.Weights32(0), fWeights.Width(), fWeights.Step());
}

wz_stage_skew_v::wz_stage_skew_v(int64 origin, int64 columnStep, int64 rowStep, int32 start, int32 end, uint32 planes)
    : wz_stage_skew(false, origin, columnStep, rowStep, start, end, planes) {}

namespace {
const char* const kTemp1 = "wz_stage_skew_v_temp1";
const char* const kTemp2 = "wz_stage_skew_v_temp2";
// Columns made contiguous at a time when the position depends on the column.
constexpr int32 kBlockColumns = 8;
}  // namespace

void wz_stage_skew_v::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect& area,
                              dng_memory_allocator&, dng_abort_sniffer*) {
  fTemp1Bytes = fTemp2Bytes = 0;
  // Only the cross-step path goes through scratch buffers; otherwise the rows are filtered
  // directly from source to destination.
  if (fColumnStep == 0) return;
  const uint64 sourceRows = RoundUp8(uint64(std::max(SrcTileSize(tileSize, area).v, 0)));
  const uint64 tileRows = RoundUp8(uint64(std::max(tileSize.v, 0)));
  // Sixteen bytes hold one sample row of a block: 8 columns of 2 bytes. For 64 source rows and 3
  // planes this is (192 + 1) * 16 = 3088 bytes, 16 more than the block fills. The source height
  // comes from SrcTileSize, which needs the filter radius, so Initialize must come first.
  fTemp1Bytes = CheckedBytes(sourceRows * fDstPlanes + 1, 16, 1);
  fTemp2Bytes = CheckedBytes(tileRows, fDstPlanes, 16);
  pipe.ReserveScratch(fTemp1Bytes, kTemp1);
  pipe.ReserveScratch(fTemp2Bytes, kTemp2);
}

void wz_stage_skew_v::Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src,
                                        wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  int64 lo = 0, hi = 0;
  Limits(s.fArea.t, s.fArea.b, lo, hi);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const uint32 taps = fWeights.Width();
  const uint32 planes = fDstPlanes;

  // The columns share one vertical position here, so a destination row is a weighted sum of whole
  // source rows and needs no transposing.
  if (fColumnStep == 0) {
    for (int32 row = area.t; row < area.b; ++row) {
      const int64 pos = std::clamp(Position(row, area.l), lo, hi);
      // Bits 25 to 31 are the top 7 bits of the fraction and select one of 128 phases; a fraction
      // of 0.5 selects 64. Plain truncation is enough, as Initialize already added half a phase.
      const int16* w = fWeights.Weights16(uint32(pos >> 25) & 127u);
      const int32 first = int32(pos >> 32);
      for (uint32 plane = 0; plane < planes; ++plane)
        k.FilterColumnsS16(s.ConstPixel_T<int16>(first, area.l, plane), d.DirtyPixel_T<int16>(row, area.l, plane),
                           area.Width(), s.fRowStep, w, taps);
    }
    return;
  }

  // Each column needs its own row positions: blocks of columns are turned
  // into contiguous runs, resampled along them and turned back.
  const uint32 H = s.fArea.Height();
  const uint32 K = area.Height();
  const uint64 need1 = uint64(kBlockColumns) * planes * H * sizeof(int16);
  const uint64 need2 = uint64(kBlockColumns) * planes * K * sizeof(int16);
  // The scratch sizes were fixed from the tile size given to Prepare, so a larger tile must stop
  // here before it writes past them.
  if (need1 > fTemp1Bytes || need2 > fTemp2Bytes) dng_throw_program_error("skew tile larger than prepared");
  int16* t1 = static_cast<int16*>(pipe.AcquireScratch(threadIndex, fTemp1Bytes, kTemp1));
  int16* t2 = static_cast<int16*>(pipe.AcquireScratch(threadIndex, fTemp2Bytes, kTemp2));
  const int64 base = int64(s.fArea.t) * kOne;
  const int16* w = fWeights.Weights16(0);
  for (int32 c0 = area.l; c0 < area.r; c0 += kBlockColumns) {
    // The last block may be narrower: 20 columns are done as 8, 8 and 4.
    const uint32 G = uint32(std::min(kBlockColumns, area.r - c0));
    // A column's planes lie one after another in t1, H samples each, and the next column follows
    // after planes * H. With H = 64 and 3 planes, column 2 of plane 1 starts at 2 * 192 + 64 =
    // 448.
    for (uint32 p = 0; p < planes; ++p)
      k.CopyTransposedS16(s.ConstPixel_T<int16>(s.fArea.t, c0, p), t1 + size_t(p) * H, H, G, s.fRowStep,
                          int32(planes * H));
    // The start differs from column to column, but the planes of one column share it, so they go
    // through in one call. Within a run the position advances by the row step.
    for (uint32 c = 0; c < G; ++c)
      k.ResampleRowPlanesS16(t1 + size_t(c) * planes * H, t2 + size_t(c) * planes * K, K, planes, int32(H), int32(K),
                             Position(area.t, c0 + int32(c)) - base, fRowStep, lo - base, hi - base, w, taps,
                             fWeights.Step());
    // Transposes back with the same layout, now with K destination rows per run in place of H
    // source rows.
    for (uint32 p = 0; p < planes; ++p)
      k.CopyTransposedS16(t2 + size_t(p) * K, d.DirtyPixel_T<int16>(area.t, c0, p), G, K, int32(planes * K),
                          d.fRowStep);
  }
}

void wz_stage_skew_v::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  if (fColumnStep != 0) dng_throw_not_implemented("float skew with a cross factor");
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  int64 lo = 0, hi = 0;
  Limits(s.fArea.t, s.fArea.b, lo, hi);
  for (int32 row = area.t; row < area.b; ++row) {
    // Held inside the buffer before it is split, so that the index and the phase both come from
    // the pinned position.
    const int64 pos = std::clamp(Position(row, area.l), lo, hi);
    const real32* w = fWeights.Weights32(uint32(pos >> 25) & 127u);
    const int32 first = int32(pos >> 32);
    for (uint32 plane = 0; plane < fDstPlanes; ++plane)
      gWZRawKernelTable.FilterColumns32(s.ConstPixel_T<real32>(first, area.l, plane),
                                        d.DirtyPixel_T<real32>(row, area.l, plane), area.Width(), s.fRowStep, w,
                                        fWeights.Width());
  }
}

namespace {

// One pass of an affine map along an axis: nothing when it moves nothing, an
// offset stage for a translation by whole pixels, else a skew stage.
std::unique_ptr<wz_pipe_stage> MakePass(dng_host& host, bool horizontal, int64 scale, int64 cross, int64 origin,
                                        int32 start, int32 end, uint32 planes, const dng_resample_function* function) {
  // Unit scale, no cross term and a zero fraction mean that samples only move, so they are copied
  // exactly instead of being filtered.
  if (scale == kOne && cross == 0 && (origin & (kOne - 1)) == 0) {
    if (origin == 0) return nullptr;
    // An origin of 5 makes destination x read source x + 5, which moves the picture by -5; hence
    // the sign change.
    return std::make_unique<wz_stage_offset>(AlongAxis(dng_int_point(0, 0), horizontal, int32(-(origin >> 32))),
                                             planes);
  }
  std::unique_ptr<wz_stage_skew> skew;
  // The constructors take the column step before the row step, so scale and cross swap places
  // between the two directions.
  if (horizontal) {
    skew = std::make_unique<wz_stage_skew_h>(origin, scale, cross, start, end, planes);
  } else {
    skew = std::make_unique<wz_stage_skew_v>(origin, cross, scale, start, end, planes);
  }
  skew->Initialize(host, function);
  return skew;
}

}  // namespace

void AppendStage_Affine(dng_host& host, wz_pipe& pipe, const dng_matrix& m, const dng_int_rect& bounds, uint32 planes,
                        const dng_resample_function* function) {
  // The stages ask where a destination pixel comes from, so the map is inverted first. Coordinates
  // are ordered row, column, 1.
  const dng_matrix_3by3 mi(dng_matrix_invert(dng_matrix_3by3(m)));
  // Mi = P Q with Q's middle row Mi's and P's middle row (0, 1, 0): a
  // vertical pass by P, then a horizontal one by Q.
  const dng_matrix_3by3 q(1, 0, 0, mi[1][0], mi[1][1], mi[1][2], 0, 0, 1);
  // Q can be inverted only while the middle entry of Mi is not zero. A quarter turn has zero there
  // and cannot be split this way, so the inversion throws.
  const dng_matrix p = dng_matrix_multiply(mi, dng_matrix_invert(q));
  // The first two factors of each pass multiply the row and the column. The vertical pass
  // therefore has a as its scale and b as its cross term, while the horizontal one has d as its
  // scale and c as its cross term.
  const int64 a = wz_fixed_32_32(p[0][0]), b = wz_fixed_32_32(p[0][1]), t = wz_fixed_32_32(p[0][2]);
  const int64 c = wz_fixed_32_32(q[1][0]), d = wz_fixed_32_32(q[1][1]), u = wz_fixed_32_32(q[1][2]);

  // Both passes are built before either is appended, so that a failure
  // leaves the pipe as it was.
  std::unique_ptr<wz_pipe_stage> vertical = MakePass(host, false, a, b, t, bounds.t, bounds.b, planes, function);
  std::unique_ptr<wz_pipe_stage> horizontal = MakePass(host, true, d, c, u, bounds.l, bounds.r, planes, function);
  if (vertical) pipe.AppendStage(vertical.release(), true);
  if (horizontal) pipe.AppendStage(horizontal.release(), true);
}

// ---------------------------------------------------------------------------
// Zoom stages

wz_stage_zoom::wz_stage_zoom(bool horizontal, real64 scale, int32 start, int32 end, uint32 planes)
    : fHorizontal(horizontal) {
  if (planes < 1) dng_throw_program_error("a zoom stage needs a plane");
  if (end <= start) dng_throw_program_error("a zoom stage needs source data");
  if (!(scale > 0.0) || !std::isfinite(scale)) dng_throw_program_error("zoom scale");
  fStep = wz_fixed_32_32(1.0 / scale);
  // An enormous scale can round the step to zero, which would make DstArea divide by zero.
  if (fStep <= 0) dng_throw_program_error("zoom scale");
  CheckStep(fStep);
  // Half a step samples at the centre of the destination pixel. Scale 0.5 gives step 2 and offset
  // 1, so destinations 0 and 1 read sources 1 and 3; scale 2 gives positions 0.25 and 0.75, which
  // both read source 0.
  fOffset = fStep >> 1;
  fMinPos = int64(start) * kOne;
  fMaxPos = (int64(end) - 1) * kOne;
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = false;
  fDstPlanes = planes;
}

dng_int_rect wz_stage_zoom::SrcArea(const dng_int_rect& dstArea) {
  if (dstArea.IsEmpty()) return dstArea;
  const int32 first = fHorizontal ? dstArea.l : dstArea.t;
  const int32 last = (fHorizontal ? dstArea.r : dstArea.b) - 1;
  // The step is positive, so the first and last pixel bound the range. At scale 0.5, destination
  // [0, 4) reads positions 1 to 7, giving [1, 8).
  const int32 a = int32(Pin(Affine(fOffset, fStep, first, 0, 0)) >> 32);
  const int32 b = int32(Pin(Affine(fOffset, fStep, last, 0, 0)) >> 32) + 1;
  return AlongAxis(dstArea, fHorizontal, a, b);
}

dng_int_rect wz_stage_zoom::DstArea(const dng_int_rect& srcArea) {
  if (srcArea.IsEmpty()) return srcArea;
  // Destination x reads source i when q(x) lies in [i, i + 1); indices
  // held at the data range's ends are read by every x beyond.
  const int64 first = fHorizontal ? srcArea.l : srcArea.t;
  const int64 end = fHorizontal ? srcArea.r : srcArea.b;
  const real64 step = ToReal(fStep), offset = ToReal(fOffset);
  // At step 2 and offset 1, source [3, 5) gives [1, 3). Destination 1 reads source 3, while
  // destination 2 reads 5 and is only a margin.
  int32 a = FloorToInt32((real64(first) - offset) / step);
  int32 b = FloorToInt32((real64(end) - offset) / step) + 1;
  if (first * kOne <= fMinPos) a = -kFar;
  if ((end - 1) * kOne >= fMaxPos) b = kFar;
  return AlongAxis(srcArea, fHorizontal, a, b);
}

void wz_stage_zoom::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  DstAreas(areas, change);
}

dng_int_point wz_stage_zoom::SrcTileSize(const dng_int_point& tileSize, const dng_int_rect&) {
  const int32 n = fHorizontal ? tileSize.h : tileSize.v;
  // The extra 3 covers the fractional start, the last pixel itself and a spare: 256 pixels at step
  // 2 give 510 + 3 = 513.
  const int64 along = ((int64(std::max(n - 1, 0)) * fStep) >> 32) + 3;
  const int32 size = int32(std::min<int64>(along, 0x7FFFFFFF));
  return AlongAxis(tileSize, fHorizontal, size);
}

wz_stage_zoom_h::wz_stage_zoom_h(real64 scale, int32 start, int32 end, uint32 planes)
    : wz_stage_zoom(true, scale, start, end, planes) {}

void wz_stage_zoom_h::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  const int64 base = int64(s.fArea.l) * kOne;
  for (uint32 plane = 0; plane < fDstPlanes; ++plane)
    gWZRawKernelTable.ResampleNearestS16(s.ConstPixel_T<int16>(area.t, s.fArea.l, plane),
                                         d.DirtyPixel_T<int16>(area.t, area.l, plane), area.Height(), area.Width(),
                                         s.fRowStep, d.fRowStep, Affine(fOffset, fStep, area.l, 0, 0) - base, fStep,
                                         fMinPos - base, fMaxPos - base);
}

wz_stage_zoom_v::wz_stage_zoom_v(real64 scale, int32 start, int32 end, uint32 planes)
    : wz_stage_zoom(false, scale, start, end, planes) {}

void wz_stage_zoom_v::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  for (int32 row = area.t; row < area.b; ++row) {
    // A destination row comes from a single source row, so whole rows are copied, and enlarging
    // repeats the same source row.
    const int32 from = int32(Pin(Affine(fOffset, fStep, row, 0, 0)) >> 32);
    for (uint32 plane = 0; plane < fDstPlanes; ++plane)
      std::memcpy(d.DirtyPixel_T<int16>(row, area.l, plane), s.ConstPixel_T<int16>(from, area.l, plane),
                  size_t(area.Width()) * sizeof(int16));
  }
}

void AppendStage_Zoom(wz_pipe& pipe, const dng_point_real64& scales, const dng_int_rect& bounds, uint32 planes) {
  std::unique_ptr<wz_pipe_stage> horizontal, vertical;
  // A direction with a scale of exactly 1 gets no stage. Both stages are built before either is
  // appended, so a refused scale leaves the pipe unchanged.
  if (scales.h != 1.0) horizontal = std::make_unique<wz_stage_zoom_h>(scales.h, bounds.l, bounds.r, planes);
  if (scales.v != 1.0) vertical = std::make_unique<wz_stage_zoom_v>(scales.v, bounds.t, bounds.b, planes);
  if (horizontal) pipe.AppendStage(horizontal.release(), true);
  if (vertical) pipe.AppendStage(vertical.release(), true);
}

// ---------------------------------------------------------------------------
// Crop alpha

wz_stage_crop_alpha::wz_stage_crop_alpha(const dng_matrix& m, const dng_int_rect& rect, uint32 planes) {
  if (m.Rows() < 2 || m.Cols() < 3) dng_throw_matrix_math_error();
  const auto map = [&](int32 v, int32 h) {
    const dng_point_real64 p = affine_transform_point(dng_point_real64(v, h), m);
    if (!std::isfinite(p.v) || !std::isfinite(p.h)) dng_throw_matrix_math_error();
    return p;
  };
  const dng_point_real64 tl = map(rect.t, rect.l), tr = map(rect.t, rect.r);
  const dng_point_real64 bl = map(rect.b, rect.l), br = map(rect.b, rect.r);
  // Splits the mapped outline into a left and a right chain that both run from the top corner to
  // the opposite one. If the top right corner is no higher than the top left one, they start at
  // the top left; otherwise they start at the top right.
  if (tr.v >= tl.v) {
    fLeft.p[0] = tl, fLeft.p[1] = bl, fLeft.p[2] = br;
    fRight.p[0] = tl, fRight.p[1] = tr, fRight.p[2] = br;
  } else {
    fLeft.p[0] = tr, fLeft.p[1] = tl, fLeft.p[2] = bl;
    fRight.p[0] = tr, fRight.p[1] = br, fRight.p[2] = bl;
  }
  for (edge* e : {&fLeft, &fRight})
    for (int i = 0; i < 2; ++i) {
      const dng_point_real64& a = e->p[i];
      const dng_point_real64& b = e->p[i + 1];
      // Columns per row. An edge without height gets 0 instead of a division by zero, and the
      // ranges tested in Find never select such an edge.
      e->slope[i] = a.v < b.v ? (b.h - a.h) / (b.v - a.v) : 0.0;
    }
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = false;
  fDstPlanes = planes + 1;
}

// Finds where a chain crosses the row centre c, and how wide the soft edge is there. From (0, 10)
// to (20, 20) in row, column order the slope is 0.5, so c = 4.5 gives x = 12.25 and a width of
// 1.5; a vertical edge has width 1.
void wz_stage_crop_alpha::Find(const edge& e, real64 c, real64 fallback, real64& x, real64& w) {
  if (e.p[0].v < c && c < e.p[1].v) {
    x = (c - e.p[0].v) * e.slope[0] + e.p[0].h;
    w = std::fabs(e.slope[0]) + 1.0;
  } else if (e.p[1].v <= c && c < e.p[2].v) {
    x = (c - e.p[1].v) * e.slope[1] + e.p[1].h;
    w = std::fabs(e.slope[1]) + 1.0;
  } else {
    x = fallback;
    w = 1.0;
  }
}

void wz_stage_crop_alpha::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  const dng_int_rect area = d.fArea;
  if (area.IsEmpty()) return;
  const uint32 colours = fDstPlanes - 1;
  if (!s.fArea.IsEmpty() && colours > 0) d.CopyArea(s, area, 0, 0, colours);

  // -32768 is zero in the signed encoding. The colour planes are cleared along with alpha, so
  // pixels outside the crop keep no picture data.
  const auto clear = [&](int32 row, int32 from, int32 to) {
    for (uint32 p = 0; p < fDstPlanes && from < to; ++p)
      std::fill_n(d.DirtyPixel_T<int16>(row, from, p), to - from, -32768);
  };
  // Everything below is clamped to the area first, so that a far-away
  // quadrilateral never reaches an integer conversion.
  const real64 left = area.l, right = area.r;
  const auto place = [&](real64 x, int32 lo, int32 hi) {
    return std::clamp(int32(std::round(std::clamp(x, left - 1.0, right + 1.0))), lo, hi);
  };
  // Maps 0 to -32768, 0.5 to 0 and 1 to 32767.
  const auto store = [](real64 a) { return int16(std::floor(std::clamp(a, 0.0, 1.0) * 65535.0 + 0.5) - 32768.0); };

  for (int32 row = area.t; row < area.b; ++row) {
    const real64 c = row + 0.5;
    real64 xl = 0, wl = 1, xr = 0, wr = 1;
    // The fallbacks are the opposite sides of the area, so a row that misses the outline gets xl >
    // xr and is cleared whole.
    Find(fLeft, c, right, xl, wl);
    Find(fRight, c, left, xr, wr);
    if (xl > xr) {
      clear(row, area.l, area.r);
      continue;
    }
    // The left ramp covers [j, e) and the right one [k, f). The lower bounds passed to place keep
    // j <= e and j <= k <= f, even when rounding or clamping moves the ends.
    const int32 j = place(xl - wl / 2, area.l, area.r);
    const int32 e = place(xl + wl / 2, j, area.r);
    const int32 k = place(xr - wr / 2, j, area.r);
    const int32 f = place(xr + wr / 2, k, area.r);
    clear(row, area.l, j);
    clear(row, f, area.r);
    // Approximates how much of the pixel lies inside the edge. A vertical left edge at 10.25 has
    // its ramp from 9.75 to 10.75, so pixel 10 gets 0.75, exactly the part right of the edge.
    const auto aL = [&](int32 x) { return 1.0 - ((xl + wl / 2) - (x + 0.5)) / wl; };
    const auto aR = [&](int32 x) { return 1.0 - ((x + 0.5) - (xr - wr / 2)) / wr; };
    int16* alpha = d.DirtyPixel_T<int16>(row, area.l, colours);
    // Where the outline is so narrow that the ramps overlap, both edges cut the same pixels and
    // their coverages are multiplied.
    if (k < e) {
      for (int32 x = j; x < f; ++x)
        alpha[x - area.l] = store(std::clamp(aL(x), 0.0, 1.0) * std::clamp(aR(x), 0.0, 1.0));
    } else {
      // Only alpha is written here; the colours of partly covered pixels stay as copied and are
      // not multiplied by it.
      for (int32 x = j; x < e; ++x) alpha[x - area.l] = store(aL(x));
      for (int32 x = e; x < k; ++x) alpha[x - area.l] = 32767;
      for (int32 x = k; x < f; ++x) alpha[x - area.l] = store(aR(x));
    }
  }
}

void AppendStage_CropAlpha(wz_pipe& pipe, const dng_matrix& m, const dng_int_rect& rect, uint32 planes) {
  pipe.AppendStage(new wz_stage_crop_alpha(m, rect, planes), true);
}
