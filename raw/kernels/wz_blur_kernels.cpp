#include "raw/kernels/wz_blur_kernels.h"

#include <algorithm>

namespace {

int16_t Round14(int64_t sum) {
  // An arithmetic shift: negative sums round like positive ones.
  return int16_t(std::clamp<int64_t>((sum + 8192) >> 14, -32768, 32767));
}

}  // namespace

void RefBlurRows16(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius) {
  for (uint32_t i = 0; i < count; ++i) {
    int64_t sum = int64_t(taps[0]) * src[i];
    for (uint32_t k = 1; k <= radius; ++k) sum += int64_t(taps[k]) * (int32_t(src[int64_t(i) - k]) + src[i + k]);
    dst[i] = Round14(sum);
  }
}

void RefBlurColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                      uint32_t radius) {
  for (uint32_t i = 0; i < count; ++i) {
    int64_t sum = int64_t(taps[0]) * src[i];
    for (uint32_t k = 1; k <= radius; ++k) {
      const int64_t step = int64_t(k) * srcRowStep;
      sum += int64_t(taps[k]) * (int32_t(src[int64_t(i) - step]) + src[int64_t(i) + step]);
    }
    dst[i] = Round14(sum);
  }
}

namespace {

template <typename Pick>
void RankAlong(const int16_t* src, int64_t step, int16_t* dst, uint32_t count, uint32_t radius, Pick pick) {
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
  double sum = 0.0;
  for (int64_t k = -int64_t(radius); k <= int64_t(radius); ++k) sum += src[k * along];
  for (uint32_t i = 0; i < count; ++i) {
    dst[i * dstAlong] = float(sum * scale);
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
