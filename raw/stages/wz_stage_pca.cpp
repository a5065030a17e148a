/*
 * Collects the statistics in two runs that depend on each other. The first stage sums six features
 * per pixel, and its Means are handed to the constructor of the second, which sums the products of
 * the deviations from them for Covariance. Both gather a tile in local totals and take the mutex
 * once to add these to the shared ones. The results are read without the lock, so they belong
 * after the run.
 */
#include "raw/stages/wz_stage_pca.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/pipe/wz_pipe_buffer.h"

wz_stage_PCAMeans::wz_stage_PCAMeans() {
  fSupports16 = true;
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_PCAMeans::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  const dng_pixel_buffer& b = buffer.fBuffer;
  if (b.fPlanes < 3) dng_throw_program_error("wz_stage_PCAMeans needs three planes");
  uint64 tile[kWZPCAFeatures] = {};
  // A row of at most 65536 samples of 16 bits fits a 32-bit sum; wider rows
  // are summed in pieces.
  constexpr uint32 kPiece = 65536;
  for (int32 row = area.t; row < area.b; ++row) {
    const uint16* r = b.ConstPixel_T<uint16>(row, area.l, 0);
    const uint16* g = b.ConstPixel_T<uint16>(row, area.l, 1);
    const uint16* bl = b.ConstPixel_T<uint16>(row, area.l, 2);
    for (uint32 start = 0; start < area.Width(); start += kPiece) {
      const uint32 end = std::min(area.Width(), start + kPiece);
      // A full piece of white samples sums to 65536 * 65535 = 4294901760, just within 32 bits.
      uint32 sums[kWZPCAFeatures] = {};
      for (uint32 c = start; c < end; ++c) {
        // Neighbouring samples of a plane lie fColStep apart. The index counts from the start of
        // the row, not of the piece.
        const uint32 i = c * uint32(b.fColStep);
        const uint32 rv = r[i], gv = g[i], bv = bl[i];
        sums[0] += rv;
        sums[1] += gv;
        sums[2] += bv;
        sums[3] += std::min(rv, gv);
        sums[4] += std::min(gv, bv);
        sums[5] += std::min(bv, rv);
      }
      for (uint32 k = 0; k < kWZPCAFeatures; ++k) tile[k] += sums[k];
    }
  }
  // The count and the sums change under one lock, so tiles finishing together lose no update.
  fMutex.Lock();
  fCount += uint64(area.Width()) * area.Height();
  for (uint32 k = 0; k < kWZPCAFeatures; ++k) fSums[k] += tile[k];
  fMutex.Unlock();
}

void wz_stage_PCAMeans::Means(real64 means[kWZPCAFeatures]) const {
  // Dividing by 65535 puts the means on the scale of the float tiles they are later subtracted
  // from.
  for (uint32 k = 0; k < kWZPCAFeatures; ++k) means[k] = fCount ? real64(fSums[k]) / real64(fCount) / 65535.0 : 0.0;
}

wz_stage_PCA::wz_stage_PCA(const real64 means[kWZPCAFeatures]) {
  std::copy(means, means + kWZPCAFeatures, fMeans);
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_PCA::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const dng_pixel_buffer& b = buffer.fBuffer;
  if (b.fPlanes < 3) dng_throw_program_error("wz_stage_PCA needs three planes");
  real32 mean[kWZPCAFeatures];
  for (uint32 k = 0; k < kWZPCAFeatures; ++k) mean[k] = real32(fMeans[k]);
  real64 tile[kWZPCAProducts] = {};
  for (int32 row = area.t; row < area.b; ++row) {
    const real32* r = b.ConstPixel_T<real32>(row, area.l, 0);
    const real32* g = b.ConstPixel_T<real32>(row, area.l, 1);
    const real32* bl = b.ConstPixel_T<real32>(row, area.l, 2);
    // Float totals last for one row and are then added in double precision, which limits the
    // rounding error on tall tiles.
    real32 sums[kWZPCAProducts] = {};
    for (uint32 c = 0; c < area.Width(); ++c) {
      const uint32 i = c * uint32(b.fColStep);
      const real32 rv = r[i], gv = g[i], bv = bl[i];
      const real32 f[kWZPCAFeatures] = {rv - mean[0],
                                        gv - mean[1],
                                        bv - mean[2],
                                        std::min(rv, gv) - mean[3],
                                        std::min(gv, bv) - mean[4],
                                        std::min(bv, rv) - mean[5]};
      // n walks the upper triangle: j = 0 fills entries 0 to 5, j = 1 fills 6 to 10, and the last
      // product, of feature 5 with itself, lands in 20.
      for (uint32 j = 0, n = 0; j < kWZPCAFeatures; ++j)
        for (uint32 k = j; k < kWZPCAFeatures; ++k, ++n) sums[n] += f[j] * f[k];
    }
    for (uint32 n = 0; n < kWZPCAProducts; ++n) tile[n] += sums[n];
  }
  fMutex.Lock();
  fCount += uint64(area.Width()) * area.Height();
  // These are floating sums, so the order in which tiles arrive can change the last digits.
  for (uint32 n = 0; n < kWZPCAProducts; ++n) fSums[n] += tile[n];
  fMutex.Unlock();
}

void wz_stage_PCA::Covariance(real64 covariance[kWZPCAProducts]) const {
  // Testing the count first also keeps the unsigned subtraction from wrapping at zero; without
  // pixels the result is all zeros.
  const real64 divisor = fCount > 1 ? real64(fCount - 1) : 1.0;
  for (uint32 n = 0; n < kWZPCAProducts; ++n) covariance[n] = fSums[n] / divisor;
}
