#include "framework/draw/CPixGrid.h"

#include <algorithm>

#include "framework/draw/CPixmapWalker.h"

namespace Tarvo {

namespace {

// One axis of SetGrid: count, first and last sizes for an area from
// `origin` of `size`, with cells of `cell` whose phase starts at `anchor`.
void Axis(std::int32_t origin, std::int32_t size, std::int32_t anchor, std::int32_t cell, std::int32_t& count,
          std::int32_t& first, std::int32_t& last) {
  if (size == 0) {
    count = first = last = 0;
    return;
  }
  std::int32_t f = static_cast<std::int32_t>((std::int64_t{anchor} - origin) % cell);
  if (f <= 0) f += cell;
  if (f < size) {
    first = f;
    const std::int32_t r = size - f;
    if (r % cell == 0) {
      last = cell;
      count = r / cell + 1;
    } else {
      last = r % cell;
      count = r / cell + 2;
    }
  } else {
    count = 1;
    first = size;
    last = 0;
  }
}

// The cell of a coordinate on one axis, -1 outside.
std::int32_t CellOf(std::int32_t p, std::int32_t origin, std::int32_t size, std::int32_t first, std::int32_t last,
                    std::int32_t cell, std::int32_t count) {
  if (p < origin || p >= origin + size) return -1;
  if (p < origin + first) return 0;
  if (p < origin + size - last) return (p - origin - first) / cell + 1;
  return count - 1;
}

}  // namespace

void CPixGrid::Reset() {
  fOriginX = fOriginY = fAreaWidth = fAreaHeight = fColumns = fRows = 0;
  fCellWidth = fCellHeight = fFirstColumnWidth = fFirstRowHeight = fLastColumnWidth = fLastRowHeight = 0;
}

void CPixGrid::SetGrid(const CRectL& area, const CRectL& cell) {
  fOriginX = area.left;
  fOriginY = area.top;
  fAreaWidth = std::max(area.right - area.left, 0);
  fAreaHeight = std::max(area.bottom - area.top, 0);
  fCellWidth = std::max(cell.right - cell.left, 1);
  fCellHeight = std::max(cell.bottom - cell.top, 1);
  Axis(fOriginX, fAreaWidth, cell.left, fCellWidth, fColumns, fFirstColumnWidth, fLastColumnWidth);
  Axis(fOriginY, fAreaHeight, cell.top, fCellHeight, fRows, fFirstRowHeight, fLastRowHeight);
}

void CPixGrid::SetCells(const CRectL& area, std::int32_t cellWidth, std::int32_t cellHeight) {
  SetGrid(area, CRectL(area.left, area.top, area.left + cellWidth, area.top + cellHeight));
}

void CPixGrid::SetCellsFor(const CRectL& area, const CRectL& other, std::int32_t maxWidth, std::int32_t maxHeight) {
  if (area.IsEmpty() || other.IsEmpty()) {
    Reset();
    return;
  }
  auto size = [](std::int32_t a, std::int32_t b, std::int32_t most) {
    if (most <= 0) return a;
    const std::int32_t n = std::max({(b + most - 1) / most, (a + most - 1) / most, 1});
    return std::max(a / n, 1);
  };
  SetCells(area, size(area.right - area.left, other.right - other.left, maxWidth),
           size(area.bottom - area.top, other.bottom - other.top, maxHeight));
}

CRectL CPixGrid::GetCellRect(std::int32_t column, std::int32_t row) const {
  auto span = [](std::int32_t origin, std::int32_t c, std::int32_t count, std::int32_t first, std::int32_t last,
                 std::int32_t cell, std::int32_t& start, std::int32_t& size) {
    if (c == 0) {
      start = origin;
      size = first;
    } else if (c == count - 1) {
      start = origin + first + (count - 2) * cell;
      size = last;
    } else {
      start = origin + first + (c - 1) * cell;
      size = cell;
    }
  };
  std::int32_t x, w, y, h;
  span(fOriginX, column, fColumns, fFirstColumnWidth, fLastColumnWidth, fCellWidth, x, w);
  span(fOriginY, row, fRows, fFirstRowHeight, fLastRowHeight, fCellHeight, y, h);
  return CRectL(x, y, x + w, y + h);
}

bool CPixGrid::GetCellAt(std::int32_t x, std::int32_t y, std::int32_t& column, std::int32_t& row) const {
  column = CellOf(x, fOriginX, fAreaWidth, fFirstColumnWidth, fLastColumnWidth, fCellWidth, fColumns);
  row = CellOf(y, fOriginY, fAreaHeight, fFirstRowHeight, fLastRowHeight, fCellHeight, fRows);
  return column >= 0 && row >= 0;
}

bool CPixGrid::GetCellRange(const CRectL& rect, std::int32_t& firstColumn, std::int32_t& firstRow,
                            std::int32_t& columns, std::int32_t& rows) const {
  const CRectL a = GetArea();
  const CRectL r(std::max(rect.left, a.left), std::max(rect.top, a.top), std::min(rect.right, a.right),
                 std::min(rect.bottom, a.bottom));
  if (r.IsEmpty() || IsEmpty()) {
    firstColumn = firstRow = -1;
    columns = rows = 0;
    return false;
  }
  std::int32_t lastColumn, lastRow;
  GetCellAt(r.left, r.top, firstColumn, firstRow);
  GetCellAt(r.right - 1, r.bottom - 1, lastColumn, lastRow);
  columns = lastColumn - firstColumn + 1;
  rows = lastRow - firstRow + 1;
  return true;
}

CRectL CPixGrid::GetCellsBounds(const CRectL& rect) const {
  std::int32_t c, r, columns, rows;
  if (!GetCellRange(rect, c, r, columns, rows)) return CRectL(0, 0, 0, 0);
  const CRectL first = GetCellRect(c, r), last = GetCellRect(c + columns - 1, r + rows - 1);
  return CRectL(first.left, first.top, last.right, last.bottom);
}

bool CPixGrid::MatchesWalker(const CPixmapWalker& w) const {
  if (w.GetTileColumns() != fColumns || w.GetTileRows() != fRows) return false;
  if (w.GetColumnWidth(0) != fFirstColumnWidth || w.GetRowHeight(0) != fFirstRowHeight) return false;
  const std::int32_t lastWidth = fColumns > 1 ? w.GetColumnWidth(fColumns - 1) : 0;
  const std::int32_t lastHeight = fRows > 1 ? w.GetRowHeight(fRows - 1) : 0;
  if (lastWidth != fLastColumnWidth || lastHeight != fLastRowHeight) return false;
  if (fColumns >= 3 && w.GetColumnWidth(1) != fCellWidth) return false;
  if (fRows >= 3 && w.GetRowHeight(1) != fCellHeight) return false;
  return true;
}

bool CPixGrid::operator==(const CPixGrid& o) const {
  if (fColumns != o.fColumns || fRows != o.fRows || fFirstColumnWidth != o.fFirstColumnWidth ||
      fLastColumnWidth != o.fLastColumnWidth || fFirstRowHeight != o.fFirstRowHeight ||
      fLastRowHeight != o.fLastRowHeight)
    return false;
  if (fColumns >= 3 && fCellWidth != o.fCellWidth) return false;
  if (fRows >= 3 && fCellHeight != o.fCellHeight) return false;
  return true;
}

}  // namespace Tarvo
