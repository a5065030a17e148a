// SSE2 forms of the per-pixel float matrix and curve operations. Each gives
// the reference result bit for bit, except that the matrix forms write 0.0
// into the fourth float of every pixel of a stride-4 row (which the
// reference leaves).
#include <cmath>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelsSSE2.h"
#include "color/kernels/ZelvSSE2Common.h"

namespace {

using namespace zelv_sse2;

// Only bit 31 of each lane is set. ANDNOT with this mask gives the absolute value and XOR flips
// the sign, which is how the signed curves below use it.
inline __m128 SignMask() { return _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u))); }
// _mm_set_epi32 names the highest lane first, so the zero lands in lane 3. AND keeps the three
// channels, ANDNOT picks out the fourth.
inline __m128 Lane3Clear() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }
// The power is taken in double and rounded to float once, at the end. A float or vector
// approximation could differ in the last bit and break the match with the reference.
inline float Powf(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }

// Runs `op` on each pixel's first three floats. With a stride that is a
// multiple of 4 the pixel is loaded whole and its fourth float put back
// unchanged; otherwise only three floats are touched.
template <typename Op>
inline void EachPixel(float* px, uint32_t count, uint32_t stride, Op op) {
  // The stride counts floats. Only when it is 4, 8 and so on does a four-float load and store stay
  // inside one pixel; with a stride of 3 the store would overwrite the next pixel's first channel.
  if (stride % 4 == 0) {
    const __m128 keep = Lane3Clear();
    for (uint32_t n = 0; n < count; ++n, px += stride) {
      const __m128 v = _mm_loadu_ps(px);
      // Lane 3 of the result is discarded here, so an op may leave anything in it, even a NaN.
      _mm_storeu_ps(px, _mm_or_ps(_mm_and_ps(keep, op(v)), _mm_andnot_ps(keep, v)));
    }
  } else {
    for (uint32_t n = 0; n < count; ++n, px += stride) Store3(px, op(Load3(px)));
  }
}

// The nine coefficients are stored by rows, but c0, c1 and c2 are columns: m[0], m[3] and m[6] are
// what the first channel adds to each output. Broadcasting one input per column avoids horizontal
// adds.
template <bool Offset, bool Clamp>
void Matrix(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* m = static_cast<const ZelvMatrixParams*>(p);
  const __m128 c0 = _mm_set_ps(0.0f, m->m[6], m->m[3], m->m[0]);
  const __m128 c1 = _mm_set_ps(0.0f, m->m[7], m->m[4], m->m[1]);
  const __m128 c2 = _mm_set_ps(0.0f, m->m[8], m->m[5], m->m[2]);
  const __m128 off = _mm_set_ps(0.0f, m->offset[2], m->offset[1], m->offset[0]);
  const __m128 keep = Lane3Clear();
  auto one = [&](__m128 v) {
    const __m128 x = _mm_shuffle_ps(v, v, 0x00), y = _mm_shuffle_ps(v, v, 0x55), z = _mm_shuffle_ps(v, v, 0xAA);
    // The order (x + y) + z, then the offset, is part of the result: float addition is not
    // associative, so regrouping can change the last bit.
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
    if (Offset) r = _mm_add_ps(r, off);
    if (Clamp) r = Clamp01(r);
    return r;
  };
  // Lane 3 holds 0 times each input, which is NaN for an infinite input. The mask, not the
  // arithmetic, therefore guarantees the 0.0. Wider strides take the other branch and keep their
  // fourth float.
  if (stride == 4) {
    for (uint32_t n = 0; n < count; ++n, px += 4) _mm_storeu_ps(px, _mm_and_ps(one(_mm_loadu_ps(px)), keep));
  } else {
    for (uint32_t n = 0; n < count; ++n, px += stride) Store3(px, one(Load3(px)));
  }
}

void Scale(float* px, uint32_t count, uint32_t stride, const void* p) {
  const float* f = static_cast<const ZelvMatrixParams*>(p)->factor;
  const __m128 k = _mm_set_ps(0.0f, f[2], f[1], f[0]);
  EachPixel(px, count, stride, [&](__m128 v) { return Clamp01(_mm_mul_ps(v, k)); });
}

void Spread(float* px, uint32_t count, uint32_t stride, const void* p) {
  const float* f = static_cast<const ZelvMatrixParams*>(p)->factor;
  const __m128 k = _mm_set_ps(0.0f, f[2], f[1], f[0]);
  EachPixel(px, count, stride, [&](__m128 v) { return Clamp01(_mm_mul_ps(_mm_shuffle_ps(v, v, 0), k)); });
}

void WeightedSum(float* px, uint32_t count, uint32_t stride, const void* p) {
  const float* f = static_cast<const ZelvMatrixParams*>(p)->factor;
  const __m128 k = _mm_set_ps(0.0f, f[2], f[1], f[0]);
  EachPixel(px, count, stride, [&](__m128 v) {
    const __m128 t = _mm_mul_ps(v, k);
    // Adds lane 1 and then lane 2 into lane 0. The single-lane adds leave stale products in the
    // upper lanes, which the final move replaces with zeros.
    __m128 s = _mm_add_ss(t, _mm_shuffle_ps(t, t, 0x55));
    s = _mm_add_ss(s, _mm_shuffle_ps(t, t, 0xAA));
    // Only lane 0 is kept: the other two channels become 0.0.
    return _mm_move_ss(_mm_setzero_ps(), Clamp01(s));
  });
}

// Computes 1.6y, 2.694(x - y) + 0.5 and 1.0776(y - z) + 0.5 in one subtract, multiply and add.
// Three equal inputs of 0.5 give 0.8, 0.5, 0.5: the difference channels rest at 0.5.
void XYZToOpponent(float* px, uint32_t count, uint32_t stride, const void*) {
  const __m128 scale = _mm_set_ps(0.0f, 1.0775861740112305f, 2.693965435028076f, 1.6f);
  // -0.0 adds nothing, also to a -0.0 channel 0.
  const __m128 add = _mm_set_ps(-0.0f, 0.5f, 0.5f, -0.0f);
  const __m128 lane0 = _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1));
  const __m128 notLane0 = _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, 0));
  // This must stay the first operand of the min below. MINPS returns its second operand when
  // either is NaN, so swapping them would turn a NaN in channel 0 into 1.
  const __m128 one = _mm_set1_ps(1.0f);
  EachPixel(px, count, stride, [&](__m128 v) {
    const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 1));                        // y, x, y
    const __m128 b = _mm_and_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 1, 3)), notLane0);  // 0, y, z
    const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a, b), scale), add);
    // Channel 0 is only capped at 1 (a NaN stays NaN); the others clamp.
    const __m128 capped = _mm_min_ps(one, r);
    return _mm_or_ps(_mm_and_ps(lane0, capped), _mm_andnot_ps(lane0, Clamp01(r)));
  });
}

// Undoes XYZToOpponent up to rounding and clamping: 0.625 is 1 / 1.6, and the other two factors
// are 1.6 divided by the forward scales. The input 0.8, 0.5, 0.5 returns to 0.5, 0.5, 0.5.
void OpponentToXYZ(float* px, uint32_t count, uint32_t stride, const void*) {
  EachPixel(px, count, stride, [&](__m128 v) {
    const __m128 L = _mm_shuffle_ps(v, v, 0x00);
    const __m128 ab = _mm_sub_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 2, 2, 1)), _mm_set1_ps(0.5f));
    const __m128 t = _mm_mul_ps(ab, _mm_set_ps(0.0f, 1.4847999811172485f, 0.0f, 0.5939200520515442f));
    // The XOR flips the sign of lane 2 only, so one add yields L + t in lane 0 and L - t in lane
    // 2.
    const __m128 sums =
        _mm_mul_ps(_mm_add_ps(L, _mm_xor_ps(t, _mm_set_ps(0.0f, -0.0f, 0.0f, 0.0f))), _mm_set1_ps(0.625f));
    const __m128 clamped = Clamp01(sums);
    // The middle channel depends on L alone and is not clamped, so it may leave 0..1. Taking it
    // from the sums would also let an infinite third channel in, as infinity times 0 is NaN.
    const __m128 middle = _mm_mul_ps(L, _mm_set1_ps(0.625f));
    const __m128 lane1 = _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, 0));
    return _mm_or_ps(_mm_and_ps(lane1, middle), _mm_andnot_ps(lane1, clamped));
  });
}

// Table curves: four samples per pass, gathered from `stride` apart; the
// pixels left over run the reference kernel itself. The table index is
// limited as the reference limits it (-1 .. K, NaN to 0), so no lane reads
// outside the guarded table.
inline __m128 Gather(const float* ch, size_t stride) {
  return _mm_setr_ps(ch[0], ch[stride], ch[2 * stride], ch[3 * stride]);
}

// Writes exactly four floats, one per pixel, and leaves the other channels alone. Lane k belongs
// to pixel k, as in Gather.
inline void Scatter(float* ch, size_t stride, __m128 y) {
  _mm_store_ss(ch, y);
  _mm_store_ss(ch + stride, _mm_shuffle_ps(y, y, 0x55));
  _mm_store_ss(ch + 2 * stride, _mm_shuffle_ps(y, y, 0xAA));
  _mm_store_ss(ch + 3 * stride, _mm_shuffle_ps(y, y, 0xFF));
}

// Here t is a position in table entries. For 2.25 the result lies a quarter of the way from
// table[2] to table[3]. Truncation is toward zero, so -0.5 gives index 0 and fraction -0.5,
// extrapolating below table[0]. At -1 the result is table[-1] itself, and at top the entry top + 1
// is read with weight 0, so both must exist.
inline __m128 TableLookup(const float* table, __m128 t, float top) {
  // NaN has to become 0 before the limits are applied: MAXPS would return its second operand, -1,
  // and select table[-1] instead of table[0].
  t = _mm_and_ps(t, _mm_cmpord_ps(t, t));
  t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-1.0f)), _mm_set1_ps(top));
  const __m128i i = _mm_cvttps_epi32(t);
  const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(i));
  int32_t idx[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(idx), i);
  const __m128 lo = _mm_set_ps(table[idx[3]], table[idx[2]], table[idx[1]], table[idx[0]]);
  const __m128 hi = _mm_set_ps(table[idx[3] + 1], table[idx[2] + 1], table[idx[1] + 1], table[idx[0] + 1]);
  return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), f));
}

void Curve2048(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  float* ch = px + c->channel;
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4, ch += size_t(4) * stride)
    Scatter(ch, stride, Clamp01(TableLookup(c->table, _mm_mul_ps(Gather(ch, stride), _mm_set1_ps(2048.0f)), 2048.0f)));
  // Ten pixels make two passes, and pixels 8 and 9 go to the scalar kernel. It gets the start of
  // the pixel rather than ch, because p already carries the channel number.
  if (n < count) ZelvCurve2048(px + size_t(n) * stride, count - n, stride, p);
}

// Evaluates the curve on the magnitude and puts the sign back. With a table exponent, -0.25 looks
// up entry 512 and returns its negative.
void SignedGamma(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  const float g = c->curve->g;
  // A NaN exponent fails both comparisons, so every lane then uses the power function.
  const bool tableAllowed = g >= 0.4f && g <= 2.5f;
  const __m128 allowed = tableAllowed ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
  const __m128 sign = SignMask();
  float* ch = px + c->channel;
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4, ch += size_t(4) * stride) {
    const __m128 x = Gather(ch, stride);
    const __m128 u = _mm_andnot_ps(sign, x);
    // A NaN input compares false and takes the power path, so TableLookup's NaN-to-0 rule does not
    // decide its result.
    const __m128 table = _mm_and_ps(allowed, _mm_cmple_ps(u, _mm_set1_ps(1.0f)));
    // All four lanes are looked up, including those above 1. The index limit makes that possible,
    // and their values are masked out below.
    __m128 y = TableLookup(c->table, _mm_mul_ps(u, _mm_set1_ps(2048.0f)), 2048.0f);
    const int tmask = _mm_movemask_ps(table);
    if (tmask != 0xF) {
      // The power function only for the passes that need it.
      float uu[4], pw[4];
      _mm_storeu_ps(uu, u);
      for (int k = 0; k < 4; ++k) pw[k] = (tmask >> k) & 1 ? 0.0f : Powf(uu[k], g);
      y = _mm_or_ps(_mm_and_ps(table, y), _mm_andnot_ps(table, _mm_loadu_ps(pw)));
    }
    // -0.0 is not less than zero, so it keeps the unsigned result.
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    Scatter(ch, stride, _mm_xor_ps(y, _mm_and_ps(negative, sign)));
  }
  if (n < count) ZelvSignedGamma(px + size_t(n) * stride, count - n, stride, p);
}

void SignedSqrt(float* px, uint32_t count, uint32_t stride, const void* p) {
  float* ch = px + static_cast<const ZelvCurveParams*>(p)->channel;
  const __m128 sign = SignMask();
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4, ch += size_t(4) * stride) {
    const __m128 x = Gather(ch, stride);
    const __m128 r = _mm_sqrt_ps(_mm_andnot_ps(sign, x));
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    Scatter(ch, stride, _mm_xor_ps(r, _mm_and_ps(negative, sign)));
  }
  if (n < count) ZelvSignedSqrt(px + size_t(n) * stride, count - n, stride, p);
}

// Uses the table up to the threshold and a power formula above it, both on the magnitude. The tail
// pointer is read before the loop, so it must be valid even if no pixel reaches the tail.
void Curve2048Tail(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  const ZelvCurveTail Q = *c->tail;
  // The position v is already multiplied by 2048, so the slope is divided by it: for |x| = 0.5, v
  // is 1024 and v * slope is 0.5a.
  const float slope = Q.a / 2048.0f;
  const __m128 N = _mm_set1_ps(float(c->threshold));
  const __m128 twoT0 = _mm_set1_ps(2.0f * c->table[0]);
  const __m128 sign = SignMask();
  float* ch = px + c->channel;
  uint32_t n = 0;
  for (; n + 4 <= count; n += 4, ch += size_t(4) * stride) {
    const __m128 x = Gather(ch, stride);
    const __m128 v = _mm_mul_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(2048.0f));
    // A value equal to the threshold stays with the table. So does NaN, which TableLookup reads as
    // position 0.
    const __m128 tail = _mm_cmplt_ps(N, v);
    __m128 y = TableLookup(c->table, v, 2048.0f);
    if (const int tmask = _mm_movemask_ps(tail)) {
      float vv[4], pw[4];
      _mm_storeu_ps(vv, v);
      for (int k = 0; k < 4; ++k) pw[k] = (tmask >> k) & 1 ? Powf(vv[k] * slope + Q.b, Q.g) + Q.c : 0.0f;
      y = _mm_or_ps(_mm_andnot_ps(tail, y), _mm_and_ps(tail, _mm_loadu_ps(pw)));
    }
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());
    // Negative inputs are mirrored about table[0], not about zero. With table[0] = 0.1 and y = 0.6
    // the result is 0.2 - 0.6 = -0.4, as far below 0.1 as 0.6 is above.
    y = _mm_or_ps(_mm_andnot_ps(negative, y), _mm_and_ps(negative, _mm_sub_ps(twoT0, y)));
    Scatter(ch, stride, y);
  }
  if (n < count) ZelvCurve2048Tail(px + size_t(n) * stride, count - n, stride, p);
}

}  // namespace

// The kernels share one parameter list, but p differs by slot: matrix parameters for 3 to 8,
// unused for 9 and 10, curve parameters for 11 to 13 and 16. A null result, as for 14 and 15,
// means there is no SSE2 form to install.
ZelvAnyKernel ZelvFloatOpSSE2(unsigned slot) {
  switch (slot) {
    case 3: return Erase(&Matrix<true, false>);
    case 4: return Erase(&Matrix<true, true>);
    case 5: return Erase(&Matrix<false, true>);
    case 6: return Erase(&Scale);
    case 7: return Erase(&Spread);
    case 8: return Erase(&WeightedSum);
    case 9: return Erase(&XYZToOpponent);
    case 10: return Erase(&OpponentToXYZ);
    case 11: return Erase(&Curve2048);
    case 12: return Erase(&SignedGamma);
    case 13: return Erase(&SignedSqrt);
    case 16: return Erase(&Curve2048Tail);
    default: return nullptr;
  }
}
