#include "calibration/profiles/cvcalibinit2/grid_preparation.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <emmintrin.h>
#include <immintrin.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/profiles/cvcalibinit2/pixel_steps.h"

namespace {

// Upsampling factor of the saddle-fit window.
constexpr int kResampleFactor = 5;
// Sampling factor of the re-centred fits. They interpolate in double
// precision and their cost hardly depends on it (the sums run over source
// pixels); a finer grid makes the fitted corner less dependent on where it
// falls between pixels (0.017 against 0.011 px on clean renders, for 2 and 4).
constexpr int kCentredFactor = 4;

// Share of the histogram cut off at either end.
constexpr float kTail = 0.05f;

// Last bin before the one that makes the running sum exceed the tail,
// walking from `from` in steps of `step`; `from` when that bin alone exceeds
// it, and the far end when no bin does.
int cutoff(const std::vector<float>& hist, int from, int step) {
  const int bins = static_cast<int>(hist.size());
  float sum = 0;
  int last = from;
  for (int i = from; i >= 0 && i < bins; i += step) {
    sum += hist[i];
    if (sum > kTail) break;
    last = i;
  }
  return last;
}

// Normalises counts to a sum of 1 (an empty histogram stays all zero).
std::vector<float> normalise(const std::vector<double>& counts) {
  double total = 0;
  for (double c : counts) total += c;
  std::vector<float> hist(counts.size(), 0.0f);
  if (total > 0)
    for (size_t i = 0; i < counts.size(); ++i) hist[i] = static_cast<float>(counts[i] / total);
  return hist;
}

// Least-squares quadratic surface over the m x m resampled grid, with grid
// coordinates taken about the grid centre: that leaves the quadratic terms
// (and so the stationary point) unchanged but keeps the normal equations well
// conditioned. The design matrix depends only on the grid, so its normal
// matrix is inverted once per call.
class SaddleFit {
 public:
  explicit SaddleFit(int m) : m_(m), centre_((m - 1) * 0.5) {
    double pu[5] = {};
    for (int u = 0; u < m; ++u) {
      const double U = u - centre_;
      double p = 1;
      for (int i = 0; i < 5; ++i, p *= U) pu[i] += p;
    }
    // Monomials in the order (U^2, V^2, UV, U, V, 1) as exponent pairs.
    static constexpr int kExp[6][2] = {{2, 0}, {0, 2}, {1, 1}, {1, 0}, {0, 1}, {0, 0}};
    cv::Matx66d ata;
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) ata(r, c) = pu[kExp[r][0] + kExp[c][0]] * pu[kExp[r][1] + kExp[c][1]];
    ok_ = cv::solve(ata, cv::Matx66d::eye(), inverse_, cv::DECOMP_LU);
  }

  bool ok() const { return ok_; }
  int side() const { return m_; }
  double centre() const { return centre_; }

  // Adds sums already formed elsewhere, in the order of the monomials.
  void addMoments(const double moments[6]) {
    for (int i = 0; i < 6; ++i) b_[i] += moments[i];
  }

  // Stationary point of the fitted surface in grid coordinates; false when
  // the surface is degenerate. Resets the accumulated sums.
  // (ramp_u, ramp_v): a linear intensity ramp per grid step to leave out of the fit.
  bool solve(double& u, double& v, double ramp_u = 0, double ramp_v = 0) {
    const cv::Vec6d p = inverse_ * b_;
    b_ = cv::Vec6d::all(0);
    const double a = p[0], b = p[1], c = p[2], d = p[3] - ramp_u, e = p[4] - ramp_v;
    const double det = c * c - 4 * a * b;
    if (std::fabs(kResampleFactor * det) <= DBL_EPSILON) return false;
    u = centre_ + (2 * b * d - c * e) / det;
    v = centre_ + (2 * a * e - c * d) / det;
    return std::isfinite(u) && std::isfinite(v);
  }

 private:
  int m_;
  double centre_;
  bool ok_ = false;
  cv::Matx66d inverse_;
  cv::Vec6d b_ = cv::Vec6d::all(0);
};

// Bicubic kernel of the library's resampling (a = -0.75): the four tap
// weights for a sample at fraction t past the second tap.
inline void cubicWeights(double t, double w[4]) {
  constexpr double A = -0.75;
  const double x0 = 1 + t, x1 = t, x2 = 1 - t, x3 = 2 - t;
  w[0] = ((A * x0 - 5 * A) * x0 + 8 * A) * x0 - 4 * A;
  w[1] = ((A + 2) * x1 - (A + 3)) * x1 * x1 + 1;
  w[2] = ((A + 2) * x2 - (A + 3)) * x2 * x2 + 1;
  w[3] = ((A * x3 - 5 * A) * x3 + 8 * A) * x3 - 4 * A;
}

// Eight consecutive pixels as two vectors of four floats.
inline void eightValues(const uint8_t* p, __m128& lo, __m128& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
  hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
}

inline void eightValues(const float* p, __m128& lo, __m128& hi) {
  lo = _mm_loadu_ps(p);
  hi = _mm_loadu_ps(p + 4);
}

// How the fit reads pixels: `at` gives the address of pixel (x, y), `eight`
// the values of eight consecutive pixels from an address, `value` the value
// of the c-th pixel from one. A one-channel plane is read as it is.
template <typename T>
class PlainPixels {
 public:
  explicit PlainPixels(const cv::Mat& image) : image_(image), cols(image.cols), rows(image.rows) {}
  const uint8_t* at(int x, int y) const { return image_.ptr<uint8_t>(y) + static_cast<size_t>(x) * sizeof(T); }
  size_t step() const { return image_.step[0]; }
  void eight(const uint8_t* p, __m128& lo, __m128& hi) const { eightValues(reinterpret_cast<const T*>(p), lo, hi); }
  float value(const uint8_t* p, int c) const { return static_cast<float>(reinterpret_cast<const T*>(p)[c]); }
  void ensure(int, int, int, int) const {}

 private:
  const cv::Mat& image_;

 public:
  const int cols, rows;
};

// An 8-bit image read as light through a table: one table look-up a pixel,
// or three for the grey mix, summed in the order light_plane sums them, so
// the fit sees the very values that plane would hold. Only the pixels a fit
// reads are converted, and no plane is written.
class LightPixels {
 public:
  LightPixels(const cv::Mat& image, const light_table& table)
      : image_(image), table_(table), stride_(image.channels()), cols(image.cols), rows(image.rows) {}
  const uint8_t* at(int x, int y) const {
    return image_.ptr<uint8_t>(y) + static_cast<size_t>(x) * stride_ + (table_.plane > 0 ? table_.plane : 0);
  }
  size_t step() const { return image_.step[0]; }
  // The eight values go straight into the vectors: written to memory and
  // loaded again as two, they waited on the stores.
  void eight(const uint8_t* p, __m128& lo, __m128& hi) const {
    if (table_.plane >= 0) {
      const float* level = table_.level[0];
      const size_t s = static_cast<size_t>(stride_);
      lo = _mm_setr_ps(level[p[0]], level[p[s]], level[p[2 * s]], level[p[3 * s]]);
      hi = _mm_setr_ps(level[p[4 * s]], level[p[5 * s]], level[p[6 * s]], level[p[7 * s]]);
      return;
    }
    lo = _mm_setr_ps(value(p, 0), value(p, 1), value(p, 2), value(p, 3));
    hi = _mm_setr_ps(value(p, 4), value(p, 5), value(p, 6), value(p, 7));
  }
  float value(const uint8_t* p, int c) const {
    const uint8_t* q = p + static_cast<size_t>(c) * stride_;
    if (table_.plane >= 0) return table_.level[0][*q];
    return table_.level[0][q[0]] + table_.level[1][q[1]] + table_.level[2][q[2]];
  }
  void ensure(int, int, int, int) const {}

 private:
  const cv::Mat& image_;
  const light_table& table_;
  int stride_;

 public:
  const int cols, rows;
};

// Columns and rows of the tiles whose levels a table makes at once (wide
// ones, as square ones that read and wrote a few bytes a row, far apart,
// waited on memory), and the largest image whose levels it keeps.
constexpr int kLevelTileX = 64, kLevelTileY = 16;
constexpr int64_t kKeptLevelPixels = int64_t(1) << 20;
// Planes of kept levels a thread holds for its next images: a detection's
// table and its reference channel's are read at once.
constexpr int kKeptLevelPlanes = 2;

bool keepsLevels(const cv::Mat& image) { return static_cast<int64_t>(image.total()) <= kKeptLevelPixels; }

// An 8-bit image of at most kKeptLevelPixels read as light through a
// table, each level made once into the table's plane of levels, a tile at
// a time before a fit first reads it (ensure), and then read from there.
class KeptLightPixels {
 public:
  KeptLightPixels(const cv::Mat& image, const light_table& table)
      : image_(image), table_(table), cols(image.cols), rows(image.rows) {
    tiles_x_ = (cols + kLevelTileX - 1) / kLevelTileX;
    const size_t tiles = static_cast<size_t>(tiles_x_) * ((rows + kLevelTileY - 1) / kLevelTileY);
    if (table.made_of == image.data && table.made.size() == tiles && table.levels.rows == rows &&
        table.levels.cols == cols && table.levels.type() == CV_32FC1)
      return;
    thread_local cv::Mat kept[kKeptLevelPlanes];
    kept_plane(kept, rows, cols, CV_32FC1, table.levels);
    table.levels.create(rows, cols, CV_32FC1);
    table.made.assign(tiles, 0);
    table.made_of = image.data;
  }
  // Makes the levels of the tiles under the region that are not made yet.
  void ensure(int x0, int y0, int n_cols, int n_rows) const {
    const int tx0 = std::max(0, x0) / kLevelTileX, tx1 = std::min(cols - 1, x0 + n_cols - 1) / kLevelTileX;
    const int ty0 = std::max(0, y0) / kLevelTileY, ty1 = std::min(rows - 1, y0 + n_rows - 1) / kLevelTileY;
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx) {
        uint8_t& made = table_.made[static_cast<size_t>(ty) * tiles_x_ + tx];
        if (made) continue;
        make(tx, ty);
        made = 1;
      }
  }
  const uint8_t* at(int x, int y) const {
    return table_.levels.ptr<uint8_t>(y) + static_cast<size_t>(x) * sizeof(float);
  }
  size_t step() const { return table_.levels.step[0]; }
  void eight(const uint8_t* p, __m128& lo, __m128& hi) const { eightValues(reinterpret_cast<const float*>(p), lo, hi); }
  float value(const uint8_t* p, int c) const { return reinterpret_cast<const float*>(p)[c]; }

 private:
  // The levels of one tile, each as LightPixels reads it.
  void make(int tx, int ty) const {
    const int x0 = tx * kLevelTileX, y0 = ty * kLevelTileY;
    const int width = std::min(kLevelTileX, cols - x0), height = std::min(kLevelTileY, rows - y0);
    const int cn = image_.channels();
    const float(&level)[3][256] = table_.level;
    // The tile's lines asked for at once, so that they arrive together
    // rather than one row after another.
    for (int y = y0; y < y0 + height; ++y) {
      const uint8_t* src = image_.ptr<uint8_t>(y) + static_cast<size_t>(x0) * cn;
      const uint8_t* dst = table_.levels.ptr<uint8_t>(y) + static_cast<size_t>(x0) * sizeof(float);
      for (int b = 0; b < width * cn; b += 64) __builtin_prefetch(src + b);
      for (int b = 0; b < width * static_cast<int>(sizeof(float)); b += 64) __builtin_prefetch(dst + b, 1);
    }
    for (int y = y0; y < y0 + height; ++y) {
      const uint8_t* src = image_.ptr<uint8_t>(y) + static_cast<size_t>(x0) * cn;
      float* dst = table_.levels.ptr<float>(y) + x0;
      if (table_.plane < 0) {
        for (int x = 0; x < width; ++x, src += cn) dst[x] = level[0][src[0]] + level[1][src[1]] + level[2][src[2]];
        continue;
      }
      // Four at a time: the loads of one do not wait on the stores of the last.
      const float* light = level[0];
      src += table_.plane;
      int x = 0;
      for (; x + 4 <= width; x += 4, src += 4 * cn) {
        const float a = light[src[0]], b = light[src[cn]], c = light[src[2 * cn]], d = light[src[3 * cn]];
        dst[x] = a, dst[x + 1] = b, dst[x + 2] = c, dst[x + 3] = d;
      }
      for (; x < width; ++x, src += cn) dst[x] = light[*src];
    }
  }

  const cv::Mat& image_;
  const light_table& table_;
  int tiles_x_ = 0;

 public:
  const int cols, rows;
};

// columnSums' blocks where the processor has eight-float vectors, a block's
// eight columns summed in one: each column's products and sums are the same
// single-precision operations in the same order (no fused multiply-add), so
// the sums are the same to the bit, at half the instructions.
template <int K, typename Pixels>
__attribute__((target("avx"))) void wideColumnSums(const Pixels& image, int x0, int y0, int n_cols, int n_rows,
                                                   const float* spread, std::vector<float>& sums) {
  const size_t step = image.step();
  for (int next = 0; next < n_cols;) {
    const int i = std::min(next, n_cols - 8);
    next = i + 8;
    __m256 sum[K];
#pragma GCC unroll 4
    for (int q = 0; q < K; ++q) sum[q] = _mm256_setzero_ps();
    const uint8_t* row = image.at(x0 + i, y0);
    const float* w = spread;
    for (int r = 0; r < n_rows; ++r, row += step, w += 4 * K) {
      __m128 lo, hi;
      image.eight(row, lo, hi);
      const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
#pragma GCC unroll 4
      for (int q = 0; q < K; ++q) sum[q] = _mm256_add_ps(sum[q], _mm256_mul_ps(v, _mm256_broadcast_ss(w + 4 * q)));
    }
#pragma GCC unroll 4
    for (int q = 0; q < K; ++q) _mm256_storeu_ps(&sums[static_cast<size_t>(q) * n_cols + i], sum[q]);
  }
}

bool hasWideVectors() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

// Sums over the rows of an n_rows x n_cols region from (x0, y0) of each
// column's pixels times K row weights: sums[q * n_cols + i] is the sum over
// rows r of pixel (i, r) times weights[r * K + q]. Eight columns at a time
// with the sums held in registers, in single precision: a column has a few
// dozen terms, and its rounding moves a fitted corner by far less than
// 1e-4 px.
template <int K, typename Pixels>
void columnSums(const Pixels& image, int x0, int y0, int n_cols, int n_rows, const double* weights,
                std::vector<float>& sums) {
  thread_local std::vector<float> spread;  // each weight four times
  image.ensure(x0, y0, n_cols, n_rows);
  sums.assign(static_cast<size_t>(n_cols) * K, 0.0f);
  const size_t count = static_cast<size_t>(n_rows) * K;
  spread.resize(count * 4);
  for (size_t k = 0; k < count; ++k) _mm_storeu_ps(&spread[k * 4], _mm_set1_ps(static_cast<float>(weights[k])));
  if (n_cols >= 8 && hasWideVectors()) {
    wideColumnSums<K>(image, x0, y0, n_cols, n_rows, spread.data(), sums);
    return;
  }
  const size_t step = image.step();
  // Blocks of eight from the left; the last one ends at the last column and
  // may overlap the one before, which only writes the same sums again.
  for (int next = 0; n_cols >= 8 && next < n_cols;) {
    const int i = std::min(next, n_cols - 8);
    next = i + 8;
    __m128 lo_sum[K], hi_sum[K];
#pragma GCC unroll 4
    for (int q = 0; q < K; ++q) lo_sum[q] = hi_sum[q] = _mm_setzero_ps();
    const uint8_t* row = image.at(x0 + i, y0);
    const float* w = spread.data();
    for (int r = 0; r < n_rows; ++r, row += step, w += 4 * K) {
      __m128 lo, hi;
      image.eight(row, lo, hi);
#pragma GCC unroll 4
      for (int q = 0; q < K; ++q) {
        const __m128 weight = _mm_loadu_ps(w + 4 * q);
        lo_sum[q] = _mm_add_ps(lo_sum[q], _mm_mul_ps(lo, weight));
        hi_sum[q] = _mm_add_ps(hi_sum[q], _mm_mul_ps(hi, weight));
      }
    }
#pragma GCC unroll 4
    for (int q = 0; q < K; ++q) {
      _mm_storeu_ps(&sums[static_cast<size_t>(q) * n_cols + i], lo_sum[q]);
      _mm_storeu_ps(&sums[static_cast<size_t>(q) * n_cols + i + 4], hi_sum[q]);
    }
  }
  if (n_cols >= 8) return;
  for (int r = 0; r < n_rows; ++r) {
    const uint8_t* src = image.at(x0, y0 + r);
    for (int q = 0; q < K; ++q) {
      const float weight = spread[(static_cast<size_t>(r) * K + q) * 4];
      float* sum = &sums[static_cast<size_t>(q) * n_cols];
      for (int c = 0; c < n_cols; ++c) sum[c] += image.value(src, c) * weight;
    }
  }
}

// The slope's moments m[p][q] (p + q <= 3; the others 0) from the column
// sums c[q] (weighted by dy^q) and the columns' offsets and weights, and
// the weights' own sums w[p] (added to): the sums of w dx^p c[q] over the
// columns, in their order.
void slopeMoments(const double* dxs, const double* wx, const float* const c[4], int n, double m[4][4], double w[5]) {
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q) m[p][q] = 0;
  for (int i = 0; i < n; ++i) {
    const double d = dxs[i];
    const double cq[4] = {c[0][i], c[1][i], c[2][i], c[3][i]};
    double power = wx[i];
    for (int p = 0; p < 5; ++p, power *= d) {
      w[p] += power;
      for (int q = 0; p + q < 4; ++q) m[p][q] += power * cq[q];
    }
  }
}

// The same with the four sums of each power of dx in one vector: each sum
// takes the same products in the same order, so the moments are the same
// to the bit. The lanes beyond p + q = 3 are left out.
__attribute__((target("avx"))) void wideSlopeMoments(const double* dxs, const double* wx, const float* const c[4],
                                                     int n, double m[4][4], double w[5]) {
  __m256d sum[4], weights = _mm256_loadu_pd(w);
  for (int p = 0; p < 4; ++p) sum[p] = _mm256_setzero_pd();
  double last = w[4];
  for (int i = 0; i < n; ++i) {
    const double d = dxs[i];
    const __m256d cq = _mm256_cvtps_pd(_mm_setr_ps(c[0][i], c[1][i], c[2][i], c[3][i]));
    double power[5];
    power[0] = wx[i];
    for (int p = 1; p < 5; ++p) power[p] = power[p - 1] * d;
    weights = _mm256_add_pd(weights, _mm256_loadu_pd(power));
    last += power[4];
    for (int p = 0; p < 4; ++p) sum[p] = _mm256_add_pd(sum[p], _mm256_mul_pd(_mm256_set1_pd(power[p]), cq));
  }
  _mm256_storeu_pd(w, weights);
  w[4] = last;
  for (int p = 0; p < 4; ++p) {
    _mm256_storeu_pd(m[p], sum[p]);
    for (int q = 4 - p; q < 4; ++q) m[p][q] = 0;
  }
}

// Slope of the local mean intensity at a point: a linear regression with
// Gaussian weights of scale sigma. A checkerboard is point-symmetric about a
// corner, so when the point sits on the corner the pattern adds nothing and
// what remains is the slope of the illumination (vignetting, uneven light).
//
// The regression reads about (6 sigma)^2 pixels, several times the fit's
// window, while the re-centring moves by fractions of a pixel. So the
// weighted moments are measured once around an origin o, and the slope at a
// nearby point c = o + e comes from them: the Gaussian about c is the one
// about o times exp(e.d / sigma^2) (d: the offset from o) and a constant,
// and that factor is taken to second order, 1 + t + t^2 / 2. Its relative
// error stays below 6e-4 within kSlopeReach sigma of the origin. The normal
// matrix gets the same weights, so a linear ramp is still met exactly.
constexpr double kSlopeReach = 0.05;

class IlluminationSlope {
 public:
  // Measures the moments around (cx, cy); false (and no origin) when the
  // region leaves the image. Pixels: how the image is read.
  template <typename Pixels>
  bool measure(const Pixels& image, double cx, double cy, double sigma);

  // Whether (cx, cy) is near enough to the origin for at().
  bool covers(double cx, double cy) const {
    return valid_ && std::fabs(cx - ox_) <= reach_ && std::fabs(cy - oy_) <= reach_;
  }

  // The slope (gx, gy) at (cx, cy), in levels per pixel; false when the
  // regression is degenerate.
  bool at(double cx, double cy, double& gx, double& gy) const;

 private:
  double ox_ = 0, oy_ = 0, inv_var_ = 0, reach_ = 0;
  // m_[p][q]: the image's sums of w dx^p dy^q for p + q <= 3; wx_[p], wy_[q]:
  // the weights' own sums of w dx^p and w dy^q (separable) up to power 4.
  double m_[4][4] = {};
  double wx_[5] = {}, wy_[5] = {};
  bool valid_ = false;
};

template <typename Pixels>
bool IlluminationSlope::measure(const Pixels& image, double cx, double cy, double sigma) {
  valid_ = false;
  const int r = static_cast<int>(std::ceil(3 * sigma));
  const int x0 = static_cast<int>(std::floor(cx)) - r, y0 = static_cast<int>(std::floor(cy)) - r;
  const int n = 2 * r + 2;
  if (x0 < 0 || y0 < 0 || x0 + n > image.cols || y0 + n > image.rows) return false;
  thread_local std::vector<double> wx, wy, dxs, dys;
  wx.resize(n), wy.resize(n), dxs.resize(n), dys.resize(n);
  const double k = -0.5 / (sigma * sigma);
  // Unit steps make the Gaussian a product recurrence: exp(k (d + 1)^2) is
  // exp(k d^2) times exp(k (2d + 1)), whose factor itself grows by exp(2k).
  // Three exponentials per axis instead of one per sample.
  const double dx0 = x0 - cx, dy0 = y0 - cy, step = std::exp(2 * k);
  double gx_w = std::exp(k * dx0 * dx0), gy_w = std::exp(k * dy0 * dy0);
  double gx_q = std::exp(k * (2 * dx0 + 1)), gy_q = std::exp(k * (2 * dy0 + 1));
  for (int i = 0; i < n; ++i) {
    dxs[i] = dx0 + i;
    dys[i] = dy0 + i;
    wx[i] = gx_w;
    wy[i] = gy_w;
    gx_w *= gx_q, gx_q *= step;
    gy_w *= gy_q, gy_q *= step;
  }
  // Column sums weighted along y first, with the powers 0..3 of dy.
  thread_local std::vector<double> row_weights;
  thread_local std::vector<float> col;
  row_weights.resize(static_cast<size_t>(n) * 4);
  for (int p = 0; p < 5; ++p) wx_[p] = wy_[p] = 0;
  for (int j = 0; j < n; ++j) {
    const double d = dys[j];
    double power = wy[j];
    for (int q = 0; q < 5; ++q, power *= d) {
      if (q < 4) row_weights[static_cast<size_t>(j) * 4 + q] = power;
      wy_[q] += power;
    }
  }
  columnSums<4>(image, x0, y0, n, n, row_weights.data(), col);
  const float* c0 = col.data();
  const float* c1 = c0 + n;
  const float* c2 = c1 + n;
  const float* c3 = c2 + n;
  const float* sums[4] = {c0, c1, c2, c3};
  if (hasWideVectors())
    wideSlopeMoments(dxs.data(), wx.data(), sums, n, m_, wx_);
  else
    slopeMoments(dxs.data(), wx.data(), sums, n, m_, wx_);
  ox_ = cx, oy_ = cy;
  inv_var_ = 1 / (sigma * sigma);
  reach_ = kSlopeReach * sigma;
  valid_ = true;
  return true;
}

bool IlluminationSlope::at(double cx, double cy, double& gx, double& gy) const {
  if (!valid_) return false;
  const double a = (cx - ox_) * inv_var_, b = (cy - oy_) * inv_var_;
  // Sum of w (1 + t + t^2 / 2) dx^p dy^q X, t = a dx + b dy, from the sums
  // `s` of w dx^p dy^q X.
  auto shifted = [&](auto s, int p, int q) {
    return s(p, q) + a * s(p + 1, q) + b * s(p, q + 1) + 0.5 * a * a * s(p + 2, q) + a * b * s(p + 1, q + 1) +
           0.5 * b * b * s(p, q + 2);
  };
  auto image = [this](int p, int q) { return m_[p][q]; };
  auto weight = [this](int p, int q) { return wx_[p] * wy_[q]; };
  const double n00 = shifted(weight, 0, 0), n10 = shifted(weight, 1, 0), n01 = shifted(weight, 0, 1);
  const double n20 = shifted(weight, 2, 0), n11 = shifted(weight, 1, 1), n02 = shifted(weight, 0, 2);
  const double r0 = shifted(image, 0, 0), r1 = shifted(image, 1, 0), r2 = shifted(image, 0, 1);
  // The regression on (1, dx, dy): a symmetric 3 x 3 system, by cofactors.
  const double k00 = n20 * n02 - n11 * n11, k01 = n01 * n11 - n10 * n02, k02 = n10 * n11 - n01 * n20;
  const double det = n00 * k00 + n10 * k01 + n01 * k02;
  if (!(det > 0) || !std::isfinite(det)) return false;
  const double k11 = n00 * n02 - n01 * n01, k12 = n01 * n10 - n00 * n11, k22 = n00 * n20 - n10 * n10;
  gx = (k01 * r0 + k11 * r1 + k12 * r2) / det;
  gy = (k02 * r0 + k12 * r1 + k22 * r2) / det;
  return std::isfinite(gx) && std::isfinite(gy);
}

// Sums of the fit's monomials (U^2, V^2, UV, U, V, 1) over a resampled grid,
// formed from the source pixels. The resampling is linear and separable, and
// so is the fit's right-hand side: each source pixel contributes its value
// times a column weight and a row weight per monomial. Folding the bicubic
// taps into those weights gives the same sums as resampling the window first,
// from the few source pixels instead of the grid. col_weight and row_weight
// hold three weights (powers 0, 1, 2 of the grid coordinate) per source
// column and row from (x0, y0) on.
template <typename Pixels>
void foldedMoments(const Pixels& image, int x0, int y0, int n_cols, int n_rows, const double* col_weight,
                   const double* row_weight, double moments[6]) {
  thread_local std::vector<float> sums;
  columnSums<3>(image, x0, y0, n_cols, n_rows, row_weight, sums);
  const float* s0 = sums.data();
  const float* s1 = s0 + n_cols;
  const float* s2 = s1 + n_cols;
  for (int i = 0; i < 6; ++i) moments[i] = 0;
  for (int i = 0; i < n_cols; ++i) {
    const double* cw = &col_weight[static_cast<size_t>(i) * 3];
    moments[0] += cw[2] * s0[i];
    moments[1] += cw[0] * s2[i];
    moments[2] += cw[1] * s1[i];
    moments[3] += cw[1] * s0[i];
    moments[4] += cw[0] * s1[i];
    moments[5] += cw[0] * s0[i];
  }
}

// The 5 x 5 smoothing the fit's model of a corner expects (the library's
// Gaussian of that size, 1 4 6 4 1 over 16 along each axis).
constexpr double kSmoothing[5] = {1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};

// The same sums as foldedMoments over the smoothed image, read from the
// unsmoothed one: smoothing is linear and separable, so it folds into the
// column and row weights, which then reach two pixels farther on each side.
// Pixels beyond the image fold onto its edge, as the smoothing replicates
// the border. No smoothed plane is made, and only the pixels a fit reads
// are touched.
void smoothWeights(const double* weight, int n, int origin, int limit, std::vector<double>& out, int& start,
                   int& count) {
  // The three weights of a pixel are interleaved, so along the flat array
  // the kernel's taps are three apart; zeros on either side leave the loop
  // without bounds tests.
  thread_local std::vector<double> padded, full;
  const int len = 3 * (n + 4);
  padded.assign(static_cast<size_t>(len) + 12, 0.0);
  std::copy(weight, weight + 3 * n, padded.begin() + 12);
  start = std::max(0, origin - 2);
  const int end = std::min(limit - 1, origin + n + 1);
  count = end - start + 1;
  const bool inside = start == origin - 2 && end == origin + n + 1;
  std::vector<double>& target = inside ? out : full;
  target.resize(static_cast<size_t>(len));
  const double* p = padded.data();
  double* t = target.data();
  // Two weights at a time, each by the same products and sums in the same
  // order as one at a time.
  const __m128d k0 = _mm_set1_pd(kSmoothing[0]), k1 = _mm_set1_pd(kSmoothing[1]), k2 = _mm_set1_pd(kSmoothing[2]);
  int m = 0;
  for (; m + 2 <= len; m += 2) {
    const __m128d outer = _mm_mul_pd(k0, _mm_add_pd(_mm_loadu_pd(p + m + 12), _mm_loadu_pd(p + m)));
    const __m128d inner = _mm_mul_pd(k1, _mm_add_pd(_mm_loadu_pd(p + m + 9), _mm_loadu_pd(p + m + 3)));
    _mm_storeu_pd(t + m, _mm_add_pd(_mm_add_pd(outer, inner), _mm_mul_pd(k2, _mm_loadu_pd(p + m + 6))));
  }
  for (; m < len; ++m)
    t[m] = kSmoothing[0] * (p[m + 12] + p[m]) + kSmoothing[1] * (p[m + 9] + p[m + 3]) + kSmoothing[2] * p[m + 6];
  if (inside) return;
  out.assign(static_cast<size_t>(count) * 3, 0.0);
  for (int j = 0; j < n + 4; ++j) {
    const int at = std::clamp(origin - 2 + j, 0, limit - 1) - start;
    for (int c = 0; c < 3; ++c) out[static_cast<size_t>(at) * 3 + c] += full[static_cast<size_t>(j) * 3 + c];
  }
}

template <typename Pixels>
void windowMoments(const Pixels& image, int x0, int y0, int n_cols, int n_rows, const double* col_weight,
                   const double* row_weight, bool smooth, double moments[6]) {
  if (!smooth) {
    foldedMoments(image, x0, y0, n_cols, n_rows, col_weight, row_weight, moments);
    return;
  }
  thread_local std::vector<double> cols, rows;
  int sx, nx, sy, ny;
  smoothWeights(col_weight, n_cols, x0, image.cols, cols, sx, nx);
  smoothWeights(row_weight, n_rows, y0, image.rows, rows, sy, ny);
  foldedMoments(image, sx, sy, nx, ny, cols.data(), rows.data(), moments);
}

// Weights of the first fit's grid: the (2h + 1)-pixel window magnified
// kResampleFactor times with the resampling's pixel-centre convention (grid
// sample u lies at source (u + 0.5) / factor - 0.5) and its taps clamped to
// the window, as a resize of the window alone replicates its border. Rows
// and columns share them. The grid is the same for every window of one size,
// so they are made once per size.
std::vector<double> firstWeights(int w) {
  const int m = kResampleFactor * w;
  const double c = (m - 1) * 0.5;
  std::vector<double> weight(static_cast<size_t>(w) * 3, 0.0);
  for (int u = 0; u < m; ++u) {
    const double U = u - c;
    const double sx = (u + 0.5) / kResampleFactor - 0.5;
    const int ix = static_cast<int>(std::floor(sx));
    double t[4];
    cubicWeights(sx - ix, t);
    for (int k = 0; k < 4; ++k) {
      double* cw = &weight[static_cast<size_t>(std::clamp(ix - 1 + k, 0, w - 1)) * 3];
      cw[0] += t[k];
      cw[1] += t[k] * U;
      cw[2] += t[k] * U * U;
    }
  }
  return weight;
}

// Moment weights per source pixel (from `origin` on) of an m-sample grid
// centred on `centre` with kCentredFactor samples per pixel. The samples'
// fractional positions repeat every kCentredFactor samples, so the bicubic
// taps are computed once per phase. Sample q of phase p lies at grid
// coordinate U = p - c + kCentredFactor q, and its tap t falls on pixel
// first_p - 1 + t + q: so a pixel j that every phase and tap reaches gets
// weights polynomial in j, from sums over the phases and taps alone. Only
// the few pixels at either end, which some samples miss, are summed one by
// one.
void centredWeights(double centre, int m, double c, int origin, int n_pixels, double* weights) {
  constexpr int P = kCentredFactor;
  double taps[P][4];
  int first[P], count[P];
  const int phases = std::min(P, m);
  for (int p = 0; p < phases; ++p) {
    const double s = centre + (p - c) / P;
    first[p] = static_cast<int>(std::floor(s)) - origin;  // relative to the origin
    cubicWeights(s - std::floor(s), taps[p]);
    count[p] = (m - 1 - p) / P + 1;
  }
  // Pixel j of phase p and tap t takes sample q = j - first_p + 1 - t, whose
  // coordinate is P j + K with K = p - c + P (1 - t - first_p). Those
  // coordinates are whole or half numbers (c is half of a whole one), exact
  // however they are summed: each is stepped from the last.
  double w0 = 0, a = 0, b = 0;
  int lo = INT_MIN, hi = INT_MAX;  // pixels every phase and tap reach
  for (int p = 0; p < phases; ++p) {
    lo = std::max(lo, first[p] + 2);
    hi = std::min(hi, first[p] - 1 + count[p] - 1);
    double k = p - c + P * (1 - first[p]);
    for (int t = 0; t < 4; ++t, k -= P) {
      w0 += taps[p][t];
      a += taps[p][t] * k;
      b += taps[p][t] * k * k;
    }
  }
  // The pixels at either end, which some samples miss, one by one.
  const auto edge = [&](int j) {
    double s0 = 0, s1 = 0, s2 = 0;
    for (int p = 0; p < phases; ++p) {
      // Taps whose sample q = j - first_p + 1 - t exists.
      const int top = j - first[p] + 1;
      const int from = std::max(0, top - count[p] + 1), to = std::min(3, top);
      double u = p - c + static_cast<double>(P) * (top - from);
      for (int t = from; t <= to; ++t, u -= P) {
        s0 += taps[p][t];
        s1 += taps[p][t] * u;
        s2 += taps[p][t] * u * u;
      }
    }
    double* cw = &weights[static_cast<size_t>(j) * 3];
    cw[0] = s0, cw[1] = s1, cw[2] = s2;
  };
  const int inner_from = std::clamp(lo, 0, n_pixels), inner_to = std::clamp(hi + 1, inner_from, n_pixels);
  for (int j = 0; j < inner_from; ++j) edge(j);
  for (int j = inner_from; j < inner_to; ++j) {
    double* cw = &weights[static_cast<size_t>(j) * 3];
    const double pj = static_cast<double>(P) * j;
    cw[0] = w0;
    cw[1] = w0 * pj + a;
    cw[2] = w0 * pj * pj + 2 * pj * a + b;
  }
  for (int j = inner_to; j < n_pixels; ++j) edge(j);
}

// Fits the surface to a window centred exactly on (cx, cy), resampled in
// double precision; false when the window's taps leave the image or the fit
// is degenerate. (x, y) receives the stationary point in source pixels. The
// window's own linear terms carry the illumination slope (gx, gy), in levels
// per pixel, as well as the corner's offset; the slope is taken out.
template <typename Pixels>
bool fitCentred(const Pixels& image, double cx, double cy, double gx, double gy, bool smooth, SaddleFit& fit, double& x,
                double& y) {
  const int m = fit.side();
  const double c = fit.centre();
  const double first_x = cx + (0 - c) / kCentredFactor;
  const double first_y = cy + (0 - c) / kCentredFactor;
  const double last_x = cx + (m - 1 - c) / kCentredFactor;
  const double last_y = cy + (m - 1 - c) / kCentredFactor;
  if (!(first_x >= 1 && first_y >= 1 && last_x < image.cols - 3 && last_y < image.rows - 3)) return false;
  const int y0 = static_cast<int>(std::floor(first_y)) - 1;
  const int y1 = static_cast<int>(std::floor(last_y)) + 2;

  const int x0 = static_cast<int>(std::floor(first_x)) - 1;
  const int x1 = static_cast<int>(std::floor(last_x)) + 2;

  const int n_cols = x1 - x0 + 1;
  const int n_rows = y1 - y0 + 1;
  thread_local std::vector<double> col_weight, row_weight;
  col_weight.resize(static_cast<size_t>(n_cols) * 3);
  row_weight.resize(static_cast<size_t>(n_rows) * 3);
  centredWeights(cx, m, c, x0, n_cols, col_weight.data());
  centredWeights(cy, m, c, y0, n_rows, row_weight.data());
  double moments[6];
  windowMoments(image, x0, y0, n_cols, n_rows, col_weight.data(), row_weight.data(), smooth, moments);
  fit.addMoments(moments);
  double u, v;
  if (!fit.solve(u, v, gx / kCentredFactor, gy / kCentredFactor)) return false;
  x = cx + (u - c) / kCentredFactor;
  y = cy + (v - c) / kCentredFactor;
  return true;
}

// Re-fitting with the window centred on the estimate removes the pull toward
// the window centre that a single fit has: a checkerboard corner is
// point-symmetric, so a window centred on it fits a surface whose stationary
// point is the corner itself.
constexpr int kMaxRecentring = 30;
constexpr double kRecentringTolerance = 2e-3;  // pixels
// Each re-fit moves only about half way to the corner; over-relaxing the
// step halves the number of fits without losing stability.
constexpr double kRecentringRelaxation = 1.8;
constexpr double kLeastShare = 0.3, kMostShare = 1.0;

// Window half side as a share of the distance to the nearest other corner, and its floor.
constexpr double kNeighbourShare = 0.3;
constexpr int kMinHalfWindow = 3;

// Scale of a corner's deviation from its neighbours' map at which it counts
// half in its neighbours' maps, px.
constexpr double kGridTolerance = 0.5;
// Deviation that makes a corner suspect, px, and the share of it that a new
// fit's score must stay below to replace the first.
constexpr double kSuspectDeviation = 0.3;
constexpr double kReplaceShare = 0.5;
// A corner is suspect only beyond this many times the grid's scatter as
// well, the median deviation of its corners from their neighbours'
// quadratic trend: where the corners scatter alike (noise, blur, the coarse
// edges of a small chart), the prediction scatters as much, and a re-fit
// toward it finds nothing better; a corner pulled off by a shadow stands
// out above the scatter. On 1 MP renders whose square edges carried that
// scatter (0.55 px), 86 of a grid's 108 corners were suspect at each check
// and 2 % of them replaced, at two fifths of the detection's cost. The
// trend, not the map, measures it: a fisheye bends its grid away from the
// map alone, and there the re-fits are kept.
constexpr double kSuspectScatter = 3.0;

// Half window per point: the caller's, narrowed where the nearest other
// point is close. On a steeply foreshortened board the outer squares get thin,
// and a window reaching past the board's edge sees the background, which pulls
// the fitted saddle off the corner.
std::vector<int> windowHalves(const cv::Point2f* points, int32_t n, int32_t half_window) {
  std::vector<int> halves(static_cast<size_t>(n), half_window);
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k)
    if (std::isfinite(points[k].x) && std::isfinite(points[k].y)) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return points[a].x < points[b].x; });
  const double reach = static_cast<double>(half_window) / kNeighbourShare;
  for (size_t i = 0; i < order.size(); ++i) {
    const cv::Point2f& p = points[order[i]];
    double best = reach * reach;
    for (size_t j = i + 1; j < order.size(); ++j) {
      const double dx = static_cast<double>(points[order[j]].x) - p.x;
      if (dx * dx >= best) break;
      const double dy = static_cast<double>(points[order[j]].y) - p.y;
      best = std::min(best, dx * dx + dy * dy);
    }
    for (size_t j = i; j-- > 0;) {
      const double dx = static_cast<double>(p.x) - points[order[j]].x;
      if (dx * dx >= best) break;
      const double dy = static_cast<double>(points[order[j]].y) - p.y;
      best = std::min(best, dx * dx + dy * dy);
    }
    const int cap = static_cast<int>(std::floor(kNeighbourShare * std::sqrt(best)));
    halves[order[i]] = std::clamp(cap, std::min(kMinHalfWindow, half_window), half_window);
  }
  return halves;
}

}  // namespace

void kept_plane(std::span<cv::Mat> kept, int rows, int cols, int type, cv::Mat& out) {
  if (out.u != nullptr && std::any_of(kept.begin(), kept.end(), [&](const cv::Mat& k) { return k.u == out.u; })) {
    out.allocator = cv::Mat::getStdAllocator();
    return;
  }
  for (cv::Mat& k : kept) {
    if (k.u != nullptr && CV_XADD(&k.u->refcount, 0) > 1) continue;  // another image holds it
    if (k.rows != rows || k.cols != cols || k.type() != type) {
      k.release();
      k.allocator = cv::Mat::getStdAllocator();
      k.create(rows, cols, type);
    }
    out = k;
    break;
  }
  out.allocator = cv::Mat::getStdAllocator();
}

namespace {

// Whole 8-bit planes of up to this many pixels that grey_mix and
// apply_stretch write into an empty image: the detection's grey plane and
// its stretch, held at once, and one more. Smaller ones (patches around
// corners) come from the heap's free blocks and would only displace them.
constexpr int64_t kKeptBytePixels = int64_t(1) << 20, kLeastKeptBytePixels = int64_t(1) << 16;
constexpr int kKeptBytePlanes = 3;

void keptBytePlane(int rows, int cols, cv::Mat& out) {
  const int64_t pixels = static_cast<int64_t>(rows) * cols;
  if (out.data != nullptr || pixels > kKeptBytePixels || pixels < kLeastKeptBytePixels) return;
  thread_local cv::Mat kept[kKeptBytePlanes];
  kept_plane(kept, rows, cols, CV_8UC1, out);
}

}  // namespace

bool stretch_table(const cv::Mat& in, cv::Mat& lut) {
  std::vector<double> counts;
  return value_counts(in, counts) && stretch_table_of_counts(std::move(counts), lut);
}

bool value_counts(const cv::Mat& in, std::vector<double>& counts) {
  if (in.empty() || in.dims != 2 || in.type() != CV_8UC1) return false;
  // 256 uniform bins over [0, 255]: bin width 255/256, so value v falls in
  // bin floor(v * 256 / 255), which is v itself below 255, and 255 lies
  // beyond the last bin (stretch_table_of_counts leaves it out).
  // Counted here rather than by the library's histogram: eight tables
  // taken in turn keep successive equal pixels from waiting on one counter,
  // and sixteen equal pixels in a row (flat paper, saturated black) are
  // counted at once. The others are taken eight at a time from a 64-bit
  // word by shifts, not loaded one by one.
  constexpr int kTables = 8;
  std::vector<uint32_t> seen(kTables * 256, 0);
  uint32_t* t = seen.data();
  for (int y = 0; y < in.rows; ++y) {
    const uint8_t* row = in.ptr<uint8_t>(y);
    int x = 0;
    for (; x + 16 <= in.cols; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(row[x])))) == 0xffff) {
        t[row[x]] += 16;
        continue;
      }
      uint64_t words[2];
      std::memcpy(words, row + x, sizeof words);
      for (const uint64_t w : words) {
        ++t[0 * 256 + (w & 255)];
        ++t[1 * 256 + ((w >> 8) & 255)];
        ++t[2 * 256 + ((w >> 16) & 255)];
        ++t[3 * 256 + ((w >> 24) & 255)];
        ++t[4 * 256 + ((w >> 32) & 255)];
        ++t[5 * 256 + ((w >> 40) & 255)];
        ++t[6 * 256 + ((w >> 48) & 255)];
        ++t[7 * 256 + (w >> 56)];
      }
    }
    for (; x < in.cols; ++x) ++t[row[x]];
  }
  counts.assign(256, 0.0);
  for (int v = 0; v < 256; ++v) {
    double sum = 0;
    for (int k = 0; k < kTables; ++k) sum += t[k * 256 + v];
    counts[v] = sum;
  }
  return true;
}

bool stretch_table_of_counts(std::vector<double> counts, cv::Mat& lut) {
  if (counts.size() != 256) return false;
  counts[255] = 0;  // beyond the last bin, as above
  const std::vector<float> hist = normalise(counts);
  const int lo = cutoff(hist, 0, 1);
  const int hi = cutoff(hist, 255, -1);
  if (lo >= hi) return false;
  lut.create(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v)
    lut.at<uint8_t>(v) = static_cast<uint8_t>(v <= lo ? 0 : v >= hi ? 255 : (v - lo) * 255 / (hi - lo));
  return true;
}

void apply_stretch(const cv::Mat& in, const cv::Mat& lut, cv::Mat& out) {
  // The table is 0 up to lo, 255 from hi and floor((v - lo) 255 / (hi - lo))
  // between: eight pixels at a time that is a saturating subtraction, a
  // minimum and a division by a 16-bit reciprocal that comes out at most one
  // short, corrected by the remainder. The formula is checked against the
  // table for every value first; any other table goes through the general
  // lookup.
  if (in.type() != CV_8UC1 || lut.type() != CV_8UC1 || lut.total() != 256 || !lut.isContinuous()) {
    cv::LUT(in, lut, out);
    return;
  }
  const uint8_t* table = lut.ptr<uint8_t>();
  int lo = -1, hi = 256;
  for (int v = 0; v < 256 && table[v] == 0; ++v) lo = v;
  for (int v = 255; v >= 0 && table[v] == 255; --v) hi = v;
  const int d = hi - lo;
  bool linear = lo >= 0 && hi <= 255 && d >= 2;
  const int reciprocal = linear ? 65536 / d : 0;
  auto divide = [&](int x) {  // x = (v - lo) 255, at most 65025
    const int q = (x * reciprocal) >> 16;
    return q + (x - q * d >= d ? 1 : 0);
  };
  for (int v = 0; linear && v < 256; ++v) linear = divide(std::clamp(v - lo, 0, d) * 255) == table[v];
  if (!linear) {
    cv::LUT(in, lut, out);
    return;
  }
  // Written in place, so that a view of a larger image (or the input
  // itself) receives the result as from the general lookup.
  keptBytePlane(in.rows, in.cols, out);
  out.create(in.rows, in.cols, CV_8UC1);
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(static_cast<int16_t>(lo));
  const __m128i span = _mm_set1_epi16(static_cast<int16_t>(d)), scale = _mm_set1_epi16(255);
  const __m128i inverse = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(reciprocal)));
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>(d - 1));
  auto half = [&](__m128i v) {
    const __m128i x = _mm_mullo_epi16(_mm_min_epi16(_mm_subs_epu16(v, low), span), scale);
    const __m128i q = _mm_mulhi_epu16(x, inverse);
    // The remainder is below 2d, so a signed comparison serves.
    const __m128i short_by_one = _mm_cmpgt_epi16(_mm_sub_epi16(x, _mm_mullo_epi16(q, span)), below);
    return _mm_sub_epi16(q, short_by_one);
  };
  for (int y = 0; y < in.rows; ++y) {
    const uint8_t* src = in.ptr<uint8_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    int x = 0;
    for (; x + 16 <= in.cols; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      const __m128i a = half(_mm_unpacklo_epi8(v, zero)), b = half(_mm_unpackhi_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(a, b));
    }
    for (; x < in.cols; ++x) dst[x] = table[src[x]];
  }
}

void grey_mix(const cv::Mat& in, cv::Mat& out) {
  if (in.dims != 2 || in.empty()) {
    cv::cvtColor(in, out, cv::COLOR_BGR2GRAY);
    return;
  }
  // Bands of at most 2^16 pixels, which the library converts on the
  // calling thread.
  constexpr int kBandPixels = 1 << 16;
  const int band = std::max(1, kBandPixels / std::max(1, in.cols));
  if (in.depth() == CV_8U) keptBytePlane(in.rows, in.cols, out);
  out.create(in.rows, in.cols, CV_MAKETYPE(in.depth(), 1));
  for (int y = 0; y < in.rows; y += band) {
    const int end = std::min(in.rows, y + band);
    cv::Mat rows = out.rowRange(y, end);
    cv::cvtColor(in.rowRange(y, end), rows, cv::COLOR_BGR2GRAY);
  }
}

namespace {

// reduce_area's passes over a row sixteen elements at a time where the
// processor has 256-bit integer vectors: the same integer sums and
// roundings as eight at a time. Each returns how far along the row it came.
__attribute__((target("avx2"))) int wideBlockRows(const uint8_t* const* rows, int factor, int width, uint16_t* s) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i sum = _mm256_setzero_si256();
    for (int r = 0; r < factor; ++r)
      sum = _mm256_add_epi16(sum, _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + x))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + x), sum);
  }
  return x;
}

__attribute__((target("avx2"))) int wideStep(uint16_t* s, int width, int step) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + step));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + x), _mm256_add_epi16(a, b));
  }
  return x;
}

__attribute__((target("avx2"))) int wideRound(const uint16_t* s, int width, int area_shift, int bias, int odd_mask,
                                              uint8_t* rounded) {
  const __m128i count = _mm_cvtsi32_si128(area_shift);
  const __m256i biases = _mm256_set1_epi16(static_cast<int16_t>(bias));
  const __m256i odd_bit = _mm256_set1_epi16(static_cast<int16_t>(odd_mask));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    const __m256i odd = _mm256_and_si256(_mm256_srl_epi16(v, count), odd_bit);
    const __m256i r = _mm256_srl_epi16(_mm256_add_epi16(_mm256_add_epi16(v, biases), odd), count);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rounded + x), bytes);
  }
  return x;
}

bool hasWideIntegers() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

void reduce_area(const cv::Mat& in, int factor, cv::Mat& out) {
  const int cn = in.channels();
  const cv::Size size(factor > 0 ? in.cols / factor : 0, factor > 0 ? in.rows / factor : 0);
  const bool power = factor >= 2 && factor <= 16 && (factor & (factor - 1)) == 0;
  if (in.depth() != CV_8U || in.dims != 2 || cn > 4 || !power || size.empty() || size.width * factor != in.cols ||
      size.height * factor != in.rows) {
    cv::resize(in, out, size, 0, 0, cv::INTER_AREA);
    return;
  }
  int shift = 0;
  while ((1 << shift) < factor) ++shift;
  const int area_shift = 2 * shift;
  // The library rounds halves up when halving and to even otherwise.
  const bool half_up = factor == 2;
  const int width = in.cols * cn;
  cv::Mat result(size, in.type());
  // On the calling thread: images are searched on threads of their own,
  // and the pool's waiting workers cost more processor time than they save.
  const auto rows = [&in, &result, factor, cn, width, area_shift, half_up,
                     out_width = size.width](const cv::Range& range) {
    // Sums of a block's rows per element, in 16 bits (at most 16^2 * 255),
    // with room past the row for the shifted additions below.
    std::vector<uint16_t> sums(static_cast<size_t>(width) + 8 + static_cast<size_t>(factor) * cn, 0);
    uint16_t* s = sums.data();
    const uint8_t* rows[16];
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto store = [](uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
    const int bias = (1 << area_shift) / 2 - (half_up ? 0 : 1);
    const int odd_mask = half_up ? 0 : 1;
    const int block = factor * cn;
    const __m128i count = _mm_cvtsi32_si128(area_shift);
    const __m128i biases = _mm_set1_epi16(static_cast<int16_t>(bias));
    const __m128i odd_bit = _mm_set1_epi16(static_cast<int16_t>(odd_mask));
    std::vector<uint8_t> rounded_row(static_cast<size_t>(width) + 8);
    uint8_t* rounded = rounded_row.data();
    const bool wide = hasWideIntegers();
    for (int dy = range.start; dy < range.end; ++dy) {
      for (int r = 0; r < factor; ++r) rows[r] = in.ptr<uint8_t>(dy * factor + r);
      // The block's rows together, sixteen elements at a time: each source
      // byte is read once and each sum written once.
      int x = wide ? wideBlockRows(rows, factor, width, s) : 0;
      for (; x + 16 <= width; x += 16) {
        __m128i lo = zero, hi = zero;
        for (int r = 0; r < factor; ++r) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + x));
          lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
          hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        store(s + x, lo);
        store(s + x + 8, hi);
      }
      for (; x < width; ++x) {
        int sum = 0;
        for (int r = 0; r < factor; ++r) sum += rows[r][x];
        s[x] = static_cast<uint16_t>(sum);
      }
      // Along the row, each element takes the one `step` further on, the
      // step doubling from one pixel to half a block: the first element of
      // each block's channel then holds the block's sum. In place, from the
      // left: every element read is one not yet written.
      for (int step = cn; step < block; step *= 2) {
        x = wide ? wideStep(s, width, step) : 0;
        for (; x + 8 <= width; x += 8) store(s + x, _mm_add_epi16(load(s + x), load(s + x + step)));
        for (; x < width; ++x) s[x] = static_cast<uint16_t>(s[x] + s[x + step]);
      }
      // Every sum rounded, eight at a time, where only each block's first
      // ones are kept: that costs less than rounding those one by one. The
      // sums stay below 2^16 with the bias and the odd bit added.
      x = wide ? wideRound(s, width, area_shift, bias, odd_mask, rounded) : 0;
      for (; x + 8 <= width; x += 8) {
        const __m128i v = load(s + x);
        const __m128i odd = _mm_and_si128(_mm_srl_epi16(v, count), odd_bit);
        const __m128i r = _mm_srl_epi16(_mm_add_epi16(_mm_add_epi16(v, biases), odd), count);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(rounded + x), _mm_packus_epi16(r, r));
      }
      for (; x < width; ++x)
        rounded[x] = static_cast<uint8_t>((s[x] + bias + ((s[x] >> area_shift) & odd_mask)) >> area_shift);
      uint8_t* dst = result.ptr<uint8_t>(dy);
      int dx = 0;
      // Three or four channels as one 32-bit word, the fourth byte of three
      // the next pixel's first, written over by it.
      if (cn >= 3)
        for (; dx + 1 < out_width; ++dx) std::memcpy(dst + dx * cn, rounded + dx * block, 4);
      for (; dx < out_width; ++dx)
        for (int c = 0; c < cn; ++c) dst[dx * cn + c] = rounded[dx * block + c];
    }
  };
  rows(cv::Range(0, size.height));
  out = result;
}

void reduce_area_grey(const cv::Mat& in, int factor, cv::Mat& out) {
  const int cn = in.channels();
  const cv::Size size(factor > 0 ? in.cols / factor : 0, factor > 0 ? in.rows / factor : 0);
  // As reduce_area's one pass: 8-bit, a power of two that divides the size.
  const bool banded = cn >= 3 && cn <= 4 && in.depth() == CV_8U && in.dims == 2 && factor >= 2 && factor <= 16 &&
                      (factor & (factor - 1)) == 0 && !size.empty() && size.width * factor == in.cols &&
                      size.height * factor == in.rows;
  if (!banded) {
    cv::Mat small;
    reduce_area(in, factor, small);
    if (small.channels() == 1)
      out = small;
    else
      grey_mix(small, out);
    return;
  }
  // Each reduced row comes from its own factor source rows, and the mix
  // works pixel by pixel: bands give the whole image's bytes.
  constexpr int band = 64;
  cv::Mat result(size, CV_8UC1), small;
  for (int y = 0; y < size.height; y += band) {
    const int end = std::min(size.height, y + band);
    reduce_area(in.rowRange(y * factor, end * factor), factor, small);
    cv::Mat rows = result.rowRange(y, end);
    grey_mix(small, rows);
  }
  out = result;
}

bool stretch_contrast(const cv::Mat& in, cv::Mat& out) {
  if (in.empty() || in.dims != 2 || in.channels() != 1) return false;

  if (in.depth() == CV_8U) {
    cv::Mat lut;
    if (!stretch_table(in, lut)) return false;
    apply_stretch(in, lut, out);
    return true;
  }

  if (in.depth() == CV_32F) {
    constexpr int kBins = 1024;
    std::vector<double> counts(kBins, 0.0);
    for (int y = 0; y < in.rows; ++y) {
      const float* row = in.ptr<float>(y);
      for (int x = 0; x < in.cols; ++x) {
        const float v = row[x];
        if (!(v >= 0.0f && v < 1.0f)) continue;  // outside [0, 1) and NaN
        const int bin = static_cast<int>(v * kBins);
        if (bin < kBins) counts[bin] += 1;
      }
    }
    const std::vector<float> hist = normalise(counts);
    const int lo = cutoff(hist, 0, 1);
    const int hi = cutoff(hist, kBins - 1, -1);
    if (lo >= hi) return false;
    const double low = lo / static_cast<double>(kBins - 1);
    const double high = hi / static_cast<double>(kBins - 1);
    const double scale = 255.0 / (high - low);
    cv::Mat result(in.rows, in.cols, CV_8UC1);
    for (int y = 0; y < in.rows; ++y) {
      const float* src = in.ptr<float>(y);
      uint8_t* dst = result.ptr<uint8_t>(y);
      for (int x = 0; x < in.cols; ++x) {
        const double v = src[x];
        if (std::isnan(v) || v <= low)
          dst[x] = 0;
        else if (v >= high)
          dst[x] = 255;
        else
          dst[x] = static_cast<uint8_t>(static_cast<int>(scale * (v - low)));
      }
    }
    out = result;
    return true;
  }
  return false;
}

namespace {

template <typename Pixels>
void refineSaddles(const Pixels& image, cv::Point2f* points, int32_t n, int32_t half_window, bool smooth,
                   saddle_memo* memo) {
  const std::vector<int> halves = windowHalves(points, n, half_window);
  // One thread: images are searched on threads of their own, and a pool's
  // workers waiting for these short fits cost more processor time than
  // they save.
  {
    // One normal matrix and one set of first-fit weights per window size,
    // kept by the thread across calls: the checks re-fit single corners
    // with a few sizes, thousands of times a detection.
    thread_local std::map<int, SaddleFit> fits;
    thread_local std::map<int, SaddleFit> centred_fits;
    thread_local std::map<int, std::vector<double>> first_weights;
    // The same weights with the smoothing folded in, for windows whose
    // smoothing stays inside the image (as smoothWeights makes them there).
    thread_local std::map<int, std::vector<double>> smoothed_first_weights;
    // The fit of the window of half side h from pixel (ox, oy): the first
    // fit on it, then the re-centred fits from there. Nothing of it depends
    // on where in the window's middle pixel the start lies.
    const auto fitWindow = [&](int ox, int oy, int h) {
      saddle_memo::Outcome outcome;
      const int w = 2 * h + 1;
      const int m = kResampleFactor * w;
      SaddleFit& fit = fits.try_emplace(h, m).first->second;
      SaddleFit& centred = centred_fits.try_emplace(h, kCentredFactor * w).first->second;
      if (!fit.ok() || !centred.ok()) return outcome;

      // First fit on the window around the nearest pixel.
      auto made = first_weights.find(h);
      if (made == first_weights.end()) made = first_weights.emplace(h, firstWeights(w)).first;
      const std::vector<double>& weight = made->second;
      double moments[6];
      if (smooth && ox >= 2 && oy >= 2 && ox + w + 1 <= image.cols - 1 && oy + w + 1 <= image.rows - 1) {
        auto folded = smoothed_first_weights.find(h);
        if (folded == smoothed_first_weights.end()) {
          std::vector<double> smoothed;
          int start, count;
          smoothWeights(weight.data(), w, 2, w + 5, smoothed, start, count);
          folded = smoothed_first_weights.emplace(h, std::move(smoothed)).first;
        }
        foldedMoments(image, ox - 2, oy - 2, w + 4, w + 4, folded->second.data(), folded->second.data(), moments);
      } else {
        windowMoments(image, ox, oy, w, w, weight.data(), weight.data(), smooth, moments);
      }
      fit.addMoments(moments);
      double us, vs;
      if (!fit.solve(us, vs)) return outcome;
      // Resampled pixel u lies at source (u + 0.5) / factor - 0.5 within the window.
      double x = ox + (us + 0.5) / kResampleFactor - 0.5;
      double y = oy + (vs + 0.5) / kResampleFactor - 0.5;
      const double first_x = x, first_y = y;
      outcome.first = true;
      outcome.first_x = x, outcome.first_y = y;
      // A start lies within half a pixel of the window's middle: this far
      // off it, the first fit leaves the window from any start, and the
      // re-centred fits would go unused.
      if (std::fabs(x - (ox + h)) > h + 1 || std::fabs(y - (oy + h)) > h + 1) return outcome;

      // Then re-centre until the window sits on the corner. A fit that leaves
      // the neighbourhood of the first estimate keeps the first estimate.
      // The illumination slope is measured over the window's scale where
      // the window sits.
      const double sigma = (centred.side() / kCentredFactor - 1) / 2.0;
      double relaxation = kRecentringRelaxation;
      double prev_x = 0, prev_y = 0, prev_rx = 0, prev_ry = 0;
      IlluminationSlope slope;
      for (int it = 0; it < kMaxRecentring; ++it) {
        double gx, gy;
        if (!slope.covers(x, y)) slope.measure(image, x, y, sigma);
        if (!slope.at(x, y, gx, gy)) gx = gy = 0;
        double nx, ny;
        if (!fitCentred(image, x, y, gx, gy, smooth, centred, nx, ny)) break;
        if (std::fabs(nx - first_x) > h || std::fabs(ny - first_y) > h) {
          x = first_x;
          y = first_y;
          break;
        }
        const double rx = nx - x, ry = ny - y;
        const double step = std::max(std::fabs(rx), std::fabs(ry));
        // The share of the way each re-fit moves is measured from the last
        // two fits (a secant step) once there are two; it stays within
        // bounds that keep the iteration stable.
        if (it > 0) {
          const double dx = x - prev_x, dy = y - prev_y;
          const double moved = dx * dx + dy * dy;
          if (moved > 0) {
            const double share = -((rx - prev_rx) * dx + (ry - prev_ry) * dy) / moved;
            relaxation = 1 / std::clamp(share, kLeastShare, kMostShare);
          }
        }
        prev_x = x, prev_y = y, prev_rx = rx, prev_ry = ry;
        x += relaxation * rx;
        y += relaxation * ry;
        if (step < kRecentringTolerance) break;
      }
      outcome.last = std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX;
      outcome.last_x = x, outcome.last_y = y;
      return outcome;
    };
    for (int64_t k = 0; k < n; ++k) {
      cv::Point2f& pt = points[k];
      if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) continue;
      const int h = halves[k];
      const int w = 2 * h + 1;
      const double oxd = std::floor(pt.x - h + 0.5);
      const double oyd = std::floor(pt.y - h + 0.5);
      if (oxd < 0 || oyd < 0 || oxd + w >= image.cols || oyd + w >= image.rows) continue;
      const int ox = static_cast<int>(oxd);
      const int oy = static_cast<int>(oyd);
      saddle_memo::Outcome outcome;
      if (memo) {
        const saddle_memo::Window window{ox, oy, h, smooth};
        const auto kept = memo->fits.find(window);
        if (kept != memo->fits.end()) {
          outcome = kept->second;
        } else {
          outcome = fitWindow(ox, oy, h);
          memo->fits.emplace(window, outcome);
        }
      } else {
        outcome = fitWindow(ox, oy, h);
      }
      if (!outcome.first) continue;
      if (std::fabs(outcome.first_x - pt.x) > h || std::fabs(outcome.first_y - pt.y) > h) {
        // The first fit left its window: keep it as it is, without re-fits
        // that would read ever farther from the guess.
        pt = cv::Point2f(static_cast<float>(outcome.first_x), static_cast<float>(outcome.first_y));
        continue;
      }
      if (outcome.last) pt = cv::Point2f(static_cast<float>(outcome.last_x), static_cast<float>(outcome.last_y));
    }
  }
}

}  // namespace

namespace {

// Whether the fit can read `image`, as it is or through `light`.
bool readable(const cv::Mat& image, const light_table* light) {
  if (image.dims != 2) return false;
  if (!light) return image.type() == CV_8UC1 || image.type() == CV_32FC1;
  return image.depth() == CV_8U && image.channels() == light->channels && light->plane < light->channels &&
         (light->plane >= 0 || light->channels >= 3);
}

}  // namespace

void refine_saddle_points(const cv::Mat& image, cv::Point2f* points, int32_t n, int32_t half_window, bool smooth,
                          const light_table* light, saddle_memo* memo) {
  if (!readable(image, light) || !points || n <= 0 || half_window <= 0) return;
  if (2 * static_cast<int64_t>(half_window) + 1 >= std::min(image.cols, image.rows)) return;  // no window fits
  if (light && keepsLevels(image))
    refineSaddles(KeptLightPixels(image, *light), points, n, half_window, smooth, memo);
  else if (light)
    refineSaddles(LightPixels(image, *light), points, n, half_window, smooth, memo);
  else if (image.depth() == CV_8U)
    refineSaddles(PlainPixels<uint8_t>(image), points, n, half_window, smooth, memo);
  else
    refineSaddles(PlainPixels<float>(image), points, n, half_window, smooth, memo);
}

namespace {

// Grid neighbourhood a corner is predicted from: up to this many rows and
// columns on either side.
constexpr int kPredictReach = 2;

// Cholesky factor l of a symmetric positive definite a, of which only the
// upper triangle is read; false when a is not positive definite.
template <int N>
bool choleskyFactor(const cv::Matx<double, N, N>& a, double (&l)[N][N]) {
  for (int j = 0; j < N; ++j) {
    double d = a(j, j);
    for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
    if (!(d > 0)) return false;
    l[j][j] = std::sqrt(d);
    for (int i = j + 1; i < N; ++i) {
      double s = a(j, i);
      for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
      l[i][j] = s / l[j][j];
    }
  }
  return true;
}

// Solves a x = b for a symmetric positive definite a, of which only the
// upper triangle is read (Cholesky); false when a is not positive definite.
template <int N>
bool solveSymmetric(const cv::Matx<double, N, N>& a, const cv::Vec<double, N>& b, cv::Vec<double, N>& x) {
  double l[N][N] = {};
  if (!choleskyFactor(a, l)) return false;
  double y[N];
  for (int i = 0; i < N; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= l[i][k] * y[k];
    y[i] = s / l[i][i];
  }
  for (int i = N - 1; i >= 0; --i) {
    double s = y[i];
    for (int k = i + 1; k < N; ++k) s -= l[k][i] * x[k];
    x[i] = s / l[i][i];
  }
  return true;
}

// Position of grid corner (row, col) predicted by a projective map fitted to
// its neighbours within kPredictReach, each weighted by `weight`; false when
// too few neighbours or the fit fails. Grid coordinates are taken about the
// corner itself, so the map's constant term is the prediction.
bool predictCorner(const cv::Point2f* points, const std::vector<double>& weight, int columns, int rows, int row,
                   int col, cv::Point2d& predicted) {
  // The rows of one neighbour are rx = (p, 0, -x u, -x v) and
  // ry = (0, p, -y u, -y v) with p = (u, v, 1): the normal matrix has two
  // equal blocks of p p' and no coupling between them, so a few sums give it.
  double pp[3][3] = {}, xp[3][3] = {}, yp[3][3] = {}, rr[2][3] = {};
  const cv::Point2f& own = points[row * columns + col];
  int used = 0;
  for (int j = std::max(0, row - kPredictReach); j <= std::min(rows - 1, row + kPredictReach); ++j)
    for (int i = std::max(0, col - kPredictReach); i <= std::min(columns - 1, col + kPredictReach); ++i) {
      if (i == col && j == row) continue;
      const int k = j * columns + i;
      const double w = weight[k];
      if (w <= 0) continue;
      const double u = i - col, v = j - row;
      // Image positions relative to the corner's own estimate keep the
      // normal equations well scaled.
      const double x = points[k].x - own.x, y = points[k].y - own.y;
      // x (h6 u + h7 v + 1) = h0 u + h1 v + h2, and y likewise with h3..h5.
      const double p[3] = {u, v, 1};
      const double r2 = w * (x * x + y * y);
      // u and v are whole numbers of at most kPredictReach, so every
      // product w p[a] p[b] is exact in either order: the sums are symmetric
      // to the bit, and their lower halves are copied below.
      for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b) {
          const double wpp = w * p[a] * p[b];
          pp[a][b] += wpp;
          xp[a][b] += wpp * x;
          yp[a][b] += wpp * y;
          if (a < 2) rr[a][b] += r2 * p[a] * p[b];
        }
      ++used;
    }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < a; ++b) {
      pp[a][b] = pp[b][a];
      xp[a][b] = xp[b][a];
      yp[a][b] = yp[b][a];
    }
  rr[1][0] = rr[0][1];
  cv::Matx<double, 8, 8> ata = cv::Matx<double, 8, 8>::zeros();
  cv::Vec<double, 8> atb;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) ata(a, b) = ata(3 + a, 3 + b) = pp[a][b];
    for (int b = 0; b < 2; ++b) {
      ata(a, 6 + b) = -xp[a][b];
      ata(3 + a, 6 + b) = -yp[a][b];
    }
    atb[a] = xp[a][2];
    atb[3 + a] = yp[a][2];
  }
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) ata(6 + a, 6 + b) = rr[a][b];
    atb[6 + a] = -rr[a][2];
  }
  if (used < 5) return false;
  cv::Vec<double, 8> h;
  if (!solveSymmetric(ata, atb, h)) return false;
  predicted = cv::Point2d(own.x + h[2], own.y + h[5]);
  return std::isfinite(predicted.x) && std::isfinite(predicted.y);
}

// predictCorner for the four corners (row, col) .. (row, col + 3) at once,
// each in one lane of the processor's four-double vectors: every lane takes
// the scalar version's products, sums, roots and quotients in its order, so
// each prediction is the same to the bit. Neighbours a corner lacks (the
// grid's border, a weight of zero) add exact zeros where the scalar version
// skips them. valid[l]: predictCorner's result for corner col + l, whose
// `predicted` is written where that would be.
__attribute__((target("avx"))) void predictCorners(const cv::Point2f* points, const std::vector<double>& weight,
                                                   int columns, int rows, int row, int col, char valid[4],
                                                   cv::Point2d predicted[4]) {
  // Sums of the pairs (a, b) of (u, v, 1) with a <= b, in the order
  // (0,0), (0,1), (0,2), (1,1), (1,2), (2,2); rr takes the first five.
  constexpr int kPairs = 6;
  constexpr int kA[kPairs] = {0, 0, 0, 1, 1, 2}, kB[kPairs] = {0, 1, 2, 1, 2, 2};
  __m256d pp[kPairs], xp[kPairs], yp[kPairs], rr[kPairs - 1];
  for (int q = 0; q < kPairs; ++q) pp[q] = xp[q] = yp[q] = _mm256_setzero_pd();
  for (int q = 0; q + 1 < kPairs; ++q) rr[q] = _mm256_setzero_pd();
  const cv::Point2f* own = points + row * columns + col;
  int used[4] = {};
  for (int j = std::max(0, row - kPredictReach); j <= std::min(rows - 1, row + kPredictReach); ++j)
    for (int di = -kPredictReach; di <= kPredictReach; ++di) {
      alignas(32) double w[4], x[4], y[4];
      bool any = false;
      for (int l = 0; l < 4; ++l) {
        const int i = col + l + di;
        const bool inside = i >= 0 && i < columns && !(di == 0 && j == row);
        const int k = j * columns + i;
        if (!inside || weight[k] <= 0) {
          w[l] = x[l] = y[l] = 0;
          continue;
        }
        w[l] = weight[k];
        // As the scalar version: the difference in single precision.
        x[l] = points[k].x - own[l].x;
        y[l] = points[k].y - own[l].y;
        ++used[l];
        any = true;
      }
      if (!any) continue;
      const __m256d W = _mm256_load_pd(w), X = _mm256_load_pd(x), Y = _mm256_load_pd(y);
      const double p[3] = {static_cast<double>(di), static_cast<double>(j - row), 1};
      const __m256d r2 = _mm256_mul_pd(W, _mm256_add_pd(_mm256_mul_pd(X, X), _mm256_mul_pd(Y, Y)));
      for (int q = 0; q < kPairs; ++q) {
        const __m256d a = _mm256_set1_pd(p[kA[q]]), b = _mm256_set1_pd(p[kB[q]]);
        const __m256d wpp = _mm256_mul_pd(_mm256_mul_pd(W, a), b);
        pp[q] = _mm256_add_pd(pp[q], wpp);
        xp[q] = _mm256_add_pd(xp[q], _mm256_mul_pd(wpp, X));
        yp[q] = _mm256_add_pd(yp[q], _mm256_mul_pd(wpp, Y));
        if (q + 1 < kPairs) rr[q] = _mm256_add_pd(rr[q], _mm256_mul_pd(_mm256_mul_pd(r2, a), b));
      }
    }
  // The upper triangle of the normal matrix and the right-hand side, as
  // predictCorner lays them out (pair index of (a, b): pair[a][b]).
  constexpr int pair[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  const __m256d zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
  __m256d a[8][8], b[8];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = zero;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) a[r][c] = a[3 + r][3 + c] = pp[pair[r][c]];
    for (int c = 0; c < 2; ++c) {
      a[r][6 + c] = _mm256_xor_pd(xp[pair[r][c]], sign);
      a[3 + r][6 + c] = _mm256_xor_pd(yp[pair[r][c]], sign);
    }
    b[r] = xp[pair[r][2]];
    b[3 + r] = yp[pair[r][2]];
  }
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) a[6 + r][6 + c] = rr[pair[r][c]];
    b[6 + r] = _mm256_xor_pd(rr[pair[r][2]], sign);
  }
  // Cholesky, then the substitutions: solveSymmetric's steps lane by lane.
  __m256d l[8][8];
  __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (int j = 0; j < 8; ++j) {
    __m256d d = a[j][j];
    for (int k = 0; k < j; ++k) d = _mm256_sub_pd(d, _mm256_mul_pd(l[j][k], l[j][k]));
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(d, zero, _CMP_GT_OQ));
    l[j][j] = _mm256_sqrt_pd(d);
    for (int i = j + 1; i < 8; ++i) {
      __m256d t = a[j][i];
      for (int k = 0; k < j; ++k) t = _mm256_sub_pd(t, _mm256_mul_pd(l[i][k], l[j][k]));
      l[i][j] = _mm256_div_pd(t, l[j][j]);
    }
  }
  __m256d yv[8], h[8];
  for (int i = 0; i < 8; ++i) {
    __m256d t = b[i];
    for (int k = 0; k < i; ++k) t = _mm256_sub_pd(t, _mm256_mul_pd(l[i][k], yv[k]));
    yv[i] = _mm256_div_pd(t, l[i][i]);
  }
  for (int i = 7; i >= 2; --i) {
    __m256d t = yv[i];
    for (int k = i + 1; k < 8; ++k) t = _mm256_sub_pd(t, _mm256_mul_pd(l[k][i], h[k]));
    h[i] = _mm256_div_pd(t, l[i][i]);
  }
  alignas(32) double hx[4], hy[4], good[4];
  _mm256_store_pd(hx, h[2]);
  _mm256_store_pd(hy, h[5]);
  _mm256_store_pd(good, ok);
  for (int q = 0; q < 4; ++q) {
    valid[q] = 0;
    uint64_t bits;
    std::memcpy(&bits, &good[q], sizeof bits);
    if (used[q] < 5 || bits == 0) continue;
    predicted[q] = cv::Point2d(own[q].x + hx[q], own[q].y + hy[q]);
    valid[q] = std::isfinite(predicted[q].x) && std::isfinite(predicted[q].y);
  }
}

// The last unknown of l l' x = b: the forward substitution gives it alone.
template <int N>
double lastUnknown(const double (&l)[N][N], const cv::Vec<double, N>& b) {
  double y[N];
  for (int i = 0; i < N; ++i) {
    double s = b[i];
    for (int k = 0; k < i; ++k) s -= l[i][k] * y[k];
    y[i] = s / l[i][i];
  }
  return y[N - 1] / l[N - 1][N - 1];
}

// Position of grid corner (row, col) on the quadratic trend of its
// neighbours within kPredictReach, each weighted by `weight`: x and y each
// a polynomial of second degree in the grid coordinates; false when too few
// neighbours or the fit fails. Unlike the projective map it follows a
// lens's bend, which over two squares either side puts the corners of a
// fisheye 0.5 to 2 px off the map; over a symmetric neighbourhood the
// perspective's third degree leaves the middle unbiased. Grid coordinates
// are taken about the corner itself, so the polynomials' constant terms are
// the position.
bool trendCorner(const cv::Point2f* points, const std::vector<double>& weight, int columns, int rows, int row, int col,
                 cv::Point2d& predicted) {
  // The normal equations' entries are the weighted moments of u^a v^b, of
  // degree up to four (and up to two against x and y), summed along each
  // row first. One normal matrix serves both coordinates.
  double m[5][5] = {}, mx[3][3] = {}, my[3][3] = {};
  const cv::Point2f& own = points[row * columns + col];
  int used = 0;
  for (int j = std::max(0, row - kPredictReach); j <= std::min(rows - 1, row + kPredictReach); ++j) {
    double r[5] = {}, rx[3] = {}, ry[3] = {};
    for (int i = std::max(0, col - kPredictReach); i <= std::min(columns - 1, col + kPredictReach); ++i) {
      if (i == col && j == row) continue;
      const int k = j * columns + i;
      const double w = weight[k];
      if (w <= 0) continue;
      const double u = i - col;
      // Image positions relative to the corner's own estimate keep the
      // normal equations well scaled.
      const double x = points[k].x - own.x, y = points[k].y - own.y;
      const double w1 = w * u, w2 = w1 * u, w3 = w2 * u;
      r[0] += w, r[1] += w1, r[2] += w2, r[3] += w3, r[4] += w3 * u;
      rx[0] += w * x, rx[1] += w1 * x, rx[2] += w2 * x;
      ry[0] += w * y, ry[1] += w1 * y, ry[2] += w2 * y;
      ++used;
    }
    const double v = j - row;
    double vb = 1;
    for (int e = 0; e <= 4; ++e, vb *= v)
      for (int d = 0; d + e <= 4; ++d) {
        m[d][e] += r[d] * vb;
        if (d + e <= 2) mx[d][e] += rx[d] * vb, my[d][e] += ry[d] * vb;
      }
  }
  constexpr int kTerms = 6;
  if (used < kTerms + 2) return false;
  // The terms u, v, u^2, u v, v^2 and the constant, last: the forward
  // substitution alone then gives it.
  constexpr int kU[kTerms] = {1, 0, 2, 1, 0, 0}, kV[kTerms] = {0, 1, 0, 1, 2, 0};
  cv::Matx<double, kTerms, kTerms> ata;
  cv::Vec<double, kTerms> atx, aty;
  for (int a = 0; a < kTerms; ++a) {
    for (int b = a; b < kTerms; ++b) ata(a, b) = m[kU[a] + kU[b]][kV[a] + kV[b]];
    atx[a] = mx[kU[a]][kV[a]];
    aty[a] = my[kU[a]][kV[a]];
  }
  double l[kTerms][kTerms];
  if (!choleskyFactor(ata, l)) return false;
  predicted = cv::Point2d(own.x + lastUnknown(l, atx), own.y + lastUnknown(l, aty));
  return std::isfinite(predicted.x) && std::isfinite(predicted.y);
}

// How far a fit with another window may move a corner for it to count as
// converged, px.
constexpr double kAgreement = 0.1;

// How far a fit with another window than `used` moves `point`: a smaller
// one where it can, as a larger one reaches farther toward an edge that
// does not belong to the chart.
double refitMove(const cv::Mat& image, const cv::Point2f& point, int32_t used, bool smooth, const light_table* light,
                 saddle_memo* memo) {
  const int32_t other = used - 2 >= kMinHalfWindow ? used - 2 : std::max(2, used - 1);
  cv::Point2f again(point);
  refine_saddle_points(image, &again, 1, other, smooth, light, memo);
  return cv::norm(again - point);
}

}  // namespace

void check_grid_corners(const cv::Mat& image, cv::Point2f* points, int32_t columns, int32_t rows, int32_t half_window,
                        bool smooth, const light_table* light, saddle_memo* memo) {
  if (!readable(image, light) || !points || columns < 3 || rows < 3 || half_window <= 0) return;
  if (static_cast<int64_t>(columns) * rows > INT32_MAX) return;
  const int n = columns * rows;
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) return;
  // Each corner's deviation from the map of its neighbours, with neighbours
  // that deviate themselves down-weighted (a shadow edge pulls a row of them).
  std::vector<double> weight(static_cast<size_t>(n), 1.0), deviation(static_cast<size_t>(n), 0.0);
  std::vector<cv::Point2d> predicted(static_cast<size_t>(n));
  std::vector<char> valid(static_cast<size_t>(n), 0);
  const bool wide = hasWideVectors();
  for (int pass = 0; pass < 3; ++pass) {
    double largest = 0;
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns;) {
        const int k = j * columns + i;
        const int count = wide && i + 4 <= columns ? 4 : 1;
        if (count == 4)
          predictCorners(points, weight, columns, rows, j, i, &valid[k], &predicted[k]);
        else
          valid[k] = predictCorner(points, weight, columns, rows, j, i, predicted[k]);
        for (int q = k; q < k + count; ++q) {
          deviation[q] = valid[q] ? cv::norm(predicted[q] - cv::Point2d(points[q])) : 0;
          largest = std::max(largest, deviation[q]);
        }
        i += count;
      }
    if (largest <= kSuspectDeviation) return;  // nothing to weigh down or re-fit
    for (int k = 0; k < n; ++k) {
      const double r = deviation[k] / kGridTolerance;
      weight[k] = 1 / (1 + r * r);
    }
  }
  // A suspect corner is fitted again. A lens bends the whole grid away from
  // a projective map, by pixels near a fisheye's border, so deviating is no
  // fault by itself: a corner is a fixed point of the fit whatever the
  // window, and a first fit that another window leaves in place stays. One
  // pulled off by an edge that does not belong to the chart (a shadow) or
  // stopped short by a poor start moves; it is fitted again from the
  // prediction with smaller windows, which reach less far toward such an
  // edge. Nearness to the prediction alone proves nothing where the
  // prediction is off by the bend: a small window started beside the corner
  // can stop on a point that is no corner at all. So a candidate is judged
  // by its distance from the prediction plus how far another window,
  // started on it, moves it, and replaces the first fit only when that sum
  // is clearly below the first fit's deviation.
  // The grid's scatter, measured against the neighbours' quadratic trend:
  // a bend that the map misses would count as scatter.
  std::vector<double> scatter;
  scatter.reserve(static_cast<size_t>(n));
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      cv::Point2d trend;
      const int k = j * columns + i;
      if (valid[k] && trendCorner(points, weight, columns, rows, j, i, trend))
        scatter.push_back(cv::norm(trend - cv::Point2d(points[k])));
    }
  if (scatter.empty()) return;
  const auto middle = scatter.begin() + static_cast<std::ptrdiff_t>(scatter.size() / 2);
  std::nth_element(scatter.begin(), middle, scatter.end());
  const double suspect = std::max(kSuspectDeviation, kSuspectScatter * *middle);
  std::vector<cv::Point2f> refined(points, points + n);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int k = j * columns + i;
      if (!valid[k] || deviation[k] <= suspect) continue;
      double nearest = DBL_MAX;
      for (int o = 0; o < 4; ++o) {
        const int ii = i + (o == 0) - (o == 1), jj = j + (o == 2) - (o == 3);
        if (ii < 0 || jj < 0 || ii >= columns || jj >= rows) continue;
        nearest = std::min(nearest, cv::norm(predicted[k] - cv::Point2d(points[jj * columns + ii])));
      }
      const double reach = std::min(kNeighbourShare * nearest, static_cast<double>(half_window));
      const int h = std::max(static_cast<int>(reach), std::min(kMinHalfWindow, half_window));
      if (refitMove(image, points[k], h, smooth, light, memo) <= kAgreement) continue;  // a corner already
      double best = kReplaceShare * deviation[k];
      for (const int divisor : {1, 2, 3}) {
        const int32_t hh = std::max(std::min(kMinHalfWindow, h), h / divisor);
        cv::Point2f candidate(predicted[k]);
        refine_saddle_points(image, &candidate, 1, hh, smooth, light, memo);
        const double d = cv::norm(predicted[k] - cv::Point2d(candidate));
        if (d < best) {
          const double score = d + refitMove(image, candidate, hh, smooth, light, memo);
          if (score < best) best = score, refined[k] = candidate;
        }
        if (hh <= kMinHalfWindow) break;
      }
    }
  std::copy(refined.begin(), refined.end(), points);
}

namespace {

// Largest sag of a grid line across a corner's window, px: where the lines
// through a corner bend (a fisheye lens), the saddle fit's window sees a
// curved pattern that is no longer point-symmetric about the corner, and
// the fit is pulled towards the inside of the bend in proportion to the
// window's area. Twice this left corners on a strong fisheye about 0.01 px
// outward, which the frame's corners magnify; half of it makes the windows
// of mildly bent rectilinear grids so small that noise outweighs the gain.
constexpr double kBendTolerance = 0.01;
// The least half window a bent corner gets; below it noise outweighs the bend.
constexpr int kMinBendHalfWindow = 4;
// Largest move a re-fit on a bent line may make, px.
constexpr double kBendMove = 0.5;

// Signed sag of the middle of three corners off the chord of the outer two,
// and half the chord's length.
void sagOf(const cv::Point2f& a, const cv::Point2f& m, const cv::Point2f& b, double& sag, double& half_chord) {
  const cv::Point2d chord = cv::Point2d(b) - cv::Point2d(a);
  const double length = std::hypot(chord.x, chord.y);
  half_chord = length / 2;
  sag = 0;
  if (!(length > 0)) return;
  const cv::Point2d mid = cv::Point2d(m) - (cv::Point2d(a) + cv::Point2d(b)) * 0.5;
  sag = (chord.x * mid.y - chord.y * mid.x) / length;
}

// Half window that keeps the sag of one grid line across it within the
// tolerance, at most `reach`. The line's points are at(0) .. at(count - 1)
// and the corner is at(index). A lens bends a line smoothly, so the sags
// of the three triples around the corner agree; one corner pulled off
// (a shadow) makes them disagree, and then nothing is narrowed.
template <typename At>
double bentReach(const At& at, int count, int index, double reach) {
  const int centre = std::clamp(index, 1, count - 2);
  double least = DBL_MAX, chord = 0;
  int sign = 0;
  for (int t = std::max(1, centre - 1); t <= std::min(count - 2, centre + 1); ++t) {
    double sag, half_chord;
    sagOf(at(t - 1), at(t), at(t + 1), sag, half_chord);
    const int s = sag > 0 ? 1 : sag < 0 ? -1 : 0;
    if (s == 0 || (sign != 0 && s != sign)) return reach;
    sign = s;
    if (std::fabs(sag) < least) least = std::fabs(sag), chord = half_chord;
  }
  return std::min(reach, chord * std::sqrt(kBendTolerance / least));
}

}  // namespace

void refit_bent_corners(const cv::Mat& image, cv::Point2f* points, int32_t columns, int32_t rows, int32_t half_window,
                        bool smooth, const light_table* light, saddle_memo* memo) {
  if (!readable(image, light) || !points || columns < 3 || rows < 3 || half_window <= kMinBendHalfWindow) return;
  if (static_cast<int64_t>(columns) * rows > INT32_MAX) return;
  const int n = columns * rows;
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) return;
  // Each corner's window from the bends of its row and column; all from the
  // first positions, so that the order of the re-fits does not matter.
  const std::vector<cv::Point2f> first(points, points + n);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int k = j * columns + i;
      double reach = bentReach([&](int t) { return first[j * columns + t]; }, columns, i, half_window);
      reach = bentReach([&](int t) { return first[t * columns + i]; }, rows, j, reach);
      // The window the first fit had: narrowed where the nearest corner is close.
      double nearest = DBL_MAX;
      for (int o = 0; o < 4; ++o) {
        const int ii = i + (o == 0) - (o == 1), jj = j + (o == 2) - (o == 3);
        if (ii < 0 || jj < 0 || ii >= columns || jj >= rows) continue;
        nearest = std::min(nearest, cv::norm(first[k] - first[jj * columns + ii]));
      }
      const int had = std::clamp(static_cast<int>(std::floor(kNeighbourShare * nearest)),
                                 std::min(kMinHalfWindow, half_window), half_window);
      const int h = std::max(kMinBendHalfWindow, static_cast<int>(reach));
      if (h >= had) continue;
      cv::Point2f refit = first[k];
      refine_saddle_points(image, &refit, 1, h, smooth, light, memo);
      // A bend moves a corner by a fraction of a pixel; a larger move is a
      // smaller window losing the corner.
      if (cv::norm(refit - first[k]) <= kBendMove) points[k] = refit;
    }
}

namespace {

// 255 * (v / 255)^gamma for every byte. The patches of one detection share a
// gamma, so the powers are made once per thread rather than once per patch.
const double* byteLight(double gamma) {
  thread_local double cachedGamma = 0;
  thread_local double light[256];
  if (cachedGamma != gamma) {
    for (int v = 0; v < 256; ++v) light[v] = 255.0 * std::pow(v / 255.0, gamma);
    cachedGamma = gamma;
  }
  return light;
}

}  // namespace

bool make_light_table(const cv::Mat& source, int channel, double gamma, light_table& table) {
  const int channels = source.channels();
  if (source.depth() != CV_8U || source.dims != 2 || channels == 2) return false;
  if (!(gamma > 0 && gamma <= 10)) return false;
  const bool mix = channels >= 3 && (channel < 0 || channel >= channels);
  table.channels = channels;
  table.plane = channels == 1 ? 0 : mix ? -1 : channel;
  table.made.clear();
  table.made_of = nullptr;
  // One table per mixed channel, its weight folded in.
  const double* byte = byteLight(gamma);
  for (int v = 0; v < 256; ++v) {
    const double light = byte[v];
    table.level[0][v] = static_cast<float>(mix ? 0.114 * light : light);
    table.level[1][v] = static_cast<float>(0.587 * light);
    table.level[2][v] = static_cast<float>(0.299 * light);
  }
  return true;
}

namespace {

// light_plane of one channel of an 8-bit image (the mix left out), each
// value counted on the way: four tables, as successive pixels of paper and
// squares hold one value and a single table would have each count wait on
// the one before.
void countedLightPlane(const cv::Mat& source, int plane, const float* light, cv::Mat& out,
                       std::vector<double>& counts) {
  const int channels = source.channels();
  std::vector<uint32_t> seen(4 * 256, 0);
  uint32_t* t = seen.data();
  for (int y = 0; y < source.rows; ++y) {
    const uint8_t* src = source.ptr<uint8_t>(y) + plane;
    float* dst = out.ptr<float>(y);
    int x = 0;
    for (; x + 4 <= source.cols; x += 4, src += 4 * channels) {
      const uint8_t a = src[0], b = src[channels], c = src[2 * channels], d = src[3 * channels];
      ++t[a], ++t[256 + b], ++t[512 + c], ++t[768 + d];
      dst[x] = light[a], dst[x + 1] = light[b], dst[x + 2] = light[c], dst[x + 3] = light[d];
    }
    for (; x < source.cols; ++x, src += channels) {
      ++t[*src];
      dst[x] = light[*src];
    }
  }
  counts.assign(256, 0.0);
  for (int v = 0; v < 256; ++v) counts[v] = double(uint64_t(t[v]) + t[256 + v] + t[512 + v] + t[768 + v]);
}

}  // namespace

bool light_plane(const cv::Mat& source, int channel, double gamma, cv::Mat& out, std::vector<double>* counts) {
  const int depth = source.depth(), channels = source.channels();
  if ((depth != CV_8U && depth != CV_32F) || source.dims != 2 || channels == 2) return false;
  if (!(gamma > 0 && gamma <= 10)) return false;
  const bool mix = channels >= 3 && (channel < 0 || channel >= channels);
  const int plane = channels == 1 ? 0 : mix ? 0 : channel;
  if (counts && (depth != CV_8U || mix || source.total() > UINT32_MAX)) return false;
  out.create(source.rows, source.cols, CV_32FC1);
  if (depth == CV_8U) {
    light_table table;
    make_light_table(source, channel, gamma, table);
    const float(&level)[3][256] = table.level;
    if (counts) {
      countedLightPlane(source, plane, level[0], out, *counts);
      return true;
    }
    for (int y = 0; y < source.rows; ++y) {
      const uint8_t* src = source.ptr<uint8_t>(y);
      float* dst = out.ptr<float>(y);
      if (channels == 1) {
        const float* light = level[0];
        int x = 0;
        for (; x + 4 <= source.cols; x += 4) {
          const float a = light[src[x]], b = light[src[x + 1]], c = light[src[x + 2]], d = light[src[x + 3]];
          dst[x] = a, dst[x + 1] = b, dst[x + 2] = c, dst[x + 3] = d;
        }
        for (; x < source.cols; ++x) dst[x] = light[src[x]];
      } else if (mix) {
        for (int x = 0; x < source.cols; ++x, src += channels)
          dst[x] = level[0][src[0]] + level[1][src[1]] + level[2][src[2]];
      } else {
        // Four at a time, as for one channel: the loads of one do not wait
        // on the stores of the last.
        const float* light = level[0];
        src += plane;
        int x = 0;
        for (; x + 4 <= source.cols; x += 4, src += 4 * channels) {
          const float a = light[src[0]], b = light[src[channels]], c = light[src[2 * channels]],
                      d = light[src[3 * channels]];
          dst[x] = a, dst[x + 1] = b, dst[x + 2] = c, dst[x + 3] = d;
        }
        for (; x < source.cols; ++x, src += channels) dst[x] = light[*src];
      }
    }
    return true;
  }
  auto light = [gamma](float v) {
    if (!(v > 0)) return 0.0f;  // negative and NaN
    // Far beyond any exposure; keeps the fit's sums finite.
    const double level = 255.0 * (gamma == 1 ? v : std::pow(static_cast<double>(v), gamma));
    return static_cast<float>(std::min(level, 1e12));
  };
  for (int y = 0; y < source.rows; ++y) {
    const float* src = source.ptr<float>(y);
    float* dst = out.ptr<float>(y);
    if (mix) {
      for (int x = 0; x < source.cols; ++x, src += channels)
        dst[x] = 0.114f * light(src[0]) + 0.587f * light(src[1]) + 0.299f * light(src[2]);
    } else {
      src += plane;
      for (int x = 0; x < source.cols; ++x, src += channels) dst[x] = light(*src);
    }
  }
  return true;
}

namespace {

// Half width of the band of differences across a line, px: it holds an
// edge blurred by a lens of sigma 1 on either side of its pixel.
constexpr int kEdgeBand = 3;
// The least distance of a crossing from the corner along its line, and of
// the band from the other line, px: where the lines meet, a band holds both.
constexpr double kEdgeClear = 2.0;
// Least crossings per line.
constexpr int kLeastCrossings = 6;
// Least share of the band's difference the steps of an edge make, of the
// contrast the corner's lines show, and the largest move from the start, px.
constexpr double kLeastStep = 0.1;
constexpr double kEdgeMove = 0.5;
// Widest band, px; the band's ends may lie off their side's level by this
// share of the step; crossings' rms scatter about their line beyond which
// it is no edge, px.
constexpr int kMostEdgeBand = 8;
constexpr double kLevelSpread = 0.1;
constexpr double kEdgeScatter = 0.25;
// Largest variance of an edge's differences across it, px^2: a pixel's box
// alone spreads them by 1/6 on average, a lens's blur of sigma 0.5 px by
// 0.4.
constexpr double kSharpSpread = 0.28;
// A blurred edge's band reaches this many of its widths (the differences'
// rms spread) beyond the start on either side.
constexpr double kBlurTails = 3.5;
// A wide band's crossing beyond this many median distances from its line,
// and beyond the least, px, is taken for something else crossing the edge.
constexpr double kOutlierSpread = 6.0;
constexpr double kLeastOutlier = 0.1;
// Most ratio of the wide band's edge width (its differences' variance) to
// the window's band's: on clean blurred edges it stayed below 1.6.
constexpr double kBlurAgree = 1.6;
// Each crossing carries the noise of every pixel of its band, and a line's
// the mean of its crossings': a wide band's line (its band's half width
// over its crossings) beyond this many times the window's has more noise
// than the saddle fit, which it matched at about 1.5 on renders of squares
// of 22 to 45 px blurred by sigma 0.5 and 1 (the wide band whatever its
// count: 0.027 px RMS against the saddle fit's 0.019 at 25 px, at 1.2 to
// 1.7 the least of both).
constexpr double kWideNoise = 1.5;
// The largest move from the start of a corner on a blurred line, px: the
// blur lowers the saddle fit's noise, and what crosses the wider band
// (a shadow's edge) moved corners by 0.4 px.
constexpr double kBlurMove = 0.25;
// Points' pixels (see pixel_steps.h) read a crossing to a third of a pixel
// where the line falls at one place between the points. Within the saddle
// fit's window a line turned a little falls at too few places (the line fit
// there moved sets' field several times, 0.036 to 0.115 px on one set);
// from the corner half-way to its nearest neighbour (kSideReach of that
// distance) it falls at many, and on renders of such pixels the corners'
// RMS error against the saddle fit's fell from 0.015 to 0.004 px beyond 3
// degrees of an axis and from 0.09 to 0.045 px within 0.3. A channel whose
// ramps are steps is placed again from the longer lines; one whose ramps
// tell neither keeps the saddle fit.
constexpr double kSideReach = 0.5;

// The values of one channel in light, and whether a pixel clipped; channel
// -1 of an 8-bit colour source is the brightness mix of its encoded values
// (a JPEG's own brightness, which its coding keeps at full resolution).
class EdgeReader {
 public:
  EdgeReader(const cv::Mat& source, int channel, double gamma)
      : source_(source), channel_(channel), cn_(source.channels()), gamma_(gamma) {
    if (source.depth() == CV_8U)
      for (int v = 0; v < 256; ++v) level_[v] = static_cast<float>(255 * std::pow(v / 255.0, gamma));
  }
  bool read(int x, int y, double& value) const {
    if (source_.depth() == CV_8U && channel_ < 0) {
      const uint8_t* p = source_.ptr<uint8_t>(y) + static_cast<size_t>(x) * cn_;
      // Clipped where the mix is: a colour clipped beside an edge (its coded
      // difference overshooting) still leaves the mix near its level, and
      // refusing those pixels placed one set's corners 0.015 px RMS off
      // rather than 0.012.
      const double mix = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
      value = 255 * std::pow(mix / 255.0, gamma_);
      return mix > 0.5 && mix < 254.5;
    }
    if (source_.depth() == CV_8U) {
      const uint8_t v = source_.ptr<uint8_t>(y)[static_cast<size_t>(x) * cn_ + channel_];
      value = level_[v];
      return v != 0 && v != 255;
    }
    const float v = source_.ptr<float>(y)[static_cast<size_t>(x) * cn_ + channel_];
    if (!(v > 0 && v < 1)) return false;  // NaN as well
    value = 255 * (gamma_ == 1 ? v : std::pow(static_cast<double>(v), gamma_));
    return true;
  }
  int cols() const { return source_.cols; }
  int rows() const { return source_.rows; }

 private:
  const cv::Mat& source_;
  int channel_, cn_;
  double gamma_;
  float level_[256] = {};
};

// A line through the corner as crossings: b(a) along the scan of axis a
// (x when the line runs more along x, y otherwise).
struct EdgeCurve {
  bool along_x = true;
  double c0 = 0, c1 = 0, c2 = 0;  // b = c0 + c1 (a - a0) + c2 (a - a0)^2
  double a0 = 0;
  int count = 0;   // crossings the line was fitted to
  int window = 0;  // of those, within the saddle fit's window
  double at(double a) const { return c0 + (c1 + c2 * (a - a0)) * (a - a0); }
  double slope(double a) const { return c1 + 2 * c2 * (a - a0); }
};

// Signed distance of (x, y) from the line through q along unit t.
double across(const cv::Point2d& q, const cv::Point2d& t, double x, double y) {
  return (x - q.x) * t.y - (y - q.y) * t.x;
}

// Least squares of crossings b against u on a line b = c0 + c1 u.
struct LineSums {
  double s[3] = {}, r[3] = {};
  int count = 0;
  void add(double u, double b) {
    s[0] += 1, s[1] += u, s[2] += u * u;
    r[0] += b, r[1] += u * b, r[2] += b * b;
    ++count;
  }
  bool solve(double& c0, double& c1) const {
    const double det = s[0] * s[2] - s[1] * s[1];
    if (!(std::fabs(det) > 0)) return false;
    c0 = (s[2] * r[0] - s[1] * r[1]) / det;
    c1 = (s[0] * r[1] - s[1] * r[0]) / det;
    return true;
  }
  // The crossings' mean squared distance from the line c0 + c1 u.
  double residual(double c0, double c1) const { return (r[2] - c0 * r[0] - c1 * r[1]) / count; }
};

// Where the edge along t through q crosses each pixel row or column near q,
// fitted as a line bent by `bend` (b'' / 2 along the scan axis, from the
// grid's own sag); false when too few crossings are clean. Each crossing is
// the centroid of the differences across a band of pixels, written as the
// share of the band on the near side of the edge: with the levels on
// either side pooled over the crossings of each half of the line, rather
// than taken from the band's ends, its noise is that of the pixels on the
// ramp alone. `width`, when given, reads the values whose edge tells
// whether the line is sharp, in place of `in`'s.
// `band_half` 0 takes the band for the window; `blur`, when given, takes the
// edge's width however wide (the mean variance of its differences, px^2)
// in place of refusing a blurred one.
bool edgeCurve(const EdgeReader& in, const cv::Point2d& q, const cv::Point2d& t, const cv::Point2d& other, int h,
               double length, double bend, EdgeCurve& curve, ramp_phase& ramp, const EdgeReader* width,
               int band_half = 0, double* blur = nullptr) {
  curve.along_x = std::fabs(t.x) >= std::fabs(t.y);
  const double ta = curve.along_x ? t.x : t.y, tb = curve.along_x ? t.y : t.x;
  const double qa = curve.along_x ? q.x : q.y, qb = curve.along_x ? q.y : q.x;
  const int limit_a = curve.along_x ? in.cols() : in.rows(), limit_b = curve.along_x ? in.rows() : in.cols();
  curve.a0 = qa;
  curve.window = 0;
  // A wider window is asked for a coarser image: the band widens with it.
  const bool wide = band_half > 0;
  if (!wide) band_half = std::max(kEdgeBand, h / 4);
  const int band = 2 * band_half + 2;
  struct Station {
    double u;
    int first;
    double v[2 * kMostEdgeBand + 2];
    double w[2 * kMostEdgeBand + 2];
  };
  if (band_half > kMostEdgeBand) return false;
  thread_local std::vector<Station> stations;
  thread_local std::vector<std::pair<double, double>> crossings;
  stations.clear();
  crossings.clear();
  // Levels before and after the edge (along the scan) on each half of the line.
  double level[2][2] = {}, counted[2] = {};
  const int reach = static_cast<int>(std::floor(length * std::fabs(ta)));
  for (int m = -reach; m <= reach; ++m) {
    const int a = static_cast<int>(std::lround(qa)) + m;
    if (a < 0 || a >= limit_a) continue;
    const double u = a - qa;
    if (std::fabs(u / ta) < kEdgeClear + band_half) continue;
    const double predicted = qb + u * tb / ta + bend * u * u;
    Station st;
    st.u = u;
    st.first = static_cast<int>(std::floor(predicted)) - band_half;
    if (st.first < 0 || st.first + band > limit_b) continue;
    const auto px = [&](int b) { return curve.along_x ? cv::Point(a, b) : cv::Point(b, a); };
    // The band must stay clear of the other line.
    const cv::Point e0 = px(st.first), e1 = px(st.first + band - 1);
    const double d0 = across(q, other, e0.x, e0.y), d1 = across(q, other, e1.x, e1.y);
    if (d0 * d1 <= 0 || std::min(std::fabs(d0), std::fabs(d1)) < kEdgeClear) continue;
    bool clean = true;
    for (int i = 0; i < band && clean; ++i) {
      const cv::Point p = px(st.first + i);
      clean = in.read(p.x, p.y, st.v[i]) && (!width || width->read(p.x, p.y, st.w[i]));
    }
    if (!clean) continue;
    const int half = u < 0 ? 0 : 1;
    level[half][0] += st.v[0] + st.v[1];
    level[half][1] += st.v[band - 2] + st.v[band - 1];
    counted[half] += 2;
    stations.push_back(st);
  }
  for (int half = 0; half < 2; ++half)
    if (counted[half] > 0) level[half][0] /= counted[half], level[half][1] /= counted[half];
  LineSums line;
  double spread = 0, spread_weight = 0;
  for (const Station& st : stations) {
    const int half = st.u < 0 ? 0 : 1;
    const double near = level[half][0], far = level[half][1], step = far - near;
    if (std::fabs(step) < kLeastStep * 255) continue;
    // The band's ends on the levels: a ramp wider than the band, or a
    // shadow across the line, would move the share.
    if (std::fabs(st.v[0] - near) > kLevelSpread * std::fabs(step) ||
        std::fabs(st.v[band - 1] - far) > kLevelSpread * std::fabs(step))
      continue;
    double share = 0;
    for (int i = 1; i < band - 1; ++i) share += (far - st.v[i]) / step;
    const double crossing = st.first + 0.5 + share;
    // The differences' spread about the crossing: the edge's width.
    if (width) {
      // About the other values' own crossing, as a share of their own step.
      const double whole = st.w[band - 1] - st.w[0];
      if (!(std::fabs(whole) >= kLeastStep * 255)) continue;
      double centre = 0;
      for (int i = 1; i < band; ++i) centre += (st.w[i] - st.w[i - 1]) / whole * (st.first + i - 0.5);
      for (int i = 1; i < band; ++i) {
        const double d = (st.w[i] - st.w[i - 1]) / whole, x = st.first + i - 0.5 - centre;
        spread += d * x * x, spread_weight += d;
      }
    } else {
      for (int i = 1; i < band; ++i) {
        const double d = (st.v[i] - st.v[i - 1]) / step, x = st.first + i - 0.5 - crossing;
        spread += d * x * x, spread_weight += d;
      }
    }
    const double predicted = qb + st.u * tb / ta + bend * st.u * st.u;
    // An edge beyond the band's middle is not where the start placed it.
    if (!(std::fabs(crossing - predicted) <= band_half - 1)) continue;
    for (int i = 1; i < band - 1; ++i) ramp.add((far - st.v[i]) / step);
    const double b = crossing - bend * st.u * st.u;
    line.add(st.u, b);
    if (std::fabs(st.u) <= h * std::fabs(ta)) ++curve.window;
    if (wide) crossings.emplace_back(st.u, b);
  }
  if (line.count < kLeastCrossings) return false;
  // A blurred edge's tails reach the band's ends, which then move its
  // crossings with where the band falls on the pixels (on renders blurred
  // by sigma 0.5 and 1 px some sets' field error doubled): it is read again
  // over a band that holds its tails.
  if (!(spread_weight > 0)) return false;
  if (blur) *blur = spread / spread_weight;
  if (!blur && !(spread <= kSharpSpread * spread_weight)) return false;
  if (!line.solve(curve.c0, curve.c1)) return false;
  if (wide) {
    // A wide band holds more of what crosses the edge (a shadow's edge):
    // crossings far off the line among the others leave the fit.
    thread_local std::vector<double> off;
    off.clear();
    for (const auto& [u, b] : crossings) off.push_back(std::fabs(b - curve.c0 - curve.c1 * u));
    std::nth_element(off.begin(), off.begin() + off.size() / 2, off.end());
    const double bound = std::max(kLeastOutlier, kOutlierSpread * off[off.size() / 2]);
    LineSums kept;
    for (const auto& [u, b] : crossings)
      if (std::fabs(b - curve.c0 - curve.c1 * u) <= bound) kept.add(u, b);
    if (kept.count < kLeastCrossings || !kept.solve(curve.c0, curve.c1)) return false;
    line = kept;
  }
  // Crossings that scatter about the line are not one straight edge.
  if (!(line.residual(curve.c0, curve.c1) <= kEdgeScatter * kEdgeScatter)) return false;
  curve.c2 = bend;
  curve.count = line.count;
  return std::isfinite(curve.c0) && std::isfinite(curve.c1);
}

// The point of a curve at q's place along its scan, and its direction there.
void curvePoint(const EdgeCurve& c, const cv::Point2d& q, cv::Point2d& p, cv::Point2d& d) {
  const double a = c.along_x ? q.x : q.y;
  const double b = c.at(a), k = c.slope(a);
  p = c.along_x ? cv::Point2d(a, b) : cv::Point2d(b, a);
  d = c.along_x ? cv::Point2d(1, k) : cv::Point2d(k, 1);
}

}  // namespace

size_t refine_edge_corners(const cv::Mat& source, int channel, double gamma, cv::Point2f* points, int32_t columns,
                           int32_t rows, int32_t half_window, std::vector<uint8_t>& moved) {
  moved.clear();
  if (!points || columns < 2 || rows < 2 || half_window < kEdgeBand + 3 || source.dims != 2) return 0;
  if (!(source.depth() == CV_8U || source.depth() == CV_32F) || channel < -1 || channel >= source.channels()) return 0;
  if (channel < 0 && !(source.depth() == CV_8U && source.channels() >= 3)) return 0;
  if (!(gamma > 0 && gamma <= 10)) return 0;
  if (static_cast<int64_t>(columns) * rows > INT32_MAX) return 0;
  const int n = columns * rows;
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) return 0;
  const EdgeReader in(source, channel, gamma);
  // The brightness mix sums three edges the lens's lateral colour sets
  // apart (by a pixel and more at a large frame's edges), a ramp wider than
  // any one colour's: whether an edge is sharp is told by green, the mix's
  // largest share, on which the lateral colour spreads nothing. Left to the
  // mix, the outer corners of a 4000 x 3000 frame were taken for blurred
  // and a third of each view kept the colours' saddle fits.
  std::optional<EdgeReader> green;
  if (channel < 0) green.emplace(source, 1, gamma);
  const EdgeReader* width = green ? &*green : nullptr;
  const std::vector<cv::Point2f> first(points, points + n);
  moved.assign(static_cast<size_t>(n), 0);
  std::vector<std::pair<int, cv::Point2f>> found;
  // Each corner from its lines, read within the window (whole_side false)
  // or half-way to the nearest corner.
  const auto place = [&](bool whole_side, ramp_phase& ramp) {
    found.clear();
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const int k = j * columns + i;
        const auto at = [&](int ii, int jj) { return cv::Point2d(first[jj * columns + ii]); };
        // The lines' directions from the neighbours along the row and the column.
        cv::Point2d t[2] = {at(std::min(i + 1, columns - 1), j) - at(std::max(i - 1, 0), j),
                            at(i, std::min(j + 1, rows - 1)) - at(i, std::max(j - 1, 0))};
        double nearest = DBL_MAX;
        bool usable = true;
        for (cv::Point2d& d : t) {
          const double length = std::hypot(d.x, d.y);
          if (!(length > 0)) usable = false;
          d *= length > 0 ? 1 / length : 0;
        }
        if (!usable) continue;
        for (int o = 0; o < 4; ++o) {
          const int ii = i + (o == 0) - (o == 1), jj = j + (o == 2) - (o == 3);
          if (ii < 0 || jj < 0 || ii >= columns || jj >= rows) continue;
          nearest = std::min(nearest, cv::norm(at(i, j) - at(ii, jj)));
        }
        // Within the saddle fit's share of the nearest corner's distance, so
        // that no other corner's edges reach the bands.
        const int h = std::min(half_window, static_cast<int>(std::floor(0.45 * nearest)));
        if (h < kEdgeBand + 3) continue;
        const cv::Point2d q = at(i, j);
        // Each line's bend along its scan axis, from the parabola through the
        // corner and its neighbours on the line.
        const auto bendOf = [&](const cv::Point2d& a, const cv::Point2d& m, const cv::Point2d& b) {
          const bool along_x = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
          const double u0 = along_x ? a.x - m.x : a.y - m.y, u1 = along_x ? b.x - m.x : b.y - m.y;
          const double v0 = along_x ? a.y - m.y : a.x - m.x, v1 = along_x ? b.y - m.y : b.x - m.x;
          // v = k u + c u^2 through both: c from the two equations.
          const double den = u0 * u1 * (u1 - u0);
          return std::fabs(den) > 0 ? (v1 * u0 - v0 * u1) / den : 0.0;
        };
        const int ic = std::clamp(i, 1, columns - 2), jc = std::clamp(j, 1, rows - 2);
        const double bends[2] = {columns >= 3 ? bendOf(at(ic - 1, j), at(ic, j), at(ic + 1, j)) : 0.0,
                                 rows >= 3 ? bendOf(at(i, jc - 1), at(i, jc), at(i, jc + 1)) : 0.0};
        EdgeCurve curve[2];
        const double length = whole_side ? kSideReach * nearest : h;
        bool blurred = false;
        const auto line = [&](int l) {
          double blur = 0;
          if (!edgeCurve(in, q, t[l], t[1 - l], h, length, bends[l], curve[l], ramp, width, 0, &blur)) return false;
          if (blur <= kSharpSpread) return true;
          // Blurred: over a band that holds the ramp's tails on either side
          // of the start's error, and along half the side, as the wider
          // band leaves fewer crossings within the window.
          const int wide = std::max(kEdgeBand, static_cast<int>(std::ceil(kBlurTails * std::sqrt(blur) + 1.5)));
          if (wide > kMostEdgeBand) return false;
          blurred = true;
          ramp_phase none;
          const double reach = std::max(length, kSideReach * nearest), narrow = blur;
          const int window = curve[l].window, window_band = std::max(kEdgeBand, h / 4);
          if (!edgeCurve(in, q, t[l], t[1 - l], h, reach, bends[l], curve[l], none, width, wide, &blur)) return false;
          // The start (the saddle fit) is kept where the lines would place
          // the corner with more noise than it has. Not a JPEG brightness
          // mix's: its start is the colours' mix, and held to the colours'
          // limit or a looser one it moved the JPEG sets' fields both ways
          // (0.039 to 0.113 px and 0.072 to 0.135 on two fresh seeds' small
          // boards).
          if (channel >= 0 && double(wide) * window > kWideNoise * window_band * curve[l].count) return false;
          // A clean step: the wider band finds the width the window's did,
          // and no other edge (a shadow's beside the line) within it.
          return blur <= kBlurAgree * narrow;
        };
        if (!line(0) || !line(1)) continue;
        // The curves' meeting: their tangents' crossing, taken again from there.
        cv::Point2d c = q;
        bool met = true;
        for (int it = 0; it < 4 && met; ++it) {
          cv::Point2d p0, d0, p1, d1;
          curvePoint(curve[0], c, p0, d0);
          curvePoint(curve[1], c, p1, d1);
          const double det = d0.x * d1.y - d0.y * d1.x;
          if (!(std::fabs(det) > 1e-6)) {
            met = false;
            break;
          }
          const cv::Point2d w = p1 - p0;
          const double s0 = (w.x * d1.y - w.y * d1.x) / det;
          c = p0 + s0 * d0;
        }
        if (!met || !std::isfinite(c.x) || !std::isfinite(c.y) || cv::norm(c - q) > (blurred ? kBlurMove : kEdgeMove))
          continue;
        found.emplace_back(k, cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y)));
      }
  };
  // Box pixels keep the window's lines; points' pixels take the longer ones.
  // The brightness mix takes the longer ones whatever its pixels: its
  // colours' edges, apart by the lateral colour, leave its shares on no
  // step to tell points' pixels by, and read along half the side its
  // corners came closer on JPEGs of both kinds. With green's width, on
  // renders of four cameras of 3 x 3 points each view's RMS error (their
  // median) fell from between 0.026 and 0.048 px to between 0.010 and 0.025
  // at quality 85 (0.016-0.047 to 0.006-0.021 at 95), on four of sharp box
  // pixels from 0.018-0.031 to 0.007-0.020 (0.009-0.027 to 0.004-0.018).
  ramp_phase ramp, unused;
  if (channel < 0) {
    place(true, unused);
  } else {
    place(false, ramp);
    if (ramp.stepped())
      place(true, unused);
    else if (!ramp.even())
      return 0;
  }
  for (const auto& [k, at] : found) {
    points[k] = at;
    moved[static_cast<size_t>(k)] = 1;
  }
  return found.size();
}
