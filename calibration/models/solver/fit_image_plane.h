#pragma once
// Plane-to-image homography of one chart image by the normalised direct
// linear transform.

#include <vector>

#include "calibration/models/models/dense_matrix.h"

namespace kelbo_pmt {

// Kind code of the homography transform record.
constexpr int kTransformHomography = 7;

// Fits H with image ~ H * chart over the flagged correspondences. `image`
// holds the detected points, `chart` the ideal ones, each entry pointing at
// an (x, y) pair. Only kind 7 is supported. On success writes H row by row
// (not normalised) into record.params and returns true; otherwise returns
// false and leaves the record as it was: fewer than 4 flagged points, lists
// of different lengths, a degenerate point set, a failed decomposition or a
// two-dimensional null space.
bool fit_image_plane(const std::vector<const double*>& image, const std::vector<const double*>& chart,
                     const std::vector<bool>& usable, transform_record& record);

}  // namespace kelbo_pmt
