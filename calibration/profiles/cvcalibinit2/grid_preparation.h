// Image preparation of the grid detector: the contrast stretch before the
// corner search and the sub-pixel saddle fit after it.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

// Stretches a one-channel 8-bit or 32-bit float image into an 8-bit image so
// that the darkest and the brightest 5 % of the histogram saturate (256 bins
// over [0, 255] for 8-bit input, 1024 bins over [0, 1] for float input).
// False, with `out` untouched, for other input or when the two cut-offs meet.
bool stretch_contrast(const cv::Mat& in, cv::Mat& out);

// The 8-bit form of the stretch as a 256-entry table; false when the input is
// not 8-bit with one channel or the two cut-offs meet.
bool stretch_table(const cv::Mat& in, cv::Mat& lut);

// Applies a table from stretch_table to a one-channel 8-bit image; the same
// result as cv::LUT, in a fraction of the time.
void apply_stretch(const cv::Mat& in, const cv::Mat& lut, cv::Mat& out);

// Moves each point to the stationary point of a quadratic surface fitted to
// the (2h+1)^2 window around it, resampled five times with bicubic
// interpolation. Points whose window leaves the image, whose fit fails or is
// degenerate keep their position. `image` must be 8-bit, one channel.
void refine_saddle_points(const cv::Mat& image, cv::Point2f* points, int32_t n, int32_t half_window);

// Corners of a complete grid (row-major, columns x rows) whose refined position
// disagrees with the projective map of their neighbours are refined again:
// an edge that does not belong to the chart (a shadow) or a poor start can
// pull the saddle fit off the corner.
void check_grid_corners(const cv::Mat& image, cv::Point2f* points, int32_t columns, int32_t rows,
                        int32_t half_window);
