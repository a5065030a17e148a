/*
 * Holds one process-wide cache behind an atomic pointer and passes lookups and stores on to it.
 * The inherited table maps a key to a slot, and the same slot number indexes the values here.
 * Starting needs a current file system, and without an instance lookups miss and stores do
 * nothing.
 */
#include "raw/pipe/wz_fingerprint_cache.h"

#include <atomic>
#include <new>

#include "raw/pipe/wz_file_system.h"

namespace {

std::atomic<wz_fingerprint_cache*> gFingerprintCache{nullptr};

}  // namespace

bool wz_fingerprint_cache::Lookup(const dng_digest16& key, dng_int_rect& value) {
  dng_scoped_mutex_lock lock(Mutex());
  const int32 slot = Find(key);
  if (slot < 0) return false;
  value = fValues[static_cast<uint32>(slot)];
  return true;
}

void wz_fingerprint_cache::Store(const dng_digest16& key, const dng_int_rect& value) {
  dng_scoped_mutex_lock lock(Mutex());
  // The lock covers both steps; otherwise another thread could find the new key while its slot
  // still holds an older value.
  fValues[static_cast<uint32>(Insert(key))] = value;
}

void wz_fingerprint_cache_start() {
  if (gFingerprintCache.load() != nullptr || wz_file_system::Get() == nullptr) return;
  // The engine runs without the cache when it cannot be made.
  gFingerprintCache.store(new (std::nothrow) wz_fingerprint_cache());
}

// The exchange hands the pointer to a single caller, so a repeated stop deletes null. Lookups and
// stores must have finished, as they use the bare pointer.
void wz_fingerprint_cache_stop() { delete gFingerprintCache.exchange(nullptr); }

bool wz_fingerprint_cache_exists() { return gFingerprintCache.load() != nullptr; }

bool wz_fingerprint_cache_lookup(const dng_digest16& key, dng_int_rect& value) {
  wz_fingerprint_cache* cache = gFingerprintCache.load();
  return cache != nullptr && key.IsValid() && cache->Lookup(key, value);
}

void wz_fingerprint_cache_store(const dng_digest16& key, const dng_int_rect& value) {
  wz_fingerprint_cache* cache = gFingerprintCache.load();
  if (cache != nullptr && key.IsValid()) cache->Store(key, value);
}
