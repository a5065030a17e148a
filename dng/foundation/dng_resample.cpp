/*
 * Resizes a rectangle of one image into a rectangle of another with a separable filter, working
 * tile by tile. Start turns destination rows and columns into source positions in 1/128 pixel
 * steps and tabulates filter weights for the 128 possible fractions. SrcArea uses those positions
 * to tell which source pixels a destination tile needs. ProcessArea then blends source rows into a
 * per-thread line buffer and filters that line across into the destination. The tables are shared
 * by the threads, so they have to be complete before tiles are processed.
 */
#include "dng/foundation/dng_resample.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_utils.h"

namespace {

// Rounds up to a multiple of 8: 8 stays 8 and 9 becomes 16. Inputs within 7 of the 32-bit limit
// would wrap to 0.
uint32 RoundUp8(uint32 x) { return (x + 7u) & ~7u; }

// 14-bit fixed point, half away from zero.
int16 ToFixed14(real32 w) {
  const real64 x = real64(w) * 16384.0;
  // A weight of 1.0 becomes 16384. The clamp limits results to -2.0 up to just under 2.0, so the
  // cast cannot wrap.
  return static_cast<int16>(dng_pin_int32(-32768, dng_round_to_int32(x), 32767));
}

}  // namespace

// Cubic convolution with parameter -0.75. The two pieces meet at zero at distance 1, and the outer
// one returns to zero at 2, so a sample lying exactly on a source pixel takes that pixel alone.
real64 dng_resample_bicubic::Evaluate(real64 x) const {
  const real64 t = std::fabs(x);
  if (t < 1.0) return (1.25 * t - 2.25) * t * t + 1.0;
  if (t < 2.0) return ((-0.75 * t + 3.75) * t - 6.0) * t + 3.0;
  return 0.0;
}

const dng_resample_function& dng_resample_bicubic::Get() {
  static const dng_resample_bicubic instance;
  return instance;
}

void dng_resample_coords::Initialize(int32 origin, dng_memory_allocator& allocator, int32 srcOrigin, uint32 srcCount,
                                     uint32 dstCount) {
  // Releasing the old table first means a failure below leaves no stale coordinates behind.
  fCoords.reset();
  if (srcCount == 0 || dstCount == 0) dng_throw_program_error("resampling an empty axis");
  fOrigin = origin;
  const uint32 padded = RoundUp8(dstCount);
  fCoords = allocator.Allocate(dng_checked_multiply(padded, sizeof(int32)));
  int32* coords = fCoords->Buffer_T<int32>();
  const long double ratio = static_cast<long double>(srcCount) / static_cast<long double>(dstCount);
  for (uint32 k = 0; k < dstCount; ++k) {
    // Pixel centres are mapped to pixel centres, hence the two halves. Reducing 100 pixels to 50
    // from origin 0 puts pixel 0 at 0.5, stored as 64; enlarging 50 to 100 puts it at -0.25,
    // stored as -32.
    const long double x = (static_cast<long double>(srcOrigin) + (k + 0.5L) * ratio - 0.5L) * 128.0L;
    // The integer cast truncates toward zero, so the half is added away from zero to round
    // negative positions correctly too.
    const long double r = x > 0 ? x + 0.5L : x - 0.5L;
    // Positions beyond 32 bits only arise from absurd bounds; they saturate.
    coords[k] = r >= 2147483647.0L ? 2147483647 : (r <= -2147483648.0L ? int32(-2147483647 - 1) : int32(r));
  }
  // Repeating the last coordinate keeps the padded entries at a valid source position.
  for (uint32 k = dstCount; k < padded; ++k) coords[k] = coords[dstCount - 1];
}

void dng_resample_weights::Initialize(real64 scale, const dng_resample_function& kernel,
                                      dng_memory_allocator& allocator) {
  fWeights32.reset();
  fWeights16.reset();
  // Written as a negated comparison so that NaN is rejected along with zero and negative scales.
  if (!(scale > 0.0) || !std::isfinite(scale)) dng_throw_program_error("resampling scale");
  // When reducing, the filter is stretched by 1/scale so that it covers all the source pixels
  // merging into one; when enlarging, it keeps its natural width.
  const real64 s = std::min(scale, 1.0);
  // Adding 0.9999 and truncating rounds the radius up. An extent of 2 at scale 0.5 gives 4.9999,
  // so radius 4 and 8 taps. The limit is tested before the cast because an oversized value would
  // not fit the integer.
  const real64 radius = kernel.Extent() / s + 0.9999;
  if (!(radius < 32768.0)) dng_throw_memory_full();
  fRadius = static_cast<uint32>(radius);
  const uint32 taps = fRadius * 2;
  fWeightStep = RoundUp8(taps);
  const uint64 count = dng_checked_multiply(128, fWeightStep);
  fWeights32 = allocator.Allocate(dng_checked_multiply(count, sizeof(real32)));
  fWeights16 = allocator.Allocate(dng_checked_multiply(count, sizeof(int16)));
  // Each phase is padded to a multiple of 8 weights. Zeros there add nothing to a sum that runs
  // over the padding.
  gDNGKernelTable.ZeroBytes(fWeights32->Buffer(), fWeights32->LogicalSize());
  gDNGKernelTable.ZeroBytes(fWeights16->Buffer(), fWeights16->LogicalSize());
  for (uint32 p = 0; p < 128; ++p) {
    const real64 q = p / 128.0;
    real32* w32 = fWeights32->Buffer_T<real32>() + p * fWeightStep;
    int16* w16 = fWeights16->Buffer_T<int16>() + p * fWeightStep;
    real64 total = 0.0;
    for (uint32 j = 0; j < taps; ++j) {
      // Tap j lies j - radius + 1 - q source pixels from the sample point. With radius 2 and q =
      // 0.25 the distances are -1.25, -0.25, 0.75 and 1.75.
      w32[j] = static_cast<real32>(kernel.Evaluate((real64(j) - real64(fRadius) + 1.0 - q) * s));
      total += w32[j];
    }
    // Sampling the kernel at discrete points need not total one. Dividing by the total keeps flat
    // areas at their original level.
    const real32 reciprocal = static_cast<real32>(1.0 / total);
    int32 sum16 = 0;
    for (uint32 j = 0; j < taps; ++j) {
      w32[j] *= reciprocal;
      w16[j] = ToFixed14(w32[j]);
      sum16 += w16[j];
    }
    const uint32 nearest = q < 0.5 ? fRadius - 1 : fRadius;
    // Rounding each weight separately can leave the sum slightly off 16384. The difference goes to
    // the tap nearest the sample point, usually the largest weight, so the integer weights also
    // total exactly one.
    w16[nearest] = static_cast<int16>(w16[nearest] + (16384 - sum16));
  }
}

// Builds a full square of weights for each pair of vertical and horizontal fractions, at the
// kernel's natural width with no scale applied. Phases are laid out by vertical fraction, then
// horizontal, and each square is stored row by row.
void dng_resample_weights_2d::Initialize(const dng_resample_function& kernel, dng_memory_allocator& allocator) {
  fWeights32.reset();
  fWeights16.reset();
  const real64 radius = kernel.Extent() + 0.9999;
  // Besides bounding memory, this keeps the width at 2046 or less, so width * width fits easily in
  // 32 bits.
  if (!(radius < 1024.0)) dng_throw_memory_full();
  fRadius = static_cast<uint32>(radius);
  const uint32 width = fRadius * 2;
  fColStep = RoundUp8(width * width);
  fRowStep = kResampleSubsampleCount2D * fColStep;
  const uint64 count = dng_checked_multiply(kResampleSubsampleCount2D, fRowStep);
  fWeights32 = allocator.Allocate(dng_checked_multiply(count, sizeof(real32)));
  fWeights16 = allocator.Allocate(dng_checked_multiply(count, sizeof(int16)));
  gDNGKernelTable.ZeroBytes(fWeights32->Buffer(), fWeights32->LogicalSize());
  gDNGKernelTable.ZeroBytes(fWeights16->Buffer(), fWeights16->LogicalSize());
  for (uint32 i = 0; i < kResampleSubsampleCount2D; ++i) {
    const real64 fy = real64(i) / kResampleSubsampleCount2D;
    for (uint32 j = 0; j < kResampleSubsampleCount2D; ++j) {
      const real64 fx = real64(j) / kResampleSubsampleCount2D;
      real32* w32 = fWeights32->Buffer_T<real32>() + i * fRowStep + j * fColStep;
      int16* w16 = fWeights16->Buffer_T<int16>() + i * fRowStep + j * fColStep;
      real64 total = 0.0;
      for (uint32 k = 0; k < width; ++k) {
        const real32 wy = static_cast<real32>(kernel.Evaluate(real64(k) - real64(fRadius) + 1.0 - fy));
        for (uint32 l = 0; l < width; ++l) {
          const real32 wx = static_cast<real32>(kernel.Evaluate(real64(l) - real64(fRadius) + 1.0 - fx));
          w32[k * width + l] = wx * wy;
          total += w32[k * width + l];
        }
      }
      const real32 reciprocal = static_cast<real32>(1.0 / total);
      int32 sum16 = 0;
      for (uint32 t = 0; t < width * width; ++t) {
        w32[t] *= reciprocal;
        w16[t] = ToFixed14(w32[t]);
        sum16 += w16[t];
      }
      const uint32 row = fRadius - (fy < 0.5 ? 1 : 0);
      const uint32 col = fRadius - (fx < 0.5 ? 1 : 0);
      // As in the one-dimensional table, the rounding remainder goes to the nearest tap, here
      // chosen separately by row and column.
      w16[row * width + col] = static_cast<int16>(w16[row * width + col] + (16384 - sum16));
    }
  }
}

dng_resample_task::dng_resample_task(const dng_int_rect& dstBounds, const dng_int_rect& srcBounds,
                                     const dng_image& srcImage, dng_image& dstImage,
                                     const dng_resample_function& kernel)
    : dng_filter_task(srcImage, dstImage), fSrcBounds(srcBounds), fDstBounds(dstBounds), fKernel(kernel) {
  if (srcBounds.IsEmpty() || dstBounds.IsEmpty()) dng_throw_program_error("resampling an empty area");
  fRowScale = real64(dstBounds.Height()) / real64(srcBounds.Height());
  fColScale = real64(dstBounds.Width()) / real64(srcBounds.Width());
  // The 16-bit path needs both images to hold at most two bytes per pixel and share one range,
  // since it does no rescaling between ranges. Other combinations go through float.
  const bool small =
      srcImage.PixelSize() <= 2 && dstImage.PixelSize() <= 2 && srcImage.PixelRange() == dstImage.PixelRange();
  fSrcPixelType = small ? ttShort : ttFloat;
  fDstPixelType = fSrcPixelType;
  fUnitCell = dng_int_point(8, 8);
  const auto tileLimit = [](real64 scale) {
    // Shrinks destination tiles with the scale to hold the source tile near 256 pixels: scale 0.25
    // gives 64. The floor of 8 means very strong reductions can still need larger source tiles.
    return static_cast<int32>(dng_pin_real64(8.0, std::floor(256.0 * scale + 0.5), 256.0));
  };
  fMaxTileSize = dng_int_point(tileLimit(fRowScale), tileLimit(fColScale));
}

void dng_resample_task::Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
                              dng_abort_sniffer* sniffer) {
  dng_memory_allocator& memory = allocator ? *allocator : gDefaultDNGAllocator;
  fRowCoords.Initialize(fDstBounds.t, memory, fSrcBounds.t, fSrcBounds.Height(), fDstBounds.Height());
  fColCoords.Initialize(fDstBounds.l, memory, fSrcBounds.l, fSrcBounds.Width(), fDstBounds.Width());
  fRowWeights.Initialize(fRowScale, fKernel, memory);
  fColWeights.Initialize(fColScale, fKernel, memory);
  // Room for the scaled tile, the filter's reach on both sides and two pixels of rounding slack.
  // The radii come from the weight tables, so those must be initialized first.
  fSrcTileSize.v = dng_round_to_int32(tileSize.v / fRowScale) + int32(2 * fRowWeights.Radius()) + 2;
  fSrcTileSize.h = dng_round_to_int32(tileSize.h / fColScale) + int32(2 * fColWeights.Radius()) + 2;
  const uint64 rowBytes = dng_checked_multiply(RoundUp8(static_cast<uint32>(fSrcTileSize.h)), sizeof(real32));
  // One line buffer per thread, sized for floats so that it serves either pixel path.
  for (uint32 i = 0; i < std::min(threadCount, kMaxMPThreads); ++i) fTempBuffer[i] = memory.Allocate(rowBytes);
  dng_filter_task::Start(threadCount, tileSize, allocator, sniffer);
}

dng_int_point dng_resample_task::SrcTileSize(const dng_int_point& /*dstTileSize*/) { return fSrcTileSize; }

// Requires a non-empty area inside the destination bounds. Coordinates rise with position, so the
// first and last entries are enough to find the extremes. The result may reach beyond the source
// bounds: coordinate 64 with radius 4 starts at -3.
dng_int_rect dng_resample_task::SrcArea(const dng_int_rect& dstArea) {
  const int32 rowRadius = static_cast<int32>(fRowWeights.Radius());
  const int32 colRadius = static_cast<int32>(fColWeights.Radius());
  dng_int_rect src;
  src.t = (*fRowCoords.Coords(dstArea.t) >> 7) - rowRadius + 1;
  src.b = (*fRowCoords.Coords(dstArea.b - 1) >> 7) + rowRadius + 1;
  src.l = (*fColCoords.Coords(dstArea.l) >> 7) - colRadius + 1;
  src.r = (*fColCoords.Coords(dstArea.r - 1) >> 7) + colRadius + 1;
  return src;
}

void dng_resample_task::ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) {
  const dng_int_rect& srcArea = srcBuffer.fArea;
  const dng_int_rect& dstArea = dstBuffer.fArea;
  const int32 rowRadius = static_cast<int32>(fRowWeights.Radius());
  const int32 colRadius = static_cast<int32>(fColWeights.Radius());
  const uint32 srcWidth = srcArea.Width();
  const uint32 dstWidth = dstArea.Width();
  if (uint64(srcWidth) * sizeof(real32) > fTempBuffer[threadIndex]->LogicalSize()) {
    dng_throw_program_error("source tile wider than the row buffer");
  }
  const uint32 pixelRange = fDstImage.PixelRange();
  const int32* colCoords = fColCoords.Coords(dstArea.l);
  // Tap 0 of column coordinate c reads row-buffer entry
  // (c >> 7) - source left - column radius + 1.
  const int64 colBase = -int64(srcArea.l) - colRadius + 1;
  for (int32 y = dstArea.t; y < dstArea.b; ++y) {
    const int32 c = *fRowCoords.Coords(y);
    const int32 srcRow = (c >> 7) - rowRadius + 1;
    // The shift rounds down and the mask yields a non-negative remainder, so negative positions
    // split correctly: -32 gives pixel -1 and phase 96, that is -1 + 0.75.
    const uint32 phase = static_cast<uint32>(c) & 127u;
    for (uint32 p = 0; p < dstBuffer.fPlanes; ++p) {
      const uint32 plane = dstBuffer.fPlane + p;
      if (fSrcPixelType == ttShort) {
        uint16* temp = fTempBuffer[threadIndex]->Buffer_T<uint16>();
        gDNGKernelTable.ResampleDown16(srcBuffer.ConstPixel_T<uint16>(srcRow, srcArea.l, plane), temp, srcWidth,
                                       srcBuffer.fRowStep, fRowWeights.Weights16(phase), 2 * rowRadius, pixelRange);
        // One row phase serves the whole line, but the column phase changes from pixel to pixel,
        // so the entire column table is passed from phase 0 together with its step.
        gDNGKernelTable.ResampleAcross16(temp + colBase, dstBuffer.DirtyPixel_T<uint16>(y, dstArea.l, plane), dstWidth,
                                         colCoords, fColWeights.Weights16(0), 2 * colRadius, fColWeights.Step(),
                                         pixelRange);
      } else {
        real32* temp = fTempBuffer[threadIndex]->Buffer_T<real32>();
        gDNGKernelTable.ResampleDown32(srcBuffer.ConstPixel_T<real32>(srcRow, srcArea.l, plane), temp, srcWidth,
                                       srcBuffer.fRowStep, fRowWeights.Weights32(phase), 2 * rowRadius);
        gDNGKernelTable.ResampleAcross32(temp + colBase, dstBuffer.DirtyPixel_T<real32>(y, dstArea.l, plane), dstWidth,
                                         colCoords, fColWeights.Weights32(0), 2 * colRadius, fColWeights.Step());
      }
    }
  }
}

void dng_resample_image(const dng_image& srcImage, dng_image& dstImage, const dng_int_rect& srcBounds,
                        const dng_int_rect& dstBounds, dng_host& host, const dng_resample_function& kernel) {
  // The task takes the destination rectangle first, the reverse of this function's order. Both
  // have the same type, so a swap would compile unnoticed.
  dng_resample_task task(dstBounds, srcBounds, srcImage, dstImage, kernel);
  host.PerformAreaTask(task, dstBounds);
}
