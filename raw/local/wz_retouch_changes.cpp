/*
 * Works out which level-0 rectangles to redraw when one spot list replaces another. MatchSpots
 * pairs identical spots by merging both lists in identity order; ChangedAreas restores list order
 * and walks the two in step, splitting a pair that is out of order into a removal and an addition.
 * It collects touched areas on the way, so that an unchanged spot lying on one or sampling from it
 * is redrawn too. Spots without a source take no part.
 */
#include "raw/local/wz_retouch_changes.h"

#include <algorithm>
#include <cstdlib>

#include "raw/input/wz_negative.h"

namespace {

// fIndex counts the spots kept, not list positions: if the first of three has no source, the
// others get 0 and 1. ChangedAreas needs this to use fMatch as a vector index.
std::vector<wz_retouch_temp_spot> SpotsWithSource(const wz_retouch_list& list) {
  std::vector<wz_retouch_temp_spot> out;
  for (uint32 i = 0; i < list.Count(); ++i) {
    const wz_retouch_area& a = list.Area(i);
    if (a.SourceState() != kWZSourceInvalid) out.emplace_back(a, int32(out.size()));
  }
  return out;
}

// Identical spots are ordered by index, so the first copy in one list pairs with the first copy in
// the other.
bool IdentityBefore(const wz_retouch_temp_spot& a, const wz_retouch_temp_spot& b) {
  if (a.SortsBefore(b)) return true;
  return a.SameSpot(b) && a.fIndex < b.fIndex;
}

void SortByIndex(std::vector<wz_retouch_temp_spot>& spots) {
  std::sort(spots.begin(), spots.end(), [](const auto& a, const auto& b) { return a.fIndex < b.fIndex; });
}

bool MeetsAny(const std::vector<dng_int_rect>& rects, const dng_int_rect& r) {
  for (const dng_int_rect& t : rects)
    if (!dng_int_rect_intersection(t, r).IsEmpty()) return true;
  return false;
}

}  // namespace

void MatchSpots(const wz_retouch_list& oldList, const wz_retouch_list& newList,
                std::vector<wz_retouch_temp_spot>& oldSpots, std::vector<wz_retouch_temp_spot>& newSpots) {
  oldSpots = SpotsWithSource(oldList);
  newSpots = SpotsWithSource(newList);
  std::sort(oldSpots.begin(), oldSpots.end(), IdentityBefore);
  std::sort(newSpots.begin(), newSpots.end(), IdentityBefore);
  size_t j = 0, i = 0;
  while (j < oldSpots.size() || i < newSpots.size()) {
    if (i == newSpots.size()) {
      oldSpots[j++].fStatus = kWZSpotRemoved;
    } else if (j < oldSpots.size() && oldSpots[j].SameSpot(newSpots[i])) {
      oldSpots[j].fStatus = newSpots[i].fStatus = kWZSpotPaired;
      oldSpots[j].fMatch = newSpots[i].fIndex;
      newSpots[i].fMatch = oldSpots[j].fIndex;
      ++j;
      ++i;
    } else if (j < oldSpots.size() && oldSpots[j].SortsBefore(newSpots[i])) {
      oldSpots[j++].fStatus = kWZSpotRemoved;
    } else {
      newSpots[i++].fStatus = kWZSpotAdded;
    }
  }
}

void ChangedAreas(const wz_retouch_list& oldList, dng_host& host, wz_negative& negative, const wz_retouch_list& newList,
                  std::vector<dng_int_rect>& out) {
  std::vector<wz_retouch_temp_spot> o, n;
  MatchSpots(oldList, newList, o, n);
  SortByIndex(o);
  SortByIndex(n);
  // Both are in list order now, so a spot's fIndex is its position.
  std::vector<dng_int_rect> redraw, touched;
  size_t j = 0, i = 0;
  while (j < o.size() || i < n.size()) {
    // No old spot is left to compare; the last loop collects the added spots by their status.
    if (j == o.size()) {
      ++i;
      continue;
    }
    if (i == n.size() || o[j].fStatus == kWZSpotRemoved) {
      const dng_int_rect b = o[j].Bounds(host, negative, 0);
      // The old bounds are redrawn to bring back what lay under the removed spot.
      redraw.push_back(b);
      touched.push_back(b);
      ++j;
      continue;
    }
    if (n[i].fStatus == kWZSpotAdded) {
      touched.push_back(n[i].Bounds(host, negative, 0));
      ++i;
      continue;
    }
    // Compares the spots alone, without index or status, but with every mask, which SameSpot
    // leaves out.
    if (static_cast<const wz_retouch_area&>(o[j]) == static_cast<const wz_retouch_area&>(n[i])) {
      const dng_int_rect b = n[i].Bounds(host, negative, 0);
      // touched holds areas from earlier in the walk, so changes by later spots do not redraw this
      // one.
      if (n[i].fStatus != kWZSpotRedrawn &&
          (MeetsAny(touched, b) || MeetsAny(touched, n[i].SourceBounds(host, negative, 0)))) {
        redraw.push_back(b);
        n[i].fStatus = kWZSpotRedrawn;
      }
      if (n[i].fStatus == kWZSpotRedrawn) touched.push_back(b);
      ++j;
      ++i;
      continue;
    }
    // Out of order or changed here: break the pair that moved farther, so
    // that each loop turn classifies one spot for good.
    const int32 dO = std::abs(int32(j) - o[j].fMatch);
    const int32 dN = std::abs(int32(i) - n[i].fMatch);
    // When A, B becomes B, A, both are one place from their mates. The tie splits A into a removal
    // and an addition, and B stays paired.
    if (dO >= dN) {
      o[j].fStatus = kWZSpotRemoved;
      n[size_t(o[j].fMatch)].fStatus = kWZSpotAdded;
    } else {
      n[i].fStatus = kWZSpotAdded;
      o[size_t(n[i].fMatch)].fStatus = kWZSpotRemoved;
    }
  }
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  for (const dng_int_rect& r : redraw) out.push_back(dng_int_rect_intersection(r, crop));
  for (const wz_retouch_temp_spot& s : n)
    if (s.fStatus == kWZSpotAdded || s.fStatus == kWZSpotRedrawn) out.push_back(s.Bounds(host, negative, 0));
}
