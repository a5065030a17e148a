// A cursor over the pieces of one pixmap's rectangle: a piece is the part
// of the rectangle inside one tile. A basic pixmap is one tile, so its
// rectangle is one piece; tiled pixmaps are walked by the same code.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/drawing/CPixelBuffer.h"
#include "framework/draw/CBasicPixmap.h"

namespace Tarvo {

class CTileBuffer;
class CVirtualPixmap;

class CPixmapWalker {
 public:
  CPixmapWalker() = default;
  CPixmapWalker(CPixmap* pixmap, std::int32_t firstPlane, std::int32_t planeCount);
  CPixmapWalker(CPixmap* pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount);
  // Copies stand before the first piece.
  CPixmapWalker(const CPixmapWalker& other);
  CPixmapWalker& operator=(const CPixmapWalker& other);
  ~CPixmapWalker() { Unlock(false, false); }

  void Attach(CPixmap* pixmap, std::int32_t firstPlane, std::int32_t planeCount);
  void Attach(CPixmap* pixmap, std::int32_t firstPlane, std::int32_t planeCount, const CRectL& rect);
  void Detach();
  // First clamped into the pixmap's planes; a negative count takes all the
  // remaining ones.
  void SetPlanes(std::int32_t first, std::int32_t count);
  // Clipped to the pixmap; rewinds.
  void SetArea(const CRectL& rect);
  void SetArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    SetArea(CRectL(x, y, x + width, y + height));
  }
  void Rewind();

  bool MoveTo(std::int32_t column, std::int32_t row, bool lock);
  bool Next(bool lock = false);
  bool NextRightUp(bool lock = false);
  bool NextLeftDown(bool lock = false);
  bool NextLeftUp(bool lock = false);
  bool NextDownRight(bool lock = false);
  bool NextDownLeft(bool lock = false);
  bool NextUpRight(bool lock = false);
  bool NextUpLeft(bool lock = false);

  bool IsInside() const { return fColumn >= 0 && fColumn < fTileColumns && fRow >= 0 && fRow < fTileRows; }
  bool IsOutside() const { return !IsInside(); }
  bool IsAreaEmpty() const { return fTileColumns == 0 || fTileRows == 0; }
  bool IsOnePiece() const { return fTileColumns == 1 && fTileRows == 1; }
  bool HasManyPieces() const { return !IsAreaEmpty() && !IsOnePiece(); }
  CRectL GetArea() const { return CRectL(fAreaLeft, fAreaTop, fAreaLeft + fAreaWidth, fAreaTop + fAreaHeight); }
  CRectL GetPiece() const { return CRectL(fPieceLeft, fPieceTop, fPieceLeft + fPieceWidth, fPieceTop + fPieceHeight); }
  std::int32_t GetTileColumns() const { return fTileColumns; }
  std::int32_t GetTileRows() const { return fTileRows; }
  std::int32_t GetColumnWidth(std::int32_t column) const;
  std::int32_t GetRowHeight(std::int32_t row) const;
  CPointL GetPieceOffset() const { return CPointL{fPieceOffsetX, fPieceOffsetY}; }
  bool SameTiling(const CPixmapWalker& other) const;

  // A rectangle relative to the current piece; (0, 0, 0, 0) is all of it.
  CPixelBuffer& DescribePiece(std::int32_t x = 0, std::int32_t y = 0, std::int32_t width = 0, std::int32_t height = 0);
  void DescribePiece(CPixelBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) const;
  CPixelBuffer& Descriptor() { return fDescriptor; }
  CPixmap* GetPixmap() const { return fPixmap; }

  // Tile bookkeeping of tiled pixmaps; nothing for a basic pixmap. The
  // tiles of a virtual pixmap are locked while the walker stands on their
  // piece (when moved there with lock) and are always unlocked as modified:
  // the drivers write through the descriptor without saying so.
  void TouchAll() {}
  void Touch(std::int32_t) {}
  void MarkAllModified() {}
  void MarkModified(std::int32_t) {}
  void Unlock(bool modified, bool touch);

 private:
  void CopyFrom(const CPixmapWalker& other);
  void ClearArea();

  CPixmap* fPixmap = nullptr;
  CBasicPixmap* fBasic = nullptr;
  CVirtualPixmap* fVirtual = nullptr;
  std::vector<CTileBuffer*> fHolders;
  std::vector<std::uint8_t*> fPlaneBases;
  CPixelBuffer fDescriptor;
  std::int32_t fFirstPlane = 0;
  std::int32_t fPlaneCount = 0;
  std::int64_t fPlaneBytes = 0;
  std::int32_t fRowBytes = 0;
  std::int32_t fDepth = 0;
  std::int32_t fAreaLeft = 0, fAreaTop = 0, fAreaWidth = 0, fAreaHeight = 0;
  std::int32_t fPieceLeft = 0, fPieceTop = 0, fPieceWidth = 0, fPieceHeight = 0;
  std::int32_t fPieceOffsetX = 0, fPieceOffsetY = 0;
  std::int32_t fTileWidth = 0, fTileHeight = 0;
  std::int32_t fFirstColumn = 0, fFirstRow = 0, fTileColumns = 0, fTileRows = 0;
  std::int32_t fColumn = -1, fRow = 0;
  std::int32_t fFirstOffsetX = 0, fFirstWidth = 0, fLastWidth = 0;
  std::int32_t fFirstOffsetY = 0, fFirstHeight = 0, fLastHeight = 0;
};

// Walkers over pixmaps moved in lock step, so that a callback sees matching
// pieces of all of them. Walkers of a second tiling are left out (only
// single-tile pixmaps exist so far).
class CPixmapWalkerSet {
 public:
  using Callback = bool (*)(CPixmapWalkerSet& set, void* data);

  CPixmapWalkerSet() = default;
  CPixmapWalkerSet(CPixmap* pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount);
  CPixmapWalkerSet(CPixmap* a, const CRectL& rectA, std::int32_t firstA, std::int32_t countA, CPixmap* b,
                   const CRectL& rectB, std::int32_t firstB, std::int32_t countB);
  CPixmapWalkerSet(const CPixmapWalkerSet&) = delete;
  CPixmapWalkerSet& operator=(const CPixmapWalkerSet&) = delete;
  ~CPixmapWalkerSet() { Clear(); }

  // Left out: an empty area, a size other than the first walker's, or a
  // tiling other than the first multi-piece walker's.
  void Add(CPixmap* pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount);
  void Run(Callback callback, void* data);
  void Clear();

  std::size_t GetStepCount() const { return fSteps.size(); }
  CPixmapWalker& Step(std::size_t i) { return *fSteps[i]; }

 private:
  std::vector<CPixmapWalker*> fAll;  // owned
  std::vector<CPixmapWalker*> fSteps;
  std::vector<CPixmapWalker*> fSingle;
  std::vector<CPixmapWalker*> fPrimary;
};

// Planar 8-bit source to the 32-bit pixels of a bitmap (one plane of
// depth 32), premultiplied: grey + alpha and RGBA by the blend table, RGB
// leaving byte 3, a lone plane as 255 - grey into an 8-bit destination.
void TransferToBitmap(CBasicPixmap& source, const CRectL& sourceRect, CBasicPixmap& destination,
                      const CRectL& destinationRect);
// A lone 8-bit mask applied to a 32-bit destination that holds colour.
void TransferMaskToBitmap(CBasicPixmap& mask, const CRectL& maskRect, CBasicPixmap& destination,
                          const CRectL& destinationRect);

// seed = seed x 1103515245 + 12345; answers (seed / 65536) mod 32768.
std::int32_t noise_random(std::uint32_t& seed);
std::int32_t noise_random_shared();
// The process-wide seed behind noise_random_shared: starts at 1, never
// reseeded, not locked.
std::uint32_t& noise_random_seed();

}  // namespace Tarvo
