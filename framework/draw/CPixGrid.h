// The cell geometry of a long pixel operation: a rectangle cut into cells
// whose phase is anchored by a cell rectangle, so the first and last
// columns and rows may be narrower than the rest.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CPixmapWalker;

class CPixGrid {
 public:
  CPixGrid() = default;
  CPixGrid(const CRectL& area, const CRectL& cell) { CPixGrid::SetGrid(area, cell); }
  CPixGrid(const CRectL& area, std::int32_t cellWidth, std::int32_t cellHeight) {
    SetCells(area, cellWidth, cellHeight);
  }
  CPixGrid(const CRectL& area, const CRectL& other, std::int32_t maxWidth, std::int32_t maxHeight) {
    SetCellsFor(area, other, maxWidth, maxHeight);
  }
  CPixGrid(const CPixGrid&) = default;
  CPixGrid& operator=(const CPixGrid&) = default;
  virtual ~CPixGrid() = default;

  virtual void Reset();
  virtual void SetOrigin(std::int32_t x, std::int32_t y) {
    fOriginX = x;
    fOriginY = y;
  }
  virtual void SetGrid(const CRectL& area, const CRectL& cell);

  void SetCells(const CRectL& area, std::int32_t cellWidth, std::int32_t cellHeight);
  // Cells at most maxWidth x maxHeight in `area` that map onto at most about
  // as many columns and rows of `other`.
  void SetCellsFor(const CRectL& area, const CRectL& other, std::int32_t maxWidth, std::int32_t maxHeight);
  CRectL GetArea() const { return CRectL(fOriginX, fOriginY, fOriginX + fAreaWidth, fOriginY + fAreaHeight); }
  CRectL GetCellRect(std::int32_t column, std::int32_t row) const;
  // -1 on an axis where the point is outside; true when both are inside.
  bool GetCellAt(std::int32_t x, std::int32_t y, std::int32_t& column, std::int32_t& row) const;
  bool GetCellRange(const CRectL& rect, std::int32_t& firstColumn, std::int32_t& firstRow, std::int32_t& columns,
                    std::int32_t& rows) const;
  CRectL GetCellsBounds(const CRectL& rect) const;
  bool MatchesWalker(const CPixmapWalker& walker) const;
  bool IsEmpty() const { return fColumns <= 0 || fRows <= 0; }
  bool IsNotEmpty() const { return !IsEmpty(); }
  bool IsSingleCell() const { return fColumns == 1 && fRows == 1; }
  bool IsMultiCell() const { return fColumns > 0 && fRows > 0 && (fColumns > 1 || fRows > 1); }
  bool operator==(const CPixGrid& other) const;

  std::int32_t GetColumns() const { return fColumns; }
  std::int32_t GetRows() const { return fRows; }
  std::int32_t GetFirstColumnWidth() const { return fFirstColumnWidth; }
  std::int32_t GetLastColumnWidth() const { return fLastColumnWidth; }
  std::int32_t GetFirstRowHeight() const { return fFirstRowHeight; }
  std::int32_t GetLastRowHeight() const { return fLastRowHeight; }

 protected:
  std::int32_t fOriginX = 0, fOriginY = 0;
  std::int32_t fAreaWidth = 0, fAreaHeight = 0;
  std::int32_t fColumns = 0, fRows = 0;
  std::int32_t fCellWidth = 0, fCellHeight = 0;
  std::int32_t fFirstColumnWidth = 0, fFirstRowHeight = 0;
  std::int32_t fLastColumnWidth = 0, fLastRowHeight = 0;
};

}  // namespace Tarvo
