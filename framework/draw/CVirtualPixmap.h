// A pixmap cut into rectangular tiles, one tile per position and plane,
// each a tile of the virtual heap: only locked or recently used tiles take
// memory, the others live in swap files. Pixels are read and written tile
// by tile between LockTile and UnlockTile; a writer passes modified, so
// that the tile reaches its slot before its memory is reused.
//
// The depth is given as a code d (2^d bits: 1 to 32), the tile size as a
// size class (0 to 15) or as a preset 0x80 + p (p 0 to 4: square tiles of
// 64 x 2^p pixels at any depth).
#pragma once

#include <cstdint>

#include "framework/draw/CPixmap.h"
#include "framework/widgets/CTileArray.h"

namespace Tarvo {

class CVirtualPixmap : public CPixmap {
 public:
  static constexpr std::uint8_t kPreset = 0x80;

  // Throws CSystemError 87 for a depth code above 5, a class above 15, a
  // preset above 4, a negative size or a plane count below 1; with make
  // now, the heap's error when the tiles cannot all be made.
  CVirtualPixmap(std::uint8_t depthCode, std::int32_t width, std::int32_t height, std::int32_t planes,
                 std::uint8_t sizeClass, bool interleaved, bool makeNow);
  // The same geometry, class, origin and layout, every tile entry empty:
  // pixels are not copied.
  CVirtualPixmap(const CVirtualPixmap& other);
  CVirtualPixmap& operator=(const CVirtualPixmap& other);
  ~CVirtualPixmap() override = default;

  // The size class of a class byte and depth code.
  static std::uint8_t SizeClassFor(std::uint8_t sizeClass, std::uint8_t depthCode);
  // Tile width and height that fill exactly 256 x 2^class bytes.
  static CPointL TileSizeFor(std::uint8_t sizeClass, std::uint8_t depthCode);

  using CPixmap::GetBounds;
  using CPixmap::GetOrigin;
  using CPixmap::GetSize;
  using CPixmap::SetSize;
  void GetOrigin(CPointL& origin) const override { origin = CPointL{fOriginX, fOriginY}; }
  void SetOrigin(const CPointL& origin) override { SetOrigin(origin.x, origin.y); }
  void SetOrigin(std::int32_t x, std::int32_t y) override {
    fOriginX = x;
    fOriginY = y;
  }
  void GetBounds(CRectL& bounds) const override {
    bounds = CRectL(fOriginX, fOriginY, fOriginX + fWidth, fOriginY + fHeight);
  }
  void GetSize(CPointL& size) const override { size = CPointL{fWidth, fHeight}; }
  std::int32_t GetWidth() const override { return fWidth; }
  std::int32_t GetHeight() const override { return fHeight; }
  std::int32_t GetPlaneCount() const override { return fPlanes; }
  std::int32_t GetDepth() const override { return fBitsPerPixel; }
  std::int32_t GetPixelBytes() const override { return fBytesPerPixel; }
  std::int32_t GetRowBits() const override { return fTileRowBits; }
  std::int32_t GetRowBytes() const override { return fTileRowBytes; }
  // No two planes share a tile.
  std::int32_t GetPlaneBits() const override { return 0; }
  std::int32_t GetPlaneBytes() const override { return 0; }
  std::int32_t GetTileWidth() const override { return fTileWidth; }
  std::int32_t GetTileHeight() const override { return fTileHeight; }
  std::int32_t GetTileLeft(std::int32_t column) const override { return column * fTileWidth + fOriginX; }
  std::int32_t GetTileTop(std::int32_t row) const override { return row * fTileHeight + fOriginY; }
  // Divisions truncate toward zero, as for the pixmap's own arithmetic.
  std::int32_t GetTileColumn(std::int32_t x) const override { return (x - fOriginX) / fTileWidth; }
  std::int32_t GetTileRow(std::int32_t y) const override { return (y - fOriginY) / fTileHeight; }
  std::int32_t GetTileOffsetX(std::int32_t x) const override { return (x - fOriginX) % fTileWidth; }
  std::int32_t GetTileOffsetY(std::int32_t y) const override { return (y - fOriginY) % fTileHeight; }
  std::int64_t GetBitOffset(std::int32_t x, std::int32_t y) const override {
    return std::int64_t{y} * fTileRowBits + std::int64_t{x} * fBitsPerPixel;
  }
  std::int64_t GetByteOffset(std::int32_t x, std::int32_t y) const override {
    return std::int64_t{y} * fTileRowBytes + std::int64_t{x} * fBytesPerPixel;
  }
  // Tiles keep their index, not their place; on failure the old size is
  // restored and the error passed on.
  void SetSize(std::int32_t width, std::int32_t height) override;

  std::uint8_t GetSizeClass() const { return fTiles.GetSizeClass(); }
  std::uint8_t GetDepthCode() const { return fDepthCode; }
  bool IsInterleaved() const { return fInterleaved; }
  std::int32_t GetTilesAcross() const { return fTilesAcross; }
  std::int32_t GetTilesDown() const { return fTilesDown; }
  std::uint32_t GetTileCount() const { return fTiles.GetCount(); }
  // plane x plane step + row x row step + column x column step.
  std::uint32_t GetTileIndex(std::int32_t column, std::int32_t row, std::int32_t plane) const;

  // Each of these works on the entry at the tile index; a position outside
  // the grid throws CSystemError 87 (LockTile) or does nothing.
  CVirtualTile* GetTile(std::int32_t column, std::int32_t row, std::int32_t plane) const;
  void SetTile(std::int32_t column, std::int32_t row, std::int32_t plane, CVirtualTile* tile);
  // Gives every empty entry a tile, reserving them all at once.
  void MakeTiles();
  // Makes the tile when the entry is empty, then locks it.
  void LockTile(std::int32_t column, std::int32_t row, std::int32_t plane, CTileBuffer*& holder, bool touch);
  void UnlockTile(std::int32_t column, std::int32_t row, std::int32_t plane, CTileBuffer*& holder, bool modified,
                  bool touch);
  void TouchTile(std::int32_t column, std::int32_t row, std::int32_t plane);
  void MarkTileModified(std::int32_t column, std::int32_t row, std::int32_t plane);
  void WriteBackTile(std::int32_t column, std::int32_t row, std::int32_t plane);

 protected:
  // Erase: every tile locked, zeroed and marked modified.
  void ZeroPlanes() override;

 private:
  void ComputeGeometry();
  bool Contains(std::int32_t column, std::int32_t row, std::int32_t plane) const;

  CTileArray fTiles;
  std::int32_t fOriginX = 0;
  std::int32_t fOriginY = 0;
  std::int32_t fBitsPerPixel = 0;
  std::int32_t fBytesPerPixel = 0;
  std::int32_t fPlanes = 0;
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
  std::int32_t fTilesAcross = 0;
  std::int32_t fTilesDown = 0;
  std::int32_t fTileWidth = 0;
  std::int32_t fTileHeight = 0;
  std::int32_t fTileRowBits = 0;
  std::int32_t fTileRowBytes = 0;
  std::int32_t fColumnStep = 0;
  std::int32_t fRowStep = 0;
  std::int32_t fPlaneStep = 0;
  std::uint8_t fDepthCode = 0;
  bool fInterleaved = false;
};

}  // namespace Tarvo
