#include "framework/draw/CPixmapWalker.h"

#include <algorithm>
#include <memory>

#include "framework/core/drawing/CBlendTable.h"
#include "framework/draw/CVirtualPixmap.h"

namespace Tarvo {

CPixmapWalker::CPixmapWalker(CPixmap* pixmap, std::int32_t firstPlane, std::int32_t planeCount) {
  Attach(pixmap, firstPlane, planeCount);
}

CPixmapWalker::CPixmapWalker(CPixmap* pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount) {
  Attach(pixmap, firstPlane, planeCount, rect);
}

CPixmapWalker::CPixmapWalker(const CPixmapWalker& other) { CopyFrom(other); }

CPixmapWalker& CPixmapWalker::operator=(const CPixmapWalker& other) {
  if (this != &other) {
    Unlock(false, false);
    CopyFrom(other);
  }
  return *this;
}

void CPixmapWalker::CopyFrom(const CPixmapWalker& other) {
  Attach(other.fPixmap, other.fFirstPlane, other.fPlaneCount);
  if (fPixmap) SetArea(other.GetArea());
}

void CPixmapWalker::Attach(CPixmap* pixmap, std::int32_t firstPlane, std::int32_t planeCount) {
  Detach();
  fPixmap = pixmap;
  if (!pixmap) return;
  fBasic = dynamic_cast<CBasicPixmap*>(pixmap);
  fVirtual = dynamic_cast<CVirtualPixmap*>(pixmap);
  fPlaneBytes =
      pixmap->GetPlaneCount() > 1 && !fVirtual ? std::int64_t{pixmap->GetRowBytes()} * pixmap->GetHeight() : 0;
  fRowBytes = pixmap->GetRowBytes();
  fDepth = pixmap->GetDepth();
  fTileWidth = pixmap->GetTileWidth();
  fTileHeight = pixmap->GetTileHeight();
  SetPlanes(firstPlane, planeCount);
}

void CPixmapWalker::Attach(CPixmap* pixmap, std::int32_t firstPlane, std::int32_t planeCount, const CRectL& rect) {
  Attach(pixmap, firstPlane, planeCount);
  SetArea(rect);
}

void CPixmapWalker::Detach() {
  Unlock(false, false);
  ClearArea();
  fPixmap = nullptr;
  fBasic = nullptr;
  fVirtual = nullptr;
  fPlaneBases.clear();
  fHolders.clear();
  fDescriptor.Reset();
  fFirstPlane = fPlaneCount = 0;
  fPlaneBytes = 0;
  fRowBytes = fDepth = fTileWidth = fTileHeight = 0;
}

void CPixmapWalker::SetPlanes(std::int32_t first, std::int32_t count) {
  Unlock(false, false);
  const std::int32_t planes = fPixmap ? fPixmap->GetPlaneCount() : 0;
  if (planes <= 0) {
    fFirstPlane = fPlaneCount = 0;
  } else {
    fFirstPlane = std::clamp(first, 0, planes - 1);
    const std::int32_t remaining = planes - fFirstPlane;
    fPlaneCount = count >= 0 ? std::min(count, remaining) : remaining;
  }
  fPlaneBases.assign(static_cast<std::size_t>(fPlaneCount), nullptr);
  fHolders.assign(static_cast<std::size_t>(fPlaneCount), nullptr);
  fDescriptor.SetPlanes(fFirstPlane, fPlaneCount);
  fDescriptor.SetRowBytes(fRowBytes);
  fDescriptor.SetPixelBits(fDepth);
}

void CPixmapWalker::ClearArea() {
  fAreaLeft = fAreaTop = fAreaWidth = fAreaHeight = 0;
  fPieceLeft = fPieceTop = fPieceWidth = fPieceHeight = fPieceOffsetX = fPieceOffsetY = 0;
  fFirstColumn = fFirstRow = fTileColumns = fTileRows = 0;
  fFirstOffsetX = fFirstWidth = fLastWidth = fFirstOffsetY = fFirstHeight = fLastHeight = 0;
  fColumn = -1;
  fRow = 0;
}

void CPixmapWalker::SetArea(const CRectL& rect) {
  Rewind();
  ClearArea();
  if (!fPixmap) return;
  const CRectL b = fPixmap->GetBounds();
  const CRectL r(std::max(rect.left, b.left), std::max(rect.top, b.top), std::min(rect.right, b.right),
                 std::min(rect.bottom, b.bottom));
  if (r.left >= r.right || r.top >= r.bottom) return;
  fAreaLeft = r.left;
  fAreaTop = r.top;
  fAreaWidth = r.right - r.left;
  fAreaHeight = r.bottom - r.top;
  fFirstColumn = fPixmap->GetTileColumn(r.left);
  fFirstRow = fPixmap->GetTileRow(r.top);
  fTileColumns = fPixmap->GetTileColumn(r.right - 1) - fFirstColumn + 1;
  fTileRows = fPixmap->GetTileRow(r.bottom - 1) - fFirstRow + 1;
  fFirstOffsetX = fPixmap->GetTileOffsetX(r.left);
  fFirstOffsetY = fPixmap->GetTileOffsetY(r.top);
  if (fTileColumns == 1) {
    fFirstWidth = fAreaWidth;
  } else {
    fFirstWidth = fTileWidth - fFirstOffsetX;
    fLastWidth = fAreaWidth - (fTileColumns - 2) * fTileWidth - fFirstWidth;
  }
  if (fTileRows == 1) {
    fFirstHeight = fAreaHeight;
  } else {
    fFirstHeight = fTileHeight - fFirstOffsetY;
    fLastHeight = fAreaHeight - (fTileRows - 2) * fTileHeight - fFirstHeight;
  }
}

void CPixmapWalker::Rewind() {
  Unlock(false, false);
  fPieceLeft = fPieceTop = fPieceWidth = fPieceHeight = fPieceOffsetX = fPieceOffsetY = 0;
  fColumn = -1;
  fRow = 0;
}

void CPixmapWalker::Unlock(bool, bool touch) {
  if (fVirtual)
    for (std::size_t i = 0; i < fHolders.size(); ++i)
      if (fHolders[i])
        fVirtual->UnlockTile(fFirstColumn + fColumn, fFirstRow + fRow, fFirstPlane + std::int32_t(i), fHolders[i], true,
                             touch);
  std::fill(fPlaneBases.begin(), fPlaneBases.end(), nullptr);
}

std::int32_t CPixmapWalker::GetColumnWidth(std::int32_t column) const {
  if (column == 0) return fFirstWidth;
  return column == fTileColumns - 1 ? fLastWidth : fTileWidth;
}

std::int32_t CPixmapWalker::GetRowHeight(std::int32_t row) const {
  if (row == 0) return fFirstHeight;
  return row == fTileRows - 1 ? fLastHeight : fTileHeight;
}

bool CPixmapWalker::MoveTo(std::int32_t column, std::int32_t row, bool lock) {
  column = std::clamp(column, -1, fTileColumns);
  row = std::clamp(row, -1, fTileRows);
  if (column == fColumn && row == fRow) {
    if (IsInside() && lock) TouchAll();
    return IsInside();
  }
  Unlock(false, false);
  fColumn = column;
  fRow = row;
  if (!IsInside()) {
    fPieceLeft = fPieceTop = fPieceWidth = fPieceHeight = fPieceOffsetX = fPieceOffsetY = 0;
    return false;
  }
  if (column == 0) {
    fPieceLeft = fAreaLeft;
    fPieceOffsetX = fFirstOffsetX;
  } else {
    fPieceLeft = fAreaLeft + fFirstWidth + fTileWidth * (column - 1);
    fPieceOffsetX = 0;
  }
  fPieceWidth = GetColumnWidth(column);
  if (row == 0) {
    fPieceTop = fAreaTop;
    fPieceOffsetY = fFirstOffsetY;
  } else {
    fPieceTop = fAreaTop + fFirstHeight + fTileHeight * (row - 1);
    fPieceOffsetY = 0;
  }
  fPieceHeight = GetRowHeight(row);
  if (fVirtual) {
    if (lock) {
      try {
        for (std::int32_t i = 0; i < fPlaneCount; ++i) {
          const auto at = static_cast<std::size_t>(i);
          fVirtual->LockTile(fFirstColumn + column, fFirstRow + row, fFirstPlane + i, fHolders[at], true);
          fPlaneBases[at] = fHolders[at]->GetData();
        }
      } catch (...) {
        Unlock(false, false);
        throw;
      }
    }
    return true;
  }
  std::uint8_t* base = fBasic ? fBasic->GetBaseAddress() : nullptr;
  for (std::int32_t i = 0; i < fPlaneCount; ++i)
    fPlaneBases[static_cast<std::size_t>(i)] = base ? base + fPlaneBytes * (fFirstPlane + i) : nullptr;
  return true;
}

namespace {

// Each step goes along a line and on to the start of the next line; past
// the last line the walker stays outside.
// Steps a position (column, row) through the pieces: `columnsFirst` walks
// a row's columns before moving to the next row.
bool Advance(std::int32_t& column, std::int32_t& row, std::int32_t columns, std::int32_t rows, bool columnsFirst,
             bool right, bool downward, bool started) {
  std::int32_t& a = columnsFirst ? column : row;
  std::int32_t& c = columnsFirst ? row : column;
  const std::int32_t alongCount = columnsFirst ? columns : rows;
  const std::int32_t acrossCount = columnsFirst ? rows : columns;
  const bool forward = columnsFirst ? right : downward;
  const bool down = columnsFirst ? downward : right;
  if (!started) {
    a = forward ? 0 : alongCount - 1;
    c = down ? 0 : acrossCount - 1;
    return alongCount > 0 && acrossCount > 0;
  }
  a += forward ? 1 : -1;
  if (a < 0 || a >= alongCount) {
    a = forward ? 0 : alongCount - 1;
    c += down ? 1 : -1;
  }
  return c >= 0 && c < acrossCount;
}

}  // namespace

#define TARVO_STEP(name, columnsFirst, right, downward)                                         \
  bool CPixmapWalker::name(bool lock) {                                                         \
    std::int32_t column = fColumn, row = fRow;                                                  \
    const bool rewound = fColumn == -1 && fRow == 0;                                            \
    if (!IsInside() && !rewound) return false;                                                  \
    if (Advance(column, row, fTileColumns, fTileRows, columnsFirst, right, downward, !rewound)) \
      return MoveTo(column, row, lock);                                                         \
    /* past the last piece */                                                                   \
    return MoveTo(fTileColumns, fTileRows, lock);                                               \
  }
TARVO_STEP(Next, true, true, true)
TARVO_STEP(NextRightUp, true, true, false)
TARVO_STEP(NextLeftDown, true, false, true)
TARVO_STEP(NextLeftUp, true, false, false)
TARVO_STEP(NextDownRight, false, true, true)
TARVO_STEP(NextDownLeft, false, false, true)
TARVO_STEP(NextUpRight, false, true, false)
TARVO_STEP(NextUpLeft, false, false, false)
#undef TARVO_STEP

bool CPixmapWalker::SameTiling(const CPixmapWalker& other) const {
  if (fTileColumns != other.fTileColumns || fTileRows != other.fTileRows || fFirstWidth != other.fFirstWidth ||
      fLastWidth != other.fLastWidth || fFirstHeight != other.fFirstHeight || fLastHeight != other.fLastHeight)
    return false;
  if (fTileColumns >= 3 && fTileWidth != other.fTileWidth) return false;
  if (fTileRows >= 3 && fTileHeight != other.fTileHeight) return false;
  return true;
}

void CPixmapWalker::DescribePiece(CPixelBuffer& buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height) const {
  buffer.SetPlanes(fFirstPlane, fPlaneCount);
  buffer.SetRowBytes(fRowBytes);
  buffer.SetPixelBits(fDepth);
  const std::int64_t bits = (std::int64_t{x} + fPieceOffsetX) * fDepth;
  buffer.SetBitOffset(static_cast<std::int32_t>(bits & 7));
  if (width <= 0) width = fPieceWidth - x;
  if (height <= 0) height = fPieceHeight - y;
  buffer.SetBoundsOnly(CRectL(fPieceLeft + x, fPieceTop + y, fPieceLeft + x + width, fPieceTop + y + height));
  for (std::int32_t i = 0; i < fPlaneCount; ++i) {
    std::uint8_t* base = fPlaneBases[static_cast<std::size_t>(i)];
    buffer.SetPlane(i, base ? base + (std::int64_t{y} + fPieceOffsetY) * fRowBytes + bits / 8 : nullptr);
  }
}

CPixelBuffer& CPixmapWalker::DescribePiece(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  DescribePiece(fDescriptor, x, y, width, height);
  return fDescriptor;
}

// ------------------------------------------------------------------ sets

CPixmapWalkerSet::CPixmapWalkerSet(CPixmap* pixmap, const CRectL& rect, std::int32_t firstPlane,
                                   std::int32_t planeCount) {
  Add(pixmap, rect, firstPlane, planeCount);
}

CPixmapWalkerSet::CPixmapWalkerSet(CPixmap* a, const CRectL& rectA, std::int32_t firstA, std::int32_t countA,
                                   CPixmap* b, const CRectL& rectB, std::int32_t firstB, std::int32_t countB) {
  try {
    Add(a, rectA, firstA, countA);
    Add(b, rectB, firstB, countB);
  } catch (...) {
    Clear();
    throw;
  }
}

void CPixmapWalkerSet::Add(CPixmap* pixmap, const CRectL& rect, std::int32_t firstPlane, std::int32_t planeCount) {
  auto walker = std::make_unique<CPixmapWalker>(pixmap, rect, firstPlane, planeCount);
  if (walker->IsAreaEmpty()) return;
  if (!fAll.empty()) {
    const CRectL first = fAll.front()->GetArea(), mine = walker->GetArea();
    if (first.right - first.left != mine.right - mine.left || first.bottom - first.top != mine.bottom - mine.top)
      return;
  }
  if (walker->HasManyPieces() && !fPrimary.empty() && !walker->SameTiling(*fPrimary.front())) return;
  CPixmapWalker* w = walker.release();
  fAll.push_back(w);
  (w->IsOnePiece() ? fSingle : fPrimary).push_back(w);
  fSteps.push_back(w);
}

void CPixmapWalkerSet::Clear() {
  for (CPixmapWalker* w : fAll) delete w;
  fAll.clear();
  fSteps.clear();
  fSingle.clear();
  fPrimary.clear();
}

void CPixmapWalkerSet::Run(Callback callback, void* data) {
  if (fAll.empty()) return;
  for (CPixmapWalker* w : fAll) w->Rewind();
  try {
    bool ready = true;
    for (CPixmapWalker* w : fSingle) ready = w->MoveTo(0, 0, true) && ready;
    if (ready && fPrimary.empty()) {
      for (CPixmapWalker* w : fSingle) w->DescribePiece();
      callback(*this, data);
    } else if (ready) {
      for (;;) {
        bool inside = true;
        for (CPixmapWalker* w : fPrimary) inside = w->Next(true) && inside;
        if (!inside) break;
        const CRectL area = fPrimary.front()->GetArea(), piece = fPrimary.front()->GetPiece();
        const std::int32_t dx = piece.left - area.left, dy = piece.top - area.top;
        for (CPixmapWalker* w : fSingle) w->DescribePiece(dx, dy, piece.right - piece.left, piece.bottom - piece.top);
        for (CPixmapWalker* w : fPrimary) w->DescribePiece();
        if (!callback(*this, data)) break;
      }
    }
  } catch (...) {
    for (CPixmapWalker* w : fAll) w->Rewind();
    throw;
  }
  for (CPixmapWalker* w : fAll) w->Rewind();
}

// -------------------------------------------------------------- transfers

void TransferToBitmap(CBasicPixmap& source, const CRectL& sourceRect, CBasicPixmap& destination,
                      const CRectL& destinationRect) {
  CPixelBuffer s, d;
  source.DescribeRect(s, sourceRect, 0, -1);
  destination.DescribeRect(d, destinationRect, 0, -1);
  if (!s.HasPlanes() || !d.HasPlanes()) return;
  CRectL sb, db;
  s.GetBounds(sb);
  d.GetBounds(db);
  const std::int32_t width = std::min(db.right - db.left, sb.right - sb.left);
  const std::int32_t height = std::min(db.bottom - db.top, sb.bottom - sb.top);
  const CBlendTable& t = *GetBlendTableService().Get(true);
  const std::int32_t planes = s.PlaneCount();
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::size_t so = std::size_t(y) * s.RowBytes();
    std::uint8_t* out = d.GetPlane(0) + std::size_t(y) * d.RowBytes();
    // The row of each plane, found once a row.
    const std::uint8_t* p[4] = {};
    for (std::int32_t k = 0; k < std::min<std::int32_t>(planes, 4); ++k) p[k] = s.GetPlane(k) + so;
    switch (planes) {
      case 1:
        for (std::int32_t x = width - 1; x >= 0; --x) out[x] = static_cast<std::uint8_t>(255 - p[0][x]);
        break;
      case 2:
        for (std::int32_t x = width - 1; x >= 0; --x) {
          const std::uint8_t a = p[1][x], g = t.Scale(a, p[0][x]);
          std::uint8_t* o = out + 4 * x;
          o[0] = o[1] = o[2] = g;
          o[3] = a;
        }
        break;
      case 3:
        for (std::int32_t x = width - 1; x >= 0; --x) {
          std::uint8_t* o = out + 4 * x;
          o[0] = p[2][x];
          o[1] = p[1][x];
          o[2] = p[0][x];
        }
        break;
      default:
        for (std::int32_t x = width - 1; x >= 0; --x) {
          const std::uint8_t a = p[3][x];
          std::uint8_t* o = out + 4 * x;
          o[0] = t.Scale(a, p[2][x]);
          o[1] = t.Scale(a, p[1][x]);
          o[2] = t.Scale(a, p[0][x]);
          o[3] = a;
        }
        break;
    }
  }
}

void TransferMaskToBitmap(CBasicPixmap& mask, const CRectL& maskRect, CBasicPixmap& destination,
                          const CRectL& destinationRect) {
  CPixelBuffer s, d;
  mask.DescribeRect(s, maskRect, 0, 1);
  destination.DescribeRect(d, destinationRect, 0, -1);
  if (!s.HasPlanes() || !d.HasPlanes()) return;
  CRectL sb, db;
  s.GetBounds(sb);
  d.GetBounds(db);
  const std::int32_t width = std::min(db.right - db.left, sb.right - sb.left);
  const std::int32_t height = std::min(db.bottom - db.top, sb.bottom - sb.top);
  const CBlendTable& t = *GetBlendTableService().Get(true);
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::uint8_t* m = s.GetPlane(0) + std::size_t(y) * s.RowBytes();
    std::uint8_t* out = d.GetPlane(0) + std::size_t(y) * d.RowBytes();
    for (std::int32_t x = width - 1; x >= 0; --x) {
      std::uint8_t* o = out + 4 * x;
      for (int c = 0; c < 3; ++c) o[c] = t.Scale(m[x], o[c]);
      o[3] = m[x];
    }
  }
}

std::int32_t noise_random(std::uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<std::int32_t>((seed / 65536u) % 32768u);
}

std::uint32_t& noise_random_seed() {
  static std::uint32_t seed = 1;
  return seed;
}

std::int32_t noise_random_shared() { return noise_random(noise_random_seed()); }

}  // namespace Tarvo
