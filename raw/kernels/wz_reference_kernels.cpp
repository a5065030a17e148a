/*
 * Scalar, sample-by-sample loops that convert, dither, map, mix and tone-map planes of image
 * samples held in memory owned by the caller. The simpler conversions are thin wrappers that pass
 * a small per-sample operation to a shared template walking rows, planes and columns, while the
 * color, tone and camera kernels gather one pixel from its planes, compute it in local variables
 * and then store it. Row, column and plane steps count samples, not bytes. Most signed 16-bit
 * kernels treat a sample as an unsigned code minus 32768, so they add that offset before doing
 * arithmetic or table lookups and take it off when storing. Nothing is kept between calls; only
 * the sums and histogram counters build up, in arrays the caller supplies.
 */
#include "raw/kernels/wz_reference_kernels.h"

#include "raw/kernels/wz_raw_kernel_table.h"

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_reference.h"
#include "dng/foundation/dng_exception.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Rows outermost, then planes, then the contiguous samples of one row.
template <typename S, typename D, typename F>
void ForArea(const S* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep,
             int32_t sPlaneStep, int32_t dPlaneStep, F&& f) {
  // An area with zero rows, planes or columns makes no callback at all. The callback also receives
  // the row and column, which the dither kernels need to find their place in the pattern.
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t p = 0; p < planes; ++p) {
      // The indices are widened to a signed type before multiplying so that negative steps work.
      // In 32-bit unsigned arithmetic, row 1 times a step of -640 would become 4294966656 instead
      // of moving back 640 samples.
      const S* s = src + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep;
      D* d = dst + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep;
      for (uint32_t c = 0; c < cols; ++c) f(s[c], d[c], r, c);
    }
  }
}

// The same walk as ForArea with one pointer, for operations that replace a sample by a function of
// itself and need no position.
template <typename T, typename F>
void ForAreaInPlace(T* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep, int32_t planeStep, F&& f) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t p = 0; p < planes; ++p) {
      T* a = area + ptrdiff_t(r) * rowStep + ptrdiff_t(p) * planeStep;
      for (uint32_t c = 0; c < cols; ++c) f(a[c]);
    }
}

// Maps the signed code to the unsigned one: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
// The overloads for unsigned types return the value unchanged, which lets one template serve all
// three sample types.
inline uint32_t Unsigned(int16_t v) { return uint32_t(int32_t(v) + 32768); }
inline uint32_t Unsigned(uint16_t v) { return v; }
inline uint32_t Unsigned(uint8_t v) { return v; }

// The pattern is a square of mask + 1 entries a side, and mask must be a power of two minus one
// for the AND to act as a remainder. With mask 63, top 60 and r 5 the row is 65 & 63 = 1. Passing
// the area's origin as top and left keeps the pattern continuous across areas handled separately.
// The plane is not an input, so the planes of a pixel share one dither value.
inline uint32_t DitherValue(const uint16_t* pattern, uint32_t mask, uint32_t top, uint32_t left, uint32_t r,
                            uint32_t c) {
  return pattern[((top + r) & mask) * (mask + 1) + ((left + c) & mask)];
}

// 1 / maximum in double, stored as float; each sample is exact in float, so
// the product is rounded once.
template <typename S>
void Widen(const S* src, float* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep,
           int32_t sPlaneStep, int32_t dPlaneStep, uint32_t maximum) {
  // The maximum must not be zero, since the factor would then be infinite. With 255, a sample of
  // 255 lands on 1.0 to within float rounding.
  const float k = static_cast<float>(1.0 / static_cast<double>(maximum));
  ForArea(src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
          [k](S s, float& d, uint32_t, uint32_t) { d = static_cast<float>(Unsigned(s)) * k; });
}

// The product in double with float(maximum), plus 0.5, truncated.
template <typename D, typename Store>
void Narrow(const float* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep,
            int32_t sPlaneStep, int32_t dPlaneStep, uint32_t maximum, double hi, Store store) {
  // The product of two floats is exact in double, so the first rounding can only come from adding
  // 0.5. With a maximum of 255, a sample of 0.5 gives 127.5 + 0.5 = 128. The limit hi applies to
  // the unsigned code, before store converts it to the destination type.
  const double m = static_cast<double>(static_cast<float>(maximum));
  ForArea(src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
          [&](float s, D& d, uint32_t, uint32_t) { d = store(wz_truncate_saturate(double(s) * m + 0.5, hi)); });
}

// Works like Narrow, except that the dither value takes the place of the constant 0.5 as the
// rounding offset.
template <typename D, typename Store>
void DitherFromFloat(const float* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
                     int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* pattern, uint32_t mask,
                     uint32_t top, uint32_t left, double scale, double hi, Store store) {
  ForArea(src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
          [&](float s, D& d, uint32_t r, uint32_t c) {
            // The noise runs from 0 to just under 1. A scaled sample of 100.25 therefore becomes
            // 101 where the pattern holds 49152 (0.75) or more and 100 elsewhere, so a flat area
            // keeps its average over an evenly spread pattern.
            const double n = DitherValue(pattern, mask, top, left, r, c) * (1.0 / 65536.0);
            d = store(wz_truncate_saturate(n + double(s) * scale, hi));
          });
}

// Integer dithering from 16 to 8 bits; Unsigned lets the signed and unsigned sources share it and
// produce the same bytes for the same code.
template <typename S>
void DitherTo8(const S* src, uint8_t* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
               int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* pattern, uint32_t mask,
               uint32_t top, uint32_t left) {
  ForArea(src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
          [&](S s, uint8_t& d, uint32_t r, uint32_t c) {
            // The result fits a byte without a clamp: the largest case is 65535 * 255 + 65535 =
            // 16776960, which shifts down to 255. A code of 0 stays 0 under every dither value,
            // because the dither alone is below 65536.
            d = uint8_t((Unsigned(s) * 255 + DitherValue(pattern, mask, top, left, r, c)) >> 16);
          });
}

}  // namespace

// The table must have 65536 entries, as any sample value can be an index. Each sample is read
// before its own slot is written, so src and dst may be the same row.
void RefMapRow16(const uint16_t* src, uint16_t* dst, uint32_t count, const uint16_t* table) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

// Both the index and the entries of the table are unsigned codes, so sample -32768 reads entry 0,
// and an entry of 65535 is stored as 32767.
void RefMapRowS16(const int16_t* src, int16_t* dst, uint32_t count, const uint16_t* table) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = int16_t(int32_t(table[Unsigned(src[i])]) - 32768);
}

void RefFlipSignArea16(uint16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t planeStep) {
  // Flipping the top bit equals adding 32768 modulo 65536, which switches between the unsigned and
  // the offset signed form. Running it twice restores the area.
  ForAreaInPlace(area, rows, cols, planes, rowStep, planeStep, [](uint16_t& v) { v ^= 0x8000u; });
}

void RefPinArea32(float* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep, int32_t planeStep) {
  // Written so that NaN fails both tests and becomes 0.
  ForAreaInPlace(area, rows, cols, planes, rowStep, planeStep, [](float& v) {
    // Samples above 0 and up to 1 are left untouched. The rest are split at 0.5, so 1.5 becomes 1
    // while -0.2 becomes 0, and a negative zero comes out as plain zero.
    if (!(v > 0.0f && v <= 1.0f)) v = v > 0.5f ? 1.0f : 0.0f;
  });
}

// The two macros go together: the argument list relies on the exact parameter names declared here
// and on the order ForArea and the templates above expect.
#define WZ_AREA_PARAMS(S, D)                                                                               \
  const S *src, D *dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep, \
      int32_t sPlaneStep, int32_t dPlaneStep
#define WZ_AREA_ARGS src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep

void RefConvertArea8ToS16(WZ_AREA_PARAMS(uint8_t, int16_t)) {
  // Multiplying by 257 spreads a byte over the full 16-bit range: 0 becomes code 0 and 255 becomes
  // 65535, stored as -32768 and 32767.
  ForArea(WZ_AREA_ARGS, [](uint8_t s, int16_t& d, uint32_t, uint32_t) { d = int16_t(int32_t(s) * 257 - 32768); });
}

void RefConvertArea8To16(WZ_AREA_PARAMS(uint8_t, uint16_t)) {
  // The byte is repeated in both halves, so 128 (0x80) becomes 32896 (0x8080).
  ForArea(WZ_AREA_ARGS, [](uint8_t s, uint16_t& d, uint32_t, uint32_t) { d = uint16_t(s * 257u); });
}

void RefConvertAreaS16To8(WZ_AREA_PARAMS(int16_t, uint8_t)) {
  // Keeps the high byte and drops the rest without rounding, so code 0x01FF gives 1. This exactly
  // undoes the multiplication by 257 in RefConvertArea8ToS16.
  ForArea(WZ_AREA_ARGS, [](int16_t s, uint8_t& d, uint32_t, uint32_t) { d = uint8_t(Unsigned(s) >> 8); });
}

void RefConvertArea16To8(WZ_AREA_PARAMS(uint16_t, uint8_t)) {
  ForArea(WZ_AREA_ARGS, [](uint16_t s, uint8_t& d, uint32_t, uint32_t) { d = uint8_t(s >> 8); });
}

void RefDitherAreaS16To8(WZ_AREA_PARAMS(int16_t, uint8_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                         uint32_t left) {
  DitherTo8(WZ_AREA_ARGS, pattern, mask, top, left);
}

void RefDitherArea16To8(WZ_AREA_PARAMS(uint16_t, uint8_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                        uint32_t left) {
  DitherTo8(WZ_AREA_ARGS, pattern, mask, top, left);
}

void RefConvertArea8To32(WZ_AREA_PARAMS(uint8_t, float), uint32_t maximum) { Widen(WZ_AREA_ARGS, maximum); }
void RefConvertAreaS16To32(WZ_AREA_PARAMS(int16_t, float), uint32_t maximum) { Widen(WZ_AREA_ARGS, maximum); }
void RefConvertArea16To32(WZ_AREA_PARAMS(uint16_t, float), uint32_t maximum) { Widen(WZ_AREA_ARGS, maximum); }

void RefConvertArea32To8(WZ_AREA_PARAMS(float, uint8_t), uint32_t maximum) {
  // The limit of 255 makes the narrowing cast in the store lossless.
  Narrow(WZ_AREA_ARGS, maximum, 255, [](uint32_t v) { return uint8_t(v); });
}

void RefConvertArea32ToS16(WZ_AREA_PARAMS(float, int16_t), uint32_t maximum) {
  // Saturation happens on the unsigned scale up to 65535 and the offset is taken off afterwards,
  // so a sample of 1.0 with a maximum of 65535 is stored as 32767.
  Narrow(WZ_AREA_ARGS, maximum, 65535, [](uint32_t v) { return int16_t(int32_t(v) - 32768); });
}

void RefConvertArea32To16(WZ_AREA_PARAMS(float, uint16_t), uint32_t maximum) {
  Narrow(WZ_AREA_ARGS, maximum, 65535, [](uint32_t v) { return uint16_t(v); });
}

void RefDitherArea32To8(WZ_AREA_PARAMS(float, uint8_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                        uint32_t left) {
  // The scale is 255 and not 256 because the noise stays below 1: a sample of 1.0 reaches at most
  // 255.99 and truncates to 255, and a sample of 0 remains 0.
  DitherFromFloat(WZ_AREA_ARGS, pattern, mask, top, left, 255.0, 255, [](uint32_t v) { return uint8_t(v); });
}

void RefDitherArea32To16(WZ_AREA_PARAMS(float, uint16_t), const uint16_t* pattern, uint32_t mask, uint32_t top,
                         uint32_t left) {
  DitherFromFloat(WZ_AREA_ARGS, pattern, mask, top, left, 65535.0, 65535, [](uint32_t v) { return uint16_t(v); });
}

#undef WZ_AREA_PARAMS
#undef WZ_AREA_ARGS

namespace {

// The destination needs room for 3 * count samples. The index is widened before it is tripled, as
// 3 * i would wrap in 32 bits for very long rows.
template <typename T>
void Interleave(const T* p0, const T* p1, const T* p2, T* dst, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    dst[3 * size_t(i)] = p0[i];
    dst[3 * size_t(i) + 1] = p1[i];
    dst[3 * size_t(i) + 2] = p2[i];
  }
}

// Moves pixel i alone, so callers can use it for single leading or trailing pixels as well as for
// a whole row.
template <typename T>
void DeinterleaveOne(const T* src, T* p0, T* p1, T* p2, uint32_t i) {
  p0[i] = src[3 * size_t(i)];
  p1[i] = src[3 * size_t(i) + 1];
  p2[i] = src[3 * size_t(i) + 2];
}

}  // namespace

void RefInterleaveThreePlanes8(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, uint8_t* dst, uint32_t count) {
  Interleave(p0, p1, p2, dst, count);
}

void RefInterleaveThreePlanes16(const uint16_t* p0, const uint16_t* p1, const uint16_t* p2, uint16_t* dst,
                                uint32_t count) {
  Interleave(p0, p1, p2, dst, count);
}

void RefDeinterleaveThreePlanes8(const uint8_t* src, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint32_t count) {
  // The first loop moves single pixels, three at most, until p0 reaches a 4-byte boundary or the
  // row ends. Only p0 is aligned this way; the other planes may sit at any address because the
  // stores below go through memcpy.
  uint32_t i = 0;
  while (i < count && (reinterpret_cast<uintptr_t>(p0 + i) & 3) != 0) DeinterleaveOne(src, p0, p1, p2, i++);
  // Four pixels per step, one 32-bit store into each plane.
  for (; count - i >= 4; i += 4) {
    const uint8_t* s = src + 3 * size_t(i);
    // Twelve source bytes are gathered into three groups of four before anything is stored.
    uint8_t w[3][4];
    for (int k = 0; k < 4; ++k) {
      w[0][k] = s[3 * k];
      w[1][k] = s[3 * k + 1];
      w[2][k] = s[3 * k + 2];
    }
    std::memcpy(p0 + i, w[0], 4);
    std::memcpy(p1 + i, w[1], 4);
    std::memcpy(p2 + i, w[2], 4);
  }
  // Picks up the last zero to three pixels. The loop above tests count - i, which cannot wrap
  // because i never passes count, whereas i + 4 could overflow near the top of the range.
  for (; i < count; ++i) DeinterleaveOne(src, p0, p1, p2, i);
}

void RefDeinterleaveThreePlanes16(const uint16_t* src, uint16_t* p0, uint16_t* p1, uint16_t* p2, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) DeinterleaveOne(src, p0, p1, p2, i);
}

// Applies a 3 by 3 fixed-point matrix, stored by rows with shift fraction bits, to the planes in
// place. Plane 0 is in offset form on both sides. Form 1 leaves planes 1 and 2 without the offset
// on output, form 2 expects them without it on input, and any other value uses the offset
// throughout.
void RefApplyColorMatrixS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                            int32_t rowStep, const int32_t* k, uint32_t shift, uint32_t form) {
  // Offset-form planes carry 32768 on the way in and out; plain ones do not.
  const int64_t inBias[3] = {32768, form == 2 ? 0 : 32768, form == 2 ? 0 : 32768};
  const int64_t outBias[3] = {32768, form == 1 ? 0 : 32768, form == 1 ? 0 : 32768};
  // Half of the final divisor, for rounding to nearest: a shift of 12 gives 2048. A shift of zero
  // is handled apart because shifting by -1 is undefined.
  const int64_t half = shift ? int64_t(1) << (shift - 1) : 0;
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* p[3] = {plane0 + ptrdiff_t(r) * rowStep, plane1 + ptrdiff_t(r) * rowStep, plane2 + ptrdiff_t(r) * rowStep};
    for (uint32_t c = 0; c < cols; ++c) {
      // All three inputs are copied first, since the loop below overwrites the planes one at a
      // time and later rows of the matrix still need the old values.
      const int64_t in[3] = {p[0][c] + inBias[0], p[1][c] + inBias[1], p[2][c] + inBias[2]};
      for (uint32_t i = 0; i < 3; ++i) {
        const int64_t sum = k[3 * i] * in[0] + k[3 * i + 1] * in[1] + k[3 * i + 2] * in[2];
        // With a shift of 12, a coefficient of 4096 stands for 1.0: an input code of 40000 comes
        // back as 40000 and is stored as 7232 once the offset is removed. The clamp that follows
        // saturates results outside the 16-bit range instead of letting them wrap.
        const int64_t v = ((sum + half) >> shift) - outBias[i];
        p[i][c] = int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
      }
    }
  }
}

void RefApplyColorMatrix32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                           const float* m) {
  for (uint32_t r = 0; r < rows; ++r) {
    float* p[3] = {plane0 + ptrdiff_t(r) * rowStep, plane1 + ptrdiff_t(r) * rowStep, plane2 + ptrdiff_t(r) * rowStep};
    for (uint32_t c = 0; c < cols; ++c) {
      // The old values are held in locals because the planes are overwritten output by output.
      const float a = p[0][c], b = p[1][c], d = p[2][c];
      for (uint32_t i = 0; i < 3; ++i) {
        const float v = m[3 * i] * a + m[3 * i + 1] * b + m[3 * i + 2] * d;
        // Written so that NaN becomes 0.
        p[i][c] = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
      }
    }
  }
}

namespace {

// Saturates to the signed 16-bit range, so an overshoot stops at the limit instead of changing
// sign.
inline int16_t PinS16(int64_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

}  // namespace

// Replaces plane 0 by a weighted sum of three planes, with 16384 standing for a weight of 1.0.
// With unsignedSamples the stored bits are read as plain unsigned codes; otherwise they are in
// offset form.
void RefMixThreePlanesS16(int16_t* plane0, const int16_t* plane1, const int16_t* plane2, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const uint16_t* w, bool unsignedSamples) {
  // Weights whose sum passes 16384 (a row with a negative entry zeroed) would
  // wrap; the result saturates instead.
  const int64_t bias = unsignedSamples ? 0 : 32768;
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* p0 = plane0 + ptrdiff_t(r) * rowStep;
    const int16_t* p1 = plane1 + ptrdiff_t(r) * rowStep;
    const int16_t* p2 = plane2 + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t a = unsignedSamples ? uint16_t(p0[c]) : p0[c] + bias;
      const int64_t b = unsignedSamples ? uint16_t(p1[c]) : p1[c] + bias;
      const int64_t d = unsignedSamples ? uint16_t(p2[c]) : p2[c] + bias;
      // Weights 8192, 4096 and 4096 on codes 1000, 2000 and 3000 give 28672000, which is 1750
      // after the shift. Weights and codes are both unsigned, so the sum cannot be negative and
      // only the upper limit needs a test.
      int64_t v = (w[0] * a + w[1] * b + w[2] * d + 8192) >> 14;
      v = v > 65535 ? 65535 : v;
      p0[c] = unsignedSamples ? int16_t(uint16_t(v)) : int16_t(v - 32768);
    }
  }
}

// Each row is mapped onto itself through RefMapRowS16, so the table needs 65536 entries indexed by
// unsigned code.
void RefApplyRampTableS16(int16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep, const uint16_t* table, double,
                          double, double, double) {
  // The table already holds the ramp; the coefficients are for variants
  // that compute it.
  for (uint32_t r = 0; r < rows; ++r)
    RefMapRowS16(plane + int64_t(r) * rowStep, plane + int64_t(r) * rowStep, cols, table);
}

namespace {

// Planes but the last scaled, then all weighted; n planes.
template <uint32_t n>
void CameraToGray(const uint16_t* const* planes, uint16_t* dst, uint32_t rows, uint32_t cols, int32_t rowStep,
                  const int32_t* scales, const int32_t* weights) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      // The source planes and the destination share one row step, so a single offset serves them
      // all.
      const int64_t at = int64_t(r) * rowStep + c;
      // Starting at 2048 builds in the rounding for the final shift by 12.
      int64_t sum = 2048;
      for (uint32_t k = 0; k + 1 < n; ++k) {
        // A scale of 4096 means 1.0. The scaled sample is capped before weighting: 40000 at a
        // scale of 8192 would be 80000 and counts as 65535, so an overexposed plane cannot add
        // more than full scale.
        const int64_t a = std::min<int64_t>((int64_t(scales[k]) * planes[k][at] + 2048) >> 12, 0xFFFF);
        sum += int64_t(weights[k]) * a;
      }
      sum += int64_t(weights[n - 1]) * planes[n - 1][at];
      // Negative weights can take the sum below zero and large ones above full scale, so both ends
      // are clamped.
      dst[at] = uint16_t(std::clamp<int64_t>(sum >> 12, 0, 0xFFFF));
    }
}

}  // namespace

// Expects two scales, for planes 0 and 1, and three weights. The four-plane version below takes
// three scales and four weights.
void RefConvertCameraToGray16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint16_t* dst,
                              uint32_t rows, uint32_t cols, int32_t rowStep, const int32_t* scales,
                              const int32_t* weights) {
  const uint16_t* planes[3] = {plane0, plane1, plane2};
  CameraToGray<3>(planes, dst, rows, cols, rowStep, scales, weights);
}

void RefConvertCameraToGray4Plane16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                    const uint16_t* plane3, uint16_t* dst, uint32_t rows, uint32_t cols,
                                    int32_t rowStep, const int32_t* scales, const int32_t* weights) {
  const uint16_t* planes[4] = {plane0, plane1, plane2, plane3};
  CameraToGray<4>(planes, dst, rows, cols, rowStep, scales, weights);
}

// Adds to the counters without clearing them, so the caller zeroes them first or gathers several
// areas in one histogram. There must be 65536 counters, one for each possible sample.
void RefHistogramAreaRows16(const uint16_t* plane, uint32_t rows, uint32_t cols, int32_t rowStep, uint32_t* counts) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) ++counts[plane[int64_t(r) * rowStep + c]];
}

namespace {

// A 4096-interval table at x, clamped to 0..1 (NaN as 0).
inline float TableAt(const float* table, float x) {
  // At x = 1 the index is 4096 and entry 4097 is still read, though with weight 0, so the table
  // must hold 4098 floats. Between entries the result is linear: y = 1024.5 gives the mean of
  // entries 1024 and 1025.
  x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
  const float y = x * 4096.0f;
  const int32_t index = int32_t(y);
  const float fract = y - float(index);
  return table[index] * (1.0f - fract) + table[index + 1] * fract;
}

// 2^x by a cubic fit on each unit step, exact at whole numbers.
inline float FastExp2(float x) {
  // Taking the floor keeps the fraction in 0 to 1 for negative input as well: -1.5 splits into -2
  // and 0.5, giving about 1.41506 / 4 = 0.3538. The input must be finite and small enough for the
  // conversion to an integer; the one caller stays within -64 to 64.
  const float whole = std::floor(x);
  const float f = x - whole;
  return (f * (1.0f - (1.0f - f) * 0.33977f) + 1.0f) * std::ldexp(1.0f, int32_t(whole));
}

// f on the largest and smallest channel, the middle one at its relative
// place between them; equal channels all take f of their value.
template <typename F>
inline void HuePreserving(float& r, float& g, float& b, float epsilon, F&& f) {
  // Three compare-and-swap steps order the pointers rather than the values, so the results written
  // through them land in the right channels.
  float* hi = &r;
  float* mid = &g;
  float* lo = &b;
  if (*hi < *mid) std::swap(hi, mid);
  if (*mid < *lo) std::swap(mid, lo);
  if (*hi < *mid) std::swap(hi, mid);
  // Grey pixels leave early: f runs once and no ratio has to be formed from a zero spread.
  if (*hi == *lo) {
    const float v = f(*lo);
    r = g = b = v;
    return;
  }
  // For channels 2, 1 and 0.5 clipped at 1, the ratio is 0.5 / 1.5 = 1/3 and the middle one
  // becomes 0.5 + 0.5 / 3 = 0.667, where clipping each channel alone would have made it equal to
  // the largest. The epsilon keeps the divisor away from zero when the spread is tiny.
  const float ratio = (*mid - *lo) / std::max(*hi - *lo, epsilon);
  const float hiOut = f(*hi), loOut = f(*lo);
  *mid = loOut + (hiOut - loOut) * ratio;
  *hi = hiOut;
  *lo = loOut;
}

// Channels scaled by a table's gain on their luminance.
inline void LuminanceRatio(float& r, float& g, float& b, const float* table, float epsilon) {
  // Green counts twice, so the weights are 1/4, 1/2 and 1/4. If the luminance is 0.5 and the table
  // returns 0.6, every channel is multiplied by 1.2, which keeps their proportions. The epsilon
  // below bounds the gain for black pixels.
  const float l = (r + 2.0f * g + b) * 0.25f;
  const float k = TableAt(table, l) / std::max(l, epsilon);
  r *= k;
  g *= k;
  b *= k;
}

// kPlain runs the gain, clip, rolloff and soft gain steps. kCurves adds the white shoulder and the
// optional tables, and kMasked does all of that with a gain that varies by pixel.
enum ExposureForm { kPlain, kCurves, kMasked };

// Tone-maps pixels in place. The order of the steps matters: the gain comes first, the shoulder
// must see values above 1 before the clip removes them, and the table steps work on the already
// compressed result.
template <ExposureForm form>
void ToneMapRGB(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                const wz_exposure_kernel_args& a, const float* mask, int32_t maskRowStep) {
  const float F = a.rolloff, W = a.whiteClip, D = a.softGain, eps = a.epsilon;
  // The black tables are applied only as a full set; if one pointer is null, all three are
  // skipped.
  const bool blacks = a.blackTables[0] && a.blackTables[1] && a.blackTables[2];
  for (uint32_t row = 0; row < rows; ++row) {
    float* pr = plane0 + int64_t(row) * rowStep;
    float* pg = plane1 + int64_t(row) * rowStep;
    float* pb = plane2 + int64_t(row) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      float r = pr[c], g = pg[c], b = pb[c];
      float gain = a.gain;
      if (form == kMasked) {
        // The mask is in units of four stops, so 0.25 doubles the gain. The clamp limits the
        // exponent passed to FastExp2 to 64 either way.
        const float m = std::clamp(mask[int64_t(row) * maskRowStep + c], -16.0f, 16.0f);
        // A NaN sample would make the exponent's conversion undefined; it
        // leaves the gain alone, as zero does.
        if (m != 0.0f && !std::isnan(m)) gain *= FastExp2(4.0f * m);
      }
      r *= gain;
      g *= gain;
      b *= gain;
      // At W = 1 the two factors cancel and the curve returns x, so the step is skipped there. For
      // smaller W it brightens and reaches 1 early: with F = 1 and W = 0.5, an input of 0.5 gives
      // 0.667 and one of 0.707 gives 1. F is a divisor and must not be zero.
      if (form != kPlain && W < 1.0f)
        HuePreserving(r, g, b, eps, [F, W](float x) { return (F * x / (F * x + 1.0f)) * (F * x / W + 1.0f) / F; });
      // Below 1 the clip is the identity; skipping it keeps the middle
      // channel exact.
      if (std::max({r, g, b}) > 1.0f) HuePreserving(r, g, b, eps, [](float x) { return std::min(x, 1.0f); });
      if (F > 1.0f) HuePreserving(r, g, b, eps, [t = a.rolloffTable](float x) { return TableAt(t, x); });
      // The curve fixes 0 and 1 and lifts what lies between: with D = 4, an input of 0.5 gives
      // sqrt(1 / 1.75), about 0.756. At D = 1 it would return x.
      if (D > 1.0f)
        HuePreserving(r, g, b, eps, [D](float x) { return std::sqrt(x * x * D / (x * x * (D - 1.0f) + 1.0f)); });
      if (form != kPlain) {
        if (a.whiteTable) LuminanceRatio(r, g, b, a.whiteTable, eps);
        if (blacks) {
          r = TableAt(a.blackTables[0], r);
          g = TableAt(a.blackTables[1], g);
          b = TableAt(a.blackTables[2], b);
        }
        if (a.liftTable) {
          LuminanceRatio(r, g, b, a.liftTable, eps);
          // A gain picked from the luminance can push a single channel past 1. With 0.9, 0.3 and
          // 0.3 the luminance is 0.45; a table value of 0.6 there means a gain of 1.33 and a first
          // channel of 1.2.
          r = std::min(r, 1.0f);
          g = std::min(g, 1.0f);
          b = std::min(b, 1.0f);
        }
      }
      pr[c] = r;
      pg[c] = g;
      pb[c] = b;
    }
  }
}

}  // namespace

void RefToneMapRGB32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                     const wz_exposure_kernel_args& args) {
  // The null mask is harmless here because only the masked form reads it.
  ToneMapRGB<kPlain>(plane0, plane1, plane2, rows, cols, rowStep, args, nullptr, 0);
}

void RefToneMapRGBCurves32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                           const wz_exposure_kernel_args& args) {
  ToneMapRGB<kCurves>(plane0, plane1, plane2, rows, cols, rowStep, args, nullptr, 0);
}

void RefToneMapRGBMasked32(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                           const wz_exposure_kernel_args& args, const float* mask, int32_t maskRowStep) {
  // Checked before the first pixel is written, so a missing mask raises the error with the planes
  // unchanged.
  if (!mask) dng_throw_program_error("Bad exposureMaskPtr");
  ToneMapRGB<kMasked>(plane0, plane1, plane2, rows, cols, rowStep, args, mask, maskRowStep);
}

// Adds to the three sums only the pixels whose samples all lie strictly below clip. One channel at
// the limit drops the whole pixel, so the ratios between the sums are not bent by clipped
// highlights. The sums are not cleared here.
void RefSumBelowThreshold16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint32_t count,
                            uint32_t clip, uint64_t* sums) {
  for (uint32_t i = 0; i < count; ++i)
    if (plane0[i] < clip && plane1[i] < clip && plane2[i] < clip) {
      sums[0] += plane0[i];
      sums[1] += plane1[i];
      sums[2] += plane2[i];
    }
}

// Like RefSumBelowThreshold16, but each pixel counts with a weight that grows with its brightness
// and its closeness to neutral.
void RefSumNeutralCandidates16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2, uint32_t count,
                               uint32_t clip, uint64_t* sums) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t r = plane0[i], g = plane1[i], b = plane2[i];
    if (r >= clip || g >= clip || b >= clip) continue;
    // The coefficients in each of these three rows add up to 1, so a pixel with equal samples
    // keeps its value in all of them.
    const double a = 2.034289 * r - 0.727308 * g - 0.306981 * b;
    const double bb = 1.161795 * b - 0.153326 * g - 0.008469 * r;
    const double c = 1.231717 * g - 0.228925 * r - 0.002792 * b;
    const double h = std::min({a, bb, c});
    // The smallest of the three decides, so strongly colored pixels, which drive one result low or
    // negative, are dropped. It also guarantees that the divisor m2 below exceeds 1.
    if (h <= 1.0) continue;
    // The ratio m1 / m2 is below 1 only when bb is the largest result, so the weight falls off for
    // pixels dominated by it.
    const double m1 = std::max(a, c), m2 = std::max(bb, m1);
    const double q = h * (m1 / m2) * (m1 / m2);
    // Samples of 1000 in all three planes give q = 1000 and a weight of 15, so 15000 is added to
    // each sum. The weight rounds to zero for q up to about 181, which leaves out dark pixels.
    const double w = std::floor(q * q / 65536.0 + 0.5);
    if (w <= 0.0) continue;
    const uint64_t weight = uint64_t(w);
    sums[0] += weight * r;
    sums[1] += weight * g;
    sums[2] += weight * b;
  }
}

// The four-plane form of RefSumBelowThreshold16, with a fourth sum and the same all-or-nothing
// test.
void RefSumBelowThresholdNeighbors16(const uint16_t* plane0, const uint16_t* plane1, const uint16_t* plane2,
                                     const uint16_t* plane3, uint32_t count, uint32_t clip, uint64_t* sums) {
  for (uint32_t i = 0; i < count; ++i)
    if (plane0[i] < clip && plane1[i] < clip && plane2[i] < clip && plane3[i] < clip) {
      sums[0] += plane0[i];
      sums[1] += plane1[i];
      sums[2] += plane2[i];
      sums[3] += plane3[i];
    }
}

// The integer counterpart of HuePreserving: the largest and smallest samples go through the table,
// and the middle one keeps its relative place between them.
void RefApplyRGBToneS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                        int32_t rowStep, const uint16_t* table) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      int16_t* p[3] = {plane0 + int64_t(r) * rowStep + c, plane1 + int64_t(r) * rowStep + c,
                       plane2 + int64_t(r) * rowStep + c};
      // Indices of the largest, middle and smallest sample.
      uint32_t hi = 0, mid = 1, lo = 2;
      // Comparing the stored signed samples is enough, as the offset does not change their order.
      if (*p[hi] < *p[mid]) std::swap(hi, mid);
      if (*p[mid] < *p[lo]) std::swap(mid, lo);
      if (*p[hi] < *p[mid]) std::swap(hi, mid);
      const int32_t x0 = Unsigned(*p[lo]), x1 = Unsigned(*p[mid]), x2 = Unsigned(*p[hi]);
      const int32_t y0 = table[x0], y2 = table[x2];
      // When all three samples are equal there is no spread to divide by, and the middle one takes
      // the same table value as the others.
      int32_t y1 = y0;
      if (x2 > x0) {
        // The product can exceed 32 bits, hence the wide type. For codes 100, 150 and 300 mapped
        // to 200 and 500 at the ends, 300 * 50 / 200 = 75 puts the middle at 275. Half the divisor
        // is added to the magnitude, so falling tables round the same way as rising ones.
        const int64_t num = int64_t(y2 - y0) * (x1 - x0), den = x2 - x0;
        y1 = y0 + int32_t(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
      }
      *p[lo] = int16_t(y0 - 32768);
      *p[mid] = int16_t(y1 - 32768);
      *p[hi] = int16_t(y2 - 32768);
    }
}

// Turns the three planes in place into one luma plane in offset form and two differences centered
// on zero. c1 and c2 are the difference gains, with 4096 standing for 1.0.
void RefConvertRGBtoYCCS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                           int32_t rowStep, int32_t c1, int32_t c2) {
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* p0 = plane0 + ptrdiff_t(r) * rowStep;
    int16_t* p1 = plane1 + ptrdiff_t(r) * rowStep;
    int16_t* p2 = plane2 + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t red = p0[c], green = p1[c], blue = p2[c];
      // The weights add up to 1024, so the offset of the samples passes straight into y and
      // cancels in red - y and blue - y. Equal samples of 1000 give y = 1000 and both differences
      // 0. Blue has no share in y.
      const int64_t y = (729 * green + 295 * red + 512) >> 10;
      p0[c] = PinS16(y);
      p1[c] = PinS16((c1 * (red - y) + 2048) >> 12);
      p2[c] = PinS16((c2 * (blue - y) + 2048) >> 12);
    }
  }
}

// The way back from the luma and difference form of RefConvertRGBtoYCCS16, with fixed coefficients
// in place of c1 and c2.
void RefConvertYCCtoRGBS16(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                           int32_t rowStep) {
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* p0 = plane0 + ptrdiff_t(r) * rowStep;
    int16_t* p1 = plane1 + ptrdiff_t(r) * rowStep;
    int16_t* p2 = plane2 + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t y = p0[c], u = p1[c], v = p2[c];
      p0[c] = PinS16(y + ((5832 * u + 2048) >> 12));
      // Only u enters here because blue has no weight in the luma. For u = 1000 the term is
      // -2357952 >> 12 = -576, while the red line above adds 1424.
      p1[c] = PinS16(y + ((2048 - 2360 * u) >> 12));
      p2[c] = PinS16(y + 4 * v);
    }
  }
}

namespace {

// Cell index and fraction of x over divisions - 1 steps, the last cell
// taking x = 1; NaN falls into the first.
inline uint32_t Cell(float x, uint32_t divisions, float& fraction) {
  // With 5 divisions, x = 0.6 scales to 2.4 and gives cell 2 with fraction 0.4, while x = 1 gives
  // cell 3 with fraction 1. Stopping one short keeps the upper corner, index + 1, inside the
  // table.
  x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
  const float scaled = x * float(divisions - 1);
  // One division (a map the profile reader refuses) keeps cell 0.
  const uint32_t last = divisions > 1 ? divisions - 2 : 0;
  uint32_t index = uint32_t(scaled);
  index = index < last ? index : last;
  fraction = scaled - float(index);
  return index;
}

// Converts each pixel to hue, saturation and value, interpolates a hue shift and two factors from
// the table, applies them and converts back in place.
void ApplyHueSatMap(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues, uint32_t sats,
                    uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode, float value) {
  // An empty map leaves the pixels as they are.
  if (hues == 0 || sats == 0) return;
  // The value axis goes through the encoding curve only when the map has more than one value
  // division and both curves are present and filled.
  const bool encoded = vals > 1 && encode && decode && !encode->IsEmpty() && !decode->IsEmpty();
  // Entries are four floats apart, though only the first three are read. Each value layer holds
  // hues + 1 rows, because the upper corner of the last hue cell is read from the extra row.
  const size_t hueStep = size_t(sats) * 4, valStep = size_t(hues + 1) * hueStep;
  // The second saturation corner is the first again when there is one.
  const size_t satStep = sats > 1 ? 4 : 0;
  for (uint32_t i = 0; i < count; ++i) {
    float h, s, v;
    dng_rgb_to_hsv(r[i], g[i], b[i], h, s, v);
    // Hue runs from 0 to 6: with 90 divisions, 3.02 scales to 45.3, so row 45 with fraction 0.3.
    // NaN is pinned to 0, and a hue of exactly 6 falls into the last cell with fraction 1.
    float hScaled = h * float(hues) / 6.0f;
    hScaled = hScaled > 0.0f ? (hScaled < float(hues) ? hScaled : float(hues)) : 0.0f;
    uint32_t h0 = uint32_t(hScaled);
    h0 = h0 < hues - 1 ? h0 : hues - 1;
    const float hf = hScaled - float(h0);
    float sf;
    const uint32_t s0 = Cell(s, sats, sf);
    uint32_t v0 = 0;
    float vf = 0.0f;
    if (vals > 1) {
      // The factor moves only the lookup position; the pixel's own value is not multiplied by it.
      float x = v * value;
      x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
      v0 = Cell(encoded ? encode->Interpolate(x) : x, vals, vf);
    }
    float m[3] = {0.0f, 0.0f, 0.0f};
    const float* base = table + v0 * valStep + h0 * hueStep + s0 * 4;
    // The bits of corner select the upper neighbor in hue, saturation and value. The weights of
    // the corners add up to 1, and without a value axis the four lower ones suffice as vf is 0.
    for (uint32_t corner = 0; corner < (vals > 1 ? 8u : 4u); ++corner) {
      const float w =
          ((corner & 1) ? hf : 1.0f - hf) * ((corner & 2) ? sf : 1.0f - sf) * ((corner & 4) ? vf : 1.0f - vf);
      const float* e =
          base + ((corner & 1) ? hueStep : 0) + ((corner & 2) ? satStep : 0) + ((corner & 4) ? valStep : 0);
      for (uint32_t k = 0; k < 3; ++k) m[k] += w * e[k];
    }
    // The first entry shifts the hue in the same 0 to 6 units, while the other two multiply
    // saturation and value.
    h += m[0];
    s = std::min(s * m[1], 1.0f);
    if (encoded) {
      // In encoded mode the factor acts on the encoded value, and the product is pinned to 0..1
      // before it is decoded.
      float e = encode->Interpolate(v) * m[2];
      v = decode->Interpolate(e > 0.0f ? (e < 1.0f ? e : 1.0f) : 0.0f);
    } else {
      v = std::min(v * m[2], 1.0f);
    }
    dng_hsv_to_rgb(h, s, v, r[i], g[i], b[i]);
  }
}

}  // namespace

void RefApplyHueSatMap32(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                         uint32_t sats) {
  // A single value division and null curves switch off the third axis and the encoding.
  ApplyHueSatMap(r, g, b, count, table, hues, sats, 1, nullptr, nullptr, 1.0f);
}

void RefApplyHueSatMap3D32(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                           uint32_t sats, uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode,
                           float value) {
  ApplyHueSatMap(r, g, b, count, table, hues, sats, vals, encode, decode, value);
}

namespace {

// 0..1 with NaN to 0.
inline float PinUnit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Balances one three-channel pixel, multiplies it by the matrix and rebuilds highlights. L is the
// level above which a channel counts as clipped and H the overall highlight scale. The third
// channel has no multiplier of its own.
void ABCtoRGBPixel(const float c[3], float out[3], float w0, float w1, float L, float H, const float* m) {
  const float a[3] = {c[0] * w0, c[1] * w1, c[2]};
  // With both settings neutral there is nothing to rebuild: the two balanced channels are cut at 1
  // and the results pinned.
  if (H == 1.0f && L == 1.0f) {
    const float u[3] = {std::min(a[0], 1.0f), std::min(a[1], 1.0f), a[2]};
    for (uint32_t j = 0; j < 3; ++j) out[j] = PinUnit(m[3 * j] * u[0] + m[3 * j + 1] * u[1] + m[3 * j + 2] * u[2]);
    return;
  }
  const float third = 0.33333334f;
  // r is the level that reaches 1 after scaling by H; anything higher is ignored. q is the share
  // collected between L and 1, where all three channels contribute.
  const float r = 1.0f / H, q = (1.0f - L) * third;
  float u[3] = {a[0], a[1], a[2]};
  float excess = 0.0f;
  bool clipped = false;
  if (a[0] > L) {
    // The part above L counts a third up to 1, a half from there to w1 and fully beyond, as fewer
    // channels can reach those levels. With L = 0.9, w1 = 1.5 and z = 1.8 that is 0.033 + 0.25 +
    // 0.3 = 0.583. The scheme presumes w0 >= w1 >= 1.
    const float z = std::min(a[0], r);
    if (z <= 1.0f)
      excess = (z - L) * third;
    else if (z <= w1)
      excess = (z - 1.0f) * 0.5f + q;
    else
      excess = (w1 - 1.0f) * 0.5f + q + (z - w1);
    u[0] = L;
    clipped = true;
  }
  if (a[1] > L) {
    const float z = std::min(a[1], r);
    // The second channel needs only the first two pieces, since an input of 1 takes it no higher
    // than w1.
    excess += z <= 1.0f ? (z - L) * third : (z - 1.0f) * 0.5f + q;
    u[1] = L;
    clipped = true;
  }
  if (a[2] > L) {
    excess += (a[2] - L) * third;
    u[2] = L;
    clipped = true;
  }
  float o[3];
  for (uint32_t j = 0; j < 3; ++j) {
    o[j] = m[3 * j] * u[0] + m[3 * j + 1] * u[1] + m[3 * j + 2] * u[2];
    if (o[j] > L) {
      o[j] = L;
      clipped = true;
    } else if (!(o[j] >= 0.0f)) {
      o[j] = 0.0f;  // NaN too
    }
  }
  // Without excess the pixel is just scaled by H; the excess taken off the channels returns as
  // extra gain. With L = 1, H = 0.5 and an excess of 0.6 the factor is 0.8.
  const float scale = excess * (H / L) + H;
  for (float& v : o) v = std::min(v * scale, 1.0f);
  if (clipped) {
    // g is the matrix result of the channels before they were cut at L, with the two balanced ones
    // limited to 2, on the same H scale as o.
    const float b[3] = {std::min(a[0], 2.0f), std::min(a[1], 2.0f), a[2]};
    float g[3];
    for (uint32_t j = 0; j < 3; ++j) g[j] = H * (m[3 * j] * b[0] + m[3 * j + 1] * b[1] + m[3 * j + 2] * b[2]);
    // The spread is taken before any output is raised. For outputs 0.9, 0.5 and 0.4 it is 0.5, so
    // the second may rise to its target of 0.7 but not past it, and a grey result does not move at
    // all.
    const float d = std::max({std::abs(o[0] - o[1]), std::abs(o[0] - o[2]), std::abs(o[1] - o[2])});
    for (uint32_t j = 0; j < 3; ++j)
      if (o[j] < g[j]) o[j] = std::min({o[j] + d, 1.0f, g[j]});
  }
  for (uint32_t j = 0; j < 3; ++j) out[j] = o[j];
}

}  // namespace

void RefConvertABCtoRGB32(const float* c0, const float* c1, const float* c2, float* o0, float* o1, float* o2,
                          uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0, float w1,
                          float clip, float highlight, const float* matrix) {
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * srcRowStep, d = ptrdiff_t(row) * dstRowStep;
    for (uint32_t col = 0; col < cols; ++col) {
      // The pixel is read in full before its outputs are stored, so with equal row steps the
      // outputs may replace the inputs.
      const float c[3] = {c0[s + col], c1[s + col], c2[s + col]};
      float out[3];
      ABCtoRGBPixel(c, out, w0, w1, clip, highlight, matrix);
      o0[d + col] = out[0];
      o1[d + col] = out[1];
      o2[d + col] = out[2];
    }
  }
}

namespace {

// Applies the three multipliers, leaves the fourth channel alone, and handles neutral settings
// itself. Other settings go to wz_abcd_highlight_pixel.
void ABCDtoRGBPixel(const float c[4], float out[3], const float w[3], float L, float H, const float* m) {
  float u[4] = {c[0] * w[0], c[1] * w[1], c[2] * w[2], c[3]};
  if (H == 1.0f && L == 1.0f) {
    for (uint32_t j = 0; j < 3; ++j) u[j] = std::min(u[j], 1.0f);
    for (uint32_t j = 0; j < 3; ++j)
      out[j] = PinUnit(m[4 * j] * u[0] + m[4 * j + 1] * u[1] + m[4 * j + 2] * u[2] + m[4 * j + 3] * u[3]);
    return;
  }
  wz_abcd_highlight_pixel(u, out, w[1], w[2], L, H, m);
}

}  // namespace

// The four-channel version of the highlight path in ABCtoRGBPixel. It takes channels that are
// already balanced, and w1 and w2 only mark the levels where the second and third channels run
// out; w1 >= w2 >= 1 is presumed.
void wz_abcd_highlight_pixel(const float balanced[4], float out[3], float w1, float w2, float L, float H,
                             const float* m) {
  float u[4] = {balanced[0], balanced[1], balanced[2], balanced[3]};
  auto times = [m](const float* v, uint32_t j) {
    return m[4 * j] * v[0] + m[4 * j + 1] * v[1] + m[4 * j + 2] * v[2] + m[4 * j + 3] * v[3];
  };
  const float third = 0.3333333432674408f;
  // The excess collected up to 1, up to w2 and up to w1. With L = 0.9, w2 = 1.2 and w1 = 1.5 these
  // are 0.025, 0.092 and 0.242, so a first channel at 1.8 collects 0.3 + 0.242 = 0.542.
  const float q10 = (1.0f - L) * 0.25f, q9 = (w2 - 1.0f) * third + q10, q11 = (w1 - w2) * 0.5f + q9;
  const float r = 1.0f / H;
  float a[4] = {u[0], u[1], u[2], u[3]};
  float excess = 0.0f;
  bool clipped = false;
  // Channel k's excess takes the first 4 - k of the four pieces.
  for (uint32_t k = 0; k < 3; ++k) {
    if (!(u[k] > L)) continue;
    const float z = std::min(u[k], r);
    if (z <= 1.0f)
      excess += (z - L) * 0.25f;
    else if (z <= w2 || k == 2)
      excess += (z - 1.0f) * third + q10;
    else if (z <= w1 || k == 1)
      excess += (z - w2) * 0.5f + q9;
    else
      excess += z - w1 + q11;
    u[k] = L;
    clipped = true;
  }
  if (u[3] > L) {
    excess += (u[3] - L) * 0.25f;
    u[3] = L;
    clipped = true;
  }
  float o[3];
  for (uint32_t j = 0; j < 3; ++j) {
    o[j] = times(u, j);
    if (o[j] > L) {
      o[j] = L;
      clipped = true;
    }
  }
  const float scale = excess * (H / L) + H;
  // Negative and NaN results become 0 here, before scaling, without counting as clipped.
  for (float& v : o) v = std::min((v > 0.0f ? v : 0.0f) * scale, 1.0f);
  if (clipped) {
    // The copy in a still has the levels from before the cut at L, which the lift target needs.
    for (uint32_t j = 0; j < 3; ++j) a[j] = std::min(a[j], 2.0f);
    float g[3];
    for (uint32_t j = 0; j < 3; ++j) g[j] = H * times(a, j);
    const float d = std::max({std::abs(o[0] - o[1]), std::abs(o[0] - o[2]), std::abs(o[1] - o[2])});
    for (uint32_t j = 0; j < 3; ++j)
      if (o[j] < g[j]) o[j] = std::min(g[j], std::min(o[j] + d, 1.0f));
  }
  for (uint32_t j = 0; j < 3; ++j) out[j] = o[j];
}

void RefConvertABCDtoRGB32(const float* c0, const float* c1, const float* c2, const float* c3, float* o0, float* o1,
                           float* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, float w0,
                           float w1, float w2, float clip, float highlight, const float* matrix) {
  const float w[3] = {w0, w1, w2};
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * srcRowStep, d = ptrdiff_t(row) * dstRowStep;
    for (uint32_t col = 0; col < cols; ++col) {
      const float c[4] = {c0[s + col], c1[s + col], c2[s + col], c3[s + col]};
      float out[3];
      ABCDtoRGBPixel(c, out, w, clip, highlight, matrix);
      o0[d + col] = out[0];
      o1[d + col] = out[1];
      o2[d + col] = out[2];
    }
  }
}

namespace {

// Slots 75 and 79: K camera channels, the first K - 1 scaled, all in
// integers. Levels are 16-bit codes (65535 = 1.0), the white level w and
// the highlight scale h (32768 = 1.0) fixed point. Sums are formed in 64
// bits: the stage's matrix keeps them below 2^31, where 32-bit sums agree.
template <uint32_t K>
struct HighlightS16 {
  int64_t w, h, L, A[K] = {};  // A[j]: plane j's largest level, for 0 < j < K - 1

  HighlightS16(const uint32_t* scale, uint32_t clip, uint32_t highlight) : w(clip), h(highlight) {
    // The integer form of 1 / H, the level beyond which the scaled result would pass full scale: h
    // = 32768 gives 65535 and h = 16384 gives 131070. h must not be zero.
    L = int64_t(0x7FFF8000) / h;
    // Scales have 12 fraction bits. A scale of 6144 (1.5) puts the plane's top level at 98303, or
    // at L if that is lower.
    for (uint32_t j = 1; j + 1 < K; ++j) A[j] = std::min<int64_t>(L, (int64_t(scale[j]) * 65535 + 2048) >> 12);
  }

  // Plane j's share of the excess above w, in units of 1/6 (three planes)
  // or 1/12 (four): the integral from w to its level of 1 / (the number of
  // planes that can still reach it). Negative when the level cap lies
  // below w.
  int64_t Excess(uint32_t j, int64_t a) const {
    const int64_t T = std::min(L, a);
    if constexpr (K == 3) {
      // The last plane has no multiplier and stays within 65535, so it needs neither the cap nor
      // the higher pieces.
      if (j == 2) return 2 * (a - w);
      if (T <= 65535) return 2 * T - 2 * w;
      if (j == 1 || T <= A[1]) return 3 * T - 65535 - 2 * w;
      // With w = 65535, A[1] = 98303 and T = 120000 this gives 228486, or 38081 after division by
      // 6: half of the 32768 between w and A[1], plus the 21697 above it.
      return 6 * T - 3 * A[1] - 65535 - 2 * w;
    } else {
      // The pieces meet at their boundaries: at T = 65535, for example, 4 * T - 65535 - 3 * w
      // equals 3 * T - 3 * w.
      if (j == 3) return 3 * (a - w);
      if (T <= 65535) return 3 * T - 3 * w;
      if (j == 2 || T <= A[2]) return 4 * T - 65535 - 3 * w;
      if (j == 1 || T <= A[1]) return 6 * T - 2 * A[2] - 65535 - 3 * w;
      return 12 * T - 6 * A[1] - 2 * A[2] - 65535 - 3 * w;
    }
  }
};

template <uint32_t K>
void CameraToRGBS16(const int16_t* const* c, int16_t* const* o, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                    int32_t dstRowStep, const uint32_t* w, uint32_t clip, uint32_t highlight, const int32_t* k,
                    uint32_t shift) {
  // Neutral settings take a shorter path that only clamps, as in the float versions.
  const bool plain = highlight == 32768 && clip == 65535;
  // A highlight of 0 is raised to 1 because the constructor divides by it.
  const HighlightS16<K> hl(w, clip, std::max<uint32_t>(highlight, 1));
  const int64_t half = shift ? int64_t(1) << (shift - 1) : 0;
  const auto times = [&](const int64_t* v, uint32_t j) {
    int64_t sum = half;
    for (uint32_t i = 0; i < K; ++i) sum += k[K * j + i] * v[i];
    return sum >> shift;
  };
  // The gain's slope per unit of excess, h / w in 15-bit fixed point.
  const int64_t slope = hl.h * 32768 / std::max<int64_t>(hl.w, 1);
  constexpr int64_t kUnits = K == 3 ? 6 : 12;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t s = ptrdiff_t(row) * srcRowStep, d = ptrdiff_t(row) * dstRowStep;
    for (uint32_t col = 0; col < cols; ++col) {
      int64_t a[K];
      for (uint32_t i = 0; i < K; ++i) a[i] = c[i][s + col] + 32768;
      // Multipliers have 12 fraction bits, and the loop stops before the last plane, which has
      // none.
      for (uint32_t i = 0; i + 1 < K; ++i) a[i] = (w[i] * a[i] + 2048) >> 12;
      int64_t out[3];
      if (plain) {
        int64_t u[K];
        for (uint32_t i = 0; i < K; ++i) u[i] = i + 1 < K ? std::min<int64_t>(a[i], 65535) : a[i];
        for (uint32_t j = 0; j < 3; ++j) out[j] = std::clamp<int64_t>(times(u, j), 0, 65535);
      } else {
        int64_t excess = 0, u[K];
        bool marked = false;
        for (uint32_t i = 0; i < K; ++i) {
          // Channels are compared after balancing, and exceeding w both feeds the gain and marks
          // the pixel for the lift below.
          if (a[i] > hl.w) {
            excess += hl.Excess(i, a[i]);
            marked = true;
          }
          u[i] = std::min(a[i], hl.w);
        }
        const int64_t X = (excess + kUnits / 2) / kUnits;  // truncated toward zero
        const int64_t gain = hl.h + ((slope * X + 0x4000) >> 15);
        for (uint32_t j = 0; j < 3; ++j) {
          int64_t v = times(u, j);
          // A matrix result above w is cut and marks the pixel too, but it adds nothing to the
          // excess.
          if (v > hl.w) {
            v = hl.w;
            marked = true;
          }
          v = std::max<int64_t>(v, 0);
          // Taken as unsigned: a negative product saturates.
          const int64_t p = gain * v + 0x4000;
          out[j] = p < 0 ? 65535 : std::min<int64_t>(p >> 15, 65535);
        }
        if (marked) {
          // Lift the darker outputs toward the unclipped matrix result, by
          // at most the spread of the three.
          int64_t b[K];
          // 131070 is twice full scale, the same limit of 2 that the float code places on balanced
          // channels.
          for (uint32_t i = 0; i < K; ++i) b[i] = i + 1 < K ? std::min<int64_t>(a[i], 131070) : a[i];
          const int64_t spread =
              std::max({std::abs(out[0] - out[1]), std::abs(out[0] - out[2]), std::abs(out[1] - out[2])});
          for (uint32_t j = 0; j < 3; ++j) {
            // Capping at L keeps h * t within 0x7FFF8000, so the target cannot exceed 65535.
            const int64_t t = std::min(times(b, j), hl.L);
            const int64_t target = t <= 0 ? 0 : (hl.h * t + 0x4000) >> 15;
            if (out[j] < target) out[j] = std::min(std::min<int64_t>(out[j] + spread, 65535), target);
          }
        }
      }
      // Every path leaves the outputs within 0 to 65535, so removing the offset fits 16 bits.
      for (uint32_t j = 0; j < 3; ++j) o[j][d + col] = int16_t(out[j] - 32768);
    }
  }
}

}  // namespace

// k holds nine coefficients, three per output, with shift fraction bits; the four-plane version
// below takes twelve, four per output.
void RefConvertABCtoRGBS16(const int16_t* c0, const int16_t* c1, const int16_t* c2, int16_t* o0, int16_t* o1,
                           int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                           uint32_t w0, uint32_t w1, uint32_t clip, uint32_t highlight, const int32_t* k,
                           uint32_t shift) {
  const int16_t* const c[3] = {c0, c1, c2};
  int16_t* const o[3] = {o0, o1, o2};
  const uint32_t w[2] = {w0, w1};
  CameraToRGBS16<3>(c, o, rows, cols, srcRowStep, dstRowStep, w, clip, highlight, k, shift);
}

void RefConvertABCDtoRGBS16(const int16_t* c0, const int16_t* c1, const int16_t* c2, const int16_t* c3, int16_t* o0,
                            int16_t* o1, int16_t* o2, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t clip,
                            uint32_t highlight, const int32_t* k, uint32_t shift) {
  const int16_t* const c[4] = {c0, c1, c2, c3};
  int16_t* const o[3] = {o0, o1, o2};
  const uint32_t w[3] = {w0, w1, w2};
  CameraToRGBS16<4>(c, o, rows, cols, srcRowStep, dstRowStep, w, clip, highlight, k, shift);
}

namespace {

// Returns 0 for an empty area. The column step lets it scan one channel of interleaved samples,
// and offsets are formed in 64 bits so that negative steps work.
template <typename T>
uint32_t MaxArea(const T* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep, int32_t colStep,
                 int32_t planeStep) {
  uint32_t best = 0;
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t r = 0; r < rows; ++r) {
      const T* s = src + int64_t(p) * planeStep + int64_t(r) * rowStep;
      for (uint32_t c = 0; c < cols; ++c) best = std::max<uint32_t>(best, s[int64_t(c) * colStep]);
    }
  return best;
}

}  // namespace

uint32_t RefMaxArea8(const uint8_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                     int32_t colStep, int32_t planeStep) {
  return MaxArea(src, rows, cols, planes, rowStep, colStep, planeStep);
}

uint32_t RefFindAreaMax16(const uint16_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                          int32_t colStep, int32_t planeStep) {
  return MaxArea(src, rows, cols, planes, rowStep, colStep, planeStep);
}

uint32_t RefMaxAreaU32(const uint32_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                       int32_t colStep, int32_t planeStep) {
  return MaxArea(src, rows, cols, planes, rowStep, colStep, planeStep);
}

// Computes a row between r1 and r2 from four neighboring rows, with weights in which 16384 stands
// for 1.0. The sum is formed in 32 bits, so the weights must keep it below 2^31.
void RefInterpolateDoubleHeightRow16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                                     uint16_t* dst, uint32_t count, const int32_t* weights) {
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t h = (weights[0] * r0[i] + weights[1] * r1[i] + weights[2] * r2[i] + weights[3] * r3[i] + 8192) >> 14;
    // Limiting the result to the range of the two nearest rows removes overshoot. Weights of
    // -1024, 9216, 9216 and -1024 on samples 0, 1000, 1000 and 0 give 1125, which is pulled back
    // to 1000.
    const int32_t lo = std::min<int32_t>(r1[i], r2[i]);
    const int32_t hi = std::max<int32_t>(r1[i], r2[i]);
    dst[i] = uint16_t(std::clamp(h, lo, hi));
  }
}

// Averages blocks of factorV by factorH samples. Neither factor may be zero, and the source must
// cover rows * factorV rows of cols * factorH samples.
void RefDownsampleAreaS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, uint32_t factorV, uint32_t factorH) {
  const uint32_t n = factorV * factorH;
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s = src + int64_t(r) * factorV * srcRowStep;
    int16_t* d = dst + int64_t(r) * dstRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      // On the unsigned values, so that the rounding is halves up.
      uint64_t sum = 0;
      for (uint32_t i = 0; i < factorV; ++i)
        for (uint32_t j = 0; j < factorH; ++j)
          sum += uint32_t(int32_t(s[int64_t(i) * srcRowStep + c * factorH + j]) + 32768);
      // Adding half the block size rounds to nearest: four codes summing to 10 average 2.5 and
      // give (10 + 2) / 4 = 3.
      d[c] = int16_t(int32_t((sum + n / 2) / n) - 32768);
    }
  }
}
