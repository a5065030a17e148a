/*
 * Blends and relaxes float planes in whole aligned blocks of four samples. Each entry point
 * returns on an empty area and hands its unchanged arguments to the reference when PhaseOf and
 * PlanesFit find no common 16-byte phase k. Otherwise every row starts k samples early and runs to
 * the end of the block that holds its last sample, so memory on both sides of the row may be read
 * and written too. The masked sweeps share MaskedSweep and pass in their stencil.
 */
#include "raw/simd/wz_heal_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "raw/kernels/wz_heal_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_heal_sse2 {

// The bytes of one mask row, phase included, that the masked sweeps copy
// aside; longer rows go to the reference.
constexpr uint32_t kMaskRowBytes = 4096;

// Samples past the last 16-byte boundary: an address ending in hex 8 gives 2. An address that is
// no multiple of four gives -1, since no shift by whole samples could align it.
int32_t PhaseOf(const float* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return (a & 3) ? -1 : int32_t((a >> 2) & 3);
}

// Every row of a plane keeps the first row's phase.
bool StepFits(int32_t step, uint32_t rows) { return rows <= 1 || (step & 3) == 0; }

// k >= 0 must be tested as well as equality: two planes that both give -1 would otherwise compare
// equal and pass.
bool PlanesFit(int32_t k, const float* other, int32_t srcStep, int32_t otherStep, uint32_t rows) {
  return k >= 0 && PhaseOf(other) == k && StepFits(srcStep, rows) && StepFits(otherStep, rows);
}

// The weights add up to 1 (4 * 0.25 - 4 * 0.0625 - 4 * 0.03125 + 0.375), so a flat area keeps its
// value. The stencil reaches two rows and two samples out, which must be readable. c must be
// 16-byte aligned and step a multiple of four, because the vertical neighbours use aligned loads.
inline __m128 Biharmonic(const float* c, ptrdiff_t step) {
  const __m128 n4 = _mm_add_ps(_mm_add_ps(_mm_load_ps(c - step), _mm_load_ps(c + step)),
                               _mm_add_ps(_mm_loadu_ps(c - 1), _mm_loadu_ps(c + 1)));
  const __m128 d4 = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(c - step - 1), _mm_loadu_ps(c - step + 1)),
                               _mm_add_ps(_mm_loadu_ps(c + step - 1), _mm_loadu_ps(c + step + 1)));
  const __m128 f4 = _mm_add_ps(_mm_add_ps(_mm_load_ps(c - 2 * step), _mm_load_ps(c + 2 * step)),
                               _mm_add_ps(_mm_loadu_ps(c - 2), _mm_loadu_ps(c + 2)));
  const __m128 v = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.25f), n4), _mm_mul_ps(_mm_set1_ps(0.0625f), d4));
  return _mm_add_ps(_mm_sub_ps(v, _mm_mul_ps(_mm_set1_ps(0.03125f), f4)),
                    _mm_mul_ps(_mm_set1_ps(0.375f), _mm_load_ps(c)));
}

// The mean of the four diagonal neighbours, without the centre. Every load is unaligned, so step
// may be any value, unlike in Biharmonic.
inline __m128 HarmonicDiagonal(const float* c, ptrdiff_t step) {
  const __m128 d4 = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(c - step - 1), _mm_loadu_ps(c - step + 1)),
                               _mm_add_ps(_mm_loadu_ps(c + step - 1), _mm_loadu_ps(c + step + 1)));
  return _mm_mul_ps(_mm_set1_ps(0.25f), d4);
}

// The lanes whose mask byte is 0, as all-ones lanes.
inline __m128 UnmaskedLanes(uint32_t bytes) {
  const __m128i zero = _mm_setzero_si128();
  // Each mask byte is widened to the 32-bit lane of its sample: bytes 0, 0, 255, 0 in memory give
  // all ones in lanes 0, 1 and 3 and zero in lane 2.
  const __m128i b = _mm_cvtsi32_si128(int32_t(bytes));
  const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(b, zero), zero);
  return _mm_castsi128_ps(_mm_cmpeq_epi32(lanes, zero));
}

template <typename Sweep>
void MaskedSweep(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, const uint8_t* mask,
                 int32_t maskRowStep, uint32_t rows, uint32_t cols, int32_t k, Sweep sweep) {
  wz_sse2_kernel_mode mode;
  // Rounded up to cover the last sample: cols = 10 with k = 3 gives 4 blocks, or 16 samples, three
  // before the row and three after it.
  const uint32_t blocks = (cols + uint32_t(k) + 3) / 4;
  alignas(16) uint8_t row[kMaskRowBytes];
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep - k;
    float* d = dst + ptrdiff_t(r) * dstRowStep - k;
    // The mask moves back k bytes, one per sample, so byte 4 * b + j belongs to lane j of block b.
    // MaskedFits has made sure that the rounded-up length fits in row.
    std::memcpy(row, mask + ptrdiff_t(r) * maskRowStep - k, blocks * 4);
    for (uint32_t b = 0; b < blocks; ++b, s += 4, d += 4) {
      uint32_t bytes;
      std::memcpy(&bytes, row + 4 * b, 4);
      const __m128 centre = _mm_load_ps(s);
      // A block without mask bits is copied, not skipped, so dst needs no earlier contents.
      if (!bytes) {
        _mm_store_ps(d, centre);
        continue;
      }
      const __m128 keep = UnmaskedLanes(bytes);
      const __m128 v = sweep(s, ptrdiff_t(srcRowStep));
      _mm_store_ps(d, _mm_or_ps(_mm_and_ps(keep, centre), _mm_andnot_ps(keep, v)));
    }
  }
}

bool MaskedFits(const float* src, int32_t srcRowStep, const float* dst, int32_t dstRowStep, uint32_t rows,
                uint32_t cols, int32_t& k) {
  k = PhaseOf(src);
  return PlanesFit(k, dst, srcRowStep, dstRowStep, rows) && cols + uint32_t(k) <= kMaskRowBytes;
}

}  // namespace wz_heal_sse2

namespace hs = wz_heal_sse2;

// r is both input and output: r + q * (s - t), where q is r / t with t held up to the floor and
// the quotient held down to the limit. With r = 0.5, t = 0.25, s = 0.3 and neither bound reached,
// q is 2 and the result 0.6.
void BlendHealRatio32_SSE2(const float* s, int32_t sRowStep, const float* t, int32_t tRowStep, float* r,
                           int32_t rRowStep, uint32_t rows, uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = hs::PhaseOf(s);
  if (!hs::PlanesFit(k, t, sRowStep, tRowStep, rows) || !hs::PlanesFit(k, r, sRowStep, rRowStep, rows)) {
    RefBlendHealRatio32(s, sRowStep, t, tRowStep, r, rRowStep, rows, cols);
    return;
  }
  wz_sse2_kernel_mode mode;
  const __m128 floor = _mm_set1_ps(kWZHealRatioFloor), limit = _mm_set1_ps(kWZHealRatioLimit);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const uint32_t blocks = (cols + uint32_t(k) + 3) / 4;
  for (uint32_t y = 0; y < rows; ++y) {
    const float* sp = s + ptrdiff_t(y) * sRowStep - k;
    const float* tp = t + ptrdiff_t(y) * tRowStep - k;
    float* rp = r + ptrdiff_t(y) * rRowStep - k;
    for (uint32_t b = 0; b < blocks; ++b, sp += 4, tp += 4, rp += 4) {
      const __m128 tv = _mm_load_ps(tp), rv = _mm_load_ps(rp);
      const __m128 q = _mm_min_ps(_mm_div_ps(rv, _mm_max_ps(tv, floor)), limit);
      const __m128 v = _mm_add_ps(rv, _mm_mul_ps(q, _mm_sub_ps(_mm_load_ps(sp), tv)));
      // Below first: a NaN comes out as 0.
      _mm_store_ps(rp, _mm_min_ps(_mm_max_ps(v, zero), one));
    }
  }
}

void RelaxBiharmonic32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                            uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  const int32_t k = hs::PhaseOf(src);
  // Biharmonic uses aligned loads in the rows above and below, so the source step must be a
  // multiple of four even for a single row, which StepFits alone would let through.
  if (!hs::PlanesFit(k, dst, srcRowStep, dstRowStep, rows) || (srcRowStep & 3) != 0) {
    RefRelaxBiharmonic32(src, srcRowStep, dst, dstRowStep, rows, cols);
    return;
  }
  wz_sse2_kernel_mode mode;
  const uint32_t blocks = (cols + uint32_t(k) + 3) / 4;
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s = src + ptrdiff_t(r) * srcRowStep - k;
    float* d = dst + ptrdiff_t(r) * dstRowStep - k;
    for (uint32_t b = 0; b < blocks; ++b, s += 4, d += 4) _mm_store_ps(d, hs::Biharmonic(s, srcRowStep));
  }
}

void RelaxHarmonicMasked32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  int32_t k = 0;
  if (!hs::MaskedFits(src, srcRowStep, dst, dstRowStep, rows, cols, k)) {
    RefRelaxHarmonicMasked32(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols);
    return;
  }
  hs::MaskedSweep(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols, k, hs::HarmonicDiagonal);
}

void RelaxBiharmonicMasked32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                  const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  if (rows == 0 || cols == 0) return;
  int32_t k = 0;
  if (!hs::MaskedFits(src, srcRowStep, dst, dstRowStep, rows, cols, k) || (srcRowStep & 3) != 0) {
    RefRelaxBiharmonicMasked32(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols);
    return;
  }
  hs::MaskedSweep(src, srcRowStep, dst, dstRowStep, mask, maskRowStep, rows, cols, k, hs::Biharmonic);
}
