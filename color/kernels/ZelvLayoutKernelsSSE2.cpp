// SSE2 forms of the hot layout conversions between 15-bit, 8-bit and float
// RGB-like pixels. Where their results differ from the reference kernels'
// the difference is named at the kernel; elsewhere they are identical.
#include <cstring>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelsSSE2.h"
#include "color/kernels/ZelvSSE2Common.h"

namespace {

using namespace zelv_sse2;

inline __m128i Widen16(__m128i words) { return _mm_unpacklo_epi16(words, _mm_setzero_si128()); }

// 15-bit words in 32-bit lanes to bytes: (min(w, 32768) * 255 + 16384) >> 15.
inline __m128i To8(__m128i v) {
  const __m128i top = _mm_set1_epi32(32768);
  const __m128i over = _mm_cmpgt_epi32(v, top);
  v = _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v));
  return _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 8), v), _mm_set1_epi32(16384)), 15);
}

// 32-bit lanes 0..255 to the low four bytes.
inline __m128i Bytes(__m128i v) {
  const __m128i w = _mm_packs_epi32(v, v);
  return _mm_packus_epi16(w, w);
}

// 'G15K' to 'g8k0'.
void Gray15To8(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  uint32_t n = 0;
  for (; n + 8 <= count; n += 8, s += 16, d += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i w = _mm_packs_epi32(To8(Widen16(words)), To8(_mm_unpackhi_epi16(words, _mm_setzero_si128())));
    Store64i(d, _mm_packus_epi16(w, w));
  }
  for (; n + 4 <= count; n += 4, s += 8, d += 4) Store32i(d, Bytes(To8(Widen16(Load64i(s)))));
  for (; n < count; ++n, s += 2, d += 1) {
    uint16_t w;
    std::memcpy(&w, s, 2);
    *d = uint8_t(_mm_cvtsi128_si32(To8(_mm_cvtsi32_si128(w))));
  }
}

// 'PRGB' to 'prgb'. Pixels go in pairs, and a paired pixel's filler byte is
// its filler word converted like a colour sample; a last single pixel gets
// filler 0, as in the reference.
void Filler15To8(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  uint32_t n = 0;
  for (; n + 2 <= count; n += 2, s += 16, d += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i lo = To8(Widen16(words));
    const __m128i hi = To8(_mm_unpackhi_epi16(words, _mm_setzero_si128()));
    const __m128i w = _mm_packs_epi32(lo, hi);
    Store64i(d, _mm_packus_epi16(w, w));
  }
  if (n < count) {
    const __m128i b = Bytes(To8(Widen16(Load64i(s))));
    Store32i(d, _mm_and_si128(b, _mm_cvtsi32_si128(int32_t(0xFFFFFF00u))));
  }
}

// Four 15-bit channels to four bytes.
void Four15To8(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t n = 0; n < count; ++n, s += 8, d += 4) Store32i(d, Bytes(To8(Widen16(Load64i(s)))));
}

// 8-bit lanes 0..255 (in 32-bit lanes) to 15-bit: (b << 7) + ((b + 1) >> 1).
inline __m128i To15(__m128i b) {
  return _mm_add_epi32(_mm_slli_epi32(b, 7), _mm_srli_epi32(_mm_add_epi32(b, _mm_set1_epi32(1)), 1));
}

inline __m128i Words(__m128i v) {
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i p = _mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_sub_epi32(v, bias));
  return _mm_xor_si128(p, _mm_set1_epi16(int16_t(0x8000)));
}

// 'prgb' to 'PRGB'. A paired pixel's filler word becomes its filler byte
// widened by the same rule; a last single pixel leaves the filler word.
void Filler8To15(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  const __m128i zero = _mm_setzero_si128();
  uint32_t n = 0;
  for (; n + 2 <= count; n += 2, s += 8, d += 16) {
    const __m128i bytes = _mm_unpacklo_epi8(Load64i(s), zero);
    const __m128i lo = To15(_mm_unpacklo_epi16(bytes, zero)), hi = To15(_mm_unpackhi_epi16(bytes, zero));
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i w = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_xor_si128(w, _mm_set1_epi16(int16_t(0x8000))));
  }
  if (n < count) {
    const __m128i v = To15(_mm_unpacklo_epi16(_mm_unpacklo_epi8(Load32i(s), zero), zero));
    uint16_t w[4];
    Store64i(w, Words(v));
    std::memcpy(d + 2, w + 1, 6);
  }
}

inline __m128 LoadPixel(const uint8_t* s) { return _mm_loadu_ps(reinterpret_cast<const float*>(s)); }

// 'fRGB' to 'prgb' with the random dither: the reference rule per pixel,
// with the quantising done in one vector.
inline uint32_t D8(uint32_t v, uint32_t r) {
  if (v <= 64) return 0;
  if (v <= 127) return ((2 * v - 128) * 255 + r) >> 15;
  if (v <= 32640) return (v * 255 + r) >> 15;
  if (v <= 32703) return ((2 * v - 32640) * 255 + r) >> 15;
  return 255;
}

void FloatTo8Dither(const void* src, void* dst, uint32_t count, int32_t* seed) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  int32_t state = seed ? *seed : 0;
  for (uint32_t n = 0; n < count; ++n, s += 16, d += 4) {
    state = ZelvDitherNext(state);
    const uint32_t e = uint32_t(state) & 0x7FFF;
    const __m128 x = Clamp01(LoadPixel(s));
    int32_t q[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q),
                     _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(32768.0f)), _mm_set1_ps(0.5f))));
    d[0] = 0;
    for (int c = 1; c < 4; ++c) d[c] = uint8_t(D8(uint32_t(q[c]), e));
  }
  if (seed) *seed = state;
}

// 'fRGB' to 'prgb', rounded to nearest with ties to even under the default
// rounding mode (the reference rounds ties up); the filler byte is the
// filler float converted the same way, where the reference writes 0.
inline __m128i Round8(__m128 px) { return _mm_cvtps_epi32(_mm_mul_ps(Clamp01(px), _mm_set1_ps(255.0f))); }

void FloatTo8(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4, s += 64, d += 16) {
    const __m128i a = _mm_packs_epi32(Round8(LoadPixel(s)), Round8(LoadPixel(s + 16)));
    const __m128i b = _mm_packs_epi32(Round8(LoadPixel(s + 32)), Round8(LoadPixel(s + 48)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(a, b));
  }
  for (; n < count; ++n, s += 16, d += 4) Store32i(d, Bytes(Round8(LoadPixel(s))));
}

// 'fRGB' to 'PRGB', rounded as slot 140; the filler word is the converted
// filler float, where the reference leaves it.
void FloatTo15(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t n = 0; n < count; ++n, s += 16, d += 8)
    Store64i(d, Words(_mm_cvtps_epi32(_mm_mul_ps(Clamp01(LoadPixel(s)), _mm_set1_ps(32768.0f)))));
}

// 'prgb' to 'fRGB'. Single pixels divide by 255 and leave the filler, as the
// reference; from the first source pixel on a 16-byte boundary, groups of
// four multiply by the float nearest 1/255 (one unit in the last place above
// the quotient for some bytes) and write the filler float as well.
void Byte8ToFloat(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  auto single = [](const uint8_t* p, uint8_t* q) {
    for (int c = 1; c < 4; ++c) {
      const float v = float(p[c]) / 255.0f;
      std::memcpy(q + 4 * c, &v, 4);
    }
  };
  uint32_t n = 0;
  for (; n < count && (reinterpret_cast<uintptr_t>(s) & 15) != 0; ++n, s += 4, d += 16) single(s, d);
  const __m128 step = _mm_set1_ps(0.003921568859368563f);
  const __m128i zero = _mm_setzero_si128();
  for (; n + 4 <= count; n += 4, s += 16, d += 64) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                          _mm_unpackhi_epi16(hi, zero)};
    for (int k = 0; k < 4; ++k)
      _mm_storeu_ps(reinterpret_cast<float*>(d + 16 * k), _mm_mul_ps(_mm_cvtepi32_ps(q[k]), step));
  }
  for (; n < count; ++n, s += 4, d += 16) single(s, d);
}

// 'PRGB' to 'fRGB'; the filler float is written as min(filler, 32768) / 32768,
// where the reference leaves it.
void Filler15ToFloat(const void* src, void* dst, uint32_t count, int32_t*) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  const __m128i top = _mm_set1_epi32(32768);
  for (uint32_t n = 0; n < count; ++n, s += 8, d += 16) {
    __m128i v = Widen16(Load64i(s));
    const __m128i over = _mm_cmpgt_epi32(v, top);
    v = _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v));
    _mm_storeu_ps(reinterpret_cast<float*>(d), _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 32768.0f)));
  }
}

}  // namespace

ZelvAnyKernel ZelvLayoutSSE2(unsigned slot) {
  switch (slot) {
    case 105: return Erase(&Gray15To8);
    case 111: return Erase(&Filler15To8);
    case 113: return Erase(&Four15To8);
    case 138: return Erase(&Filler8To15);
    case 139: return Erase(&FloatTo8Dither);
    case 140: return Erase(&FloatTo8);
    case 141: return Erase(&FloatTo15);
    case 142: return Erase(&Byte8ToFloat);
    case 143: return Erase(&Filler15ToFloat);
    default: return nullptr;
  }
}
