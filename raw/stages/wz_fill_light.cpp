/*
 * Evaluates a gain curve over brightness, samples it into tables of 65536 entries and applies the
 * 16-bit form to image samples. Both table makers read the same interpolated curve. The shift
 * chosen by MakeFillLightGains16 must travel with its table to ApplyFillLightGains16, which
 * divides it out again.
 */
#include "raw/stages/wz_fill_light.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_memory.h"
#include "raw/input/wz_params.h"

wz_fill_light_function::wz_fill_light_function(real64 amount, real64 /*exposure*/, real64 recovery)
    : fAmount4(4.0 * amount), fToe(std::min(3.0, 4.0 - 2.0 * amount)), fRecovery(std::exp2(recovery)) {}

real64 wz_fill_light_function::Evaluate(real64 x) const {
  real64 ratio = 1.0;
  if (x > 0.25 && fRecovery > 1.0) {
    real64 t = (x - 0.25) / 0.75;
    // Halving from the stops down: the loop ends even for huge recoveries.
    for (real64 k = std::min(fRecovery, 1e300); k > 1.0; k *= 0.5) {
      // s = 2 bends t fully and s = 1 would leave it unchanged, so 1.5 stops (a factor of 2.83)
      // run one pass with s = 2 and one with s = 1.41. The ends t = 0 and t = 1 stay fixed.
      const real64 s = std::min(2.0, k);
      t = t * (((2.0 - s) * t + 1.0) * (1.0 - t) + t * t);
    }
    const real64 a = std::clamp(0.75 * t + 0.25, 0.0, 1.0);
    if (a != x && x > 0.0) ratio = a / x;
  }
  const real64 d = dng_space_sRGB::Get().GammaFunction().EvaluateInverse(x);
  const real64 m = std::exp2(-fToe);
  const real64 o = std::exp2(-(fAmount4 + fToe));
  // Both quotients are 1 at x = 1; at x = 0 an amount of 1 has m = 1/4 and o = 1/64, a gain of 13.
  return ((m + d) / (m + 1.0)) * ratio / ((o + d) / (o + 1.0));
}

bool WantsFillLight(const wz_params& params, real64 exposure, real64 recovery) {
  // Local exposure corrections are kind 0.
  return params.fAdjust.Get(wz_adjust_param_index_of("FillLight")) != 0 || exposure > 0.0 || recovery > 0.0 ||
         params.fAdjust.HasLocalCorrectionOf(0);
}

namespace {

// The curve as the stages sample it: through its 4096-interval table.
struct FillLightCurveTable {
  explicit FillLightCurveTable(const dng_1d_function& gain) { fTable.Initialize(gDefaultDNGAllocator, gain); }
  dng_1d_table fTable;
};

}  // namespace

wz_fill_light_gains16 MakeFillLightGains16(const dng_1d_function& gain) {
  const FillLightCurveTable curve(gain);
  // The range is judged at the two ends of the curve: a gain of 13 lowers the shift from 15 to 12,
  // as 13 * 4096 = 53248 fits and 13 * 8192 does not.
  const real64 largest = std::max(curve.fTable.Interpolate(0.0f), curve.fTable.Interpolate(1.0f));
  wz_fill_light_gains16 gains;
  while (gains.fShift > 0 && largest * std::ldexp(1.0, int32(gains.fShift)) > 65535.0) --gains.fShift;
  gains.fTable.resize(65536);
  const real64 unit = std::ldexp(1.0, int32(gains.fShift));
  for (uint32 i = 0; i < 65536; ++i) {
    const real64 v = std::round(curve.fTable.Interpolate(real32(i / 65535.0)) * unit);
    gains.fTable[i] = uint16(std::clamp(v, 0.0, 65535.0));
  }
  return gains;
}

std::vector<real32> MakeFillLightGains32(const dng_1d_function& gain) {
  const FillLightCurveTable curve(gain);
  std::vector<real32> table(65536);
  for (uint32 i = 0; i < 65536; ++i) table[i] = curve.fTable.Interpolate(real32(i / 65535.0));
  return table;
}

void ApplyFillLightGains16(int16* samples, uint32 count, uint32 planes, int32 planeStep, const uint16* gains,
                           uint32 shift) {
  const uint64 half = shift > 0 ? uint64(1) << (shift - 1) : 0;
  for (uint32 p = 0; p < planes; ++p) {
    int16* s = samples + int64(p) * planeStep;
    for (uint32 i = 0; i < count; ++i) {
      // Samples are stored 0x8000 below their value: at shift 12 a gain of 8192 doubles, so -22768
      // (10000) becomes -12768 (20000).
      const uint64 v = (uint64(gains[i]) * uint64(int32(s[i]) + 0x8000) + half) >> shift;
      s[i] = int16(int32(std::min<uint64>(v, 0xFFFF)) - 0x8000);
    }
  }
}
