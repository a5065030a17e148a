#include "calibration/profiles/cvcalibinit2/lattice_corners.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// A pixel between samples differs from the mean of its two samples by the
// 8-bit rounding alone: at most half a level each, doubled.
constexpr int kFillSlack = 2;
// An edge: neighbours this many levels apart.
constexpr int kEdgeContrast = 8;
// Points whose windows the lattice test reads.
constexpr size_t kTestPoints = 24;

int level(const cv::Mat& image, int channel, int y, int x) {
  return image.ptr<uint8_t>(y)[x * image.channels() + channel];
}

// Pixels of the windows around the points that lie between two samples of
// the lattice at `phase` and show an edge (`edges`), and those of them that
// are not the mean of those samples (`misses`).
void fillTest(const cv::Mat& image, int channel, const cv::Point2f* points, size_t n, int32_t h, cv::Point phase,
              int& edges, int& misses) {
  edges = misses = 0;
  const size_t step = std::max<size_t>(1, n / kTestPoints);
  for (size_t k = 0; k < n; k += step) {
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) continue;
    const int cx = int(std::lround(points[k].x)), cy = int(std::lround(points[k].y));
    const int y0 = std::max(1, cy - h), y1 = std::min(image.rows - 2, cy + h);
    const int x0 = std::max(1, cx - h), x1 = std::min(image.cols - 2, cx + h);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const bool sampleRow = ((y - phase.y) & 1) == 0, sampleColumn = ((x - phase.x) & 1) == 0;
        if (sampleRow == sampleColumn) continue;
        const int a = sampleRow ? level(image, channel, y, x - 1) : level(image, channel, y - 1, x);
        const int b = sampleRow ? level(image, channel, y, x + 1) : level(image, channel, y + 1, x);
        if (std::abs(a - b) < kEdgeContrast) continue;
        ++edges;
        if (std::abs(2 * level(image, channel, y, x) - a - b) > kFillSlack) ++misses;
      }
  }
}

// The box of a pixel as a grid of sub-cells, each a Gaussian of the
// sub-cell's variance: smooth in the corner's position at any blur.
constexpr int kSub = 4;
constexpr double kSubVariance = 1.0 / (12.0 * kSub * kSub);
// A pixel of 3 x 3 points: a sub-cell each, each point's own spread a
// floor under the blur that keeps the model smooth in the corner's
// position. On renders of such pixels a spread of 0.03 px placed corners
// as well as one of 0.01 (RMS 0.013 px) and lost fewer (one in twenty at
// 0.01: a cost flat between the points gave their lines no standard
// error); 0.055 px was 20 % worse, 0.1 px nearly twice as bad.
constexpr int kPoints = 3;
constexpr double kPointVariance = 0.001;
// Points' window: this many times the saddle fit's, short of this share
// of the nearest corner's distance, so that a line turned a little falls
// at more places between the points. On renders of such pixels the
// corners' RMS error fell from 0.013 px at the saddle fit's half window of
// 11 to 0.008 at 21 (the area model's on the same: 0.025 and 0.017). A
// line within half a degree of a pixel axis crosses a row of points only
// every few hundred pixels: on mosaics of squares 110 and 300 px wide, the
// green corners' RMS error fell from 0.025 and 0.024 px at twice the
// window to 0.016 and 0.012 at six times, the green lines bent as the grid
// bends them (straight, those further than half a degree from an axis
// leaned 0.009 px at six times and 0.015 at nine). A grid bent across
// the saddle fit's window (a fisheye) keeps twice the window and straight
// lines: its corners take the bent refit's shift (on such a fisheye's
// mosaics the reach and bends made two of four layouts worse).
// So does a corner whose neighbours cap the far reach short of four times
// the window: on mosaics of squares 68 and 83 px wide (a reach of 30 and
// 37 px at the window of 11) it made eight of ten sets worse, by 4 to 33 %.
constexpr int kPointsWindow = 6;
// Short of the far reach, points' samples are read along each line beyond
// the window, within a band about it, to this share of the nearest
// corner's distance: the neighbours' own edges cross the line only there,
// while the disc reaching as far would take them in. An edge as sharp as
// the pixels falls at a few places between the points within the window
// only; those places lean the corners alike over a board, a lean the
// fit's field takes (squares 50 to 100 px wide through 3 x 3-point pixels:
// green alone placed the field 0.011 px off, ten times the linear image's;
// read along, 0.006, and red's and blue's corners 0.011 px RMS, not 0.024).
// Only on grids whose median spacing is at least this many times the
// window: on smaller squares (median spacing 39 and 54 px) the reach made
// the field of five of six sets worse, by 5 to 180 %.
constexpr double kAlongShare = 0.9;
constexpr double kLineBand = 3.0;
constexpr double kLeastAlongSpacing = 6.0;
constexpr int kBentGridPointsWindow = 2;
constexpr int kLeastFarWindow = 4;
constexpr double kPointsNearestShare = 0.45;
// How far a sub-cell lies from its pixel's centre at most, and how many
// of the blur's standard deviations make its edge a step (erf within 4e-7).
constexpr double kPixelReach = 0.54;
constexpr double kStepReach = 5.0;
constexpr int kParams = 9;  // x, y, two line angles, level, contrast, blur, two slopes
constexpr int kIterations = 30;
// The largest standard error of a line placed by the samples, pixels.
constexpr double kWorstPlacing = 0.05;
// A line is placed only where it crosses samples' boxes (spread by the
// blur): samples near it and away from the other line whose values lie
// inside both squares' levels by more than this part of their half
// difference, their depths inside adding up to at least one sample's worth.
// Where every sample near a line is at a square's level, the model's
// sub-cells alone give its place a slope, an artefact that leans the fit.
// Near a line: within a pixel's reach and this many blur widths.
constexpr double kPartialMargin = 0.3;
constexpr double kLeastPartial = 1.0;
constexpr double kLineReach = 3.0;
// How far off an image's map from the reference colour a placed line may
// lie, pixels, and how often the map is fitted again without those that
// lie further.
constexpr double kStray = 0.2;
constexpr int kStrayRounds = 3;
constexpr size_t kLeastPlaced = 8;

struct Sample {
  double x, y, value;
};

// The model's pixel: sub-cells across its side and each one's variance.
struct Response {
  int sub;
  double variance;
};

Response responseOf(pixel_response response) {
  return response == pixel_response::points ? Response{kPoints, kPointVariance} : Response{kSub, kSubVariance};
}

// How each of a corner's two lines bends: its curvature, the offset along
// its normal growing as half of it times the square of the distance along
// the line. Points' windows reach far enough along a line bent by the lens
// that a straight one leans off the corner towards the bend's inside.
struct Bends {
  double c[2] = {0, 0};
};

// The model at every sample and its derivatives by the parameters
// p = (cx, cy, angle1, angle2, a, b, w, gx, gy): (a + b M) (1 + gx dx + gy dy)
// (the fall-off of light scales both the squares' levels),
// M the pixel's mean over its sub-cells of psi(u) psi(v),
// psi(t) = erf(t / (sqrt 2 s)), s^2 = w^2 + the sub-cell's variance, u and
// v the distances from the corner's two lines (bent as `bend` tells).
// With `squaredWidth` the derivatives are by w^2 rather than w.
double residuals(const std::vector<Sample>& samples, const double* p, const cv::Point2f& origin, const Response& pixel,
                 cv::Matx<double, kParams, kParams>* normal, cv::Vec<double, kParams>* gradient,
                 bool squaredWidth = false, const Bends& bend = {}) {
  const int sub = pixel.sub;
  const double n1x = std::cos(p[2]), n1y = std::sin(p[2]), n2x = std::cos(p[3]), n2y = std::sin(p[3]);
  const bool curved = bend.c[0] != 0 || bend.c[1] != 0;
  const double c1 = bend.c[0], c2 = bend.c[1];
  const double s = std::sqrt(p[6] * p[6] + pixel.variance);
  const double k = 1.0 / (std::sqrt(2.0) * s), dk = 2.0 / std::sqrt(M_PI) * k;
  double squares = 0;
  for (const Sample& q : samples) {
    double m = 0, mx = 0, my = 0, m1 = 0, m2 = 0, ms = 0;
    // A pixel well away from a line sees its edge as a step: psi is +-1
    // over the whole pixel, its derivatives nought.
    double cu = (q.x - p[0]) * n1x + (q.y - p[1]) * n1y, cv = (q.x - p[0]) * n2x + (q.y - p[1]) * n2y;
    double reachU = kPixelReach + kStepReach * s, reachV = reachU;
    if (curved) {
      // Along the lines; a sub-cell's bent distance differs from the
      // centre's by a pixel's reach scaled by the line's turn there.
      const double a = -(q.x - p[0]) * n1y + (q.y - p[1]) * n1x, b = -(q.x - p[0]) * n2y + (q.y - p[1]) * n2x;
      cu -= 0.5 * c1 * a * a, cv -= 0.5 * c2 * b * b;
      reachU += kPixelReach * std::fabs(c1 * a), reachV += kPixelReach * std::fabs(c2 * b);
    }
    const bool farU = std::fabs(cu) > reachU, farV = std::fabs(cv) > reachV;
    for (int i = 0; i < sub; ++i)
      for (int j = 0; j < sub; ++j) {
        const double rx = q.x + (j + 0.5) / sub - 0.5 - p[0], ry = q.y + (i + 0.5) / sub - 0.5 - p[1];
        double u = rx * n1x + ry * n1y, v = rx * n2x + ry * n2y;
        const double a = -rx * n1y + ry * n1x, b = -rx * n2y + ry * n2x;
        // The distances' derivatives by the position (gu, gv, negated) and
        // by the lines' angles (au, av).
        double gux = n1x, guy = n1y, gvx = n2x, gvy = n2y, au = a, av = b;
        if (curved) {
          au += c1 * a * u, av += c2 * b * v;
          gux += c1 * a * n1y, guy -= c1 * a * n1x, gvx += c2 * b * n2y, gvy -= c2 * b * n2x;
          u -= 0.5 * c1 * a * a, v -= 0.5 * c2 * b * b;
        }
        const double pu = farU ? std::copysign(1.0, cu) : std::erf(k * u);
        const double pv = farV ? std::copysign(1.0, cv) : std::erf(k * v);
        const double du = farU ? 0.0 : dk * std::exp(-k * k * u * u);
        const double dv = farV ? 0.0 : dk * std::exp(-k * k * v * v);
        m += pu * pv;
        mx += -(du * gux * pv + pu * dv * gvx);
        my += -(du * guy * pv + pu * dv * gvy);
        m1 += du * au * pv;
        m2 += pu * dv * av;
        ms += -(du * u * pv + pu * dv * v) / s;
      }
    const double inv = 1.0 / (sub * sub);
    m *= inv, mx *= inv, my *= inv, m1 *= inv, m2 *= inv, ms *= inv;
    const double dx = q.x - origin.x, dy = q.y - origin.y;
    const double light = 1.0 + p[7] * dx + p[8] * dy, level = p[4] + p[5] * m, bm = p[5] * light;
    const double r = q.value - light * level;
    squares += r * r;
    if (!normal) continue;
    const double width = squaredWidth ? 0.5 / s : p[6] / s;
    const cv::Vec<double, kParams> J(bm * mx, bm * my, bm * m1, bm * m2, light, light * m, bm * ms * width, dx * level,
                                     dy * level);
    *normal += J * J.t();
    *gradient += r * J;
  }
  return squares;
}

// Angle of the normal to the line from a to b.
double normalAngle(const cv::Point2f& a, const cv::Point2f& b) { return std::atan2(b.x - a.x, -(b.y - a.y)); }

// A corner's samples: those within `disc` of it, and those within
// kLineBand of either of its lines out to `along` from it.
struct Window {
  int32_t disc;
  int32_t along;
  int32_t reach() const { return std::max(disc, along); }
};

// The samples of the lattice in the window about `start` and the model's starting
// parameters there, the lines' normals at the two angles; false when there
// are too few samples or no contrast.
bool startCorner(const cv::Mat& image, int channel, const sample_lattice& lattice, const Window& window, double angle1,
                 double angle2, const cv::Point2f& start, std::vector<Sample>& samples, double* p) {
  const int32_t h = window.disc, reach = window.reach();
  if (h < 1) return false;
  const int cx = int(std::lround(start.x)), cy = int(std::lround(start.y));
  if (cx - h < 0 || cy - h < 0 || cx + h >= image.cols || cy + h >= image.rows) return false;
  samples.clear();
  const cv::Point& phase = lattice.phase;
  const double n1x = std::cos(angle1), n1y = std::sin(angle1), n2x = std::cos(angle2), n2y = std::sin(angle2);
  // Within the band about a line, out to `along` from the corner.
  const auto alongLine = [&](double rx, double ry, double nx, double ny) {
    return std::fabs(rx * nx + ry * ny) <= kLineBand && std::fabs(-rx * ny + ry * nx) <= window.along;
  };
  for (int y = std::max(0, cy - reach); y <= std::min(image.rows - 1, cy + reach); ++y) {
    if (!lattice.quincunx && ((y - phase.y) & 1) != 0) continue;
    for (int x = std::max(0, cx - reach); x <= std::min(image.cols - 1, cx + reach); ++x) {
      if (lattice.quincunx ? ((x + y - phase.x - phase.y) & 1) != 0 : ((x - phase.x) & 1) != 0) continue;
      const double rx = x - start.x, ry = y - start.y;
      if (rx * rx + ry * ry > double(h) * h && !alongLine(rx, ry, n1x, n1y) && !alongLine(rx, ry, n2x, n2y)) continue;
      samples.push_back({double(x), double(y), double(level(image, channel, y, x))});
    }
  }
  if (samples.size() < 3 * kParams) return false;
  const double initial[kParams] = {start.x, start.y, angle1, angle2, 0, 0, 0.5, 0, 0};
  std::copy(initial, initial + kParams, p);
  // The levels, the contrast and the slopes for the starting geometry.
  cv::Matx<double, 4, 4> A = cv::Matx<double, 4, 4>::zeros();
  cv::Vec<double, 4> B(0, 0, 0, 0);
  for (const Sample& q : samples) {
    const double rx = q.x - start.x, ry = q.y - start.y;
    const double m = std::erf((rx * n1x + ry * n1y) / 0.7) * std::erf((rx * n2x + ry * n2y) / 0.7);
    const cv::Vec<double, 4> row(1.0, m, rx, ry);
    A += row * row.t();
    B += q.value * row;
  }
  cv::Vec<double, 4> x;
  if (!cv::solve(A, B, x, cv::DECOMP_CHOLESKY)) return false;
  if (!(std::fabs(x[0]) > 1)) return false;
  p[4] = x[0], p[5] = x[1], p[7] = x[2] / x[0], p[8] = x[3] / x[0];
  return std::fabs(p[5]) > 1;
}

// The normals of the lines through corner (r, c) of a grid, which run to
// its neighbours along the row and the column.
void lineAngles(const cv::Point2f* grid, int32_t columns, int32_t rows, int r, int c, double& angle1, double& angle2) {
  const auto at = [&](int i, int j) { return grid[size_t(i) * size_t(columns) + size_t(j)]; };
  angle1 = normalAngle(at(r, std::max(c - 1, 0)), at(r, std::min(c + 1, columns - 1)));
  angle2 = normalAngle(at(std::max(r - 1, 0), c), at(std::min(r + 1, rows - 1), c));
}

// The bends of the lines through corner (r, c), whose normals are at the
// two angles: each the curvature of the parabola through three corners of
// its line, the corner and its two nearest (both on one side at the
// grid's end), nought where the grid has too few.
Bends lineBends(const cv::Point2f* grid, int32_t columns, int32_t rows, int r, int c, double angle1, double angle2) {
  const auto at = [&](int i, int j) { return grid[size_t(i) * size_t(columns) + size_t(j)]; };
  Bends bend;
  const auto curvature = [&](const cv::Point2f& o, const cv::Point2f& q1, const cv::Point2f& q2, double angle) {
    const cv::Vec2d n(std::cos(angle), std::sin(angle)), t(-n[1], n[0]);
    const cv::Vec2d d1(q1.x - o.x, q1.y - o.y), d2(q2.x - o.x, q2.y - o.y);
    const double t1 = d1.dot(t), t2 = d2.dot(t), u1 = d1.dot(n), u2 = d2.dot(n);
    // u = s t + c t^2 / 2 through both.
    const double c = 2 * (u1 / t1 - u2 / t2) / (t1 - t2);
    return std::isfinite(c) ? c : 0.0;
  };
  if (columns >= 3) {
    const int j0 = std::clamp(c - 1, 0, columns - 3);
    const int a = j0 == c ? j0 + 1 : j0, b = j0 + 2 == c ? j0 + 1 : j0 + 2;
    bend.c[0] = curvature(at(r, c), at(r, a), at(r, b), angle1);
  }
  if (rows >= 3) {
    const int i0 = std::clamp(r - 1, 0, rows - 3);
    const int a = i0 == r ? i0 + 1 : i0, b = i0 + 2 == r ? i0 + 1 : i0 + 2;
    bend.c[1] = curvature(at(r, c), at(a, c), at(b, c), angle2);
  }
  return bend;
}

// The window of corner (r, c) for `response`: points' pixels read beyond
// the saddle fit's window, short of the neighbours' edges and within the
// image (`disc`), and along its lines as far as `along` (Window).
Window cornerWindow(const cv::Size& image, const cv::Point2f* grid, int32_t columns, int32_t rows, int r, int c,
                    int32_t h, pixel_response response, bool bentGrid, bool alongGrid) {
  if (response != pixel_response::points) return {h, 0};
  const auto at = [&](int i, int j) { return grid[size_t(i) * size_t(columns) + size_t(j)]; };
  const cv::Point2f q = at(r, c);
  if (!std::isfinite(q.x) || !std::isfinite(q.y)) return {h, 0};
  const double x = std::round(q.x), y = std::round(q.y);
  const double border = std::min({x, y, image.width - 1 - x, image.height - 1 - y});
  double nearest = DBL_MAX;
  for (int o = 0; o < 4; ++o) {
    const int i = r + (o == 0) - (o == 1), j = c + (o == 2) - (o == 3);
    if (i < 0 || j < 0 || i >= rows || j >= columns) continue;
    const cv::Point2f d = at(i, j) - at(r, c);
    nearest = std::min(nearest, double(std::hypot(d.x, d.y)));
  }
  if (!(nearest < DBL_MAX)) return {h, 0};
  const double cap = std::min(std::floor(kPointsNearestShare * nearest), border);
  const double near = std::min(double(kBentGridPointsWindow) * h, cap), far = std::min(double(kPointsWindow) * h, cap);
  const bool wide = !bentGrid && far > kLeastFarWindow * h;
  const int32_t disc = std::max(h, int32_t(wide ? far : near));
  const double along =
      bentGrid || wide || !alongGrid ? 0.0 : std::min(std::floor(kAlongShare * nearest), double(kPointsWindow) * h);
  return {disc, int32_t(along)};
}

// The median distance between neighbours along the grid's rows and columns.
double medianSpacing(const cv::Point2f* grid, int32_t columns, int32_t rows) {
  std::vector<double> d;
  const auto at = [&](int i, int j) { return grid[size_t(i) * size_t(columns) + size_t(j)]; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      if (c + 1 < columns) d.push_back(cv::norm(at(r, c + 1) - at(r, c)));
      if (r + 1 < rows) d.push_back(cv::norm(at(r + 1, c) - at(r, c)));
    }
  d.erase(std::remove_if(d.begin(), d.end(), [](double v) { return !std::isfinite(v); }), d.end());
  if (d.empty()) return 0;
  std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
  return d[d.size() / 2];
}

// The point whose offset along `placed` is `fitted`'s and along `other`
// is `kept`'s: a corner one of whose lines is placed.
cv::Point2f alongPlaced(const cv::Point2d& kept, const cv::Point2d& fitted, const cv::Vec2d& placed,
                        const cv::Vec2d& other) {
  const cv::Matx22d A(placed[0], placed[1], other[0], other[1]);
  const cv::Vec2d rhs(placed.dot(cv::Vec2d(fitted.x, fitted.y)), other.dot(cv::Vec2d(kept.x, kept.y)));
  cv::Vec2d x;
  if (!cv::solve(A, rhs, x, cv::DECOMP_LU)) return cv::Point2f(kept);
  return cv::Point2f(float(x[0]), float(x[1]));
}

// Fits the corner at `point` to the samples; `lines` tells which of its
// lines they place. The point moves only when one at least is placed.
// `steps`, when given, gets the shares of the samples on each fitted
// edge's ramp, away from the other line.
bool fitCorner(const cv::Mat& image, int channel, const sample_lattice& lattice, const Window& h, double angle1,
               double angle2, const Response& pixel, const Bends& bend, cv::Point2f& point, bool* lines,
               ramp_phase* steps) {
  lines[0] = lines[1] = false;
  const cv::Point2f start = point;
  std::vector<Sample> samples;
  double p[kParams];
  if (!startCorner(image, channel, lattice, h, angle1, angle2, start, samples, p)) return false;
  double lambda = 1e-3;
  double cost = residuals(samples, p, start, pixel, nullptr, nullptr, false, bend);
  for (int it = 0; it < kIterations; ++it) {
    cv::Matx<double, kParams, kParams> N = cv::Matx<double, kParams, kParams>::zeros();
    cv::Vec<double, kParams> g = cv::Vec<double, kParams>::all(0);
    residuals(samples, p, start, pixel, &N, &g, false, bend);
    bool stepped = false;
    double moved = 0;
    for (int tries = 0; tries < 8 && !stepped; ++tries) {
      cv::Matx<double, kParams, kParams> D = N;
      for (int i = 0; i < kParams; ++i) D(i, i) *= 1 + lambda;
      cv::Vec<double, kParams> delta;
      if (!cv::solve(D, g, delta, cv::DECOMP_CHOLESKY)) {
        lambda *= 10;
        continue;
      }
      double trial[kParams];
      for (int i = 0; i < kParams; ++i) trial[i] = p[i] + delta[i];
      const double next = residuals(samples, trial, start, pixel, nullptr, nullptr, false, bend);
      if (next <= cost) {
        std::copy(trial, trial + kParams, p);
        cost = next;
        lambda = std::max(lambda * 0.3, 1e-7);
        moved = std::hypot(delta[0], delta[1]);
        stepped = true;
      } else {
        lambda *= 10;
      }
    }
    if (!stepped || moved < 1e-5) break;
  }
  const cv::Point2f fitted{float(p[0]), float(p[1])};
  if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || std::hypot(fitted.x - start.x, fitted.y - start.y) > 1.5)
    return false;
  // How well the samples place each line: its standard error along its
  // normal, and whether any samples straddle it.
  cv::Matx<double, kParams, kParams> N = cv::Matx<double, kParams, kParams>::zeros();
  cv::Vec<double, kParams> g = cv::Vec<double, kParams>::all(0);
  // The blur by its square: at a width near nought the width's own column
  // vanishes, and the variances would turn on how near nought the fit
  // stopped (a line's standard error forty times larger or smaller for a
  // start moved by 3e-5 px), placing a line or not by chance.
  const double squares = residuals(samples, p, start, pixel, &N, &g, true, bend);
  // A direction the samples do not tell makes the matrix singular: a
  // ridge far below any information they give leaves it a variance that
  // no line along it passes.
  double ridge = 0;
  for (int i = 0; i < kParams; ++i) ridge = std::max(ridge, N(i, i));
  for (int i = 0; i < kParams; ++i) N(i, i) += 1e-12 * ridge;
  bool invertible = false;
  const cv::Matx<double, kParams, kParams> C = N.inv(cv::DECOMP_CHOLESKY, &invertible);
  if (!invertible) return false;
  const double variance = squares / double(samples.size() - kParams);
  const double s = std::sqrt(p[6] * p[6] + pixel.variance), reach = kPixelReach + kLineReach * s;
  const cv::Vec2d normal[2] = {{std::cos(p[2]), std::sin(p[2])}, {std::cos(p[3]), std::sin(p[3])}};
  double partial[2] = {0, 0};
  for (const Sample& q : samples) {
    const cv::Vec2d r(q.x - p[0], q.y - p[1]);
    double d[2] = {r.dot(normal[0]), r.dot(normal[1])};
    for (int i = 0; i < 2; ++i)
      if (bend.c[i] != 0) {
        const double along = -r[0] * normal[i][1] + r[1] * normal[i][0];
        d[i] -= 0.5 * bend.c[i] * along * along;
      }
    const double light = 1.0 + p[7] * (q.x - start.x) + p[8] * (q.y - start.y);
    const double m = (q.value / light - p[4]) / p[5];
    const bool alone[2] = {std::fabs(d[0]) < reach && std::fabs(d[1]) > reach,
                           std::fabs(d[1]) < reach && std::fabs(d[0]) > reach};
    // Away from the other line the model's M is +-psi: its share of the step.
    if (steps && (alone[0] || alone[1])) steps->add(0.5 * (1.0 + m));
    if (!(std::fabs(m) < 1.0 - kPartialMargin)) continue;
    for (int i = 0; i < 2; ++i)
      if (alone[i]) partial[i] += 1.0 - std::fabs(m);
  }
  for (int i = 0; i < 2; ++i) {
    const cv::Matx21d n(normal[i][0], normal[i][1]);
    const double along = (n.t() * cv::Matx22d(C(0, 0), C(0, 1), C(1, 0), C(1, 1)) * n)(0, 0) * variance;
    // A quincunx has samples in every column and row: an edge its samples
    // do not straddle lies on a border between two of them, placed.
    lines[i] = (lattice.quincunx || partial[i] >= kLeastPartial) && std::sqrt(std::max(0.0, along)) <= kWorstPlacing;
  }
  if (!lines[0] && !lines[1]) return false;
  point = fitted;
  if (!(lines[0] && lines[1]))
    point = alongPlaced(start, fitted, lines[0] ? normal[0] : normal[1], lines[0] ? normal[1] : normal[0]);
  return true;
}

}  // namespace

bool lattice_phase(const cv::Mat& image, int channel, const cv::Point2f* points, size_t n, int32_t half_window,
                   cv::Point& phase) {
  if (image.depth() != CV_8U || channel < 0 || channel >= image.channels() || n == 0) return false;
  int edges[4], misses[4], best = 0;
  for (int k = 0; k < 4; ++k) {
    fillTest(image, channel, points, n, half_window, cv::Point(k & 1, k >> 1), edges[k], misses[k]);
    if (edges[k] < 50) return false;
    if (misses[k] * edges[best] < misses[best] * edges[k]) best = k;
  }
  // A pixel or two in a hundred may miss for the noise; every other placing
  // misses on most edges.
  if (misses[best] * 100 > edges[best]) return false;
  for (int k = 0; k < 4; ++k)
    if (k != best && misses[k] * 4 < edges[k]) return false;
  phase = cv::Point(best & 1, best >> 1);
  return true;
}

size_t fit_lattice_corners(const cv::Mat& image, int channel, const sample_lattice& lattice, cv::Point2f* points,
                           int32_t columns, int32_t rows, int32_t half_window, std::vector<corner_placing>& placing,
                           pixel_response response, ramp_phase* steps, bool bentGrid, const cv::Point2f* bends) {
  placing.assign(size_t(std::max(columns, 0)) * size_t(std::max(rows, 0)), corner_placing{});
  size_t count = 0;
  if (columns < 2 || rows < 2) return 0;
  const size_t n = size_t(columns) * size_t(rows);
  const std::vector<cv::Point2f> start(points, points + n);
  const bool alongGrid = medianSpacing(start.data(), columns, rows) >= kLeastAlongSpacing * half_window;
  // A quincunx's lines of points read beyond twice the saddle fit's window
  // bend as its grid does through each corner: told first by the starts,
  // then again by the corners fitted with those bends (a start's error of
  // 0.1 px across squares 64 px wide is a bend that leans the corner by a
  // hundredth). Within twice the window the bend is too small to tell from
  // the starts' errors (squares 46 px wide: field 0.053 px straight, 0.067
  // bent). A colour's own corners bent by their own starts placed more of
  // their lines from their sparser samples, and less well than the green
  // map they otherwise follow (on mosaics of squares 300 px wide red and
  // blue placed 0.015 px RMS bent, 0.012 straight, away from the pixel
  // axes). Read straight that far, though, they lean toward the inside of
  // the lens's bend, which is toward its axis under barrel distortion: a
  // colour scale fitted to them falls short by a share that grows with the
  // bend (3 to 5e-5 on boards 0.8 of the frame across through k1 -0.14).
  // Given the green corners they follow, their lines bend as those do.
  const bool told = bends != nullptr && response == pixel_response::points && !bentGrid;
  const bool bendable = (response == pixel_response::points && lattice.quincunx && !bentGrid) || told;
  std::vector<cv::Point2f> shape(told ? bends : points, (told ? bends : points) + n);
  std::vector<uint8_t> far(n, 0);
  for (int pass = 0; pass < (bendable && !told ? 2 : 1); ++pass) {
    if (pass > 0) {
      if (std::find(far.begin(), far.end(), 1) == far.end()) break;
      shape.assign(points, points + n);
    }
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const size_t k = size_t(r) * size_t(columns) + size_t(c);
        if (pass > 0 && !far[k]) continue;
        cv::Point2f& p = points[k];
        p = start[k];
        corner_placing& placed = placing[k];
        double angle1, angle2;
        lineAngles(start.data(), columns, rows, r, c, angle1, angle2);
        placed.normal[0] = cv::Vec2d(std::cos(angle1), std::sin(angle1));
        placed.normal[1] = cv::Vec2d(std::cos(angle2), std::sin(angle2));
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const Window h =
            cornerWindow(image.size(), start.data(), columns, rows, r, c, half_window, response, bentGrid, alongGrid);
        far[k] = bendable && h.reach() > kBentGridPointsWindow * half_window;
        const Bends bend = far[k] ? lineBends(shape.data(), columns, rows, r, c, angle1, angle2) : Bends{};
        fitCorner(image, channel, lattice, h, angle1, angle2, responseOf(response), bend, p, placed.line,
                  pass == 0 ? steps : nullptr);
      }
  }
  for (const corner_placing& placed : placing) count += placed.line[0] && placed.line[1] ? 1 : 0;
  return count;
}

bool follow_reference(const cv::Point2f* reference, std::vector<corner_placing> placing, cv::Point2f* points) {
  const auto usable = [&](size_t k) {
    return std::isfinite(reference[k].x) && std::isfinite(reference[k].y) && std::isfinite(points[k].x) &&
           std::isfinite(points[k].y);
  };
  // Points = s reference + t: lateral colour scales an image about the
  // lens's axis.
  cv::Vec3d m;
  const auto at = [&](size_t k) { return cv::Point2d(m[0] * reference[k].x + m[1], m[0] * reference[k].y + m[2]); };
  // The weight of a point's offset from the map: each placed line's normal.
  // A line not placed kept its start, from the filled plane, which leans
  // with where the edges fall between the samples: it has no say.
  const auto weight = [&](size_t k) {
    const corner_placing& c = placing[k];
    if (c.line[0] && c.line[1]) return cv::Matx22d::eye();
    cv::Matx22d w = cv::Matx22d::zeros();
    for (int i = 0; i < 2; ++i)
      if (c.line[i]) {
        const cv::Matx21d n(c.normal[i][0], c.normal[i][1]);
        w += n * n.t();
      }
    return w;
  };
  for (int round = 0; round < kStrayRounds; ++round) {
    size_t lines = 0;
    for (size_t k = 0; k < placing.size(); ++k)
      if (usable(k)) lines += size_t(placing[k].line[0]) + size_t(placing[k].line[1]);
    if (lines < 2 * kLeastPlaced) return false;
    cv::Matx33d N = cv::Matx33d::zeros();
    cv::Vec3d b(0, 0, 0);
    for (size_t k = 0; k < placing.size(); ++k) {
      if (!usable(k)) continue;
      const cv::Matx22d w = weight(k);
      const cv::Matx<double, 2, 3> D(reference[k].x, 1.0, 0.0, reference[k].y, 0.0, 1.0);
      N += D.t() * w * D;
      b += D.t() * (w * cv::Vec2d(points[k].x, points[k].y));
    }
    if (!cv::solve(N, b, m, cv::DECOMP_CHOLESKY)) return false;
    // A placed line far off the map found another position the samples
    // fit as well, an edge's width from the true one.
    bool strays = false;
    for (size_t k = 0; k < placing.size(); ++k) {
      if (!usable(k)) continue;
      corner_placing& c = placing[k];
      const cv::Point2d q = at(k);
      const cv::Vec2d off(q.x - points[k].x, q.y - points[k].y);
      if (c.line[0] && c.line[1]) {
        if (std::hypot(off[0], off[1]) > kStray) c.line[0] = c.line[1] = false, strays = true;
        continue;
      }
      for (int i = 0; i < 2; ++i)
        if (c.line[i] && std::fabs(off.dot(c.normal[i])) > kStray) c.line[i] = false, strays = true;
    }
    if (!strays) break;
  }
  for (size_t k = 0; k < placing.size(); ++k) {
    const corner_placing& c = placing[k];
    if ((c.line[0] && c.line[1]) || !std::isfinite(reference[k].x) || !std::isfinite(reference[k].y)) continue;
    const cv::Point2d q = at(k);
    const cv::Point2d own = points[k];
    const bool finite = usable(k);
    points[k] = cv::Point2f(q);
    // One line placed: its offset along its normal kept, the other's from
    // the map.
    for (int i = 0; i < 2 && finite; ++i)
      if (c.line[i]) points[k] = alongPlaced(q, own, c.normal[i], c.normal[1 - i]);
  }
  return true;
}

bool follow_reference_by_samples(const cv::Mat& image, int channel, const sample_lattice& lattice,
                                 const cv::Point2f* reference, cv::Point2f* points, int32_t columns, int32_t rows,
                                 int32_t half_window, pixel_response response, bool bentGrid) {
  const Response pixel = responseOf(response);
  if (columns < 2 || rows < 2) return false;
  const size_t n = size_t(columns) * size_t(rows);
  // The map about the reference's centroid, so that neither its damping nor
  // its end depends on where the board lies in the frame.
  cv::Point2d centroid(0, 0);
  double spread = 0;
  size_t finite = 0;
  for (size_t k = 0; k < n; ++k)
    if (std::isfinite(reference[k].x) && std::isfinite(reference[k].y))
      centroid += cv::Point2d(reference[k].x, reference[k].y), ++finite;
  if (finite < 3) return false;
  centroid *= 1.0 / double(finite);
  std::vector<cv::Point2f> centred(reference, reference + n);
  for (cv::Point2f& q : centred) {
    q -= cv::Point2f(float(centroid.x), float(centroid.y));
    if (std::isfinite(q.x) && std::isfinite(q.y)) spread = std::max(spread, double(std::hypot(q.x, q.y)));
  }
  // The map's start: every point alike.
  cv::Vec3d m;
  {
    cv::Matx33d N = cv::Matx33d::zeros();
    cv::Vec3d b(0, 0, 0);
    for (size_t k = 0; k < n; ++k) {
      if (!std::isfinite(centred[k].x) || !std::isfinite(centred[k].y) || !std::isfinite(points[k].x) ||
          !std::isfinite(points[k].y))
        continue;
      const cv::Vec3d rx(centred[k].x, 1.0, 0.0), ry(centred[k].y, 0.0, 1.0);
      N += rx * rx.t() + ry * ry.t();
      b += double(points[k].x) * rx + double(points[k].y) * ry;
    }
    if (!cv::solve(N, b, m, cv::DECOMP_CHOLESKY)) return false;
  }
  struct Corner {
    size_t index;
    cv::Point2f origin;
    std::vector<Sample> samples;
    double p[kParams];
  };
  std::vector<Corner> corners;
  const bool alongGrid = medianSpacing(reference, columns, rows) >= kLeastAlongSpacing * half_window;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const size_t k = size_t(r) * size_t(columns) + size_t(c);
      if (!std::isfinite(centred[k].x) || !std::isfinite(centred[k].y)) continue;
      Corner corner;
      corner.index = k;
      corner.origin = cv::Point2f(float(m[0] * centred[k].x + m[1]), float(m[0] * centred[k].y + m[2]));
      double angle1, angle2;
      lineAngles(reference, columns, rows, r, c, angle1, angle2);
      const Window h =
          cornerWindow(image.size(), reference, columns, rows, r, c, half_window, response, bentGrid, alongGrid);
      if (startCorner(image, channel, lattice, h, angle1, angle2, corner.origin, corner.samples, corner.p))
        corners.push_back(std::move(corner));
    }
  if (corners.size() < 3) return false;
  // Every corner's position is the map of the reference's: the map and each
  // corner's other parameters fitted together, the corners' parameters
  // eliminated from each step's equations.
  using Block = cv::Matx<double, kParams - 2, kParams - 2>;
  using Cross = cv::Matx<double, 3, kParams - 2>;
  const auto total = [&](const cv::Vec3d& map, const std::vector<std::array<double, kParams>>* trial) {
    double cost = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
      std::array<double, kParams> p;
      std::copy(corners[i].p, corners[i].p + kParams, p.begin());
      if (trial) p = (*trial)[i];
      const cv::Point2f& q = centred[corners[i].index];
      p[0] = map[0] * q.x + map[1], p[1] = map[0] * q.y + map[2];
      cost += residuals(corners[i].samples, p.data(), corners[i].origin, pixel, nullptr, nullptr);
    }
    return cost;
  };
  double lambda = 1e-3, cost = total(m, nullptr);
  for (int it = 0; it < kIterations; ++it) {
    std::vector<Block> A(corners.size());
    std::vector<Cross> B(corners.size());
    std::vector<cv::Vec<double, kParams - 2>> gn(corners.size());
    cv::Matx33d S0 = cv::Matx33d::zeros();
    cv::Vec3d r0(0, 0, 0);
    for (size_t i = 0; i < corners.size(); ++i) {
      Corner& corner = corners[i];
      const cv::Point2f& q = centred[corner.index];
      corner.p[0] = m[0] * q.x + m[1], corner.p[1] = m[0] * q.y + m[2];
      cv::Matx<double, kParams, kParams> N = cv::Matx<double, kParams, kParams>::zeros();
      cv::Vec<double, kParams> g = cv::Vec<double, kParams>::all(0);
      residuals(corner.samples, corner.p, corner.origin, pixel, &N, &g);
      const cv::Matx<double, 2, 3> D(q.x, 1, 0, q.y, 0, 1);
      cv::Matx22d pp(N(0, 0), N(0, 1), N(1, 0), N(1, 1));
      cv::Matx<double, 2, kParams - 2> pn;
      for (int a = 0; a < 2; ++a)
        for (int b = 2; b < kParams; ++b) pn(a, b - 2) = N(a, b);
      for (int a = 2; a < kParams; ++a) {
        for (int b = 2; b < kParams; ++b) A[i](a - 2, b - 2) = N(a, b);
        gn[i][a - 2] = g[a];
      }
      B[i] = D.t() * pn;
      S0 += D.t() * pp * D;
      r0 += D.t() * cv::Vec2d(g[0], g[1]);
    }
    bool stepped = false;
    double moved = 0;
    for (int tries = 0; tries < 8 && !stepped; ++tries) {
      cv::Matx33d S = S0;
      cv::Vec3d r = r0;
      std::vector<Block> Ainv(corners.size());
      bool ok = true;
      for (size_t i = 0; i < corners.size() && ok; ++i) {
        Block Ad = A[i];
        for (int a = 0; a < kParams - 2; ++a) Ad(a, a) *= 1 + lambda;
        Ainv[i] = Ad.inv(cv::DECOMP_CHOLESKY, &ok);
        S -= B[i] * Ainv[i] * B[i].t();
        r -= B[i] * (Ainv[i] * gn[i]);
      }
      for (int a = 0; a < 3; ++a) S(a, a) += lambda * S0(a, a);
      cv::Vec3d dm;
      if (!ok || !cv::solve(S, r, dm, cv::DECOMP_CHOLESKY)) {
        lambda *= 10;
        continue;
      }
      std::vector<std::array<double, kParams>> trial(corners.size());
      for (size_t i = 0; i < corners.size(); ++i) {
        const cv::Vec<double, kParams - 2> dn = Ainv[i] * (gn[i] - B[i].t() * dm);
        std::copy(corners[i].p, corners[i].p + kParams, trial[i].begin());
        for (int a = 2; a < kParams; ++a) trial[i][size_t(a)] += dn[a - 2];
      }
      const cv::Vec3d next = m + dm;
      const double nextCost = total(next, &trial);
      if (nextCost <= cost) {
        m = next, cost = nextCost;
        for (size_t i = 0; i < corners.size(); ++i) std::copy(trial[i].begin(), trial[i].end(), corners[i].p);
        lambda = std::max(lambda * 0.3, 1e-7);
        moved = std::fabs(dm[0]) * spread + std::hypot(dm[1], dm[2]);
        stepped = true;
      } else {
        lambda *= 10;
      }
    }
    if (!stepped || moved < 1e-5) break;
  }
  if (!std::isfinite(m[0]) || !std::isfinite(m[1]) || !std::isfinite(m[2])) return false;
  for (size_t k = 0; k < n; ++k) {
    if (!std::isfinite(centred[k].x) || !std::isfinite(centred[k].y)) continue;
    points[k] = cv::Point2f(float(m[0] * centred[k].x + m[1]), float(m[0] * centred[k].y + m[2]));
  }
  return true;
}
