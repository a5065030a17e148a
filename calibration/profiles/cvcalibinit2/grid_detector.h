// Checkerboard grid detector: finds the inner corners of a printed
// checkerboard in one chart image, refines them to sub-pixel positions with a
// saddle fit, and refines the same corners again on single colour channels.
//
// A small C-style interface over an opaque handle. Every operation returns 1
// for success and 0 for failure, and writes its out-parameters only on
// success. Corners are pairs of 32-bit floats in pixels of the caller's image
// (pixel centres at integer coordinates); when the whole pattern was found
// they are row-major over the inner corners, the first nearest the image
// origin.
//
// The handle keeps a shared reference to the image of its last detection
// (cv::Mat reference counting), so the caller may drop its own copy.
// Handles hold no global state; use one handle per thread.
#pragma once

#include <cstdint>
#include <functional>

#include <opencv2/core.hpp>

struct grid_detector;

// Corner or chart position: x, y as 32-bit floats.
using grid_detector_point = cv::Point2f;

struct grid_detector_info {
  int32_t found;    // 1 when the last detection found the whole pattern
  int32_t columns;  // inner corners per row
  int32_t rows;     // inner corner rows
};

// Default half side of the refinement window, used when a caller passes 0 or less.
inline constexpr int32_t kGridDetectorDefaultHalfWindow = 11;

// Flag bits of a handle.
inline constexpr uint16_t kGridDetectorRunning = 0x1000;
inline constexpr uint16_t kGridDetectorFound = 0x2000;

// New handle with no images and an empty corner list; null when memory is exhausted.
grid_detector* grid_detector_create();

// Runs one detection on `image` (8-bit or 32-bit float, one or more channels;
// colour images are BGR). `columns` and `rows` count inner corners,
// `square_size` gives the chart positions, `block_size` the adaptive threshold
// window (made odd), `threshold_offset` the threshold's offset below the local
// mean, `refine_half_window` the half side of the saddle-fit window (11 when
// 0 or less). Returns 1 when the detection ran, found or not; 0 for a null
// handle or when a detection is already running on it.
int32_t grid_detector_detect(grid_detector* detector, const cv::Mat& image, int32_t columns, int32_t rows,
                             int32_t square_size, int32_t block_size, int32_t threshold_offset,
                             int32_t refine_half_window);

// Sets the test that later detections on the handle ask between their
// steps (an empty one clears it): once it answers true, the detection ends
// at its next step with nothing found. Fails for a null handle or while a
// detection runs.
int32_t grid_detector_set_stop(grid_detector* detector, std::function<bool()> stop);

// Sets where later detections on the handle may hand parts of the grid
// search to threads with nothing else to do (an empty one clears it); the
// corners found are the same. Fails for a null handle or while a detection
// runs.
int32_t grid_detector_set_spare(grid_detector* detector, std::function<void(std::function<void()>)> spare);

// Found flag and pattern size of the last detection.
int32_t grid_detector_get_info(const grid_detector* detector, grid_detector_info* info);

// Corner of pattern node (row, column); only after the whole pattern was found.
int32_t grid_detector_corner_at(const grid_detector* detector, int32_t row, int32_t column, grid_detector_point* point);

// Chart position of pattern node (row, column): x = row * square size,
// y = column * square size.
int32_t grid_detector_ideal_point(const grid_detector* detector, int32_t row, int32_t column,
                                  grid_detector_point* point);

// Number of corners of the last detection: the whole pattern, or the largest
// partial set (in the order its corners were met, without row/column meaning).
int32_t grid_detector_corner_count(const grid_detector* detector, uint32_t* count);

int32_t grid_detector_corner_by_index(const grid_detector* detector, uint32_t index, grid_detector_point* point);

// Refines `count` points on one channel of the last detection's image:
// channel 0..3 selects that plane (B, G, R, A), a channel below 0 or beyond
// the image's channels the grey conversion. `half_window` of 0 or less means
// 11. `out` receives all `count` points only on success (it may equal `in`);
// a point that cannot be refined keeps its input position. Given the
// detection's own grid back (the same count, each point within the window),
// the corners are checked against their neighbours as in the detection, and
// on strongly bent lines take the shift that smaller windows gave the
// detection's corners on the green plane. Fails for null
// arguments, a count of 0, no earlier detection, or a channel image whose
// contrast cannot be stretched.
int32_t grid_detector_refine_points(grid_detector* detector, int32_t channel, int32_t half_window,
                                    const grid_detector_point* in, uint32_t count, grid_detector_point* out);

// A handle on the same detection for refining other channels beside the
// first handle's, on another thread: each channel's refinement on it gives
// what it gives on the first. Null for a null handle, no earlier detection,
// a running one, or a source whose first three planes are one (their
// refinements share one outcome); release it with grid_detector_destroy.
grid_detector* grid_detector_copy(grid_detector* detector);

// 1 when the last grid_detector_refine_points placed its corners from a
// mosaic's own samples of the colour (a linear image whose plane is filled
// between them), 0 when from the whole plane, after a failed refinement or
// for a null handle.
int32_t grid_detector_refined_from_samples(const grid_detector* detector);

// The detection's own grid `in` of `count` corners (as
// grid_detector_corner_at gives it) placed again from the lines of the
// brightness mix 0.114 B + 0.587 G + 0.299 R of an 8-bit colour image's
// encoded values, into `out`, `moved` (count entries, may be null) telling
// which were placed; the others keep their place. A JPEG codes that mix at
// full resolution and its colour differences coarser, so the mix's edges
// are free of the differences' coding. Corners of a grid whose lines bend
// across the window (a fisheye) are left alone. Returns how many were
// placed; 0 for null arguments, another grid, or a source that is not
// 8-bit colour.
int32_t grid_detector_brightness_points(grid_detector* detector, int32_t half_window, const grid_detector_point* in,
                                        uint32_t count, grid_detector_point* out, uint8_t* moved);

// 1 when those samples, as the mosaic's green told, read an edge in steps
// (pixels of 3 x 3 points, see pixel_steps.h) and were placed so; 0 for
// pixels of their whole area, corners from the whole plane, or a null
// handle.
int32_t grid_detector_refined_from_point_pixels(const grid_detector* detector);

// How the images' values relate to light: value = light^(1 / gamma), so
// gamma 1 (a new handle's) for values proportional to light and about 2.2
// for images encoded for display. The sub-pixel fit undoes it, and it runs on
// floating-point levels whenever gamma is not 1 or the image is float.
// Applies to later detections and refinements. Fails for a null handle, a
// running detection or a gamma outside (0, 10].
int32_t grid_detector_set_gamma(grid_detector* detector, double gamma);

// The pixels across and down of the blocks that share one coded colour
// difference (a JPEG's 4:2:0 colour: 2 and 2; blocks from the top left
// pixel, as its decoder repeats each sample), 1 and 1 (a new handle's)
// where none do. With blocks of more than a pixel, the refinement of a
// display-encoded 8-bit colour image's detected grid also fits a colour's
// corners whose windows hold samples clipped at 255 again, with those
// samples as the decoder had them before it clipped (from their block's
// difference to another colour), for grid_detector_restored_points.
// Applies to later refinements. Fails for a null handle, a running
// detection or sides outside 1 .. 4.
int32_t grid_detector_set_colour_blocks(grid_detector* detector, int32_t columns, int32_t rows);

// The last grid_detector_refine_points's `count` corners into `out`, with
// those whose windows held samples clipped at white fitted again on the
// samples restored (see grid_detector_set_colour_blocks). 0, `out`
// untouched, where it fitted none again, for another count, or for null
// arguments.
int32_t grid_detector_restored_points(const grid_detector* detector, uint32_t count, grid_detector_point* out);

// Releases the handle, its images and its corners; a null handle is ignored (returns 0).
int32_t grid_detector_destroy(grid_detector* detector);
