// The process-wide cache of automatic lateral-CA warps: reopening the same
// raw data finds its warp instead of measuring the image again. The least
// recently used of at most 200 entries goes first. Not guarded itself: its
// owner, the lens-profile manager, holds its mutex around every call.
#pragma once

#include <list>
#include <memory>

#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_warp_transform.h"

class wz_auto_ca_warp_cache {
 public:
  static constexpr size_t kCapacity = 200;

  // An owned copy of the entry's warp, which becomes the most recent; null
  // on a miss.
  std::unique_ptr<wz_warp_transform> Lookup(const wz_auto_ca_key& key);
  // A copy of the warp becomes the most recent entry under the key (an
  // older entry of the key is replaced).
  void Add(const wz_auto_ca_key& key, const wz_warp_transform& warp);

  size_t Size() const { return fEntries.size(); }
  void Clear() { fEntries.clear(); }

 private:
  struct entry {
    wz_auto_ca_key fKey;
    std::unique_ptr<wz_warp_transform> fWarp;
  };

  std::list<entry>::iterator Find(const wz_auto_ca_key& key);

  // Most recent first.
  std::list<entry> fEntries;
};
