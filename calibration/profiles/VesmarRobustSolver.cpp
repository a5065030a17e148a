/*
 * Fits the vignetting model with an inner solver, ranks the sample groups by how badly they fit,
 * and solves again without the worst. fGroups keeps the full list as given, while fInner may end
 * up with only the kept groups. Once a solve has dropped groups, samples must therefore be set
 * again before the next one. Errors are measured on whatever samples fInner holds at the time.
 */
#include "calibration/profiles/VesmarRobustSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace Vignetting {

MonotonicImagingModel::MonotonicImagingModel(const ImagingModel& model, float radius) {
  // The vignette and response are copies, so the source model keeps its own curves.
  auto vignette = std::make_unique<LookupVignette>(model.Vignette());
  vignette->Table().MakeMonotoneUpTo(radius, true);
  fVignette = std::move(vignette);
  fResponse = model.Response().Clone();
  if (auto* lookup = dynamic_cast<LookupResponse*>(fResponse.get())) {
    if (LookupTable* curve = lookup->MutableCurve()) curve->MakeMonotone(+1);
    // Comes after the curve has been changed, so that the mark covers the new values.
    lookup->MarkStale();
  }
  fExposures = model.Exposures();
  fInitialized = true;
}

VesmarRobustSolver::VesmarRobustSolver(bool fitResponse, uint32_t vignetteTerms, float fraction, float lambda, float mu)
    : fInner(fitResponse, vignetteTerms, lambda, mu), fFraction(fraction) {}

void VesmarRobustSolver::SetSamples(const ImageRecords& images, const SampleGroups& groups) {
  fGroups = groups;
  fInner.SetSamples(images, groups);
}

const ImagingModel& VesmarRobustSolver::GetModel(float* error) { return fInner.GetModel(error); }

bool VesmarRobustSolver::ResetSamples(const ImageRecords& images, const SampleGroups& groups) {
  fGroups = groups;
  fInner.SetSamples(images, groups);
  return fInner.ResetRadiances();
}

uint32_t VesmarRobustSolver::GroupsToDrop(size_t n) const {
  // The product is exact in double; 0.02f lies just below 0.02, so 50
  // groups drop none and 100 drop one.
  const double k = double(n) * double(fFraction);
  // The negated test also catches a NaN product and negative fractions. A fraction of 0.25 drops 2
  // of 10 groups, since 2.5 is cut down.
  if (!(k >= 1.0)) return 0;
  if (k >= double(n)) return uint32_t(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
  return uint32_t(k);
}

std::vector<size_t> VesmarRobustSolver::SelectGroups(size_t keep) const {
  // A group's error is its largest absolute residual: a group with one
  // sample far below the model is as wrong as one far above it.
  const std::vector<float> residuals = fInner.Residuals();
  const SampleGroups& groups = fInner.Groups();
  // A group without samples keeps this lowest value and so ranks as the best fit.
  std::vector<float> error(groups.size(), std::numeric_limits<float>::lowest());
  // Residuals form one flat list, group after group; row runs on across groups and must advance
  // once per sample.
  size_t row = 0;
  for (size_t g = 0; g < groups.size(); ++g)
    for (size_t s = 0; s < groups[g].size(); ++s, ++row) {
      const float r = std::fabs(residuals[row]);
      // A NaN residual ranks as the worst.
      error[g] = std::isnan(r) ? std::numeric_limits<float>::infinity() : std::max(error[g], r);
    }
  std::vector<size_t> order(groups.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Ties go to the earlier group.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return error[a] < error[b]; });
  // With errors 0.3, 0.1, 0.9, 0.1 and keep 3, the ranking 1, 3, 0, 2 is cut to 1, 3, 0 and then
  // sorted to 0, 1, 3.
  order.resize(std::min(keep, order.size()));
  std::sort(order.begin(), order.end());
  return order;
}

bool VesmarRobustSolver::Solve() {
  fDropped = 0;
  fKept.clear();
  // A failure here leaves no kept groups and a drop count of 0.
  if (!fInner.Solve()) return false;
  const size_t n = fGroups.size();
  const uint32_t k = GroupsToDrop(n);
  fKept.resize(n);
  std::iota(fKept.begin(), fKept.end(), size_t(0));
  if (k == 0) return true;

  fKept = SelectGroups(n - k);
  fDropped = k;
  SampleGroups kept;
  kept.reserve(fKept.size());
  // The indices come from fInner's groups but are used on fGroups, so both must hold the same list
  // up to this point.
  for (size_t g : fKept) kept.push_back(fGroups[g]);
  // Taken as a copy, so SetSamples is not handed a list that fInner itself may hold.
  const ImageRecords images = fInner.Images();
  fInner.SetSamples(images, kept);
  if (!fInner.Solve()) return false;
  if (!fInner.NormalizeExposures()) return false;
  fInner.Model().Print();
  return true;
}

bool VesmarRobustSolver::StartFrom(const ImagingModel& model) {
  if (!model.IsInitialized() || !model.ParamsFinite()) return false;
  ImagingModel& own = fInner.Model();
  own.Initialize(uint32_t(model.Exposures().size()));
  // GetParams and SetParams pass a bare pointer without a length, so the counts must agree before
  // any value is moved.
  if (own.ParamCount() != model.ParamCount() || own.Exposures().size() != model.Exposures().size()) return false;
  std::vector<float> params(model.ParamCount());
  model.GetParams(params.data());
  own.SetParams(params.data());
  return true;
}

// The returned reference lasts until the next call. The curve is made monotone only out to the
// largest sample radius.
const MonotonicImagingModel& VesmarRobustSolver::MakeMonotonicModel(float* error) {
  fMonotonic = std::make_unique<MonotonicImagingModel>(fInner.Model(), fInner.MaxSampleRadius());
  if (error) *error = fMonotonic->IsInitialized() ? fInner.RMSError(*fMonotonic) : 0.0f;
  return *fMonotonic;
}

}  // namespace Vignetting
