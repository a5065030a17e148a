/*
 * Repairs isolated bad samples in a raw colour mosaic, rebuilds the missing colours at each site
 * and scales samples by fixed-point gains, one row or run per call. The float path measures
 * gradients and spreads, estimates green along the smoother direction, interpolates the other
 * colours as differences from a reference plane and then refines them by weight. The 16-bit square
 * path runs from repair (pass A) through diagonal and full colour estimates to a final smoothing
 * (pass D). No state survives a call, so results travel only through the caller's buffers.
 * Neighbours are read without edge checks: the mosaic methods need readable margins, up to two
 * samples and two rows on either side.
 */
#include "raw/kernels/wz_bayer_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

inline float Clamp01(float v) {
  if (!(v < 1.0f)) return 1.0f;  // NaN too
  return v < 0.0f ? 0.0f : v;
}

// Rounds towards minus infinity, where plain division would round towards zero: -5 gives -(8 / 4)
// = -2, not -1.
inline int32_t FloorDiv4(int32_t v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); }

// The smaller of the two to a, the larger to b, without a branch.
inline void Order(uint16_t& a, uint16_t& b) {
  const uint16_t lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// Sorts the caller's array in place, so it must be refilled before the next use. Averaging the
// third and fourth values ignores up to two outliers at either end; halves round up.
inline uint16_t MeanOfMiddle(uint16_t* six) {
  for (const auto& p : kSortSixPairs) Order(six[p[0]], six[p[1]]);
  return uint16_t((uint32_t(six[2]) + six[3] + 1) >> 1);
}

struct Offset {
  int32_t dr, dc;
};
// The eight nearest samples of the same colour. Green also repeats on the diagonals, so its ring
// is tighter than that of the other two colours, which repeat only every second row and column.
constexpr Offset kGreenRing[8] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr Offset kColorRing[8] = {{-2, -2}, {-2, 0}, {-2, 2}, {0, -2}, {0, 2}, {2, -2}, {2, 0}, {2, 2}};
// The four same-colour samples a repaired sample is rebuilt from.
constexpr Offset kGreenFour[4] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr Offset kColorFour[4] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}};

// Each row pointer stands on the centre column, not the row start, so dc may be negative; dr and
// dc both run from -2 to 2.
struct Window {
  const uint16_t* rows[5];
  uint32_t At(int32_t dr, int32_t dc) const { return rows[dr + 2][dc]; }
};

inline uint32_t FourMean(const Window& w, bool green) {
  const Offset* four = green ? kGreenFour : kColorFour;
  uint32_t sum = 0;
  for (int k = 0; k < 4; ++k) sum += w.At(four[k].dr, four[k].dc);
  return (sum + 2) >> 2;
}

// The gain is a fixed-point number with `shift` fractional bits: 1000 with gain 6144 and shift 12
// becomes 1500. The product is formed in 64 bits because a 16-bit sample times a 32-bit gain can
// overflow 32 bits.
inline void ApplyGain(uint16_t& v, uint32_t gain, uint32_t shift) {
  // Half a unit for rounding; a shift of zero needs its own case, since shift - 1 would wrap
  // around.
  const uint64_t half = shift ? uint64_t(1) << (shift - 1) : 0;
  const uint64_t r = (uint64_t(v) * gain + half) >> shift;
  v = uint16_t(std::min<uint64_t>(r, 65535));
}

}  // namespace

// Sorts a copy, so the caller's nine values keep their order. The exchanges need only bring the
// median to the middle slot.
uint16_t median9_u16(const uint16_t* values) {
  uint16_t v[9];
  std::memcpy(v, values, sizeof v);
  for (const auto& p : kMedianOfNinePairs) Order(v[p[0]], v[p[1]]);
  return v[4];
}

// Second, costlier test of a suspect sample, with sign 1 for a bright one and -1 for a dark one. A
// real detail also lifts or lowers the direct neighbours, so the defect is confirmed only while
// they deviate by less than about three quarters of the centre's own deviation.
bool ConfirmDefectPixel16(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0, const uint16_t* rowP1,
                          const uint16_t* rowP2, bool phase, int32_t sign) {
  const Window w{{rowM2, rowM1, row0, rowP1, rowP2}};
  const Offset* ring = phase ? kGreenRing : kColorRing;
  uint16_t nine[9];
  nine[0] = row0[0];
  for (int k = 0; k < 8; ++k) nine[k + 1] = uint16_t(w.At(ring[k].dr, ring[k].dc));
  const int32_t m = median9_u16(nine);
  uint16_t six[6];
  int n = 0;
  // These six share the colour of the samples directly above and below the centre, so h is the
  // level expected of that pair. The six gathered next do the same for the left and right pair.
  for (int dr : {-1, 1})
    for (int dc : {-2, 0, 2}) six[n++] = uint16_t(w.At(dr, dc));
  const int32_t h = MeanOfMiddle(six);
  n = 0;
  for (int dc : {-1, 1})
    for (int dr : {-2, 0, 2}) six[n++] = uint16_t(w.At(dr, dc));
  const int32_t v = MeanOfMiddle(six);
  const int32_t s = int32_t(w.At(-1, 0) + w.At(1, 0) + w.At(0, -1) + w.At(0, 1));
  const int32_t c = row0[0];
  // On a flat 1000 with a centre of 20000, s - 2 * (h + v) is 0 and the limit is 14250, so the
  // defect is confirmed. If the four direct neighbours stand at 5000, h and v stay 1000, the left
  // side becomes 16000 and the sample is kept. Multiplying both sides by sign mirrors the test for
  // dark samples.
  return sign * (s - 2 * (h + v)) < sign * FloorDiv4(3 * (c - m) + 2);
}

void RefFixHotDeadPixelsRow16(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0, const uint16_t* rowP1,
                              const uint16_t* rowP2, uint16_t* dst, uint32_t count, bool phase) {
  if (count == 0) return;
  // Copies the whole row first, so the loop writes repaired samples only. Tests read row0, so with
  // a separate dst one repair does not influence the next.
  std::memmove(dst, row0, count * sizeof(uint16_t));
  for (uint32_t x = 0; x < count; ++x) {
    // `phase` tells whether the first sample is green; the colour then alternates along the row.
    const bool green = phase != bool(x & 1);
    const Window w{{rowM2 + x, rowM1 + x, row0 + x, rowP1 + x, rowP2 + x}};
    const Offset* ring = green ? kGreenRing : kColorRing;
    const int32_t c = row0[x];
    // A centre of 8000 or less can have no neighbour more than 8000 below it, so the bright test
    // starts out false. All eight must pass: a centre of 20000 is suspect only if each one is
    // under 12000.
    bool allBelow = c > 8000, allAbove = true;
    for (int k = 0; k < 8; ++k) {
      const int32_t n = int32_t(w.At(ring[k].dr, ring[k].dc));
      allBelow = allBelow && n < c - 8000;
      allAbove = allAbove && n > c + 6000;
    }
    if (!allBelow && !allAbove) continue;
    if (ConfirmDefectPixel16(w.rows[0], w.rows[1], w.rows[2], w.rows[3], w.rows[4], green, allBelow ? 1 : -1)) {
      dst[x] = uint16_t(FourMean(w, green));
    }
  }
}

// The first four outputs are written only at sites where the flag is set; the others keep their
// old contents and must not be read as results. out1 and out3 hold the step to one side, out2 and
// out4 add the opposite side, and out5 and out6 get a second difference at every site.
void RefMeasureBayerGradients32(const float* s, int32_t r, float* out1, float* out2, float* out3, float* out4,
                                float* out5, float* out6, int32_t count, bool parity) {
  bool flag = parity;
  for (int32_t x = 0; x < count; ++x, flag = !flag) {
    if (flag) {
      out1[x] = std::fabs(s[x] - s[x + 2]);
      out2[x] = out1[x] + std::fabs(s[x] - s[x - 2]);
      out3[x] = std::fabs(s[x] - s[x + 2 * r]);
      out4[x] = out3[x] + std::fabs(s[x] - s[x - 2 * r]);
    }
    const float h = s[x + 1] + s[x - 1];
    out5[x] = std::fabs(h - 2.0f * s[x]);
    const float v = s[x - r] + s[x + r];
    out6[x] = std::fabs(v - 2.0f * s[x]);
  }
}

namespace {
// Root of the summed squared deviations from the five-sample mean, not divided by the count: 0, 0,
// 1, 0, 0 has mean 0.2 and gives sqrt(0.8), about 0.89. The order of additions affects the last
// bits of the result.
float Spread5(const float* p, int32_t step) {
  const float m = 0.2f * ((((p[-2 * step] + p[-step]) + p[0]) + p[step]) + p[2 * step]);
  float sum = 0.0f;
  for (int32_t k = -2; k <= 2; ++k) {
    const float d = p[k * step] - m;
    sum += d * d;
  }
  return std::sqrt(sum);
}
}  // namespace

void RefMeasureGradientSpread32(const float* srcH, const float* srcV, int32_t rowStep, float* outH, float* outV,
                                int32_t count) {
  for (int32_t x = 0; x < count; ++x) {
    outH[x] = Spread5(srcH + x, 1);
    outV[x] = Spread5(srcV + x, rowStep);
  }
}

// Flagged sites already hold green and are passed through with confidence 0; the others get a
// blend of a horizontal and a vertical estimate. `ms` is the row step of m, `ss` that of the sum
// and difference planes. angleThreshold must not be zero, as it is a divisor.
void RefFilterBayerDirectional32(const float* m, const float* diffRight, const float* sumH, const float* diffDown,
                                 const float* sumV, const float* activityH, const float* activityV, int32_t ms,
                                 int32_t ss, float* green, float* confidence, int32_t count, bool parity,
                                 float angleThreshold, float angleSlope, float detailWeight, float greenBias) {
  if (count <= 0) return;
  std::memmove(green, m, size_t(count) * sizeof(float));
  // Keeps the gradients above zero in flat areas, where the ratio below would otherwise be 0 / 0.
  const float eps = 1.0e-6f;
  const float gain = angleSlope * (45.0f / angleThreshold);
  bool flag = parity;
  for (int32_t x = 0; x < count; ++x, flag = !flag) {
    if (flag) {
      confidence[x] = 0.0f;
      continue;
    }
    const float c = m[x];
    const float curveH = (2.0f * c - m[x - 2]) - m[x + 2];
    const float curveV = (2.0f * c - m[x - 2 * ms]) - m[x + 2 * ms];
    // The mean of the two green neighbours plus an eighth of the centre colour's second
    // difference, which restores detail a plain mean would flatten.
    const float estH = Clamp01((curveH * 0.25f + (m[x - 1] + m[x + 1])) * 0.5f);
    const float estV = Clamp01((curveV * 0.25f + (m[x - ms] + m[x + ms])) * 0.5f);
    // The green step across the site counts twice, the green steps beside
    // it and the colour's own curvature once, the texture around it half.
    const float gradH =
        eps + 2.0f * diffRight[x - 1] + 0.5f * (sumH[x - 1] + sumH[x + 1]) + std::fabs(curveH) + 0.5f * activityH[x];
    const float gradV =
        eps + 2.0f * diffDown[x - ss] + 0.5f * (sumV[x - ss] + sumV[x + ss]) + std::fabs(curveV) + 0.5f * activityV[x];
    float angle;
    if (gradH <= gradV) {
      angle = 60.970165f - 15.970165f * (gradH / gradV);
    } else {
      angle = 90.0f - (60.970165f - 15.970165f * (gradV / gradH));
    }
    // Equal gradients give an angle of 45 in both branches, hence a weight of 0.5 and no jump
    // between them. A smaller horizontal gradient raises the angle and favours estH.
    const float weightH = Clamp01(0.5f + (angle - 45.0f) * gain);
    const float decided = std::fabs(2.0f * weightH - 1.0f);
    // Where the direction is unsure, lean towards the mean of both.
    const float w = weightH + (0.5f - weightH) * (greenBias * (1.0f - decided));
    green[x] = Clamp01(w * estH + (1.0f - w) * estV);
    confidence[x] = detailWeight * (0.5f + 0.5f * decided);
  }
}

// Interpolates C - G rather than C, because the difference usually varies less across edges, then
// adds the site's own G. outA receives the colour sampled in this row and outB that of the rows
// above and below, so the two swap colours from row to row. C and G may have different row steps.
void RefInterpolateColorDifferences32(const float* C, const float* G, int32_t rc, int32_t rg, float* outA, float* outB,
                                      int32_t count, bool parity) {
  bool flag = parity;
  for (int32_t x = 0; x < count; ++x, flag = !flag) {
    if (flag) {
      outA[x] = Clamp01((((C[x - 1] - G[x - 1]) + C[x + 1]) - G[x + 1]) * 0.5f + G[x]);
      outB[x] = Clamp01((((C[x - rc] - G[x - rg]) + C[x + rc]) - G[x + rg]) * 0.5f + G[x]);
    } else {
      outA[x] = C[x];
      float sum = C[x - rc - 1] - G[x - rg - 1];
      sum = sum + C[x - rc + 1];
      sum = sum - G[x - rg + 1];
      sum = sum + C[x + rc - 1];
      sum = sum - G[x + rg - 1];
      sum = sum + C[x + rc + 1];
      sum = sum - G[x + rg + 1];
      outB[x] = Clamp01(sum * 0.25f + G[x]);
    }
  }
}

namespace {

// The gradient-weighted estimate of one plane P at the site from the
// differences P - R at the four direct neighbours.
float RefineEstimate(const float* R, const float* P, int32_t x, int32_t r) {
  constexpr float eps = 65537.0f / 4294967296.0f;
  const float up = std::fabs(R[x] - R[x - 2 * r]);
  const float down = std::fabs(R[x] - R[x + 2 * r]);
  const float left = std::fabs(R[x] - R[x - 2]);
  const float right = std::fabs(R[x] - R[x + 2]);
  // The eps term keeps every denominator positive, so a flat area weighs its four neighbours
  // equally instead of dividing by zero. A neighbour counts less when R changes on its side or P
  // changes along its axis.
  const float v = eps + std::fabs(P[x - r] - P[x + r]);
  const float h = eps + std::fabs(P[x - 1] - P[x + 1]);
  const float wDown = 1.0f / (v + down);
  const float wUp = 1.0f / (up + v);
  const float wLeft = 1.0f / (left + h);
  const float wRight = 1.0f / (h + right);
  float sum = (P[x + r] - R[x + r]) * wDown;
  sum = sum + (P[x - r] - R[x - r]) * wUp;
  sum = sum + (P[x - 1] - R[x - 1]) * wLeft;
  sum = sum + (P[x + 1] - R[x + 1]) * wRight;
  const float total = wRight + (wLeft + (wDown + wUp));
  return R[x] + sum * (1.0f / total);
}

float Refined(const float* R, const float* P, int32_t x, int32_t r, float weight, float below, float above) {
  const float est = RefineEstimate(R, P, x, r);
  // Limits the change before weighting: with P at 0.5, `above` 0.02, an estimate of 0.6 and weight
  // 0.5, the limit is 0.52 and the result 0.51.
  const float lim = std::max(std::min(est, P[x] + above), P[x] - below);
  return Clamp01(P[x] + (lim - P[x]) * weight);
}

// Copies all three planes, then changes only every second sample of A and B; the reference passes
// through as it is. One row step r serves the planes and the weights alike.
void Refine(const float* R, const float* A, const float* B, int32_t r, float* outRef, float* outA, float* outB,
            int32_t count, int32_t start, bool cross, const float* W, float below, float above) {
  if (count <= 0) return;
  std::memmove(outRef, R, size_t(count) * sizeof(float));
  std::memmove(outA, A, size_t(count) * sizeof(float));
  std::memmove(outB, B, size_t(count) * sizeof(float));
  for (int32_t x = start; x < count; x += 2) {
    // In the cross form the visited site has no weight of its own, so the mean of its four direct
    // neighbours stands in.
    const float weight = cross ? 0.25f * (((W[x - r] + W[x - 1]) + W[x + 1]) + W[x + r]) : W[x];
    // Leaves the copied sample exactly as it was, without even the clamp to 0..1.
    if (weight == 0.0f) continue;
    outA[x] = Refined(R, A, x, r, weight, below, above);
    outB[x] = Refined(R, B, x, r, weight, below, above);
  }
}

}  // namespace

void RefRefineBayerColors32(const float* ref, const float* planeA, const float* planeB, const float* weight,
                            int32_t rowStep, float* outRef, float* outA, float* outB, int32_t count, bool parity,
                            float below, float above) {
  // For the same parity these are the sites where RefFilterBayerDirectional32 computes a
  // confidence; the cross form below visits the sites where it writes 0.
  Refine(ref, planeA, planeB, rowStep, outRef, outA, outB, count, parity ? 1 : 0, false, weight, below, above);
}

void RefRefineBayerColorsCross32(const float* planeA, const float* ref, const float* planeB, const float* weight,
                                 float* outA, float* outRef, float* outB, int32_t rowStep, int32_t count, bool parity,
                                 float below, float above) {
  Refine(ref, planeA, planeB, rowStep, outRef, outA, outB, count, parity ? 0 : 1, true, weight, below, above);
}

// Results are saturated whatever the clip flag says, and only the samples of
// the run are touched: a run of odd length ends on its own last sample.
void RefApplyBayerGains16(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift, bool) {
  // Even and odd count from the start of the run, so a run starting on an odd column needs its
  // gains swapped by the caller.
  for (uint32_t i = 0; i < count; ++i) ApplyGain(row[i], (i & 1) ? gainOdd : gainEven, shift);
}

void RefApplyPlaneGains16(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                          uint32_t shift, bool) {
  for (uint32_t i = 0; i < count; ++i) {
    ApplyGain(rowA[i], gainA, shift);
    ApplyGain(rowB[i], gainB, shift);
  }
}

namespace {

inline int32_t Clamp16(int32_t v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

// The mean of two samples with a second-difference correction from the
// centre: (a + b + 1) >> 1 plus (2c - f1 - f2) >> 2.
inline int32_t Corrected(int32_t a, int32_t b, int32_t c, int32_t f1, int32_t f2) {
  // The second shift rounds down for negative sums too, and the result may leave the 16-bit range;
  // Favour clamps it. For a = 100, b = 103, c = 120 and f1 = f2 = 100 this is 102 + 10 = 112.
  return ((a + b + 1) >> 1) + ((2 * c - f1 - f2) >> 2);
}

// 213 parts of the estimate along the smoother direction, 43 of the other.
inline int32_t Favour(int32_t e1, int32_t g1, int32_t e2, int32_t g2) {
  // A tie goes to the first estimate. Estimates 1000 and 2000 with gradients 5 and 9 give (213000
  // + 86000 + 128) >> 8 = 1168.
  const int32_t best = g1 <= g2 ? e1 : e2, other = g1 <= g2 ? e2 : e1;
  return Clamp16((213 * best + 43 * other + 128) >> 8);
}

}  // namespace

// Samples two steps away are treated as the site's own colour everywhere, so no phase is needed,
// unlike RefFixHotDeadPixelsRow16.
void RefDemosaicSquarePassA16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                              const uint16_t* r4, uint16_t* dst, uint32_t count) {
  if (count == 0) return;
  std::memmove(dst, r2, count * sizeof(uint16_t));
  const uint16_t* rows[5] = {r0, r1, r2, r3, r4};
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = int32_t(i), c = r2[x];
    int32_t same[8], n = 0, sum = 0;
    for (int dr = -2; dr <= 2; dr += 2)
      for (int dc = -2; dc <= 2; dc += 2)
        if (dr || dc) same[n++] = rows[2 + dr][x + dc], sum += same[n - 1];
    bool hot = c > 8000, dead = true;
    for (int k = 0; k < 8; ++k) hot = hot && same[k] < c - 8000, dead = dead && same[k] > c + 6000;
    if (!hot && !dead) continue;
    // A neighbour standing out as far from the same surroundings marks a
    // real feature wider than one photosite, which stays.
    const int32_t mean = (sum + 4) >> 3;
    bool feature = false;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        if (!dr && !dc) continue;
        const int32_t v = rows[2 + dr][x + dc];
        // Around a mean of 1000, one adjacent sample above 17000 is enough to keep a bright
        // centre.
        feature = feature || (hot ? v > mean + 16000 : v < mean - 12000);
      }
    if (!feature) dst[x] = uint16_t((r0[x] + r4[x] + r2[x - 2] + r2[x + 2] + 2) >> 2);
  }
}

// Estimates, at each site, the colour of its diagonal neighbours, once along each diagonal. The
// gradient adds the centre colour's second difference to the neighbours' step, so an edge that
// shows in either counts against that diagonal.
void RefDemosaicSquarePassB16(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3,
                              const uint16_t* r4, uint16_t* dst, uint32_t count) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t c = r2[x];
    const int32_t e1 = Corrected(r1[x - 1], r3[x + 1], c, r0[x - 2], r4[x + 2]);
    const int32_t e2 = Corrected(r1[x + 1], r3[x - 1], c, r0[x + 2], r4[x - 2]);
    const int32_t g1 = std::abs(r1[x - 1] - r3[x + 1]) + std::abs(2 * c - r0[x - 2] - r4[x + 2]);
    const int32_t g2 = std::abs(r1[x + 1] - r3[x - 1]) + std::abs(2 * c - r0[x + 2] - r4[x - 2]);
    dst[x] = uint16_t(Favour(e1, g1, e2, g2));
  }
}

// `m` holds five mosaic rows and `d` the diagonal estimates on the same row numbering, of which
// only rows 1 to 3 are read. Above and below the centre, the diagonal colour is the one its row
// neighbours have, which gives that colour a vertical estimate as well.
void RefDemosaicSquarePassC16(const uint16_t* const* m, const uint16_t* const* d, uint16_t* const* out, uint32_t count,
                              bool colParity) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    const int32_t c = m[2][x];
    const int32_t curveH = 2 * c - m[2][x - 2] - m[2][x + 2], curveV = 2 * c - m[0][x] - m[4][x];
    const int32_t gh = std::abs(m[2][x - 1] - m[2][x + 1]) + std::abs(curveH);
    const int32_t gv = std::abs(m[1][x] - m[3][x]) + std::abs(curveV);
    // The colour of the row neighbours, read along the row and from the
    // diagonal estimates above and below; likewise the column neighbours'.
    const int32_t rowColour = Favour(Corrected(m[2][x - 1], m[2][x + 1], c, m[2][x - 2], m[2][x + 2]), gh,
                                     Corrected(d[1][x], d[3][x], c, m[0][x], m[4][x]), gv);
    const int32_t colColour = Favour(Corrected(d[2][x - 1], d[2][x + 1], c, m[2][x - 2], m[2][x + 2]), gh,
                                     Corrected(m[1][x], m[3][x], c, m[0][x], m[4][x]), gv);
    // Bit 0 of the plane index flips with the column and bit 1 selects the other row's colours.
    // `own` is only ever 0 or 1, so the caller must order `out` with this row's two colours first.
    // With colParity set, x = 3 gives own = 0, and the diagonal colour goes to plane 3.
    const uint32_t own = (colParity ? 1u : 0u) ^ uint32_t(x & 1);
    out[own][x] = uint16_t(c);
    out[own ^ 1][x] = uint16_t(rowColour);
    out[own ^ 2][x] = uint16_t(colColour);
    out[own ^ 3][x] = d[2][x];
  }
}

// `rows` holds twelve pointers: four planes of the row above, then four of the current row, then
// four of the row below.
void RefDemosaicSquarePassD16(const uint16_t* const* rows, uint16_t* const* out, uint32_t count, uint32_t threshold) {
  for (int32_t x = 0; x < int32_t(count); ++x) {
    int32_t up = 0, down = 0, left = 0, right = 0, mid = 0;
    for (int p = 0; p < 4; ++p) {
      up += rows[p][x], mid += rows[4 + p][x], down += rows[8 + p][x];
      left += rows[4 + p][x - 1], right += rows[4 + p][x + 1];
    }
    // Second differences of the sum over all four planes, so every plane at a site is smoothed in
    // the same direction.
    const int32_t dh = std::abs(left + right - 2 * mid), dv = std::abs(up + down - 2 * mid);
    for (int p = 0; p < 4; ++p) {
      const int32_t c = rows[4 + p][x];
      int32_t v;
      // No clear direction: the centre counts half and the four neighbours an eighth each. A
      // threshold of 0 never takes this branch, and equal differences then smooth along the row.
      if (std::abs(dh - dv) < int32_t(threshold)) {
        v = (4 * c + rows[p][x] + rows[8 + p][x] + rows[4 + p][x - 1] + rows[4 + p][x + 1] + 4) >> 3;
      } else if (dv < dh) {
        v = (rows[p][x] + 2 * c + rows[8 + p][x] + 2) >> 2;
      } else {
        v = (rows[4 + p][x - 1] + 2 * c + rows[4 + p][x + 1] + 2) >> 2;
      }
      out[p][x] = uint16_t(Clamp16(v));
    }
  }
}
