/*
 * Turns chart corners, per-image detections and starting poses into a bundle_problem, runs the
 * sparse adjuster on it and hands back the refined scene. Both public entry points forward to the
 * template adjust, which builds the scene through make_bundle_problem, gives it to the adjuster,
 * and takes over camera, kind and images once the adjuster reports no failure. An exception while
 * building or adjusting becomes the failed flag, so callers must test that flag before they use
 * the values.
 */
#include "calibration/models/bundle/bundle_adjust.h"

#include <stdexcept>
#include <utility>

#include "calibration/models/bundle/sparse_bundle_adjuster3.h"
#include "calibration/models/models/rotations.h"

namespace kelbo_pmt {

template <class Camera>
bundle_problem<Camera> make_bundle_problem(const std::vector<point3>& fixed_points,
                                           const std::vector<std::vector<bundle_observation>>& observations,
                                           const std::vector<bundle_pose>& poses, const Camera& camera,
                                           std::int32_t kind) {
  // The loop below runs to poses.size() and indexes both lists with the same i, so a shorter
  // observation list would be read past its end.
  if (observations.size() != poses.size()) throw std::invalid_argument("bundle problem: one pose per image");
  bundle_problem<Camera> problem;
  problem.fixed_points = fixed_points;
  problem.camera = camera;
  problem.kind = kind;
  std::size_t total = 0;
  for (const auto& list : observations) total += list.size();
  problem.images.reserve(poses.size());
  problem.image_counts.reserve(poses.size());
  problem.observations.reserve(total);
  for (std::size_t i = 0; i < poses.size(); ++i) {
    bundle_image<Camera> image;
    vec3 w;
    // The pose is stored twice, as the vector derived here and as the matrix copied below, and
    // both must describe the same rotation.
    rodrigues_inv(poses[i].rotation, w, nullptr);
    for (int k = 0; k < 3; ++k) image.rotation_vector[k] = w[std::size_t(k)];
    for (int k = 0; k < 9; ++k) image.rotation[k] = poses[i].rotation[std::size_t(k)];
    for (int k = 0; k < 3; ++k) image.translation[k] = poses[i].translation[std::size_t(k)];
    image.intrinsics = camera;
    image.kind = kind;
    image.pose_mode = 2;
    problem.images.push_back(image);
    image_observation_counts counts;
    // Each detection counts as a fixed point, and the other three counts stay 0. The counts split
    // the flat observation list: with 3 and 2 detections, image 0 owns entries 0 to 2 and image 1
    // owns entries 3 and 4.
    counts.fixed_points = std::uint32_t(observations[i].size());
    problem.image_counts.push_back(counts);
    problem.observations.insert(problem.observations.end(), observations[i].begin(), observations[i].end());
  }
  return problem;
}

// The template body lives in this source file, so other translation units can link just the camera
// types instantiated explicitly here; a new camera type needs its own line.
template bundle_problem<rectilinear_camera> make_bundle_problem(const std::vector<point3>&,
                                                                const std::vector<std::vector<bundle_observation>>&,
                                                                const std::vector<bundle_pose>&,
                                                                const rectilinear_camera&, std::int32_t);
template bundle_problem<fisheye_camera> make_bundle_problem(const std::vector<point3>&,
                                                            const std::vector<std::vector<bundle_observation>>&,
                                                            const std::vector<bundle_pose>&, const fisheye_camera&,
                                                            std::int32_t);

namespace {

template <class Camera>
bundle_problem<Camera> adjust(const std::vector<point3>& fixed_points,
                              const std::vector<std::vector<bundle_observation>>& observations,
                              const std::vector<bundle_pose>& poses, const Camera& camera, std::int32_t kind,
                              bool analytic_jacobian) {
  bundle_problem<Camera> result;
  result.failed = false;
  try {
    bundle_problem<Camera> built = make_bundle_problem(fixed_points, observations, poses, camera, kind);
    // From here on result holds the full scene, so a throw from the adjuster still returns that
    // scene with failed set. A throw while building leaves result without points or images.
    std::swap(result, built);
    sparse_bundle_adjuster3<Camera> adjuster(result, analytic_jacobian);
    if (adjuster.failed()) {
      result.failed = true;
    } else {
      // Points and observations keep the values they were built with.
      result.camera = adjuster.camera();
      result.kind = adjuster.kind();
      result.images = adjuster.images();
    }
  } catch (...) {
    // A length mismatch thrown by make_bundle_problem also lands here; the caller sees the flag
    // but not the cause.
    result.failed = true;
  }
  return result;
}

}  // namespace

bundle_problem<rectilinear_camera> rectilinear_bundle_adjust(
    const std::vector<point3>& fixed_points, const std::vector<std::vector<bundle_observation>>& observations,
    const std::vector<bundle_pose>& poses, const rectilinear_camera& camera, std::int32_t kind,
    bool analytic_jacobian) {
  return adjust(fixed_points, observations, poses, camera, kind, analytic_jacobian);
}

bundle_problem<fisheye_camera> fisheye_bundle_adjust(const std::vector<point3>& fixed_points,
                                                     const std::vector<std::vector<bundle_observation>>& observations,
                                                     const std::vector<bundle_pose>& poses,
                                                     const fisheye_camera& camera, std::int32_t kind,
                                                     bool analytic_jacobian) {
  return adjust(fixed_points, observations, poses, camera, kind, analytic_jacobian);
}

}  // namespace kelbo_pmt
