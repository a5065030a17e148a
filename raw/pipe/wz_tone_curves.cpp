#include "raw/pipe/wz_tone_curves.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "raw/input/wz_adjust_params.h"

namespace {

real64 Clamp01(real64 x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }  // NaN to 0

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

bool ContainsNoCase(const char* text, const char* word) {
  for (; *text; ++text) {
    if (StartsWithNoCase(text, word)) return true;
  }
  return *word == 0;
}

}  // namespace

// ---- brightness

wz_curve_brightness_part::wz_curve_brightness_part(real64 p)
    : fA(std::pow(std::pow(2.0, 0.45454545454545453), p)),
      fC(std::max(0.1, 1.0 / (12.0 * (fA - 1.0) + 1.0))),
      fK(0.5 / fA),
      fW(1.0 - 0.5 / fA) {}

real64 wz_curve_brightness_part::Evaluate(real64 x) const {
  if (x < fK) return fA * x;
  const real64 t = (x - fK) / fW, d = 1.0 - t;
  return 0.5 * (1.0 + 2.0 * t) * d * d + fA * fW * t * d * d + (3.0 - 2.0 * t) * t * t - fC * fW * t * t * d;
}

wz_curve_brightness::wz_curve_brightness(real64 amount)
    : fDarken(amount < 0.0),
      fAmount(std::fabs(amount) >= 0.0 ? std::fabs(amount) : 0.0),  // NaN as no change
      fPartAmount{std::min(fAmount, 2.0), std::clamp(fAmount - 2.0, 0.0, 2.0), std::clamp(fAmount - 4.0, 0.0, 2.0),
                  std::clamp(fAmount - 6.0, 0.0, 2.0)},
      fParts{wz_curve_brightness_part(fPartAmount[0]), wz_curve_brightness_part(fPartAmount[1]),
             wz_curve_brightness_part(fPartAmount[2]), wz_curve_brightness_part(fPartAmount[3])} {}

real64 wz_curve_brightness::Evaluate(real64 x) const {
  if (!fDarken) {
    for (uint32 i = 0; i < 4; ++i)
      if (fPartAmount[i] != 0.0) x = fParts[i].Evaluate(x);
    return x;
  }
  for (uint32 i = 4; i-- > 0;)
    if (fPartAmount[i] != 0.0) x = fParts[i].EvaluateInverse(x);
  return x;
}

std::unique_ptr<dng_1d_function> MakeBrightnessCurve(real64 amount) {
  return std::make_unique<wz_curve_brightness>(amount);
}

// ---- whites

wz_white_expand_curve::wz_white_expand_curve(real64 whiteClip) : fWhite(whiteClip), fWhite2(whiteClip * whiteClip) {
  if (!(whiteClip > 0.0)) dng_throw_program_error("whiteClip must be positive.");
}

real64 wz_white_expand_curve::Evaluate(real64 x) const { return x / (x + 1.0) * (x / fWhite2 + 1.0); }

real64 wz_white_expand_pinned_curve::Evaluate(real64 x) const { return std::min(fInner.Evaluate(x), 1.0); }

real64 wz_white_reduce_curve::Evaluate(real64 x) const { return x + x * (std::pow(x, fP) - x); }

// ---- blacks

real64 wz_black_line::Evaluate(real64 x) const { return Clamp01(fLine.At(x)); }

wz_black_bezier_curve::wz_black_bezier_curve(real64 black, real64 toe)
    : fLine(black), fX0(black * toe), fX1(black), fX2((1.0 + black) / 2.0) {}

real64 wz_black_bezier_curve::Evaluate(real64 x) const {
  if (x <= fX0) return 0.0;
  if (x >= fX2) return fLine.Unclamped(x);
  const dng_vector roots = wz_solve_quadratic(dng_vector_3(fX2 + fX0 - 2.0 * fX1, 2.0 * fX1 - 2.0 * fX0, fX0 - x));
  real64 t = 0.0;
  for (uint32 i = 0; i < roots.Count(); ++i) {
    if (roots[i] >= 0.0 && roots[i] <= 1.0) {
      t = roots[i];
      break;
    }
  }
  return t * t / 2.0;
}

wz_black_lift_curve::wz_black_lift_curve(real64 fraction) {
  if (!(fraction >= 0.0 && fraction <= 1.0)) dng_throw_program_error("Bad frac in wz_black_lift_curve.");
  fFill = std::make_unique<wz_fill_light_function>(fraction, 0.0, 0.0);
}

real64 wz_black_lift_curve::Evaluate(real64 x) const {
  const real64 b = fFill->Evaluate(dng_space_sRGB::Get().GammaFunction().Evaluate(x));
  return x * (b + x - b * x);
}

std::unique_ptr<dng_1d_function> wz_make_black_lift_curve(real64 fraction) {
  return std::make_unique<wz_black_lift_curve>(fraction);
}

real64 wz_normalized_fraction(real64 a, real64 b, real64 c, real64 d) { return Clamp01((b - a) / std::max(c - a, d)); }

real64 wz_black_lift_fraction(real64 defaultShadows, real64 shadows) {
  if (!(shadows < defaultShadows)) return 0.0;
  return wz_normalized_fraction(-defaultShadows, -shadows, 0.0, std::ldexp(1.0, -16));
}

// ---- exposure

real64 wz_exposure_rolloff_curve::Evaluate(real64 x) const {
  return std::pow(fBrightness.Evaluate(std::pow(std::max(x, 0.0), 0.45454545454545453)), 2.2);
}

std::unique_ptr<dng_1d_function> wz_make_exposure_rolloff_curve(real64 amount) {
  return std::make_unique<wz_exposure_rolloff_curve>(amount);
}

void wz_exposure_split(wz_exposure_record& e) {
  const real64 total = e.fLinear + e.fRolloff;
  if (total > 0.0) {
    e.fLinear = std::min(std::max(e.fHeadroom - e.fOffset - 1.0, 0.0), total);
    e.fRolloff = std::max(total - e.fLinear, 0.0);
  }
  if (e.fWhites < 0.0) {
    const real64 t = std::max(std::min(e.fLinear, -e.fWhites), 0.0);
    e.fLinear -= t;
    e.fRolloff += t;
    e.fWhiteCurve = -e.fWhites;
  } else if (e.fWhites > 0.0) {
    const real64 t = std::min(e.fRolloff, e.fWhites);
    e.fRolloff -= t;
    e.fLinear += t;
    e.fWhiteCurve = -e.fWhites;
  }
}

real64 wz_exposure_and_rolloff(const wz_exposure_record& e, real64 x) {
  const real64 y = Clamp01(x * std::exp2(e.fLinear));
  if (!std::isfinite(e.fRolloff)) return y;
  return wz_exposure_rolloff_curve(e.fRolloff).Evaluate(y);
}

real64 wz_white_expand_clip(const wz_exposure_record& e) {
  dng_piecewise_linear ramp;
  ramp.Add(0.0, 0.0);
  ramp.Add(5.0, 1.0);
  const real64 spread = e.fSceneWhite - e.fClipPoint;
  const real64 a = ramp.Evaluate(spread);
  const real64 g = std::exp2(std::max(e.fSceneWhite - a, e.fClipPoint + 0.75 * spread));
  const real64 r = std::min(Clamp01(wz_exposure_and_rolloff(e, g)), 0.5);
  const real64 power = std::pow(std::max(e.fWhites, 0.0) / 2.0, std::sqrt(2.0));
  if (power == 0.0) return 1.0;
  return std::exp2(power * std::log2(r));
}

std::unique_ptr<dng_1d_function> wz_make_white_curve(const wz_exposure_record& e) {
  if (e.fWhiteCurve > 0.0) return std::make_unique<wz_white_reduce_curve>(std::pow(std::sqrt(3.0), e.fWhiteCurve));
  if (e.fWhiteCurve < 0.0) return std::make_unique<wz_white_expand_pinned_curve>(wz_white_expand_clip(e));
  return nullptr;
}

real64 wz_blacks2012_amount(const wz_adjust_params& params) {
  if (!params.IsSet(wz_Blacks2012)) return 0.0;
  return std::clamp(-params.Get(wz_Blacks2012) / 100.0, -1.0, 1.0);
}

std::unique_ptr<wz_quadratic_bezier> wz_flare_bezier(real64 x1, real64 y1, real64 s1, real64 x2, real64 y2, real64 s2) {
  real64 x = (x1 + x2) / 2.0, y = (y1 + y2) / 2.0;
  if (std::fabs(s1 - s2) >= 1e-8) {
    x = (s1 * x1 - s2 * x2 - y1 + y2) / (s1 - s2);
    y = y1 + s1 * (x - x1);
  }
  return std::make_unique<wz_quadratic_bezier>(x1, y1, x, y, x2, y2);
}

bool wz_is_builtin_camera_look(const dng_camera_profile& profile) {
  static const char* const kLooks[] = {"Camera Standard",   "Camera Portrait",   "Camera Faithful",
                                       "Camera Neutral",    "Camera Landscape",  "Camera D2X Mode 1",
                                       "Camera D2X Mode 2", "Camera D2X Mode 3", "Camera Vivid"};
  const char* name = profile.Name().Get();
  if (!StartsWithNoCase(name, "Camera")) return false;
  if (std::none_of(std::begin(kLooks), std::end(kLooks),
                   [name](const char* look) { return StartsWithNoCase(name, look); }))
    return false;
  return ContainsNoCase(profile.Copyright().Get(), kWZCameraLookMaker) && !profile.HueSatDeltas2().IsValid() &&
         !profile.LookTable().IsValid() && profile.BaselineExposureOffset().AsReal64() == 0.0 &&
         profile.DefaultBlackRender() == 0;
}
