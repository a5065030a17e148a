// Image preparation of the grid detector: the contrast stretch before the
// corner search and the sub-pixel saddle fit after it.
#pragma once

#include <cstdint>

#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include <opencv2/core.hpp>

// Stretches a one-channel 8-bit or 32-bit float image into an 8-bit image so
// that the darkest and the brightest 5 % of the histogram saturate (256 bins
// over [0, 255] for 8-bit input, 1024 bins over [0, 1] for float input).
// False, with `out` untouched, for other input or when the two cut-offs meet.
bool stretch_contrast(const cv::Mat& in, cv::Mat& out);

// The 8-bit form of the stretch as a 256-entry table; false when the input is
// not 8-bit with one channel or the two cut-offs meet.
bool stretch_table(const cv::Mat& in, cv::Mat& lut);
// How many pixels of a one-channel 8-bit image hold each of the 256 values
// (as whole numbers); false, `counts` untouched, for other input.
bool value_counts(const cv::Mat& in, std::vector<double>& counts);
// The same table from the counts of each of the 256 values (the count of
// 255 is not used, as stretch_table's bins leave it out).
bool stretch_table_of_counts(std::vector<double> counts, cv::Mat& lut);

// Applies a table from stretch_table to a one-channel 8-bit image; the same
// result as cv::LUT, in a fraction of the time. An empty `out` of up to
// 2^20 pixels gets a block the thread keeps (see kept_plane).
void apply_stretch(const cv::Mat& in, const cv::Mat& lut, cv::Mat& out);

// Points `out` at one of the blocks in `kept` (the calling thread's, for its
// next images) sized rows x cols of `type`, for a write that follows: a
// detection's whole planes are asked for again at every image of a group,
// and fresh ones were faulted in page by page each time. A block another
// image still holds is passed over; `out` keeps its own block when it is one
// of `kept` already, or when every one is held. Blocks come from the C
// runtime's heap, as `out`'s later blocks do.
void kept_plane(std::span<cv::Mat> kept, int rows, int cols, int type, cv::Mat& out);

// The library's BGR-to-grey mix of a 3- or 4-channel image into `out`, in
// bands of rows small enough that the library converts each on the calling
// thread: the detector runs one image per thread, and handing this short
// pass to the library's pool costs more processor time in waiting workers
// than it saves. An 8-bit `out`, when empty, as for apply_stretch.
void grey_mix(const cv::Mat& in, cv::Mat& out);

// How the saddle fit reads an 8-bit image as linear light without a float
// plane: each byte through a table of levels (make_light_table). The fit
// then sees exactly the values light_plane would have written. For images
// of up to 2^20 pixels the table also keeps the levels of the tiles the fits
// have read, in a plane of the image's size: the fits read a board's pixels
// many times over, where a look-up each time costs more than making the
// level once, and a whole plane made up front is mostly what no fit reads
// (the background around the chart). Those levels are valid while the image
// holds the same values; make_light_table starts them afresh.
struct light_table {
  float level[3][256] = {};  // per channel read, its mixing weight folded in
  int channels = 1;          // of the image the table is for
  int plane = 0;             // the channel read; -1: the grey mix of the first three
  // The levels kept, which tiles of them are made (one byte a tile) and the
  // pixels they are of.
  mutable cv::Mat levels;
  mutable std::vector<uint8_t> made;
  mutable const uint8_t* made_of = nullptr;
};

// Reduces an 8-bit image by `factor` along each axis to (cols / factor,
// rows / factor), every pixel the rounded mean of its factor x factor block:
// the same result as the library's area resize. Sizes that the factor (a
// power of two up to 16) divides and one to four channels are reduced in
// one pass over the rows; anything else goes through the library.
void reduce_area(const cv::Mat& in, int factor, cv::Mat& out);

// The grey plane (the library's BGR-to-grey mix) of reduce_area's result,
// the same bytes, made a band of rows at a time where reduce_area takes
// one pass: no reduced colour image is held whole.
void reduce_area_grey(const cv::Mat& in, int factor, cv::Mat& out);

// Outcomes of the saddle fit on one image, by window: a detection fits the
// same corners several times over (its checks, the reference channel's bend
// shifts, the channel refinements), and a point's outcome depends only on
// the window its start falls in (around the pixel nearest to it) and on
// whether the first fit stays within it. Valid only while the image the
// fits read holds the same values; whoever keeps one clears it when they
// change.
struct saddle_memo {
  struct Window {
    int32_t x, y;  // top left pixel
    int32_t half_window;
    bool smooth;
    bool operator==(const Window& o) const {
      return x == o.x && y == o.y && half_window == o.half_window && smooth == o.smooth;
    }
  };
  struct WindowHash {
    size_t operator()(const Window& w) const {
      const uint64_t key = (uint64_t(uint32_t(w.x)) << 32 | uint32_t(w.y)) ^
                           (uint64_t(uint32_t(w.half_window)) << 1 | uint64_t(w.smooth)) * 0x9e3779b97f4a7c15u;
      return std::hash<uint64_t>()(key);
    }
  };
  // The first fit on the window, and where the re-centred fits ended.
  struct Outcome {
    bool first = false;
    double first_x = 0, first_y = 0;
    bool last = false;
    double last_x = 0, last_y = 0;
  };
  std::unordered_map<Window, Outcome, WindowHash> fits;
  void clear() { fits.clear(); }
};

// Moves each point to the stationary point of a quadratic surface fitted to
// the (2h+1)^2 window around it, resampled five times with bicubic
// interpolation. Points whose window leaves the image, whose fit fails or is
// degenerate keep their position. `image` must have one channel, 8-bit or
// 32-bit float (for float, levels of the same scale as 8-bit are best: the
// degeneracy test is absolute). With `smooth` the fit reads `image` as if it
// had been smoothed with the 5 x 5 Gaussian (border replicated) first,
// without making the smoothed image. With `light` the image is 8-bit with
// the table's channel count, and the fit reads its levels through the table.
// With `memo` fits are looked up there first and recorded there.
void refine_saddle_points(const cv::Mat& image, cv::Point2f* points, int32_t n, int32_t half_window,
                          bool smooth = false, const light_table* light = nullptr, saddle_memo* memo = nullptr);

// Corners of a complete grid (row-major, columns x rows) whose refined position
// disagrees with the projective map of their neighbours, beyond the
// deviation the grid's corners have as a rule, and that a fit with a
// smaller window moves are refined again: an edge that does not belong to
// the chart (a shadow) or a poor start can pull the saddle fit off the
// corner. A re-fit replaces the first only when it lies clearly nearer the
// map and stays under another window; a lens that bends the grid (a
// fisheye) leaves its corners as they are. `smooth`, `light` and `memo` as
// for refine_saddle_points.
void check_grid_corners(const cv::Mat& image, cv::Point2f* points, int32_t columns, int32_t rows, int32_t half_window,
                        bool smooth = false, const light_table* light = nullptr, saddle_memo* memo = nullptr);

// Corners of a complete grid whose rows or columns bend strongly across the
// window (a fisheye lens) are refined again with a window small enough that
// the lines through them stay nearly straight inside it. `smooth`, `light`
// and `memo` as for refine_saddle_points.
void refit_bent_corners(const cv::Mat& image, cv::Point2f* points, int32_t columns, int32_t rows, int32_t half_window,
                        bool smooth = false, const light_table* light = nullptr, saddle_memo* memo = nullptr);

// Corners of a complete `columns` x `rows` grid placed again from their two
// lines: where each line crosses the pixel rows or columns within
// `half_window` of the corner (half-way to its nearest neighbour on pixels
// that sample points of their area, and for the brightness mix), the
// centroid of the differences of `channel` of `source` (8-bit, taken to
// light with `gamma`, or float light; -1 of an 8-bit colour source: its
// brightness mix 0.114 B + 0.587 G + 0.299 R of encoded values, taken to
// light, whose edges' width is green's) across it, and a line through those
// crossings, bent as the grid bends there. The centroid of the differences
// of box-integrated or symmetrically blurred pixels is the edge itself and
// its noise falls with the line's length, while the saddle fit's does not
// (at 0.8 % noise its corners scatter 0.022 px whatever the window). A
// corner whose lines are crossed too rarely, clipped, scattered or met by
// other edges keeps its place; `moved` (one a point) tells which were
// placed. Returns how many.
size_t refine_edge_corners(const cv::Mat& source, int channel, double gamma, cv::Point2f* points, int32_t columns,
                           int32_t rows, int32_t half_window, std::vector<uint8_t>& moved);

// One plane of `source` in linear light, as 32-bit float on a 0..255 scale:
// `channel` of an 8-bit or float image (below 0 or not below the channel
// count: the grey mix 0.114 B + 0.587 G + 0.299 R of a colour image), each
// value v taken to 255 (v / top)^gamma, top 255 for 8-bit and 1 for float
// input. Negative and NaN values count as 0. The saddle fit's model of a
// corner (a blurred, point-symmetric step) holds only where values are
// proportional to light. False for other depths, two-channel images or a
// gamma outside (0, 10]. With `counts`, which reading one channel of an
// 8-bit image asks (false otherwise), value_counts of the values read go
// there, taken in the same pass.
bool light_plane(const cv::Mat& source, int channel, double gamma, cv::Mat& out, std::vector<double>* counts = nullptr);

// The table that makes the saddle fit read an 8-bit `source` as light_plane
// would convert it (same channel choice and gamma). False where light_plane
// fails and for float images.
bool make_light_table(const cv::Mat& source, int channel, double gamma, light_table& table);
