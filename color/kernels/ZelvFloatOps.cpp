// Per-pixel float matrix and curve operations of the step chains. Every
// intermediate is a 32-bit float (the folder builds without contraction).
#include <cmath>

#include "color/kernels/ZelvKernels.h"
#include "color/kernels/ZelvKernelTable.h"

namespace {

inline float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

// Raises in double and rounds once to float.
inline float Powf(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }

// Table lookup at v with K steps. The table has guard entries at -1 and
// K + 1; v is limited to -1 .. K (NaN to 0) so that no index leaves them,
// which leaves every in-range result unchanged.
inline float Lookup(const float* t, float v, uint32_t steps) {
  if (!(v == v)) v = 0.0f;
  const float hi = float(steps);
  if (v < -1.0f) v = -1.0f;
  if (v > hi) v = hi;
  // Truncation goes toward zero: -0.5 gives index 0 with fraction -0.5, which extends the first
  // interval below t[0]. At v = K the next entry is still read, with weight 0, hence the upper
  // guard.
  const int i = int(v);
  const float lo = t[i];
  return lo + (t[i + 1] - lo) * (v - float(i));
}

// The matrix is row-major. All three inputs are read before the first write because the result
// replaces them; a fourth channel is left alone. A null offset means none is added.
void Matrix3(float* px, uint32_t count, uint32_t stride, const float* m, const float* o, bool clamp) {
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const float x = px[0], y = px[1], z = px[2];
    for (int r = 0; r < 3; ++r) {
      float v = m[3 * r] * x;
      v = v + m[3 * r + 1] * y;
      v = v + m[3 * r + 2] * z;
      if (o) v = v + o[r];
      px[r] = clamp ? Clamp01(v) : v;
    }
  }
}

}  // namespace

void ZelvMatrixOffsetUnclamped(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* m = static_cast<const ZelvMatrixParams*>(p);
  Matrix3(px, count, stride, m->m, m->offset, false);
}

void ZelvMatrixOffsetClamped(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* m = static_cast<const ZelvMatrixParams*>(p);
  Matrix3(px, count, stride, m->m, m->offset, true);
}

void ZelvMatrixClamped(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* m = static_cast<const ZelvMatrixParams*>(p);
  Matrix3(px, count, stride, m->m, nullptr, true);
}

void ZelvScaleClamped(float* px, uint32_t count, uint32_t stride, const void* p) {
  const float* f = static_cast<const ZelvMatrixParams*>(p)->factor;
  for (uint32_t n = 0; n < count; ++n, px += stride)
    for (int c = 0; c < 3; ++c) px[c] = Clamp01(px[c] * f[c]);
}

// Channel 0 is saved first, since the loop overwrites it before channels 1 and 2 are computed.
void ZelvSpreadClamped(float* px, uint32_t count, uint32_t stride, const void* p) {
  const float* f = static_cast<const ZelvMatrixParams*>(p)->factor;
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const float x = px[0];
    for (int c = 0; c < 3; ++c) px[c] = Clamp01(x * f[c]);
  }
}

// The sum lands in channel 0, and the other two are cleared so that no stale values reach later
// operations.
void ZelvWeightedSumClamped(float* px, uint32_t count, uint32_t stride, const void* p) {
  const float* f = static_cast<const ZelvMatrixParams*>(p)->factor;
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    float v = px[0] * f[0];
    v = v + px[1] * f[1];
    v = v + px[2] * f[2];
    px[0] = Clamp01(v);
    px[1] = 0.0f;
    px[2] = 0.0f;
  }
}

// Channel 0 is limited only from above, so a negative y stays negative; y above 0.625 saturates at
// 1. Equal x, y and z put both difference channels at 0.5, their neutral value.
void ZelvXYZToOpponent(float* px, uint32_t count, uint32_t stride, const void*) {
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const float x = px[0], y = px[1], z = px[2];
    float c0 = 1.6f * y;
    if (c0 > 1.0f) c0 = 1.0f;
    px[0] = c0;
    px[1] = Clamp01((x - y) * 2.693965435028076f + 0.5f);
    px[2] = Clamp01((y - z) * 1.0775861740112305f + 0.5f);
  }
}

void ZelvOpponentToXYZ(float* px, uint32_t count, uint32_t stride, const void*) {
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    const float x = px[0], y = px[1], z = px[2];
    px[0] = Clamp01((x + (y - 0.5f) * 0.5939200520515442f) * 0.625f);
    px[1] = x * 0.625f;
    px[2] = Clamp01((x - (z - 0.5f) * 1.4847999811172485f) * 0.625f);
  }
}

// An input of 0.5 reads entry 1024. Inputs above 1 hold the last entry, and the result is clamped
// to 0..1.
void ZelvCurve2048(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) *ch = Clamp01(Lookup(c->table, *ch * 2048.0f, 2048));
}

// The curve is mirrored through zero: with g = 2, -0.25 looks up 0.25 at entry 512 and returns
// about -0.0625. The table serves only magnitudes up to 1 and exponents from 0.4 to 2.5;
// everything else, NaN included, takes the direct power. The table must sample the same power, or
// the two branches will not meet at 1.
void ZelvSignedGamma(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  const float g = c->curve->g;
  const bool table = g >= 0.4f && g <= 2.5f;
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) {
    const float x = *ch, u = std::fabs(x);
    float r = (u <= 1.0f && table) ? Lookup(c->table, u * 2048.0f, 2048) : Powf(u, g);
    *ch = x < 0.0f ? -r : r;
  }
}

void ZelvSignedSqrt(float* px, uint32_t count, uint32_t stride, const void* p) {
  float* ch = px + static_cast<const ZelvCurveParams*>(p)->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) {
    const float x = *ch;
    const float r = float(std::sqrt(double(std::fabs(x))));
    *ch = x < 0.0f ? -r : r;
  }
}

// Computes (a * u + b)^g + c on the magnitude u; a negative base yields just c, which keeps a
// fractional power from producing NaN. Negative inputs return s minus the result, which is
// continuous at zero only when s is twice the curve's value there.
void ZelvParametricPower(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  const ZelvParametricCurve P = *c->curve;
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) {
    const float x = *ch, u = std::fabs(x);
    const float t = P.a * u + P.b;
    float r = t >= 0.0f ? Powf(t, P.g) + P.c : P.c;
    *ch = x < 0.0f ? P.s - r : r;
  }
}

// Here c is the slope of the linear part below d and e is the offset of the power part, whereas
// ZelvParametricPower uses c as its offset. An input exactly at d takes the power part.
void ZelvParametricToe(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  const ZelvParametricCurve P = *c->curve;
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) {
    const float x = *ch, u = std::fabs(x);
    float r;
    if (u >= P.d) {
      const float t = P.a * u + P.b;
      r = t >= 0.0f ? Powf(t, P.g) + P.e : P.e;
    } else {
      r = P.c * u + P.f;
    }
    *ch = x < 0.0f ? P.s - r : r;
  }
}

namespace {

// The threshold is counted in table steps, not input units. With 2048 steps and a threshold of
// 2048, x = 0.5 gives v = 1024 and reads the table, while x = 1.5 gives 3072 and takes the power
// tail. Results are not clamped.
void TailedCurve(float* px, uint32_t count, uint32_t stride, const ZelvCurveParams* c, uint32_t steps) {
  const float K = float(steps);
  const ZelvCurveTail Q = *c->tail;
  // Dividing by K here lets the tail work on the scaled v: v * slope equals a * |x|.
  const float slope = Q.a / K;
  const float N = float(c->threshold);
  // Negative inputs are reflected about the first entry: if table[0] is 0.1 and the curve gives
  // 0.4 at 0.5, then -0.5 returns 0.2 - 0.4 = -0.2.
  const float twoT0 = 2.0f * c->table[0];
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) {
    const float x = *ch;
    const float v = std::fabs(x) * K;
    float r = N < v ? Powf(v * slope + Q.b, Q.g) + Q.c : Lookup(c->table, v, steps);
    *ch = x < 0.0f ? twoT0 - r : r;
  }
}

}  // namespace

void ZelvCurve2048Tail(float* px, uint32_t count, uint32_t stride, const void* p) {
  TailedCurve(px, count, stride, static_cast<const ZelvCurveParams*>(p), 2048);
}

void ZelvCurveK(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  const float K = float(c->steps);
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) *ch = Clamp01(Lookup(c->table, *ch * K, c->steps));
}

void ZelvCurveKTail(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvCurveParams*>(p);
  TailedCurve(px, count, stride, c, c->steps);
}

// The channel count must not exceed stride, or the copies would spill into the next pixel. Counts
// of 0 and 1 change nothing.
void ZelvReplicateChannel0(float* px, uint32_t count, uint32_t stride, const void* p) {
  const uint32_t n = static_cast<const ZelvReplicateParams*>(p)->channels;
  for (uint32_t i = 0; i < count; ++i, px += stride)
    for (uint32_t c = 1; c < n; ++c) px[c] = px[0];
}

void ZelvSegmentedCurve(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* c = static_cast<const ZelvSegmentedCurveParams*>(p);
  if (c->count == 0) return;
  float* ch = px + c->channel;
  for (uint32_t n = 0; n < count; ++n, ch += stride) {
    const float x = *ch;
    // There is one breakpoint fewer than segments, in ascending order. A value on a breakpoint
    // belongs to the segment below it: with breakpoints 0 and 1, x = 1 picks segment 1 and x = 2
    // picks segment 2. NaN fails the comparison and stays in segment 0.
    uint32_t s = 0;
    while (s + 1 < c->count && x > c->breakpoints[s]) ++s;
    const ZelvCurveSegment& seg = c->segments[s];
    float r;
    if (seg.kind == ZelvFourCC("parf")) {
      const float* q = seg.params;
      if (seg.formula == 0) {
        r = Powf(q[1] * x + q[2], q[0]) + q[3];
      } else if (seg.formula == 1) {
        const float inner = q[2] * Powf(x, q[0]) + q[3];
        r = q[1] * float(std::log10(double(inner))) + q[4];
      } else {
        r = q[0] * Powf(q[1], q[2] * x + q[3]) + q[4];
      }
    } else {
      // A sampled segment without a breakpoint on one side (the first or
      // the last) stays flat at its value on the breakpoint it has.
      const uint32_t m = seg.sampleCount;
      const bool hasLo = s > 0, hasHi = s + 1 < c->count;
      // A segment without samples passes its input through.
      if (m == 0) {
        r = x;
      } else if (m == 1 || !hasLo || !hasHi) {
        r = seg.samples[hasLo ? 0 : m - 1];
      } else {
        const float lo = c->breakpoints[s - 1];
        const float hi = c->breakpoints[s];
        float xc = x;
        if (!(xc >= lo)) xc = lo;
        if (xc > hi) xc = hi;
        // Samples are evenly spaced, the first on lo and the last on hi. For lo = 0, hi = 1, five
        // samples and x = 0.6, w is 2.4: sample 2 plus 0.4 of the step to sample 3.
        const float w = hi > lo ? (xc - lo) / (hi - lo) * float(m - 1) : 0.0f;
        const uint32_t i = uint32_t(w);
        // At x = hi, i reaches m - 1, so the last sample is returned directly and nothing past it
        // is read.
        r = i >= m - 1 ? seg.samples[m - 1] : seg.samples[i] + (seg.samples[i + 1] - seg.samples[i]) * (w - float(i));
      }
    }
    *ch = r;
  }
}

// Coefficients hold Q rows of P weights, then Q offsets: for Q = 3 and P = 4 the offsets sit at 12
// to 14. Outputs are gathered in out because every row needs the original inputs. Both P and Q
// must fit in stride; more than 16 outputs leaves the pixels unchanged.
void ZelvQxPMatrix(float* px, uint32_t count, uint32_t stride, const void* p) {
  auto* q = static_cast<const ZelvQxPParams*>(p);
  const uint32_t Q = q->outputs, P = q->inputs;
  float out[16];
  if (Q > 16) return;
  for (uint32_t n = 0; n < count; ++n, px += stride) {
    for (uint32_t j = 0; j < Q; ++j) {
      float sum = 0.0f;
      for (uint32_t i = 0; i < P; ++i) sum = sum + q->coefficients[j * P + i] * px[i];
      out[j] = sum + q->coefficients[Q * P + j];
    }
    for (uint32_t j = 0; j < Q; ++j) px[j] = out[j];
  }
}

namespace {
// Operation code to slot, codes 1 to 22 (0: none). Grids of code 17 clip
// their inputs to 0..1; code 18 (unclipped processing) does not.
constexpr uint8_t kOpSlot[23] = {0, 4, 5, 6, 7, 8, 9, 10, 3, 11, 12, 13, 14, 15, 16, 17, 18, 27, 28, 31, 30, 0, 29};
}  // namespace

// Takes the whole node, but hands the chosen kernel only its params. Codes 0, 21 and those above
// 22 leave the pixels unchanged; the range test must come first, as it bounds the table index.
void ZelvApplyFloatOp(float* px, uint32_t count, uint32_t stride, const void* node) {
  auto* op = static_cast<const ZelvOpNode*>(node);
  if (op->code > 22 || kOpSlot[op->code] == 0) return;
  ZelvFloatOpSlot(kOpSlot[op->code])(px, count, stride, op->params);
}
