#include "raw/kernels/wz_radial_warp_kernels.h"

#include <algorithm>

namespace {

struct RadialWindow {
  int64_t offset;  // of the window's first sample from the source pointer
  int32_t block;   // of the phase pair's weights
};

// The float forms of each step are what the table's contract names; the
// index is limited while still a float, so a huge radius cannot overflow
// the integer conversion.
inline RadialWindow LocateWindow(const float* table, int32_t y, int32_t x, int32_t maxIndex, float indexScale,
                                 float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases,
                                 float aspect, int32_t srcRowStep, int32_t srcOffset, int32_t rowPhaseStride,
                                 int32_t colPhaseStride) {
  const float fx = float(x), fy = float(y);
  const float xx = fx * fx;
  const float yy = aspect * (fy * fy);
  const float scaled = indexScale * (xx + yy) + 0.5f;
  const int32_t index = scaled >= float(maxIndex) ? maxIndex : int32_t(scaled);
  const float s = table[index];
  const float posRow = rowOrigin + fy * s;
  const float posCol = colOrigin + fx * s;
  const int32_t ir = int32_t(posRow - float(srcTop - 1)) + (srcTop - 1);
  const int32_t ic = int32_t(posCol - float(srcLeft - 1)) + (srcLeft - 1);
  const int32_t last = int32_t(phases) - 1;
  const int32_t fr = std::min(int32_t(phases * (posRow - float(ir))), last);
  const int32_t fc = std::min(int32_t(phases * (posCol - float(ic))), last);
  return {srcOffset + int64_t(ir) * srcRowStep + ic, fc * colPhaseStride + fr * rowPhaseStride};
}

inline int16_t Round14(int32_t sum) { return int16_t(std::clamp((sum + 8192) >> 14, -32768, 32767)); }

}  // namespace

void RefWarpRadialS16(const int16_t* src, int16_t* dst, const float* const* tables, const int16_t* weights,
                      int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes,
                      int32_t srcRowStep, int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep,
                      int32_t srcOffset, int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex,
                      float indexScale, float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases,
                      float aspect) {
  for (int32_t p = 0; p < planes; ++p) {
    const int16_t* plane = src + int64_t(p) * srcPlaneStep;
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
      int16_t* out = dst + int64_t(p) * dstPlaneStep + int64_t(y - rowBegin) * dstRowStep;
      for (int32_t x = colBegin; x < colEnd; ++x) {
        const RadialWindow at =
            LocateWindow(tables[p], y, x, maxIndex, indexScale, rowOrigin, colOrigin, srcTop, srcLeft, phases, aspect,
                         srcRowStep, srcOffset, rowPhaseStride, colPhaseStride);
        const int16_t* s = plane + at.offset;
        const int16_t* w = weights + at.block;
        int32_t sum = 0;
        if (taps == 4) {
          for (int32_t j = 0; j < 4; ++j, s += srcRowStep, w += 4)
            sum += s[0] * w[0] + s[1] * w[1] + s[2] * w[2] + s[3] * w[3];
        } else {
          for (int32_t j = 0; j < taps; ++j, s += srcRowStep, w += taps)
            for (int32_t i = 0; i < taps; ++i) sum += s[i] * w[i];
        }
        out[x - colBegin] = Round14(sum);
      }
    }
  }
}

void RefWarpRadial32(const float* src, float* dst, const float* const* tables, const float* weights, int32_t rowBegin,
                     int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes, int32_t srcRowStep,
                     int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep, int32_t srcOffset,
                     int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps, int32_t maxIndex, float indexScale,
                     float rowOrigin, float colOrigin, int32_t srcTop, int32_t srcLeft, float phases, float aspect) {
  for (int32_t p = 0; p < planes; ++p) {
    const float* plane = src + int64_t(p) * srcPlaneStep;
    for (int32_t y = rowBegin; y < rowEnd; ++y) {
      float* out = dst + int64_t(p) * dstPlaneStep + int64_t(y - rowBegin) * dstRowStep;
      for (int32_t x = colBegin; x < colEnd; ++x) {
        const RadialWindow at =
            LocateWindow(tables[p], y, x, maxIndex, indexScale, rowOrigin, colOrigin, srcTop, srcLeft, phases, aspect,
                         srcRowStep, srcOffset, rowPhaseStride, colPhaseStride);
        const float* s = plane + at.offset;
        const float* w = weights + at.block;
        float sum = 0.0f;
        if (taps == 4) {
          for (int32_t j = 0; j < 4; ++j, s += srcRowStep, w += 4)
            sum += s[0] * w[0] + s[1] * w[1] + s[2] * w[2] + s[3] * w[3];
        } else {
          for (int32_t j = 0; j < taps; ++j, s += srcRowStep, w += taps)
            for (int32_t i = 0; i < taps; ++i) sum += s[i] * w[i];
        }
        out[x - colBegin] = sum;
      }
    }
  }
}
