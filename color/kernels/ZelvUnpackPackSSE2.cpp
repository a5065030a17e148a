// SSE2 forms of the 15-bit and 16-bit unpack and pack kernels and of the
// run-length merging of float chunks. Results equal the reference kernels'
// bit for bit; a NaN sample packs as 0.0, as in the reference.
#include <cstring>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelsSSE2.h"
#include "color/kernels/ZelvSSE2Common.h"

namespace {

using namespace zelv_sse2;

// Zero-extends the low four words, so 32768 to 65535 stay positive and the signed 32-bit
// comparisons on them hold.
inline __m128i Widen(__m128i words) { return _mm_unpacklo_epi16(words, _mm_setzero_si128()); }

// 15-bit words (widened to 32-bit lanes) to floats, values above 1.0 read
// as 1.0.
inline __m128 From15(__m128i v) {
  // SSE2 has no 32-bit integer minimum, so a comparison mask picks either top or the value itself.
  const __m128i top = _mm_set1_epi32(32768);
  const __m128i over = _mm_cmpgt_epi32(v, top);
  v = _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v));
  return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 32768.0f));
}

// Four results 0..65535 in 32-bit lanes to four unsigned words.
inline __m128i PackWords(__m128i v) {
  // SSE2 packs 32-bit lanes only with signed saturation, which would turn 40000 into 32767.
  // Subtracting 32768 first fits the range, and flipping the top bit adds it back: 65535 becomes
  // 32767, then 0xFFFF.
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(v, bias), _mm_sub_epi32(v, bias));
  return _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000)));
}

// Adds 0.5 and truncates, as the scalar Q15 and Q16 do. The rounding conversion would send ties to
// even by default: a scaled 2.5 must give 3, not 2.
inline __m128i Quantise(__m128 x, float scale) {
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(Clamp01(x), _mm_set1_ps(scale)), _mm_set1_ps(0.5f)));
}

void ClearUnlessStride4(float* dst, uint32_t count, uint32_t stride) {
  if (stride != 4) ZelvFillBytes(dst, count * stride * 4, 0);
}

void UnpackGray15(const void* srcv, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord*) {
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  ClearUnlessStride4(dst, count, stride);
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4, s += 8) {
    float v[4];
    _mm_storeu_ps(v, From15(Widen(Load64i(s))));
    // _mm_set_ss zeroes the upper three lanes, so one store writes the sample and the three zeros
    // after it.
    for (int k = 0; k < 4; ++k, dst += stride) _mm_storeu_ps(dst, _mm_set_ss(v[k]));
  }
  for (; n < count; ++n, s += 2, dst += stride) {
    uint16_t w;
    std::memcpy(&w, s, 2);
    _mm_storeu_ps(dst, _mm_move_ss(_mm_setzero_ps(), From15(_mm_cvtsi32_si128(w))));
  }
}

void UnpackFiller15(const void* srcv, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord*) {
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  ClearUnlessStride4(dst, count, stride);
  for (uint32_t n = 0; n < count; ++n, s += 8, dst += stride) {
    const __m128 v = From15(Widen(Load64i(s)));
    // Shifting down by one lane drops the filler and brings a zero into the fourth: (f, a, b, c)
    // becomes (a, b, c, 0).
    _mm_storeu_ps(dst, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)));
  }
}

void UnpackComplement15(const void* srcv, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord*) {
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  ClearUnlessStride4(dst, count, stride);
  const __m128i top = _mm_set1_epi32(32768);
  for (uint32_t n = 0; n < count; ++n, s += 8, dst += stride) {
    __m128i v = Widen(Load64i(s));
    const __m128i over = _mm_cmpgt_epi32(v, top);
    // The cap must precede the subtraction, or words above 32768 would give negative floats.
    v = _mm_sub_epi32(top, _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, v)));
    _mm_storeu_ps(dst, _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(1.0f / 32768.0f)));
  }
}

void UnpackFiller16(const void* srcv, float* dst, uint32_t count, uint32_t stride, const ZelvUnpackRecord*) {
  const uint8_t* s = static_cast<const uint8_t*>(srcv);
  ClearUnlessStride4(dst, count, stride);
  // The same value as kInv65535 in the reference kernel; a different constant would break bit
  // equality.
  const __m128 scale = _mm_set1_ps(1.5259021893143654e-05f);
  auto one = [&](__m128i words, float* d) {
    const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(Widen(words)), scale);
    _mm_storeu_ps(d, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)));
  };
  uint32_t n = 0;
  for (; n + 2 <= count; n += 2, s += 16) {
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    one(two, dst);
    dst += stride;
    // Widen reads only the low four words, so the second pixel is moved down by eight bytes first.
    one(_mm_srli_si128(two, 8), dst);
    dst += stride;
  }
  // An odd last pixel is loaded with eight bytes, since a 16-byte load would run past the end of
  // the row.
  if (n < count) one(Load64i(s), dst);
}

void PackGray15(void* dstv, const float* src, uint32_t count, uint32_t stride, const ZelvPackRecord*) {
  uint8_t* d = static_cast<uint8_t*>(dstv);
  uint32_t n = 0;
  for (; n + 8 <= count; n += 8, d += 16) {
    float v[8];
    for (int k = 0; k < 8; ++k, src += stride) v[k] = *src;
    // The bias of PackWords written out here, because lo and hi hold different samples and fill
    // all eight words.
    const __m128i lo = _mm_sub_epi32(Quantise(_mm_loadu_ps(v), 32768.0f), _mm_set1_epi32(32768));
    const __m128i hi = _mm_sub_epi32(Quantise(_mm_loadu_ps(v + 4), 32768.0f), _mm_set1_epi32(32768));
    const __m128i w = _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(int16_t(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
  }
  for (; n < count; ++n, d += 2, src += stride) {
    const uint16_t w = uint16_t(_mm_cvtsi128_si32(Quantise(_mm_set_ss(*src), 32768.0f)));
    std::memcpy(d, &w, 2);
  }
}

// FullRange selects the scale: 65535 for slot 92 and 32768 for slot 78.
template <bool FullRange>
void PackFiller(void* dstv, const float* src, uint32_t count, uint32_t stride, const ZelvPackRecord*) {
  uint8_t* d = static_cast<uint8_t*>(dstv);
  for (uint32_t n = 0; n < count; ++n, d += 8, src += stride) {
    const __m128i q = Quantise(Load3(src), FullRange ? 65535.0f : 32768.0f);
    // Lanes move up by one so that the filler word becomes 0.
    Store64i(d, PackWords(_mm_slli_si128(q, 4)));
  }
}

void PackComplement15(void* dstv, const float* src, uint32_t count, uint32_t stride, const ZelvPackRecord*) {
  uint8_t* d = static_cast<uint8_t*>(dstv);
  for (uint32_t n = 0; n < count; ++n, d += 8, src += stride) {
    const __m128 x = stride >= 4 ? _mm_loadu_ps(src) : _mm_setr_ps(src[0], src[1], src[2], src[3]);
    // Quantise yields 0 to 32768, so the difference stays in the range PackWords accepts; a NaN
    // counts as 0.0 and is stored as 32768.
    Store64i(d, PackWords(_mm_sub_epi32(_mm_set1_epi32(32768), Quantise(x, 32768.0f))));
  }
}

// Merges equal neighbouring pixels in place and returns how many remain. runs[k] holds the repeats
// beyond the first, so A A A B becomes A B with runs 2 and 0. The early return leaves runs
// unwritten, and the returned count then equals the input count, which ExpandRuns takes as nothing
// to do.
uint32_t CompressRuns(float* chunk, uint8_t* runs, uint32_t count, uint32_t stride) {
  if (count <= 1 || stride != 4) return count;
  uint32_t out = 0, r = 0;
  __m128 current = _mm_loadu_ps(chunk);
  for (uint32_t i = 1; i < count; ++i) {
    const __m128 px = _mm_loadu_ps(chunk + 4 * i);
    // A run byte tops out at 255, so 300 equal pixels become runs of 255 and 43. Comparing bits
    // rather than floats keeps 0.0 and -0.0 apart and lets identical NaNs merge.
    if (r < 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(px), _mm_castps_si128(current))) == 0xFFFF) {
      ++r;
      continue;
    }
    // out is below i here and pixel i is already in px, so this store cannot destroy unread input.
    _mm_storeu_ps(chunk + 4 * out, current);
    runs[out++] = uint8_t(r);
    current = px;
    r = 0;
  }
  _mm_storeu_ps(chunk + 4 * out, current);
  runs[out++] = uint8_t(r);
  return out;
}

// Undoes CompressRuns in the same buffer, which must hold unmerged pixels. It fills from the end
// because the merged pixels sit at the front: for A B with runs 2 and 0, B goes to index 3, then A
// to 2, 1 and 0.
void ExpandRuns(float* chunk, const uint8_t* runs, uint32_t merged, uint32_t unmerged, uint32_t stride) {
  if (merged == unmerged) return;
  if (stride != 4) {
    ZelvExpandRuns(chunk, runs, merged, unmerged, stride);
    return;
  }
  uint32_t pos = unmerged;
  for (uint32_t k = merged; k-- > 0;) {
    const __m128 px = _mm_loadu_ps(chunk + 4 * k);
    // The test on pos stops the writes at the start of the chunk if the runs add up to more than
    // unmerged.
    for (uint32_t r = 0; r <= runs[k] && pos > 0; ++r) _mm_storeu_ps(chunk + 4 * --pos, px);
  }
}

}  // namespace

// Returns null for a slot with no SSE2 form here. The pointer's type is erased, so it must be cast
// back to the kernel type of its slot before the call.
ZelvAnyKernel ZelvUnpackPackSSE2(unsigned slot) {
  switch (slot) {
    case 48: return Erase(&UnpackGray15);
    case 50: return Erase(&UnpackFiller15);
    case 52: return Erase(&UnpackComplement15);
    case 64: return Erase(&UnpackFiller16);
    case 76: return Erase(&PackGray15);
    case 78: return Erase(&PackFiller<false>);
    case 80: return Erase(&PackComplement15);
    case 92: return Erase(&PackFiller<true>);
    case 101: return Erase(&CompressRuns);
    case 102: return Erase(&ExpandRuns);
    default: return nullptr;
  }
}
