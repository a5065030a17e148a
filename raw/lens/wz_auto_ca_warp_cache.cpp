/*
 * One list serves as both store and recency order, searched linearly from the newest entry.
 */
#include "raw/lens/wz_auto_ca_warp_cache.h"

#include <algorithm>

std::list<wz_auto_ca_warp_cache::entry>::iterator wz_auto_ca_warp_cache::Find(const wz_auto_ca_key& key) {
  return std::find_if(fEntries.begin(), fEntries.end(),
                      [&key](const entry& e) { return e.fKey.fHash == key.fHash && e.fKey == key; });
}

std::unique_ptr<wz_warp_transform> wz_auto_ca_warp_cache::Lookup(const wz_auto_ca_key& key) {
  const auto it = Find(key);
  if (it == fEntries.end()) return nullptr;
  // Cloning comes before the splice, so a clone that throws leaves the order untouched.
  std::unique_ptr<wz_warp_transform> copy = it->fWarp->Clone();
  fEntries.splice(fEntries.begin(), fEntries, it);
  return copy;
}

void wz_auto_ca_warp_cache::Add(const wz_auto_ca_key& key, const wz_warp_transform& warp) {
  // The copy is made first, so that a failure leaves the cache as it was.
  std::unique_ptr<wz_warp_transform> copy = warp.Clone();
  const auto it = Find(key);
  if (it != fEntries.end()) fEntries.erase(it);
  // With the key's older entry already erased, replacing it in a full cache pushes out no other
  // entry.
  if (fEntries.size() >= kCapacity) fEntries.pop_back();
  fEntries.push_front(entry{key, std::move(copy)});
}
