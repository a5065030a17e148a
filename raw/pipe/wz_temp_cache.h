// A fixed table of 8192 slots keyed by 16-byte fingerprints, probed in a
// window of 16 slots; a full window gives up a pseudo-randomly chosen slot.
// Subclasses keep their values in arrays indexed by the slot and hold Mutex()
// around their lookups and stores; Find and Insert take no lock.
#pragma once

#include <array>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_mutex.h"

class wz_temp_cache {
 public:
  static constexpr int32 kSlots = 8192;
  static constexpr int32 kWindow = 16;

  wz_temp_cache();
  virtual ~wz_temp_cache() = default;
  wz_temp_cache(const wz_temp_cache&) = delete;
  wz_temp_cache& operator=(const wz_temp_cache&) = delete;

  // The slot holding the key, or -1.
  int32 Find(const dng_digest16& key) const;
  // The slot the key now lives in. Does not look for the key first.
  int32 Insert(const dng_digest16& key);

  dng_mutex& Mutex() { return fMutex; }

 private:
  std::array<dng_digest16, kSlots> fKeys{};
  uint32 fRandom = 1;
  dng_mutex fMutex{"wz_temp_cache", -1};
};
