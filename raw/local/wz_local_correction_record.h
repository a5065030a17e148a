// One local correction: eighteen adjustment amounts (exposure, contrast,
// toning ...) applied through a list of masks, scaled by the correction's
// amount. Two more channels, the toning colour as a and b, follow from the
// toning hue and saturation and are never stored. Values are single
// precision; -1000000 means unset.
#pragma once

#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_string.h"
#include "raw/local/wz_mask.h"

inline constexpr uint32 kWZLocalParameterCount = 18;
inline constexpr uint32 kWZLocalChannelCount = 20;
inline constexpr uint32 kWZLocalToningHue = 6;
inline constexpr uint32 kWZLocalToningSaturation = 7;
inline constexpr uint32 kWZLocalLuminanceNoise = 13;
inline constexpr uint32 kWZLocalToningA = 18;
inline constexpr uint32 kWZLocalToningB = 19;
inline constexpr real32 kWZLocalValueUnset = -1000000.0f;

// Toning hue, toning saturation and luminance noise combine as a screen (the
// result stays within -1..1); every other channel adds.
inline bool wz_local_channel_screens(uint32 index) {
  return index == kWZLocalToningHue || index == kWZLocalToningSaturation || index == kWZLocalLuminanceNoise;
}

class wz_local_correction_record {
 public:
  wz_local_correction_record();

  real32 Value(uint32 index) const { return index < kWZLocalChannelCount ? fValues[index] : kWZLocalValueUnset; }
  // Hue or saturation recompute the toning channels. A program error for
  // an index outside the channels.
  void SetValue(uint32 index, real32 value);
  bool IsUnset(uint32 index) const { return Value(index) == kWZLocalValueUnset; }
  // No effect on the channel: inactive, amount 0, unset or 0.
  bool IsNeutralFor(uint32 index) const;
  bool IsNoOp() const;
  // Value times amount while set and active, else 0.
  real32 EffectiveValue(uint32 index) const;
  bool HasRangeDabs() const;

  real32 Amount() const { return fAmount; }
  void SetAmount(real32 amount) { fAmount = amount; }
  bool Active() const { return fActive; }
  void SetActive(bool active) { fActive = active; }
  const dng_utf8_string& Label() const { return fLabel; }
  void SetLabel(const dng_utf8_string& label) { fLabel = label; }
  const std::vector<wz_mask_ref>& Masks() const { return fMasks; }
  void AddMask(wz_mask_ref mask) { fMasks.push_back(std::move(mask)); }

  // Amount, active, the eighteen parameters and the masks by the mask
  // ordering; labels and derived channels take no part.
  bool operator==(const wz_local_correction_record& other) const;

 private:
  void DeriveToning();

  real32 fValues[kWZLocalChannelCount];
  real32 fAmount = 1.0f;
  bool fActive = true;
  dng_utf8_string fLabel;
  std::vector<wz_mask_ref> fMasks;
};
