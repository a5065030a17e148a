#include "tools/chart_render/ChartRender.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace chart_render {
namespace {

// Chart coordinates are sampled on a coarse grid of image positions by exact
// undistortion and interpolated in between; the mapping is smooth, so the
// interpolation error is far below the accuracy the detector is judged by.
// The grid step grows with the image so that large renders stay quick. A
// fisheye's mapping bends hardest: its grid is twice as fine, which leaves
// the pattern within a thousandth of a pixel of the true corners.
int gridStep(const Params& p) {
  const int longer = std::max(p.width, p.height);
  return p.fisheye ? std::max(2, longer / 1600) : std::max(4, longer / 800);
}

// The processors this process may run on: a pinned run (taskset, a
// container) must not start a thread for every core of the machine.
int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Runs body(first_row, end_row) over row bands on the usable cores.
template <typename Body>
void forRows(int rows, Body body) {
  const int threads = std::max(1, std::min(usableProcessors(), rows / 16 + 1));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { body(rows * t / threads, rows * (t + 1) / threads); });
  for (std::thread& th : pool) th.join();
}

cv::Matx33d cameraMatrix(const Params& p, double scale) {
  const double cx = p.cx < 0 ? (p.width - 1) * 0.5 : p.cx;
  const double cy = p.cy < 0 ? (p.height - 1) * 0.5 : p.cy;
  return cv::Matx33d(p.focal * scale, 0, cx, 0, p.focal * scale, cy, 0, 0, 1);
}

cv::Mat distortion(const Params& p) { return (cv::Mat_<double>(1, 5) << p.k1, p.k2, p.p1, p.p2, p.k3); }

// Chart coordinates (square units, origin at the board centre) seen at image
// positions -1 + i * step; NaN where the ray misses the chart's front. A
// fisheye's grid holds unit rays instead, and each position's chart point is
// its interpolated ray through the chart plane: the angle off axis follows
// the image radius nearly in proportion, while the chart point runs with
// its tangent, which bends so fast towards the frame's edge that a bilinear
// step of 4 px put the pattern up to 0.01 px inside the true corners.
struct ChartMap {
  int step = 4;
  int nx = 0, ny = 0;
  std::vector<cv::Point2d> grid;
  bool rays = false;
  std::vector<cv::Vec3d> rayGrid;
  cv::Matx33d inverse;  // camera frame to chart plane

  // The grid square whose nodes at(x - 0.5, y + 0.5) interpolates, pixel
  // corner x >= 0 of row y >= -1, in whole numbers: (2x + 1) / 2 step is
  // never whole, so rounding its quotient cannot take at()'s floor past one.
  size_t cornerSquare(int x, int y) const {
    const int ix = std::clamp((2 * x + 1) / (2 * step), 0, nx - 2);
    const int iy = std::clamp((2 * y + 3) / (2 * step), 0, ny - 2);
    return static_cast<size_t>(iy) * nx + ix;
  }

  cv::Point2d at(double x, double y) const {
    double fx = (x + 1) / step, fy = (y + 1) / step;
    int ix = std::clamp(static_cast<int>(std::floor(fx)), 0, nx - 2);
    int iy = std::clamp(static_cast<int>(std::floor(fy)), 0, ny - 2);
    fx -= ix;
    fy -= iy;
    const size_t k = static_cast<size_t>(iy) * nx + ix;
    if (rays) {
      const cv::Vec3d ray = (rayGrid[k] * (1 - fx) + rayGrid[k + 1] * fx) * (1 - fy) +
                            (rayGrid[k + nx] * (1 - fx) + rayGrid[k + nx + 1] * fx) * fy;
      return onChart(ray);
    }
    const cv::Point2d& a = grid[k];
    const cv::Point2d& b = grid[k + 1];
    const cv::Point2d& c = grid[k + nx];
    const cv::Point2d& d = grid[k + nx + 1];
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
  }

  cv::Point2d onChart(const cv::Vec3d& ray) const {
    const cv::Vec3d v = inverse * ray;
    return v[2] > 0 ? cv::Point2d(v[0] / v[2], v[1] / v[2]) : cv::Point2d(NAN, NAN);
  }
};

ChartMap chartMap(const Params& p, double scale, int step = 0) {
  ChartMap map;
  map.step = step > 0 ? step : gridStep(p);
  map.nx = (p.width + 1) / map.step + 3;
  map.ny = (p.height + 1) / map.step + 3;
  std::vector<cv::Point2d> pixels;
  pixels.reserve(static_cast<size_t>(map.nx) * map.ny);
  for (int j = 0; j < map.ny; ++j)
    for (int i = 0; i < map.nx; ++i) pixels.emplace_back(-1.0 + i * map.step, -1.0 + j * map.step);
  std::vector<cv::Point2d> normalised;
  if (p.fisheye) {
    cv::fisheye::undistortPoints(pixels, normalised, cameraMatrix(p, scale), cv::Vec4d(p.fisheye_k.data()),
                                 cv::noArray(), cv::noArray(),
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-13));
  } else {
    cv::undistortPoints(pixels, normalised, cameraMatrix(p, scale), distortion(p), cv::noArray(), cv::noArray(),
                        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-13));
  }

  cv::Matx33d rotation;
  cv::Rodrigues(p.rvec, rotation);
  const cv::Matx33d plane(rotation(0, 0), rotation(0, 1), p.tvec[0], rotation(1, 0), rotation(1, 1), p.tvec[1],
                          rotation(2, 0), rotation(2, 1), p.tvec[2]);
  map.inverse = plane.inv();
  map.rays = p.fisheye;
  if (map.rays) {
    map.rayGrid.resize(normalised.size());
    for (size_t k = 0; k < normalised.size(); ++k) {
      const cv::Vec3d ray(normalised[k].x, normalised[k].y, 1);
      map.rayGrid[k] = ray / cv::norm(ray);
    }
    return map;
  }
  map.grid.resize(normalised.size());
  for (size_t k = 0; k < normalised.size(); ++k)
    map.grid[k] = map.onChart(cv::Vec3d(normalised[k].x, normalised[k].y, 1));
  return map;
}

// A pixel's s x s samples: their places across it, (i + 0.5) / s, and room
// for the ends of its rows and the samples' cells.
struct SampleGrid {
  explicit SampleGrid(int s) : at(s), left(s), right(s) {
    for (int i = 0; i < s; ++i) at[i] = (i + 0.5) / s;
  }
  std::vector<double> at;
  std::vector<cv::Point2d> left, right;
  std::vector<cv::Point2i> cells;
};

struct Shader {
  double half_w, half_h;
  double dark, light, background;
  int columns, rows;

  // Unit cell of the chart plane; board squares, margin and background all
  // change only across cell borders.
  cv::Point2i cell(const cv::Point2d& c) const {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return {INT32_MIN, INT32_MIN};
    return {floorWithin(std::clamp(c.x + half_w, -1e6, 1e6)), floorWithin(std::clamp(c.y + half_h, -1e6, 1e6))};
  }
  // std::floor of a value within +-1e6, exactly, without a call into the
  // maths library: most of a render's time is spent placing samples.
  static int floorWithin(double v) {
    const int t = static_cast<int>(v);
    return t - (v < t);
  }
  double shade(const cv::Point2i& k) const {
    if (k.x == INT32_MIN) return background;
    if (k.x >= 0 && k.x <= columns && k.y >= 0 && k.y <= rows) return ((k.x + k.y) % 2 == 0) ? dark : light;
    if (k.x >= -1 && k.x <= columns + 1 && k.y >= -1 && k.y <= rows + 1) return light;
    return background;
  }
  // The cell every point at() interpolates in each grid square falls in,
  // where one does ({INT32_MAX, INT32_MAX} elsewhere): a square's points are
  // convex combinations of its four nodes' chart points (a fisheye's rays,
  // all in front of the chart, project to such combinations too), and a
  // margin far above the interpolation's rounding, on points within a
  // thousand squares of the board, keeps them on the nodes' side of every
  // cell border, so such a square's corners need not be placed one by one.
  std::vector<cv::Point2i> uniformCells(const ChartMap& map) const {
    std::vector<cv::Point2i> uniform(static_cast<size_t>(map.nx) * map.ny, {INT32_MAX, INT32_MAX});
    std::vector<cv::Point2d> nodes(uniform.size());
    for (size_t k = 0; k < nodes.size(); ++k) nodes[k] = map.rays ? map.onChart(map.rayGrid[k]) : map.grid[k];
    const auto span = [](double a, double b, double c, double d, double half, int& k) {
      // Each node on its own: min and max pass over a NaN (a point behind the camera).
      if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return false;
      const double lo = std::min({a, b, c, d}), hi = std::max({a, b, c, d});
      if (lo < -1e3 || hi > 1e3) return false;
      const double margin = 1e-9 * (1 + std::max(std::fabs(lo), std::fabs(hi)));
      k = static_cast<int>(std::floor((lo - margin) + half));
      return k == static_cast<int>(std::floor((hi + margin) + half));
    };
    for (int iy = 0; iy + 1 < map.ny; ++iy)
      for (int ix = 0; ix + 1 < map.nx; ++ix) {
        const size_t k = static_cast<size_t>(iy) * map.nx + ix;
        const cv::Point2d &a = nodes[k], &b = nodes[k + 1], &c = nodes[k + map.nx], &d = nodes[k + map.nx + 1];
        cv::Point2i cell;
        if (span(a.x, b.x, c.x, d.x, half_w, cell.x) && span(a.y, b.y, c.y, d.y, half_h, cell.y)) uniform[k] = cell;
      }
    return uniform;
  }
  // Sum of the shades of the pixel's s x s samples, the pixel spanned by
  // chart points a b (top) and c d (bottom). Every sample is a convex
  // combination of the four corner samples of any block around it, and
  // unit cells are convex, so a block whose corner samples share a cell
  // lies wholly in it: only blocks an edge crosses are split, and each
  // sample is placed at most once (`cells` keeps them).
  // `grid` holds the samples' places across the pixel and room for the
  // pixel's rows and cells.
  double coverage(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c, const cv::Point2d& d, int s,
                  SampleGrid& grid) const {
    std::vector<cv::Point2i>& cells = grid.cells;
    cells.assign(static_cast<size_t>(s) * s, {INT32_MAX, INT32_MAX});
    // Each row's ends: the same for all its samples.
    for (int j = 0; j < s; ++j) {
      const double fy = grid.at[j];
      grid.left[j] = a * (1 - fy) + c * fy;
      grid.right[j] = b * (1 - fy) + d * fy;
    }
    auto sample = [&](int i, int j) {
      cv::Point2i& k = cells[static_cast<size_t>(j) * s + i];
      if (k.x == INT32_MAX) {
        const double fx = grid.at[i];
        k = cell(grid.left[j] * (1 - fx) + grid.right[j] * fx);
      }
      return k;
    };
    // Samples [i0, i1] x [j0, j1], inclusive.
    auto block = [&](auto&& self, int i0, int i1, int j0, int j1) -> double {
      const cv::Point2i k = sample(i0, j0);
      if (i0 == i1 && j0 == j1) return shade(k);
      // The sentinel of points behind the camera marks no convex region.
      if (k.x != INT32_MIN && k == sample(i1, j0) && k == sample(i0, j1) && k == sample(i1, j1))
        return shade(k) * double((i1 - i0 + 1) * (j1 - j0 + 1));
      if (i1 - i0 >= j1 - j0) {
        const int m = (i0 + i1) / 2;
        return self(self, i0, m, j0, j1) + self(self, m + 1, i1, j0, j1);
      }
      const int m = (j0 + j1) / 2;
      return self(self, i0, i1, j0, m) + self(self, i0, i1, m + 1, j1);
    };
    return block(block, 0, s - 1, 0, s - 1);
  }
};

// The principal point, the image centre where none is given.
cv::Point2d principalPoint(const Params& p) {
  return {p.cx < 0 ? (p.width - 1) * 0.5 : p.cx, p.cy < 0 ? (p.height - 1) * 0.5 : p.cy};
}

// The fall-off of light over the frame, its constants taken once.
struct Lighting {
  explicit Lighting(const Params& p) : p(p), c(principalPoint(p)) {
    r_corner2 = std::max(c.x * c.x, (p.width - 1 - c.x) * (p.width - 1 - c.x)) +
                std::max(c.y * c.y, (p.height - 1 - c.y) * (p.height - 1 - c.y));
    falloff = p.falloff[0] != 0 || p.falloff[1] != 0 || p.falloff[2] != 0;
  }
  // `value` at pixel (x, y).
  double lit(double value, int x, int y) const {
    const double dx = x - c.x, dy = y - c.y;
    if (p.vignette != 0) value *= 1 - p.vignette * (dx * dx + dy * dy) / r_corner2;
    if (falloff) {
      const double r2 = (dx * dx + dy * dy) / (p.focal * p.focal);
      value *= 1 + r2 * (p.falloff[0] + r2 * (p.falloff[1] + r2 * p.falloff[2]));
    }
    return value;
  }
  const Params& p;
  cv::Point2d c;
  double r_corner2;
  bool falloff;
};

// Rows [y0, y1) of channel ch's linear light, seen through `map`: each
// pixel's share of the chart's squares (and, with `light`, the fall-off),
// occluders filled.
cv::Mat renderPlane(const Params& p, const Shader& shader, const ChartMap& map, const std::vector<cv::Point2i>& uniform,
                    int y0, int y1, bool light) {
  const int s = std::max(1, p.supersample);
  const Lighting lighting(p);
  cv::Mat plane(y1 - y0, p.width, CV_32F);
  forRows(y1 - y0, [&](int first, int end) {
    const int first_row = y0 + first, end_row = y0 + end;
    // Pixel corners and their cells; a row's bottom is the next one's top.
    // A corner in a grid square of one cell takes that cell and is placed
    // only when a pixel of its needs its samples (`placed` says which are).
    std::vector<cv::Point2d> top(p.width + 1), bottom(p.width + 1);
    std::vector<cv::Point2i> topCells(p.width + 1), bottomCells(p.width + 1);
    std::vector<char> topPlaced(p.width + 1), bottomPlaced(p.width + 1);
    SampleGrid grid(s);
    auto place = [&](int y, std::vector<cv::Point2d>& corners, std::vector<cv::Point2i>& cells,
                     std::vector<char>& placed) {
      for (int x = 0; x <= p.width; ++x) {
        const cv::Point2i& k = uniform[map.cornerSquare(x, y)];
        placed[x] = k.x == INT32_MAX;
        if (placed[x]) {
          corners[x] = map.at(x - 0.5, y + 0.5);
          cells[x] = shader.cell(corners[x]);
        } else {
          cells[x] = k;
        }
      }
    };
    auto corner = [&](int x, int y, std::vector<cv::Point2d>& corners, std::vector<char>& placed) {
      if (!placed[x]) corners[x] = map.at(x - 0.5, y + 0.5), placed[x] = 1;
      return corners[x];
    };
    place(first_row - 1, top, topCells, topPlaced);
    for (int y = first_row; y < end_row; ++y) {
      if (y > first_row) {
        top.swap(bottom);
        topCells.swap(bottomCells);
        topPlaced.swap(bottomPlaced);
      }
      place(y, bottom, bottomCells, bottomPlaced);
      float* row = plane.ptr<float>(y - y0);
      for (int x = 0; x < p.width; ++x) {
        const cv::Point2i k = topCells[x];
        double value;
        if (k == topCells[x + 1] && k == bottomCells[x] && k == bottomCells[x + 1]) {
          value = shader.shade(k);  // a unit cell is convex: the whole pixel lies in it
        } else {
          const cv::Point2d a = corner(x, y - 1, top, topPlaced), b = corner(x + 1, y - 1, top, topPlaced);
          const cv::Point2d c = corner(x, y, bottom, bottomPlaced), d = corner(x + 1, y, bottom, bottomPlaced);
          value = shader.coverage(a, b, c, d, s, grid) / (s * s);
        }
        row[x] = static_cast<float>(light ? lighting.lit(value, x, y) : value);
      }
    }
  });
  for (const cv::Rect& r : p.occluders) {
    const cv::Rect inside = r & cv::Rect(0, y0, p.width, y1 - y0);
    if (!inside.empty()) plane(inside - cv::Point(0, y0)).setTo(p.background);
  }
  return plane;
}

// Channel ch with the lens's blur on its image before the pixels take their
// means: the chart rendered on a grid of f x f sub-pixels (each covered as a
// pixel is, sigma at least two of them), blurred there and each pixel's
// sub-pixels averaged. A kernel over the pixels' own values is a sum of
// images one pixel apart, not a lens's blur: below a sigma of about one
// pixel its edges differ from a lens's enough to move a corner fitted to a
// Bayer colour's samples. Rendered in bands of rows so that a large frame's
// sub-pixels need not all be held at once; the fall-off, smooth over a
// pixel, is taken at the pixels' centres.
cv::Mat opticalPlane(const Params& p, const Shader& shader, int ch) {
  const int f = static_cast<int>(std::clamp(std::ceil(2 / p.optical_blur), 2.0, 8.0));
  const double sigma = p.optical_blur * f;
  const int pad = static_cast<int>(std::min(std::ceil(4 * sigma) + 2, double(p.height) * f));
  const int band = 64;
  const cv::Point2d centre = principalPoint(p);
  Params q = p;
  q.width = p.width * f, q.height = p.height * f;
  q.focal = p.focal * f;
  q.cx = centre.x * f + (f - 1) * 0.5, q.cy = centre.y * f + (f - 1) * 0.5;
  // As many samples across a pixel as without the blur.
  q.supersample = std::max(1, (p.supersample + f - 1) / f);
  q.occluders.clear();
  for (const cv::Rect& r : p.occluders) q.occluders.emplace_back(r.x * f, r.y * f, r.width * f, r.height * f);
  // The map's grid as coarse as the pixels' own: the same interpolation.
  const ChartMap map = chartMap(q, q.channel_scale[ch], gridStep(p) * f);
  const std::vector<cv::Point2i> uniform = shader.uniformCells(map);
  cv::Mat plane(p.height, p.width, CV_32F);
  for (int y0 = 0; y0 < p.height; y0 += band) {
    const int y1 = std::min(p.height, y0 + band);
    const int f0 = std::max(0, y0 * f - pad), f1 = std::min(p.height * f, y1 * f + pad);
    cv::Mat fine = renderPlane(q, shader, map, uniform, f0, f1, false);
    cv::GaussianBlur(fine, fine, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    cv::Mat rows = plane.rowRange(y0, y1);
    cv::resize(fine.rowRange(y0 * f - f0, y1 * f - f0), rows, rows.size(), 0, 0, cv::INTER_AREA);
  }
  const Lighting lighting(p);
  for (int y = 0; y < p.height; ++y) {
    float* row = plane.ptr<float>(y);
    for (int x = 0; x < p.width; ++x) row[x] = static_cast<float>(lighting.lit(row[x], x, y));
  }
  return plane;
}

}  // namespace

Render render(const Params& p) {
  Render out;
  const Shader shader{(p.columns + 1) * 0.5, (p.rows + 1) * 0.5, p.dark, p.light, p.background, p.columns, p.rows};
  std::vector<cv::Mat> planes(3);
  for (int ch = 0; ch < 3; ++ch) {
    cv::Mat plane;
    if (p.optical_blur > 0) {
      plane = opticalPlane(p, shader, ch);
    } else {
      const ChartMap map = chartMap(p, p.channel_scale[ch]);
      plane = renderPlane(p, shader, map, shader.uniformCells(map), 0, p.height, true);
    }
    if (p.blur > 0) cv::GaussianBlur(plane, plane, cv::Size(0, 0), p.blur, p.blur, cv::BORDER_REPLICATE);
    // Optics and blur act on linear light; the encoding comes after them.
    double unit = 1;
    if (p.output == Params::Output::kGamma8) {
      for (int y = 0; y < plane.rows; ++y) {
        float* row = plane.ptr<float>(y);
        for (int x = 0; x < plane.cols; ++x)
          row[x] = static_cast<float>(255.0 * std::pow(std::max(0.0f, row[x]) / 255.0, 1 / 2.2));
      }
    } else if (p.output == Params::Output::kLinear16) {
      plane *= 257.0;
      unit = 257;
    }
    if (p.noise > 0) {
      cv::Mat n(plane.size(), CV_32F);
      cv::RNG rng(static_cast<uint64_t>(p.seed) * 3 + ch + 1);
      rng.fill(n, cv::RNG::NORMAL, 0.0, p.noise * unit);
      plane += n;
    }
    plane.convertTo(planes[ch], p.output == Params::Output::kLinear16 ? CV_16U : CV_8U);  // rounds and saturates
  }
  cv::merge(planes, out.image);

  std::vector<cv::Point3d> object;
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.columns; ++c) object.emplace_back(c + 1 - shader.half_w, r + 1 - shader.half_h, 0.0);
  out.truth.assign(object.size(), {});
  for (int ch = 0; ch < 3; ++ch) {
    std::vector<cv::Point2d> projected;
    if (p.fisheye)
      cv::fisheye::projectPoints(object, projected, p.rvec, p.tvec, cameraMatrix(p, p.channel_scale[ch]),
                                 cv::Vec4d(p.fisheye_k.data()));
    else
      cv::projectPoints(object, p.rvec, p.tvec, cameraMatrix(p, p.channel_scale[ch]), distortion(p), projected);
    for (size_t k = 0; k < projected.size(); ++k) out.truth[k][ch] = projected[k];
  }
  return out;
}

bool anchor(Params& p, const cv::Point2d& corner, const cv::Point2d& pixel) {
  const std::vector<cv::Point2d> in{pixel};
  std::vector<cv::Point2d> ray;
  const auto criteria = cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-13);
  if (p.fisheye)
    cv::fisheye::undistortPoints(in, ray, cameraMatrix(p, 1), cv::Vec4d(p.fisheye_k.data()), cv::noArray(),
                                 cv::noArray(), criteria);
  else
    cv::undistortPoints(in, ray, cameraMatrix(p, 1), distortion(p), cv::noArray(), cv::noArray(), criteria);
  if (ray.size() != 1 || !std::isfinite(ray[0].x) || !std::isfinite(ray[0].y)) return false;
  cv::Matx33d rotation;
  cv::Rodrigues(p.rvec, rotation);
  // The chart point in the camera frame is R q + t; with t's depth kept,
  // its depth fixes how far along the ray it lies.
  const cv::Vec3d q = rotation * cv::Vec3d(corner.x + 1 - (p.columns + 1) * 0.5, corner.y + 1 - (p.rows + 1) * 0.5, 0);
  const double depth = q[2] + p.tvec[2];
  if (!(depth > 0)) return false;
  p.tvec[0] = depth * ray[0].x - q[0];
  p.tvec[1] = depth * ray[0].y - q[1];
  return true;
}

bool write_truth(const std::string& path, const Params& p, const Render& render, const std::string& command) {
  std::ofstream f(path);
  if (!f) return false;
  f << "# true inner-corner positions per channel (pixel centres at integer coordinates)\n";
  f << "# made by: " << command << "\n";
  f << "# columns " << p.columns << " rows " << p.rows << " width " << p.width << " height " << p.height << "\n";
  f << "# row column blue_x blue_y green_x green_y red_x red_y\n";
  f.precision(6);
  f << std::fixed;
  for (size_t k = 0; k < render.truth.size(); ++k) {
    f << k / p.columns << ' ' << k % p.columns;
    for (const cv::Point2d& pt : render.truth[k]) f << ' ' << pt.x << ' ' << pt.y;
    f << '\n';
  }
  return static_cast<bool>(f);
}

bool read_truth(const std::string& path, int& columns, int& rows, std::vector<std::array<cv::Point2d, 3>>& truth) {
  std::ifstream f(path);
  if (!f) return false;
  columns = rows = 0;
  truth.clear();
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    std::istringstream in(line);
    if (line[0] == '#') {
      std::string hash, key;
      in >> hash >> key;
      if (key == "columns") {
        std::string rows_key;
        in >> columns >> rows_key >> rows;
      }
      continue;
    }
    int r, c;
    std::array<cv::Point2d, 3> pts;
    if (!(in >> r >> c >> pts[0].x >> pts[0].y >> pts[1].x >> pts[1].y >> pts[2].x >> pts[2].y)) return false;
    if (columns <= 0 || r * columns + c != static_cast<int>(truth.size())) return false;
    truth.push_back(pts);
  }
  return columns > 0 && rows > 0 && truth.size() == static_cast<size_t>(columns) * rows;
}

}  // namespace chart_render
