// The three-dimensional hue / saturation / value adjustment table of camera
// profiles: per grid point a hue shift in degrees, a saturation scale and a
// value scale. Copies share their deltas until one of them is written.
#pragma once

#include <memory>

#include "dng/foundation/dng_ref_counted_block.h"
#include "dng/foundation/dng_types.h"

class dng_hue_sat_map {
 public:
  struct HSBModify {
    real32 fHueShift = 0.0f;
    real32 fSatScale = 0.0f;
    real32 fValScale = 0.0f;

    bool operator==(const HSBModify&) const = default;
  };
  static_assert(sizeof(HSBModify) == 12);

  dng_hue_sat_map() = default;
  virtual ~dng_hue_sat_map() = default;
  dng_hue_sat_map(const dng_hue_sat_map& other) { *this = other; }
  dng_hue_sat_map& operator=(const dng_hue_sat_map& other);

  // A value count of 0 counts as 1; new deltas are all zero.
  void SetDimensions(uint32 hues, uint32 sats, uint32 vals = 1);

  bool IsValid() const { return fHueDivisions > 0 && fSatDivisions > 1 && fValDivisions > 0 && !fDeltas.IsEmpty(); }

  uint32 HueDivisions() const { return fHueDivisions; }
  uint32 SatDivisions() const { return fSatDivisions; }
  uint32 ValDivisions() const { return fValDivisions; }
  // Entries between consecutive hues, and between consecutive values.
  uint32 HueStep() const { return fHueStep; }
  uint32 ValStep() const { return fValStep; }
  uint32 DeltasCount() const { return fValDivisions * fValStep; }

  // Indices at or past the divisions are a program error.
  HSBModify EntryAt(uint32 hue, uint32 sat, uint32 val) const;
  // Zero-saturation entries always keep a value scale of 1; when the first
  // saturation entry is set, an unset zero-saturation entry takes its hue
  // shift and saturation scale.
  void SetEntry(uint32 hue, uint32 sat, uint32 val, const HSBModify& modify);

  // Entry (h, s, v) at s + h * HueStep + v * ValStep; null when invalid.
  const HSBModify* GetConstDeltas() const { return fDeltas.Buffer_T<HSBModify>(); }
  // Private deltas for writing.
  HSBModify* SafeGetDeltas();

  bool operator==(const dng_hue_sat_map& other) const;
  bool operator!=(const dng_hue_sat_map& other) const { return !(*this == other); }

  // weight1 x map1 + (1 - weight1) x map2; a weight at or beyond 0..1 copies
  // one map (which must be valid).
  static std::unique_ptr<dng_hue_sat_map> Interpolate(const dng_hue_sat_map& map1, const dng_hue_sat_map& map2,
                                                      real64 weight1);
  static std::unique_ptr<dng_hue_sat_map> Blend(const dng_hue_sat_map& map1, const dng_hue_sat_map& map2,
                                                real64 weight1) {
    return Interpolate(map1, map2, weight1);
  }

 private:
  uint64 Index(uint32 hue, uint32 sat, uint32 val) const;

  uint32 fHueDivisions = 0;
  uint32 fSatDivisions = 0;
  uint32 fValDivisions = 0;
  uint32 fHueStep = 0;
  uint32 fValStep = 0;
  dng_ref_counted_block fDeltas;
};
