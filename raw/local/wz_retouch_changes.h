// What changes between two spot lists: the spots are paired by their
// identity, and the pixel areas whose result differs are those of removed
// and added spots plus those of unchanged spots that read or overwrite
// pixels an earlier change touched. The prerender cache redraws their union.
#pragma once

#include <vector>

#include "dng/foundation/dng_rect.h"
#include "raw/local/wz_retouch_area.h"

enum wz_retouch_match_status : int32 {
  kWZSpotUnclassified = 0,
  kWZSpotPaired = 1,
  kWZSpotRemoved = 2,
  kWZSpotAdded = 3,
  kWZSpotRedrawn = 4,
};

class wz_retouch_temp_spot : public wz_retouch_area {
 public:
  wz_retouch_temp_spot(const wz_retouch_area& area, int32 index) : wz_retouch_area(area), fIndex(index) {}

  int32 fIndex = 0;
  // fIndex of the paired spot in the other list.
  int32 fMatch = 0;
  int32 fStatus = kWZSpotUnclassified;
};

// Temporaries of the spots that have a source, sorted by identity and
// classified as paired, removed or added.
void MatchSpots(const wz_retouch_list& oldList, const wz_retouch_list& newList,
                std::vector<wz_retouch_temp_spot>& oldSpots, std::vector<wz_retouch_temp_spot>& newSpots);

// Appends the level-0 pixel rectangles whose result differs between the two
// lists.
void ChangedAreas(const wz_retouch_list& oldList, dng_host& host, wz_negative& negative, const wz_retouch_list& newList,
                  std::vector<dng_int_rect>& out);
