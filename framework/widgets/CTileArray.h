// The tiles of one virtual pixmap: one entry per tile position and plane,
// null until a tile is needed, all of one size class. Every array is listed
// with the virtual heap while it lives, and gives its tiles back to the
// heap when it goes. No entry shares its tile with another.
//
// The reduced flag only chooses the class of the heap's free list that
// reservations name; tiles are always of the full size class, so that a
// tile never holds fewer bytes than GetTileBytes promises.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "framework/core/messaging/CException.h"
#include "framework/draw/CVirtualTile.h"
#include "framework/draw/CVirtualTileHeap.h"
#include "platform/WinError.h"

namespace Tarvo {

class CTileArray {
 public:
  // Class 0 for size classes up to 6, else six classes less.
  static constexpr std::uint8_t ReducedClass(std::uint8_t sizeClass) {
    return sizeClass <= 6 ? 0 : static_cast<std::uint8_t>(sizeClass - 6);
  }

  // Empty, with its classes; makes the virtual heap when there is none.
  CTileArray(std::uint8_t sizeClass, bool reduced)
      : fClass(sizeClass), fStorageClass(reduced ? ReducedClass(sizeClass) : sizeClass) {
    Heap().RegisterTileArray(*this);
  }
  // Count empty entries; with allocate, a tile in each at once. When not
  // all can be had, the destructor (run for a delegated constructor) gives
  // every tile taken back and the error is passed on.
  CTileArray(std::uint32_t count, std::uint8_t sizeClass, bool reduced, bool allocate)
      : CTileArray(sizeClass, reduced) {
    Resize(count);
    if (allocate) AllocateAll();
  }
  // The same classes and count, every entry empty: tiles are never shared.
  CTileArray(const CTileArray& other)
      : fTiles(other.fTiles.size(), nullptr), fClass(other.fClass), fStorageClass(other.fStorageClass) {
    Heap().RegisterTileArray(*this);
  }
  // Gives its own tiles back first, then takes the other's classes and
  // count with every entry empty.
  CTileArray& operator=(const CTileArray& other) {
    if (this == &other) return *this;
    Resize(0);
    fClass = other.fClass;
    fStorageClass = other.fStorageClass;
    Resize(other.GetCount());
    return *this;
  }
  ~CTileArray() { Release(); }

  std::uint32_t GetCount() const { return static_cast<std::uint32_t>(fTiles.size()); }
  std::uint8_t GetSizeClass() const { return fClass; }
  std::uint8_t GetStorageClass() const { return fStorageClass; }
  std::uint64_t GetTileBytes() const { return TileBytes(fClass); }
  CVirtualTile* Get(std::uint32_t index) const { return index < fTiles.size() ? fTiles[index] : nullptr; }
  void Set(std::uint32_t index, CVirtualTile* tile) {
    if (index < fTiles.size()) fTiles[index] = tile;
  }

  // New entries are empty; the tiles of removed entries go back to the
  // heap, last first. A failed growth leaves the array as it was.
  void Resize(std::uint32_t count) {
    if (count < fTiles.size()) {
      CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
      for (std::size_t i = fTiles.size(); i-- > count;)
        if (heap && fTiles[i]) heap->ReleaseTile(fTiles[i]);
      fTiles.resize(count);
      return;
    }
    try {
      fTiles.resize(count, nullptr);
    } catch (const std::bad_alloc&) {
      throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  // Forgets every tile without giving it back.
  void ClearEntries() { std::fill(fTiles.begin(), fTiles.end(), nullptr); }
  // A tile in every empty entry, lowest index first, after one reservation
  // for all of them. On failure the entries filled so far keep their tiles.
  void AllocateAll() {
    std::uint32_t empty = 0;
    for (CVirtualTile* tile : fTiles)
      if (!tile) ++empty;
    if (empty == 0) return;
    CVirtualTileHeap& heap = Heap();
    heap.ReserveTiles(fStorageClass, empty);
    for (CVirtualTile*& tile : fTiles)
      if (!tile) tile = heap.AcquireTile(fClass, 1);
  }

  // Makes the entry's tile when it has none (its contents undefined), then
  // locks it and hands out its memory; a failure leaves the entry as it was.
  // The index is the owner's to keep in range.
  void GetTile(std::uint32_t index, CTileBuffer*& holder, bool touch) {
    CVirtualTile*& tile = fTiles[index];
    if (!tile) tile = Heap().AcquireTile(fClass, 1);
    tile->Lock(holder, touch);
  }
  // Unlocks what GetTile handed out; nothing for an empty holder or entry.
  void PutTile(std::uint32_t index, CTileBuffer*& holder, bool modified, bool touch) {
    if (!holder || index >= fTiles.size() || !fTiles[index]) return;
    fTiles[index]->Unlock(holder, modified, touch);
  }
  void TouchTile(std::uint32_t index) {
    if (CVirtualTile* tile = Get(index)) tile->Touch();
  }
  void MarkTileModified(std::uint32_t index) {
    if (CVirtualTile* tile = Get(index)) tile->MarkModified();
  }
  void FlushTile(std::uint32_t index) {
    if (CVirtualTile* tile = Get(index)) tile->WriteBack();
  }

 private:
  friend class CVirtualTileHeap;

  static CVirtualTileHeap& Heap() { return *CVirtualTileHeap::Get(true); }
  // Every tile back, last entry first, and off the heap's list.
  void Release() {
    CVirtualTileHeap* heap = CVirtualTileHeap::Get(false);
    if (!heap) return;
    heap->UnregisterTileArray(*this);
    Resize(0);
  }

  std::vector<CVirtualTile*> fTiles;
  std::uint8_t fClass;
  std::uint8_t fStorageClass;
  CTileArray* fNext = nullptr;
  CTileArray* fPrevious = nullptr;
};

}  // namespace Tarvo
