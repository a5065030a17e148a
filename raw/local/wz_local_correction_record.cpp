/*
 * Stores one correction's parameters together with the toning pair derived from hue and
 * saturation, and decides whether and how strongly the correction acts on a channel. SetValue
 * keeps the derived pair in step with its two inputs. Neutrality and effective value combine the
 * stored value with the correction's amount and active flag, which is what the list queries and
 * the renderer rely on.
 */
#include "raw/local/wz_local_correction_record.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"

wz_local_correction_record::wz_local_correction_record() {
  std::fill(fValues, fValues + kWZLocalChannelCount, kWZLocalValueUnset);
}

void wz_local_correction_record::SetValue(uint32 index, real32 value) {
  if (index >= kWZLocalChannelCount) dng_throw_program_error("local correction index out of range");
  if (fValues[index] == value) return;
  fValues[index] = value;
  // Hue and saturation may arrive in either order; the pair stays unset until both are present.
  if (index == kWZLocalToningHue || index == kWZLocalToningSaturation) DeriveToning();
}

void wz_local_correction_record::DeriveToning() {
  const real32 hue = fValues[kWZLocalToningHue], sat = fValues[kWZLocalToningSaturation];
  if (hue == kWZLocalValueUnset || sat == kWZLocalValueUnset) {
    fValues[kWZLocalToningA] = fValues[kWZLocalToningB] = kWZLocalValueUnset;
    return;
  }
  // The hue wheel's zero sits at 48.75 degrees; a saturation of 1 reaches
  // the rim q = 1.9375 / sqrt(1.9375^2 - 1), and beyond 1 the radius grows
  // linearly.
  const real32 angle = (hue - 48.75f) * real32(0.017453292519943295);
  const real32 s = std::min(sat, 1.0f);
  // Since 1.9375 squared is 3.75390625, s = 1 gives q = 1.9375 / sqrt(2.75390625), about 1.168.
  // Capping s at 1 keeps the root's argument positive; a saturation of 2 then doubles that radius.
  const real32 q = 1.9375f * s / std::sqrt(3.75390625f - s * s);
  const real32 r = q * std::max(sat, 1.0f);
  fValues[kWZLocalToningA] = std::cos(angle) * r;
  fValues[kWZLocalToningB] = std::sin(angle) * r;
}

bool wz_local_correction_record::IsNeutralFor(uint32 index) const {
  return !(fActive && fAmount != 0.0f && !IsUnset(index) && Value(index) != 0.0f);
}

bool wz_local_correction_record::IsNoOp() const {
  if (!fActive || fAmount == 0.0f) return true;
  for (uint32 i = 0; i < kWZLocalParameterCount; ++i) {
    if (!IsNeutralFor(i)) return false;
  }
  return true;
}

real32 wz_local_correction_record::EffectiveValue(uint32 index) const {
  return !IsUnset(index) && fActive ? Value(index) * fAmount : 0.0f;
}

bool wz_local_correction_record::HasRangeDabs() const {
  return std::any_of(fMasks.begin(), fMasks.end(), [](const wz_mask_ref& m) { return m && m->HasRangeDabs(); });
}

bool wz_local_correction_record::operator==(const wz_local_correction_record& o) const {
  if (fAmount != o.fAmount || fActive != o.fActive || fMasks.size() != o.fMasks.size()) return false;
  // Only the parameters are compared, not the derived toning values.
  if (!std::equal(fValues, fValues + kWZLocalParameterCount, o.fValues)) return false;
  for (size_t i = 0; i < fMasks.size(); ++i) {
    // Masks are compared pairwise by position, which the size test above makes possible, so their
    // order matters.
    if (wz_compare_mask_refs(fMasks[i], o.fMasks[i]) != 0) return false;
  }
  return true;
}
