// Corners of a colour plane filled from a mosaic's samples two pixels
// apart (each sample kept, the pixels between the mean of their nearest
// samples). On an edge as sharp as the pixels, a fit on the filled plane
// moves with where the edge falls between the samples, by a different
// amount for each colour's lattice; a model of the corner, box-integrated
// over each pixel and compared with the samples alone, is not drawn.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

// A colour's samples: a 2 x 2 cell's one (phase: its row and column, 0 or
// 1, in the cell at the top left), or, quincunx, those whose row and column
// add up to the phase's parity (a Bayer mosaic's green).
struct sample_lattice {
  cv::Point phase;
  bool quincunx = false;
};

// Where `channel` of the 8-bit image `image` keeps its own samples: true,
// with the row and column (0 or 1) of the sample at the top left of each
// 2 x 2 cell, when the plane around `points` is such a fill and no other
// placing of the lattice is.
bool lattice_phase(const cv::Mat& image, int channel, const cv::Point2f* points, size_t n, int32_t half_window,
                   cv::Point& phase);

// Fits each point of a `columns` x `rows` grid (row by row) to `channel`'s
// samples on `lattice` within `half_window` of it, values proportional to
// light. `placed` tells the points the samples place; the
// others stay where they were: where an edge runs along the lattice and is
// as sharp as the pixels, it falls between two samples of every row and no
// position between them fits better. Returns how many were placed.
size_t fit_lattice_corners(const cv::Mat& image, int channel, const sample_lattice& lattice, cv::Point2f* points,
                           int32_t columns, int32_t rows, int32_t half_window, std::vector<bool>& placed);

// The points not `placed`, and placed ones far off the rest, from the
// reference colour's corners through the map, a scale and a shift, that
// takes those to the placed points (the lateral colour of one image scales
// it about the lens's axis).
// False, points unchanged, when fewer than eight points are placed (the
// rest taken for strays) or no map can be fitted.
bool follow_reference(const cv::Point2f* reference, std::vector<bool> placed, cv::Point2f* points);

// Every point of the grid from the reference colour's corners through the
// map of `follow_reference`, that map fitted to the samples of every
// corner at once: where edges run along the lattice no corner alone is
// placed, while together they fall on every position between samples.
// `points` hold the start. False, points unchanged, when it cannot be fitted.
bool follow_reference_by_samples(const cv::Mat& image, int channel, const sample_lattice& lattice,
                                 const cv::Point2f* reference, cv::Point2f* points, int32_t columns, int32_t rows,
                                 int32_t half_window);
