#include "framework/windows/CScrollPane.h"

#include <algorithm>

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CScroller.h"

namespace Tarvo {

CScrollPane::CScrollPane(CView* super, const CLayoutItem& item) : CPane(super, item) { AttachScroller(); }

CScrollPane::CScrollPane(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options,
                         std::uint32_t binding, std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : CPane(super, item, frame, options, binding, boundsWidth, boundsHeight, id) {
  AttachScroller();
}

CScrollPane::CScrollPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                         std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : CPane(super, frame, options, binding, boundsWidth, boundsHeight, id) {
  AttachScroller();
}

CScrollPane::~CScrollPane() { CPane::Dispose(); }

CScroller* CScrollPane::GetScroller(bool searchUp) const {
  for (CView* up = GetSuperView(); up; up = up->GetSuperView()) {
    if (auto* scroller = dynamic_cast<CScroller*>(up)) return scroller;
    if (!searchUp) break;
  }
  return nullptr;
}

void CScrollPane::AttachScroller() {
  if (CScroller* scroller = GetScroller(true)) scroller->SetScrollPane(GetID());
}

void CScrollPane::GetScrollSteps(CPointL& line, CPointL& page) const {
  line = CPointL{16, 16};
  page = CPointL{std::max(GetFrameWidth() - 16, 16), std::max(GetFrameHeight() - 16, 16)};
}

void CScrollPane::SetBoundsAnchored(const CRectL& rect, const CPointL& anchor, double fx, double fy,
                                    RoundingFunction round, bool refresh) {
  CPane::SetBoundsAnchored(rect, anchor, fx, fy, round, refresh);
  if (CScroller* scroller = GetScroller(true)) scroller->UpdateScrollBars();
}

void CScrollPane::ScrollPositionChanged(const CPointL& delta, const CPointL& position, const CPointL& range,
                                        const CPointL& frameSize) {
  const CScrollMessage message(this, GetID(), delta, position, range, frameSize);
  SendOtherToSuper(message);
}

void CScrollPane::GetBackground(CFillTool& fill, CPointL* origin) const {
  if (CDrawTools* tools = GetDrawTools(true)) fill = *tools->GetWhiteFill();
  if (origin) *origin = CPointL{0, 0};
}

void CScrollPane::FillWithBackground(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  if (!port) return;
  CFillTool fill;
  GetBackground(fill, nullptr);
  port->FillRegion(region.GetRegion(), fill);
}

void CScrollPane::DrawBackground(const CViewRegion& region) { FillWithBackground(region); }
void CScrollPane::DrawBoundsBackground(const CViewRegion& region) { FillWithBackground(region); }
void CScrollPane::DrawOutsideBackground(const CViewRegion& region) { FillWithBackground(region); }

bool CScrollPane::Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) {
  if (!IsVisible() || !IsEnabled()) return CPane::Wheel(state, axis, amount);
  CPointL line, page;
  GetScrollSteps(line, page);
  const CPointL step = state.modifiers.Has(CKeyModifiers::kWheelPage) ? page : line;
  // 64-bit products, so that a large turn cannot overflow before the clamp.
  const auto scale = [amount](std::int32_t s) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(s) * amount, INT32_MIN, INT32_MAX));
  };
  CPointL delta{scale(step.x), scale(step.y)};
  AdjustWheelScroll(delta, axis, amount, state.modifiers);
  const CPointL p = GetScrollPosition();
  const auto add = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(a) + b, INT32_MIN, INT32_MAX));
  };
  CPointL to = p;
  if (axis == 1 || axis == 3) to.x = add(p.x, delta.x);
  if (axis != 1) to.y = add(p.y, delta.y);
  ScrollTo(to, true, false);
  return true;
}

bool CScrollPane::Input2(const CInputState& state, std::int32_t value) {
  if (!IsVisible() || !IsEnabled()) return CPane::Input2(state, value);
  if (value != 0) {
    const CPointL p = GetScrollPosition();
    ScrollTo(CPointL{p.x, p.y + value}, true, false);
  }
  return true;
}

CPaneBuilder<CScrollPane>& GetScrollPaneBuilder() {
  static CPaneBuilder<CScrollPane> builder("CScrollPane");
  return builder;
}

}  // namespace Tarvo
