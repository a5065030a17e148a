// The lens-profile manager's caches: a hash table of owned (key, value)
// copies whose buckets keep their most recently inserted (or found) entries
// at the front and, when limited, drop their oldest. Not guarded: the
// manager holds its mutex around every call that can change one.
#pragma once

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/lens/wz_lens_profile.h"

// Keys carry their 32-bit hash; a profile id hashes by its file digest.
template <class K>
uint32 wz_lens_cache_hash(const K& key) {
  return key.fHash;
}
inline uint32 wz_lens_cache_hash(const wz_lens_profile_id& id) { return id.fDigest.FoldTo32(); }

template <class K, class V>
class wz_lens_profile_cache {
 public:
  // bucketBits is raised to at least 2; a limit of 0 keeps every entry.
  wz_lens_profile_cache(uint32 bucketBits, uint32 bucketLimit, bool hitMovesToFront)
      : fBucketLimit(bucketLimit),
        fBucketBits(std::max<uint32>(bucketBits, 2)),
        fBucketCount(uint32(1) << fBucketBits),
        fBucketMask(fBucketCount - 1),
        fHitMovesToFront(hitMovesToFront),
        fBuckets(fBucketCount) {}
  virtual ~wz_lens_profile_cache() = default;

  wz_lens_profile_cache(const wz_lens_profile_cache&) = delete;
  wz_lens_profile_cache& operator=(const wz_lens_profile_cache&) = delete;

  uint32 BucketOf(const K& key) const { return wz_lens_cache_hash(key) & fBucketMask; }
  uint32 BucketCount() const { return fBucketCount; }

  // Copies the value out; a hit moves the entry to its bucket's front when
  // the cache was made so.
  bool Find(const K& key, V& value) {
    bucket& b = fBuckets[BucketOf(key)];
    const auto it = std::find_if(b.begin(), b.end(), [&key](const entry& e) { return e.first == key; });
    if (it == b.end()) return false;
    value = it->second;
    if (fHitMovesToFront) b.splice(b.begin(), b, it);
    return true;
  }

  // Never changes the cache, so readers of a cache that no longer changes
  // need no lock.
  bool Peek(const K& key, V& value) const {
    const bucket& b = fBuckets[BucketOf(key)];
    const auto it = std::find_if(b.begin(), b.end(), [&key](const entry& e) { return e.first == key; });
    if (it == b.end()) return false;
    value = it->second;
    return true;
  }

  // Callers insert only after a failed Find. A failure to copy keeps nothing.
  void Insert(const K& key, const V& value) noexcept {
    try {
      bucket& b = fBuckets[BucketOf(key)];
      bucket fresh;
      fresh.emplace_back(key, value);
      if (fBucketLimit != 0 && b.size() >= fBucketLimit) b.pop_back();
      b.splice(b.begin(), fresh);
    } catch (...) {
    }
  }

  // An equal key is taken out, wherever it is; false when there was none.
  bool Remove(const K& key) {
    bucket& b = fBuckets[BucketOf(key)];
    const auto it = std::find_if(b.begin(), b.end(), [&key](const entry& e) { return e.first == key; });
    if (it == b.end()) return false;
    b.erase(it);
    return true;
  }

  void Clear() {
    for (bucket& b : fBuckets) b.clear();
  }

  size_t Size() const {
    size_t n = 0;
    for (const bucket& b : fBuckets) n += b.size();
    return n;
  }

 private:
  using entry = std::pair<K, V>;
  using bucket = std::list<entry>;

  uint32 fBucketLimit;
  uint32 fBucketBits;
  uint32 fBucketCount;
  uint32 fBucketMask;
  bool fHitMovesToFront;
  std::vector<bucket> fBuckets;
};
