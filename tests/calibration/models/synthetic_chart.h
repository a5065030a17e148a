/*
 * Builds every scene from one seeded generator, view by view: a pose is drawn, the corners are
 * projected through the caller's function, then the pose is disturbed to give the optimiser its
 * start. The order of the draws is part of the result, so an added or moved draw changes all that
 * follows.
 */
#pragma once
// Synthetic chart scenes for the bundle adjuster's tests and benchmark: a
// flat grid of corners seen from several poses through a known camera, with
// Gaussian noise on the detected positions.

#include <cmath>
#include <random>
#include <vector>

#include "calibration/models/bundle/bundle_problem.h"
#include "calibration/models/models/rotations.h"

namespace synthetic {

using namespace kelbo_pmt;

// The three per-view lists run in parallel: entry v of each belongs to the same view.
struct scene {
  std::vector<point3> corners;
  std::vector<std::vector<bundle_observation>> observations;
  std::vector<bundle_pose> truth_poses;
  std::vector<bundle_pose> start_poses;
  int width = 1280;
  int height = 960;
};

template <class Camera, class Project>
scene make_scene(const Camera& truth, int views, double noise, unsigned seed, Project project, double tilt = 0.45,
                 int cols = 10, int rows = 7, double spacing = 40.0, double distance = 700.0) {
  scene s;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) s.corners.push_back({c * spacing, r * spacing, 0.0});
  const double cx = (cols - 1) * spacing / 2, cy = (rows - 1) * spacing / 2;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(-tilt, tilt), shift(-120, 120), depth(0.85, 1.25);
  std::normal_distribution<double> gauss(0.0, noise);
  std::uniform_real_distribution<double> jitter(-0.03, 0.03);
  for (int v = 0; v < views; ++v) {
    bundle_pose pose;
    const vec3 euler{angle(rng) * 0.5, angle(rng), angle(rng)};
    const mat3 R = euler_to_rotation(euler);
    const double d = distance * depth(rng);
    const double target[3] = {shift(rng), shift(rng) * 0.8, d};
    for (int k = 0; k < 9; ++k) pose.rotation[k] = R[k];
    // Chosen so that the middle of the chart, not its first corner, lands on target; rotation then
    // turns the chart about its middle. By default it reaches at most 216 from there, so at 595 or
    // more every depth stays positive.
    for (int k = 0; k < 3; ++k) pose.translation[k] = target[k] - (R[3 * k] * cx + R[3 * k + 1] * cy);
    std::vector<bundle_observation> obs;
    for (std::size_t i = 0; i < s.corners.size(); ++i) {
      const point3& X = s.corners[i];
      double Xc[3];
      for (int k = 0; k < 3; ++k)
        Xc[k] = R[3 * k] * X[0] + R[3 * k + 1] * X[1] + R[3 * k + 2] * X[2] + pose.translation[k];
      double u, w;
      project(truth, Xc[0] / Xc[2], Xc[1] / Xc[2], &u, &w);
      // The frame test uses the position before noise, so a stored one may lie slightly outside.
      // Skipped corners leave gaps, hence point_index, and draw no noise, so the camera also
      // influences later views.
      if (u < 0 || w < 0 || u >= s.width || w >= s.height) continue;
      bundle_observation o;
      o.point_index = int(i);
      o.observed[0] = u + gauss(rng);
      o.observed[1] = w + gauss(rng);
      obs.push_back(o);
    }
    s.observations.push_back(obs);
    s.truth_poses.push_back(pose);
    // Start pose: a little off in rotation and distance, as a planar fit
    // through a wrong camera would give.
    bundle_pose start;
    const mat3 E = euler_to_rotation(vec3{jitter(rng), jitter(rng), jitter(rng)});
    mat3 Rs;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += E[3 * i + k] * R[3 * k + j];
        Rs[3 * i + j] = sum;
      }
    for (int k = 0; k < 9; ++k) start.rotation[k] = Rs[k];
    // Each component gets its own factor, within 3 percent.
    for (int k = 0; k < 3; ++k) start.translation[k] = pose.translation[k] * (1.0 + jitter(rng));
    s.start_poses.push_back(start);
  }
  return s;
}

}  // namespace synthetic
