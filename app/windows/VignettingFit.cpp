#include "app/windows/VignettingFit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "app/shell/VignetteSamples.h"
#include "app/windows/ParallelImages.h"
#include "calibration/profiles/VesmarRobustSolver.h"

namespace kst {

namespace {

constexpr float kOutlierFraction = 0.02f;

// Sample points kept per image at most (the chart's points are thinned
// evenly to about this many).
constexpr size_t kSamplesPerImage = 300;
// The held-out fits only tell whether the photographs show a fall-off at
// all: every kCandidateStride-th sample group of each half serves for
// that. They cannot rank the counts: on renders with a known fall-off and
// 8-bit noise, the test errors of one, two and three terms differ by less
// than their noise even on whole halves, while the fits on all samples
// tell a missing term clearly.
constexpr size_t kCandidateStride = 4;

// Share of the test error without fall-off that a fitted fall-off must
// stay below to count as seen in the photographs. Renders with true
// fall-off and noise reach about 0.3; photographs without a usable
// signal stay near 1.
constexpr float kShownFalloff = 0.9f;

// Weight of the curvature prior that holds the fitted response near its
// mean (sRGB) curve. Without it the fit cannot tell a gamma-encoded
// fall-off from a stronger one seen through a flatter response: with
// every sample's radiance unknown, response(V E L) = (V E L)^g fits the
// data as well as (V^(g/h) E^(g/h) L^(g/h))^h for any h, and the solve
// lands anywhere along that valley.
constexpr float kResponsePrior = 1.0f;

// How many times more two fall-offs may differ beyond the samples' reach
// than within it before fewer terms need more than the usual evidence to
// lose. On renders whose boards stop at two thirds of the corner radius,
// a fall-off's true second term grew 12 to 13 times out there, a spurious
// third 55 times.
constexpr double kExtrapolationAllowance = 8;

// Share of the samples nearer the centre than the radius counted as the
// one the samples reach.
constexpr double kReachQuantile = 0.98;

bool IsValid(const Vignetting::ImagingModel& model) { return model.IsInitialized() && model.ParamsFinite(); }

// The held-out halves: each group goes to one by a hash of its place, so
// that groups given in an order of their own (the chart calibration gives
// the board's) are split the same way whatever else the run drew.
void SplitByPlace(const Vignetting::SampleGroups& all, Vignetting::SampleGroups& first,
                  Vignetting::SampleGroups& second) {
  first.clear();
  second.clear();
  for (size_t g = 0; g < all.size(); ++g) {
    uint64_t z = uint64_t(g) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    ((z >> 63) != 0 ? second : first).push_back(all[g]);
  }
}

}  // namespace

FrameGainFault FrameGainFaultOf(const Vignetting::VignetteModel& vignette, float falling) {
  // The sample positions are normalised so that radius 1 is the frame's
  // farthest corner from the centre; the model takes the squared radius.
  constexpr int kSteps = 512;
  float lowest = vignette.Evaluate(0.0f);
  for (int i = 0; i <= kSteps; ++i) {
    const float r = float(i) / float(kSteps);
    const float gain = vignette.Evaluate(r * r);
    if (!(gain > 0.0f)) return FrameGainFault::kOutOfRange;
    if (r <= falling && gain - lowest > 0.02f) return FrameGainFault::kRises;
    if (!(gain <= 1.05f)) return FrameGainFault::kOutOfRange;
    lowest = std::min(lowest, gain);
  }
  return FrameGainFault::kNone;
}

bool IsFrameGainPlausible(const Vignetting::VignetteModel& vignette, float falling) {
  return FrameGainFaultOf(vignette, falling) == FrameGainFault::kNone;
}

bool IsMeasurablyWorse(const VignetteCandidate& fewer, const VignetteCandidate& more) {
  // Rounding that no noise dithers makes an error shared by every sample
  // of nearly the same value, and so a smooth error in radius that no
  // count of samples averages away: a JPEG's flat areas decode to whole
  // steps, and on renders with one true term a third fitted that
  // staircase, 0.4 % apart from two within the boards and 30 % at the
  // corners. A third term's difference of shape within one step of the
  // values is not in the photographs. The second term is asked no more
  // (see below): on JPEGs of boards within three fifths of the corner
  // radius a true one bent the gain there by 0.09 %, and one term left
  // the corners 0.03 off.
  if (more.parameters > 2 && more.resolution > 0 && GainShapeDifference(fewer, more) < more.resolution) return false;
  const size_t n = fewer.groupErrors.size();
  if (n == 0 || n != more.groupErrors.size() || !(more.noise > 0) || more.parameters <= fewer.parameters)
    return fewer.error > more.error;
  // Nested least-squares fits: a parameter the photographs do not need
  // still lowers the sum of squares, by one noise variance on average, and
  // costs one more in the error of predicting new photographs. So fewer
  // parameters predict worse once their excess passes two variances per
  // parameter left out.
  double excess = 0;
  for (size_t g = 0; g < n; ++g)
    if (std::isfinite(fewer.groupErrors[g]) && std::isfinite(more.groupErrors[g]))
      excess += double(fewer.groupErrors[g]) - double(more.groupErrors[g]);
  // Where the samples stop short of the frame's corners, the terms more
  // has beyond fewer move the gain out there, extrapolated, up to many
  // times what they move it where the samples are, and a small excess over
  // the samples then says little about the corners: with the 8-bit JPEG
  // encoder's errors, which are not independent from sample to sample, a
  // third term passed the bound by twice and sent the corner gain 0.03
  // astray. The excess asked for grows with that magnification, for terms
  // beyond the second only: a lens's fall-off in light bends as two terms
  // do (cos^4 of the angle off axis starts 1 - 2 r^2 + 3 r^4), so one term
  // misses the corners whatever the samples' reach, and on boards within
  // three fifths of the corner radius asking more of the second term left
  // one, 0.015 to 0.03 off there where two were within 0.003.
  const double growth =
      more.parameters <= 2 ? 1.0 : std::max(1.0, ExtrapolationGrowth(fewer, more) / kExtrapolationAllowance);
  return excess > 2.0 * double(more.parameters - fewer.parameters) * more.noise * growth;
}

double ExtrapolationGrowth(const VignetteCandidate& a, const VignetteCandidate& b) {
  if (a.gain.size() != size_t(kGainSteps) + 1 || b.gain.size() != a.gain.size()) return 1;
  const double reach = std::min(a.reach, b.reach);
  double inside = 0, outside = 0;
  for (int i = 0; i <= kGainSteps; ++i) {
    const double d = std::fabs(double(a.gain[size_t(i)]) - double(b.gain[size_t(i)]));
    double& side = double(i) / kGainSteps <= reach ? inside : outside;
    side = std::max(side, d);
  }
  if (outside <= inside) return 1;
  return inside > 0 ? outside / inside : std::numeric_limits<double>::infinity();
}

double GainShapeDifference(const VignetteCandidate& a, const VignetteCandidate& b) {
  if (a.gain.size() != size_t(kGainSteps) + 1 || b.gain.size() != a.gain.size())
    return std::numeric_limits<double>::quiet_NaN();
  double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
  for (int i = 0; i <= kGainSteps && double(i) / kGainSteps <= double(std::min(a.reach, b.reach)); ++i) {
    const double ratio = double(b.gain[size_t(i)]) / double(a.gain[size_t(i)]);
    if (!std::isfinite(ratio)) continue;
    lowest = std::min(lowest, ratio);
    highest = std::max(highest, ratio);
  }
  return highest >= lowest ? highest - lowest : std::numeric_limits<double>::quiet_NaN();
}

uint32_t ChooseVignetteParameterCount(const std::vector<VignetteCandidate>& candidates) {
  int best = -1, plausibleBest = -1;
  for (size_t c = 0; c < candidates.size(); ++c) {
    const float e = candidates[c].error;
    if (best < 0 || e < candidates[size_t(best)].error) best = int(c);
    if (candidates[c].plausible && (plausibleBest < 0 || e < candidates[size_t(plausibleBest)].error))
      plausibleBest = int(c);
  }
  if (plausibleBest >= 0) {
    // A term the samples do not clearly ask for mostly fits noise, and
    // noise in a higher term bends the fall-off most at the frame corners.
    size_t chosen = size_t(plausibleBest);
    for (size_t j = chosen + 1; j < candidates.size(); ++j)
      if (candidates[j].plausible && !IsMeasurablyWorse(candidates[j], candidates[chosen])) chosen = j;
    // A fall-off whose last terms turn it up only past the samples' reach
    // (a fisheye's boards stop far short of its corners) is no reason to
    // keep fewer terms the samples refute: those miss it where the samples
    // are as well, on a fisheye 0.13 off where three terms were 0.01.
    for (bool moved = true; moved;) {
      moved = false;
      size_t next = chosen;
      for (size_t j = 0; j < candidates.size(); ++j) {
        const VignetteCandidate& c = candidates[j];
        if (!c.plausibleInReach || c.parameters <= candidates[chosen].parameters) continue;
        if (next != chosen && c.parameters >= candidates[next].parameters) continue;
        if (IsMeasurablyWorse(candidates[chosen], c)) next = j;
      }
      moved = next != chosen;
      chosen = next;
    }
    return candidates[chosen].parameters;
  }
  if (best < 0) return 0;
  const double bestError = candidates[size_t(best)].error;
  size_t chosen = size_t(best);
  for (size_t j = size_t(best) + 1; j < candidates.size(); ++j)
    if (std::fabs(candidates[j].error - bestError) < double(0.1f) * bestError) chosen = j;
  return candidates[chosen].parameters;
}

VignettingFitResult FitVignetting(PatternCalibration& run, const CalibrationImageLoader& load, int32_t vignetteModel,
                                  bool linear, const VignetteSampleFilter& filter, int threads, uint64_t imageMemory,
                                  const VignetteProgress& progress, const ImageLoadRate& readBytesPerPixel,
                                  const CalibrationImageViewer& view) {
  VignettingFitResult result;
  const auto post = [&](double fraction) {
    if (progress) progress(fraction);
  };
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
    PointSamples taken;
  };
  std::vector<Outcome> outcomes(usable.size());
  ImageBudget budget(imageMemory);
  // Image i's share is posted as its turn comes, in image order and by the
  // calling thread only: the others leave theirs for it to post.
  const size_t n = run.images.size();
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex postLock;
  size_t posted = 0, due = 0;
  const auto postDue = [&] {
    size_t from = 0, to = 0;
    {
      std::lock_guard lock(postLock);
      from = posted;
      to = posted = due;
    }
    for (size_t i = from; i < to; ++i) post(double(i) * 0.5 / double(n));
  };
  // The group's images have the size the detection step settled on.
  if (run.profile.ImageWidth() > 0 && run.profile.ImageLength() > 0 && run.profile.LongerSide() <= (1u << 18))
    budget.Sized(int(run.profile.ImageWidth()), int(run.profile.ImageLength()));
  ForEachImage(usable.size(), threads, [&](size_t u) {
    const size_t i = usable[u];
    Outcome& o = outcomes[u];
    {
      std::lock_guard lock(postLock);
      due = std::max(due, i + 1);
    }
    if (progress && std::this_thread::get_id() == caller) postDue();
    // Slot 0 for now: the image's place among the read ones is known only
    // once all are read.
    const auto keep = [&](const Vignetting::ImageRecord& record, PointSamples& taken) {
      o.read = true;
      o.record = record;
      if (filter) filter(i, 0, taken);
      o.taken = std::move(taken);
    };
    // The samples are a few thousand pixels of the image: where it lies in
    // a cache file, only the rows they need are read, a band at a time,
    // and no image's worth of memory is held.
    bool sampled = false;
    const auto sampleRows = [&](const ImageRows& rows) {
      const Vignetting::ImageRecord record{int32_t(i), float(rows.width), float(rows.height)};
      PointSamples taken;
      if (!CollectVignetteSamples(0, record, rows, run.images[i].samplePositions, taken)) return;
      keep(record, taken);
      sampled = true;
    };
    if (view && view(i, sampleRows) && sampled) return;
    ImageBudget::Hold hold(budget, readBytesPerPixel ? readBytesPerPixel(i) : 0);
    cv::Mat image;
    o.loadCode = load(i, image);
    if (o.loadCode != 0 || image.empty()) return;
    hold.Read(image.cols, image.rows);
    const Vignetting::ImageRecord record{int32_t(i), float(image.cols), float(image.rows)};
    PointSamples taken;
    CollectVignetteSamples(0, record, image, run.images[i].samplePositions, taken);
    keep(record, taken);
  });
  {
    std::lock_guard lock(postLock);
    due = n;
  }
  postDue();
  // A chart yields thousands of sample points per image, far more than a
  // fall-off of three terms needs; the fit's cost grows with them. Every
  // stride-th point of the chart is kept, the same points in every image
  // so that each group still sees its point in several images, and the
  // kept points cover the whole board and so the radii it spans.
  size_t perImage = 0;
  for (const Outcome& o : outcomes) {
    size_t n = 0;
    const auto& samples = o.taken.samples;
    for (size_t j = 0; j < samples.size(); ++j) n += j == 0 || samples[j].first != samples[j - 1].first;
    perImage = std::max(perImage, n);
  }
  size_t stride = std::max<size_t>(1, (perImage + kSamplesPerImage - 1) / kSamplesPerImage);
  // Consecutive points cycle through red, green and blue.
  if (stride % 3 == 0) ++stride;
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
    const size_t kept = (o.taken.points + stride - 1) / stride;
    if (all.size() < kept) all.resize(kept);
    for (auto [k, sample] : o.taken.samples) {
      if (k % stride != 0) continue;
      sample.image = slot;
      all[k / stride].push_back(sample);
    }
    o.taken = {};
  }
  result.images = images.size();
  for (const auto& list : all) result.samples += list.size();
  // Samples on whole steps of the 8-bit values lie where their four
  // pixels are equal; the median value is where one step is converted
  // into gain.
  bool undithered = false;
  float medianValue = 0;
  {
    std::vector<float> values;
    size_t whole = 0;
    for (const auto& list : all)
      for (const Vignetting::VignetteSample& sample : list) {
        const double step = double(sample.value) * 255;
        whole += std::fabs(step - std::round(step)) < 1e-3;
        values.push_back(sample.value);
      }
    if (!values.empty()) {
      undithered = double(whole) > kUnditheredShare * double(values.size());
      std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
      medianValue = values[values.size() / 2];
    }
  }
  // The fit reacts to the last bits of its inputs (where its rounds stop),
  // and the geometry comes from a solve whose last bits depend on its
  // start: the centre and focal lengths are taken to a millionth of the
  // frame, so that the same photographs give the same fall-off.
  const auto settle = [](double v) { return std::ldexp(std::round(std::ldexp(v, 20)), -20); };
  NormalizeVignetteSamples(images, settle(run.ImageXCenter()), settle(run.ImageYCenter()), settle(run.FocalLengthX()),
                           settle(run.FocalLengthY()), all);
  // The radius the samples reach: all but the farthest few, which alone
  // cannot pin the fall-off down there.
  float reach = 1;
  {
    std::vector<float> radii;
    for (const auto& list : all)
      for (const Vignetting::VignetteSample& sample : list) radii.push_back(std::hypot(sample.x, sample.y));
    if (!radii.empty()) {
      const size_t k = std::min(radii.size() - 1, size_t(double(radii.size()) * kReachQuantile));
      std::nth_element(radii.begin(), radii.begin() + long(k), radii.end());
      reach = std::min(1.0f, radii[k]);
    }
  }

  // The fits are independent solves: each runs on a thread of its own and
  // is kept by its parameter count, so the outcome is the same on any
  // number of threads.
  struct Fit {
    bool ok = false;
    bool valid = false;
    bool polynomial = false;
    float error = 0;
    bool plausible = false;
    bool frameGain = false;
    // Fits on all samples: per group of `all` its sum of squared residuals
    // (NaN when dropped), and the noise variance per sample.
    std::vector<float> groupErrors;
    double noise = 0;
    std::unique_ptr<Vignetting::VesmarRobustSolver> solver;
  };
  auto solve = [&](uint32_t k, const Vignetting::SampleGroups& fitOn, const Vignetting::SampleGroups* testOn,
                   const Fit* start = nullptr) {
    Fit f;
    f.solver = std::make_unique<Vignetting::VesmarRobustSolver>(!linear, k, kOutlierFraction,
                                                                linear ? 0.0f : kResponsePrior, 0.0f);
    if (start != nullptr && start->valid && start->solver) f.solver->StartFrom(start->solver->GetModel(nullptr));
    f.solver->SetSamples(images, fitOn);
    f.ok = f.solver->Solve();
    if (testOn != nullptr)
      f.solver->ResetSamples(images, *testOn);
    else if (f.ok)
      f.ok = f.solver->RefitRadiances();
    const Vignetting::ImagingModel& model = f.solver->GetModel(&f.error);
    f.valid = f.ok && IsValid(model);
    f.polynomial = dynamic_cast<const Vignetting::PolynomialVignette*>(&model.Vignette()) != nullptr;
    f.frameGain = f.valid && IsFrameGainPlausible(model.Vignette());
    f.plausible = f.frameGain && model.IsAcceptable();
    if (testOn == nullptr && f.valid) {
      // The sample rows come first, group by group of those kept.
      const Vignetting::VesmarSolver& inner = f.solver->Inner();
      const std::vector<float> residuals = inner.Residuals();
      const std::vector<size_t>& kept = f.solver->KeptGroups();
      f.groupErrors.assign(fitOn.size(), std::numeric_limits<float>::quiet_NaN());
      size_t row = 0;
      double squares = 0;
      for (size_t j = 0; j < kept.size() && j < inner.Groups().size(); ++j) {
        double sum = 0;
        for (size_t n = 0; n < inner.Groups()[j].size() && row < residuals.size(); ++n, ++row)
          sum += double(residuals[row]) * residuals[row];
        f.groupErrors[kept[j]] = float(sum);
        squares += sum;
      }
      // Less one unknown per radiance, exposure and model parameter.
      const double free = double(row) - double(kept.size()) - double(model.ParamCount());
      f.noise = free > 0 ? squares / free : 0;
    }
    return f;
  };
  const int available = ImageThreadCount(threads, 4);
  Fit finals[3];
  uint32_t M = 0;
  // Whether the count chosen rises past the samples' reach, which the
  // choice weighed.
  bool pastReach = false;
  if (vignetteModel == -1) {
    Vignetting::SampleGroups fitSet, testSet;
    SplitByPlace(all, fitSet, testSet);
    for (Vignetting::SampleGroups* half : {&fitSet, &testSet}) {
      Vignetting::SampleGroups thinned;
      for (size_t g = 0; g < half->size(); g += kCandidateStride) thinned.push_back(std::move((*half)[g]));
      half->swap(thinned);
    }
    // Task 0: no fall-off at all, the yardstick of the held-out fits; tasks
    // 1..3: held-out fits with 3, 2, 1 parameters, each followed at once by
    // the fit of its count on all samples where its own test error shows a
    // fall-off, which settles that the photographs show one (the others
    // wait for the verdict below). A fit on all samples starts where its
    // held-out fit ended, on an eighth of the same samples: a round or two
    // instead of a solve from the initial model. The yardstick, the
    // quickest fit, is the first task taken, so a count waits for it only
    // while it runs, on any number of threads.
    Fit heldOut[3], flat;
    std::atomic<bool> flatDone{false};
    bool early[3] = {false, false, false};
    const auto shows = [&](const Fit& h) { return !h.valid || !flat.valid || h.error < kShownFalloff * flat.error; };
    ForEachImage(4, available, [&](size_t t) {
      if (t == 0) {
        struct Done {
          std::atomic<bool>& done;
          ~Done() {
            done = true;
            done.notify_all();
          }
        } done{flatDone};
        flat = solve(0, fitSet, &testSet);
        return;
      }
      const size_t c = t - 1;
      heldOut[c] = solve(3 - uint32_t(c), fitSet, &testSet);
      if (!heldOut[c].valid || !heldOut[c].polynomial) return;
      flatDone.wait(false);
      if (!shows(heldOut[c])) return;
      finals[c] = solve(3 - uint32_t(c), all, nullptr, &heldOut[c]);
      early[c] = true;
    });
    for (int k = 0; k < 3; ++k) post(0.9);
    // A fall-off that barely lowers the error on the test half against
    // none at all is not in the photographs (uneven light, a board far
    // from the corners); its shape is then noise, often wildly wrong at
    // the corners.
    bool shown = !flat.valid, any = false, seen[3] = {false, false, false};
    for (uint32_t t = 0; t < 3; ++t) {
      const Fit& h = heldOut[t];
      if (h.valid && !h.polynomial) {
        result.status = 4;
        return result;
      }
      seen[t] = shows(h);
      if (h.valid && seen[t]) shown = true;
      any = any || h.valid;
    }
    if (any && !shown) {
      result.status = 5;
      return result;
    }
    // Then the counts not fitted on all samples yet; the count is chosen
    // among the three.
    std::vector<size_t> late;
    for (size_t t = 0; t < 3; ++t)
      if (!early[t]) late.push_back(t);
    ForEachImage(late.size(), available, [&](size_t j) {
      const size_t t = late[j];
      finals[t] = solve(3 - uint32_t(t), all, nullptr, &heldOut[t]);
    });
    for (uint32_t t = 0; t < 3; ++t) {
      const Fit& c = finals[t];
      if (!c.valid) continue;
      if (!c.polynomial) {
        result.status = 4;
        return result;
      }
      VignetteCandidate candidate{3 - t, c.error, c.plausible && seen[t], c.groupErrors, c.noise, {}, reach};
      const Vignetting::ImagingModel& model = c.solver->GetModel(nullptr);
      candidate.plausibleInReach = seen[t] && model.IsAcceptable() && IsFrameGainPlausible(model.Vignette(), reach);
      for (int i = 0; i <= kGainSteps; ++i) {
        const float r = float(i) / float(kGainSteps);
        candidate.gain.push_back(model.Vignette().Evaluate(r * r));
      }
      if (undithered) {
        // One step of the values over the slope of value in log gain.
        const std::unique_ptr<Vignetting::ResponseCurve> response = model.Response().Clone();
        const double u = response->Inverse(medianValue);
        const double slope = double(response->Derivative(float(u))) * u;
        if (std::isfinite(slope) && slope > 0) candidate.resolution = (1.0 / 255) / slope;
      }
      result.candidates.push_back(std::move(candidate));
    }
    M = ChooseVignetteParameterCount(result.candidates);
    for (const VignetteCandidate& c : result.candidates)
      if (c.parameters == M) pastReach = !c.plausible && c.plausibleInReach;
  } else if (vignetteModel >= 0 && vignetteModel <= 2) {
    M = uint32_t(vignetteModel) + 1;
  }
  if (M < 1) {
    result.status = 2;
    return result;
  }
  post(0.95);

  // The fit must hold over the whole frame; the automatic choice falls
  // back to fewer terms when it does not, a count the settings fix gets no
  // second try.
  const uint32_t lowest = vignetteModel == -1 ? 1 : M;
  Fit* final = nullptr;
  bool anyValid = false, allRise = true;
  for (uint32_t k = M; k >= lowest && final == nullptr; --k) {
    Fit& f = finals[3 - k];
    if (!f.solver) f = solve(k, all, nullptr);
    if (!f.valid) continue;
    if (!f.polynomial) {
      result.status = 4;
      return result;
    }
    anyValid = true;
    if (f.frameGain || (pastReach && k == M)) {
      final = &f;
      M = k;
    } else {
      allRise = allRise && FrameGainFaultOf(f.solver->GetModel(nullptr).Vignette()) == FrameGainFault::kRises;
    }
  }
  result.parameters = M;
  if (final == nullptr) {
    // A fall-off that rises again is the fit's verdict on the light, not a
    // want of it in the photographs.
    result.status = !anyValid ? 1 : allRise ? 7 : 5;
    return result;
  }
  float e = 0;
  const Vignetting::ImagingModel& model = final->solver->GetModel(&e);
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
