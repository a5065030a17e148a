// The store behind the composite trees: node images found by fingerprint,
// kept in a recency list and evicted, oldest idle first, beyond a pixel
// budget; and the set of tiles being computed (keyed by node fingerprint),
// which makes one thread compute each tile of a node image while the others
// wait.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_stage_result_cache.h"

class dng_memory_allocator;
class wz_image;

class wz_cache_holder {
 public:
  explicit wz_cache_holder(const dng_digest16& fingerprint);
  ~wz_cache_holder();
  wz_cache_holder(const wz_cache_holder&) = delete;
  wz_cache_holder& operator=(const wz_cache_holder&) = delete;
  const dng_digest16& Fingerprint() const { return fFingerprint; }
  // Pixels of the computed non-constant tiles.
  uint64 Size() const { return fSize.load(); }
  bool HasImage() const;

 private:
  friend class wz_holder_cache;
  dng_digest16 fFingerprint;
  std::list<std::shared_ptr<wz_cache_holder>>::iterator fPlace;
  uint32 fUsers = 0;
  std::unique_ptr<wz_image> fImage;
  std::atomic<uint64> fSize{0};
};

struct wz_digest_less {
  bool operator()(const dng_digest16& a, const dng_digest16& b) const;
};

class wz_holder_cache {
 public:
  static constexpr uint32 kDefaultBudget = 20000000;
  // A budget of 0 takes the default.
  explicit wz_holder_cache(uint32 budget);
  ~wz_holder_cache();

  std::shared_ptr<wz_cache_holder> FindOrCreateHolder(const dng_digest16& fingerprint);
  // The holder's image over the bounds, made when it has none; it stays
  // until released. Idle images beyond the budget are evicted.
  wz_image& AcquireImage(wz_cache_holder& holder, const dng_int_rect& bounds, dng_memory_allocator& allocator,
                         bool tracked);
  void ReleaseImage(wz_cache_holder& holder, bool tracked);
  // Pixels a tile computed with pixels adds to the holder and the total.
  void AddComputed(wz_cache_holder& holder, uint64 pixels);
  // Drops the holders without an image that nothing but the map holds.
  void Purge();

  uint32 Budget() const { return fBudget; }
  uint64 Used() const { return fUsed.load(); }
  size_t Holders() const;
  wz_tiles_being_computed_set& TilesBeingComputed() { return fTiles; }
  // Tiles computed by nodes of a kind (1..4), for tests and measurements.
  void CountTile(uint32 kind) { ++fComputed[kind & 7]; }
  uint64 TilesComputed(uint32 kind) const { return fComputed[kind & 7].load(); }

 private:
  void MoveToNewest(wz_cache_holder& holder);

  mutable dng_mutex fMutex{"wz_holder_cache mutex", 27};
  // Oldest first.
  std::list<std::shared_ptr<wz_cache_holder>> fRecency;
  std::map<dng_digest16, std::shared_ptr<wz_cache_holder>, wz_digest_less> fMap;
  uint32 fBudget;
  std::atomic<uint64> fUsed{0};
  wz_tiles_being_computed_set fTiles;
  std::atomic<uint64> fComputed[8] = {};
};
