/*
 * Stores the adjustment table as one flat block of entries, with saturation varying fastest, then
 * hue, then value. Reads and single-entry writes pass through a bounds-checked index, and writers
 * first take a private copy of the shared block. Dimensions must be set before entries, since an
 * empty map rejects every index. Interpolation builds a new map from two others of equal shape.
 */
#include "dng/foundation/dng_hue_sat_map.h"

#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_memory.h"

dng_hue_sat_map& dng_hue_sat_map::operator=(const dng_hue_sat_map& other) {
  if (this == &other) return *this;
  // Copying an invalid map resets this one to the empty state, so partial dimensions are never
  // carried over.
  if (!other.IsValid()) {
    fHueDivisions = fSatDivisions = fValDivisions = fHueStep = fValStep = 0;
    fDeltas.Release();
    return *this;
  }
  fHueDivisions = other.fHueDivisions;
  fSatDivisions = other.fSatDivisions;
  fValDivisions = other.fValDivisions;
  fHueStep = other.fHueStep;
  fValStep = other.fValStep;
  fDeltas = other.fDeltas;
  return *this;
}

void dng_hue_sat_map::SetDimensions(uint32 hues, uint32 sats, uint32 vals) {
  if (vals == 0) vals = 1;
  // Repeating the current dimensions keeps the existing entries; they are not zeroed again.
  if (hues == fHueDivisions && sats == fSatDivisions && vals == fValDivisions) return;
  // Sizes come from files: checked in 64 bits before anything is allocated.
  const uint64 entries = dng_checked_multiply(dng_checked_multiply(hues, sats), vals);
  const uint64 bytes = dng_checked_multiply(entries, sizeof(HSBModify));
  // Checked before any field changes, so an oversized request leaves the map as it was. The limit
  // also keeps hues * sats below from wrapping.
  if (bytes > 0xFFFFFFFFu || bytes > kDNGDefaultMemoryBudget) dng_throw_memory_full();
  fHueDivisions = hues;
  fSatDivisions = sats;
  fValDivisions = vals;
  fHueStep = sats;
  fValStep = hues * sats;
  fDeltas.Allocate(static_cast<uint32>(bytes));
  if (bytes) gDNGKernelTable.ZeroBytes(fDeltas.Buffer(), bytes);
}

uint64 dng_hue_sat_map::Index(uint32 hue, uint32 sat, uint32 val) const {
  if (hue >= fHueDivisions || sat >= fSatDivisions || val >= fValDivisions || fDeltas.IsEmpty()) {
    dng_throw_program_error("Bad hue-saturation map index");
  }
  // With 90 hues and 30 saturations the steps are 30 and 2700, so entry (2, 5, 1) is at 5 + 60 +
  // 2700 = 2765.
  return sat + uint64(hue) * fHueStep + uint64(val) * fValStep;
}

dng_hue_sat_map::HSBModify dng_hue_sat_map::EntryAt(uint32 hue, uint32 sat, uint32 val) const {
  return GetConstDeltas()[Index(hue, sat, val)];
}

dng_hue_sat_map::HSBModify* dng_hue_sat_map::SafeGetDeltas() {
  // Without this, writing would also change every map that shares the block.
  fDeltas.MakePrivate();
  return fDeltas.Buffer_T<HSBModify>();
}

void dng_hue_sat_map::SetEntry(uint32 hue, uint32 sat, uint32 val, const HSBModify& modify) {
  // Computed first, so a bad index throws before the deltas are copied.
  const uint64 index = Index(hue, sat, val);
  HSBModify& entry = SafeGetDeltas()[index];
  entry = modify;
  if (sat == 0) {
    entry.fValScale = 1.0f;
  } else if (sat == 1) {
    const HSBModify zero = EntryAt(hue, 0, val);
    // A value scale other than 1 marks the zero-saturation entry as unset, as in freshly zeroed
    // deltas. Setting (4, 1, 0) to {10, 1.2, 0.9} there makes (4, 0, 0) {10, 1.2, 1}. The
    // recursion ends after one level because saturation 0 takes the other branch.
    if (zero.fValScale != 1.0f) SetEntry(hue, 0, val, HSBModify{modify.fHueShift, modify.fSatScale, 1.0f});
  }
}

bool dng_hue_sat_map::operator==(const dng_hue_sat_map& other) const {
  if (fHueDivisions != other.fHueDivisions || fSatDivisions != other.fSatDivisions ||
      fValDivisions != other.fValDivisions) {
    return false;
  }
  if (!IsValid() || !other.IsValid()) return IsValid() == other.IsValid();
  // Compares bytes, not numbers: 0.0 and -0.0 count as different. The dimension test above
  // guarantees equal lengths.
  return std::memcmp(GetConstDeltas(), other.GetConstDeltas(), size_t(DeltasCount()) * sizeof(HSBModify)) == 0;
}

std::unique_ptr<dng_hue_sat_map> dng_hue_sat_map::Interpolate(const dng_hue_sat_map& map1, const dng_hue_sat_map& map2,
                                                              real64 weight1) {
  if (weight1 >= 1.0) {
    if (!map1.IsValid()) dng_throw_program_error("map1 is not valid");
    return std::make_unique<dng_hue_sat_map>(map1);
  }
  if (weight1 <= 0.0) {
    if (!map2.IsValid()) dng_throw_program_error("map2 is not valid");
    return std::make_unique<dng_hue_sat_map>(map2);
  }
  if (!map1.IsValid() || !map2.IsValid() || map1.fHueDivisions != map2.fHueDivisions ||
      map1.fSatDivisions != map2.fSatDivisions || map1.fValDivisions != map2.fValDivisions) {
    dng_throw_program_error("mismatched hue-saturation maps");
  }
  auto result = std::make_unique<dng_hue_sat_map>();
  result->SetDimensions(map1.fHueDivisions, map1.fSatDivisions, map1.fValDivisions);
  const real32 w1 = static_cast<real32>(weight1);
  const real32 w2 = 1.0f - w1;
  const real32* a = reinterpret_cast<const real32*>(map1.GetConstDeltas());
  const real32* b = reinterpret_cast<const real32*>(map2.GetConstDeltas());
  real32* d = reinterpret_cast<real32*>(result->SafeGetDeltas());
  // Each entry is handled as three consecutive floats, which the size assertion on HSBModify
  // supports. At weight 0.25, hue shifts of 10 and 20 give 17.5.
  const uint64 count = uint64(map1.DeltasCount()) * 3;
  for (uint64 j = 0; j < count; ++j) d[j] = w1 * a[j] + w2 * b[j];
  return result;
}
