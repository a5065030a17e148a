#include "app/windows/VignettingFit.h"

#include <cmath>
#include <memory>

#include "app/shell/VignetteSamples.h"
#include "app/windows/ParallelImages.h"
#include "calibration/profiles/VesmarRobustSolver.h"

namespace kst {

namespace {

constexpr float kOutlierFraction = 0.02f;

// Weight of the curvature prior that holds the fitted response near its
// mean (sRGB) curve. Without it the fit cannot tell a gamma-encoded
// fall-off from a stronger one seen through a flatter response: with
// every sample's radiance unknown, response(V E L) = (V E L)^g fits the
// data as well as (V^(g/h) E^(g/h) L^(g/h))^h for any h, and the solve
// lands anywhere along that valley.
constexpr float kResponsePrior = 1.0f;

bool IsValid(const Vignetting::ImagingModel& model) { return model.IsInitialized() && model.ParamsFinite(); }

}  // namespace

uint32_t ChooseVignetteParameterCount(const std::vector<VignetteCandidate>& candidates) {
  int best = -1, plausibleBest = -1;
  for (size_t c = 0; c < candidates.size(); ++c) {
    const float e = candidates[c].error;
    if (best < 0 || e < candidates[size_t(best)].error) best = int(c);
    if (candidates[c].plausible && (plausibleBest < 0 || e < candidates[size_t(plausibleBest)].error))
      plausibleBest = int(c);
  }
  if (plausibleBest >= 0) return candidates[size_t(plausibleBest)].parameters;
  if (best < 0) return 0;
  const double bestError = candidates[size_t(best)].error;
  size_t chosen = size_t(best);
  for (size_t j = size_t(best) + 1; j < candidates.size(); ++j)
    if (std::fabs(candidates[j].error - bestError) < double(0.1f) * bestError) chosen = j;
  return candidates[chosen].parameters;
}

VignettingFitResult FitVignetting(PatternCalibration& run, const CalibrationImageLoader& load, int32_t vignetteModel,
                                  bool linear, const VignetteSampleFilter& filter, int threads, uint64_t imageMemory) {
  VignettingFitResult result;
  // Each usable image is read and sampled on its own thread into lists of
  // its own; they join in image order, so the samples and their image
  // slots do not depend on the thread count.
  std::vector<size_t> usable;
  for (size_t i = 0; i < run.images.size(); ++i)
    if (run.IsImageUsable(i)) usable.push_back(i);
  struct Outcome {
    int32_t loadCode = 0;
    bool read = false;
    Vignetting::ImageRecord record;
    Vignetting::SampleGroups lists;
  };
  std::vector<Outcome> outcomes(usable.size());
  ImageBudget budget(imageMemory);
  // The group's images have the size the detection step settled on.
  if (run.profile.ImageWidth() > 0 && run.profile.ImageLength() > 0 && run.profile.LongerSide() <= (1u << 18))
    budget.Sized(int(run.profile.ImageWidth()), int(run.profile.ImageLength()));
  ForEachImage(usable.size(), threads, [&](size_t u) {
    const size_t i = usable[u];
    Outcome& o = outcomes[u];
    const ImageBudget::Hold hold(budget);
    cv::Mat image;
    o.loadCode = load(i, image);
    if (o.loadCode != 0 || image.empty()) return;
    budget.Sized(image.cols, image.rows);
    o.read = true;
    o.record = {int32_t(i), float(image.cols), float(image.rows)};
    // Slot 0 for now: the image's place among the read ones is known
    // only once all are read.
    CollectVignetteSamples(0, o.record, image, run.images[i].samplePositions, o.lists);
    if (filter) filter(i, 0, o.lists);
  });
  Vignetting::ImageRecords images;
  Vignetting::SampleGroups all;
  for (size_t u = 0; u < usable.size(); ++u) {
    Outcome& o = outcomes[u];
    if (o.loadCode != 0) {
      result.status = 3;
      result.loadCode = o.loadCode;
      return result;
    }
    if (!o.read) continue;
    const int32_t slot = int32_t(images.size());
    images.push_back(o.record);
    if (all.size() < o.lists.size()) all.resize(o.lists.size());
    for (size_t k = 0; k < o.lists.size(); ++k)
      for (Vignetting::VignetteSample sample : o.lists[k]) {
        sample.image = slot;
        all[k].push_back(sample);
      }
    Vignetting::SampleGroups().swap(o.lists);
  }
  result.images = images.size();
  for (const auto& list : all) result.samples += list.size();
  NormalizeVignetteSamples(images, run.ImageXCenter(), run.ImageYCenter(), run.FocalLengthX(), run.FocalLengthY(), all);

  // The candidate fits (and, with threads to spare, the final fit for
  // every count the choice may settle on) are independent solves: each
  // runs on a thread of its own and is kept by its parameter count, so
  // the outcome is the same on any number of threads.
  struct Fit {
    bool ok = false;
    bool valid = false;
    bool polynomial = false;
    float error = 0;
    bool plausible = false;
    std::unique_ptr<Vignetting::VesmarRobustSolver> solver;
  };
  auto solve = [&](uint32_t k, const Vignetting::SampleGroups& fitOn, const Vignetting::SampleGroups* testOn) {
    Fit f;
    f.solver = std::make_unique<Vignetting::VesmarRobustSolver>(!linear, k, kOutlierFraction,
                                                                linear ? 0.0f : kResponsePrior, 0.0f);
    f.solver->SetSamples(images, fitOn);
    f.ok = f.solver->Solve();
    if (testOn != nullptr) f.solver->ResetSamples(images, *testOn);
    const Vignetting::ImagingModel& model = f.solver->GetModel(&f.error);
    f.valid = f.ok && IsValid(model);
    f.polynomial = dynamic_cast<const Vignetting::PolynomialVignette*>(&model.Vignette()) != nullptr;
    f.plausible = f.valid && model.IsAcceptable();
    return f;
  };
  const int available = ImageThreadCount(threads, 8);
  Fit finals[3];
  uint32_t M = 0;
  if (vignetteModel == -1) {
    Vignetting::SampleGroups fitSet, testSet;
    SplitVignetteSamples(all, 0.5f, fitSet, testSet);
    // Tasks 0..2: candidates with 3, 2, 1 parameters; 3..5: final fits
    // with 3, 2, 1 parameters, tried ahead only with six threads.
    Fit candidates[3];
    const size_t tasks = available >= 6 ? 6 : 3;
    ForEachImage(tasks, available, [&](size_t t) {
      const uint32_t k = 3 - uint32_t(t % 3);
      if (t < 3)
        candidates[t] = solve(k, fitSet, &testSet);
      else
        finals[t - 3] = solve(k, all, nullptr);
    });
    for (uint32_t t = 0; t < 3; ++t) {
      const Fit& c = candidates[t];
      if (!c.valid) continue;
      if (!c.polynomial) {
        result.status = 4;
        return result;
      }
      result.candidates.push_back({3 - t, c.error, c.plausible});
    }
    M = ChooseVignetteParameterCount(result.candidates);
  } else if (vignetteModel >= 0 && vignetteModel <= 2) {
    M = uint32_t(vignetteModel) + 1;
  }
  if (M < 1) {
    result.status = 2;
    return result;
  }
  result.parameters = M;

  Fit& final = finals[3 - M];
  if (!final.solver) final = solve(M, all, nullptr);
  float e = 0;
  const Vignetting::ImagingModel& model = final.solver->GetModel(&e);
  if (!final.valid) {
    result.status = 1;
    return result;
  }
  const auto* polynomial = dynamic_cast<const Vignetting::PolynomialVignette*>(&model.Vignette());
  if (polynomial == nullptr) {
    result.status = 4;
    return result;
  }
  run.vignette = *polynomial;
  run.vignetteError = e;
  run.vignetteFitted = 1;
  result.error = e;
  return result;
}

}  // namespace kst
