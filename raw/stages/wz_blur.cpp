/*
 * Builds Gaussian kernels and runs separable filters over single planes: Gaussian and box blurs,
 * local minimum and maximum, and three-tap gradients. Most filters share one pattern: a row pass
 * writes an area taller by the radius into a scratch plane, then a column pass reads that scratch
 * and writes the destination. The blur stage wraps the 16-bit Gaussian for the pipe. It makes its
 * taps once in the constructor, sizes one scratch vector per thread in Prepare, and blurs the
 * planes of a tile in place one after another.
 */
#include "raw/stages/wz_blur.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

uint32 MakeGaussianKernel16(int16* taps, uint32 count, real64 width) {
  // The array must hold count + 1 entries, because the centre is stored in front of the side taps.
  std::fill(taps, taps + count + 1, int16(0));
  // Written as a negated test so that NaN, which fails every comparison, also ends up here.
  if (!(width > 0.0)) {
    taps[0] = 0x4000;
    return 0;
  }
  // Each tap is the Gaussian integrated over its pixel by the trapezoid rule
  // on tenths of a pixel; the centre takes what the sides leave, so the taps
  // always sum to 1.0 exactly.
  const real64 step = 10.0 * width;
  // Sums the curve at every tenth of a pixel out to count pixels on both sides, the 1.0 being the
  // centre sample. Tap sums use the same tenth-pixel spacing, so their ratio to this total is the
  // share of the weight.
  real64 normaliser = 1.0;
  for (uint32 i = 1; i <= 10 * count; ++i) normaliser += 2.0 * std::exp(-std::pow(i / step, 2.0));
  const real64 scale = 16384.0 / normaliser;
  uint16 sides = 0;
  for (uint32 k = 1; k <= count; ++k) {
    real64 sum = 0.0;
    // Eleven samples run from half a pixel before distance k to half a pixel after it.
    // Neighbouring pixels share their end samples, so each takes half of them.
    for (uint32 j = 0; j <= 10; ++j) {
      const real64 w = std::exp(-std::pow((10.0 * k + j - 5.0) / step, 2.0));
      sum += (j == 0 || j == 10) ? 0.5 * w : w;
    }
    taps[k] = int16(int32(sum * scale + 0.5));
    sides = uint16(sides + taps[k]);
  }
  // Absorbs the rounding of the side taps. Width 1 with count 3 gives sides of about 3654, 277 and
  // 3, which leaves about 8516 for the centre.
  taps[0] = int16(16384 - 2 * sides);
  // Trailing zero taps are cut from the radius so that callers read no pixels that would add
  // nothing. A very narrow Gaussian can come out as radius 0 this way.
  uint32 radius = count;
  while (radius > 0 && taps[radius] == 0) --radius;
  return radius;
}

uint32 MakeGaussianKernel32(real32* taps, uint32 count, real64 width) {
  std::vector<int16> fixed(count + 1);
  const uint32 radius = MakeGaussianKernel16(fixed.data(), count, width);
  // The fixed taps are small integers and the factor is a power of two, so the float taps are
  // exact and still sum to 1.
  for (uint32 k = 0; k <= count; ++k) taps[k] = real32(fixed[k]) * (1.0f / 16384.0f);
  return radius;
}

namespace {

void CheckSigned16(const dng_pixel_buffer& b) {
  if (b.fPixelType != ttSShort) dng_throw_program_error("16-bit blur given unsigned samples");
}

}  // namespace

void BlurPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                 dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius, const int16* taps) {
  CheckSigned16(src);
  CheckSigned16(temp);
  CheckSigned16(dst);
  if (area.IsEmpty()) return;
  const int32 r = int32(radius);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // The first pass also covers radius rows above and below the area, since the column pass reaches
  // that far from its first and last rows.
  for (int32 row = area.t - r; row < area.b + r; ++row)
    k.ConvolveRowsS16(src.ConstPixel_T<int16>(row, area.l, srcPlane), temp.DirtyPixel_T<int16>(row, area.l, tempPlane),
                      area.Width(), taps, radius);
  // Starts after the last source row has been read. That order lets src and dst be the same plane;
  // merging the two loops would feed blurred rows back into the row pass.
  for (int32 row = area.t; row < area.b; ++row)
    k.ConvolveColumnsS16(temp.ConstPixel_T<int16>(row, area.l, tempPlane), temp.fRowStep,
                         dst.DirtyPixel_T<int16>(row, area.l, dstPlane), area.Width(), taps, radius);
}

// Runs the passes in the same order as BlurPlane16, so the same rules for scratch size and shared
// planes hold, with float taps such as those of MakeGaussianKernel32.
void BlurPlane32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                 dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius, const real32* taps) {
  if (src.fPixelType != ttFloat || temp.fPixelType != ttFloat || dst.fPixelType != ttFloat)
    dng_throw_program_error("float blur given integer samples");
  if (area.IsEmpty()) return;
  const int32 r = int32(radius);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  for (int32 row = area.t - r; row < area.b + r; ++row)
    k.FilterRowSymmetric32(src.ConstPixel_T<real32>(row, area.l, srcPlane),
                           temp.DirtyPixel_T<real32>(row, area.l, tempPlane), area.Width(), taps, radius);
  for (int32 row = area.t; row < area.b; ++row)
    k.FilterColumnSymmetric32(temp.ConstPixel_T<real32>(row, area.l, tempPlane), temp.fRowStep,
                              dst.DirtyPixel_T<real32>(row, area.l, dstPlane), area.Width(), taps, radius);
}

namespace {

void CheckFloat(const dng_pixel_buffer& b) {
  if (b.fPixelType != ttFloat) dng_throw_program_error("float filter given integer samples");
}

// Horizontal then vertical rank filter; the row pass covers the rows the
// column pass reads.
void RankPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                 dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius, bool maximum) {
  CheckSigned16(src);
  CheckSigned16(temp);
  CheckSigned16(dst);
  if (area.IsEmpty()) return;
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // The extreme of a square window is the extreme of its row extremes, so two one-dimensional
  // passes give the exact result.
  const auto rows = maximum ? k.FilterMaxRowsS16 : k.FilterMinRowsS16;
  const auto columns = maximum ? k.FilterMaxColumnsS16 : k.FilterMinColumnsS16;
  const int32 r = int32(radius);
  for (int32 row = area.t - r; row < area.b + r; ++row)
    rows(src.ConstPixel_T<int16>(row, area.l, srcPlane), temp.DirtyPixel_T<int16>(row, area.l, tempPlane), area.Width(),
         radius);
  for (int32 row = area.t; row < area.b; ++row)
    columns(temp.ConstPixel_T<int16>(row, area.l, tempPlane), temp.fRowStep,
            dst.DirtyPixel_T<int16>(row, area.l, dstPlane), area.Width(), radius);
}

// Rounded reciprocals can push a mean slightly past the range. With radius 2 the weight is 3277,
// five of them make 16385, and a flat 32767 would become 32769 without the pin.
int16 PinS16(int64 v) { return int16(std::clamp<int64>(v, -32768, 32767)); }

// One moving average of 2n + 1 samples along `count` outputs, step apart.
void BoxRun16(const int16* src, int64 step, int16* dst, int64 dstStep, uint32 count, uint32 n, int64 w) {
  // The sum is built in full once and then slides, so the cost per output does not depend on the
  // radius. src points at the sample of the first output, and n samples before it must be
  // readable.
  int64 sum = 0;
  for (int64 k = -int64(n); k <= int64(n); ++k) sum += src[k * step];
  for (uint32 i = 0; i < count; ++i) {
    // Adding 8192, half of 16384, rounds to nearest. For radius 1 the weight is 5461, so 3, 6 and
    // 9 give 98298, and (98298 + 8192) >> 14 is 6.
    dst[i * dstStep] = PinS16((w * sum + 8192) >> 14);
    // Adds the sample entering the window and drops the one leaving it. The test skips this after
    // the last output, where the entering sample would lie beyond the columns or rows the caller
    // has to supply.
    if (i + 1 < count) sum += int64(src[(int64(i) + n + 1) * step]) - src[(int64(i) - int64(n)) * step];
  }
}

}  // namespace

void MinMaxPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                   dng_pixel_buffer& dst, uint32 minPlane, uint32 maxPlane, const dng_int_rect& area, uint32 radius) {
  // The minimum is written before the second call reads src again, so minPlane of dst must not be
  // the source plane. Both calls reuse the same scratch.
  RankPlane16(src, srcPlane, temp, tempPlane, dst, minPlane, area, radius, false);
  RankPlane16(src, srcPlane, temp, tempPlane, dst, maxPlane, area, radius, true);
}

void MaxPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius) {
  RankPlane16(src, srcPlane, temp, tempPlane, dst, dstPlane, area, radius, true);
}

void FloorPlane32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                  const dng_int_rect& area, real32 floor) {
  CheckFloat(src);
  CheckFloat(dst);
  for (int32 row = area.t; row < area.b; ++row) {
    const real32* s = src.ConstPixel_T<real32>(row, area.l, srcPlane);
    real32* d = dst.DirtyPixel_T<real32>(row, area.l, dstPlane);
    // A NaN sample stays NaN, because std::max returns its first argument when the comparison
    // fails.
    for (uint32 c = 0; c < area.Width(); ++c) d[c] = std::max(s[c], floor);
  }
}

void MinOfPlanes16(const dng_pixel_buffer& a, uint32 aPlane, const dng_pixel_buffer& b, uint32 bPlane,
                   dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area) {
  CheckSigned16(a);
  CheckSigned16(b);
  CheckSigned16(dst);
  for (int32 row = area.t; row < area.b; ++row) {
    const int16* x = a.ConstPixel_T<int16>(row, area.l, aPlane);
    const int16* y = b.ConstPixel_T<int16>(row, area.l, bPlane);
    int16* d = dst.DirtyPixel_T<int16>(row, area.l, dstPlane);
    // Both inputs are read before the pixel is written, so dst may be either of them.
    for (uint32 c = 0; c < area.Width(); ++c) d[c] = std::min(x[c], y[c]);
  }
}

void BoxBlurPlane16(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                    dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius) {
  CheckSigned16(src);
  CheckSigned16(temp);
  CheckSigned16(dst);
  if (area.IsEmpty()) return;
  // Radius 0 gives 16384, which is 1.0, so both passes return their samples unchanged.
  const int64 w = std::lround(16384.0 / real64(2 * radius + 1));
  const int32 n = int32(radius);
  for (int32 row = area.t - n; row < area.b + n; ++row)
    BoxRun16(src.ConstPixel_T<int16>(row, area.l, srcPlane), 1, temp.DirtyPixel_T<int16>(row, area.l, tempPlane), 1,
             area.Width(), radius, w);
  // Columns run one at a time through the same routine, with the row steps as strides. The row
  // results were already rounded and pinned to 16 bits in the scratch.
  for (uint32 c = 0; c < area.Width(); ++c)
    BoxRun16(temp.ConstPixel_T<int16>(area.t, area.l + int32(c), tempPlane), temp.fRowStep,
             dst.DirtyPixel_T<int16>(area.t, area.l + int32(c), dstPlane), dst.fRowStep, area.Height(), radius, w);
}

void BoxBlur3Planes32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                      dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area, uint32 radius) {
  CheckFloat(src);
  CheckFloat(temp);
  CheckFloat(dst);
  if (area.IsEmpty()) return;
  const int32 n = int32(radius);
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // The kernel takes the whole block in one call, so the start moves up by radius rows and the
  // height grows by twice the radius. The planes are reached through each buffer's plane step, so
  // three must follow from each given index.
  k.BoxFilterRows32(src.ConstPixel_T<real32>(area.t - n, area.l, srcPlane), src.fRowStep, src.fPlaneStep,
                    temp.DirtyPixel_T<real32>(area.t - n, area.l, tempPlane), temp.fRowStep, temp.fPlaneStep,
                    area.Height() + 2 * radius, area.Width(), 3, radius);
  k.BoxFilterColumns32(temp.ConstPixel_T<real32>(area.t, area.l, tempPlane), temp.fRowStep, temp.fPlaneStep,
                       dst.DirtyPixel_T<real32>(area.t, area.l, dstPlane), dst.fRowStep, dst.fPlaneStep, area.Height(),
                       area.Width(), 3, radius);
}

void Filter3Rows32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                   const dng_int_rect& area, const real32 kernel[3]) {
  CheckFloat(src);
  CheckFloat(dst);
  if (area.IsEmpty()) return;
  gWZRawKernelTable.FilterRow3Tap32(src.ConstPixel_T<real32>(area.t, area.l, srcPlane), src.fRowStep,
                                    dst.DirtyPixel_T<real32>(area.t, area.l, dstPlane), dst.fRowStep, area.Height(),
                                    area.Width(), kernel);
}

void Filter3Columns32(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& dst, uint32 dstPlane,
                      const dng_int_rect& area, const real32 kernel[3]) {
  CheckFloat(src);
  CheckFloat(dst);
  if (area.IsEmpty()) return;
  gWZRawKernelTable.FilterColumn3Tap32(src.ConstPixel_T<real32>(area.t, area.l, srcPlane), src.fRowStep,
                                       dst.DirtyPixel_T<real32>(area.t, area.l, dstPlane), dst.fRowStep, area.Height(),
                                       area.Width(), kernel);
}

namespace {

// A ramp rising by 4 per pixel gives 0.5 * 4 + 0.5 * 4 = 4, the slope per pixel. The smoothing
// taps sum to 1 and leave that slope as it is.
constexpr real32 kDerivative[3] = {-0.5f, 0.0f, 0.5f};
constexpr real32 kSmoothing[3] = {0.25f, 0.5f, 0.25f};

}  // namespace

void StudyGradientX(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                    dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area) {
  // One extra row above and below, because the three-tap column filter reads both neighbours of
  // each row.
  const dng_int_rect rows(area.t - 1, area.l, area.b + 1, area.r);
  Filter3Rows32(src, srcPlane, temp, tempPlane, rows, kDerivative);
  Filter3Columns32(temp, tempPlane, dst, dstPlane, area, kSmoothing);
}

void StudyGradientY(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& temp, uint32 tempPlane,
                    dng_pixel_buffer& dst, uint32 dstPlane, const dng_int_rect& area) {
  const dng_int_rect rows(area.t - 1, area.l, area.b + 1, area.r);
  Filter3Rows32(src, srcPlane, temp, tempPlane, rows, kSmoothing);
  Filter3Columns32(temp, tempPlane, dst, dstPlane, area, kDerivative);
}

wz_stage_blur::wz_stage_blur(uint32 count, const real64* widths) {
  if (count < 1 || count > 3) dng_throw_program_error("a blur stage blurs one to three planes");
  for (uint32 p = 0; p < count; ++p) {
    // The tap array holds one entry more than the largest radius, as the kernel builder requires.
    // Wider Gaussians are cut off at that radius.
    fRadius[p] = MakeGaussianKernel16(fTaps[p], kWZMaxBlurRadius, widths[p]);
    fMaxRadius = std::max(fMaxRadius, fRadius[p]);
  }
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  // Works in place because BlurPlane16 finishes reading a plane into the scratch before it writes
  // that plane.
  fInPlace = true;
  fDstPlanes = count;
}

// The planes share one source rectangle, so it grows by the widest kernel among them.
dng_int_rect wz_stage_blur::SrcArea(const dng_int_rect& a) {
  const int32 r = int32(fMaxRadius);
  return dng_int_rect(a.t - r, a.l - r, a.b + r, a.r + r);
}

void wz_stage_blur::Prepare(wz_pipe&, uint32 threadCount, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                            dng_memory_allocator&, dng_abort_sniffer*) {
  const size_t size = size_t(tileSize.v + 2 * fMaxRadius) * size_t(tileSize.h);
  // Allocates ahead of the run so that tiles of the planned size need no allocation while threads
  // work. The bound of 8 is the length of fScratch, and Process_16 refuses higher thread indexes.
  for (uint32 t = 0; t < std::min<uint32>(threadCount, 8); ++t) fScratch[t].assign(size, 0);
}

void wz_stage_blur::Process_16(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (fMaxRadius == 0 || area.IsEmpty()) return;
  if (threadIndex >= 8) dng_throw_program_error("thread index beyond the blur's scratch planes");
  std::vector<int16>& scratch = fScratch[threadIndex];
  const size_t needed = size_t(area.Height() + 2 * fMaxRadius) * area.Width();
  // Covers an area larger than the planned tile. The vector belongs to this thread alone, so
  // growing it needs no lock.
  if (scratch.size() < needed) scratch.resize(needed);
  dng_pixel_buffer& b = buffer.fBuffer;
  for (uint32 p = 0; p < fDstPlanes; ++p) {
    const int32 r = int32(fRadius[p]);
    // In place, an untouched plane already holds its result.
    if (r == 0) continue;
    // The scratch plane covers the rows the column pass reads.
    dng_pixel_buffer temp;
    // Describes the scratch vector as a one-plane buffer in image coordinates, so BlurPlane16 can
    // address it with the same rows and columns as the tile. It is packed afresh for each plane,
    // and its height stays within the size above because r is at most fMaxRadius.
    temp.fArea = dng_int_rect(area.t - r, area.l, area.b + r, area.r);
    temp.fPlanes = 1;
    temp.fRowStep = int32(area.Width());
    temp.fColStep = 1;
    temp.fPlaneStep = 0;
    temp.fPixelType = ttSShort;
    temp.fPixelSize = 2;
    temp.fData = scratch.data();
    BlurPlane16(b, p, temp, 0, b, p, area, fRadius[p], fTaps[p]);
  }
}

void AppendStage_Blur(wz_pipe& pipe, uint32 count, const real64* widths) {
  // A bad count throws in the constructor, before the pipe is changed.
  pipe.AppendStage(std::make_unique<wz_stage_blur>(count, widths).release(), true);
}
