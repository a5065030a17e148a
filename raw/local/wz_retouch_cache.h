// The process-wide cache of retouch patches. Every spot of a settings' spot
// list is healed or cloned once, ahead of rendering, into a small patch image
// per pyramid level, keyed by a digest of everything its pixels depend on
// (the raw data, the crop, the spot, and the keys of the earlier spots whose
// results it sees). Users hold uses of the patches through key lists;
// patches nobody uses are evicted, oldest first, beyond the byte limit.
// The engine's start-up creates the cache and its shut-down destroys it.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"

class dng_host;
class wz_negative;
class wz_retouch_cache;
class wz_retouch_list;

inline constexpr uint64 kWZRetouchCacheDefaultBudget = 50000000;
inline constexpr uint32 kWZRetouchLevels = 6;

// One key per spot of a list, in list order, each holding a use of its
// patch; destroying a list gives its uses back.
class wz_retouch_key_list {
 public:
  wz_retouch_key_list() = default;
  ~wz_retouch_key_list();
  wz_retouch_key_list(const wz_retouch_key_list&) = delete;
  wz_retouch_key_list& operator=(const wz_retouch_key_list&) = delete;

  const std::vector<dng_digest16>& Keys() const { return fKeys; }
  bool IsEmpty() const { return fKeys.empty(); }

 private:
  friend class wz_retouch_cache;
  std::vector<dng_digest16> fKeys;
  std::weak_ptr<wz_retouch_cache> fCache;
};

class wz_retouch_cache : public std::enable_shared_from_this<wz_retouch_cache> {
 public:
  // limit 0 means the default.
  explicit wz_retouch_cache(uint64 limit);
  ~wz_retouch_cache();
  wz_retouch_cache(const wz_retouch_cache&) = delete;
  wz_retouch_cache& operator=(const wz_retouch_cache&) = delete;

  // The process's cache, or none between shut-down and start-up.
  static std::shared_ptr<wz_retouch_cache> Instance();

  // Makes sure every spot has its patch and leaves one key per spot in keys,
  // each with a use. Source 0 is the negative's stage-3 image; source 1 is
  // the given image (the prerender cache's unretouched working image), which
  // only source 1 takes. A failed patch reaches the caller; the keys
  // appended before it keep their uses, and a thread waiting for that patch
  // computes it itself.
  void Prepare(dng_host& host, wz_negative& negative, uint32 source, const wz_retouch_list& spots,
               wz_retouch_key_list& keys, const dng_image* sourceImage = nullptr);
  // The patches of the level over the area, later spots over earlier ones;
  // keys come from Prepare with the same spots.
  void CopyIntoBuffer(dng_pixel_buffer& buffer, const dng_int_rect& area, const wz_retouch_key_list& keys,
                      uint32 level) const;
  void CopyIntoImage(dng_image& image, const dng_int_rect& area, const wz_retouch_key_list& keys, uint32 level) const;

  void ReleaseKeys(wz_retouch_key_list& keys, bool evict);
  // Gives the destination's uses back, then makes it a copy of the source
  // with a use per key.
  void AssignKeys(wz_retouch_key_list& destination, const wz_retouch_key_list& source, bool evict);

  // What the tests and figures see.
  uint64 Limit() const { return fLimit; }
  uint64 Total() const;
  uint32 EntryCount() const;
  uint64 Computations() const;
  // -1 for a key the cache does not hold.
  int64 UseCount(const dng_digest16& key) const;
  // The sum of the entries' sizes, recounted.
  uint64 RecountTotal() const;
  // The patch of a key at a level, or none; valid while a use is held.
  const dng_image* Patch(const dng_digest16& key, uint32 level) const;
  // Called, unlocked, before every patch is computed.
  void SetComputeHook(std::function<void(const dng_digest16& key)> hook);

 private:
  struct entry;
  struct key_order {
    bool operator()(const dng_digest16& a, const dng_digest16& b) const;
  };

  void Touch(entry& e);
  void Evict();
  void Release(std::vector<dng_digest16>& keys);
  void CopyInto(const dng_int_rect& area, const wz_retouch_key_list& keys, uint32 level,
                const std::function<void(const dng_image& patch, const dng_int_rect& part)>& copy) const;

  mutable std::mutex fMutex;
  std::condition_variable fCondition;
  // Oldest first.
  std::list<entry*> fRecency;
  // A null entry marks a key whose patch some thread is computing.
  std::map<dng_digest16, std::unique_ptr<entry>, key_order> fEntries;
  uint64 fLimit;
  uint64 fTotal = 0;
  uint64 fComputations = 0;
  std::function<void(const dng_digest16&)> fHook;
};

// The start-up's and shut-down's calls. Nothing happens when a cache exists
// already.
void wz_retouch_cache_start(uint64 budgetBytes = kWZRetouchCacheDefaultBudget);
void wz_retouch_cache_stop();
bool wz_retouch_cache_exists();
// 0 without a cache.
uint64 wz_retouch_cache_budget();
