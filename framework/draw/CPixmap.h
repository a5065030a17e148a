// The abstract pixel image. Geometry is given in tiles, so that an image in
// one piece of memory and one cut into tiles are walked by the same code.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CPixmap {
 public:
  virtual ~CPixmap() = default;

  virtual CPointL GetOrigin() const;
  virtual void GetOrigin(CPointL& origin) const = 0;
  virtual void SetOrigin(const CPointL& origin) = 0;
  virtual void SetOrigin(std::int32_t x, std::int32_t y) = 0;
  virtual CRectL GetBounds() const;
  virtual void GetBounds(CRectL& bounds) const = 0;
  virtual void SetBounds(const CRectL& bounds);
  virtual CPointL GetSize() const;
  virtual void GetSize(CPointL& size) const = 0;
  virtual void SetSize(const CPointL& size);
  virtual void Reset();
  // Every plane of the whole bounds to 0, for depths 8, 16, 32 and 64.
  virtual void Erase();
  virtual std::int32_t GetWidth() const = 0;
  virtual std::int32_t GetHeight() const = 0;
  virtual std::int32_t GetPlaneCount() const = 0;
  virtual std::int32_t GetDepth() const = 0;
  virtual std::int32_t GetPixelBytes() const = 0;
  virtual std::int32_t GetRowBits() const = 0;
  virtual std::int32_t GetRowBytes() const = 0;
  virtual std::int32_t GetPlaneBits() const = 0;
  virtual std::int32_t GetPlaneBytes() const = 0;
  virtual std::int32_t GetTileWidth() const = 0;
  virtual std::int32_t GetTileHeight() const = 0;
  virtual std::int32_t GetTileLeft(std::int32_t column) const = 0;
  virtual std::int32_t GetTileTop(std::int32_t row) const = 0;
  virtual std::int32_t GetTileColumn(std::int32_t x) const = 0;
  virtual std::int32_t GetTileRow(std::int32_t y) const = 0;
  virtual std::int32_t GetTileOffsetX(std::int32_t x) const = 0;
  virtual std::int32_t GetTileOffsetY(std::int32_t y) const = 0;
  virtual std::int64_t GetBitOffset(std::int32_t x, std::int32_t y) const = 0;
  virtual std::int64_t GetByteOffset(std::int32_t x, std::int32_t y) const = 0;
  virtual void SetSize(std::int32_t width, std::int32_t height) = 0;

 protected:
  CPixmap() = default;
  CPixmap(const CPixmap&) = default;
  CPixmap& operator=(const CPixmap&) = default;

  // Zeroes the bounds of every plane; Erase uses it for the depths it handles.
  virtual void ZeroPlanes() {}
};

}  // namespace Tarvo
