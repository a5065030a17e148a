/*
 * Wraps a memory pixmap together with a cached description of its pixels. The constructors and
 * setters first change the pixmap, then describe it again, because the description would otherwise
 * keep the state from before the change. Code that alters the pixmap directly through Pixmap()
 * bypasses that second step.
 */
#include "framework/draw/CPooledPixmap.h"

namespace Tarvo {

CPooledPixmap::CPooledPixmap(std::int32_t depth, std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule)
    : fPixmap(depth, planes, rowAlign, granule) {
  fPixmap.Describe(fDescription);
}

CPooledPixmap::CPooledPixmap(std::int32_t depth, std::int32_t width, std::int32_t height, std::int32_t planes,
                             std::int32_t rowAlign, std::uint32_t granule)
    : fPixmap(depth, width, height, planes, rowAlign, granule) {
  fPixmap.Describe(fDescription);
}

CPooledPixmap::CPooledPixmap(std::int32_t depth, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule)
    : fPixmap(depth, x, y, width, height, planes, rowAlign, granule) {
  fPixmap.Describe(fDescription);
}

CPooledPixmap::CPooledPixmap(const CRectL& rect, std::int32_t depth, std::int32_t planes, std::int32_t rowAlign,
                             std::uint32_t granule)
    : fPixmap(rect, depth, planes, rowAlign, granule) {
  fPixmap.Describe(fDescription);
}

CPooledPixmap::CPooledPixmap(const CMemoryPixmap& pixmap) : fPixmap(pixmap) { fPixmap.Describe(fDescription); }

CPooledPixmap::CPooledPixmap(const CPooledPixmap& other) : fPixmap(other.fPixmap) {
  // The copy's description addresses the copy's own pixels.
  fPixmap.Describe(fDescription);
}

// The list links are not assigned, so the target keeps its own place in whatever list holds it.
CPooledPixmap& CPooledPixmap::operator=(const CPooledPixmap& other) {
  if (this == &other) return *this;
  fPixmap = other.fPixmap;
  fPixmap.Describe(fDescription);
  return *this;
}

void CPooledPixmap::SetOrigin(const CPointL& origin) {
  fPixmap.SetOrigin(origin);
  fPixmap.Describe(fDescription);
}

void CPooledPixmap::SetBounds(const CRectL& bounds) {
  fPixmap.SetBounds(bounds);
  fPixmap.Describe(fDescription);
}

void CPooledPixmap::SetSize(std::int32_t width, std::int32_t height) {
  fPixmap.SetSize(width, height);
  fPixmap.Describe(fDescription);
}

// The description is cleared instead of being rebuilt, since the pixels it referred to have been
// given up.
void CPooledPixmap::Purge() {
  fPixmap.Reset();
  fDescription.Reset();
}

// Overwrites the element's own description, so Description() answers for this area and these
// planes until a setter, an assignment or Purge replaces it. The overload below leaves it
// untouched.
void CPooledPixmap::DescribeArea(const CRectL& rect, std::int32_t first, std::int32_t count) {
  fPixmap.DescribeRect(fDescription, rect, first, count);
}

void CPooledPixmap::DescribeArea(CPixelBuffer& buffer, const CRectL& rect, std::int32_t first,
                                 std::int32_t count) const {
  fPixmap.DescribeRect(buffer, rect, first, count);
}

}  // namespace Tarvo
