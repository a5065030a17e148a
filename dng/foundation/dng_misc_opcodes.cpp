/*
 * Reads, writes and applies image corrections: a radial vignette, a gain map, a trim, a value
 * table, a polynomial and tables of deltas or scales per row or column. Constructors taking a
 * stream check the stored byte count against the parameters, and PutData writes the same layout
 * back. Values that depend on the image are worked out ahead of the pixels, in Prepare for the
 * vignette and in BufferPixelType for the polynomial and the deltas; the per-tile code then relies
 * on them.
 */
#include "dng/foundation/dng_misc_opcodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_utils.h"

namespace {

// Bytes left in the stream from its position.
uint64 Remaining(dng_stream& stream) {
  const uint64 length = stream.Length();
  return stream.Position() < length ? length - stream.Position() : 0;
}

// Ceiling of a position as a column, saturated: grids from files may put
// their boundaries anywhere.
int32 CeilToInt32(real64 x) { return dng_truncate_saturated<int32>(std::ceil(x)); }

// Number of samples from lo up to but not including hi, rounding up. From 0 to 10 with pitch 4 the
// samples are 0, 4 and 8, and (10 + 3) / 4 gives 3. An inverted range gives 0; pitch must not be
// 0. The span is taken in 64 bits because hi - lo can exceed int32.
uint32 GridSteps(int32 lo, int32 hi, uint32 pitch) {
  const int64 span = std::max<int64>(int64(hi) - int64(lo), 0);
  return static_cast<uint32>((span + pitch - 1) / pitch);
}

}  // namespace

// ---------------------------------------------------------------- vignette

bool dng_vignette_radial_params::IsNOP() const {
  for (real64 k : fParams)
    if (k != 0.0) return false;
  return true;
}

bool dng_vignette_radial_params::IsValid() const {
  if (fParams.size() != kNumTerms) return false;
  for (real64 k : fParams)
    if (!std::isfinite(k)) return false;
  // The centre is a fraction of the image bounds on each axis, so 0.5 is the middle. A NaN fails
  // these comparisons and is refused too.
  return fCenter.v >= 0.0 && fCenter.v <= 1.0 && fCenter.h >= 0.0 && fCenter.h <= 1.0;
}

namespace {

// Gain as a function of x: 1 + k0*x + k1*x^2 and so on. The loop multiplies by x after each
// addition, so even k0 gets one factor of x and finite coefficients give a gain of 1 at x = 0.
// With k0 = 0.5 and the rest 0, x = 1 gives 1.5.
class dng_vignette_radial_function : public dng_1d_function {
 public:
  explicit dng_vignette_radial_function(const dng_vignette_radial_params& params) : fParams(params) {}
  real64 Evaluate(real64 x) const override {
    if (fParams.fParams.size() != dng_vignette_radial_params::kNumTerms) {
      dng_throw_program_error("Bad number of vignette opcode coefficients.");
    }
    real64 sum = 0.0;
    for (size_t i = fParams.fParams.size(); i-- > 0;) sum = x * (sum + fParams.fParams[i]);
    return 1.0 + sum;
  }

 private:
  dng_vignette_radial_params fParams;
};

}  // namespace

dng_opcode_FixVignetteRadial::dng_opcode_FixVignetteRadial(const dng_vignette_radial_params& params, uint32 flags)
    : dng_inplace_opcode(dngOpcode_FixVignetteRadial, dngVersion_1_3_0_0, flags), fParams(params) {
  if (!fParams.IsValid()) dng_throw_bad_format("radial vignette parameters");
}

dng_opcode_FixVignetteRadial::dng_opcode_FixVignetteRadial(dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_FixVignetteRadial, stream) {
  if (stream.ReadUInt32() != 56) dng_throw_bad_format("radial vignette byte count");
  for (uint32 i = 0; i < dng_vignette_radial_params::kNumTerms; ++i) fParams.fParams[i] = stream.ReadReal64();
  fParams.fCenter.h = stream.ReadReal64();
  fParams.fCenter.v = stream.ReadReal64();
  if (!fParams.IsValid()) dng_throw_bad_format("radial vignette parameters");
}

void dng_opcode_FixVignetteRadial::PutData(dng_stream& stream) const {
  if (fParams.fParams.size() != dng_vignette_radial_params::kNumTerms) {
    dng_throw_program_error("Bad number of vignette opcode coefficients.");
  }
  stream.WriteUInt32(56);
  for (real64 k : fParams.fParams) stream.WriteReal64(k);
  stream.WriteReal64(fParams.fCenter.h);
  stream.WriteReal64(fParams.fCenter.v);
}

void dng_opcode_FixVignetteRadial::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  // Prepare needs the aspect ratio but is given no host, so it is stored before the base class
  // takes over.
  fPixelAspect = host.NegativePixelAspect(negative);
  dng_inplace_opcode::Apply(host, negative, image);
}

void dng_opcode_FixVignetteRadial::Prepare(dng_negative&, uint32 threadCount, const dng_int_point& tileSize,
                                           const dng_int_rect& bounds, uint32 imagePlanes, uint32 bufferPixelType,
                                           dng_memory_allocator& allocator) {
  if (bufferPixelType != ttFloat) dng_throw_bad_format("radial vignette buffer type");
  if (imagePlanes < 1 || imagePlanes > 4) dng_throw_program_error("radial vignette plane count");
  if (!fParams.IsValid()) dng_throw_bad_format("radial vignette parameters");
  if (!(fPixelAspect > 0.0) || !std::isfinite(fPixelAspect)) dng_throw_bad_format("pixel aspect ratio");
  fImagePlanes = imagePlanes;
  const real64 cv = bounds.t + real64(bounds.Height()) * fParams.fCenter.v;
  const real64 ch = bounds.l + real64(bounds.Width()) * fParams.fCenter.h;
  const real64 s = 1.0 / fPixelAspect;
  // The larger distance to an edge on each axis gives the farthest corner, whose distance becomes
  // 1 after scaling. Bounds 400 wide and 300 high with a centred vignette and square pixels give
  // dh = 200, dv = 150 and a radius of 250.
  const real64 dv = std::max(std::fabs(cv - bounds.t), std::fabs(cv - bounds.b));
  const real64 dh = std::max(std::fabs(ch - bounds.l), std::fabs(ch - bounds.r));
  const real64 radius = std::hypot(dv * s, dh);
  if (!(radius > 0.0) || !std::isfinite(radius)) dng_throw_bad_format("radial vignette radius");
  // A scaled position is origin + index * step, in fixed point. The origin belongs to pixel index
  // 0, not to the corner of the bounds, so ProcessArea can start at any tile from its own
  // coordinates.
  fSrcOriginH = dng_real64_to_fixed_32_32(-ch / radius);
  fSrcOriginV = dng_real64_to_fixed_32_32(-cv * s / radius);
  fSrcStepH = dng_real64_to_fixed_32_32(1.0 / radius);
  fSrcStepV = dng_real64_to_fixed_32_32(s / radius);
  // Half a step moves each sample point from the pixel's edge to its centre.
  fSrcOriginH += fSrcStepH >> 1;
  fSrcOriginV += fSrcStepV >> 1;

  dng_1d_table table;
  table.Initialize(allocator, dng_vignette_radial_function(fParams), false);
  // Gains beyond 16 bits cannot be stored; huge or non-finite gains are
  // clamped, and the fraction bits stop at 0.
  const real32 largest = std::max(table.Interpolate(0.0f), table.Interpolate(1.0f));
  // Starting with 15 fraction bits, a gain of 1.0 is stored as 32768. A largest gain of 3.0 would
  // be 98304, above 65535, so the loop drops to 14 bits, where it is 49152.
  fTableInputBits = 16;
  fTableOutputBits = 15;
  while (fTableOutputBits > 0 && !(largest * real32(1u << fTableOutputBits) <= 65535.0f)) --fTableOutputBits;
  fGainTable = allocator.Allocate(65537 * sizeof(uint16));
  uint16* gains = fGainTable->Buffer_T<uint16>();
  const real32 unit = real32(1u << fTableOutputBits);
  for (uint32 i = 0; i <= 65536; ++i) {
    const real32 x = real32(i) * (1.0f / 65536.0f);
    const real32 g = table.Interpolate(x) * unit + 0.5f;
    // NaN comes only from infinite gains (infinity times a zero weight).
    gains[i] = !(g < 65535.0f) ? 65535 : (g > 0.0f ? static_cast<uint16>(g) : 0);
  }
  // ProcessArea rounds the tile width the same way; the two must agree, or a full tile may not fit
  // its mask.
  const uint32 width = round_up_to_16_byte_multiple(static_cast<uint32>(std::max(tileSize.h, 0)), 2);
  uint64 bytes = dng_checked_multiply(width, static_cast<uint32>(std::max(tileSize.v, 0)));
  bytes = dng_checked_multiply(dng_checked_multiply(bytes, imagePlanes), sizeof(uint16));
  // One mask per thread, so tiles processed at the same time do not overwrite each other's gains.
  // The cap matches the thread index limit in ProcessArea.
  for (uint32 i = 0; i < std::min(threadCount, kMaxMPThreads); ++i) fMaskBuffers[i] = allocator.Allocate(bytes);
}

void dng_opcode_FixVignetteRadial::ProcessArea(dng_negative&, uint32 threadIndex, dng_pixel_buffer& buffer,
                                               const dng_int_rect& tile, const dng_int_rect&) {
  if (threadIndex >= kMaxMPThreads || !fMaskBuffers[threadIndex]) dng_throw_program_error("vignette not prepared");
  const uint32 width = round_up_to_16_byte_multiple(tile.Width(), 2);
  const uint64 maskStep = uint64(fImagePlanes) * width;
  if (maskStep * tile.Height() * sizeof(uint16) > fMaskBuffers[threadIndex]->LogicalSize() || maskStep > 0x7FFFFFFF) {
    dng_throw_program_error("tile larger than the vignette mask");
  }
  uint16* mask = fMaskBuffers[threadIndex]->Buffer_T<uint16>();
  // Computed from whole-image coordinates in 64 bits, so neighbouring tiles continue the same
  // pattern without a seam.
  const int64 startH = fSrcOriginH + int64(tile.l) * fSrcStepH;
  const int64 startV = fSrcOriginV + int64(tile.t) * fSrcStepV;
  // First the gains for the tile go into the mask, then the second kernel applies them to the
  // float pixels. fTableOutputBits tells it how many fraction bits the gains carry.
  gDNGKernelTable.VignetteMask16(mask, tile.Height(), tile.Width(), int32(maskStep), startH, startV, fSrcStepH,
                                 fSrcStepV, fTableInputBits, fGainTable->Buffer_T<uint16>());
  gDNGKernelTable.Vignette32(buffer.DirtyPixel_T<real32>(tile.t, tile.l, 0), mask, tile.Height(), tile.Width(),
                             std::min(fImagePlanes, buffer.fPlanes), buffer.fRowStep, buffer.fPlaneStep,
                             int32(maskStep), fTableOutputBits);
}

// ---------------------------------------------------------------- gain map

dng_gain_grid::dng_gain_grid(dng_memory_allocator& allocator, const dng_int_point& points,
                             const dng_point_real64& spacing, const dng_point_real64& origin, uint32 planes)
    : fPoints(points), fSpacing(spacing), fOrigin(origin), fPlanes(planes) {
  if (points.v < 1 || points.h < 1 || planes == 0) dng_throw_bad_format("gain map size");
  const uint64 rowStep = dng_checked_multiply(uint64(points.h), planes);
  if (rowStep > 0xFFFFFFFF) dng_throw_memory_full();
  fRowStep = static_cast<uint32>(rowStep);
  fBuffer = allocator.Allocate(dng_checked_multiply(dng_checked_multiply(rowStep, uint64(points.v)), 4));
}

std::unique_ptr<dng_gain_grid> dng_gain_grid::ReadData(dng_host& host, dng_stream& stream, uint64 byteLimit) {
  dng_int_point points;
  dng_point_real64 spacing, origin;
  points.v = stream.ReadInt32();
  points.h = stream.ReadInt32();
  spacing.v = stream.ReadReal64();
  spacing.h = stream.ReadReal64();
  origin.v = stream.ReadReal64();
  origin.h = stream.ReadReal64();
  const uint32 planes = stream.ReadUInt32();
  // With a single point along an axis there is nothing to interpolate, so its spacing and origin
  // are replaced before the checks below. A stored spacing of 0 is therefore accepted here, while
  // it is refused with two or more points.
  if (points.v == 1) {
    spacing.v = 1.0;
    origin.v = 0.0;
  }
  if (points.h == 1) {
    spacing.h = 1.0;
    origin.h = 0.0;
  }
  if (points.v <= 0 || points.h <= 0 || !(spacing.v > 0.0) || !(spacing.h > 0.0) || planes == 0) {
    dng_throw_bad_format("gain map parameters");
  }
  if (!std::isfinite(spacing.v) || !std::isfinite(spacing.h) || !std::isfinite(origin.v) || !std::isfinite(origin.h)) {
    dng_throw_bad_format("gain map parameters");
  }
  // The gains must be in the record before their block is allocated.
  const uint64 count = uint64(points.v) * uint64(points.h) * planes;  // below 2^95 / 2^32: no wrap past 2^64
  if (count > byteLimit / 4 || count * 4 > Remaining(stream)) dng_throw_bad_format("gain map byte count");
  auto grid = std::make_unique<dng_gain_grid>(host.Allocator(), points, spacing, origin, planes);
  real32* gains = grid->fBuffer->Buffer_T<real32>();
  for (uint64 i = 0; i < count; ++i) gains[i] = stream.ReadReal32();
  return grid;
}

void dng_gain_grid::PutData(dng_stream& stream) const {
  stream.WriteUInt32(static_cast<uint32>(fPoints.v));
  stream.WriteUInt32(static_cast<uint32>(fPoints.h));
  stream.WriteReal64(fSpacing.v);
  stream.WriteReal64(fSpacing.h);
  stream.WriteReal64(fOrigin.v);
  stream.WriteReal64(fOrigin.h);
  stream.WriteUInt32(fPlanes);
  const real32* gains = fBuffer->Buffer_T<real32>();
  const uint64 count = fBuffer->LogicalSize() / 4;
  for (uint64 i = 0; i < count; ++i) stream.WriteReal32(gains[i]);
}

real32 dng_gain_grid::Interpolate(int32 row, int32 col, uint32 plane, const dng_int_rect& bounds) const {
  return dng_gain_grid_interpolator(*this, bounds, row, col, plane).Value();
}

dng_gain_grid_interpolator::dng_gain_grid_interpolator(const dng_gain_grid& grid, const dng_int_rect& bounds, int32 row,
                                                       int32 col, uint32 plane)
    : fGrid(grid),
      fScale(1.0 / bounds.Height(), 1.0 / bounds.Width()),
      fOffset(0.5 - bounds.t, 0.5 - bounds.l),
      fColumn(col),
      fPlane(plane) {
  // The centre of the row as a fraction of the image height, then in grid units. With bounds from
  // 0 to 100, five grid rows, origin 0 and spacing 0.25, row 49 gives 0.495 / 0.25 = 1.98, so grid
  // rows 1 and 2 are mixed with weights 0.02 and 0.98.
  const real64 y = ((row + fOffset.v) * fScale.v - grid.Origin().v) / grid.Spacing().v;
  const int32 last = grid.Points().v - 1;
  // Rows before the first grid point take its value, and NaN falls into this branch too, so it
  // never reaches the integer cast.
  if (!(y > 0.0)) {
    fRowIndex1 = fRowIndex2 = 0;
    fRowFract = 0.0f;
  } else if (y < last) {
    const int32 i = static_cast<int32>(y);
    fRowIndex1 = uint32(i);
    fRowIndex2 = uint32(i + 1);
    fRowFract = static_cast<real32>(y - i);
  } else {
    fRowIndex1 = fRowIndex2 = uint32(last);
    fRowFract = 0.0f;
  }
  // Must come after the row indices and weight are set, because InterpolateEntry uses them.
  ResetColumn();
}

real32 dng_gain_grid_interpolator::InterpolateEntry(int32 colIndex) const {
  return fGrid.Entry(fRowIndex1, uint32(colIndex), fPlane) * (1.0f - fRowFract) +
         fGrid.Entry(fRowIndex2, uint32(colIndex), fPlane) * fRowFract;
}

// Sets up a straight line for the cell holding fColumn: the value there, its change per column,
// and the column where the line must be recomputed. With columns 0 to 100, origin 0 and spacing
// 0.25, column 0 gets a slope of 0.04 * (e1 - e0) and a reset at ceil(25 - 0.5) = 25.
void dng_gain_grid_interpolator::ResetColumn() {
  const dng_gain_grid& g = fGrid;
  const real64 x = ((fColumn + fOffset.h) * fScale.h - g.Origin().h) / g.Spacing().h;
  const int32 last = g.Points().h - 1;
  if (!(x > 0.0)) {
    fBaseValue = InterpolateEntry(0);
    fSlope = 0.0f;
    fResetColumn = CeilToInt32(g.Origin().h / fScale.h - fOffset.h);
  } else if (x >= last) {
    fBaseValue = InterpolateEntry(last);
    fSlope = 0.0f;
    fResetColumn = std::numeric_limits<int32>::max();
  } else {
    const int32 j = static_cast<int32>(x);
    const real32 e0 = InterpolateEntry(j), e1 = InterpolateEntry(j + 1);
    fBaseValue = e0 + (e1 - e0) * static_cast<real32>(x - j);
    fSlope = static_cast<real32>((e1 - e0) * fScale.h / g.Spacing().h);
    fResetColumn = CeilToInt32(((j + 1) * g.Spacing().h + g.Origin().h) / fScale.h - fOffset.h);
  }
  fColumnCount = 0;
}

void dng_gain_grid_interpolator::Increment() { Advance(1); }

// Steps within a grid cell are counted; only crossing into the next cell
// recomputes, so a large pitch costs one reset per cell crossed, not one
// call per column. The caller keeps fColumn + steps within int32.
void dng_gain_grid_interpolator::Advance(uint32 steps) {
  while (steps) {
    // At least 1, so the loop moves on even when rounding puts the reset column at or before the
    // current one. With fColumn = 20, fResetColumn = 25 and 8 steps, 5 steps reach column 25, the
    // line is recomputed there, and 3 steps are left for the next pass.
    const int64 toReset = std::max<int64>(int64(fResetColumn) - fColumn, 1);
    if (int64(steps) < toReset) {
      fColumn += int32(steps);
      fColumnCount += int32(steps);
      return;
    }
    fColumn += int32(toReset);
    steps -= uint32(toReset);
    ResetColumn();
  }
}

dng_opcode_GainMap::dng_opcode_GainMap(const dng_area_spec& region, std::unique_ptr<dng_gain_grid> grid)
    : dng_inplace_opcode(dngOpcode_GainMap, dngVersion_1_3_0_0, 0), fAreaSpec(region), fGainMap(std::move(grid)) {}

dng_opcode_GainMap::dng_opcode_GainMap(dng_host& host, dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_GainMap, stream) {
  const uint32 byteCount = stream.ReadUInt32();
  const uint64 start = stream.Position();
  // 76 bytes are the fixed part: 32 for the area and 44 for the grid parameters. A smaller count
  // would also wrap in byteCount - 76 below.
  if (byteCount < 76 || byteCount > Remaining(stream)) dng_throw_bad_format("gain map byte count");
  fAreaSpec.ReadData(stream);
  fGainMap = dng_gain_grid::ReadData(host, stream, byteCount - 76);
  if (stream.Position() != start + byteCount) dng_throw_bad_format("gain map byte count");
}

void dng_opcode_GainMap::PutData(dng_stream& stream) const {
  stream.WriteUInt32(static_cast<uint32>(76 + fGainMap->GainBytes()));
  fAreaSpec.PutData(stream);
  fGainMap->PutData(stream);
}

void dng_opcode_GainMap::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& tile,
                                     const dng_int_rect& imageBounds) {
  const dng_int_rect o = fAreaSpec.Overlap(tile);
  if (o.IsEmpty()) return;
  const uint32 rowPitch = fAreaSpec.RowPitch(), colPitch = fAreaSpec.ColPitch();
  // Added in 64 bits because the sum can pass the 32-bit range; planes the buffer does not have
  // are skipped.
  const uint64 planeEnd = std::min<uint64>(uint64(fAreaSpec.Plane()) + fAreaSpec.Planes(), buffer.fPlanes);
  for (uint64 p = fAreaSpec.Plane(); p < planeEnd; ++p) {
    // Image planes beyond the grid's last one share that last one, so a single-plane map applies
    // to every plane of the area.
    const uint32 gridPlane = std::min<uint32>(uint32(p), fGainMap->Planes() - 1);
    for (int64 row = o.t; row < o.b; row += rowPitch) {
      // The row weights are fixed at construction, so each row gets its own interpolator. It is
      // given the image bounds, not the tile, since the grid is laid over the whole image.
      dng_gain_grid_interpolator interp(*fGainMap, imageBounds, int32(row), o.l, gridPlane);
      real32* s = buffer.DirtyPixel_T<real32>(int32(row), o.l, uint32(p));
      for (int64 col = o.l; col < o.r; col += colPitch) {
        const real32 g = interp.Value();
        real32& x = s[(col - o.l) * buffer.fColStep];
        x = std::min(g * x, 1.0f);
        // Not past the last sample, so the column stays within int32.
        if (col + colPitch < o.r) interp.Advance(colPitch);
      }
    }
  }
}

// ---------------------------------------------------------------- trim

dng_opcode_TrimBounds::dng_opcode_TrimBounds(const dng_int_rect& bounds)
    : dng_opcode(dngOpcode_TrimBounds, dngVersion_1_3_0_0, 0), fBounds(bounds) {}

dng_opcode_TrimBounds::dng_opcode_TrimBounds(dng_stream& stream) : dng_opcode(dngOpcode_TrimBounds, stream) {
  if (stream.ReadUInt32() != 16) dng_throw_bad_format("trim byte count");
  fBounds.t = stream.ReadInt32();
  fBounds.l = stream.ReadInt32();
  fBounds.b = stream.ReadInt32();
  fBounds.r = stream.ReadInt32();
  if (fBounds.IsEmpty()) dng_throw_bad_format("empty trim");
}

void dng_opcode_TrimBounds::PutData(dng_stream& stream) const {
  stream.WriteUInt32(16);
  stream.WriteUInt32(static_cast<uint32>(fBounds.t));
  stream.WriteUInt32(static_cast<uint32>(fBounds.l));
  stream.WriteUInt32(static_cast<uint32>(fBounds.b));
  stream.WriteUInt32(static_cast<uint32>(fBounds.r));
}

void dng_opcode_TrimBounds::Apply(dng_host&, dng_negative&, std::unique_ptr<dng_image>& image) {
  const dng_int_rect& b = image->Bounds();
  // Checked here because the image is not known when the opcode is read. A trim that sticks out is
  // refused, not clipped.
  const bool inside =
      fBounds.NotEmpty() && fBounds.t >= b.t && fBounds.l >= b.l && fBounds.b <= b.b && fBounds.r <= b.r;
  if (!inside) dng_throw_bad_format("trim outside the image");
  image->Trim(fBounds);
}

// ---------------------------------------------------------------- area opcodes

template <typename F>
void dng_area_opcode::ForEachSample(dng_pixel_buffer& buffer, const dng_int_rect& tile, F&& f) const {
  const dng_int_rect o = fAreaSpec.Overlap(tile);
  if (o.IsEmpty()) return;
  const uint64 planeEnd = std::min<uint64>(uint64(fAreaSpec.Plane()) + fAreaSpec.Planes(), buffer.fPlanes);
  // The row and column counters are 64 bits wide, so adding a pitch near the int32 limit cannot
  // overflow and restart the loop.
  for (uint64 p = fAreaSpec.Plane(); p < planeEnd; ++p)
    for (int64 row = o.t; row < o.b; row += fAreaSpec.RowPitch())
      for (int64 col = o.l; col < o.r; col += fAreaSpec.ColPitch()) f(int32(row), int32(col), uint32(p));
}

// ---------------------------------------------------------------- map table

dng_opcode_MapTable::dng_opcode_MapTable(dng_host& host, const dng_area_spec& region, const uint16* table, uint32 count)
    : dng_area_opcode(dngOpcode_MapTable, region), fCount(count) {
  if (count == 0 || count > 65536) dng_throw_program_error("map table size");
  // Room for each 16-bit value whatever the count, so a pixel can index the table without a range
  // check.
  fTable = host.Allocate(65536 * sizeof(uint16));
  std::copy(table, table + count, fTable->Buffer_T<uint16>());
  ReplicateLastEntry();
}

dng_opcode_MapTable::dng_opcode_MapTable(dng_host& host, dng_stream& stream)
    : dng_area_opcode(dngOpcode_MapTable, stream) {
  const uint32 byteCount = stream.ReadUInt32();
  fAreaSpec.ReadData(stream);
  fCount = stream.ReadUInt32();
  // The 36 bytes are the area's 32 and the entry count's 4. A table of 256 entries needs a byte
  // count of 548.
  if (fCount == 0 || fCount > 65536 || uint64(byteCount) != uint64(fCount) * 2 + 36) {
    dng_throw_bad_format("map table size");
  }
  if (uint64(fCount) * 2 > Remaining(stream)) dng_throw_bad_format("map table size");
  fTable = host.Allocate(65536 * sizeof(uint16));
  uint16* t = fTable->Buffer_T<uint16>();
  for (uint32 i = 0; i < fCount; ++i) t[i] = stream.ReadUInt16();
  ReplicateLastEntry();
}

void dng_opcode_MapTable::ReplicateLastEntry() {
  uint16* t = fTable->Buffer_T<uint16>();
  // Inputs beyond the table take its last value: with 256 entries, 256 to 65535 give t[255].
  // fCount must be at least 1, which both constructors check before calling.
  std::fill(t + fCount, t + 65536, t[fCount - 1]);
}

void dng_opcode_MapTable::PutData(dng_stream& stream) const {
  stream.WriteUInt32(fCount * 2 + 36);
  fAreaSpec.PutData(stream);
  stream.WriteUInt32(fCount);
  const uint16* t = Table();
  for (uint32 i = 0; i < fCount; ++i) stream.WriteUInt16(t[i]);
}

void dng_opcode_MapTable::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& tile,
                                      const dng_int_rect&) {
  const dng_int_rect o = fAreaSpec.Overlap(tile);
  if (o.IsEmpty()) return;
  const uint32 rows = GridSteps(o.t, o.b, fAreaSpec.RowPitch());
  const uint32 cols = GridSteps(o.l, o.r, fAreaSpec.ColPitch());
  const uint64 planeEnd = std::min<uint64>(uint64(fAreaSpec.Plane()) + fAreaSpec.Planes(), buffer.fPlanes);
  for (uint64 p = fAreaSpec.Plane(); p < planeEnd; ++p) {
    gDNGKernelTable.MapArea16(buffer.DirtyPixel_T<uint16>(o.t, o.l, uint32(p)), rows, cols, 1,
                              int32(int64(buffer.fRowStep) * fAreaSpec.RowPitch()),
                              int32(int64(buffer.fColStep) * fAreaSpec.ColPitch()), buffer.fPlaneStep, Table());
  }
}

// ---------------------------------------------------------------- polynomial

dng_opcode_MapPolynomial::dng_opcode_MapPolynomial(const dng_area_spec& region, uint32 degree,
                                                   const real64* coefficients)
    : dng_area_opcode(dngOpcode_MapPolynomial, region), fDegree(std::min(degree, kMaxDegree)) {
  // The degree is already capped, so coefficients must hold at least that many values plus one.
  // Trailing zeros are then dropped: 0, 1, 0 with degree 2 becomes degree 1, which shortens the
  // written record and the work per sample.
  for (uint32 i = 0; i <= fDegree; ++i) fCoefficient[i] = coefficients[i];
  while (fDegree > 0 && fCoefficient[fDegree] == 0.0) --fDegree;
}

dng_opcode_MapPolynomial::dng_opcode_MapPolynomial(dng_stream& stream)
    : dng_area_opcode(dngOpcode_MapPolynomial, stream) {
  const uint32 byteCount = stream.ReadUInt32();
  fAreaSpec.ReadData(stream);
  fDegree = stream.ReadUInt32();
  // 36 fixed bytes plus 8 for each of the degree + 1 coefficients make 44 + 8 * degree. Testing
  // the degree first keeps the product from wrapping.
  if (fDegree > kMaxDegree || byteCount != 44 + 8 * fDegree) dng_throw_bad_format("polynomial size");
  for (uint32 i = 0; i <= fDegree; ++i) fCoefficient[i] = stream.ReadReal64();
}

void dng_opcode_MapPolynomial::PutData(dng_stream& stream) const {
  stream.WriteUInt32(44 + 8 * fDegree);
  fAreaSpec.PutData(stream);
  stream.WriteUInt32(fDegree);
  for (uint32 i = 0; i <= fDegree; ++i) stream.WriteReal64(fCoefficient[i]);
}

// Rescales the coefficients so that a polynomial given for integer samples can run on values from
// 0 to 1; it must run before ProcessArea, which uses fCoefficient32. Replacing x by range * x and
// dividing the result by range multiplies coefficient i by range^(i - 1). For 16-bit images in
// stage 1 a constant of 655.35 becomes 0.01 and the linear term is unchanged.
uint32 dng_opcode_MapPolynomial::BufferPixelType(uint32 imagePixelType) {
  real64 range = 1.0;
  if (Stage() == 1) {
    switch (imagePixelType) {
      case ttShort: range = 65535.0; break;
      case ttLong: range = 4294967295.0; break;
      case ttFloat: range = 1.0; break;
      default: dng_throw_bad_format("polynomial on this pixel type");
    }
  }
  real64 factor = 1.0 / range;
  for (uint32 i = 0; i <= kMaxDegree; ++i) {
    fCoefficient32[i] = static_cast<real32>(fCoefficient[i] * factor);
    factor *= range;
  }
  return ttFloat;
}

void dng_opcode_MapPolynomial::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& buffer, const dng_int_rect& tile,
                                           const dng_int_rect&) {
  const real32* w = fCoefficient32;
  const uint32 degree = fDegree;
  ForEachSample(buffer, tile, [&](int32 row, int32 col, uint32 plane) {
    real32& s = *buffer.DirtyPixel_T<real32>(row, col, plane);
    const real32 x = s;
    real32 y;
    if (degree == 0) {
      y = w[0];
    } else if (degree == 1) {
      if (w[0] != 0.0f) {
        y = w[0] + w[1] * x;
      } else if (w[1] > 0.0f) {
        // A plain positive scale is limited from above only, so negative samples survive it; the
        // other paths also clamp at 0.
        s = std::min(w[1] * x, 1.0f);
        return;
      } else {
        y = 0.0f;
      }
    } else if (degree <= 4) {
      y = w[degree];
      // Nested form from the highest term down: degree 2 gives (w[2] * x + w[1]) * x + w[0].
      for (uint32 i = degree; i-- > 0;) y = y * x + w[i];
    } else {
      y = w[0];
      real32 p = x;
      for (uint32 i = 1; i <= degree; ++i) {
        y += w[i] * p;
        p *= x;
      }
    }
    y = std::min(y, 1.0f);
    s = y < 0.0f ? 0.0f : y;
  });
}

// ---------------------------------------------------------------- delta and scale

dng_opcode_RowColTable::dng_opcode_RowColTable(uint32 opcodeID, const dng_area_spec& region,
                                               std::unique_ptr<dng_memory_block> table, bool perRow)
    : dng_area_opcode(opcodeID, region), fPerRow(perRow), fTable(std::move(table)) {
  const uint64 count = GridCount();
  if (!fTable || fTable->LogicalSize() < count * 4) dng_throw_program_error("row or column table size");
  fCount = static_cast<uint32>(count);
}

dng_opcode_RowColTable::dng_opcode_RowColTable(uint32 opcodeID, dng_host& host, dng_stream& stream, bool perRow)
    : dng_area_opcode(opcodeID, stream), fPerRow(perRow) {
  const uint32 byteCount = stream.ReadUInt32();
  fAreaSpec.ReadData(stream);
  const uint32 count = stream.ReadUInt32();
  // Compared in 64 bits: 4N + 36 must not wrap onto the byte count.
  if (uint64(count) != GridCount() || uint64(byteCount) != uint64(count) * 4 + 36) {
    dng_throw_bad_format("row or column table size");
  }
  if (uint64(count) * 4 > Remaining(stream)) dng_throw_bad_format("row or column table size");
  fCount = count;
  if (count == 0) return;  // an empty area: nothing to change
  fTable = host.Allocate(uint64(count) * 4);
  real32* t = fTable->Buffer_T<real32>();
  for (uint32 i = 0; i < count; ++i) t[i] = stream.ReadReal32();
}

uint64 dng_opcode_RowColTable::GridCount() const {
  // The count comes from the whole area, not from a tile: rows 10 to 20 with pitch 4 select 10, 14
  // and 18, so three entries are needed.
  const dng_int_rect& a = fAreaSpec.Area();
  return fPerRow ? GridSteps(a.t, a.b, fAreaSpec.RowPitch()) : GridSteps(a.l, a.r, fAreaSpec.ColPitch());
}

void dng_opcode_RowColTable::PutData(dng_stream& stream) const {
  stream.WriteUInt32(fCount * 4 + 36);
  fAreaSpec.PutData(stream);
  stream.WriteUInt32(fCount);
  const real32* t = Table();
  for (uint32 i = 0; i < fCount; ++i) stream.WriteReal32(t[i]);
}

void dng_opcode_RowColTable::Process(dng_pixel_buffer& buffer, const dng_int_rect& tile, bool add, real32 scale) const {
  if (fCount == 0) return;
  const real32* t = Table();
  const dng_int_rect& a = fAreaSpec.Area();
  ForEachSample(buffer, tile, [&](int32 row, int32 col, uint32 plane) {
    // Counted from the area's own edge, so the entry does not depend on how the image is cut into
    // tiles. With a top of 10 and a pitch of 2, row 14 uses entry 2.
    const uint64 index =
        fPerRow ? uint64(int64(row) - a.t) / fAreaSpec.RowPitch() : uint64(int64(col) - a.l) / fAreaSpec.ColPitch();
    if (index >= fCount) return;  // an empty area covers everything
    real32& s = *buffer.DirtyPixel_T<real32>(row, col, plane);
    if (add) {
      const real32 y = std::min(s + static_cast<real32>(t[index] * scale), 1.0f);
      s = y < 0.0f ? 0.0f : y;
    } else {
      s = std::min(t[index] * s, 1.0f);
    }
  });
}

namespace {

// Deltas are given in the units of the image's own samples, while the buffer holds floats from 0
// to 1. In a 16-bit image a delta of 655.35 therefore becomes 0.01.
real32 DeltaScale(uint32 imagePixelType) {
  switch (imagePixelType) {
    case ttShort: return static_cast<real32>(1.0 / 65535.0);
    case ttLong: return static_cast<real32>(1.0 / 4294967295.0);
    case ttFloat: return 1.0f;
    default: dng_throw_bad_format("delta on this pixel type");
  }
}

}  // namespace

uint32 dng_opcode_DeltaPerRow::BufferPixelType(uint32 imagePixelType) {
  // The table keeps its stored units, so PutData writes it back unchanged; the factor is kept
  // apart for use on the pixels.
  fScale = DeltaScale(imagePixelType);
  return ttFloat;
}

uint32 dng_opcode_DeltaPerColumn::BufferPixelType(uint32 imagePixelType) {
  // The factor follows the image's own type, not the float type returned for the buffer.
  fScale = DeltaScale(imagePixelType);
  return ttFloat;
}
