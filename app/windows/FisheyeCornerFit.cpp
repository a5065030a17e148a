#include "app/windows/FisheyeCornerFit.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/windows/GridDetectionJob.h"
#include "calibration/profiles/cvcalibinit2/grid_preparation.h"
#include "calibration/profiles/cvcalibinit2/lattice_corners.h"

namespace kst {

namespace {

// The saddle fit's half window per patch pixels of a square, and its least
// half window, as the detection sizes them.
constexpr double kStraightenedWindowShare = 0.3;
constexpr int kStraightenedLeastWindow = 3;
// Patch pixels around the window, so that the fit's moves stay inside.
constexpr int kPatchMargin = 3;
// Squares of fewer patch pixels hold no window worth a fit.
constexpr double kStraightenedLeastSquare = 10;
// A straightened corner lies a few hundredths of a pixel off the first
// (or, where the detection lost the corner, off the model's place); more
// is a fit that lost the corner.
constexpr double kStraightenedLargestMove = 1.0;
// A list's image scale against the model's places beyond this is no lens's
// lateral colour; and corners this far off the scale are not counted in it.
constexpr double kLargestListScale = 0.01;
constexpr double kListScaleStray = 0.5;

// Linear light of one plane of an 8-bit image (or of the grey mix 0.114 B
// + 0.587 G + 0.299 R of its first three), read bilinearly between pixel
// centres at integer positions.
class LightReader {
 public:
  LightReader(const cv::Mat& picture, int plane, double gamma) : picture_(picture), plane_(plane) {
    static constexpr double kMix[3] = {0.114, 0.587, 0.299};
    for (int v = 0; v < 256; ++v) {
      const double light = 255.0 * std::pow(v / 255.0, gamma);
      for (int c = 0; c < 3; ++c) level_[c][v] = static_cast<float>(plane < 0 ? kMix[c] * light : light);
    }
  }

  bool At(double x, double y, float& out) const {
    if (!(x >= 0 && y >= 0 && x <= picture_.cols - 1 && y <= picture_.rows - 1)) return false;
    const int x0 = std::min(static_cast<int>(x), picture_.cols - 2 < 0 ? 0 : picture_.cols - 2);
    const int y0 = std::min(static_cast<int>(y), picture_.rows - 2 < 0 ? 0 : picture_.rows - 2);
    const int x1 = std::min(x0 + 1, picture_.cols - 1), y1 = std::min(y0 + 1, picture_.rows - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = (1 - fx) * Value(x0, y0) + fx * Value(x1, y0);
    const double bottom = (1 - fx) * Value(x0, y1) + fx * Value(x1, y1);
    out = static_cast<float>((1 - fy) * top + fy * bottom);
    return true;
  }

 private:
  float Value(int x, int y) const {
    const uint8_t* p = picture_.ptr<uint8_t>(y) + static_cast<size_t>(x) * picture_.channels();
    if (plane_ >= 0) return level_[0][p[plane_]];
    return level_[0][p[0]] + level_[1][p[1]] + level_[2][p[2]];
  }

  const cv::Mat& picture_;
  int plane_;
  float level_[3][256];
};

// The side of one chart square (chart units): the least distance between
// chart corners.
double SquareSide(const CornerSet& chart) {
  double side = DBL_MAX;
  const HomogeneousPoint& a = chart.corners[0];
  for (size_t k = 1; k < chart.corners.size(); ++k) {
    const HomogeneousPoint& b = chart.corners[k];
    const double d = std::hypot(b.x / b.w - a.x / a.w, b.y / b.w - a.y / a.w);
    if (d > 0) side = std::min(side, d);
  }
  return side < DBL_MAX ? side : NAN;
}

// Subsamples per pixel side where an edge of the ideal chart crosses a
// pixel, as a photograph's pixels integrate light over their area; and as
// pixels of 3 x 3 points of their area read it, in ninths of the step.
constexpr int kIdealSubsamples = 16;
constexpr int kPointSubsamples = 3;
// An aligned list's ideal places the edges finer: they place its corners
// themselves, not a lean's difference (a sweep camera's field 0.012 to
// 0.008 px noise-free at 48 against 16).
constexpr int kAlignedSubsamples = 48;
// Times an aligned list's ideal is drawn again about the shift found, and
// the shift (patch pixels) below which it is not.
constexpr int kRedrawnIdeals = 4;
constexpr double kRedrawnShift = 5e-4;
// A shift (patch pixels) that lays an ideal this far off the model's place
// has lost the corner.
constexpr double kLargestAlignedShift = 1.5;
// Steps of the local inversion of the chart-to-photograph map; each cuts
// its error by about the map's change of scale over the patch.
constexpr int kInverseSteps = 3;

// Pixels around an ideal-chart pixel that must share its level before the
// photograph's pixel there is taken as a pure square's light: the edges'
// blur and the model's small miss stay out.
constexpr int kPureRadius = 2;
// Samples of each level an image's light surfaces need, per term.
constexpr size_t kSamplesPerTerm = 4;
// Contrast (linear levels of 255) below which a patch is left as read.
constexpr double kLeastContrast = 4;

// A plane filled from a mosaic's samples as the raw reader fills it: each
// sample of `lattice` kept, every other pixel the mean of its nearest
// samples, which are the samples among its eight neighbours (of those
// inside the image). `x0`, `y0` place the image in the photograph, whose
// pixels the lattice's phase counts. Filled in place, and only within
// `box`: a pixel's mean reads samples alone, which the fill keeps.
// The raw reader's own fill (InterpolateBayerApart) takes the same samples
// but differs on purpose in two ways: it rounds each mean to its 16-bit
// samples' integers, where the ideal's levels of 255 keep their fractions
// (the shares of a pixel an edge crosses, which place the edge), and past
// the image it repeats the mosaic, where a patch's edge pixels take the
// samples inside alone (they lie in the margin drawn for the blur around
// the positions read).
void FillFromSamples(cv::Mat& plane, int x0, int y0, const sample_lattice& lattice, const cv::Rect& box) {
  const auto own = [&](int x, int y) {
    return lattice.quincunx ? ((x + y - lattice.phase.x - lattice.phase.y) & 1) == 0
                            : ((x - lattice.phase.x) & 1) == 0 && ((y - lattice.phase.y) & 1) == 0;
  };
  for (int j = box.y; j < box.y + box.height; ++j) {
    float* row = plane.ptr<float>(j);
    for (int i = box.x; i < box.x + box.width; ++i) {
      if (own(x0 + i, y0 + j)) continue;
      double sum = 0;
      int count = 0;
      for (int v = std::max(0, j - 1); v <= std::min(plane.rows - 1, j + 1); ++v) {
        const float* samples = plane.ptr<float>(v);
        for (int u = std::max(0, i - 1); u <= std::min(plane.cols - 1, i + 1); ++u)
          if (own(x0 + u, y0 + v)) sum += samples[u], ++count;
      }
      if (count > 0) row[i] = static_cast<float>(sum / count);
    }
  }
}

// The ideal chart's pixels about one corner, drawn through the fitted
// model, each holding the light over its area (0 dark, 255 light), with
// `uniform` 1 or 2 where a pixel lies wholly in a dark or a light square
// (0 mixed); `x0`, `y0` place them in the photograph.
struct IdealPixels {
  cv::Mat light, uniform;
  int x0 = 0, y0 = 0;
};

// floor(v) for the chart's square counts, which lie well inside a long:
// the library's floor is a call on this build's instruction set, and the
// ideal's subsamples take thousands a corner.
inline long FloorOf(double v) {
  const long i = static_cast<long>(v);
  return v < static_cast<double>(i) ? i - 1 : i;
}

// How many of a row's `count` points between `left` and `right`
// (chart squares) lie in a light square. Each coordinate of the points,
// rounded, is monotone along the row, and so is its square: a stretch whose
// ends lie in one square lies wholly in it, and only the stretches an edge
// crosses are split.
class RowSubsamples {
 public:
  RowSubsamples(const cv::Point2d& left, const cv::Point2d& right, int count)
      : left_(left), right_(right), count_(count) {}

  int Light() const { return Count(0, count_ - 1, SquareAt(0), SquareAt(count_ - 1)); }

 private:
  struct Square {
    long x, y;
    bool operator==(const Square&) const = default;
    int Light() const { return ((x + y) & 1) != 0 ? 1 : 0; }
  };

  Square SquareAt(int u) const {
    const cv::Point2d q = left_ + ((u + 0.5) / count_) * (right_ - left_);
    return {FloorOf(q.x), FloorOf(q.y)};
  }

  int Count(int first, int last, const Square& a, const Square& b) const {
    if (a == b) return a.Light() * (last - first + 1);
    if (last == first + 1) return a.Light() + b.Light();
    const int mid = (first + last) / 2;
    const Square m = SquareAt(mid);
    return Count(first, mid, a, m) + Count(mid, last, m, b) - m.Light();
  }

  cv::Point2d left_, right_;
  int count_;
};

// Draws the ideal pixels under the patch's positions `where` and `margin`
// pixels around them, `project(x, y, out)` taking chart points to the
// photograph, each pixel read at `subsamples` x `subsamples` points of its
// area. False when they cannot be drawn.
template <typename Project>
bool DrawIdeal(const std::vector<cv::Point2d>& where, int m, double X, double Y, const cv::Point2d& origin, double side,
               const cv::Point2d& centre, const cv::Point2d& alongX, const cv::Point2d& alongY, const Project& project,
               int margin, int subsamples, IdealPixels& out) {
  double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
  for (const cv::Point2d& q : where) {
    minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
  }
  const int x0 = static_cast<int>(std::floor(minX)) - margin, y0 = static_cast<int>(std::floor(minY)) - margin;
  const int w = static_cast<int>(std::ceil(maxX)) + 1 + margin - x0;
  const int hgt = static_cast<int>(std::ceil(maxY)) + 1 + margin - y0;
  const int largest = 8 * m + 2 * (margin - 1);
  if (w < 2 || hgt < 2 || w > largest || hgt > largest) return false;
  // The map's inverse about the corner, from its derivative there.
  const double a = (alongX.x - centre.x) / (0.25 * side), b = (alongY.x - centre.x) / (0.25 * side);
  const double c = (alongX.y - centre.y) / (0.25 * side), d = (alongY.y - centre.y) / (0.25 * side);
  const double det = a * d - b * c;
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
  const auto inverse = [&](double dx, double dy) {
    return cv::Point2d((d * dx - b * dy) / det, (a * dy - c * dx) / det);
  };
  // The chart points under the pixels' corners, in squares from `origin`, a
  // chart corner: every patch of an image counts its squares alike.
  const int nodesX = w + 1;
  std::vector<cv::Point2d> nodes(static_cast<size_t>(nodesX) * (hgt + 1));
  for (int j = 0; j <= hgt; ++j)
    for (int i = 0; i <= w; ++i) {
      const cv::Point2d q(x0 - 0.5 + i, y0 - 0.5 + j);
      cv::Point2d at = cv::Point2d(X, Y) + inverse(q.x - centre.x, q.y - centre.y);
      for (int step = 0; step < kInverseSteps; ++step) {
        cv::Point2d p;
        if (!project(at.x, at.y, p)) return false;
        at += inverse(q.x - p.x, q.y - p.y);
      }
      nodes[static_cast<size_t>(j) * nodesX + i] = {(at.x - origin.x) / side, (at.y - origin.y) / side};
    }
  const auto light = [](const cv::Point2d& u) { return ((FloorOf(u.x) + FloorOf(u.y)) & 1) != 0; };
  cv::Mat ideal(hgt, w, CV_32F);
  cv::Mat uniform(hgt, w, CV_8U);
  for (int j = 0; j < hgt; ++j)
    for (int i = 0; i < w; ++i) {
      const cv::Point2d& p00 = nodes[static_cast<size_t>(j) * nodesX + i];
      const cv::Point2d& p10 = nodes[static_cast<size_t>(j) * nodesX + i + 1];
      const cv::Point2d& p01 = nodes[static_cast<size_t>(j + 1) * nodesX + i];
      const cv::Point2d& p11 = nodes[static_cast<size_t>(j + 1) * nodesX + i + 1];
      const long sx[4] = {FloorOf(p00.x), FloorOf(p10.x), FloorOf(p01.x), FloorOf(p11.x)};
      const long sy[4] = {FloorOf(p00.y), FloorOf(p10.y), FloorOf(p01.y), FloorOf(p11.y)};
      // Squares are convex, so a pixel whose corners share one lies in it.
      if (sx[0] == sx[1] && sx[0] == sx[2] && sx[0] == sx[3] && sy[0] == sy[1] && sy[0] == sy[2] && sy[0] == sy[3]) {
        const bool l = light(p00);
        ideal.at<float>(j, i) = l ? 255.0f : 0.0f;
        uniform.at<uint8_t>(j, i) = l ? 2 : 1;
        continue;
      }
      int count = 0;
      for (int v = 0; v < subsamples; ++v) {
        const double fy = (v + 0.5) / subsamples;
        const cv::Point2d left = p00 + fy * (p01 - p00), right = p10 + fy * (p11 - p10);
        count += RowSubsamples(left, right, subsamples).Light();
      }
      ideal.at<float>(j, i) = static_cast<float>(255.0 * count / (subsamples * subsamples));
      uniform.at<uint8_t>(j, i) = 0;
    }
  out.light = ideal;
  out.uniform = uniform;
  out.x0 = x0, out.y0 = y0;
  return true;
}

// A float plane read bilinearly in the cell whose top left is (i, j), at
// (fx, fy) within it.
double BilinearIn(const cv::Mat& plane, int i, int j, double fx, double fy) {
  const double top = (1 - fx) * plane.at<float>(j, i) + fx * plane.at<float>(j, i + 1);
  const double bottom = (1 - fx) * plane.at<float>(j + 1, i) + fx * plane.at<float>(j + 1, i + 1);
  return (1 - fy) * top + fy * bottom;
}

// The ideal pixel at the top left of the four a patch position `q` is read
// between.
cv::Point IdealCell(const IdealPixels& pixels, const cv::Point2d& q) {
  const double x = q.x - pixels.x0, y = q.y - pixels.y0;
  return {std::clamp(static_cast<int>(x), 0, pixels.light.cols - 2),
          std::clamp(static_cast<int>(y), 0, pixels.light.rows - 2)};
}

// The ideal pixels read back at the patch's positions `where` as the
// photograph is, within `part` of the patch where it is not empty; `pure`,
// where given, marks the samples that lie well inside a square (1 dark,
// 2 light, 0 near an edge).
void ReadIdeal(const IdealPixels& pixels, const std::vector<cv::Point2d>& where, int m, cv::Mat& patch, cv::Mat* pure,
               cv::Rect part = {}) {
  if (part.empty()) part = cv::Rect(0, 0, m, m);
  const cv::Mat& ideal = pixels.light;
  const cv::Mat& uniform = pixels.uniform;
  const int w = ideal.cols, hgt = ideal.rows;
  const auto pureAt = [&](int i, int j) -> uint8_t {
    const uint8_t level = uniform.at<uint8_t>(j, i);
    if (level == 0) return 0;
    for (int dj = -kPureRadius; dj <= kPureRadius; ++dj)
      for (int di = -kPureRadius; di <= kPureRadius; ++di) {
        const int u = i + di, v = j + dj;
        if (u < 0 || v < 0 || u >= w || v >= hgt || uniform.at<uint8_t>(v, u) != level) return 0;
      }
    return level;
  };
  patch.create(m, m, CV_32F);
  if (pure != nullptr) pure->create(m, m, CV_8U);
  for (int v = part.y; v < part.y + part.height; ++v)
    for (int u = part.x; u < part.x + part.width; ++u) {
      const cv::Point2d& q = where[static_cast<size_t>(v) * m + u];
      const double x = q.x - pixels.x0, y = q.y - pixels.y0;
      const cv::Point cell = IdealCell(pixels, q);
      const int i = cell.x, j = cell.y;
      patch.at<float>(v, u) = static_cast<float>(BilinearIn(ideal, i, j, x - i, y - j));
      if (pure == nullptr) continue;
      const uint8_t level = pureAt(i, j);
      pure->at<uint8_t>(v, u) =
          level != 0 && pureAt(i + 1, j) == level && pureAt(i, j + 1) == level && pureAt(i + 1, j + 1) == level ? level
                                                                                                                : 0;
    }
}

// The ideal chart about one corner as the photograph's pixels hold it,
// read at `where`, with its pure samples. False when it cannot be drawn.
template <typename Project>
bool IdealPatch(const std::vector<cv::Point2d>& where, int m, double X, double Y, const cv::Point2d& origin,
                double side, const cv::Point2d& centre, const cv::Point2d& alongX, const cv::Point2d& alongY,
                const Project& project, int subsamples, cv::Mat& patch, cv::Mat& pure) {
  IdealPixels pixels;
  if (!DrawIdeal(where, m, X, Y, origin, side, centre, alongX, alongY, project, 1, subsamples, pixels)) return false;
  ReadIdeal(pixels, where, m, patch, &pure);
  return true;
}

// The saddle fit's window of half `h` about the middle of a patch of `half`.
cv::Rect Window(int half, int h) { return {half - h, half - h, 2 * h + 1, 2 * h + 1}; }

// The ideal pixels that reading `part` of a patch at `where` takes.
cv::Rect IdealPixelsRead(const IdealPixels& pixels, const std::vector<cv::Point2d>& where, int m,
                         const cv::Rect& part) {
  cv::Rect box;
  for (int v = part.y; v < part.y + part.height; ++v)
    for (int u = part.x; u < part.x + part.width; ++u)
      box |= cv::Rect(IdealCell(pixels, where[size_t(v) * m + u]), cv::Size(2, 2));
  return box;
}

// A list's ideal as its plane holds it (`out`, whose buffer is reused):
// the pixels blurred by a lens of `blur` (its Gaussian's deviation,
// pixels) and, on a mosaic, filled from `lattice`'s samples as the
// photograph's plane was, within `box` (every pixel where empty).
void SampledIdeal(const IdealPixels& pixels, double blur, const sample_lattice* lattice, const cv::Rect& box,
                  IdealPixels& out) {
  if (blur > 0) {
    const int radius = static_cast<int>(std::ceil(3 * blur));
    cv::GaussianBlur(pixels.light, out.light, cv::Size(2 * radius + 1, 2 * radius + 1), blur, blur,
                     cv::BORDER_REPLICATE);
  } else {
    pixels.light.copyTo(out.light);
  }
  out.uniform = pixels.uniform;
  out.x0 = pixels.x0, out.y0 = pixels.y0;
  if (lattice != nullptr)
    FillFromSamples(out.light, pixels.x0, pixels.y0, *lattice,
                    box.empty() ? cv::Rect(0, 0, pixels.light.cols, pixels.light.rows) : box);
}

// The saddle fit's lean on an ideal patch of `half` about its middle and a
// half window `h`: `lean` keeps its value where the fit finds no saddle
// within a pixel.
void LeanOn(const cv::Mat& drawn, int half, int h, cv::Point2f& lean) {
  cv::Point2f saddle(static_cast<float>(half), static_cast<float>(half));
  refine_saddle_points(drawn, &saddle, 1, h, false, nullptr);
  if (std::isfinite(saddle.x) && std::isfinite(saddle.y) && std::fabs(saddle.x - half) < 1 &&
      std::fabs(saddle.y - half) < 1)
    lean = saddle - cv::Point2f(static_cast<float>(half), static_cast<float>(half));
}

// The shift `d` (patch pixels) that lays the ideal patch `ideal` on the
// levelled samples `read` (read at u as the ideal at u - d), by least
// squares over the window of half `w` about the middle `half`. Every
// sample of the window's edges counts at its slope, where the saddle's
// quadratic surface takes the few nearest the corner: on sweep fisheyes'
// noisy sets the corners' RMS against the truth fell by half (a box+0.5
// DNG set's green 0.025 to 0.011 px) and its field 0.24 to 0.016 px. The
// ideal holds the pixels' and the lens's blur and the mosaic's fill, so
// that no lean is left to take off. False where the slopes hold no shift
// or it leaves the window's middle.
bool AlignOnIdeal(const cv::Mat& read, const cv::Mat& ideal, int half, int w, cv::Point2d& d) {
  constexpr int kSteps = 10;
  constexpr double kSettled = 1e-5;
  const auto at = [&](double x, double y) {
    const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, ideal.cols - 2);
    const int y0 = std::clamp(static_cast<int>(std::floor(y)), 0, ideal.rows - 2);
    return BilinearIn(ideal, x0, y0, x - x0, y - y0);
  };
  d = {0, 0};
  for (int step = 0; step < kSteps; ++step) {
    double xx = 0, xy = 0, yy = 0, ex = 0, ey = 0;
    for (int v = half - w; v <= half + w; ++v)
      for (int u = half - w; u <= half + w; ++u) {
        const double x = u - d.x, y = v - d.y;
        const double gx = 0.5 * (at(x + 1, y) - at(x - 1, y)), gy = 0.5 * (at(x, y + 1) - at(x, y - 1));
        const double r = read.at<float>(v, u) - at(x, y);
        xx += gx * gx, xy += gx * gy, yy += gy * gy, ex += gx * r, ey += gy * r;
      }
    const double det = xx * yy - xy * xy;
    if (!(det > 0) || !std::isfinite(det)) return false;
    // The residual grows by the slope times a shift's step: the step that
    // takes it out is against the slopes' correlation with it.
    const double sx = -(yy * ex - xy * ey) / det, sy = -(xx * ey - xy * ex) / det;
    d.x += sx, d.y += sy;
    if (!(std::fabs(d.x) < kLargestAlignedShift && std::fabs(d.y) < kLargestAlignedShift)) return false;
    if (std::hypot(sx, sy) < kSettled) break;
  }
  return true;
}

// Lens blurs (a Gaussian's deviation, pixels) a mosaic colour's ideal is
// tried with, and the pixels drawn around its patch for the widest and
// the fill.
constexpr double kLensBlurs[] = {0, 0.35, 0.5, 0.7, 1.0, 1.4};
constexpr int kSampledMargin = 7;

// A smooth surface of light over the photograph, quadratic in its
// coordinates (taken about its centre in its longer sides), fitted by least
// squares to the samples added.
class LightSurface {
 public:
  LightSurface(int cols, int rows)
      : cx_(0.5 * cols), cy_(0.5 * rows), scale_(1.0 / std::max(1, std::max(cols, rows))) {}

  void Add(const cv::Point2d& q, double value) {
    const Terms t = TermsAt(q);
    for (int r = 0; r < kTerms; ++r) {
      for (int c = 0; c < kTerms; ++c) normal_[r][c] += t[r] * t[c];
      right_[r] += t[r] * value;
    }
    ++count_;
  }

  bool Fit() {
    if (count_ < kSamplesPerTerm * kTerms) return false;
    cv::Matx<double, kTerms, kTerms> a;
    cv::Matx<double, kTerms, 1> b;
    for (int r = 0; r < kTerms; ++r) {
      for (int c = 0; c < kTerms; ++c) a(r, c) = normal_[r][c];
      b(r) = right_[r];
    }
    cv::Matx<double, kTerms, 1> x;
    if (!cv::solve(a, b, x, cv::DECOMP_SVD)) return false;
    for (int r = 0; r < kTerms; ++r) {
      if (!std::isfinite(x(r))) return false;
      coefficients_[r] = x(r);
    }
    return true;
  }

  double At(const cv::Point2d& q) const {
    const Terms t = TermsAt(q);
    double sum = 0;
    for (int r = 0; r < kTerms; ++r) sum += coefficients_[r] * t[r];
    return sum;
  }

 private:
  static constexpr int kTerms = 6;
  using Terms = std::array<double, kTerms>;
  Terms TermsAt(const cv::Point2d& q) const {
    const double x = (q.x - cx_) * scale_, y = (q.y - cy_) * scale_;
    return {1, x, y, x * x, x * y, y * y};
  }

  double cx_, cy_, scale_;
  double normal_[kTerms][kTerms] = {};
  double right_[kTerms] = {};
  double coefficients_[kTerms] = {};
  size_t count_ = 0;
};

// The image scale about `centre` that takes the model's places of an
// image's corners onto a list's, fitted again without the corners it
// misses by more than kListScaleStray (lost or slid ones); 1 where the
// places do not give one.
double ListScaleOnModel(const PointList& points, const std::vector<cv::Point2d>& model, const std::vector<bool>& placed,
                        const cv::Point2d& centre) {
  double scale = 1;
  for (int pass = 0; pass < 2; ++pass) {
    double along = 0, radii = 0;
    for (size_t k = 0; k < points.size() && k < model.size(); ++k) {
      if (!placed[k]) continue;
      const cv::Point2d p = model[k] - centre;
      const cv::Point2d q(points[k].x / points[k].w - centre.x, points[k].y / points[k].w - centre.y);
      if (pass > 0 && !(cv::norm(q - scale * p) <= kListScaleStray)) continue;
      along += p.dot(q);
      radii += p.dot(p);
    }
    const double fitted = along / radii;
    if (!(radii > 0) || !std::isfinite(fitted) || !(std::fabs(fitted - 1) < kLargestListScale)) return 1;
    scale = fitted;
  }
  return scale;
}

}  // namespace

FisheyeCornerRefit RefitFisheyeCorners(FisheyeCameraCalibration& run, size_t image, const cv::Mat& picture, bool linear,
                                       int halfWindow, bool colourCorners) {
  FisheyeCornerRefit outcome;
  const CornerSet& chart = *run.ChartGeometry();
  std::vector<CornerSet>& images = run.ImageCorners();
  const size_t n = chart.corners.size();
  if (image >= images.size() || !run.IsImageUsable(image) || n < 2 || picture.empty() || picture.dims != 2 ||
      picture.depth() != CV_8U || picture.cols < 2 || picture.rows < 2)
    return outcome;
  const int channels = picture.channels();
  if (channels != 1 && channels < 3) return outcome;
  const double side = SquareSide(chart);
  if (!std::isfinite(side)) return outcome;
  CornerSet& set = images[image];

  // The grey corners and the green, red and blue lists, each read from its
  // own plane (a grey picture serves them all), the colours' on their own
  // image scales (`ownScale`, see below); and colours' corners for their
  // lateral colour alone (`scaled`), which the main model never takes: a
  // mosaic's colours, planes filled from a quarter (red, blue) or half
  // (green) of the samples, read on `lattice`, and a JPEG's red and blue
  // where its colour differences are coded coarser.
  struct List {
    PointList* points;
    LightReader reader;
    bool scaled;
    const sample_lattice* lattice;
    bool ownScale;
    bool aligned;
  };
  const double gamma = linear ? 1.0 : kEncodedImageGamma;
  std::vector<List> lists;
  // The lists the main model takes are laid on their ideals (AlignOnIdeal):
  // the colours', and a JPEG's grey corners where its colour differences
  // are coded coarser (sweep fisheye JPEGs' median field 0.031 to 0.012-
  // 0.019 px). The grey elsewhere, the lists the colours' scales alone take
  // and a JPEG's coarsely coded colours keep the saddle fit and its lean,
  // which their scales were measured with.
  const auto add = [&](PointList& points, int plane, bool scaled, const sample_lattice* lattice = nullptr,
                       bool ownScale = false) {
    if (points.size() == n)
      lists.push_back({&points, LightReader(picture, channels == 1 ? 0 : plane, gamma), scaled, lattice,
                       scaled || ownScale, !scaled && (plane >= 0) != run.coarseChroma});
  };
  add(set.corners, -1, false);
  static constexpr int kPlaneOfList[3] = {1, 2, 0};
  // A JPEG whose colour differences are coded coarser fits its geometry to
  // the grey corners; its colours' own corners, which keep the colours'
  // shifts only in part, serve the grey's scale against green, which read
  // about the model's places held better (a sweep camera's field 0.007 px,
  // 0.03 on their own scales).
  const bool ownScales = channels != 1 && !run.coarseChroma;
  const size_t greenMain = lists.size();
  for (size_t list = 0; list < 3; ++list) add(set.channelCorners[list], kPlaneOfList[list], false, nullptr, ownScales);
  const bool greenAdded = lists.size() > greenMain && lists[greenMain].points == &set.channelCorners[0];
  if (lists.empty()) return outcome;
  for (size_t list = 0; list < 3; ++list) colourCorners = colourCorners && set.channelCorners[list].size() == n;
  // A raw photograph's colour planes are filled from the mosaic's samples,
  // red's and blue's two pixels apart: a saddle fit on such a plane moves
  // with where the edges fall between the samples, by up to a tenth of a
  // pixel on sharp pixels, which in the colours' scales is 2e-5 to 5e-5
  // off on sweep sets whose linear TIFFs are within 5e-6. The ideal chart
  // is filled from the same samples, so that the fit's move on it is taken
  // off as its lean is; green, filled from half of them, too, as its own
  // list for the colours' scales. The main model takes a fisheye mosaic's
  // red, green and blue, and their own lists are read on their lattices as
  // well: read as a plane, green kept the fill's pull (a sweep camera of
  // 3 x 3-point pixels had its DNGs' field 0.35 to 0.39 px off where its
  // linear TIFFs were within 0.06), and red and blue, a quarter of the
  // samples each, were 0.2 px off.
  std::array<sample_lattice, 3> lattices{};  // by list: green, red, blue
  bool mosaic = false;
  if (linear && set.mosaicChannels && channels >= 3) {
    std::vector<cv::Point2f> at;
    for (const HomogeneousPoint& c : set.corners)
      at.emplace_back(static_cast<float>(c.x / c.w), static_cast<float>(c.y / c.w));
    cv::Point red, blue;
    mosaic = lattice_phase(picture, kPlaneOfList[1], at.data(), at.size(), halfWindow, red) &&
             lattice_phase(picture, kPlaneOfList[2], at.data(), at.size(), halfWindow, blue);
    // Green lies where red's and blue's cells have their other two samples.
    lattices = {sample_lattice{cv::Point(red.x + 1, red.y), true}, sample_lattice{red, false},
                sample_lattice{blue, false}};
  }
  if (mosaic && greenAdded)
    for (size_t list = 0; list < 3 && greenMain + list < lists.size(); ++list)
      if (lists[greenMain + list].points == &set.channelCorners[list])
        lists[greenMain + list].lattice = &lattices[list];
  if (colourCorners && (mosaic || !ownScales))
    for (size_t list = mosaic ? 0 : 1; list < 3; ++list) {
      // The first straightening starts from the corners as found.
      PointList& colour = set.restoredColourCorners[list];
      if (colour.size() != n) colour = set.channelCorners[list];
      add(colour, kPlaneOfList[list], true, mosaic ? &lattices[list] : nullptr);
    }
  // A mosaic whose samples read an edge in ninths of its step (pixels of
  // 3 x 3 points), as its detection told, has its ideal read so too: drawn
  // over the pixels' area, the fill's and the fit's pull on it missed the
  // photograph's, and a sweep camera's DNG corners were off by 0.058 px
  // (RMS) in red and blue, 0.041 so drawn, where its linear TIFF's were
  // 0.04. The lists the colours' scales alone take keep the area's ideal:
  // so read, a sweep set's red mapping went from 0.005 to 0.28 px off at
  // the frame's corners, its field the same either way.
  const int subsamples = mosaic && set.pointPixels ? kPointSubsamples : kIdealSubsamples;

  const FisheyeCameraCalibration::ChartProjection projection = run.ChartProjectionOf(image);
  const auto project = [&](double x, double y, cv::Point2d& out) {
    HomogeneousPoint p;
    if (!projection(x, y, p) || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    out = {p.x, p.y};
    return true;
  };
  // Each colour's lateral colour scales its image of the chart about the
  // axis, a pixel and more at a fisheye's frame edge from the model's
  // places, which follow the colours' mean. The colour lists' patches are
  // straightened through the model so scaled: their pattern then lies where
  // the ideal chart's does, and the lean, the squares' insides and the
  // saddle's window measured on the ideal serve it as they serve the mean.
  // Read about the model's places, a pattern so off its patch's centre came
  // back pulled towards it, by amounts that jumped where the saddle's window
  // changed size: a sweep fisheye with scales of 1.2e-3 had an outer view's
  // green 0.17 px and red 0.1 px off, its field 0.2 px and its colours'
  // mappings 4 px off at the frame's corners. The grey corners, a mix of
  // the colours, keep the model's places.
  const cv::Point2d axis(run.fisheyeGeometric.centerX, run.fisheyeGeometric.centerY);
  std::vector<double> scales(lists.size(), 1);
  if (std::any_of(lists.begin(), lists.end(), [](const List& list) { return list.ownScale; })) {
    std::vector<cv::Point2d> model(n);
    std::vector<bool> placed(n);
    for (size_t k = 0; k < n; ++k)
      placed[k] = project(chart.corners[k].x / chart.corners[k].w, chart.corners[k].y / chart.corners[k].w, model[k]);
    for (size_t l = 0; l < lists.size(); ++l)
      if (lists[l].ownScale) scales[l] = ListScaleOnModel(*lists[l].points, model, placed, axis);
  }
  const auto onList = [&](size_t l, const cv::Point2d& q) {
    return lists[l].ownScale ? axis + scales[l] * (q - axis) : q;
  };
  // First every corner's patch on the chart plane, from the ideal chart and
  // from each list's plane of the photograph.
  struct Patch {
    size_t k;
    double X, Y, step;
    cv::Point2d centre;          // where the model puts the corner
    cv::Point2d alongX, alongY;  // and a quarter square along the chart's axes
    int h, half, m;
    cv::Point2f lean;
    std::vector<cv::Point2f> leans;    // per list
    std::vector<IdealPixels> sampled;  // per list on a lattice, its ideal's pixels
    // Per list on a lattice: `where` on the list's scale, and the ideal
    // pixels the saddle's window reads there.
    std::vector<std::vector<cv::Point2d>> onWhere;
    std::vector<cv::Rect> windowPixels;
    std::vector<cv::Point2d> where;
    cv::Mat pure;
    std::vector<cv::Mat> read;    // per list; empty where it could not be read
    std::vector<cv::Mat> ideals;  // per aligned list: its ideal as its plane holds it, empty where none
  };
  std::vector<Patch> patches;
  const cv::Point2d origin(chart.corners[0].x / chart.corners[0].w, chart.corners[0].y / chart.corners[0].w);
  // The light of the dark and of the light squares across the photograph,
  // per list: the fall-off and the lighting make it change across a
  // corner's window, and a saddle fit on a slope leans downhill by the slope
  // times the window's spread (some 0.01 px at a fisheye's strong fall-off).
  std::vector<std::array<LightSurface, 2>> surfaces(
      lists.size(), {LightSurface(picture.cols, picture.rows), LightSurface(picture.cols, picture.rows)});
  for (size_t k = 0; k < n; ++k) {
    Patch patch;
    patch.k = k;
    patch.X = chart.corners[k].x / chart.corners[k].w, patch.Y = chart.corners[k].y / chart.corners[k].w;
    const double X = patch.X, Y = patch.Y;
    // Patch pixels no larger than the photograph's finest around the corner.
    cv::Point2d centre, alongX, alongY;
    if (!project(X, Y, centre) || !project(X + 0.25 * side, Y, alongX) || !project(X, Y + 0.25 * side, alongY))
      continue;
    patch.centre = centre;
    const double squarePixels = 4 * std::max(cv::norm(alongX - centre), cv::norm(alongY - centre));
    if (!(squarePixels >= kStraightenedLeastSquare) || !std::isfinite(squarePixels)) continue;
    const int h = std::clamp(static_cast<int>(std::floor(kStraightenedWindowShare * squarePixels)),
                             kStraightenedLeastWindow, std::max(kStraightenedLeastWindow, halfWindow));
    const int half = h + kPatchMargin, m = 2 * half + 1;
    patch.h = h, patch.half = half, patch.m = m;
    patch.step = side / squarePixels;
    std::vector<cv::Point2d>& where = patch.where;
    where.resize(static_cast<size_t>(m) * m);
    bool ok = true;
    for (int v = 0; v < m && ok; ++v)
      for (int u = 0; u < m && ok; ++u)
        ok = project(X + (u - half) * patch.step, Y + (v - half) * patch.step, where[static_cast<size_t>(v) * m + u]);
    if (!ok) continue;
    // The fit's own lean on the straightened pattern: the photograph's
    // pixels cover more of the chart where the lens shrinks the squares,
    // so the pattern is blurred more on that side. The same fit on the
    // ideal chart measures it.
    patch.lean = cv::Point2f(0, 0);
    cv::Mat ideal;
    if (IdealPatch(where, m, X, Y, origin, side, centre, alongX, alongY, project, subsamples, ideal, patch.pure)) {
      LeanOn(ideal, half, h, patch.lean);
    } else {
      patch.pure = cv::Mat::zeros(m, m, CV_8U);
    }
    patch.leans.assign(lists.size(), patch.lean);
    // A list on its own scale reads the photograph's pixels elsewhere than
    // the model's places: its lean is the fit's on the ideal drawn there.
    for (size_t l = 0; l < lists.size() && !patch.pure.empty(); ++l) {
      if (!lists[l].ownScale || lists[l].lattice != nullptr || scales[l] == 1) continue;
      std::vector<cv::Point2d> at(where.size());
      for (size_t q = 0; q < at.size(); ++q) at[q] = onList(l, where[q]);
      const auto projectOn = [&](double x, double y, cv::Point2d& out) {
        if (!project(x, y, out)) return false;
        out = onList(l, out);
        return true;
      };
      cv::Mat own, ownPure;
      if (IdealPatch(at, m, X, Y, origin, side, onList(l, centre), onList(l, alongX), onList(l, alongY), projectOn,
                     subsamples, own, ownPure))
        LeanOn(own, half, h, patch.leans[l]);
    }
    patch.alongX = alongX, patch.alongY = alongY;
    patch.sampled.resize(lists.size());
    patch.onWhere.resize(lists.size());
    patch.windowPixels.resize(lists.size());
    patch.read.resize(lists.size());
    patch.ideals.resize(lists.size());
    for (size_t l = 0; l < lists.size(); ++l) {
      cv::Mat values(m, m, CV_32F);
      bool read = true;
      for (int v = 0; v < m && read; ++v)
        for (int u = 0; u < m && read; ++u) {
          const cv::Point2d q = onList(l, where[static_cast<size_t>(v) * m + u]);
          read = lists[l].reader.At(q.x, q.y, values.at<float>(v, u));
        }
      if (!read) continue;
      for (int v = 0; v < m; ++v)
        for (int u = 0; u < m; ++u)
          if (const uint8_t level = patch.pure.at<uint8_t>(v, u))
            surfaces[l][level - 1].Add(onList(l, where[static_cast<size_t>(v) * m + u]), values.at<float>(v, u));
      patch.read[l] = values;
    }
    patches.push_back(std::move(patch));
  }
  std::vector<bool> flat(lists.size());
  for (size_t l = 0; l < lists.size(); ++l) flat[l] = surfaces[l][0].Fit() && surfaces[l][1].Fit();

  // Each sample as its share of the way from the dark squares' light
  // there to the light squares' (`levelled`, where it is).
  std::vector<std::vector<char>> levelled(lists.size(), std::vector<char>(patches.size(), 0));
  for (size_t p = 0; p < patches.size(); ++p) {
    Patch& patch = patches[p];
    const int m = patch.m;
    for (size_t l = 0; l < lists.size(); ++l) {
      cv::Mat& values = patch.read[l];
      if (values.empty() || !flat[l]) continue;
      cv::Mat level(m, m, CV_32F);
      bool levelOk = true;
      for (int v = 0; v < m && levelOk; ++v)
        for (int u = 0; u < m && levelOk; ++u) {
          const cv::Point2d q = onList(l, patch.where[static_cast<size_t>(v) * m + u]);
          const double dark = surfaces[l][0].At(q), contrast = surfaces[l][1].At(q) - dark;
          // The board may lie either way round: the surfaces then swap.
          levelOk = std::fabs(contrast) >= kLeastContrast && std::isfinite(contrast);
          level.at<float>(v, u) = static_cast<float>(255.0 * (values.at<float>(v, u) - dark) / contrast);
        }
      if (levelOk) values = level, levelled[l][p] = 1;
    }
  }
  // A list's ideal pixels about a patch's corner, drawn where the list's
  // colour lies at `at` (its positions on the list's scale), the chart
  // moved by `shift` (patch pixels) first.
  const auto drawOnList = [&](const Patch& patch, size_t l, const std::vector<cv::Point2d>& at,
                              const cv::Point2d& shift, IdealPixels& out) {
    const cv::Point2d moved = shift * patch.step;
    const auto projectOn = [&](double x, double y, cv::Point2d& p) {
      if (!project(x + moved.x, y + moved.y, p)) return false;
      p = onList(l, p);
      return true;
    };
    return DrawIdeal(at, patch.m, patch.X, patch.Y, origin, side, onList(l, patch.centre), onList(l, patch.alongX),
                     onList(l, patch.alongY), projectOn, kSampledMargin,
                     lists[l].scaled                                      ? kIdealSubsamples
                     : lists[l].aligned && subsamples == kIdealSubsamples ? kAlignedSubsamples
                                                                          : subsamples,
                     out);
  };
  std::vector<double> blurs(lists.size(), NAN);
  // A list on a lattice takes its lean from its ideal as the photograph's
  // plane holds it: blurred by the lens as much as the levelled samples
  // tell (the blur that draws them closest, over the image's corners), and
  // filled from the lattice's samples. Where it cannot be told, the lean
  // is the plain ideal's. An aligned list is laid on that ideal (blurred
  // alone off a mosaic).
  for (size_t l = 0; l < lists.size(); ++l) {
    if ((lists[l].lattice == nullptr && !lists[l].aligned) ||
        std::find(levelled[l].begin(), levelled[l].end(), 1) == levelled[l].end())
      continue;
    // A list none of whose patches is levelled tells no blur and keeps the
    // plain ideal's leans. Otherwise its ideal is drawn where the list's
    // colour lies, on its own scale, so that the photograph's samples fall
    // on its pixels: once for every blur tried, and only where the
    // photograph's samples were read.
    for (Patch& patch : patches) {
      if (patch.read[l].empty()) continue;
      std::vector<cv::Point2d> at(patch.where.size());
      for (size_t q = 0; q < at.size(); ++q) at[q] = onList(l, patch.where[q]);
      if (!drawOnList(patch, l, at, cv::Point2d(0, 0), patch.sampled[l])) continue;
      patch.windowPixels[l] = IdealPixelsRead(patch.sampled[l], at, patch.m, Window(patch.half, patch.h));
      patch.onWhere[l] = std::move(at);
    }
    // Each blur tried fills and reads only what the saddle's window takes.
    IdealPixels filled;
    cv::Mat drawn;
    const auto squaresAt = [&](double candidate, size_t& count) {
      double squares = 0;
      count = 0;
      for (size_t p = 0; p < patches.size(); ++p) {
        const Patch& patch = patches[p];
        if (!levelled[l][p] || patch.sampled[l].light.empty()) continue;
        SampledIdeal(patch.sampled[l], candidate, lists[l].lattice, patch.windowPixels[l], filled);
        ReadIdeal(filled, patch.onWhere[l], patch.m, drawn, nullptr, Window(patch.half, patch.h));
        for (int v = patch.half - patch.h; v <= patch.half + patch.h; ++v)
          for (int u = patch.half - patch.h; u <= patch.half + patch.h; ++u) {
            const double d = patch.read[l].at<float>(v, u) - drawn.at<float>(v, u);
            squares += d * d;
            ++count;
          }
      }
      return squares;
    };
    constexpr size_t kTried = std::size(kLensBlurs);
    double squares[kTried];
    size_t chosen = kTried;
    for (size_t c = 0; c < kTried; ++c) {
      size_t count = 0;
      squares[c] = squaresAt(kLensBlurs[c], count);
      if (count > 0 && (chosen == kTried || squares[c] < squares[chosen])) chosen = c;
    }
    double blur = chosen < kTried ? kLensBlurs[chosen] : NAN;
    // Between the blurs tried the fill's pull changes fast (a box+0.5
    // sweep camera's scales 8e-6 off at 0.5, 5e-6 at the parabola's 0.55):
    // the least of the parabola through the best and its neighbours.
    if (chosen > 0 && chosen + 1 < kTried) {
      const double a = kLensBlurs[chosen - 1], b = kLensBlurs[chosen], c = kLensBlurs[chosen + 1];
      const double fa = squares[chosen - 1], fb = squares[chosen], fc = squares[chosen + 1];
      const double num = (b - a) * (b - a) * (fb - fc) - (b - c) * (b - c) * (fb - fa);
      const double den = (b - a) * (fb - fc) - (b - c) * (fb - fa);
      if (den != 0) blur = std::clamp(b - 0.5 * num / den, a, c);
    }
    if (!std::isfinite(blur)) continue;
    blurs[l] = blur;
    for (Patch& patch : patches) {
      if (patch.sampled[l].light.empty()) continue;
      SampledIdeal(patch.sampled[l], blur, lists[l].lattice, cv::Rect(), filled);
      ReadIdeal(filled, patch.onWhere[l], patch.m, drawn, nullptr);
      cv::Point2f lean(NAN, NAN);
      LeanOn(drawn, patch.half, patch.h, lean);
      patch.leans[l] = lean;
      if (lists[l].aligned) patch.ideals[l] = drawn.clone();
    }
  }

  double moved = 0;
  for (Patch& patch : patches) {
    const int half = patch.half;
    for (size_t l = 0; l < lists.size(); ++l) {
      cv::Mat& values = patch.read[l];
      if (values.empty()) continue;
      cv::Point2f lean = patch.leans[l];
      cv::Point2f saddle(static_cast<float>(half), static_cast<float>(half));
      if (!patch.ideals[l].empty()) {
        // Laid on its ideal over the whole patch but its edge pixels, where
        // the gradients read past it. A mosaic's ideal filled and then
        // shifted is not the ideal of the shifted chart filled (a sharp
        // mosaic's red and blue corners 0.004 and 0.006 px inward of the
        // truth): it is drawn again with the chart moved, and laid again.
        // Not on pixels of 3 x 3 points, whose edges step in ninths (drawn
        // again, a sweep camera's four DNG sets' median field went from
        // 0.032 to 0.055 px), nor on planes of whole colours, whose ideal
        // the shift moves as it is (its TIFFs' 0.003 to 0.02).
        const bool redrawn = lists[l].lattice != nullptr && subsamples == kIdealSubsamples;
        cv::Point2d total(0, 0);
        cv::Mat ideal = patch.ideals[l];
        bool laid = true;
        for (int pass = 0; laid; ++pass) {
          cv::Point2d shift;
          laid = AlignOnIdeal(values, ideal, half, half - 1, shift);
          total += shift;
          if (!laid || !redrawn || pass == kRedrawnIdeals || std::hypot(shift.x, shift.y) < kRedrawnShift) break;
          IdealPixels pixels, filled;
          laid = drawOnList(patch, l, patch.onWhere[l], total, pixels);
          if (!laid) break;
          SampledIdeal(pixels, blurs[l], lists[l].lattice, cv::Rect(), filled);
          ReadIdeal(filled, patch.onWhere[l], patch.m, ideal, nullptr);
        }
        if (!laid || !(std::fabs(total.x) < kLargestAlignedShift && std::fabs(total.y) < kLargestAlignedShift))
          continue;
        saddle = cv::Point2f(static_cast<float>(half + total.x), static_cast<float>(half + total.y));
        lean = cv::Point2f(0, 0);
      } else {
        if (!std::isfinite(lean.x) || !std::isfinite(lean.y)) continue;
        refine_saddle_points(values, &saddle, 1, patch.h, false, nullptr);
      }
      if (!std::isfinite(saddle.x) || !std::isfinite(saddle.y)) continue;
      cv::Point2d corner;
      if (!project(patch.X + (saddle.x - lean.x - half) * patch.step, patch.Y + (saddle.y - lean.y - half) * patch.step,
                   corner))
        continue;
      corner = onList(l, corner);
      HomogeneousPoint& old = (*lists[l].points)[patch.k];
      const double move = std::hypot(corner.x - old.x / old.w, corner.y - old.y / old.w);
      const cv::Point2d expected = onList(l, patch.centre);
      const double miss = std::hypot(corner.x - expected.x, corner.y - expected.y);
      if (!(move <= kStraightenedLargestMove) && !(miss <= kStraightenedLargestMove)) continue;
      old = {corner.x, corner.y, 1};
      // The colour lists move no model: a refit for them alone is none.
      if (lists[l].scaled) continue;
      moved += move;
      ++outcome.refined;
      if (!(move <= kStraightenedLargestMove)) ++outcome.recovered;
    }
  }
  // The colours' scales are taken from the colours' corners as straightened.
  if (colourCorners && !mosaic)
    for (size_t list = 0; list < (ownScales ? 3 : 1); ++list)
      set.restoredColourCorners[list] = set.channelCorners[list];
  if (outcome.refined > 0) outcome.meanMove = moved / static_cast<double>(outcome.refined);
  return outcome;
}

}  // namespace kst
