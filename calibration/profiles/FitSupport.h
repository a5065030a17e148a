#pragma once

// Steps the rectilinear and the fisheye fits share. The two runs differ in
// their camera record and its projection, not in how they score candidates,
// check an adjusted camera or store what a fit found; the templates take the
// concrete run so that its own projection (which hides the base's) is used.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "calibration/profiles/RectiPatternCalibration.h"

namespace fit_support {

using ChartMask = RectiPatternCalibration::ChartMask;

// The halves are scored on the points they left out: scoring on the
// fitted points would always favour the model with the most parameters.
inline ChartMask Complement(const ChartMask& mask) {
  ChartMask out(mask.size());
  for (size_t k = 0; k < mask.size(); ++k) out[k] = !mask[k];
  return out;
}

// Runs task(k) for every k in [0, count) on the worker threads. The
// candidates of an automatic search are independent fits on copies of the
// run, each keeping its result in a slot of its own, so the outcome does not
// depend on the thread count. The first failure (in index order) is
// rethrown once every task has stopped.
template <class Task>
void ForEachCandidate(size_t count, const Task& task) {
  std::vector<std::exception_ptr> failures(count);
  cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
    for (int k = range.start; k < range.end; ++k) {
      try {
        task(static_cast<size_t>(k));
      } catch (...) {
        failures[static_cast<size_t>(k)] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

template <class Run>
int32_t FitForMode(Run& run, int32_t mode, bool fourChannel, const ChartMask& mask) {
  if (mode == 0) return run.FitGeometric(run.images, run.chart, mask);
  return fourChannel ? run.FitChromaticFourChannel(run.images, run.chart, mask)
                     : run.FitChromatic(run.images, run.chart, mask);
}

// Adjuster camera of a pixel record: focal lengths, centre and the first
// two radial terms; any further terms stay 0.
template <class Camera, class Record>
Camera SolverCamera(const Record& r) {
  Camera camera;
  camera.focal[0] = r.focalX;
  camera.focal[1] = r.focalY;
  camera.centre[0] = r.centerX;
  camera.centre[1] = r.centerY;
  camera.coefficients[0] = r.radial1;
  camera.coefficients[1] = r.radial2;
  return camera;
}

// Observation `index` of a bundle problem at image point p.
inline kelbo_pmt::bundle_observation Observation(int32_t index, const HomogeneousPoint& p) {
  kelbo_pmt::bundle_observation o;
  o.point_index = index;
  o.observed[0] = p.x / p.w;
  o.observed[1] = p.y / p.w;
  return o;
}

inline kelbo_pmt::bundle_pose StartPose(const ImagePose& pose) {
  kelbo_pmt::bundle_pose start;
  start.rotation = kelbo_pmt::euler_to_rotation(pose.rotation);
  start.translation = pose.translation;
  return start;
}

// Appends a candidate's held-out residuals (pixels) to an automatic
// search's tally: against the mean of the main model's lists after a
// geometric fit (mode 0), red, green and blue after a chromatic one.
inline void AddHeldOutResiduals(const RectiPatternCalibration& candidate, int32_t mode, const ChartMask& heldOut,
                                std::vector<double>& out) {
  if (mode == 0) {
    candidate.PointResiduals(CornerSet::kGrey, heldOut, out, true);
    return;
  }
  for (int channel : {1, 0, 2}) candidate.PointResiduals(channel, heldOut, out);
}

// Focal lengths and centre of an adjuster camera: finite, positive, and the
// centre inside the image. Infinite values are as unusable as NaN ones.
template <class Camera>
bool IsCameraGeometryValid(const Camera& camera, const TCameraProfile& profile) {
  for (double v : {camera.focal[0], camera.focal[1], camera.centre[0], camera.centre[1]})
    if (!std::isfinite(v)) return false;
  if (!(camera.centre[0] > FLT_EPSILON && camera.centre[0] < profile.ImageWidth())) return false;
  if (!(camera.centre[1] > FLT_EPSILON && camera.centre[1] < profile.ImageLength())) return false;
  return camera.focal[0] > FLT_EPSILON && camera.focal[1] > FLT_EPSILON;
}

// Record in pixels -> centre by the image size, focal lengths by the longer
// side.
template <class Record>
Record NormalisedRecord(const Record& record, const TCameraProfile& profile) {
  Record out = record;
  const double L = profile.LongerSide();
  out.centerX = record.centerX / profile.ImageWidth();
  out.centerY = record.centerY / profile.ImageLength();
  out.focalX = record.focalX / L;
  out.focalY = record.focalY / L;
  return out;
}

// `model` := the chart's grey corners through `project(chart point, out)`;
// false at the first point without an image (the list then holds those
// before it).
template <class Project>
bool ProjectChartCorners(PointList& model, const CornerSet& chart, Project project) {
  model.clear();
  model.reserve(chart.corners.size());
  for (const HomogeneousPoint& c : chart.corners) {
    HomogeneousPoint p;
    if (!project(HomogeneousPoint{c.x / c.w, c.y / c.w, 0}, p)) return false;
    model.push_back(p);
  }
  return true;
}

// The image's vignette sample positions: the chart's samples through
// `project`, corrected by the residuals of their cell's corners. Samples
// reach past the board into its margin, where a steeply seen chart may put
// one behind the camera: such a sample gets a NaN position (the samplers
// skip it) instead of failing the fit, so that positions stay paired with
// the chart's samples index by index.
template <class Project>
bool ProjectSamplePositions(CornerSet& image, const CornerSet& chart, Project project) {
  image.samplePositions.clear();
  size_t count = 0;
  for (const SampleCell& cell : chart.sampleCells) count += cell.samples.size();
  image.samplePositions.reserve(count);
  for (const SampleCell& cell : chart.sampleCells) {
    const RectiPatternCalibration::CellCorrection correction =
        RectiPatternCalibration::PrepareCellCorrection(cell, image);
    for (const HomogeneousPoint& s : cell.samples) {
      HomogeneousPoint p;
      if (!project(HomogeneousPoint{s.x / s.w, s.y / s.w, 0}, p)) {
        image.samplePositions.push_back({NAN, NAN, 1});
        continue;
      }
      image.samplePositions.push_back(RectiPatternCalibration::CorrectSamplePoint(correction, p));
    }
  }
  return true;
}

// Grey model corners and vignette sample positions of the used images under
// `record` and the refined poses. Poses and positions are all checked
// before anything is stored, so that a failed fit leaves the run as it was.
template <class Run, class Record>
bool StoreGeometricModels(Run& run, std::vector<CornerSet>& sets, const CornerSet& chart, const Record& record,
                          const std::vector<size_t>& used, const std::vector<ImagePose>& refined) {
  std::vector<CornerSet> written;
  written.reserve(used.size());
  for (size_t n = 0; n < used.size(); ++n) {
    CornerSet set = sets[used[n]];
    if (!run.ProjectChart(CornerSet::kGrey, set, chart, record, refined[n])) return false;
    if (run.projectSamples) {
      if (!run.ProjectVignetteSamples(set, chart, record, refined[n])) return false;
    } else {
      set.samplePositions.clear();
    }
    written.push_back(std::move(set));
  }
  for (size_t n = 0; n < used.size(); ++n) {
    run.poses[used[n]] = refined[n];
    sets[used[n]].modelCorners = std::move(written[n].modelCorners);
    sets[used[n]].samplePositions = std::move(written[n].samplePositions);
  }
  return true;
}

// Green model corners (channel list 0) of the used images under the green
// record and the refined poses, stored with the poses only when every image
// projects: a pose the chart lies behind leaves the run untouched.
template <class Run, class Record>
bool StoreGreenModels(Run& run, std::vector<CornerSet>& sets, const CornerSet& chart, const Record& green,
                      const std::vector<size_t>& used, const std::vector<ImagePose>& refined) {
  std::vector<PointList> greenModels(used.size());
  for (size_t n = 0; n < used.size(); ++n) {
    CornerSet scratch;
    if (!run.ProjectChart(0, scratch, chart, green, refined[n])) return false;
    greenModels[n] = std::move(scratch.channelModelCorners[0]);
  }
  for (size_t n = 0; n < used.size(); ++n) {
    run.poses[used[n]] = refined[n];
    sets[used[n]].channelModelCorners[0] = std::move(greenModels[n]);
  }
  return true;
}

}  // namespace fit_support
