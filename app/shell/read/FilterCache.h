#pragma once

// What the last read of a file gave, by the file's quick fingerprint, so
// that a file known to be unreadable is refused without being read again
// while its length and tail stay the same. Process-wide; every Get and Put
// holds the cache's lock.

#include <array>
#include <cstdint>

#include "raw/pipe/wz_temp_cache.h"

namespace kst {

class FilterCache : public wz_temp_cache {
 public:
  // Low 7 bits: the source kind (0 or 1 raw data, 2 JPEG, 3 TIFF, 5 the
  // file was unreadable); 0x80: the image is CMYK.
  static constexpr uint8_t kUnreadable = 5;
  static constexpr uint8_t kCMYK = 0x80;

  // Outputs untouched when the key is not there.
  bool Get(const dng_digest16& key, uint8_t& status, dng_digest16& tailDigest);
  void Put(const dng_digest16& key, uint8_t status, const dng_digest16& tailDigest);

  // Null when absent (never created, or its creation failed).
  static FilterCache* Instance();
  static void Create();
  static void Destroy();

 private:
  std::array<uint8_t, kSlots> fStatus{};
  std::array<dng_digest16, kSlots> fTail{};
};

// The key's slot when it is there, else a new one: a key stored again
// replaces its values instead of leaving a stale copy that Find would meet
// first.
int32 SlotFor(wz_temp_cache& cache, const dng_digest16& key);

}  // namespace kst
