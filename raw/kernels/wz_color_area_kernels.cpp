/*
 * Converts interleaved or planar 8-bit samples to 16 bits by table lookup and a rounded
 * fixed-point matrix, with steps counted in samples.
 */
#include "raw/kernels/wz_color_area_kernels.h"

#include <cstddef>

void RefConvertColorArea8To16(const uint8_t* src, uint16_t* dst, uint32_t rows, uint32_t cols, int32_t sRowStep,
                              int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* table,
                              const int16_t* m, uint32_t shift) {
  // Capping at 62 keeps the rounding term within a signed 64-bit value; a shift of 0 makes that
  // term 0.
  shift = shift < 62 ? shift : 62;
  const int64_t half = (int64_t(1) << shift) >> 1;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* s = src + ptrdiff_t(r) * sRowStep;
    uint16_t* d = dst + ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t t[3] = {table[s[c]], table[s[c + sPlaneStep]], table[s[c + 2 * ptrdiff_t(sPlaneStep)]]};
      for (uint32_t i = 0; i < 3; ++i) {
        const int64_t v = (half + m[3 * i] * t[0] + m[3 * i + 1] * t[1] + m[3 * i + 2] * t[2]) >> shift;
        d[c + ptrdiff_t(i) * dPlaneStep] = uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
      }
    }
  }
}
