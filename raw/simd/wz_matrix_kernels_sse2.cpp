/*
 * Multiplies three-plane pixels by a 3 x 3 matrix, either in place on signed 16-bit or float
 * planes, or from bytes through a lookup table into 16-bit planes. Each entry point first tests
 * alignment, and in the integer forms the size of the sums, and hands the whole call to its
 * reference kernel before writing anything if a test fails. Otherwise it broadcasts the
 * coefficients and walks the rows. ForRows does that walk for the two in-place kernels; the table
 * kernel has its own loop, as its source and destination step separately.
 */
#include "raw/simd/wz_matrix_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "raw/kernels/wz_color_area_kernels.h"
#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_matrix_sse2 {

template <typename T>
uint32_t Phase(const T* p) {
  return uint32_t(reinterpret_cast<uintptr_t>(p) & 15);
}

// Samples before the row's first 16-byte boundary, at most cols.
template <typename T>
uint32_t HeadOf(const T* p, uint32_t cols) {
  // The mask turns a distance of 16 into 0 for a pointer already on a boundary. An int16_t pointer
  // at phase 6 is 10 bytes short, so 5 samples. The division is exact only for a pointer aligned
  // to its own sample size, which is why the callers turn away odd 16-bit addresses and float
  // addresses off a multiple of 4.
  const uint32_t n = ((16 - Phase(p)) & 15) / uint32_t(sizeof(T));
  return n < cols ? n : cols;
}

// Per row: `piece(offset, count)` for the ragged ends, `block(offset)` for
// each whole block of B samples.
template <uint32_t B, typename T, typename Piece, typename Block>
void ForRows(T* plane0, uint32_t rows, uint32_t cols, int32_t rowStep, Piece piece, Block block) {
  // B samples of T must fill exactly 16 bytes, as 8 int16_t or 4 floats do, or blocks after the
  // first would leave the boundary.
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t row = ptrdiff_t(r) * rowStep;
    // Found again for each row, since rowStep need not be a multiple of 16 bytes. Asking plane 0
    // is enough: the planes share a phase and a row step, so their boundaries fall at the same
    // offset.
    const uint32_t head = HeadOf(plane0 + row, cols);
    if (head) piece(row, head);
    // c never passes cols, so the unsigned cols - c cannot wrap. With B = 8, cols = 29 and a head
    // of 5, one double turn takes c to 21, the single block takes it to 29, and no tail is left.
    uint32_t c = head;
    // Two blocks a turn: the loop's own work is shared, and the second
    // block's loads start before the first block's stores.
    for (; cols - c >= 2 * B; c += 2 * B) {
      block(row + ptrdiff_t(c));
      block(row + ptrdiff_t(c + B));
    }
    if (cols - c >= B) {
      block(row + ptrdiff_t(c));
      c += B;
    }
    if (c < cols) piece(row + ptrdiff_t(c), cols - c);
  }
}

// The 32-bit sums of a row of the matrix stay exact: each coefficient fits a
// signed 16-bit multiply-add, and the largest sum with its constant term
// stays below 2^31.
bool SumsFit(const int32_t* k, uint32_t shift, uint32_t form) {
  // Keeps the shifts below defined. The offset term alone reaches 2^31 at shift 16, so 15 is the
  // largest shift that can pass.
  if (shift > 30) return false;
  for (uint32_t r = 0; r < 3; ++r) {
    // Starts from the rounding and output offset terms. For shift 12 and a row of 4096, 0, 0 the
    // bound becomes 4096 + 134217728 + 268435456 = 402657280, which fits.
    int64_t bound = (int64_t(1) << shift) + (int64_t(32768) << shift);
    for (uint32_t j = 0; j < 3; ++j) {
      const int32_t c = k[3 * r + j];
      if (c < -32767 || c > 32767) return false;
      // A sample with 32768 added reaches 65535, hence the factor 65536. In form 2 planes 1 and 2
      // get no offset and stay within 32768 in size.
      bound += int64_t(std::abs(c)) * (j == 0 || form != 2 ? 65536 : 32768);
    }
    if (bound >= (int64_t(1) << 31)) return false;
  }
  return true;
}

// Slot 36's sums of table values (centred on 0 by -32768) and constant stay
// exact in 32 bits.
bool TableSumsFit(const int16_t* m, uint32_t shift, int32_t* constant) {
  if (shift > 30) return false;
  for (uint32_t r = 0; r < 3; ++r) {
    // Rounding half, minus the output's centring, plus what centring took from the inputs. For
    // shift 12 and a row of 4096, 0, 0 this is 2048 - 134217728 + 134217728 = 2048, so a centred
    // table value comes back unchanged.
    int64_t c = ((int64_t(1) << shift) >> 1) - (int64_t(32768) << shift), bound = 0;
    for (uint32_t j = 0; j < 3; ++j) {
      if (m[3 * r + j] == -32768) return false;
      c += int64_t(m[3 * r + j]) * 32768;
      bound += int64_t(std::abs(int32_t(m[3 * r + j]))) * 32768;
    }
    // Adding the constant's size to the bound covers the partial sums too, so the order of the
    // vector adds does not matter.
    if (bound + (c < 0 ? -c : c) >= (int64_t(1) << 31)) return false;
    constant[r] = int32_t(c);
  }
  return true;
}

}  // namespace wz_matrix_sse2

void ApplyColorMatrixS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                              int32_t rowStep, const int32_t* k, uint32_t shift, uint32_t form) {
  using namespace wz_matrix_sse2;
  if ((reinterpret_cast<uintptr_t>(plane0) & 1) || Phase(plane1) != Phase(plane0) || Phase(plane2) != Phase(plane0) ||
      !SumsFit(k, shift, form))
    return RefApplyColorMatrixS16(plane0, plane1, plane2, rows, cols, rowStep, k, shift, form);
  // Output r = (sum of k x stored value + the offsets the form gives the
  // inputs + h - the output's offset << shift) >> shift; subtracting the
  // offset before an arithmetic shift equals subtracting it after.
  __m128i pair01[3], pair2[3], constant[3];
  for (uint32_t r = 0; r < 3; ++r) {
    const int32_t* m = k + 3 * r;
    // Two signed 16-bit factors per 32-bit lane, m[0] low and m[1] high, matching the order in
    // which planes 0 and 1 are interleaved below. One multiply-add then gives m[0] x0 + m[1] x1.
    pair01[r] = _mm_set1_epi32(int32_t((uint32_t(m[0]) & 0xFFFF) | (uint32_t(m[1]) << 16)));
    pair2[r] = _mm_set1_epi32(int32_t(uint32_t(m[2]) & 0xFFFF));
    int64_t c = (int64_t(1) << shift) >> 1;
    c += int64_t(m[0]) * 32768;
    if (form != 2) c += (int64_t(m[1]) + m[2]) * 32768;
    // Form 1 leaves rows 1 and 2 without the output offset. If such a row's coefficients sum to 0,
    // the input offsets cancel as well and the constant is just the rounding half.
    if (r == 0 || form != 1) c -= int64_t(32768) << shift;
    constant[r] = _mm_set1_epi32(int32_t(c));
  }
  // The shift is known only at run time, so _mm_sra_epi32 takes it from the low 64 bits of a
  // vector.
  const __m128i bits = _mm_cvtsi32_si128(int32_t(shift)), zero = _mm_setzero_si128();
  int16_t* planes[3] = {plane0, plane1, plane2};
  ForRows<8>(
      plane0, rows, cols, rowStep,
      [&](ptrdiff_t at, uint32_t n) {
        RefApplyColorMatrixS16(plane0 + at, plane1 + at, plane2 + at, 1, n, rowStep, k, shift, form);
      },
      [&](ptrdiff_t at) {
        const __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(plane0 + at));
        const __m128i x1 = _mm_load_si128(reinterpret_cast<const __m128i*>(plane1 + at));
        const __m128i x2 = _mm_load_si128(reinterpret_cast<const __m128i*>(plane2 + at));
        const __m128i lo01 = _mm_unpacklo_epi16(x0, x1), hi01 = _mm_unpackhi_epi16(x0, x1);
        const __m128i lo2 = _mm_unpacklo_epi16(x2, zero), hi2 = _mm_unpackhi_epi16(x2, zero);
        __m128i out[3];
        for (uint32_t r = 0; r < 3; ++r) {
          const __m128i lo =
              _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, pair01[r]), _mm_madd_epi16(lo2, pair2[r])), constant[r]);
          const __m128i hi =
              _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, pair01[r]), _mm_madd_epi16(hi2, pair2[r])), constant[r]);
          // The pack saturates to -32768..32767. For an output that carries the 32768 offset, that
          // is a clamp of the real value to 0..65535.
          out[r] = _mm_packs_epi32(_mm_sra_epi32(lo, bits), _mm_sra_epi32(hi, bits));
        }
        for (uint32_t r = 0; r < 3; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(planes[r] + at), out[r]);
      });
}

void ConvertColorArea8To16_SSE2(const uint8_t* src, uint16_t* dst, uint32_t rows, uint32_t cols, int32_t sRowStep,
                                int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* table,
                                const int16_t* m, uint32_t shift) {
  using namespace wz_matrix_sse2;
  int32_t constants[3];
  // A plane step that is a multiple of 8 samples is a multiple of 16 bytes, so one head count
  // aligns all three destination planes. The source has no alignment rule, as it is read byte by
  // byte.
  if ((reinterpret_cast<uintptr_t>(dst) & 1) || (dPlaneStep & 7) || !TableSumsFit(m, shift, constants))
    return RefConvertColorArea8To16(src, dst, rows, cols, sRowStep, dRowStep, sPlaneStep, dPlaneStep, table, m, shift);
  __m128i pair01[3], pair2[3], constant[3];
  for (uint32_t r = 0; r < 3; ++r) {
    pair01[r] = _mm_set1_epi32(int32_t((uint32_t(uint16_t(m[3 * r]))) | (uint32_t(uint16_t(m[3 * r + 1])) << 16)));
    pair2[r] = _mm_set1_epi32(int32_t(uint16_t(m[3 * r + 2])));
    constant[r] = _mm_set1_epi32(constants[r]);
  }
  const __m128i bits = _mm_cvtsi32_si128(int32_t(shift)), zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const ptrdiff_t sp = sPlaneStep, dp = dPlaneStep;
  for (uint32_t row = 0; row < rows; ++row) {
    const uint8_t* s = src + ptrdiff_t(row) * sRowStep;
    uint16_t* d = dst + ptrdiff_t(row) * dRowStep;
    uint32_t c = HeadOf(d, cols);
    if (c) RefConvertColorArea8To16(s, d, 1, c, sRowStep, dRowStep, sPlaneStep, dPlaneStep, table, m, shift);
    for (; cols - c >= 8; c += 8) {
      // The table lookups one by one, centred on 0 for the signed multiply-adds.
      alignas(16) uint16_t t[3][8];
      // One table serves all three planes and is indexed by a whole byte, so it must have an entry
      // for each byte value the source holds.
      for (uint32_t i = 0; i < 8; ++i) {
        t[0][i] = table[s[c + i]];
        t[1][i] = table[s[c + i + sp]];
        t[2][i] = table[s[c + i + 2 * sp]];
      }
      // Flipping the top bit subtracts 32768: 0 becomes -32768 and 65535 becomes 32767.
      const __m128i t0 = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(t[0])), flip);
      const __m128i t1 = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(t[1])), flip);
      const __m128i t2 = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(t[2])), flip);
      const __m128i lo01 = _mm_unpacklo_epi16(t0, t1), hi01 = _mm_unpackhi_epi16(t0, t1);
      const __m128i lo2 = _mm_unpacklo_epi16(t2, zero), hi2 = _mm_unpackhi_epi16(t2, zero);
      for (uint32_t r = 0; r < 3; ++r) {
        const __m128i lo =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, pair01[r]), _mm_madd_epi16(lo2, pair2[r])), constant[r]);
        const __m128i hi =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, pair01[r]), _mm_madd_epi16(hi2, pair2[r])), constant[r]);
        // Signed saturation of the centred value is the clamp to 0..65535.
        const __m128i out = _mm_xor_si128(_mm_packs_epi32(_mm_sra_epi32(lo, bits), _mm_sra_epi32(hi, bits)), flip);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + c + ptrdiff_t(r) * dp), out);
      }
    }
    if (c < cols)
      RefConvertColorArea8To16(s + c, d + c, 1, cols - c, sRowStep, dRowStep, sPlaneStep, dPlaneStep, table, m, shift);
  }
}

void ApplyColorMatrix32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const float* m) {
  using namespace wz_matrix_sse2;
  // The aligned loads and stores below fault on an address off a 16-byte boundary, so the planes
  // must reach theirs together.
  if ((reinterpret_cast<uintptr_t>(plane0) & 3) || Phase(plane1) != Phase(plane0) || Phase(plane2) != Phase(plane0))
    return RefApplyColorMatrix32(plane0, plane1, plane2, rows, cols, rowStep, m);
  // Lives until the function returns, so the reference calls for the row ends run within its scope
  // too. The whole-call fallback above returns before it is made.
  wz_sse2_kernel_mode mode;
  __m128 k[9];
  for (int i = 0; i < 9; ++i) k[i] = _mm_set1_ps(m[i]);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  float* planes[3] = {plane0, plane1, plane2};
  ForRows<4>(
      plane0, rows, cols, rowStep,
      [&](ptrdiff_t at, uint32_t n) { RefApplyColorMatrix32(plane0 + at, plane1 + at, plane2 + at, 1, n, rowStep, m); },
      [&](ptrdiff_t at) {
        // All three inputs are loaded before a store, because the outputs overwrite them.
        const __m128 a = _mm_load_ps(plane0 + at), b = _mm_load_ps(plane1 + at), d = _mm_load_ps(plane2 + at);
        __m128 out[3];
        for (int r = 0; r < 3; ++r) {
          // Float addition is not associative: regrouping these sums can change the last bit of
          // the result.
          const __m128 v =
              _mm_add_ps(_mm_add_ps(_mm_mul_ps(k[3 * r], a), _mm_mul_ps(k[3 * r + 1], b)), _mm_mul_ps(k[3 * r + 2], d));
          // The maximum gives its second operand for a NaN: 0.
          out[r] = _mm_min_ps(_mm_max_ps(v, zero), one);
        }
        for (int r = 0; r < 3; ++r) _mm_store_ps(planes[r] + at, out[r]);
      });
}
