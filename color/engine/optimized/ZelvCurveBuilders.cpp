/*
 * Builds, smooths, resamples and inverts tone curves in integer arithmetic. A 256-point curve is
 * resampled to 1025 points, 32 units apart, and can then be inverted in place and read by
 * interpolation. Lookup inputs run from 0 to 0x8000, and the curves read must not fall, because
 * neighbour differences are taken unsigned.
 */
#include "color/engine/optimized/ZelvCurveBuilders.h"

#include <algorithm>
#include <cstring>

void ZelvCurveIdentity256(uint16_t curve[256]) {
  for (uint32_t i = 0; i < 256; ++i) curve[i] = uint16_t((257 * i + 1) >> 1);
}

bool ZelvCurveIsMonotone256(const uint16_t curve[256]) {
  for (int i = 1; i < 256; ++i)
    if (curve[i] < curve[i - 1]) return false;
  return true;
}

// Both passes read the untouched v, one clamping up from 0 and one down from 0x8000, each leaving
// room to reach the far end; their mean keeps the step limits. n = 2 allows steps of 64 to 258. n
// must be at least 2, since 255 steps of 129 overshoot 0x8000.
void ZelvCurveSmooth256(uint16_t v[256], int32_t n) {
  const int32_t s = 129 / n, S = 129 * n;
  int32_t F[256], B[256];
  F[0] = 0;
  for (int32_t i = 1; i < 256; ++i) {
    const int32_t L = std::max(F[i - 1] + s, 32768 - S * (255 - i));
    const int32_t U = std::min(F[i - 1] + S, 32768 - s * (255 - i));
    F[i] = std::max(L, std::min(int32_t(v[i]), U));
  }
  B[255] = 32768;
  for (int32_t j = 254; j >= 0; --j) {
    const int32_t L = std::max(B[j + 1] - S, s * j);
    const int32_t U = std::min(B[j + 1] - s, S * j);
    B[j] = std::max(L, std::min(int32_t(v[j]), U));
  }
  for (int j = 0; j < 256; ++j) v[j] = uint16_t((F[j] + B[j]) >> 1);
}

uint32_t ZelvCurveLookup256(uint32_t x, const uint16_t curve[256]) {
  // x = 0x8000 gives i = 255 and f = 0, so the early return keeps curve[256] from being read.
  const uint32_t t = x * 255, i = t >> 15, f = t & 0x7FFF;
  if (f == 0) return curve[i];
  return curve[i] + ((uint32_t(curve[i + 1] - curve[i]) * f + 0x4000) >> 15);
}

void ZelvCurveResample1025(const uint16_t source[256], uint16_t destination[1025]) {
  for (uint32_t j = 0; j <= 1024; ++j) destination[j] = uint16_t(ZelvCurveLookup256(32 * j, source));
}

void ZelvCurveMakeMonotone1025(uint16_t curve[1025]) {
  for (int j = 1; j <= 1024; ++j)
    if (curve[j] < curve[j - 1]) curve[j] = curve[j - 1];
}

void ZelvCurveInvert1025(uint16_t T[1025]) {
  uint16_t C[1025];
  std::memcpy(C, T, sizeof C);
  ZelvCurveMakeMonotone1025(C);
  uint32_t k = 0, lo = C[0], hi = C[1], base = 0;
  for (uint32_t j = 0; j <= 1024; ++j) {
    const uint32_t y = 32 * j;
    // y only rises, so the segment only moves forward and passes over flat runs. Interpolation is
    // reached with lo <= y < hi, so hi - lo is never 0.
    while (k + 1 < 1024 && y >= C[k + 1]) {
      ++k;
      lo = hi;
      hi = C[k + 1];
      base += 32;
    }
    if (y >= hi)
      T[j] = uint16_t(base + 32);
    else if (y < lo)
      T[j] = uint16_t(base);
    else
      T[j] = uint16_t(base + ((y - lo) * 32 + (hi - lo) / 2) / (hi - lo));
  }
}

void ZelvCurveResampleInverse(const uint16_t source[256], uint16_t destination[1025]) {
  ZelvCurveResample1025(source, destination);
  ZelvCurveInvert1025(destination);
}

uint32_t ZelvCurveLookup1025(const uint16_t curve[1025], uint32_t x) {
  const uint32_t i = x >> 5, f = x & 31;
  if (f == 0) return curve[i];
  return curve[i] + ((uint32_t(curve[i + 1] - curve[i]) * f + 16) >> 5);
}
