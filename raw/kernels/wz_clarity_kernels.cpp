#include "raw/kernels/wz_clarity_kernels.h"

#include <algorithm>

#include "raw/kernels/wz_sharpen_kernels.h"

void RefLumaS16(const int16_t* r, const int16_t* g, const int16_t* b, int16_t* y, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) y[i] = int16_t((int32_t(r[i]) + 2 * int32_t(g[i]) + int32_t(b[i]) + 2) >> 2);
}

void RefClarityS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count, float amount) {
  const float* e = SqrtEncodingTable();
  float k = amount;
  if (amount < 0.0f) {
    // Softer towards -1, which leaves the blur's luminance.
    const float s = amount + 1.0f;
    const float f = s * 0.5f + 0.5f;
    k = s * f * f - 1.0f;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t y = (int32_t(r[i]) + 2 * int32_t(g[i]) + int32_t(b[i]) + 2) >> 2;
    const float o = e[y + 32768];
    const float t = 2.0f * o - 1.0f;
    const float t4 = (t * t) * (t * t);
    const float m = 1.0f - t4;
    const float w = (m * m) * (m * m);
    const float u = std::clamp(o + k * w * (o - e[blur[i] + 32768]), 0.0f, 1.0f);
    const float root = 0.9394512f * u + 0.0625f;
    const float divisor = float(std::max(y + 32768, 1));
    const float c = std::min(32767.5f, ((root * root - 0.00390625f) / divisor) * 1073725440.0f + 0.5f);
    const int64_t gain = int64_t(c);
    for (int16_t* p : {r + i, g + i, b + i}) {
      const int64_t v = (int64_t(*p) * gain + 32768 * gain - 536862720) >> 14;
      *p = int16_t(std::min<int64_t>(v, 32767));
    }
  }
}
