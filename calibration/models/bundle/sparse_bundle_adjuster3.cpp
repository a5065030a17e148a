#include "calibration/models/bundle/sparse_bundle_adjuster3.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <emmintrin.h>
#include <stdexcept>
#include <utility>

#include "calibration/models/models/cholesky.h"
#include "calibration/models/models/lapack.h"
#include "calibration/models/models/rotations.h"
#include "calibration/models/solver/camera_point_functions.h"

namespace kelbo_pmt {

namespace {

// Pivot of the reduced system's Cholesky factor, as a share of its diagonal
// entry, at or below which the system counts as nearly singular.
constexpr double kNearlySingular = 1e-10;

// Projection of the two instantiations.
void project_point(const rectilinear_camera& c, int kind, double x, double y, double* u, double* v) {
  project_rectilinear(c.focal, c.centre, c.coefficients, kind, x, y, u, v);
}
void project_point(const fisheye_camera& c, int kind, double x, double y, double* u, double* v) {
  project_fisheye(c, kind, x, y, u, v);
}
void project_point_derivatives(const rectilinear_camera& c, int kind, double x, double y, double* dP, double* own,
                               std::size_t own_stride, double* cam, std::size_t cam_stride) {
  project_rectilinear_derivatives(c.focal, c.centre, c.coefficients, kind, x, y, dP, 2, own, own_stride, cam,
                                  cam_stride);
}
void project_point_derivatives(const fisheye_camera& c, int kind, double x, double y, double* dP, double*, std::size_t,
                               double* cam, std::size_t cam_stride) {
  project_fisheye_derivatives(c, kind, x, y, dP, cam, cam_stride);
}

// out (2 x k, row stride `stride`) = dP (2 x 2) * M (2 x k, row stride k);
// inlined, where k is known, into each observation's derivatives.
[[gnu::always_inline]] inline void mul_2x2(const double* dP, const double* M, std::size_t k, double* out,
                                           std::size_t stride) {
  for (std::size_t c = 0; c < k; ++c) {
    out[c] = dP[0] * M[c] + dP[1] * M[k + c];
    out[stride + c] = dP[2] * M[c] + dP[3] * M[k + c];
  }
}

// o[j] += v * b[j] for j in [0, n): two lanes at a time, each a product
// then a sum as the plain loop rounds them.
inline void add_scaled(double v, const double* b, double* o, std::size_t n) {
  const __m128d vv = _mm_set1_pd(v);
  std::size_t j = 0;
  for (; j + 2 <= n; j += 2) _mm_storeu_pd(o + j, _mm_add_pd(_mm_loadu_pd(o + j), _mm_mul_pd(vv, _mm_loadu_pd(b + j))));
  for (; j < n; ++j) o[j] += v * b[j];
}

// o[j] = (o[j] + v * b[j]) + w * c[j] for j in [0, n): two rows' terms at
// once, each element summed in the order of one row after the other.
inline void add_scaled2(double v, const double* b, double w, const double* c, double* o, std::size_t n) {
  const __m128d vv = _mm_set1_pd(v), ww = _mm_set1_pd(w);
  std::size_t j = 0;
  for (; j + 2 <= n; j += 2) {
    const __m128d t = _mm_add_pd(_mm_loadu_pd(o + j), _mm_mul_pd(vv, _mm_loadu_pd(b + j)));
    _mm_storeu_pd(o + j, _mm_add_pd(t, _mm_mul_pd(ww, _mm_loadu_pd(c + j))));
  }
  for (; j < n; ++j) o[j] = (o[j] + v * b[j]) + w * c[j];
}

// o += v * b + w * c as above, a zero factor's row left out as the single
// row sums leave it.
inline void add_row_pair(double v, const double* b, double w, const double* c, double* o, std::size_t n) {
  if (v == 0.0) {
    if (w != 0.0) add_scaled(w, c, o, n);
  } else if (w == 0.0) {
    add_scaled(v, b, o, n);
  } else {
    add_scaled2(v, b, w, c, o, n);
  }
}

// out[j] = sum over rows r of V[r * sv] * B[r * sb + j] for j < 2P (+ 1 when
// Odd): each element summed row after row from 0, a zero factor's row left
// out, as the row-by-row sums of add_scaled round it, but with the sums held
// in registers for the whole column instead of reloaded for every row.
template <std::size_t P, bool Odd>
void column_sums_fixed(const double* V, std::size_t sv, const double* B, std::size_t sb, std::size_t rows,
                       double* out) {
  __m128d acc[P + 1];
  for (__m128d& a : acc) a = _mm_setzero_pd();
  for (std::size_t r = 0; r < rows; ++r) {
    const double v = V[r * sv];
    if (v == 0.0) continue;
    const __m128d vv = _mm_set1_pd(v);
    const double* b = B + r * sb;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((acc[I] = _mm_add_pd(acc[I], _mm_mul_pd(vv, _mm_loadu_pd(b + 2 * I)))), ...);
    }
    (std::make_index_sequence<P>{});
    if constexpr (Odd) acc[P] = _mm_add_sd(acc[P], _mm_mul_sd(vv, _mm_load_sd(b + 2 * P)));
  }
  for (std::size_t p = 0; p < P; ++p) _mm_storeu_pd(out + 2 * p, acc[p]);
  if constexpr (Odd) _mm_store_sd(out + 2 * P, acc[P]);
}

using column_kernel = void (*)(const double*, std::size_t, const double*, std::size_t, std::size_t, double*);
constexpr std::size_t kColumnBlock = 16;

template <std::size_t... W>
constexpr std::array<column_kernel, sizeof...(W)> column_kernels(std::index_sequence<W...>) {
  return {&column_sums_fixed<(W + 1) / 2, (W + 1) % 2 == 1>...};
}
constexpr auto kColumnKernels = column_kernels(std::make_index_sequence<kColumnBlock>{});

// out[j] = sum over `rows` rows of V[r * sv] * B[r * sb + j], j < width, in
// blocks of columns that fit the registers.
void column_sums(const double* V, std::size_t sv, const double* B, std::size_t sb, std::size_t width, std::size_t rows,
                 double* out) {
  for (std::size_t c = 0; c < width; c += kColumnBlock)
    kColumnKernels[std::min(kColumnBlock, width - c) - 1](V, sv, B + c, sb, rows, out + c);
}

// column_sums for the two factor columns V and V + 1 at once, which share
// each row's loads of B: out0[j] and out1[j], j < 2P (+ 1 when Odd), summed
// row after row from 0 as column_sums sums them, but without leaving out a
// zero factor's row. That is the same sum to the last bit as long as B's
// entries are finite: a sum started at +0 never becomes -0, and adding
// +-0 to it changes nothing.
template <std::size_t P, bool Odd>
void column_pair_sums_fixed(const double* V, std::size_t sv, const double* B, std::size_t sb, std::size_t rows,
                            double* out0, double* out1) {
  __m128d acc0[P + 1], acc1[P + 1];
  for (std::size_t p = 0; p <= P; ++p) acc0[p] = acc1[p] = _mm_setzero_pd();
  for (std::size_t r = 0; r < rows; ++r) {
    const double* v = V + r * sv;
    const __m128d v0 = _mm_set1_pd(v[0]), v1 = _mm_set1_pd(v[1]);
    const double* b = B + r * sb;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((acc0[I] = _mm_add_pd(acc0[I], _mm_mul_pd(v0, _mm_loadu_pd(b + 2 * I))),
        acc1[I] = _mm_add_pd(acc1[I], _mm_mul_pd(v1, _mm_loadu_pd(b + 2 * I)))),
       ...);
    }
    (std::make_index_sequence<P>{});
    if constexpr (Odd) {
      const __m128d x = _mm_load_sd(b + 2 * P);
      acc0[P] = _mm_add_sd(acc0[P], _mm_mul_sd(v0, x));
      acc1[P] = _mm_add_sd(acc1[P], _mm_mul_sd(v1, x));
    }
  }
  for (std::size_t p = 0; p < P; ++p) {
    _mm_storeu_pd(out0 + 2 * p, acc0[p]);
    _mm_storeu_pd(out1 + 2 * p, acc1[p]);
  }
  if constexpr (Odd) {
    _mm_store_sd(out0 + 2 * P, acc0[P]);
    _mm_store_sd(out1 + 2 * P, acc1[P]);
  }
}

using column_pair_kernel = void (*)(const double*, std::size_t, const double*, std::size_t, std::size_t, double*,
                                    double*);
// Two sets of accumulators for up to ten columns fit the sixteen registers.
constexpr std::size_t kPairBlock = 10;

template <std::size_t... W>
constexpr std::array<column_pair_kernel, sizeof...(W)> column_pair_kernels(std::index_sequence<W...>) {
  return {&column_pair_sums_fixed<(W + 1) / 2, (W + 1) % 2 == 1>...};
}
constexpr auto kColumnPairKernels = column_pair_kernels(std::make_index_sequence<kPairBlock>{});

void column_pair_sums(const double* V, std::size_t sv, const double* B, std::size_t sb, std::size_t width,
                      std::size_t rows, double* out0, double* out1) {
  for (std::size_t c = 0; c < width; c += kPairBlock)
    kColumnPairKernels[std::min(kPairBlock, width - c) - 1](V, sv, B + c, sb, rows, out0 + c, out1 + c);
}

// at_b's fresh product (add false) and at_a for finite A and B, two rows of
// the product a pass. at_a's second row of a pair also takes the column
// before its diagonal, which the copy into the lower triangle overwrites
// with the same value.
void at_b_finite(const double* A, std::size_t sa, std::size_t a, const double* B, std::size_t sb, std::size_t b,
                 std::size_t rows, double* out) {
  std::size_t i = 0;
  for (; i + 2 <= a; i += 2) column_pair_sums(A + i, sa, B, sb, b, rows, out + i * b, out + (i + 1) * b);
  if (i < a) column_sums(A + i, sa, B, sb, b, rows, out + i * b);
}

void at_a_finite(const double* A, std::size_t sa, std::size_t a, std::size_t rows, double* out) {
  std::size_t i = 0;
  for (; i + 2 <= a; i += 2)
    column_pair_sums(A + i, sa, A + i, sa, a - i, rows, out + i * a + i, out + (i + 1) * a + i);
  if (i < a) column_sums(A + i, sa, A + i, sa, a - i, rows, out + i * a + i);
  for (std::size_t r = 1; r < a; ++r)
    for (std::size_t j = 0; j < r; ++j) out[r * a + j] = out[j * a + r];
}

// Over the row pairs of J (`rows` rows, stride apart): out[j] for j < 2P
// (+ 1 when Odd) summed from 0, pair after pair, as (out + b b) + c c
// (Squares) or (out + f0 b) + f1 c with f the pair's residuals, the rows b
// and c: each element summed in the order of one row after the other, as
// add_scaled2 sums them, but held in registers for the whole column.
template <std::size_t P, bool Odd, bool Squares>
void row_pair_sums_fixed(const double* J, std::size_t stride, const double* f, std::size_t rows, double* out) {
  __m128d acc[P + 1];
  for (__m128d& a : acc) a = _mm_setzero_pd();
  for (std::size_t r = 0; r + 2 <= rows; r += 2) {
    const double* b = J + r * stride;
    const double* c = b + stride;
    if constexpr (Squares) {
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((acc[I] = _mm_add_pd(_mm_add_pd(acc[I], _mm_mul_pd(_mm_loadu_pd(b + 2 * I), _mm_loadu_pd(b + 2 * I))),
                              _mm_mul_pd(_mm_loadu_pd(c + 2 * I), _mm_loadu_pd(c + 2 * I)))),
         ...);
      }
      (std::make_index_sequence<P>{});
      if constexpr (Odd) {
        const __m128d x = _mm_load_sd(b + 2 * P), y = _mm_load_sd(c + 2 * P);
        acc[P] = _mm_add_sd(_mm_add_sd(acc[P], _mm_mul_sd(x, x)), _mm_mul_sd(y, y));
      }
    } else {
      const __m128d v = _mm_set1_pd(f[r]), w = _mm_set1_pd(f[r + 1]);
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((acc[I] = _mm_add_pd(_mm_add_pd(acc[I], _mm_mul_pd(v, _mm_loadu_pd(b + 2 * I))),
                              _mm_mul_pd(w, _mm_loadu_pd(c + 2 * I)))),
         ...);
      }
      (std::make_index_sequence<P>{});
      if constexpr (Odd)
        acc[P] = _mm_add_sd(_mm_add_sd(acc[P], _mm_mul_sd(v, _mm_load_sd(b + 2 * P))),
                            _mm_mul_sd(w, _mm_load_sd(c + 2 * P)));
    }
  }
  for (std::size_t p = 0; p < P; ++p) _mm_storeu_pd(out + 2 * p, acc[p]);
  if constexpr (Odd) _mm_store_sd(out + 2 * P, acc[P]);
}

using row_pair_kernel = void (*)(const double*, std::size_t, const double*, std::size_t, double*);

template <bool Squares, std::size_t... W>
constexpr std::array<row_pair_kernel, sizeof...(W)> row_pair_kernels(std::index_sequence<W...>) {
  return {&row_pair_sums_fixed<(W + 1) / 2, (W + 1) % 2 == 1, Squares>...};
}
constexpr auto kSquareKernels = row_pair_kernels<true>(std::make_index_sequence<kColumnBlock>{});
constexpr auto kGradientKernels = row_pair_kernels<false>(std::make_index_sequence<kColumnBlock>{});

// out[j] for j < width over the row pairs of J: the sums of squares when f
// is null, else the residual-weighted sums.
void row_pair_sums(const double* J, std::size_t stride, const double* f, std::size_t width, std::size_t rows,
                   double* out) {
  for (std::size_t c = 0; c < width; c += kColumnBlock) {
    const std::size_t w = std::min(kColumnBlock, width - c) - 1;
    (f ? kGradientKernels[w] : kSquareKernels[w])(J + c, stride, f, rows, out + c);
  }
}

// A^T B over `rows` rows: A rows x a (stride sa), B rows x b (stride sb);
// out a x b (row-major, stride b), accumulated when `add`.
void at_b(const double* A, std::size_t sa, std::size_t a, const double* B, std::size_t sb, std::size_t b,
          std::size_t rows, double* out, bool add) {
  if (!add) {
    for (std::size_t i = 0; i < a; ++i) column_sums(A + i, sa, B, sb, b, rows, out + i * b);
    return;
  }
  std::size_t r = 0;
  for (; r + 2 <= rows; r += 2) {
    const double *ar = A + r * sa, *ar1 = ar + sa;
    const double *br = B + r * sb, *br1 = br + sb;
    for (std::size_t i = 0; i < a; ++i) add_row_pair(ar[i], br, ar1[i], br1, out + i * b, b);
  }
  for (; r < rows; ++r) {
    const double* ar = A + r * sa;
    const double* br = B + r * sb;
    for (std::size_t i = 0; i < a; ++i) {
      const double v = ar[i];
      if (v == 0.0) continue;
      add_scaled(v, br, out + i * b, b);
    }
  }
}

// A^T A over `rows` rows of A (rows x a, stride sa); out a x a. Only the
// upper triangle is summed and the lower one copied from it: each product
// is the same either way round, so this equals the full product to the
// last bit at about half its cost.
void at_a(const double* A, std::size_t sa, std::size_t a, std::size_t rows, double* out) {
  for (std::size_t i = 0; i < a; ++i) column_sums(A + i, sa, A + i, sa, a - i, rows, out + i * a + i);
  for (std::size_t i = 1; i < a; ++i)
    for (std::size_t j = 0; j < i; ++j) out[i * a + j] = out[j * a + i];
}

// out (a x b) = M (a x a) * W (a x b)
void small_mul(const double* M, std::size_t a, const double* W, std::size_t b, double* out) {
  for (std::size_t i = 0; i < a; ++i)
    for (std::size_t j = 0; j < b; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < a; ++k) s += M[i * a + k] * W[k * b + j];
      out[i * b + j] = s;
    }
}

// out (b x c) -= A^T (a x b)^T * B (a x c), with out's row stride `so`.
void sub_at_b(const double* A, std::size_t a, std::size_t b, const double* B, std::size_t c, double* out,
              std::size_t so) {
  for (std::size_t i = 0; i < b; ++i)
    for (std::size_t j = 0; j < c; ++j) {
      double s = 0.0;
      for (std::size_t k = 0; k < a; ++k) s += A[k * b + i] * B[k * c + j];
      out[i * so + j] -= s;
    }
}

// Whether every value is finite, two at a time and without a branch: v * 0
// is 0 for a finite v and NaN for an infinite or NaN one, and a NaN stays
// in the sum.
bool all_finite(const std::vector<double>& values) {
  const double* v = values.data();
  const std::size_t n = values.size();
  const __m128d zero = _mm_setzero_pd();
  __m128d sum = zero;
  std::size_t j = 0;
  for (; j + 2 <= n; j += 2) sum = _mm_add_pd(sum, _mm_mul_pd(_mm_loadu_pd(v + j), zero));
  if (j < n) sum = _mm_add_sd(sum, _mm_mul_sd(_mm_load_sd(v + j), zero));
  return _mm_movemask_pd(_mm_cmpunord_pd(sum, sum)) == 0;
}

double difference_step(double v) {
  const double h = std::fabs(v) * 0.00001;
  return h == 0.0 ? 0.00001 : h;
}

}  // namespace

template <class Camera>
sparse_bundle_adjuster3<Camera>::sparse_bundle_adjuster3(const bundle_problem<Camera>& problem, bool analytic_jacobian,
                                                         bool optimise)
    : camera_(problem.camera), kind_(problem.kind), images_(problem.images), analytic_jacobian_(analytic_jacobian) {
  try {
    size_problem(problem);
    load_initial_values(problem);
    setup_secondary_variables();
    if (!optimise) return;
    // Fewer residuals than unknowns cannot determine the parameters: report
    // failure rather than hand back the start values as a result.
    if (!driver_.run(*this, std::span<double>(x_), std::span<double>(residuals_))) failed_ = true;
    if (failed_) return;
    set_from_x(x_.data());
    for (double v : x_)
      if (!std::isfinite(v)) failed_ = true;
  } catch (...) {
    failed_ = true;
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::size_problem(const bundle_problem<Camera>& problem) {
  n_images_ = std::uint32_t(problem.image_counts.size());
  if (n_images_ == 0 || problem.images.size() != n_images_)
    throw std::invalid_argument("bundle adjuster: images and counts disagree");
  if (!is_supported_kind(camera_, kind_)) throw std::invalid_argument("bundle adjuster: unsupported camera kind");
  n_free_points_ = std::uint32_t(problem.free_points.size());
  n_fixed_points_ = std::uint32_t(problem.fixed_points.size());
  n_free_directions_ = std::uint32_t(problem.free_directions.size());
  n_fixed_directions_ = std::uint32_t(problem.fixed_directions.size());

  std::uint64_t total = 0;
  for (const auto& c : problem.image_counts)
    total += std::uint64_t(c.free_points) + c.fixed_points + c.free_directions + c.fixed_directions;
  // The counts are checked against the observations actually present.
  if (total != problem.observations.size()) throw std::invalid_argument("bundle adjuster: observation counts");

  n_camera_params_ = std::uint32_t(camera_param_count(camera_, kind_));
  image_param_count_.resize(n_images_);
  own_count_.resize(n_images_);
  image_offset_.resize(n_images_);
  n_image_params_ = 0;
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const bundle_image<Camera>& im = images_[i];
    if (im.kind != kind_) throw std::invalid_argument("bundle adjuster: image kind differs from the camera's");
    if (im.pose_mode < 0 || im.pose_mode > 3) throw std::invalid_argument("bundle adjuster: pose mode");
    own_count_[i] = std::uint32_t(image_intrinsic_count(camera_, kind_));
    const std::uint32_t pose = im.pose_mode == 0 ? 0 : im.pose_mode == 1 ? 5 : 6;
    image_param_count_[i] = own_count_[i] + pose;
    image_offset_[i] = n_camera_params_ + n_image_params_;
    n_image_params_ += image_param_count_[i];
  }
  h_ = std::size_t(n_camera_params_) + n_image_params_;
  points_offset_ = h_;
  x_directions_offset_ = points_offset_ + 3 * std::size_t(n_free_points_);
  all_directions_offset_ = points_offset_ + 3 * (std::size_t(n_free_points_) + n_fixed_points_);
  n_ = x_directions_offset_ + 2 * std::size_t(n_free_directions_);
  m_ = 2 * std::size_t(total);

  x_.assign(n_, 0.0);
  all_params_.assign(all_directions_offset_ + 2 * (std::size_t(n_free_directions_) + n_fixed_directions_), 0.0);
  observed_.assign(m_, 0.0);
  residuals_.assign(m_, 0.0);
  scratch_residuals_.assign(m_, 0.0);
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::pack_image(const bundle_image<Camera>& image, double* out) const {
  // Image-side intrinsics: none for every supported kind.
  if (image.pose_mode == 0) return;
  for (int k = 0; k < 3; ++k) *out++ = image.rotation_vector[k];
  if (image.pose_mode == 1) {
    *out++ = image.direction_angles[0];
    *out++ = image.direction_angles[1];
  } else {
    for (int k = 0; k < 3; ++k) *out++ = image.translation[k];
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::unpack_image(const double* in, bundle_image<Camera>& image) const {
  in = refresh_intrinsics(camera_, kind_, in, image.intrinsics);
  if (image.pose_mode == 0) return;
  for (int k = 0; k < 3; ++k) image.rotation_vector[k] = in[k];
  rotation_from_vector(image.rotation_vector, image.rotation, nullptr);
  in += 3;
  if (image.pose_mode == 1) {
    image.direction_angles[0] = in[0];
    image.direction_angles[1] = in[1];
    direction_from_angles(in[0], in[1], image.translation);
  } else {
    for (int k = 0; k < 3; ++k) image.translation[k] = in[k];
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::load_initial_values(const bundle_problem<Camera>& problem) {
  pack_camera(camera_, kind_, all_params_.data());
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    double* block = all_params_.data() + image_offset_[i];
    pack_image(images_[i], block);
    unpack_image(block, images_[i]);
    pack_image(images_[i], block);
  }
  double* pts = all_params_.data() + points_offset_;
  for (const auto& p : problem.free_points) pts = std::copy(p.begin(), p.end(), pts);
  for (const auto& p : problem.fixed_points) pts = std::copy(p.begin(), p.end(), pts);
  double* dirs = all_params_.data() + all_directions_offset_;
  for (const auto& d : problem.free_directions) dirs = std::copy(d.begin(), d.end(), dirs);
  for (const auto& d : problem.fixed_directions) dirs = std::copy(d.begin(), d.end(), dirs);
  std::copy(all_params_.begin(), all_params_.begin() + std::ptrdiff_t(x_directions_offset_), x_.begin());
  std::copy(all_params_.begin() + std::ptrdiff_t(all_directions_offset_),
            all_params_.begin() + std::ptrdiff_t(all_directions_offset_ + 2 * std::size_t(n_free_directions_)),
            x_.begin() + std::ptrdiff_t(x_directions_offset_));

  obs_free_point_count_.assign(n_images_, 0);
  obs_fixed_point_count_.assign(n_images_, 0);
  obs_free_direction_count_.assign(n_images_, 0);
  obs_fixed_direction_count_.assign(n_images_, 0);
  obs_.clear();
  obs_.reserve(m_ / 2);
  image_first_obs_.assign(std::size_t(n_images_) + 1, 0);
  free_point_obs_.clear();
  free_direction_obs_.clear();
  std::size_t source = 0;
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    image_first_obs_[i] = std::uint32_t(obs_.size());
    const image_observation_counts& c = problem.image_counts[i];
    const std::uint32_t per_kind[4] = {c.free_points, c.fixed_points, c.free_directions, c.fixed_directions};
    const std::uint32_t list_size[4] = {n_free_points_, n_fixed_points_, n_free_directions_, n_fixed_directions_};
    const std::uint32_t index_base[4] = {0, n_free_points_, 0, n_free_directions_};
    std::uint32_t* counters[4] = {&obs_free_point_count_[i], &obs_fixed_point_count_[i], &obs_free_direction_count_[i],
                                  &obs_fixed_direction_count_[i]};
    for (int k = 0; k < 4; ++k)
      for (std::uint32_t j = 0; j < per_kind[k]; ++j) {
        const bundle_observation& b = problem.observations[source++];
        if (b.point_index < 0 || std::uint32_t(b.point_index) >= list_size[k])
          throw std::out_of_range("bundle adjuster: observation index outside its point list");
        obs_ref o{obs_kind(k), i, index_base[k] + std::uint32_t(b.point_index), 0};
        if (k == free_point) {
          o.slot = std::uint32_t(free_point_obs_.size());
          free_point_obs_.push_back(std::uint32_t(obs_.size()));
        } else if (k == free_direction) {
          o.slot = std::uint32_t(free_direction_obs_.size());
          free_direction_obs_.push_back(std::uint32_t(obs_.size()));
        }
        observed_[2 * obs_.size()] = b.observed[0];
        observed_[2 * obs_.size() + 1] = b.observed[1];
        obs_.push_back(o);
        ++*counters[k];
      }
  }
  image_first_obs_[n_images_] = std::uint32_t(obs_.size());
  n_obs_free_points_ = n_obs_fixed_points_ = n_obs_free_directions_ = n_obs_fixed_directions_ = 0;
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    n_obs_free_points_ += obs_free_point_count_[i];
    n_obs_fixed_points_ += obs_fixed_point_count_[i];
    n_obs_free_directions_ += obs_free_direction_count_[i];
    n_obs_fixed_directions_ += obs_fixed_direction_count_[i];
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::setup_secondary_variables() {
  q_ = n_camera_params_;
  for (std::uint32_t p : image_param_count_) q_ = std::max<std::size_t>(q_, p);
  if (h_ > std::size_t(INT_MAX) / (h_ + 1)) throw std::length_error("bundle adjuster: system too large");

  // Workspace query for the reduced solve.
  const int h = int(h_), ld = std::max(1, h);
  double optimal = 0.0;
  int rank = 0, info = 0;
  lapack::gelss(h, h, 1, nullptr, ld, nullptr, ld, nullptr, -1.0, &rank, &optimal, -1, &info);
  if (info != 0)
    throw std::runtime_error("sparse_bundle_adjuster3::setup_secondary_variables(): LAPACK call (S/D)GELSS failed");
  const std::size_t lwork = std::max<std::size_t>(1, std::size_t(optimal));

  const std::size_t nc = n_camera_params_;
  jac_camera_.assign(m_ * nc, 0.0);
  image_jac_offset_.resize(n_images_);
  u_ii_offset_.resize(n_images_);
  std::size_t jac_image = 0, u_ii = 0;
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    image_jac_offset_[i] = jac_image;
    jac_image += 2 * std::size_t(image_first_obs_[i + 1] - image_first_obs_[i]) * image_param_count_[i];
    u_ii_offset_[i] = u_ii;
    u_ii += std::size_t(image_param_count_[i]) * image_param_count_[i];
  }
  jac_image_.assign(jac_image, 0.0);
  jac_free3_.assign(6 * std::size_t(n_obs_free_points_), 0.0);
  jac_free2_.assign(4 * std::size_t(n_obs_free_directions_), 0.0);
  U_cc_.assign(nc * nc, 0.0);
  U_ic_.assign(std::size_t(n_image_params_) * nc, 0.0);
  U_ii_.assign(u_ii, 0.0);
  W_3c_.assign(3 * std::size_t(n_free_points_) * nc, 0.0);
  W_2c_.assign(2 * std::size_t(n_free_directions_) * nc, 0.0);
  w_3i_offset_.resize(free_point_obs_.size());
  std::size_t w3 = 0;
  for (std::size_t s = 0; s < free_point_obs_.size(); ++s) {
    w_3i_offset_[s] = w3;
    w3 += 3 * std::size_t(image_param_count_[obs_[free_point_obs_[s]].image]);
  }
  w_2i_offset_.resize(free_direction_obs_.size());
  std::size_t w2 = 0;
  for (std::size_t s = 0; s < free_direction_obs_.size(); ++s) {
    w_2i_offset_[s] = w2;
    w2 += 2 * std::size_t(image_param_count_[obs_[free_direction_obs_[s]].image]);
  }
  W_3i_.assign(w3, 0.0);
  W_2i_.assign(w2, 0.0);
  V_3_.assign(9 * std::size_t(n_free_points_), 0.0);
  V_2_.assign(4 * std::size_t(n_free_directions_), 0.0);
  S_.assign(h_ * h_, 0.0);
  Y_3c_.assign(W_3c_.size(), 0.0);
  Y_2c_.assign(W_2c_.size(), 0.0);
  Y_3i_.assign(w3, 0.0);
  Y_2i_.assign(w2, 0.0);
  Vinv_3_.assign(V_3_.size(), 0.0);
  Vinv_2_.assign(V_2_.size(), 0.0);
  scratch_n_.assign(n_, 0.0);
  norm_js_pairs_.assign(2 * h_, 0.0);
  tmp1_.assign(q_ * q_, 0.0);
  tmp2_.assign(q_ * q_, 0.0);
  lapack_rhs_.assign(std::max<std::size_t>(1, h_), 0.0);
  lapack_singular_.assign(std::max<std::size_t>(1, h_), 0.0);
  lapack_matrix_.assign(std::max<std::size_t>(1, h_ * h_), 0.0);
  lapack_work_.assign(lwork, 0.0);
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::set_from_x(const double* x) {
  std::copy(x, x + x_directions_offset_, all_params_.begin());
  std::copy(x + x_directions_offset_, x + n_, all_params_.begin() + std::ptrdiff_t(all_directions_offset_));
  unpack_camera(all_params_.data(), kind_, camera_);
  for (std::uint32_t i = 0; i < n_images_; ++i) unpack_image(all_params_.data() + image_offset_[i], images_[i]);
}

template <class Camera>
const double* sparse_bundle_adjuster3<Camera>::point_of(const obs_ref& o) const {
  if (o.kind == free_point || o.kind == fixed_point)
    return all_params_.data() + points_offset_ + 3 * std::size_t(o.index);
  return all_params_.data() + all_directions_offset_ + 2 * std::size_t(o.index);
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::residual(const obs_ref& o, const double* point, const double* observed,
                                               double* r) {
  const bundle_image<Camera>& im = images_[o.image];
  const double* R = im.rotation;
  double Xc[3];
  if (o.kind == free_point || o.kind == fixed_point) {
    for (int k = 0; k < 3; ++k)
      Xc[k] = R[3 * k] * point[0] + R[3 * k + 1] * point[1] + R[3 * k + 2] * point[2] + im.translation[k];
  } else {
    const double a = point[0], b = point[1];
    const double d[3] = {std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
    for (int k = 0; k < 3; ++k) Xc[k] = R[3 * k] * d[0] + R[3 * k + 1] * d[1] + R[3 * k + 2] * d[2];
  }
  double u = 0.0, v = 0.0;
  if (Xc[2] != 0.0) project_point(im.intrinsics, kind_, Xc[0] / Xc[2], Xc[1] / Xc[2], &u, &v);
  r[0] = u - observed[0];
  r[1] = v - observed[1];
  // A point at zero depth has no image; a non-finite residual would poison
  // every later step. Both end the adjustment as a failure.
  if (Xc[2] == 0.0 || !std::isfinite(r[0]) || !std::isfinite(r[1])) {
    failed_ = true;
    r[0] = r[1] = 0.0;
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::evaluate(const double* x, double* f) {
  set_from_x(x);
  for (std::size_t k = 0; k < obs_.size(); ++k) residual(obs_[k], point_of(obs_[k]), &observed_[2 * k], f + 2 * k);
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::derivatives(const obs_ref& o, double* cam, double* img, double* pb) {
  const bundle_image<Camera>& im = images_[o.image];
  const double* R = im.rotation;
  const std::size_t nc = n_camera_params_, ni = image_param_count_[o.image], own = own_count_[o.image];
  const double* P = point_of(o);
  double q[3], Xc[3];
  double dvec[3] = {0, 0, 0};
  const bool is_point = o.kind == free_point || o.kind == fixed_point;
  if (is_point) {
    for (int k = 0; k < 3; ++k) {
      q[k] = R[3 * k] * P[0] + R[3 * k + 1] * P[1] + R[3 * k + 2] * P[2];
      Xc[k] = q[k] + im.translation[k];
    }
  } else {
    dvec[0] = std::cos(P[0]) * std::cos(P[1]);
    dvec[1] = std::sin(P[0]) * std::cos(P[1]);
    dvec[2] = std::sin(P[1]);
    for (int k = 0; k < 3; ++k) q[k] = Xc[k] = R[3 * k] * dvec[0] + R[3 * k + 1] * dvec[1] + R[3 * k + 2] * dvec[2];
  }
  const double z = Xc[2];
  if (z == 0.0 || !std::isfinite(z)) {
    failed_ = true;
    return;
  }
  const double x = Xc[0] / z, y = Xc[1] / z;
  double dP[4];
  project_point_derivatives(im.intrinsics, kind_, x, y, dP, own ? img : nullptr, ni, cam, nc);

  if (im.pose_mode != 0) {
    // Rotation increments act on the left of R, so they are taken at zero.
    const double A[6] = {-x * q[1] / z,          (x * q[0] + q[2]) / z, -q[1] / z,
                         -(y * q[1] + q[2]) / z, y * q[0] / z,          q[0] / z};
    mul_2x2(dP, A, 3, img + own, ni);
    if (!is_point) {
      const std::size_t nt = im.pose_mode == 1 ? 2 : 3;
      for (std::size_t c = 0; c < nt; ++c) img[own + 3 + c] = img[ni + own + 3 + c] = 0.0;
    } else if (im.pose_mode == 1) {
      const double a = im.direction_angles[0], b = im.direction_angles[1];
      const double B[4] = {(-std::sin(a) * std::cos(b) - x * std::cos(a)) / z, -std::cos(a) * std::sin(b) / z,
                           (-std::sin(a) * std::sin(b) - y * std::cos(a)) / z, std::cos(a) * std::cos(b) / z};
      mul_2x2(dP, B, 2, img + own + 3, ni);
    } else {
      const double B[6] = {1 / z, 0, -x / z, 0, 1 / z, -y / z};
      mul_2x2(dP, B, 3, img + own + 3, ni);
    }
  }
  if (pb) {
    double C[6];
    for (int k = 0; k < 3; ++k) {
      C[k] = (R[k] - x * R[6 + k]) / z;
      C[3 + k] = (R[3 + k] - y * R[6 + k]) / z;
    }
    if (is_point) {
      mul_2x2(dP, C, 3, pb, 3);
    } else {
      const double a = P[0], b = P[1];
      const double D[6] = {-std::sin(a) * std::cos(b),
                           -std::cos(a) * std::sin(b),
                           std::cos(a) * std::cos(b),
                           -std::sin(a) * std::sin(b),
                           0.0,
                           std::cos(b)};
      double CD[4];
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) CD[2 * r + c] = C[3 * r] * D[c] + C[3 * r + 1] * D[2 + c] + C[3 * r + 2] * D[4 + c];
      mul_2x2(dP, CD, 2, pb, 2);
    }
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::jacobian(const double* x, const double* f) {
  if (analytic_jacobian_) {
    set_from_x(x);
    const std::size_t nc = n_camera_params_;
    for (std::uint32_t i = 0; i < n_images_; ++i) {
      const std::size_t ni = image_param_count_[i];
      for (std::uint32_t k = image_first_obs_[i]; k < image_first_obs_[i + 1]; ++k) {
        const obs_ref& o = obs_[k];
        double* pb = o.kind == free_point       ? &jac_free3_[6 * std::size_t(o.slot)]
                     : o.kind == free_direction ? &jac_free2_[4 * std::size_t(o.slot)]
                                                : nullptr;
        derivatives(o, &jac_camera_[2 * std::size_t(k) * nc],
                    image_jac(i) + 2 * std::size_t(k - image_first_obs_[i]) * ni, pb);
      }
    }
  } else {
    jacobian_forward_difference(x, f);
  }
  if (!all_finite(jac_camera_) || !all_finite(jac_image_)) failed_ = true;
  accumulate_normal_equations();
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::image_step_add(std::uint32_t i, const double* x, const double* s,
                                                     double* out) const {
  const std::size_t own = own_count_[i];
  for (std::size_t k = 0; k < own; ++k) out[k] = x[k] + s[k];
  const bundle_image<Camera>& im = images_[i];
  if (im.pose_mode == 0) return;
  double Rs[9], Rx[9];
  rotation_from_vector(s + own, Rs, nullptr);
  rotation_from_vector(x + own, Rx, nullptr);
  mat3 Rn;
  mat3_multiply(Rs, Rx, Rn.data());
  vec3 w;
  rodrigues_inv(Rn, w, nullptr);
  for (int k = 0; k < 3; ++k) out[own + k] = w[std::size_t(k)];
  const std::size_t nt = im.pose_mode == 1 ? 2 : 3;
  for (std::size_t k = 0; k < nt; ++k) out[own + 3 + k] = x[own + 3 + k] + s[own + 3 + k];
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::step_add(const double* x, const double* s, double* out) {
  for (std::size_t k = 0; k < n_camera_params_; ++k) out[k] = x[k] + s[k];
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t off = image_offset_[i];
    image_step_add(i, x + off, s + off, out + off);
  }
  for (std::size_t k = points_offset_; k < n_; ++k) out[k] = x[k] + s[k];
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::jacobian_forward_difference(const double* x, const double* f) {
  set_from_x(x);
  const std::size_t nc = n_camera_params_;
  double* delta = tmp1_.data();
  double* moved = tmp2_.data();
  std::fill(delta, delta + q_, 0.0);
  double* r = scratch_residuals_.data();

  // Camera columns: every observation of every image moves.
  for (std::size_t c = 0; c < nc; ++c) {
    const double h = difference_step(all_params_[c]);
    delta[c] = h;
    for (std::size_t k = 0; k < nc; ++k) moved[k] = all_params_[k] + delta[k];
    unpack_camera(moved, kind_, camera_);
    for (std::uint32_t i = 0; i < n_images_; ++i) {
      unpack_image(all_params_.data() + image_offset_[i], images_[i]);
      for (std::uint32_t k = image_first_obs_[i]; k < image_first_obs_[i + 1]; ++k) {
        residual(obs_[k], point_of(obs_[k]), &observed_[2 * k], r + 2 * k);
        jac_camera_[2 * k * nc + c] = (r[2 * k] - f[2 * k]) / h;
        jac_camera_[(2 * k + 1) * nc + c] = (r[2 * k + 1] - f[2 * k + 1]) / h;
      }
    }
    delta[c] = 0.0;
  }
  unpack_camera(all_params_.data(), kind_, camera_);

  // Image columns: only the image's own observations move.
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i];
    const double* block = all_params_.data() + image_offset_[i];
    for (std::size_t c = 0; c < ni; ++c) {
      const double h = difference_step(block[c]);
      delta[c] = h;
      image_step_add(i, block, delta, moved);
      unpack_image(moved, images_[i]);
      for (std::uint32_t k = image_first_obs_[i]; k < image_first_obs_[i + 1]; ++k) {
        residual(obs_[k], point_of(obs_[k]), &observed_[2 * k], r + 2 * k);
        const std::size_t row = 2 * std::size_t(k - image_first_obs_[i]);
        image_jac(i)[row * ni + c] = (r[2 * k] - f[2 * k]) / h;
        image_jac(i)[(row + 1) * ni + c] = (r[2 * k + 1] - f[2 * k + 1]) / h;
      }
      delta[c] = 0.0;
    }
    unpack_image(block, images_[i]);
  }

  // Point and direction columns: one observation each.
  for (std::size_t k = 0; k < obs_.size(); ++k) {
    const obs_ref& o = obs_[k];
    if (o.kind != free_point && o.kind != free_direction) continue;
    const std::size_t dims = o.kind == free_point ? 3 : 2;
    double* block = o.kind == free_point ? &jac_free3_[6 * std::size_t(o.slot)] : &jac_free2_[4 * std::size_t(o.slot)];
    const double* P = point_of(o);
    for (std::size_t c = 0; c < dims; ++c) {
      double moved_point[3] = {P[0], P[1], dims == 3 ? P[2] : 0.0};
      const double h = difference_step(P[c]);
      moved_point[c] += h;
      residual(o, moved_point, &observed_[2 * k], r + 2 * k);
      block[c] = (r[2 * k] - f[2 * k]) / h;
      block[dims + c] = (r[2 * k + 1] - f[2 * k + 1]) / h;
    }
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::column_norms(double* c) {
  const std::size_t nc = n_camera_params_;
  std::fill(c, c + n_, 0.0);
  // Rows come in pairs, one per coordinate of an observation; the camera's
  // and each image's columns are summed over their rows in registers.
  row_pair_sums(jac_camera_.data(), nc, nullptr, nc, m_, c);
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i];
    const std::size_t rows = 2 * std::size_t(image_first_obs_[i + 1] - image_first_obs_[i]);
    row_pair_sums(image_jac(i), ni, nullptr, ni, rows, c + image_offset_[i]);
  }
  for (std::size_t s = 0; s < free_point_obs_.size(); ++s) {
    const std::size_t col = points_offset_ + 3 * std::size_t(obs_[free_point_obs_[s]].index);
    for (int e = 0; e < 6; ++e)
      c[col + std::size_t(e % 3)] += jac_free3_[6 * s + std::size_t(e)] * jac_free3_[6 * s + std::size_t(e)];
  }
  for (std::size_t s = 0; s < free_direction_obs_.size(); ++s) {
    const std::size_t col = x_directions_offset_ + 2 * std::size_t(obs_[free_direction_obs_[s]].index);
    for (int e = 0; e < 4; ++e)
      c[col + std::size_t(e % 2)] += jac_free2_[4 * s + std::size_t(e)] * jac_free2_[4 * s + std::size_t(e)];
  }
  for (std::size_t j = 0; j < n_; ++j) c[j] = std::sqrt(c[j]);
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::gradient(const double* f, double* g) {
  const std::size_t nc = n_camera_params_;
  std::fill(g, g + n_, 0.0);
  row_pair_sums(jac_camera_.data(), nc, f, nc, m_, g);
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i];
    const std::size_t first = 2 * std::size_t(image_first_obs_[i]);
    const std::size_t rows = 2 * std::size_t(image_first_obs_[i + 1] - image_first_obs_[i]);
    row_pair_sums(image_jac(i), ni, f + first, ni, rows, g + image_offset_[i]);
  }
  for (std::size_t s = 0; s < free_point_obs_.size(); ++s) {
    const std::size_t k = free_point_obs_[s];
    const std::size_t col = points_offset_ + 3 * std::size_t(obs_[k].index);
    for (std::size_t j = 0; j < 3; ++j)
      g[col + j] += jac_free3_[6 * s + j] * f[2 * k] + jac_free3_[6 * s + 3 + j] * f[2 * k + 1];
  }
  for (std::size_t s = 0; s < free_direction_obs_.size(); ++s) {
    const std::size_t k = free_direction_obs_[s];
    const std::size_t col = x_directions_offset_ + 2 * std::size_t(obs_[k].index);
    for (std::size_t j = 0; j < 2; ++j)
      g[col + j] += jac_free2_[4 * s + j] * f[2 * k] + jac_free2_[4 * s + 2 + j] * f[2 * k + 1];
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::accumulate_normal_equations() {
  const std::size_t nc = n_camera_params_;
  // A failed Jacobian (one not finite, among others) is not used: its sums
  // may then run either way.
  const bool finite = !failed_;
  if (finite)
    at_a_finite(jac_camera_.data(), nc, nc, m_, U_cc_.data());
  else
    at_a(jac_camera_.data(), nc, nc, m_, U_cc_.data());
  std::fill(W_3c_.begin(), W_3c_.end(), 0.0);
  std::fill(W_2c_.begin(), W_2c_.end(), 0.0);
  std::fill(V_3_.begin(), V_3_.end(), 0.0);
  std::fill(V_2_.begin(), V_2_.end(), 0.0);
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i];
    const std::size_t first = image_first_obs_[i];
    const std::size_t rows = 2 * (image_first_obs_[i + 1] - first);
    const double* Ji = image_jac(i);
    const double* Jc = &jac_camera_[2 * first * nc];
    if (finite) {
      at_b_finite(Ji, ni, ni, Jc, nc, nc, rows, &U_ic_[(image_offset_[i] - nc) * nc]);
      at_a_finite(Ji, ni, ni, rows, &U_ii_[u_ii_offset_[i]]);
    } else {
      at_b(Ji, ni, ni, Jc, nc, nc, rows, &U_ic_[(image_offset_[i] - nc) * nc], false);
      at_a(Ji, ni, ni, rows, &U_ii_[u_ii_offset_[i]]);
    }
    for (std::size_t k = first; coupled() && k < image_first_obs_[i + 1]; ++k) {
      const obs_ref& o = obs_[k];
      const double* Jck = &jac_camera_[2 * k * nc];
      const double* Jik = Ji + 2 * (k - first) * ni;
      if (o.kind == free_point) {
        const double* Jp = &jac_free3_[6 * std::size_t(o.slot)];
        at_b(Jp, 3, 3, Jck, nc, nc, 2, &W_3c_[3 * std::size_t(o.index) * nc], true);
        at_b(Jp, 3, 3, Jik, ni, ni, 2, &W_3i_[w_3i_offset_[o.slot]], false);
        at_b(Jp, 3, 3, Jp, 3, 3, 2, &V_3_[9 * std::size_t(o.index)], true);
      } else if (o.kind == free_direction) {
        const double* Jp = &jac_free2_[4 * std::size_t(o.slot)];
        at_b(Jp, 2, 2, Jck, nc, nc, 2, &W_2c_[2 * std::size_t(o.index) * nc], true);
        at_b(Jp, 2, 2, Jik, ni, ni, 2, &W_2i_[w_2i_offset_[o.slot]], false);
        at_b(Jp, 2, 2, Jp, 2, 2, 2, &V_2_[4 * std::size_t(o.index)], true);
      }
    }
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::set_damping(const double* d) {
  const std::size_t nc = n_camera_params_;
  // Inverses of the damped point and direction blocks. A singular block has
  // no inverse: the adjustment fails instead of going on with infinities.
  for (std::uint32_t p = 0; p < n_free_points_; ++p) {
    double M[9];
    std::copy(&V_3_[9 * p], &V_3_[9 * p] + 9, M);
    for (int k = 0; k < 3; ++k) M[4 * k] += d[points_offset_ + 3 * p + std::size_t(k)];
    double adj[9];
    sym3_adjugate(M, adj);
    const double det = sym3_determinant(M);
    if (det == 0.0 || !std::isfinite(det)) {
      failed_ = true;
      std::fill(&Vinv_3_[9 * p], &Vinv_3_[9 * p] + 9, 0.0);
      continue;
    }
    for (int k = 0; k < 9; ++k) Vinv_3_[9 * p + std::size_t(k)] = adj[k] / det;
  }
  for (std::uint32_t q = 0; q < n_free_directions_; ++q) {
    const double* V = &V_2_[4 * q];
    const double m00 = V[0] + d[x_directions_offset_ + 2 * q], m11 = V[3] + d[x_directions_offset_ + 2 * q + 1];
    const double m01 = V[1];
    const double det = m00 * m11 - m01 * m01;
    double* inv = &Vinv_2_[4 * q];
    if (det == 0.0 || !std::isfinite(det)) {
      failed_ = true;
      std::fill(inv, inv + 4, 0.0);
      continue;
    }
    inv[0] = m11 / det;
    inv[1] = inv[2] = -m01 / det;
    inv[3] = m00 / det;
  }
  for (std::uint32_t p = 0; p < n_free_points_; ++p)
    small_mul(&Vinv_3_[9 * p], 3, &W_3c_[3 * p * nc], nc, &Y_3c_[3 * p * nc]);
  for (std::uint32_t q = 0; q < n_free_directions_; ++q)
    small_mul(&Vinv_2_[4 * q], 2, &W_2c_[2 * q * nc], nc, &Y_2c_[2 * q * nc]);
  for (std::size_t s = 0; s < free_point_obs_.size(); ++s) {
    const obs_ref& o = obs_[free_point_obs_[s]];
    small_mul(&Vinv_3_[9 * std::size_t(o.index)], 3, &W_3i_[w_3i_offset_[s]], image_param_count_[o.image],
              &Y_3i_[w_3i_offset_[s]]);
  }
  for (std::size_t s = 0; s < free_direction_obs_.size(); ++s) {
    const obs_ref& o = obs_[free_direction_obs_[s]];
    small_mul(&Vinv_2_[4 * std::size_t(o.index)], 2, &W_2i_[w_2i_offset_[s]], image_param_count_[o.image],
              &Y_2i_[w_2i_offset_[s]]);
  }

  // Camera block. Without free points or directions the images are not
  // coupled: their off-diagonal blocks stay as zero as the setup left them
  // and every other entry is written below, so only coupled systems are
  // cleared first.
  if (coupled()) std::fill(S_.begin(), S_.end(), 0.0);
  for (std::size_t a = 0; a < nc; ++a)
    for (std::size_t b = 0; b < nc; ++b) S_[a * h_ + b] = U_cc_[a * nc + b];
  for (std::uint32_t p = 0; p < n_free_points_; ++p)
    sub_at_b(&W_3c_[3 * p * nc], 3, nc, &Y_3c_[3 * p * nc], nc, S_.data(), h_);
  for (std::uint32_t q = 0; q < n_free_directions_; ++q)
    sub_at_b(&W_2c_[2 * q * nc], 2, nc, &Y_2c_[2 * q * nc], nc, S_.data(), h_);

  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i], oi = image_offset_[i];
    const double* Uic = &U_ic_[(oi - nc) * nc];
    // Camera-image block: U_ic^T.
    for (std::size_t a = 0; a < nc; ++a)
      for (std::size_t b = 0; b < ni; ++b) S_[a * h_ + oi + b] = Uic[b * nc + a];
    for (std::size_t b = 0; b < ni; ++b)
      for (std::size_t c = 0; c < ni; ++c) S_[(oi + b) * h_ + oi + c] = U_ii_[u_ii_offset_[i] + b * ni + c];
    for (std::uint32_t k = image_first_obs_[i]; coupled() && k < image_first_obs_[i + 1]; ++k) {
      const obs_ref& o = obs_[k];
      if (o.kind == free_point) {
        const double* Y = &Y_3i_[w_3i_offset_[o.slot]];
        sub_at_b(&W_3c_[3 * std::size_t(o.index) * nc], 3, nc, Y, ni, &S_[oi], h_);
        sub_at_b(&W_3i_[w_3i_offset_[o.slot]], 3, ni, Y, ni, &S_[oi * h_ + oi], h_);
      } else if (o.kind == free_direction) {
        const double* Y = &Y_2i_[w_2i_offset_[o.slot]];
        sub_at_b(&W_2c_[2 * std::size_t(o.index) * nc], 2, nc, Y, ni, &S_[oi], h_);
        sub_at_b(&W_2i_[w_2i_offset_[o.slot]], 2, ni, Y, ni, &S_[oi * h_ + oi], h_);
      }
    }
    // Images coupled through shared free points and directions.
    for (std::uint32_t j = i + 1; coupled() && j < n_images_; ++j) {
      const std::size_t nj = image_param_count_[j], oj = image_offset_[j];
      for (std::uint32_t kj = image_first_obs_[j]; kj < image_first_obs_[j + 1]; ++kj) {
        const obs_ref& oj_ref = obs_[kj];
        if (oj_ref.kind != free_point && oj_ref.kind != free_direction) continue;
        for (std::uint32_t ki = image_first_obs_[i]; ki < image_first_obs_[i + 1]; ++ki) {
          const obs_ref& oi_ref = obs_[ki];
          if (oi_ref.kind != oj_ref.kind || oi_ref.index != oj_ref.index) continue;
          if (oi_ref.kind == free_point)
            sub_at_b(&W_3i_[w_3i_offset_[oi_ref.slot]], 3, ni, &Y_3i_[w_3i_offset_[oj_ref.slot]], nj, &S_[oi * h_ + oj],
                     h_);
          else
            sub_at_b(&W_2i_[w_2i_offset_[oi_ref.slot]], 2, ni, &Y_2i_[w_2i_offset_[oj_ref.slot]], nj, &S_[oi * h_ + oj],
                     h_);
        }
      }
    }
  }
  for (std::size_t a = 0; a < h_; ++a)
    for (std::size_t b = 0; b < a; ++b) S_[a * h_ + b] = S_[b * h_ + a];
  for (std::size_t k = 0; k < h_; ++k) S_[k * h_ + k] += d[k];
  factor_ = factor_state::unknown;
}

template <class Camera>
bool sparse_bundle_adjuster3<Camera>::solve_reduced_system(double* r) {
  if (h_ == 0) {
    reduced_rank_ = 0;
    return true;
  }
  try {
    // A well-conditioned system (every damped one, and an undamped one of
    // a well-posed problem) is solved by its Cholesky factor; one close to
    // singular goes to the least-squares solve, whose minimum-norm answer
    // the damping search relies on there. The damping search solves each
    // damped system twice (the step, then its quadratic form): the factor
    // serves both until the damping changes.
    if (factor_ == factor_state::unknown)
      factor_ = cholesky_factor_transposed(S_.data(), h_, lapack_matrix_.data(), kNearlySingular)
                    ? factor_state::factored
                    : factor_state::singular;
    if (factor_ == factor_state::factored) {
      cholesky_substitute_transposed(lapack_matrix_.data(), h_, r);
      reduced_rank_ = std::uint32_t(h_);
      return true;
    }
    std::copy(r, r + h_, lapack_rhs_.begin());
    std::copy(S_.begin(), S_.end(), lapack_matrix_.begin());  // symmetric: row- and column-major agree
    int rank = 0, info = 0;
    const int h = int(h_);
    lapack::gelss(h, h, 1, lapack_matrix_.data(), h, lapack_rhs_.data(), h, lapack_singular_.data(), -1.0, &rank,
                  lapack_work_.data(), int(lapack_work_.size()), &info);
    if (info != 0) return false;
    std::copy(lapack_rhs_.begin(), lapack_rhs_.begin() + std::ptrdiff_t(h_), r);
    reduced_rank_ = std::uint32_t(rank);
    return true;
  } catch (...) {
    return false;
  }
}

template <class Camera>
void sparse_bundle_adjuster3<Camera>::solve(const double* b, double* y) {
  const std::size_t nc = n_camera_params_;
  std::fill(y, y + h_, 0.0);
  for (std::uint32_t p = 0; p < n_free_points_; ++p) {
    const double* bp = b + points_offset_ + 3 * std::size_t(p);
    const double* Y = &Y_3c_[3 * p * nc];
    for (std::size_t c = 0; c < nc; ++c) y[c] += Y[c] * bp[0] + Y[nc + c] * bp[1] + Y[2 * nc + c] * bp[2];
  }
  for (std::uint32_t q = 0; q < n_free_directions_; ++q) {
    const double* bq = b + x_directions_offset_ + 2 * std::size_t(q);
    const double* Y = &Y_2c_[2 * q * nc];
    for (std::size_t c = 0; c < nc; ++c) y[c] += Y[c] * bq[0] + Y[nc + c] * bq[1];
  }
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i], oi = image_offset_[i];
    for (std::uint32_t k = image_first_obs_[i]; coupled() && k < image_first_obs_[i + 1]; ++k) {
      const obs_ref& o = obs_[k];
      if (o.kind == free_point) {
        const double* bp = b + points_offset_ + 3 * std::size_t(o.index);
        const double* Y = &Y_3i_[w_3i_offset_[o.slot]];
        for (std::size_t c = 0; c < ni; ++c) y[oi + c] += Y[c] * bp[0] + Y[ni + c] * bp[1] + Y[2 * ni + c] * bp[2];
      } else if (o.kind == free_direction) {
        const double* bq = b + x_directions_offset_ + 2 * std::size_t(o.index);
        const double* Y = &Y_2i_[w_2i_offset_[o.slot]];
        for (std::size_t c = 0; c < ni; ++c) y[oi + c] += Y[c] * bq[0] + Y[ni + c] * bq[1];
      }
    }
  }
  for (std::size_t k = 0; k < h_; ++k) y[k] = b[k] - y[k];
  if (!solve_reduced_system(y)) {
    failed_ = true;
    return;
  }
  // Back-substitution of the eliminated points and directions.
  for (std::uint32_t p = 0; p < n_free_points_; ++p) {
    double* yp = y + points_offset_ + 3 * std::size_t(p);
    const double* Y = &Y_3c_[3 * p * nc];
    for (std::size_t r = 0; r < 3; ++r) {
      double s = 0.0;
      for (std::size_t c = 0; c < nc; ++c) s += Y[r * nc + c] * y[c];
      yp[r] = s;
    }
  }
  for (std::uint32_t q = 0; q < n_free_directions_; ++q) {
    double* yq = y + x_directions_offset_ + 2 * std::size_t(q);
    const double* Y = &Y_2c_[2 * q * nc];
    for (std::size_t r = 0; r < 2; ++r) {
      double s = 0.0;
      for (std::size_t c = 0; c < nc; ++c) s += Y[r * nc + c] * y[c];
      yq[r] = s;
    }
  }
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i], oi = image_offset_[i];
    for (std::uint32_t k = image_first_obs_[i]; coupled() && k < image_first_obs_[i + 1]; ++k) {
      const obs_ref& o = obs_[k];
      if (o.kind != free_point && o.kind != free_direction) continue;
      const std::size_t dims = o.kind == free_point ? 3 : 2;
      double* yp = o.kind == free_point ? y + points_offset_ + 3 * std::size_t(o.index)
                                        : y + x_directions_offset_ + 2 * std::size_t(o.index);
      const double* Y = o.kind == free_point ? &Y_3i_[w_3i_offset_[o.slot]] : &Y_2i_[w_2i_offset_[o.slot]];
      for (std::size_t r = 0; r < dims; ++r) {
        double s = 0.0;
        for (std::size_t c = 0; c < ni; ++c) s += Y[r * ni + c] * y[oi + c];
        yp[r] += s;
      }
    }
  }
  for (std::uint32_t p = 0; p < n_free_points_; ++p) {
    const std::size_t off = points_offset_ + 3 * std::size_t(p);
    const double* Vi = &Vinv_3_[9 * p];
    double t[3];
    for (std::size_t r = 0; r < 3; ++r)
      t[r] = Vi[3 * r] * b[off] + Vi[3 * r + 1] * b[off + 1] + Vi[3 * r + 2] * b[off + 2];
    for (std::size_t r = 0; r < 3; ++r) y[off + r] = t[r] - y[off + r];
  }
  for (std::uint32_t q = 0; q < n_free_directions_; ++q) {
    const std::size_t off = x_directions_offset_ + 2 * std::size_t(q);
    const double* Vi = &Vinv_2_[4 * q];
    const double t0 = Vi[0] * b[off] + Vi[1] * b[off + 1], t1 = Vi[2] * b[off] + Vi[3] * b[off + 1];
    y[off] = t0 - y[off];
    y[off + 1] = t1 - y[off + 1];
  }
}

template <class Camera>
double sparse_bundle_adjuster3<Camera>::quad_form(const double* v) {
  solve(v, scratch_n_.data());
  double s = 0.0;
  for (std::size_t k = 0; k < n_; ++k) s += v[k] * scratch_n_[k];
  return s;
}

template <class Camera>
double sparse_bundle_adjuster3<Camera>::norm_js(const double* s) {
  // |J s|^2 row pair by row pair, straight from the Jacobian blocks: the
  // pair's two sums run side by side in the lanes of a register, each over
  // its columns in order as alone, against the step's entries doubled up
  // once for all pairs.
  const std::size_t nc = n_camera_params_;
  double* twice = norm_js_pairs_.data();
  for (std::size_t c = 0; c < h_; ++c) _mm_storeu_pd(twice + 2 * c, _mm_set1_pd(s[c]));
  const auto add_columns = [](__m128d v, const double* j0, const double* j1, const double* t, std::size_t n) {
    for (std::size_t c = 0; c < n; ++c)
      v = _mm_add_pd(v, _mm_mul_pd(_mm_loadh_pd(_mm_load_sd(j0 + c), j1 + c), _mm_loadu_pd(t + 2 * c)));
    return v;
  };
  double total = 0.0;
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i], oi = image_offset_[i];
    const double* Ji = image_jac(i);
    for (std::uint32_t k = image_first_obs_[i]; k < image_first_obs_[i + 1]; ++k) {
      const obs_ref& o = obs_[k];
      const double* jc = &jac_camera_[2 * std::size_t(k) * nc];
      const double* ji = Ji + 2 * std::size_t(k - image_first_obs_[i]) * ni;
      __m128d pair = add_columns(_mm_setzero_pd(), jc, jc + nc, twice, nc);
      pair = add_columns(pair, ji, ji + ni, twice + 2 * oi, ni);
      double v[2];
      _mm_storeu_pd(v, pair);
      for (std::size_t r = 0; r < 2; ++r) {
        if (o.kind == free_point) {
          const double* jp = &jac_free3_[6 * std::size_t(o.slot) + 3 * r];
          const double* sp = s + points_offset_ + 3 * std::size_t(o.index);
          v[r] += jp[0] * sp[0] + jp[1] * sp[1] + jp[2] * sp[2];
        } else if (o.kind == free_direction) {
          const double* jp = &jac_free2_[4 * std::size_t(o.slot) + 2 * r];
          const double* sq = s + x_directions_offset_ + 2 * std::size_t(o.index);
          v[r] += jp[0] * sq[0] + jp[1] * sq[1];
        }
        total += v[r] * v[r];
      }
    }
  }
  return total;
}

template <class Camera>
std::vector<double> sparse_bundle_adjuster3<Camera>::dense_jacobian() const {
  const std::size_t nc = n_camera_params_;
  std::vector<double> J(m_ * n_, 0.0);
  for (std::uint32_t i = 0; i < n_images_; ++i) {
    const std::size_t ni = image_param_count_[i], oi = image_offset_[i];
    for (std::uint32_t k = image_first_obs_[i]; k < image_first_obs_[i + 1]; ++k) {
      const obs_ref& o = obs_[k];
      for (std::size_t r = 0; r < 2; ++r) {
        const std::size_t row = 2 * std::size_t(k) + r;
        for (std::size_t c = 0; c < nc; ++c) J[row * n_ + c] = jac_camera_[row * nc + c];
        const double* ji = image_jac(i) + (2 * std::size_t(k - image_first_obs_[i]) + r) * ni;
        for (std::size_t c = 0; c < ni; ++c) J[row * n_ + oi + c] = ji[c];
        if (o.kind == free_point)
          for (std::size_t c = 0; c < 3; ++c)
            J[row * n_ + points_offset_ + 3 * std::size_t(o.index) + c] =
                jac_free3_[6 * std::size_t(o.slot) + 3 * r + c];
        else if (o.kind == free_direction)
          for (std::size_t c = 0; c < 2; ++c)
            J[row * n_ + x_directions_offset_ + 2 * std::size_t(o.index) + c] =
                jac_free2_[4 * std::size_t(o.slot) + 2 * r + c];
      }
    }
  }
  return J;
}

template class sparse_bundle_adjuster3<rectilinear_camera>;
template class sparse_bundle_adjuster3<fisheye_camera>;

}  // namespace kelbo_pmt
