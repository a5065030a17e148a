/*
 * Gives access to corner lists by channel and works out how the colour lists enter the main model.
 * GeometryLists estimates each colour's noise from the differences between pairs of colours and
 * picks the lists to fit. MapColoursOntoGreen gets red's and blue's image scales from
 * ColourListScale, then rewrites their corners in place after keeping the lists as read. Points
 * are divided by their w wherever positions are compared, so w must not be zero.
 */
#include "calibration/profiles/CalibrationData.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

double homogeneous_point_distance(const HomogeneousPoint& a, const HomogeneousPoint& b) {
  const double dx = a.x / a.w - b.x / b.w;
  const double dy = a.y / a.w - b.y / b.w;
  return std::sqrt(dx * dx + dy * dy);
}

HomogeneousPoint homogeneous_point_midpoint(const HomogeneousPoint& a, const HomogeneousPoint& b) {
  return {(a.x / a.w + b.x / b.w) / 2, (a.y / a.w + b.y / b.w) / 2, 1};
}

namespace {

[[noreturn]] void BadChannel(int channel) {
  throw std::out_of_range("corner set channel " + std::to_string(channel) + " outside -1..3");
}

}  // namespace

PointList& CornerSet::Corners(int channel) {
  // Going through the const overload keeps the channel check in one place; the cast only takes off
  // the const added on this line, since the object here is not const.
  return const_cast<PointList&>(static_cast<const CornerSet*>(this)->Corners(channel));
}

const PointList& CornerSet::Corners(int channel) const {
  if (channel == kGrey) return corners;
  if (channel < 0 || channel >= kChannelCount) BadChannel(channel);
  return channelCorners[static_cast<size_t>(channel)];
}

PointList& CornerSet::ModelCorners(int channel) {
  return const_cast<PointList&>(static_cast<const CornerSet*>(this)->ModelCorners(channel));
}

const PointList& CornerSet::ModelCorners(int channel) const {
  if (channel == kGrey) return modelCorners;
  if (channel < 0 || channel >= kChannelCount) BadChannel(channel);
  return channelModelCorners[static_cast<size_t>(channel)];
}

int CornerSet::NonEmptyChannelCount() const {
  int n = 0;
  for (const PointList& list : channelCorners) n += list.empty() ? 0 : 1;
  return n;
}

void CornerSet::SetCorners(int channel, const float* xy, size_t count) {
  PointList& list = Corners(channel);
  // Cleared before the null test, so a null pointer empties the list whatever the count says.
  list.clear();
  if (xy == nullptr) return;
  list.reserve(count);
  for (size_t i = 0; i < count; ++i) list.push_back({xy[2 * i], xy[2 * i + 1], 1});
}

void CornerSet::Clear() {
  corners.clear();
  for (PointList& list : channelCorners) list.clear();
  for (PointList& list : restoredColourCorners) list.clear();
  mosaicChannels = false;
  pointPixels = false;
  extraPoints.clear();
  outline.clear();
  sampleCells.clear();
  ClearFitted();
}

// Apart from Clear so that a new fit can drop the old model's results while the detected corners
// stay.
void CornerSet::ClearFitted() {
  modelCorners.clear();
  for (PointList& list : channelModelCorners) list.clear();
  samplePositions.clear();
}

size_t corner_set_outline_count(const CornerSet& set) { return set.outline.size(); }

namespace {

// Sum of squares of the differences between two corner lists left over by
// the best affine map of image position (least squares, per axis); false
// when the positions do not determine one.
bool AffineResidualSquares(const PointList& a, const PointList& b, size_t count, double& squares) {
  // Normal equations of the fit: m sums v v^T for v = (x, y, 1), while rx and ry sum v times the x
  // and y differences. Both axes share m, so one determinant serves both.
  double m[3][3] = {}, rx[3] = {}, ry[3] = {};
  std::vector<std::array<double, 4>> d;
  d.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const double x = b[k].x / b[k].w, y = b[k].y / b[k].w;
    const std::array<double, 4> e = {x, y, a[k].x / a[k].w - x, a[k].y / a[k].w - y};
    // A single non-finite value would spoil every sum, so the whole pair of lists is given up.
    if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !std::isfinite(e[2]) || !std::isfinite(e[3])) return false;
    d.push_back(e);
    const double v[3] = {x, y, 1};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
      rx[i] += v[i] * e[2];
      ry[i] += v[i] * e[3];
    }
  }
  const auto det = [](const double(&q)[3][3]) {
    return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
           q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  };
  const double whole = det(m);
  // Corners on one line make the determinant vanish. Measuring it against the product of the
  // diagonal keeps the test independent of the coordinates' unit, and the negated comparison also
  // turns away NaN.
  if (!(std::fabs(whole) > 1e-12 * std::fabs(m[0][0] * m[1][1] * m[2][2]))) return false;
  double cx[3], cy[3];
  // Cramer's rule: coefficient c is the determinant with column c replaced by the right-hand side,
  // over the whole determinant.
  for (int c = 0; c < 3; ++c) {
    double qx[3][3], qy[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) qx[i][j] = qy[i][j] = m[i][j];
    for (int i = 0; i < 3; ++i) {
      qx[i][c] = rx[i];
      qy[i][c] = ry[i];
    }
    cx[c] = det(qx) / whole;
    cy[c] = det(qy) / whole;
  }
  squares = 0;
  for (const auto& e : d) {
    const double ex = e[2] - (cx[0] * e[0] + cx[1] * e[1] + cx[2]);
    const double ey = e[3] - (cy[0] * e[0] + cy[1] * e[1] + cy[2]);
    squares += ex * ex + ey * ey;
  }
  return true;
}

// A colour whose corners' variance is more than this many times green's
// is left out of the main model.
constexpr double kNoisierThanGreen = 2.0;

}  // namespace

std::vector<int> GeometryLists(const std::vector<CornerSet>& sets, const std::vector<bool>& usable, size_t count,
                               bool everyColour) {
  // Red - green, blue - green, red - blue.
  static constexpr int kPairs[3][2] = {{1, 0}, {2, 0}, {1, 2}};
  double squares[3] = {};
  size_t terms = 0;
  int lists = 0;
  bool mosaic = false;
  for (size_t i = 0; i < sets.size(); ++i) {
    if (i >= usable.size() || !usable[i]) continue;
    const CornerSet& set = sets[i];
    lists = std::max(lists, set.NonEmptyChannelCount());
    mosaic = mosaic || set.mosaicChannels;
    // Three corners are matched exactly by an affine map and leave no residual to judge noise by,
    // hence at least four. A set skipped here has still counted towards the number of lists and
    // the mosaic flag.
    if (everyColour || count < 4 || set.channelCorners[0].size() < count || set.channelCorners[1].size() < count ||
        set.channelCorners[2].size() < count)
      continue;
    double s[3];
    bool ok = true;
    for (int p = 0; p < 3 && ok; ++p)
      ok = AffineResidualSquares(set.channelCorners[size_t(kPairs[p][0])], set.channelCorners[size_t(kPairs[p][1])],
                                 count, s[p]);
    // One failed pair drops the set for all three pairs, because the sums are combined below and
    // must cover the same corners.
    if (!ok) continue;
    for (int p = 0; p < 3; ++p) squares[p] += s[p];
    terms += count;
  }
  if (lists < 3) return {CornerSet::kGrey};
  std::vector<int> out = {1, 0, 2};
  if (lists == 4) out.push_back(3);
  // One usable mosaic set is enough to drop red and blue for all sets, and this comes before
  // everyColour is looked at.
  if (mosaic) {
    out.erase(std::remove_if(out.begin(), out.end(), [](int list) { return list == 1 || list == 2; }), out.end());
    return out;
  }
  if (terms == 0 || everyColour) return out;
  // With independent errors each sum is the two colours' variances added, so green's is half of
  // (red-green + blue-green - red-blue). Sums of 5, 7 and 8 give green 2, red 3 and blue 5: red is
  // within twice green's and stays, blue is not and goes.
  const double green = 0.5 * (squares[0] + squares[1] - squares[2]);
  const double red = squares[0] - green, blue = squares[1] - green;
  // Lists that differ by nothing beyond an affine map show no noise to rank, so all of them stay.
  if (!(squares[0] + squares[1] + squares[2] > 0)) return out;
  // Red's and blue's errors on a mosaic run against each other (their
  // samples lie a pixel apart both ways), which can leave green's share
  // below zero: green is then the only precise list.
  const bool greenLeast = green > 0;
  out.clear();
  if (greenLeast && red <= kNoisierThanGreen * green) out.push_back(1);
  out.push_back(0);
  if (greenLeast && blue <= kNoisierThanGreen * green) out.push_back(2);
  if (lists == 4) out.push_back(3);
  return out;
}

double BrightnessShare(int list) { return list == 1 ? 0.299 : list == 0 ? 0.587 : list == 2 ? 0.114 : 0.0; }

// The three shares add up to 1, so the result is a weighted mean position: a corner at x = 100 in
// all three lists stays at 100. On false, `out` is left as it was.
bool BrightnessMix(const CornerSet& set, size_t k, HomogeneousPoint& out) {
  double x = 0, y = 0;
  for (int list = 0; list < 3; ++list) {
    const PointList& own = set.channelCorners[size_t(list)];
    if (k >= own.size()) return false;
    x += BrightnessShare(list) * own[k].x / own[k].w;
    y += BrightnessShare(list) * own[k].y / own[k].w;
  }
  out = {x, y, 1};
  return true;
}

namespace {

// A colour list's image scale against green's beyond this is no lens's
// lateral colour but lists that do not match.
constexpr double kLargestListScale = 0.01;

bool HoldsColours(const CornerSet& set, size_t count, int list) {
  return set.channelCorners[0].size() >= count && set.channelCorners[size_t(list)].size() >= count;
}

}  // namespace

bool ColourListScale(const std::vector<CornerSet>& sets, const std::vector<size_t>& used,
                     const std::vector<size_t>& selected, size_t count, int list, double& scale, double& shiftX,
                     double& shiftY) {
  scale = 1, shiftX = shiftY = 0;
  if (list != 1 && list != 2) return false;
  // Each pair of green's and the list's corners, as positions.
  const auto pairs = [&](const auto& use) {
    for (size_t i : used)
      if (i < sets.size() && HoldsColours(sets[i], count, list))
        for (size_t k : selected) {
          if (k >= count) continue;
          const HomogeneousPoint& g = sets[i].channelCorners[0][k];
          const HomogeneousPoint& l = sets[i].channelCorners[size_t(list)][k];
          use(g.x / g.w, g.y / g.w, l.x / l.w, l.y / l.w);
        }
  };
  double n = 0, gx = 0, gy = 0, lx = 0, ly = 0;
  pairs([&](double ax, double ay, double bx, double by) { gx += ax, gy += ay, lx += bx, ly += by, n += 1; });
  if (n < 3) return false;
  gx /= n, gy /= n, lx /= n, ly /= n;
  double across = 0, squares = 0;
  // The least-squares slope about the two centroids, with x and y sharing one scale.
  pairs([&](double ax, double ay, double bx, double by) {
    across += (ax - gx) * (bx - lx) + (ay - gy) * (by - ly);
    squares += (ax - gx) * (ax - gx) + (ay - gy) * (ay - gy);
  });
  const double s = across / squares;
  // Also catches the division by zero when all of green's corners coincide. A scale of 1.004
  // passes; 1.02 is refused, and the outputs keep scale 1 and no shift.
  if (!(squares > 0 && std::isfinite(s) && std::fabs(s - 1) < kLargestListScale)) return false;
  // The fitted map takes green's centroid to the list's: means of 1000 and 1003 at scale 1.002
  // give a shift of 1003 - 1002 = 1.
  scale = s, shiftX = lx - s * gx, shiftY = ly - s * gy;
  return std::isfinite(shiftX) && std::isfinite(shiftY);
}

bool MapColoursOntoGreen(std::vector<CornerSet>& sets, const std::vector<bool>& usable, size_t count) {
  std::vector<size_t> used, selected(count);
  for (size_t i = 0; i < sets.size() && i < usable.size(); ++i)
    if (usable[i] && HoldsColours(sets[i], count, 1) && HoldsColours(sets[i], count, 2)) used.push_back(i);
  for (size_t k = 0; k < count; ++k) selected[k] = k;
  double scale[3] = {1, 1, 1}, shiftX[3] = {}, shiftY[3] = {};
  bool any = false;
  // The call stands before `|| any` so that blue is fitted even when red has succeeded; the other
  // way round it would be skipped.
  for (int list : {1, 2})
    any = ColourListScale(sets, used, selected, count, list, scale[list], shiftX[list], shiftY[list]) || any;
  if (!any) return false;
  for (size_t i : used) {
    CornerSet& set = sets[i];
    bool kept = true;
    // The copy must come before the mapping below overwrites the corners. Lists already held in
    // full are kept, so a repeated call does not replace the readings with mapped points.
    for (const PointList& own : set.restoredColourCorners) kept = kept && own.size() >= count;
    if (!kept)
      for (size_t list = 0; list < 3; ++list) set.restoredColourCorners[list] = set.channelCorners[list];
    // Inverts list = scale green + shift: at scale 1.002 and shift 1, x = 1003 goes back to 1000.
    // Green's own list is not touched.
    for (int list : {1, 2})
      for (HomogeneousPoint& p : set.channelCorners[size_t(list)])
        p = {(p.x / p.w - shiftX[list]) / scale[list], (p.y / p.w - shiftY[list]) / scale[list], 1};
  }
  return true;
}
