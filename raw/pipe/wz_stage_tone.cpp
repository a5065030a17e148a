/*
 * Maps samples through functions of one value and writes the results back over them: 16-bit
 * samples by lookup in fully expanded tables, float samples by interpolation or direct arithmetic.
 * The table stages must be initialized before they process, because that is when their curves are
 * expanded; processing then just reads the tables. The log2, inverse log2 and exposure stages take
 * their parameters in the constructor and need no such step. The AppendStage functions build a
 * stage ready for use and hand it to the pipe.
 */
#include "raw/pipe/wz_stage_tone.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

constexpr uint64 kTable16Bytes = 65536 * sizeof(uint16);

std::unique_ptr<dng_memory_block> Expanded(dng_host& host, const dng_1d_table& table) {
  std::unique_ptr<dng_memory_block> block = host.Allocate(kTable16Bytes);
  table.Expand16(static_cast<uint16*>(block->Buffer()));
  return block;
}

const uint16* Entries(const std::unique_ptr<dng_memory_block>& block) {
  return static_cast<const uint16*>(block->Buffer());
}

// Every sample of the area's first planes through f, in place.
template <typename F>
void ForPlanes(wz_pipe_buffer_32& buffer, const dng_int_rect& area, uint32 planes, F&& f) {
  for (int32 r = area.t; r < area.b; ++r)
    for (uint32 p = 0; p < planes; ++p) {
      real32* row = buffer.fBuffer.DirtyPixel_T<real32>(r, area.l, p);
      for (uint32 c = 0; c < area.Width(); ++c) row[c] = f(row[c]);
    }
}

void DeclareFloat(wz_pipe_stage& stage, uint32 planes) {
  stage.fSupports32 = true;
  stage.fRangeMode = wz_range_any_in_unbounded_out;
  stage.fInPlace = true;
  stage.fDstPlanes = planes;
}

}  // namespace

wz_stage_1d_table::wz_stage_1d_table() {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  // The pinned range mode has the pipe bring float data into 0..1 first, the domain over which
  // fTable interpolates.
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
}

void wz_stage_1d_table::Initialize(dng_host& host, const dng_1d_function& function, uint32 planes, int32 plane) {
  // Planes count from 0, so with 3 planes 2 is the last one accepted and 3 throws. A negative
  // plane passes and later means every plane.
  if (plane >= int32(planes)) dng_throw_program_error("table plane beyond the planes");
  fTable.Initialize(host.Allocator(), function);
  fTable16 = Expanded(host, fTable);
  fDstPlanes = planes;
  fPlane = plane;
}

void wz_stage_1d_table::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  const uint16* table = Entries(fTable16);
  // With 3 planes, fPlane -1 gives the range 0 to 3 and fPlane 1 gives 1 to 2, leaving the other
  // two planes as they were.
  const uint32 first = fPlane < 0 ? 0 : uint32(fPlane);
  const uint32 last = fPlane < 0 ? fDstPlanes : first + 1;
  for (uint32 p = first; p < last; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      if (buffer.IsSigned()) {
        int16_t* row = buffer.fBuffer.DirtyPixel_T<int16_t>(r, area.l, p);
        gWZRawKernelTable.MapRowS16(row, row, area.Width(), table);
      } else {
        uint16_t* row = buffer.fBuffer.DirtyPixel_T<uint16_t>(r, area.l, p);
        gWZRawKernelTable.MapRow16(row, row, area.Width(), table);
      }
    }
}

void wz_stage_1d_table::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const uint32 first = fPlane < 0 ? 0 : uint32(fPlane);
  const uint32 last = fPlane < 0 ? fDstPlanes : first + 1;
  for (uint32 p = first; p < last; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      real32* row = buffer.fBuffer.DirtyPixel_T<real32>(r, area.l, p);
      for (uint32 c = 0; c < area.Width(); ++c) row[c] = fTable.Interpolate(row[c]);
    }
}

wz_stage_rgb_curve::wz_stage_rgb_curve() {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_rgb_curve::Initialize(dng_host& host, const dng_1d_function& red, const dng_1d_function& green,
                                    const dng_1d_function& blue, bool subSample) {
  const dng_1d_function* functions[3] = {&red, &green, &blue};
  for (uint32 i = 0; i < 3; ++i) {
    dng_1d_table table;
    table.Initialize(host.Allocator(), *functions[i], subSample);
    fTables[i] = Expanded(host, table);
  }
}

void wz_stage_rgb_curve::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  // The tables are indexed by unsigned samples, so signed data would pick the wrong entries
  // without any error.
  if (buffer.IsSigned()) dng_throw_program_error("curve stage given signed samples");
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      uint16_t* row = buffer.fBuffer.DirtyPixel_T<uint16_t>(r, area.l, p);
      gWZRawKernelTable.MapRow16(row, row, area.Width(), Entries(fTables[p]));
    }
}

wz_stage_LinearToLog2::wz_stage_LinearToLog2(uint32 planes, real64 offset) : fOffset(real32(offset)) {
  DeclareFloat(*this, planes);
}

void wz_stage_LinearToLog2::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const real32 offset = fOffset;
  // The cap keeps infinity out of the result. With offset 1, x = 3 gives log2(4) = 2, and a
  // negative x counts as 0 and gives 0.
  const real32 top = std::ldexp(1.0f, 120);
  // NaN fails both comparisons and is taken as 0.
  ForPlanes(buffer, area, fDstPlanes,
            [=](real32 x) { return std::log2((x > 0.0f ? (x < top ? x : top) : 0.0f) + offset); });
}

wz_stage_Log2ToLinear::wz_stage_Log2ToLinear(uint32 planes, real64 offset, bool pin)
    : fOffset(real32(offset)), fPin(pin) {
  DeclareFloat(*this, planes);
}

void wz_stage_Log2ToLinear::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const real32 offset = fOffset;
  const bool pin = fPin;
  ForPlanes(buffer, area, fDstPlanes, [=](real32 x) {
    // Undoes the log2 stage when both use the same offset: with offset 1, 2 becomes 4 - 1 = 3.
    // Clamping the exponent keeps the power finite in a real32, and the lower bound of 0 catches
    // inputs below log2(offset).
    const real32 v = std::max(std::exp2(wz_clamp_float(-120.0f, x, 120.0f)) - offset, 0.0f);
    return pin ? std::min(v, 1.0f) : v;
  });
}

wz_stage_simple_exposure::wz_stage_simple_exposure(uint32 planes, real64 stops) : fFactor(std::exp2(stops)) {
  DeclareFloat(*this, planes);
}

void wz_stage_simple_exposure::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const real32 factor = real32(fFactor);
  ForPlanes(buffer, area, fDstPlanes, [=](real32 x) { return x * factor; });
}

void AppendStage_1dTable(dng_host& host, wz_pipe& pipe, const dng_1d_function& function, uint32 planes) {
  if (function.IsIdentity()) return;
  // The unique_ptr owns the stage until release, so an exception while the table is being built
  // frees it.
  auto stage = std::make_unique<wz_stage_1d_table>();
  stage->Initialize(host, function, planes, -1);
  pipe.AppendStage(stage.release(), true);
}

void AppendStage_1dTableInverse(dng_host& host, wz_pipe& pipe, const dng_1d_function& function, uint32 planes) {
  const dng_1d_inverse inverse(function);
  AppendStage_1dTable(host, pipe, inverse, planes);
}

void AppendStage_RGBCurveTables(dng_host& host, wz_pipe& pipe, const dng_1d_function& red, const dng_1d_function& green,
                                const dng_1d_function& blue, bool subSample) {
  auto stage = std::make_unique<wz_stage_rgb_curve>();
  stage->Initialize(host, red, green, blue, subSample);
  pipe.AppendStage(stage.release(), true);
}

void AppendStage_LinearToLog2(wz_pipe& pipe, uint32 planes, real64 offset) {
  pipe.AppendStage(new wz_stage_LinearToLog2(planes, offset), true);
}

void AppendStage_Log2ToLinear(wz_pipe& pipe, uint32 planes, real64 offset, bool pin) {
  pipe.AppendStage(new wz_stage_Log2ToLinear(planes, offset, pin), true);
}

void AppendStage_SimpleExposure(wz_pipe& pipe, uint32 planes, real64 stops) {
  pipe.AppendStage(new wz_stage_simple_exposure(planes, stops), true);
}

real32 fast_exp2(real32 x) {
  // Splits x so that 2^x is 2^f times a whole power of two. Using floor instead of truncation
  // keeps f from going negative: -1.25 splits into -2 and 0.75.
  const real32 whole = std::floor(x);
  const real32 f = x - whole;
  // The bracket is 1 at f = 0 and nears 2 as f nears 1, so neighbouring steps meet. At f = 0.5 it
  // gives 0.5 * (1 - 0.5 * 0.33977) + 1, about 1.41506 against the true 1.41421.
  return (f * (1.0f - (1.0f - f) * 0.33977f) + 1.0f) * std::ldexp(1.0f, int32(whole));
}

// An odd function rising from about -1 to about 1: 1 gives 1 - 0.5 = 0.5 and -1 gives -0.5. Both
// branches hand fast_exp2 a negative exponent, and beyond 16 either way the result no longer
// changes.
real32 signed_one_minus_exp2(real32 x) {
  if (x == 0.0f) return 0.0f;
  x = wz_clamp_float(-16.0f, x, 16.0f);
  return x < 0.0f ? fast_exp2(x) - 1.0f : 1.0f - fast_exp2(-x);
}
