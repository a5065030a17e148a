// Set-up of a rectilinear run: which images are usable, one chart-to-image
// plane per image, and start values for the camera and the poses.

#include <cfloat>
#include <cmath>

#include "calibration/models/bundle/bundle_parameters.h"
#include "calibration/models/models/rotations.h"
#include "calibration/models/solver/fit_image_plane.h"
#include "calibration/models/solver/svd_decompose.h"
#include "calibration/profiles/RectiPatternCalibration.h"

using kelbo_pmt::dense_matrix;

// Turns the corner sets of chart photos into start values for the camera and one pose per usable
// image. The steps build on each other: marking sizes the plane list and the shared usable flags,
// plane fitting fills the planes and may withdraw a flag, and the camera step reads both.
// Intrinsics are written to the shared geometric record first, since each pose is recovered by
// undoing them on that image's plane. A nonzero code from any step ends the run and is handed to
// the caller.
int32_t RectiPatternCalibration::SelectImages() { return MarkUsableImages(images, chart, planes); }

int32_t RectiPatternCalibration::FitImagePlanes() { return FitPlanes(images, chart, planes); }

int32_t RectiPatternCalibration::Initialise() {
  if (images.empty()) return kCalibrationNoImages;
  if (int32_t code = MarkUsableImages(images, chart, planes)) return code;
  if (int32_t code = FitPlanes(images, chart, planes)) return code;
  return InitialiseCamera(images, chart, planes);
}

int32_t RectiPatternCalibration::MarkUsableImages(const std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                  std::vector<PlaneMatrix>& planeList) {
  const size_t n = sets.size();
  if (n == 0) return kCalibrationNoImages;
  planeList.assign(n, PlaneMatrix{});
  usable.assign(n, false);
  size_t count = 0;
  const bool chartWhole = corner_set_outline_count(chartSet) == 4;
  for (size_t i = 0; i < n; ++i) {
    // An incomplete chart outline makes every flag false, so the count stays 0 and the call ends
    // with the too-few-images code.
    usable[i] = chartWhole && corner_set_outline_count(sets[i]) == 4;
    count += usable[i] ? 1 : 0;
  }
  return count < 3 ? kCalibrationTooFewImages : kCalibrationSuccess;
}

int32_t RectiPatternCalibration::FitPlanes(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                           std::vector<PlaneMatrix>& planeList) {
  // The list only grows here; the usable flags are not sized, so marking has to run first.
  if (planeList.size() < sets.size()) planeList.resize(sets.size());
  // A failed fit only drops that image. Success is still returned when fewer than three remain;
  // EstimateIntrinsics counts again and reports it.
  for (size_t i = 0; i < sets.size(); ++i)
    if (IsImageUsable(i)) usable[i] = FitPlane(sets[i], chartSet, planeList[i]);
  for (size_t i = 0; i < sets.size(); ++i)
    if (IsImageUsable(i)) MapChartByPlane(sets[i], chartSet, planeList[i]);
  return kCalibrationSuccess;
}

bool RectiPatternCalibration::FitPlane(const CornerSet& image, const CornerSet& chartSet, PlaneMatrix& H) {
  const size_t n = image.corners.size();
  // Corners are paired by index, so both sets need equal length and order. Four pairs give the
  // eight equations a plane's eight free values need.
  if (n < 4 || chartSet.corners.size() < 4 || n != chartSet.corners.size()) return false;
  std::vector<std::array<double, 2>> imagePoints(n), chartPoints(n);
  // These pointers refer into the point vectors, which are sized up front and must not grow while
  // the fit reads them.
  std::vector<const double*> imageRefs(n), chartRefs(n);
  for (size_t k = 0; k < n; ++k) {
    imagePoints[k] = {image.corners[k].x, image.corners[k].y};
    chartPoints[k] = {chartSet.corners[k].x, chartSet.corners[k].y};
    imageRefs[k] = imagePoints[k].data();
    chartRefs[k] = chartPoints[k].data();
  }
  kelbo_pmt::transform_record record;
  record.kind = kelbo_pmt::kTransformHomography;
  if (!kelbo_pmt::fit_image_plane(imageRefs, chartRefs, std::vector<bool>(n, true), record)) return false;
  const double last = record.params[8];
  // A plane through the camera centre cannot be normalised.
  if (!(std::fabs(last) > 0) || !std::isfinite(last)) return false;
  PlaneMatrix result;
  for (int k = 0; k < 9; ++k) {
    result[static_cast<size_t>(k)] = record.params[k] / last;
    if (!std::isfinite(result[static_cast<size_t>(k)])) return false;
  }
  // H is assigned only once all nine values are finite, so a failed fit leaves the caller's matrix
  // as it was.
  H = result;
  return true;
}

void RectiPatternCalibration::MapChartByPlane(CornerSet& image, const CornerSet& chartSet, const PlaneMatrix& H) {
  image.modelCorners.clear();
  image.modelCorners.reserve(chartSet.corners.size());
  for (const HomogeneousPoint& c : chartSet.corners) {
    const double u = H[0] * c.x + H[1] * c.y + H[2];
    const double v = H[3] * c.x + H[4] * c.y + H[5];
    const double w = H[6] * c.x + H[7] * c.y + H[8];
    // Dividing by w returns to pixel coordinates: u = 20, v = 10, w = 2 is stored as (10, 5, 1).
    image.modelCorners.push_back({u / w, v / w, 1});
  }
}

int32_t RectiPatternCalibration::InitialiseCamera(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                  const std::vector<PlaneMatrix>& planeList) {
  const size_t n = sets.size();
  if (n == 0) return kCalibrationNoImages;
  if (int32_t code = EstimateIntrinsics(planeList)) return code;
  const Matrix3 K = IntrinsicMatrix(geometric);
  // Entries of unusable images are skipped below, so they hold no estimate from this run.
  poses.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (!IsImageUsable(i)) continue;
    if (i >= planeList.size()) return kCalibrationMissingArgument;
    if (int32_t code = EstimatePose(&K, &planeList[i], &poses[i])) return code;
  }
  // One usable image whose chart fails to project ends the whole set-up; it is not merely dropped.
  for (size_t i = 0; i < n; ++i) {
    // A start pose that puts the chart behind the camera is no start.
    if (IsImageUsable(i) && !ProjectChart(CornerSet::kGrey, sets[i], chartSet, geometric, poses[i]))
      return kCalibrationSolverFailed;
  }
  return kCalibrationSuccess;
}

namespace {

// Row v(a, b) of the closed-form intrinsics system.
void ConstraintRow(const double* a, const double* b, double* out) {
  // With a symmetric matrix B stored as (B11, B12, B13, B22, B23, B33), this row times that vector
  // equals a^T B b. The off-diagonal entries occur twice in the product, hence the two-term sums.
  out[0] = a[0] * b[0];
  out[1] = a[0] * b[1] + a[1] * b[0];
  out[2] = a[0] * b[2] + a[2] * b[0];
  out[3] = a[1] * b[1];
  out[4] = a[1] * b[2] + a[2] * b[1];
  out[5] = a[2] * b[2];
}

}  // namespace

int32_t RectiPatternCalibration::EstimateIntrinsics(const std::vector<PlaneMatrix>& planeList) {
  std::vector<size_t> used;
  for (size_t i = 0; i < planeList.size(); ++i)
    if (IsImageUsable(i)) used.push_back(i);
  // Each plane gives two equations, so three planes are needed for the six entries of B.
  if (used.size() < 3) return kCalibrationTooFewImages;

  const auto rows = static_cast<uint32_t>(2 * used.size());
  dense_matrix V(rows, 6);
  for (size_t k = 0; k < used.size(); ++k) {
    const PlaneMatrix& H = planeList[used[k]];
    // Planes are stored row by row, so a column is read with a stride of three.
    const double h1[3] = {H[0], H[3], H[6]};
    const double h2[3] = {H[1], H[4], H[7]};
    double v11[6], v22[6];
    // The first two plane columns are images of perpendicular chart axes of equal scale: this row
    // states h1^T B h2 = 0, the next h1^T B h1 = h2^T B h2.
    ConstraintRow(h1, h2, V.row(static_cast<uint32_t>(2 * k)));
    ConstraintRow(h1, h1, v11);
    ConstraintRow(h2, h2, v22);
    double* row = V.row(static_cast<uint32_t>(2 * k + 1));
    for (int j = 0; j < 6; ++j) row[j] = v11[j] - v22[j];
  }
  kelbo_pmt::calibration_svd svd(rows, 6, 2, 0);
  if (!svd.decompose(V) || svd.failed()) return kCalibrationSolverFailed;
  double b[6];
  // The last row of V^T is taken as the least-squares solution of V b = 0, which is known only up
  // to scale and sign.
  for (uint32_t j = 0; j < 6; ++j) b[j] = svd.vt()(5, j);

  geometric.centerX = static_cast<double>(profile.ImageWidth() / 2);
  geometric.centerY = static_cast<double>(profile.ImageLength() / 2);
  geometric.skew = 0;
  // A focal length from the profile wins; the solved vector is used only when there is none. The
  // negated comparison also sends NaN to the estimate.
  float f = profile.FocalLengthPixels(false, 0);
  if (!(f > FLT_EPSILON) && geometric.centerX > 0 && geometric.centerY > 0) {
    // With zero skew and a known centre, all four terms equal the unknown scale over f squared, so
    // s is their mean and b[5] / s is f² + cx² + cy². For centre (500, 400), s = 1e-6 and b[5] =
    // 1.41, q = 1410000 - 410000 = 1000000 and f = 1000. The unknown sign cancels in the ratio.
    const double s = (b[0] + b[3] - b[2] / geometric.centerX - b[4] / geometric.centerY) / 4;
    if (std::fabs(s) > DBL_EPSILON) {
      const double q = b[5] / s - (geometric.centerX * geometric.centerX + geometric.centerY * geometric.centerY);
      if (q > 0) f = static_cast<float>(std::sqrt(q));
    }
  }
  if (!(f > FLT_EPSILON) || !std::isfinite(f)) return kCalibrationSolverFailed;
  geometric.focalX = geometric.focalY = f;
  return IsIntrinsicsValid(geometric) ? kCalibrationSuccess : kCalibrationSolverFailed;
}

RectiPatternCalibration::Matrix3 RectiPatternCalibration::IntrinsicMatrix(const LensModelRecord& r) {
  return {r.focalX, r.skew, r.centerX, 0, r.focalY, r.centerY, 0, 0, 1};
}

bool RectiPatternCalibration::IsIntrinsicsValid(const LensModelRecord& r) const {
  const double values[] = {r.centerX, r.centerY, r.focalX,  r.focalY,      r.skew,       r.scaleFactor,
                           r.radial1, r.radial2, r.radial3, r.tangential1, r.tangential2};
  for (double v : values)
    if (!std::isfinite(v)) return false;
  // The centre must lie strictly inside the image; scale factor, skew and distortion need only be
  // finite.
  return r.centerX > FLT_EPSILON && r.centerX < profile.ImageWidth() && r.centerY > FLT_EPSILON &&
         r.centerY < profile.ImageLength() && r.focalX > FLT_EPSILON && r.focalY > FLT_EPSILON;
}

int32_t RectiPatternCalibration::EstimatePose(const Matrix3* K, const PlaneMatrix* H, ImagePose* pose) {
  if (K == nullptr || H == nullptr || pose == nullptr) return kCalibrationMissingArgument;
  double Kinv[9];
  if (!kelbo_pmt::mat3_inverse(K->data(), Kinv)) return kCalibrationSolverFailed;
  double A[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // A = K^-1 H equals [r1 r2 t] up to one common factor.
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += Kinv[3 * i + k] * (*H)[static_cast<size_t>(3 * k + j)];
      A[3 * i + j] = sum;
    }
  double r1[3], r2[3], r3[3], t[3];
  kelbo_pmt::matrix_get_column(A, 3, 3, 0, r1);
  kelbo_pmt::matrix_get_column(A, 3, 3, 1, r2);
  kelbo_pmt::matrix_get_column(A, 3, 3, 2, t);
  const double len1 = kelbo_pmt::vector_norm(r1, 3), len2 = kelbo_pmt::vector_norm(r2, 3);
  // Noise makes the two lengths differ, so the common factor is their geometric mean: lengths 2
  // and 8 give 4.
  const double scale = std::sqrt(std::fabs(len1 * len2));
  if (!(len1 > 0) || !(len2 > 0) || !(scale > 0)) return kCalibrationSolverFailed;
  kelbo_pmt::vector_divide(r1, 3, len1);
  kelbo_pmt::vector_divide(r2, 3, len2);
  kelbo_pmt::vec3_cross(r1, r2, r3);
  // K^-1 keeps the last row of H, whose corner entry FitPlane made 1, so t[2] becomes 1 / scale
  // and is positive.
  kelbo_pmt::vector_divide(t, 3, scale);

  // The nearest rotation to [r1 r2 r3] is U V^T; a decomposition that fails
  // leaves no rotation to start from.
  dense_matrix Q(3, 3);
  // r1 and r2 have unit length but need not be perpendicular. Since r3 is their cross product, the
  // determinant of Q is not negative, which keeps the nearest orthogonal matrix from being a
  // reflection.
  for (uint32_t i = 0; i < 3; ++i) {
    Q(i, 0) = r1[i];
    Q(i, 1) = r2[i];
    Q(i, 2) = r3[i];
  }
  kelbo_pmt::calibration_svd svd(3, 3, 0, 0);
  if (!svd.decompose(Q) || svd.failed()) return kCalibrationSolverFailed;
  const dense_matrix R = kelbo_pmt::matrix_multiply(svd.u(), svd.vt());
  kelbo_pmt::mat3 rotation;
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j) rotation[3 * i + j] = R(i, j);
  const kelbo_pmt::vec3 angles = kelbo_pmt::rotation_to_euler(rotation);
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(angles[static_cast<size_t>(k)]) || !std::isfinite(t[k])) return kCalibrationSolverFailed;
  // The pose is written only after every angle and offset proved finite, so a failure leaves it
  // unchanged.
  pose->rotation = angles;
  pose->translation = {t[0], t[1], t[2]};
  return kCalibrationSuccess;
}
