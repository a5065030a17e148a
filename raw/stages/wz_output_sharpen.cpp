/*
 * Turns a sharpening level and an output resolution into a recipe, and a recipe into a plan with
 * kernels and normalised thresholds. ComputeParams picks or blends the device's entries by
 * resolution, then widens both sigmas and applies the level factor to the second amount.
 * PlanOutputSharpen expects a recipe that has been through those steps, as it uses sigmas and
 * amounts as they are.
 */
#include "raw/stages/wz_output_sharpen.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_params.h"

// The order matters: ComputeParams uses the level 0, 1 or 2 as the index.
dng_vector wz_output_sharpening_device::LevelFactors(real64 low, real64 standard, real64 high) {
  dng_vector v(3);
  v[0] = low;
  v[1] = standard;
  v[2] = high;
  return v;
}

namespace {

// Halves round away from zero: from 10 to 5 at 0.5 is 7.5, which gives 8.
int32 LerpRounded(int32 a, int32 b, real64 f) { return int32(std::lround(a + (b - a) * f)); }

wz_output_sharpen_recipe LerpRecipe(const wz_output_sharpen_recipe& a, const wz_output_sharpen_recipe& b, real64 f) {
  wz_output_sharpen_recipe r;
  r.fAmount1 = a.fAmount1 + (b.fAmount1 - a.fAmount1) * f;
  r.fSigma1 = a.fSigma1 + (b.fSigma1 - a.fSigma1) * f;
  r.fThreshold = LerpRounded(a.fThreshold, b.fThreshold, f);
  r.fReserved = LerpRounded(a.fReserved, b.fReserved, f);
  r.fBlend = a.fBlend + (b.fBlend - a.fBlend) * f;
  r.fSigma2 = a.fSigma2 + (b.fSigma2 - a.fSigma2) * f;
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < 4; ++i) r.fRamp[g][i] = uint8(LerpRounded(a.fRamp[g][i], b.fRamp[g][i], f));
  r.fAmount2 = a.fAmount2 + (b.fAmount2 - a.fAmount2) * f;
  return r;
}

}  // namespace

wz_output_sharpen_recipe wz_output_sharpening_device::ComputeParams(int32 level, real64 resolution) const {
  if (fEntries.empty()) dng_throw_program_error("output sharpening device without entries");
  // Sorts a copy, so the entries may be listed in any order and the method stays const; the stable
  // sort keeps equal resolutions in their listed order.
  std::vector<entry> sorted = fEntries;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const entry& a, const entry& b) { return a.fResolution < b.fResolution; });
  wz_output_sharpen_recipe r;
  // Nothing is extrapolated: outside the listed range the nearest end entry applies unchanged. A
  // device with one entry therefore gives the same recipe at any resolution.
  if (resolution <= sorted.front().fResolution) {
    r = sorted.front().fParams;
  } else if (resolution >= sorted.back().fResolution) {
    r = sorted.back().fParams;
  } else {
    bool found = false;
    for (size_t i = 0; i + 1 < sorted.size() && !found; ++i) {
      const entry& c = sorted[i];
      const entry& d = sorted[i + 1];
      // The strict lower bound keeps the divisor above 0. Between entries at 150 and 300, a
      // resolution of 200 gives f = 1/3, so amounts of 1.0 and 1.6 blend to 1.2.
      if (c.fResolution < resolution && d.fResolution >= resolution) {
        const real64 f = std::clamp((resolution - c.fResolution) / real64(d.fResolution - c.fResolution), 0.0, 1.0);
        r = LerpRecipe(c.fParams, d.fParams, f);
        found = true;
      }
    }
    // A NaN resolution fails every comparison above and ends here.
    if (!found) dng_throw_program_error("output sharpening resolutions do not increase");
  }
  // Widened once, after blending: 0.3 becomes about 0.424 and 1.0 about 1.414.
  r.fSigma1 *= std::sqrt(2.0);
  r.fSigma2 *= std::sqrt(2.0);
  // A level outside 0..2 leaves the amount as it is. With the generic device, level 0 turns 0.5
  // into about 0.333.
  if (level >= 0 && level <= 2 && uint32(level) < fLevelFactors.Count()) r.fAmount2 *= fLevelFactors[uint32(level)];
  return r;
}

wz_output_generic::wz_output_generic() {
  entry e;
  e.fResolution = 0;
  e.fParams.fAmount1 = 1.5;
  e.fParams.fSigma1 = 0.3;
  e.fParams.fThreshold = 4;
  e.fParams.fBlend = 0.5;
  e.fParams.fSigma2 = 1.0;
  for (auto& group : e.fParams.fRamp) {
    group[0] = 0;
    group[1] = 10;
    group[2] = 240;
    group[3] = 250;
  }
  e.fParams.fAmount2 = 0.5;
  fEntries.push_back(e);
  fLevelFactors = LevelFactors(0.666666, 1.0, 1.5);
}

wz_output_sharpen_recipe OutputSharpenParamsFor(const wz_output_sharpen_settings& settings, real64 resolution) {
  return wz_output_generic().ComputeParams(settings.fAmount, resolution);
}

std::optional<wz_output_sharpen_plan> PlanOutputSharpen(const wz_output_sharpen_recipe& recipe) {
  if (recipe.IsOff()) return std::nullopt;
  auto pin = [](real64 x) { return real32(std::clamp(x, 0.0, 1.0)); };
  wz_output_sharpen_plan plan;
  plan.fKernel1 = GaussianKernel16(60, recipe.fSigma1);
  plan.fKernel2 = GaussianKernel16(60, recipe.fSigma2);
  plan.fAmount1 = real32(recipe.fAmount1);
  // Thresholds and ramp points are 8-bit values brought to 0..1; the generic threshold of 4
  // becomes about 0.0157.
  plan.fThreshold = pin(recipe.fThreshold / 255.0);
  plan.fBlend = pin(recipe.fBlend);
  // The ramps keep a rise and a fall even when their points meet.
  const uint8* ramp = recipe.fRamp[1];
  // The final stage takes its four points from the second ramp group; the first is not read here.
  wz_output_sharpen_final_params& f = plan.fFinal;
  f.t0 = pin(ramp[0] / 255.0);
  f.t1 = std::max(real32(ramp[1] / 255.0), f.t0 + 0.00001f);
  // The points are kept at least 0.00001 apart, so a ramp of equal points still has a width above
  // 0. Generic points 0, 10, 240, 250 become about 0, 0.039, 0.941 and 0.980.
  f.t3 = pin(ramp[3] / 255.0);
  f.t2 = std::min(real32(ramp[2] / 255.0), f.t3 - 0.00001f);
  f.fAmount = real32(recipe.fAmount2);
  return plan;
}
