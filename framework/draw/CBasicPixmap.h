// A pixmap that is one tile over one piece of pixel memory; subclasses say
// where the memory is. Planes follow one another without a gap, rows are
// padded to the row alignment.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/draw/CPixmap.h"

namespace Tarvo {

class CBasicPixmap : public CPixmap {
 public:
  CBasicPixmap(std::int32_t depth, std::int32_t width, std::int32_t height, std::int32_t planes, std::int32_t rowAlign);
  CBasicPixmap(const CBasicPixmap&) = default;
  CBasicPixmap& operator=(const CBasicPixmap&) = default;

  // align x ceil(ceil(depth x width / 8) / align); 0 for widths below 1.
  // Throws the out-of-memory error when it does not fit 32 bits.
  static std::int32_t RowBytesFor(std::int32_t depth, std::int32_t width, std::int32_t rowAlign);

  using CPixmap::GetBounds;
  using CPixmap::GetOrigin;
  using CPixmap::GetSize;
  using CPixmap::SetSize;
  void GetOrigin(CPointL& origin) const override { origin = CPointL{fOriginX, fOriginY}; }
  void SetOrigin(const CPointL& origin) override { SetOrigin(origin.x, origin.y); }
  void SetOrigin(std::int32_t x, std::int32_t y) override;
  void GetBounds(CRectL& bounds) const override;
  void GetSize(CPointL& size) const override { size = CPointL{fWidth, fHeight}; }
  std::int32_t GetWidth() const override { return fWidth; }
  std::int32_t GetHeight() const override { return fHeight; }
  std::int32_t GetPlaneCount() const override { return fPlanes; }
  std::int32_t GetDepth() const override { return fDepth; }
  std::int32_t GetPixelBytes() const override { return fDepth / 8; }
  std::int32_t GetRowBits() const override { return fRowBytes * 8; }
  std::int32_t GetRowBytes() const override { return fRowBytes; }
  std::int32_t GetPlaneBits() const override { return GetPlaneBytes() * 8; }
  std::int32_t GetPlaneBytes() const override;
  std::int32_t GetTileWidth() const override { return fWidth; }
  std::int32_t GetTileHeight() const override { return fHeight; }
  std::int32_t GetTileLeft(std::int32_t) const override { return fOriginX; }
  std::int32_t GetTileTop(std::int32_t) const override { return fOriginY; }
  std::int32_t GetTileColumn(std::int32_t) const override { return 0; }
  std::int32_t GetTileRow(std::int32_t) const override { return 0; }
  std::int32_t GetTileOffsetX(std::int32_t x) const override { return x - fOriginX; }
  std::int32_t GetTileOffsetY(std::int32_t y) const override { return y - fOriginY; }
  std::int64_t GetBitOffset(std::int32_t x, std::int32_t y) const override;
  std::int64_t GetByteOffset(std::int32_t x, std::int32_t y) const override;
  // Recomputes the row bytes; the memory is the subclass's business.
  void SetSize(std::int32_t width, std::int32_t height) override;

  virtual std::int64_t GetPixelCount() const { return std::int64_t{fWidth} * fHeight; }
  virtual std::uint8_t* GetBaseAddress() const = 0;
  virtual void Describe(CPixelBuffer& buffer) const;
  // A rectangle relative to the origin (not clipped: it must lie inside),
  // planes from `first` (clamped); a negative count takes all that remain.
  // A width or height of 0 or less reaches the right or bottom edge.
  virtual void DescribeArea(CPixelBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, std::int32_t first, std::int32_t count) const;
  // A rectangle in pixmap coordinates, clipped to the bounds; outside them
  // the buffer is emptied.
  virtual void DescribeRect(CPixelBuffer& buffer, const CRectL& rect, std::int32_t first, std::int32_t count) const;

  std::int32_t GetRowAlign() const { return fRowAlign; }
  // row bytes x height x planes, in 64 bits.
  std::int64_t GetStorageBytes() const;

 protected:
  void ZeroPlanes() override;

  std::int32_t fOriginX = 0;
  std::int32_t fOriginY = 0;
  std::int32_t fDepth;
  std::int32_t fWidth;
  std::int32_t fHeight;
  std::int32_t fPlanes;
  std::int32_t fRowAlign;
  std::int32_t fRowBytes;
};

}  // namespace Tarvo
