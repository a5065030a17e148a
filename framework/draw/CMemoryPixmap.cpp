/*
 * Keeps a pixmap's geometry and its memory block in step. The constructors that take a size, and
 * SetSize, set the geometry first, then work out the bytes it needs and pass them to
 * ReserveStorage, which resizes the block. Sizes are computed in 64 bits and refused once they no
 * longer fit in 32.
 */
#include "framework/draw/CMemoryPixmap.h"

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {
constexpr std::int32_t kOutOfMemory = 14;
}

CMemoryPixmap::CMemoryPixmap(std::int32_t depth, std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule)
    : CBasicPixmap(depth, 0, 0, planes, rowAlign), fGranule(granule) {}

CMemoryPixmap::CMemoryPixmap(std::int32_t depth, std::int32_t width, std::int32_t height, std::int32_t planes,
                             std::int32_t rowAlign, std::uint32_t granule)
    : CMemoryPixmap(depth, 0, 0, width, height, planes, rowAlign, granule) {}

CMemoryPixmap::CMemoryPixmap(std::int32_t depth, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, std::int32_t planes, std::int32_t rowAlign, std::uint32_t granule)
    : CBasicPixmap(depth, width, height, planes, rowAlign), fGranule(granule) {
  fOriginX = x;
  fOriginY = y;
  // Called from a constructor, this runs the class's own ReserveStorage, not a derived class's
  // override.
  ReserveStorage(NeededBytes());
}

CMemoryPixmap::CMemoryPixmap(const CRectL& rect, std::int32_t depth, std::int32_t planes, std::int32_t rowAlign,
                             std::uint32_t granule)
    : CMemoryPixmap(depth, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, planes, rowAlign,
                    granule) {}

CMemoryPixmap::CMemoryPixmap(const CMemoryPixmap& other)
    : CBasicPixmap(other), fStorage(other.fStorage, 1u), fGranule(other.fGranule) {}

CMemoryPixmap& CMemoryPixmap::operator=(const CMemoryPixmap& other) {
  if (this == &other) return *this;
  // The pixels go first, so that a throw while copying them leaves the old geometry in place.
  fStorage.CopyFrom(other.fStorage);
  CBasicPixmap::operator=(other);
  return *this;
}

std::uint32_t CMemoryPixmap::NeededBytes() const {
  const std::int64_t bytes = GetStorageBytes();
  if (bytes > UINT32_MAX) throw CSystemError(kOutOfMemory);
  return static_cast<std::uint32_t>(bytes);
}

void CMemoryPixmap::ReserveStorage(std::uint32_t bytes) {
  std::uint64_t n = bytes;
  if (fGranule != 0) {
    if (fStorage.GetLength() >= bytes) return;  // never shrinks
    // Rounds up to a whole number of granules: 5000 bytes with a granule of 4096 become 8192. The
    // rounding can carry a valid size past 32 bits, hence the second check.
    if (fGranule > 1) n = (n + fGranule - 1) / fGranule * fGranule;
    if (n > UINT32_MAX) throw CSystemError(kOutOfMemory);
  }
  // With a granule of 0 this also shrinks the block.
  fStorage.SetLength(static_cast<std::uint32_t>(n));
}

void CMemoryPixmap::SetSize(std::int32_t width, std::int32_t height) {
  if (width == fWidth && height == fHeight) return;
  const std::int32_t oldWidth = fWidth, oldHeight = fHeight, oldRowBytes = fRowBytes;
  CBasicPixmap::SetSize(width, height);
  try {
    ReserveStorage(NeededBytes());
  } catch (...) {
    // The geometry never describes more memory than the pixmap holds.
    fWidth = oldWidth;
    fHeight = oldHeight;
    fRowBytes = oldRowBytes;
    throw;
  }
}

void CMemoryPixmap::Reset() {
  CBasicPixmap::Reset();
  // Depends on the geometry the base class's Reset leaves: the block is released only if that is
  // empty.
  if (fGranule != 0 && (fWidth <= 0 || fHeight <= 0)) ReleaseStorage();
}

}  // namespace Tarvo
