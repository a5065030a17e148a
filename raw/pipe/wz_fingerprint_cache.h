// The engine's cache of rectangles (or any 16 bytes) computed from a file,
// keyed by the file's quick fingerprint. One process-wide instance exists
// between wz_fingerprint_cache_start and wz_fingerprint_cache_stop.
#pragma once

#include <array>

#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_temp_cache.h"

class wz_fingerprint_cache : public wz_temp_cache {
 public:
  bool Lookup(const dng_digest16& key, dng_int_rect& value);
  void Store(const dng_digest16& key, const dng_int_rect& value);

 private:
  std::array<dng_int_rect, kSlots> fValues{};
};

// Starting does nothing when an instance exists or without a file system.
void wz_fingerprint_cache_start();
void wz_fingerprint_cache_stop();
bool wz_fingerprint_cache_exists();
// Nothing (false) without an instance or for an all-zero key.
bool wz_fingerprint_cache_lookup(const dng_digest16& key, dng_int_rect& value);
void wz_fingerprint_cache_store(const dng_digest16& key, const dng_int_rect& value);
