/*
 * Maps fingerprints to slot numbers by probing neighbouring slots; a null key marks a free slot,
 * and since no slot is ever freed again, Find may stop at the first free one.
 */
#include "raw/pipe/wz_temp_cache.h"

namespace {

constexpr uint32 kSlotMask = wz_temp_cache::kSlots - 1;

// Park and Miller's minimal standard generator (multiplier 16807, modulus
// 2^31 - 1).
uint32 NextRandom(uint32 state) { return static_cast<uint32>((static_cast<uint64>(state) * 16807) % 2147483647ULL); }

}  // namespace

wz_temp_cache::wz_temp_cache() = default;

int32 wz_temp_cache::Find(const dng_digest16& key) const {
  const uint32 h = key.FoldTo32() & kSlotMask;
  for (uint32 i = 0; i < kWindow; ++i) {
    const uint32 slot = (h + i) & kSlotMask;
    if (fKeys[slot] == key) return static_cast<int32>(slot);
    if (fKeys[slot].IsNull()) return -1;
  }
  return -1;
}

int32 wz_temp_cache::Insert(const dng_digest16& key) {
  const uint32 h = key.FoldTo32() & kSlotMask;
  for (uint32 i = 0; i < kWindow; ++i) {
    const uint32 slot = (h + i) & kSlotMask;
    if (fKeys[slot].IsNull()) {
      fKeys[slot] = key;
      return static_cast<int32>(slot);
    }
  }
  fRandom = NextRandom(fRandom);
  // The mask picks an offset of 0 to 15, which works only while kWindow is a power of two.
  const uint32 slot = (h + (fRandom & (kWindow - 1))) & kSlotMask;
  fKeys[slot] = key;
  return static_cast<int32>(slot);
}
