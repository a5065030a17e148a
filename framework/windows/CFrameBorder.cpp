/*
 * Computes the area around a frame from the insets of its kind and draws the ring there, using one
 * kind for both so that they agree.
 */
#include "framework/windows/CFrameBorder.h"

#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CView.h"

namespace Tarvo {

CRectL CFrameBorder::GetOuterRect(const CRectL& frame) const {
  const CRectL in = GetFrameInsets(fKind);
  // Insets of 3 turn (10, 10, 50, 30) into (7, 7, 53, 33).
  return CRectL{frame.left - in.left, frame.top - in.top, frame.right + in.right, frame.bottom + in.bottom};
}

void CFrameBorder::GetOuterRegion(const CRectL& frame, CRegion& region) const { region.SetRect(GetOuterRect(frame)); }

void CFrameBorder::GetRingRegion(const CRectL& frame, CRegion& region) const {
  region.SetFrame(GetOuterRect(frame), frame);
}

void CFrameBorder::Draw(const CViewRegion& region, const CRectL& frame) const {
  CView* view = region.GetView();
  CSystemPort* port = view ? view->GetPort() : nullptr;
  // Without a view or port nothing is drawn.
  if (!port) return;
  CFrameGraphic(GetOuterRect(frame), fKind).Draw(*port);
}

}  // namespace Tarvo
