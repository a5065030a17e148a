/*
 * Resamples planes through a radial scale: for each output pixel a squared radius picks a table
 * entry, the entry scales the pixel's coordinates, and a weighted window of source samples around
 * the resulting position gives the output. RadialIndex, LocateWindow and WarpRadial carry out
 * these steps in that order, and the two exported functions fix the sample type. Source reads are
 * not bounds-checked, so the caller must provide samples for every window. The destination must
 * not overlap the source, since later pixels read neighbours of earlier ones.
 */
#include "raw/kernels/wz_radial_warp_kernels.h"

#include <algorithm>
#include <type_traits>

namespace {

struct RadialWindow {
  int64_t offset;  // of the window's first sample from the source pointer
  int32_t block;   // of the phase pair's weights
};

// The float forms of each step are what the table's contract names; the
// index is limited while still a float, so a huge radius cannot overflow
// the integer conversion, and a negative or NaN one (a negative aspect or
// scale) reads entry 0 rather than before the table.
inline int32_t RadialIndex(float fx, float fy, int32_t maxIndex, float indexScale, float aspect) {
  const float xx = fx * fx;
  const float yy = aspect * (fy * fy);
  // The added half rounds to the nearest entry: fx 30, fy 40, aspect 1 and indexScale 0.01 give
  // 25.5, so entry 25.
  const float scaled = indexScale * (xx + yy) + 0.5f;
  if (scaled >= float(maxIndex)) return maxIndex;
  return scaled > 0.0f ? int32_t(scaled) : 0;
}

inline RadialWindow LocateWindow(float s, float fx, float fy, float rowOrigin, float colOrigin, int32_t srcTop,
                                 int32_t srcLeft, float phases, int32_t srcRowStep, int32_t srcOffset,
                                 int32_t rowPhaseStride, int32_t colPhaseStride) {
  // Coordinates are scaled about zero and then moved to the origin, so pixel (0, 0) lands on the
  // origin whatever the table holds. With s = 1.02, fx = 100 and colOrigin = 500 the column is
  // 602.
  const float posRow = rowOrigin + fy * s;
  const float posCol = colOrigin + fx * s;
  // Casting truncates towards zero, so the position is first made non-negative by subtracting
  // srcTop - 1, which turns truncation into floor. With srcTop 0 and posRow -0.25 this gives 0 - 1
  // = -1, where a direct cast would give 0. It holds for positions from srcTop - 1 upwards; the
  // column works alike.
  const int32_t ir = int32_t(posRow - float(srcTop - 1)) + (srcTop - 1);
  const int32_t ic = int32_t(posCol - float(srcLeft - 1)) + (srcLeft - 1);
  const int32_t last = int32_t(phases) - 1;
  // The fraction selects a weight phase: with 32 phases, 0.7 gives 22.4 and so phase 22. The limit
  // keeps a fraction that comes out as 1 from selecting a phase past the last.
  const int32_t fr = std::min(int32_t(phases * (posRow - float(ir))), last);
  const int32_t fc = std::min(int32_t(phases * (posCol - float(ic))), last);
  // The row product is widened before multiplying, so large planes do not overflow 32 bits.
  return {srcOffset + int64_t(ir) * srcRowStep + ic, fc * colPhaseStride + fr * rowPhaseStride};
}

// Every plane of a pixel shares its radial index; only the tables differ.
template <typename T, typename Sum>
void WarpRadial(const T* src, T* dst, const float* const* tables, const T* weights, int32_t rowBegin, int32_t rowEnd,
                int32_t colBegin, int32_t colEnd, int32_t planes, int32_t srcRowStep, int32_t dstRowStep,
                int32_t srcPlaneStep, int32_t dstPlaneStep, int32_t srcOffset, int32_t rowPhaseStride,
                int32_t colPhaseStride, int32_t taps, int32_t maxIndex, float indexScale, float rowOrigin,
                float colOrigin, int32_t srcTop, int32_t srcLeft, float phases, float aspect) {
  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    const float fy = float(y);
    for (int32_t x = colBegin; x < colEnd; ++x) {
      const float fx = float(x);
      const int32_t index = RadialIndex(fx, fy, maxIndex, indexScale, aspect);
      for (int32_t p = 0; p < planes; ++p) {
        // Each plane scales by its own table, so the planes can be shifted against each other at
        // the same pixel.
        const RadialWindow at = LocateWindow(tables[p][index], fx, fy, rowOrigin, colOrigin, srcTop, srcLeft, phases,
                                             srcRowStep, srcOffset, rowPhaseStride, colPhaseStride);
        const T* s = src + int64_t(p) * srcPlaneStep + at.offset;
        const T* w = weights + at.block;
        Sum sum = 0;
        // Here each row's four products are added together before joining sum, while the general
        // loop adds them one at a time. In float the two orders can round differently, so merging
        // the branches could change results.
        if (taps == 4) {
          for (int32_t j = 0; j < 4; ++j, s += srcRowStep, w += 4)
            sum += Sum(s[0]) * Sum(w[0]) + Sum(s[1]) * Sum(w[1]) + Sum(s[2]) * Sum(w[2]) + Sum(s[3]) * Sum(w[3]);
        } else {
          // A block holds taps x taps weights, row after row without gaps.
          for (int32_t j = 0; j < taps; ++j, s += srcRowStep, w += taps)
            for (int32_t i = 0; i < taps; ++i) sum += Sum(s[i]) * Sum(w[i]);
        }
        // Output is relative to rowBegin and colBegin, so the first pixel computed goes to the
        // start of each destination plane.
        T* out = dst + int64_t(p) * dstPlaneStep + int64_t(y - rowBegin) * dstRowStep + (x - colBegin);
        // Integer weights carry 14 fraction bits: weights totalling 16384 keep a flat level of
        // 1000 at 1000. Absolute weights totalling at most 65535 per block keep the sum within 32
        // bits. Float sums are stored without rounding or limiting.
        if constexpr (std::is_same_v<T, int16_t>) {
          *out = int16_t(std::clamp((sum + 8192) >> 14, -32768, 32767));
        } else {
          *out = sum;
        }
      }
    }
  }
}

}  // namespace

void RefWarpRadialS16(const int16_t* src, int16_t* dst, const float* const* tables, const int16_t* weights,
                      int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes,
                      int32_t srcRowStep, int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep,
                      int32_t srcOffset, int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex,
                      float indexScale, float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases,
                      float aspect) {
  WarpRadial<int16_t, int32_t>(src, dst, tables, weights, rowBegin, rowEnd, colBegin, colEnd, planes, srcRowStep,
                               dstRowStep, srcPlaneStep, dstPlaneStep, srcOffset, rowPhaseStride, colPhaseStride, taps,
                               maxIndex, indexScale, rowOrigin, colOrigin, srcTop, srcLeft, phases, aspect);
}

void RefWarpRadial32(const float* src, float* dst, const float* const* tables, const float* weights, int32_t rowBegin,
                     int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes, int32_t srcRowStep,
                     int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep, int32_t srcOffset,
                     int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex, float indexScale,
                     float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases, float aspect) {
  WarpRadial<float, float>(src, dst, tables, weights, rowBegin, rowEnd, colBegin, colEnd, planes, srcRowStep,
                           dstRowStep, srcPlaneStep, dstPlaneStep, srcOffset, rowPhaseStride, colPhaseStride, taps,
                           maxIndex, indexScale, rowOrigin, colOrigin, srcTop, srcLeft, phases, aspect);
}
