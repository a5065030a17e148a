/*
 * Computes, one sample at a time, soft-clipped camera to RGB conversion, thresholding and clip
 * marking, bilateral grid splat and slice, symmetric filters, a colour spread measure and fill
 * light gains. The two grid functions form a pair: the splat adds weighted values and their
 * weights into a grid that must start zeroed, and the slice divides one by the other at each guide
 * value. Steps count samples, not bytes. No state is kept between calls, so results depend on the
 * arguments and the buffers they point to.
 */
#include "raw/kernels/wz_render_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

// Into 0..hi, NaN to 0 (it fails the first test), before any float becomes
// an index.
inline float PinTo(float x, float hi) { return x > 0.0f ? (x < hi ? x : hi) : 0.0f; }
inline float Pin01(float x) { return PinTo(x, 1.0f); }

// Pulls P towards the brighter channels as each nears its clip point k.
inline void SoftClip(float P[3], const float k[3], float g) {
  // The weight is 0 up to g * clip, then rises as a square to 1 at clip. With g = 0.25 and clip =
  // 1, p = 0.625 gives t = 0.5 and a weight of 0.25. g must stay below 1, or the divisor is no
  // longer positive.
  auto weight = [g](float p, float clip) {
    const float t = std::max((p - g * clip) / (clip - g * clip), 0.0f);
    return t * t;
  };
  // The brighter of the first two equals m and stays put; the darker moves, reaching m at its own
  // clip point. With P = {0.5, 0.8} and k[0] = 0.5, P[0] becomes 0.8.
  const float m = std::max(P[0], P[1]);
  const float q0 = P[0] + (m - P[0]) * weight(P[0], k[0]);
  const float q1 = P[1] + (m - P[1]) * weight(P[1], k[1]);
  P[0] = q0;
  P[1] = q1;
  // Uses the two adjusted values, so it must follow their storing. m2 is at least P[2], so the
  // third channel can rise but not fall.
  const float a = (P[0] + P[1]) * 0.5f;
  const float m2 = std::max(P[2], a);
  P[2] += (m2 - P[2]) * weight(P[2], k[2]);
}

inline void MatrixPinned(const float* m, const float P[3], float& r, float& g, float& b) {
  r = Pin01(m[0] * P[0] + m[1] * P[1] + m[2] * P[2]);
  g = Pin01(m[3] * P[0] + m[4] * P[1] + m[5] * P[2]);
  b = Pin01(m[6] * P[0] + m[7] * P[1] + m[8] * P[2]);
}

// 2^x on each unit step as a cubic fit, exact at whole numbers; the engine's
// tone stages use the same curve for their masks.
inline float Exp2Fit(float x) {
  // floor keeps f in 0 to 1 for negative x too: -0.5 splits into -1 and 0.5.
  const float whole = std::floor(x);
  const float f = x - whole;
  // The bracket runs from 1 at f = 0 to 2 at f = 1, so neighbouring steps join without a jump. x =
  // 0.5 gives about 1.41506, against 1.41421 for the true value.
  return (f * (1.0f - (1.0f - f) * 0.33977f) + 1.0f) * std::ldexp(1.0f, int(whole));
}

// The signed half curve of a mask amount, in 0..1 with 0 at 0.5; NaN counts
// as the lowest amount.
inline float SignedHalf(float x) {
  if (x == 0.0f) return 0.5f;
  x = x > -16.0f ? (x < 16.0f ? x : 16.0f) : -16.0f;  // NaN fails the first test
  // Both branches feed Exp2Fit a negative number, which makes the curve symmetric about 0.5:
  // amounts 1 and -1 return 0.75 and 0.25.
  const float s = x < 0.0f ? Exp2Fit(x) - 1.0f : 1.0f - Exp2Fit(-x);
  return 0.5f * s + 0.5f;
}

}  // namespace

// With null masks both amounts are 0 at every pixel, so the null tables and the zero scale and
// stride are never used.
void RefConvertABCtoRGBBlend32(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                               uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                               float clip, const float* matrix) {
  RefConvertABCtoRGBLocal32(c0, c1, c2, o0, o1, o2, rows, cols, srcRowStep, dstRowStep, w0, w1, clip, matrix, nullptr,
                            nullptr, 0, nullptr, nullptr, nullptr, 0.0f, 0);
}

// Each pixel gets its channel factors k, is soft clipped against them, then goes through the
// matrix. The tables must be valid whenever a mask is given, since a non-zero or NaN amount reads
// them.
void RefConvertABCtoRGBLocal32(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                               uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                               float clip, const float* matrix, const float* temperature, const float* tint,
                               int32_t maskRowStep, const float* table0, const float* table1, const float* table2,
                               float scale, uint32_t stride) {
  const float g = 0.25f * clip;
  // Factors are relative to w0, which must not be zero: w0 = 2 and w1 = 1.5 give {1, 0.75, 0.5}.
  const float base[3] = {1.0f, w1 / w0, 1.0f / w0};
  const float* tables[3] = {table0, table1, table2};
  for (uint32_t r = 0; r < rows; ++r) {
    const int64_t s = int64_t(r) * srcRowStep, d = int64_t(r) * dstRowStep, m = int64_t(r) * maskRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float mt = temperature ? temperature[m + c] : 0.0f;
      const float mu = tint ? tint[m + c] : 0.0f;
      float k[3] = {base[0], base[1], base[2]};
      if (mt != 0.0f || mu != 0.0f) {
        // The last step reads the table's repeated row and column.
        const float x = PinTo(SignedHalf(mt) * scale, scale);
        const float y = PinTo(SignedHalf(mu) * scale, scale);
        const uint32_t ix = uint32_t(x), iy = uint32_t(y);
        const float fx = x - float(ix), fy = y - float(iy);
        // Temperature picks the table row and tint the column. With scale 32 and stride 34,
        // amounts 1 and 0 give x = 24 and y = 16, so e = 832.
        const uint32_t e = ix * stride + iy;
        for (int j = 0; j < 3; ++j) {
          const float* t = tables[j];
          const float top = t[e] + (t[e + 1] - t[e]) * fy;
          const float bottom = t[e + stride] + (t[e + stride + 1] - t[e + stride]) * fy;
          k[j] = top + (bottom - top) * fx;
        }
      }
      // The channel factors double as clip points, so a sample of 1 lands exactly on its k and
      // gets weight 1.
      float P[3] = {c0[s + c] * k[0], c1[s + c] * k[1], c2[s + c] * k[2]};
      SoftClip(P, k, g);
      MatrixPinned(matrix, P, o0[d + c], o1[d + c], o2[d + c]);
    }
  }
}

void RefThresholdAreaS16(int16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                         int32_t planeStep, int16_t threshold) {
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t r = 0; r < rows; ++r) {
      int16_t* row = area + int64_t(p) * planeStep + int64_t(r) * rowStep;
      // A sample equal to the threshold goes to the low value.
      for (uint32_t c = 0; c < cols; ++c) row[c] = row[c] <= threshold ? int16_t(-32768) : int16_t(32767);
    }
}

void RefClipWarningS16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows, uint32_t cols, int32_t rowStep,
                       bool showShadows, bool showHighlights, int16_t lo, int16_t hi, const int16_t* lowColor,
                       const int16_t* highColor) {
  // Highlights are marked even when both flags are false; only asking for shadows alone turns them
  // off.
  const bool highlights = showHighlights || !showShadows;
  for (uint32_t r = 0; r < rows; ++r) {
    const int64_t o = int64_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      int16_t& a = p0[o + c];
      int16_t& b = p1[o + c];
      int16_t& d = p2[o + c];
      const int16_t* colour = nullptr;
      // A shadow needs all three channels at or below lo, a highlight just one above hi.
      if (showShadows && a <= lo && b <= lo && d <= lo) {
        colour = lowColor;
      } else if (highlights && (a > hi || b > hi || d > hi)) {
        colour = highColor;
      }
      if (colour) {
        a = colour[0];
        b = colour[1];
        d = colour[2];
      }
    }
  }
}

namespace {
constexpr int32_t kBins = 16;
// Just under 15, so the lower bin is at most 14 and its upper neighbour at most 15, the last of
// the 16.
constexpr float kBinScale = 16.0f - 1.000001f;
}  // namespace

namespace {

// Calls visit(offset, weight) for the eight grid nodes around the sample at
// image (y, x) with value v: bilinear in space (node (i, j) at (i f, j f)),
// linear between the two nearest bins.
template <typename Visit>
inline void ForEachGridNode(int32_t y, int32_t x, float v, uint32_t level, int32_t gTop, int32_t gLeft,
                            int32_t gridRowStep, int32_t gridPlaneStep, Visit&& visit) {
  const int32_t f = 1 << level;
  const float inv = 1.0f / float(f);
  // Division alone would round towards zero. For y = -1 and f = 4 this gives gy = -1 and fy =
  // 0.75, not 0 and -0.25.
  const int32_t gy = (y >= 0 ? y : y - (f - 1)) / f;  // floor
  const int32_t gx = (x >= 0 ? x : x - (f - 1)) / f;
  const float fy = float(y - gy * f) * inv;
  const float fx = float(x - gx * f) * inv;
  const float z = PinTo(v * kBinScale, kBinScale);
  const int32_t bz = int32_t(z);
  const float fz = z - float(bz);
  for (int32_t dy = 0; dy < 2; ++dy)
    for (int32_t dx = 0; dx < 2; ++dx)
      for (int32_t dz = 0; dz < 2; ++dz) {
        const float w = (dy ? fy : 1.0f - fy) * (dx ? fx : 1.0f - fx) * (dz ? fz : 1.0f - fz);
        visit(int64_t(bz + dz) * gridPlaneStep + int64_t(gy + dy - gTop) * gridRowStep + (gx + dx - gLeft), w);
      }
}

}  // namespace

void RefSplatBilateralGrid32(const float* src, int32_t srcRowStep, uint32_t rows, uint32_t cols, int32_t top,
                             int32_t left, uint32_t level, float* grid, int32_t gridRowStep, int32_t gridPlaneStep,
                             int32_t gTop, int32_t gLeft) {
  // The weights follow the 16 value planes, so the grid needs 32 planes in all.
  float* weights = grid + int64_t(kBins) * gridPlaneStep;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const float v = src[int64_t(r) * srcRowStep + c];
      const float value = Pin01(v);
      ForEachGridNode(top + int32_t(r), left + int32_t(c), v, level, gTop, gLeft, gridRowStep, gridPlaneStep,
                      [&](int64_t at, float w) {
                        // Nodes of weight 0 are written too, so the grid needs a node past the
                        // last sample even when that sample sits on a node: with f = 4, y = 8 also
                        // touches row 3.
                        grid[at] += w * value;
                        weights[at] += w;
                      });
    }
}

void RefSliceBilateralGrid32(const float* grid, int32_t gridRowStep, int32_t gridPlaneStep, int32_t gTop, int32_t gLeft,
                             const float* guide, int32_t guideRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                             uint32_t cols, int32_t top, int32_t left, uint32_t level) {
  const float* weights = grid + int64_t(kBins) * gridPlaneStep;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const float v = guide[int64_t(r) * guideRowStep + c];
      float sum = 0.0f, weight = 0.0f;
      ForEachGridNode(top + int32_t(r), left + int32_t(c), v, level, gTop, gLeft, gridRowStep, gridPlaneStep,
                      [&](int64_t at, float w) {
                        // The node beyond the last bin or row may lie outside the grid.
                        if (w == 0.0f) return;
                        sum += w * grid[at];
                        weight += w * weights[at];
                      });
      // Where nothing was splatted nearby, the guide value passes through unpinned instead of
      // dividing by about zero.
      dst[int64_t(r) * dstRowStep + c] = weight > 1e-20f ? sum / weight : v;
    }
}

void RefFilterRowSymmetric32(const float* src, float* dst, uint32_t count, const float* weights, uint32_t radius) {
  for (uint32_t i = 0; i < count; ++i) {
    float sum = weights[0] * src[i];
    // src must be readable for radius samples on both sides of the run, and dst must not overlap
    // it. The int64_t cast lets the index go negative at i = 0 instead of wrapping.
    for (uint32_t k = 1; k <= radius; ++k) sum += weights[k] * (src[int64_t(i) - k] + src[i + k]);
    dst[i] = sum;
  }
}

void RefFilterColumnSymmetric32(const float* src, int32_t srcRowStep, float* dst, uint32_t count, const float* weights,
                                uint32_t radius) {
  for (uint32_t i = 0; i < count; ++i) {
    float sum = weights[0] * src[i];
    for (uint32_t k = 1; k <= radius; ++k)
      sum += weights[k] * (src[int64_t(i) - int64_t(k) * srcRowStep] + src[int64_t(i) + int64_t(k) * srcRowStep]);
    dst[i] = sum;
  }
}

void RefFilterColumnTaps32(const float* src, int32_t srcPlaneStep, float* dst, int32_t dstPlaneStep, uint32_t count,
                           uint32_t planes, const float* weights, uint32_t radius) {
  for (uint32_t p = 0; p < planes; ++p) {
    float* out = dst + int64_t(p) * dstPlaneStep;
    for (uint32_t i = 0; i < count; ++i) {
      float sum = weights[0] * src[int64_t(p) * srcPlaneStep + i];
      for (uint32_t k = 1; k <= radius; ++k) {
        // Taps beyond the first or last plane are dropped without rescaling: weights {0.5, 0.25}
        // total 0.75 at an end plane. The test also keeps the unsigned p - k from wrapping.
        if (p >= k) sum += weights[k] * src[int64_t(p - k) * srcPlaneStep + i];
        if (p + k < planes) sum += weights[k] * src[int64_t(p + k) * srcPlaneStep + i];
      }
      out[i] = sum;
    }
  }
}

void RefMeasureColorSpread32(const float* buffer, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t planeStep,
                             float radiusV, float radiusH, float offsetV, float offsetH, const float* means,
                             float* spreads) {
  // The negated tests reject NaN radii along with zero and negative ones, and leave spreads
  // untouched.
  if (!(radiusV > 0.0f) || !(radiusH > 0.0f)) return;
  const uint32_t channels = planeStep == 0 ? 1 : 3;
  double sums[3] = {};
  uint64_t count = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const float dv = (float(r) + offsetV) / radiusV;
    for (uint32_t c = 0; c < cols; ++c) {
      const float dh = (float(c) + offsetH) / radiusH;
      if (dv * dv + dh * dh > 1.0f) continue;
      ++count;
      for (uint32_t k = 0; k < channels; ++k) {
        const float d = buffer[int64_t(r) * rowStep + int64_t(k) * planeStep + c] - means[k];
        sums[k] += double(d) * d;
      }
    }
  }
  if (count == 0) return;
  for (uint32_t k = 0; k < channels; ++k) {
    const double rms = std::sqrt(sums[k] / double(count));
    // Can only lower a spread, so the caller must set starting values. An rms of 0.1 allows at
    // most 5; an rms of 0 sets no limit.
    if (rms > 0.0) spreads[k] = std::min(spreads[k], float(0.5 / rms));
  }
}

void RefFillLightGain32(const int16_t* fill, const float* local, float* gain, uint32_t count, const float* table) {
  for (uint32_t i = 0; i < count; ++i) {
    // The offset maps -32768 to entry 0 and 32767 to entry 65535, so table needs 65536 entries
    // whenever fill is given.
    float g = fill ? table[int32_t(fill[i]) + 32768] : 1.0f;
    // A local amount of 0.25 doubles the gain and -0.25 halves it.
    if (local && local[i] != 0.0f) g *= Exp2Fit(4.0f * local[i]);
    gain[i] = g;
  }
}
