/*
 * Runs two per-plane noise filters that read one buffer and write another, so the neighbours of a
 * pixel are still unfiltered when it is computed. The constructors turn fractional settings into
 * radii or integer strengths, SrcArea widens the request by the filter's reach, and the Process
 * methods hand rows to the kernels or copy planes whose setting is zero. The median also needs
 * Prepare first, since that reserves the per-thread scratch its processing takes. Both demand
 * signed samples in 16 bits; the rank clamp has a float path too.
 */
#include "raw/stages/wz_stage_rank.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

constexpr const char* kMedianScratch = "wz_stage_median";

dng_int_rect GrownArea(const dng_int_rect& r, uint32 n) {
  const int32 k = int32(n);
  return dng_int_rect(r.t - k, r.l - k, r.b + k, r.r + k);
}

// Half up; negative and not-a-number amounts give 0.
uint32 RoundedScale(real64 x, real64 scale, uint32 most) {
  // A threshold of 0.01 gives 655.35 + 0.5, floored to 655; a strength of 1.5 times 256 gives 384.
  // The negated test below also catches not-a-number, which must not reach the cast.
  const real64 v = std::floor(x * scale + 0.5);
  if (!(v > 0.0)) return 0;
  return v >= most ? most : uint32(v);
}

void CheckPlanes(uint32 planes) {
  if (planes < 1 || planes > 3) dng_throw_program_error("median and rank stages take one to three planes");
}

}  // namespace

// ---- median

wz_stage_median::wz_stage_median(uint32 planes, const uint32* radii, const real64* thresholds) {
  CheckPlanes(planes);
  for (uint32 p = 0; p < planes; ++p) {
    fThreshold[p] = thresholds[p];
    // A plane that may not move at all gets radius 0: it is copied and does not widen the margin
    // for the others.
    fRadius[p] = thresholds[p] == 0.0 ? 0 : radii[p];
    // Keeps the tile arithmetic within 32 bits.
    if (fRadius[p] > 0xFFFF) dng_throw_program_error("median radius out of range");
    fMaxRadius = std::max(fMaxRadius, fRadius[p]);
  }
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planes;
}

int32 wz_stage_median::Limit(uint32 plane) const { return int32(RoundedScale(fThreshold[plane], 65535.0, 32767)); }

dng_int_rect wz_stage_median::SrcArea(const dng_int_rect& dstArea) { return GrownArea(dstArea, fMaxRadius); }

void wz_stage_median::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                              dng_memory_allocator&, dng_abort_sniffer*) {
  // Room for the row medians of the tile and the largest radius above and below it: a 256 x 256
  // tile with radius 3 takes 262 x 256 x 2 = 134144 bytes.
  const uint64 bytes = dng_checked_multiply(
      dng_checked_multiply(uint64(tileSize.v) + 2ull * fMaxRadius, uint64(std::max(tileSize.h, 0))), 2);
  if (bytes > 0xFFFFFFFFull) dng_throw_memory_full();
  fScratchBytes = uint32(bytes);
  pipe.ReserveScratch(fScratchBytes, kMedianScratch);
}

void wz_stage_median::Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src,
                                        wz_pipe_buffer_16& dst) {
  const dng_int_rect d = dst.Area();
  if (d.IsEmpty()) return;
  if (!src.IsSigned()) dng_throw_program_error("the median stage works on signed samples");
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& o = dst.fBuffer;
  const uint32 cols = d.Width();
  const uint64 bytes = (uint64(d.Height()) + 2ull * fMaxRadius) * cols * 2;
  if (bytes > fScratchBytes) dng_throw_program_error("median tile larger than prepared");
  // With all radii 0 the loop only copies, so no scratch is taken.
  int16* scratch =
      fMaxRadius ? static_cast<int16*>(pipe.AcquireScratch(threadIndex, uint32(bytes), kMedianScratch)) : nullptr;
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    const uint32 r = fRadius[p];
    if (r == 0) {
      o.CopyArea(s, d, p, p, 1);
      continue;
    }
    // The row pass starts r rows above the tile and covers 2r rows more, so that the column pass
    // finds its neighbours at the top and bottom rows.
    const int32 top = d.t - int32(r);
    k.MedianFilterRowsS16(s.ConstPixel_T<int16>(top, d.l, p), scratch, d.Height() + 2 * r, cols, s.fRowStep,
                          int32(cols), r);
    int16* out = o.DirtyPixel_T<int16>(d.t, d.l, p);
    // Scratch row r is the tile's first row: with r = 2 and 100 columns it starts at sample 200.
    k.MedianFilterColumnsS16(scratch + size_t(r) * cols, out, d.Height(), cols, int32(cols), o.fRowStep, r);
    // Works on the finished medians in place and needs the untouched source beside them, so it
    // comes last.
    k.LimitDeviationS16(s.ConstPixel_T<int16>(d.t, d.l, p), out, d.Height(), cols, s.fRowStep, o.fRowStep, Limit(p));
  }
}

// ---- rank

wz_stage_rank::wz_stage_rank(uint32 planes, const real64* amounts) {
  // Four planes too: the lateral CA study cleans four-colour images with it.
  if (planes < 1 || planes > 4) dng_throw_program_error("the rank stage takes one to four planes");
  for (uint32 p = 0; p < planes; ++p) fStrength.push_back(RoundedScale(amounts[p], 256.0, 1024));
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_passes_through;
  fInPlace = false;
  fDstPlanes = planes;
}

// A 3 x 3 neighbourhood reaches one pixel to each side.
dng_int_rect wz_stage_rank::SrcArea(const dng_int_rect& dstArea) { return GrownArea(dstArea, 1); }

namespace {

// T must match both the buffers' samples and the kernel, as the rows are passed as plain typed
// pointers.
template <typename T, typename Kernel>
void RankPlanes(const std::vector<uint32>& strength, const dng_pixel_buffer& s, dng_pixel_buffer& o,
                const dng_int_rect& d, Kernel kernel) {
  for (uint32 p = 0; p < strength.size(); ++p) {
    if (strength[p] == 0) {
      o.CopyArea(s, d, p, p, 1);
      continue;
    }
    for (int32 row = d.t; row < d.b; ++row)
      kernel(s.ConstPixel_T<T>(row - 1, d.l, p), s.ConstPixel_T<T>(row, d.l, p), s.ConstPixel_T<T>(row + 1, d.l, p),
             o.DirtyPixel_T<T>(row, d.l, p), d.Width(), strength[p]);
  }
}

}  // namespace

void wz_stage_rank::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  if (dst.Area().IsEmpty()) return;
  if (!src.IsSigned()) dng_throw_program_error("the rank stage works on signed samples");
  RankPlanes<int16>(fStrength, src.fBuffer, dst.fBuffer, dst.Area(), gWZRawKernelTable.FilterRankClamp3x3S16);
}

void wz_stage_rank::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  if (dst.Area().IsEmpty()) return;
  RankPlanes<real32>(fStrength, src.fBuffer, dst.fBuffer, dst.Area(), gWZRawKernelTable.RankFilterRows32);
}

void AppendStage_Median(wz_pipe& pipe, uint32 planes, const uint32* radii, const real64* thresholds) {
  pipe.AppendStage(new wz_stage_median(planes, radii, thresholds), true);
}

void AppendStage_Rank(wz_pipe& pipe, uint32 planes, const real64* amounts) {
  pipe.AppendStage(new wz_stage_rank(planes, amounts), true);
}
