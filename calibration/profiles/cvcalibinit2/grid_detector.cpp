#include "calibration/profiles/cvcalibinit2/grid_detector.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include <opencv2/imgproc.hpp>

#include "calibration/profiles/cvcalibinit2/cvcalibinit2.h"
#include "calibration/profiles/cvcalibinit2/grid_preparation.h"
#include "calibration/profiles/cvcalibinit2/lattice_corners.h"

struct grid_detector {
  uint16_t flags = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t square_size = 0;
  int32_t half_window = kGridDetectorDefaultHalfWindow;
  std::vector<cv::Point2f> corners;
  // Shared with the caller: the channel refinement reads it after the
  // caller's own reference may be gone.
  cv::Mat source;
  cv::Mat grey;
  cv::Mat work;
  // Exponent taking the image's values to light; 1: proportional already.
  double gamma = 1.0;
  // Pixels across and down that share one coded colour difference, in
  // blocks from the top left pixel (a JPEG's 4:2:0 colour: 2 x 2); 1 x 1
  // where none do.
  int32_t colour_columns = 1;
  int32_t colour_rows = 1;
  // The last refinement's corners with those whose windows clipped at
  // white fitted again on the samples restored (see refitClippedCorners);
  // empty where none was.
  std::vector<cv::Point2f> restored;
  // What the saddle fit reads when the values are not proportional to
  // light or have more than 8 bits: 8-bit images through a table of
  // levels, float images as a linear-light plane.
  light_table light;
  cv::Mat fine;
  // Whether `light` is the table of the detection's grey plane in `work`
  // (or the source), made from this source at this gamma, with the levels
  // its fits made.
  bool grey_light = false;
  // The reference channel's table, whose levels the re-fits on bent lines
  // make (see keepsReferenceLevels) and the reference channel's refinement
  // reads again; whether it is made.
  light_table reference_light;
  bool reference_levels = false;
  // Per corner of a found grid, how far the re-fit with a smaller window on
  // bent lines moved it (zero elsewhere).
  std::vector<cv::Point2f> bend_shift;
  // The reference channel's corners a mosaic's colours are mapped from,
  // and the points and window they were refined from.
  std::vector<cv::Point2f> reference_start;
  int32_t reference_window = 0;
  std::vector<cv::Point2f> reference;
  std::vector<cv::Point2f> reference_own;
  // How the mosaic's pixels answer light, told by the reference's samples.
  pixel_response reference_response = pixel_response::area;
  bool detected = false;
  // Whether the source's first three channels are the same everywhere (a
  // grey photograph read as colour): 1 yes, 0 no, -1 not yet looked at.
  // Their refinements are then the same, and one serves all three.
  int8_t same_planes = -1;
  std::vector<cv::Point2f> plane_start;
  int32_t plane_window = 0;
  std::vector<cv::Point2f> plane_result;
  // Whether the last refinement's corners came from a mosaic's samples.
  bool refined_from_samples = false;
  // Sampled value counts of every plane of the source, 256 a plane, taken
  // every sampled_factor-th pixel (0: none yet).
  std::vector<double> sampled;
  int32_t sampled_factor = 0;
  // Asked between the search's steps; true ends the detection.
  std::function<bool()> stop;
  // Takes parts of the search to run on idle threads.
  std::function<void(std::function<void()>)> spare;
  // Saddle fits made on this source at this gamma, one memo per plane the
  // fits read (see planeMemo); a list, as fit inputs hold their addresses.
  struct PlaneMemo {
    int kind = 0;
    int channel = 0;
    std::vector<uint8_t> lut;
    saddle_memo memo;
  };
  std::list<PlaneMemo> memos;
};

namespace {

// Patterns beyond this many inner corners are not charts; refusing them keeps
// a wild count from sizing a huge buffer.
constexpr int64_t kMaxPatternCorners = 1 << 20;

// Options the detector gives the finder: neither histogram equalisation (the
// image is already stretched) nor the quadrangle filters.
constexpr int32_t kFinderOptions = 1;

// The search runs on an image halved while it keeps at least this many
// pixels and the threshold block at least this side.
constexpr int64_t kSearchArea = 1500000;
constexpr int32_t kSearchBlock = 15;

// The stretch of an 8-bit plane into `grey`, `counts` receiving the
// plane's value counts.
bool stretchCounted(const cv::Mat& plane, cv::Mat& grey, std::vector<double>& counts) {
  cv::Mat lut;
  if (!value_counts(plane, counts) || !stretch_table_of_counts(counts, lut)) return false;
  apply_stretch(plane, lut, grey);
  return true;
}

// One-channel image of `source` for `channel` (below 0 or not below the
// channel count: the grey conversion) stretched into `grey`; `work` may
// receive the 8-bit plane on the way. False when the depth is not supported
// or the stretch fails. For 8-bit sources `counts`, when given, receives
// the plane's value counts.
bool prepareChannel(const cv::Mat& source, int channel, cv::Mat& grey, cv::Mat& work,
                    std::vector<double>* counts = nullptr) {
  const int depth = source.depth();
  if (depth != CV_8U && depth != CV_32F) return false;
  const int channels = source.channels();
  // 8-bit planes land in the work image; float planes in a temporary.
  cv::Mat temporary;
  cv::Mat& plane = depth == CV_8U ? work : temporary;
  if (depth != CV_8U) counts = nullptr;
  if (channels == 1)  // the source itself is the plane
    return counts ? stretchCounted(source, grey, *counts) : stretch_contrast(source, grey);
  if (channel < 0 || channel >= channels)
    grey_mix(source, plane);
  else
    cv::extractChannel(source, plane, channel);
  return counts ? stretchCounted(plane, grey, *counts) : stretch_contrast(plane, grey);
}

// The stretch table of plane(region) from the value counts of the whole
// plane: where the region leaves out less than half of the plane, the
// counts of what it leaves out are taken off them, which gives the same
// whole numbers as counting the region.
bool regionTable(const cv::Mat& plane, const std::vector<double>& whole, const cv::Rect& region, cv::Mat& lut) {
  const cv::Rect frame(0, 0, plane.cols, plane.rows);
  if (region == frame) return stretch_table_of_counts(whole, lut);
  if (whole.size() != 256 || 2 * region.area() < frame.area() || (region & frame) != region)
    return stretch_table(plane(region), lut);
  std::vector<double> counts(whole), outside;
  const cv::Rect parts[4] = {cv::Rect(0, 0, frame.width, region.y),
                             cv::Rect(0, region.br().y, frame.width, frame.height - region.br().y),
                             cv::Rect(0, region.y, region.x, region.height),
                             cv::Rect(region.br().x, region.y, frame.width - region.br().x, region.height)};
  for (const cv::Rect& part : parts) {
    if (part.empty() || !value_counts(plane(part), outside)) continue;
    for (size_t v = 0; v < counts.size(); ++v) counts[v] -= outside[v];
  }
  return stretch_table_of_counts(std::move(counts), lut);
}

// Reduction factor for large images: halved while the reduced image keeps at
// least kSearchArea pixels and `block` (the scale of the squares) at least
// kSearchBlock pixels.
int reduction(const cv::Mat& image, int32_t block) {
  int factor = 1;
  while (static_cast<int64_t>(image.cols / (2 * factor)) * (image.rows / (2 * factor)) >= kSearchArea &&
         block / (2 * factor) >= kSearchBlock)
    factor *= 2;
  return factor;
}

// One-channel 8-bit plane of an 8-bit image, as prepareChannel chooses it.
void planeOf(const cv::Mat& image, int channel, cv::Mat& plane) {
  const int channels = image.channels();
  if (channels == 1)
    plane = image;
  else if (channel < 0 || channel >= channels)
    grey_mix(image, plane);
  else
    cv::extractChannel(image, plane, channel);
}

// Large 8-bit photographs: the stretch table comes from a reduced copy, and
// the stretched image is made only around the points, which is all the
// saddle fit reads: its windows, re-fits and illumination slope stay within
// 4h + 2 pixels of a point's first position, and its smoothing two more.
void preparePatches(const cv::Mat& source, int channel, const cv::Mat& lut, const cv::Point2f* points, size_t n,
                    int32_t half_window, cv::Mat& grey) {
  grey.create(source.rows, source.cols, CV_8UC1);
  const cv::Rect frame(0, 0, source.cols, source.rows);
  const int radius = 4 * half_window + 8;
  cv::Mat plane;
  for (size_t k = 0; k < n; ++k) {
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) continue;
    if (std::fabs(points[k].x) > 1e8f || std::fabs(points[k].y) > 1e8f) continue;
    const int cx = static_cast<int>(std::lround(points[k].x));
    const int cy = static_cast<int>(std::lround(points[k].y));
    // Two pixels more for the smoothing the fit folds in.
    const cv::Rect outer = cv::Rect(cx - radius - 2, cy - radius - 2, 2 * radius + 5, 2 * radius + 5) & frame;
    if (outer.empty()) continue;
    planeOf(source(outer), channel, plane);
    cv::Mat dst = grey(outer);
    apply_stretch(plane, lut, dst);
  }
}

// Whether the saddle fit reads linear-light levels rather than the
// stretched 8-bit plane: on gamma-encoded values a tilted corner's transitions
// are no longer point-symmetric, which biases the fit by several hundredths
// of a pixel; float input keeps its precision.
bool lightPath(const grid_detector& d) { return d.gamma != 1.0 || d.source.depth() == CV_32F; }

// Whether every pixel of an 8-bit image of three or more channels has the
// same first three values; the first difference ends the look.
bool equalPlanes(const cv::Mat& image) {
  const int cn = image.channels();
  if (image.depth() != CV_8U || cn < 3 || image.dims != 2) return false;
  // Of 48 bytes (16 three-channel pixels) from a pixel's start, those whose
  // next byte is the same pixel's: bytes 3i and 3i + 1, per 16-byte third.
  const int need[3] = {0xb6db, 0xdb6d, 0x6db6};
  const size_t bytes = static_cast<size_t>(image.cols) * static_cast<size_t>(cn);
  for (int y = 0; y < image.rows; ++y) {
    const uint8_t* p = image.ptr<uint8_t>(y);
    size_t x = 0;
    if (cn == 3)
      for (; x + 49 <= bytes; x += 48)
        for (int t = 0; t < 3; ++t) {
          const uint8_t* q = p + x + 16 * t;
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
          if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) & need[t]) != need[t]) return false;
        }
    for (; x < bytes; x += static_cast<size_t>(cn))
      if (p[x] != p[x + 1] || p[x] != p[x + 2]) return false;
  }
  return true;
}

// What the saddle fit reads: a one-channel plane, or an 8-bit image through
// a table of light levels.
struct FitInput {
  const cv::Mat* image = nullptr;
  const light_table* light = nullptr;
  // Fits already made on the same values, when they are known.
  saddle_memo* memo = nullptr;
};

// What the fit reads, as far as it decides the values: linear light of a
// whole plane (or of a float image), linear light read through a table
// from the source itself, or a whole 8-bit plane stretched by a table.
enum PlaneKind { kWholeLight = 1, kSourceLight = 2, kStretched = 3 };

// The memo of the fits on the plane of `kind` made from `channel` (below 0
// or not below the channel count: the grey mix) and, for stretched planes,
// `lut`. A whole 8-bit plane of a grey photograph held as colour is its grey
// plane byte for byte, and one-channel images have but one plane.
saddle_memo* planeMemo(grid_detector& d, int kind, int channel, const cv::Mat* lut = nullptr);

// Whole 8-bit planes of up to this many pixels have their light table keep
// the levels the fits read (see light_table), which the reference channel
// and a grey photograph held as colour read again. Larger ones are read
// through the table alone, with no plane four times their size.
constexpr int64_t kLightPlanePixels = int64_t(1) << 20;

// Sampling step, in rows and columns, of the counts that check whether a
// colour's plane can be stretched before its corners are refined.
constexpr int kStretchCheckStep = 4;

// light_plane of a float image into `out`, whose full-size plane stays with
// the default allocator.
bool lightPlaneInto(const cv::Mat& source, int channel, double gamma, cv::Mat& out) {
  out.allocator = nullptr;
  return light_plane(source, channel, gamma, out);
}

// The fit's linear-light input for `channel` (the fit folds in the
// smoothing). 8-bit images are read through a table: `work` holds the 8-bit
// plane when prepareChannel made one (8-bit images of more than one
// channel), and for the grey mix that mixes encoded values, which differs
// from mixing in light only on colour fringes; the grey corners are where
// the channels' refinements start, and cost a third as much. The table
// keeps the levels the fits read of a small image (see light_table); with
// `reuse`, `light` is this plane's table already, levels and all. Large
// 8-bit images (`whole` false) are read from the source itself, which
// mixes in light, as no 8-bit plane of them is made. Float images get the
// whole plane in `fine`.
bool prepareLight(const cv::Mat& source, int channel, double gamma, const cv::Mat& work, bool whole, light_table& light,
                  cv::Mat& fine, FitInput& input, bool reuse = false) {
  if (source.depth() != CV_8U) {
    if (!lightPlaneInto(source, channel, gamma, fine)) return false;
    input = FitInput{&fine, nullptr};
    return true;
  }
  const bool planar = whole && source.channels() > 1;
  const cv::Mat& image = planar ? work : source;
  if (!reuse && !make_light_table(image, planar ? 0 : channel, gamma, light)) return false;
  input = FitInput{&image, &light};
  return true;
}

// Search image of a large 8-bit photograph: its grey plane reduced by
// `factor` (area averaging) and stretched; `lut` receives the stretch table.
// A colour image is reduced before the grey mix (both are averages, so only
// the rounding differs): no full-size plane is written.
bool reducedSearch(const cv::Mat& source, int factor, cv::Mat& lut, cv::Mat& search) {
  cv::Mat plane;
  reduce_area_grey(source, factor, plane);
  if (!stretch_table(plane, lut)) return false;
  // Stretched in place: the plane is the search image's only other copy.
  apply_stretch(plane, lut, plane);
  search = plane;
  return true;
}

// Stretch table of a large 8-bit image's plane from every factor-th pixel of
// every factor-th row: the histogram's tails barely move. The sampled
// pixels of one plane are counted where they lie; those of the grey mix a
// band of rows at a time, so that neither a sampled image nor its plane is
// made.
// Counts of the sampled pixels of planes first .. first + n - 1 of an
// 8-bit image, read as they lie, added to `seen` (256 entries a plane).
// Four pixels in a row go to four tables: on the flat paper and squares
// successive pixels have one value, and one table would have each count
// wait on the one before.
void countSampledPlanes(const cv::Mat& source, int factor, int first, int n, uint64_t* seen) {
  const int rows = source.rows / factor, cols = source.cols / factor;
  const size_t pixel = source.elemSize();
  const size_t step = factor * pixel;
  const size_t offset = (factor / 2) * pixel + static_cast<size_t>(first);
  const size_t table = static_cast<size_t>(n) * 256;
  std::vector<uint32_t> tables(4 * table, 0);
  uint32_t* t = tables.data();
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = source.ptr<uint8_t>(y * factor + factor / 2) + offset;
    int x = 0;
    for (; x + 4 <= cols; x += 4, src += 4 * step)
      for (int c = 0; c < n; ++c) {
        ++t[c * 256 + src[c]];
        ++t[table + c * 256 + src[step + c]];
        ++t[2 * table + c * 256 + src[2 * step + c]];
        ++t[3 * table + c * 256 + src[3 * step + c]];
      }
    for (; x < cols; ++x, src += step)
      for (int c = 0; c < n; ++c) ++t[c * 256 + src[c]];
  }
  for (size_t k = 0; k < table; ++k) seen[k] += uint64_t(t[k]) + t[table + k] + t[2 * table + k] + t[3 * table + k];
}

bool sampledTable(const cv::Mat& source, int channel, int factor, cv::Mat& lut) {
  const int rows = source.rows / factor, cols = source.cols / factor;
  if (rows <= 0 || cols <= 0) return false;
  const size_t pixel = source.elemSize();
  std::vector<uint64_t> seen(256, 0);
  const int channels = source.channels();
  if (channels == 1 || (channel >= 0 && channel < channels)) {
    countSampledPlanes(source, factor, channels == 1 ? 0 : channel, 1, seen.data());
  } else {
    constexpr int kBand = 64;
    cv::Mat sample(std::min(rows, kBand), cols, source.type()), plane;
    for (int first = 0; first < rows; first += kBand) {
      const int n = std::min(kBand, rows - first);
      cv::Mat band = sample.rowRange(0, n);
      for (int y = 0; y < n; ++y) {
        const uint8_t* src = source.ptr<uint8_t>((first + y) * factor + factor / 2) + (factor / 2) * pixel;
        uint8_t* dst = band.ptr<uint8_t>(y);
        for (int x = 0; x < cols; ++x, src += factor * pixel, dst += pixel)
          for (size_t b = 0; b < pixel; ++b) dst[b] = src[b];
      }
      planeOf(band, channel, plane);
      for (int y = 0; y < n; ++y) {
        const uint8_t* values = plane.ptr<uint8_t>(y);
        for (int x = 0; x < cols; ++x) ++seen[values[x]];
      }
    }
  }
  std::vector<double> counts(seen.begin(), seen.end());
  return stretch_table_of_counts(std::move(counts), lut);
}

// sampledTable of the whole source: the channel refinements ask for each
// plane in turn, and the first asking counts every plane in one pass over
// the pixels, whose channels share their bytes.
bool sourceSampledTable(grid_detector& d, int channel, int factor, cv::Mat& lut) {
  const int channels = d.source.channels();
  if (channels == 1 || channel < 0 || channel >= channels || d.source.rows / factor <= 0 || d.source.cols / factor <= 0)
    return sampledTable(d.source, channel, factor, lut);
  if (d.sampled_factor != factor) {
    std::vector<uint64_t> seen(static_cast<size_t>(channels) * 256, 0);
    countSampledPlanes(d.source, factor, 0, channels, seen.data());
    d.sampled.resize(seen.size());
    std::copy(seen.begin(), seen.end(), d.sampled.begin());
    d.sampled_factor = factor;
  }
  const auto plane = d.sampled.begin() + static_cast<std::ptrdiff_t>(channel) * 256;
  return stretch_table_of_counts(std::vector<double>(plane, plane + 256), lut);
}

// The part of the frame whose histogram sets the stretch the saddle fit
// reads: the points' bounding box widened by two squares and a half on each
// side (the board's squares, its white margin and some of what surrounds
// it), the whole frame where no point is finite. The whole frame's
// histogram saturates at cut-offs that the background around the chart
// sets: with more of it around the same chart the squares' levels clipped
// otherwise, and the clipped transitions moved the corners by up to a
// tenth of a pixel with the frame's size.
cv::Rect boardRegion(const cv::Mat& source, const cv::Point2f* points, size_t n, int columns, int rows, int factor) {
  const cv::Rect frame(0, 0, source.cols, source.rows);
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (size_t k = 0; k < n; ++k) {
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y)) continue;
    x0 = std::min(x0, points[k].x), x1 = std::max(x1, points[k].x);
    y0 = std::min(y0, points[k].y), y1 = std::max(y1, points[k].y);
  }
  if (!(x0 <= x1 && y0 <= y1)) return frame;
  const double square = std::max((x1 - x0) / std::max(columns - 1, 1), (y1 - y0) / std::max(rows - 1, 1));
  const double margin = 2.5 * std::min(square, double(std::max(source.cols, source.rows)));
  const double left = std::max(0.0, x0 - margin), top = std::max(0.0, y0 - margin);
  const double right = std::min(double(source.cols), x1 + margin + 1);
  const double bottom = std::min(double(source.rows), y1 + margin + 1);
  if (right - left < 2 * factor || bottom - top < 2 * factor) return frame;
  return cv::Rect(int(left), int(top), int(right - left), int(bottom - top));
}

// Whether `points` are the detection's corners, each within `reach` pixels.
bool sameGrid(const grid_detector_point* points, const std::vector<cv::Point2f>& corners, int32_t reach) {
  for (size_t k = 0; k < corners.size(); ++k)
    if (!(std::fabs(points[k].x - corners[k].x) <= reach && std::fabs(points[k].y - corners[k].y) <= reach))
      return false;
  return true;
}

// What the saddle fit reads for `channel` (as prepareChannel chooses it),
// which folds in the smoothing: the linear-light input, or the stretched
// 8-bit plane in `grey`; large 8-bit images are prepared around the points
// only, as in the detection. False when the channel cannot be prepared. The
// stretch is made (or its table) even for the linear-light input, so that a
// channel without contrast fails alike.
bool refinementInput(grid_detector& d, int channel, const cv::Point2f* points, size_t n, int32_t h, cv::Mat& grey,
                     cv::Mat& work, light_table& light, cv::Mat& fine, FitInput& input, bool reuse = false) {
  const int factor = d.source.depth() == CV_8U && d.source.channels() != 2
                         ? reduction(d.source, std::numeric_limits<int32_t>::max())
                         : 1;
  const bool linear = lightPath(d);
  if (factor > 1) {
    cv::Mat lut;
    if (linear) {
      if (!sourceSampledTable(d, channel, factor, lut) ||
          !prepareLight(d.source, channel, d.gamma, work, false, light, fine, input))
        return false;
      input.memo = planeMemo(d, kSourceLight, channel);
      return true;
    }
    const cv::Rect region = boardRegion(d.source, points, n, d.columns, d.rows, factor);
    if (!sampledTable(d.source(region), channel, factor, lut)) return false;
    preparePatches(d.source, channel, lut, points, n, h, grey);
  } else {
    // A grey photograph held as colour whose light levels the detection
    // made: the channel's plane is the grey plane in d.work byte for byte,
    // whose stretch the detection made already.
    if (reuse && linear && d.source.depth() == CV_8U && d.source.channels() > 1) {
      if (!prepareLight(d.source, channel, d.gamma, d.work, true, light, fine, input, true)) return false;
      input.memo = planeMemo(d, kWholeLight, channel);
      return true;
    }
    // A colour's light levels are read where its bytes lie in the source:
    // no plane of it is extracted, which cost as much as the levels. The fit
    // reads the same values as from the plane. Whether the colour can be
    // stretched at all (its histogram's cut-offs apart) is all its counts
    // decide here, and every kStretchCheckStep-th pixel of every
    // kStretchCheckStep-th row, of every plane in one pass, decides it as
    // the whole plane does: counting every pixel took a fifth of a 1 MP
    // photograph's detection.
    const int channels = d.source.channels();
    if (linear && d.source.depth() == CV_8U && channels > 1 && channel >= 0 && channel < channels) {
      cv::Mat lut;
      if (!sourceSampledTable(d, channel, kStretchCheckStep, lut)) return false;
      // Through the table, which keeps the levels the fits read of a small
      // image: most of a whole plane would go unread.
      const bool kept = &light == &d.reference_light;
      if (!(kept && d.reference_levels) && !make_light_table(d.source, channel, d.gamma, light)) return false;
      d.reference_levels = d.reference_levels || kept;
      input = FitInput{&d.source, &light};
      input.memo = planeMemo(d, kWholeLight, channel);
      return true;
    }
    std::vector<double> counts;
    if (d.source.depth() == CV_8U) {
      // The plane, and whether it can be stretched: what the fit reads of
      // it is made below, and the whole plane's stretch would go unread.
      if (d.source.channels() > 1) planeOf(d.source, channel, work);
      cv::Mat whole;
      if (!value_counts(d.source.channels() == 1 ? d.source : work, counts) || !stretch_table_of_counts(counts, whole))
        return false;
    } else if (!prepareChannel(d.source, channel, grey, work)) {
      return false;
    }
    if (linear) {
      if (!prepareLight(d.source, channel, d.gamma, work, true, light, fine, input, reuse)) return false;
      input.memo = planeMemo(d, kWholeLight, channel);
      return true;
    }
    const cv::Mat& plane = d.source.channels() == 1 ? d.source : work;
    cv::Mat lut;
    if (!regionTable(plane, counts, boardRegion(d.source, points, n, d.columns, d.rows, 1), lut)) return false;
    apply_stretch(plane, lut, grey);
    input = FitInput{&grey, nullptr, planeMemo(d, kStretched, channel, &lut)};
    return true;
  }
  input = FitInput{&grey, nullptr};
  return true;
}

// How far beyond the saddle fit's window its smoothing and re-centring
// read, and how far a restored fit's patch reaches beyond that.
constexpr int32_t kClipReach = 3;
constexpr int32_t kRestorePatchMargin = 12;

// Sample `x`, `y` of `channel` of an 8-bit colour `source` whose pixels
// share their coded colour differences `columns` x `rows` at a time, as the
// decoder had it before it clipped at 255: within a block a colour's
// difference from another is one value, so where the sample clipped it is
// the other colour's sample there plus the difference its block's unclipped
// pairs show (all of them the same: a block that disagrees does not share
// its differences). -1 where no colour restores it.
int restoredSample(const cv::Mat& source, int channel, int columns, int rows, int x, int y) {
  const int left = x - x % columns, top = y - y % rows;
  const int right = std::min(left + columns, source.cols), bottom = std::min(top + rows, source.rows);
  const int cn = source.channels();
  const uint8_t* at = source.ptr<uint8_t>(y) + x * cn;
  // Green first: the colour the others' shifts are measured against.
  for (const int other : {1, 0, 2}) {
    if (other == channel || at[other] == 255) continue;
    int difference = 0, pairs = 0;
    bool agree = true;
    for (int v = top; v < bottom && agree; ++v)
      for (int u = left; u < right; ++u) {
        const uint8_t* q = source.ptr<uint8_t>(v) + u * cn;
        if (q[channel] == 255 || q[other] == 255) continue;
        const int d = q[channel] - q[other];
        agree = pairs == 0 || d == difference;
        difference = d;
        ++pairs;
        if (!agree) break;
      }
    if (agree && pairs > 0) return at[other] + difference;
  }
  return -1;
}

// Whether `channel` of the 8-bit colour `source` has a sample at 255 in `area`.
bool clippedIn(const cv::Mat& source, int channel, const cv::Rect& area) {
  const int cn = source.channels();
  for (int y = area.y; y < area.y + area.height; ++y) {
    const uint8_t* row = source.ptr<uint8_t>(y) + channel;
    for (int x = area.x; x < area.x + area.width; ++x)
      if (row[x * cn] == 255) return true;
  }
  return false;
}

// Corners of `channel` of a display-encoded 8-bit colour source whose
// pixels share coded colour differences, where the fit's window around the
// corner holds samples clipped at 255: each is refined again from its start
// `in` on the window's light levels with the clipped samples restored (see
// restoredSample). A colour's edge that lies apart from the light's (lateral
// colour of a pixel or more) has its coded difference overshoot white
// there, and clipped, its corner kept 5 to 8 % less of the shift. Corners
// without clipped samples, and those whose patch leaves the frame, are left
// as they are. Whether any corner was refined again.
bool refitClippedCorners(const grid_detector& d, int channel, const cv::Point2f* in, cv::Point2f* points, size_t n,
                         int32_t h) {
  const cv::Mat& source = d.source;
  if (d.colour_columns * d.colour_rows <= 1 || !lightPath(d) || source.depth() != CV_8U || source.channels() < 3 ||
      channel < 0 || channel >= 3)
    return false;
  bool refitted = false;
  const cv::Rect frame(0, 0, source.cols, source.rows);
  std::vector<float> level(256);
  for (int v = 0; v < 256; ++v) level[size_t(v)] = static_cast<float>(255 * std::pow(v / 255.0, d.gamma));
  const int32_t reach = h + kClipReach, side = h + kRestorePatchMargin;
  cv::Mat patch;
  for (size_t k = 0; k < n; ++k) {
    const cv::Point2f& p = points[k];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(in[k].x) || !std::isfinite(in[k].y)) continue;
    const cv::Rect window(cvRound(p.x) - reach, cvRound(p.y) - reach, 2 * reach + 1, 2 * reach + 1);
    const cv::Rect area(cvRound(in[k].x) - side, cvRound(in[k].y) - side, 2 * side + 1, 2 * side + 1);
    if ((window & frame) != window || (area & frame) != area || !clippedIn(source, channel, window)) continue;
    patch.create(area.size(), CV_32F);
    bool restored = false;
    for (int y = 0; y < area.height; ++y) {
      const uint8_t* row = source.ptr<uint8_t>(area.y + y) + channel;
      float* out = patch.ptr<float>(y);
      for (int x = 0; x < area.width; ++x) {
        const uint8_t v = row[(area.x + x) * source.channels()];
        out[x] = level[v];
        if (v < 255) continue;
        const int r = restoredSample(source, channel, d.colour_columns, d.colour_rows, area.x + x, area.y + y);
        if (r <= 255) continue;
        out[x] = static_cast<float>(255 * std::pow(r / 255.0, d.gamma));
        restored = true;
      }
    }
    if (!restored) continue;
    cv::Point2f q(in[k].x - static_cast<float>(area.x), in[k].y - static_cast<float>(area.y));
    const cv::Point2f start = q;
    refine_saddle_points(patch, &q, 1, h, true);
    // A fit that failed or left its window kept its start.
    if (q != start && std::isfinite(q.x) && std::isfinite(q.y)) {
      points[k] = cv::Point2f(q.x + static_cast<float>(area.x), q.y + static_cast<float>(area.y));
      refitted = true;
    }
  }
  return refitted;
}

// The least half window a corner near the frame's edge is refined with.
constexpr int32_t kLeastEdgeWindow = 3;

// The saddle fit of `n` points with half window `h`; points too near the
// frame's edge for that window (a board reaching the edge), which the fit
// leaves where they are, are refined with the largest window that fits,
// with room for the smoothing and the re-centring.
void refineCorners(const FitInput& in, cv::Point2f* points, int32_t n, int32_t h) {
  refine_saddle_points(*in.image, points, n, h, true, in.light, in.memo);
  const int cols = in.image->cols, rows = in.image->rows;
  for (int32_t k = 0; k < n; ++k) {
    const cv::Point2f& p = points[k];
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const double room = std::min(std::min(p.x - 2.0, cols - 5.0 - p.x), std::min(p.y - 2.0, rows - 5.0 - p.y));
    if (room >= h || room < kLeastEdgeWindow) continue;
    refine_saddle_points(*in.image, &points[k], 1, static_cast<int32_t>(room), true, in.light, in.memo);
  }
}

// Green: the channel the chromatic scales are measured against.
constexpr int kReferenceChannel = 1;

// Whether the source's first three planes are equal, looked at once an image.
bool samePlanes(grid_detector& d) {
  if (d.same_planes < 0) d.same_planes = equalPlanes(d.source) ? 1 : 0;
  return d.same_planes == 1;
}

saddle_memo* planeMemo(grid_detector& d, int kind, int channel, const cv::Mat* lut) {
  const int channels = d.source.channels();
  if (channels == 1 || channel < 0 || channel >= channels)
    channel = -1;
  else if (kind != kSourceLight && d.source.depth() == CV_8U && channel < 3 && samePlanes(d))
    channel = -1;
  std::vector<uint8_t> table;
  if (lut) table.assign(lut->ptr<uint8_t>(), lut->ptr<uint8_t>() + lut->total());
  for (grid_detector::PlaneMemo& m : d.memos)
    if (m.kind == kind && m.channel == channel && m.lut == table) return &m.memo;
  d.memos.push_back(grid_detector::PlaneMemo{kind, channel, std::move(table), {}});
  return &d.memos.back().memo;
}

// Whether the detection's grey table in d.light serves `channel` as well: a
// grey photograph held as colour, whose first three planes are its grey
// plane byte for byte.
bool greyServes(grid_detector& d, int channel) {
  if (!d.grey_light || (channel >= 3 && channel < d.source.channels())) return false;
  return samePlanes(d);
}

// Whether the reference channel's light levels, read through its table,
// are what the re-fits on bent lines and that channel's refinement both
// read (a colour 8-bit image of at most kLightPlanePixels, in light): the
// table and the levels it keeps stay between the two, where the other
// channels' tables would take their place in d.light.
bool keepsReferenceLevels(const grid_detector& d, bool reuse) {
  return !reuse && lightPath(d) && d.source.depth() == CV_8U && d.source.channels() >= 3 &&
         static_cast<int64_t>(d.source.total()) <= kLightPlanePixels;
}

// How far the re-fits on bent lines move each corner of a found grid, from
// `before` to `after`, kept for the channel refinements. A colour image's
// shifts are measured on its reference channel: the grey mix blends
// channels of slightly different magnification.
void bendShifts(grid_detector& d, const std::vector<cv::Point2f>& before, const std::vector<cv::Point2f>& after) {
  std::vector<cv::Point2f> full(before);
  const size_t n = full.size();
  if (d.source.channels() >= 3) {
    // The detection is done with its float plane (float images), and the
    // channel refinements make theirs afresh: its pages are reused.
    cv::Mat grey, work;
    light_table own;
    FitInput in;
    const bool reuse = greyServes(d, kReferenceChannel);
    d.grey_light = reuse;
    light_table& light = reuse ? d.light : keepsReferenceLevels(d, reuse) ? d.reference_light : own;
    if (!refinementInput(d, kReferenceChannel, full.data(), n, d.half_window, grey, work, light, d.fine, in, reuse))
      return;
    refineCorners(in, full.data(), static_cast<int32_t>(n), d.half_window);
    check_grid_corners(*in.image, full.data(), d.columns, d.rows, d.half_window, true, in.light, in.memo);
    std::vector<cv::Point2f> bent(full);
    refit_bent_corners(*in.image, bent.data(), d.columns, d.rows, d.half_window, true, in.light, in.memo);
    d.bend_shift.resize(n);
    for (size_t k = 0; k < n; ++k) d.bend_shift[k] = bent[k] - full[k];
    return;
  }
  d.bend_shift.resize(n);
  for (size_t k = 0; k < n; ++k) d.bend_shift[k] = after[k] - before[k];
}

void detectionRun(grid_detector& d, int32_t block_size, int32_t offset) {
  d.corners.clear();
  d.bend_shift.clear();
  const int64_t pattern = static_cast<int64_t>(d.columns) * d.rows;
  const bool valid_pattern = d.columns > 2 && d.rows > 2 && pattern <= kMaxPatternCorners;

  // Large photographs are searched at a reduced size while the squares stay
  // well above the threshold window's scale; the saddle fit works on the
  // full image and pulls the coarse guesses onto the corners.
  const int factor = d.source.depth() == CV_8U && d.source.channels() != 2 ? reduction(d.source, block_size) : 1;
  cv::Mat search, lut;
  std::vector<double> counts;
  if (factor > 1) {
    if (!reducedSearch(d.source, factor, lut, search)) return;
  } else {
    if (!prepareChannel(d.source, -1, d.grey, d.work, &counts)) return;
    search = d.grey;
  }
  if (!valid_pattern) return;

  std::vector<cv::Point2f> points(static_cast<size_t>(pattern));
  int32_t n = 0;
  const int32_t found = cvFindChessBoardCornerGuesses2(search, d.columns, d.rows, points.data(), &n, kFinderOptions,
                                                       (block_size / factor) | 1, offset, d.stop, d.spare);
  if (cvcalibinit2_last_status().code == kCalibInitStopped) return;
  if (n < 0) n = 0;
  if (n > pattern) n = static_cast<int32_t>(pattern);
  // No corner met, none to refine: the fit's tables would be the whole
  // frame's, a fifth of a chartless photograph's search at 24 MP.
  if (n == 0) return;

  if (factor > 1)
    for (int32_t i = 0; i < n; ++i)
      points[i] = cv::Point2f((points[i].x + 0.5f) * factor - 0.5f, (points[i].y + 0.5f) * factor - 0.5f);
  FitInput in{&d.grey, nullptr};
  // The search's plane stretched by the board's table; d.grey stays the
  // search image.
  cv::Mat fit;
  if (lightPath(d)) {
    if (!prepareLight(d.source, -1, d.gamma, d.work, factor == 1, d.light, d.fine, in)) return;
    d.grey_light = factor == 1 && d.source.depth() == CV_8U && in.light == &d.light &&
                   static_cast<int64_t>(d.source.total()) <= kLightPlanePixels;
    in.memo = planeMemo(d, factor == 1 ? kWholeLight : kSourceLight, -1);
  } else {
    const cv::Rect region = boardRegion(d.source, points.data(), static_cast<size_t>(n), d.columns, d.rows, factor);
    if (factor > 1) {
      if (!sampledTable(d.source(region), -1, factor, lut)) return;
      preparePatches(d.source, -1, lut, points.data(), static_cast<size_t>(n), d.half_window, d.grey);
    } else {
      const cv::Mat& plane = d.source.channels() == 1 ? d.source : d.work;
      if (!regionTable(plane, counts, region, lut)) return;
      // The board's table is most often the whole plane's: the search
      // image is then the plane the fit reads.
      cv::Mat whole;
      const bool same = stretch_table_of_counts(counts, whole) && whole.total() == lut.total() &&
                        std::equal(whole.ptr<uint8_t>(), whole.ptr<uint8_t>() + whole.total(), lut.ptr<uint8_t>());
      if (!same) apply_stretch(plane, lut, fit);
      in = FitInput{same ? &d.grey : &fit, nullptr, planeMemo(d, kStretched, -1, &lut)};
    }
  }
  // The fit folds the smoothing in: no smoothed plane is made.
  refineCorners(in, points.data(), n, d.half_window);
  if (found && n == pattern) {
    check_grid_corners(*in.image, points.data(), d.columns, d.rows, d.half_window, true, in.light, in.memo);
    const std::vector<cv::Point2f> before(points.begin(), points.end());
    refit_bent_corners(*in.image, points.data(), d.columns, d.rows, d.half_window, true, in.light, in.memo);
    if (points != before) bendShifts(d, before, points);
  }
  d.corners.assign(points.begin(), points.begin() + n);
  if (found) d.flags |= kGridDetectorFound;
}

}  // namespace

grid_detector* grid_detector_create() { return new (std::nothrow) grid_detector(); }

int32_t grid_detector_detect(grid_detector* detector, const cv::Mat& image, int32_t columns, int32_t rows,
                             int32_t square_size, int32_t block_size, int32_t threshold_offset,
                             int32_t refine_half_window) {
  if (!detector || (detector->flags & kGridDetectorRunning)) return 0;
  grid_detector& d = *detector;
  d.columns = columns;
  d.rows = rows;
  d.square_size = square_size;
  d.flags = kGridDetectorRunning;
  d.half_window = refine_half_window > 0 ? refine_half_window : kGridDetectorDefaultHalfWindow;
  d.detected = true;
  try {
    d.grey.release();
    d.work.release();
    d.fine.release();
    d.grey_light = false;
    d.reference_light = light_table{};
    d.reference_levels = false;
    d.source = image;
    // What earlier refinements kept belongs to the last image.
    d.same_planes = -1;
    d.sampled_factor = 0;
    d.plane_start.clear();
    d.plane_result.clear();
    d.reference_start.clear();
    d.reference.clear();
    d.reference_own.clear();
    d.memos.clear();
    detectionRun(d, block_size | 1, threshold_offset);
  } catch (const std::exception&) {
    // cv::Exception and allocation failures alike: nothing found.
    d.corners.clear();
    d.flags = kGridDetectorRunning;
  }
  d.flags &= static_cast<uint16_t>(~kGridDetectorRunning);
  return 1;
}

int32_t grid_detector_set_stop(grid_detector* detector, std::function<bool()> stop) {
  if (!detector || (detector->flags & kGridDetectorRunning)) return 0;
  detector->stop = std::move(stop);
  return 1;
}

int32_t grid_detector_set_spare(grid_detector* detector, std::function<void(std::function<void()>)> spare) {
  if (!detector || (detector->flags & kGridDetectorRunning)) return 0;
  detector->spare = std::move(spare);
  return 1;
}

int32_t grid_detector_get_info(const grid_detector* detector, grid_detector_info* info) {
  if (!detector || !info) return 0;
  info->found = (detector->flags & kGridDetectorFound) ? 1 : 0;
  info->columns = detector->columns;
  info->rows = detector->rows;
  return 1;
}

int32_t grid_detector_corner_at(const grid_detector* detector, int32_t row, int32_t column,
                                grid_detector_point* point) {
  if (!detector || !point || !(detector->flags & kGridDetectorFound)) return 0;
  if (row < 0 || row >= detector->rows || column < 0 || column >= detector->columns) return 0;
  const int64_t index = static_cast<int64_t>(row) * detector->columns + column;
  if (index >= static_cast<int64_t>(detector->corners.size())) return 0;
  *point = detector->corners[static_cast<size_t>(index)];
  return 1;
}

int32_t grid_detector_ideal_point(const grid_detector* detector, int32_t row, int32_t column,
                                  grid_detector_point* point) {
  if (!detector || !point) return 0;
  if (row < 0 || row >= detector->rows || column < 0 || column >= detector->columns) return 0;
  const double square = detector->square_size;
  *point = grid_detector_point(static_cast<float>(row * square), static_cast<float>(column * square));
  return 1;
}

int32_t grid_detector_corner_count(const grid_detector* detector, uint32_t* count) {
  if (!detector || !count) return 0;
  *count = static_cast<uint32_t>(detector->corners.size());
  return 1;
}

int32_t grid_detector_corner_by_index(const grid_detector* detector, uint32_t index, grid_detector_point* point) {
  if (!detector || !point || index >= detector->corners.size()) return 0;
  *point = detector->corners[index];
  return 1;
}

namespace {

// Whether the found grid's lines bend across the window `h` (a fisheye):
// the bent refit moved a corner, whose shift every channel then takes.
bool bentAcross(const grid_detector& d, int32_t h, size_t count) {
  return h == d.half_window && d.bend_shift.size() == count &&
         std::any_of(d.bend_shift.begin(), d.bend_shift.end(), [](const cv::Point2f& s) { return s != cv::Point2f(); });
}

// The reference channel's corners from `in` as the channel refinement makes
// them before the bend shifts (`plane`), and the same fitted to its own
// samples of the mosaic whose red or blue lattice is `colour` (`own`; the
// plane's where the samples do not place them), kept for the other colours
// of the same points, with how the pixels answer light (`response`).
bool referenceCorners(grid_detector& d, const grid_detector_point* in, size_t count, int32_t h, const cv::Point& colour,
                      std::vector<cv::Point2f>& plane, std::vector<cv::Point2f>& own, pixel_response& response) {
  if (d.reference_start.size() == count && d.reference_window == h &&
      std::equal(in, in + count, d.reference_start.begin())) {
    plane = d.reference, own = d.reference_own, response = d.reference_response;
    return !plane.empty();
  }
  d.reference_start.assign(in, in + count);
  d.reference_window = h;
  d.reference.clear();
  d.reference_own.clear();
  d.reference_response = pixel_response::area;
  std::vector<cv::Point2f> points(in, in + count);
  cv::Mat grey, work, fine;
  light_table light;
  FitInput input;
  if (!refinementInput(d, kReferenceChannel, points.data(), count, h, grey, work, light, fine, input)) return false;
  refineCorners(input, points.data(), static_cast<int32_t>(count), h);
  check_grid_corners(*input.image, points.data(), d.columns, d.rows, h, true, input.light, input.memo);
  d.reference = points;
  // Green lies where red's and blue's cells have their other two samples.
  const sample_lattice green{cv::Point(colour.x + 1, colour.y), true};
  std::vector<corner_placing> placed;
  ramp_phase steps;
  fit_lattice_corners(d.source, kReferenceChannel, green, points.data(), d.columns, d.rows, h, placed,
                      pixel_response::area, &steps);
  if (steps.stepped()) {
    // Pixels of points: their model, from the plane's corners again.
    d.reference_response = pixel_response::points;
    points = d.reference;
    fit_lattice_corners(d.source, kReferenceChannel, green, points.data(), d.columns, d.rows, h, placed,
                        d.reference_response, nullptr, bentAcross(d, h, count));
  }
  d.reference_own = points;
  plane = d.reference, own = d.reference_own, response = d.reference_response;
  return true;
}

}  // namespace

int32_t grid_detector_refine_points(grid_detector* detector, int32_t channel, int32_t half_window,
                                    const grid_detector_point* in, uint32_t count, grid_detector_point* out) {
  if (!detector || !in || !out || count == 0) return 0;
  if (!detector->detected || (detector->flags & kGridDetectorRunning)) return 0;
  grid_detector& d = *detector;
  d.refined_from_samples = false;
  d.restored.clear();
  const int32_t h = half_window > 0 ? half_window : kGridDetectorDefaultHalfWindow;
  try {
    // A grey photograph read as colour: its planes' refinements are one.
    const bool shared = channel >= 0 && channel < 3 && samePlanes(d);
    if (shared && d.plane_window == h && d.plane_start.size() == count &&
        std::equal(in, in + count, d.plane_start.begin())) {
      std::copy(d.plane_result.begin(), d.plane_result.end(), out);
      return 1;
    }
    // Whether the corners came from the plane alone, the same for any
    // channel of equal planes, rather than from a mosaic's samples.
    bool plain = true;
    std::vector<cv::Point2f> points(in, in + count);
    FitInput input;
    const bool reuse = greyServes(d, channel);
    d.grey_light = reuse;
    light_table& light = channel == kReferenceChannel && keepsReferenceLevels(d, reuse) ? d.reference_light : d.light;
    if (!refinementInput(d, channel, points.data(), points.size(), h, d.grey, d.work, light, d.fine, input, reuse))
      return 0;
    // The saddle fit takes a signed count; larger lists are refined in slices.
    for (size_t first = 0; first < points.size();) {
      const size_t slice = std::min<size_t>(points.size() - first, INT32_MAX);
      refineCorners(input, points.data() + first, static_cast<int32_t>(slice), h);
      first += slice;
    }
    // The detection's own grid, as the calibration command passes it back:
    // its channel corners get the same check against their neighbours.
    std::vector<uint8_t> edge_placed;
    if ((d.flags & kGridDetectorFound) && count == d.corners.size() && sameGrid(in, d.corners, h)) {
      check_grid_corners(*input.image, points.data(), d.columns, d.rows, h, true, input.light, input.memo);
      d.restored = points;
      if (!refitClippedCorners(d, channel, in, d.restored.data(), d.restored.size(), h)) d.restored.clear();
      // A colour filled from a mosaic's own samples: its corners from those
      // samples alone, as the filled plane's would move with the lattice.
      cv::Point phase;
      if (d.gamma == 1.0 && d.source.channels() >= 3 && channel != kReferenceChannel &&
          lattice_phase(d.source, channel, points.data(), points.size(), h, phase)) {
        plain = false;
        const std::vector<cv::Point2f> filled(points);
        std::vector<corner_placing> placed;
        const sample_lattice lattice{phase, false};
        std::vector<cv::Point2f> plane, own;
        pixel_response response = pixel_response::area;
        // The colour's pixels answer as green's, whose samples tell it.
        bool mapped = referenceCorners(d, in, points.size(), h, phase, plane, own, response);
        if (mapped) {
          const bool bent = bentAcross(d, h, points.size());
          // Far along its lines, read bent as green's own corners bend them.
          fit_lattice_corners(d.source, channel, lattice, points.data(), d.columns, d.rows, h, placed, response,
                              nullptr, bent, own.data());
          mapped = follow_reference(own.data(), placed, points.data()) ||
                   follow_reference_by_samples(d.source, channel, lattice, own.data(), points.data(), d.columns, d.rows,
                                               h, response, bent);
        }
        if (!mapped) points = filled;
      } else if (d.gamma == 1.0 && d.source.channels() >= 3 && channel == kReferenceChannel &&
                 (lattice_phase(d.source, 2, points.data(), points.size(), h, phase) ||
                  lattice_phase(d.source, 0, points.data(), points.size(), h, phase))) {
        // Green of a mosaic: from its own samples too, so that every
        // colour's corners share the fit's bias (lines bent by the lens, the
        // window's weights) and their differences keep none of it.
        plain = false;
        std::vector<cv::Point2f> plane, own;
        pixel_response response = pixel_response::area;
        if (referenceCorners(d, in, points.size(), h, phase, plane, own, response)) points = own;
      } else if (d.colour_columns * d.colour_rows == 1) {
        // Colours of their own pixels: placed again from their lines. Not
        // colours coded over blocks of pixels, whose edges the coding
        // spreads unevenly about the blocks (on JPEGs of 4:2:0 colour the
        // worst sets' field error and scales grew several times), nor any
        // corner of a grid whose lines bend across the window (a fisheye),
        // which the bent refit serves better: placed beside the bent
        // refit's corners, the others made fisheye sets of box pixels
        // worse (all four of a sweep, by 3 to 20 %).
        const std::vector<cv::Point2f> saddle(points);
        if (!bentAcross(d, h, points.size()))
          refine_edge_corners(d.source, channel, d.gamma, points.data(), d.columns, d.rows, h, edge_placed);
        for (size_t k = 0; k < edge_placed.size(); ++k) {
          // A corner fitted again to its samples before a clip keeps that fit.
          if (edge_placed[k] && k < d.restored.size() && d.restored[k] == saddle[k]) d.restored[k] = points[k];
        }
      }
      // A bend biases every channel's fit alike, while the small windows
      // that undo it see more noise and more of the pixel grid: the
      // channels take the reference channel's shift, so that their
      // differences (the chromatic scale) keep the full window's precision.
      // Corners placed from their lines meet no shift: they are placed only
      // where every shift is nought.
      if (h == d.half_window && d.bend_shift.size() == points.size())
        for (size_t k = 0; k < points.size(); ++k) {
          points[k] += d.bend_shift[k];
          if (!d.restored.empty()) d.restored[k] += d.bend_shift[k];
        }
    }
    if (shared && plain) {
      d.plane_start.assign(in, in + count);
      d.plane_window = h;
      d.plane_result = points;
    }
    std::copy(points.begin(), points.end(), out);
    d.refined_from_samples = !plain;
  } catch (const std::exception&) {
    return 0;
  }
  return 1;
}

grid_detector* grid_detector_copy(grid_detector* detector) {
  if (!detector || !detector->detected || (detector->flags & kGridDetectorRunning)) return nullptr;
  grid_detector& d = *detector;
  try {
    if (samePlanes(d)) return nullptr;
    std::unique_ptr<grid_detector> copy(new grid_detector(d));
    // The planes the refinements make are their own; the source is only read.
    copy->grey.release();
    copy->work.release();
    copy->fine.release();
    // Its light tables are made again as the refinements ask for them, as
    // the first handle's are for each channel: the same levels.
    copy->grey_light = false;
    copy->light = light_table{};
    copy->reference_light = light_table{};
    copy->reference_levels = false;
    copy->spare = nullptr;
    return copy.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

int32_t grid_detector_brightness_points(grid_detector* detector, int32_t half_window, const grid_detector_point* in,
                                        uint32_t count, grid_detector_point* out, uint8_t* moved) {
  if (!detector || !in || !out || count == 0) return 0;
  grid_detector& d = *detector;
  std::copy(in, in + count, out);
  if (moved) std::fill(moved, moved + count, uint8_t(0));
  if (!d.detected || (d.flags & kGridDetectorRunning) || !(d.flags & kGridDetectorFound)) return 0;
  const int32_t h = half_window > 0 ? half_window : kGridDetectorDefaultHalfWindow;
  if (d.source.depth() != CV_8U || d.source.channels() < 3 || count != d.corners.size() || !sameGrid(in, d.corners, h))
    return 0;
  // As the colours' placing: not where the bent refit moved a corner.
  if (std::any_of(d.bend_shift.begin(), d.bend_shift.end(), [](const cv::Point2f& s) { return s != cv::Point2f(); }))
    return 0;
  try {
    std::vector<uint8_t> placed;
    const size_t n = refine_edge_corners(d.source, -1, d.gamma, out, d.columns, d.rows, h, placed);
    if (moved) std::copy(placed.begin(), placed.end(), moved);
    return static_cast<int32_t>(n);
  } catch (const std::exception&) {
    std::copy(in, in + count, out);
    if (moved) std::fill(moved, moved + count, uint8_t(0));
    return 0;
  }
}

int32_t grid_detector_restored_points(const grid_detector* detector, uint32_t count, grid_detector_point* out) {
  if (!detector || !out || detector->restored.empty() || detector->restored.size() != count) return 0;
  std::copy(detector->restored.begin(), detector->restored.end(), out);
  return 1;
}

int32_t grid_detector_refined_from_samples(const grid_detector* detector) {
  return detector != nullptr && detector->refined_from_samples ? 1 : 0;
}

int32_t grid_detector_refined_from_point_pixels(const grid_detector* detector) {
  return detector != nullptr && detector->refined_from_samples && detector->reference_response == pixel_response::points
             ? 1
             : 0;
}

int32_t grid_detector_set_gamma(grid_detector* detector, double gamma) {
  if (!detector || (detector->flags & kGridDetectorRunning) || !(gamma > 0 && gamma <= 10)) return 0;
  detector->gamma = gamma;
  // Refinements and planes kept for reuse were made at the old gamma.
  detector->grey_light = false;
  detector->reference_levels = false;
  detector->plane_start.clear();
  detector->reference_start.clear();
  detector->memos.clear();
  return 1;
}

int32_t grid_detector_set_colour_blocks(grid_detector* detector, int32_t columns, int32_t rows) {
  if (!detector || (detector->flags & kGridDetectorRunning) || columns < 1 || columns > 4 || rows < 1 || rows > 4)
    return 0;
  detector->colour_columns = columns;
  detector->colour_rows = rows;
  // The colours' refinements kept for reuse were made without the blocks.
  detector->plane_start.clear();
  return 1;
}

int32_t grid_detector_destroy(grid_detector* detector) {
  if (!detector) return 0;
  delete detector;
  return 1;
}
