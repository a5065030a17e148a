/*
 * Runs separable filters along rows or columns: weighted sums, minima and maxima on signed 16-bit
 * samples, three-tap sums and box means on floats. Row and column forms of the blur, rank and box
 * filters share one loop each and differ in the step that reaches the neighbours. Edges get no
 * special treatment, so the caller supplies the margin around the source, and the output needs
 * memory of its own because later positions still read unfiltered samples.
 */
#include "raw/kernels/wz_blur_kernels.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Exact halves go up: a sum of 8192 gives 1 and one of -8192 gives 0.
int16_t Round14(int64_t sum) {
  // An arithmetic shift: negative sums round like positive ones.
  return int16_t(std::clamp<int64_t>((sum + 8192) >> 14, -32768, 32767));
}

// Kernels whose taps' magnitudes sum to at most 2^15 cannot overflow 32-bit
// sums of 16-bit samples; those run in blocks the compiler can vectorise.
bool Fits32(const int16_t* taps, uint32_t radius) {
  // Side taps count twice because each weighs two samples. A total of 32768 times the largest
  // sample magnitude, 32768, is 2^30, which leaves room for the rounding term. Taps 8192 and 4096
  // total 16384, a gain of one.
  int64_t total = std::abs(int32_t(taps[0]));
  for (uint32_t k = 1; k <= radius; ++k) total += 2 * std::abs(int32_t(taps[k]));
  return total <= 32768;
}

constexpr uint32_t kBlock = 256;

// Sample i of the output reads at[i - k step] and at[i + k step].
void Convolve16(const int16_t* src, int64_t step, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius) {
  if (!Fits32(taps, radius)) {
    for (uint32_t i = 0; i < count; ++i) {
      int64_t sum = int64_t(taps[0]) * src[i];
      for (uint32_t k = 1; k <= radius; ++k)
        sum += int64_t(taps[k]) * (int32_t(src[int64_t(i) - int64_t(k) * step]) + src[int64_t(i) + int64_t(k) * step]);
      dst[i] = Round14(sum);
    }
    return;
  }
  // One sum per sample of a block lets the taps form the outer loop and consecutive samples the
  // inner one. A count of 600 runs as blocks of 256, 256 and 88.
  int32_t acc[kBlock];
  for (uint32_t first = 0; first < count; first += kBlock) {
    const uint32_t n = std::min(kBlock, count - first);
    const int16_t* s = src + first;
    const int32_t t0 = taps[0];
    for (uint32_t i = 0; i < n; ++i) acc[i] = t0 * s[i];
    for (uint32_t k = 1; k <= radius; ++k) {
      const int32_t t = taps[k];
      const int16_t* lo = s - int64_t(k) * step;
      const int16_t* hi = s + int64_t(k) * step;
      for (uint32_t i = 0; i < n; ++i) acc[i] += t * (int32_t(lo[i]) + hi[i]);
    }
    for (uint32_t i = 0; i < n; ++i) dst[first + i] = int16_t(std::clamp((acc[i] + 8192) >> 14, -32768, 32767));
  }
}

}  // namespace

void RefBlurRows16(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius) {
  Convolve16(src, 1, dst, count, taps, radius);
}

void RefBlurColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                      uint32_t radius) {
  // The step affects the neighbours alone; the position still advances along one row, so a call
  // yields one output row.
  Convolve16(src, srcRowStep, dst, count, taps, radius);
}

namespace {

template <typename Pick>
void RankAlong(const int16_t* src, int64_t step, int16_t* dst, uint32_t count, uint32_t radius, Pick pick) {
  // Unlike in Convolve16, the position itself also advances by step. A radius of 0 copies the
  // samples.
  for (uint32_t i = 0; i < count; ++i) {
    int16_t v = src[i * step];
    for (uint32_t k = 1; k <= radius; ++k)
      v = pick(v, pick(src[int64_t(i) * step - int64_t(k) * step], src[int64_t(i) * step + int64_t(k) * step]));
    dst[i] = v;
  }
}

int16_t Min16(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t Max16(int16_t a, int16_t b) { return a > b ? a : b; }

// The running sum is kept in double so that long rows do not drift.
void BoxAlong(const float* src, int64_t along, float* dst, int64_t dstAlong, uint32_t count, uint32_t radius) {
  const double scale = 1.0 / double(2 * radius + 1);
  // The first window is summed in full; after that each move adds the entering sample and drops
  // the leaving one, so the cost per output does not grow with the radius. With radius 1 and
  // samples 1, 2, 3, 4 the sum goes from 6 to 9 and the means are 2 and 3.
  double sum = 0.0;
  for (int64_t k = -int64_t(radius); k <= int64_t(radius); ++k) sum += src[k * along];
  for (uint32_t i = 0; i < count; ++i) {
    dst[i * dstAlong] = float(sum * scale);
    // No move follows the last output, as it would read one sample beyond the margin.
    if (i + 1 < count)
      sum += double(src[(int64_t(i) + radius + 1) * along]) - src[(int64_t(i) - int64_t(radius)) * along];
  }
}

}  // namespace

void RefFilterMinRows16(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius) {
  RankAlong(src, 1, dst, count, radius, Min16);
}

void RefFilterMaxRows16(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius) {
  RankAlong(src, 1, dst, count, radius, Max16);
}

void RefFilterMinColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius) {
  // RankAlong walks along its step, so an output row is made of runs of one sample, each starting
  // at its own column.
  for (uint32_t i = 0; i < count; ++i) RankAlong(src + i, srcRowStep, dst + i, 1, radius, Min16);
}

void RefFilterMaxColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius) {
  for (uint32_t i = 0; i < count; ++i) RankAlong(src + i, srcRowStep, dst + i, 1, radius, Max16);
}

void RefFilter3Rows32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                      uint32_t cols, const float* k) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + int64_t(r) * srcRowStep;
    float* d = dst + int64_t(r) * dstRowStep;
    // The index is widened before the subtraction; as an unsigned value, c - 1 at c = 0 would wrap
    // to 4294967295.
    for (uint32_t c = 0; c < cols; ++c) d[c] = k[0] * s[int64_t(c) - 1] + k[1] * s[c] + k[2] * s[c + 1];
  }
}

void RefFilter3Columns32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, const float* k) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + int64_t(r) * srcRowStep;
    float* d = dst + int64_t(r) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c)
      d[c] = k[0] * s[int64_t(c) - srcRowStep] + k[1] * s[c] + k[2] * s[int64_t(c) + srcRowStep];
  }
}

void RefBoxFilterRows32(const float* src, int32_t srcRowStep, int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                        int32_t dstPlaneStep, uint32_t rows, uint32_t cols, uint32_t planes, uint32_t radius) {
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t r = 0; r < rows; ++r)
      BoxAlong(src + int64_t(p) * srcPlaneStep + int64_t(r) * srcRowStep, 1,
               dst + int64_t(p) * dstPlaneStep + int64_t(r) * dstRowStep, 1, cols, radius);
}

void RefBoxFilterColumns32(const float* src, int32_t srcRowStep, int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                           int32_t dstPlaneStep, uint32_t rows, uint32_t cols, uint32_t planes, uint32_t radius) {
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t c = 0; c < cols; ++c)
      BoxAlong(src + int64_t(p) * srcPlaneStep + c, srcRowStep, dst + int64_t(p) * dstPlaneStep + c, dstRowStep, rows,
               radius);
}
