#include "raw/simd/wz_coordinate_kernels_sse2.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "raw/kernels/wz_coordinate_kernels.h"
#include "raw/kernels/wz_warp_table_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_coordinate_sse2 {

// The reference's clamp: above hi gives hi, else at least lo gives x, else
// (below lo or NaN) lo. With lo <= hi that is the lower pin and then the
// minimum with hi, which keeps its second operand on a tie as the reference
// keeps x (so that signed zeros come out alike): five operations, not eight.
// The minimum hands back a denormal operand as zero under the kernels'
// mode, so x must come from arithmetic, which flushes it already.
template <bool ordered>
struct Clamp {
  static constexpr bool kOrdered = ordered;
  __m128 operator()(__m128 x, __m128 lo, __m128 hi) const {
    const __m128 inside = _mm_cmpge_ps(x, lo);
    const __m128 low = _mm_or_ps(_mm_and_ps(inside, x), _mm_andnot_ps(inside, lo));
    if constexpr (ordered) return _mm_min_ps(hi, low);
    const __m128 above = _mm_cmpgt_ps(x, hi);
    return _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, low));
  }
};

inline bool Denormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

// kernel(clamp) with the clamp the limits of p allow; `plain` says that the
// kernel's other limits are no denormals either.
template <typename Kernel>
void WithClamp(const wz_coordinate_planes& p, Kernel kernel, bool plain = true) {
  if (plain && p.minH <= p.maxH && p.minV <= p.maxV && !Denormal(p.maxH) && !Denormal(p.maxV))
    kernel(Clamp<true>());
  else
    kernel(Clamp<false>());
}

// The reference's pin of the denominator: at least lo, then at most hi,
// else (below lo or NaN) lo. For x from arithmetic and hi neither denormal
// nor NaN, the minimum with hi first keeps x on a tie.
template <bool fast>
inline __m128 PinLow(__m128 x, __m128 lo, __m128 hi) {
  const __m128 inside = _mm_cmpge_ps(x, lo);
  if constexpr (fast) return _mm_or_ps(_mm_and_ps(inside, _mm_min_ps(hi, x)), _mm_andnot_ps(inside, lo));
  const __m128 below = _mm_cmple_ps(x, hi);
  const __m128 high = _mm_or_ps(_mm_and_ps(below, x), _mm_andnot_ps(below, hi));
  return _mm_or_ps(_mm_and_ps(inside, high), _mm_andnot_ps(inside, lo));
}

// Runs block(v, h) on every whole block of four of each row, storing what
// it leaves in v and h, and hands the rest of the rows to tail (a pair
// advanced to the first column left over), all under the kernels' mode so
// that the tail flushes as the blocks do.
template <typename Block, typename Tail>
void ForEachBlock(const wz_coordinate_planes& p, Block block, Tail tail) {
  const wz_sse2_kernel_mode mode;
  const uint32_t whole = p.cols & ~3u;
  if (whole > 0) {
    for (uint32_t row = 0; row < p.rows; ++row) {
      float* vr = p.v + ptrdiff_t(row) * p.rowStep;
      float* hr = p.h + ptrdiff_t(row) * p.rowStep;
      for (uint32_t col = 0; col < whole; col += 4) {
        __m128 v = _mm_loadu_ps(vr + col), h = _mm_loadu_ps(hr + col);
        block(v, h);
        _mm_storeu_ps(vr + col, v);
        _mm_storeu_ps(hr + col, h);
      }
    }
  }
  if (whole < p.cols) {
    wz_coordinate_planes rest = p;
    rest.v += whole;
    rest.h += whole;
    rest.cols = p.cols - whole;
    tail(rest);
  }
}

struct Limits {
  explicit Limits(const wz_coordinate_planes& p)
      : minV(_mm_set1_ps(p.minV)), maxV(_mm_set1_ps(p.maxV)), minH(_mm_set1_ps(p.minH)), maxH(_mm_set1_ps(p.maxH)) {}
  __m128 minV, maxV, minH, maxH;
};

}  // namespace wz_coordinate_sse2

void ProjectCoordinates32_SSE2(const wz_coordinate_planes& p, const float* m, float denMin, float denMax) {
  using namespace wz_coordinate_sse2;
  const Limits l(p);
  __m128 k[9];
  for (int i = 0; i < 9; ++i) k[i] = _mm_set1_ps(m[i]);
  const __m128 lo = _mm_set1_ps(denMin), hi = _mm_set1_ps(denMax);
  WithClamp(
      p,
      [&](auto clamp) {
        ForEachBlock(
            p,
            [&](__m128& v, __m128& h) {
              const auto row = [&](int i) {
                return _mm_add_ps(_mm_add_ps(_mm_mul_ps(k[i], h), _mm_mul_ps(k[i + 1], v)), k[i + 2]);
              };
              const __m128 nh = row(0), nv = row(3);
              const __m128 d = PinLow<decltype(clamp)::kOrdered>(row(6), lo, hi);
              h = clamp(_mm_div_ps(nh, d), l.minH, l.maxH);
              v = clamp(_mm_div_ps(nv, d), l.minV, l.maxV);
            },
            [&](const wz_coordinate_planes& rest) { RefProjectCoordinates32(rest, m, denMin, denMax); });
      },
      !Denormal(denMax) && !std::isnan(denMax));
}

void DistortCoordinatesRadial32_SSE2(const wz_coordinate_planes& p, float k0, float k2, float centreH, float centreV,
                                     float centreOutH, float centreOutV, float aspectH, float r2Max) {
  using namespace wz_coordinate_sse2;
  const Limits l(p);
  const __m128 a0 = _mm_set1_ps(k0), a2 = _mm_set1_ps(k2), ch = _mm_set1_ps(centreH), cv = _mm_set1_ps(centreV);
  const __m128 oh = _mm_set1_ps(centreOutH), ov = _mm_set1_ps(centreOutV), aspect = _mm_set1_ps(aspectH);
  const __m128 limit = _mm_set1_ps(r2Max);
  WithClamp(p, [&](auto clamp) {
    ForEachBlock(
        p,
        [&](__m128& v, __m128& h) {
          const __m128 dh = _mm_sub_ps(h, ch), dv = _mm_sub_ps(v, cv);
          const __m128 t = _mm_mul_ps(dh, aspect);
          // minps hands back its second operand when one is NaN: a NaN sum
          // stays NaN, as in the reference.
          const __m128 s = _mm_min_ps(limit, _mm_add_ps(_mm_mul_ps(dv, dv), _mm_mul_ps(t, t)));
          const __m128 f = _mm_add_ps(a0, _mm_mul_ps(a2, s));
          h = clamp(_mm_add_ps(oh, _mm_mul_ps(dh, f)), l.minH, l.maxH);
          v = clamp(_mm_add_ps(ov, _mm_mul_ps(dv, f)), l.minV, l.maxV);
        },
        [&](const wz_coordinate_planes& rest) {
          RefDistortCoordinatesRadial32(rest, k0, k2, centreH, centreV, centreOutH, centreOutV, aspectH, r2Max);
        });
  });
}

void ScaleCoordinates32_SSE2(const wz_coordinate_planes& p, float scale, float centreH, float centreV, float centreOutH,
                             float centreOutV) {
  using namespace wz_coordinate_sse2;
  const Limits l(p);
  const auto tail = [&](const wz_coordinate_planes& rest) {
    RefScaleCoordinates32(rest, scale, centreH, centreV, centreOutH, centreOutV);
  };
  if (scale == 1.0f) {
    // The samples as they stand, which may be denormal.
    const Clamp<false> clamp;
    ForEachBlock(
        p,
        [&](__m128& v, __m128& h) {
          h = clamp(h, l.minH, l.maxH);
          v = clamp(v, l.minV, l.maxV);
        },
        tail);
    return;
  }
  const __m128 k = _mm_set1_ps(scale), ch = _mm_set1_ps(centreH), cv = _mm_set1_ps(centreV);
  const __m128 oh = _mm_set1_ps(centreOutH), ov = _mm_set1_ps(centreOutV);
  WithClamp(p, [&](auto clamp) {
    ForEachBlock(
        p,
        [&](__m128& v, __m128& h) {
          h = clamp(_mm_add_ps(oh, _mm_mul_ps(k, _mm_sub_ps(h, ch))), l.minH, l.maxH);
          v = clamp(_mm_add_ps(ov, _mm_mul_ps(k, _mm_sub_ps(v, cv))), l.minV, l.maxV);
        },
        tail);
  });
}

void WarpCoordinatesByTable32_SSE2(const wz_warp_table_args& a) {
  using namespace wz_coordinate_sse2;
  // Table indices up to 2^24 convert exactly; the calculator's 4096 do.
  if (a.intervals >= (1u << 24)) return RefWarpGridByTable32(a);
  wz_coordinate_planes p;
  p.v = a.v;
  p.h = a.h;
  p.rows = a.rows;
  p.cols = a.cols;
  p.rowStep = a.rowStep;
  p.minV = a.minV;
  p.maxV = a.maxV;
  p.minH = a.minH;
  p.maxH = a.maxH;
  const Limits l(p);
  const __m128 ch = _mm_set1_ps(a.centerH), cv = _mm_set1_ps(a.centerV), qh = _mm_set1_ps(a.qH), qv = _mm_set1_ps(a.qV);
  const __m128 mh = _mm_set1_ps(a.mH), mv = _mm_set1_ps(a.mV), one = _mm_set1_ps(1.0f),
               n = _mm_set1_ps(float(a.intervals));
  const float* table = a.table;
  WithClamp(p, [&](auto clamp) {
    ForEachBlock(
        p,
        [&](__m128& v, __m128& h) {
          const __m128 dh = _mm_mul_ps(_mm_sub_ps(h, ch), qh), dv = _mm_mul_ps(_mm_sub_ps(v, cv), qv);
          // A NaN radius becomes 1, as the reference's comparison makes it.
          const __m128 u = _mm_min_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dh, dh), _mm_mul_ps(dv, dv))), one);
          const __m128 x = _mm_mul_ps(n, u);
          const __m128i i = _mm_cvttps_epi32(x);
          const __m128 w = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
          alignas(16) int32_t at[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
          const __m128 t0 = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
          const __m128 t1 = _mm_setr_ps(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1], table[at[3] + 1]);
          const __m128 t = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), w));
          h = clamp(_mm_add_ps(ch, _mm_mul_ps(_mm_mul_ps(t, dh), mh)), l.minH, l.maxH);
          v = clamp(_mm_add_ps(cv, _mm_mul_ps(_mm_mul_ps(t, dv), mv)), l.minV, l.maxV);
        },
        [&](const wz_coordinate_planes& rest) {
          wz_warp_table_args tail = a;
          tail.v = rest.v;
          tail.h = rest.h;
          tail.cols = rest.cols;
          RefWarpGridByTable32(tail);
        });
  });
}
