#include "calibration/models/solver/fit_image_plane.h"

#include <cmath>
#include <cstddef>

#include "calibration/models/models/lapack_svd.h"

namespace kelbo_pmt {

namespace {

struct normalisation {
  double mx = 0.0;
  double my = 0.0;
  double scale = 0.0;
};

// Centroid and the scale that makes the mean distance to it sqrt(2).
// Returns false for a set whose points all coincide.
bool normalise(const std::vector<const double*>& points, const std::vector<bool>& usable, std::size_t n,
               normalisation& out) {
  double sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (usable[i]) {
      sx += points[i][0];
      sy += points[i][1];
    }
  out.mx = sx / double(n);
  out.my = sy / double(n);
  double d = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (usable[i]) d += std::hypot(points[i][0] - out.mx, points[i][1] - out.my);
  if (!(d >= 1e-8)) return false;  // also refuses NaN input
  out.scale = double(n) * 1.4142135623730951 / d;
  return std::isfinite(out.scale);
}

}  // namespace

bool fit_image_plane(const std::vector<const double*>& image, const std::vector<const double*>& chart,
                     const std::vector<bool>& usable, transform_record& record) {
  if (record.kind != kTransformHomography) return false;
  if (image.size() != chart.size() || usable.size() != image.size()) return false;
  std::size_t n = 0;
  for (std::size_t i = 0; i < usable.size(); ++i)
    if (usable[i]) {
      if (!image[i] || !chart[i]) return false;
      ++n;
    }
  if (n < 4 || 3 * n > 0xffffffffu) return false;

  normalisation a, b;
  if (!normalise(image, usable, n, a) || !normalise(chart, usable, n, b)) return false;

  dense_matrix design(std::uint32_t(3 * n), 9);
  std::uint32_t r = 0;
  for (std::size_t i = 0; i < usable.size(); ++i) {
    if (!usable[i]) continue;
    const double u = (image[i][0] - a.mx) * a.scale, v = (image[i][1] - a.my) * a.scale;
    const double X = (chart[i][0] - b.mx) * b.scale, Y = (chart[i][1] - b.my) * b.scale;
    const double rows[3][9] = {{X, Y, 1, 0, 0, 0, -X * u, -Y * u, -u},
                               {0, 0, 0, X, Y, 1, -X * v, -Y * v, -v},
                               {X * v, Y * v, v, -X * u, -Y * u, -u, 0, 0, 0}};
    for (const auto& row : rows) {
      for (std::uint32_t c = 0; c < 9; ++c) design(r, c) = row[c];
      ++r;
    }
  }

  lapack_svd_vt<double> svd(design, true);
  if (svd.decomposition_failed()) return false;
  // A second vanishing singular value means the correspondences do not fix H.
  // When several vanish together (collinear chart points, for instance) the
  // ratio of s7 to s6 compares rounding noise, so s7 must also be clear of
  // zero relative to the largest value.
  if (svd.singular_value(7) < 1e-4 * svd.singular_value(6)) return false;
  if (!(svd.singular_value(7) > 1e-12 * svd.singular_value(0))) return false;

  const auto h = svd.right_vector(8);
  const double sA = a.scale, sB = b.scale;
  const double P = h[2] - sB * (b.mx * h[0] + b.my * h[1]);
  const double Q = h[5] - sB * (b.mx * h[3] + b.my * h[4]);
  const double R = h[8] - sB * (b.mx * h[6] + b.my * h[7]);
  const double H[9] = {sB * (h[0] / sA + a.mx * h[6]),
                       sB * (h[1] / sA + a.mx * h[7]),
                       P / sA + a.mx * R,
                       sB * (h[3] / sA + a.my * h[6]),
                       sB * (h[4] / sA + a.my * h[7]),
                       Q / sA + a.my * R,
                       sB * h[6],
                       sB * h[7],
                       R};
  for (double e : H)
    if (!std::isfinite(e)) return false;
  for (int k = 0; k < 9; ++k) record.params[k] = H[k];
  return true;
}

}  // namespace kelbo_pmt
