/*
 * Applies per-sample sharpening and detail blending to offset-signed 16-bit rows, eight samples at
 * a time. Run gives whole blocks to a vector lambda and the remaining samples to the matching
 * reference kernel. Within a block, ToReals turns samples into reals from 0 to 1, a lambda on four
 * lanes does the arithmetic in single precision, and StoreReals rounds and saturates back.
 * Blurred, minimum, maximum and mask rows arrive ready made, so the vector code reads no
 * neighbouring samples. Several planes are updated in place, which makes loading before storing
 * within a block essential.
 */
#include "raw/simd/wz_sharpen_kernels_sse2.h"

#include <emmintrin.h>

#include <initializer_list>

#include "raw/kernels/wz_sharpen_kernels.h"

namespace wz_sharpen_sse2 {

// Eight samples as two vectors of four reals each.
struct Reals {
  __m128 lo, hi;
};

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (s + 32768) 65537 / 2^32 in double, rounded once to single. With
// u = s + 32768, u 65537 is u beside itself in 32 bits; taken as signed it
// is that less 2^31, which comes back as 0.5 after the exact scaling. The
// lanes hold (s << 16) | u: u 65537 with its top bit flipped.
inline __m128 ToReal4(__m128i w) {
  // Both steps are exact in double, so the conversion to single is the only rounding. Sample 32767
  // gives 1 - 2^-32, which rounds to 1.0f; sample -32768 gives exactly 0.
  const __m128d scale = _mm_set1_pd(1.0 / 4294967296.0), half = _mm_set1_pd(0.5);
  const __m128d a = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(w), scale), half);
  const __m128d b = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w)), scale), half);
  return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}

inline Reals ToReals(const int16_t* p) {
  const __m128i s = Load(p), u = _mm_xor_si128(s, _mm_set1_epi16(int16_t(0x8000)));
  return {ToReal4(_mm_unpacklo_epi16(u, s)), ToReal4(_mm_unpackhi_epi16(u, s))};
}

// trunc(x 65535 + 0.5) - 32768 in double, limited to the signed range; the
// limits are applied before the conversion so that any real converts.
inline __m128i FromReal4(__m128 x) {
  const __m128d k = _mm_set1_pd(65535.0), half = _mm_set1_pd(0.5);
  const __m128d lo = _mm_set1_pd(-1.0), hi = _mm_set1_pd(65536.0);
  const auto convert = [&](__m128 v) {
    const __m128d d = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), k), half);
    // The operand order matters: the maximum returns its second operand for NaN, so NaN becomes -1
    // and is finally stored as -32768. Without the limits an out-of-range real would convert to
    // 0x80000000, and subtracting 32768 would wrap that to a large positive number, storing 32767
    // even for a very negative input.
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(d, lo), hi));
  };
  const __m128i a = convert(x), b = convert(_mm_movehl_ps(x, x));
  return _mm_sub_epi32(_mm_unpacklo_epi64(a, b), _mm_set1_epi32(32768));
}

// The limits in FromReal4 lie one step outside the 16-bit range at each end, -32769 and 32768, and
// the saturating pack brings them in.
inline void StoreReals(int16_t* p, const Reals& v) { Store(p, _mm_packs_epi32(FromReal4(v.lo), FromReal4(v.hi))); }

// min(1, max(0, x)), NaN to 0 as the reference's comparisons give.
inline __m128 Pin(__m128 x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }
// Each mask lane must be all ones or all zeros, as the comparisons give, because the choice is
// made bit by bit.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128 Abs(__m128 x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }

// Runs block(i) on whole blocks of eight and tail(i, n) on the rest.
template <typename Block, typename Tail>
void Run(uint32_t count, Block block, Tail tail) {
  uint32_t i = 0;
  // Because i never passes count, the unsigned difference cannot wrap; a count below 8 goes
  // entirely to the tail.
  for (; count - i >= 8; i += 8) block(i);
  if (i < count) tail(i, count - i);
}

}  // namespace wz_sharpen_sse2

void SharpenRGBS16_SSE2(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* br, const int16_t* bg,
                        const int16_t* bb, int16_t* o0, int16_t* o1, int16_t* o2, uint32_t count, float amount,
                        float threshold, float blend) {
  using namespace wz_sharpen_sse2;
  const __m128 a = _mm_set1_ps(amount), t = _mm_set1_ps(threshold), mix = _mm_set1_ps(blend);
  const __m128 zero = _mm_setzero_ps(), two = _mm_set1_ps(2.0f), quarter = _mm_set1_ps(0.25f);
  const auto step = [&](__m128 v, __m128 blur) {
    // The scaled difference is shrunk towards zero by the threshold and vanishes within it: with
    // amount 2, v 0.5, blur 0.4 and threshold 0.05, e is 0.2 and 0.15 is added.
    const __m128 e = _mm_mul_ps(a, _mm_sub_ps(v, blur));
    const __m128 above = _mm_sub_ps(e, t), below = _mm_add_ps(e, t);
    const __m128 soft = Select(_mm_cmpgt_ps(above, zero), above, _mm_and_ps(_mm_cmplt_ps(below, zero), below));
    return Pin(_mm_add_ps(v, soft));
  };
  const auto quad = [&](__m128 R, __m128 G, __m128 B, __m128 bR, __m128 bG, __m128 bB, __m128 out[3]) {
    const __m128 sr = step(R, bR), sg = step(G, bG), sb = step(B, bB);
    const __m128 L = _mm_mul_ps(_mm_add_ps(_mm_add_ps(R, _mm_mul_ps(two, G)), B), quarter);
    const __m128 Ls = _mm_mul_ps(_mm_add_ps(_mm_add_ps(sr, _mm_mul_ps(two, sg)), sb), quarter);
    const __m128 lit = _mm_cmpgt_ps(L, zero);
    // The sharpened channels count only through their weighted mean; one gain scales the original
    // R, G and B and so keeps their ratios until a channel is pinned. With L 0.4, Ls 0.5 and mix
    // 0.5 the gain is 0.45 / 0.4 = 1.125. The mask clears the result of dividing by zero, so black
    // stays black.
    const __m128 gain = _mm_and_ps(lit, _mm_div_ps(_mm_add_ps(L, _mm_mul_ps(_mm_sub_ps(Ls, L), mix)), L));
    out[0] = Pin(_mm_mul_ps(R, gain));
    out[1] = Pin(_mm_mul_ps(G, gain));
    out[2] = Pin(_mm_mul_ps(B, gain));
  };
  Run(
      count,
      [&](uint32_t i) {
        // All six inputs of the block are loaded before the first store, so an output row that is
        // also an input row does not disturb the block.
        const Reals R = ToReals(r + i), G = ToReals(g + i), B = ToReals(b + i);
        const Reals bR = ToReals(br + i), bG = ToReals(bg + i), bB = ToReals(bb + i);
        __m128 lo[3], hi[3];
        quad(R.lo, G.lo, B.lo, bR.lo, bG.lo, bB.lo, lo);
        quad(R.hi, G.hi, B.hi, bR.hi, bG.hi, bB.hi, hi);
        StoreReals(o0 + i, {lo[0], hi[0]});
        StoreReals(o1 + i, {lo[1], hi[1]});
        StoreReals(o2 + i, {lo[2], hi[2]});
      },
      [&](uint32_t i, uint32_t n) {
        RefOutputSharpenStepS16(r + i, g + i, b + i, br + i, bg + i, bb + i, o0 + i, o1 + i, o2 + i, n, amount,
                                threshold, blend);
      });
}

void SharpenHaloLimitedS16_SSE2(const int16_t* source, const int16_t* blurred, int16_t* plane, uint32_t count,
                                float amount) {
  RefSharpenHaloLimitedS16(source, blurred, plane, count, amount);
}

void AddScaledDifferenceS16_SSE2(const int16_t* y0, int16_t* y1, const int16_t* y3, uint32_t count, float k) {
  using namespace wz_sharpen_sse2;
  const __m128 kv = _mm_set1_ps(k);
  const auto quad = [&](__m128 base, __m128 plane, __m128 sub) {
    return Pin(_mm_add_ps(base, _mm_mul_ps(_mm_sub_ps(plane, sub), kv)));
  };
  Run(
      count,
      [&](uint32_t i) {
        // y1 is both the minuend and the destination. With y0 0.5, y1 0.6, y3 0.5 and k 2 the new
        // y1 is 0.7.
        const Reals base = ToReals(y0 + i), plane = ToReals(y1 + i), sub = ToReals(y3 + i);
        StoreReals(y1 + i, {quad(base.lo, plane.lo, sub.lo), quad(base.hi, plane.hi, sub.hi)});
      },
      [&](uint32_t i, uint32_t n) { RefDeblurStepS16(y0 + i, y1 + i, y3 + i, n, k); });
}

void SharpenDetailS16_SSE2(int16_t* r, int16_t* g, int16_t* b, const int16_t* l, const int16_t* yi, const int16_t* yd,
                           const int16_t* mn, const int16_t* mx, const int16_t* m, uint32_t count,
                           const wz_sharpen_combine_params& params) {
  using namespace wz_sharpen_sse2;
  if (params.fMode == 2) return RefSharpenCombineS16(r, g, b, l, yi, yd, mn, mx, m, count, params);
  const __m128 d = _mm_set1_ps(params.fDetail), span = _mm_set1_ps(params.fHaloSpan);
  // A compression of 1 makes squeeze 0 and leaves differences as they are.
  const __m128 haloBlend = _mm_set1_ps(params.fHaloBlend), squeeze = _mm_set1_ps(1.0f / params.fCompression - 1.0f);
  const __m128 t0 = _mm_set1_ps(params.fTone[0]), t1 = _mm_set1_ps(params.fTone[1]);
  const __m128 t2 = _mm_set1_ps(params.fTone[2]), t3 = _mm_set1_ps(params.fTone[3]);
  const __m128 maskFloor = _mm_set1_ps(params.fMaskFloor);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  // The gain of four samples.
  const auto gainOf = [&](__m128 L, __m128 Yi, __m128 Yd, __m128 lo, __m128 hi, __m128 M) {
    const __m128 K = _mm_add_ps(Yd, _mm_mul_ps(_mm_sub_ps(Yi, Yd), d));
    const __m128 mid = _mm_mul_ps(_mm_add_ps(hi, lo), half), h = _mm_mul_ps(_mm_sub_ps(hi, lo), half);
    const __m128 reach = _mm_mul_ps(span, h);
    // K is held within span times the half range around the middle of lo and hi, and haloBlend
    // lets part of the excess back. With lo 0.4, hi 0.6, span 1 and K 0.7, Kc is 0.6; a blend of
    // 0.25 makes S 0.625.
    const __m128 Kc = _mm_max_ps(_mm_sub_ps(mid, reach), _mm_min_ps(_mm_add_ps(mid, reach), K));
    const __m128 S = _mm_add_ps(Kc, _mm_mul_ps(_mm_sub_ps(K, Kc), haloBlend));
    const __m128 D = _mm_sub_ps(S, L);
    const __m128 a = Abs(D);
    // Large differences shrink more than small ones: with squeeze 1, 0.2 becomes 0.2 / 1.2, about
    // 0.167. The sign is put back in the next step.
    const __m128 Dc = _mm_div_ps(a, _mm_add_ps(_mm_mul_ps(squeeze, a), one));
    const __m128 N = Select(_mm_cmpge_ps(D, zero), _mm_add_ps(L, Dc), _mm_sub_ps(L, Dc));
    // The first ramp looks at the darker of the old and new values, the second at the old one
    // alone.
    const __m128 w1 = Pin(_mm_add_ps(_mm_mul_ps(t0, _mm_min_ps(N, L)), t1));
    const __m128 w2 = Pin(_mm_add_ps(_mm_mul_ps(t2, L), t3));
    // The floor keeps some effect where the mask is 0: M 0 with a floor of 0.2 weighs 0.2, while M
    // 1 weighs 1.
    const __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(M, _mm_mul_ps(_mm_sub_ps(one, M), maskFloor)), w1), w2);
    const __m128 ratio = _mm_and_ps(_mm_cmpgt_ps(L, zero), _mm_div_ps(N, L));
    // A weight of 0 gives a gain of 1 and leaves the pixel alone. Where L is 0 the ratio is masked
    // to 0, so the gain becomes 1 - u.
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ratio, one), u), one);
  };
  Run(
      count,
      [&](uint32_t i) {
        const Reals L = ToReals(l + i), Yi = ToReals(yi + i), Yd = ToReals(yd + i);
        const Reals lo = ToReals(mn + i), hi = ToReals(mx + i), M = ToReals(m + i);
        // Both gains are finished before any plane is rewritten, and the same gains then scale all
        // three planes.
        const __m128 gLo = gainOf(L.lo, Yi.lo, Yd.lo, lo.lo, hi.lo, M.lo);
        const __m128 gHi = gainOf(L.hi, Yi.hi, Yd.hi, lo.hi, hi.hi, M.hi);
        for (int16_t* plane : {r, g, b}) {
          const Reals v = ToReals(plane + i);
          StoreReals(plane + i, {Pin(_mm_mul_ps(gLo, v.lo)), Pin(_mm_mul_ps(gHi, v.hi))});
        }
      },
      [&](uint32_t i, uint32_t n) {
        RefSharpenCombineS16(r + i, g + i, b + i, l + i, yi + i, yd + i, mn + i, mx + i, m + i, n, params);
      });
}

void BlendOverlayDetailS16_SSE2(int16_t* x, const int16_t* y, const int16_t* z, uint32_t count,
                                const wz_output_sharpen_final_params& params) {
  using namespace wz_sharpen_sse2;
  // Equal t0 and t1 give an infinite slope, which Pin turns into a step: 0 up to t0, where zero
  // times infinity is NaN, and 1 above it. Equal t2 and t3 do the same on the falling side.
  const __m128 rise = _mm_set1_ps(1.0f / (params.t1 - params.t0)), fall = _mm_set1_ps(1.0f / (params.t3 - params.t2));
  const __m128 t0 = _mm_set1_ps(params.t0), t3 = _mm_set1_ps(params.t3), amount = _mm_set1_ps(params.fAmount);
  const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
  const auto quad = [&](__m128 X, __m128 Y, __m128 Z) {
    // The detail Y - Z is centred on 0.5, where both overlay branches return X, so equal Y and Z
    // leave the sample as it is.
    const __m128 h = _mm_add_ps(_mm_sub_ps(Y, Z), half);
    const __m128 dark = _mm_mul_ps(_mm_mul_ps(two, X), h);
    const __m128 light = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(two, _mm_sub_ps(one, X)), _mm_sub_ps(one, h)));
    const __m128 o = Pin(Select(_mm_cmple_ps(X, half), dark, light));
    // The weight rises from t0 to t1 and falls from t2 to t3: with t0 0.1, t1 0.3 and X 0.2 the
    // rising factor is 0.5.
    const __m128 w = _mm_mul_ps(
        _mm_mul_ps(Pin(_mm_mul_ps(_mm_sub_ps(X, t0), rise)), Pin(_mm_mul_ps(_mm_sub_ps(t3, X), fall))), amount);
    return _mm_add_ps(X, _mm_mul_ps(_mm_sub_ps(o, X), w));
  };
  Run(
      count,
      [&](uint32_t i) {
        const Reals X = ToReals(x + i), Y = ToReals(y + i), Z = ToReals(z + i);
        StoreReals(x + i, {quad(X.lo, Y.lo, Z.lo), quad(X.hi, Y.hi, Z.hi)});
      },
      [&](uint32_t i, uint32_t n) { RefOutputSharpenFinalS16(x + i, y + i, z + i, n, params); });
}
