/*
 * Decides when a local correction counts and turns its settings into numbers: effective values, a
 * toning vector, the combination of overlapping effects and the place of a mask point on a pyramid
 * level. An unset value is marked by kWZLocalUnset and compared exactly, so it is tested before
 * any arithmetic; a scaled marker would pass for a real value.
 */
#include "raw/pipe/wz_local_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

bool wz_local_correction::IsUnset(int32_t index) const { return fValues[index] == kWZLocalUnset; }

bool wz_local_correction::IsNeutral(int32_t index) const {
  return !(fActive && fValues[kWZLocalAmount] != 0.0f && !IsUnset(index) && fValues[index] != 0.0f);
}

bool wz_local_correction::HasNoEffect() const {
  if (!fActive || fValues[kWZLocalAmount] == 0.0f) return true;
  for (int32_t i = 0; i < 18; ++i) {
    if (!IsNeutral(i)) return false;
  }
  return true;
}

float wz_local_correction::EffectiveValue(int32_t index) const {
  if (!fActive || IsUnset(index)) return 0.0f;
  return float(fValues[index] * fValues[kWZLocalAmount]);
}

std::vector<wz_local_correction>& wz_local_corrections::ListByKind(int32_t kind) {
  return const_cast<std::vector<wz_local_correction>&>(std::as_const(*this).ListByKind(kind));
}

const std::vector<wz_local_correction>& wz_local_corrections::ListByKind(int32_t kind) const {
  if (kind == 0 || kind == 1) return fList[kind];
  if (kind == 2) return fThirdList;
  dng_throw_program_error("Bad local correction list kind");
}

dng_point_real64 wz_local_toning_vector(real32 hue, real32 saturation) {
  if (hue == kWZLocalUnset || saturation == kWZLocalUnset) return {kWZLocalUnset, kWZLocalUnset};
  const real32 angle = (hue - 48.75f) * real32(0.017453292519943295);
  // Capping c at 1 keeps the root real; beyond that the length grows in proportion. A saturation
  // of 1 gives 1.9375 / sqrt(2.75390625), about 1.17, and 2 gives twice that.
  const real32 c = std::min(saturation, 1.0f);
  const real32 m = std::max(saturation, 1.0f) * 1.9375f * c / std::sqrt(3.75390625f - c * c);
  return {m * std::cos(angle), m * std::sin(angle)};
}

bool wz_local_param_is_additive(int32 index) {
  return (index >= 0 && index <= 5) || (index >= 8 && index <= 12) || (index >= 14 && index <= 19);
}

real32 wz_local_combine(int32 index, real32 accumulated, real32 weightedEffect) {
  if (wz_local_param_is_additive(index)) return accumulated + weightedEffect;
  // An effect of 1 or -1 replaces what was there, and inputs within -1..1 stay within it: 0.4
  // followed by 0.5 gives 0.5 + 0.4 * 0.5 = 0.7. With mixed signs the order of the corrections
  // matters.
  return weightedEffect + accumulated * (1.0f - std::fabs(weightedEffect));
}

dng_point_real64 wz_map_normalized_point(const wz_level_transform& transform, const dng_point_real64& point) {
  const dng_point_real64 p = transform.fWarp ? transform.fWarp->Map(point) : point;
  const dng_real_rect& a = transform.fArea;
  // An inverted area counts as having no extent, so its points land on its top or left edge.
  const real64 height = std::max(a.b - a.t, 0.0);
  const real64 width = std::max(a.r - a.l, 0.0);
  return {p.v * height + a.t, p.h * width + a.l};
}

namespace {
bool IsTokenBlank(uint8 c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }
}  // namespace

bool wz_read_token(dng_stream& stream, std::string& token) {
  token.clear();
  uint8 c = stream.ReadUInt8();
  while (IsTokenBlank(c)) c = stream.ReadUInt8();
  // The closing blank is consumed too, so a last token with no blank after it fails in the read.
  while (!IsTokenBlank(c)) {
    token.push_back(char(c));
    c = stream.ReadUInt8();
  }
  return !token.empty();
}
