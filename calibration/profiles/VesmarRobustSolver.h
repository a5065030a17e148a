#pragma once

// The vignetting fit as the calibration command runs it: one solve on all
// sample groups, a second on all but the worst-fitting share of them, and
// exposures normalised on the result. The samples can be exchanged while
// keeping the model, to measure its error on other groups.

#include <cstdint>
#include <memory>

#include "calibration/profiles/VignettingSolver.h"

namespace Vignetting {

// A copy of a model with its vignette tabulated and made non-increasing up
// to a radius, and its response (when tabulated) made non-decreasing.
class MonotonicImagingModel : public ImagingModel {
 public:
  MonotonicImagingModel(const ImagingModel& model, float radius);
};

class VesmarRobustSolver : public Solver {
 public:
  VesmarRobustSolver(bool fitResponse, uint32_t vignetteTerms, float fraction, float lambda = 0.0f, float mu = 0.0f);

  void SetSamples(const ImageRecords& images, const SampleGroups& groups) override;
  bool Solve() override;
  const ImagingModel& GetModel(float* error = nullptr) override;
  // New groups for the fitted model: radiances refitted, model unchanged.
  // False when the groups cannot be used with the model.
  virtual bool ResetSamples(const ImageRecords& images, const SampleGroups& groups);
  // Owned by the solver; replaces the previous one.
  virtual const MonotonicImagingModel& MakeMonotonicModel(float* error = nullptr);

  // The next Solve starts from `model`'s parameters, a model of the same
  // terms fitted to other samples of the same images, instead of the
  // initial model; false (nothing changed) when its parameters do not fit.
  bool StartFrom(const ImagingModel& model);
  // Groups dropped by the last Solve.
  uint32_t DroppedGroups() const { return fDropped; }
  // How many of n groups a solve drops.
  uint32_t GroupsToDrop(size_t n) const;
  // Indices (into the groups last given) of the groups the second solve
  // kept, ascending.
  const std::vector<size_t>& KeptGroups() const { return fKept; }
  const VesmarSolver& Inner() const { return fInner; }
  // Radiances of the groups kept refitted to the model as it stands: the
  // exposures normalised at the end of a solve no longer match them.
  bool RefitRadiances() { return fInner.ResetRadiances(); }

 private:
  std::vector<size_t> SelectGroups(size_t keep) const;

  VesmarSolver fInner;
  float fFraction;
  SampleGroups fGroups;
  std::unique_ptr<MonotonicImagingModel> fMonotonic;
  uint32_t fDropped = 0;
  std::vector<size_t> fKept;
};

}  // namespace Vignetting
