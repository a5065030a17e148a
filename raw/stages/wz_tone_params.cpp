/*
 * Splits a requested exposure into linear gain, highlight roll-off, white curve and stops for the
 * blacks, and maps slider values to lift and flare. Init resets every field, so pending exposure
 * and headroom inputs must be set after it and before SplitExposure. The split follows the stored
 * process version and adds to fBlackShift, so repeating it without a new Init accumulates there.
 */
#include "raw/stages/wz_tone_params.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_tone_curves.h"

namespace {

constexpr int32 kHighlightRecovery = 21;
constexpr int32 kWhites2012 = 94;

}  // namespace

real64 wz_setting_or_raw_default(const wz_adjust_params& settings, int32 index) {
  const int32 v = settings.Get(index);
  return v == kWZUnsetValue ? wz_adjust_param_default(index, wz_defaults_raw) : v;
}

bool wz_tone_params::Is2012() const { return wz_process_version(fProcessVersion).IsAtLeast_5_7(); }

void wz_tone_params::Init(real64 exposure, real64 brightness, uint32 processVersion) {
  *this = wz_tone_params();
  fExposure = exposure;
  fBrightness = brightness;
  fProcessVersion = processVersion;
}

// Init has to store the process version before Is2012 can pick the branch. An Exposure2012 value
// of 150 becomes 1.5 stops.
void wz_tone_params::InitFromSettings(const wz_adjust_params& settings, bool floatSource) {
  Init(0.0, 0.0, settings.fProcessVersion.Code());
  if (Is2012()) {
    const real64 range = floatSource ? 10.0 : 5.0;
    fExposure = std::clamp(wz_setting_or_raw_default(settings, wz_Exposure2012) * 0.01, -range, range);
    fWhites = wz_setting_or_raw_default(settings, kWhites2012) * 0.02;
  } else {
    fExposure = wz_setting_or_raw_default(settings, wz_Exposure) * 0.01;
    fBrightness = wz_setting_or_raw_default(settings, wz_Brightness) * 0.02;
    fHighlightRecovery = std::clamp(wz_setting_or_raw_default(settings, kHighlightRecovery) * 0.01, 0.0, 1.0);
  }
}

void wz_tone_params::SplitExposure(real64 headroom, real64 offset) {
  if (Is2012())
    SplitExposure2012(headroom, offset);
  else
    SplitExposureLegacy(headroom);
}

void wz_tone_params::SplitExposure2012(real64 headroom, real64 offset) {
  fHeadroomStops = headroom;
  const real64 c = fExposure + offset + fPendingExposure;
  const real64 gain = std::max(c, 0.0), loss = std::min(c, 0.0);
  real64 lin = 0.0, roll = 0.0, white = 0.0;
  // Plain gain takes what fits the white headroom, then positive Whites move roll-off back into
  // it. With gain 2, headroom 0.5, offset 0 and fWhites 1, lin goes from 0.5 to 1.5 and roll from
  // 1.5 to 0.5.
  if (gain > 0.0) {
    lin = std::min(fWhiteHeadroom + offset, gain);
    roll = gain - lin;
  }
  if (fWhites > 0.0) {
    const real64 u = std::min(roll, fWhites);
    lin += u;
    roll -= u;
  }
  if (fWhites != 0.0) white = -fWhites;
  if (loss < 0.0) {
    // One stop goes to the black handling, the rest is a plain gain.
    const real64 u = std::max(loss, -1.0);
    fBlackShift += u;
    lin += loss - u;
  }
  fExposureOffset = offset;
  fLinearExposure = lin;
  fRolloffExposure = roll;
  // The stop given to fBlackShift is not counted: with c = -1.5 and offset 0, the net is -0.5.
  fNetExposure = lin + roll - offset;
  fWhiteCurve = white;
  fPendingExposure = 0.0;
}

void wz_tone_params::SplitExposureLegacy(real64 headroom) {
  fHeadroomStops = headroom;
  const real64 pending = fPendingExposure;
  const real64 e = fExposure + pending;
  fExposure = e;
  // At most one pending negative stop goes to the blacks. With fExposure 0.5 and pending -2, e is
  // -1.5, k is 1 and fExposure ends at -0.5.
  if (pending < 0.0 && e < 0.0) {
    const real64 k = std::min(std::min(-e, -pending), 1.0);
    fExposure = e + k;
    fBlackShift -= k;
  }
  fPendingExposure = 0.0;

  if (fHighlightRecovery > 0.0) {
    const real64 r4 = 4.0 * fHighlightRecovery;
    // Recovery pulls exposure no lower than -headroom. Recovery 0.5, exposure 0.5 and headroom 1
    // give r4 = 2 and take = 1.5, so exposure becomes -1 and 0.5 is left over.
    const real64 take = std::min(r4, std::max(-headroom, fExposure) + headroom);
    fExposure -= take;
    fRecoveryExposure = take;
    const real64 left = r4 - take;
    fRecoveryRest = std::clamp(left, 0.0, 4.0);
    const real64 d = left - fRecoveryRest;
    const real64 v = std::min(2.0 * d, std::max(0.0, fBrightness));
    fBrightness -= v;
    fBlackShift += v - (d - v / 2.0);
  }

  real64 shift = 0.0;
  if (fForceHeadroomShift)
    shift = headroom;
  else if (fExposure < 0.0)
    shift = std::min(-fExposure, headroom);
  // Exposure -1 with headroom 1 becomes exposure 0 and half the scale, which the channel blacks
  // then follow.
  if (shift > 0.0) {
    fExposure += shift;
    fScale *= std::exp2(-shift);
  }
  for (real64& black : fChannelBlack) black *= fScale;
}

void ExposureFlareFromBlacks(real64 blacks, bool plainBlacks, real64 flareFloor, real64 whiteAnchor, real64& lift,
                             real64& flare) {
  lift = flare = 0.0;
  if (plainBlacks) {
    if (blacks < 0.0) lift = -blacks;
    if (blacks > 0.0) flare = MapParamToFlare(blacks, 0.0, 0.25, 1.0, 0.0, flareFloor, whiteAnchor);
  } else {
    // A value of -0.625 lifts by 0.5; exactly -0.25 leaves both results at 0.
    if (blacks < -0.25) lift = 1.0 - (4.0 / 3.0) * (blacks + 1.0);
    if (blacks > -0.25) flare = MapParamToFlare(blacks, -0.25, 0.0, 1.0, 0.0, flareFloor, whiteAnchor);
  }
}

real64 MapParamToFlare(real64 x, real64 x0, real64 x1, real64 x2, real64 y0, real64 y1, real64 y2) {
  if (!(x0 < x1 && x1 < x2)) dng_throw_program_error("Bad order of params in MapParamToFlare");
  const real64 s1 = (y1 - y0) / (x1 - x0);
  if (x <= x1) return y0 + s1 * (x - x0);
  const real64 s2 = (y2 - y1) / (x2 - x1);
  if (s1 < s2) {
    // Towards the line through the end of the doubled turn, kept strictly
    // inside the segment so that the curve stays a function of x.
    const real64 m = std::tan(2.0 * std::atan(s2) - std::atan(s1));
    // The control point is where the first line, extended past x1, meets a line of slope 1.5 * m
    // through (x2, y2). Lying on the first line, it keeps the slope continuous at x1.
    const real64 mx =
        std::clamp((y2 - y1 + s1 * x1 - 1.5 * m * x2 + 1e-8) / (s1 - 1.5 * m + 1e-8), x1 + 1e-8, x2 - 1e-8);
    return wz_quadratic_bezier(x1, y1, mx, y1 + s1 * (mx - x1), x2, y2).Evaluate(x);
  }
  // Flat at its end when the slope falls; parallel slopes meet halfway.
  return wz_flare_bezier(x1, y1, s1, x2, y2, s1 > s2 ? 0.0 : s1)->Evaluate(x);
}
