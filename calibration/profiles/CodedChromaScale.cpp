#include "calibration/profiles/CodedChromaScale.h"

#include "calibration/profiles/ScaledErfc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core/utility.hpp>

namespace coded_chroma {
namespace {

// A colour difference's 8 x 8 block covers 16 x 16 pixels at 4:2:0.
constexpr int kBlock = 8, kCover = 16;
// The brightness's slope is taken over 7 pixels (3 each side): a shorter
// difference sees too little of a sharp edge's slope at the frequencies the
// coded colours keep (the central difference 5 to 8 % too little).
constexpr int kSlopeReach = 3;
constexpr double kSlope[kSlopeReach] = {45.0 / 60, -9.0 / 60, 1.0 / 60};
// Coefficients whose template could not move them by a twentieth of a step
// under a colour-difference scale of 1e-2 (ten times a strong lens's) say
// nothing of the scale and are left out.
constexpr double kLargestScale = 1e-2, kLeastStepShare = 0.05;
// Fewest coefficients a colour difference's fit takes, and fewest of them
// quantised to other than zero: with none the intervals bound the scale
// but do not place it. A few kept among many zeros do place it, the zeros
// bounding it: a sweep set at quality 85 whose red difference kept 19 of
// 112381 had it placed 1.15 times the truth's (its error within 2.4 of its
// own standard errors), where its corners' had lost nearly all of it.
constexpr size_t kFewestCoefficients = 200, kFewestKept = 5;
// The template's own accuracy: on renders coded without loss its scale
// lay 0.7 to 2.3 % from the truth's, about 1.5 % as a standard error (the
// slope of edges as sharp as the pixels is known no better: a spline's
// gives other figures by as much). A corners' difference is taken as lost
// to the coding only where it falls short of the coefficients' by more
// than three of their errors, that share and their own standard error
// combined: within it the two disagree no more than the coefficients' own
// error explains, and the corners, which keep a shift whole where the
// coding kept it, are the closer.
constexpr double kTemplateShare = 0.015, kSignificance = 3.0;

// The orthonormal 8-point cosine basis, basis[u][x].
struct Basis {
  double at[kBlock][kBlock];
  Basis() {
    for (int u = 0; u < kBlock; ++u)
      for (int x = 0; x < kBlock; ++x)
        at[u][x] = std::sqrt((u == 0 ? 1.0 : 2.0) / kBlock) * std::cos((2 * x + 1) * u * M_PI / (2 * kBlock));
  }
};

void Transform(const Basis& basis, const double (&in)[kBlock][kBlock], double (&out)[kBlock][kBlock]) {
  double rows[kBlock][kBlock];
  for (int y = 0; y < kBlock; ++y)
    for (int u = 0; u < kBlock; ++u) {
      double s = 0;
      for (int x = 0; x < kBlock; ++x) s += basis.at[u][x] * in[y][x];
      rows[y][u] = s;
    }
  for (int v = 0; v < kBlock; ++v)
    for (int u = 0; u < kBlock; ++u) {
      double s = 0;
      for (int y = 0; y < kBlock; ++y) s += basis.at[v][y] * rows[y][u];
      out[v][u] = s;
    }
}

// Whether `p` lies within the convex quadrilateral `q`, of either turn.
bool Inside(const std::vector<cv::Point2d>& q, double x, double y) {
  int sign = 0;
  for (size_t k = 0; k < q.size(); ++k) {
    const cv::Point2d& a = q[k];
    const cv::Point2d& b = q[(k + 1) % q.size()];
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    if (s != 0 && sign != 0 && s != sign) return false;
    if (s != 0) sign = s;
  }
  return sign != 0;
}

// The standard normal's tail beyond z, given its density's exponential
// e = exp(-z * z / 2): erfc(x) = ScaledErfc(x) exp(-x * x) takes the tail
// from the exponential the density needs as well, where the library's erfc
// takes two of its own.
double Tail(double z, double e) {
  const double q = 0.5 * ScaledErfc(std::fabs(z) * M_SQRT1_2) * e;
  return z >= 0 ? q : 1 - q;
}

// Probability of a standard normal between lo and hi, given their
// exponentials, taken from the tail they lie in for precision.
double Between(double lo, double hi, double elo, double ehi) {
  if (lo > 0) return Tail(lo, elo) - Tail(hi, ehi);
  return Tail(-hi, ehi) - Tail(-lo, elo);
}

constexpr double kLeastProbability = 1e-300;
// The standard normal density's factor, 1 / sqrt(2 pi).
constexpr double kDensity = 0.3989422804014327;

// Log-likelihood of the intervals under coefficient = scale * template plus
// a Gaussian error, in b = scale / sigma and t = 1 / sigma (in which it is
// concave), with its gradient and Hessian.
struct Likelihood {
  double sum = 0, gb = 0, gt = 0, hbb = 0, hbt = 0, htt = 0;
};

// The sum over every `stride`-th coefficient of `p`, the `from`-th to the
// `to`-th of them.
void AddLikelihood(const CodedChromaPlane& p, size_t stride, size_t from, size_t to, double b, double t,
                   Likelihood& out) {
  Likelihood l;
  for (size_t i = from; i < to; ++i) {
    const size_t k = i * stride;
    const double K = p.unitShift[k], hi = (p.index[k] + 0.5) * p.step[k], lo = (p.index[k] - 0.5) * p.step[k];
    const double z1 = t * hi - b * K, z2 = t * lo - b * K;
    const double e1 = std::exp(-0.5 * z1 * z1), e2 = std::exp(-0.5 * z2 * z2);
    const double P = std::max(Between(z2, z1, e2, e1), kLeastProbability);
    l.sum += std::log(P);
    // The densities are taken over P before they are multiplied: far in
    // a tail P falls below 1e-162, where P * P is 0 and the Hessian's
    // squares over it were 0 / 0 (a large frame's far blocks start there).
    const double over = kDensity / P, f1 = e1 * over, f2 = e2 * over;
    const double A = f1 - f2, B = hi * f1 - lo * f2;
    l.gb += -K * A;
    l.gt += B;
    l.hbb += -K * K * (z1 * f1 - z2 * f2 + A * A);
    l.hbt += -K * (-hi * z1 * f1 + lo * z2 * f2 - A * B);
    l.htt += -(hi * hi * z1 * f1 - lo * lo * z2 * f2) - B * B;
  }
  out = l;
}

// A set's planes hold up to millions of coefficients, each evaluation an
// exponential pair, two tails and a logarithm a coefficient, four or five
// evaluations of the whole plane a fit: the sums are taken in parts on
// OpenCV's pool. The parts depend on the count alone and are added in
// order, so the fit does not depend on the thread count.
constexpr size_t kPartCoefficients = 16384, kMostParts = 32;

// A Newton round's slopes are taken at the point its line search last
// took, whose sum was just taken: each evaluation takes the slopes beside
// the sum (from the tails' own exponentials, a few products more) and
// keeps them for a later call at the same point.
struct LastPoint {
  double b = std::numeric_limits<double>::quiet_NaN(), t = b;
  Likelihood l;
};

// The likelihood of every `stride`-th coefficient of a plane.
struct Sample {
  const CodedChromaPlane& p;
  size_t stride = 1;
  LastPoint last;
};

Likelihood SumLikelihood(const CodedChromaPlane& p, size_t stride, double b, double t) {
  const size_t n = (p.index.size() + stride - 1) / stride;
  const size_t parts = std::clamp<size_t>((n + kPartCoefficients - 1) / kPartCoefficients, 1, kMostParts);
  std::vector<Likelihood> sums(parts);
  const auto part = [&](size_t i) { AddLikelihood(p, stride, n * i / parts, n * (i + 1) / parts, b, t, sums[i]); };
  if (parts == 1) {
    part(0);
  } else {
    cv::parallel_for_(cv::Range(0, static_cast<int>(parts)), [&](const cv::Range& range) {
      for (int i = range.start; i < range.end; ++i) part(static_cast<size_t>(i));
    });
  }
  Likelihood l;
  for (const Likelihood& s : sums) {
    l.sum += s.sum, l.gb += s.gb, l.gt += s.gt;
    l.hbb += s.hbb, l.hbt += s.hbt, l.htt += s.htt;
  }
  return l;
}

double LogLikelihood(Sample& s, double b, double t, double* g = nullptr, double* h = nullptr) {
  if (!(b == s.last.b && t == s.last.t)) s.last = {b, t, SumLikelihood(s.p, s.stride, b, t)};
  const Likelihood& l = s.last.l;
  if (g) g[0] = l.gb, g[1] = l.gt;
  if (h) h[0] = l.hbb, h[1] = l.hbt, h[2] = l.htt;
  return l.sum;
}

// Newton's rounds from (b, t) until a round gains less than `settled` of
// the likelihood; false where the curvature is not a maximum's.
bool Climb(Sample& s, double settled, double& b, double& t) {
  double value = LogLikelihood(s, b, t);
  for (int round = 0; round < 100; ++round) {
    double g[2], h[3];
    LogLikelihood(s, b, t, g, h);
    const double det = h[0] * h[2] - h[1] * h[1];
    if (!(det > 0) || !(h[0] < 0)) return false;
    // Newton's step towards the maximum, halved until it gains.
    double db = -(h[2] * g[0] - h[1] * g[1]) / det, dt = -(h[0] * g[1] - h[1] * g[0]) / det;
    bool gained = false;
    for (int half = 0; half < 40 && !gained; ++half, db *= 0.5, dt *= 0.5) {
      if (!(t + dt > 0)) continue;
      const double next = LogLikelihood(s, b + db, t + dt);
      if (next >= value) {
        gained = true;
        b += db, t += dt;
        const bool gainedLittle = next - value < settled * std::max(1.0, std::fabs(value));
        value = next;
        if (gainedLittle) return true;
      }
    }
    if (!gained) break;
  }
  return true;
}

// The scale b / t and its standard error from the curvature at the maximum.
bool Settle(Sample& s, double b, double t, double& scale, double& error) {
  double g[2], h[3];
  LogLikelihood(s, b, t, g, h);
  const double det = h[0] * h[2] - h[1] * h[1];
  if (!(det > 0) || !(h[0] < 0) || !(t > 0)) return false;
  // The covariance of (b, t) is the inverse of the negated Hessian.
  const double vbb = -h[2] / det, vbt = h[1] / det, vtt = -h[0] / det;
  const double db = 1 / t, dt = -b / (t * t);
  scale = b / t;
  error = std::sqrt(std::max(0.0, db * db * vbb + 2 * db * dt * vbt + dt * dt * vtt));
  return std::isfinite(scale) && std::isfinite(error);
}

// The fit's far rounds, from the least-squares start, take every k-th
// coefficient, some kSampleCoefficients of them: their maximum lies within
// a few of its standard errors of the whole plane's, from where the whole
// plane's Newton takes four evaluations where it took some fifteen from the
// start (a JPEG set of ten 1800 x 1200 views). Below twice as many the
// whole plane is taken from the start.
constexpr size_t kSampleCoefficients = 32768;
// A round gaining less than these shares of the likelihood ends the
// sample's rounds and the whole plane's: the sample's maximum is only a
// start, some of its standard errors from the plane's.
constexpr double kSampleSettled = 1e-7, kSettled = 1e-9;

// The most likely colour-difference scale of one plane's intervals.
bool FitPlane(const CodedChromaPlane& p, double& scale, double& error) {
  size_t kept = 0;
  double along = 0, squares = 0;
  for (size_t k = 0; k < p.index.size(); ++k) {
    kept += p.index[k] != 0 ? 1 : 0;
    along += p.unitShift[k] * p.index[k] * p.step[k];
    squares += p.unitShift[k] * p.unitShift[k];
  }
  if (p.index.size() < kFewestCoefficients || kept < kFewestKept || !(squares > 0)) return false;
  // From the decoded values' least squares, an error of one level.
  const double b0 = along / squares, t0 = 1;
  double b = b0, t = t0;
  bool sampled = false;
  const size_t stride = p.index.size() / kSampleCoefficients;
  if (stride >= 2) {
    Sample sample{p, stride, {}};
    double sb = b, st = t;
    sampled = Climb(sample, kSampleSettled, sb, st) && std::isfinite(sb) && std::isfinite(st) && st > 0;
    if (sampled) b = sb, t = st;
  }
  Sample whole{p, 1, {}};
  if (Climb(whole, kSettled, b, t) && Settle(whole, b, t, scale, error)) return true;
  // A sample whose few kept coefficients place no maximum of their own
  // may have led where the whole plane's curvature is lost: the whole
  // plane then starts where the sample did.
  if (!sampled) return false;
  b = b0, t = t0;
  return Climb(whole, kSettled, b, t) && Settle(whole, b, t, scale, error);
}

}  // namespace
}  // namespace coded_chroma

bool AddCodedChromaView(const cv::Mat& bgr, const CodedChromaBlocks& coded, double cx, double cy,
                        const std::vector<cv::Point2d>& outline, CodedChromaSamples& samples) {
  using namespace coded_chroma;
  if (bgr.empty() || bgr.type() != CV_8UC3 || outline.size() < 3) return false;
  // The blocks must cover the picture, as whole MCUs do.
  const size_t blocks = size_t(coded.across) * coded.down * kBlock * kBlock;
  if (uint64_t(coded.across) * kCover < uint64_t(bgr.cols) || uint64_t(coded.down) * kCover < uint64_t(bgr.rows) ||
      coded.indices[0].size() != blocks || coded.indices[1].size() != blocks)
    return false;
  static const Basis basis;
  constexpr int kPatch = kCover + 2 * kSlopeReach;
  for (int y0 = kCover; y0 + kCover + kSlopeReach <= bgr.rows; y0 += kCover)
    for (int x0 = kCover; x0 + kCover + kSlopeReach <= bgr.cols; x0 += kCover) {
      if (!Inside(outline, x0, y0) || !Inside(outline, x0 + kCover - 1, y0) || !Inside(outline, x0, y0 + kCover - 1) ||
          !Inside(outline, x0 + kCover - 1, y0 + kCover - 1))
        continue;
      double light[kPatch][kPatch];
      bool clipped = false;
      for (int y = 0; y < kPatch && !clipped; ++y) {
        const uint8_t* row = bgr.ptr<uint8_t>(y0 - kSlopeReach + y) + 3 * (x0 - kSlopeReach);
        for (int x = 0; x < kPatch; ++x) {
          const double B = row[3 * x], G = row[3 * x + 1], R = row[3 * x + 2];
          light[y][x] = 0.299 * R + 0.587 * G + 0.114 * B;
          const int u = x - kSlopeReach, v = y - kSlopeReach;
          if (u < 0 || v < 0 || u >= kCover || v >= kCover) continue;
          // A clipped sample's colour differences say less than the coding's.
          if (std::min({B, G, R}) <= 0 || std::max({B, G, R}) >= 255) clipped = true;
        }
      }
      if (clipped) continue;
      // The coefficient a shift of (scale - 1) times the distance from the
      // centre gives the colour difference, per unit of the scale: the
      // shift's share of the brightness's slope, averaged over the 2 x 2
      // pixels a difference's sample covers as the encoder averages them.
      double unit[kBlock][kBlock] = {};
      for (int v = 0; v < kCover; ++v)
        for (int u = 0; u < kCover; ++u) {
          const int x = u + kSlopeReach, y = v + kSlopeReach;
          double sx = 0, sy = 0;
          for (int k = 1; k <= kSlopeReach; ++k) {
            sx += kSlope[k - 1] * (light[y][x + k] - light[y][x - k]);
            sy += kSlope[k - 1] * (light[y + k][x] - light[y - k][x]);
          }
          unit[v / 2][u / 2] += -0.25 * ((x0 + u - cx) * sx + (y0 + v - cy) * sy);
        }
      double shiftCoefficients[kBlock][kBlock];
      Transform(basis, unit, shiftCoefficients);
      const size_t block = (size_t(y0 / kCover) * coded.across + size_t(x0 / kCover)) * kBlock * kBlock;
      for (size_t plane = 0; plane < 2; ++plane) {
        const int16_t* indices = coded.indices[plane].data() + block;
        CodedChromaPlane& into = samples.planes[plane];
        for (int v = 0; v < kBlock; ++v)
          for (int u = 0; u < kBlock; ++u) {
            // The mean carries the chart's own colour, which the shift
            // does not explain.
            if (u == 0 && v == 0) continue;
            const double step = coded.steps[plane][size_t(v * kBlock + u)];
            const double K = shiftCoefficients[v][u];
            if (!(step > 0) || std::fabs(K) * kLargestScale < kLeastStepShare * step) continue;
            into.unitShift.push_back(K);
            into.index.push_back(indices[v * kBlock + u]);
            into.step.push_back(step);
          }
      }
    }
  return true;
}

bool FitCodedChromaDifferences(const CodedChromaSamples& samples, std::array<double, 2>& scales,
                               std::array<double, 2>& errors) {
  bool any = false;
  for (size_t plane = 0; plane < 2; ++plane) {
    if (coded_chroma::FitPlane(samples.planes[plane], scales[plane], errors[plane])) {
      any = true;
      continue;
    }
    scales[plane] = 0;
    errors[plane] = std::numeric_limits<double>::infinity();
  }
  return any;
}

void CombineCodedChroma(double cornersRed, double cornersBlue, const std::array<double, 2>& coded,
                        const std::array<double, 2>& errors, double& red, double& blue) {
  using namespace coded_chroma;
  // Blue's difference moves by a * red's shift + b * blue's, red's by
  // c * red's + d * blue's.
  constexpr double a = -0.168736, b = 0.5, c = 0.5, d = -0.081312;
  // Whether the difference `plane` of red's and blue's scales falls short
  // of the coefficients' by more than their own error explains. The coding
  // only takes shift away, leaving corners nearer green's: corners beyond
  // the coefficients' did not lose theirs (there it is the coefficients
  // that fell short, their nearly all zero intervals read from pixels
  // decoded a little towards zero).
  const auto lost = [&](size_t plane, double r, double bl) {
    const double corners = plane == 0 ? a * r + b * bl : c * r + d * bl;
    return std::copysign(1.0, coded[plane]) * (coded[plane] - corners) >
           kSignificance * std::hypot(kTemplateShare * coded[plane], errors[plane]);
  };
  // A colour's corners are refined on the light and its own difference
  // alone (red's on Y + 1.402 Cr, blue's on Y + 1.772 Cb), so a difference
  // the coding took leaves the other colour's corners whole: that colour
  // keeps its corners' scale, and the lost one is placed from the
  // coefficients beside it. A difference formed on the other colour's
  // short corners carries that loss too and may seem lost itself, so a
  // colour counts as lost where its difference falls short and the
  // other's, with it placed so, does not; where neither or both do, both
  // are placed.
  red = cornersRed;
  blue = cornersBlue;
  if (!lost(0, red, blue) && !lost(1, red, blue)) return;
  const double placedBlue = (coded[0] - a * red) / b, placedRed = (coded[1] - d * blue) / c;
  const bool blueLost = lost(0, red, blue) && !lost(1, red, placedBlue);
  const bool redLost = lost(1, red, blue) && !lost(0, placedRed, blue);
  if (blueLost != redLost) {
    (blueLost ? blue : red) = blueLost ? placedBlue : placedRed;
    return;
  }
  const double det = a * d - b * c;
  red = (d * coded[0] - b * coded[1]) / det;
  blue = (a * coded[1] - c * coded[0]) / det;
}
