/*
 * Evens out brightness steps along the lines where the tiles of an image meet. StitchImage builds
 * a Grid of seams and lets each interior Seam measure the pixels on both sides and fit a model of
 * the step. StitchReconcile then adjusts the seams where they cross, and wz_stage_apply_deltas
 * blends the deltas from a tile's four sides over its pixels. Fitting ends before any pixel is
 * written, so one seam's correction cannot disturb another's measurement. The opcode's Apply
 * drives this, with the image in a log encoding meanwhile if log mode is on.
 */
#include "raw/pipe/wz_tile_stitch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_matrix_nr.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/simd/wz_encodings.h"
#include "raw/stages/wz_noise_flatten.h"

using wz_stitch::Delta;
using wz_stitch::Grid;
using wz_stitch::Sample;
using wz_stitch::Seam;

namespace {

// A negative without a usable noise profile still gets a floor of a few
// codes, so that only seams within the noise are touched.
const dng_noise_function kStitchDefaultNoise(0.0, (4.0 / 65535.0) * (4.0 / 65535.0));

real64 StitchPoly(const real64* c, uint32 degree, real64 u) {
  real64 v = 0.0, p = 1.0;
  for (uint32 k = 0; k <= degree; ++k, p *= u) v += c[k] * p;
  return v;
}

// Least squares of rows (1, t, .., t^degree) against targets; false when
// there is nothing to solve.
bool StitchLeastSquares(const std::vector<real64>& t, const std::vector<real64>& target, uint32 degree,
                        real64* coefficients) {
  // The matrix and vector types count from 1, hence the + 1 on their indices, while t, target and
  // coefficients count from 0.
  const uint32 n = uint32(t.size()), m = degree + 1;
  if (n == 0) return false;
  dng_matrix_nr a(n, m);
  dng_vector_nr b(n);
  for (uint32 i = 0; i < n; ++i) {
    real64 p = 1.0;
    for (uint32 k = 0; k < m; ++k, p *= t[i]) a(i + 1, k + 1) = p;
    b[i + 1] = target[i];
  }
  const dng_vector_nr x = dng_matrix_nr_solve(a, b);
  // A NaN or infinite coefficient becomes 0, since it would otherwise spread to every value
  // computed from the polynomial.
  for (uint32 k = 0; k < m; ++k) coefficients[k] = std::isfinite(x[k + 1]) ? x[k + 1] : 0.0;
  return true;
}

// A negative phase accepts the valid samples of all four phases together.
bool StitchInPhase(const Sample& s, int32 phase) { return s.fValid && (phase < 0 || s.fPhase == phase); }

// The entries of a seam's delta lists that belong to phase k: the list of
// distance parity (k xor position) & 1, from the entry whose coordinate
// along the seam has parity k >> 1, every second one.
struct StitchPhaseEntries {
  uint32 list, first;
};
StitchPhaseEntries StitchEntries(const Seam& seam, uint32 k) {
  // For a seam at position 101 that begins at 40, k = 2 gives list (2 ^ 101) & 1 = 1 and first = 0
  // ^ 1 = 1, so the entries start at coordinate 41, which is odd as k >> 1 asks.
  return {uint32((int32(k) ^ seam.fPosition) & 1), uint32((seam.fBegin & 1) ^ ((k >> 1) & 1))};
}

}  // namespace

real64 wz_stitch_noise_threshold::Evaluate(real64, const dng_noise_function& noise) const {
  // The value plays no part here. With the default noise, whose deviation is 4/65535 at every
  // signal, a factor of 2 allows a step of 8/65535.
  return fFactor * noise.Evaluate(0.0);
}

wz_contrast_noise_threshold::wz_contrast_noise_threshold(real64 ratio, real64 factor) : fRatio(ratio), fFactor(factor) {
  // Written as a negation so that a NaN ratio is refused as well.
  if (!(ratio > 1.0)) dng_throw_program_error("Expected contrast > 1");
}

real64 wz_contrast_noise_threshold::Evaluate(real64 value, const dng_noise_function& noise) const {
  // The value arrives log encoded, but contrast and noise are linear quantities. Both are applied
  // to the decoded value and encoded again, and the larger of the two encoded steps is the limit.
  const real64 v = log_decode_unit(value);
  return std::max(log_encode_unit(fRatio * v) - value, log_encode_unit(v + fFactor * noise.Evaluate(0.0)) - value);
}

StitchParams::StitchParams(std::unique_ptr<wz_stitch_parameters> params, const dng_noise_function& noise)
    : fParams(std::move(params)), fNoise(noise) {
  if (!fParams) dng_throw_program_error("Bad model params.");
  // Negative limits stand for automatic ones and are replaced here.
  if (fParams->fDarkLimit < 0.0) fParams->fDarkLimit = 0.0;
  // With the default noise the automatic bright limit is 1 - 8/65535, and heavy noise cannot pull
  // it below 0.6. NoiseLevel reads fLogMode and fNoise, so both members must be set by now.
  if (fParams->fBrightLimit < 0.0) fParams->fBrightLimit = std::max(0.6, 1.0 - 2.0 * NoiseLevel(1.0));
  if (!fParams->fMismatchThreshold) fParams->fMismatchThreshold = std::make_unique<wz_stitch_noise_threshold>(2.0);
  if (!fParams->fModelThreshold) fParams->fModelThreshold = std::make_unique<wz_stitch_noise_threshold>(1.0);
}

// The noise function takes linear signal, so a log encoded x is decoded first. The result is a
// linear deviation, which matches the one from wz_stitch_robust_stats.
real64 StitchParams::NoiseLevel(real64 x) const { return fNoise.Evaluate(fParams->fLogMode ? log_decode_unit(x) : x); }

namespace wz_stitch {

void wz_stitch_robust_stats(const std::vector<real64>& values, real64& mean, uint32 trim, bool log, real64& deviation) {
  // This guarantees that at least one value is left after trimming, so the divisions by n below
  // are sound.
  if (2 * size_t(trim) >= values.size()) dng_throw_program_error("bad rank");
  // Sorting a copy matters: Seam::Fit reads the values nearest the seam from the same vector by
  // index after this call.
  std::vector<real64> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  real64 sum = 0.0, sum2 = 0.0;
  const size_t n = sorted.size() - 2 * trim;
  for (size_t i = trim; i < sorted.size() - trim; ++i) {
    sum += sorted[i];
    // In log mode the mean stays in the encoding of the input while the deviation is taken from
    // decoded values, so the two results are on different scales.
    const real64 v = log ? log_decode_unit(sorted[i]) : sorted[i];
    sum2 += v * v;
  }
  mean = sum / real64(n);
  real64 linearMean = 0.0;
  for (size_t i = trim; i < sorted.size() - trim; ++i) linearMean += log ? log_decode_unit(sorted[i]) : sorted[i];
  linearMean /= real64(n);
  // Rounding can make the variance of nearly equal values slightly negative, which the lower bound
  // keeps away from the square root.
  deviation = std::sqrt(std::max(0.0, sum2 / real64(n) - linearMean * linearMean));
}

Sample StitchModel::Apply(const Sample& sample, real64 x) const {
  Sample s = sample;
  if (!fEnabled) return s;
  // Each side moves half of the predicted step, so both meet in the middle: with 0.50 before and
  // 0.52 after, a perfect model brings both to 0.51.
  s.fNear[0] += 0.5 * Evaluate(sample.fNear[0], x);
  s.fNear[2] += 0.5 * EvaluateOther(sample.fNear[2], x);
  return s;
}

real64 StitchModel::Score(const std::vector<Sample>& samples, int32 phase, real64& meanResidual,
                          const StitchParams& params) const {
  // Seam::Fit stores two samples for each position along the seam, so half the size is the seam's
  // length.
  if (samples.size() & 1) dng_throw_program_error("bad samples size");
  const int32 positions = int32(samples.size() / 2);
  uint32 count = 0, improved = 0, worsened = 0;
  uint32 thirdCount[3] = {}, thirdWorse[3] = {}, phaseCount[4] = {}, phaseWorse[4] = {};
  real64 gain = 0.0, loss = 0.0, residual = 0.0;
  for (const Sample& s : samples) {
    if (!StitchInPhase(s, phase)) continue;
    const real64 x = positions > 1 ? real64(s.fPosition) / real64(positions - 1) : 0.0;
    const real64 e = std::fabs(s.fNear[0] - s.fNear[2]);
    const Sample c = Apply(s, x);
    const real64 w = std::fabs(c.fNear[2] - c.fNear[0]);
    // The index runs over the three thirds of the seam; for 300 positions, position 150 falls in
    // third 1.
    const uint32 third = uint32(std::min(2, 3 * s.fPosition / std::max(positions, 1)));
    ++count, ++thirdCount[third], ++phaseCount[s.fPhase];
    if (w <= e) {
      ++improved, gain += e - w;
    } else {
      ++worsened, loss += w - e, ++thirdWorse[third], ++phaseWorse[s.fPhase];
    }
    residual += w;
  }
  // A score of -1 means rejected; usable scores are 0 or more. The model must be tried on more
  // than fMinimumKept samples and must not worsen more of them than it improves.
  if (count <= params.Params().fMinimumKept || improved < worsened) return -1.0;
  // A good average may hide one bad stretch, so a third with more than 15 samples also rejects the
  // model when over 60 percent of them got worse.
  for (uint32 t = 0; t < 3; ++t)
    if (thirdCount[t] > 15 && thirdWorse[t] > 0.6 * thirdCount[t]) return -1.0;
  // Only a fit over all phases is checked phase by phase. A phase counts as bad when it has no
  // samples or more than half of them worsened, and two bad phases reject the model.
  if (phase < 0) {
    uint32 bad = 0;
    for (uint32 p = 0; p < 4; ++p) bad += phaseCount[p] == 0 || 2 * phaseWorse[p] > phaseCount[p];
    if (bad >= 2) return -1.0;
  }
  meanResidual = residual / real64(count);
  // One 16-bit code is added to the loss so that a model that worsens nothing still has a finite
  // score: a gain of 0.01 with no loss gives about 655.
  return gain / (loss + 1.0 / 65535.0);
}

PolyIntensityModel::PolyIntensityModel(uint32 degree) : fDegree(degree) {
  // Describe uses the degree as an unchecked index into three names, so larger degrees must stop
  // here.
  if (degree > 2) dng_throw_program_error("unsupported degree");
}

const char* PolyIntensityModel::Describe() const {
  static const char* kNames[3] = {"PolyIntensityModel (degree 0)", "PolyIntensityModel (degree 1)",
                                  "PolyIntensityModel (degree 2)"};
  return kNames[fDegree];
}

void PolyIntensityModel::Fit(const std::vector<Sample>& samples, int32 phase, const StitchParams& params) {
  std::vector<real64> a, b, ab, ba;
  // These start values lie outside the unit range, so the first sample replaces them.
  fLo0 = fLo1 = 100.0;
  fHi0 = fHi1 = -100.0;
  for (const Sample& s : samples) {
    if (!StitchInPhase(s, phase)) continue;
    const real64 before = s.fNearValid[0], after = s.fNearValid[2];
    // Two curves are fitted: the step to the far side as a function of the value before the seam,
    // and the opposite step as a function of the value after it. Each is used only with its own
    // side's values and range.
    a.push_back(before), b.push_back(after), ab.push_back(after - before), ba.push_back(before - after);
    fLo0 = std::min(fLo0, before), fHi0 = std::max(fHi0, before);
    fLo1 = std::min(fLo1, after), fHi1 = std::max(fHi1, after);
  }
  if (a.size() <= 3) {
    fEnabled = false;
    return;
  }
  StitchLeastSquares(a, ab, fDegree, fForward);
  StitchLeastSquares(b, ba, fDegree, fInverse);
  // The correction is tested at both ends and the middle of the fitted range, and one excess
  // disables the model. Nothing here enables it again, so each fit needs a fresh object.
  for (const real64 v : {fLo0, 0.5 * (fLo0 + fHi0), fHi0})
    if (std::fabs(Evaluate(v, 0.0)) > params.ModelLimit(v)) fEnabled = false;
}

namespace {

// The fitted curve inside its range, running linearly to 0 at 0 and to 1
// at 1 outside it.
real64 StitchIntensity(const real64* c, uint32 degree, real64 lo, real64 hi, real64 v) {
  const real64 p = StitchPoly(c, degree, std::min(std::max(v, lo), hi));
  // With lo = 0.2, p = 0.02 and v = 0.1 the corrected value is 0.22 * 0.5 = 0.11, which is a
  // correction of 0.01. The test on lo also prevents a division by zero.
  if (v < lo && lo > 0.0) return (p + lo) * v / lo - v;
  if (v > hi && hi < 1.0) {
    // With hi = 0.8, p = 0.02 and v = 0.9, g is 0.5 and f is 0.82, so the corrected value is 0.91
    // and the correction again 0.01.
    const real64 g = std::min(std::max((v - hi) / (1.0 - hi), 0.0), 1.0), f = p + hi;
    return f + g * (1.0 - f) - v;
  }
  return p;
}

}  // namespace

real64 PolyIntensityModel::Evaluate(real64 v, real64) const {
  return StitchIntensity(fForward, fDegree, fLo0, fHi0, v);
}

real64 PolyIntensityModel::EvaluateOther(real64 v, real64) const {
  return StitchIntensity(fInverse, fDegree, fLo1, fHi1, v);
}

PolySpatialModel::PolySpatialModel(uint32 degree) : fDegree(degree) {
  if (degree < 1 || degree > 2) dng_throw_program_error("unsupported degree");
}

const char* PolySpatialModel::Describe() const {
  return fDegree == 1 ? "PolySpatialModel (degree 1)" : "PolySpatialModel (degree 2)";
}

void PolySpatialModel::Fit(const std::vector<Sample>& samples, int32 phase, const StitchParams& params) {
  const int32 positions = int32(samples.size() / 2);
  std::vector<real64> x, target;
  std::vector<const Sample*> used;
  uint32 sections[3] = {};
  for (const Sample& s : samples) {
    if (!StitchInPhase(s, phase)) continue;
    const int32 t = s.fPosition;
    x.push_back(positions > 1 ? real64(t) / real64(positions - 1) : 0.0);
    target.push_back(s.fNearValid[2] - s.fNearValid[0]);
    used.push_back(&s);
    // Samples are counted in the first, middle and last quarter of the seam; for 800 positions
    // these are 0 to 199, 300 to 499 and 600 to 799. Each must hold enough of them, since a curve
    // along the seam resting on one stretch would say little about the rest.
    if (t < 2 * positions / 8) ++sections[0];
    if (t >= 3 * positions / 8 && t < 5 * positions / 8) ++sections[1];
    if (t >= 6 * positions / 8) ++sections[2];
  }
  const uint32 least = params.Params().fMinimumPerSection;
  if (sections[0] < least || sections[1] < least || sections[2] < least) {
    fEnabled = false;
    return;
  }
  if (used.empty()) dng_throw_program_error("# of samples cannot be empty");
  StitchLeastSquares(x, target, fDegree, fCoefficients);
  // The range of the curve at the sampled positions is kept, and Evaluate pins its result to it,
  // so that a quadratic cannot run away towards ends where no sample was valid.
  fLo = 100.0, fHi = -100.0;
  for (const real64 t : x) {
    const real64 v = StitchPoly(fCoefficients, fDegree, t);
    fLo = std::min(fLo, v), fHi = std::max(fHi, v);
  }
  // This model has no intensity of its own, so the limits at the start, middle and end of the seam
  // are taken from the values of the first, middle and last sample used.
  const Sample* probes[3] = {used.front(), used[used.size() / 2], used.back()};
  const real64 at[3] = {0.0, 0.5, 1.0};
  for (int32 k = 0; k < 3; ++k)
    if (std::fabs(Evaluate(0.0, at[k])) > params.ModelLimit(probes[k]->fNearAll[0])) fEnabled = false;
}

real64 PolySpatialModel::Evaluate(real64, real64 x) const {
  return std::min(std::max(StitchPoly(fCoefficients, fDegree, x), fLo), fHi);
}

Seam::Seam(bool horizontal, int32 position, int32 begin, int32 end, uint32 row, uint32 col)
    : fHorizontal(horizontal), fPosition(position), fBegin(begin), fEnd(end), fRow(row), fCol(col) {
  if (begin >= end) dng_throw_program_error("bad begin/end");
  // Each list has one entry for every position along the seam. The list index is the parity of a
  // pixel's distance from the seam line.
  fDeltas[0].assign(size_t(end - begin), Delta());
  fDeltas[1].assign(size_t(end - begin), Delta());
}

// Measures two samples per position, discards those that look like picture detail rather than a
// tile step, fits models to the rest and writes the deltas. A false result means that there was
// too little evidence or no acceptable model.
bool Seam::Fit(dng_host& host, const dng_image& image, uint32 plane, const StitchParams& stitch) {
  const wz_stitch_parameters& params = stitch.Params();
  const int32 n = int32(params.fPerpFilterWidth);
  // Group starts lie n apart, so an odd width would give the middle group the other parity, and
  // its n / 2 split would miss the seam line.
  if (n & 1) dng_throw_program_error("fPerpFilterWidth must be even");
  const int32 length = fEnd - fBegin;
  // Zeroing comes first so that a seam that gives up below carries no step from an earlier fit.
  for (auto& list : fDeltas) list.assign(size_t(length), Delta());
  std::vector<Sample> samples(2 * size_t(length));

  // The band across the seam, as float; index (t, k) is position t along the
  // seam and k across it from the line - 2n.
  const dng_int_rect band = fHorizontal ? dng_int_rect(fPosition - 2 * n, fBegin, fPosition + 2 * n, fEnd)
                                        : dng_int_rect(fBegin, fPosition - 2 * n, fEnd, fPosition + 2 * n);
  std::unique_ptr<dng_memory_block> block = host.Allocate(uint64(band.Width()) * band.Height() * 4);
  dng_pixel_buffer buffer;
  buffer.fArea = band;
  buffer.fPlane = plane;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  buffer.fRowStep = int32(band.Width());
  buffer.fPlaneStep = int32(band.Width() * band.Height());
  buffer.fPixelType = ttFloat;
  buffer.fPixelSize = 4;
  buffer.fData = block->Buffer();
  // No edge handling is requested, so the band must lie inside the image. StitchLines ensures this
  // for interior seams by keeping lines at least 2n apart.
  image.Get(buffer, dng_edge_none);
  auto value = [&](int32 t, int32 k) {
    return real64(fHorizontal ? *buffer.ConstPixel_T<real32>(fPosition - 2 * n + k, fBegin + t, plane)
                              : *buffer.ConstPixel_T<real32>(fBegin + t, fPosition - 2 * n + k, plane));
  };

  uint32 measured = 0;
  std::vector<real64> group(size_t(n), 0.0);
  for (int32 t = 0; t < length; ++t)
    for (int32 p = 0; p < 2; ++p) {
      // With this layout, samples whose indices differ by 4 are two positions apart along the seam
      // and share a phase; the loops below step by 4 for that reason.
      Sample& s = samples[2 * size_t(t) + p];
      s.fPosition = t;
      s.fPhase = 2 * ((fBegin + t) & 1) + p;
      real64 deviation[3];
      for (int32 g = 0; g < 3; ++g) {
        // Every second pixel is read, so a group keeps one parity across the seam. For n = 8 and p
        // = 0 the groups read offsets 0 to 14, 8 to 22 and 16 to 30, with the seam line at 16:
        // before it, across it and after it.
        for (int32 k = 0; k < n; ++k) group[size_t(k)] = value(t, g * n + p + 2 * k);
        wz_stitch_robust_stats(group, s.fGroup[g], params.fTrimRank, params.fLogMode, deviation[g]);
        // The near values are those next to the line, offsets 14 and 16 in the case of n = 8. They
        // follow the step more closely than the group means but are noisier.
        if (g == 0) s.fNear[0] = group[size_t(n - 1)];
        if (g == 1) s.fNear[1] = 0.5 * (group[size_t(n / 2 - 1)] + group[size_t(n / 2)]);
        if (g == 2) s.fNear[2] = group[0];
      }
      const real64 before = s.fGroup[0], after = s.fGroup[2];
      // A step larger than the mismatch limit, a side rougher than three times the noise, or a
      // value outside the dark and bright limits is taken as picture content or unusable signal.
      // The smaller of the two sides' mismatch limits counts.
      s.fValid = std::fabs(before - after) <= std::min(stitch.Mismatch(before), stitch.Mismatch(after)) &&
                 deviation[0] <= 3.0 * stitch.NoiseLevel(before) && deviation[2] <= 3.0 * stitch.NoiseLevel(after) &&
                 std::max(before, after) <= params.fBrightLimit && std::min(before, after) >= params.fDarkLimit;
      measured += s.fValid;
    }

  const int32 count = int32(samples.size()), a = int32(params.fWindow);
  for (int32 i = 0; i < count; ++i) {
    Sample& s = samples[size_t(i)];
    real64 all[6] = {}, valid[6] = {};
    int32 nAll = 0, nValid = 0;
    // Starting no lower than i % 4 keeps the window in the sample's own phase: for i = 10 and a =
    // 4 it runs 2, 6, 10 up to 26. The sample itself is always included, so nAll is at least 1.
    for (int32 j = std::max(i - 4 * a, i % 4); j <= std::min(i + 4 * a, count - 1); j += 4) {
      const Sample& o = samples[size_t(j)];
      for (int32 v = 0; v < 3; ++v) all[v] += o.fGroup[v], all[3 + v] += o.fNear[v];
      ++nAll;
      if (!o.fValid) continue;
      for (int32 v = 0; v < 3; ++v) valid[v] += o.fGroup[v], valid[3 + v] += o.fNear[v];
      ++nValid;
    }
    for (int32 v = 0; v < 3; ++v) {
      s.fGroupAll[v] = all[v] / nAll, s.fNearAll[v] = all[3 + v] / nAll;
      s.fGroupValid[v] = nValid ? valid[v] / nValid : 0.0, s.fNearValid[v] = nValid ? valid[3 + v] / nValid : 0.0;
    }
    // The smoothed step must pass the mismatch test again. A sample that fails is cleared at once,
    // so the windows of later samples no longer count it as valid.
    if (nValid == 0 || std::fabs(s.fGroupValid[0] - s.fGroupValid[2]) >
                           std::min(stitch.Mismatch(s.fGroupValid[0]), stitch.Mismatch(s.fGroupValid[2]))) {
      s.fValid = false;
    }
  }

  // Lone valid samples go, then those in runs shorter than eight.
  for (int32 i = 0; i < count; ++i) {
    Sample& s = samples[size_t(i)];
    // One invalid neighbour is enough for removal, so longer runs lose their end samples too: a
    // run of ten in mid-seam keeps eight. The marks are applied only after the loop, or each
    // removal would set off the next.
    s.fRemove = s.fValid &&
                (!samples[size_t(std::max(i - 4, 0))].fValid || !samples[size_t(std::min(i + 4, count - 1))].fValid);
  }
  for (Sample& s : samples) s.fValid = s.fValid && !s.fRemove;
  for (int32 i = 0; i < count; ++i) {
    Sample& s = samples[size_t(i)];
    if (!s.fValid) continue;
    int32 run = 1;
    // Neighbours of the same phase are counted in both directions, and counting stops at eight
    // because a longer run changes nothing.
    for (int32 j = i - 4; j >= 0 && run < 8 && samples[size_t(j)].fValid; j -= 4) ++run;
    for (int32 j = i + 4; j < count - 1 && run < 8 && samples[size_t(j)].fValid; j += 4) ++run;
    s.fRemove = run < 8;
  }
  uint32 kept = 0;
  for (Sample& s : samples) {
    s.fValid = s.fValid && !s.fRemove;
    kept += s.fValid;
  }
  // The first minimum applies to samples that passed the raw test, the second to those left after
  // smoothing and run removal.
  if (measured < params.fMinimumMeasured || kept < params.fMinimumKept) return false;

  // Near values stand in for the groups unless they disagree more in more
  // than one phase.
  uint32 noisier = 0;
  for (int32 phase = 0; phase < 4; ++phase) {
    real64 nearMax = 0, nearSum = 0, groupMax = 0, groupSum = 0;
    uint32 m = 0;
    for (const Sample& s : samples) {
      if (!StitchInPhase(s, phase)) continue;
      const real64 dn = std::fabs(s.fNearValid[2] - s.fNearValid[0]),
                   dg = std::fabs(s.fGroupValid[2] - s.fGroupValid[0]);
      nearMax = std::max(nearMax, dn), groupMax = std::max(groupMax, dg), nearSum += dn, groupSum += dg, ++m;
    }
    // A phase counts as noisier when either the largest or the summed step between near values
    // exceeds that between the group means.
    noisier += m && (nearMax > groupMax || nearSum > groupSum);
  }
  if (noisier > 1) {
    // All three sets are replaced together, because fitting reads fNearValid, scoring reads fNear
    // and the final deltas read fNearAll; mixing the measures would score a model on other data
    // than it was fitted to.
    for (Sample& s : samples)
      for (int32 v = 0; v < 3; ++v)
        s.fNear[v] = s.fGroup[v], s.fNearAll[v] = s.fGroupAll[v], s.fNearValid[v] = s.fGroupValid[v];
  }

  // Fits every candidate to one phase, or to all for -1, and returns the best scoring one, or null
  // when each was disabled or rejected.
  auto choose = [&](int32 phase) {
    std::vector<std::unique_ptr<StitchModel>> candidates;
    for (uint32 d = 0; d <= 2; ++d) candidates.push_back(std::make_unique<PolyIntensityModel>(d));
    if (params.fSpatialModels)
      for (uint32 d = 1; d <= 2; ++d) candidates.push_back(std::make_unique<PolySpatialModel>(d));
    std::unique_ptr<StitchModel> best;
    real64 bestScore = 0.0, bestResidual = 3.4028234663852886e38;
    for (const auto& candidate : candidates) {
      std::unique_ptr<StitchModel> model = candidate->Clone();
      model->Fit(samples, phase, stitch);
      if (!model->fEnabled) continue;
      real64 residual = 0.0;
      const real64 score = model->Score(samples, phase, residual, stitch);
      if (score < 0.0) continue;
      // Ties go to the smaller residual. As the starting residual is the largest float, a model
      // scoring exactly 0 can still be chosen.
      if (score > bestScore || (score == bestScore && residual < bestResidual)) {
        bestScore = score, bestResidual = residual, best = std::move(model);
      }
    }
    return best;
  };
  std::unique_ptr<StitchModel> global = choose(-1);
  std::unique_ptr<StitchModel> models[4];
  bool missing = false;
  for (int32 phase = 0; phase < 4; ++phase) missing |= !(models[phase] = choose(phase));
  // One phase without a model makes all four use the global one, so that separately fitted and
  // global corrections are never mixed along a seam.
  if (missing) {
    if (!global) return false;
    for (auto& model : models) model = global->Clone();
  }
  for (int32 t = 0; t < length; ++t)
    for (int32 p = 0; p < 2; ++p) {
      const real64 x = length > 1 ? real64(t) / real64(length - 1) : 0.0;
      const Sample& s = samples[2 * size_t(t) + p];
      // The intensity comes from fNearAll, which also averages invalid samples, so every position
      // gets a delta. The sides get opposite halves: a predicted step of 0.02 becomes +0.01 before
      // the line and -0.01 after it.
      const real64 d = 0.5 * models[2 * (t & 1) + p]->Evaluate(s.fNearAll[0], x);
      fDeltas[p][size_t(t)].fSide[0] = d;
      fDeltas[p][size_t(t)].fSide[1] = -d;
    }
  return true;
}

namespace {

// Lines with the image's edges; false when two are closer than twice the
// filter width or a boundary lies outside the image.
bool StitchLines(int32 first, int32 last, const std::vector<int32>& boundaries, int32 gap, std::vector<int32>& lines) {
  lines.clear();
  lines.push_back(first);
  for (int32 b : boundaries) lines.push_back(b);
  lines.push_back(last);
  // Unsorted and duplicate boundaries fail here too, since their distance is negative or zero.
  // With a filter width of 8, neighbouring lines must be at least 16 pixels apart.
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i] - lines[i - 1] < gap || lines[i] > last) return false;
  return lines.size() >= 2;
}

// Works out, at each interior crossing and for each phase, what the four seams must add to their
// end deltas, and then spreads these additions along the seams.
void StitchReconcile(Grid& grid) {
  const size_t rows = grid.fRows.size(), cols = grid.fCols.size();
  auto entry = [](const Seam& seam, uint32 k, bool last) -> size_t {
    const StitchPhaseEntries e = StitchEntries(seam, k);
    const size_t size = seam.fDeltas[e.list].size();
    if (size < 2) dng_throw_program_error("bad deltas");
    if (!last) return e.first;
    // This is the last entry with the same parity as the first: for size 9 and first 1 it is 1 + 7
    // / 2 * 2 = 7. At least two entries are needed for both parities to exist.
    return e.first + (size - 1 - e.first) / 2 * 2;
  };
  // Pseudo-inverses of the two small systems that make the four seams agree.
  static const real64 kA[5][4] = {{1, -1, 0, 0}, {0, 1, 0, -1}, {0, 0, 1, -1}, {1, 0, -1, 0}, {1, 1, 1, 1}};
  static const real64 kB[5][4] = {{1, 0, 0, 1}, {-1, 1, 0, 0}, {0, -1, -1, 0}, {0, 0, 1, -1}, {1, 1, 1, 1}};
  dng_matrix_nr a(5, 4), b(5, 4);
  for (uint32 i = 0; i < 5; ++i)
    for (uint32 j = 0; j < 4; ++j) a(i + 1, j + 1) = kA[i][j], b(i + 1, j + 1) = kB[i][j];
  // The first four rows of a fix only differences between the unknowns, and its last row sets
  // their sum to 0. In b the vector (1, 1, -1, -1) gives 0 in every row, so its solution is not
  // unique, and the pseudo-inverse picks the smallest.
  const dng_matrix_nr p1 = dng_matrix_nr_pseudo_inverse(a), p2 = dng_matrix_nr_pseudo_inverse(b);
  for (size_t i = 1; i + 1 < rows; ++i)
    for (size_t j = 1; j + 1 < cols; ++j)
      for (uint32 k = 0; k < 4; ++k) {
        // The last entries of north and west and the first entries of south and east are the ones
        // nearest the crossing.
        Seam &north = grid.V(i - 1, j), &south = grid.V(i, j), &west = grid.H(i, j - 1), &east = grid.H(i, j);
        const real64 n = north.fDeltas[StitchEntries(north, k).list][entry(north, k, true)].fSide[0];
        const real64 s = south.fDeltas[StitchEntries(south, k).list][entry(south, k, false)].fSide[0];
        const real64 w = west.fDeltas[StitchEntries(west, k).list][entry(west, k, true)].fSide[0];
        const real64 e = east.fDeltas[StitchEntries(east, k).list][entry(east, k, false)].fSide[0];
        const real64 u = -(n - s + e - w) / 4.0;
        dng_vector_nr v(5);
        v[1] = 2 * (n + u), v[2] = 2 * (e + u), v[3] = 2 * (s + u), v[4] = 2 * (w + u), v[5] = 0;
        const dng_vector_nr y = dng_matrix_nr_times_vector(p1, v);
        dng_vector_nr r(5);
        // y holds a total correction for each of the four tile corners at the crossing.
        // Subtracting what the two seams beside a corner already give leaves what they must add,
        // and solving with b shares that out among the seams.
        r[1] = y[1] - n - w, r[2] = y[2] + n - e, r[3] = y[4] + e + s, r[4] = y[3] + w - s, r[5] = 0;
        const dng_vector_nr z = dng_matrix_nr_times_vector(p2, r);
        // As with the fitted deltas, the two sides of a seam get opposite signs.
        north.fEnd2[k][0] = z[1], north.fEnd2[k][1] = -z[1];
        south.fStart[k][0] = z[3], south.fStart[k][1] = -z[3];
        west.fEnd2[k][0] = z[4], west.fEnd2[k][1] = -z[4];
        east.fStart[k][0] = z[2], east.fStart[k][1] = -z[2];
      }
  // Spreading waits until all crossings are solved, because each crossing reads the fitted end
  // deltas, and a seam between two crossings takes its start from one and its end from the other.
  auto spread = [](Seam& seam) {
    for (uint32 k = 0; k < 4; ++k) {
      const StitchPhaseEntries e = StitchEntries(seam, k);
      std::vector<Delta>& list = seam.fDeltas[e.list];
      if (list.size() < 2) dng_throw_program_error("bad deltas");
      const size_t count = (list.size() - e.first + 1) / 2;
      for (size_t j = 0; j < count; ++j) {
        // The addition runs linearly from the start value at the phase's first entry to the end
        // value at its last.
        const real64 f = count > 1 ? real64(j) / real64(count - 1) : 0.0;
        for (int32 side = 0; side < 2; ++side)
          list[e.first + 2 * j].fSide[side] += seam.fStart[k][side] + f * (seam.fEnd2[k][side] - seam.fStart[k][side]);
      }
      // Once added, the end values are cleared so that they cannot be added a second time.
      for (int32 side = 0; side < 2; ++side) seam.fStart[k][side] = seam.fEnd2[k][side] = 0.0;
    }
  };
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j + 1 < cols; ++j)
      if (i > 0 && i + 1 < rows) spread(grid.H(i, j));
  for (size_t i = 0; i + 1 < rows; ++i)
    for (size_t j = 1; j + 1 < cols; ++j) spread(grid.V(i, j));
}

}  // namespace

// Returns false, with the image unchanged, when the boundaries do not fit the image or no seam
// could be fitted. Seams are appended to the grid, so a caller passing out must hand in one
// without seams.
bool StitchImage(dng_host& host, dng_image& image, const StitchParams& stitch, Grid* out) {
  const wz_stitch_parameters& params = stitch.Params();
  const dng_int_rect bounds = image.Bounds();
  const int32 gap = 2 * int32(params.fPerpFilterWidth);
  Grid local;
  Grid& grid = out ? *out : local;
  if (!StitchLines(bounds.t, bounds.b, params.fRowBoundaries, gap, grid.fRows) ||
      !StitchLines(bounds.l, bounds.r, params.fColBoundaries, gap, grid.fCols)) {
    return false;
  }
  const size_t rows = grid.fRows.size(), cols = grid.fCols.size();
  // Seams are made for the image's outer edges too. They are never fitted and keep zero deltas,
  // but they let Process_32 look up four sides for every tile.
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j + 1 < cols; ++j)
      grid.fHorizontal.emplace_back(true, grid.fRows[i], grid.fCols[j], grid.fCols[j + 1], uint32(i), uint32(j));
  for (size_t i = 0; i + 1 < rows; ++i)
    for (size_t j = 0; j < cols; ++j)
      grid.fVertical.emplace_back(false, grid.fCols[j], grid.fRows[i], grid.fRows[i + 1], uint32(i), uint32(j));
  bool any = false;
  // The |= operator does not short-circuit, so every interior seam is fitted even after one has
  // succeeded.
  for (size_t i = 0; i + 1 < rows; ++i)
    for (size_t j = 1; j + 1 < cols; ++j) any |= grid.V(i, j).Fit(host, image, 0, stitch);
  for (size_t i = 1; i + 1 < rows; ++i)
    for (size_t j = 0; j + 1 < cols; ++j) any |= grid.H(i, j).Fit(host, image, 0, stitch);
  if (!any) return false;
  StitchReconcile(grid);
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  pipe.AppendStage(new wz_stage_apply_deltas(grid, 1), true);
  AppendStage_PutImage(pipe, image);
  pipe.PrepareAndRun(host, bounds, wz_buffer_16, wz_buffer_none);
  return true;
}

}  // namespace wz_stitch

wz_stage_apply_deltas::wz_stage_apply_deltas(const Grid& grid, uint32 planes) : fGrid(grid) {
  fSupports32 = true;
  fInPlace = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fDstPlanes = planes;
}

// Corrects the part of each tile that lies within the area, which may cut through several tiles.
// Positions are taken relative to the whole tile, so the result does not depend on how the pipe
// divides the image.
void wz_stage_apply_deltas::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const size_t rows = fGrid.fRows.size(), cols = fGrid.fCols.size();
  for (size_t i = 0; i + 1 < rows; ++i)
    for (size_t j = 0; j + 1 < cols; ++j) {
      const dng_int_rect tile(fGrid.fRows[i], fGrid.fCols[j], fGrid.fRows[i + 1], fGrid.fCols[j + 1]);
      const dng_int_rect o(std::max(tile.t, area.t), std::max(tile.l, area.l), std::min(tile.b, area.b),
                           std::min(tile.r, area.r));
      if (o.IsEmpty()) continue;
      const Seam &left = fGrid.V(i, j), &right = fGrid.V(i, j + 1), &top = fGrid.H(i, j), &bottom = fGrid.H(i + 1, j);
      // The weights d / w and g / h therefore reach exactly 1 in the last column and row.
      const real64 w = real64(tile.Width() - 1), h = real64(tile.Height() - 1);
      for (uint32 plane = 0; plane < fDstPlanes; ++plane)
        for (int32 r = o.t; r < o.b; ++r) {
          // The pointer is taken at column 0, so that the image column c indexes it directly.
          real32* row = buffer.fBuffer.DirtyPixel_T<real32>(r, 0, plane);
          const int32 g = r - tile.t;
          for (int32 c = o.l; c < o.r; ++c) {
            const int32 d = c - tile.l;
            // The tile lies after its left and top seams, so it uses their side 1, and before its
            // right and bottom seams, so it uses their side 0. The list follows the distance
            // parity; the last column is at distance -1 from the right seam, and -1 & 1 selects
            // list 1.
            const real64 l = left.fDeltas[d & 1][size_t(g)].fSide[1];
            const real64 rt = right.fDeltas[(c - tile.r) & 1][size_t(g)].fSide[0];
            const real64 tp = top.fDeltas[g & 1][size_t(d)].fSide[1];
            const real64 bt = bottom.fDeltas[(r - tile.b) & 1][size_t(d)].fSide[0];
            // Each pair of opposite seams is blended by distance and the two blends are added.
            // With l = 0.01, rt = -0.02 and a tile 101 wide, column 25 gets 0.01 - 0.25 * 0.03 =
            // 0.0025 from left and right.
            const real64 v = row[c] + l + d / w * (rt - l) + tp + g / h * (bt - tp);
            row[c] = real32(std::min(std::max(v, 0.0), 1.0));
          }
        }
    }
}

dng_opcode_AdaptiveTileStitch::dng_opcode_AdaptiveTileStitch(std::unique_ptr<wz_stitch_parameters> params)
    : dng_opcode(0, dngVersion_1_4_0_0, kFlag_None), fParams(std::move(params)) {}

namespace {

// The image through a one-dimensional table in place.
void StitchMapImage(dng_host& host, dng_image& image, const dng_1d_function& function) {
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  AppendStage_1dTable(host, pipe, function, image.Planes());
  AppendStage_PutImage(pipe, image);
  pipe.PrepareAndRun(host, image.Bounds(), wz_buffer_16, wz_buffer_none);
}

}  // namespace

void dng_opcode_AdaptiveTileStitch::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  // The parameters are moved out below, so a second call finds none and returns here without
  // touching the image.
  if (!fParams || (fParams->fRowBoundaries.empty() && fParams->fColBoundaries.empty()) || !image) return;
  const wz_noise_flatten_result noise = wz_flatten_raw_noise_curve(&negative);
  const StitchParams stitch(std::move(fParams), noise.fCurve ? noise.fCurve->Noise() : kStitchDefaultNoise);
  if (!stitch.Params().fLogMode) {
    wz_stitch::StitchImage(host, *image, stitch);
    return;
  }
  StitchMapImage(host, *image, wz_function_log_encode());
  try {
    wz_stitch::StitchImage(host, *image, stitch);
  } catch (...) {
    // A failure must not leave the image in the stitch's encoding.
    try {
      // A second failure, while decoding, is swallowed so that the caller receives the first one.
      StitchMapImage(host, *image, wz_function_log_decode());
    } catch (...) {
    }
    throw;
  }
  // Decoding is needed even when StitchImage returned false, because the image was encoded before
  // the call.
  StitchMapImage(host, *image, wz_function_log_decode());
}

std::unique_ptr<dng_opcode> wz_make_tile_stitch_opcode(std::unique_ptr<wz_stitch_parameters> params) {
  // With no boundary there is nothing to stitch, so callers must be ready for a null result.
  if (!params || (params->fRowBoundaries.empty() && params->fColBoundaries.empty())) return nullptr;
  return std::make_unique<dng_opcode_AdaptiveTileStitch>(std::move(params));
}
