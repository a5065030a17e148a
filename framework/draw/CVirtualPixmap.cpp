#include "framework/draw/CVirtualPixmap.h"

#include <cstring>

#include "framework/core/messaging/CException.h"
#include "platform/WinError.h"

namespace Tarvo {

namespace {

constexpr std::uint64_t kMostEntries = std::uint64_t{1} << 31;

std::uint8_t CheckedClass(std::uint8_t sizeClass, std::uint8_t depthCode, std::int32_t width, std::int32_t height,
                          std::int32_t planes) {
  if (width < 0 || height < 0 || planes < 1) throw CSystemError(ERROR_INVALID_PARAMETER);
  return CVirtualPixmap::SizeClassFor(sizeClass, depthCode);
}

}  // namespace

std::uint8_t CVirtualPixmap::SizeClassFor(std::uint8_t sizeClass, std::uint8_t depthCode) {
  if (depthCode > 5) throw CSystemError(ERROR_INVALID_PARAMETER);
  if (sizeClass & kPreset) {
    const std::uint8_t preset = sizeClass & 0x7F;
    if (preset > 4) throw CSystemError(ERROR_INVALID_PARAMETER);
    return static_cast<std::uint8_t>(2 * preset + 1 + depthCode);
  }
  if (sizeClass >= CVirtualTileHeap::kClasses) throw CSystemError(ERROR_INVALID_PARAMETER);
  return sizeClass;
}

CPointL CVirtualPixmap::TileSizeFor(std::uint8_t sizeClass, std::uint8_t depthCode) {
  // A tile holds 2^e pixels: square for even e, twice as wide as high for odd.
  const std::int32_t e = sizeClass + 11 - depthCode;
  if (e % 2 == 0) return CPointL{1 << (e / 2), 1 << (e / 2)};
  return CPointL{1 << ((e + 1) / 2), 1 << ((e - 1) / 2)};
}

CVirtualPixmap::CVirtualPixmap(std::uint8_t depthCode, std::int32_t width, std::int32_t height, std::int32_t planes,
                               std::uint8_t sizeClass, bool interleaved, bool makeNow)
    : fTiles(CheckedClass(sizeClass, depthCode, width, height, planes), false),
      fPlanes(planes),
      fWidth(width),
      fHeight(height),
      fDepthCode(depthCode),
      fInterleaved(interleaved) {
  ComputeGeometry();
  fTiles.Resize(static_cast<std::uint32_t>(std::int64_t{fTilesAcross} * fTilesDown * fPlanes));
  if (makeNow) MakeTiles();
}

CVirtualPixmap::CVirtualPixmap(const CVirtualPixmap& other)
    : CPixmap(other),
      fTiles(other.fTiles),
      fOriginX(other.fOriginX),
      fOriginY(other.fOriginY),
      fPlanes(other.fPlanes),
      fWidth(other.fWidth),
      fHeight(other.fHeight),
      fDepthCode(other.fDepthCode),
      fInterleaved(other.fInterleaved) {
  ComputeGeometry();
}

CVirtualPixmap& CVirtualPixmap::operator=(const CVirtualPixmap& other) {
  if (this == &other) return *this;
  fTiles = other.fTiles;
  fOriginX = other.fOriginX;
  fOriginY = other.fOriginY;
  fPlanes = other.fPlanes;
  fWidth = other.fWidth;
  fHeight = other.fHeight;
  fDepthCode = other.fDepthCode;
  fInterleaved = other.fInterleaved;
  ComputeGeometry();
  return *this;
}

void CVirtualPixmap::ComputeGeometry() {
  const CPointL tile = TileSizeFor(GetSizeClass(), fDepthCode);
  fBitsPerPixel = 1 << fDepthCode;
  fBytesPerPixel = fBitsPerPixel / 8;
  fTileWidth = tile.x;
  fTileHeight = tile.y;
  fTileRowBits = fBitsPerPixel * fTileWidth;
  fTileRowBytes = fTileRowBits / 8;
  fTilesAcross = static_cast<std::int32_t>((std::int64_t{fWidth} + fTileWidth - 1) / fTileWidth);
  fTilesDown = static_cast<std::int32_t>((std::int64_t{fHeight} + fTileHeight - 1) / fTileHeight);
  if (std::uint64_t(fTilesAcross) * std::uint64_t(fTilesDown) * std::uint64_t(fPlanes) >= kMostEntries)
    throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
  if (fInterleaved) {
    fColumnStep = fPlanes;
    fRowStep = fTilesAcross * fPlanes;
    fPlaneStep = 1;
  } else {
    fColumnStep = 1;
    fRowStep = fTilesAcross;
    fPlaneStep = fTilesAcross * fTilesDown;
  }
}

void CVirtualPixmap::SetSize(std::int32_t width, std::int32_t height) {
  if (width == fWidth && height == fHeight) return;
  if (width < 0 || height < 0) throw CSystemError(ERROR_INVALID_PARAMETER);
  const std::int32_t oldWidth = fWidth, oldHeight = fHeight;
  const std::uint32_t oldCount = fTiles.GetCount();
  try {
    fWidth = width;
    fHeight = height;
    ComputeGeometry();
    fTiles.Resize(static_cast<std::uint32_t>(std::int64_t{fTilesAcross} * fTilesDown * fPlanes));
    MakeTiles();
  } catch (...) {
    fWidth = oldWidth;
    fHeight = oldHeight;
    ComputeGeometry();
    fTiles.Resize(oldCount);
    throw;
  }
}

bool CVirtualPixmap::Contains(std::int32_t column, std::int32_t row, std::int32_t plane) const {
  return column >= 0 && column < fTilesAcross && row >= 0 && row < fTilesDown && plane >= 0 && plane < fPlanes;
}

std::uint32_t CVirtualPixmap::GetTileIndex(std::int32_t column, std::int32_t row, std::int32_t plane) const {
  return static_cast<std::uint32_t>(std::int64_t{plane} * fPlaneStep + std::int64_t{row} * fRowStep +
                                    std::int64_t{column} * fColumnStep);
}

CVirtualTile* CVirtualPixmap::GetTile(std::int32_t column, std::int32_t row, std::int32_t plane) const {
  return Contains(column, row, plane) ? fTiles.Get(GetTileIndex(column, row, plane)) : nullptr;
}

void CVirtualPixmap::SetTile(std::int32_t column, std::int32_t row, std::int32_t plane, CVirtualTile* tile) {
  if (Contains(column, row, plane)) fTiles.Set(GetTileIndex(column, row, plane), tile);
}

void CVirtualPixmap::MakeTiles() { fTiles.AllocateAll(); }

void CVirtualPixmap::LockTile(std::int32_t column, std::int32_t row, std::int32_t plane, CTileBuffer*& holder,
                              bool touch) {
  if (!Contains(column, row, plane)) throw CSystemError(ERROR_INVALID_PARAMETER);
  fTiles.GetTile(GetTileIndex(column, row, plane), holder, touch);
}

void CVirtualPixmap::UnlockTile(std::int32_t column, std::int32_t row, std::int32_t plane, CTileBuffer*& holder,
                                bool modified, bool touch) {
  if (!holder) return;
  if (Contains(column, row, plane) && GetTile(column, row, plane)) {
    fTiles.PutTile(GetTileIndex(column, row, plane), holder, modified, touch);
  } else {
    holder = nullptr;
  }
}

void CVirtualPixmap::TouchTile(std::int32_t column, std::int32_t row, std::int32_t plane) {
  if (Contains(column, row, plane)) fTiles.TouchTile(GetTileIndex(column, row, plane));
}

void CVirtualPixmap::MarkTileModified(std::int32_t column, std::int32_t row, std::int32_t plane) {
  if (Contains(column, row, plane)) fTiles.MarkTileModified(GetTileIndex(column, row, plane));
}

void CVirtualPixmap::WriteBackTile(std::int32_t column, std::int32_t row, std::int32_t plane) {
  if (Contains(column, row, plane)) fTiles.FlushTile(GetTileIndex(column, row, plane));
}

void CVirtualPixmap::ZeroPlanes() {
  const std::size_t bytes = TileBytes(GetSizeClass());
  for (std::int32_t p = 0; p < fPlanes; ++p)
    for (std::int32_t row = 0; row < fTilesDown; ++row)
      for (std::int32_t column = 0; column < fTilesAcross; ++column) {
        CTileBuffer* holder = nullptr;
        LockTile(column, row, p, holder, false);
        std::memset(holder->GetData(), 0, bytes);
        UnlockTile(column, row, p, holder, true, false);
      }
}

}  // namespace Tarvo
