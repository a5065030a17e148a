// A pixmap whose samples live in a growable memory block. With a granule
// the block only grows (in multiples of the granule above 1) until Reset;
// without one it always has exactly the size the pixmap needs.
#pragma once

#include <cstdint>

#include "framework/core/data/CBlock.h"
#include "framework/draw/CBasicPixmap.h"

namespace Tarvo {

class CMemoryPixmap : public CBasicPixmap {
 public:
  // Every constructor leaves the pixels uninitialised.
  CMemoryPixmap(std::int32_t depth, std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule);
  CMemoryPixmap(std::int32_t depth, std::int32_t width, std::int32_t height, std::int32_t planes, std::int32_t rowAlign,
                std::uint32_t granule);
  CMemoryPixmap(std::int32_t depth, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule);
  CMemoryPixmap(const CRectL& rect, std::int32_t depth, std::int32_t planes, std::int32_t rowAlign,
                std::uint32_t granule);
  CMemoryPixmap(const CMemoryPixmap& other);
  // Copies the geometry and the pixels; the granule stays.
  CMemoryPixmap& operator=(const CMemoryPixmap& other);
  ~CMemoryPixmap() override = default;

  using CBasicPixmap::SetSize;
  void SetSize(std::int32_t width, std::int32_t height) override;
  void Reset() override;
  std::uint8_t* GetBaseAddress() const override { return fStorage.GetData(); }

  virtual void ReserveStorage(std::uint32_t bytes);
  virtual void ReleaseStorage() { fStorage.SetLength(0); }

  std::uint32_t GetStorageLength() const { return fStorage.GetLength(); }
  std::uint32_t GetGranule() const { return fGranule; }

 private:
  // The storage the geometry needs; throws the out-of-memory error beyond 4 GiB.
  std::uint32_t NeededBytes() const;

  CMemoryBlock fStorage;
  std::uint32_t fGranule;
};

}  // namespace Tarvo
