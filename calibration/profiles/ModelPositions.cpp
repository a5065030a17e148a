// Where a fitted camera puts the chart in each image, the vignette sample
// positions that follow from it, the residual statistics against the
// detected corners, and the focus distance estimate.

#include <cfloat>
#include <cmath>
#include <emmintrin.h>
#include <vector>

#include "calibration/models/models/rotations.h"
#include "calibration/profiles/FitSupport.h"
#include "calibration/profiles/RectiPatternCalibration.h"

// Callers build the matrix once per image and capture it for all points, so the trigonometry is
// not repeated per corner. The nine entries are read row by row in ProjectPoint.
RectiPatternCalibration::Matrix3 RectiPatternCalibration::PoseRotation(const ImagePose& pose) {
  return kelbo_pmt::euler_to_rotation(pose.rotation);
}

// Maps a chart point to pixels: rigid motion into camera space, perspective division, lens
// distortion, then focal lengths, skew and centre. X.w enters as the third chart coordinate, not
// as a divisor. On false, out is left untouched.
bool RectiPatternCalibration::ProjectPoint(const HomogeneousPoint& X, const LensModelRecord& record, const Matrix3& R,
                                           const Vector3& t, HomogeneousPoint& out) {
  double C[3];
  for (int k = 0; k < 3; ++k) C[k] = R[3 * k] * X.x + R[3 * k + 1] * X.y + R[3 * k + 2] * X.w + t[k];
  // A chart point on or behind the camera plane has no image.
  if (!(C[2] > 0)) return false;
  const double x = C[0] / C[2], y = C[1] / C[2];
  const double r2 = x * x + y * y;
  // Nested form of 1 + k1 r2 + k2 r2^2 + k3 r2^3. With r2 = 0.25, k1 = -0.2 and the others 0 the
  // factor is 0.95, which pulls the point 5% towards the centre.
  const double radial = 1 + r2 * (record.radial1 + r2 * (record.radial2 + r2 * record.radial3));
  // Both tangential terms take the undistorted x and y; feeding xd into the yd line would change
  // the lens model.
  const double xd = x * radial + 2 * record.tangential1 * x * y + record.tangential2 * (r2 + 2 * x * x);
  const double yd = y * radial + record.tangential1 * (r2 + 2 * y * y) + 2 * record.tangential2 * x * y;
  const double u = record.centerX + record.focalX * xd + record.skew * yd;
  const double v = record.centerY + record.focalY * yd;
  // Large coefficients can overflow far from the centre, so a non-finite position counts as no
  // image.
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  out = {u, v, 1};
  return true;
}

bool RectiPatternCalibration::ProjectChart(int channel, CornerSet& image, const CornerSet& chart,
                                           const LensModelRecord& record, const ImagePose& pose) const {
  const Matrix3 R = PoseRotation(pose);
  return fit_support::ProjectChartCorners(
      image.ModelCorners(channel), chart,
      [&](const HomogeneousPoint& X, HomogeneousPoint& p) { return ProjectPoint(X, record, R, pose.translation, p); });
}

bool RectiPatternCalibration::ProjectVignetteSamples(CornerSet& image, const CornerSet& chart,
                                                     const LensModelRecord& record, const ImagePose& pose) const {
  const Matrix3 R = PoseRotation(pose);
  return fit_support::ProjectSamplePositions(image, chart, [&](const HomogeneousPoint& X, HomogeneousPoint& p) {
    return ProjectPoint(X, record, R, pose.translation, p);
  });
}

// Gathers, for one cell, the model position of each corner and its error (detected minus model).
// Valid corners are packed to the front, so count may be below the cell's size and only the first
// count entries mean anything. The result does not depend on a sample and can serve every sample
// of the cell.
RectiPatternCalibration::CellCorrection RectiPatternCalibration::PrepareCellCorrection(const SampleCell& cell,
                                                                                       const CornerSet& image) {
  CellCorrection out;
  for (int32_t index : cell.corners) {
    // A cell pointing past the image's lists contributes nothing.
    if (index < 0 || static_cast<size_t>(index) >= image.corners.size() ||
        static_cast<size_t>(index) >= image.modelCorners.size())
      continue;
    const HomogeneousPoint& detected = image.corners[static_cast<size_t>(index)];
    const HomogeneousPoint& model = image.modelCorners[static_cast<size_t>(index)];
    const double mx = model.x / model.w, my = model.y / model.w;
    out.corners[out.count++] = {mx, my, detected.x / detected.w - mx, detected.y / detected.w - my};
  }
  return out;
}

// Moves a projected sample by the mean of the corner errors, weighted by inverse distance. Two
// corners at distances 1 and 3 with x errors 0.4 and 0 weigh 1 and 1/3, giving a shift of 0.4 /
// 1.333 = 0.3. With no corners the position stays as it was. Changes to the loop below must be
// mirrored in the paired branch, or whole and partial cells would be corrected differently.
HomogeneousPoint RectiPatternCalibration::CorrectSamplePoint(const CellCorrection& cell, const HomogeneousPoint& p) {
  const double px = p.x / p.w, py = p.y / p.w;
  if (cell.count == 4) {
    // A whole cell, as nearly every one is: the distances and quotients two
    // corners at a time (each lane rounds as the loop below does), summed in
    // corner order. A sample on a corner, or a distance that is not a
    // number, takes the loop.
    const auto& c = cell.corners;
    __m128d d[2];
    for (size_t h = 0; h < 2; ++h) {
      const auto& a = c[2 * h];
      const auto& b = c[2 * h + 1];
      // _mm_set_pd takes the high lane first, so corner a lands in the low lane and the later
      // stores put it at index 2h, ahead of b.
      const __m128d dx = _mm_sub_pd(_mm_set1_pd(px), _mm_set_pd(b.modelX, a.modelX));
      const __m128d dy = _mm_sub_pd(_mm_set1_pd(py), _mm_set_pd(b.modelY, a.modelY));
      d[h] = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    }
    const __m128d eps = _mm_set1_pd(double(FLT_EPSILON));
    // Mask 3 means both lanes passed in both vectors, so all four distances exceed epsilon; a
    // single failing corner sends the cell to the loop.
    if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(d[0], eps), _mm_cmpgt_pd(d[1], eps))) == 3) {
      double qx[4], qy[4], qw[4];
      for (size_t h = 0; h < 2; ++h) {
        const auto& a = c[2 * h];
        const auto& b = c[2 * h + 1];
        _mm_storeu_pd(qx + 2 * h, _mm_div_pd(_mm_set_pd(b.errorX, a.errorX), d[h]));
        _mm_storeu_pd(qy + 2 * h, _mm_div_pd(_mm_set_pd(b.errorY, a.errorY), d[h]));
        _mm_storeu_pd(qw + 2 * h, _mm_div_pd(_mm_set1_pd(1.0), d[h]));
      }
      double sx = 0, sy = 0, weights = 0;
      // Floating-point sums depend on their order, so adding in pairs here could differ from the
      // loop in the last bits.
      for (size_t k = 0; k < 4; ++k) {
        sx += qx[k];
        sy += qy[k];
        weights += qw[k];
      }
      if (weights > 0) {
        sx /= weights;
        sy /= weights;
      }
      return {px + sx, py + sy, 1};
    }
  }
  double sx = 0, sy = 0, weights = 0;
  bool onCorner = false;
  for (size_t c = 0; c < cell.count; ++c) {
    const CellCorrection::Corner& corner = cell.corners[c];
    const double dx = px - corner.modelX, dy = py - corner.modelY;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Dividing by a distance near zero would blow up, so the corner's own error replaces whatever
    // was summed before it.
    if (d <= FLT_EPSILON) {
      sx = corner.errorX;
      sy = corner.errorY;
      onCorner = true;
      break;
    }
    sx += corner.errorX / d;
    sy += corner.errorY / d;
    weights += 1 / d;
  }
  // After a corner hit sx and sy already hold a plain error, while weights may still hold the
  // share of earlier corners; dividing would spoil the shift.
  if (!onCorner && weights > 0) {
    sx /= weights;
    sy /= weights;
  }
  return {px + sx, py + sy, 1};
}

HomogeneousPoint RectiPatternCalibration::CorrectSamplePoint(const SampleCell& cell, const CornerSet& image,
                                                             const HomogeneousPoint& p) {
  return CorrectSamplePoint(PrepareCellCorrection(cell, image), p);
}

// Appends distances in pixels to out without clearing it. Without listMean each corner gives one
// distance per list that reaches it, so 54 corners in three lists can give 162; with listMean each
// corner gives at most one, measured to the mean over the lists.
void RectiPatternCalibration::PointResiduals(int channel, const ChartMask& mask, std::vector<double>& out,
                                             bool listMean) const {
  // The main model against the corners it was fitted to.
  const std::vector<int> lists =
      channel == CornerSet::kGrey ? ListsForGeometry(images, chart.corners.size()) : std::vector<int>{channel};
  const bool weighted = listMean && ListsWeighted(lists);
  for (size_t i = 0; i < images.size(); ++i) {
    if (!IsImageUsable(i)) continue;
    const CornerSet& set = images[i];
    if (set.Corners(channel).empty()) continue;
    const PointList& model = set.ModelCorners(channel);
    for (size_t j = 0; j < model.size(); ++j) {
      if (!IsSelected(mask, j)) continue;
      if (!listMean) {
        for (int c : lists) {
          const PointList& detected = set.Corners(c);
          if (j < detected.size()) out.push_back(homogeneous_point_distance(model[j], detected[j]));
        }
        continue;
      }
      HomogeneousPoint mean;
      if (ListMean(set, lists, j, weighted, mean)) out.push_back(homogeneous_point_distance(model[j], mean));
    }
  }
}

// Averages corner k over the lists. Positions 10 and 12 with weights 1 and 3 give 46 / 4 = 11.5.
// Returns false and leaves out alone when no list reaches k.
bool RectiPatternCalibration::ListMean(const CornerSet& set, const std::vector<int>& lists, size_t k, bool weighted,
                                       HomogeneousPoint& out) const {
  double x = 0, y = 0, weights = 0;
  for (int c : lists) {
    const PointList& own = set.Corners(c);
    // A list too short for k is replaced by the image's main corners, which then count with that
    // list's weight.
    const PointList& detected = k < own.size() ? own : set.corners;
    if (k >= detected.size()) continue;
    const double w = !weighted ? 1.0 : ListWeight(c);
    x += w * detected[k].x / detected[k].w;
    y += w * detected[k].y / detected[k].w;
    weights += w;
  }
  if (!(weights > 0)) return false;
  out = {x / weights, y / weights, 1};
  return true;
}

bool RectiPatternCalibration::BrightnessWeighted(const std::vector<int>& lists) const {
  return brightnessWeights && lists == std::vector<int>{1, 0, 2};
}

// Weighting needs exactly the lists 1, 0, 2 in that order; another selection or order gives a
// plain mean.
bool RectiPatternCalibration::ListsWeighted(const std::vector<int>& lists) const {
  return (brightnessWeights || listWeights[0] > 0) && lists == std::vector<int>{1, 0, 2};
}

// A positive first entry switches on all three explicit weights, which then take precedence over
// the brightness shares.
double RectiPatternCalibration::ListWeight(int list) const {
  if (listWeights[0] > 0 && list >= 0 && list < 3) return listWeights[static_cast<size_t>(list)];
  return BrightnessShare(list);
}

// Gives mean and spread as fractions of the image diagonal. Distances 1 and 3 on a 3000 x 4000
// image have mean 2 and spread 1 pixels, returned as 0.0004 and 0.0002. Both stay 0 without
// residuals or without an image size.
void RectiPatternCalibration::ResidualStatistics(int channel, const ChartMask& mask, double& mean,
                                                 double& deviation) const {
  mean = deviation = 0;
  const double w = profile.ImageWidth(), l = profile.ImageLength();
  const double diagonal = std::sqrt(w * w + l * l);
  std::vector<double> distances;
  PointResiduals(channel, mask, distances);
  double sum = 0, squares = 0;
  for (double d : distances) {
    sum += d;
    squares += d * d;
  }
  const size_t count = distances.size();
  if (count == 0 || !(diagonal > 0)) return;
  mean = sum / static_cast<double>(count);
  // The spread needs the mean still in pixels, so scaling comes afterwards. The absolute value
  // keeps a tiny negative rounding result out of the root.
  deviation = std::sqrt(std::fabs(squares / static_cast<double>(count) - mean * mean));
  mean /= diagonal;
  deviation /= diagonal;
}

// Finds the chart square nearest the image centre over all usable images and derives the distance
// from its size in pixels, since a square looks smaller the farther away it is. On false, distance
// is 0.
bool RectiPatternCalibration::EstimateFocusDistance(const CalibrationChartSettings& settings, double& distance) const {
  distance = 0;
  const HomogeneousPoint centre{static_cast<double>(profile.ImageWidth() / 2),
                                static_cast<double>(profile.ImageLength() / 2), 1};
  double F = profile.FocalLengthPixels(false, 0);
  if (profile.FocalLength() < 150 || !(F > FLT_EPSILON)) {
    const double L = profile.LongerSide();
    // Uses the geometric mean of the fitted focal lengths, scaled by the longer side: 1.2 and 1.2
    // with L = 6000 give 7200 pixels.
    F = std::sqrt((L * FocalLengthX()) * (L * FocalLengthY()));
  }
  const int32_t rows = settings.squareRows, columns = settings.squaresPerRow;
  const size_t perRow = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  double nearest = -1, side = 0;
  for (size_t i = 0; i < images.size() && rows >= 3 && columns >= 3; ++i) {
    if (!IsImageUsable(i)) continue;
    const PointList& p = images[i].corners;
    // A grid shorter than the chart settings say has no squares to measure.
    if (p.size() < perRow * static_cast<size_t>(rows - 1)) continue;
    // Corners are the inner ones, rows - 1 by columns - 1. With 7 rows they fill rows 0 to 5, so j
    // stops at 4 and j + 1 stays inside.
    for (size_t j = 0; j + 3 <= static_cast<size_t>(rows); ++j) {
      for (size_t k = 0; k + 3 <= static_cast<size_t>(columns); ++k) {
        // With 10 columns perRow is 9, and j = 1, k = 2 gives a = 11, b = 12, c = 20, d = 21. The
        // perimeter therefore runs a, b, d, c.
        const size_t a = j * perRow + k, b = a + 1, c = (j + 1) * perRow + k, d = c + 1;
        const HomogeneousPoint mid =
            homogeneous_point_midpoint(homogeneous_point_midpoint(p[a], p[d]), homogeneous_point_midpoint(p[b], p[c]));
        const double gap = homogeneous_point_distance(mid, centre);
        // A negative nearest means no square yet; on a tie the earlier square stays.
        if (nearest >= 0 && !(gap < nearest)) continue;
        nearest = gap;
        side = (homogeneous_point_distance(p[a], p[b]) + homogeneous_point_distance(p[b], p[d]) +
                homogeneous_point_distance(p[d], p[c]) + homogeneous_point_distance(p[c], p[a])) /
               4;
      }
    }
  }
  // side is still 0 when no image had a measurable grid.
  if (!(side > FLT_EPSILON) || !std::isfinite(F)) return false;
  // A squareSize of 72, F of 5000, side of 50 and focal length of 50 give 2.54 + 0.05 = 2.59.
  distance = settings.squareSize * F * 2.54 / (side * 7200) + profile.FocalLength() / 1000.0;
  if (!std::isfinite(distance)) {
    distance = 0;
    return false;
  }
  return true;
}
