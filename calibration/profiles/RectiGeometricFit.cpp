// Geometric fit of a rectilinear run: one bundle adjustment of camera and
// poses over all usable images, and the automatic choice of distortion
// model, principal point and pixel aspect on the two halves of the chart.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "calibration/models/bundle/bundle_adjust.h"
#include "calibration/models/models/rotations.h"
#include "calibration/profiles/FitSupport.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "framework/core/text/CString.h"

using kelbo_pmt::bundle_observation;

namespace {

// The four models of modelOption, then the decentring model with two
// radial terms.
constexpr int kModelCount = 5;
constexpr int kProgressSteps = 8;

// A colour's fitted scale against green's beyond this is taken as no
// lens's lateral colour.
constexpr double kLargestColourScale = 0.01;

// What the small-board choice needs of the usable views' corners, from
// one walk over them: each view's board extent (the square root of its
// corners' bounding box over the frame's area) and centre, and the points
// of a 16 x 12 grid over the frame within a sixteenth of its width of some
// corner. Where the boards were, a model is measured; beyond them each fit
// extrapolates its outer terms alike.
struct BoardSurvey {
  std::vector<double> spans;
  // Each view's board centre with its index.
  std::vector<std::pair<std::array<double, 2>, size_t>> centres;
  std::vector<std::array<double, 2>> reached;
  size_t images = 0;
};

BoardSurvey SurveyBoards(const std::vector<CornerSet>& images, const std::vector<bool>& usable, double width,
                         double height) {
  constexpr int kColumns = 16, kRows = 12;
  const double near = width / kColumns;
  bool reached[kColumns][kRows] = {};
  BoardSurvey survey;
  survey.images = images.size();
  for (size_t i = 0; i < images.size() && i < usable.size(); ++i) {
    if (!usable[i] || images[i].corners.empty()) continue;
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX, sx = 0, sy = 0;
    for (const HomogeneousPoint& p : images[i].corners) {
      const double px = p.x / p.w, py = p.y / p.w;
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
      sx += px;
      sy += py;
      if (!std::isfinite(px) || !std::isfinite(py) || !(width > 0 && height > 0)) continue;
      // Only the grid points a corner's neighbourhood covers can be near it
      // (a cell wider each way for the rounding of the bounds).
      const auto cell = [](double v, int low, int high) {
        return static_cast<int>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
      };
      const int c0 = cell(std::floor((px - near) * kColumns / width) - 1, 1, kColumns);
      const int c1 = cell(std::ceil((px + near) * kColumns / width) + 1, 0, kColumns - 1);
      const int r0 = cell(std::floor((py - near) * kRows / height) - 1, 1, kRows);
      const int r1 = cell(std::ceil((py + near) * kRows / height) + 1, 0, kRows - 1);
      for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
          if (!reached[c][r] && std::hypot(px - width * c / kColumns, py - height * r / kRows) <= near)
            reached[c][r] = true;
    }
    survey.spans.push_back(std::sqrt(std::max(0.0, (x1 - x0) * (y1 - y0) / (width * height))));
    const double n = static_cast<double>(images[i].corners.size());
    survey.centres.push_back({{sx / n, sy / n}, i});
  }
  for (int c = 1; c < kColumns; ++c)
    for (int r = 1; r < kRows; ++r)
      if (reached[c][r]) survey.reached.push_back({width * c / kColumns, height * r / kRows});
  return survey;
}

// The median of the views' board extents; 1 without any.
double MedianBoardSpan(std::vector<double> spans) {
  if (spans.empty()) return 1;
  std::nth_element(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(spans.size() / 2), spans.end());
  return spans[spans.size() / 2];
}

// Up to `count` groups of the surveyed views, as marks of the views each
// leaves out: the views in the order of their boards' centres across the
// frame (then down it), dealt in turn, so that every group holds boards
// from all over the frame whatever order the photographs came in. None
// for fewer than two views.
std::vector<std::vector<bool>> FieldTestGroups(const BoardSurvey& survey, size_t count) {
  std::vector<std::pair<std::array<double, 2>, size_t>> views = survey.centres;
  std::sort(views.begin(), views.end());
  const size_t groups = std::min(count, views.size());
  if (groups < 2) return {};
  std::vector<std::vector<bool>> without(groups, std::vector<bool>(survey.images, false));
  for (size_t k = 0; k < views.size(); ++k) without[k % groups][views[k].second] = true;
  return without;
}

// Whether candidate a is significantly worse than b on the passes both
// were scored on: the paired differences' mean above `significance`
// standard errors.
bool SignificantlyWorse(const RectiPatternCalibration::HeldOutResiduals& a,
                        const RectiPatternCalibration::HeldOutResiduals& b, double meanA, double meanB,
                        double significance) {
  double sum = 0, squares = 0;
  size_t count = 0;
  for (size_t pass = 0; pass < a.size() && pass < b.size(); ++pass) {
    if (a[pass].empty() || a[pass].size() != b[pass].size()) continue;
    for (size_t k = 0; k < a[pass].size(); ++k) {
      const double d = a[pass][k] - b[pass][k];
      sum += d;
      squares += d * d;
      ++count;
    }
  }
  // Nothing to pair: only the means speak.
  if (count < 2) return meanA > meanB;
  const double mean = sum / static_cast<double>(count);
  const double variance = std::max(0.0, (squares - sum * mean) / static_cast<double>(count - 1));
  const double error = std::sqrt(variance / static_cast<double>(count));
  return mean > significance * error && mean > 0;
}

// Mean of a candidate's held-out distances; NaN without any, not finite
// where one is not.
double HeldOutMean(const RectiPatternCalibration::HeldOutResiduals& residuals) {
  double sum = 0;
  size_t count = 0;
  for (const auto& pass : residuals)
    for (double d : pass) {
      sum += d;
      ++count;
    }
  return count == 0 ? NAN : sum / static_cast<double>(count);
}

}  // namespace

std::string RectiPatternCalibration::FitProgressText(int32_t mode) {
  // Each message has its own key: under one shared key the string table
  // (or the cache of looked-up defaults) would show the first text for both.
  const char* text = mode == 0 ? "$$$/Project/Progress/OptimizeGeometric/Message=Find geometric distortion model..."
                               : "$$$/Project/Progress/OptimizeChromatic/Message=Find chromatic aberration model...";
  Tarvo::CString message(text);
  message.Localize();
  return Tarvo::CString(Tarvo::CString("2. "), message).ToUTF8String();
}

RectiPatternCalibration::CandidateScores RectiPatternCalibration::ScoreCandidates(
    const std::vector<HeldOutResiduals>& residuals, const std::vector<int>& parameters, double significance,
    size_t choosable) {
  const size_t scored = std::min(residuals.size(), parameters.size());
  const size_t n = std::min(scored, choosable);
  CandidateScores scores;
  scores.choosable = n;
  std::vector<double>& means = scores.means;
  means.assign(scored, NAN);
  for (size_t c = 0; c < scored; ++c) means[c] = HeldOutMean(residuals[c]);
  int best = -1;
  for (size_t c = 0; c < n; ++c) {
    if (!std::isfinite(means[c])) continue;
    if (best < 0 || means[c] < means[static_cast<size_t>(best)]) best = static_cast<int>(c);
  }
  scores.best = best;
  if (best < 0) return scores;
  auto worse = [&](size_t c) {
    return SignificantlyWorse(residuals[c], residuals[static_cast<size_t>(best)], means[c],
                              means[static_cast<size_t>(best)], significance);
  };
  int chosen = best;
  for (size_t c = 0; c < n; ++c) {
    if (!std::isfinite(means[c]) || static_cast<int>(c) == best) continue;
    const int current = parameters[static_cast<size_t>(chosen)];
    if (parameters[c] > current) continue;
    if (parameters[c] == current && means[c] >= means[static_cast<size_t>(chosen)]) continue;
    if (!worse(c)) chosen = static_cast<int>(c);
  }
  scores.chosen = chosen;
  return scores;
}

std::vector<size_t> RectiPatternCalibration::FieldCandidates(const std::vector<HeldOutResiduals>& residuals,
                                                             const std::vector<int>& parameters,
                                                             const std::vector<std::array<int, 3>>& combinations,
                                                             const CandidateScores& scores, double significance,
                                                             bool decentring, bool secondRadialTerm, bool unled) {
  const size_t n = std::min({residuals.size(), parameters.size(), combinations.size(), scores.means.size()});
  if (scores.chosen < 0 || scores.best < 0 || static_cast<size_t>(scores.chosen) >= n ||
      static_cast<size_t>(scores.best) >= n)
    return {};
  const size_t simple = static_cast<size_t>(scores.chosen), best = static_cast<size_t>(scores.best);
  const std::vector<double>& means = scores.means;
  const std::array<int, 3>& from = combinations[simple];
  std::vector<size_t> judged{simple};
  for (size_t c = 0; c < n; ++c) {
    if (parameters[c] <= parameters[simple] || !std::isfinite(means[c])) continue;
    const std::array<int, 3>& to = combinations[c];
    // The next radial term about the same centre and aspect: a second over
    // one, or a third beside decentring.
    const bool nextRadial = secondRadialTerm && to[1] == from[1] && to[2] == from[2] &&
                            ((from[0] == kOneRadial && to[0] == kTwoRadial) ||
                             (from[0] == kDecentringTwoRadial && to[0] == kRadialTangential));
    if (!nextRadial && !(decentring && to[0] == kDecentringTwoRadial)) continue;
    // The next radial term is held to the choice's own margin; the
    // decentring terms of small boards to the narrower one (see Calibrate).
    const double bound = nextRadial ? significance : kCodedSignificance;
    if (SignificantlyWorse(residuals[c], residuals[best], means[c], means[best], bound)) continue;
    // One scored for the field alone must also lead the choice by that
    // margin on the held-out corners, unless `unled` asks for it all the same.
    if (c >= scores.choosable && !unled && !FieldOnlyLeads(residuals, scores, c)) continue;
    judged.push_back(c);
  }
  return judged;
}

bool RectiPatternCalibration::FieldOnlyLeads(const std::vector<HeldOutResiduals>& residuals,
                                             const CandidateScores& scores, size_t candidate) {
  if (scores.chosen < 0) return false;
  const size_t simple = static_cast<size_t>(scores.chosen);
  if (simple >= residuals.size() || candidate >= residuals.size() || simple >= scores.means.size() ||
      candidate >= scores.means.size())
    return false;
  return SignificantlyWorse(residuals[simple], residuals[candidate], scores.means[simple], scores.means[candidate],
                            kCodedSignificance);
}

double RectiPatternCalibration::FieldChangeRatio(const std::vector<LensModelRecord>& simple,
                                                 const std::vector<LensModelRecord>& rich,
                                                 const std::vector<std::array<double, 2>>& points) {
  const size_t fits = std::min(simple.size(), rich.size());
  if (points.empty() || fits < 2) return 0;
  // Where each model images the points, taken in its own focal length and
  // centre as a profile corrects with it; the change is rich less simple.
  std::vector<std::vector<std::array<double, 2>>> change(fits);
  for (size_t g = 0; g < fits; ++g) {
    for (const std::array<double, 2>& q : points) {
      HomogeneousPoint image[2];
      const LensModelRecord* models[2] = {&simple[g], &rich[g]};
      for (int m = 0; m < 2; ++m) {
        const LensModelRecord& r = *models[m];
        const double y = (q[1] - r.centerY) / r.focalY;
        const HomogeneousPoint ray{(q[0] - r.centerX - r.skew * y) / r.focalX, y, 1};
        if (!ProjectPoint(ray, r, Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}, Vector3{0, 0, 0}, image[m])) return 0;
      }
      change[g].push_back({image[1].x - image[0].x, image[1].y - image[0].y});
    }
  }
  return FieldChangeRatio(std::move(change));
}

double RectiPatternCalibration::FieldChangeRatio(std::vector<std::vector<std::array<double, 2>>> change) {
  const size_t fits = change.size();
  if (fits < 2 || change[0].empty()) return 0;
  const size_t points = change[0].size();
  for (const std::vector<std::array<double, 2>>& fit : change)
    if (fit.size() != points) return 0;
  // Each fit's change with its mean shift removed.
  std::vector<std::array<double, 2>> mean(points, {0, 0});
  for (size_t g = 0; g < fits; ++g) {
    double mx = 0, my = 0;
    for (const std::array<double, 2>& d : change[g]) {
      mx += d[0];
      my += d[1];
    }
    const double n = static_cast<double>(points);
    for (size_t k = 0; k < points; ++k) {
      change[g][k][0] -= mx / n;
      change[g][k][1] -= my / n;
      for (size_t axis = 0; axis < 2; ++axis) mean[k][axis] += change[g][k][axis] / static_cast<double>(fits);
    }
  }
  double squares = 0, spread = 0;
  for (size_t k = 0; k < points; ++k)
    for (size_t axis = 0; axis < 2; ++axis) {
      squares += mean[k][axis] * mean[k][axis];
      for (size_t g = 0; g < fits; ++g)
        spread += (change[g][k][axis] - mean[k][axis]) * (change[g][k][axis] - mean[k][axis]);
    }
  const double noise = spread * static_cast<double>(fits - 1) / static_cast<double>(fits);
  if (!std::isfinite(squares) || !std::isfinite(noise)) return 0;
  if (noise == 0) return squares > 0 ? INFINITY : 0;
  return squares / (2 * noise);
}

LensModelRecord RectiPatternCalibration::Normalised(const LensModelRecord& record) const {
  return fit_support::NormalisedRecord(record, profile);
}

void RectiPatternCalibration::ChooseHeldOutHalf(ChartMask& mask, int pass) const {
  // The halves are the two colours of a checkerboard laid over the chart's
  // points, the fit on one and the test on the other in turn. A draw over
  // the points in chart order would split the same corners otherwise when
  // the chart is entered with rows and columns swapped or its corners come
  // in the reverse order, and the photographs would give another model;
  // the colours only trade places under either.
  const size_t n = chart.corners.size();
  mask.assign(n, false);
  if (n == 0) return;
  const HomogeneousPoint& origin = chart.corners[0];
  const double x0 = origin.x / origin.w, y0 = origin.y / origin.w;
  double spacing = 0;
  for (const HomogeneousPoint& c : chart.corners)
    for (double d : {std::fabs(c.x / c.w - x0), std::fabs(c.y / c.w - y0)})
      if (d > 1e-9 && (spacing == 0 || d < spacing)) spacing = d;
  for (size_t k = 0; k < n; ++k) {
    long long colour = static_cast<long long>(k);
    if (spacing > 0) {
      const HomogeneousPoint& c = chart.corners[k];
      colour = std::llround((c.x / c.w - x0) / spacing) + std::llround((c.y / c.w - y0) / spacing);
    }
    mask[k] = ((colour + pass) & 1) == 0;
  }
}

int32_t RectiPatternCalibration::GeometricCameraKind() const {
  const bool square = pixelAspectOption == 1;
  const bool fixedCentre = principalPointOption == 1;
  int32_t kind;
  switch (modelOption) {
    case kOneRadial: kind = fixedCentre ? 26 : 14; break;
    case kTwoRadial: kind = fixedCentre ? 24 : 16; break;
    case kThreeRadial: kind = fixedCentre ? 22 : 18; break;
    default: kind = thirdRadialHeld ? 34 : 32; break;
  }
  return kind + (square ? 1 : 0);
}

bool RectiPatternCalibration::IsSolverCameraValid(const kelbo_pmt::rectilinear_camera& camera) const {
  if (!fit_support::IsCameraGeometryValid(camera, profile)) return false;
  // The three radial models use that many terms; any other option fits
  // the five-term kind.
  const int used = modelOption >= kOneRadial && modelOption <= kThreeRadial ? modelOption + 1 : 5;
  for (int k = 0; k < used; ++k)
    if (!std::isfinite(camera.coefficients[k])) return false;
  return true;
}

LensModelRecord RectiPatternCalibration::CameraRecord(const kelbo_pmt::rectilinear_camera& c) const {
  LensModelRecord record;
  record.focalX = c.focal[0];
  record.focalY = pixelAspectOption == 1 ? c.focal[0] : c.focal[1];
  record.centerX = c.centre[0];
  record.centerY = c.centre[1];
  switch (modelOption) {
    case kOneRadial: record.radial1 = c.coefficients[0]; break;
    case kTwoRadial:
      record.radial1 = c.coefficients[0];
      record.radial2 = c.coefficients[1];
      break;
    case kThreeRadial:
      record.radial1 = c.coefficients[0];
      record.radial2 = c.coefficients[1];
      record.radial3 = c.coefficients[2];
      break;
    default:
      // The adjuster orders the five terms k1, k2, p1, p2, k3.
      record.radial1 = c.coefficients[0];
      record.radial2 = c.coefficients[1];
      record.tangential1 = c.coefficients[2];
      record.tangential2 = c.coefficients[3];
      record.radial3 = c.coefficients[4];
      break;
  }
  return record;
}

int32_t RectiPatternCalibration::BuildGeometricProblem(const std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                       const ChartMask& mask, GeometricProblem& problem) const {
  std::vector<size_t> selected;
  for (size_t k = 0; k < chartSet.corners.size(); ++k)
    if (IsSelected(mask, k)) selected.push_back(k);
  problem = GeometricProblem{};
  for (size_t i = 0; i < sets.size(); ++i)
    if (IsImageUsable(i)) problem.used.push_back(i);
  if (problem.used.size() < 3 || selected.size() < 3 || poses.size() < sets.size()) return kCalibrationTooFewImages;

  const std::vector<int> lists = ListsForGeometry(sets, chartSet.corners.size());
  const bool weighted = ListsWeighted(lists);
  const size_t copies = weighted ? 1 : lists.size();
  problem.world.reserve(selected.size() * copies);
  for (size_t k : selected) {
    const HomogeneousPoint& c = chartSet.corners[k];
    for (size_t copy = 0; copy < copies; ++copy) problem.world.push_back({c.x / c.w, c.y / c.w, 0});
  }
  for (size_t i : problem.used) {
    const CornerSet& set = sets[i];
    std::vector<bundle_observation> list;
    list.reserve(problem.world.size());
    int32_t index = 0;
    for (size_t k : selected) {
      if (weighted) {
        HomogeneousPoint mean;
        if (!ListMean(set, lists, k, true, mean)) return kCalibrationTooFewImages;
        list.push_back(fit_support::Observation(index++, mean));
        continue;
      }
      for (int channel : lists) {
        // A channel list shorter than the chart falls back to the grey
        // corners; without either the image cannot take part.
        const PointList& own = set.Corners(channel);
        const PointList& source = k < own.size() ? own : set.corners;
        if (k >= source.size()) return kCalibrationTooFewImages;
        list.push_back(fit_support::Observation(index++, source[k]));
      }
    }
    problem.observations.push_back(std::move(list));
    problem.start.push_back(fit_support::StartPose(poses[i]));
  }
  return kCalibrationSuccess;
}

int32_t RectiPatternCalibration::FitGeometric(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                              const ChartMask& mask) {
  GeometricProblem problem;
  if (int32_t code = BuildGeometricProblem(sets, chartSet, mask, problem)) return code;
  const std::vector<size_t>& used = problem.used;

  const auto result = kelbo_pmt::rectilinear_bundle_adjust(
      problem.world, problem.observations, problem.start,
      fit_support::SolverCamera<kelbo_pmt::rectilinear_camera>(geometric), GeometricCameraKind());
  if (result.failed || result.images.size() != used.size() || !IsSolverCameraValid(result.camera))
    return kCalibrationSolverFailed;

  std::vector<ImagePose> refined;
  if (!RefinedPoses(result.images, refined)) return kCalibrationSolverFailed;
  const LensModelRecord record = CameraRecord(result.camera);
  if (!fit_support::StoreGeometricModels(*this, sets, chartSet, record, used, refined)) return kCalibrationSolverFailed;
  geometric = record;
  geometricNormalised = Normalised(record);
  return kCalibrationSuccess;
}

int32_t RectiPatternCalibration::Calibrate(int32_t mode, bool fourChannel) {
  const std::string progress = FitProgressText(mode);
  const bool automatic =
      modelOption == kAutomatic || pixelAspectOption == kAutomatic || principalPointOption == kAutomatic;
  // Only the search holds the third radial term.
  if (modelOption == kAutomatic) thirdRadialHeld = false;
  if (automatic && chart.corners.size() >= 10) {
    const int modelFirst = modelOption == kAutomatic ? 0 : modelOption;
    // Decentring with two radial terms is a candidate for mosaics and for
    // JPEGs coded coarser in colour (see kTerms), not for photographs of
    // every colour at every pixel: their corners' bias grows with the
    // radius alike in every view, and a free third term takes it up. Sweep
    // TIFFs of a lens with k2 = 0.033 and decentring (13 views, boards
    // filling 0.42 of the frame), their focal length 0.043 % short where the same
    // light's mosaics are within 0.0007 %, went from 0.010 and 0.012 px in
    // the field to 0.037 without the term.
    bool wholeColour = !coarseChroma;
    for (size_t i = 0; i < images.size() && i < usable.size(); ++i)
      wholeColour = wholeColour && !(usable[i] && images[i].mosaicChannels);
    const BoardSurvey survey = SurveyBoards(images, usable, profile.ImageWidth(), profile.ImageLength());
    const bool smallBoards = MedianBoardSpan(survey.spans) < kSmallBoardSpan;
    // Whole colours' small boards fit the decentring model with two radial
    // terms too, for the field test alone (see below), never a held-out
    // choice: over such boards every model comes within a fraction of a
    // per cent of the others on the held-out corners. It is weighed where
    // those put it a standard error ahead of the choice, and taken at a
    // field ratio above kFieldOnlyRatio: a sweep set of 13 views, boards
    // spanning 0.22, whose lens had decentring terms of 3.6e-4, kept one
    // radial term 0.28 px off in the field where the decentring model, 1.5
    // errors ahead at a ratio of 4.9, is within 0.06. Lenses without
    // decentring: TIFFs of 3 x 3-point pixels (17 views, boards spanning
    // 0.21) had it 0.7 errors ahead at a ratio of 4.7, 0.054 px off with
    // the terms and 0.008 without; box pixels (11 views, boards spanning
    // 0.15) 1.1 ahead at 1.17, 0.19 px off with them and 0.025 without.
    // Where the held-out corners do not put it ahead at all it is weighed
    // still, and taken at a ratio above kClearFieldRatio: a lens's
    // decentring is, to first order, its radial terms about a shifted
    // centre, and over boards that small a moved centre fits every view's
    // corners as well. A sweep set of six views, boards spanning 0.24,
    // whose lens had p2 = 7.8e-4, held every model within 0.2 % of the
    // others there, one radial term 0.40 px off in the field where the
    // decentring model, at a ratio of 20, is within 0.08 (its linear
    // TIFFs alike, at 17). Without decentring, small boards' sets scored
    // at most 4.7 (the 3 x 3-point set above), sixteen other sweep sets
    // 0.07 to 2.5.
    const bool decentringInField = modelOption == kAutomatic && wholeColour && smallBoards;
    const int modelEnd = modelOption == kAutomatic
                             ? (wholeColour && !decentringInField ? kDecentringTwoRadial : kModelCount)
                             : modelOption + 1;
    int centreFirst = 0, centreEnd = 2;
    if (principalPointOption != kAutomatic) {
      centreFirst = principalPointOption;
      centreEnd = principalPointOption + 1;
    } else if (profile.FocalLength() >= 150) {
      // Long lenses barely show their centre; hold it.
      centreFirst = 1;
    }
    const int aspectFirst = pixelAspectOption == kAutomatic ? 0 : pixelAspectOption;
    const int aspectEnd = pixelAspectOption == kAutomatic ? 2 : pixelAspectOption + 1;

    HeldOutResiduals tally[kModelCount][2][2];
    struct Candidate {
      int g, t, u;
    };
    std::vector<Candidate> candidates;
    // The decentring models always free the centre.
    const auto centreRange = [&](int g) {
      const bool decentring = g == kRadialTangential || g == kDecentringTwoRadial;
      return std::pair<int, int>{decentring ? 0 : centreFirst, decentring ? 1 : centreEnd};
    };
    for (int g = modelFirst; g < modelEnd; ++g) {
      const auto [tFirst, tEnd] = centreRange(g);
      for (int t = tFirst; t < tEnd; ++t)
        for (int u = aspectFirst; u < aspectEnd; ++u) {
          candidates.push_back({g, t, u});
          tally[g][t][u].resize(2);
        }
    }
    int step = 0;
    ChartMask mask;
    // A JPEG codes its brightness in full and its two colour differences
    // coarser; every colour's corners carry those differences' coding
    // error, which the brightness mix of red, green and blue cancels. Its
    // geometry's candidates are fitted and scored on that mix: their
    // held-out corners are about a third less noisy than on the colours
    // the main model keeps, enough to tell decentring and second radial
    // terms the lens has from noise. A run that fits its main model to
    // that mix too (brightnessWeights) searches on the same.
    std::vector<int> lists = ListsForGeometry(images, chart.corners.size());
    bool brightness = false;
    if (mode == 0 && coarseChroma) {
      std::vector<int> colours = GeometryLists(images, usable, chart.corners.size(), true);
      brightness = colours == std::vector<int>{1, 0, 2};
      if (brightness) lists = std::move(colours);
    }
    // A candidate's run fitted on the chart points of `fitOn`, without the
    // usable views `without` marks; null where the fit failed.
    const auto fitCandidate = [&](const Candidate& c, const ChartMask& fitOn, const std::vector<bool>& without) {
      auto candidate = std::make_unique<RectiPatternCalibration>(*this);
      candidate->modelOption = c.g == kDecentringTwoRadial ? kRadialTangential : c.g;
      candidate->thirdRadialHeld = c.g == kDecentringTwoRadial;
      candidate->principalPointOption = c.t;
      candidate->pixelAspectOption = c.u;
      candidate->projectSamples = false;
      candidate->searchLists = lists;
      candidate->brightnessWeights = brightness;
      for (size_t i = 0; i < without.size() && i < candidate->usable.size(); ++i)
        if (without[i]) candidate->usable[i] = false;
      if (fit_support::FitForMode(*candidate, mode, fourChannel, fitOn) != kCalibrationSuccess) candidate.reset();
      return candidate;
    };
    for (int pass = 0; pass < 2; ++pass) {
      ChooseHeldOutHalf(mask, pass);
      const ChartMask heldOut = fit_support::Complement(mask);
      // A pass's candidates are independent fits and run at once; the
      // progress posts between the passes are where a stopped run leaves.
      fit_support::ForEachCandidate(candidates.size(), [&](size_t k) {
        const Candidate& c = candidates[k];
        const auto candidate = fitCandidate(c, mask, {});
        if (!candidate) return;
        fit_support::AddHeldOutResiduals(*candidate, mode, heldOut, tally[c.g][c.t][c.u][size_t(pass)]);
      });
      // One post a model of modelOption's: the decentring models are one.
      for (int g = modelFirst; g < std::min(modelEnd, kRadialTangential + 1); ++g)
        PostCalibrationStatus(kCalibrationStatusProgress, static_cast<double>(++step) / kProgressSteps, progress);
    }
    // Free parameters: distortion terms, two for a free centre, one for a
    // second focal length. Decentring comes with two radial terms or three:
    // without the choice a lens's decentring brought a free third term,
    // noise that the field pays for where the lens has none. Raw mosaics
    // of sweep lenses with decentring and two radial terms went from 0.13
    // to 0.020 px in the field (18 views of 3 x 3-point pixels, boards
    // filling 0.74 of the frame), from 0.0113 to 0.0051 (6 views, boards
    // filling 0.69) and from 0.0095 to 0.0046 (8 views, filling 0.76).
    static constexpr int kTerms[kModelCount] = {1, 2, 3, 5, 4};
    std::vector<HeldOutResiduals> residuals;
    std::vector<int> parameters;
    std::vector<std::array<int, 3>> combinations;
    for (int g = modelFirst; g < modelEnd; ++g) {
      const auto [tFirst, tEnd] = centreRange(g);
      for (int t = tFirst; t < tEnd; ++t)
        for (int u = aspectFirst; u < aspectEnd; ++u) {
          residuals.push_back(tally[g][t][u]);
          parameters.push_back(kTerms[g] + (t == 0 ? 2 : 0) + (u == 0 ? 1 : 0));
          combinations.push_back({g, t, u});
        }
    }
    // A JPEG's mix is two to three times as noisy on the held-out corners
    // as an 8-bit TIFF's colours, and over a board a small part of the
    // frame each view's pose takes up most of what a missing term leaves:
    // sweep sets of boards spanning 0.18 of the frame whose lens had
    // decentring terms of 7e-4 kept one or two radial terms 1.4 to 1.9
    // standard errors behind them, 0.74 to 0.77 px off in the field where
    // the decentring model was within 0.07 to 0.14. One standard error, the
    // usual margin of a held-out choice, keeps those terms. Boards that
    // span more show a term the lens has at two, and one lets terms follow
    // the corners' lean: a set of 3 x 3-point pixels, boards spanning 0.3,
    // took decentring terms its lens lacks at 1.3, 0.26 px off in the field
    // where two radial terms are within 0.011.
    const double significance = brightness && smallBoards ? kCodedSignificance : kSignificance;
    // The decentring model of whole colours' small boards comes last.
    size_t choosable = combinations.size();
    if (decentringInField)
      while (choosable > 0 && combinations[choosable - 1][0] == kDecentringTwoRadial) --choosable;
    const CandidateScores scores = ScoreCandidates(residuals, parameters, significance, choosable);
    int chosen = scores.chosen;
    // Over such boards a lens's decentring can leave the held-out corners
    // nothing to show at all: a sweep set of seven views, boards spanning
    // 0.19, whose lens had decentring terms of 6.7e-4, scored one radial
    // term and the decentring model within 1.2e-5 px of each other on the
    // held-out corners (held-out views refitted by their pose alone did no
    // better), 0.75 px off in the field where the decentring model is
    // within 0.30. What the terms change in the field over the frame does
    // show: fits that each leave a few views out change it alike, by more
    // than their spread says noise would. The decentring model, where the
    // held-out corners do not hold it significantly worse than the best,
    // is taken where its expected field error is the lower by that change
    // (FieldChangeRatio): it is what a view's pose takes up over a small
    // board. The views are left out, eight groups in turn, rather than the
    // chart's halves: one pair of halves' disagreement, one or two
    // patterns of change, is a rough measure of noise, and the same views'
    // corner errors go alike into both. A sweep
    // set of a lens without decentring (15 views, boards spanning 0.23)
    // had the halves' ratio 1.69, 0.049 to 0.083 px off with the terms;
    // leaving views out it is 0.15, where the seven-view set's is 1.9 and
    // that of one of ten views, boards spanning 0.15, 2.8 (0.30 to 0.12 px
    // with the terms). Larger boards keep the held-out choice alone: a set
    // of 3 x 3-point pixels, boards spanning 0.30, whose corners lean alike
    // in every view, scores 3.5 with decentring terms its lens lacks, and
    // so do TIFFs' and raw mosaics' small boards: a sweep lens without
    // decentring (20 views, boards spanning 0.19) scored 1.6 to 1.7 as raw
    // mosaics, 0.045 px off with the terms where two radial terms are
    // within 0.008.
    //
    // A second radial term is weighed so too, over one the held-out
    // corners chose, on boards of any size and in every kind of
    // photograph: the held-out corners lie among the fitted ones, and over
    // each board its view's pose and the focal length take up most of
    // what the term changes, while the field shows it in full. Sweep sets
    // of a lens with k2 = -0.018 (20 views, boards spanning half the
    // frame) held one radial term 0.03 to 1.9 standard errors behind two,
    // 0.023 to 0.031 px off in the field where two terms are within 0.0025
    // to 0.009; fits leaving views out change the field by 3.7 to 24 times
    // their noise. JPEGs of a lens with k2 = -0.007 (8 views, 3 x 3-point
    // pixels) held it 0.6 and 1.0 behind, 0.076 and 0.09 px off where two
    // terms are within 0.031, at ratios of 1.6 and 1.9. Corners that lean
    // alike in every view look like the term to it as to the held-out
    // corners: raw mosaics of 3 x 3-point pixels of a lens without one
    // took it at 1.6 to 2.3, 0.0018 to 0.0042 px. Such mosaics, as their
    // detection tells, keep the held-out choice of radial terms: their
    // green's corners lean outward on bent lines, alike in every view, and
    // a sweep lens with k2 = 0.004 (8 views, boards spanning 0.64) went
    // from 0.010 to 0.018 px with the term, where its TIFFs of the same
    // light gained from it (0.006 to 0.0005).
    //
    // A third radial term beside decentring is weighed so as well: the
    // held-out corners hardly tell it, the decentring terms and the second
    // radial term taking up much of it over the boards. One of the
    // sweep's lenses drawn with k3 = -0.08 as well (8 views, boards
    // filling 0.76 of the frame) kept it on none of five kinds by the held-out corners
    // alone, its TIFFs and raw mosaics 0.048 to 0.064 px off in the field
    // where the five-term model is within 0.006 to 0.031; the field test
    // kept it on four.
    bool pointPixelMosaic = false;
    for (size_t i = 0; i < images.size() && i < usable.size(); ++i)
      pointPixelMosaic = pointPixelMosaic || (usable[i] && images[i].pointPixels);
    const std::vector<size_t> judged =
        FieldCandidates(residuals, parameters, combinations, scores, significance,
                        (brightness || decentringInField) && smallBoards, !pointPixelMosaic, decentringInField);
    if (judged.size() > 1) {
      const std::vector<std::vector<bool>> groups = FieldTestGroups(survey, kFieldGroups);
      // Each judged model fitted on every point of the views but one
      // group's, all at once.
      std::vector<std::vector<LensModelRecord>> fits(judged.size(), std::vector<LensModelRecord>(groups.size()));
      // Flags of a byte each: the fits run at once and set their own.
      std::vector<std::vector<char>> done(judged.size(), std::vector<char>(groups.size(), 0));
      fit_support::ForEachCandidate(judged.size() * groups.size(), [&](size_t n) {
        const size_t m = n / groups.size(), g = n % groups.size();
        const std::array<int, 3>& k = combinations[judged[m]];
        const auto candidate = fitCandidate(Candidate{k[0], k[1], k[2]}, ChartMask{}, groups[g]);
        if (!candidate) return;
        fits[m][g] = candidate->geometric;
        done[m][g] = 1;
      });
      double largest = 1;
      for (size_t m = 1; m < judged.size(); ++m) {
        // The groups both models were fitted without.
        std::vector<LensModelRecord> from, to;
        for (size_t g = 0; g < groups.size(); ++g)
          if (done[0][g] && done[m][g]) {
            from.push_back(fits[0][g]);
            to.push_back(fits[m][g]);
          }
        const double ratio = FieldChangeRatio(from, to, survey.reached);
        // A model scored for the field alone, one the held-out choice
        // refused, must show well past the break-even; far past it where
        // the held-out corners do not put it ahead of the choice.
        double bar = 1;
        if (judged[m] >= scores.choosable)
          bar = FieldOnlyLeads(residuals, scores, judged[m]) ? kFieldOnlyRatio : kClearFieldRatio;
        if (ratio > std::max(largest, bar)) {
          largest = ratio;
          chosen = static_cast<int>(judged[m]);
        }
      }
    }
    if (chosen >= 0) {
      const int model = combinations[static_cast<size_t>(chosen)][0];
      modelOption = model == kDecentringTwoRadial ? kRadialTangential : model;
      thirdRadialHeld = model == kDecentringTwoRadial;
      principalPointOption = combinations[static_cast<size_t>(chosen)][1];
      pixelAspectOption = combinations[static_cast<size_t>(chosen)][2];
    }
  }
  if (modelOption == kAutomatic) modelOption = kThreeRadial;
  if (principalPointOption == kAutomatic) principalPointOption = 0;
  if (pixelAspectOption == kAutomatic) pixelAspectOption = 1;
  return fit_support::FitForMode(*this, mode, fourChannel, ChartMask{});
}

bool RectiPatternCalibration::MainModelOntoGreen() {
  if (!chromaticFitted || !BrightnessWeighted(ListsForGeometry(images, chart.corners.size()))) return false;
  double scale = BrightnessShare(0);
  for (int list : {1, 2}) {
    const double own = channelModels[static_cast<size_t>(list)].scaleFactor;
    if (!(std::isfinite(own) && std::fabs(own - 1) < kLargestColourScale)) return false;
    scale += BrightnessShare(list) * own;
  }
  // A ray scaled by s images as the model's with focal length s f and each
  // radial term of order 2n times s^2n, each decentring term times s.
  const double s2 = scale * scale;
  geometric.focalX /= scale;
  geometric.focalY /= scale;
  geometric.radial1 /= s2;
  geometric.radial2 /= s2 * s2;
  geometric.radial3 /= s2 * s2 * s2;
  geometric.tangential1 /= scale;
  geometric.tangential2 /= scale;
  geometricNormalised = Normalised(geometric);
  return true;
}
