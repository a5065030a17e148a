#pragma once

// The digests and sizes a metadata read found, by the file's metadata key
// (path, file and sidecar times, engine settings stamps), so that repeated
// requests for them skip the file. Process-wide; every Get and Put holds the
// cache's lock.

#include <array>
#include <cstdint>

#include "raw/pipe/wz_temp_cache.h"

namespace kst {

struct MetadataCacheEntry {
  dng_digest16 xmpDigest;
  dng_digest16 settingsDigest;
  uint32_t renderKey = 0;
  double cropFactor = 0;  // kept as a float
  uint32_t flags = 0;
  int32_t croppedRows = 0, croppedColumns = 0;
};

class MetadataCache : public wz_temp_cache {
 public:
  // `entry` untouched when the key is not there.
  bool Get(const dng_digest16& key, MetadataCacheEntry& entry);
  void Put(const dng_digest16& key, const MetadataCacheEntry& entry);

  static MetadataCache* Instance();
  static void Create();
  static void Destroy();

 private:
  struct Slot {
    dng_digest16 xmpDigest, settingsDigest;
    uint32_t renderKey = 0;
    float cropFactor = 0;
    uint32_t flags = 0;
    int32_t size[2] = {0, 0};
  };
  std::array<Slot, kSlots> fSlots{};
};

}  // namespace kst
