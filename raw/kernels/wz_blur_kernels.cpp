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
