/*
 * Keeps one holder per digest, reached through a map for lookup and a list for age, both guarded
 * by one mutex. An image is pinned in its holder by the user count from AcquireImage to
 * ReleaseImage, then stays cached until a later AcquireImage evicts it or replaces it for other
 * bounds. AddComputed feeds the pixel total that eviction compares with the budget, and Purge
 * clears out holders left without an image.
 */
#include "raw/local/wz_holder_cache.h"

#include <cstring>

#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_image.h"

bool wz_digest_less::operator()(const dng_digest16& a, const dng_digest16& b) const {
  return std::memcmp(a.data, b.data, sizeof(a.data)) < 0;
}

wz_holder_cache::wz_holder_cache(uint32 budget) : fBudget(budget ? budget : kDefaultBudget) {}

wz_holder_cache::~wz_holder_cache() = default;

std::shared_ptr<wz_cache_holder> wz_holder_cache::FindOrCreateHolder(const dng_digest16& fingerprint) {
  dng_scoped_mutex_lock lock(fMutex);
  auto found = fMap.find(fingerprint);
  if (found != fMap.end()) return found->second;
  auto holder = std::make_shared<wz_cache_holder>(fingerprint);
  // The holder remembers its own list position, so later moves and erasures need no search;
  // splicing keeps that iterator valid.
  holder->fPlace = fRecency.insert(fRecency.end(), holder);
  fMap.emplace(fingerprint, holder);
  return holder;
}

void wz_holder_cache::MoveToNewest(wz_cache_holder& holder) {
  fRecency.splice(fRecency.end(), fRecency, holder.fPlace);
}

wz_image& wz_holder_cache::AcquireImage(wz_cache_holder& holder, const dng_int_rect& bounds,
                                        dng_memory_allocator& allocator, bool tracked) {
  dng_scoped_mutex_lock lock(fMutex);
  if (holder.fImage && holder.fImage->Bounds() != bounds && holder.fUsers == 0) {
    fUsed -= holder.fSize.exchange(0);
    holder.fImage.reset();
  }
  if (!holder.fImage) holder.fImage = std::make_unique<wz_image>(bounds, 1, ttFloat, allocator);
  // Counted before the eviction loop, so the image about to be returned cannot be evicted by it.
  ++holder.fUsers;
  if (tracked) MoveToNewest(holder);
  // Images in use are passed over, so the total can stay above the budget. With a budget of
  // 20000000 and 25000000 used, dropping idle images of 3000000 and 4000000 ends the loop at
  // 18000000.
  for (auto it = fRecency.begin(); it != fRecency.end() && fUsed.load() > fBudget; ++it) {
    wz_cache_holder& h = **it;
    if (h.fImage && h.fUsers == 0) {
      fUsed -= h.fSize.exchange(0);
      h.fImage.reset();
    }
  }
  return *holder.fImage;
}

void wz_holder_cache::ReleaseImage(wz_cache_holder& holder, bool tracked) {
  dng_scoped_mutex_lock lock(fMutex);
  if (--holder.fUsers == 0 && tracked) MoveToNewest(holder);
}

void wz_holder_cache::AddComputed(wz_cache_holder& holder, uint64 pixels) {
  holder.fSize += pixels;
  fUsed += pixels;
}

void wz_holder_cache::Purge() {
  dng_scoped_mutex_lock lock(fMutex);
  for (auto it = fMap.begin(); it != fMap.end();) {
    wz_cache_holder& h = *it->second;
    // The map and the recency list account for two references; a third means a caller still has
    // the holder.
    if (!h.fImage && it->second.use_count() == 2) {
      // The list entry goes first, because erasing the map entry destroys the holder that h refers
      // to.
      fRecency.erase(h.fPlace);
      it = fMap.erase(it);
    } else {
      ++it;
    }
  }
}

size_t wz_holder_cache::Holders() const {
  dng_scoped_mutex_lock lock(fMutex);
  return fMap.size();
}

wz_cache_holder::wz_cache_holder(const dng_digest16& fingerprint) : fFingerprint(fingerprint) {}

wz_cache_holder::~wz_cache_holder() = default;

bool wz_cache_holder::HasImage() const { return fImage != nullptr; }
