/*
 * Computes the patch images of retouch spots and lends them out by use count. Prepare turns a spot
 * list into one digest per spot, finds or computes each patch, and leaves the digests in a key
 * list; CopyInto later walks that list and hands the overlapping patches to the buffer or image
 * copier. One mutex guards the map, the recency list, the byte total and the use counts, and it is
 * dropped while a patch is being computed. During that time a null map entry holds the key's
 * place, and other threads that want the same key wait on the condition variable.
 */
#include "raw/local/wz_retouch_cache.h"

#include <algorithm>
#include <cstring>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_mask.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/stages/wz_block_reduce.h"
#include "raw/stages/wz_image_stats.h"

// The map owns an entry while fRecency holds a bare pointer to it, so the two must be removed
// together. fPlace is the entry's own node in that list, which spares Touch a search.
struct wz_retouch_cache::entry {
  std::list<entry*>::iterator fPlace;
  std::unique_ptr<dng_image> fImages[kWZRetouchLevels];
  uint64 fUseCount = 0;
  dng_digest16 fKey;

  // Evict subtracts what Prepare added, so the images must not change once the entry is counted. A
  // level of 100 by 80 pixels with 3 planes of 2-byte samples adds 48000; an absent level adds
  // nothing.
  uint64 Size() const {
    uint64 bytes = 0;
    for (const auto& image : fImages)
      if (image)
        bytes += uint64(image->Bounds().Width()) * image->Bounds().Height() * image->Planes() * image->PixelSize();
    return bytes;
  }
};

namespace {

// Guards the global pointer alone; the cache's contents have their own mutex.
std::mutex gRetouchCacheMutex;
std::shared_ptr<wz_retouch_cache> gRetouchCache;

// Meant for plain scalars: padding inside a struct would enter the digest and give equal values
// different keys.
template <typename T>
void HashValue(dng_md5_printer& md5, const T& value) {
  // The engine runs on little-endian processors: the bytes as they lie.
  md5.Process(&value, sizeof(value));
}

// The level-0 geometry of one spot.
struct spot_geometry {
  dng_int_rect bounds, affected, source;
};

bool Meets(const dng_int_rect& a, const dng_int_rect& b) { return !dng_int_rect_intersection(a, b).IsEmpty(); }

// An empty rectangle must stay empty: grown, 0, 0, 0, 0 would turn into a real area of 64 by 64.
dng_int_rect GrownBy32(const dng_int_rect& r) {
  if (r.IsEmpty()) return r;
  return dng_int_rect(r.t - 32, r.l - 32, r.b + 32, r.r + 32);
}

// Gives the uses of the keys back when the scope ends, however it ends.
class release_guard {
 public:
  release_guard(wz_retouch_cache& cache, wz_retouch_key_list& keys) : fCache(cache), fKeys(keys) {}
  ~release_guard() {
    try {
      fCache.ReleaseKeys(fKeys, true);
    } catch (...) {
      // Only a broken key list throws here, and a destructor must not.
    }
  }
  release_guard(const release_guard&) = delete;
  release_guard& operator=(const release_guard&) = delete;

 private:
  wz_retouch_cache& fCache;
  wz_retouch_key_list& fKeys;
};

}  // namespace

// The map and the sorted-set steps in Prepare share this bytewise order; the binary search in the
// kept keys relies on it too.
bool wz_retouch_cache::key_order::operator()(const dng_digest16& a, const dng_digest16& b) const {
  return std::memcmp(a.data, b.data, sizeof(a.data)) < 0;
}

wz_retouch_key_list::~wz_retouch_key_list() {
  if (fKeys.empty()) return;
  try {
    // The weak pointer lets a key list outlive the cache; once the cache is gone there are no
    // counts to give back.
    if (const std::shared_ptr<wz_retouch_cache> cache = fCache.lock()) cache->ReleaseKeys(*this, true);
  } catch (...) {
    // Only a list that lost its patches throws, and a destructor must not.
  }
}

wz_retouch_cache::wz_retouch_cache(uint64 limit) : fLimit(limit ? limit : kWZRetouchCacheDefaultBudget) {}

wz_retouch_cache::~wz_retouch_cache() = default;

std::shared_ptr<wz_retouch_cache> wz_retouch_cache::Instance() {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  return gRetouchCache;
}

// splice relinks the node without copying it, so fPlace stays valid.
void wz_retouch_cache::Touch(entry& e) { fRecency.splice(fRecency.end(), fRecency, e.fPlace); }

// The caller holds fMutex. Entries in use are passed over, so the total can stay above the limit.
// With a limit of 100 and idle entries of 60, 50 and 30 bytes, the first one goes and the walk
// stops at 80.
void wz_retouch_cache::Evict() {
  for (auto it = fRecency.begin(); it != fRecency.end() && fTotal > fLimit;) {
    entry& e = **it;
    if (e.fUseCount != 0) {
      ++it;
      continue;
    }
    it = fRecency.erase(it);
    fTotal -= e.Size();
    // The key is copied out because the entry that holds it is destroyed by the erase below.
    const dng_digest16 key = e.fKey;
    fEntries.erase(key);
  }
}

// The caller holds fMutex. Each occurrence gives back one use, so a key listed twice lowers its
// count by two.
void wz_retouch_cache::Release(std::vector<dng_digest16>& keys) {
  for (const dng_digest16& k : keys) {
    const auto it = fEntries.find(k);
    if (it == fEntries.end() || !it->second || it->second->fUseCount == 0)
      dng_throw_program_error("retouch key list without its patch");
    --it->second->fUseCount;
  }
  keys.clear();
}

// With evict false, patches that become idle stay cached, even beyond the limit, until a later
// Evict.
void wz_retouch_cache::ReleaseKeys(wz_retouch_key_list& keys, bool evict) {
  std::lock_guard<std::mutex> lock(fMutex);
  Release(keys.fKeys);
  if (evict) Evict();
}

void wz_retouch_cache::AssignKeys(wz_retouch_key_list& destination, const wz_retouch_key_list& source, bool evict) {
  if (&destination == &source) return;
  std::lock_guard<std::mutex> lock(fMutex);
  const bool wasEmpty = destination.fKeys.empty();
  // The source's uses are taken before the destination's are given back, so a key in both lists
  // does not pass through zero: a count of 2 goes to 3 and back to 2.
  for (const dng_digest16& k : source.fKeys) {
    const auto it = fEntries.find(k);
    if (it == fEntries.end() || !it->second) dng_throw_program_error("retouch key list without its patch");
    ++it->second->fUseCount;
  }
  Release(destination.fKeys);
  destination.fKeys = source.fKeys;
  destination.fCache = weak_from_this();
  // A destination that was empty gave nothing back, so no entry became idle here.
  if (evict && !wasEmpty) Evict();
}

// Digests come first, then the uses already held are sorted out, then each patch is found or
// computed in list order. That order matters because a patch is built on the patches of the
// earlier spots it depends on.
void wz_retouch_cache::Prepare(dng_host& host, wz_negative& negative, uint32 source, const wz_retouch_list& spots,
                               wz_retouch_key_list& keys, const dng_image* sourceImage) {
  dng_sniff_for_abort(host.Sniffer());
  if (source > 1 || (source == 1) != (sourceImage != nullptr))
    dng_throw_program_error("retouch source the engine does not have");
  keys.fCache = weak_from_this();
  if (spots.IsEmpty()) {
    ReleaseKeys(keys, true);
    return;
  }
  const uint32 n = spots.Count();
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  std::vector<spot_geometry> geometry(n);
  for (uint32 i = 0; i < n; ++i) {
    const wz_retouch_area& a = spots.Area(i);
    geometry[i] = {a.Bounds(host, negative, 0), a.AffectedBounds(host, negative, 0), a.SourceBounds(host, negative, 0)};
  }
  // Spot i sees spot j's result when it reads or overwrites what j changed.
  const auto depends = [&](uint32 i, uint32 j) {
    // If spot j overwrites columns 100 to 200 and spot i samples columns 150 to 250 of the same
    // rows, i must read j's result.
    return Meets(geometry[i].source, geometry[j].bounds) || Meets(geometry[i].affected, geometry[j].bounds);
  };
  if (negative.RawDataUniqueID().IsNull()) negative.ComputeRawDataUniqueID(host);
  // The digests form a chain: wanted[j] already covers the spots that j depends on. Changing one
  // spot therefore changes the keys of its direct and indirect dependents, while unrelated spots
  // keep their keys and patches.
  std::vector<dng_digest16> wanted(n);
  for (uint32 i = 0; i < n; ++i) {
    const wz_retouch_area& a = spots.Area(i);
    dng_md5_printer md5;
    md5.Process(negative.RawDataUniqueID().data, 16);
    // Keeps patches made from the negative's own image apart from those made from a given image.
    HashValue(md5, source);
    // Positions are fractions of the crop, so the same spot covers other pixels under another
    // crop.
    for (const int32 side : {crop.t, crop.l, crop.b, crop.r}) HashValue(md5, side);
    HashValue(md5, negative.AspectRatio());
    // The count marks where the variable run of mask fingerprints ends.
    HashValue(md5, uint32(a.Masks().size()));
    for (const wz_mask_ref& m : a.Masks()) md5.Process(m->Fingerprint().data, 16);
    HashValue(md5, a.Source().v);
    HashValue(md5, a.Source().h);
    HashValue(md5, a.SpotType());
    HashValue(md5, a.Opacity());
    for (uint32 j = 0; j < i; ++j)
      if (depends(i, j)) md5.Process(wanted[j].data, 16);
    wanted[i] = md5.Result();
  }

  // The uses the list already holds of keys still wanted are carried over;
  // the others are given back.
  wz_retouch_key_list kept;
  kept.fCache = weak_from_this();
  {
    // The set operations need sorted input, hence the copies. They respect repeats: a key held
    // twice but wanted once leaves one use in kept and one in rest.
    std::vector<dng_digest16> held = keys.fKeys, need = wanted;
    const key_order less;
    std::sort(held.begin(), held.end(), less);
    std::sort(need.begin(), need.end(), less);
    std::set_intersection(held.begin(), held.end(), need.begin(), need.end(), std::back_inserter(kept.fKeys), less);
    std::vector<dng_digest16> rest;
    std::set_difference(held.begin(), held.end(), kept.fKeys.begin(), kept.fKeys.end(), std::back_inserter(rest), less);
    std::lock_guard<std::mutex> lock(fMutex);
    Release(rest);
    // The uses not released now belong to kept, so keys can be refilled in list order.
    keys.fKeys.clear();
  }
  // Whatever happens below, uses left over in kept go back (declared
  // before the lock, so they go back after it is released).
  const release_guard keptGuard(*this, kept);

  const dng_image* working = source == 1 ? sourceImage : negative.PyramidImage(0);
  if (!working) dng_throw_bad_format("retouch of a negative without an image");
  const dng_int_rect wb = working->Bounds();

  // These bare pointers survive the unlocked stretches below because each patch stored here has a
  // use in keys, and Evict passes over used entries.
  std::vector<entry*> patches(n, nullptr);
  std::unique_lock<std::mutex> lock(fMutex);
  for (uint32 i = 0; i < n; ++i) {
    const dng_digest16& k = wanted[i];
    auto it = fEntries.find(k);
    // Another thread is computing this patch. The wait releases the mutex, so the iterator must be
    // looked up afresh: the patch may be ready, or absent after a failure, and then this thread
    // computes it. No placeholder of this thread is pending here, so two threads cannot wait for
    // each other.
    while (it != fEntries.end() && !it->second) {
      fCondition.wait(lock);
      it = fEntries.find(k);
    }
    if (it != fEntries.end()) {
      entry& e = *it->second;
      // kept stays sorted as keys are erased from it, so the binary search holds. A key found
      // there moves its use to keys with the count unchanged; otherwise a new use is counted.
      const auto held = std::lower_bound(kept.fKeys.begin(), kept.fKeys.end(), k, key_order());
      if (held != kept.fKeys.end() && *held == k)
        kept.fKeys.erase(held);
      else
        ++e.fUseCount;
      keys.fKeys.push_back(k);
      Touch(e);
      patches[i] = &e;
      continue;
    }
    // Claims the key before unlocking, so that a second thread waits instead of computing the same
    // patch.
    fEntries[k] = nullptr;
    // Copied under the lock, since SetComputeHook may replace the hook while the patch is
    // computed.
    const std::function<void(const dng_digest16&)> hook = fHook;
    lock.unlock();
    std::unique_ptr<entry> made;
    try {
      if (hook) hook(k);
      const wz_retouch_area& a = spots.Area(i);
      const dng_int_rect sb = dng_int_rect_intersection(geometry[i].source, wb);
      const dng_int_point o = a.SourceOffset(crop);
      // Keeps the destination pixels whose source lies inside the image: shift to the source,
      // clip, shift back. In an image starting at column 0, columns 10 to 30 with offset -20
      // become -10 to 10, are clipped to 0 to 10 and return as 20 to 30.
      dng_int_rect dst = dng_int_rect_intersection(geometry[i].bounds + o, wb);
      if (!dst.IsEmpty()) dst = dst + dng_int_point(-o.v, -o.h);
      // A spot without usable pixels still gets an entry, with no images, so the list keeps one
      // key per spot and later lookups succeed.
      made = std::make_unique<entry>();
      made->fKey = k;
      if (!dst.IsEmpty()) {
        // Besides the patch, b holds the surroundings that healing reads and a 32-pixel border, as
        // far as the image reaches.
        const dng_int_rect m = dng_int_rect_intersection(dng_int_rect_union(GrownBy32(dst), geometry[i].affected), wb);
        const uint32 planes = working->Planes(), type = working->PixelType();
        std::unique_ptr<dng_image> b = HostMakeImage(host, m, planes, type);
        b->CopyImageArea(*working, m, 0, planes);
        // The source is a separate copy, so Apply does not read pixels it has just written when
        // source and destination overlap.
        std::unique_ptr<dng_image> src;
        if (!sb.IsEmpty()) {
          src = HostMakeImage(host, sb, planes, type);
          src->CopyImageArea(*working, sb, 0, planes);
        }
        // The image as the earlier spots left it.
        for (uint32 j = 0; j < i; ++j) {
          // Earlier patches go into both copies in list order, so the later of two overlapping
          // spots wins.
          if (!depends(i, j) || !patches[j]->fImages[0]) continue;
          const dng_image& p = *patches[j]->fImages[0];
          const dng_int_rect intoB = dng_int_rect_intersection(m, p.Bounds());
          if (!intoB.IsEmpty()) b->CopyImageArea(p, intoB, 0, planes);
          if (src) {
            const dng_int_rect intoA = dng_int_rect_intersection(sb, p.Bounds());
            if (!intoA.IsEmpty()) src->CopyImageArea(p, intoA, 0, planes);
          }
        }
        if (src) a.Apply(host, negative, *src, *b, wb);
        made->fImages[0] = HostMakeImage(host, dst, planes, type);
        made->fImages[0]->CopyImageArea(*b, dst, 0, planes);
        std::vector<std::unique_ptr<dng_image>> levels;
        // The smaller levels are reduced from b, not from the cut-out patch, so the pixels around
        // dst are available to the reduction.
        BuildReducedImages(host, *b, dst, dng_int_point(0, 0), type, 1, kWZRetouchLevels, levels, nullptr, nullptr, 0);
        // Levels that were not produced stay null, and CopyInto skips them.
        for (uint32 l = 1; l < kWZRetouchLevels && l < levels.size(); ++l) made->fImages[l] = std::move(levels[l]);
      }
    } catch (...) {
      // Without removing the placeholder and waking the waiters, they would wait for a patch that
      // does not come.
      lock.lock();
      fEntries.erase(k);
      fCondition.notify_all();
      throw;
    }
    lock.lock();
    entry* e = made.get();
    // This use belongs to keys. It must be set before Evict runs below, or a patch that exceeds
    // the limit could be dropped at once.
    e->fUseCount = 1;
    e->fPlace = fRecency.insert(fRecency.end(), e);
    fEntries[k] = std::move(made);
    keys.fKeys.push_back(k);
    fTotal += e->Size();
    ++fComputations;
    patches[i] = e;
    Evict();
    fCondition.notify_all();
  }
}

// copy runs with fMutex held, and the mutex is not recursive, so the callback must not call
// methods of this cache that lock it.
void wz_retouch_cache::CopyInto(const dng_int_rect& area, const wz_retouch_key_list& keys, uint32 level,
                                const std::function<void(const dng_image&, const dng_int_rect&)>& copy) const {
  if (level >= kWZRetouchLevels) return;
  std::lock_guard<std::mutex> lock(fMutex);
  for (const dng_digest16& k : keys.fKeys) {
    const auto it = fEntries.find(k);
    if (it == fEntries.end() || !it->second) dng_throw_program_error("retouch key list without its patch");
    const dng_image* patch = it->second->fImages[level].get();
    if (!patch) continue;
    const dng_int_rect part = dng_int_rect_intersection(patch->Bounds(), area);
    if (!part.IsEmpty()) copy(*patch, part);
  }
}

void wz_retouch_cache::CopyIntoBuffer(dng_pixel_buffer& buffer, const dng_int_rect& area,
                                      const wz_retouch_key_list& keys, uint32 level) const {
  // Clipping to the buffer's area first keeps the address taken by DirtyPixel inside the buffer.
  CopyInto(dng_int_rect_intersection(area, buffer.fArea), keys, level,
           [&](const dng_image& patch, const dng_int_rect& r) {
             // The view keeps the buffer's steps and points into its memory, so the patch is
             // written straight into the caller's pixels.
             dng_pixel_buffer view = buffer;
             view.fData = buffer.DirtyPixel(r.t, r.l, buffer.fPlane);
             view.fArea = r;
             view.fPlanes = std::min(buffer.fPlanes, patch.Planes());
             if (patch.PixelType() == buffer.fPixelType) {
               patch.Get(view);
               return;
             }
             // Byte images travel on 16-bit tiles: widened as the pipe's reader does.
             if (patch.PixelType() != ttByte || buffer.fPixelType != ttShort)
               dng_throw_program_error("retouch patch of another sample type");
             // The staging bytes are packed plane after plane: a part 4 wide and 3 high with 2
             // planes takes 24 bytes, with a row step of 4 and a plane step of 12.
             std::vector<uint8> bytes(size_t(r.Width()) * r.Height() * view.fPlanes);
             dng_pixel_buffer staging;
             staging.fArea = r;
             staging.fPlanes = view.fPlanes;
             staging.fColStep = 1;
             staging.fRowStep = int32(r.Width());
             staging.fPlaneStep = int32(r.Width() * r.Height());
             staging.fPixelType = ttByte;
             staging.fPixelSize = 1;
             staging.fData = bytes.data();
             patch.Get(staging);
             gWZRawKernelTable.ConvertArea8To16(bytes.data(), static_cast<uint16_t*>(view.fData), r.Height(), r.Width(),
                                                view.fPlanes, staging.fRowStep, view.fRowStep, staging.fPlaneStep,
                                                view.fPlaneStep);
           });
}

void wz_retouch_cache::CopyIntoImage(dng_image& image, const dng_int_rect& area, const wz_retouch_key_list& keys,
                                     uint32 level) const {
  CopyInto(dng_int_rect_intersection(area, image.Bounds()), keys, level,
           [&](const dng_image& patch, const dng_int_rect& r) {
             image.CopyImageArea(patch, r, 0, std::min(image.Planes(), patch.Planes()));
           });
}

uint64 wz_retouch_cache::Total() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fTotal;
}

// Includes the placeholders of patches still being computed.
uint32 wz_retouch_cache::EntryCount() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return uint32(fEntries.size());
}

uint64 wz_retouch_cache::Computations() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fComputations;
}

// A key whose patch is still being computed also gives -1.
int64 wz_retouch_cache::UseCount(const dng_digest16& key) const {
  std::lock_guard<std::mutex> lock(fMutex);
  const auto it = fEntries.find(key);
  return it == fEntries.end() || !it->second ? -1 : int64(it->second->fUseCount);
}

// Should equal Total, because entries and fTotal change under the same lock; placeholders have no
// size yet.
uint64 wz_retouch_cache::RecountTotal() const {
  std::lock_guard<std::mutex> lock(fMutex);
  uint64 sum = 0;
  for (const auto& [key, e] : fEntries)
    if (e) sum += e->Size();
  return sum;
}

const dng_image* wz_retouch_cache::Patch(const dng_digest16& key, uint32 level) const {
  std::lock_guard<std::mutex> lock(fMutex);
  const auto it = fEntries.find(key);
  return it == fEntries.end() || !it->second || level >= kWZRetouchLevels ? nullptr : it->second->fImages[level].get();
}

void wz_retouch_cache::SetComputeHook(std::function<void(const dng_digest16&)> hook) {
  std::lock_guard<std::mutex> lock(fMutex);
  fHook = std::move(hook);
}

// A second start keeps the first cache along with its limit.
void wz_retouch_cache_start(uint64 budgetBytes) {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  if (!gRetouchCache) gRetouchCache = std::make_shared<wz_retouch_cache>(budgetBytes);
}

void wz_retouch_cache_stop() {
  // Declared before the lock, so it is destroyed after the unlock and a cache released here is not
  // torn down under the global mutex. Other holders of the shared pointer keep the cache alive.
  std::shared_ptr<wz_retouch_cache> gone;
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  gone.swap(gRetouchCache);
}

bool wz_retouch_cache_exists() {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  return gRetouchCache != nullptr;
}

uint64 wz_retouch_cache_budget() {
  std::lock_guard<std::mutex> lock(gRetouchCacheMutex);
  return gRetouchCache ? gRetouchCache->Limit() : 0;
}
