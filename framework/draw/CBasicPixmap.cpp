/*
 * Holds the geometry of a pixmap whose planes lie one after another, and turns areas of it into
 * CPixelBuffer descriptions. Row bytes follow from depth, width and alignment, and the offsets,
 * storage size and plane pointers are built on them. DescribeRect takes coordinates that include
 * the origin, clips them and passes pixmap-relative ones to DescribeArea, which adds the origin
 * back for the buffer's bounds. Pixels are reached through GetBaseAddress, which may give null.
 */
#include "framework/draw/CBasicPixmap.h"

#include <algorithm>
#include <cstring>

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {
constexpr std::int32_t kOutOfMemory = 14;
}

CBasicPixmap::CBasicPixmap(std::int32_t depth, std::int32_t width, std::int32_t height, std::int32_t planes,
                           std::int32_t rowAlign)
    : fDepth(depth),
      fWidth(width),
      fHeight(height),
      fPlanes(planes),
      fRowAlign(std::max(rowAlign, 1)),
      fRowBytes(RowBytesFor(depth, width, rowAlign)) {}

std::int32_t CBasicPixmap::RowBytesFor(std::int32_t depth, std::int32_t width, std::int32_t rowAlign) {
  if (width <= 0 || depth <= 0) return 0;
  const std::int64_t align = std::max(rowAlign, 1);
  // Bits round up to bytes, then bytes to the alignment, in 64 bits so that large sizes reach the
  // check below. Depth 24, width 5 and alignment 4 give 120 bits, 15 bytes and a row of 16.
  const std::int64_t bytes = (std::int64_t{depth} * width + 7) / 8;
  const std::int64_t row = align * ((bytes + align - 1) / align);
  if (row > INT32_MAX) throw CSystemError(kOutOfMemory);
  return static_cast<std::int32_t>(row);
}

void CBasicPixmap::SetOrigin(std::int32_t x, std::int32_t y) {
  fOriginX = x;
  fOriginY = y;
}

void CBasicPixmap::GetBounds(CRectL& bounds) const {
  bounds = CRectL(fOriginX, fOriginY, fOriginX + fWidth, fOriginY + fHeight);
}

std::int32_t CBasicPixmap::GetPlaneBytes() const {
  // With fewer than two planes there is no distance to a next plane, so the answer is 0.
  if (fPlanes < 2) return 0;
  const std::int64_t bytes = std::int64_t{fRowBytes} * fHeight;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(bytes);
}

std::int64_t CBasicPixmap::GetBitOffset(std::int32_t x, std::int32_t y) const {
  return std::int64_t{y} * fRowBytes * 8 + std::int64_t{x} * fDepth;
}

std::int64_t CBasicPixmap::GetByteOffset(std::int32_t x, std::int32_t y) const {
  return std::int64_t{y} * fRowBytes + std::int64_t{x} * (fDepth / 8);
}

void CBasicPixmap::SetSize(std::int32_t width, std::int32_t height) {
  if (width == fWidth && height == fHeight) return;
  // Computed before the size is stored: RowBytesFor can throw, and the old width, height and row
  // bytes then stay consistent.
  fRowBytes = RowBytesFor(fDepth, width, fRowAlign);
  fWidth = width;
  fHeight = height;
}

std::int64_t CBasicPixmap::GetStorageBytes() const {
  return std::int64_t{fRowBytes} * std::max(fHeight, 0) * std::max(fPlanes, 0);
}

void CBasicPixmap::Describe(CPixelBuffer& buffer) const { DescribeArea(buffer, 0, 0, fWidth, fHeight, 0, fPlanes); }

void CBasicPixmap::DescribeArea(CPixelBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, std::int32_t first, std::int32_t count) const {
  if (fPlanes <= 0) {
    buffer.Reset();
    return;
  }
  first = std::clamp(first, 0, fPlanes - 1);
  std::int32_t planes = fPlanes - first;
  // A negative count means all planes from first on; zero leaves none and resets the buffer.
  if (count >= 0) planes = std::min(planes, count);
  if (planes <= 0) {
    buffer.Reset();
    return;
  }
  // A width or height of zero or less stands for the rest of the pixmap from x or y.
  if (width <= 0) width = fWidth - x;
  if (height <= 0) height = fHeight - y;
  buffer.SetPlanes(first, planes);
  buffer.SetBitOffset(static_cast<std::int32_t>((std::int64_t{x} * fDepth) & 7));
  buffer.SetBoundsOnly(CRectL(fOriginX + x, fOriginY + y, fOriginX + x + width, fOriginY + y + height));
  buffer.SetRowBytes(fRowBytes);
  buffer.SetPixelBits(fDepth);
  std::uint8_t* base = GetBaseAddress();
  const std::int64_t planeBytes = std::int64_t{fRowBytes} * fHeight;
  // The whole bytes of the horizontal position go into the pointer and the leftover bits into the
  // bit offset above. At depth 1, x = 13 gives byte 1 and bit 5.
  const std::int64_t offset = std::int64_t{y} * fRowBytes + (std::int64_t{x} * fDepth) / 8;
  for (std::int32_t i = 0; i < planes; ++i)
    buffer.SetPlane(i, base ? base + offset + (first + i) * planeBytes : nullptr);
}

void CBasicPixmap::DescribeRect(CPixelBuffer& buffer, const CRectL& rect, std::int32_t first,
                                std::int32_t count) const {
  const CRectL b = GetBounds();
  const CRectL r(std::max(rect.left, b.left), std::max(rect.top, b.top), std::min(rect.right, b.right),
                 std::min(rect.bottom, b.bottom));
  // An empty intersection must stop here, because DescribeArea would take a zero or negative size
  // as a request for the remaining area.
  if (r.left >= r.right || r.top >= r.bottom) {
    buffer.Reset();
    return;
  }
  DescribeArea(buffer, r.left - fOriginX, r.top - fOriginY, r.right - r.left, r.bottom - r.top, first, count);
}

void CBasicPixmap::ZeroPlanes() {
  std::uint8_t* base = GetBaseAddress();
  if (!base || fWidth <= 0 || fHeight <= 0) return;
  // Covers the pixels of a row without its alignment padding, which the loop leaves untouched.
  const std::size_t rowBytes = static_cast<std::size_t>((std::int64_t{fDepth} * fWidth + 7) / 8);
  for (std::int32_t p = 0; p < fPlanes; ++p)
    for (std::int32_t y = 0; y < fHeight; ++y)
      std::memset(base + (static_cast<std::size_t>(p) * fHeight + y) * fRowBytes, 0, rowBytes);
}

}  // namespace Tarvo
