// Lateral chromatic aberration: a green camera by bundle adjustment, then
// for every other colour channel a scale and distortion terms that map the
// green positions onto that channel's.

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <limits>

#include "calibration/models/bundle/bundle_adjust.h"
#include "calibration/models/models/rotations.h"
#include "calibration/models/solver/camera_point_functions.h"
#include "calibration/models/solver/lm_camera_fit.h"
#include "calibration/profiles/CodedChromaScale.h"
#include "calibration/profiles/FitSupport.h"
#include "calibration/profiles/RectiPatternCalibration.h"

using kelbo_pmt::bundle_observation;

int32_t RectiPatternCalibration::FitChromatic(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                              const ChartMask& mask) {
  return FitChromaticChannels(sets, chartSet, mask, 3);
}

int32_t RectiPatternCalibration::FitChromaticFourChannel(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                         const ChartMask& mask) {
  return FitChromaticChannels(sets, chartSet, mask, 4);
}

bool RectiPatternCalibration::IsBlockFinite(const ChromaticBlock& block) {
  for (double v : block)
    if (!std::isfinite(v)) return false;
  return true;
}

LensModelRecord RectiPatternCalibration::ChannelRecord(const LensModelRecord& green,
                                                       const ChromaticBlock& block) const {
  LensModelRecord record;
  record.centerX = green.centerX;
  record.centerY = green.centerY;
  record.focalX = green.focalX;
  record.focalY = green.focalY;
  record.skew = 0;
  record.scaleFactor = block[0];
  switch (modelOption) {
    case kOneRadial: record.radial1 = block[1]; break;
    case kTwoRadial:
      record.radial1 = block[1];
      record.radial2 = block[2];
      break;
    case kThreeRadial:
      record.radial1 = block[1];
      record.radial2 = block[2];
      record.radial3 = block[3];
      break;
    default:
      record.radial1 = block[1];
      record.radial2 = block[2];
      record.tangential1 = block[3];
      record.tangential2 = block[4];
      record.radial3 = block[5];
      break;
  }
  return record;
}

void RectiPatternCalibration::MapChannelPoints(int fromList, int toList, CornerSet& image, const LensModelRecord& r) {
  const PointList from = image.ModelCorners(fromList);
  PointList& to = image.ModelCorners(toList);
  to.clear();
  to.reserve(from.size());
  for (const HomogeneousPoint& p : from) {
    const double x = (p.x / p.w - r.centerX) / r.focalX;
    const double y = (p.y / p.w - r.centerY) / r.focalY;
    const double r2 = x * x + y * y;
    const double radial = 1 + r2 * (r.radial1 + r2 * (r.radial2 + r2 * r.radial3));
    const double xd = x * radial + 2 * r.tangential1 * x * y + r.tangential2 * (r2 + 2 * x * x);
    const double yd = y * radial + r.tangential1 * (r2 + 2 * y * y) + 2 * r.tangential2 * x * y;
    to.push_back({r.centerX + r.focalX * r.scaleFactor * xd, r.centerY + r.focalY * r.scaleFactor * yd, 1});
  }
}

int32_t RectiPatternCalibration::BuildChromaticProblem(const std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                       const ChartMask& mask, int channelLists,
                                                       ChromaticProblem& problem, bool geometryLists) const {
  std::vector<size_t> selected;
  for (size_t k = 0; k < chartSet.corners.size(); ++k)
    if (IsSelected(mask, k)) selected.push_back(k);
  problem = ChromaticProblem{};
  for (size_t i = 0; i < sets.size(); ++i)
    if (IsImageUsable(i)) problem.used.push_back(i);
  if (problem.used.size() < 3 || selected.size() < 3 || poses.size() < sets.size()) return kCalibrationTooFewImages;

  // The green camera is the lens's geometry seen in green. A rectilinear
  // run fits it to the corners the main model takes (all three colours
  // where they are alike precise, their lateral colour a scale that only
  // moves the focal length), which on a set of few boards pins its
  // distortion far better than green's corners alone (measured: field
  // 0.17 px against the main model's 0.05). A fisheye's green plane held
  // better on green's own corners.
  std::vector<int> lists = geometryLists ? ListsForGeometry(sets, chartSet.corners.size()) : std::vector<int>{0};
  lists.erase(std::remove_if(lists.begin(), lists.end(), [&](int c) { return c < 0 || c >= channelLists; }),
              lists.end());
  if (lists.empty()) lists.push_back(0);
  for (size_t k : selected) {
    const HomogeneousPoint& c = chartSet.corners[k];
    for (size_t copy = 0; copy < lists.size(); ++copy) problem.world.push_back({c.x / c.w, c.y / c.w, 0});
  }
  for (size_t i : problem.used) {
    const CornerSet& set = sets[i];
    // Every channel list must hold the chart's corners to be compared.
    for (int list = 0; list < channelLists; ++list)
      if (set.channelCorners[static_cast<size_t>(list)].size() < chartSet.corners.size())
        return kCalibrationTooFewImages;
    std::vector<bundle_observation> green;
    int32_t index = 0;
    // The colours' differences where the photograph clipped them at white
    // are those of the corners refined on its samples as decoded before the
    // clip (a fisheye's, of its colours straightened on their own scales);
    // the green camera keeps the corners as read.
    bool restored = channelLists == 3;
    for (const PointList& list : set.restoredColourCorners)
      restored = restored && list.size() >= chartSet.corners.size();
    for (size_t k : selected) {
      for (int list = 0; list < channelLists; ++list) {
        const HomogeneousPoint& p = restored ? set.restoredColourCorners[static_cast<size_t>(list)][k]
                                             : set.channelCorners[static_cast<size_t>(list)][k];
        problem.flat[static_cast<size_t>(list)].push_back({p.x / p.w, p.y / p.w});
      }
      for (int list : lists)
        green.push_back(fit_support::Observation(index++, set.channelCorners[static_cast<size_t>(list)][k]));
    }
    problem.observations.push_back(std::move(green));
    problem.start.push_back(fit_support::StartPose(poses[i]));
  }
  return kCalibrationSuccess;
}

namespace {

using FlatPoints = std::vector<std::array<double, 2>>;

// The solver's narrow decentring variant: s, radial1, tangential1, tangential2.
constexpr int kRadialTangentialOne = 5;

// Sum of squared pixel residuals of a channel block (laid out as the widest
// variant: s, radial1, radial2, tangential1, tangential2, radial3; the narrower
// variants leave their missing terms 0, and variant 3's third radial term sits
// in the last slot) mapping green onto the channel.
double BlockSquares(const FlatPoints& green, const FlatPoints& channel, double cx, double cy, double fx, double fy,
                    const std::array<double, 6>& b) {
  double sum = 0;
  for (size_t k = 0; k < green.size(); ++k) {
    const double x = (green[k][0] - cx) / fx, y = (green[k][1] - cy) / fy;
    const double r2 = x * x + y * y;
    const double radial = 1 + r2 * (b[1] + r2 * (b[2] + r2 * b[5]));
    const double xd = x * radial + 2 * b[3] * x * y + b[4] * (r2 + 2 * x * x);
    const double yd = y * radial + b[3] * (r2 + 2 * y * y) + 2 * b[4] * x * y;
    const double dx = cx + fx * b[0] * xd - channel[k][0], dy = cy + fy * b[0] * yd - channel[k][1];
    sum += dx * dx + dy * dy;
  }
  return sum;
}

// A block of `variant` (or of a narrower one) in the widest layout.
std::array<double, 6> WideBlock(const std::array<double, 6>& u, int variant) {
  if (variant == 3) return {u[0], u[1], u[2], 0, 0, u[3]};
  if (variant == kRadialTangentialOne) return {u[0], u[1], 0, u[2], u[3], 0};
  return u;
}

// 99 % points of the chi-square distribution with 1 .. 5 degrees of freedom.
constexpr double kChiSquare99[6] = {0, 6.635, 9.210, 11.345, 13.277, 15.086};

// Squares of each image's channel corners predicted by a fit of `variant` to
// the other images, in the layout of `terms`; false when a fit fails.
bool HeldOutSquares(const FlatPoints& green, const FlatPoints& channel, size_t images, double cx, double cy, double fx,
                    double fy, int variant, int terms, std::vector<double>& squares) {
  const size_t perImage = green.size() / images;
  squares.assign(images, 0);
  FlatPoints trainGreen, trainChannel;
  for (size_t held = 0; held < images; ++held) {
    trainGreen.clear();
    trainChannel.clear();
    for (size_t k = 0; k < images * perImage; ++k) {
      if (k / perImage == held) continue;
      trainGreen.push_back(green[k]);
      trainChannel.push_back(channel[k]);
    }
    const double startBlock[6] = {1, 0, 0, 0, 0, 0};
    kelbo_pmt::lm_camera_fit fit(static_cast<uint32_t>(trainGreen.size()), trainGreen.begin(), trainChannel.begin(), cx,
                                 cy, fx, fy, startBlock, variant, 0);
    if (fit.has_failed() || fit.solver_status() >= 9 || !RectiPatternCalibration::IsBlockFinite(fit.unknowns()))
      return false;
    const auto block = variant == kRadialTangentialOne ? WideBlock(fit.unknowns(), variant) : fit.unknowns();
    const auto first = static_cast<std::ptrdiff_t>(held * perImage);
    const FlatPoints heldGreen(green.begin() + first, green.begin() + first + static_cast<std::ptrdiff_t>(perImage));
    const FlatPoints heldChannel(channel.begin() + first,
                                 channel.begin() + first + static_cast<std::ptrdiff_t>(perImage));
    squares[held] = BlockSquares(heldGreen, heldChannel, cx, cy, fx, fy, WideBlock(block, terms));
  }
  return true;
}

// 95 % points of Student's t distribution with 1 .. 20 degrees of freedom.
constexpr double kStudent95[21] = {0,     6.314, 2.920, 2.353, 2.132, 2.015, 1.943, 1.895, 1.860, 1.833, 1.812,
                                   1.796, 1.782, 1.771, 1.761, 1.753, 1.746, 1.740, 1.734, 1.729, 1.725};

// Whether a variant with more terms, whose squares of each view's corners
// predicted from the other views are `richer`, predicts the views left out
// significantly better than one whose squares are `simpler`. Each view's
// prediction error is dominated by its own corners, so the views are near
// independent samples; the ratio of a view's squares is what terms that fit
// a shift the views share improve in every view alike, whatever the view's
// corner count, radii and noise (the differences themselves are ruled by
// the view whose outer corners are noisiest). The terms are kept where
// the mean of the ratios' logarithms lies above 0 with 95 % confidence
// (one-sided t); terms that fit only noise predict the views left out, if
// anything, worse. Measured on nine synthetic views: a pure scale kept no
// terms in 40 draws where any lower held-out total kept them in 3; a
// radial term of 1e-3 was kept in all 40.
bool PredictsBetter(const std::vector<double>& simpler, const std::vector<double>& richer) {
  const size_t n = simpler.size();
  if (n < 2 || richer.size() != n) return false;
  // A floor far below any corner noise keeps an exact prediction finite.
  constexpr double kFloor = 1e-18;
  std::vector<double> ratios(n);
  double mean = 0;
  for (size_t v = 0; v < n; ++v) {
    ratios[v] = std::log((std::max(simpler[v], 0.0) + kFloor) / (std::max(richer[v], 0.0) + kFloor));
    mean += ratios[v];
  }
  mean /= static_cast<double>(n);
  double spread = 0;
  for (double r : ratios) spread += (r - mean) * (r - mean);
  const size_t freedom = n - 1;
  // Beyond the table the points approach the normal's 1.645 as 1.6 / freedom.
  const double point =
      freedom < std::size(kStudent95) ? kStudent95[freedom] : 1.645 + 1.6 / static_cast<double>(freedom);
  return mean > point * std::sqrt(spread / static_cast<double>(freedom * n));
}

// Fewest corners a scale is fitted to beyond the coding's loss; with fewer
// it is fitted to all of them.
constexpr size_t kFewestBeyondLoss = 16;
// How many standard errors the scale beyond the loss must lie from the
// scale of all corners before the corners within it are taken as lost.
constexpr double kLossSignificance = 3.0;

// Least-squares scale about (cx, cy) mapping green's corners onto a
// channel's, over the corners `used` marks; its sum of squared residuals
// and the sum of the corners' squared radii in `squares` and `radii`.
double ScaleOver(const FlatPoints& green, const FlatPoints& channel, double cx, double cy,
                 const std::vector<char>& used, double& squares, double& radii) {
  double along = 0, across = 0;
  radii = 0;
  for (size_t k = 0; k < green.size(); ++k) {
    if (!used[k]) continue;
    const double x = green[k][0] - cx, y = green[k][1] - cy, u = channel[k][0] - cx, v = channel[k][1] - cy;
    along += x * u + y * v;
    radii += x * x + y * y;
    across += u * u + v * v;
  }
  const double scale = along / radii;
  squares = std::max(0.0, across - scale * along);
  return scale;
}

// The scale mapping green's corners onto a channel's. A chroma coded
// coarser than the light keeps a colour's smaller shifts only in part or
// not at all (those corners stay nearer green's), which pulls a scale
// fitted to every corner towards 1. The scale is therefore also fitted to
// the corners it moves by more than `lostShift`, found from that scale
// itself starting from all of them (whose scale lies nearer 1, so that the
// first choice is too few rather than too many), and taken where it lies
// significantly apart from all corners' scale; where it does not, the
// corners within the loss kept their shifts and all of them are used.
// `kept` gets the corners the scale is fitted to.
double ScaleBeyondLoss(const FlatPoints& green, const FlatPoints& channel, double cx, double cy, double lostShift,
                       std::vector<char>& kept) {
  const std::vector<char> all(green.size(), 1);
  kept = all;
  double allSquares = 0, allRadii = 0;
  const double whole = ScaleOver(green, channel, cx, cy, all, allSquares, allRadii);
  if (!(allRadii > 0)) return whole;
  std::vector<char> used = all, next(green.size());
  double scale = whole, squares = allSquares, radii = allRadii;
  for (int round = 0; round < 20; ++round) {
    size_t beyond = 0;
    for (size_t k = 0; k < green.size(); ++k) {
      next[k] = std::fabs(scale - 1) * std::hypot(green[k][0] - cx, green[k][1] - cy) > lostShift;
      beyond += next[k] ? 1 : 0;
    }
    if (beyond < kFewestBeyondLoss) return whole;
    if (next == used) break;
    used.swap(next);
    scale = ScaleOver(green, channel, cx, cy, used, squares, radii);
  }
  size_t count = 0;
  for (char u : used) count += u ? 1 : 0;
  if (count >= green.size() || !(radii > 0)) return whole;
  // The two scales are nested fits: their difference's variance is the
  // difference of theirs, from the residuals beyond the loss.
  const double variance = squares / static_cast<double>(2 * count - 1);
  const double spread = std::sqrt(std::max(0.0, variance / radii - variance / allRadii));
  if (!(std::fabs(scale - whole) > kLossSignificance * spread)) return whole;
  kept.swap(used);
  return scale;
}

// The standard error of a scale fitted over the `kept` corners of
// `images` views alike in size, from how the views' own scales spread
// about it: each view's corners share its biases (its tilt, how its
// edges were coded), which a formal error from the residuals counts as
// independent noise. The whole scale is the views' scales weighed by
// their squared radii; infinite with fewer than two views.
double ViewSpreadOfScale(const FlatPoints& green, const FlatPoints& channel, double cx, double cy,
                         const std::vector<char>& kept, size_t images) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  if (images < 2 || green.size() % images != 0) return kNone;
  const size_t perImage = green.size() / images;
  std::vector<double> scales, weights;
  double along = 0, radii = 0;
  std::vector<char> view(green.size());
  for (size_t v = 0; v < images; ++v) {
    std::fill(view.begin(), view.end(), 0);
    for (size_t k = v * perImage; k < (v + 1) * perImage; ++k) view[k] = kept[k];
    double squares = 0, r = 0;
    const double s = ScaleOver(green, channel, cx, cy, view, squares, r);
    if (!(r > 0)) continue;
    scales.push_back(s);
    weights.push_back(r);
    along += s * r;
    radii += r;
  }
  const size_t n = scales.size();
  if (n < 2) return kNone;
  const double mean = along / radii;
  double sum = 0;
  for (size_t v = 0; v < n; ++v) sum += weights[v] * weights[v] * (scales[v] - mean) * (scales[v] - mean);
  return std::sqrt(sum * static_cast<double>(n) / static_cast<double>(n - 1)) / radii;
}

}  // namespace

void RectiPatternCalibration::PlaceCodedChroma(const ChromaticProblem& problem, int channelLists, double centerX,
                                               double centerY,
                                               std::array<ChromaticBlock, CornerSet::kChannelCount>& blocks,
                                               bool excessIsCorners) const {
  if (!coarseChroma || !codedChromaSet || channelLists != 3) return;
  std::array<double, 2> cornersErrors{};
  for (size_t list = 1; list < 3; ++list) {
    std::vector<char> kept;
    ScaleBeyondLoss(problem.flat[0], problem.flat[list], centerX, centerY, kCodedChromaLoss, kept);
    cornersErrors[list - 1] =
        ViewSpreadOfScale(problem.flat[0], problem.flat[list], centerX, centerY, kept, problem.used.size());
  }
  double red = 0, blue = 0;
  CombineCodedChroma(blocks[1][0] - 1, blocks[2][0] - 1, cornersErrors, codedChroma, codedChromaErrors, red, blue,
                     excessIsCorners);
  blocks[1] = ChromaticBlock{};
  blocks[2] = ChromaticBlock{};
  blocks[1][0] = 1 + red;
  blocks[2][0] = 1 + blue;
}

// The channel mapping is a scale with small distortion terms on top. Over the
// radii a chart covers the terms are strongly correlated with the scale, so
// terms the corners do not support move the scale by fitting corner noise
// (measured: 2.7e-5 with two radial terms where the scale alone is within
// 1e-5). Each channel therefore keeps the fewest of the nested fits (scale
// alone, one radial term, two, with decentring also one radial term and the
// two tangential terms, then the full variant) whose residual is not
// significantly worse than the full fit's; the terms left out are 0.
int32_t RectiPatternCalibration::FitChannelBlocks(const ChromaticProblem& problem, int channelLists, double centerX,
                                                  double centerY, double focalX, double focalY, int terms,
                                                  std::array<ChromaticBlock, CornerSet::kChannelCount>& blocks,
                                                  double lostShift) {
  const FlatPoints& green = problem.flat[0];
  const auto pairs = static_cast<uint32_t>(green.size());
  if (lostShift > 0) {
    // Coded chroma gives no distortion terms: its loss grows and fades
    // with the shift, so with the radius, in every view alike, a pattern
    // that the terms fitted and that both tests below kept.
    for (int list = 1; list < channelLists; ++list) {
      ChromaticBlock& block = blocks[static_cast<size_t>(list)];
      block = ChromaticBlock{};
      std::vector<char> kept;
      block[0] = ScaleBeyondLoss(green, problem.flat[static_cast<size_t>(list)], centerX, centerY, lostShift, kept);
      if (!std::isfinite(block[0])) return kCalibrationSolverFailed;
    }
    return kCalibrationSuccess;
  }
  // Variants 1 and 2 are nested in both 3 and 4 (same places for radial1,
  // radial2), the narrow decentring variant in 4; fewest unknowns first.
  std::vector<int> variants;
  for (int v = 0; v < std::min(terms, 3); ++v) variants.push_back(v);
  if (terms == 4) variants.push_back(kRadialTangentialOne);
  variants.push_back(terms);
  for (int list = 1; list < channelLists; ++list) {
    const FlatPoints& channel = problem.flat[static_cast<size_t>(list)];
    std::vector<ChromaticBlock> fits;
    for (int v : variants) {
      const double startBlock[6] = {1, 0, 0, 0, 0, 0};
      kelbo_pmt::lm_camera_fit fit(pairs, green.begin(), channel.begin(), centerX, centerY, focalX, focalY, startBlock,
                                   v, 0);
      if (fit.has_failed() || fit.solver_status() >= 9) return kCalibrationSolverFailed;
      if (!IsBlockFinite(fit.unknowns())) return kCalibrationSolverFailed;
      // Every fit is kept in the layout of `terms` (the narrow decentring
      // variant in the widest one, which is variant 4's).
      fits.push_back(v == kRadialTangentialOne ? WideBlock(fit.unknowns(), v) : fit.unknowns());
    }
    ChromaticBlock& block = blocks[static_cast<size_t>(list)];
    block = fits.back();
    const auto full = static_cast<int>(kelbo_pmt::lm_camera_fit::unknown_count(terms));
    std::vector<double> squares(fits.size());
    for (size_t i = 0; i < fits.size(); ++i)
      squares[i] = BlockSquares(green, channel, centerX, centerY, focalX, focalY, WideBlock(fits[i], terms));
    const double fullSquares = squares.back();
    const int freedom = 2 * static_cast<int>(pairs) - full;
    if (freedom <= 0 || !(fullSquares > 0)) continue;
    const double variance = fullSquares / freedom;
    // Whether fit i's squares lie significantly above fit j's, which has
    // more unknowns and holds fit i's.
    const auto worse = [&](size_t i, size_t j) {
      const int dropped = static_cast<int>(kelbo_pmt::lm_camera_fit::unknown_count(variants[j])) -
                          static_cast<int>(kelbo_pmt::lm_camera_fit::unknown_count(variants[i]));
      return dropped < 1 || dropped > 5 || (squares[i] - squares[j]) / variance > kChiSquare99[dropped];
    };
    size_t chosen = fits.size() - 1;
    for (size_t i = 0; i + 1 < fits.size(); ++i)
      if (!worse(i, fits.size() - 1)) {
        chosen = i;
        break;
      }
    // The radial terms enter in order: a second only over a first that the
    // corners support on its own. Over a chart's radii the terms of r^2 and
    // r^4 are nearly one, and noise fitted by the pair alone comes out as two
    // large terms of opposite sign that cancel within the boards and grow
    // beyond them (measured on a pure scale of a mosaic's blue: one term
    // 9e-6, the pair 4.3e-4 and -4.1e-3, 0.21 px off at the frame's corners).
    // Without the first, the choice is among the variants with no second.
    const auto secondRadial = [](int v) { return v >= 2 && v <= 4; };
    if (secondRadial(variants[chosen]) && variants.size() > 1 && !worse(0, 1)) {
      chosen = 0;
      for (size_t i = 1; i < fits.size(); ++i)
        if (!secondRadial(variants[i]) && worse(chosen, i)) chosen = i;
    }
    // Channel corners carry biases that depend on each view (sub-pixel
    // effects of tilt and encoding) and outer corners noisier than the
    // rest, which the residual test counts as signal. Terms that only fit
    // those do not predict views left out of the fit, so a simpler variant
    // is kept unless the chosen one predicts them significantly better
    // (measured: two radial terms that won the held-out total by 0.7
    // standard errors, from one view, left a pure scale 2.8e-5 off and the
    // mapping 0.25 px off at the frame's corners).
    const size_t images = problem.used.size();
    if (chosen > 0 && images >= 3 && green.size() % images == 0) {
      std::vector<double> chosenHeldOut, heldOut;
      if (HeldOutSquares(green, channel, images, centerX, centerY, focalX, focalY, variants[chosen], terms,
                         chosenHeldOut)) {
        for (size_t i = 0; i < chosen; ++i) {
          if (!HeldOutSquares(green, channel, images, centerX, centerY, focalX, focalY, variants[i], terms, heldOut))
            continue;
          if (!PredictsBetter(heldOut, chosenHeldOut)) {
            chosen = i;
            break;
          }
        }
      }
    }
    block = fits[chosen];
  }
  return kCalibrationSuccess;
}

int32_t RectiPatternCalibration::FitChromaticChannels(std::vector<CornerSet>& sets, const CornerSet& chartSet,
                                                      const ChartMask& mask, int channelLists) {
  ChromaticProblem problem;
  if (int32_t code = BuildChromaticProblem(sets, chartSet, mask, channelLists, problem, true)) return code;
  const std::vector<size_t>& used = problem.used;

  auto camera = fit_support::SolverCamera<kelbo_pmt::rectilinear_camera>(geometric);
  int32_t kind = GeometricCameraKind();
  if (channelLists == 4 && !kelbo_pmt::rectilinear_kind_has_centre(kind)) {
    // The four-channel fit always estimates the centre.
    static constexpr int32_t kFreeCentre[4] = {14, 16, 18, 32};
    kind = kFreeCentre[std::clamp(modelOption, 0, 3)] + (pixelAspectOption == 1 ? 1 : 0);
  }
  // Start terms in the adjuster's order for the kind.
  if (kelbo_pmt::rectilinear_kind_has_decentring(kind)) {
    const double terms[5] = {geometric.radial1, geometric.radial2, geometric.tangential1, geometric.tangential2,
                             geometric.radial3};
    for (int k = 0; k < 5; ++k) camera.coefficients[k] = terms[k];
  } else {
    camera.coefficients[2] = geometric.radial3;
  }

  const auto result =
      kelbo_pmt::rectilinear_bundle_adjust(problem.world, problem.observations, problem.start, camera, kind);
  if (result.failed || result.images.size() != used.size() || !IsSolverCameraValid(result.camera))
    return kCalibrationSolverFailed;
  const LensModelRecord green = CameraRecord(result.camera);

  std::array<ChromaticBlock, CornerSet::kChannelCount> blocks{};
  if (int32_t code = FitChannelBlocks(problem, channelLists, green.centerX, green.centerY, green.focalX, green.focalY,
                                      modelOption + 1, blocks, coarseChroma ? kCodedChromaLoss : 0))
    return code;
  PlaceCodedChroma(problem, channelLists, green.centerX, green.centerY, blocks);

  std::vector<ImagePose> refined;
  if (!RefinedPoses(result.images, refined)) return kCalibrationSolverFailed;
  if (!fit_support::StoreGreenModels(*this, sets, chartSet, green, used, refined)) return kCalibrationSolverFailed;
  chromaticGreen = green;
  chromaticGreenNormalised = Normalised(green);
  for (int list = 1; list < channelLists; ++list) {
    const LensModelRecord record = ChannelRecord(green, blocks[static_cast<size_t>(list)]);
    channelModels[static_cast<size_t>(list)] = Normalised(record);
    for (size_t i : used) MapChannelPoints(0, list, sets[i], record);
  }
  return kCalibrationSuccess;
}
