/*
 * Resamples rows at fixed-point positions and filters columns, in 16-bit and float forms, with
 * plain loops. The row resamplers share one template, which asks Hold for the first tap and phase
 * of each output sample; they differ in the sample and weight types and in the finishing step. The
 * integer paths round through Pin16, while the float ones return the bare sum. Nearest-neighbour
 * zoom and transpose use no weights.
 */
#include "raw/kernels/wz_resample_kernels.h"

#include <algorithm>

namespace {

// The first tap and phase of a position under the hold.
struct tap_start {
  int64_t first;
  uint32_t phase;
};

inline tap_start Hold(int64_t pos, int64_t lo, int64_t hi) {
  // The shift floors, so position -0.25 has index -1 and phase 96, not index 0.
  const int64_t i = pos >> 32;
  if (i < (lo >> 32)) return {lo >> 32, 0};
  if (i > (hi >> 32)) return {hi >> 32, 0};
  // Bits 25 to 31 are the top seven of the fraction. They are truncated, so a fraction of 0.999
  // stays at phase 127 and does not move on to the next sample.
  return {i, uint32_t(pos >> 25) & 127u};
}

// Rounds to nearest with halves going up: 24576 (1.5) gives 2 and -24576 gives -1. The clamp is
// needed because negative taps can push a sum past the sample range.
inline int16_t Pin16(int32_t sum) { return int16_t(std::clamp((sum + 8192) >> 14, -32768, 32767)); }

template <typename T, typename W, typename Finish>
void ResampleRows(const T* src, T* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                  int64_t start, int64_t step, int64_t lo, int64_t hi, const W* weights, uint32_t taps,
                  uint32_t weightStep, Finish finish) {
  for (uint32_t row = 0; row < rows; ++row) {
    const T* s = src + int64_t(row) * srcRowStep;
    T* d = dst + int64_t(row) * dstRowStep;
    int64_t pos = start;
    for (uint32_t col = 0; col < cols; ++col, pos += step) {
      const tap_start t = Hold(pos, lo, hi);
      const T* p = s + t.first;
      const W* w = weights + size_t(t.phase) * weightStep;
      // The accumulator has the promoted product type: int for 16-bit data, float for float data.
      // An integer sum is not widened, so the absolute weights must total less than 65536 (four
      // times unity) to rule out overflow.
      decltype(W() * T()) sum = 0;
      for (uint32_t k = 0; k < taps; ++k) sum += w[k] * p[k];
      d[col] = finish(sum);
    }
  }
}

}  // namespace

void RefResampleRowsS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                        int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi, const int16_t* weights,
                        uint32_t taps, uint32_t weightStep) {
  ResampleRows(src, dst, rows, cols, srcRowStep, dstRowStep, start, step, lo, hi, weights, taps, weightStep, Pin16);
}

void RefFilterColumnsS16(const int16_t* src, int16_t* dst, uint32_t cols, int32_t srcRowStep, const int16_t* weights,
                         uint32_t taps) {
  for (uint32_t x = 0; x < cols; ++x) {
    int32_t sum = 0;
    for (uint32_t k = 0; k < taps; ++k) sum += weights[k] * src[int64_t(k) * srcRowStep + x];
    dst[x] = Pin16(sum);
  }
}

void RefResampleRows32(const float* src, float* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                       int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi, const float* weights,
                       uint32_t taps, uint32_t weightStep) {
  ResampleRows(src, dst, rows, cols, srcRowStep, dstRowStep, start, step, lo, hi, weights, taps, weightStep,
               [](float sum) { return sum; });
}

void RefFilterColumns32(const float* src, float* dst, uint32_t cols, int32_t srcRowStep, const float* weights,
                        uint32_t taps) {
  for (uint32_t x = 0; x < cols; ++x) {
    float sum = 0.0f;
    for (uint32_t k = 0; k < taps; ++k) sum += weights[k] * src[int64_t(k) * srcRowStep + x];
    dst[x] = sum;
  }
}

void RefResampleNearestS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                           int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi) {
  // With no columns, cols - 1 would wrap to 4294967295 in the next step.
  if (cols == 0) return;
  const int64_t last = start + int64_t(cols - 1) * step;
  // Positions change in one direction along a row, so testing both ends covers it.
  const bool held = std::min(start, last) < lo || std::max(start, last) > hi;
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* s = src + int64_t(row) * srcRowStep;
    int16_t* d = dst + int64_t(row) * dstRowStep;
    int64_t pos = start;
    for (uint32_t col = 0; col < cols; ++col, pos += step) {
      const int64_t i = held ? std::clamp(pos >> 32, lo >> 32, hi >> 32) : pos >> 32;
      d[col] = s[i];
    }
  }
}

void RefCopyTransposedS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) dst[int64_t(c) * dstStep + r] = src[int64_t(r) * srcRowStep + c];
}

void RefResampleRowPlanesS16(const int16_t* src, int16_t* dst, uint32_t cols, uint32_t planes, int32_t srcPlaneStep,
                             int32_t dstPlaneStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                             const int16_t* weights, uint32_t taps, uint32_t weightStep) {
  // Planes take the role of rows, with the plane steps as row steps, so every plane restarts at
  // start.
  RefResampleRowsS16(src, dst, planes, cols, srcPlaneStep, dstPlaneStep, start, step, lo, hi, weights, taps,
                     weightStep);
}
