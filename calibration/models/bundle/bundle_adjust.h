#pragma once
// Entry points of the chart calibration's geometric fit: refine a shared
// camera and the per-image poses from the chart corners (fixed 3-D points)
// and their detected positions.

#include <cstdint>
#include <vector>

#include "calibration/models/bundle/bundle_problem.h"

namespace kelbo_pmt {

// Rectilinear kinds 14..19, 22..27, 32..35. The result carries `failed`;
// when it is clear, `camera` and every image's rotation and translation
// hold the refined values. Never throws.
bundle_problem<rectilinear_camera> rectilinear_bundle_adjust(
    const std::vector<point3>& fixed_points, const std::vector<std::vector<bundle_observation>>& observations,
    const std::vector<bundle_pose>& poses, const rectilinear_camera& camera, std::int32_t kind,
    bool analytic_jacobian = true);

// Fisheye kinds 0..5 (0..2 one focal length, 3..5 two; kind mod 3 radial terms).
bundle_problem<fisheye_camera> fisheye_bundle_adjust(const std::vector<point3>& fixed_points,
                                                     const std::vector<std::vector<bundle_observation>>& observations,
                                                     const std::vector<bundle_pose>& poses,
                                                     const fisheye_camera& camera, std::int32_t kind,
                                                     bool analytic_jacobian = true);

}  // namespace kelbo_pmt
