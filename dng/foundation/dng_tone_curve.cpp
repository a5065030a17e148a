/*
 * Evaluates tone curves and turns the sRGB curve into lookup tables. The ramp follows a formula
 * and the default curve interpolates a table, while a point list is checked, compared and loaded
 * into a spline solver. The table builder feeds one table class twice: with the sRGB gamma
 * function, and with an adapter that swaps its two directions.
 */
#include "dng/foundation/dng_tone_curve.h"

#include <cmath>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_spline.h"
#include "dng/foundation/dng_utils.h"

namespace {

#include "dng/foundation/dng_default_tone_curve.inc"

real64 EvaluateTable(const real32* table, real64 x) {
  const real32 y = static_cast<real32>(x) * 1024.0f;
  int32 index = 0;
  if (y >= 1023.0f) {
    index = 1023;
  } else if (y > 0.0f) {
    index = static_cast<int32>(y);
  }
  const real32 fract = y - static_cast<real32>(index);
  return table[index] * (1.0f - fract) + fract * table[index + 1];
}

}  // namespace

dng_function_exposure_ramp::dng_function_exposure_ramp(real64 white, real64 black, real64 minBlack)
    : fSlope(1.0 / (white - black)), fBlack(black), fRadius(0.0), fQScale(0.0) {
  const real64 kMaxCurveX = 0.5;
  const real64 kMaxLength = 1.0 / 16.0;
  // With white 1, black 0.2 and minBlack 0.2 the slope is 1.25, and the radius is the lesser of
  // 0.05 and 0.1.
  fRadius = dng_min_real64(kMaxLength / fSlope, minBlack * kMaxCurveX);
  // This scale makes the parabola meet the line at black + radius in both value (radius * slope)
  // and steepness.
  fQScale = fRadius > 0.0 ? fSlope / (4.0 * fRadius) : 0.0;
}

real64 dng_function_exposure_ramp::Evaluate(real64 x) const {
  if (x <= fBlack - fRadius) return 0.0;
  if (x >= fBlack + fRadius) return dng_min_real64((x - fBlack) * fSlope, 1.0);
  const real64 y = x - (fBlack - fRadius);
  return y * y * fQScale;
}

real64 dng_tone_curve_vwz3_default::Evaluate(real64 x) const { return EvaluateTable(kToneCurveTable, x); }

real64 dng_tone_curve_vwz3_default::EvaluateInverse(real64 y) const { return EvaluateTable(kToneCurveInverseTable, y); }

const dng_1d_function& dng_tone_curve_vwz3_default::Get() {
  static const dng_tone_curve_vwz3_default curve;
  return curve;
}

void dng_tone_curve_points::SetIdentity() {
  fCoord.clear();
  fCoord.push_back(dng_point_real64(0.0, 0.0));
  fCoord.push_back(dng_point_real64(1.0, 1.0));
}

bool dng_tone_curve_points::IsValid() const {
  if (fCoord.size() < 2) return false;
  for (size_t j = 0; j < fCoord.size(); ++j) {
    const dng_point_real64& p = fCoord[j];
    // Written as a negation so that a NaN coordinate fails too.
    if (!(p.h >= 0.0 && p.h <= 1.0 && p.v >= 0.0 && p.v <= 1.0)) return false;
    if (j > 0 && !(p.h > fCoord[j - 1].h)) return false;
  }
  return true;
}

bool dng_tone_curve_points::operator==(const dng_tone_curve_points& other) const {
  if (fCoord.size() != other.fCoord.size()) return false;
  for (size_t j = 0; j < fCoord.size(); ++j) {
    if (fCoord[j].h != other.fCoord[j].h || fCoord[j].v != other.fCoord[j].v) return false;
  }
  return true;
}

void dng_tone_curve_points::Solve(dng_spline_solver& spline) const {
  spline.Clear();
  for (const dng_point_real64& p : fCoord) spline.AddPoint(p.h, p.v);
  spline.Solve();
}

namespace {

class sRGB_decode : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return dng_space_sRGB::Get().GammaFunction().EvaluateInverse(x); }
  real64 EvaluateInverse(real64 y) const override { return dng_space_sRGB::Get().GammaFunction().Evaluate(y); }
};

}  // namespace

void dng_build_gamma_tables(dng_memory_allocator& allocator, uint32 kind, std::unique_ptr<dng_1d_table>& encodeTable,
                            std::unique_ptr<dng_1d_table>& decodeTable, bool subSample) {
  encodeTable.reset();
  decodeTable.reset();
  if (kind != 1) return;
  auto encode = std::make_unique<dng_1d_table>();
  encode->Initialize(allocator, dng_space_sRGB::Get().GammaFunction(), subSample);
  auto decode = std::make_unique<dng_1d_table>();
  decode->Initialize(allocator, sRGB_decode(), subSample);
  // Handed over once both are built, so an exception midway leaves both outputs empty.
  encodeTable = std::move(encode);
  decodeTable = std::move(decode);
}
