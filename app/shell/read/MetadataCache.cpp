/*
 * Keeps the results of metadata reads in one process-wide table. The base class maps a key to a
 * slot number, and fSlots holds the values at that index. Get copies them out and Put copies them
 * in, field by field, under the same lock.
 */
#include "app/shell/read/MetadataCache.h"

#include "app/shell/read/FilterCache.h"

#include <atomic>
#include <new>

namespace kst {

namespace {
std::atomic<MetadataCache*> gMetadataCache{nullptr};
}

bool MetadataCache::Get(const dng_digest16& key, MetadataCacheEntry& entry) {
  dng_scoped_mutex_lock lock(Mutex());
  const int32 slot = Find(key);
  if (slot < 0) return false;
  const Slot& s = fSlots[size_t(slot)];
  entry.xmpDigest = s.xmpDigest;
  entry.settingsDigest = s.settingsDigest;
  entry.renderKey = s.renderKey;
  // The slot holds a float, so a factor comes back with float precision: 1.6 stored returns as
  // about 1.60000002. Compare it with a tolerance.
  entry.cropFactor = double(s.cropFactor);
  entry.flags = s.flags;
  entry.croppedRows = s.size[0];
  entry.croppedColumns = s.size[1];
  return true;
}

void MetadataCache::Put(const dng_digest16& key, const MetadataCacheEntry& entry) {
  dng_scoped_mutex_lock lock(Mutex());
  // The lock taken above covers both the search for the slot and the writes to it.
  Slot& s = fSlots[size_t(SlotFor(*this, key))];
  s.xmpDigest = entry.xmpDigest;
  s.settingsDigest = entry.settingsDigest;
  s.renderKey = entry.renderKey;
  s.cropFactor = float(entry.cropFactor);
  s.flags = entry.flags;
  s.size[0] = entry.croppedRows;
  s.size[1] = entry.croppedColumns;
}

MetadataCache* MetadataCache::Instance() { return gMetadataCache.load(); }

void MetadataCache::Create() {
  if (gMetadataCache.load()) return;
  try {
    gMetadataCache.store(new MetadataCache());
  } catch (...) {
  }
}

void MetadataCache::Destroy() { delete gMetadataCache.exchange(nullptr); }

}  // namespace kst
