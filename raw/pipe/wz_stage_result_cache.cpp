/*
 * Keeps computed stage images under a fingerprint so that later runs can reuse them, and stops two
 * threads from computing the same cell at once. Entries sit in a map and in a linked list whose
 * head is evicted first. fRefCount keeps an entry alive, while fUsers keeps its image from
 * eviction. Each GetImage should be matched by a ReleaseUse, and each FindOrCreate by a
 * ReleaseEntry. wz_tile_computing_guard then tells a thread whether a cell is already defined or
 * is its own to compute.
 */
#include "raw/pipe/wz_stage_result_cache.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_image.h"

namespace {

std::unique_ptr<wz_stage_result_cache> gStageResultCache;

int32 FloorTo(int32 x, int32 origin, int32 step) {
  const int64 d = int64(x) - origin;
  // Integer division rounds towards zero, so negative distances are handled apart: x = -5 with
  // origin 0 and step 4 gives -(8 / 4) = -2, hence -8, where plain division would give -4.
  const int64 q = d >= 0 ? d / step : -((-d + step - 1) / step);
  return static_cast<int32>(origin + q * step);
}

int32 CeilTo(int32 x, int32 origin, int32 step) {
  const int64 d = int64(x) - origin;
  const int64 q = d >= 0 ? (d + step - 1) / step : -((-d) / step);
  // Rounding up can pass the int32 range; the clamped edge then need not lie on the grid.
  return static_cast<int32>(std::clamp<int64>(origin + q * step, INT32_MIN, INT32_MAX));
}

}  // namespace

// Grows the area outwards to whole cells on a grid that starts at the repeating tile's corner.
// With a 256-row tile at 0 and a row factor of 2, rows 300 to 700 become 0 to 1024. An empty area
// or cell returns the area unchanged.
dng_int_rect wz_cell_aligned_area(const dng_image& image, const dng_int_rect& area, uint32 rowFactor,
                                  uint32 colFactor) {
  const dng_int_rect tile = image.RepeatingTile();
  const int32 h = static_cast<int32>(std::min<uint64>(uint64(tile.Height()) * rowFactor, INT32_MAX));
  const int32 w = static_cast<int32>(std::min<uint64>(uint64(tile.Width()) * colFactor, INT32_MAX));
  if (h <= 0 || w <= 0 || area.IsEmpty()) return area;
  return dng_int_rect(FloorTo(area.t, tile.t, h), FloorTo(area.l, tile.l, w), CeilTo(area.b, tile.t, h),
                      CeilTo(area.r, tile.l, w));
}

wz_stage_result_cache_entry::~wz_stage_result_cache_entry() = default;

dng_int_rect wz_stage_result_cache_entry::CellAlignedArea(const dng_int_rect& area) const {
  // The cell size is known only once GetImage has made the image; until then the area passes
  // through unaligned.
  if (!fImage) return area;
  return wz_cell_aligned_area(*fImage, area, fRowFactor, fColFactor);
}

dng_int_rect wz_stage_result_cache_entry::CellRect() const {
  if (!fImage) return dng_int_rect();
  const dng_int_rect tile = fImage->RepeatingTile();
  return dng_int_rect(tile.t, tile.l, tile.t + int32(fRowFactor * tile.Height()),
                      tile.l + int32(fColFactor * tile.Width()));
}

bool wz_tiles_being_computed_set::key::operator<(const key& other) const {
  const int order = std::memcmp(fFingerprint.data, other.fFingerprint.data, sizeof(fFingerprint.data));
  if (order != 0) return order < 0;
  return std::tie(fLevel, fCell.t, fCell.l, fCell.b, fCell.r) <
         std::tie(other.fLevel, other.fCell.t, other.fCell.l, other.fCell.b, other.fCell.r);
}

wz_tiles_being_computed_set::wz_tiles_being_computed_set()
    : fMutex("wz_tiles_being_computed_set", wz_lock_level_tiles_being_computed) {}

bool wz_stage_result_cache::digest_less::operator()(const dng_digest16& a, const dng_digest16& b) const {
  return std::memcmp(a.data, b.data, sizeof(a.data)) < 0;
}

wz_stage_result_cache::wz_stage_result_cache(uint32 limit)
    : dng_mutex("wz_stage_result_cache mutex", wz_lock_level_stage_result_cache),
      fLimit(limit ? limit : kWZStageResultCacheDefaultLimit) {}

wz_stage_result_cache::~wz_stage_result_cache() {
  std::map<dng_digest16, wz_stage_result_cache_entry*, digest_less> entries;
  {
    dng_scoped_mutex_lock lock(this);
    // The entries are taken out under the lock and released after it. An entry that someone still
    // references outlives the cache, so its links are cleared first.
    entries.swap(fMap);
    fHead = fTail = nullptr;
  }
  for (auto& [fingerprint, entry] : entries) {
    entry->fPrevious = entry->fNext = nullptr;
    ReleaseEntry(entry);
  }
}

// The caller holds the lock, and the entry must be in the list: for one that is not, both links
// are null and this would set fHead and fTail to null, losing the whole list.
void wz_stage_result_cache::Unlink(wz_stage_result_cache_entry& entry) {
  (entry.fPrevious ? entry.fPrevious->fNext : fHead) = entry.fNext;
  (entry.fNext ? entry.fNext->fPrevious : fTail) = entry.fPrevious;
  entry.fPrevious = entry.fNext = nullptr;
}

void wz_stage_result_cache::Append(wz_stage_result_cache_entry& entry) {
  entry.fPrevious = fTail;
  entry.fNext = nullptr;
  (fTail ? fTail->fNext : fHead) = &entry;
  fTail = &entry;
}

wz_stage_result_cache_entry* wz_stage_result_cache::FindOrCreate(const dng_digest16& fingerprint) {
  dng_scoped_mutex_lock lock(this);
  auto found = fMap.find(fingerprint);
  wz_stage_result_cache_entry* entry = nullptr;
  if (found != fMap.end()) {
    entry = found->second;
  } else {
    auto made = std::make_unique<wz_stage_result_cache_entry>(fingerprint);
    fMap.emplace(fingerprint, made.get());
    entry = made.release();
    Append(*entry);
  }
  // Counted under the lock, so Prune cannot drop the entry between the lookup and this step. The
  // map holds a reference of its own.
  entry->fRefCount.fetch_add(1);
  return entry;
}

dng_image* wz_stage_result_cache::GetImage(wz_stage_result_cache_entry& entry, const wz_cache_creation_record& record,
                                           bool promote) {
  dng_scoped_mutex_lock lock(this);
  if (!entry.fImage) {
    wz_host host(record.fAllocator);
    entry.fImage = host.MakeImage(record.fArea, record.fPlanes, record.fPixelType);
    entry.fRowFactor = entry.fColFactor = 1;
    const dng_int_rect tile = entry.fImage->RepeatingTile();
    const uint64 pixelSize = entry.fImage->PixelSize();
    // Cells grow until one holds the minimum bytes, so that each run of the
    // computing pipe covers enough pixels to pay for its set-up.
    for (uint64 k = 1;; ++k) {
      const uint64 bytes = pixelSize * k * tile.Height() * k * tile.Width();
      // Both factors grow together, so the bytes grow with the square of k. With 6-byte pixels, a
      // 256 x 256 tile and a minimum of 1000000, k = 1 gives 393216 and k = 2 gives 1572864, so
      // the factors end at 2. They stop at 4096 even if the minimum is not reached.
      if (bytes >= record.fMinimumCellBytes || k >= 4096) break;
      entry.fRowFactor = entry.fColFactor = static_cast<uint32>(k + 1);
    }
  }
  // Must come before Evict, which would otherwise be free to drop the image about to be returned.
  entry.fUsers.fetch_add(1);
  if (promote) {
    Unlink(entry);
    Append(entry);
  }
  Evict();
  return entry.fImage.get();
}

void wz_stage_result_cache::Evict() {
  // Walks from the least recently promoted entry until the total is within the limit. Images in
  // use are skipped, so the total can stay above it. An evicted entry keeps its place in the map
  // and the list, and GetImage can make its image anew.
  for (wz_stage_result_cache_entry* e = fHead; e && fTotal.load() > fLimit; e = e->fNext) {
    if (!e->fImage || e->fUsers.load() != 0) continue;
    fTotal.fetch_sub(std::min(fTotal.load(), e->fPixels.load()));
    e->fImage.reset();
    e->fPixels.store(0);
  }
}

void wz_stage_result_cache::ReleaseUse(wz_stage_result_cache_entry& entry, bool promote) {
  dng_scoped_mutex_lock lock(this);
  // The use is given back whether or not promote is set. The map is checked because an entry that
  // has left it has left the list too and must not be unlinked. The image stays until a later
  // GetImage evicts it.
  if (entry.fUsers.fetch_sub(1) == 1 && promote && fMap.count(entry.fFingerprint)) {
    Unlink(entry);
    Append(entry);
  }
}

void wz_stage_result_cache::ReleaseEntry(wz_stage_result_cache_entry* entry) {
  if (entry && entry->fRefCount.fetch_sub(1) == 1) delete entry;
}

void wz_stage_result_cache::Prune() {
  std::vector<wz_stage_result_cache_entry*> dropped;
  {
    dng_scoped_mutex_lock lock(this);
    for (auto it = fMap.begin(); it != fMap.end();) {
      wz_stage_result_cache_entry* e = it->second;
      // A count of 1 is the map's own reference. It cannot rise here, because FindOrCreate needs
      // the same lock.
      if (!e->fImage && e->fRefCount.load() == 1) {
        Unlink(*e);
        dropped.push_back(e);
        it = fMap.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (wz_stage_result_cache_entry* e : dropped) ReleaseEntry(e);
}

// Counts pixels, not bytes, so the limit is in pixels too. Nothing is evicted here; that waits for
// the next GetImage.
void wz_stage_result_cache::AddComputed(wz_stage_result_cache_entry& entry, uint32 pixels) {
  entry.fPixels.fetch_add(pixels);
  fTotal.fetch_add(pixels);
}

uint32 wz_stage_result_cache::EntryCount() {
  dng_scoped_mutex_lock lock(this);
  return static_cast<uint32>(fMap.size());
}

void wz_stage_result_cache_start(uint32 limit) {
  // A second start keeps the running cache and its limit.
  if (!gStageResultCache) gStageResultCache = std::make_unique<wz_stage_result_cache>(limit);
}

void wz_stage_result_cache_stop() { gStageResultCache.reset(); }

wz_stage_result_cache* wz_stage_result_cache_get() { return gStageResultCache.get(); }

wz_tile_computing_guard::wz_tile_computing_guard(wz_tiles_being_computed_set* set, int32 level, const dng_image& image,
                                                 const dng_int_rect& cell, const dng_digest16& fingerprint)
    : fSet(set), fKey{fingerprint, level, cell} {
  const wz_image* stored = dynamic_cast<const wz_image*>(&image);
  if (!stored) dng_throw_program_error("cached results need a tiled engine image");
  if (!fSet) {
    fDone = stored->IsDefined(cell);
    return;
  }
  dng_scoped_mutex_lock lock(fSet->fMutex);
  while (fSet->fKeys.count(fKey)) fSet->fCondition.Wait(fSet->fMutex);
  // Checked again after the wait: the other thread may have finished the cell, or given up and
  // left it undefined, in which case this thread claims the key and computes it.
  fDone = stored->IsDefined(cell);
  if (!fDone) {
    fSet->fKeys.insert(fKey);
    fInserted = true;
  }
}

wz_tile_computing_guard::~wz_tile_computing_guard() {
  if (!fInserted) return;
  dng_scoped_mutex_lock lock(fSet->fMutex);
  fSet->fKeys.erase(fKey);
  // Wakes all waiters, since threads waiting for different cells share one condition. This also
  // runs when the computation throws, so the key does not stay behind and block them.
  fSet->fCondition.Broadcast();
}
