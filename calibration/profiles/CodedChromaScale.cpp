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
// The brightness's slope is taken over 9 pixels (4 each side), exact to
// the eighth power: a shorter difference sees too little of a sharp edge's
// slope at the frequencies the coded colours keep, up to 7 pi / 16 a
// pixel (the central difference 29 % too little there, over 7 pixels 3.3 %,
// over 9 1.2 %), and the scale read too large by about as much: over 7
// pixels 0.8 to 2.6 % on rendered edges as sharp as the pixels, over 9
// -0.2 to 1.4 %.
constexpr int kSlopeReach = 4;
constexpr double kSlope[kSlopeReach] = {672.0 / 840, -168.0 / 840, 32.0 / 840, -3.0 / 840};
// The second and third slopes over 7 pixels (exact to the sixth and fourth
// power): the second of f[0] and f[+-k], the third of f[k] - f[-k]. They
// carry terms a few percent of the first, and their own errors less.
constexpr double kCurve0 = -490.0 / 180, kCurve[kSlopeReach] = {270.0 / 180, -27.0 / 180, 2.0 / 180, 0};
constexpr double kThird[kSlopeReach] = {-13.0 / 8, 1.0, -1.0 / 8, 0};
// The light's weights of red, green and blue, and each colour difference's:
// blue's, then red's.
constexpr double kLightRed = 0.299, kLightBlue = 0.114;
constexpr double kDifference[2][2] = {{-0.168736, 0.5}, {0.5, -0.081312}};
// Largest shift in pixels at which the series to the cube is taken: on
// rendered edges it places the scales within 0.5 % at 1.9 pixels and 4 to
// 11 % off at 3.6; blocks farther out are left out of the second fit.
constexpr double kLargestSeriesShift = 2.0;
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
// Shares of red's and blue's shifts lost alike lie within this ratio;
// corners and coefficients are clearly apart beyond this many of their
// errors combined.
constexpr double kLostShareAlike = 0.5, kClearGap = 1.5;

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

// One colour difference's coefficients over a set's views, read apart and
// taken one after another as one plane where they lie: a set of ten
// 1800 x 1200 views holds a million coefficients, 35 MB, whose copy into
// one plane took 15 to 30 ms on the critical path after the views'
// parallel read.
struct Planes {
  std::vector<const CodedChromaPlane*> of;
  // Each view's first coefficient, then the count.
  std::vector<size_t> start{0};
  void Add(const CodedChromaPlane& p) { of.push_back(&p), start.push_back(start.back() + p.index.size()); }
  size_t size() const { return start.back(); }
  // f(plane, its coefficient, the set's) for every `stride`-th coefficient
  // of the set, the `from`-th to the `to`-th of them, in order.
  template <class F>
  void Visit(size_t stride, size_t from, size_t to, F&& f) const {
    if (from >= to) return;
    size_t v = size_t(std::upper_bound(start.begin(), start.end(), from * stride) - start.begin()) - 1;
    for (size_t i = from; i < to;) {
      while (i * stride >= start[v + 1]) ++v;
      const CodedChromaPlane& p = *of[v];
      for (const size_t end = std::min(to, (start[v + 1] + stride - 1) / stride); i < end; ++i)
        f(p, i * stride - start[v], i * stride);
    }
  }
};

// The sum over every `stride`-th coefficient of `p`, the `from`-th to the
// `to`-th of them. `offsets`, where not empty, are the coefficients' parts
// the scale's template does not carry, known beside it; one that is not a
// number leaves its coefficient out.
void AddLikelihood(const Planes& planes, const std::vector<double>& offsets, size_t stride, size_t from, size_t to,
                   double b, double t, Likelihood& out) {
  Likelihood l;
  planes.Visit(stride, from, to, [&](const CodedChromaPlane& p, size_t j, size_t k) {
    const double off = offsets.empty() ? 0.0 : offsets[k];
    if (std::isnan(off)) return;
    const double K = p.unitShift[j], hi = (p.index[j] + 0.5) * p.step[j] - off,
                 lo = (p.index[j] - 0.5) * p.step[j] - off;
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
  });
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
  explicit LastPoint(const std::vector<double>& o) : offsets(o) {}
  const std::vector<double>& offsets;
  double b = std::numeric_limits<double>::quiet_NaN(), t = b;
  Likelihood l;
  // Whether the point the rounds ended at lies a settled step from this
  // one, whose curvature then stands for its own (see Climb).
  bool settledNear = false;
};

// The likelihood of every `stride`-th coefficient of a plane.
struct Sample {
  Sample(const Planes& planes, const std::vector<double>& o, size_t s) : p(planes), stride(s), last(o) {}
  const Planes& p;
  size_t stride;
  LastPoint last;
};

Likelihood SumLikelihood(const Planes& p, const std::vector<double>& offsets, size_t stride, double b, double t) {
  const size_t n = (p.size() + stride - 1) / stride;
  const size_t parts = std::clamp<size_t>((n + kPartCoefficients - 1) / kPartCoefficients, 1, kMostParts);
  std::vector<Likelihood> sums(parts);
  const auto part = [&](size_t i) {
    AddLikelihood(p, offsets, stride, n * i / parts, n * (i + 1) / parts, b, t, sums[i]);
  };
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
  LastPoint& last = s.last;
  if (!(b == last.b && t == last.t)) last.l = SumLikelihood(s.p, last.offsets, s.stride, b, t), last.b = b, last.t = t;
  const Likelihood& l = last.l;
  if (g) g[0] = l.gb, g[1] = l.gt;
  if (h) h[0] = l.hbb, h[1] = l.hbt, h[2] = l.htt;
  return l.sum;
}

// Newton's rounds from (b, t) until a round gains less than `settled` of
// the likelihood; false where the curvature is not a maximum's.
bool Climb(Sample& s, double settled, double& b, double& t) {
  s.last.settledNear = false;
  double value = LogLikelihood(s, b, t);
  for (int round = 0; round < 100; ++round) {
    double g[2], h[3];
    LogLikelihood(s, b, t, g, h);
    const double det = h[0] * h[2] - h[1] * h[1];
    if (!(det > 0) || !(h[0] < 0)) return false;
    // Newton's step towards the maximum, halved until it gains.
    double db = -(h[2] * g[0] - h[1] * g[1]) / det, dt = -(h[0] * g[1] - h[1] * g[0]) / det;
    // A step whose gain the quadratic model puts below the settled share
    // is the last, taken as it stands: so near the maximum its sum can fall
    // short of the value by rounding alone, and each halving was another
    // evaluation of the whole plane, up to forty a fit.
    if (0.5 * (g[0] * db + g[1] * dt) < settled * std::max(1.0, std::fabs(value)) && t + dt > 0) {
      b += db, t += dt;
      s.last.settledNear = true;
      return true;
    }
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
  // A step whose gain lay below the settled share is a small part of the
  // scale's standard error: the curvature where it started gives that
  // error to within a few millionths of itself, far within its own
  // accuracy, and the whole plane is not summed once more for it (a fit
  // from a near start takes one evaluation where it took two).
  if (s.last.settledNear)
    LogLikelihood(s, s.last.b, s.last.t, g, h);
  else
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

// The most likely colour-difference scale of one plane's intervals, the
// coefficients' `offsets` (empty: none) known beside it. `at` is the
// (scale / sigma, 1 / sigma) the fit starts from where set and ends at.
bool FitPlane(const Planes& p, const std::vector<double>& offsets, double& scale, double& error,
              std::array<double, 2>& at) {
  size_t kept = 0, taken = 0;
  double along = 0, squares = 0;
  p.Visit(1, 0, p.size(), [&](const CodedChromaPlane& view, size_t j, size_t k) {
    const double off = offsets.empty() ? 0.0 : offsets[k];
    if (std::isnan(off)) return;
    ++taken;
    kept += view.index[j] != 0 ? 1 : 0;
    along += view.unitShift[j] * (view.index[j] * view.step[j] - off);
    squares += view.unitShift[j] * view.unitShift[j];
  });
  if (taken < kFewestCoefficients || kept < kFewestKept || !(squares > 0)) return false;
  // From the decoded values' least squares, an error of one level.
  const double b0 = along / squares, t0 = 1;
  double b = b0, t = t0;
  bool sampled = false;
  Sample whole(p, offsets, 1);
  const auto settle = [&] {
    if (!Climb(whole, kSettled, b, t) || !Settle(whole, b, t, scale, error)) return false;
    at = {b, t};
    return true;
  };
  // A fit started from an earlier one's maximum is near its own already.
  if (std::isfinite(at[0]) && at[1] > 0) {
    b = at[0], t = at[1];
    if (settle()) return true;
    b = b0, t = t0;
  }
  const size_t stride = p.size() / kSampleCoefficients;
  if (stride >= 2) {
    Sample sample(p, offsets, stride);
    double sb = b, st = t;
    sampled = Climb(sample, kSampleSettled, sb, st) && std::isfinite(sb) && std::isfinite(st) && st > 0;
    if (sampled) b = sb, t = st;
  }
  if (settle()) return true;
  // A sample whose few kept coefficients place no maximum of their own
  // may have led where the whole plane's curvature is lost: the whole
  // plane then starts where the least squares put it.
  if (!sampled) return false;
  b = b0, t = t0;
  return settle();
}

// The parts of a colour difference's coefficients that the shifts'
// squares and cubes give, per unit of the second and third templates, under
// red's and blue's scales less 1. Each colour is the green image taken
// (scale - 1) times the radius inwards, a Taylor series along the radius in
// the operator t = -r d/dr, exp(scale t) a colour: the difference is N(t)
// of green's, N(t) = sum of its weights times exp(scale t), and the light
// the templates are taken on is D(t) of it, D(t) = sum of the light's
// weights times exp(scale t). The difference is then N / D of the light:
// t M1 + t^2 (M2 / 2 - M1 W1) + t^3 (M3 / 6 - M2 W1 / 2 - M1 W2 / 2 +
// M1 W1^2), Mn and Wn the sums of the weights times the scales' n-th
// powers. The second term is out of phase with the first; the third is in
// phase, and without it the first alone reads red's scale 1 + 0.043 (w d)^2
// times and blue's 1 - 0.066 (w d)^2 times, d the shift in pixels and w a
// coefficient's frequency in radians a pixel (the light lies nearer red's
// edges than blue's): 4 and 7 % off at a pixel's shift and w = 1.
void HigherTerms(size_t plane, double red, double blue, double& second, double& third) {
  const double m[2] = {kDifference[plane][0], kDifference[plane][1]}, s[2] = {red, blue};
  const double M1 = m[0] * s[0] + m[1] * s[1], M2 = m[0] * s[0] * s[0] + m[1] * s[1] * s[1];
  const double M3 = m[0] * s[0] * s[0] * s[0] + m[1] * s[1] * s[1] * s[1];
  const double W1 = kLightRed * s[0] + kLightBlue * s[1], W2 = kLightRed * s[0] * s[0] + kLightBlue * s[1] * s[1];
  second = M2 / 2 - M1 * W1;
  third = M3 / 6 - M2 * W1 / 2 - M1 * W2 / 2 + M1 * W1 * W1;
}

// Red's and blue's scales less 1 whose shifts make the two colour
// differences' `differences` (blue's, then red's).
void ColoursOfDifferences(const std::array<double, 2>& differences, double& red, double& blue) {
  const double det = kDifference[0][0] * kDifference[1][1] - kDifference[0][1] * kDifference[1][0];
  red = (kDifference[1][1] * differences[0] - kDifference[0][1] * differences[1]) / det;
  blue = (kDifference[0][0] * differences[1] - kDifference[1][0] * differences[0]) / det;
}

}  // namespace
}  // namespace coded_chroma

bool AddCodedChromaView(const cv::Mat& bgr, const CodedChromaBlocks& coded, double cx, double cy,
                        const std::vector<cv::Point2d>& outline, CodedChromaSamples& samples, bool higherTerms) {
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
      // Beside it the light's second and third slopes along the radius
      // times its square and cube (HigherTerms). The slopes across are
      // taken first on every row of the patch, then along the columns.
      double across[3][kPatch][kCover];
      for (int y = 0; y < kPatch; ++y)
        for (int u = 0; u < kCover; ++u) {
          const int x = u + kSlopeReach;
          double s1 = 0;
          for (int k = 1; k <= kSlopeReach; ++k) s1 += kSlope[k - 1] * (light[y][x + k] - light[y][x - k]);
          across[0][y][u] = s1;
          if (!higherTerms) continue;
          double s2 = kCurve0 * light[y][x], s3 = 0;
          for (int k = 1; k <= kSlopeReach; ++k) {
            s2 += kCurve[k - 1] * (light[y][x + k] + light[y][x - k]);
            s3 += kThird[k - 1] * (light[y][x + k] - light[y][x - k]);
          }
          across[1][y][u] = s2, across[2][y][u] = s3;
        }
      // Each pixel's share, then their 2 x 2 sums in the order the pixels
      // come, as the encoder's averages are; the slopes along the columns
      // are read where they lie, not copied out a pixel at a time.
      double unitAt[kCover][kCover], secondAt[kCover][kCover], thirdAt[kCover][kCover];
      for (int v = 0; v < kCover; ++v) {
        const int y = v + kSlopeReach;
        const double py = y0 + v - cy;
        // Slopes along the columns of the light and of its slopes across.
        const auto down = [&](const auto& plane, int u, const double(&weights)[kSlopeReach], bool even, double centre) {
          double sum = centre;
          for (int k = 1; k <= kSlopeReach; ++k)
            sum += weights[k - 1] * (even ? plane[y + k][u] + plane[y - k][u] : plane[y + k][u] - plane[y - k][u]);
          return sum;
        };
        for (int u = 0; u < kCover; ++u) {
          const int x = u + kSlopeReach;
          const double dx = across[0][y][u], dy = down(light, x, kSlope, false, 0), px = x0 + u - cx;
          unitAt[v][u] = -0.25 * (px * dx + py * dy);
          if (!higherTerms) continue;
          const double dxx = across[1][y][u], dxxx = across[2][y][u];
          const double dyy = down(light, x, kCurve, true, kCurve0 * light[y][x]);
          const double dyyy = down(light, x, kThird, false, 0), dxy = down(across[0], u, kSlope, false, 0);
          const double dxxy = down(across[1], u, kSlope, false, 0);
          const double dxyy = down(across[0], u, kCurve, true, kCurve0 * across[0][y][u]);
          secondAt[v][u] = 0.25 * (px * px * dxx + 2 * px * py * dxy + py * py * dyy);
          thirdAt[v][u] =
              -0.25 * (px * px * px * dxxx + 3 * px * px * py * dxxy + 3 * px * py * py * dxyy + py * py * py * dyyy);
        }
      }
      double unit[kBlock][kBlock], second[kBlock][kBlock], third[kBlock][kBlock];
      const auto bins = [](const double(&at)[kCover][kCover], double(&into)[kBlock][kBlock]) {
        for (int v = 0; v < kBlock; ++v)
          for (int u = 0; u < kBlock; ++u)
            into[v][u] = ((at[2 * v][2 * u] + at[2 * v][2 * u + 1]) + at[2 * v + 1][2 * u]) + at[2 * v + 1][2 * u + 1];
      };
      double shiftCoefficients[kBlock][kBlock], secondCoefficients[kBlock][kBlock], thirdCoefficients[kBlock][kBlock];
      bins(unitAt, unit);
      Transform(basis, unit, shiftCoefficients);
      if (higherTerms) {
        bins(secondAt, second);
        bins(thirdAt, third);
        Transform(basis, second, secondCoefficients);
        Transform(basis, third, thirdCoefficients);
      }
      const float radius = static_cast<float>(std::hypot(x0 + kCover / 2 - cx, y0 + kCover / 2 - cy));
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
            if (!higherTerms) continue;
            into.secondShift.push_back(static_cast<float>(secondCoefficients[v][u]));
            into.thirdShift.push_back(static_cast<float>(thirdCoefficients[v][u]));
            into.radius.push_back(radius);
          }
      }
    }
  return true;
}

namespace coded_chroma {
namespace {

bool FitDifferences(const std::vector<const CodedChromaSamples*>& views, std::array<double, 2>& scales,
                    std::array<double, 2>& errors) {
  std::array<Planes, 2> planes;
  for (size_t plane = 0; plane < 2; ++plane)
    for (const CodedChromaSamples* view : views) planes[plane].Add(view->planes[plane]);
  bool any = false;
  const std::vector<double> none;
  constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
  std::array<std::array<double, 2>, 2> at = {{{kUnset, kUnset}, {kUnset, kUnset}}};
  for (size_t plane = 0; plane < 2; ++plane) {
    if (FitPlane(planes[plane], none, scales[plane], errors[plane], at[plane])) {
      any = true;
      continue;
    }
    scales[plane] = 0;
    errors[plane] = std::numeric_limits<double>::infinity();
  }
  if (!(std::isfinite(errors[0]) && std::isfinite(errors[1]))) return any;
  // Red's and blue's shares of the radius their images are taken inwards
  // (scale - 1 over the scale) from the two differences place the shifts'
  // higher terms; one more fit beside them moves the shares by a few
  // percent, which moves those terms by less than the shares' own error.
  // Blocks where either colour's shift passes kLargestSeriesShift are left
  // out of it.
  double red = 0, blue = 0;
  ColoursOfDifferences(scales, red, blue);
  for (size_t plane = 0; plane < 2; ++plane) {
    const Planes& p = planes[plane];
    if (!std::all_of(p.of.begin(), p.of.end(), [](const CodedChromaPlane* view) {
          const size_t n = view->index.size();
          return view->secondShift.size() == n && view->thirdShift.size() == n && view->radius.size() == n;
        }))
      continue;
    double second = 0, third = 0;
    HigherTerms(plane, red, blue, second, third);
    const double reach = kLargestSeriesShift / std::max({std::fabs(red), std::fabs(blue), 1e-12});
    std::vector<double> offsets(p.size());
    p.Visit(1, 0, p.size(), [&](const CodedChromaPlane& view, size_t j, size_t k) {
      offsets[k] = view.radius[j] > reach ? std::numeric_limits<double>::quiet_NaN()
                                          : second * view.secondShift[j] + third * view.thirdShift[j];
    });
    double scale = 0, error = 0;
    if (FitPlane(p, offsets, scale, error, at[plane])) scales[plane] = scale, errors[plane] = error;
  }
  // The templates are of those shares; the scales less 1 are share / (1 -
  // share), apart from them by 1e-3 of themselves at a strong lens's.
  ColoursOfDifferences(scales, red, blue);
  red /= 1 - red, blue /= 1 - blue;
  for (size_t plane = 0; plane < 2; ++plane) scales[plane] = kDifference[plane][0] * red + kDifference[plane][1] * blue;
  return any;
}

}  // namespace
}  // namespace coded_chroma

bool FitCodedChromaDifferences(const CodedChromaSamples& samples, std::array<double, 2>& scales,
                               std::array<double, 2>& errors) {
  return coded_chroma::FitDifferences({&samples}, scales, errors);
}

bool FitCodedChromaDifferences(const std::vector<CodedChromaSamples>& views, std::array<double, 2>& scales,
                               std::array<double, 2>& errors) {
  std::vector<const CodedChromaSamples*> of;
  for (const CodedChromaSamples& view : views) of.push_back(&view);
  return coded_chroma::FitDifferences(of, scales, errors);
}

void CombineCodedChroma(double cornersRed, double cornersBlue, const std::array<double, 2>& cornersErrors,
                        const std::array<double, 2>& coded, const std::array<double, 2>& errors, double& red,
                        double& blue, bool excessIsCorners) {
  using namespace coded_chroma;
  // Blue's difference moves by a * red's shift + b * blue's, red's by
  // c * red's + d * blue's.
  constexpr double a = kDifference[0][0], b = kDifference[0][1], c = kDifference[1][0], d = kDifference[1][1];
  const auto& rows = kDifference;
  const auto codedError = [&](size_t plane) { return std::hypot(kTemplateShare * coded[plane], errors[plane]); };
  // Least squares of what is added, each weighed by its inverse variance.
  double normal[2][2] = {{0, 0}, {0, 0}}, right[2] = {0, 0};
  const auto add = [&](double x, double y, double value, double variance) {
    if (!(std::isfinite(variance) && std::isfinite(value))) return;
    // A corners' error of 0 (every view alike) holds its colour all but fixed.
    const double weight = 1 / std::max(variance, 1e-30);
    normal[0][0] += weight * x * x, normal[0][1] += weight * x * y, normal[1][1] += weight * y * y;
    right[0] += weight * x * value, right[1] += weight * y * value;
  };
  const auto solve = [&] {
    const double det = normal[0][0] * normal[1][1] - normal[0][1] * normal[0][1];
    if (!(det > 1e-12 * normal[0][0] * normal[1][1] && std::isfinite(det))) return false;
    red = (normal[1][1] * right[0] - normal[0][1] * right[1]) / det;
    blue = (normal[0][0] * right[1] - normal[0][1] * right[0]) / det;
    return true;
  };
  const double both = a * d - b * c;
  if (std::isfinite(errors[0]) && std::isfinite(errors[1])) {
    // Both differences placed: they alone place both colours, with errors
    // the template share keeps honest (on seven sweep seeds' 238 JPEG sets
    // 95 % of the colours so placed lay within two of them). A colour's
    // corners carry an error that their views' spread does not show, the
    // coding's on that colour's edges in every view alike (a quarter of
    // those corners lay more than three spreads off, up to 36, a lost
    // shift the extreme of it). Its size shows only in how far the corners
    // lie from the coefficients' colour beyond what both errors explain.
    // The coding only takes shift away, from the corners (three in four of
    // those beyond three spreads were short) and from the coefficients
    // (their nearly all zero intervals read from pixels decoded towards
    // zero, or a strong lens's shifts beyond what the templates' series
    // holds): the one nearer green's is the one that lost, unless the
    // two colours' distances say otherwise (below). That excess of the
    // squared distance is taken as the corners' shared variance where
    // they are the ones off, and as the coefficients' where those lost
    // (their variances scaled until it is explained), and the corners
    // and both differences are weighed by their variances. Short corners
    // far off then weigh as the inverse square of their distance, those
    // that lost their shift next to nothing. Taking every excess as the
    // corners' did a little better on the sweep sets but placed red 1.8e-4
    // off in a set of a lens whose red edges lie 2.5 pixels from green's,
    // its coefficients 5 % short. A caller whose coefficients do not fall
    // short more than they overshoot takes it as the corners' throughout.
    const double blueError = codedError(0), redError = codedError(1);
    double placed[2] = {0, 0};
    ColoursOfDifferences(coded, placed[0], placed[1]);
    const double placedVariances[2] = {(d * d * blueError * blueError + b * b * redError * redError) / (both * both),
                                       (c * c * blueError * blueError + a * a * redError * redError) / (both * both)};
    const double corners[2] = {cornersRed, cornersBlue};
    double gaps[2], excesses[2];
    bool beyond[2], againstCorners[2], clear = false;
    for (size_t colour = 0; colour < 2; ++colour) {
      gaps[colour] = corners[colour] - placed[colour];
      const double variance = cornersErrors[colour] * cornersErrors[colour] + placedVariances[colour];
      excesses[colour] = gaps[colour] * gaps[colour] - variance;
      beyond[colour] = std::copysign(1.0, placed[colour]) * gaps[colour] > 0;
      clear = clear || gaps[colour] * gaps[colour] > kClearGap * kClearGap * variance;
    }
    // Lost shifts take from each colour about the same share of its shift
    // (the coding's, or the series' beyond its reach), and only towards
    // green's. An error the corners share, green's own among them, moves
    // both colours by about the same amount whatever their shifts. So
    // corners beyond in both colours out of proportion, or beyond in one
    // while the other's lie significantly short, are off themselves (on
    // six sweep seeds' 120 JPEG sets corners so placed overshot by up to
    // 9e-5 where the coefficients lay within 1e-5). Distances within
    // about their errors in both colours tell neither apart: there the
    // nearer green's lost. The coefficients are taken as having lost only
    // where the corners lie clearly beyond what their own views' spread
    // explains: scaled to explain the rest, the coefficients' errors let a
    // colour whose views spread by 2e-4 and lay 2.2e-4 beyond pull blue
    // 5.8e-5 off, where the coefficients lay 1.9e-5 off.
    if (excessIsCorners) {
      againstCorners[0] = againstCorners[1] = true;
    } else if (!clear) {
      for (size_t colour = 0; colour < 2; ++colour) againstCorners[colour] = !beyond[colour];
    } else if (beyond[0] && beyond[1]) {
      const double shares[2] = {std::fabs(gaps[0] / placed[0]), std::fabs(gaps[1] / placed[1])};
      const bool lost = std::min(shares[0], shares[1]) > kLostShareAlike * std::max(shares[0], shares[1]);
      againstCorners[0] = againstCorners[1] = !lost;
    } else {
      const bool contradicted = (excesses[0] > 0 && !beyond[0]) || (excesses[1] > 0 && !beyond[1]);
      for (size_t colour = 0; colour < 2; ++colour) againstCorners[colour] = contradicted || !beyond[colour];
    }
    double shared[2] = {0, 0}, codedFactor = 1;
    for (size_t colour = 0; colour < 2; ++colour) {
      if (!(excesses[colour] > 0)) continue;
      if (againstCorners[colour])
        shared[colour] = excesses[colour];
      else if (placedVariances[colour] > 0 &&
               gaps[colour] * gaps[colour] >
                   kClearGap * kClearGap * cornersErrors[colour] * cornersErrors[colour] + placedVariances[colour])
        codedFactor =
            std::max(codedFactor, (gaps[colour] * gaps[colour] - cornersErrors[colour] * cornersErrors[colour]) /
                                      placedVariances[colour]);
    }
    for (size_t colour = 0; colour < 2; ++colour)
      add(colour == 0 ? 1 : 0, colour == 1 ? 1 : 0, corners[colour],
          cornersErrors[colour] * cornersErrors[colour] + shared[colour]);
    for (size_t plane = 0; plane < 2; ++plane)
      add(rows[plane][0], rows[plane][1], coded[plane], codedFactor * codedError(plane) * codedError(plane));
    if (solve()) return;
    red = placed[0], blue = placed[1];
    return;
  }
  // One difference only (the other's fit failed): whether red's and
  // blue's scales give it short of the coefficients' by more than their
  // own error explains. The coding only takes shift away, leaving corners
  // nearer green's: corners beyond the coefficients' did not lose theirs.
  // A colour's corners are refined on the light and its own difference
  // alone (red's on Y + 1.402 Cr, blue's on Y + 1.772 Cb), so a difference
  // the coding took leaves the other colour's corners whole: that colour
  // keeps its corners, and the lost one is placed on the difference
  // beside them.
  red = cornersRed;
  blue = cornersBlue;
  const size_t plane = std::isfinite(errors[0]) ? 0 : 1;
  if (!std::isfinite(errors[plane])) return;
  const double shortfall =
      std::copysign(1.0, coded[plane]) * (coded[plane] - rows[plane][0] * cornersRed - rows[plane][1] * cornersBlue);
  if (!(shortfall > kSignificance * codedError(plane))) return;
  // Blue's difference lost leaves blue to it, red's leaves red.
  if (plane == 0)
    blue = (coded[0] - a * cornersRed) / b;
  else
    red = (coded[1] - d * cornersBlue) / c;
}
