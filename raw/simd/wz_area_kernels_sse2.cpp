#include "raw/simd/wz_area_kernels_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "raw/kernels/wz_reference_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_area_sse2 {

template <typename T>
bool SampleAligned(const T* p) {
  return reinterpret_cast<uintptr_t>(p) % sizeof(T) == 0;
}

// Rows outermost, then planes, then the row in runs of B samples with
// unaligned loads and stores. When the row's source and destination bytes
// are apart, a ragged end is one more run ending at the last sample, which
// rewrites a few samples with the same values; when they overlap (in place,
// or the image stages' layouts that widen and narrow within one buffer) the
// runs go in address order, each read before it is written, and `one` takes
// the rest sample by sample.
template <typename S, typename D, typename Row>
void ForEachRow(const S* src, D* dst, uint32_t rows, uint32_t planes, int32_t sRowStep, int32_t dRowStep,
                int32_t sPlaneStep, int32_t dPlaneStep, Row row) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t p = 0; p < planes; ++p)
      row(src + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep,
          dst + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep);
}

template <typename S, typename D>
bool Apart(const S* s, const D* d, uint32_t cols) {
  const uintptr_t sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
  return sa + cols * sizeof(S) <= da || da + cols * sizeof(D) <= sa;
}

// How far ahead of the runs a large area's source is fetched: there the
// processor's own prefetching leaves the loop waiting for memory. Areas of
// kLargeBytes or more of source are large; smaller ones are mostly cached
// already, and the fetches would only cost.
constexpr ptrdiff_t kPrefetchBytes = 512;
constexpr size_t kLargeBytes = size_t(512) << 10;
using NoFetch = std::false_type;
using Fetch = std::true_type;

template <typename F, typename S>
inline void FetchAhead(const S* s, F) {
  if constexpr (F::value) _mm_prefetch(reinterpret_cast<const char*>(s) + kPrefetchBytes, _MM_HINT_T0);
}

template <typename S>
bool Large(uint32_t rows, uint32_t cols, uint32_t planes) {
  return size_t(rows) * planes * cols * sizeof(S) >= kLargeBytes;
}

template <uint32_t B, typename S, typename D, typename One, typename Block, typename F = NoFetch>
void RowRuns(const S* s, D* d, uint32_t cols, One one, Block block, F fetch = F()) {
  uint32_t c = 0;
  for (; cols - c >= 2 * B; c += 2 * B) {
    FetchAhead(s + c, fetch);
    block(s + c, d + c);
    block(s + c + B, d + c + B);
  }
  if (cols - c >= B) {
    block(s + c, d + c);
    c += B;
  }
  if (c == cols) return;
  if (cols >= B && Apart(s, d, cols)) {
    block(s + (cols - B), d + (cols - B));
    return;
  }
  for (; c < cols; ++c) one(s + c, d + c);
}

template <uint32_t B, typename S, typename D, typename One, typename Block>
void ForRows(const S* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep,
             int32_t sPlaneStep, int32_t dPlaneStep, One one, Block block) {
  const auto walk = [=](auto fetch) {
    ForEachRow(src, dst, rows, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
               [=](const S* s, D* d) { RowRuns<B>(s, d, cols, one, block, fetch); });
  };
  Large<S>(rows, cols, planes) ? walk(Fetch()) : walk(NoFetch());
}

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

using Unaligned = std::false_type;
using Aligned = std::true_type;

template <typename A>
inline __m128i Load(const void* p, A) {
  if constexpr (A::value)
    return _mm_load_si128(static_cast<const __m128i*>(p));
  else
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
template <typename A>
inline __m128 Load(const float* p, A) {
  if constexpr (A::value)
    return _mm_load_ps(p);
  else
    return _mm_loadu_ps(p);
}
template <typename A>
inline void Store(void* p, __m128i v, A) {
  if constexpr (A::value)
    _mm_store_si128(static_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
template <typename A>
inline void Store(float* p, __m128 v, A) {
  if constexpr (A::value)
    _mm_store_ps(p, v);
  else
    _mm_storeu_ps(p, v);
}

// One row of ForRowsAligned: when its source and destination are apart, its
// first run goes unaligned and the runs after it from the first 16-byte
// boundary of the destination (widening) or of the source (narrowing) on,
// two at a time, so that none of the wider side's loads or stores splits a
// cache line. block(s, d, Aligned()) may assume that side 16-byte aligned.
// Not inlined: inlined into the walk over rows and planes, the row's
// pointers and counts were spilled around every row, which on a tile cost
// more than the call.
template <uint32_t B, typename S, typename D, typename One, typename Block, typename F>
__attribute__((noinline)) void AlignedRow(const S* s, D* d, uint32_t cols, One one, Block block, F fetch) {
  if (cols < 2 * B || !Apart(s, d, cols))
    return RowRuns<B>(s, d, cols, one, [&](const S* from, D* to) { block(from, to, Unaligned()); });
  block(s, d, Unaligned());
  constexpr uint32_t wide = sizeof(S) > sizeof(D) ? sizeof(S) : sizeof(D);
  const uintptr_t at = sizeof(S) > sizeof(D) ? reinterpret_cast<uintptr_t>(s) : reinterpret_cast<uintptr_t>(d);
  uint32_t c = uint32_t(((16 - (at & 15)) & 15) / wide);
  for (; cols - c >= 2 * B; c += 2 * B) {
    FetchAhead(s + c, fetch);
    block(s + c, d + c, Aligned());
    block(s + c + B, d + c + B, Aligned());
  }
  if (cols - c >= B) {
    block(s + c, d + c, Aligned());
    c += B;
  }
  if (c < cols) block(s + (cols - B), d + (cols - B), Unaligned());
}

// As ForRows, with the wider side's accesses aligned (AlignedRow).
template <uint32_t B, typename S, typename D, typename One, typename Block>
void ForRowsAligned(const S* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
                    int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, One one, Block block) {
  const auto walk = [=](auto fetch) {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t p = 0; p < planes; ++p)
        AlignedRow<B>(src + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep,
                      dst + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep, cols, one, block, fetch);
  };
  Large<S>(rows, cols, planes) ? walk(Fetch()) : walk(NoFetch());
}

// Eight 16-bit samples, already unsigned, to eight floats times k.
template <typename A>
inline void Widen8(__m128i v, float* d, __m128 k, A a) {
  const __m128i zero = _mm_setzero_si128();
  Store(d, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), k), a);
  Store(d + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), k), a);
}

template <uint16_t flip, typename S>
void Widen16(const S* src, float* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
             int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, uint32_t maximum) {
  const float kf = static_cast<float>(1.0 / static_cast<double>(maximum));
  const __m128 k = _mm_set1_ps(kf);
  const __m128i zero = _mm_setzero_si128();
  // Four samples a load: beside a 16-byte aligned destination the eight-byte
  // loads of a source one sample off a boundary split no cache line.
  ForRowsAligned<8>(
      src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
      [kf](const S* s, float* d) { *d = float(uint16_t(uint16_t(*s) ^ flip)) * kf; },
      [k, zero](const S* s, float* d, auto a) {
        for (int h = 0; h < 2; ++h) {
          const __m128i v = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * h)),
                                          _mm_set1_epi16(int16_t(flip)));
          Store(d + 4 * h, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), k), a);
        }
      });
}

// The narrowing as the reference rounds it, floor(s m + 0.5) pinned to
// 0..hi with m = float(maximum) and NaN giving 0, in float and rounding
// down: the product and the sum rounded down lie between the next lower
// integer-or-half and the exact value, so their floor is the exact one. s is
// pinned first, below at 0 (which also takes NaN) and above at the smallest
// float whose result reaches hi; the packing saturates what passes hi.
struct NarrowFour {
  NarrowFour(uint32_t maximum, uint32_t hi, int32_t offset)
      : m(_mm_set1_ps(float(maximum))),
        top(_mm_set1_ps(Top(float(maximum), hi))),
        half(_mm_set1_ps(0.5f - float(offset))) {}
  static float Top(float m, uint32_t hi) {
    float top = float(double(hi) / double(m));
    while (double(top) * double(m) < double(hi)) top = std::nextafter(top, 2.0f * top);
    return top;
  }
  // floor(s m + 0.5) - offset for four samples.
  template <typename A>
  __m128i operator()(const float* s, A a) const {
    const __m128 v = _mm_min_ps(_mm_max_ps(Load(s, a), _mm_setzero_ps()), top);
    return _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(v, m), half));
  }
  __m128 m, top, half;
};

// For the call: rounding down, with flush-to-zero and denormals-are-zero
// where the processor allows them; the entry value restored on every exit.
class RoundDownMode {
 public:
  RoundDownMode() : restore_(wz_fpu_detail::ReadMXCSR()) {
    wz_fpu_detail::WriteMXCSR((restore_.saved_ & ~0x6000u) | 0x2000u | (mxcsr_mask() & 0x8040u));
  }
  RoundDownMode(const RoundDownMode&) = delete;
  RoundDownMode& operator=(const RoundDownMode&) = delete;

 private:
  wz_mxcsr_guard restore_;
};

inline int32_t Narrow1(const float* s, double m, double hi) {
  return int32_t(wz_truncate_saturate(double(*s) * m + 0.5, hi));
}

// Slots 54 and 55: the S16 form, then flip turns it back into unsigned.
template <uint16_t flip, typename D>
void Narrow16(const float* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
              int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, uint32_t maximum) {
  const RoundDownMode mode;
  const double md = static_cast<float>(maximum);
  const __m128i bias = _mm_set1_epi16(int16_t(flip));
  const NarrowFour four(maximum, 65535, 32768);
  ForRowsAligned<8>(
      src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
      [md](const float* s, D* d) { *d = D(uint16_t(uint16_t(Narrow1(s, md, 65535.0) - 32768) ^ flip)); },
      [four, bias](const float* s, D* d, auto a) {
        Store(d, _mm_xor_si128(_mm_packs_epi32(four(s, a), four(s + 4, a)), bias));
      });
}

// Slots 43 and 44: each byte beside itself is b * 257.
template <uint16_t flip, typename D>
void Widen8To16(const uint8_t* src, D* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
                int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep) {
  const __m128i bias = _mm_set1_epi16(int16_t(flip));
  ForRowsAligned<16>(
      src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep,
      [](const uint8_t* s, D* d) { *d = D(uint16_t((*s * 257u) ^ flip)); },
      [bias](const uint8_t* s, D* d, auto a) {
        // Eight bytes a load, as in the 16-bit widening.
        for (int h = 0; h < 2; ++h) {
          const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8 * h));
          Store(d + 8 * h, _mm_xor_si128(_mm_unpacklo_epi8(v, v), bias), a);
        }
      });
}

// Slots 45 and 46: the high bytes; flipping 0x80 there is adding 0x8000.
template <uint8_t flip, typename S, typename A>
inline void HighBytes(const S* s, uint8_t* d, A a) {
  __m128i v = _mm_packus_epi16(_mm_srli_epi16(Load(s), 8), _mm_srli_epi16(Load(s + 8), 8));
  if constexpr (flip != 0) v = _mm_xor_si128(v, _mm_set1_epi8(char(flip)));
  Store(d, v, a);
}

// One row. When its two sides are apart it goes in runs stored aligned,
// four a turn: its first run unaligned, then from the destination's first
// 16-byte boundary on, and a last run ending at its last sample. In the
// pipe's layouts a sample has the same 16-byte phase in both buffers, so the
// loads are then aligned too and no access splits a cache line. Not inlined:
// inlined into the walk over rows and planes, the row's pointers and counts
// were spilled around every row, which on a tile cost more than the call.
template <uint8_t flip, typename S, typename F>
__attribute__((noinline)) void HighBytesRow(const S* s, uint8_t* d, uint32_t cols, F fetch) {
  if (cols < 64 || !Apart(s, d, cols))
    return RowRuns<16>(
        s, d, cols, [](const S* from, uint8_t* to) { *to = uint8_t((uint16_t(*from) >> 8) ^ flip); },
        [](const S* from, uint8_t* to) { HighBytes<flip>(from, to, Unaligned()); });
  HighBytes<flip>(s, d, Unaligned());
  const uint32_t head = uint32_t((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15);
  const S* from = s + head;
  uint8_t* to = d + head;
  for (uint8_t* const last = d + cols - 64; to <= last; from += 64, to += 64) {
    FetchAhead(from, fetch);
    FetchAhead(from + 32, fetch);
    HighBytes<flip>(from, to, Aligned());
    HighBytes<flip>(from + 16, to + 16, Aligned());
    HighBytes<flip>(from + 32, to + 32, Aligned());
    HighBytes<flip>(from + 48, to + 48, Aligned());
  }
  for (uint8_t* const last = d + cols - 16; to <= last; from += 16, to += 16) HighBytes<flip>(from, to, Aligned());
  if (to < d + cols) HighBytes<flip>(s + (cols - 16), d + (cols - 16), Unaligned());
}

template <uint8_t flip, typename S>
void Narrow16To8(const S* src, uint8_t* dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep,
                 int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep) {
  // Written out rather than through ForEachRow, whose closure cost one
  // compiler a fifth more time on tiles.
  const auto walk = [=](auto fetch) {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t p = 0; p < planes; ++p)
        HighBytesRow<flip>(src + ptrdiff_t(r) * sRowStep + ptrdiff_t(p) * sPlaneStep,
                           dst + ptrdiff_t(r) * dRowStep + ptrdiff_t(p) * dPlaneStep, cols, fetch);
  };
  Large<S>(rows, cols, planes) ? walk(Fetch()) : walk(NoFetch());
}

// One row of the sign flip, in place, so each sample is flipped once: its
// first and last eight samples are read before anything is stored and stored
// flipped after the aligned runs of eight between them, four a turn, which
// rewrite the samples they share with the same values. A row of fewer than
// eight goes sample by sample. Not inlined, as AlignedRow.
template <typename F>
__attribute__((noinline)) void FlipSignRow(uint16_t* d, uint32_t cols, F fetch) {
  if (cols < 8) {
    for (uint32_t c = 0; c < cols; ++c) d[c] ^= 0x8000u;
    return;
  }
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i first = Load(d), last = Load(d + (cols - 8));
  const auto run = [&](uint32_t at) {
    __m128i* p = reinterpret_cast<__m128i*>(d + at);
    _mm_store_si128(p, _mm_xor_si128(_mm_load_si128(p), flip));
  };
  uint32_t c = uint32_t(((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15) / 2);
  for (; cols - c >= 32; c += 32) {
    FetchAhead(d + c, fetch);
    for (uint32_t k = 0; k < 32; k += 8) run(c + k);
  }
  for (; cols - c >= 8; c += 8) run(c);
  Store(d, _mm_xor_si128(first, flip));
  Store(d + (cols - 8), _mm_xor_si128(last, flip));
}

}  // namespace wz_area_sse2

uint32_t FindAreaMax16_SSE2(const uint16_t* src, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                            int32_t colStep, int32_t planeStep) {
  using namespace wz_area_sse2;
  if (colStep != 1 || cols < 64 || !SampleAligned(src))
    return RefFindAreaMax16(src, rows, cols, planes, rowStep, colStep, planeStep);
  // Flipping the sign bit lets the signed maximum order unsigned samples.
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  uint32_t best = 0;
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t p = 0; p < planes; ++p) {
      const uint16_t* s = src + ptrdiff_t(r) * rowStep + ptrdiff_t(p) * planeStep;
      uint32_t c = 0;
      const uint32_t toBoundary = uint32_t((16 - (reinterpret_cast<uintptr_t>(s) & 15)) & 15) / 2;
      for (const uint32_t head = toBoundary < cols ? toBoundary : cols; c < head; ++c) best = s[c] > best ? s[c] : best;
      __m128i run = flip;  // the flipped form of 0
      for (; cols - c >= 32; c += 32) {
        const __m128i* v = reinterpret_cast<const __m128i*>(s + c);
        const __m128i a =
            _mm_max_epi16(_mm_xor_si128(_mm_load_si128(v), flip), _mm_xor_si128(_mm_load_si128(v + 1), flip));
        const __m128i b =
            _mm_max_epi16(_mm_xor_si128(_mm_load_si128(v + 2), flip), _mm_xor_si128(_mm_load_si128(v + 3), flip));
        run = _mm_max_epi16(run, _mm_max_epi16(a, b));
      }
      run = _mm_max_epi16(run, _mm_srli_si128(run, 8));
      run = _mm_max_epi16(run, _mm_srli_si128(run, 4));
      run = _mm_max_epi16(run, _mm_srli_si128(run, 2));
      const uint32_t lanes = uint16_t(_mm_cvtsi128_si32(run) ^ 0x8000);
      best = lanes > best ? lanes : best;
      for (; c < cols; ++c) best = s[c] > best ? s[c] : best;
    }
  return best;
}

void FlipSignArea16_SSE2(uint16_t* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep,
                         int32_t planeStep) {
  using namespace wz_area_sse2;
  if (!SampleAligned(area)) return RefFlipSignArea16(area, rows, cols, planes, rowStep, planeStep);
  const auto walk = [=](auto fetch) {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t p = 0; p < planes; ++p)
        FlipSignRow(area + ptrdiff_t(r) * rowStep + ptrdiff_t(p) * planeStep, cols, fetch);
  };
  Large<uint16_t>(rows, cols, planes) ? walk(Fetch()) : walk(NoFetch());
}

void PinArea32_SSE2(float* area, uint32_t rows, uint32_t cols, uint32_t planes, int32_t rowStep, int32_t planeStep) {
  using namespace wz_area_sse2;
  if (!SampleAligned(area)) return RefPinArea32(area, rows, cols, planes, rowStep, planeStep);
  // The maximum gives its second operand for a NaN (and for -0), so both
  // become 0 as in the reference.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  ForRows<4>(
      area, area, rows, cols, planes, rowStep, rowStep, planeStep, planeStep,
      [zero, one](const float*, float* d) { _mm_store_ss(d, _mm_min_ss(_mm_max_ss(_mm_load_ss(d), zero), one)); },
      [zero, one](const float*, float* d) { _mm_storeu_ps(d, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(d), zero), one)); });
}

#define WZ_AREA_PARAMS(S, D)                                                                               \
  const S *src, D *dst, uint32_t rows, uint32_t cols, uint32_t planes, int32_t sRowStep, int32_t dRowStep, \
      int32_t sPlaneStep, int32_t dPlaneStep
#define WZ_AREA_ARGS src, dst, rows, cols, planes, sRowStep, dRowStep, sPlaneStep, dPlaneStep

void ConvertArea8ToS16_SSE2(WZ_AREA_PARAMS(uint8_t, int16_t)) {
  using namespace wz_area_sse2;
  if (!SampleAligned(dst)) return RefConvertArea8ToS16(WZ_AREA_ARGS);
  Widen8To16<0x8000>(WZ_AREA_ARGS);
}

void ConvertArea8To16_SSE2(WZ_AREA_PARAMS(uint8_t, uint16_t)) {
  using namespace wz_area_sse2;
  if (!SampleAligned(dst)) return RefConvertArea8To16(WZ_AREA_ARGS);
  Widen8To16<0>(WZ_AREA_ARGS);
}

void ConvertAreaS16To8_SSE2(WZ_AREA_PARAMS(int16_t, uint8_t)) {
  using namespace wz_area_sse2;
  if (!SampleAligned(src)) return RefConvertAreaS16To8(WZ_AREA_ARGS);
  Narrow16To8<0x80>(WZ_AREA_ARGS);
}

void ConvertArea16To8_SSE2(WZ_AREA_PARAMS(uint16_t, uint8_t)) {
  using namespace wz_area_sse2;
  if (!SampleAligned(src)) return RefConvertArea16To8(WZ_AREA_ARGS);
  Narrow16To8<0>(WZ_AREA_ARGS);
}

void ConvertArea8To32_SSE2(WZ_AREA_PARAMS(uint8_t, float), uint32_t maximum) {
  using namespace wz_area_sse2;
  if (!SampleAligned(dst)) return RefConvertArea8To32(WZ_AREA_ARGS, maximum);
  const float kf = static_cast<float>(1.0 / static_cast<double>(maximum));
  const __m128 k = _mm_set1_ps(kf);
  ForRowsAligned<16>(
      WZ_AREA_ARGS, [kf](const uint8_t* s, float* d) { *d = float(*s) * kf; },
      [k](const uint8_t* s, float* d, auto a) {
        const __m128i v = Load(s), zero = _mm_setzero_si128();
        Widen8(_mm_unpacklo_epi8(v, zero), d, k, a);
        Widen8(_mm_unpackhi_epi8(v, zero), d + 8, k, a);
      });
}

void ConvertAreaS16To32_SSE2(WZ_AREA_PARAMS(int16_t, float), uint32_t maximum) {
  using namespace wz_area_sse2;
  if (!SampleAligned(dst) || !SampleAligned(src)) return RefConvertAreaS16To32(WZ_AREA_ARGS, maximum);
  Widen16<0x8000>(WZ_AREA_ARGS, maximum);
}

void ConvertArea16To32_SSE2(WZ_AREA_PARAMS(uint16_t, float), uint32_t maximum) {
  using namespace wz_area_sse2;
  if (!SampleAligned(dst) || !SampleAligned(src)) return RefConvertArea16To32(WZ_AREA_ARGS, maximum);
  Widen16<0>(WZ_AREA_ARGS, maximum);
}

void ConvertArea32To8_SSE2(WZ_AREA_PARAMS(float, uint8_t), uint32_t maximum) {
  using namespace wz_area_sse2;
  if (!SampleAligned(src) || maximum == 0) return RefConvertArea32To8(WZ_AREA_ARGS, maximum);
  const RoundDownMode mode;
  const double md = static_cast<float>(maximum);
  const NarrowFour four(maximum, 255, 0);
  ForRowsAligned<16>(
      WZ_AREA_ARGS, [md](const float* s, uint8_t* d) { *d = uint8_t(Narrow1(s, md, 255.0)); },
      [four](const float* s, uint8_t* d, auto a) {
        const __m128i lo = _mm_packs_epi32(four(s, a), four(s + 4, a));
        const __m128i hi = _mm_packs_epi32(four(s + 8, a), four(s + 12, a));
        Store(d, _mm_packus_epi16(lo, hi));
      });
}

void ConvertArea32ToS16_SSE2(WZ_AREA_PARAMS(float, int16_t), uint32_t maximum) {
  using namespace wz_area_sse2;
  if (!SampleAligned(src) || !SampleAligned(dst) || maximum == 0) return RefConvertArea32ToS16(WZ_AREA_ARGS, maximum);
  Narrow16<0>(WZ_AREA_ARGS, maximum);
}

void ConvertArea32To16_SSE2(WZ_AREA_PARAMS(float, uint16_t), uint32_t maximum) {
  using namespace wz_area_sse2;
  if (!SampleAligned(src) || !SampleAligned(dst) || maximum == 0) return RefConvertArea32To16(WZ_AREA_ARGS, maximum);
  Narrow16<0x8000>(WZ_AREA_ARGS, maximum);
}

#undef WZ_AREA_PARAMS
#undef WZ_AREA_ARGS
