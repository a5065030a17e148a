/*
 * Sharpens rows of 16-bit samples one index at a time: it builds edge masks, sharpens luminance
 * and applies sharpening to RGB as a common gain. Blurs, local minima and maxima are inputs that
 * must be ready beforehand. The edge mask and the luminance sharpen work on square-root encoded
 * values from a shared table; the other kernels convert with ToReal, compute in 0..1 and return
 * through FromReal.
 */
#include "raw/kernels/wz_sharpen_kernels.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "raw/simd/wz_encodings.h"

namespace {

// The argument order turns NaN into 0, because std::max keeps its first argument when the
// comparison fails.
float Pin(float x) { return std::min(1.0f, std::max(0.0f, x)); }

// 65537 / 2^32 equals 1 / 65535 to within one part in 2^32; the top sample gives (2^32 - 1) /
// 2^32, which rounds to exactly 1.0f.
float ToReal(int16_t s) { return float(double(int32_t(s) + 32768) * 65537.0 / 4294967296.0); }

int16_t FromReal(float x) {
  const double v = double(x) * 65535.0 + 0.5;
  // Far outside the range, or NaN, the conversion itself is undefined.
  if (!(v > 0.0)) return -32768;
  if (v >= 65536.0) return 32767;
  return int16_t(int64_t(v) - 32768);
}

// Back from the square-root encoding, pinned, into a sample.
int16_t FromEncoded(float x) {
  const float p = Pin(x);
  // The ends of the range map to themselves: p = 0 gives a root of 0.0625, whose square is the
  // 0.00390625 subtracted below, and p = 1 gives 1.0019512, whose square less that is about 1.
  const float root = 0.9394512f * p + 0.0625f;
  return int16_t(std::clamp<int32_t>(int32_t((root * root - 0.00390625f) * 65535.0f + 0.5f) - 32768, -32768, 32767));
}

float Pow4(float x) {
  const float s = x * x;
  return s * s;
}
float Pow16(float x) { return Pow4(Pow4(x)); }

}  // namespace

const float* SqrtEncodingTable() {
  static const std::unique_ptr<float[]> table = [] {
    auto t = std::make_unique<float[]>(65536);
    // Pinned entries keep the difference of any two within -1..1, which the 1 - d denominators of
    // the kernels rely on.
    for (uint32_t u = 0; u < 65536; ++u) t[u] = Pin(sqrt_encode_unit(float(double(u) / 65535.0)));
    return t;
  }();
  return table.get();
}

void RefEdgeMaskS16(const int16_t* mn, int16_t* mx, uint32_t count, float gain) {
  const float* e = SqrtEncodingTable();
  for (uint32_t i = 0; i < count; ++i) {
    const float d = e[mx[i] + 32768] - e[mn[i] + 32768];
    float a = d * gain;
    // d gain / (1 - d + d gain) keeps 0 and 1 fixed and starts with slope gain. For d = 0.5 and
    // gain = 3 it gives 0.75; the two steps below raise that to 0.9375 and 0.996, and the fifth
    // power returns 0.981.
    const float den = 1.0f - d + a;
    // A difference of 1 with gain 0 makes den 0; the fallback then gives 0 instead of 0 / 0.
    a = den > 0.0f ? a / den : (a > 0.0f ? 1.0f : 0.0f);
    a = a * (2.0f - a);
    a = a * (2.0f - a);
    mx[i] = FromReal(a * Pow4(a));
  }
}

// Modes 4 and 1 stop early, writing the mask or a signed difference around mid-grey. Mode 2 runs
// the full computation but puts the result on 0.5 instead of the luminance and skips the tone
// weighting.
void RefSharpenLumaS16(const int16_t* y, const int16_t* small, const int16_t* large, const int16_t* mn,
                       const int16_t* mx, const int16_t* mask, int16_t* out, uint32_t count,
                       const wz_sharpen_luma_params& params, uint32_t mode) {
  const float* e = SqrtEncodingTable();
  const float* p = params.p;
  const int32_t detailWeight = int32_t(std::lround(256.0f * p[2]));
  for (uint32_t i = 0; i < count; ++i) {
    float m = 1.0f;
    if (params.fEdgeMask) {
      const float u = float(int32_t(mask[i]) + 32768) / 65535.0f;
      // p[0] is the floor of the mask: u = 0.25 with a floor of 0.2 gives 0.4.
      m = u + (1.0f - u) * p[0];
    }
    if (mode == 4) {
      out[i] = FromEncoded(m);
      continue;
    }
    const int32_t Y = y[i], S = small[i], L = large[i];
    const float ye = e[Y + 32768], se = e[S + 32768], le = e[L + 32768];
    if (mode == 1) {
      const float a = (ye - le) + ((ye - se) - (ye - le)) * p[7];
      const float sigma = a < 0.0f ? -1.0f : 1.0f;
      float b = std::fabs(a) * p[11];
      const float den = b + 1.0f - std::fabs(a);
      b = den > 0.0f ? b / den : 1.0f;
      out[i] = FromEncoded(0.5f + 0.5f * sigma * b * (2.0f - b));
      continue;
    }
    const int32_t d = S - L;
    // S - v is L moved towards Y by the fraction p[2]. The clamp holds it between L and S, so the
    // table index below stays in range. For S = 100, L = 60, Y = 120 and p[2] = 0.5, v is 40 - 30
    // = 10 and S - v is 90.
    int32_t v = d + (((L - Y) * detailWeight + 128) >> 8);
    v = d >= 0 ? std::clamp(v, 0, d) : std::clamp(v, d, 0);
    const float z = e[S - v + 32768];
    const float r = 1.0f - m * p[1];
    const float h0 = se - (le + r * (z - le));
    const float h = h0 + ((1.0f - 0.9375f * r) * (ye - se) - h0) * p[7];
    const float sigma = h >= 0.0f ? 1.0f : -1.0f;
    const float a = std::fabs(h);
    const float b = a * p[6];
    const float bden = b + 1.0f - a;
    // The sixteenth power saturates quickly: a ratio of 0.1 already gives q = 0.81.
    const float q = 1.0f - Pow16(1.0f - (bden > 0.0f ? b / bden : 1.0f));
    float G = 1.0f, A = 1.0f;
    if (mode != 2) {
      const float g = 2.0f * le * (2.0f - le) - 1.0f;
      const float t1 = Pow4(1.0f - Pow4(g));
      const float gp = 1.0f - Pow4(std::max(g, 0.0f));
      const float t2 = gp * gp;
      const float H = 1.0f - Pow16(1.0f - a);
      // A strong positive h selects t1, which falls to 0 at both black and white; a strong
      // negative h selects t2, which falls only towards white. p[8] then lifts the result towards
      // 1.
      G = t2 + (t1 - t2) * (0.5f + 0.5f * sigma * H);
      G = G + p[8] * (1.0f - G);
      A = t1 + p[8] * (1.0f - t1);
    }
    const float lo = e[mn[i] + 32768], hi = e[mx[i] + 32768];
    const float W = Pow4(1.0f - (hi - lo));
    const float K = ((p[10] + W - p[10] * W) * p[4] + 1.0f) * G;
    float D = 0.5f * A * m * p[3] * (2.0f - W) * (se - z);
    // Limits the step to K times the distance from se to the local extremes. With p[4] = 0 and G =
    // 1, K is 1 and se + D stays within lo..hi.
    D = std::min(D, K * (hi - se));
    D = std::max(D, K * (lo - se));
    const float o = Pin(mode == 2 ? 0.5f + D : ye + D);
    const float k = ((1.0f - q) * (q * (2.0f - p[9]) + p[9]) + q * q) * q * sigma * G * p[5];
    out[i] = FromEncoded(o + k * std::min(o, 1.0f - o));
  }
}

void RefSharpenHaloLimitedS16(const int16_t* source, const int16_t* blurred, int16_t* plane, uint32_t count,
                              float amount) {
  // 0.0472412109375 is the value of the curve h below at s = 0.125, so a difference of 0.125 gets
  // l = amount / 6.
  const float f = float(amount * 0.5f / 0.375f) * 0.125f / 0.0472412109375f;
  for (uint32_t i = 0; i < count; ++i) {
    const float o = ToReal(source[i]), v = ToReal(plane[i]), c = ToReal(blurred[i]);
    const float diff = v - c;
    const float s = std::fabs(diff);
    const float h = s * ((1.0f - s) * (s * 1.8125f + 0.1875f) + s * s);
    const float l = h * f;
    // Since h reaches 1 at s = 1, l alone would exceed 1 for f above 1; this form ends at exactly
    // 1, so gain stays at most 0.5.
    const float m = f <= 1.0f ? l : l / (l + 1.0f - h);
    const float gain = (2.0f - m) * (m * 0.5f);
    // The step never exceeds twice the room to black or white (or to the
    // blur below the source), which keeps halos from clipping.
    float w = 2.0f * std::min(std::min(c, o), 1.0f - o);
    w = w * (1.75f - 0.75f * w) * gain;
    plane[i] = FromReal(diff < 0.0f ? o - w : o + w);
  }
}

void RefDeblurStepS16(const int16_t* y0, int16_t* y1, const int16_t* y3, uint32_t count, float k) {
  // Where y1 equals y3 the result is y0, whatever k is.
  for (uint32_t i = 0; i < count; ++i) y1[i] = FromReal(Pin(ToReal(y0[i]) + (ToReal(y1[i]) - ToReal(y3[i])) * k));
}

void RefSharpenCombineS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* l, const int16_t* yi, const int16_t* yd,
                          const int16_t* mn, const int16_t* mx, const int16_t* m, uint32_t count,
                          const wz_sharpen_combine_params& params) {
  const float d = params.fDetail;
  const float squeeze = 1.0f / params.fCompression - 1.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float L = ToReal(l[i]), Yd = ToReal(yd[i]), lo = ToReal(mn[i]), hi = ToReal(mx[i]);
    const float K = Yd + (ToReal(yi[i]) - Yd) * d;
    const float mid = (hi + lo) * 0.5f, half = (hi - lo) * 0.5f;
    const float Kc = std::max(std::min(K, mid + params.fHaloSpan * half), mid - params.fHaloSpan * half);
    // A blend of 0 keeps the hard limit around the local range, and 1 restores the unlimited K.
    const float S = Kc + (K - Kc) * params.fHaloBlend;
    const float D = S - L;
    // Compresses large steps more than small ones: with fCompression 0.25, squeeze is 3, so 0.2
    // becomes 0.125 and 1 becomes 0.25.
    const float Dc = std::fabs(D) / (squeeze * std::fabs(D) + 1.0f);
    const float N = D >= 0.0f ? L + Dc : L - Dc;
    if (params.fMode == 2) {
      r[i] = g[i] = b[i] = FromReal(Pin(N - L + 0.7f));
      continue;
    }
    const float M = ToReal(m[i]);
    const float w1 = Pin(params.fTone[0] * std::min(L, N) + params.fTone[1]);
    const float w2 = Pin(params.fTone[2] * L + params.fTone[3]);
    const float u = (M + (1.0f - M) * params.fMaskFloor) * w1 * w2;
    const float ratio = L > 0.0f ? N / L : 0.0f;
    const float gain = (ratio - 1.0f) * u + 1.0f;
    r[i] = FromReal(Pin(gain * ToReal(r[i])));
    g[i] = FromReal(Pin(gain * ToReal(g[i])));
    b[i] = FromReal(Pin(gain * ToReal(b[i])));
  }
}

void RefOutputSharpenStepS16(const int16_t* r, const int16_t* g, const int16_t* b, const int16_t* br, const int16_t* bg,
                             const int16_t* bb, int16_t* o0, int16_t* o1, int16_t* o2, uint32_t count, float amount,
                             float threshold, float blend) {
  auto step = [amount, threshold](float v, float blur) {
    const float e = amount * (v - blur);
    // Soft threshold: at 0.02, a step of 0.05 shrinks to 0.03 and one of -0.01 vanishes, without a
    // jump at the threshold.
    const float soft = e - threshold > 0.0f ? e - threshold : (e + threshold < 0.0f ? e + threshold : 0.0f);
    return Pin(v + soft);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const float R = ToReal(r[i]), G = ToReal(g[i]), B = ToReal(b[i]);
    const float sr = step(R, ToReal(br[i])), sg = step(G, ToReal(bg[i])), sb = step(B, ToReal(bb[i]));
    const float L = (R + 2.0f * G + B) * 0.25f;
    const float Ls = (sr + 2.0f * sg + sb) * 0.25f;
    // L is 0 only when all three channels are 0, so a gain of 0 loses nothing there.
    const float gain = L > 0.0f ? (L + (Ls - L) * blend) / L : 0.0f;
    o0[i] = FromReal(Pin(R * gain));
    o1[i] = FromReal(Pin(G * gain));
    o2[i] = FromReal(Pin(B * gain));
  }
}

void RefOutputSharpenFinalS16(int16_t* x, const int16_t* y, const int16_t* z, uint32_t count,
                              const wz_output_sharpen_final_params& params) {
  // Equal t0 and t1 give an infinite slope, which acts as a hard step; at X = t0 the product is
  // NaN, which Pin turns into 0.
  const float rise = 1.0f / (params.t1 - params.t0), fall = 1.0f / (params.t3 - params.t2);
  for (uint32_t i = 0; i < count; ++i) {
    const float X = ToReal(x[i]);
    const float h = ToReal(y[i]) - ToReal(z[i]) + 0.5f;
    // h = 0.5 leaves X unchanged in both branches; X = 0.25 with h = 0.6 gives 0.3.
    const float o = Pin(X <= 0.5f ? 2.0f * X * h : 1.0f - 2.0f * (1.0f - X) * (1.0f - h));
    const float w = Pin((X - params.t0) * rise) * Pin((params.t3 - X) * fall) * params.fAmount;
    x[i] = FromReal(X + (o - X) * w);
  }
}
