#include "framework/core/drawing/CToolState.h"

#include "framework/core/drawing/DrawingSupport.h"

namespace Tarvo {

CToolState::CToolState()
    : fBrush(GetStockObject(NULL_BRUSH)),
      fPen(GetStockObject(NULL_PEN)),
      fFont(GetStockObject(SYSTEM_FONT)),
      fTextColor(PaletteRGB(0, 0, 0)),
      fBackgroundColor(PaletteRGB(255, 255, 255)) {}

CToolState::CToolState(HDC dc, bool restore) : CToolState() {
  if (restore) fFlags |= kRestore;
  Save(dc);
}

CToolState::CToolState(const CToolState& other) { *this = other; }

CToolState& CToolState::operator=(const CToolState& other) {
  fPort = other.fPort;
  fFlags = other.fFlags & ~kRestore;
  fBrush = other.fBrush;
  fPen = other.fPen;
  fFont = other.fFont;
  fTextColor = other.fTextColor;
  fBackgroundColor = other.fBackgroundColor;
  fBrushOrigin = other.fBrushOrigin;
  fRasterOperation = other.fRasterOperation;
  fBackgroundMode = other.fBackgroundMode;
  return *this;
}

void CToolState::Save(HDC dc) {
  fPort = dc;
  fBrush = GetCurrentObject(dc, OBJ_BRUSH);
  fPen = GetCurrentObject(dc, OBJ_PEN);
  fFont = GetCurrentObject(dc, OBJ_FONT);
  fTextColor = GetTextColor(dc);
  fBackgroundColor = GetBkColor(dc);
  fRasterOperation = GetROP2(dc);
  fBackgroundMode = GetBkMode(dc);
  GetBrushOrgEx(dc, &fBrushOrigin);
}

void CToolState::Restore(HDC dc) const {
  SetBrushOrgEx(dc, fBrushOrigin.x, fBrushOrigin.y, nullptr);
  SelectObject(dc, fBrush);
  SelectObject(dc, fPen);
  SelectObject(dc, fFont);
  SetTextColor(dc, fTextColor);
  SetBkColor(dc, fBackgroundColor);
  SetROP2(dc, fRasterOperation);
  SetBkMode(dc, fBackgroundMode);
}

void CToolState::RestoreIfSaved() const {
  if (fPort && (fFlags & kRestore)) Restore(fPort);
}

}  // namespace Tarvo
