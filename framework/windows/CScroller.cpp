#include "framework/windows/CScroller.h"

#include <algorithm>
#include <cmath>

#include "framework/controls/CScrollBar.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutFrameReaders.h"
#include "framework/windows/CScrollPane.h"
#include "framework/windows/CSizeBox.h"

namespace Tarvo {

namespace {

CCustomScrollbarMaker* gCustomMaker = nullptr;

std::int32_t DefaultFrameKind(std::int32_t kind, std::uint32_t attributes) {
  return kind == kFrameEmpty && (attributes & kScroller_WellFrame) ? kFrameScrollerWell : kind;
}

}  // namespace

CScrollbarMetrics GetScrollbarMetrics(std::int32_t style) {
  CScrollbarMetrics m;
  if (style == kScrollbarStyle_Tolvek) m.thickness = 15;
  if (style == kScrollbarStyle_TolvekMini) m.thickness = 9;
  return m;
}

CCustomScrollbarMaker* CCustomScrollbarMaker::GetInstalled() { return gCustomMaker; }
void CCustomScrollbarMaker::Install(CCustomScrollbarMaker* maker) { gCustomMaker = maker; }

// ------------------------------------------------------------ construction

CScroller::CScroller(CView* super, const CLayoutItem& item)
    : CFramePane(super, item, GetLayoutInterior(item, super), ReadFrameSize(item, CRectL(0, 0, 0, 0)),
                 ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()),
                 DefaultFrameKind(ReadFrameStyle(item, kFrameEmpty),
                                  ReadScrollerAttributes(item, kScroller_AllControls, 0, 0))),
      fAttributes(ReadScrollerAttributes(item, kScroller_AllControls, 0, 0)),
      fBarStyle(ReadScrollbarStyle(item, kScrollbarStyle_Default)),
      fGaps(ReadScrollerGaps(item, CRectL(0, 0, 0, 0))) {
  CreateBars();
}

CScroller::CScroller(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                     const CRectL& gaps, std::uint32_t attributes, std::int32_t frameKind, std::int32_t barStyle)
    : CFramePane(super, frame, CRectL(0, 0, 0, 0), options, binding, id, DefaultFrameKind(frameKind, attributes)),
      fAttributes(attributes),
      fBarStyle(barStyle),
      fGaps(gaps) {
  CreateBars();
}

CScroller::~CScroller() { CPane::Dispose(); }

CObjID CScroller::HorizontalBarID() { return CObjID("Tarvo/Scroller/HorizontalBar"); }
CObjID CScroller::VerticalBarID() { return CObjID("Tarvo/Scroller/VerticalBar"); }
CObjID CScroller::SizeBoxID() { return CObjID("Tarvo/Scroller/SizeBox"); }

CPane* CScroller::MakeBar(const CRectL& frame, std::uint32_t binding, CObjID id, std::int32_t orientation) {
  if (fBarStyle != kScrollbarStyle_Default)
    if (CCustomScrollbarMaker* maker = CCustomScrollbarMaker::GetInstalled())
      return maker->MakeScrollbar(this, frame, 0, binding, id, fBarStyle, orientation);
  return new CScrollBar(this, frame, 0, binding, id, orientation, 0, 0, 0, 0, true);
}

void CScroller::CreateBars() {
  const CScrollbarMetrics m = GetScrollbarMetrics(fBarStyle);
  const std::int32_t t = m.thickness, o = m.overlap, s = t - o;
  const bool x = (fAttributes & kScroller_XBar) != 0;
  const bool y = (fAttributes & kScroller_YBar) != 0;
  const bool z = (fAttributes & kScroller_SizeBox) != 0;
  const bool filler = x && y && !z;
  const CRectL c = GetFrameRects().interior;
  CRectL h(c.left - o, c.bottom - s, c.right - (t - 2 * o), c.bottom + o);
  CRectL v(c.right - s, c.top - o, c.right + o, c.bottom - (t - 2 * o));
  const CRectL k(c.right - s, c.bottom - s, c.right + o, c.bottom + o);
  fPaneInsets = CRectL(c.left - fBounds.left, c.top - fBounds.top, fBounds.right - c.right + (y ? s : 0),
                       fBounds.bottom - c.bottom + (x ? s : 0));
  if (!y && !z) h.right = k.right;
  if (!x && !z) v.bottom = k.bottom;
  if (fGaps.left > 0) h.left += fGaps.left + o;
  if (fGaps.top > 0) v.top += fGaps.top + o;
  if (fGaps.right > 0) h.right -= fGaps.right + o;
  if (fGaps.bottom > 0) v.bottom -= fGaps.bottom + o;
  CPane* made[3] = {nullptr, nullptr, nullptr};
  try {
    if (x) made[0] = MakeBar(h, kBind_XSizeable | kBind_Bottom, HorizontalBarID(), kControlOrient_Horizontal);
    if (y) made[1] = MakeBar(v, kBind_YSizeable | kBind_Right, VerticalBarID(), kControlOrient_Vertical);
    if (z || filler) made[2] = new CSizeBox(this, k, 0, kBind_FixedBottomRight, SizeBoxID(), true, filler);
  } catch (...) {
    for (CPane* part : made) delete part;
    throw;
  }
}

// ------------------------------------------------------------ parts

CPane* CScroller::FindDirect(CObjID id) const {
  if (id == CObjID()) return nullptr;
  for (std::int32_t i = 0; i < CountSubViews(); ++i)
    if (CPane* sub = GetSubView(i); sub && sub->GetID() == id) return sub;
  return nullptr;
}

void CScroller::SetScrollPane(CObjID id) {
  fScrollPaneID = id;
  UpdateScrollBars();
}

CScrollPane* CScroller::GetScrollPane() const { return dynamic_cast<CScrollPane*>(FindDirect(fScrollPaneID)); }
CScrollbarControl* CScroller::GetHorizontalBar() const {
  return dynamic_cast<CScrollbarControl*>(FindDirect(HorizontalBarID()));
}
CScrollbarControl* CScroller::GetVerticalBar() const {
  return dynamic_cast<CScrollbarControl*>(FindDirect(VerticalBarID()));
}
CSizeBox* CScroller::GetSizeBox() const { return dynamic_cast<CSizeBox*>(FindDirect(SizeBoxID())); }

// ------------------------------------------------------------ keeping in step

void CScroller::SyncBar(CScrollbarControl* bar, bool horizontal, CScrollPane* pane, const CPointL& line,
                        const CPointL& page) {
  const CPointL position = pane->GetScrollPosition();
  const CPointL range = pane->GetScrollRange();
  const CPointL frame = pane->GetFrameSize();
  bar->SetAllWithPage(horizontal ? position.x : position.y, 0, horizontal ? range.x : range.y,
                      horizontal ? frame.x : frame.y);
  bar->SetButtonIncrement(horizontal ? line.x : line.y);
  bar->SetPageIncrement(horizontal ? page.x : page.y);
  if (!(fAttributes & kScroller_AutoHideScrollBars)) return;
  auto* view = dynamic_cast<CView*>(bar);
  const std::uint32_t hidden = horizontal ? kBar_XHidden : kBar_YHidden;
  const std::uint32_t hiding = horizontal ? kBar_XHiding : kBar_YHiding;
  const std::int32_t s = GetScrollbarMetrics(fBarStyle).thickness - GetScrollbarMetrics(fBarStyle).overlap;
  const auto grow = [&](std::int32_t by) { pane->MoveFrameBy(horizontal ? CRectL(0, 0, 0, by) : CRectL(0, 0, by, 0)); };
  if (bar->GetMinimum() == bar->GetMaximum()) {
    if ((fBarState & hidden) || (fBarState & hiding)) return;
    fBarState |= hiding;
    try {
      if (view) view->Hide();
      fBarState |= hidden;
      grow(s);
    } catch (...) {
      fBarState &= ~hiding;
      throw;
    }
    fBarState &= ~hiding;
  } else if (fBarState & hidden) {
    if (view) view->Show();
    fBarState &= ~hidden;
    grow(-s);
  }
}

void CScroller::UpdateScrollBars() {
  CScrollbarControl* hbar = GetHorizontalBar();
  CScrollbarControl* vbar = GetVerticalBar();
  CScrollPane* pane = GetScrollPane();
  CSizeBox* box = GetSizeBox();
  if (!pane) {
    for (CScrollbarControl* bar : {hbar, vbar})
      if (bar) bar->SetAllWithPage(0, 0, 0, 0);
    return;
  }
  CPointL line{1, 1}, page{10, 10};
  pane->GetScrollSteps(line, page);
  // Hiding one bar changes the pane's frame, and so the other bar's range:
  // each bar is synced after the previous one has settled.
  if (hbar) SyncBar(hbar, true, pane, line, page);
  if (vbar) SyncBar(vbar, false, pane, line, page);
  if (hbar && vbar && (fAttributes & kScroller_AutoHideScrollBars)) SyncBar(hbar, true, pane, line, page);
  if (box) box->SetShown(!((fBarState & kBar_XHidden) && (fBarState & kBar_YHidden)));
}

// ------------------------------------------------------------ scrolling

void CScroller::ScrollByStep(bool page, std::int32_t sign) {
  CScrollPane* pane = GetScrollPane();
  if (!pane) return;
  CPointL line{1, 1}, pageStep{10, 10};
  pane->GetScrollSteps(line, pageStep);
  const CPointL p = pane->GetScrollPosition();
  const std::int32_t step = page ? pageStep.y : line.y;
  pane->ScrollTo(CPointL{p.x, p.y + sign * step}, true, false);
}

void CScroller::ScrollSideways(std::int32_t sign) {
  CScrollPane* pane = GetScrollPane();
  if (!pane) return;
  CPointL line{1, 1}, page{10, 10};
  pane->GetScrollSteps(line, page);
  const CPointL p = pane->GetScrollPosition();
  pane->ScrollTo(CPointL{p.x + sign * line.x, p.y}, true, false);
}

void CScroller::LineUp() { ScrollByStep(false, -1); }
void CScroller::LineDown() { ScrollByStep(false, 1); }
void CScroller::PageUp() { ScrollByStep(true, -1); }
void CScroller::PageDown() { ScrollByStep(true, 1); }

void CScroller::ScrollHome() {
  if (CScrollPane* pane = GetScrollPane()) {
    CPointL home{0, 0};
    pane->GetHomePosition(home);
    pane->ScrollTo(home, true, false);
  }
}

void CScroller::ScrollEnd() {
  if (CScrollPane* pane = GetScrollPane()) {
    CPointL end = pane->GetScrollRange();
    pane->GetEndPosition(end);
    pane->ScrollTo(end, true, false);
  }
}

// ------------------------------------------------------------ view overrides

void CScroller::ResizeFrameBy(const CRectL& delta) {
  CView::ResizeFrameBy(delta);
  UpdateScrollBars();
}

void CScroller::GetInterior(CRectL& rect, std::int32_t kind) const {
  if (kind >= kInterior_FrameInsertTop && kind <= kInterior_FrameInsertRight) {
    CFramePane::GetInterior(rect, kind);
    return;
  }
  const CScrollbarMetrics m = GetScrollbarMetrics(fBarStyle);
  const std::int32_t s = m.thickness - m.overlap;
  const CRectL c = GetFrameRects().interior;
  switch (kind) {
    case kInterior_ScrollerGapLeft: rect = CRectL(c.left, c.bottom - s, c.left + fGaps.left, c.bottom); return;
    case kInterior_ScrollerGapTop: rect = CRectL(c.right - s, c.top, c.right, c.top + fGaps.top); return;
    case kInterior_ScrollerGapRight: {
      const std::int32_t e = (fAttributes & (kScroller_YBar | kScroller_SizeBox)) ? c.right - s : c.right;
      rect = CRectL(e - fGaps.right, c.bottom - s, e, c.bottom);
      return;
    }
    case kInterior_ScrollerGapBottom: {
      const std::int32_t e = (fAttributes & (kScroller_XBar | kScroller_SizeBox)) ? c.bottom - s : c.bottom;
      rect = CRectL(c.right - s, e - fGaps.bottom, c.right, e);
      return;
    }
    default:
      rect = CRectL(fBounds.left + fPaneInsets.left, fBounds.top + fPaneInsets.top, fBounds.right - fPaneInsets.right,
                    fBounds.bottom - fPaneInsets.bottom);
      return;
  }
}

bool CScroller::Wheel(const CInputState& state, std::int32_t axis, std::int32_t amount) {
  CScrollPane* pane = GetScrollPane();
  return pane ? pane->Wheel(state, axis, amount) : false;
}

bool CScroller::Input2(const CInputState& state, std::int32_t value) {
  CScrollPane* pane = GetScrollPane();
  return pane ? pane->Input2(state, value) : false;
}

// ------------------------------------------------------------ messages

bool CScroller::HandleValue(const CValueMessage& message) {
  const bool horizontal = message.GetID() == HorizontalBarID();
  if (!horizontal && message.GetID() != VerticalBarID()) return CFramePane::HandleValue(message);
  const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message);
  CScrollPane* pane = GetScrollPane();
  if (number && pane) {
    const std::int32_t value = RoundToInt32(number->GetNew().GetDouble());
    const CPointL p = pane->GetScrollPosition();
    pane->ScrollTo(horizontal ? CPointL{value, p.y} : CPointL{p.x, value}, false, false);
  }
  return true;
}

bool CScroller::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (native.message == WM_KEYDOWN || native.message == WM_SYSKEYDOWN) {
    switch (native.wParam) {
      case VK_PRIOR: PageUp(); return true;
      case VK_NEXT: PageDown(); return true;
      case VK_HOME: ScrollHome(); return true;
      case VK_END: ScrollEnd(); return true;
      // Arrows scroll by a line, once the target below has passed them on.
      case VK_UP: LineUp(); return true;
      case VK_DOWN: LineDown(); return true;
      case VK_LEFT: ScrollSideways(-1); return true;
      case VK_RIGHT: ScrollSideways(1); return true;
      default: break;
    }
  }
  return CFramePane::HandleKey(message);
}

bool CScroller::HandleOther(const CMessage& message) {
  const auto* scroll = dynamic_cast<const CScrollMessage*>(&message);
  CScrollPane* pane = GetScrollPane();
  if (!scroll || !pane || scroll->GetSender() != static_cast<CMessenger*>(pane))
    return CFramePane::HandleOther(message);
  const CPointL& delta = scroll->GetPoint(0);
  const CPointL& position = scroll->GetPoint(1);
  if (delta.x != 0)
    if (CScrollbarControl* bar = GetHorizontalBar()) {
      bar->SetValue(position.x);
      if (auto* view = dynamic_cast<CView*>(bar)) view->UpdateUncoveredNow();
    }
  if (delta.y != 0)
    if (CScrollbarControl* bar = GetVerticalBar()) {
      bar->SetValue(position.y);
      if (auto* view = dynamic_cast<CView*>(bar)) view->UpdateUncoveredNow();
    }
  return true;
}

// ------------------------------------------------------------ builder

void CScrollerBuilder::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const std::uint32_t attributes = ReadScrollerAttributes(item, kScroller_AllControls, 0, 0);
  const std::int32_t kind = DefaultFrameKind(ReadFrameStyle(item, kFrameEmpty), attributes);
  const CScrollbarMetrics m = GetScrollbarMetrics(ReadScrollbarStyle(item, kScrollbarStyle_Default));
  const CRectL t = EffectiveFrameThickness(kind, ReadFrameSize(item, CRectL(0, 0, 0, 0)));
  const std::int32_t s = m.thickness - m.overlap;
  const bool x = (attributes & kScroller_XBar) != 0, y = (attributes & kScroller_YBar) != 0;
  const bool z = (attributes & kScroller_SizeBox) != 0;
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const CRectL gaps = ReadScrollerGaps(item, CRectL(0, 0, 0, 0));
    if (item.width == kLayoutUnset)
      item.width = t.left + t.right + (x ? m.minimumLength + gaps.left + gaps.right : y ? m.thickness : z ? 16 : 0);
    if (item.height == kLayoutUnset)
      item.height = t.top + t.bottom + (y ? m.minimumLength + gaps.top + gaps.bottom : x ? m.thickness : z ? 16 : 0);
  }
  ApplyFrameMargins(item, CRectL(t.left, t.top, t.right + (y ? s : 0), t.bottom + (x ? s : 0)));
  CFramePaneBuilder::AdjustSize(super, context);
}

CPane* CScrollerBuilder::Create(CView* super, CLayoutContext& context) {
  return new CScroller(super, context.GetItem());
}

CPaneBuilder<CScroller>& GetScrollerBuilder() {
  static CPaneBuilder<CScroller> builder("CScroller");
  return builder;
}

}  // namespace Tarvo

#include "framework/windows/CSheet.h"
#include "framework/windows/CSizeBar.h"

namespace Tarvo {

void RegisterScrollingBuilders() {
  GetFramePaneBuilder();
  GetScrollerBuilder();
  GetScrollPaneBuilder();
  GetSheetBuilder();
  GetSizeBarBuilder();
  GetSizeBoxBuilder();
  GetScrollBarBuilder();
}

}  // namespace Tarvo
