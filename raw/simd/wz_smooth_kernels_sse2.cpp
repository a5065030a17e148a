#include "raw/simd/wz_smooth_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_smooth_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_smooth_sse2 {

inline __m128 Load(const float* p) { return _mm_loadu_ps(p); }

// (1 - (k (x - c))^2)^3 where the base is positive, else 0 (NaN too).
inline __m128 Closeness(__m128 x, __m128 c, __m128 k) {
  const __m128 d = _mm_mul_ps(k, _mm_sub_ps(x, c));
  const __m128 t = _mm_max_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(d, d)), _mm_setzero_ps());
  return _mm_mul_ps(_mm_mul_ps(t, t), t);
}

constexpr int kOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};

// The samples a block stands for, the rest of the row left to the caller.
inline uint32_t Whole(uint32_t count) { return count & ~3u; }

// (c + sum K(x) x) / (1 + sum K(x)) over eight neighbour values.
inline __m128 Mean(__m128 c, const __m128 (&x)[8], __m128 k) {
  __m128 sum = c, weight = _mm_set1_ps(1.0f);
  for (const __m128& xi : x) {
    const __m128 kx = Closeness(xi, c, k);
    sum = _mm_add_ps(sum, _mm_mul_ps(kx, xi));
    weight = _mm_add_ps(weight, kx);
  }
  return _mm_div_ps(sum, weight);
}

// c + amount (m - c).
inline __m128 Towards(__m128 c, __m128 m, __m128 amount) { return _mm_add_ps(c, _mm_mul_ps(amount, _mm_sub_ps(m, c))); }

// Sums of three.
inline __m128 Add3(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_add_ps(a, b), c); }

// The eight neighbours of a 3 x 3 window whose taps lie `row` and `col`
// samples apart, each with the window's slope taken out: v the upper row's
// sum less the lower's over 6, h the left column's less the right's, a
// neighbour at (dy, dx) moved by dy v + dx h.
inline void SlopeCorrected(const float* s, ptrdiff_t row, ptrdiff_t col, __m128 (&x)[8]) {
  const __m128 sixth = _mm_set1_ps(0.16666667f);
  const __m128 nw = Load(s - row - col), n = Load(s - row), ne = Load(s - row + col);
  const __m128 w = Load(s - col), e = Load(s + col);
  const __m128 sw = Load(s + row - col), so = Load(s + row), se = Load(s + row + col);
  const __m128 v = _mm_mul_ps(_mm_sub_ps(Add3(nw, n, ne), Add3(sw, so, se)), sixth);
  const __m128 h = _mm_mul_ps(_mm_sub_ps(Add3(nw, w, sw), Add3(ne, e, se)), sixth);
  x[0] = _mm_sub_ps(_mm_sub_ps(nw, v), h);
  x[1] = _mm_sub_ps(n, v);
  x[2] = _mm_add_ps(_mm_sub_ps(ne, v), h);
  x[3] = _mm_sub_ps(w, h);
  x[4] = _mm_add_ps(e, h);
  x[5] = _mm_sub_ps(_mm_add_ps(sw, v), h);
  x[6] = _mm_add_ps(so, v);
  x[7] = _mm_add_ps(_mm_add_ps(se, v), h);
}

}  // namespace wz_smooth_sse2

void SmoothEdgeAware32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale, float amount) {
  using namespace wz_smooth_sse2;
  const uint32_t whole = Whole(count);
  {
    wz_sse2_kernel_mode mode;
    const __m128 k = _mm_set1_ps(scale), a = _mm_set1_ps(amount);
    for (uint32_t i = 0; i < whole; i += 4) {
      const float* s = src + i;
      __m128 x[8];
      for (int n = 0; n < 8; ++n) x[n] = Load(s + ptrdiff_t(kOffsets[n][0]) * rowStep + kOffsets[n][1]);
      const __m128 c = Load(s);
      _mm_storeu_ps(dst + i, Towards(c, Mean(c, x, k), a));
    }
  }
  RefSmoothEdgeAware32(src + whole, dst + whole, count - whole, rowStep, scale, amount);
}

void SmoothEdgeAwareJoint32_SSE2(const float* guide, const float* p, const float* q, float* outP, float* outQ,
                                 uint32_t count, int32_t rowStep, float guideScale, float pScale, float qScale) {
  using namespace wz_smooth_sse2;
  const uint32_t whole = Whole(count);
  {
    wz_sse2_kernel_mode mode;
    const __m128 kg = _mm_set1_ps(guideScale), kp = _mm_set1_ps(pScale), kq = _mm_set1_ps(qScale);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (uint32_t i = 0; i < whole; i += 4) {
      const __m128 g = Load(guide + i), pc = Load(p + i), qc = Load(q + i);
      __m128 sp = pc, wp = one, sq = qc, wq = one;
      for (const auto& o : kOffsets) {
        const ptrdiff_t n = ptrdiff_t(i) + ptrdiff_t(o[0]) * rowStep + o[1];
        const __m128 pn = Load(p + n), qn = Load(q + n);
        const __m128 wg = Closeness(Load(guide + n), g, kg);
        const __m128 a = _mm_mul_ps(wg, Closeness(pn, pc, kp));
        const __m128 b = _mm_mul_ps(wg, Closeness(qn, qc, kq));
        // A neighbour of weight 0 takes no part, whatever its value.
        sp = _mm_add_ps(sp, _mm_and_ps(_mm_cmpgt_ps(a, zero), _mm_mul_ps(a, pn)));
        sq = _mm_add_ps(sq, _mm_and_ps(_mm_cmpgt_ps(b, zero), _mm_mul_ps(b, qn)));
        wp = _mm_add_ps(wp, a);
        wq = _mm_add_ps(wq, b);
      }
      _mm_storeu_ps(outP + i, _mm_div_ps(sp, wp));
      _mm_storeu_ps(outQ + i, _mm_div_ps(sq, wq));
    }
  }
  RefSmoothEdgeAwareJoint32(guide + whole, p + whole, q + whole, outP + whole, outQ + whole, count - whole, rowStep,
                            guideScale, pScale, qScale);
}

void SmoothEdgeAwareDiagonal32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                    float amount) {
  using namespace wz_smooth_sse2;
  const uint32_t whole = Whole(count);
  {
    wz_sse2_kernel_mode mode;
    const __m128 k = _mm_set1_ps(scale), a = _mm_set1_ps(amount);
    for (uint32_t i = 0; i < whole; i += 4) {
      __m128 x[8];
      SlopeCorrected(src + i, rowStep, 1, x);
      const __m128 c = Load(src + i);
      _mm_storeu_ps(dst + i, Towards(c, Mean(c, x, k), a));
    }
  }
  RefSmoothEdgeAwareDiagonal32(src + whole, dst + whole, count - whole, rowStep, scale, amount);
}

void SmoothEdgeAwareChecker32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                   float amount, uint32_t phase) {
  using namespace wz_smooth_sse2;
  const uint32_t whole = Whole(count);
  {
    wz_sse2_kernel_mode mode;
    const __m128 k = _mm_set1_ps(scale), a = _mm_set1_ps(amount), sixth = _mm_set1_ps(0.16666667f);
    // Blocks start at even samples: the lanes that take the near
    // neighbourhood are 0 and 2 when the alternation starts set, else 1 and 3.
    const bool set = (phase & 0xFFu) != 0;
    const __m128 near = _mm_castsi128_ps(set ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_setr_epi32(0, -1, 0, -1));
    const ptrdiff_t r1 = rowStep, r2 = 2 * ptrdiff_t(rowStep);
    for (uint32_t i = 0; i < whole; i += 4) {
      const float* s = src + i;
      const __m128 c = Load(s);
      const __m128 w2 = Load(s - 2), e2 = Load(s + 2), n2 = Load(s - r2), s2 = Load(s + r2);
      // Near: the diagonals and the samples two steps along the axes.
      const __m128 nw = Load(s - r1 - 1), ne = Load(s - r1 + 1), sw = Load(s + r1 - 1), se = Load(s + r1 + 1);
      const __m128 g = _mm_mul_ps(_mm_sub_ps(Add3(nw, w2, n2), Add3(se, s2, e2)), sixth);
      const __m128 h = _mm_mul_ps(_mm_sub_ps(Add3(s2, w2, sw), Add3(e2, n2, ne)), sixth);
      const __m128 xn[8] = {_mm_sub_ps(nw, g),
                            _mm_add_ps(ne, h),
                            _mm_sub_ps(sw, h),
                            _mm_add_ps(se, g),
                            _mm_sub_ps(_mm_sub_ps(w2, g), h),
                            _mm_add_ps(_mm_add_ps(e2, g), h),
                            _mm_add_ps(_mm_sub_ps(n2, g), h),
                            _mm_sub_ps(_mm_add_ps(s2, g), h)};
      // Far: slot 122's window with taps two rows and two columns apart.
      __m128 xf[8];
      SlopeCorrected(s, r2, 2, xf);
      const __m128 m = _mm_or_ps(_mm_and_ps(near, Mean(c, xn, k)), _mm_andnot_ps(near, Mean(c, xf, k)));
      // Pinned to 0..1, NaN to 0.
      const __m128 v = Towards(c, m, a);
      _mm_storeu_ps(dst + i, _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
    }
  }
  // The tail starts at an even sample too, so it keeps the call's state.
  RefSmoothEdgeAwareChecker32(src + whole, dst + whole, count - whole, rowStep, scale, amount, phase);
}

void SmoothRows3Tap32_SSE2(const float* src, float* dst, uint32_t count, float weight) {
  using namespace wz_smooth_sse2;
  const uint32_t whole = Whole(count);
  {
    wz_sse2_kernel_mode mode;
    const __m128 w = _mm_set1_ps(weight), centre = _mm_set1_ps(1.0f - 2.0f * weight);
    for (uint32_t i = 0; i < whole; i += 4) {
      const float* s = src + i;
      _mm_storeu_ps(dst + i,
                    _mm_add_ps(_mm_mul_ps(w, _mm_add_ps(Load(s - 1), Load(s + 1))), _mm_mul_ps(centre, Load(s))));
    }
  }
  RefSmoothRows3Tap32(src + whole, dst + whole, count - whole, weight);
}

void SmoothColumns3Tap32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float weight) {
  using namespace wz_smooth_sse2;
  const uint32_t whole = Whole(count);
  {
    wz_sse2_kernel_mode mode;
    const __m128 w = _mm_set1_ps(weight), centre = _mm_set1_ps(1.0f - 2.0f * weight);
    for (uint32_t i = 0; i < whole; i += 4) {
      const float* s = src + i;
      _mm_storeu_ps(dst + i, _mm_add_ps(_mm_mul_ps(w, _mm_add_ps(Load(s - rowStep), Load(s + rowStep))),
                                        _mm_mul_ps(centre, Load(s))));
    }
  }
  RefSmoothColumns3Tap32(src + whole, dst + whole, count - whole, rowStep, weight);
}
