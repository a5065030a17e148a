#include "framework/widgets/CWellPopup.h"

#include <chrono>
#include <thread>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CTheme.h"
#include "framework/widgets/CPopupGraphic.h"

namespace Tarvo {

CWellPopup::CWellPopup(CView* super, const CLayoutItem& item) : CMenuPopup(super, item) {}

CWellPopup::CWellPopup(CView* super, const CLayoutItem& item, const CRectL& frame, CObjID id, std::uint32_t binding,
                       std::uint32_t options, CMenu* menu)
    : CMenuPopup(super, item, frame, id, binding, options, menu) {}

CWellPopup::CWellPopup(CView* super, const CRectL& frame, CObjID id, std::uint32_t binding, std::uint32_t options,
                       CMenu* menu)
    : CMenuPopup(super, frame, id, binding, options, menu) {}

CPointL CWellPopup::SizeForInterior(std::int32_t width, std::int32_t height) {
  return CPointL{width + 4 + kArrowWidth, height + 4};
}

CRectL CWellPopup::GetWellRect() const {
  CRectL r = GetBounds();
  r.right -= kArrowWidth;
  return r;
}

CRectL CWellPopup::GetWellInterior() const {
  const CRectL r = GetWellRect();
  return CRectL(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
}

CRectL CWellPopup::GetArrowRect() const {
  const CRectL b = GetBounds();
  return CRectL(b.right - kArrowWidth - 2, b.top, b.right, b.bottom);
}

void CWellPopup::MakeArrowRegion(CRegion& region) const { region.SetRect(GetArrowRect()); }
void CWellPopup::MakeWellRegion(CRegion& region) const { region.SetRect(GetWellInterior()); }

bool CWellPopup::HitArrow(const CPointL& point) const {
  CRegion region;
  MakeArrowRegion(region);
  return region.Contains(point);
}

bool CWellPopup::HitWell(const CPointL& point) const {
  CRegion region;
  MakeWellRegion(region);
  return region.Contains(point);
}

void CWellPopup::DrawWellContent(CSystemPort& port, const CRectL& interior) {
  port.FillRect(interior, *GetDrawTools(true)->GetWhiteFill());
}

void CWellPopup::SendClick(CKeyModifiers modifiers, CTimeStamp time) {
  DrawSelfNow();
  SendCommandToSuper(CCommandMessage(this, modifiers, time, GetID()));
}

bool CWellPopup::Press() {
  if (!IsVisible() || !IsViewActive() || !IsEnabled()) return false;
  const std::uint32_t before = GetState();
  SetState(before | kState_Pressed, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetState(before, true);
  SendClick(CKeyModifiers::Current(true), CTimeStamp::Now());
  return true;
}

void CWellPopup::PressWell(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  if (HitWell(sample.position)) {
    CWellPopupTracker tracker(this);
    tracker.Track(sample);
  } else if (HitArrow(sample.position)) {
    OpenMenu(sample);  // nothing without a menu
  }
}

void CWellPopup::DrawContents(const CViewRegion&) {
  CSystemPort* port = GetPort();
  if (!port) return;
  const CRectL b = GetBounds();
  const CRectL interior = GetWellInterior();
  const bool lit = IsViewActive() && IsEnabled();
  const bool pressed = (GetState() & kState_Pressed) != 0;
  const CTheme edit(GetContainerHandle(), u"EDIT");
  const CTheme combo(GetContainerHandle(), u"COMBOBOX");
  HDC dc = port->GetSystemContext();
  if (edit.IsOpen() && combo.IsOpen() && dc) {
    const RECT all{b.left, b.top, b.right, b.bottom};
    edit.DrawBackground(dc, 1, lit ? 1 : 4, all, nullptr);
    const RECT arrow{b.right - kArrowWidth, b.top + 1, b.right - 1, b.bottom - 1};
    const int state = !lit ? 4 : pressed ? 3 : (GetState() & kState_Hover) ? 2 : 1;
    combo.DrawBackground(dc, 1, state, arrow, nullptr);
  } else {
    const CRectL arrow = GetArrowRect();
    CPopupGraphic::DrawArrowField(*port, b, interior,
                                  CRectL(arrow.left, arrow.top + 1, arrow.right - 1, arrow.bottom - 1), lit, pressed);
  }
  DrawWellContent(*port, interior);
}

// ------------------------------------------------------------ tracker

CWellPopupTracker::CWellPopupTracker(CWellPopup* well) : CTracker(well, 0), fWell(well) {}

bool CWellPopupTracker::OnBegin() {
  fSavedState = fWell->GetState();
  fInside = true;
  fWell->SetState(fSavedState | CMenuPopup::kState_Pressed, true);
  return true;
}

bool CWellPopupTracker::OnContinue(bool, bool) {
  const bool inside = fWell->HitWell(GetCurrentState().position);
  if (inside == fInside) return true;
  fInside = inside;
  const std::uint32_t state = fWell->GetState();
  fWell->SetState(inside ? state | CMenuPopup::kState_Pressed : state & ~CMenuPopup::kState_Pressed, true);
  return true;
}

void CWellPopupTracker::OnFinish(bool) {
  const std::uint32_t released = fWell->GetState() & ~CMenuPopup::kState_Pressed;
  if (fInside) {
    fWell->SetState(released, false);
    fWell->SendClick(GetCurrentState().modifiers, GetCurrentState().time);
  } else {
    fWell->SetState(released, true);
  }
}

}  // namespace Tarvo
