/*
 * Finds the noise to assume for a negative and offers curves and figures derived from it. An ISO
 * selects, scales or interpolates a table row in table units, and ToNoiseProfile converts the
 * result to fractions of full scale as the last step. Built-in profiles are looked up by model
 * name and the stated ISO; where a negative has no fitting profile, ReferenceNoiseProfile falls
 * back on the default row at an ISO weighted by baseline noise.
 */
#include "raw/stages/wz_noise_profiles.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "raw/formats/wz_noise_tables.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/simd/wz_encodings.h"

namespace {

constexpr real64 kScaleUnit = 1.0 / 65535.0;
// The offset is a variance, hence the squared unit: an offset of 1000 becomes about 2.33e-7, while
// a scale of 2 becomes about 3.05e-5.
constexpr real64 kOffsetUnit = 1.0 / (65535.0 * 65535.0);
constexpr real64 kDefaultRow[3] = {100.0, 2.0, 1000.0};

void CheckISO(const wz_noise_data_entry& e) {
  // Scaled divides by the ISO, so 0 must not reach it; the negated test catches NaN as well.
  if (!(e.fISO > 0.0)) dng_throw_program_error("Invalid ISO entry in noise table.");
}

}  // namespace

wz_noise_data_entry wz_noise_data_entry::Scaled(const wz_noise_data_entry& e, real64 iso) {
  // The default row (100, 2, 1000) taken to ISO 400 has k = 4, which gives scale 8 and offset
  // 16000.
  const real64 k = iso / e.fISO;
  if (k == 1.0) return e;
  wz_noise_data_entry s = e;
  s.fISO = k * e.fISO;
  for (real64& v : s.fScale) v *= k;
  for (real64& v : s.fOffset) v *= k * k;
  return s;
}

wz_noise_data_entry wz_noise_data_entry::Interpolated(const wz_noise_data_entry& a, const wz_noise_data_entry& b,
                                                      real64 iso) {
  const size_t n = a.fScale.size();
  // Strictly rising ISOs keep the divisor below above 0, and equal lengths let one index serve all
  // four vectors.
  if (!(b.fISO > a.fISO) || n == 0 || a.fOffset.size() != n || b.fScale.size() != n || b.fOffset.size() != n)
    dng_throw_program_error("Bad src1, src2 for wz_noise_data_entry.");
  const real64 t = std::clamp((iso - a.fISO) / (b.fISO - a.fISO), 0.0, 1.0);
  wz_noise_data_entry e;
  e.fISO = a.fISO + (b.fISO - a.fISO) * t;
  for (size_t i = 0; i < n; ++i) {
    e.fScale.push_back(a.fScale[i] + (b.fScale[i] - a.fScale[i]) * t);
    // The root of the offset is a standard deviation, and that is what moves linearly. Halfway
    // between offsets 100 and 400 the roots 10 and 20 give 15, so the offset is 225 and not 250.
    const real64 ra = std::sqrt(a.fOffset[i]), rb = std::sqrt(b.fOffset[i]);
    const real64 r = ra + (rb - ra) * t;
    e.fOffset.push_back(r * r);
  }
  return e;
}

dng_noise_profile wz_noise_data_entry::ToNoiseProfile() const {
  if (fScale.empty() || fScale.size() != fOffset.size()) dng_throw_program_error("Bad wz_noise_data_entry.");
  std::vector<dng_noise_function> functions;
  for (size_t i = 0; i < fScale.size(); ++i) functions.emplace_back(fScale[i] * kScaleUnit, fOffset[i] * kOffsetUnit);
  return dng_noise_profile(functions);
}

void MakeNoiseTable1(wz_noise_table& table, const real64 (*rows)[3], uint32 count) {
  // Rows are appended; whatever the table already holds stays in front of them.
  for (uint32 i = 0; i < count; ++i) table.emplace_back(rows[i][0], std::vector{rows[i][1]}, std::vector{rows[i][2]});
}

void MakeNoiseTable3(wz_noise_table& table, const real64 (*rows)[7], uint32 count) {
  for (uint32 i = 0; i < count; ++i) {
    const real64* r = rows[i];
    // Scales sit at the odd positions and offsets at the even ones after the ISO.
    table.emplace_back(r[0], std::vector{r[1], r[3], r[5]}, std::vector{r[2], r[4], r[6]});
  }
}

dng_noise_profile MakeNoiseProfileFromTable(const wz_noise_table& table, uint32 iso) {
  if (table.empty()) dng_throw_program_error("Bad table in MakeNoiseProfileFromTable.");
  // Scaling to ISO 0 would make all noise 0, so the first row is used unscaled.
  if (iso == 0) return table.front().ToNoiseProfile();
  const real64 x = iso;
  // An exact match with the first row also ends here, with a factor of 1. After this test and the
  // next, x lies strictly between the first and last ISO.
  if (table.front().fISO >= x) {
    CheckISO(table.front());
    return wz_noise_data_entry::Scaled(table.front(), x).ToNoiseProfile();
  }
  if (table.back().fISO <= x) {
    CheckISO(table.back());
    return wz_noise_data_entry::Scaled(table.back(), x).ToNoiseProfile();
  }
  size_t i = 1;
  // Stops at the first row whose ISO reaches x, checking on the way the rising order that
  // Interpolated relies on.
  for (; i < table.size(); ++i) {
    CheckISO(table[i - 1]);
    if (!(table[i - 1].fISO < table[i].fISO))
      dng_throw_program_error("MakeNoiseProfileFromTable assumes table is sorted in-order of increasing ISO!");
    if (table[i].fISO >= x) break;
  }
  if (i == table.size() || !(table[i - 1].fISO < x))
    dng_throw_program_error("Error in MakeNoiseProfileFromTable logic.");
  return wz_noise_data_entry::Interpolated(table[i - 1], table[i], x).ToNoiseProfile();
}

dng_noise_profile MakeDefaultNoiseProfile(uint32 iso) {
  wz_noise_table table;
  MakeNoiseTable1(table, &kDefaultRow, 1);
  return MakeNoiseProfileFromTable(table, iso);
}

// ---- the legacy flattening curve

wz_flatten_noise_curve::wz_flatten_noise_curve(real64 offsetSigma, real64 sqrtSigma)
    : fOffsetSigma(offsetSigma), fSqrtSigma(sqrtSigma) {
  // With both sigmas above 0 the integral is not 0 at 0, because of its logarithm term, so the
  // start value has to be subtracted.
  fBase = Integral(0.0);
  const real64 span = Integral(1.0) - fBase;
  fNorm = span > 0.0 && std::isfinite(span) ? 1.0 / span : 1.0;
}

real64 wz_flatten_noise_curve::Integral(real64 x) const {
  const real64 a = fOffsetSigma, c = fSqrtSigma;
  const real64 r = std::sqrt(std::max(x, 0.0));
  // Closed form of the integral of 1 / (a + c sqrt(x)), found by substituting r = sqrt(x). It
  // divides by c squared and takes the logarithm of a at 0, so a zero in either needs its own case
  // below. With a = 0 the finished curve is sqrt(x): 0.25 maps to 0.5.
  if (a > 0.0 && c > 0.0) return (2.0 * c * r - 2.0 * a * std::log(c * r + a)) / (c * c);
  if (c > 0.0) return 2.0 * r / c;
  if (a > 0.0) return x / a;
  return x;
}

real64 wz_flatten_noise_curve::Evaluate(real64 x) const { return (Integral(x) - fBase) * fNorm; }

// ---- ISO

uint32 AdjustISO(const wz_noise_profile_adjust& adjust, uint32 iso) {
  if (adjust.fISOShift == 0.0) return iso;
  // A shift of -1 at ISO 25 gives 12.5, which rounds up to 13.
  const real64 v = std::floor(std::exp2(adjust.fISOShift) * iso + 0.5);
  if (!(v > 0.0)) return 0;
  // Converting a double beyond the uint32 range is undefined, so large values saturate first.
  return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32(v);
}

uint32 StatedISO(const dng_negative& negative) {
  if (!dynamic_cast<const wz_negative*>(&negative)) return 100;
  const dng_exif* exif = negative.Metadata().GetExif();
  // Without EXIF the result is 0, which the table lookup answers with its first row unscaled.
  return exif ? exif->fISOSpeedRatings[0] : 0;
}

uint32 GetRelativeStatedISO(const dng_negative& negative, real64 referenceBaselineNoise) {
  if (!(referenceBaselineNoise > 0.0))
    dng_throw_program_error("Bad refBaselineNoise in wz_noise_utils::GetRelativeStatedISO");
  const dng_unsigned_rational& b = negative.BaselineNoiseR();
  // A zero denominator counts as a baseline of 0, which makes the relative ISO 0.
  const real64 baseline = b.d == 0 ? 0.0 : real64(b.n) / real64(b.d);
  // The 0.5 makes the later truncation round: ISO 400 with baseline 0.5 against a reference of 1
  // gives 200.
  const real64 v = std::max(StatedISO(negative) * baseline / referenceBaselineNoise + 0.5, 0.0);
  return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32(v);
}

real64 ImageSizeRatio(const dng_int_point& a, const dng_int_point& b) {
  const real64 areaA = real64(a.v) * real64(a.h);
  if (areaA == 0.0) return 1.0;
  // The root turns an area ratio into a linear one: 200 x 100 against 100 x 50 gives 2.
  return std::sqrt(real64(b.v) * real64(b.h) / areaA);
}

// ---- built-in profiles

dng_noise_profile MakeTableNoiseProfile(const char* model, const wz_noise_profile_adjust& adjust, uint32 iso) {
  const dng_noise_profile p = MakeBuiltInNoiseProfile(dng_utf8_string(model), adjust, iso);
  if (p.FunctionCount() == 0) return {};
  const real64 k = adjust.fNoiseScale;
  if (k == 1.0) return p;
  if (!p.IsValid()) return {};
  std::vector<dng_noise_function> scaled;
  // The noise scale applies to the amplitude, so both variance terms take its square.
  for (uint32 i = 0; i < p.FunctionCount(); ++i)
    scaled.emplace_back(p.NoiseFunction(i).Scale() * k * k, p.NoiseFunction(i).Offset() * k * k);
  dng_noise_profile result(scaled);
  return result.IsValid() ? result : dng_noise_profile();
}

bool AssignBuiltInNoiseProfile(wz_negative& negative) {
  // A profile the file gave is the camera's own measurement: keep it.
  if (negative.IsRendered() || negative.NoiseProfile().IsValid()) return false;
  const dng_noise_profile p =
      MakeTableNoiseProfile(negative.ModelName().Get(), negative.NoiseProfileAdjust(), StatedISO(negative));
  // The profile is checked before it is set, so a false return leaves the negative unchanged.
  if (!p.IsValidForColorChannels(negative.ColorChannels())) return false;
  negative.SetNoiseProfile(p);
  return true;
}

dng_noise_profile ReferenceNoiseProfile(const dng_negative& negative, real64 referenceBaselineNoise) {
  if (negative.NoiseProfile().IsValidForColorChannels(negative.ColorChannels())) return negative.NoiseProfile();
  return MakeDefaultNoiseProfile(GetRelativeStatedISO(negative, referenceBaselineNoise));
}

// ---- the mean log noise

wz_cached_noise_function::wz_cached_noise_function(const dng_noise_function& noise)
    : dng_noise_function(noise.Scale(), noise.Offset()) {
  constexpr uint32 kSteps = 4096;
  real64 sum = 0.0;
  for (uint32 i = 0; i < kSteps; ++i) {
    // Dividing by kSteps - 1 makes the samples include both 0 and 1.
    const real64 x = i / real64(kSteps - 1);
    // Adds how far the encoded value moves when x is raised by its own noise; dividing the sum by
    // the step count gives the mean.
    sum += log_encode_unit(x + Evaluate(x)) - log_encode_unit(x);
  }
  fMeanLogNoise = sum / kSteps;
}

bool UseWaveletNoiseReduction(bool fullResolution, const dng_negative& negative, const wz_params& params) {
  const wz_process_version& v = params.fAdjust.fProcessVersion;
  return (v.IsUnset() || v.Code() < 0x05070000u) && !negative.IsPreview() && fullResolution;
}
