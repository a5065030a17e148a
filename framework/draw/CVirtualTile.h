// A tile of a virtual pixmap: a slot in a swap file of the virtual heap,
// and, while resident, a buffer in memory. Pixels are read or written only
// between Lock and Unlock; the buffer's data are the tile's pixels.
#pragma once

#include <cstdint>

namespace Tarvo {

class CVirtualTile;
class CVirtualTileHeap;

// The memory of one resident tile (or a pooled one, with no tile).
class CTileBuffer {
 public:
  std::uint8_t* GetData() const { return fData; }
  std::uint8_t GetSizeClass() const { return fClass; }
  CVirtualTile* GetTile() const { return fTile; }

 private:
  friend class CVirtualTileHeap;
  CTileBuffer() = default;

  CTileBuffer* fNext = nullptr;
  CTileBuffer* fPrevious = nullptr;
  CVirtualTile* fTile = nullptr;
  std::uint8_t* fData = nullptr;
  std::uint8_t fClass = 0;
};

class CVirtualTile {
 public:
  enum : std::uint8_t {
    kWritten = 2,   // the slot holds the tile's pixels
    kModified = 4,  // the memory copy changed since
  };

  // Makes the tile resident (reading its slot when it was written), adds a
  // lock and hands out the buffer; touch makes it the most recently used.
  void Lock(CTileBuffer*& holder, bool touch);
  // Nothing for an empty holder; otherwise drops one lock and empties it.
  void Unlock(CTileBuffer*& holder, bool modified, bool touch);
  void Touch();
  void MarkModified();
  // Writes a modified resident tile to its slot. A failed write throws and
  // leaves the tile resident and modified.
  void WriteBack();
  // Writes back, then gives the buffer to the pool.
  void SwapOut();

  bool IsResident() const { return fBuffer != nullptr; }
  std::uint16_t GetLockCount() const { return fLockCount; }
  std::uint8_t GetFlags() const { return fFlags; }
  std::uint8_t GetSizeClass() const { return fClass; }
  std::uint32_t GetLocation() const { return fLocation; }
  // The swap file in the top 4 bits, the slot's offset / 256 below.
  std::uint32_t GetFileIndex() const { return fLocation >> 28; }
  std::uint64_t GetSlotOffset() const { return std::uint64_t{fLocation & 0x0FFFFFFFu} * 256; }

 private:
  friend class CVirtualTileHeap;
  friend class CSwapFile;
  CVirtualTile(std::uint32_t location, std::uint8_t sizeClass) : fLocation(location), fClass(sizeClass) {}

  CVirtualTile* fNext = nullptr;
  CTileBuffer* fBuffer = nullptr;
  std::uint32_t fLocation = 0;
  std::uint16_t fLockCount = 0;
  std::uint8_t fFlags = 0;
  std::uint8_t fClass = 0;
};

// Bytes of a tile, buffer or slot of a size class (0 to 15).
constexpr std::uint64_t TileBytes(std::uint8_t sizeClass) { return std::uint64_t{256} << sizeClass; }

}  // namespace Tarvo
