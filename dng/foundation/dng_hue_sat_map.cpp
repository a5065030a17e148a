#include "dng/foundation/dng_hue_sat_map.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"

void dng_hue_sat_map::SetDimensions(uint32 hues, uint32 sats, uint32 vals) {
  if (vals == 0) vals = 1;
  if (hues == fHueDivisions && sats == fSatDivisions && vals == fValDivisions) return;
  const uint64 entries = dng_checked_multiply(dng_checked_multiply(hues, sats), vals);
  if (dng_checked_multiply(entries, sizeof(HSBModify)) > kDNGDefaultMemoryBudget) dng_throw_memory_full();
  fHueDivisions = hues;
  fSatDivisions = sats;
  fValDivisions = vals;
  fDeltas.assign(static_cast<size_t>(entries), HSBModify{});
}

uint64 dng_hue_sat_map::Index(uint32 hue, uint32 sat, uint32 val) const {
  if (hue >= fHueDivisions || sat >= fSatDivisions || val >= fValDivisions || fDeltas.empty()) {
    dng_throw_program_error("Bad hue-saturation map index");
  }
  return sat + uint64(hue) * HueStep() + uint64(val) * ValStep();
}

dng_hue_sat_map::HSBModify dng_hue_sat_map::EntryAt(uint32 hue, uint32 sat, uint32 val) const {
  return fDeltas[Index(hue, sat, val)];
}

void dng_hue_sat_map::SetEntry(uint32 hue, uint32 sat, uint32 val, const HSBModify& modify) {
  HSBModify& entry = fDeltas[Index(hue, sat, val)];
  entry = modify;
  if (sat == 0) {
    entry.fValScale = 1.0f;
  } else if (sat == 1) {
    const HSBModify zero = EntryAt(hue, 0, val);
    if (zero.fValScale != 1.0f) SetEntry(hue, 0, val, HSBModify{modify.fHueShift, modify.fSatScale, 1.0f});
  }
}

bool dng_hue_sat_map::operator==(const dng_hue_sat_map& other) const {
  if (fHueDivisions != other.fHueDivisions || fSatDivisions != other.fSatDivisions ||
      fValDivisions != other.fValDivisions) {
    return false;
  }
  if (!IsValid() || !other.IsValid()) return IsValid() == other.IsValid();
  return fDeltas == other.fDeltas;
}
