#include "calibration/profiles/cvcalibinit2/cvcalibinit2.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <span>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include <opencv2/imgproc.hpp>

#include "calibration/profiles/cvcalibinit2/spare_task.h"

namespace {

thread_local cvcalibinit2_status tLastStatus;
thread_local cvcalibinit2_work tLastWork;

constexpr const char* kUnit = "cvcalibinit2";

// Raised inside the finder; turned into the thread's status at its entry.
struct FinderError {
  int32_t code;
  const char* function;
  const char* message;
  int32_t line;
};

[[noreturn]] void raise(int32_t code, const char* function, const char* message, int32_t line) {
  throw FinderError{code, function, message, line};
}

// Ends the finder's call once `stop` says so.
void checkStop(const cvcalibinit2_stop& stop) {
  if (stop && stop()) raise(kCalibInitStopped, "cvFindChessBoardCornerGuesses2", "Stopped.", __LINE__);
}

// Contours approximated, or quadrangles linked, between two stop tests: a
// few milliseconds.
constexpr size_t kContoursPerStopTest = 2048;

// The binarisation schedule: dilation counts (dilated count - 1 times) and
// factors of the caller's block size, in the order tried.
constexpr int kDilations[4] = {2, 1, 3, 4};
constexpr double kFactors[3] = {1.0, 0.75, 1.5};
// The wider schedule tried when that finds no complete board.
constexpr int kMostDilations = 6;
constexpr double kWideFactors[5] = {1.0, 0.5, 2.0, 3.0, 5.0};

// Row marks while a group is checked: the kind of quadrangle a corner belongs to.
constexpr int kMarkOne = 1000000;
constexpr int kMarkTwo = 2000000;
constexpr int kMarkMore = 3000000;

// Groups are cleaned from at most this many times the board's dark squares.
constexpr int64_t kMostCleanedFactor = 2;

// A first binarisation whose quadrangles number more than this many times
// the board's dark squares shows a texture, unless a quarter of the board
// is joined among them: a board found only later leaves fewer there than it
// has squares (blur joins them at their corners), and each binarisation of
// a texture's thousands of quadrangles costs more than a chart
// photograph's whole detection.
constexpr int64_t kTextureQuadsFactor = 32;

// The first dilation count's binarisations, one for each block, leave most
// of a chart's squares as quadrangles, and a blurred board that only a
// later count finds a third of them in each; where together they leave
// fewer than this part of the board's dark squares, the photograph shows no
// board (a smooth gradient, a faint texture) and the counts after them,
// over twice their cost, are not tried.
constexpr int64_t kFirstQuadsDivisor = 8;

// Thresholds kept for the attempts that come back to their block and
// offset with another dilation count, a bit a pixel, up to this many bytes
// a search: each of the schedule's blocks serves four dilation counts, and
// unpacking a plane costs a small part of thresholding it again. Enough for
// the first schedule's three blocks on a search image of 6 MP. Kept from
// the second attempt on, as most boards are found at the first.
constexpr size_t kKeptThresholdBytes = size_t(3) << 20;
// A binarisation's plane up to this size (a search of 1 to 6 MP photographs)
// is kept by the thread for its next search: a group's images come one after
// another at one size, and a fresh plane, returned to the system with the
// search's others at its end, was faulted in page by page at every image.
constexpr size_t kKeptSearchPlaneBytes = size_t(2) << 20;

struct QuadCorner {
  cv::Point2f pt;
  int row = 0;
  int count = 0;
  QuadCorner* neighbors[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct QuadRecord {
  int count = 0;
  int group = -1;
  float edge = FLT_MAX;
  QuadCorner* corners[4] = {nullptr, nullptr, nullptr, nullptr};
  QuadRecord* neighbors[4] = {nullptr, nullptr, nullptr, nullptr};
};

inline float sqDist(const cv::Point2f& a, const cv::Point2f& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Storage of one binarisation attempt. Both arrays are sized before any
// pointer into them is taken, so the pointers stay valid.
struct Attempt {
  std::vector<QuadRecord> quads;
  std::vector<QuadCorner> corners;
};

// Area of the bounding rectangle of a contour's points (pixels, both ends
// counted), as the library's bounding rectangle gives it.
int64_t boundingArea(const cv::Point* points, int n) {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  for (const cv::Point& p : std::span(points, static_cast<size_t>(n))) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1);
}

// Whether a quadrangle's turns all go one way, none straight: the library's
// convexity test of a contour of integer points, without the array wrapper
// it takes, which cost more than the test on each of a textured
// photograph's thousands of quadrangles.
bool convexQuad(const cv::Point q[4]) {
  int turns = 0;
  cv::Point at = q[3];
  int64_t dx0 = at.x - q[2].x, dy0 = at.y - q[2].y;
  for (int i = 0; i < 4; ++i) {
    const int64_t dx = q[i].x - at.x, dy = q[i].y - at.y;
    at = q[i];
    const int64_t a = dy * dx0, b = dx * dy0;
    turns |= a > b ? 1 : (a < b ? 2 : 3);
    if (turns == 3) return false;
    dx0 = dx, dy0 = dy;
  }
  return true;
}

// An outline's quadrangle: the library's approximation at tolerances 2 to 7
// in turn, each twice (one pass sometimes leaves a vertex that it should
// have dropped), until both leave four points; they must be convex.
class QuadApproximation {
 public:
  bool quad(const cv::Point* points, int n, cv::Point q[4]) {
    for (std::vector<cv::Point>* v : {&passed_[0], &passed_[1], &twice_})
      if (v->size() < static_cast<size_t>(n)) v->resize(static_cast<size_t>(n));
    first_.reset(points, n);
    // The first pass's points go to the buffer the second pass does not
    // read: where a larger tolerance leaves the same points, the second
    // pass's measurements of them serve again.
    int held = -1, held_count = 0;
    for (int eps = 2; eps <= 7; ++eps) {
      const int into = held == 0 ? 1 : 0;
      const cv::Point* passed = passed_[into].data();
      const int n1 = first_.approximate(eps, passed_[into].data());
      // Fewer than four points stay fewer at every larger tolerance, which
      // only drops more of them.
      if (n1 < 4) return false;
      // Most often the second pass would give the first's points again.
      if (first_.repeats(passed, n1)) {
        if (n1 != 4) continue;
        std::copy(passed, passed + 4, q);
        return convexQuad(q);
      }
      if (held < 0 || n1 != held_count || !std::equal(passed, passed + n1, passed_[held].data())) {
        second_.reset(passed, n1);
        held = into;
        held_count = n1;
      }
      if (second_.approximate(eps, twice_.data()) == 4) {
        std::copy(twice_.begin(), twice_.begin() + 4, q);
        return convexQuad(q);
      }
    }
    return false;
  }

 private:
  closed_approximation first_, second_;
  std::vector<cv::Point> passed_[2], twice_;
};

// A quadrangle of the search and where its outline starts.
struct Accepted {
  cv::Point pt[4];
  int parent;
  cv::Point first;  // the outline's first point
};

// The quadrangles of the hole outlines of `binary` (traced in place: its
// values change) that have at least four points and bounds of min_size ..
// max_size pixels, in the order a raster scanner meets the outlines: by
// their first point, outlines starting at the same point in the order
// trace_holes gives them (last met first). Each outline is approximated as
// the tracer gives it and its points handed back to the tracer's store:
// a textured photograph's outlines, held until all were traced, filled
// megabytes of fresh store, faulted in page by page, and were read back
// from all over it; held one at a time they stay in a block or two.
void traceQuads(cv::Mat& binary, int64_t min_size, int64_t max_size, std::vector<Accepted>& accepted,
                const cvcalibinit2_stop& stop) {
  ++tLastWork.binarisations;
  hole_scanner scanner(binary);
  QuadApproximation approximation;
  int64_t approximated = 0;
  checkStop(stop);
  const cv::Point* points = nullptr;
  int n = 0;
  while (scanner.next(points, n)) {
    if (n < 4) continue;
    const int64_t bounds = boundingArea(points, n);
    if (bounds < min_size || bounds > max_size) continue;
    if (approximated++ % kContoursPerStopTest == kContoursPerStopTest - 1) checkStop(stop);
    Accepted a;
    if (approximation.quad(points, n, a.pt)) {
      a.parent = 0;
      a.first = points[0];
      accepted.push_back(a);
    }
  }
  tLastWork.contours += scanner.outlines();
  // By first point; outlines starting at the same point last met first.
  // Through indices, the records being large, and the points read out.
  std::vector<cv::Point> firsts(accepted.size());
  for (size_t k = 0; k < accepted.size(); ++k) firsts[k] = accepted[k].first;
  std::vector<int> order(accepted.size());
  std::iota(order.rbegin(), order.rend(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const cv::Point& pa = firsts[static_cast<size_t>(a)];
    const cv::Point& pb = firsts[static_cast<size_t>(b)];
    return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
  });
  std::vector<Accepted> sorted;
  sorted.reserve(accepted.size());
  for (const int k : order) sorted.push_back(accepted[static_cast<size_t>(k)]);
  accepted.swap(sorted);
}

int icvGenerateQuads(int block, Attempt& out, cv::Mat& binary, int options, const cvcalibinit2_stop& stop) {
  const int64_t min_size = std::max<int64_t>(9, static_cast<int64_t>(block) * block / 9);
  // A board's square never spans a quarter of the image: outlines that do
  // (the frame's inside edge around a smooth gradient, a dark sky) take the
  // approximation thousands of points through six tolerances, most of a
  // chartless photograph's search.
  const int64_t max_size = static_cast<int64_t>(binary.cols) * binary.rows / 4;

  std::vector<Accepted> accepted;
  int board = -1;
  if (options & kChessBoardFilterQuads) {
    // Only the board filter asks which outer boundary holds a hole.
    std::vector<std::vector<cv::Point>> contours;
    std::vector<int> parents;
    trace_holes(binary, contours, &parents);
    std::vector<int> order;
    for (size_t k = 0; k < contours.size(); ++k) {
      // The approximation keeps a subset of the points: fewer than four never make a quadrangle.
      if (contours[k].size() < 4) continue;
      const int64_t bounds = boundingArea(contours[k].data(), static_cast<int>(contours[k].size()));
      if (bounds < min_size || bounds > max_size) continue;
      order.push_back(static_cast<int>(k));
    }
    // Outlines in the order a raster scanner meets them: by their first point.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const cv::Point& pa = contours[static_cast<size_t>(a)][0];
      const cv::Point& pb = contours[static_cast<size_t>(b)][0];
      return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    std::vector<int> counter(
        parents.empty() ? 1 : static_cast<size_t>(*std::max_element(parents.begin(), parents.end())) + 1, 0);
    QuadApproximation approximation;
    checkStop(stop);
    for (size_t k = 0; k < order.size(); ++k) {
      if (k % kContoursPerStopTest == kContoursPerStopTest - 1) checkStop(stop);
      const std::vector<cv::Point>& outline = contours[static_cast<size_t>(order[k])];
      Accepted a;
      if (!approximation.quad(outline.data(), static_cast<int>(outline.size()), a.pt)) continue;
      const cv::Point* q = a.pt;
      const cv::Mat approx2(4, 1, CV_32SC2, a.pt);
      const double p = cv::arcLength(approx2, true);
      const double area = std::fabs(cv::contourArea(approx2));
      const double d1 = cv::norm(q[0] - q[2]);
      const double d2 = cv::norm(q[1] - q[3]);
      const double d3 = cv::norm(q[0] - q[1]);
      const double d4 = cv::norm(q[1] - q[2]);
      if (!(d4 < 4 * d3 && d3 < 4 * d4 && d3 * d4 < 1.5 * area && area > static_cast<double>(min_size) &&
            d1 >= 0.15 * p && d2 >= 0.15 * p))
        continue;
      const int parent = parents[static_cast<size_t>(order[k])];
      ++counter[static_cast<size_t>(parent)];
      if (board < 0 || counter[static_cast<size_t>(parent)] > counter[static_cast<size_t>(board)]) board = parent;
      a.parent = parent;
      accepted.push_back(a);
    }
  } else {
    traceQuads(binary, min_size, max_size, accepted, stop);
  }

  size_t kept = 0;
  for (const Accepted& a : accepted)
    if (!(options & kChessBoardFilterQuads) || a.parent == board) ++kept;
  out.quads.assign(kept, QuadRecord{});
  out.corners.assign(kept * 4, QuadCorner{});

  size_t q = 0;
  for (const Accepted& a : accepted) {
    if ((options & kChessBoardFilterQuads) && a.parent != board) continue;
    QuadRecord& quad = out.quads[q];
    for (int i = 0; i < 4; ++i) {
      QuadCorner& c = out.corners[q * 4 + i];
      c.pt = cv::Point2f(static_cast<float>(a.pt[i].x), static_cast<float>(a.pt[i].y));
      quad.corners[i] = &c;
    }
    for (int i = 0; i < 4; ++i) {
      const float d = sqDist(quad.corners[i]->pt, quad.corners[(i + 1) & 3]->pt);
      if (d < quad.edge) quad.edge = d;
    }
    ++q;
  }
  return static_cast<int>(kept);
}

// The quadrangles' corners binned by position, so that the corners near a
// point are found without a pass over every quadrangle: noise speckle can
// leave thousands of tiny quadrangles, and linking them pair by pair took
// seconds. Corners that linking moves are no longer free, and only free
// corners are looked up, so the bins made at the start stay right.
class CornerBins {
 public:
  explicit CornerBins(const std::vector<QuadRecord>& quads) {
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (const QuadRecord& q : quads)
      for (const QuadCorner* c : q.corners) {
        x0 = std::min(x0, c->pt.x), y0 = std::min(y0, c->pt.y);
        x1 = std::max(x1, c->pt.x), y1 = std::max(y1, c->pt.y);
      }
    if (quads.empty()) return;
    origin_ = cv::Point2f(x0, y0);
    // Bins of about the typical quadrangle's shortest side (a look-up
    // reaches that far): a board's squares take a few bins a look-up where
    // bins of a speckle's size took a hundred, and speckle keeps its small
    // bins. At least kLeastCell, at most kMostBins along a side.
    std::vector<float> edges(quads.size());
    for (size_t k = 0; k < quads.size(); ++k) edges[k] = quads[k].edge;
    const auto middle = edges.begin() + static_cast<std::ptrdiff_t>(edges.size() / 2);
    std::nth_element(edges.begin(), middle, edges.end());
    const float typical = std::isfinite(*middle) ? std::sqrt(std::max(*middle, 0.0f)) : kLeastCell;
    cell_ = std::max({kLeastCell, std::min(typical, kMostCell), (x1 - x0) / kMostBins, (y1 - y0) / kMostBins});
    columns_ = binOf(x1 - x0) + 1;
    rows_ = binOf(y1 - y0) + 1;
    first_.assign(static_cast<size_t>(columns_) * rows_ + 1, 0);
    for (const QuadRecord& q : quads)
      for (const QuadCorner* c : q.corners) ++first_[bin(c->pt) + 1];
    for (size_t b = 1; b < first_.size(); ++b) first_[b] += first_[b - 1];
    entries_.resize(quads.size() * 4);
    std::vector<int> fill(first_.begin(), first_.end() - 1);
    for (size_t k = 0; k < quads.size(); ++k)
      for (int m = 0; m < 4; ++m)
        entries_[static_cast<size_t>(fill[bin(quads[k].corners[m]->pt)]++)] = static_cast<int>(k * 4 + m);
  }

  // Calls visit(k * 4 + m) for at least every corner whose square distance
  // to `p` is at most `reach`, in no particular order.
  template <typename Visit>
  void near(const cv::Point2f& p, float reach, Visit&& visit) const {
    if (first_.empty()) return;
    const double r = std::sqrt(static_cast<double>(reach)) + 1;
    const int bx0 = clampBin((p.x - r - origin_.x) / cell_, columns_),
              bx1 = clampBin((p.x + r - origin_.x) / cell_, columns_);
    const int by0 = clampBin((p.y - r - origin_.y) / cell_, rows_),
              by1 = clampBin((p.y + r - origin_.y) / cell_, rows_);
    for (int by = by0; by <= by1; ++by)
      for (int bx = bx0; bx <= bx1; ++bx) {
        const size_t b = static_cast<size_t>(by) * columns_ + bx;
        tLastWork.corner_visits += first_[b + 1] - first_[b];
        for (int e = first_[b]; e < first_[b + 1]; ++e) visit(entries_[static_cast<size_t>(e)]);
      }
  }

 private:
  static constexpr float kLeastCell = 8;
  static constexpr float kMostCell = 1 << 20;
  static constexpr float kMostBins = 512;

  int binOf(float offset) const { return static_cast<int>(offset / cell_); }
  size_t bin(const cv::Point2f& p) const {
    return static_cast<size_t>(binOf(p.y - origin_.y)) * columns_ + static_cast<size_t>(binOf(p.x - origin_.x));
  }
  static int clampBin(double at, int count) {
    return static_cast<int>(std::clamp(std::floor(at), 0.0, static_cast<double>(count - 1)));
  }

  cv::Point2f origin_;
  float cell_ = kLeastCell;
  int columns_ = 0, rows_ = 0;
  std::vector<int> first_, entries_;
};

void icvLinkQuadNeighbours(std::vector<QuadRecord>& quads, const cvcalibinit2_stop& stop) {
  const int n = static_cast<int>(quads.size());
  const CornerBins bins(quads);
  tLastWork.quads += n;
  for (int idx = 0; idx < n; ++idx) {
    if (static_cast<size_t>(idx) % kContoursPerStopTest == kContoursPerStopTest - 1) checkStop(stop);
    QuadRecord& q = quads[idx];
    for (int j = 0; j < 4; ++j) {
      if (q.neighbors[j]) continue;
      const cv::Point2f pt = q.corners[j]->pt;
      float min_dist = FLT_MAX;
      int closest_corner = -1;
      int closest_entry = -1;
      QuadRecord* closest = nullptr;

      // The nearest free corner of another quadrangle within both edges;
      // of equally near ones, the first in quadrangle and corner order.
      bins.near(pt, q.edge, [&](int entry) {
        const int k = entry / 4, m = entry % 4;
        if (k == idx) return;
        QuadRecord& other = quads[k];
        if (other.neighbors[m]) return;
        const float d = sqDist(pt, other.corners[m]->pt);
        if (d <= q.edge && d <= other.edge && (d < min_dist || (d == min_dist && entry < closest_entry))) {
          closest_corner = m;
          closest_entry = entry;
          closest = &other;
          min_dist = d;
        }
      });
      if (closest_corner < 0) continue;

      QuadCorner* c = closest->corners[closest_corner];
      int r = 0;
      for (; r < 4; ++r) {
        if (q.neighbors[r] == closest) break;
        if (sqDist(c->pt, q.corners[r]->pt) < min_dist) break;
      }
      if (r < 4 || q.count >= 4 || closest->count >= 4) continue;

      for (r = 0; r < closest->count; ++r)
        if (closest->neighbors[r] == &q) break;
      if (r < closest->count) continue;

      // A free corner of a third quadrangle nearer to the candidate vetoes the link.
      bool vetoed = false;
      bins.near(c->pt, min_dist, [&](int entry) {
        const int k = entry / 4, m = entry % 4;
        const QuadRecord& third = quads[k];
        if (vetoed || k == idx || &third == closest) return;
        if (!third.neighbors[m] && sqDist(c->pt, third.corners[m]->pt) < min_dist) vetoed = true;
      });
      if (vetoed) continue;

      c->pt = cv::Point2f((pt.x + c->pt.x) * 0.5f, (pt.y + c->pt.y) * 0.5f);
      ++q.count;
      q.neighbors[j] = closest;
      q.corners[j] = c;
      ++closest->count;
      closest->neighbors[closest_corner] = &q;
    }
  }
}

// `from`: where the search for the next group's first quadrangle resumes;
// every one before it is grouped or unlinked already, and grouping never
// links a quadrangle again, so each call need not scan from the start.
int icvCollectConnectedQuads(std::vector<QuadRecord>& quads, std::vector<QuadRecord*>& group, int group_idx,
                             size_t& from) {
  group.clear();
  QuadRecord* start = nullptr;
  for (; from < quads.size(); ++from) {
    QuadRecord& q = quads[from];
    if (q.count > 0 && q.group < 0) {
      start = &q;
      break;
    }
  }
  if (!start) return 0;

  std::vector<QuadRecord*> stack;
  stack.push_back(start);
  group.push_back(start);
  start->group = group_idx;
  while (!stack.empty()) {
    QuadRecord* q = stack.back();
    stack.pop_back();
    for (QuadRecord* neighbor : q->neighbors) {
      if (neighbor && neighbor->count > 0 && neighbor->group < 0) {
        stack.push_back(neighbor);
        group.push_back(neighbor);
        neighbor->group = group_idx;
      }
    }
  }
  return static_cast<int>(group.size());
}

// Unlinks `removed` from the quadrangles of the group's first `quad_count` entries.
void unlinkQuad(QuadRecord* removed, const std::vector<QuadRecord*>& group, int quad_count) {
  for (int i = 0; i < quad_count; ++i) {
    QuadRecord* q = group[i];
    for (int j = 0; j < 4; ++j) {
      if (q->neighbors[j] != removed) continue;
      q->neighbors[j] = nullptr;
      --q->count;
      for (int k = 0; k < 4; ++k) {
        if (removed->neighbors[k] == q) {
          removed->neighbors[k] = nullptr;
          --removed->count;
          break;
        }
      }
    }
  }
}

// The centres of a group's first `quad_count` quadrangles into `centers`
// (one spare entry after them), and their centroid.
cv::Point2f groupCentres(const std::vector<QuadRecord*>& group, int quad_count, std::vector<cv::Point2f>& centers) {
  centers.assign(static_cast<size_t>(quad_count) + 1, cv::Point2f(0, 0));
  cv::Point2f center(0, 0);
  for (int i = 0; i < quad_count; ++i) {
    cv::Point2f ci(0, 0);
    for (int j = 0; j < 4; ++j) ci += group[i]->corners[j]->pt;
    ci *= 0.25f;
    centers[i] = ci;
    center += ci;
  }
  return center * (1.0f / static_cast<float>(quad_count));
}

// A group far larger than the board (texture, noise, a tiled floor) is
// first cut to the `most` quadrangles whose centres lie nearest its
// centroid, which is where cleaning one at a time would leave it: each step
// costs a few hulls of the whole group, and cut whole a texture's groups of
// thousands took tens of minutes at 640 x 480. Marks in `kept` (by place in
// the group) the ones that stay.
void nearestCentroid(const std::vector<cv::Point2f>& centers, const cv::Point2f& center, int quad_count, int64_t most,
                     std::vector<char>& kept) {
  std::vector<int> order(static_cast<size_t>(quad_count));
  std::iota(order.begin(), order.end(), 0);
  const auto nearer = [&](int a, int b) {
    const float da = sqDist(centers[a], center), db = sqDist(centers[b], center);
    return da != db ? da < db : a < b;
  };
  std::nth_element(order.begin(), order.begin() + most, order.end(), nearer);
  kept.assign(static_cast<size_t>(quad_count), 0);
  for (int64_t k = 0; k < most; ++k) kept[static_cast<size_t>(order[static_cast<size_t>(k)])] = 1;
}

// Dark squares of a columns x rows board.
int64_t darkSquares(int columns, int rows) {
  return ((static_cast<int64_t>(columns) + 1) * (static_cast<int64_t>(rows) + 1) + 1) / 2;
}

// Cuts a group with more quadrangles than the board has dark squares down to
// that many, one at a time: each time the one whose centre, moved onto the
// group's centroid, leaves the centres' convex hull smallest. `stop` is
// asked before every step.
int icvCleanFoundConnectedQuads(int quad_count, std::vector<QuadRecord*>& group, int columns, int rows,
                                const cvcalibinit2_stop& stop) {
  const int64_t expected = darkSquares(columns, rows);
  if (quad_count <= expected) return quad_count;

  // One spare entry: the hull of the centres and the centroid.
  std::vector<cv::Point2f> centers;
  const cv::Point2f center = groupCentres(group, quad_count, centers);

  const int64_t most = expected * kMostCleanedFactor;
  if (quad_count > most) {
    std::vector<char> kept;
    nearestCentroid(centers, center, quad_count, most, kept);
    for (int i = 0; i < quad_count; ++i) {
      if (kept[static_cast<size_t>(i)]) continue;
      QuadRecord* removed = group[i];
      for (int k = 0; k < 4; ++k) {
        QuadRecord* q = removed->neighbors[k];
        if (!q) continue;
        for (int j = 0; j < 4; ++j)
          if (q->neighbors[j] == removed) {
            q->neighbors[j] = nullptr;
            --q->count;
          }
        removed->neighbors[k] = nullptr;
        --removed->count;
      }
    }
    int n = 0;
    for (int i = 0; i < quad_count; ++i)
      if (kept[static_cast<size_t>(i)]) {
        group[n] = group[i];
        centers[n] = centers[i];
        ++n;
      }
    quad_count = n;
  }

  std::vector<cv::Point2f> hull, ring;
  std::vector<int> sorted;
  for (; quad_count > expected; --quad_count) {
    checkStop(stop);
    ++tLastWork.cleaning_steps;
    // A centre that is no corner of the hull of the centres and the
    // centroid leaves that hull as it is when moved onto the centroid:
    // only the hull's corners need a hull of their own.
    centers[static_cast<size_t>(quad_count)] = center;
    cv::convexHull(cv::Mat(quad_count + 1, 1, CV_32FC2, centers.data()), ring, true, true);
    tLastWork.hull_points += quad_count + 1;
    const cv::Mat pts(quad_count, 1, CV_32FC2, centers.data());
    const auto before = [](const cv::Point2f& a, const cv::Point2f& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    sorted.resize(ring.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return before(ring[a], ring[b]); });
    // The hull corner at p, as its place along the hull; -1 for none.
    const auto cornerAt = [&](const cv::Point2f& p) {
      const auto at = std::lower_bound(sorted.begin(), sorted.end(), p,
                                       [&](int a, const cv::Point2f& b) { return before(ring[a], b); });
      return at != sorted.end() && ring[static_cast<size_t>(*at)] == p ? *at : -1;
    };
    // A corner moved in keeps the hull of the others: the hull less the
    // triangle it makes with its two neighbours. Where even that exceeds
    // the least area met so far, its own hull cannot be the least and is
    // not taken; a bound a billionth of the hull short of that allows for
    // rounding. Most of a step's hulls are not taken.
    double ring_area = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
      const cv::Point2f& a = ring[i];
      const cv::Point2f& b = ring[(i + 1) % n];
      ring_area += double(a.x) * b.y - double(b.x) * a.y;
    }
    ring_area = std::fabs(ring_area) / 2;
    const auto leastWithout = [&](int i) {
      const size_t n = ring.size();
      const cv::Point2d a(ring[(static_cast<size_t>(i) + n - 1) % n]), b(ring[static_cast<size_t>(i)]),
          c(ring[(static_cast<size_t>(i) + 1) % n]);
      return ring_area - std::fabs((a.x - b.x) * (c.y - b.y) - (a.y - b.y) * (c.x - b.x)) / 2 - 1e-9 * ring_area;
    };
    double min_area = DBL_MAX, unchanged = -1;
    int min_index = -1;
    for (int skip = 0; skip < quad_count; ++skip) {
      const int at = cornerAt(centers[skip]);
      const bool corner = at >= 0;
      if (corner && ring.size() >= 3 && leastWithout(at) > min_area) continue;
      double area = unchanged;
      if (corner || unchanged < 0) {
        const cv::Point2f saved = centers[skip];
        centers[skip] = center;
        cv::convexHull(pts, hull, true, true);
        tLastWork.hull_points += quad_count;
        centers[skip] = saved;
        area = std::fabs(cv::contourArea(hull));
        if (!corner) unchanged = area;
      }
      if (area < min_area) {
        min_area = area;
        min_index = skip;
      }
    }

    unlinkQuad(group[min_index], group, quad_count);
    group[min_index] = group[quad_count - 1];
    centers[min_index] = centers[quad_count - 1];
  }
  return quad_count;
}

// Links among a group's first `quad_count` quadrangles, which link only to
// one another: each link one corner that two of them share.
int64_t groupLinks(const std::vector<QuadRecord*>& group, int quad_count) {
  int64_t ends = 0;
  for (int i = 0; i < quad_count; ++i) ends += group[i]->count;
  return ends / 2;
}

// How far a link's direction may turn out of a checkerboard's, radians
// (ten degrees): a board's links do not turn at all, a brick wall's mostly
// turn farther.
constexpr double kMostLinkTurn = 0.175;

// How far the direction from `other`'s centre to the corner `j` of `q` that
// they share falls outside q's angle at that corner, radians. Two squares
// of a checkerboard meet corner to corner, each in the angle opposite the
// other's, so the direction runs inside it. Bricks laid in a running bond
// meet side by side: their shared corner lies across a joint, and the
// direction leaves the angle by about the bricks' slope.
double linkTurn(const QuadRecord& q, int j, const QuadRecord& other) {
  const cv::Point2f s = q.corners[j]->pt;
  cv::Point2f centre(0, 0);
  for (const QuadCorner* c : other.corners) centre += c->pt;
  centre *= 0.25f;
  const cv::Point2d v(s - centre), e1(q.corners[(j + 1) & 3]->pt - s), e2(q.corners[(j + 3) & 3]->pt - s);
  const auto angle = [](const cv::Point2d& a, const cv::Point2d& b) {
    return std::atan2(std::fabs(a.x * b.y - a.y * b.x), a.x * b.x + a.y * b.y);
  };
  // Inside the angle the two parts add up to it; outside, the excess is
  // twice the turn.
  return std::max(0.0, (angle(e1, v) + angle(e2, v) - angle(e1, e2)) / 2);
}

// Links among a group's first `quad_count` quadrangles that join them as a
// checkerboard's squares are joined: neither direction turns out of its
// quadrangle's angle by more than kMostLinkTurn. With `among`, only links
// between two quadrangles it holds count.
int64_t boardLinks(const std::vector<QuadRecord*>& group, int quad_count,
                   const std::vector<const QuadRecord*>* among = nullptr) {
  int64_t links = 0;
  for (int i = 0; i < quad_count; ++i) {
    const QuadRecord* q = group[i];
    for (int j = 0; j < 4; ++j) {
      const QuadRecord* other = q->neighbors[j];
      if (!other || other < q) continue;  // each link once
      if (among && !std::binary_search(among->begin(), among->end(), other)) continue;
      int m = 0;
      while (m < 4 && other->neighbors[m] != q) ++m;
      if (m < 4 && linkTurn(*q, j, *other) <= kMostLinkTurn && linkTurn(*other, m, *q) <= kMostLinkTurn) ++links;
    }
  }
  return links;
}

// Whether some part of a group could pass icvCheckQuadGroup, which wants
// columns * rows shared corners, (columns - 2) * (rows - 2) of them joined
// to four others. A corner is joined to two others through each of its two
// quadrangles only where that quadrangle links three corners or four, and
// a quadrangle holds four corners: at least half that many such
// quadrangles. Cleaning only removes links, so the counts of the whole
// group bound those of any part.
bool canHoldBoard(const std::vector<QuadRecord*>& group, int quad_count, int64_t links, int columns, int rows) {
  const int64_t corners = static_cast<int64_t>(columns) * rows;
  if (links < corners) return false;
  const int64_t inner = (static_cast<int64_t>(columns) - 2) * (rows - 2);
  int64_t three = 0;
  for (int i = 0; i < quad_count; ++i) three += group[i]->count >= 3;
  return 2 * three >= inner;
}

// At least as many links joined as a board's as the group's first
// `quad_count` quadrangles keep once cleaned: cleaning first cuts a group
// far larger than the board to the quadrangles nearest its centroid, then
// only drops quadrangles and links.
int64_t mostCleanedBoardLinks(const std::vector<QuadRecord*>& group, int quad_count, int columns, int rows) {
  const int64_t most = darkSquares(columns, rows) * kMostCleanedFactor;
  if (quad_count <= most) return boardLinks(group, quad_count);
  std::vector<cv::Point2f> centers;
  const cv::Point2f center = groupCentres(group, quad_count, centers);
  std::vector<char> kept;
  nearestCentroid(centers, center, quad_count, most, kept);
  std::vector<QuadRecord*> cut;
  for (int i = 0; i < quad_count; ++i)
    if (kept[static_cast<size_t>(i)]) cut.push_back(group[i]);
  std::vector<const QuadRecord*> among(cut.begin(), cut.end());
  std::sort(among.begin(), among.end());
  return boardLinks(cut, static_cast<int>(cut.size()), &among);
}

// Orders the corners of one group into the pattern. Returns columns * rows
// with `out` holding the ordered corners, or minus the number of corners met
// before the group failed, `out` holding them in the order met.
int icvCheckQuadGroup(std::vector<QuadRecord*>& group, int quad_count, std::vector<QuadCorner*>& out, int columns,
                      int rows) {
  const int expected = columns * rows;
  std::vector<QuadCorner*> list;
  list.reserve(static_cast<size_t>(quad_count) * 4);
  std::vector<QuadCorner*> placed;
  out.clear();

  auto fail = [&]() {
    const size_t n = std::min(list.size(), static_cast<size_t>(expected));
    out.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
    return -static_cast<int>(n);
  };
  auto linked = [](const QuadCorner* a, const QuadCorner* b) {
    for (int k = 0; k < 4; ++k)
      if (a->neighbors[k] == b) return true;
    return false;
  };

  // Corner graph: corners that two linked quadrangles share, joined along the
  // sides of each quadrangle.
  for (int i = 0; i < quad_count; ++i) {
    QuadRecord* q = group[i];
    for (int j = 0; j < 4; ++j) {
      if (!q->neighbors[j]) continue;
      QuadCorner* a = q->corners[j];
      QuadCorner* b = q->corners[(j + 1) & 3];
      const int mark = q->count == 1 ? kMarkOne : q->count == 2 ? kMarkTwo : kMarkMore;
      if (a->row == 0) {
        list.push_back(a);
        a->row = mark;
      } else if (a->row > mark) {
        a->row = mark;
      }
      if (q->neighbors[(j + 1) & 3]) {
        if (a->count >= 4 || b->count >= 4 || linked(a, b) || linked(b, a)) return fail();
        a->neighbors[a->count++] = b;
        b->neighbors[b->count++] = a;
      }
    }
  }
  if (static_cast<int>(list.size()) != expected) return fail();

  int by_count[5] = {0, 0, 0, 0, 0};
  for (const QuadCorner* c : list) ++by_count[c->count];
  if (by_count[0] != 0 || by_count[1] != 0 || by_count[2] != 4 || by_count[3] != 2 * (columns + rows) - 8)
    return fail();

  // Start at the board corner nearest the image origin.
  QuadCorner* first = nullptr;
  for (int mark : {kMarkOne, kMarkTwo}) {
    float min_dist = FLT_MAX;
    for (QuadCorner* c : list) {
      if (c->count != 2 || c->row != mark) continue;
      const float d = c->pt.x * c->pt.x + c->pt.y * c->pt.y;
      if (!first || d < min_dist) {
        first = c;
        min_dist = d;
      }
    }
    if (first) break;
  }
  if (!first) return fail();

  QuadCorner* right = first->neighbors[0];
  QuadCorner* below = first->neighbors[1];
  if (!right || !below || (right->count != 2 && right->count != 3) || (below->count != 2 && below->count != 3))
    return fail();

  first->row = 0;
  right->row = 0;
  placed.push_back(first);
  placed.push_back(right);
  QuadCorner* line_first = below;  // first corner of the next line
  const int longest = std::max(columns, rows);
  while (right->count != 2) {
    if (right->count != 3 || static_cast<int>(placed.size()) >= longest) return fail();
    QuadCorner* cur = right;
    for (int k = 0; k < 4; ++k) {
      QuadCorner* c = cur->neighbors[k];
      if (c && c->row > 0) {
        if (linked(c, below))
          below = c;
        else
          right = c;
      }
    }
    right->row = 0;
    placed.push_back(right);
  }

  const int width = static_cast<int>(placed.size());
  int height;
  if (width == columns)
    height = rows;
  else if (width == rows)
    height = columns;
  else
    return fail();

  for (int i = 1; line_first; ++i) {
    QuadCorner* cur = line_first;
    line_first = nullptr;
    int j = 0;
    for (;; ++j) {
      cur->row = i;
      placed.push_back(cur);
      if (placed.size() > list.size()) return fail();
      if (j > 0 && cur->count == 2 + (i < height - 1 ? 1 : 0)) break;

      QuadCorner* next = nullptr;
      for (int k = 0; k < 4; ++k) {
        QuadCorner* c = cur->neighbors[k];
        if (!c || c->row <= i) continue;
        bool touches_previous = false;
        for (int kk = 0; kk < 4; ++kk) {
          if (c->neighbors[kk] && c->neighbors[kk]->row == i - 1) {
            touches_previous = true;
            break;
          }
        }
        if (touches_previous) {
          next = c;
          if (j > 0) break;
        } else if (j == 0) {
          line_first = c;
        }
      }
      if (!next) return fail();
      cur = next;
    }
    if (j != width - 1) return fail();
  }
  if (placed.size() != list.size()) return fail();

  out.assign(static_cast<size_t>(expected), nullptr);
  if (width != columns) {
    // Lines ran along the columns: transpose so that rows hold `columns` corners.
    for (int a = 0; a < height; ++a)
      for (int b = 0; b < width; ++b)
        out[static_cast<size_t>(b) * columns + a] = placed[static_cast<size_t>(a) * width + b];
  } else {
    out = placed;
  }

  const cv::Point2f p0 = out[0]->pt;
  const cv::Point2f p1 = out[columns - 1]->pt;
  const cv::Point2f p2 = out[columns]->pt;
  if ((p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x) < 0) {
    if (columns % 2 == 0) {
      for (int i = 0; i < rows; ++i)
        std::reverse(out.begin() + static_cast<std::ptrdiff_t>(i) * columns,
                     out.begin() + static_cast<std::ptrdiff_t>(i + 1) * columns);
    } else {
      for (int i = 0; i < rows / 2; ++i)
        for (int j = 0; j < columns; ++j)
          std::swap(out[static_cast<size_t>(i) * columns + j], out[static_cast<size_t>(rows - 1 - i) * columns + j]);
    }
  }

  const cv::Point2f last = out[expected - 1]->pt;
  const cv::Point2f front = out[0]->pt;
  if (last.x * last.x + last.y * last.y < front.x * front.x + front.y * front.y) std::reverse(out.begin(), out.end());
  return expected;
}

// Quadrangles gathered over the binarisations, one per square: a shadow edge
// or uneven light can lose a few squares in every single binarisation, each
// a different few, while together they hold the board.
class QuadPool {
 public:
  using Quad = std::array<cv::Point2f, 4>;

  // `most`: the pool's limit, a few times the board's dark squares, which
  // keeps textured photographs without a board from growing it (and the
  // quadratic linking) without bound.
  explicit QuadPool(size_t most) : most_(most) {}

  // Adds the dark quadrangles of one linked attempt that cover no square the
  // pool holds already. Those in a group of at least kLeastGroup count
  // first; the others (specks of noise and texture among them, which rarely
  // link) are kept aside for squares that no group covers.
  void add(const Attempt& attempt, const cv::Mat& grey) {
    std::vector<int> sizes;
    for (const QuadRecord& q : attempt.quads)
      if (q.group >= 0) {
        if (static_cast<size_t>(q.group) >= sizes.size()) sizes.resize(static_cast<size_t>(q.group) + 1, 0);
        ++sizes[static_cast<size_t>(q.group)];
      }
    const size_t before = quads_.size();
    for (const QuadRecord& q : attempt.quads) {
      Quad quad;
      for (int i = 0; i < 4; ++i) quad[i] = q.corners[i]->pt;
      const cv::Point2f c = centre(quad);
      if (!darkSquare(quad, c, grey)) continue;
      if (q.group < 0 || sizes[static_cast<size_t>(q.group)] < kLeastGroup) {
        if (spares_.size() < most_) spares_.push_back(quad);
        continue;
      }
      if (quads_.size() >= most_ || covers(quad, c, before)) continue;
      quads_.push_back(quad);
      centres_.push_back(c);
    }
  }

  // Fresh, unlinked records of every pooled quadrangle, joined by the spare
  // ones of about the pooled squares' size that cover a square still free.
  void fill(Attempt& out) {
    std::vector<double> areas;
    for (const Quad& q : quads_) areas.push_back(area(q));
    if (!areas.empty()) {
      std::nth_element(areas.begin(), areas.begin() + static_cast<std::ptrdiff_t>(areas.size() / 2), areas.end());
      const double typical = areas[areas.size() / 2];
      for (const Quad& q : spares_) {
        if (quads_.size() >= most_) break;
        const double a = area(q);
        if (a < typical / kAreaRange || a > typical * kAreaRange) continue;
        const cv::Point2f c = centre(q);
        if (covers(q, c, quads_.size())) continue;
        quads_.push_back(q);
        centres_.push_back(c);
      }
    }
    spares_.clear();

    out.quads.assign(quads_.size(), QuadRecord{});
    out.corners.assign(quads_.size() * 4, QuadCorner{});
    for (size_t q = 0; q < quads_.size(); ++q) {
      QuadRecord& quad = out.quads[q];
      for (int i = 0; i < 4; ++i) {
        QuadCorner& c = out.corners[q * 4 + i];
        c.pt = quads_[q][i];
        quad.corners[i] = &c;
      }
      for (int i = 0; i < 4; ++i) quad.edge = std::min(quad.edge, sqDist(quads_[q][i], quads_[q][(i + 1) & 3]));
    }
  }

  bool empty() const { return quads_.empty(); }

 private:
  static constexpr int kLeastGroup = 4;
  static constexpr double kAreaRange = 3;

  // Whether the first `n` pooled quadrangles hold the square of `quad`.
  bool covers(const Quad& quad, const cv::Point2f& c, size_t n) const {
    for (size_t k = 0; k < n; ++k)
      if (inside(quads_[k], c) || inside(quad, centres_[k])) return true;
    return false;
  }

  static double area(const Quad& q) {
    double twice = 0;
    for (int i = 0; i < 4; ++i) twice += q[i].x * q[(i + 1) & 3].y - q[(i + 1) & 3].x * q[i].y;
    return std::fabs(twice) / 2;
  }

  static cv::Point2f centre(const Quad& q) { return (q[0] + q[1] + q[2] + q[3]) * 0.25f; }

  // A dark square between light ones: across at least three of its sides
  // the image is brighter just outside than just inside. A quadrangle that
  // bridges squares of both colours, where light or a shadow edge misled one
  // binarisation, fails this.
  static bool darkSquare(const Quad& q, const cv::Point2f& c, const cv::Mat& grey) {
    int brighter = 0;
    for (int i = 0; i < 4; ++i) {
      const cv::Point2f mid = (q[i] + q[(i + 1) & 3]) * 0.5f;
      const cv::Point2f step = (c - mid) * 0.25f;
      brighter += value(grey, mid - step) > value(grey, mid + step);
    }
    return brighter >= 3;
  }

  static int value(const cv::Mat& grey, const cv::Point2f& p) {
    const int x = std::clamp(static_cast<int>(std::lround(p.x)), 0, grey.cols - 1);
    const int y = std::clamp(static_cast<int>(std::lround(p.y)), 0, grey.rows - 1);
    return grey.at<uint8_t>(y, x);
  }

  // Inside a convex quadrangle of either orientation: on one side of every edge.
  static bool inside(const Quad& q, const cv::Point2f& p) {
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
      const cv::Point2f e = q[(i + 1) & 3] - q[i], d = p - q[i];
      const float cross = e.x * d.y - e.y * d.x;
      const int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
      if (s == 0) continue;
      if (sign != 0 && s != sign) return false;
      sign = s;
    }
    return true;
  }

  size_t most_;
  std::vector<Quad> quads_, spares_;
  std::vector<cv::Point2f> centres_;
};

}  // namespace

namespace {

// Twice the signed area of a closed polygon, exact in integers: the sign of
// the library's signed contour area without a call through its array
// wrappers for each of a textured photograph's many thousand contours.
// A binary plane (every pixel 0 or 255) at a bit a pixel: bit j of a
// row's byte k holds pixel 8 k + j.
struct PackedPlane {
  int rows = 0, cols = 0;
  size_t stride = 0;
  std::vector<uint8_t> bits;

  // Bytes the plane of `binary` takes.
  static size_t size(const cv::Mat& binary) {
    return (static_cast<size_t>(binary.cols) + 15) / 16 * 2 * static_cast<size_t>(binary.rows);
  }

  explicit PackedPlane(const cv::Mat& binary)
      : rows(binary.rows),
        cols(binary.cols),
        stride((static_cast<size_t>(binary.cols) + 15) / 16 * 2),
        bits(size(binary), 0) {
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src = binary.ptr<uint8_t>(y);
      uint8_t* dst = bits.data() + stride * static_cast<size_t>(y);
      int x = 0;
      for (; x + 16 <= cols; x += 16) {
        const int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
        dst[x / 8] = static_cast<uint8_t>(m);
        dst[x / 8 + 1] = static_cast<uint8_t>(m >> 8);
      }
      for (; x < cols; ++x)
        if (src[x]) dst[x / 8] = static_cast<uint8_t>(dst[x / 8] | 1 << (x % 8));
    }
  }

  void unpack(cv::Mat& out) const {
    // The eight pixels of each byte value.
    static const std::array<uint64_t, 256> spread = [] {
      std::array<uint64_t, 256> t{};
      for (int v = 0; v < 256; ++v)
        for (int j = 0; j < 8; ++j)
          if (v >> j & 1) t[static_cast<size_t>(v)] |= uint64_t(0xff) << (8 * j);
      return t;
    }();
    out.create(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y) {
      const uint8_t* src = bits.data() + stride * static_cast<size_t>(y);
      uint8_t* dst = out.ptr<uint8_t>(y);
      int x = 0;
      for (; x + 8 <= cols; x += 8) std::memcpy(dst + x, &spread[src[x / 8]], 8);
      for (; x < cols; ++x) dst[x] = (src[x / 8] >> (x % 8) & 1) ? 255 : 0;
    }
  }
};

int64_t twiceSignedArea(const std::vector<cv::Point>& polygon) {
  if (polygon.size() < 3) return 0;
  int64_t twice = 0;
  cv::Point previous = polygon.back();
  for (const cv::Point& p : polygon) {
    twice += static_cast<int64_t>(previous.x) * p.y - static_cast<int64_t>(p.x) * previous.y;
    previous = p;
  }
  return twice;
}

}  // namespace

// The distances are measured in 64-bit integers, exactly, as the library's
// doubles hold them; they are compared with the tolerance as doubles.
void closed_approximation::ends(const cv::Point* points, int n, int from, int passes, int& start, int& split,
                                int64_t& farthest) {
  start = from;
  int offset = 0;
  farthest = 0;
  for (int pass = 0; pass < passes; ++pass) {
    start = (start + offset) % n;
    const int64_t sx = points[start].x, sy = points[start].y;
    farthest = 0;
    // The others in order from the start, in two runs: to the end, then from 0.
    const auto scan = [&](int from, int to, int step) {
      for (int i = from; i < to; ++i) {
        const int64_t dx = points[i].x - sx, dy = points[i].y - sy;
        const int64_t d = dx * dx + dy * dy;
        if (d > farthest) farthest = d, offset = i + step;
      }
    };
    scan(start + 1, n, -start);
    scan(0, start, n - start);
  }
  split = (start + offset) % n;
}

void closed_approximation::reset(const cv::Point* points, int n) {
  in_ = points;
  n_ = n;
  parts_.clear();
  start_ = 0;
  start_farthest_ = 0;
  dropped_ = true;
  if (n <= 0) return;
  int64_t farthest = 0;
  int split = 0;
  // The farthest from the first point, then the farthest from that one,
  // three times over.
  ends(points, n, 0, 3, start_, split, farthest);
  start_farthest_ = static_cast<double>(farthest);
  // The two halves, first the one from the start.
  halves_[0] = part(start_, split);
  halves_[1] = part(split, start_);
}

bool closed_approximation::repeats(const cv::Point* out, int n) const {
  if (dropped_ || n < 2) return false;
  int start = 0, split = 0;
  int64_t farthest = 0;
  // The output starts at this polygon's start and keeps its split, the
  // farthest point from the start: the output's own search for its ends
  // meets the split first, and where the farthest from the split is the
  // start, the search goes back and forth between the two.
  ends(out, n, split_at_, 1, start, split, farthest);
  return split == 0;
}

int closed_approximation::measure(int first, int last) {
  Part& p = parts_.emplace_back();
  p.first = first;
  p.last = last;
  const int64_t sx = in_[first].x, sy = in_[first].y;
  const int64_t dx = in_[last].x - sx, dy = in_[last].y - sy;
  // (y - sy) dx - (x - sx) dy, with the start's part taken out of the loop.
  const int64_t base = sy * dx - sx * dy;
  int64_t farthest = 0;
  int split = 0;
  const auto scan = [&](int from, int to) {
    const cv::Point* in = in_;
    for (int i = from; i < to; ++i) {
      const int64_t d = std::llabs(in[i].y * dx - in[i].x * dy - base);
      if (d > farthest) farthest = d, split = i;
    }
  };
  if (first < last) {
    scan(first + 1, last);
  } else {
    scan(first + 1, n_);
    scan(0, last);
  }
  p.farthest = static_cast<double>(farthest);
  p.chord = static_cast<double>(dx * dx + dy * dy);
  p.split = split;
  return static_cast<int>(parts_.size()) - 1;
}

namespace {

// Whether p lies within half the tolerance (a square distance) of the line
// through s and e.
inline bool nearChord(const cv::Point& s, const cv::Point& p, const cv::Point& e, double tolerance) {
  const double dx = e.x - s.x, dy = e.y - s.y;
  const double d = std::fabs((p.x - s.x) * dy - (p.y - s.y) * dx);
  return d * d <= 0.5 * tolerance * (dx * dx + dy * dy);
}

}  // namespace

int closed_approximation::approximate(double eps, cv::Point* out) {
  dropped_ = true;
  if (n_ <= 0) return 0;
  const double tolerance = eps * eps;
  int written = 0;
  if (start_farthest_ <= tolerance) {
    out[written++] = in_[start_];
  } else {
    // Each part's first point is kept where every point between lies within
    // the tolerance of its chord; otherwise it is split at the farthest,
    // its halves in order. A split point lies off the chord it was split
    // from: no part's ends meet.
    // At most one entry a point is pending: a part's entries replace it.
    if (stack_.size() < static_cast<size_t>(n_) + 2) stack_.resize(static_cast<size_t>(n_) + 2);
    int* const stack = stack_.data();
    int depth = 0;
    stack[depth++] = halves_[1];
    stack[depth++] = halves_[0];
    split_at_ = -1;
    while (depth > 0) {
      // The second half's entry is the last one left: its first point, the split, comes next.
      if (depth == 1 && split_at_ < 0) split_at_ = written;
      const int named = stack[--depth];
      if (named < 0) {
        out[written++] = in_[-1 - named];
        continue;
      }
      const size_t k = static_cast<size_t>(named);
      const Part& p = parts_[k];
      if (p.farthest * p.farthest <= tolerance * p.chord) {
        out[written++] = in_[p.first];
        continue;
      }
      if (p.left == kUnsplit) {
        const int first = p.first, split = p.split, last = p.last;
        // Measuring the halves may move the parts.
        const int left = part(first, split);
        const int right = part(split, last);
        parts_[k].left = left;
        parts_[k].right = right;
      }
      stack[depth++] = parts_[k].right;
      stack[depth++] = parts_[k].left;
    }
  }
  // Last, points nearly on the line between their neighbours, between them
  // along it and on no axis-parallel line, are dropped, in place.
  const auto next = [written](int i) { return i + 1 >= written ? 0 : i + 1; };
  int kept = written, read = written - 1;
  cv::Point s = out[read];
  read = next(read);
  int put = read;
  cv::Point p = out[read];
  read = next(read);
  for (int i = 0; i < written && kept > 2; ++i) {
    const cv::Point e = out[read];
    read = next(read);
    // The integer tests first, the one in doubles only where they pass.
    const int64_t along = int64_t(p.x - s.x) * (e.x - p.x) + int64_t(p.y - s.y) * (e.y - p.y);
    if (e.x != s.x && e.y != s.y && along >= 0 && nearChord(s, p, e, tolerance)) {
      --kept;
      out[put] = s = e;
      put = next(put);
      p = out[read];
      read = next(read);
      ++i;
      continue;
    }
    out[put] = s = p;
    put = next(put);
    p = e;
  }
  dropped_ = kept != written;
  return kept;
}

namespace {

// The tracer's marks: a pixel not yet on a traced outline, one on an
// outline, and one whose right neighbour the outline found empty (no
// outline starts there again).
constexpr uint8_t kUntraced = 255;
constexpr uint8_t kTraced = 2;
constexpr uint8_t kTracedRight = 2 | 0x80;

// The steps of the chain code: east, then counter-clockwise.
constexpr int kStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// Whether an outline starts at pixel p after pixel prev: an outer one at a
// pixel not yet traced after an empty one, a hole at an empty pixel after
// one that no outline left on its empty side.
inline bool startsOutline(uint8_t prev, uint8_t p) {
  return (prev == 0 && p == kUntraced) || (p == 0 && (prev == kUntraced || prev == kTraced));
}

// The first x from `x` (at least 1) below `end` where an outline starts,
// or `end`: sixteen pixels at a time, each against the one before it, so
// that the many changes a texture's rows hold where no outline starts
// (across outlines already traced) cost no branch each.
int nextStart(const uint8_t* row, int x, int end) {
  const __m128i empty = _mm_setzero_si128(), untraced = _mm_set1_epi8(static_cast<char>(kUntraced)),
                traced = _mm_set1_epi8(static_cast<char>(kTraced));
  for (; x + 16 <= end; x += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
    const __m128i outer = _mm_and_si128(_mm_cmpeq_epi8(prev, empty), _mm_cmpeq_epi8(p, untraced));
    const __m128i hole = _mm_and_si128(_mm_cmpeq_epi8(p, empty),
                                       _mm_or_si128(_mm_cmpeq_epi8(prev, untraced), _mm_cmpeq_epi8(prev, traced)));
    const int starts = _mm_movemask_epi8(_mm_or_si128(outer, hole));
    if (starts) return x + __builtin_ctz(static_cast<unsigned>(starts));
  }
  for (; x < end; ++x)
    if (startsOutline(row[x - 1], row[x])) return x;
  return end;
}

}  // namespace

hole_scanner::hole_scanner(cv::Mat& binary) : plane_(binary) {
  CV_Assert(binary.type() == CV_8UC1);
  const int rows = binary.rows, cols = binary.cols;
  if (rows == 0 || cols == 0) return;
  binary.row(0).setTo(0);
  binary.row(rows - 1).setTo(0);
  for (int y = 1; y < rows - 1; ++y) {
    uint8_t* row = binary.ptr<uint8_t>(y);
    row[0] = row[cols - 1] = 0;
  }
  const ptrdiff_t step = static_cast<ptrdiff_t>(binary.step[0]);
  for (int s = 0; s < 16; ++s) deltas_[s] = kStepY[s & 7] * step + kStepX[s & 7];
}

// Follows the outline from `start` (at `at`): an outer one with its empty
// side west, a hole with it east. Each pixel passed is marked; a hole's
// points are kept where the direction turns.
void hole_scanner::follow(uint8_t* start, cv::Point at, bool hole) {
  points_.clear();
  int s = hole ? 0 : 4;
  int s_end = s;
  uint8_t* first;
  do {
    s = (s - 1) & 7;
    first = start + deltas_[s];
  } while (*first == 0 && s != s_end);
  if (s == s_end) {
    // A single pixel.
    *start = kTracedRight;
    if (hole) points_.push_back(at);
    return;
  }
  uint8_t* here = start;
  int prev_s = s ^ 4;
  for (;;) {
    // The next pixel: the first one set counter-clockwise from the last.
    s_end = s;
    uint8_t* next = here;
    while (s < 15) {
      next = here + deltas_[++s];
      if (*next != 0) break;
    }
    s &= 7;
    if (static_cast<unsigned>(s - 1) < static_cast<unsigned>(s_end))
      *here = kTracedRight;
    else if (*here == kUntraced)
      *here = kTraced;
    if (s != prev_s) {
      if (hole) points_.push_back(at);
      prev_s = s;
    }
    at.x += kStepX[s];
    at.y += kStepY[s];
    if (next == start && here == first) break;
    here = next;
    s = (s + 4) & 7;
  }
}

bool hole_scanner::next(const cv::Point*& points, int& n) {
  const int width = plane_.cols - 1, height = plane_.rows - 1;
  // Each pixel is taken after the one before it as that stands then: an
  // outline traced from a start marks pixels on either side of it.
  for (; y_ < height; ++y_, x_ = 1) {
    uint8_t* row = plane_.ptr<uint8_t>(y_);
    while ((x_ = nextStart(row, x_, width)) < width) {
      const bool outer = row[x_] != 0;
      const int from = outer ? x_ : x_ - 1;
      ++outlines_;
      follow(row + from, cv::Point(from, y_), !outer);
      ++x_;
      if (!outer) {
        points = points_.data();
        n = static_cast<int>(points_.size());
        return true;
      }
    }
  }
  return false;
}

void trace_holes(const cv::Mat& binary, std::vector<std::vector<cv::Point>>& holes, std::vector<int>* parents) {
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  holes.clear();
  if (parents) parents->clear();
  ++tLastWork.binarisations;
  if (parents) {
    // The nesting costs the tracer a search among the contours met so far
    // for every hole, which on noise speckle comes to minutes.
    ++tLastWork.nested;
    cv::findContours(binary, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
  } else {
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  }
  tLastWork.contours += static_cast<int64_t>(contours.size());
  std::vector<int> dense(parents ? contours.size() : 0, -1);
  int outers = 0;
  for (size_t i = 0; i < contours.size(); ++i) {
    // The tracer follows outer boundaries and hole boundaries in opposite
    // senses: a hole's signed area is positive (at least 2: the four pixels
    // around a single one), an outer boundary's never is.
    const bool hole = parents ? hierarchy[i][3] >= 0 : twiceSignedArea(contours[i]) > 0;
    if (!hole) continue;
    if (parents) {
      int& id = dense[static_cast<size_t>(hierarchy[i][3])];
      if (id < 0) id = outers++;
      parents->push_back(id);
    }
    holes.push_back(std::move(contours[i]));
  }
}

namespace {

// Row y of the image, rows past its edges repeating the edge ones.
const uint8_t* clampedRow(const cv::Mat& grey, int64_t y) {
  return grey.ptr<uint8_t>(static_cast<int>(std::clamp<int64_t>(y, 0, grey.rows - 1)));
}

// Per column, the sum over the threshold window's rows around the first
// row, rows past the edges repeating the edge ones.
template <typename T>
std::vector<T> firstColumnSums(const cv::Mat& grey, int block) {
  const int r = block / 2, rows = grey.rows;
  const size_t n = static_cast<size_t>(grey.cols);
  std::vector<T> column(n, 0), times(static_cast<size_t>(rows), 0);
  for (int64_t t = -r; t < int64_t(block) - r; ++t) ++times[static_cast<size_t>(std::clamp<int64_t>(t, 0, rows - 1))];
  for (int y = 0; y < rows; ++y) {
    const T k = times[static_cast<size_t>(y)];
    if (k == 0) continue;
    const uint8_t* src = grey.ptr<uint8_t>(y);
    for (size_t x = 0; x < n; ++x) column[x] += k * src[x];
  }
  return column;
}

// mean_threshold where the window's sums and the limits fit 32 bits (limit
// of value v: area * v + base), with the window's sums formed as there. The
// column sums are at most block * 255; their running sums along a row wrap
// modulo 2^32, and the difference of two, a window's sum below 2^31, is
// still exact. The columns past the edges are held beside the row's own,
// so that every window is the difference of two running sums and each step
// runs eight or sixteen pixels at a time. Column sums of up to 16 bits
// (blocks up to 257 rows) are held as such, eight to a vector.
template <typename Column>
void narrowMeanThreshold(const cv::Mat& grey, cv::Mat& out, int block, int32_t area, int32_t base) {
  static_assert(std::is_same_v<Column, uint16_t> || std::is_same_v<Column, int32_t>);
  const int r = block / 2;
  const int rows = grey.rows, cols = grey.cols;
  const size_t n = static_cast<size_t>(cols);
  // Padded column j is image column j - r, clamped to the image.
  const size_t span = n + static_cast<size_t>(block) - 1;
  const size_t left = static_cast<size_t>(r), right = span - left - n;
  std::vector<Column> padded(span);
  {
    const std::vector<Column> first = firstColumnSums<Column>(grey, block);
    std::copy(first.begin(), first.end(), padded.begin() + static_cast<std::ptrdiff_t>(left));
  }
  std::vector<uint32_t> running(span + 1, 0);
  const __m128i zero = _mm_setzero_si128();
  Column* const columns = padded.data() + left;
  uint32_t* const sums_along = running.data();
  for (int y = 0; y < rows; ++y) {
    if (y > 0) {
      const uint8_t* in = clampedRow(grey, int64_t(y) - r + block - 1);
      const uint8_t* gone = clampedRow(grey, int64_t(y) - r - 1);
      size_t x = 0;
      for (; x + 16 <= n; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gone + x));
        const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(g, zero));
        const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(g, zero));
        if constexpr (std::is_same_v<Column, uint16_t>) {
          // The sums stay within 16 bits, so their additions may wrap.
          __m128i* c = reinterpret_cast<__m128i*>(columns + x);
          _mm_storeu_si128(c, _mm_add_epi16(_mm_loadu_si128(c), lo));
          _mm_storeu_si128(c + 1, _mm_add_epi16(_mm_loadu_si128(c + 1), hi));
        } else {
          // Signed 16-bit differences widened to 32 bits: each in the high
          // half of a lane, shifted down with its sign.
          const __m128i d[4] = {
              _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16), _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16),
              _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16), _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16)};
          for (int q = 0; q < 4; ++q) {
            __m128i* c = reinterpret_cast<__m128i*>(columns + x + 4 * static_cast<size_t>(q));
            _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), d[q]));
          }
        }
      }
      for (; x < n; ++x) columns[x] = static_cast<Column>(columns[x] + int(in[x]) - int(gone[x]));
    }
    std::fill(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(left), columns[0]);
    std::fill(padded.end() - static_cast<std::ptrdiff_t>(right), padded.end(), columns[n - 1]);
    {
      // Eight running sums at a time: each vector's own by two shifted
      // adds, the second's from the first's last, then the sum of all
      // before them, which grows by one add per eight: the adds within the
      // vectors do not wait on it.
      const Column* c = padded.data();
      __m128i carry = zero;
      size_t x = 0;
      for (; x + 8 <= span; x += 8) {
        __m128i a, b;
        if constexpr (std::is_same_v<Column, uint16_t>) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
          a = _mm_unpacklo_epi16(v, zero), b = _mm_unpackhi_epi16(v, zero);
        } else {
          a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
          b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x + 4));
        }
        a = _mm_add_epi32(a, _mm_slli_si128(a, 4));
        b = _mm_add_epi32(b, _mm_slli_si128(b, 4));
        a = _mm_add_epi32(a, _mm_slli_si128(a, 8));
        b = _mm_add_epi32(b, _mm_slli_si128(b, 8));
        b = _mm_add_epi32(b, _mm_shuffle_epi32(a, 0xff));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums_along + x + 1), _mm_add_epi32(a, carry));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums_along + x + 5), _mm_add_epi32(b, carry));
        carry = _mm_add_epi32(carry, _mm_shuffle_epi32(b, 0xff));
      }
      for (; x < span; ++x) sums_along[x + 1] = sums_along[x] + static_cast<uint32_t>(c[x]);
    }
    // The window of pixel x: the running sums at x + block and at x.
    const uint8_t* src = grey.ptr<uint8_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    const uint32_t* ends = sums_along + block;
    int x = 0;
    if (area < 32768) {
      // Sixteen pixels at a time: the products area * pixel from 16-bit
      // halves (SSE2 has no 32-bit multiply), the comparison in 32 bits.
      const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(area));
      const __m128i offset = _mm_set1_epi32(base);
      auto window = [&](int at) {
        return _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + at)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums_along + at)));
      };
      auto eight = [&](__m128i v, int at) {
        const __m128i lo = _mm_mullo_epi16(v, scale), hi = _mm_mulhi_epu16(v, scale);
        const __m128i a = _mm_cmplt_epi32(window(at), _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), offset));
        const __m128i b = _mm_cmplt_epi32(window(at + 4), _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), offset));
        return _mm_packs_epi32(a, b);
      };
      for (; x + 16 <= cols; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i a = eight(_mm_unpacklo_epi8(v, zero), x), b = eight(_mm_unpackhi_epi8(v, zero), x + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packs_epi16(a, b));
      }
    }
    for (; x < cols; ++x) dst[x] = static_cast<int32_t>(ends[x] - sums_along[x]) < area * src[x] + base ? 255 : 0;
  }
}

}  // namespace

void mean_threshold(const cv::Mat& grey, cv::Mat& out, int block, int offset) {
  if (!out.empty() && out.data == grey.data) {
    // Rows are read after the ones above them are written.
    const cv::Mat copy = grey.clone();
    mean_threshold(copy, out, block, offset);
    return;
  }
  const int r = block / 2;
  const int rows = grey.rows, cols = grey.cols;
  out.create(grey.size(), CV_8UC1);
  if (rows == 0 || cols == 0 || block <= 0) return;
  // With k = pixel + offset the test k > round(s / area) for the window sum s
  // is, in integers (the area is odd, so there are no ties),
  // s < area * k - (area - 1) / 2: one table entry per pixel value.
  const int64_t area = static_cast<int64_t>(block) * block;
  int64_t limit[256];
  for (int v = 0; v < 256; ++v) limit[v] = area * (v + offset) - (area - 1) / 2;
  // 32-bit form while sums and limits fit: it vectorises.
  if (255.0 * double(area) < 2147483647.0 && std::max(std::llabs(limit[0]), std::llabs(limit[255])) < INT32_MAX) {
    if (block <= 257)
      narrowMeanThreshold<uint16_t>(grey, out, block, static_cast<int32_t>(area), static_cast<int32_t>(limit[0]));
    else
      narrowMeanThreshold<int32_t>(grey, out, block, static_cast<int32_t>(area), static_cast<int32_t>(limit[0]));
    return;
  }
  // The window of (x, y) spans columns x - r .. x - r + block - 1 and rows
  // likewise, those past the edges repeating the edge ones. Its sums come
  // without a padded copy or a plane of sums (four times the plane): per
  // column the sum over the window's rows, moved down a row at a time, then
  // along the row from the running sums of those columns.
  const size_t n = static_cast<size_t>(cols);
  std::vector<int64_t> column = firstColumnSums<int64_t>(grey, block), running(n + 1, 0);
  // The sum of the first i padded columns (column j is image column j - r).
  const auto padded = [&](int64_t i) {
    const int64_t left = column[0], right = column[n - 1];
    if (i <= r) return i * left;
    if (i <= int64_t(r) + cols) return r * left + running[static_cast<size_t>(i - r)];
    return r * left + running[n] + (i - r - cols) * right;
  };
  for (int y = 0; y < rows; ++y) {
    if (y > 0) {
      const uint8_t* in = clampedRow(grey, int64_t(y) - r + block - 1);
      const uint8_t* gone = clampedRow(grey, int64_t(y) - r - 1);
      for (size_t x = 0; x < n; ++x) column[x] += int(in[x]) - int(gone[x]);
    }
    for (size_t x = 0; x < n; ++x) running[x + 1] = running[x] + column[x];
    const uint8_t* src = grey.ptr<uint8_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    for (int x = 0; x < cols; ++x) dst[x] = padded(int64_t(x) + block) - padded(x) < limit[src[x]] ? 255 : 0;
  }
}

namespace {

// Binarisations the search hands to spare threads at once: about the
// threads a group's last search leaves idle.
constexpr size_t kAheadBinarisations = 4;

// One binarisation of the schedule: block, dilation count, offset and the
// block that sets the smallest quadrangle.
struct Binarisation {
  int block, dilations, offset, size_block;
};

// Dilates and frames a binarisation's threshold plane, then takes its
// quadrangles.
int quadsOf(cv::Mat& thresh, const Binarisation& b, Attempt& attempt, int options, const cvcalibinit2_stop& stop) {
  if (b.dilations > 1) cv::dilate(thresh, thresh, cv::Mat(), cv::Point(-1, -1), b.dilations - 1);
  cv::rectangle(thresh, cv::Point(0, 0), cv::Point(thresh.cols - 1, thresh.rows - 1), cv::Scalar(255), 3, cv::LINE_8);
  return icvGenerateQuads(b.size_block, attempt, thresh, options, stop);
}

cvcalibinit2_work workSince(const cvcalibinit2_work& now, const cvcalibinit2_work& before) {
  return {now.binarisations - before.binarisations,
          now.nested - before.nested,
          now.contours - before.contours,
          now.quads - before.quads,
          now.corner_visits - before.corner_visits,
          now.hull_points - before.hull_points,
          now.cleaning_steps - before.cleaning_steps};
}

void addWork(cvcalibinit2_work& to, const cvcalibinit2_work& w) {
  to.binarisations += w.binarisations, to.nested += w.nested, to.contours += w.contours, to.quads += w.quads;
  to.corner_visits += w.corner_visits, to.hull_points += w.hull_points, to.cleaning_steps += w.cleaning_steps;
}

// A block and offset's threshold plane for the binarisations made ahead,
// made by the first that asks and packed for the others: it serves several
// dilation counts, and thresholding costs most of a binarisation.
struct SharedThreshold {
  std::mutex lock;
  std::unique_ptr<PackedPlane> plane;

  void into(const cv::Mat& grey, int block, int offset, cv::Mat& thresh) {
    std::lock_guard<std::mutex> guard(lock);
    if (plane) {
      plane->unpack(thresh);
      return;
    }
    mean_threshold(grey, thresh, block, offset);
    plane = std::make_unique<PackedPlane>(thresh);
  }
};

// A binarisation's quadrangles made ahead on a spare thread, or by the
// search once it comes to them unstarted.
struct AheadQuads {
  spare_task task;
  std::atomic<bool> dropped{false};
  cv::Mat grey;
  Binarisation b{};
  int options = 0;
  std::shared_ptr<SharedThreshold> threshold;
  Attempt attempt;
  int quad_count = 0;
  cvcalibinit2_work work;
  std::exception_ptr error;

  // Once claimed: the quadrangles of binarisation `b` of `grey`, the work
  // counted apart from this thread's own.
  void make() {
    const cvcalibinit2_work before = tLastWork;
    try {
      cv::Mat thresh;
      threshold->into(grey, b.block, b.offset, thresh);
      quad_count = quadsOf(thresh, b, attempt, options, [this] { return dropped.load(); });
    } catch (...) {
      error = std::current_exception();
    }
    work = workSince(tLastWork, before);
    tLastWork = before;
    task.finish();
  }
  // Once taken or left: a task still queued holds the record, not the
  // search's planes.
  void release() {
    grey.release();
    threshold.reset();
    attempt = Attempt();
  }
};

int32_t findCorners(const cv::Mat& image, int32_t columns, int32_t rows, cv::Point2f* corners, int32_t* count,
                    int32_t options, int32_t block_size, int32_t offset, const cvcalibinit2_stop& stop,
                    const cvcalibinit2_spare& spare) {
  constexpr const char* kFn = "cvFindChessBoardCornerGuesses2";
  // The largest partial set decides whether the wider schedule runs, so it
  // is kept when the caller does not ask for it.
  int32_t unasked = 0;
  if (!count) count = &unasked;
  *count = 0;
  if (image.depth() != CV_8U || image.channels() == 2)
    raise(kCalibInitBadDepth, kFn, "Only 8-bit grayscale or color images are supported", __LINE__);
  if (columns <= 2 || rows <= 2) raise(kCalibInitBadSize, kFn, "pattern should have at least 2x2 size", __LINE__);
  if (!corners) raise(kCalibInitNullPointer, kFn, "Null pointer to corners", __LINE__);
  // A negative block would make the threshold window reach rows before the image.
  if (block_size < 0) raise(kCalibInitBadSize, kFn, "block size must not be negative", __LINE__);
  if (image.dims != 2 || image.empty()) raise(kCalibInitInnerFailed, kFn, "Inner function failed.", __LINE__);

  const int64_t expected64 = static_cast<int64_t>(columns) * rows;
  if (expected64 > (1 << 20)) raise(kCalibInitInnerFailed, kFn, "Inner function failed.", __LINE__);
  const int expected = static_cast<int>(expected64);

  cv::Mat grey = image;
  if (image.channels() > 1 || (options & kChessBoardEqualise)) {
    cv::Mat normalised;
    if (image.channels() > 1)
      cv::cvtColor(image, normalised, cv::COLOR_BGR2GRAY);
    else
      normalised = image.clone();
    if (options & kChessBoardEqualise) cv::equalizeHist(normalised, normalised);
    grey = normalised;
  }

  thread_local cv::Mat kept_thresh;
  cv::Mat thresh;
  if (grey.total() <= kKeptSearchPlaneBytes) {
    kept_thresh.create(grey.size(), CV_8UC1);
    thresh = kept_thresh;
  } else {
    thresh.create(grey.size(), CV_8UC1);
  }
  Attempt attempt;
  std::vector<QuadRecord*> group;
  std::vector<QuadCorner*> ordered;
  QuadPool pool(8 * ((static_cast<size_t>(columns) + 1) * (static_cast<size_t>(rows) + 1) + 1) / 2);
  const int64_t dark_squares = darkSquares(columns, rows);
  // Of the partial sets offered, the most corners that one of them holds
  // joined as a checkerboard's are: at most as many as its links that join
  // its quadrangles corner to corner.
  int64_t boardLike = 0;
  // Every group of the attempt, one after another, and where each ends.
  std::vector<QuadRecord*> groups;
  std::vector<size_t> group_ends;
  // Links the attempt's quadrangles and looks for the board among its
  // groups; `partial` lets the attempt offer its partial sets. With
  // `texture`, an attempt none of whose groups could keep, once cleaned, a
  // quarter of the board's corners in links joined as a board's are
  // returns at once, offering nothing: a board's group has a link joined
  // so for each of its corners. A brick wall's cleaning and the refinement
  // of a texture's partial set cost a third of a chart photograph's
  // detection, for a set of no board.
  auto check = [&](bool partial, bool texture) {
    checkStop(stop);
    icvLinkQuadNeighbours(attempt.quads, stop);
    checkStop(stop);
    size_t from = 0;
    groups.clear();
    group_ends.clear();
    int64_t most_board_links = 0;
    for (int g = 0;; ++g) {
      const int size = icvCollectConnectedQuads(attempt.quads, group, g, from);
      if (size == 0) break;
      groups.insert(groups.end(), group.begin(), group.end());
      group_ends.push_back(groups.size());
      if (texture && 4 * groupLinks(group, size) >= expected64)
        most_board_links = std::max(most_board_links, mostCleanedBoardLinks(group, size, columns, rows));
    }
    if (texture && 4 * most_board_links < expected64) return false;
    for (size_t g = 0; g < group_ends.size(); ++g) {
      group.assign(groups.begin() + static_cast<std::ptrdiff_t>(g == 0 ? 0 : group_ends[g - 1]),
                   groups.begin() + static_cast<std::ptrdiff_t>(group_ends[g]));
      int size = static_cast<int>(group.size());
      // Cleaning only drops quadrangles and links: a group that cannot hold
      // the board's links, nor offer a larger partial set, is passed over.
      const int64_t links = groupLinks(group, size);
      if (!canHoldBoard(group, size, links, columns, rows) &&
          (!partial || std::min<int64_t>(links, expected) <= *count))
        continue;
      size = icvCleanFoundConnectedQuads(size, group, columns, rows, stop);
      const int r = icvCheckQuadGroup(group, size, ordered, columns, rows);
      if (r > 0) {
        for (int i = 0; i < expected; ++i) corners[i] = ordered[i]->pt;
        *count = expected;
        return true;
      }
      const int n = std::min(-r, expected);
      if (partial) boardLike = std::max<int64_t>(boardLike, std::min<int64_t>(n, boardLinks(group, size)));
      if (partial && n > *count) {
        for (int i = 0; i < n; ++i) corners[i] = ordered[i]->pt;
        *count = n;
      }
    }
    return false;
  };
  struct KeptThreshold {
    int block, offset;
    PackedPlane plane;
  };
  std::vector<KeptThreshold> kept;
  size_t kept_bytes = 0;
  bool first_attempt = true;
  // Quadrangles of the last binarisation searched, and of the first
  // dilation count's.
  int quads_met = 0;
  int64_t first_quads = 0;

  // The schedule: the first one, then the wider one tried when it finds no
  // complete board. Boards that the first misses: low contrast against the
  // offset, blur that joins the squares at their corners, squares far
  // larger or smaller than the block. The wider has lower offsets, more
  // dilations and a wider range of blocks; the smallest quadrangle stays
  // that of the caller's block so that small squares are not lost to a
  // large block.
  std::vector<Binarisation> schedule;
  for (int dilations : kDilations)
    for (double factor : kFactors) {
      const int block = static_cast<int>(factor * block_size) | 1;
      schedule.push_back({block, dilations, offset, block});
    }
  const size_t first_schedule = schedule.size();
  const int offsets[3] = {offset, offset / 2, 0};
  for (size_t o = 0; o < std::size(offsets); ++o) {
    if (o > 0 && offsets[o] == offsets[o - 1]) continue;
    for (int dilations = 1; dilations <= kMostDilations; ++dilations) {
      for (double factor : kWideFactors) {
        const int block = std::max(3, static_cast<int>(factor * block_size) | 1);
        const bool done = offsets[o] == offset &&
                          std::find(std::begin(kDilations), std::end(kDilations), dilations) != std::end(kDilations) &&
                          std::find(std::begin(kFactors), std::end(kFactors), factor) != std::end(kFactors);
        if (!done) schedule.push_back({block, dilations, offsets[o], std::min(block, block_size | 1)});
      }
    }
  }

  // Binarisations handed to spare threads, by their place in the schedule;
  // those not started are dropped and those being made waited for before
  // the search ends, as they read the search image.
  std::vector<std::shared_ptr<AheadQuads>> ahead(spare ? schedule.size() : 0);
  struct DropAhead {
    std::vector<std::shared_ptr<AheadQuads>>& ahead;
    ~DropAhead() {
      for (const std::shared_ptr<AheadQuads>& a : ahead)
        if (a) a->dropped = true;
      for (const std::shared_ptr<AheadQuads>& a : ahead) {
        if (!a) continue;
        if (!a->task.claim()) a->task.wait();
        a->release();
      }
    }
  } drop_ahead{ahead};
  std::map<std::pair<int, int>, std::shared_ptr<SharedThreshold>> thresholds;
  const auto offer = [&](size_t from) {
    for (size_t k = from; k < std::min(schedule.size(), from + kAheadBinarisations); ++k) {
      if (ahead[k]) continue;
      auto a = std::make_shared<AheadQuads>();
      std::shared_ptr<SharedThreshold>& threshold = thresholds[{schedule[k].block, schedule[k].offset}];
      if (!threshold) threshold = std::make_shared<SharedThreshold>();
      a->threshold = threshold;
      a->grey = grey;
      a->b = schedule[k];
      a->options = options;
      ahead[k] = a;
      spare([a] {
        if (!a->dropped && a->task.claim()) a->make();
      });
    }
  };
  // The quadrangles of binarisation k made ahead, into `attempt`; false when
  // they are to be made here.
  const auto takeAhead = [&](size_t k) {
    if (k >= ahead.size() || !ahead[k]) return false;
    const std::shared_ptr<AheadQuads> a = std::move(ahead[k]);
    if (a->task.claim()) {
      a->release();
      return false;
    }
    // While a spare thread makes them, this one makes a later one no thread
    // has started.
    for (size_t j = k + 1; j < ahead.size() && j <= k + kAheadBinarisations && !a->task.done(); ++j)
      if (ahead[j] && ahead[j]->task.claim()) ahead[j]->make();
    a->task.wait();
    if (a->error) std::rethrow_exception(a->error);
    attempt = std::move(a->attempt);
    quads_met = a->quad_count;
    addWork(tLastWork, a->work);
    a->release();
    return true;
  };

  // Binarisation k of the schedule and its search: true when a complete
  // group was found. `first`: the search's first binarisation, where a
  // texture ends it.
  auto search = [&](size_t k, bool partial, bool first) {
    checkStop(stop);
    if (!ahead.empty() && k > 0) offer(k + 1);
    if (!takeAhead(k)) {
      const Binarisation& b = schedule[k];
      const auto same = std::find_if(kept.begin(), kept.end(), [&](const KeptThreshold& kt) {
        return kt.block == b.block && kt.offset == b.offset;
      });
      if (same != kept.end()) {
        same->plane.unpack(thresh);
      } else {
        mean_threshold(grey, thresh, b.block, b.offset);
        if (!first_attempt && kept_bytes + PackedPlane::size(thresh) <= kKeptThresholdBytes) {
          kept.push_back(KeptThreshold{b.block, b.offset, PackedPlane(thresh)});
          kept_bytes += PackedPlane::size(thresh);
        }
      }
      checkStop(stop);
      quads_met = quadsOf(thresh, b, attempt, options, stop);
    }
    first_attempt = false;
    return quads_met > 0 && check(partial, first && quads_met > kTextureQuadsFactor * dark_squares);
  };

  for (size_t k = 0; k < first_schedule; ++k) {
    const bool first_count = k < std::size(kFactors);
    if (search(k, true, k == 0)) return 1;
    if (first_count) {
      first_quads += quads_met;
      if (k == 0 && quads_met > kTextureQuadsFactor * dark_squares && 4 * boardLike < expected64) return 0;
      if (k + 1 == std::size(kFactors) && kFirstQuadsDivisor * first_quads < dark_squares) return 0;
    }
    // Pooled only where the search goes on: a texture's pass pools thousands.
    pool.add(attempt, grey);
  }

  // Boards that the schedule above misses lose a few squares in each of
  // its binarisations, and one of them leaves most of the board's corners
  // in a group: where none held half of them, the photograph shows no board
  // the wider schedule would complete. On a textured photograph without a
  // board that schedule costs eight times the one above. A brick wall's
  // groups hold as many corners as a hard board's, but joined side by side.
  if (2 * boardLike < expected64) return 0;

  // Only a complete board counts here: the partial set stays the one the
  // first schedule met, whose binarisations suit the caller's chart.
  for (size_t k = first_schedule; k < schedule.size(); ++k) {
    if (search(k, false, false)) return 1;
    pool.add(attempt, grey);
  }

  // Last, the squares of every binarisation together.
  if (pool.empty()) return 0;
  checkStop(stop);
  pool.fill(attempt);
  return check(false, false) ? 1 : 0;
}

}  // namespace

const cvcalibinit2_status& cvcalibinit2_last_status() { return tLastStatus; }

const cvcalibinit2_work& cvcalibinit2_last_work() { return tLastWork; }

int32_t cvFindChessBoardCornerGuesses2(const cv::Mat& image, int32_t columns, int32_t rows, cv::Point2f* corners,
                                       int32_t* count, int32_t options, int32_t block_size, int32_t offset,
                                       const cvcalibinit2_stop& stop, const cvcalibinit2_spare& spare) {
  tLastStatus = cvcalibinit2_status{};
  tLastWork = cvcalibinit2_work{};
  auto record = [](int32_t code, const char* function, const char* message, int32_t line) {
    tLastStatus.code = code;
    tLastStatus.function = function;
    tLastStatus.message = message;
    tLastStatus.unit = kUnit;
    tLastStatus.line = line;
  };
  try {
    return findCorners(image, columns, rows, corners, count, options, block_size, offset, stop, spare);
  } catch (const FinderError& e) {
    record(e.code, e.function, e.message, e.line);
  } catch (const cv::Exception&) {
    record(kCalibInitInnerFailed, "cvFindChessBoardCornerGuesses2", "Inner function failed.", __LINE__);
  } catch (const std::bad_alloc&) {
    record(kCalibInitInnerFailed, "cvFindChessBoardCornerGuesses2", "Inner function failed.", __LINE__);
  }
  return 0;
}
