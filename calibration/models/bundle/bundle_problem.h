#pragma once
// The scene handed to the sparse bundle adjuster: fixed (and optionally
// free) 3-D points and directions, one shared camera, per-image poses and the
// observations of every image.

#include <array>
#include <cstdint>
#include <vector>

#include "calibration/models/bundle/bundle_parameters.h"

namespace kelbo_pmt {

struct bundle_observation {
  std::int32_t point_index = 0;  // within the list of its own kind
  double observed[2] = {0, 0};   // (u, v) in image coordinates
};

// Observations of one image by kind, in the order they are gathered.
struct image_observation_counts {
  std::uint32_t free_points = 0;
  std::uint32_t fixed_points = 0;
  std::uint32_t free_directions = 0;
  std::uint32_t fixed_directions = 0;
};

// Pose modes: 0 no pose parameters, 1 rotation and a unit translation from
// two angles, 2 and 3 rotation and a free translation.
template <class Camera>
struct bundle_image {
  double rotation_vector[3] = {0, 0, 0};
  double direction_angles[2] = {0, 0};
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double translation[3] = {0, 0, 0};
  Camera intrinsics;
  std::int32_t kind = 0;
  std::int32_t pose_mode = 2;
};

struct bundle_pose {
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> translation{0, 0, 0};
};

using point3 = std::array<double, 3>;
using direction2 = std::array<double, 2>;  // angles (a, b)

template <class Camera>
struct bundle_problem {
  std::vector<image_observation_counts> image_counts;
  std::vector<point3> free_points;
  std::vector<point3> fixed_points;
  std::vector<direction2> free_directions;
  std::vector<direction2> fixed_directions;
  Camera camera;
  std::int32_t kind = 0;
  std::vector<bundle_image<Camera>> images;
  // All images' observations in image order; inside an image free points,
  // fixed points, free directions, fixed directions, as image_counts says.
  std::vector<bundle_observation> observations;
  bool failed = false;
};

// Builds the problem of a chart calibration: fixed points only, images in
// pose mode 2 with rotation vectors taken from the given matrices. Throws
// std::invalid_argument when the lists disagree in length.
template <class Camera>
bundle_problem<Camera> make_bundle_problem(const std::vector<point3>& fixed_points,
                                           const std::vector<std::vector<bundle_observation>>& observations,
                                           const std::vector<bundle_pose>& poses, const Camera& camera,
                                           std::int32_t kind);

}  // namespace kelbo_pmt
