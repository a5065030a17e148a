/*
 * Applies local contrast, an edge mask and lightness sharpening to rows of signed 16-bit samples,
 * in which -32768 to 32767 stand for 0 to 65535. Samples are shifted to table indices, looked up
 * in the square-root encoding, worked on as floats and turned back into samples. The first two
 * kernels take eight samples a step and the sharpener four; the remainder goes to the matching Ref
 * function. Contrast and sharpening set the kernel floating-point mode in an inner block that
 * closes before that call, while the edge mask runs in the caller's mode.
 */
#include "raw/simd/wz_detail_kernels_sse2.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "raw/kernels/wz_clarity_kernels.h"
#include "raw/kernels/wz_sharpen_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_detail_sse2 {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128 Set(float v) { return _mm_set1_ps(v); }

// Signed samples + 32768 in 32 bits: the low and the high four.
inline __m128i LowIndex(__m128i v) {
  // Pairing a sample with itself puts it in the top half of a 32-bit lane, and the arithmetic
  // shift brings it down sign-extended: -32768 becomes 0 and 32767 becomes 65535.
  return _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_set1_epi32(32768));
}
inline __m128i HighIndex(__m128i v) {
  return _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16), _mm_set1_epi32(32768));
}

// table[i] for four indices 0..65535.
inline __m128 Gather(const float* table, __m128i index) {
  // SSE2 has no gather instruction, so the indices go through memory. Nothing checks them here:
  // callers must keep them within the table.
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
  return _mm_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
}

// std::clamp(x, 0, 1), NaN passing.
inline __m128 Clamp01(__m128 x) { return _mm_min_ps(Set(1.0f), _mm_max_ps(_mm_setzero_ps(), x)); }

// The clarity gain of four pixels from their luminance index (y + 32768)
// and encoded target u, truncated as the reference truncates it.
inline __m128i Gain(__m128i index, __m128 u) {
  // Undoes the square-root encoding: 0.00390625 is 0.0625 squared, so u = 0 gives 0 and u = 1
  // gives about 1.
  const __m128 root = _mm_add_ps(_mm_mul_ps(Set(0.9394512f), u), Set(0.0625f));
  // At least 1, so a black pixel does not divide by zero.
  const __m128 divisor = _mm_max_ps(_mm_cvtepi32_ps(index), Set(1.0f));
  // 1073725440 is 65535 x 16384, so a target equal to index / 65535 yields 16384, the gain of one.
  const __m128 c = _mm_add_ps(
      _mm_mul_ps(_mm_div_ps(_mm_sub_ps(_mm_mul_ps(root, root), Set(0.00390625f)), divisor), Set(1073725440.0f)),
      Set(0.5f));
  // Caps the gain at 32767, just under two, so that packing to 16 bits loses nothing.
  return _mm_cvttps_epi32(_mm_min_ps(c, Set(32767.5f)));
}

// min(((s + 32768) gain - 536862720) >> 14, 32767) for eight samples and
// gains 0..32767: the unsigned 16 x 16-bit products are exact in 32 bits.
inline __m128i ApplyGain(__m128i s, __m128i gain) {
  // Flipping the top bit adds 32768, giving the unsigned value the gain must scale.
  const __m128i u = _mm_xor_si128(s, _mm_set1_epi16(int16_t(0x8000)));
  const __m128i lo = _mm_mullo_epi16(u, gain), hi = _mm_mulhi_epu16(u, gain);
  // This is 32768 x 16384 less 8192, which removes the sample offset and rounds in one
  // subtraction: s = 0 at gain 16384 leaves 8192, and the shift gives 0 again.
  const __m128i offset = _mm_set1_epi32(536862720);
  const __m128i a = _mm_srai_epi32(_mm_sub_epi32(_mm_unpacklo_epi16(lo, hi), offset), 14);
  const __m128i b = _mm_srai_epi32(_mm_sub_epi32(_mm_unpackhi_epi16(lo, hi), offset), 14);
  // The saturating pack supplies the upper limit of 32767; a zero product shifts to exactly
  // -32768.
  return _mm_packs_epi32(a, b);
}

// The edge mask of four encoded differences: a = d gain / (1 - d + d gain),
// eased twice, to the fifth power.
inline __m128 EdgeMask(__m128 d, __m128 gain) {
  const __m128 zero = _mm_setzero_ps(), one = Set(1.0f), two = Set(2.0f);
  __m128 a = _mm_mul_ps(d, gain);
  const __m128 den = _mm_add_ps(_mm_sub_ps(one, d), a);
  const __m128 positive = _mm_cmpgt_ps(den, zero);
  // Lanes whose denominator is not positive divide by 1 instead, then take 1 or 0 below according
  // to the sign of a.
  const __m128 quotient = _mm_div_ps(a, _mm_or_ps(_mm_and_ps(positive, den), _mm_andnot_ps(positive, one)));
  a = _mm_or_ps(_mm_and_ps(positive, quotient), _mm_andnot_ps(positive, _mm_and_ps(_mm_cmpgt_ps(a, zero), one)));
  // For d = 0.5 and gain 2 the quotient is 0.667; the two easings give 0.889 and 0.988, and the
  // fifth power about 0.94.
  a = _mm_mul_ps(a, _mm_sub_ps(two, a));
  a = _mm_mul_ps(a, _mm_sub_ps(two, a));
  const __m128 s = _mm_mul_ps(a, a);
  return _mm_mul_ps(a, _mm_mul_ps(s, s));
}

// int(x 65535 + 0.5) - 32768 in double, as the reference rounds, held to
// the sample range: a negative sum truncates to at most 0 and so to -32768
// (NaN too), and a sum is held below 70000 before it is truncated.
inline __m128i FromReal(__m128 x) {
  const __m128d scale = _mm_set1_pd(65535.0), half = _mm_set1_pd(0.5);
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(70000.0);
  const auto round = [&](__m128d v) {
    // The operand order matters: max returns its second operand, zero, when the sum is NaN.
    return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(_mm_add_pd(_mm_mul_pd(v, scale), half), zero), top));
  };
  const __m128i v = _mm_unpacklo_epi64(round(_mm_cvtps_pd(x)), round(_mm_cvtps_pd(_mm_movehl_ps(x, x))));
  return _mm_sub_epi32(v, _mm_set1_epi32(32768));
}

// Four signed samples + 32768, in 32 bits.
inline __m128i Index4(const int16_t* p) {
  // Loads eight bytes only, so a block of four reads nothing beyond its own samples.
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_set1_epi32(32768));
}
inline __m128i Min32(__m128i a, __m128i b) {
  // SSE2 has no signed 32-bit minimum or maximum, hence the compare and blend.
  const __m128i less = _mm_cmplt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}
inline __m128i Max32(__m128i a, __m128i b) {
  const __m128i more = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(more, a), _mm_andnot_si128(more, b));
}
// The low 32 bits of a b per lane, as the reference's int32 product.
inline __m128i Mul32(__m128i a, __m128i b) {
  // The multiply takes only lanes 0 and 2, so the shifted copies supply lanes 1 and 3. It is
  // unsigned, but the low 32 bits are the same for signed factors.
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
inline __m128 SelectPs(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128 Abs(__m128 x) { return _mm_andnot_ps(Set(-0.0f), x); }
inline __m128 Pow4(__m128 x) {
  const __m128 s = _mm_mul_ps(x, x);
  return _mm_mul_ps(s, s);
}
inline __m128 Pow16(__m128 x) { return Pow4(Pow4(x)); }
// +1 where the mask is set, -1 elsewhere.
inline __m128 Sign(__m128 positive) { return SelectPs(positive, Set(1.0f), Set(-1.0f)); }
// b / den where den > 0, else 1.
inline __m128 SafeRatio(__m128 b, __m128 den) {
  const __m128 positive = _mm_cmpgt_ps(den, _mm_setzero_ps());
  return SelectPs(positive, _mm_div_ps(b, SelectPs(positive, den, Set(1.0f))), Set(1.0f));
}

// Back from the square-root encoding, pinned, into four samples.
inline __m128i FromEncoded(__m128 x) {
  // Pinning first keeps the result within 0 to 65535 before the offset: 0.5 decodes to about
  // 0.27936, or 18308, and is stored as -14460.
  const __m128 p = _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), Set(1.0f));
  const __m128 root = _mm_add_ps(_mm_mul_ps(Set(0.9394512f), p), Set(0.0625f));
  const __m128 v =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(root, root), Set(0.00390625f)), Set(65535.0f)), Set(0.5f));
  return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));
}
inline void Store4(int16_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(v, v)); }

}  // namespace wz_detail_sse2

// Works in place: one gain per pixel, from its luminance against the blurred one, scales the three
// channels alike.
void ApplyLocalContrastS16_SSE2(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count, float amount) {
  using namespace wz_detail_sse2;
  // Rounds down to a multiple of eight: a count of 13 gives 8 here and 5 for the reference.
  const uint32_t whole = count & ~7u;
  {
    wz_sse2_kernel_mode mode;
    const float* e = SqrtEncodingTable();
    float k = amount;
    // Negative amounts are bent so that they act sooner: -0.5 gives 0.5 x 0.75 x 0.75 - 1, about
    // -0.72. Both ends hold, 0 staying 0 and -1 staying -1.
    if (amount < 0.0f) {
      const float s = amount + 1.0f;
      const float f = s * 0.5f + 0.5f;
      k = s * f * f - 1.0f;
    }
    const __m128 vk = Set(k), one = Set(1.0f), two = Set(2.0f);
    const auto target = [&](__m128i index, __m128i blurIndex) {
      const __m128 o = Gather(e, index);
      const __m128 t = _mm_sub_ps(_mm_mul_ps(two, o), one);
      const __m128 t2 = _mm_mul_ps(t, t);
      // The weight is 1 at mid encoding and falls to 0 at black and white, so the extremes are not
      // pushed.
      const __m128 m = _mm_sub_ps(one, _mm_mul_ps(t2, t2));
      const __m128 m2 = _mm_mul_ps(m, m);
      const __m128 w = _mm_mul_ps(m2, m2);
      const __m128 u = _mm_add_ps(o, _mm_mul_ps(_mm_mul_ps(vk, w), _mm_sub_ps(o, Gather(e, blurIndex))));
      return Gain(index, Clamp01(u));
    };
    for (uint32_t i = 0; i < whole; i += 8) {
      const __m128i vr = Load(r + i), vg = Load(g + i), vb = Load(b + i), vblur = Load(blur + i);
      // (r + 2 g + b + 2) >> 2 in 32 bits, plus 32768.
      const auto luma = [](__m128i r4, __m128i g4, __m128i b4) {
        // The three indices carry four offsets of 32768 between them; these come off together with
        // the rounding 2 before the shift.
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(r4, b4), _mm_add_epi32(g4, g4));
        return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(2 - 4 * 32768)), 2),
                             _mm_set1_epi32(32768));
      };
      const __m128i lo = luma(LowIndex(vr), LowIndex(vg), LowIndex(vb));
      const __m128i hi = luma(HighIndex(vr), HighIndex(vg), HighIndex(vb));
      const __m128i gain = _mm_packs_epi32(target(lo, LowIndex(vblur)), target(hi, HighIndex(vblur)));
      Store(r + i, ApplyGain(vr, gain));
      Store(g + i, ApplyGain(vg, gain));
      Store(b + i, ApplyGain(vb, gain));
    }
  }
  // The tail gets the caller's amount, not the bent k.
  RefClarityS16(r + whole, g + whole, b + whole, blur + whole, count - whole, amount);
}

// Overwrites mx with the mask made from the encoded distance between mn and mx. Both are loaded
// before the store, so the update in place reads original values.
void ApplyContrastCurveS16_SSE2(const int16_t* mn, int16_t* mx, uint32_t count, float gain) {
  using namespace wz_detail_sse2;
  const uint32_t whole = count & ~7u;
  const float* e = SqrtEncodingTable();
  const __m128 vg = Set(gain);
  // The caller's SSE modes stand, as for the reference.
  for (uint32_t i = 0; i < whole; i += 8) {
    const __m128i lo = Load(mn + i), hi = Load(mx + i);
    const __m128 d0 = _mm_sub_ps(Gather(e, LowIndex(hi)), Gather(e, LowIndex(lo)));
    const __m128 d1 = _mm_sub_ps(Gather(e, HighIndex(hi)), Gather(e, HighIndex(lo)));
    Store(mx + i, _mm_packs_epi32(FromReal(EdgeMask(d0, vg)), FromReal(EdgeMask(d1, vg))));
  }
  RefEdgeMaskS16(mn + whole, mx + whole, count - whole, gain);
}

void SharpenLightnessS16_SSE2(const int16_t* y, const int16_t* small, const int16_t* large, const int16_t* mn,
                              const int16_t* mx, const int16_t* mask, int16_t* out, uint32_t count,
                              const wz_sharpen_luma_params& params, uint32_t mode) {
  using namespace wz_detail_sse2;
  const uint32_t whole = count & ~3u;
  {
    wz_sse2_kernel_mode fpu;
    const float* e = SqrtEncodingTable();
    const float* p = params.p;
    const __m128 zero = _mm_setzero_ps(), one = Set(1.0f), two = Set(2.0f), half = Set(0.5f);
    const __m128 p0 = Set(p[0]), p1 = Set(p[1]), p3 = Set(p[3]), p4 = Set(p[4]), p5 = Set(p[5]), p6 = Set(p[6]);
    const __m128 p7 = Set(p[7]), p8 = Set(p[8]), p9 = Set(p[9]), p10 = Set(p[10]), p11 = Set(p[11]);
    // The detail weight in 256ths, for the integer blend: 0.5 becomes 128.
    const __m128i detailWeight = _mm_set1_epi32(int32_t(std::lround(256.0f * p[2])));
    for (uint32_t i = 0; i < whole; i += 4) {
      __m128 m = one;
      if (params.fEdgeMask) {
        const __m128 u = _mm_div_ps(_mm_cvtepi32_ps(Index4(mask + i)), Set(65535.0f));
        // p0 is the floor of the mask: u = 0.25 with p0 = 0.2 gives 0.4. Without the edge mask m
        // stays 1 and the mask plane is not read.
        m = _mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(one, u), p0));
      }
      // Outputs the mask itself. It must leave before the loads below, since the other planes may
      // be null in this mode.
      if (mode == 4) {
        Store4(out + i, FromEncoded(m));
        continue;
      }
      const __m128i yi = Index4(y + i), si = Index4(small + i), li = Index4(large + i);
      const __m128 ye = Gather(e, yi), se = Gather(e, si), le = Gather(e, li);
      if (mode == 1) {
        // Blends from y - large at p7 = 0 to y - small at p7 = 1, in encoded values.
        const __m128 a =
            _mm_add_ps(_mm_sub_ps(ye, le), _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(ye, se), _mm_sub_ps(ye, le)), p7));
        const __m128 sigma = Sign(_mm_cmpnlt_ps(a, zero));
        const __m128 b0 = _mm_mul_ps(Abs(a), p11);
        const __m128 b = SafeRatio(b0, _mm_sub_ps(_mm_add_ps(b0, one), Abs(a)));
        // Shows the signed detail around mid encoding: a = 0.2 with p11 = 2 gives b = 1/3 and an
        // output of about 0.78.
        Store4(out + i,
               FromEncoded(_mm_add_ps(half, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, sigma), b), _mm_sub_ps(two, b)))));
        continue;
      }
      // The blend of the detail towards the centre, in integers.
      const __m128i d = _mm_sub_epi32(si, li);
      __m128i v = _mm_add_epi32(
          d, _mm_srai_epi32(_mm_add_epi32(Mul32(_mm_sub_epi32(li, yi), detailWeight), _mm_set1_epi32(128)), 8));
      // Holds v between 0 and d, so si - v lies between the small and large samples and is a valid
      // table index. For si 1100, li 1000, yi 1050 and weight 128, v is 100 - 25 = 75.
      v = Max32(Min32(v, Max32(d, _mm_setzero_si128())), Min32(d, _mm_setzero_si128()));
      const __m128 z = Gather(e, _mm_sub_epi32(si, v));
      const __m128 r = _mm_sub_ps(one, _mm_mul_ps(m, p1));
      const __m128 h0 = _mm_sub_ps(se, _mm_add_ps(le, _mm_mul_ps(r, _mm_sub_ps(z, le))));
      const __m128 h = _mm_add_ps(
          h0,
          _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(Set(0.9375f), r)), _mm_sub_ps(ye, se)), h0), p7));
      const __m128 sigma = Sign(_mm_cmpge_ps(h, zero));
      const __m128 a = Abs(h);
      const __m128 b = _mm_mul_ps(a, p6);
      // The sixteenth power makes q rise fast: a ratio of 0.1 already gives about 0.81.
      const __m128 q = _mm_sub_ps(one, Pow16(_mm_sub_ps(one, SafeRatio(b, _mm_sub_ps(_mm_add_ps(b, one), a)))));
      __m128 G = one, A = one;
      if (mode != 2) {
        const __m128 g = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(two, le), _mm_sub_ps(two, le)), one);
        // t1 fades at both black and white. t2 uses only the positive part of g, so it stays 1 in
        // the shadows and fades towards white.
        const __m128 t1 = Pow4(_mm_sub_ps(one, Pow4(g)));
        const __m128 gp = _mm_sub_ps(one, Pow4(_mm_max_ps(g, zero)));
        const __m128 t2 = _mm_mul_ps(gp, gp);
        const __m128 H = _mm_sub_ps(one, Pow16(_mm_sub_ps(one, a)));
        // Strong positive h takes t1 and strong negative h takes t2; h near zero takes their mean.
        G = _mm_add_ps(t2, _mm_mul_ps(_mm_sub_ps(t1, t2), _mm_add_ps(half, _mm_mul_ps(_mm_mul_ps(half, sigma), H))));
        G = _mm_add_ps(G, _mm_mul_ps(p8, _mm_sub_ps(one, G)));
        A = _mm_add_ps(t1, _mm_mul_ps(p8, _mm_sub_ps(one, t1)));
      }
      const __m128 lo = Gather(e, Index4(mn + i)), hi = Gather(e, Index4(mx + i));
      // 1 where the neighbourhood is flat, falling quickly with its range: a range of 0.5 gives
      // 0.0625.
      const __m128 W = Pow4(_mm_sub_ps(one, _mm_sub_ps(hi, lo)));
      const __m128 K =
          _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(p10, W), _mm_mul_ps(p10, W)), p4), one), G);
      __m128 D = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(half, A), m), p3), _mm_sub_ps(two, W)),
                            _mm_sub_ps(se, z));
      // Limits the change to K times the room up to hi and down to lo. With se 0.55, lo 0.4, hi
      // 0.6 and K = 1, D stays within -0.15 to 0.05.
      D = _mm_min_ps(_mm_mul_ps(K, _mm_sub_ps(hi, se)), D);
      D = _mm_max_ps(_mm_mul_ps(K, _mm_sub_ps(lo, se)), D);
      const __m128 o = _mm_min_ps(_mm_max_ps(_mm_add_ps(mode == 2 ? half : ye, D), zero), one);
      const __m128 k = _mm_mul_ps(
          _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, q),
                                                                 _mm_add_ps(_mm_mul_ps(q, _mm_sub_ps(two, p9)), p9)),
                                                      _mm_mul_ps(q, q)),
                                           q),
                                sigma),
                     G),
          p5);
      // The last term scales with the distance to the nearer end, so black and white do not move:
      // o = 0.8 with k = 0.5 gives 0.9.
      Store4(out + i, FromEncoded(_mm_add_ps(o, _mm_mul_ps(k, _mm_min_ps(_mm_sub_ps(one, o), o)))));
    }
  }
  // Planes a mode does not read may be null.
  const auto skip = [whole](const int16_t* plane) { return plane ? plane + whole : plane; };
  RefSharpenLumaS16(skip(y), skip(small), skip(large), skip(mn), skip(mx), skip(mask), out + whole, count - whole,
                    params, mode);
}
