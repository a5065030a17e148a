// SSE2 forms of the optimised matrix transforms and of the CMYK grid
// transform. The matrix forms sum in single-precision float, four pixels at
// once, and round to nearest before the shift: where a product or partial
// sum reaches 2^24 the table index (or, for RGB to XYZ, the word) may be one
// away from the exact integer result. The CMYK grid form's X, Y and Z equal
// the reference's.
#include <cstring>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelsSSE2.h"
#include "color/kernels/ZelvSSE2Common.h"

namespace {

using namespace zelv_sse2;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The coefficients broadcast once per call; row j of lane k is the sum for
// the pixel in lane k.
struct Rows {
  __m128 m[9];
  __m128 offset, top;
  int shift;
  Rows(const int16_t* c, float off, float hi, int sh) : offset(_mm_set1_ps(off)), top(_mm_set1_ps(hi)), shift(sh) {
    for (int i = 0; i < 9; ++i) m[i] = _mm_set1_ps(float(c[i]));
  }
  // Clamped in float (a negative sum gives 0), converted to nearest, shifted.
  __m128i Sum(int j, __m128 x0, __m128 x1, __m128 x2) const {
    const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x1, m[3 * j + 1]), _mm_mul_ps(x0, m[3 * j])),
                                _mm_add_ps(_mm_mul_ps(x2, m[3 * j + 2]), offset));
    const __m128 c = _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), top);
    return _mm_srli_epi32(_mm_cvtps_epi32(c), shift);
  }
};

// 12-bit indices through the output tables into 'prgb' words (filler 0).
inline void Emit(const ZelvMatrixTransformRecord* r, const Rows& rows, __m128 x0, __m128 x1, __m128 x2, uint8_t* d,
                 uint32_t lanes) {
  int32_t idx[3][4];
  for (int j = 0; j < 3; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(idx[j]), rows.Sum(j, x0, x1, x2));
  for (uint32_t k = 0; k < lanes; ++k, d += 4)
    Store32(d, uint32_t(r->output[0][idx[0][k]]) << 8 | uint32_t(r->output[1][idx[1][k]]) << 16 |
                   uint32_t(r->output[2][idx[2][k]]) << 24);
}

inline uint64_t XYZKey(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p + 2, 6);
  return v;
}

void XYZToMatrixRGB(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvMatrixTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  const Rows rows(r->m, 32768.0f, 268435456.0f, 16);
  uint64_t previous = ~XYZKey(s);
  uint32_t left = count;
  while (left >= 4) {
    if (XYZKey(s) == previous) {
      std::memcpy(d, d - 4, 4);
      s += 8, d += 4, --left;
      continue;
    }
    const __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i z = _mm_setzero_si128();
    __m128 a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(p01, z)), b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(p01, z));
    __m128 c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(p23, z)), e = _mm_cvtepi32_ps(_mm_unpackhi_epi16(p23, z));
    _MM_TRANSPOSE4_PS(a, b, c, e);  // filler, X, Y, Z
    Emit(r, rows, b, c, e, d, 4);
    previous = XYZKey(s + 24);
    s += 32, d += 16, left -= 4;
  }
  for (; left > 0; --left, s += 8, d += 4) {
    const uint64_t key = XYZKey(s);
    if (key == previous) {
      std::memcpy(d, d - 4, 4);
      continue;
    }
    previous = key;
    uint16_t w[4];
    std::memcpy(w, s, 8);
    Emit(r, rows, _mm_set_ss(w[1]), _mm_set_ss(w[2]), _mm_set_ss(w[3]), d, 1);
  }
}

// Input-table values of four 'prgb' words, one pixel per lane.
inline void Inputs(const ZelvMatrixTransformRecord* r, const uint8_t* s, uint32_t lanes, __m128& x0, __m128& x1,
                   __m128& x2) {
  float v[3][4] = {};
  for (uint32_t k = 0; k < lanes; ++k)
    for (int j = 0; j < 3; ++j) v[j][k] = float(r->input[j][s[4 * k + j + 1]]);
  x0 = _mm_loadu_ps(v[0]), x1 = _mm_loadu_ps(v[1]), x2 = _mm_loadu_ps(v[2]);
}

// Four input words equal to the previous group's in their colour bytes.
inline bool GroupRepeats(const uint8_t* s, const __m128i& previous, __m128i mask) {
  const __m128i in = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), mask);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(in, previous)) == 0xFFFF;
}

void MatrixRGBToRGB(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvMatrixTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  const Rows rows(r->m, 32768.0f, 268435456.0f, 16);
  const __m128i mask = _mm_set1_epi32(int32_t(0xFFFFFF00u));
  __m128i group = _mm_setzero_si128();
  bool haveGroup = false;
  uint32_t previous = ~Load32(s) & 0xFFFFFF00u;
  uint32_t left = count;
  while (left >= 4) {
    if (haveGroup && GroupRepeats(s, group, mask)) {
      std::memcpy(d, d - 16, 16);
    } else {
      __m128 x0, x1, x2;
      Inputs(r, s, 4, x0, x1, x2);
      Emit(r, rows, x0, x1, x2, d, 4);
      group = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), mask);
      haveGroup = true;
    }
    previous = Load32(s + 12) & 0xFFFFFF00u;
    s += 16, d += 16, left -= 4;
  }
  for (; left > 0; --left, s += 4, d += 4) {
    const uint32_t in = Load32(s) & 0xFFFFFF00u;
    if (in == previous) {
      std::memcpy(d, d - 4, 4);
      continue;
    }
    previous = in;
    __m128 x0, x1, x2;
    Inputs(r, s, 1, x0, x1, x2);
    Emit(r, rows, x0, x1, x2, d, 1);
  }
}

// 'prgb' to 'PXYZ'; every computed pixel gets the filler word 0.
inline void EmitXYZ(const Rows& rows, __m128 x0, __m128 x1, __m128 x2, uint8_t* d, uint32_t lanes) {
  int32_t w[3][4];
  for (int j = 0; j < 3; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(w[j]), rows.Sum(j, x0, x1, x2));
  for (uint32_t k = 0; k < lanes; ++k, d += 8) {
    const uint16_t px[4] = {0, uint16_t(w[0][k]), uint16_t(w[1][k]), uint16_t(w[2][k])};
    std::memcpy(d, px, 8);
  }
}

void MatrixRGBToXYZ(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvMatrixTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  const Rows rows(r->m, 4096.0f, 536862720.0f, 13);
  const __m128i mask = _mm_set1_epi32(int32_t(0xFFFFFF00u));
  uint32_t previous = ~Load32(s) & 0xFFFFFF00u;
  uint32_t left = count;
  auto single = [&] {
    const uint32_t in = Load32(s) & 0xFFFFFF00u;
    if (in == previous) {
      std::memcpy(d, d - 8, 8);
    } else {
      previous = in;
      __m128 x0, x1, x2;
      Inputs(r, s, 1, x0, x1, x2);
      EmitXYZ(rows, x0, x1, x2, d, 1);
    }
    s += 4, d += 8, --left;
  };
  if ((reinterpret_cast<uintptr_t>(d) & 15) != 0) single();
  __m128i group = _mm_setzero_si128();
  bool haveGroup = false;
  while (left >= 4) {
    if (haveGroup && GroupRepeats(s, group, mask)) {
      std::memcpy(d, d - 32, 32);
    } else {
      __m128 x0, x1, x2;
      Inputs(r, s, 4, x0, x1, x2);
      EmitXYZ(rows, x0, x1, x2, d, 4);
      group = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), mask);
      haveGroup = true;
    }
    previous = Load32(s + 12) & 0xFFFFFF00u;
    s += 16, d += 32, left -= 4;
  }
  while (left > 0) single();
}

// 'cmyk' to 'PXYZ' through the 9^4 grid: the reference's integer
// interpolation per pixel, the CIELAB to XYZ arithmetic four pixels at once
// (exact in float: every value stays below 2^24). A repeated group of four
// copies the previous group's 32 output bytes, filler words included.
// One 9^4 grid node of three bytes in 16-bit lanes.
inline __m128i Node(const uint8_t* p) {
  const int32_t v = int32_t(p[0]) | int32_t(p[1]) << 8 | int32_t(p[2]) << 16;
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// x + (((y - x) * f + 16384) >> 15) in each 16-bit lane, exactly as the
// reference's integer step (the product pairs with the rounding term).
inline __m128i Step(__m128i x, __m128i y, __m128i weights) {
  const __m128i d = _mm_unpacklo_epi16(_mm_sub_epi16(y, x), _mm_set1_epi16(1));
  const __m128i t = _mm_srai_epi32(_mm_madd_epi16(d, weights), 15);
  return _mm_add_epi16(x, _mm_packs_epi32(t, t));
}

// The quadrilinear interpolation of slot 166 for the three outputs at once;
// an input whose fraction is 0 reads its lower node twice, which gives the
// skipped step's result.
inline void CMYKToLab(const ZelvGridTransformRecord* r, const uint8_t* px, int32_t* lab) {
  uint32_t cell[4], next[4];
  __m128i w[4];
  for (int k = 0; k < 4; ++k) {
    uint32_t v = r->input[k][px[k]];
    if (v > 32768) v = 32768;
    const uint32_t u = v * 8, f = u & 32767;
    cell[k] = u >> 15;
    next[k] = f != 0;
    w[k] = _mm_set1_epi32(int32_t(f | 16384u << 16));
  }
  auto at = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t j = cell[1] + b * next[1], k = cell[2] + c * next[2], l = cell[3] + d * next[3];
    return Node(r->slices[cell[0] + a * next[0]] + ((j * 9 + k) * 9 + l) * 3);
  };
  __m128i z[2];
  for (uint32_t a = 0; a < 2; ++a) {
    __m128i y[2];
    for (uint32_t b = 0; b < 2; ++b) {
      const __m128i x0 = Step(at(a, b, 0, 0), at(a, b, 0, 1), w[3]);
      const __m128i x1 = Step(at(a, b, 1, 0), at(a, b, 1, 1), w[3]);
      y[b] = Step(x0, x1, w[2]);
    }
    z[a] = Step(y[0], y[1], w[1]);
  }
  const __m128i v = Step(z[0], z[1], w[0]);
  lab[0] = _mm_extract_epi16(v, 0), lab[1] = _mm_extract_epi16(v, 1), lab[2] = _mm_extract_epi16(v, 2);
}

inline uint16_t InverseLightness(const uint16_t* e, int32_t arg) {
  if (arg <= 0) return 0;
  if (arg >= 42656) return 65535;
  const uint32_t v = uint32_t(arg), i = v >> 5;
  return uint16_t(e[i] + (((uint32_t(e[i + 1]) - e[i]) * (v & 31) + 16) >> 5));
}

void LabToXYZFour(const uint16_t* inverse, const int32_t (*lab)[3], uint8_t* d, uint32_t lanes) {
  const __m128i L = _mm_setr_epi32(lab[0][0], lab[1][0], lab[2][0], lab[3][0]);
  const __m128i a = _mm_setr_epi32(lab[0][1], lab[1][1], lab[2][1], lab[3][1]);
  const __m128i b = _mm_setr_epi32(lab[0][2], lab[1][2], lab[2][2], lab[3][2]);
  const __m128i L15 = _mm_add_epi32(_mm_slli_epi32(L, 7), _mm_srli_epi32(_mm_add_epi32(L, _mm_set1_epi32(1)), 1));
  const __m128 c128 = _mm_set1_ps(128.0f);
  const __m128 da = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(a), c128), _mm_set1_ps(19462.0f)), c128);
  const __m128 db =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(b), c128), _mm_set1_ps(24327.0f)), _mm_set1_ps(64.0f));
  const __m128i ax = _mm_add_epi32(L15, _mm_srai_epi32(_mm_cvtps_epi32(da), 8));
  const __m128i az = _mm_sub_epi32(L15, _mm_srai_epi32(_mm_cvtps_epi32(db), 7));
  int32_t x[4], y[4], z[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(x), ax);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y), L15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(z), az);
  for (uint32_t k = 0; k < lanes; ++k, d += 8) {
    const uint16_t w[3] = {InverseLightness(inverse, x[k]), InverseLightness(inverse, y[k]),
                           InverseLightness(inverse, z[k])};
    std::memcpy(d + 2, w, 6);
  }
}

void CMYKToXYZ(const void* src, void* dst, uint32_t count, const void* record) {
  auto* r = static_cast<const ZelvGridTransformRecord*>(record);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (count == 0) return;
  __m128i group = _mm_setzero_si128();
  bool haveGroup = false;
  uint32_t previous = ~Load32(s);
  uint32_t left = count;
  int32_t lab[4][3] = {};
  const uint16_t* inverse = ZelvInverseLightnessTable();
  while (left >= 4) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (haveGroup && _mm_movemask_epi8(_mm_cmpeq_epi32(in, group)) == 0xFFFF) {
      std::memcpy(d, d - 32, 32);
    } else {
      // Inside a group a pixel equal to its predecessor reuses its Lab.
      uint32_t last = previous;
      for (int k = 0; k < 4; ++k) {
        const uint32_t w = Load32(s + 4 * k);
        if (k > 0 && w == last) {
          std::memcpy(lab[k], lab[k - 1], sizeof lab[k]);
        } else {
          CMYKToLab(r, s + 4 * k, lab[k]);
        }
        last = w;
      }
      LabToXYZFour(inverse, lab, d, 4);
      group = in;
      haveGroup = true;
    }
    previous = Load32(s + 12);
    s += 16, d += 32, left -= 4;
  }
  for (; left > 0; --left, s += 4, d += 8) {
    const uint32_t in = Load32(s);
    if (in == previous) {
      std::memcpy(d, d - 8, 8);
      continue;
    }
    previous = in;
    CMYKToLab(r, s, lab[0]);
    LabToXYZFour(inverse, lab, d, 1);
  }
}

}  // namespace

ZelvAnyKernel ZelvOptimizedSSE2(unsigned slot) {
  switch (slot) {
    case 147: return Erase(&XYZToMatrixRGB);
    case 148: return Erase(&MatrixRGBToXYZ);
    case 149: return Erase(&MatrixRGBToRGB);
    case 166: return Erase(&CMYKToXYZ);
    default: return nullptr;
  }
}
