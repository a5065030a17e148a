/*
 * Smooths float rows, mainly by averaging each sample with eight neighbours weighted by how close
 * their values are to it. The centre enters with weight 1, so the division by the weight sum is
 * always defined. Some variants first remove the local slope from the neighbours, and one takes
 * part of the weight from a guide. The kernels do no border handling: the neighbouring rows and
 * columns must be readable, and the output must not overwrite samples still to be read.
 */
#include "raw/kernels/wz_smooth_kernels.h"

#include <cstddef>

namespace {

// The weight is (1 - d^2)^3 and reaches 0 at a difference of 1 / k. With k = 10, a difference of
// 0.05 weighs 0.42 and one of 0.1 or more weighs nothing.
double Closeness(double x, double c, double k) {
  const double d = k * (x - c);
  const double t = 1.0 - d * d;
  return t > 0.0 ? t * t * t : 0.0;
}

constexpr int kOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};

}  // namespace

void RefSmoothEdgeAware32(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale, float amount) {
  for (uint32_t i = 0; i < count; ++i) {
    const float* s = src + i;
    const double c = s[0];
    double sum = c, weight = 1.0;
    for (const auto& o : kOffsets) {
      const double x = s[std::ptrdiff_t(o[0]) * rowStep + o[1]];
      const double k = Closeness(x, c, scale);
      sum += k * x;
      weight += k;
    }
    // An amount of 0 returns the centre and 1 the full average.
    dst[i] = float(c + amount * (sum / weight - c));
  }
}

void RefSmoothEdgeAwareJoint32(const float* guide, const float* p, const float* q, float* outP, float* outQ,
                               uint32_t count, int32_t rowStep, float guideScale, float pScale, float qScale) {
  for (uint32_t i = 0; i < count; ++i) {
    const double g = guide[i], pc = p[i], qc = q[i];
    double sp = pc, wp = 1.0, sq = qc, wq = 1.0;
    for (const auto& o : kOffsets) {
      const std::ptrdiff_t n = std::ptrdiff_t(i) + std::ptrdiff_t(o[0]) * rowStep + o[1];
      const double wg = Closeness(guide[n], g, guideScale);
      // A neighbour across a guide edge counts for neither plane. Otherwise p and q keep separate
      // weights, so an outlier in one does not affect the other.
      if (wg <= 0.0) continue;
      const double a = wg * Closeness(p[n], pc, pScale);
      const double b = wg * Closeness(q[n], qc, qScale);
      if (a > 0.0) {
        sp += a * p[n];
        wp += a;
      }
      if (b > 0.0) {
        sq += b * q[n];
        wq += b;
      }
    }
    outP[i] = float(sp / wp);
    outQ[i] = float(sq / wq);
  }
}

void RefSmoothEdgeAwareDiagonal32(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                  float amount) {
  const double sixth = 0.16666667f;
  for (uint32_t i = 0; i < count; ++i) {
    const float* s = src + i;
    auto at = [&](int dy, int dx) { return double(s[std::ptrdiff_t(dy) * rowStep + dx]); };
    const double c = s[0];
    // v is the negated slope per row: the two rows of three lie two apart, hence the sixth. On a
    // ramp rising by 3 per row v is -3, so the neighbour below is corrected back to the centre
    // value and a ramp is not taken for an edge.
    const double v = ((at(-1, -1) + at(-1, 0) + at(-1, 1)) - (at(1, -1) + at(1, 0) + at(1, 1))) * sixth;
    const double w = ((at(-1, -1) + at(0, -1) + at(1, -1)) - (at(-1, 1) + at(0, 1) + at(1, 1))) * sixth;
    double sum = c, weight = 1.0;
    for (const auto& o : kOffsets) {
      const double x = at(o[0], o[1]) + o[0] * v + o[1] * w;
      const double k = Closeness(x, c, scale);
      sum += k * x;
      weight += k;
    }
    dst[i] = float(c + amount * (sum / weight - c));
  }
}

namespace {

// The two neighbourhoods of slot 123 as (dy, dx) and the factors of the
// slopes G and H in each neighbour's correction.
struct CheckerTap {
  int dy, dx;
  double g, h;
};
// The factors are the offset in diagonal coordinates: g = (dy + dx) / 2 and h = (dx - dy) / 2, so
// (0, 2) gives 1, 1.
constexpr CheckerTap kNear[8] = {{-1, -1, -1, 0}, {-1, 1, 0, 1}, {1, -1, 0, -1}, {1, 1, 1, 0},
                                 {0, -2, -1, -1}, {0, 2, 1, 1},  {-2, 0, -1, 1}, {2, 0, 1, -1}};
// Here the factors are simply dy / 2 and dx / 2.
constexpr CheckerTap kFar[8] = {{-2, -2, -1, -1}, {-2, 0, -1, 0}, {-2, 2, -1, 1}, {0, -2, 0, -1},
                                {0, 2, 0, 1},     {2, -2, 1, -1}, {2, 0, 1, 0},   {2, 2, 1, 1}};

}  // namespace

void RefSmoothEdgeAwareChecker32(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                 float amount, uint32_t phase) {
  const double sixth = 0.16666667f;
  // Only the low byte of phase counts; it picks the neighbourhood of the first sample, and the
  // choice alternates from there.
  bool state = (phase & 0xFFu) != 0;
  for (uint32_t i = 0; i < count; ++i, state = !state) {
    const float* s = src + i;
    auto at = [&](int dy, int dx) { return double(s[std::ptrdiff_t(dy) * rowStep + dx]); };
    const double c = s[0];
    double g, h;
    if (state) {
      // Each slope subtracts the three taps with factor +1 from the three with factor -1, so it
      // must stay in step with the tap table used below.
      g = ((at(-1, -1) + at(0, -2) + at(-2, 0)) - (at(1, 1) + at(2, 0) + at(0, 2))) * sixth;
      h = ((at(2, 0) + at(0, -2) + at(1, -1)) - (at(0, 2) + at(-2, 0) + at(-1, 1))) * sixth;
    } else {
      g = ((at(-2, -2) + at(-2, 0) + at(-2, 2)) - (at(2, -2) + at(2, 0) + at(2, 2))) * sixth;
      h = ((at(-2, -2) + at(0, -2) + at(2, -2)) - (at(-2, 2) + at(0, 2) + at(2, 2))) * sixth;
    }
    double sum = c, weight = 1.0;
    for (const CheckerTap& t : state ? kNear : kFar) {
      const double x = at(t.dy, t.dx) + t.g * g + t.h * h;
      const double k = Closeness(x, c, scale);
      sum += k * x;
      weight += k;
    }
    const double v = c + amount * (sum / weight - c);
    // Unlike the other variants, this one pins its result to 0..1, and NaN becomes 0.
    dst[i] = float(v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0);
  }
}

void RefSmoothRows3Tap32(const float* src, float* dst, uint32_t count, float weight) {
  // The three weights sum to 1, so flat areas keep their level; 0.25 gives 0.25, 0.5, 0.25.
  const float centre = 1.0f - 2.0f * weight;
  for (uint32_t i = 0; i < count; ++i)
    dst[i] = float(double(weight) * (double(src[std::ptrdiff_t(i) - 1]) + src[i + 1]) + double(centre) * src[i]);
}

void RefSmoothColumns3Tap32(const float* src, float* dst, uint32_t count, int32_t rowStep, float weight) {
  const float centre = 1.0f - 2.0f * weight;
  for (uint32_t i = 0; i < count; ++i)
    dst[i] = float(double(weight) * (double(src[std::ptrdiff_t(i) - rowStep]) + src[std::ptrdiff_t(i) + rowStep]) +
                   double(centre) * src[i]);
}
