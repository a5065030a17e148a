// Checkerboard corner finder: binarises an 8-bit image under a fixed schedule
// of adaptive thresholds and dilations, takes the dark squares as quadrangles,
// links quadrangles that touch at a corner, and walks the largest consistent
// group into an ordered grid of inner corners.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Options of the finder; other bits are ignored.
inline constexpr int32_t kChessBoardEqualise = 2;     // equalise the histogram first
inline constexpr int32_t kChessBoardFilterQuads = 4;  // shape and board filter for quadrangles

// Status of the last finder call on this thread, in the manner of the
// library's error status: code 0 means no error.
struct cvcalibinit2_status {
  int32_t code = 0;
  std::string function;
  std::string message;
  std::string unit;  // source unit that raised it
  int32_t line = 0;
};

// Error codes the finder reports.
inline constexpr int32_t kCalibInitBadDepth = -210;
inline constexpr int32_t kCalibInitBadSize = -211;
inline constexpr int32_t kCalibInitNullPointer = -27;
inline constexpr int32_t kCalibInitAssertion = -3;
inline constexpr int32_t kCalibInitInnerFailed = -1;
inline constexpr int32_t kCalibInitStopped = -999;

// Asked between the finder's steps (a few times in each binarisation, every
// few thousand contours and at each step of cutting a group down to the
// board): true ends the call with nothing found and the status
// kCalibInitStopped. May be empty.
using cvcalibinit2_stop = std::function<bool()>;

// Hands a task to a thread that has nothing else to do: the task may run
// there at any time later, or never. May be empty.
using cvcalibinit2_spare = std::function<void(std::function<void()>)>;

const cvcalibinit2_status& cvcalibinit2_last_status();

// Work of the last finder call on this thread: binarisations traced, those
// traced with the nesting of their contours (only the quadrangle filter asks
// for it), contours met, quadrangles linked and the corners looked at while
// linking them, and the points of the convex hulls taken while groups were
// cut down to the board, in that many steps of one quadrangle each.
struct cvcalibinit2_work {
  int32_t binarisations = 0;
  int32_t nested = 0;
  int64_t contours = 0;
  int64_t quads = 0;
  int64_t corner_visits = 0;
  int64_t hull_points = 0;
  int64_t cleaning_steps = 0;
};

const cvcalibinit2_work& cvcalibinit2_last_work();

// Finds the inner corners of a columns x rows pattern in `image` (8-bit, one,
// three or four channels). Returns 1 and columns * rows ordered corners in
// `corners` when the whole pattern was found; otherwise 0 and, in `corners`
// and `*count`, the largest partial set met in any attempt. `corners` needs
// room for columns * rows points; `count` may be null. An error (bad input,
// a failing library call) is recorded in cvcalibinit2_last_status() and
// returns 0 with `*count` as it stood. The work is bounded by the image's
// size: groups of quadrangles far larger than the board are cut to the
// board's size around their centre before they are cleaned, the wider
// schedule of binarisations runs only where the first one met a partial
// set of at least half the board's corners, and a first binarisation that
// leaves tens of times the board's squares as quadrangles (a texture),
// none of whose groups could keep a quarter of the board joined as a
// board is once cleaned, ends the search before any is cleaned, with no
// partial set (a texture's is no part of a board), as do
// the first dilation count's binarisations where they leave next to none
// (a smooth gradient). Outlines spanning more than a quarter of the image
// are taken for no square. Once the first binarisation has not found the
// board, the next few of the schedule are handed to `spare` to be made
// ahead; each is taken in its turn as made there, or made here if no thread
// has started it: the outcome is the same as without `spare`.
int32_t cvFindChessBoardCornerGuesses2(const cv::Mat& image, int32_t columns, int32_t rows, cv::Point2f* corners,
                                       int32_t* count, int32_t options, int32_t block_size, int32_t offset,
                                       const cvcalibinit2_stop& stop = {}, const cvcalibinit2_spare& spare = {});

// Adaptive threshold of an 8-bit one-channel image against its local mean
// over a block x block square (borders replicated): 255 where the pixel is
// above the mean minus the offset, 0 elsewhere. The same result as the
// library's mean threshold, whose mean is the box filter's rounded 8-bit
// value; it holds a few rows of sums, not a plane of them.
void mean_threshold(const cv::Mat& grey, cv::Mat& out, int block, int offset);

// The library's Douglas-Peucker approximation of a closed polygon (the
// same points, in the same order, as cv::approxPolyDP with closed set), at
// one tolerance after another: where the polygon is split, and how far each
// part's points lie from its chord, do not depend on the tolerance, so they
// are measured once and kept until the next reset. The finder approximates
// each outline at up to six tolerances, twice at each; through the library,
// each call's set-up cost a textured photograph's search more than the
// approximation of the outline's dozen points, and the polygon was measured
// afresh at every tolerance.
class closed_approximation {
 public:
  // The polygon to approximate: `n` points, read until the next reset.
  void reset(const cv::Point* points, int n);
  // Its approximation at `eps` into `out`, which needs room for n points;
  // returns how many.
  int approximate(double eps, cv::Point* out);
  // Whether approximating the `n` points the last approximate() gave
  // (`out`) at its tolerance gives them again: so where it dropped no point
  // nearly on its neighbours' line and they split where this polygon did,
  // each of their parts then being one of its parts with its farthest
  // point kept.
  bool repeats(const cv::Point* out, int n) const;

 private:
  // Points first .. last (cyclically), with a point between them, and how
  // far the farthest of those lies from their chord (times the chord's
  // length). A part is named by its place in parts_, or, where no point
  // lies between its ends, by -1 - first: such a part is always kept
  // whole, and most parts are such.
  struct Part {
    int first = 0, last = 0;
    double farthest = 0, chord = 0;
    int split = 0;  // the farthest point
    int left = kUnsplit, right = kUnsplit;
  };
  static constexpr int kUnsplit = INT_MIN;
  // From point `from`, the farthest point, then the farthest from that,
  // `passes` times over: `start` is the last point measured from, `split`
  // the farthest from it at square distance `farthest`.
  static void ends(const cv::Point* points, int n, int from, int passes, int& start, int& split, int64_t& farthest);
  int part(int first, int last) {
    // Most parts have no point between their ends: named without a call.
    return (first + 1 >= n_ ? 0 : first + 1) == last ? -1 - first : measure(first, last);
  }
  int measure(int first, int last);

  const cv::Point* in_ = nullptr;
  int n_ = 0;
  int start_ = 0;
  double start_farthest_ = 0;
  // Of the last approximate(): whether it dropped a point, and where the
  // split point went.
  bool dropped_ = true;
  int split_at_ = 0;
  std::vector<Part> parts_;
  int halves_[2] = {0, 0};
  std::vector<int> stack_;
};

// The hole outlines of a binary plane (every pixel 0 or 255) one at a time,
// in the order a raster scan meets them, each as the library's contour
// tracer gives it in list mode with its turning points only. The plane is
// traced in place: its outermost pixels are cleared and the traced ones
// marked. Outer outlines are followed, since the marks they leave decide
// where later outlines start, but their points are not kept: through the
// library's tracer, which stores every outline and tests each change along
// a row in turn, tracing took half of a 24 MP textured photograph's search.
class hole_scanner {
 public:
  explicit hole_scanner(cv::Mat& binary);
  // The next hole's points, valid until the next call; false at the end.
  bool next(const cv::Point*& points, int& n);
  // Outlines followed so far, outer ones and holes.
  int64_t outlines() const { return outlines_; }

 private:
  void follow(uint8_t* start, cv::Point at, bool hole);

  cv::Mat& plane_;
  int x_ = 1, y_ = 1;
  int64_t outlines_ = 0;
  ptrdiff_t deltas_[16] = {};
  std::vector<cv::Point> points_;
};

// Hole boundaries of a binary image (non-zero pixels 8-connected, zero ones
// 4-connected), each as the contour tracer gives it with its turning points
// only. With `parents`, also which outer boundary holds each hole (ids from
// 0, in the order first met); that nesting costs far more on images of many
// contours, so pass null when it is not needed.
void trace_holes(const cv::Mat& binary, std::vector<std::vector<cv::Point>>& holes, std::vector<int>* parents);
