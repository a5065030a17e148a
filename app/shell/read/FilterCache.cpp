/*
 * Keeps one process-wide table of read outcomes in arrays that run parallel to the base class's
 * key slots. Get and Put lock, turn the key into a slot number and then touch fStatus and fTail at
 * that same index.
 */
#include "app/shell/read/FilterCache.h"

#include <atomic>
#include <new>

namespace kst {

namespace {
std::atomic<FilterCache*> gFilterCache{nullptr};
}

// Takes no lock itself: a Put calls it with the cache's lock held, so that no other insert comes
// between Find and Insert.
int32 SlotFor(wz_temp_cache& cache, const dng_digest16& key) {
  const int32 found = cache.Find(key);
  return found >= 0 ? found : cache.Insert(key);
}

bool FilterCache::Get(const dng_digest16& key, uint8_t& status, dng_digest16& tailDigest) {
  dng_scoped_mutex_lock lock(Mutex());
  const int32 slot = Find(key);
  if (slot < 0) return false;
  status = fStatus[size_t(slot)];
  tailDigest = fTail[size_t(slot)];
  return true;
}

void FilterCache::Put(const dng_digest16& key, uint8_t status, const dng_digest16& tailDigest) {
  dng_scoped_mutex_lock lock(Mutex());
  const int32 slot = SlotFor(*this, key);
  fStatus[size_t(slot)] = status;
  fTail[size_t(slot)] = tailDigest;
}

FilterCache* FilterCache::Instance() { return gFilterCache.load(); }

void FilterCache::Create() {
  if (gFilterCache.load()) return;
  try {
    gFilterCache.store(new FilterCache());
  } catch (...) {
  }
}

// The pointer is cleared before the delete, so a second call deletes null, which does nothing.
void FilterCache::Destroy() { delete gFilterCache.exchange(nullptr); }

}  // namespace kst
