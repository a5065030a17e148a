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

#include "calibration/profiles/cvcalibinit2/pixel_steps.h"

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

// How a colour's samples place a corner: along the normal of each of its
// two lines (to its neighbours along the row and along the column) or not.
// Where a line runs along the lattice as sharp as the pixels it falls
// between two samples of every row, and no place between them fits better,
// while the other line may still cross samples.
struct corner_placing {
  cv::Vec2d normal[2];
  bool line[2] = {false, false};
};

// How a pixel answers the light on its area: with the mean over all of it,
// or with the mean of 3 x 3 points of it, which reads an edge in ninths of
// its step (see pixel_steps.h). A model of the one fitted to the other's
// samples leans each corner by where its edges fall between the points.
enum class pixel_response { area, points };

// Fits each point of a `columns` x `rows` grid (row by row) to `channel`'s
// samples on `lattice` within `half_window` of it, values proportional to
// light, its pixels answering as `response` tells. Points' samples are
// read out to several times the window, short of where the neighbours'
// edges reach: within the window a line falls at too few places between
// the points. So far along them a quincunx's lines are taken bent as the
// grid's rows and columns bend through the corner; a `bentGrid`, whose
// lines bend across the saddle fit's window, is read to twice the window
// on straight lines; `bends`, when given (the reference colour's corners
// of the same grid), tells how every point's far lines bend, in one pass,
// for any lattice. `placing` tells the lines the samples place; along the normal of
// a line they do not place a point keeps its start. `steps`, when given,
// gets the shares of the samples on the fitted edges' ramps. Returns how
// many points have both lines placed.
size_t fit_lattice_corners(const cv::Mat& image, int channel, const sample_lattice& lattice, cv::Point2f* points,
                           int32_t columns, int32_t rows, int32_t half_window, std::vector<corner_placing>& placing,
                           pixel_response response = pixel_response::area, ramp_phase* steps = nullptr,
                           bool bentGrid = false, const cv::Point2f* bends = nullptr);

// The points from the reference colour's corners through the map, a scale
// and a shift, that takes those to the placed lines (the lateral colour of
// one image scales it about the lens's axis): a point with no line placed
// takes the map's place, one with a single line placed keeps its place
// along that line's normal and takes the map's along the other's. Placed
// lines far off the map are taken for strays and follow it too.
// False, points unchanged, when fewer than eight points' worth of lines
// are placed or no map can be fitted.
bool follow_reference(const cv::Point2f* reference, std::vector<corner_placing> placing, cv::Point2f* points);

// Every point of the grid from the reference colour's corners through the
// map of `follow_reference`, that map fitted to the samples of every
// corner at once: where edges run along the lattice no corner alone is
// placed, while together they fall on every position between samples.
// `points` hold the start; `bentGrid` as for fit_lattice_corners. False,
// points unchanged, when it cannot be fitted.
bool follow_reference_by_samples(const cv::Mat& image, int channel, const sample_lattice& lattice,
                                 const cv::Point2f* reference, cv::Point2f* points, int32_t columns, int32_t rows,
                                 int32_t half_window, pixel_response response = pixel_response::area,
                                 bool bentGrid = false);
