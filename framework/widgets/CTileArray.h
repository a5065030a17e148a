// The tiles of one virtual pixmap: one entry per tile position and plane,
// null until a tile is made, all of one size class. Every array is listed
// with the virtual heap while it lives, and gives its tiles back to the
// heap when it goes.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/draw/CVirtualTile.h"
#include "framework/draw/CVirtualTileHeap.h"

namespace Tarvo {

class CTileArray {
 public:
  // Empty, with its class; makes the virtual heap when there is none.
  CTileArray(std::uint8_t sizeClass, bool) : fClass(sizeClass) {
    CVirtualTileHeap::Get(true)->RegisterTileArray(*this);
  }
  // The same class and count, every entry empty.
  CTileArray(const CTileArray& other) : fTiles(other.fTiles.size(), nullptr), fClass(other.fClass) {
    CVirtualTileHeap::Get(true)->RegisterTileArray(*this);
  }
  CTileArray& operator=(const CTileArray&) = delete;
  ~CTileArray() {
    CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
    if (!heap) return;
    heap->UnregisterTileArray(*this);
    Resize(0);
  }

  std::uint32_t GetCount() const { return static_cast<std::uint32_t>(fTiles.size()); }
  std::uint8_t GetSizeClass() const { return fClass; }
  CVirtualTile* Get(std::uint32_t index) const { return index < fTiles.size() ? fTiles[index] : nullptr; }
  void Set(std::uint32_t index, CVirtualTile* tile) {
    if (index < fTiles.size()) fTiles[index] = tile;
  }
  // Gives every tile back and takes another class (an assigned pixmap's).
  void Reset(std::uint8_t sizeClass) {
    Resize(0);
    fClass = sizeClass;
  }
  // New entries are empty; the tiles of removed entries go back to the
  // heap, last first.
  void Resize(std::uint32_t count) {
    if (count < fTiles.size()) {
      CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
      for (std::size_t i = fTiles.size(); i-- > count;)
        if (heap) heap->ReleaseTile(fTiles[i]);
    }
    fTiles.resize(count, nullptr);
  }

 private:
  friend class CVirtualTileHeap;

  std::vector<CVirtualTile*> fTiles;
  std::uint8_t fClass;
  CTileArray* fNext = nullptr;
  CTileArray* fPrevious = nullptr;
};

}  // namespace Tarvo
