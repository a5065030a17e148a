// The process-wide store of images computed by cache stages and cache
// images, keyed by a fingerprint of what was computed. Images are filled
// cell by cell (blocks of k x k store tiles); each cell is computed by one
// thread while the others wait, and never twice while the image lives. A
// budget of computed pixels evicts the least recently used images that
// nothing uses.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_rect.h"

class dng_memory_allocator;

inline constexpr uint32 kWZStageResultCacheDefaultLimit = 50000000;

// What a cached image is made of when it has to be made.
struct wz_cache_creation_record {
  int32 fLevel = 0;
  dng_int_rect fArea;
  uint32 fPixelType = 0;
  uint32 fPlanes = 0;
  dng_memory_allocator* fAllocator = nullptr;
  uint32 fMinimumCellBytes = 0;
};

// The area grown outwards to whole cells of rowFactor x colFactor repeating
// tiles of the image.
dng_int_rect wz_cell_aligned_area(const dng_image& image, const dng_int_rect& area, uint32 rowFactor, uint32 colFactor);

class wz_stage_result_cache_entry {
 public:
  explicit wz_stage_result_cache_entry(const dng_digest16& fingerprint) : fFingerprint(fingerprint) {}
  ~wz_stage_result_cache_entry();

  const dng_digest16& Fingerprint() const { return fFingerprint; }
  // Null once evicted.
  dng_image* Image() const { return fImage.get(); }
  uint32 PixelsComputed() const { return fPixels.load(); }
  uint32 Users() const { return fUsers.load(); }
  uint32 RowFactor() const { return fRowFactor; }
  uint32 ColFactor() const { return fColFactor; }

  dng_int_rect CellAlignedArea(const dng_int_rect& area) const;
  // The first cell of the grid, for walking an aligned area.
  dng_int_rect CellRect() const;

 private:
  friend class wz_stage_result_cache;

  std::atomic<int32> fRefCount{1};
  dng_digest16 fFingerprint;
  wz_stage_result_cache_entry* fPrevious = nullptr;
  wz_stage_result_cache_entry* fNext = nullptr;
  std::atomic<uint32> fUsers{0};
  std::unique_ptr<dng_image> fImage;
  std::atomic<uint32> fPixels{0};
  uint32 fRowFactor = 1;
  uint32 fColFactor = 1;
};

// The cells being computed now, so that one thread computes each.
class wz_tiles_being_computed_set {
 public:
  struct key {
    dng_digest16 fFingerprint;
    int32 fLevel;
    dng_int_rect fCell;
    bool operator<(const key& other) const;
  };

  wz_tiles_being_computed_set();

  dng_mutex fMutex;
  std::set<key> fKeys;
  dng_condition_variable fCondition;
};

class wz_stage_result_cache : public dng_mutex {
 public:
  explicit wz_stage_result_cache(uint32 limit);
  ~wz_stage_result_cache();

  // With one more reference for the caller (ReleaseEntry gives it back).
  wz_stage_result_cache_entry* FindOrCreate(const dng_digest16& fingerprint);
  // Makes the entry's image when it has none, counts one more user, then
  // evicts down to the limit.
  dng_image* GetImage(wz_stage_result_cache_entry& entry, const wz_cache_creation_record& record, bool promote);
  void ReleaseUse(wz_stage_result_cache_entry& entry, bool promote);
  void ReleaseEntry(wz_stage_result_cache_entry* entry);
  // Removes entries without an image that only the map holds.
  void Prune();
  // A cell was computed into the entry's image.
  void AddComputed(wz_stage_result_cache_entry& entry, uint32 pixels);

  uint32 Limit() const { return fLimit; }
  uint32 Total() const { return fTotal.load(); }
  uint32 EntryCount();
  wz_tiles_being_computed_set& TilesBeingComputed() { return fSet; }

 private:
  struct digest_less {
    bool operator()(const dng_digest16& a, const dng_digest16& b) const;
  };

  void Unlink(wz_stage_result_cache_entry& entry);
  void Append(wz_stage_result_cache_entry& entry);
  void Evict();

  wz_stage_result_cache_entry* fHead = nullptr;  // least recently used
  wz_stage_result_cache_entry* fTail = nullptr;
  std::map<dng_digest16, wz_stage_result_cache_entry*, digest_less> fMap;
  uint32 fLimit;
  std::atomic<uint32> fTotal{0};
  wz_tiles_being_computed_set fSet;
};

// 0 keeps the default limit; nothing happens when a cache exists.
void wz_stage_result_cache_start(uint32 limit);
// Program errors for images still in use are not raised: stopping drops the
// cache's own references only.
void wz_stage_result_cache_stop();
// Null outside start and stop.
wz_stage_result_cache* wz_stage_result_cache_get();

// Holds the right to compute one cell: Done() tells whether it is computed
// already; otherwise this thread computes it until the guard goes, and
// other threads asking for the same cell wait until then.
class wz_tile_computing_guard {
 public:
  wz_tile_computing_guard(wz_tiles_being_computed_set* set, int32 level, const dng_image& image,
                          const dng_int_rect& cell, const dng_digest16& fingerprint);
  ~wz_tile_computing_guard();
  wz_tile_computing_guard(const wz_tile_computing_guard&) = delete;
  wz_tile_computing_guard& operator=(const wz_tile_computing_guard&) = delete;

  bool Done() const { return fDone; }

 private:
  wz_tiles_being_computed_set* fSet;
  wz_tiles_being_computed_set::key fKey;
  bool fInserted = false;
  bool fDone = false;
};
