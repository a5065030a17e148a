// The reference kernels of the kernel table. They never check their
// arguments: counts, steps, pointers and tables are the caller's contract.
// Every sample is addressed by its own offset from the start pointer, so
// any step, 0 included, reads and writes exactly where it says.

#include "dng/foundation/dng_reference.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_bilinear_row.h"
#include "dng/foundation/dng_hue_sat_map.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_utils.h"

namespace {

// Turns a row, column and plane index into a sample offset, widening each index before
// multiplying. With steps 100, 3 and 1, the sample at row 2, column 1, plane 2 lies at 205.
struct Steps {
  int32 row;
  int32 col;
  int32 plane;
  int64 At(uint32 r, uint32 c, uint32 p) const { return int64(r) * row + int64(c) * col + int64(p) * plane; }
};

// Visits rows, then columns, then planes, with planes innermost. A count of 0 in any dimension
// means op is not called at all.
template <typename Op>
void ForArea(uint32 rows, uint32 cols, uint32 planes, Op op) {
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      for (uint32 p = 0; p < planes; ++p) op(r, c, p);
    }
  }
}

// One buffer.
template <typename T, typename Op>
void Area1(T* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep, int32 planeStep, Op op) {
  const Steps d{rowStep, colStep, planeStep};
  ForArea(rows, cols, planes, [&](uint32 r, uint32 c, uint32 p) { op(dPtr[d.At(r, c, p)]); });
}

// A source and a destination, walking pointers; a unit step on both sides
// gets a loop of its own, which the compiler turns into block moves.
template <typename S, typename D, typename Op>
void Area2(const S* sPtr, D* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep, int32 sColStep,
           int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep, Op op) {
  // Neighbouring planes are adjacent on both sides, so the inner loop can index directly instead
  // of stepping pointers.
  const bool unitInner = sPlaneStep == 1 && dPlaneStep == 1;
  // The source plane step is left free because three row pointers absorb it. Samples are still
  // visited columns first, then planes, so this path writes in the same order as the general loop
  // at the end.
  if (planes == 3 && dPlaneStep == 1 && dColStep == 3 && sColStep == 1) {
    // Planes into interleaved pixels: the destination is written in order.
    for (uint32 r = 0; r < rows; ++r) {
      const S* s0 = sPtr + int64(r) * sRowStep;
      const S* s1 = s0 + sPlaneStep;
      const S* s2 = s1 + sPlaneStep;
      D* d = dPtr + int64(r) * dRowStep;
      for (uint32 c = 0; c < cols; ++c, d += 3) {
        op(s0[c], d[0]);
        op(s1[c], d[1]);
        op(s2[c], d[2]);
      }
    }
    return;
  }
  // Within a row the destination is written once per sample only when its
  // columns and planes cannot land on each other; otherwise the order of
  // writes decides the result and stays columns, then planes.
  const int64 colSpan = std::abs(int64(dColStep)), planeSpan = std::abs(int64(dPlaneStep));
  // True when no two samples of a row share a destination. Three planes at step 1 with columns at
  // step 3 pass, since 3 >= 3 * 1. With columns at step 2, plane 2 of one column would land on
  // plane 0 of the next, and the test fails for three or more columns.
  const bool distinct =
      (planes == 1 || planeSpan > 0) && (cols == 1 || colSpan > 0) &&
      (planes == 1 || cols == 1 || colSpan >= int64(planes) * planeSpan || planeSpan >= int64(cols) * colSpan);
  // Swapping the column and plane loops changes the order of writes, which is why it depends on
  // distinct. Rows shorter than 8 columns gain too little from long runs and stay with the loop
  // below.
  if (!unitInner && distinct && planes < 8 && cols >= 8) {
    // A few interleaved planes: long runs along columns cost less than
    // short ones across planes.
    for (uint32 r = 0; r < rows; ++r) {
      for (uint32 p = 0; p < planes; ++p) {
        const S* s = sPtr + int64(r) * sRowStep + int64(p) * sPlaneStep;
        D* d = dPtr + int64(r) * dRowStep + int64(p) * dPlaneStep;
        if (sColStep == 1 && dColStep == 1) {
          for (uint32 c = 0; c < cols; ++c) op(s[c], d[c]);
        } else {
          for (uint32 c = 0; c < cols; ++c, s += sColStep, d += dColStep) op(*s, *d);
        }
      }
    }
    return;
  }
  // The general case keeps the order of rows, columns, planes, so when destinations coincide the
  // last plane of the last column wins.
  for (uint32 r = 0; r < rows; ++r) {
    const S* sCol = sPtr + int64(r) * sRowStep;
    D* dCol = dPtr + int64(r) * dRowStep;
    for (uint32 c = 0; c < cols; ++c, sCol += sColStep, dCol += dColStep) {
      if (unitInner) {
        for (uint32 p = 0; p < planes; ++p) op(sCol[p], dCol[p]);
      } else {
        const S* s = sCol;
        D* d = dCol;
        for (uint32 p = 0; p < planes; ++p, s += sPlaneStep, d += dPlaneStep) op(*s, *d);
      }
    }
  }
}

// Compares through a caller-supplied predicate and stops at the first mismatch. An empty area
// counts as equal because no pair is ever tested.
template <typename S, typename D, typename Op>
bool EqualAreaWith(const S* sPtr, const D* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                   int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep, Op same) {
  const Steps s{sRowStep, sColStep, sPlaneStep};
  const Steps d{dRowStep, dColStep, dPlaneStep};
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      for (uint32 p = 0; p < planes; ++p) {
        if (!same(sPtr[s.At(r, c, p)], dPtr[d.At(r, c, p)])) return false;
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- 0..3

void RefZeroBytes(void* dPtr, uint64 count) {
  // The test keeps memset from being given a pointer that may be null when there is nothing to
  // clear.
  if (count) std::memset(dPtr, 0, count);
}

void RefCopyBytes(const void* sPtr, void* dPtr, uint64 count) {
  // The two ranges must not overlap, as memcpy requires.
  if (count) std::memcpy(dPtr, sPtr, count);
}

void RefSwapBytes16(uint16* dPtr, uint32 count) {
  // The operands are promoted to int, so the left shift keeps the high byte and the cast then
  // drops it: 0x1234 becomes 0x123400 | 0x12, stored as 0x3412.
  for (uint32 i = 0; i < count; ++i) dPtr[i] = static_cast<uint16>((dPtr[i] << 8) | (dPtr[i] >> 8));
}

void RefSwapBytes32(uint32* dPtr, uint32 count) {
  for (uint32 i = 0; i < count; ++i) dPtr[i] = dng_swap_bytes32(dPtr[i]);
}

// ---------------------------------------------------------------- 4..14

template <typename T>
void RefSetArea(T* dPtr, T value, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                int32 planeStep) {
  Area1(dPtr, rows, cols, planes, rowStep, colStep, planeStep, [value](T& d) { d = value; });
}

// The integer copies differ only in how one sample becomes the other.
template <typename S, typename D, D (*Convert)(S)>
void RefCopyArea(const S* sPtr, D* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep, int32 sColStep,
                 int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  Area2(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep,
        [](const S& s, D& d) { d = Convert(s); });
}

// Changes the type without rescaling: an 8-bit 255 becomes 255 in 16 or 32 bits, not the top of
// the wider range.
template <typename S, typename D>
D Widen(S s) {
  return static_cast<D>(s);
}

// Eight pixels of three 16-bit planes into 24 interleaved samples. Pairs of
// samples are moved as 32-bit lanes: ab = a_i b_i, bc = b_i c_i and
// ca = c_i a_i+1 give every pair the output needs.
inline void Interleave8(const uint16* a, const uint16* b, const uint16* c, uint16* d) {
  // Unaligned loads and stores are used throughout, so rows may begin at any sample. The float
  // casts only reinterpret bits to reach the two-source shuffle; no arithmetic touches the
  // samples.
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128 ab0 = _mm_castsi128_ps(_mm_unpacklo_epi16(va, vb));  // pairs 0..3
  const __m128 ab1 = _mm_castsi128_ps(_mm_unpackhi_epi16(va, vb));  // pairs 4..7
  const __m128 bc0 = _mm_castsi128_ps(_mm_unpacklo_epi16(vb, vc));
  const __m128 bc1 = _mm_castsi128_ps(_mm_unpackhi_epi16(vb, vc));
  // Drops a0 and moves the others down one place, so that c_i pairs with a_i+1. The zero shifted
  // in at the top ends up beside c7, a pair that no output uses.
  const __m128i next = _mm_srli_si128(va, 2);
  const __m128 ca0 = _mm_castsi128_ps(_mm_unpacklo_epi16(vc, next));
  const __m128 ca1 = _mm_castsi128_ps(_mm_unpackhi_epi16(vc, next));
  // out0 = ab0 ca0 bc1 ab2, out1 = ca2 bc3 ab4 ca4, out2 = bc5 ab6 ca6 bc7.
  const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi32(_mm_castps_si128(ab0), _mm_castps_si128(ca0)));
  // The inner shuffle yields bc1 bc1 ab2 ab2 and the outer one takes its lanes 1 and 2. The result
  // reads a0 b0 c0 a1 b1 c1 a2 b2.
  const __m128 o0 = _mm_shuffle_ps(first, _mm_shuffle_ps(bc0, ab0, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(2, 1, 1, 0));
  // Continues in mid-pixel with c2 a3 b3 c3 a4 b4 c4 a5. Each inner shuffle doubles the two lanes
  // it needs, so the outer one can pick lanes 0 and 2 from both.
  const __m128 o1 = _mm_shuffle_ps(_mm_shuffle_ps(ca0, bc0, _MM_SHUFFLE(3, 3, 2, 2)),
                                   _mm_shuffle_ps(ab1, ca1, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 o2 = _mm_shuffle_ps(_mm_shuffle_ps(bc1, ab1, _MM_SHUFFLE(2, 2, 1, 1)),
                                   _mm_shuffle_ps(ca1, bc1, _MM_SHUFFLE(3, 3, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_castps_si128(o0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_castps_si128(o1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_castps_si128(o2));
}

// Three 16-bit planes into interleaved pixels, eight at a time in SSE2, then
// four pixels to three 64-bit stores (little-endian order): the copy at the
// end of every demosaic and colour stage.
static_assert(std::endian::native == std::endian::little);
void RefCopyAreaPlanes16(const uint16* sPtr, uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                         int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  // The fast path needs exactly three planes, adjacent source columns and tightly interleaved
  // destination pixels; any other layout takes the generic copy. The source plane step and both
  // row steps may have any value.
  if (planes != 3 || dPlaneStep != 1 || dColStep != 3 || sColStep != 1) {
    RefCopyArea<uint16, uint16, Widen<uint16, uint16>>(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep,
                                                       dRowStep, dColStep, dPlaneStep);
    return;
  }
  for (uint32 r = 0; r < rows; ++r) {
    const uint16* a = sPtr + int64(r) * sRowStep;
    const uint16* b = a + sPlaneStep;
    const uint16* c = b + sPlaneStep;
    uint16* d = dPtr + int64(r) * dRowStep;
    uint32 x = 0;
    // Three loops share x and d, each taking what the previous one left: 15 columns go as 8, then
    // 4, then 3 single pixels. Writing x + 8 <= cols rather than x <= cols - 8 avoids unsigned
    // wrap-around for narrow rows.
    for (; x + 8 <= cols; x += 8, d += 24) Interleave8(a + x, b + x, c + x, d);
    for (; x + 4 <= cols; x += 4, d += 12) {
      // The lowest 16 bits of each word come first in memory, so w[0] is stored as a0 b0 c0 a1.
      // Twelve samples fill the three words exactly.
      const uint64 w[3] = {
          uint64(a[x]) | uint64(b[x]) << 16 | uint64(c[x]) << 32 | uint64(a[x + 1]) << 48,
          uint64(b[x + 1]) | uint64(c[x + 1]) << 16 | uint64(a[x + 2]) << 32 | uint64(b[x + 2]) << 48,
          uint64(c[x + 2]) | uint64(a[x + 3]) << 16 | uint64(b[x + 3]) << 32 | uint64(c[x + 3]) << 48,
      };
      // memcpy lets the 64-bit words be stored at an address aligned only for 16-bit samples.
      std::memcpy(d, w, sizeof w);
    }
    for (; x < cols; ++x, d += 3) {
      d[0] = a[x];
      d[1] = b[x];
      d[2] = c[x];
    }
  }
}

// Offset form: bit 15 inverted.
template <typename S>
int16 ToOffset16(S s) {
  // Shifts the unsigned range down by half: 0 becomes -32768, 32768 becomes 0 and 65535 becomes
  // 32767. An 8-bit source is not scaled up first, so 255 becomes -32513.
  return static_cast<int16>(static_cast<uint16>(s) ^ 0x8000u);
}

// --------------------------------------------------------------- 15..20

// 1 / range in extended precision, rounded to single precision once.
real32 Reciprocal(uint32 pixelRange) { return static_cast<real32>(1.0L / static_cast<long double>(pixelRange)); }

// Maps 0..pixelRange onto 0..1 by multiplying with one precomputed reciprocal. The Unsigned
// argument first undoes any signed storage, so the scaling sees a value counted from 0. pixelRange
// must not be 0.
template <typename S, uint32 (*Unsigned)(S)>
void RefCopyToReal32(const S* sPtr, real32* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                     int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                     uint32 pixelRange) {
  const real32 scale = Reciprocal(pixelRange);
  Area2(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep,
        [scale](const S& s, real32& d) { d = static_cast<real32>(Unsigned(s)) * scale; });
}

uint32 Unsigned8(uint8 s) { return s; }
uint32 Unsigned16(uint16 s) { return s; }
// Inverse of the offset form: -32768 gives 0 and 32767 gives 65535. Widening to int32 first keeps
// the addition from overflowing 16 bits.
uint32 UnsignedS16(int16 s) { return static_cast<uint32>(int32(s) + 32768); }

// Out-of-range values and NaN go to the nearer end: above 0.5 to 1, else 0.
// The product and the half are exact in double, so halves round up.
uint32 FromReal32(real32 d, uint32 pixelRange) {
  // The negated comparisons are what catch NaN, since it fails both of them. It then also fails d
  // > 0.5 and ends as 0, while 1.5 ends as 1 and -2 as 0.
  if (!(d > 0.0f) || !(d <= 1.0f)) d = d > 0.5f ? 1.0f : 0.0f;
  // Adding a half before truncation rounds to nearest: with a range of 255, an input of 0.5 gives
  // 127.5 + 0.5 = 128.
  return static_cast<uint32>(static_cast<real64>(static_cast<real32>(pixelRange)) * static_cast<real64>(d) + 0.5);
}

// Clips and rounds to an unsigned integer first, then lets Store narrow it to the destination
// type. The range passed in must fit that type, because Store does not clip.
template <typename D, D (*Store)(uint32)>
void RefCopyFromReal32(const real32* sPtr, D* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                       int32 sColStep, int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep,
                       uint32 pixelRange) {
  Area2(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep,
        [pixelRange](const real32& s, D& d) { d = Store(FromReal32(s, pixelRange)); });
}

uint8 Store8(uint32 x) { return static_cast<uint8>(x); }
uint16 Store16(uint32 x) { return static_cast<uint16>(x); }
// The unsigned subtraction may wrap, which is harmless because only the low 16 bits are kept: 0
// becomes 0xFFFF8000 and is stored as -32768.
int16 StoreS16(uint32 x) { return static_cast<int16>(static_cast<uint16>(x - 32768u)); }

// --------------------------------------------------------------- 21..24

template <typename T>
void RefRepeatArea(const T* sPtr, T* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                   int32 planeStep, uint32 repeatV, uint32 repeatH, uint32 phaseV, uint32 phaseH) {
  // One set of steps serves both sides, so the pattern and the destination must share a layout.
  // sPtr stays at the first sample of the pattern and dPtr at the first sample to fill.
  const Steps steps{rowStep, colStep, planeStep};
  for (uint32 r = 0; r < rows; ++r) {
    // The phase says which pattern row the first output row takes: with phase 1 and a period of 2,
    // the rows read 1, 0, 1, 0. The 64-bit sum cannot wrap before the remainder is taken, and the
    // period must not be 0.
    const uint32 pr = static_cast<uint32>((uint64(phaseV) + r) % repeatV);
    for (uint32 c = 0; c < cols; ++c) {
      const uint32 pc = static_cast<uint32>((uint64(phaseH) + c) % repeatH);
      for (uint32 p = 0; p < planes; ++p) dPtr[steps.At(r, c, p)] = sPtr[steps.At(pr, pc, p)];
    }
  }
}

void RefShiftRight16(uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep,
                     int32 planeStep, uint32 shift) {
  // Shifts of 16 and more are answered directly with 0, because the promoted operand is a 32-bit
  // int and shifting it by 32 or more is undefined.
  Area1(dPtr, rows, cols, planes, rowStep, colStep, planeStep,
        [shift](uint16& d) { d = shift >= 16 ? 0 : static_cast<uint16>(d >> shift); });
}

// --------------------------------------------------------------- 25..26

void RefBilinearRow16(const uint16* sPtr, uint16* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                      const uint32* kernCounts, const int32* const* kernOffsets, const uint16* const* kernWeights,
                      uint32 sShift) {
  // Each output column has its own kernel, chosen by a phase that cycles through patCount entries.
  // A kernel is a list of source offsets with matching weights, so its taps may lie in
  // neighbouring rows as well as columns.
  for (uint32 i = 0; i < cols; ++i) {
    // The source advances once per 2^sShift outputs: with a shift of 1, columns 0 and 1 read
    // around sample 0, and columns 2 and 3 around sample 1.
    const uint16* base = sPtr + (i >> sShift);
    // Half of 256, so that the final shift by 8 rounds to nearest. Weights count in 1/256: two
    // taps of 128 on samples 10 and 13 give 2944 + 128 = 3072, which is 12.
    uint32 sum = 128;
    for (uint32 t = 0; t < kernCounts[patPhase]; ++t) {
      sum += uint32(kernWeights[patPhase][t]) * base[kernOffsets[patPhase][t]];
    }
    dPtr[i] = static_cast<uint16>(sum >> 8);
    // Wraps by equality, so the starting phase must already be below patCount.
    if (++patPhase == patCount) patPhase = 0;
  }
}

void RefBilinearRow32(const real32* sPtr, real32* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                      const uint32* kernCounts, const int32* const* kernOffsets, const real32* const* kernWeights,
                      uint32 sShift) {
  // Same walk as the 16-bit version, but the weights are plain factors: nothing is rounded and the
  // sum is stored without clipping.
  for (uint32 i = 0; i < cols; ++i) {
    const real32* base = sPtr + (i >> sShift);
    real32 sum = 0.0f;
    for (uint32 t = 0; t < kernCounts[patPhase]; ++t) {
      sum += kernWeights[patPhase][t] * base[kernOffsets[patPhase][t]];
    }
    dPtr[i] = sum;
    if (++patPhase == patCount) patPhase = 0;
  }
}

// --------------------------------------------------------------- 27..33

real32 MatrixEntry(const dng_matrix& m, uint32 row, uint32 col) { return static_cast<real32>(m[row][col]); }

void RefBaselineABCtoRGB(const real32* sPtrA, const real32* sPtrB, const real32* sPtrC, real32* dPtrR, real32* dPtrG,
                         real32* dPtrB, uint32 count, const dng_vector& cameraWhite, const dng_matrix& cameraToRGB) {
  const real32 white[3] = {static_cast<real32>(cameraWhite[0]), static_cast<real32>(cameraWhite[1]),
                           static_cast<real32>(cameraWhite[2])};
  real32* const out[3] = {dPtrR, dPtrG, dPtrB};
  for (uint32 i = 0; i < count; ++i) {
    // Clips each channel at its camera white before the matrix mixes them; otherwise an excess in
    // one channel would spread into the other outputs. All inputs of a pixel are read before any
    // output is written, so source and destination planes may be the same.
    const real32 in[3] = {dng_min_real32(sPtrA[i], white[0]), dng_min_real32(sPtrB[i], white[1]),
                          dng_min_real32(sPtrC[i], white[2])};
    for (uint32 row = 0; row < 3; ++row) {
      const real32 x = MatrixEntry(cameraToRGB, row, 0) * in[0] + MatrixEntry(cameraToRGB, row, 1) * in[1] +
                       MatrixEntry(cameraToRGB, row, 2) * in[2];
      out[row][i] = dng_pin_real32_unit(x);
    }
  }
}

// Four-channel variant of the kernel above: the matrix needs a fourth column and cameraWhite a
// fourth entry, while the output stays at three planes.
void RefBaselineABCDtoRGB(const real32* sPtrA, const real32* sPtrB, const real32* sPtrC, const real32* sPtrD,
                          real32* dPtrR, real32* dPtrG, real32* dPtrB, uint32 count, const dng_vector& cameraWhite,
                          const dng_matrix& cameraToRGB) {
  const real32 white[4] = {static_cast<real32>(cameraWhite[0]), static_cast<real32>(cameraWhite[1]),
                           static_cast<real32>(cameraWhite[2]), static_cast<real32>(cameraWhite[3])};
  real32* const out[3] = {dPtrR, dPtrG, dPtrB};
  for (uint32 i = 0; i < count; ++i) {
    const real32 in[4] = {dng_min_real32(sPtrA[i], white[0]), dng_min_real32(sPtrB[i], white[1]),
                          dng_min_real32(sPtrC[i], white[2]), dng_min_real32(sPtrD[i], white[3])};
    for (uint32 row = 0; row < 3; ++row) {
      const real32 x = MatrixEntry(cameraToRGB, row, 0) * in[0] + MatrixEntry(cameraToRGB, row, 1) * in[1] +
                       MatrixEntry(cameraToRGB, row, 2) * in[2] + MatrixEntry(cameraToRGB, row, 3) * in[3];
      out[row][i] = dng_pin_real32_unit(x);
    }
  }
}

// Trilinear in the map's grid: hue wraps around, saturation and value are
// clamped to their last cell.
void RefBaselineHueSatMap(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrR, real32* dPtrG,
                          real32* dPtrB, uint32 count, const dng_hue_sat_map& lut, const dng_1d_table* encodeTable,
                          const dng_1d_table* decodeTable) {
  // Without a valid map the pixels pass through unchanged, and neither the encode nor the decode
  // table is applied.
  if (!lut.IsValid()) {
    for (uint32 i = 0; i < count; ++i) {
      dPtrR[i] = sPtrR[i];
      dPtrG[i] = sPtrG[i];
      dPtrB[i] = sPtrB[i];
    }
    return;
  }
  const uint32 hues = lut.HueDivisions();
  const uint32 sats = lut.SatDivisions();
  const uint32 vals = lut.ValDivisions();
  const int64 hueStep = lut.HueStep();
  const int64 valStep = lut.ValStep();
  const dng_hue_sat_map::HSBModify* deltas = lut.GetConstDeltas();

  auto cell = [](real32 x, uint32 divisions, uint32& index, real32& fraction) {
    // The grid has divisions - 1 intervals between its end points. With 5 divisions, 0.6 scales to
    // 2.4, giving index 2 and fraction 0.4.
    const real32 scaled = dng_pin_real32(0.0f, x, 1.0f) * static_cast<real32>(divisions - 1);
    // Stopping at divisions - 2 keeps index + 1 inside the map: an input of 1 with 5 divisions
    // gives index 3 and fraction 1, not index 4. The subtraction would wrap for a single division,
    // so cell needs at least 2.
    index = dng_min_uint32(static_cast<uint32>(scaled), divisions - 2);
    fraction = scaled - static_cast<real32>(index);
  };

  for (uint32 i = 0; i < count; ++i) {
    real32 h, s, v;
    dng_rgb_to_hsv(sPtrR[i], sPtrG[i], sPtrB[i], h, s, v);
    // When an encode table is given, the value axis is looked up and scaled in encoded form; the
    // decode table then leads back after the change.
    real32 vEncoded = encodeTable ? encodeTable->Interpolate(dng_pin_real32_unit(v)) : v;

    // Hue runs from 0 to 6 around the circle, and its grid has as many intervals as divisions
    // because the last one leads back to the first. With 90 divisions, h = 3 falls on 45.
    const real32 hScaled = h * static_cast<real32>(hues) / 6.0f;
    // Rounding can lift a hue just below 6 up to the division count itself; the cap keeps the
    // index valid, and the fraction becomes 1 instead.
    uint32 h0 = dng_min_uint32(static_cast<uint32>(hScaled), hues - 1);
    const real32 hf = hScaled - static_cast<real32>(h0);
    const uint32 h1 = h0 + 1 < hues ? h0 + 1 : 0;

    uint32 s0;
    real32 sf;
    cell(s, sats, s0, sf);
    uint32 v0 = 0;
    real32 vf = 0.0f;
    // A map with a single value division is flat along that axis: v0 and vf stay 0, and the four
    // corners that use v1 get weight 0.
    if (vals > 1) cell(vEncoded, vals, v0, vf);
    const uint32 v1 = vals > 1 ? v0 + 1 : v0;

    real32 modify[3] = {0.0f, 0.0f, 0.0f};
    // The bits of corner select the upper neighbour in hue (1), saturation (2) and value (4).
    // Corner 5 therefore reads h1, s0, v1 with weight hf * (1 - sf) * vf; the eight weights add up
    // to 1 apart from rounding.
    for (uint32 corner = 0; corner < 8; ++corner) {
      const uint32 hi = (corner & 1) ? h1 : h0;
      const uint32 si = (corner & 2) ? s0 + 1 : s0;
      const uint32 vi = (corner & 4) ? v1 : v0;
      const real32 w =
          ((corner & 1) ? hf : 1.0f - hf) * ((corner & 2) ? sf : 1.0f - sf) * ((corner & 4) ? vf : 1.0f - vf);
      if (w == 0.0f) continue;
      // Saturation is the fastest-moving index of the table. The hue and value steps are 64-bit,
      // so the whole offset is computed in 64 bits.
      const dng_hue_sat_map::HSBModify& e = deltas[si + hi * hueStep + vi * valStep];
      modify[0] += w * e.fHueShift;
      modify[1] += w * e.fSatScale;
      modify[2] += w * e.fValScale;
    }

    // The shift is in degrees while h counts sixths of a turn, so 60 degrees add 1. The sum may
    // leave 0..6; dng_hsv_to_rgb folds it back by one turn.
    h += modify[0] * (6.0f / 360.0f);
    // A saturation above 1 would make the smallest component negative in dng_hsv_to_rgb, where it
    // is v * (1 - s).
    s = dng_min_real32(s * modify[1], 1.0f);
    vEncoded = dng_pin_real32_unit(vEncoded * modify[2]);
    v = decodeTable ? decodeTable->Interpolate(vEncoded) : vEncoded;
    dng_hsv_to_rgb(h, s, v, dPtrR[i], dPtrG[i], dPtrB[i]);
  }
}

void RefBaselineRGBtoGray(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrG, uint32 count,
                          const dng_matrix& matrix) {
  // Only the first matrix row takes part. Its entries are converted to single precision once,
  // outside the loop.
  const real32 m0 = MatrixEntry(matrix, 0, 0);
  const real32 m1 = MatrixEntry(matrix, 0, 1);
  const real32 m2 = MatrixEntry(matrix, 0, 2);
  for (uint32 i = 0; i < count; ++i) dPtrG[i] = dng_pin_real32_unit(m0 * sPtrR[i] + m1 * sPtrG[i] + m2 * sPtrB[i]);
}

void RefBaselineRGBtoRGB(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrR, real32* dPtrG,
                         real32* dPtrB, uint32 count, const dng_matrix& matrix) {
  real32* const out[3] = {dPtrR, dPtrG, dPtrB};
  for (uint32 i = 0; i < count; ++i) {
    // The pixel is copied before any output is written; otherwise, with the conversion done in
    // place, the second matrix row would read the first row's result.
    const real32 r = sPtrR[i];
    const real32 g = sPtrG[i];
    const real32 b = sPtrB[i];
    for (uint32 row = 0; row < 3; ++row) {
      out[row][i] = dng_pin_real32_unit(MatrixEntry(matrix, row, 0) * r + MatrixEntry(matrix, row, 1) * g +
                                        MatrixEntry(matrix, row, 2) * b);
    }
  }
}

void RefBaseline1DTable(const real32* sPtr, real32* dPtr, uint32 count, const dng_1d_table& table) {
  // The value reaches the table as it is, without the pinning that the hue and saturation kernel
  // applies before its own lookups.
  for (uint32 i = 0; i < count; ++i) dPtr[i] = table.Interpolate(sPtr[i]);
}

// The largest and smallest values go through the curve; the middle one
// keeps its relative place between their images, which preserves hue.
void RefBaselineRGBTone(const real32* sPtrR, const real32* sPtrG, const real32* sPtrB, real32* dPtrR, real32* dPtrG,
                        real32* dPtrB, uint32 count, const dng_1d_table& table) {
  // The largest value, the middle one and the smallest, with their outputs.
  auto tone = [&table](real32 hi, real32 mid, real32 lo, real32& hiOut, real32& midOut, real32& loOut) {
    hiOut = table.Interpolate(hi);
    loOut = table.Interpolate(lo);
    // Linear interpolation between the two mapped ends. For inputs 0.8, 0.5 and 0.2 with ends
    // mapped to 0.9 and 0.3, the middle becomes 0.3 + 0.6 * 0.3 / 0.6 = 0.6. hi must exceed lo,
    // which the branches below ensure for ordered values.
    midOut = loOut + (hiOut - loOut) * (mid - lo) / (hi - lo);
  };
  for (uint32 i = 0; i < count; ++i) {
    const real32 r = sPtrR[i];
    const real32 g = sPtrG[i];
    const real32 b = sPtrB[i];
    real32 rr, gg, bb;
    // The branches sort the three channels and hand tone both the inputs and the matching output
    // variables in that order. A new branch must keep the two lists aligned, or channels would be
    // exchanged.
    if (r >= g) {
      if (g > b) {
        tone(r, g, b, rr, gg, bb);
      } else if (b > r) {
        tone(b, r, g, bb, rr, gg);
      } else if (b > g) {
        tone(r, b, g, rr, bb, gg);
      } else {
        // g = b: no middle value (and no division by a zero span).
        rr = table.Interpolate(r);
        // Greys with three equal channels arrive here too and stay grey, since equal inputs give
        // equal lookups.
        gg = table.Interpolate(g);
        bb = gg;
      }
    } else if (r >= b) {
      // Here g exceeds r, so g is the largest and b the smallest, and the span g - b is positive
      // even when r equals b.
      tone(g, r, b, gg, rr, bb);
    } else if (b > g) {
      tone(b, g, r, bb, gg, rr);
    } else {
      // What remains is g >= b > r, so the span g - r is positive even when g equals b.
      tone(g, b, r, gg, bb, rr);
    }
    dPtrR[i] = rr;
    dPtrG[i] = gg;
    dPtrB[i] = bb;
  }
}

// --------------------------------------------------------------- 34..37

// 14-bit fixed point: round, then clip to the pixel range. The sum is kept
// in 64 bits so that no weight set can overflow it.
uint16 FixedToSample(int64 sum, uint32 pixelRange) {
  // 16384 stands for a weight of 1 and 8192 for half a unit: a sum of 8191 gives 0 and 8192 gives
  // 1. Negative sums shift arithmetically and are clipped next.
  const int64 x = (sum + 8192) >> 14;
  // Signed weights can carry the sum past either end, and narrowing without the clip would wrap:
  // -1 would turn into 65535.
  return static_cast<uint16>(x < 0 ? 0 : (x > int64(pixelRange) ? int64(pixelRange) : x));
}

// Not below 1 (NaN included) becomes 1, below 0 becomes 0.
real32 ClipUnit(real32 x) {
  if (!(x < 1.0f)) return 1.0f;
  return x < 0.0f ? 0.0f : x;
}

void RefResampleDown16(const uint16* sPtr, uint16* dPtr, uint32 sCount, int32 sRowStep, const int16* wPtr,
                       uint32 wCount, uint32 pixelRange) {
  // Filters vertically: output i combines wCount samples of column i, one from each source row,
  // with one weight set shared by the whole row. sPtr addresses the topmost row that takes part.
  for (uint32 i = 0; i < sCount; ++i) {
    int64 sum = 0;
    for (uint32 j = 0; j < wCount; ++j) sum += int64(wPtr[j]) * sPtr[i + int64(j) * sRowStep];
    dPtr[i] = FixedToSample(sum, pixelRange);
  }
}

void RefResampleDown32(const real32* sPtr, real32* dPtr, uint32 sCount, int32 sRowStep, const real32* wPtr,
                       uint32 wCount) {
  for (uint32 i = 0; i < sCount; ++i) {
    real32 sum = 0.0f;
    for (uint32 j = 0; j < wCount; ++j) {
      const real32 term = wPtr[j] * sPtr[i + int64(j) * sRowStep];
      // Starting from the first term instead of adding it to 0 preserves a negative zero, because
      // 0.0 + -0.0 is +0.0. With no weights at all the sum stays 0.
      sum = j == 0 ? term : sum + term;
    }
    dPtr[i] = ClipUnit(sum);
  }
}

void RefResampleAcross16(const uint16* sPtr, uint16* dPtr, uint32 dCount, const int32* coord, const int16* wPtr,
                         uint32 wCount, uint32 wStep, uint32 pixelRange) {
  for (uint32 i = 0; i < dCount; ++i) {
    // Packs a source position with 7 fraction bits: 300 means sample 2 and fraction 44, since 300
    // = 2 * 128 + 44. For -1 the shift gives sample -1 and the mask fraction 127, so positions
    // left of sPtr work as well.
    const int32 c = coord[i];
    const uint16* s = sPtr + (c >> 7);
    // There is one weight set per fraction, 128 in all, placed wStep entries apart. wCount says
    // how many entries of a set are used, so sets may carry padding.
    const int16* w = wPtr + int64(wStep) * (c & 127);
    int64 sum = 0;
    for (uint32 j = 0; j < wCount; ++j) sum += int64(w[j]) * s[j];
    dPtr[i] = FixedToSample(sum, pixelRange);
  }
}

void RefResampleAcross32(const real32* sPtr, real32* dPtr, uint32 dCount, const int32* coord, const real32* wPtr,
                         uint32 wCount, uint32 wStep) {
  for (uint32 i = 0; i < dCount; ++i) {
    // Splits the coordinate like the 16-bit kernel. The weights are plain factors, so the sum is
    // only clipped to 0..1 and not scaled or rounded.
    const int32 c = coord[i];
    const real32* s = sPtr + (c >> 7);
    const real32* w = wPtr + int64(wStep) * (c & 127);
    real32 sum = 0.0f;
    for (uint32 j = 0; j < wCount; ++j) sum += w[j] * s[j];
    dPtr[i] = ClipUnit(sum);
  }
}

// --------------------------------------------------------------- 38..41

bool RefEqualBytes(const void* sPtr, const void* dPtr, uint64 count) {
  // With a count of 0 the pointers are not touched and the ranges count as equal.
  return count == 0 || std::memcmp(sPtr, dPtr, count) == 0;
}

// The table instantiates this for unsigned integers only, so equality means identical bits and no
// tolerance is involved.
template <typename T>
bool RefEqualArea(const T* sPtr, const T* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep, int32 sColStep,
                  int32 sPlaneStep, int32 dRowStep, int32 dColStep, int32 dPlaneStep) {
  return EqualAreaWith(sPtr, dPtr, rows, cols, planes, sRowStep, sColStep, sPlaneStep, dRowStep, dColStep, dPlaneStep,
                       [](T a, T b) { return a == b; });
}

// --------------------------------------------------------------- 42..45

void RefVignetteMask16(uint16* mPtr, uint32 rows, uint32 cols, int32 rowStep, int64 offsetH, int64 offsetV, int64 stepH,
                       int64 stepV, uint32 tBits, const uint16* table) {
  // This index is itself reachable, so the table needs 2^tBits + 1 entries.
  const int64 tableMax = int64(1) << tBits;
  // Half of the final divisor 2^(32 - tBits), which makes the index round to nearest. tBits must
  // not exceed 31.
  const int64 rounding = int64(1) << (31 - tBits);
  const uint32 shift = 32 - tBits;
  int64 posV = offsetV;
  for (uint32 r = 0; r < rows; ++r) {
    // Positions carry 16 fraction bits beyond those used for squaring; adding 32768 rounds them
    // off. posV itself keeps its full precision, so the rounding does not build up from row to
    // row.
    const int64 v = (posV + 32768) >> 16;
    // The vertical square and the rounding are the same for a whole row, so they are added once
    // outside the column loop.
    const int64 rowBase = v * v + rounding;
    int64 posH = offsetH;
    uint16* row = mPtr + int64(r) * rowStep;
    for (uint32 c = 0; c < cols; ++c) {
      const int64 h = (posH + 32768) >> 16;
      // The index grows with the squared distance from the centre, so no root is needed. With
      // tBits = 10, a distance of 65536 gives 2^32 >> 22 = 1024, the last entry, and half that
      // distance gives 256.
      int64 index = (h * h + rowBase) >> shift;
      // Positions farther out than a distance of 65536 all take the last entry.
      if (index > tableMax) index = tableMax;
      row[c] = table[index];
      posH += stepH;
    }
    posV += stepV;
  }
}

void RefVignette16(int16* sPtr, const uint16* mPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                   int32 sPlaneStep, int32 mRowStep, uint32 mBits) {
  // The gain has mBits fraction bits, and this is half a unit of them. With mBits = 0 there is
  // nothing to round, and the shift count mBits - 1 would wrap.
  const uint32 rounding = mBits ? (1u << (mBits - 1)) : 0u;
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      // The mask has a single plane with adjacent columns, so one gain serves all planes of a
      // pixel.
      const uint32 m = mPtr[int64(r) * mRowStep + c];
      for (uint32 p = 0; p < planes; ++p) {
        int16& s = sPtr[int64(r) * sRowStep + c + int64(p) * sPlaneStep];
        // The gain applies to the value counted from 0, not to the stored offset form. With mBits
        // = 15, a gain of 49152 is 1.5: a stored -22768 stands for 10000, becomes 15000 and is
        // stored as -17768. The largest product, 65535 * 65535, fits 32 bits and leaves 131070 for
        // the rounding, enough up to mBits = 17.
        uint32 n = (m * static_cast<uint32>(int32(s) + 32768) + rounding) >> mBits;
        // Gains above 1 can exceed 16 bits; without the cap the narrowing would wrap bright
        // samples to dark ones.
        if (n > 65535) n = 65535;
        s = static_cast<int16>(static_cast<uint16>(n - 32768u));
      }
    }
  }
}

void RefVignette32(real32* sPtr, const uint16* mPtr, uint32 rows, uint32 cols, uint32 planes, int32 sRowStep,
                   int32 sPlaneStep, int32 mRowStep, uint32 mBits) {
  // A power of two, so scaling the mask by it adds no rounding error. The 64-bit shift permits
  // mBits = 32, where a 32-bit one would be undefined.
  const real32 unit = 1.0f / static_cast<real32>(uint64(1) << mBits);
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) {
      const real32 gain = unit * static_cast<real32>(mPtr[int64(r) * mRowStep + c]);
      for (uint32 p = 0; p < planes; ++p) {
        real32& s = sPtr[int64(r) * sRowStep + c + int64(p) * sPlaneStep];
        // Limits the result from above only; a negative sample stays negative.
        s = dng_min_real32(s * gain, 1.0f);
      }
    }
  }
}

void RefMapArea16(uint16* dPtr, uint32 rows, uint32 cols, uint32 planes, int32 rowStep, int32 colStep, int32 planeStep,
                  const uint16* table) {
  // The sample itself is the index, so the table must cover every value present, up to 65536
  // entries for full-range data.
  Area1(dPtr, rows, cols, planes, rowStep, colStep, planeStep, [table](uint16& d) { d = table[d]; });
}

// Entries are matched to the table's fields by position, and the numbers in the section headings
// above are these positions, counted from 0. A kernel added or moved here needs the same change in
// the field order. The 16-bit bilinear slot holds the SSE2 routine, not the scalar loop of this
// file.
constexpr dng_kernel_table kReferenceKernels = {
    RefZeroBytes,
    RefCopyBytes,
    RefSwapBytes16,
    RefSwapBytes32,
    RefSetArea<uint8>,
    RefSetArea<uint16>,
    RefSetArea<uint32>,
    RefCopyArea<uint8, uint8, Widen<uint8, uint8>>,
    RefCopyAreaPlanes16,
    RefCopyArea<uint32, uint32, Widen<uint32, uint32>>,
    RefCopyArea<uint8, uint16, Widen<uint8, uint16>>,
    RefCopyArea<uint8, int16, ToOffset16<uint8>>,
    RefCopyArea<uint8, uint32, Widen<uint8, uint32>>,
    RefCopyArea<uint16, int16, ToOffset16<uint16>>,
    RefCopyArea<uint16, uint32, Widen<uint16, uint32>>,
    RefCopyToReal32<uint8, Unsigned8>,
    RefCopyToReal32<uint16, Unsigned16>,
    RefCopyToReal32<int16, UnsignedS16>,
    RefCopyFromReal32<uint8, Store8>,
    RefCopyFromReal32<uint16, Store16>,
    RefCopyFromReal32<int16, StoreS16>,
    RefRepeatArea<uint8>,
    RefRepeatArea<uint16>,
    RefRepeatArea<uint32>,
    RefShiftRight16,
    dng_bilinear_row16_sse2,
    RefBilinearRow32,
    RefBaselineABCtoRGB,
    RefBaselineABCDtoRGB,
    RefBaselineHueSatMap,
    RefBaselineRGBtoGray,
    RefBaselineRGBtoRGB,
    RefBaseline1DTable,
    RefBaselineRGBTone,
    RefResampleDown16,
    RefResampleDown32,
    RefResampleAcross16,
    RefResampleAcross32,
    RefEqualBytes,
    RefEqualArea<uint8>,
    RefEqualArea<uint16>,
    RefEqualArea<uint32>,
    RefVignetteMask16,
    RefVignette16,
    RefVignette32,
    RefMapArea16,
};

}  // namespace

// Gives outside callers the scalar loop, which the table does not point to, with the same
// arguments as the table's 16-bit bilinear entry.
void dng_bilinear_row16_reference(const uint16* sPtr, uint16* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                                  const uint32* kernCounts, const int32* const* kernOffsets,
                                  const uint16* const* kernWeights, uint32 sShift) {
  RefBilinearRow16(sPtr, dPtr, cols, patPhase, patCount, kernCounts, kernOffsets, kernWeights, sShift);
}

// Both tables are constant-initialised, so they hold the reference kernels
// before any static constructor can call through them.
constinit dng_kernel_table gDNGKernelTable = kReferenceKernels;
// The const copy is the source for dng_restore_kernel_table, so replacing entries in the live
// table cannot lose the originals.
constinit const dng_kernel_table gDNGKernelTableSaved = kReferenceKernels;

// Overwrites every entry by plain assignment, so no other thread may be calling through the table
// at that moment.
void dng_restore_kernel_table() { gDNGKernelTable = gDNGKernelTableSaved; }

// Hue is measured in sixths of a turn: red lies at 0, green at 2, blue at 4. For (0.2, 0.4, 0.8),
// v is 0.8, the gap 0.6, h = -0.2 / 0.6 + 4, about 3.67, and s = 0.75.
void dng_rgb_to_hsv(real32 r, real32 g, real32 b, real32& h, real32& s, real32& v) {
  v = dng_max_real32(r, dng_max_real32(g, b));
  const real32 gap = v - dng_min_real32(r, dng_min_real32(g, b));
  if (gap > 0.0f) {
    if (r == v) {
      h = (g - b) / gap;
      // Colours between blue and red come out negative here: magenta (1, 0, 1) gives -1 and is
      // moved to 5.
      if (h < 0.0f) h += 6.0f;
    } else if (g == v) {
      h = (b - r) / gap + 2.0f;
    } else {
      h = (r - g) / gap + 4.0f;
    }
    // For inputs not below 0, v is at least as large as the gap, so the divisor is positive and s
    // does not exceed 1.
    s = gap / v;
  } else {
    // Greys have no hue; 0 is a definite value that callers can use as an index.
    h = 0.0f;
    s = 0.0f;
  }
}

void dng_hsv_to_rgb(real32 h, real32 s, real32 v, real32& r, real32& g, real32& b) {
  // Written as a negation so that a NaN saturation also yields grey.
  if (!(s > 0.0f)) {
    r = g = b = v;
    return;
  }
  // Folds by one turn, enough for hues from -6 up to but not including 12. The order matters:
  // adding 6 to a tiny negative hue can round to exactly 6, which the next test brings back to 0.
  if (h < 0.0f) h += 6.0f;
  if (h >= 6.0f) h -= 6.0f;
  const int32 i = dng_truncate_saturated<int32>(h);  // NaN gives sector 0
  const real32 f = h - static_cast<real32>(i);
  // p is the smallest component, q falls from v to p across a sector and t rises from p to v. For
  // h = 3.67, s = 0.75 and v = 0.8, sector 3 gives p = 0.2 and q = 0.4, hence (0.2, 0.4, 0.8)
  // again.
  const real32 p = v * (1.0f - s);
  const real32 q = v * (1.0f - s * f);
  const real32 t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0:
      r = v;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = v;
      b = p;
      break;
    case 2:
      r = p;
      g = v;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = v;
      break;
    case 4:
      r = t;
      g = p;
      b = v;
      break;
    // Sector 5, from magenta back to red. It also takes any index outside 0..4, so the outputs are
    // set on every path.
    default:
      r = v;
      g = p;
      b = q;
      break;
  }
}
