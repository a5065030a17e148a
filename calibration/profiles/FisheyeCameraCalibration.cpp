#include "calibration/profiles/FisheyeCameraCalibration.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "calibration/models/bundle/bundle_adjust.h"
#include "calibration/profiles/FitSupport.h"
#include "calibration/profiles/LensProfileWriter.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;
constexpr int kFisheyeModelCount = 3;
constexpr int kFisheyeProgressSteps = 6;

kelbo_pmt::fisheye_camera SolverCamera(const FisheyeModelRecord& r) {
  return fit_support::SolverCamera<kelbo_pmt::fisheye_camera>(r);
}

// The image scale of red's (1) or blue's (2) corners against green's; 1
// where the lists do not give one.
double ListScale(const std::vector<CornerSet>& sets, const std::vector<size_t>& used,
                 const std::vector<size_t>& selected, size_t count, int list) {
  double scale = 1, shiftX = 0, shiftY = 0;
  ColourListScale(sets, used, selected, count, list, scale, shiftX, shiftY);
  return scale;
}

// The mean image scale against green of the lists a main model is fitted
// to: the fit follows the lists' mean, whose lateral colour scales the
// image about the centre. The grey corners, found on the colours'
// brightness, take red's and blue's scales at their shares of it (1 where
// the images hold no colour lists); green and a fourth list count as 1.
// Red, green and blue fitted as one observation a point take their
// `weights` (by list), where given.
double ListsMeanScale(const std::vector<CornerSet>& sets, const std::vector<size_t>& used,
                      const std::vector<size_t>& selected, size_t count, const std::vector<int>& lists,
                      const std::array<double, 3>* weights = nullptr) {
  const auto scale = [&](int list) { return ListScale(sets, used, selected, count, list); };
  if (weights != nullptr) {
    const std::array<double, 3>& w = *weights;
    return (w[0] + w[1] * scale(1) + w[2] * scale(2)) / (w[0] + w[1] + w[2]);
  }
  double sum = 0;
  for (int list : lists)
    sum += list == 1 || list == 2     ? scale(list)
           : list == CornerSet::kGrey ? 1 + 0.299 * (scale(1) - 1) + 0.114 * (scale(2) - 1)
                                      : 1;
  return lists.empty() ? 1 : sum / static_cast<double>(lists.size());
}

// A colour list whose corners lie this far off the fit to the lists' mean,
// or further than this many times its median miss, is no corner's scatter
// but a corner lost or slid.
constexpr double kScatterLeastOutlier = 1;
constexpr double kScatterOutlierFactor = 5;

// Red's, green's and blue's weights (by list) at the inverse of their
// corners' scatter about `fit`, a fit to the lists' mean: each list's miss
// of the model's places with its own image scale about the centre taken
// out, its mean square over the corners it does not lose. All 0 where a
// list tells none.
std::array<double, 3> ScatterWeights(const FisheyeCameraCalibration& fit) {
  const double cx = fit.fisheyeGeometric.centerX, cy = fit.fisheyeGeometric.centerY;
  const std::vector<CornerSet>& sets = fit.ImageCorners();
  std::array<double, 3> weights{};
  for (size_t list = 0; list < 3; ++list) {
    // Misses (dx, dy) and the model's places about the centre.
    std::vector<std::array<double, 4>> misses;
    for (size_t i = 0; i < sets.size(); ++i) {
      if (!fit.IsImageUsable(i)) continue;
      const PointList& model = sets[i].modelCorners;
      const PointList& own = sets[i].channelCorners[list];
      if (own.size() != model.size()) continue;
      for (size_t k = 0; k < own.size(); ++k) {
        const double mx = model[k].x / model[k].w, my = model[k].y / model[k].w;
        misses.push_back({own[k].x / own[k].w - mx, own[k].y / own[k].w - my, mx - cx, my - cy});
      }
    }
    if (misses.size() < 2) return {};
    double bound = DBL_MAX, mean = 0;
    for (int pass = 0; pass < 2; ++pass) {
      double along = 0, radii = 0;
      for (const auto& [dx, dy, rx, ry] : misses)
        if (std::hypot(dx, dy) <= bound) along += dx * rx + dy * ry, radii += rx * rx + ry * ry;
      if (!(radii > 0)) return {};
      const double scale = along / radii;
      std::vector<double> squares;
      for (const auto& [dx, dy, rx, ry] : misses) {
        const double ex = dx - scale * rx, ey = dy - scale * ry;
        squares.push_back(ex * ex + ey * ey);
      }
      std::vector<double> sorted = squares;
      std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
      const double median = std::sqrt(sorted[sorted.size() / 2]);
      bound = std::max(kScatterLeastOutlier, kScatterOutlierFactor * median);
      double sum = 0;
      size_t kept = 0;
      for (double s : squares)
        if (std::sqrt(s) <= bound) sum += s, ++kept;
      mean = kept > 0 ? sum / double(kept) : NAN;
    }
    if (!(mean > 0) || !std::isfinite(mean)) return {};
    weights[list] = 1 / mean;
  }
  return weights;
}

// Start focal lengths tried over the range the corners allow, on a
// geometric grid, and the golden-section steps that refine the best.
constexpr int kStartFocalSteps = 48;
constexpr int kStartFocalRefinements = 24;
constexpr double kTenDegrees = 0.17453292519943295;

// A view whose corners the fit misses by this many times the set's median
// view and by more than a quarter pixel (RMS) is left out, while as many
// views as below stay.
constexpr double kStrayImageMedianFactor = 5;
constexpr double kStrayImageLeastMiss = 0.25;
constexpr size_t kStrayLeastImages = 4;
// A view's miss leaves out its lost corners where they are no more than
// this share of its corners.
constexpr double kStrayLostShare = 0.1;

// A corner whose lists' mean the fit misses by this many times the set's
// median corner and by more than a pixel is taken as lost, while no more
// than this share of the corners are; the rounds of leaving them out.
constexpr double kLostCornerMedianFactor = 10;
constexpr double kLostCornerLeastMiss = 1;
constexpr double kLostCornerLargestShare = 0.05;
constexpr double kLostCornerWorstShare = 0.5;
constexpr int kLostCornerRounds = 8;

}  // namespace

FisheyeCameraCalibration::FisheyeCameraCalibration(int32_t fisheyeModel, int32_t pixelAspect)
    : RectiPatternCalibration(kThreeRadial, pixelAspect, 0), fisheyeModelOption(fisheyeModel) {}

int32_t FisheyeCameraCalibration::SelectImages() { return Initialise(); }

bool FisheyeCameraCalibration::TangentMapPoint(const HomogeneousPoint& p, double c, const HomogeneousPoint& centre,
                                               HomogeneousPoint& out) {
  const double x = p.x / p.w, y = p.y / p.w;
  const double cx = centre.x / centre.w, cy = centre.y / centre.w;
  const double d = std::hypot(x - cx, y - cy);
  if (!std::isfinite(d) || !(c > 0)) return false;
  // At the centre the factor tends to 1.
  if (d == 0) {
    out = {x, y, 1};
    return true;
  }
  const double angle = d / c;
  if (!(angle < kQuarterTurn)) return false;
  const double factor = c * std::tan(angle) / d;
  if (!std::isfinite(factor)) return false;
  out = {cx + (x - cx) * factor, cy + (y - cy) * factor, 1};
  return true;
}

void FisheyeCameraCalibration::TangentMapCorners(const CornerSet& image, double c, const HomogeneousPoint& centre,
                                                 CornerSet& out) {
  out.Clear();
  if (image.corners.size() < 4) return;
  CornerSet mapped;
  mapped.mosaicChannels = image.mosaicChannels;
  auto mapList = [&](const PointList& from, PointList& to) {
    to.clear();
    to.reserve(from.size());
    for (const HomogeneousPoint& p : from) {
      HomogeneousPoint q;
      if (!TangentMapPoint(p, c, centre, q)) return false;
      to.push_back(q);
    }
    return true;
  };
  if (!mapList(image.corners, mapped.corners)) return;
  for (size_t list = 0; list < image.channelCorners.size(); ++list)
    if (!mapList(image.channelCorners[list], mapped.channelCorners[list])) return;
  if (image.outline.size() == 4) {
    if (!mapList(image.outline, mapped.outline)) return;
    mapped.identifier = image.identifier;
  }
  out = std::move(mapped);
}

double FisheyeCameraCalibration::PlaneFitResidual(const std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                  double c, const HomogeneousPoint& centre) {
  const double cx = centre.x / centre.w, cy = centre.y / centre.w;
  double squares = 0;
  size_t count = 0;
  for (const CornerSet& image : sets) {
    if (image.corners.size() < 4 || image.corners.size() != chartSet.corners.size()) continue;
    // The grey corners alone: a colour's corner the detection lost may lie
    // anywhere, even where no focal length maps it, and would refuse every
    // one up to the length that does.
    CornerSet grey;
    grey.corners = image.corners;
    CornerSet mapped;
    TangentMapCorners(grey, c, centre, mapped);
    PlaneMatrix H;
    if (mapped.corners.empty() || !FitPlane(mapped, chartSet, H)) return INFINITY;
    for (size_t k = 0; k < chartSet.corners.size(); ++k) {
      const HomogeneousPoint& X = chartSet.corners[k];
      const double w = H[6] * X.x + H[7] * X.y + H[8];
      const double dx = (H[0] * X.x + H[1] * X.y + H[2]) / w - cx;
      const double dy = (H[3] * X.x + H[4] * X.y + H[5]) / w - cy;
      // The plane's point bent back into the fisheye image.
      const double d = std::hypot(dx, dy);
      const double factor = d > 0 ? c * std::atan(d / c) / d : 1;
      const HomogeneousPoint& p = image.corners[k];
      const double ex = cx + dx * factor - p.x / p.w, ey = cy + dy * factor - p.y / p.w;
      squares += ex * ex + ey * ey;
      ++count;
    }
  }
  return count > 0 && std::isfinite(squares) ? std::sqrt(squares / static_cast<double>(count)) : INFINITY;
}

double FisheyeCameraCalibration::StartFocalLength(const std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                  const HomogeneousPoint& centre, double guess) {
  const double cx = centre.x / centre.w, cy = centre.y / centre.w;
  // Every corner lies less than a quarter turn off the axis.
  double farthest = 0;
  for (const CornerSet& image : sets)
    if (image.corners.size() >= 4 && image.corners.size() == chartSet.corners.size())
      for (const HomogeneousPoint& p : image.corners)
        farthest = std::max(farthest, std::hypot(p.x / p.w - cx, p.y / p.w - cy));
  double best = guess, bestResidual = PlaneFitResidual(sets, chartSet, guess, centre);
  if (!(farthest > 0) || !std::isfinite(farthest)) return best;
  // From just past the focal length that puts the farthest corner a
  // quarter turn off the axis to one that puts it 10 degrees off.
  const double low = farthest / kQuarterTurn * 1.001, high = farthest / kTenDegrees;
  const double ratio = std::pow(high / low, 1.0 / (kStartFocalSteps - 1));
  std::vector<double> grid(kStartFocalSteps), residuals(kStartFocalSteps);
  size_t at = 0;
  for (int k = 0; k < kStartFocalSteps; ++k) {
    grid[size_t(k)] = low * std::pow(ratio, k);
    residuals[size_t(k)] = PlaneFitResidual(sets, chartSet, grid[size_t(k)], centre);
    if (residuals[size_t(k)] < residuals[at]) at = size_t(k);
  }
  if (!std::isfinite(residuals[at])) return best;
  double a = grid[at > 0 ? at - 1 : at], b = grid[std::min(at + 1, grid.size() - 1)];
  double found = grid[at], foundResidual = residuals[at];
  constexpr double kGolden = 0.6180339887498949;
  double x1 = b - kGolden * (b - a), x2 = a + kGolden * (b - a);
  double f1 = PlaneFitResidual(sets, chartSet, x1, centre), f2 = PlaneFitResidual(sets, chartSet, x2, centre);
  for (int step = 0; step < kStartFocalRefinements; ++step) {
    if (f1 < f2) {
      b = x2, x2 = x1, f2 = f1;
      x1 = b - kGolden * (b - a);
      f1 = PlaneFitResidual(sets, chartSet, x1, centre);
    } else {
      a = x1, x1 = x2, f1 = f2;
      x2 = a + kGolden * (b - a);
      f2 = PlaneFitResidual(sets, chartSet, x2, centre);
    }
  }
  for (const auto& [x, f] : {std::pair{x1, f1}, std::pair{x2, f2}})
    if (f < foundResidual) found = x, foundResidual = f;
  return foundResidual < bestResidual ? found : best;
}

int32_t FisheyeCameraCalibration::Initialise() {
  if (images.empty()) return kCalibrationNoImages;
  mappedImages.assign(images.size(), CornerSet{});
  const HomogeneousPoint centre{static_cast<double>(profile.ImageWidth() / 2),
                                static_cast<double>(profile.ImageLength() / 2), 1};
  // The photographs' focal length (a 10 mm lens's without one) over a
  // sensor the files may not name is only a guess, and a fit started far
  // from the lens's ended in a wrong minimum or with the chart behind the
  // camera. At the right focal length a near-equidistant lens's corners,
  // tangent-mapped, are a plane's pinhole image: the corners choose.
  const double guess = profile.FocalLengthPixels(true, 10);
  if (!(guess > FLT_EPSILON) || !std::isfinite(guess)) return kCalibrationSolverFailed;
  const double c = StartFocalLength(images, chart, centre, guess);
  for (size_t i = 0; i < images.size(); ++i) TangentMapCorners(images[i], c, centre, mappedImages[i]);

  if (int32_t code = MarkUsableImages(mappedImages, chart, planes)) return code;
  if (int32_t code = FitPlanes(mappedImages, chart, planes)) return code;
  if (int32_t code = InitialiseCamera(mappedImages, chart, planes)) return code;
  // The rectilinear pre-fit on the bent corners only refines the poses.
  if (int32_t code = RectiPatternCalibration::FitGeometric(mappedImages, chart, ChartMask{})) return code;

  fisheyeGeometric = FisheyeModelRecord{0, 0, centre.x, centre.y, c, c};
  for (size_t i = 0; i < images.size(); ++i)
    if (IsImageUsable(i) && !ProjectChart(CornerSet::kGrey, images[i], chart, fisheyeGeometric, poses[i]))
      return kCalibrationSolverFailed;
  return kCalibrationSuccess;
}

bool FisheyeCameraCalibration::ProjectPoint(const HomogeneousPoint& X, const FisheyeModelRecord& record,
                                            const Matrix3& R, const Vector3& t, HomogeneousPoint& out) {
  double C[3];
  for (int k = 0; k < 3; ++k) C[k] = R[3 * k] * X.x + R[3 * k + 1] * X.y + R[3 * k + 2] * X.w + t[k];
  if (!(C[2] > 0)) return false;
  double u = 0, v = 0;
  // Kind 5: two focal lengths and both radial terms (unused terms are 0).
  kelbo_pmt::fisheye_point_map(SolverCamera(record), 5, C[0] / C[2], C[1] / C[2], &u, &v);
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  out = {u, v, 1};
  return true;
}

bool FisheyeCameraCalibration::ProjectChartPoint(size_t image, double x, double y, HomogeneousPoint& out) const {
  return ChartProjectionOf(image)(x, y, out);
}

FisheyeCameraCalibration::ChartProjection FisheyeCameraCalibration::ChartProjectionOf(size_t image) const {
  if (image >= poses.size()) return {};
  return {&fisheyeGeometric, PoseRotation(poses[image]), poses[image].translation};
}

bool FisheyeCameraCalibration::ProjectChart(int channel, CornerSet& image, const CornerSet& chartSet,
                                            const FisheyeModelRecord& record, const ImagePose& pose) const {
  const Matrix3 R = PoseRotation(pose);
  return fit_support::ProjectChartCorners(
      image.ModelCorners(channel), chartSet,
      [&](const HomogeneousPoint& X, HomogeneousPoint& p) { return ProjectPoint(X, record, R, pose.translation, p); });
}

bool FisheyeCameraCalibration::ProjectVignetteSamples(CornerSet& image, const CornerSet& chartSet,
                                                      const FisheyeModelRecord& record, const ImagePose& pose) const {
  const Matrix3 R = PoseRotation(pose);
  return fit_support::ProjectSamplePositions(image, chartSet, [&](const HomogeneousPoint& X, HomogeneousPoint& p) {
    return ProjectPoint(X, record, R, pose.translation, p);
  });
}

bool FisheyeCameraCalibration::IsSolverCameraValid(const kelbo_pmt::fisheye_camera& camera) const {
  if (!fit_support::IsCameraGeometryValid(camera, profile)) return false;
  if (fisheyeModelOption >= 1 && !std::isfinite(camera.coefficients[0])) return false;
  if (fisheyeModelOption >= 2 && !std::isfinite(camera.coefficients[1])) return false;
  return true;
}

FisheyeModelRecord FisheyeCameraCalibration::CameraRecord(const kelbo_pmt::fisheye_camera& c) const {
  FisheyeModelRecord r;
  r.centerX = c.centre[0];
  r.centerY = c.centre[1];
  r.focalX = c.focal[0];
  r.focalY = pixelAspectOption == 1 ? c.focal[0] : c.focal[1];
  r.radial1 = fisheyeModelOption >= 1 ? c.coefficients[0] : 0;
  r.radial2 = fisheyeModelOption >= 2 ? c.coefficients[1] : 0;
  return r;
}

FisheyeModelRecord FisheyeCameraCalibration::Normalised(const FisheyeModelRecord& record) const {
  return fit_support::NormalisedRecord(record, profile);
}

bool FisheyeCameraCalibration::CornerMisses(const GeometricProblem& problem, size_t lists,
                                            const FisheyeModelRecord& record, const std::vector<ImagePose>& poses,
                                            std::vector<std::vector<CornerMiss>>& misses) {
  const size_t n = poses.size();
  if (lists == 0 || n != problem.observations.size()) return false;
  misses.assign(n, {});
  // A corner's lists are taken by their mean: each colour's lateral colour
  // moves its own list off the model.
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::array<double, 3>> corners(problem.world.size() / lists + 1, {0, 0, 0});
    for (const kelbo_pmt::bundle_observation& o : problem.observations[i]) {
      std::array<double, 3>& c = corners[size_t(o.point_index) / lists];
      c[0] += o.observed[0], c[1] += o.observed[1], c[2] += 1;
    }
    const Matrix3 R = PoseRotation(poses[i]);
    for (size_t k = 0; k < corners.size(); ++k) {
      if (corners[k][2] == 0) continue;
      const kelbo_pmt::point3& X = problem.world[k * lists];
      HomogeneousPoint p;
      if (!ProjectPoint({X[0], X[1], X[2]}, record, R, poses[i].translation, p)) return false;
      misses[i].push_back({k, std::hypot(p.x - corners[k][0] / corners[k][2], p.y - corners[k][1] / corners[k][2])});
    }
  }
  return true;
}

bool FisheyeCameraCalibration::MedianMiss(const std::vector<std::vector<CornerMiss>>& misses, double& median,
                                          double& largest) {
  std::vector<double> all;
  for (const std::vector<CornerMiss>& view : misses)
    for (const CornerMiss& m : view) all.push_back(m.miss);
  if (all.empty()) return false;
  largest = *std::max_element(all.begin(), all.end());
  std::nth_element(all.begin(), all.begin() + std::ptrdiff_t(all.size() / 2), all.end());
  median = all[all.size() / 2];
  return true;
}

bool FisheyeCameraCalibration::DropLostCorners(GeometricProblem& problem, size_t lists,
                                               const FisheyeModelRecord& record, const std::vector<ImagePose>& poses,
                                               size_t& allowance,
                                               std::vector<std::vector<kelbo_pmt::bundle_observation>>& before) {
  std::vector<std::vector<CornerMiss>> misses;
  double median = 0, largest = 0;
  if (!CornerMisses(problem, lists, record, poses, misses) || !MedianMiss(misses, median, largest)) return false;
  // The worst corners pull the fit towards themselves and off the others:
  // only those near the worst go in one round.
  const double bound =
      std::max({kLostCornerLeastMiss, kLostCornerMedianFactor * median, kLostCornerWorstShare * largest});
  std::vector<std::vector<bool>> lost(misses.size());
  size_t count = 0;
  for (size_t i = 0; i < misses.size(); ++i) {
    lost[i].assign(problem.world.size() / lists + 1, false);
    size_t own = 0;
    for (const CornerMiss& m : misses[i]) own += m.miss <= bound ? 0 : 1;
    // A view missed in most of its corners is the stray views' matter.
    if (own * 2 > misses[i].size()) continue;
    for (const CornerMiss& m : misses[i])
      if (!(m.miss <= bound)) lost[i][m.corner] = true, ++count;
  }
  if (count == 0 || count > allowance) return false;
  allowance -= count;
  before = problem.observations;
  for (size_t i = 0; i < misses.size(); ++i) {
    std::vector<kelbo_pmt::bundle_observation>& list = problem.observations[i];
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [&](const kelbo_pmt::bundle_observation& o) { return lost[i][size_t(o.point_index) / lists]; }),
        list.end());
  }
  return true;
}

bool FisheyeCameraCalibration::DropStrayImages(const GeometricProblem& problem, size_t lists,
                                               const FisheyeModelRecord& record, const std::vector<ImagePose>& poses) {
  const size_t n = poses.size();
  if (n != problem.used.size() || n <= kStrayLeastImages) return false;
  std::vector<std::vector<CornerMiss>> corners;
  if (!CornerMisses(problem, lists, record, poses, corners)) return false;
  // Each view's RMS miss of its corners, less the few a lost-corner round
  // would leave out: a view whose board is right but for a corner or two
  // the detection lost is kept for that round. One mosaic corner 6 px off
  // in a fisheye's outer view put that view's RMS at 0.8 px, and the view
  // left out took the set's outer field with it (its DNGs' field 10 times
  // its linear TIFF's).
  double median = 0, largest = 0;
  if (!MedianMiss(corners, median, largest)) return false;
  const double lostBound = std::max(kLostCornerLeastMiss, kLostCornerMedianFactor * median);
  std::vector<double> misses(n);
  for (size_t i = 0; i < n; ++i) {
    if (corners[i].empty()) return false;
    double squares = 0, keptSquares = 0;
    size_t lost = 0;
    for (const CornerMiss& m : corners[i]) {
      squares += m.miss * m.miss;
      if (m.miss <= lostBound)
        keptSquares += m.miss * m.miss;
      else
        ++lost;
    }
    const bool few = double(lost) <= kStrayLostShare * double(corners[i].size());
    misses[i] = few ? std::sqrt(keptSquares / double(corners[i].size() - lost))
                    : std::sqrt(squares / double(corners[i].size()));
  }
  std::vector<double> sorted = misses;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(n / 2), sorted.end());
  const double bound = std::max(kStrayImageLeastMiss, kStrayImageMedianFactor * sorted[n / 2]);
  std::vector<size_t> strays;
  for (size_t i = 0; i < n; ++i)
    if (!(misses[i] <= bound)) strays.push_back(problem.used[i]);
  // Many such views are a model that does not fit, not strays.
  if (strays.empty() || n - strays.size() < kStrayLeastImages || strays.size() * 4 > n) return false;
  for (size_t image : strays) usable[image] = false;
  return true;
}

int32_t FisheyeCameraCalibration::FitGeometric(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                               const ChartMask& mask) {
  GeometricProblem problem;
  if (int32_t code = BuildGeometricProblem(sets, chartSet, mask, problem)) return code;
  const std::vector<int> geometryLists = ListsForGeometry(sets, chartSet.corners.size());
  // A weighted mean is one observation a point.
  const size_t lists = ListsWeighted(geometryLists) ? 1 : geometryLists.size();
  std::vector<ImagePose> refined;
  FisheyeModelRecord record;
  const auto solve = [&] {
    const auto result = kelbo_pmt::fisheye_bundle_adjust(problem.world, problem.observations, problem.start,
                                                         SolverCamera(fisheyeGeometric), FisheyeCameraKind());
    if (result.failed || result.images.size() != problem.used.size() || !IsSolverCameraValid(result.camera) ||
        !RefinedPoses(result.images, refined))
      return false;
    record = CameraRecord(result.camera);
    return true;
  };
  // A rejected camera leaves the run's record as it was.
  if (!solve()) return kCalibrationSolverFailed;
  // A view the fit misses far more than the others is left out and the fit
  // run again without it, once, before single corners are judged: its
  // corners lie off the lens (a board found on the wrong squares, corners
  // pulled at the field's edge), and followed they put the outer field
  // pixels off. A refit that fails keeps the view.
  const std::vector<bool> wereUsable = usable;
  if (!refitting && DropStrayImages(problem, lists, record, refined)) {
    refitting = true;
    const int32_t code = FitGeometric(sets, chartSet, mask);
    refitting = false;
    if (code == kCalibrationSuccess) return code;
    usable = wereUsable;
  }
  // Where no view stands out so, corners the detection lost, pixels off (a
  // saddle slid along a sliver of square, a neighbour's crossing taken),
  // pull the whole fit through the outer field, by a pixel on a mosaic set
  // with a dozen of them; the model then misses their true places by more
  // than the corners' straightening trusts it, and they are never found
  // again. They are left out, the fit run again without them, a few times
  // as the fit they no longer pull shows more; a refit that fails keeps the
  // fit before it.
  size_t observed = 0;
  for (const std::vector<kelbo_pmt::bundle_observation>& view : problem.observations) observed += view.size();
  // Many such corners are a model that does not fit, not lost corners.
  size_t allowance = size_t(kLostCornerLargestShare * double(observed / std::max<size_t>(lists, 1)));
  for (int round = 0; dropLostCorners && round < kLostCornerRounds; ++round) {
    std::vector<std::vector<kelbo_pmt::bundle_observation>> before;
    if (!DropLostCorners(problem, lists, record, refined, allowance, before)) break;
    const std::vector<ImagePose> poses = refined;
    const FisheyeModelRecord kept = record;
    if (!solve()) {
      problem.observations = std::move(before), refined = poses, record = kept;
      break;
    }
  }
  if (!fit_support::StoreGeometricModels(*this, sets, chartSet, record, problem.used, refined))
    return kCalibrationSolverFailed;
  fisheyeGeometric = record;
  // The written main model is the lens's geometry in green, as the
  // colours' models take it. A scale about the centre is all focal length
  // in a fisheye's mapping, and the lists' lateral colour, left in, puts
  // an error of the scale times the radius into every ray (half a pixel
  // and more at 1e-3 and an image circle of 1000 pixels).
  std::vector<size_t> selected;
  for (size_t k = 0; k < chartSet.corners.size(); ++k)
    if (IsSelected(mask, k)) selected.push_back(k);
  const bool weighted = listWeights[0] > 0 && ListsWeighted(geometryLists);
  const double scale = ListsMeanScale(sets, problem.used, selected, chartSet.corners.size(), geometryLists,
                                      weighted ? &listWeights : nullptr);
  FisheyeModelRecord green = record;
  green.focalX /= scale;
  green.focalY /= scale;
  fisheyeGeometricNormalised = Normalised(green);
  return kCalibrationSuccess;
}

int32_t FisheyeCameraCalibration::FitChromatic(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                               const ChartMask& mask) {
  return FitChromaticChannels(sets, chartSet, mask, 3);
}

int32_t FisheyeCameraCalibration::FitChromaticFourChannel(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                          const ChartMask& mask) {
  return FitChromaticChannels(sets, chartSet, mask, 4);
}

int32_t FisheyeCameraCalibration::FitChromaticChannels(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                       const ChartMask& mask, int channelLists) {
  ChromaticProblem problem;
  if (int32_t code = BuildChromaticProblem(sets, chartSet, mask, channelLists, problem)) return code;
  const std::vector<size_t>& used = problem.used;

  const auto result = kelbo_pmt::fisheye_bundle_adjust(problem.world, problem.observations, problem.start,
                                                       SolverCamera(fisheyeGeometric), FisheyeCameraKind());
  if (result.failed || result.images.size() != used.size() || !IsSolverCameraValid(result.camera))
    return kCalibrationSolverFailed;
  const FisheyeModelRecord green = CameraRecord(result.camera);

  // Coded chroma's colour corners carry a loss that grows and fades with
  // the shift, which a fisheye's radial terms, over radii of a focal length
  // and more, fit all the more readily, paid in the scale (2e-4 off on a
  // JPEG set whose corners' scale alone is within 2e-5): its colours get
  // their scales alone, as a rectilinear lens's do.
  std::array<ChromaticBlock, CornerSet::kChannelCount> blocks{};
  if (int32_t code =
          FitChannelBlocks(problem, channelLists, green.centerX, green.centerY, green.focalX, green.focalY,
                           std::clamp(fisheyeModelOption, 0, 2) + 1, blocks, coarseChroma ? kCodedChromaLoss : 0))
    return code;
  // The scales are of image radii about the centre, as a rectilinear
  // lens's are, so the coefficients' templates hold through the projection.
  // What neither error explains is a fisheye's corners' on either side:
  // its coefficients' colours lay beyond the truth's, not short (40 of two
  // sweep seeds' 48 colours of fisheye JPEGs), its corners, squares
  // squeezed off the axis, beyond it in 19. The worst colour, its corners
  // 2.8e-5 beyond the truth and the coefficients' 6e-6, was 2.7e-5 off.
  PlaceCodedChroma(problem, channelLists, green.centerX, green.centerY, blocks, true);
  std::vector<ImagePose> refined;
  if (!RefinedPoses(result.images, refined)) return kCalibrationSolverFailed;
  if (!fit_support::StoreGreenModels(*this, sets, chartSet, green, used, refined)) return kCalibrationSolverFailed;
  fisheyeGreen = green;
  fisheyeGreenNormalised = Normalised(green);
  for (int list = 1; list < channelLists; ++list) {
    const ChromaticBlock& b = blocks[static_cast<size_t>(list)];
    LensModelRecord record;
    record.centerX = green.centerX;
    record.centerY = green.centerY;
    record.focalX = green.focalX;
    record.focalY = green.focalY;
    record.scaleFactor = b[0];
    record.radial1 = b[1];
    if (fisheyeModelOption >= 1) record.radial2 = b[2];
    if (fisheyeModelOption >= 2) record.radial3 = b[3];
    fisheyeChannelModels[static_cast<size_t>(list)] = RectiPatternCalibration::Normalised(record);
    for (size_t i : used) MapChannelPoints(0, list, sets[i], record);
  }
  return kCalibrationSuccess;
}

double FisheyeCameraCalibration::HalvesFieldChangeRatio(const std::optional<FisheyeModelRecord> (&simple)[2],
                                                        const std::optional<FisheyeModelRecord> (&rich)[2]) const {
  if (!simple[0] || !simple[1] || !rich[0] || !rich[1]) return 0;
  // The rays of the used views' corners, through the first half's simple
  // model taken as equidistant: where the boards were, out to the field's
  // edge they reached.
  const FisheyeModelRecord& at = *simple[0];
  if (!(at.focalX > 0)) return 0;
  std::vector<HomogeneousPoint> rays;
  for (size_t i = 0; i < images.size(); ++i) {
    if (!IsImageUsable(i)) continue;
    for (const HomogeneousPoint& p : images[i].corners) {
      const double dx = p.x / p.w - at.centerX, dy = p.y / p.w - at.centerY, d = std::hypot(dx, dy);
      const double angle = d / at.focalX;
      if (!std::isfinite(angle) || !(angle < kQuarterTurn)) continue;
      const double across = d > 0 ? std::tan(angle) / d : 0;
      rays.push_back({dx * across, dy * across, 1});
    }
  }
  if (rays.empty()) return 0;
  const Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<std::vector<std::array<double, 2>>> change(2);
  for (size_t h = 0; h < 2; ++h)
    for (const HomogeneousPoint& ray : rays) {
      HomogeneousPoint a, b;
      if (!ProjectPoint(ray, *simple[h], identity, Vector3{0, 0, 0}, a) ||
          !ProjectPoint(ray, *rich[h], identity, Vector3{0, 0, 0}, b))
        return 0;
      change[h].push_back({b.x - a.x, b.y - a.y});
    }
  return FieldChangeRatio(std::move(change));
}

int32_t FisheyeCameraCalibration::Calibrate(int32_t mode, bool fourChannel) {
  const std::string progress = FitProgressText(mode);
  // A JPEG codes its brightness in full and its two colour differences
  // coarser, and every colour's corners carry those differences' coding
  // error; the grey corners, found on the brightness, do not. Through a
  // fisheye that error is no small noise, the outer field being fitted
  // past the boards: a sweep set's green corners alone, the colour the
  // noise left the main model, put its focal length 0.09 % long and its
  // field 0.4 px off. A JPEG's geometry, the automatic choice's candidates
  // and the main model, is fitted to the grey corners.
  if (mode == 0 && coarseChroma) {
    searchLists = GeometryLists(images, usable, chart.corners.size(), true) == std::vector<int>{1, 0, 2}
                      ? std::vector<int>{CornerSet::kGrey}
                      : std::vector<int>{};
  } else if (mode == 0 && GeometryLists(images, usable, chart.corners.size(), true) == std::vector<int>{0}) {
    // A mosaic's green holds half of its samples, where a linear TIFF's
    // three colours are each whole: fitted to green alone, a fisheye's
    // outer field took the noise of half the samples. Its geometry takes
    // red's, green's and blue's corners, each placed from its own samples,
    // one observation a point, as a TIFF's does, and the colours' mean
    // scale is taken out of the written model as there (on a sweep seed's
    // 32 fisheye DNG sets the field error fell by a fifth, the centre's by
    // a third and the focal length's by half, geometric means).
    searchLists = {1, 0, 2};
    // The colours' corners are not alike, red's and blue's placed from a
    // quarter of the samples each, and their plain mean took red's and
    // blue's scatter, some four times green's in variance, at a third
    // each: a sweep camera's DNG sets' fields 0.018 to 0.036 px where its
    // linear TIFF's was 0.005. Each is weighed by the inverse of its own
    // scatter about a first fit to the plain mean.
    listWeights = {};
    FisheyeCameraCalibration first(*this);
    if (first.fisheyeModelOption == kAutomatic) first.fisheyeModelOption = kTwoFisheyeRadial;
    if (first.pixelAspectOption == kAutomatic) first.pixelAspectOption = 1;
    first.projectSamples = false;
    if (fit_support::FitForMode(first, mode, fourChannel, ChartMask{}) == kCalibrationSuccess)
      listWeights = ScatterWeights(first);
  }
  const bool automatic = fisheyeModelOption == kAutomatic || pixelAspectOption == kAutomatic;
  if (automatic && chart.corners.size() >= 10) {
    const int modelFirst = fisheyeModelOption == kAutomatic ? 0 : fisheyeModelOption;
    const int modelEnd = fisheyeModelOption == kAutomatic ? kFisheyeModelCount : fisheyeModelOption + 1;
    const int aspectFirst = pixelAspectOption == kAutomatic ? 0 : pixelAspectOption;
    const int aspectEnd = pixelAspectOption == kAutomatic ? 2 : pixelAspectOption + 1;
    HeldOutResiduals tally[kFisheyeModelCount][2];
    // Each candidate's model fitted on either half of the chart, for the
    // field test below; unset where that fit failed.
    std::optional<FisheyeModelRecord> halves[kFisheyeModelCount][2][2];
    struct Candidate {
      int g, u;
    };
    std::vector<Candidate> candidates;
    for (int g = modelFirst; g < modelEnd; ++g)
      for (int u = aspectFirst; u < aspectEnd; ++u) {
        candidates.push_back({g, u});
        tally[g][u].resize(2);
      }
    int step = 0;
    ChartMask mask;
    const std::vector<int> lists = ListsForGeometry(images, chart.corners.size());
    for (int pass = 0; pass < 2; ++pass) {
      ChooseHeldOutHalf(mask, pass);
      const ChartMask heldOut = fit_support::Complement(mask);
      // A pass's candidates are independent fits and run at once; the
      // progress posts between the passes are where a stopped run leaves.
      fit_support::ForEachCandidate(candidates.size(), [&](size_t k) {
        const Candidate& c = candidates[k];
        auto candidate = std::make_unique<FisheyeCameraCalibration>(*this);
        candidate->fisheyeModelOption = c.g;
        candidate->pixelAspectOption = c.u;
        candidate->projectSamples = false;
        candidate->searchLists = lists;
        // A candidate is judged on all of its corners, as the others are.
        candidate->dropLostCorners = false;
        if (fit_support::FitForMode(*candidate, mode, fourChannel, mask) != kCalibrationSuccess) return;
        fit_support::AddHeldOutResiduals(*candidate, mode, heldOut, tally[c.g][c.u][size_t(pass)]);
        halves[c.g][c.u][pass] = candidate->fisheyeGeometric;
      });
      for (int g = modelFirst; g < modelEnd; ++g)
        PostCalibrationStatus(kCalibrationStatusProgress, static_cast<double>(++step) / kFisheyeProgressSteps,
                              progress);
    }
    std::vector<HeldOutResiduals> residuals;
    std::vector<int> parameters;
    std::vector<std::array<int, 2>> combinations;
    for (int g = modelFirst; g < modelEnd; ++g)
      for (int u = aspectFirst; u < aspectEnd; ++u) {
        residuals.push_back(tally[g][u]);
        parameters.push_back(g + (u == 0 ? 1 : 0));
        combinations.push_back({g, u});
      }
    const CandidateScores scores = ScoreCandidates(residuals, parameters);
    int chosen = scores.chosen;
    // The held-out corners lie between the fitted ones, where a missing
    // radial term's error is taken up by the focal length, the other term
    // and the poses; it shows beyond the boards, towards the image circle.
    // A sweep set of 3 x 3-point pixels (nine views) held one term 1.9
    // standard errors behind two in one Bayer phase and 2.9 in another,
    // 0.46 px off in the field where two terms are within 0.04. What the
    // richer model changes for the same rays does show: the fits on the
    // chart's two halves change it alike, by 5 to 440 times what their
    // disagreement says noise would in that set's kinds. A richer radial
    // model the held-out corners do not hold significantly worse than the
    // best is taken where its expected field error is the lower by that
    // change (FieldChangeRatio over the halves' fits).
    if (chosen >= 0) {
      const size_t simple = static_cast<size_t>(chosen);
      const auto [sg, su] = combinations[simple];
      double largest = 1;
      for (size_t c = 0; c < combinations.size(); ++c) {
        const auto [g, u] = combinations[c];
        if (u != su || g <= sg || !std::isfinite(scores.means[c])) continue;
        // Not significantly worse: with the fewer parameters given it, the
        // held-out choice between it and the best keeps it.
        if (ScoreCandidates({residuals[c], residuals[size_t(scores.best)]}, {0, 1}).chosen != 0) continue;
        const double ratio = HalvesFieldChangeRatio(halves[sg][su], halves[g][u]);
        if (ratio > largest) {
          largest = ratio;
          chosen = static_cast<int>(c);
        }
      }
    }
    if (chosen >= 0) {
      fisheyeModelOption = combinations[static_cast<size_t>(chosen)][0];
      pixelAspectOption = combinations[static_cast<size_t>(chosen)][1];
    }
  }
  if (fisheyeModelOption == kAutomatic) fisheyeModelOption = kTwoFisheyeRadial;
  if (pixelAspectOption == kAutomatic) pixelAspectOption = 1;
  return fit_support::FitForMode(*this, mode, fourChannel, ChartMask{});
}

bool FisheyeCameraCalibration::WriteProfile(std::string& packet, const TCameraProfile& profile,
                                            const CalibrationRunSettings& settings) {
  return LensProfileWriter::WriteFisheyeProfile(packet, *this, profile, settings);
}
