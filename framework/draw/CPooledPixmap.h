// An element of the pixmap pool: a memory pixmap with the description of
// its pixels kept in step, and the pool's two list links.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/draw/CMemoryPixmap.h"

namespace Tarvo {

class CPooledPixmap {
 public:
  // The memory pixmap's constructors, their arguments passed on unchanged.
  CPooledPixmap(std::int32_t depth, std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule);
  CPooledPixmap(std::int32_t depth, std::int32_t width, std::int32_t height, std::int32_t planes, std::int32_t rowAlign,
                std::uint32_t granule);
  CPooledPixmap(std::int32_t depth, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule);
  CPooledPixmap(const CRectL& rect, std::int32_t depth, std::int32_t planes, std::int32_t rowAlign,
                std::uint32_t granule);
  explicit CPooledPixmap(const CMemoryPixmap& pixmap);
  // Copies start outside any list.
  CPooledPixmap(const CPooledPixmap& other);
  CPooledPixmap& operator=(const CPooledPixmap& other);
  ~CPooledPixmap() = default;

  void SetOrigin(const CPointL& origin);
  void SetBounds(const CRectL& bounds);
  void SetSize(std::int32_t width, std::int32_t height);
  // Gives the pixels back and clears the description.
  void Purge();
  // The part of the pixmap inside `rect`, planes from `first` (a negative
  // count takes them all), into this element's description or another.
  void DescribeArea(const CRectL& rect, std::int32_t first = 0, std::int32_t count = -1);
  void DescribeArea(CPixelBuffer& buffer, const CRectL& rect, std::int32_t first = 0, std::int32_t count = -1) const;

  CMemoryPixmap& Pixmap() { return fPixmap; }
  const CMemoryPixmap& Pixmap() const { return fPixmap; }
  const CPixelBuffer& Description() const { return fDescription; }

  // The pool's links.
  CPooledPixmap* fNext = nullptr;
  CPooledPixmap* fPrevious = nullptr;

 private:
  CMemoryPixmap fPixmap;
  CPixelBuffer fDescription;
};

}  // namespace Tarvo
