#include "framework/controls/CZoomPanel.h"

#include "framework/controls/CMenu.h"
#include "framework/controls/CWidgetMaker.h"
#include "framework/core/text/NumberText.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

namespace {

std::int32_t gZoomPanelWidth = 112;

constexpr std::int32_t kButtonWidth = 19;
constexpr std::int32_t kStripHeight = 18;
constexpr std::int32_t kArrowWidth = 19;
// The part of the field the classic drop-down button takes.
constexpr std::int32_t kDropWidth = 17;

CWidgetMaker* gWidgetMaker = nullptr;

}  // namespace

CWidgetMaker* CWidgetMaker::GetInstalled() { return gWidgetMaker; }
void CWidgetMaker::Install(CWidgetMaker* maker) { gWidgetMaker = maker; }

std::int32_t GetZoomPanelWidth(bool inScrollGap) { return inScrollGap ? gZoomPanelWidth : gZoomPanelWidth + 1; }
std::int32_t GetZoomPanelHeight(bool inScrollGap) { return inScrollGap ? 16 : 18; }
void SetZoomPanelWidth(std::int32_t width) { gZoomPanelWidth = width; }

CObjID CZoomPanel::IncButtonID() { return CObjID("Tarvo/ZoomPanel/IncButton"); }
CObjID CZoomPanel::DecButtonID() { return CObjID("Tarvo/ZoomPanel/DecButton"); }

CZoomPanel::CZoomPanel(CView* super, const CLayoutItem& item)
    : CPane(super, item), fInScrollGap(item.GetBool("in_scroll_gap", false)) {
  MakeButtons();
}

CZoomPanel::CZoomPanel(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                       bool inScrollGap)
    : CPane(super, frame, options, binding, id), fInScrollGap(inScrollGap) {
  MakeButtons();
}

void CZoomPanel::MakeButtons() {
  fBackImage = CStateImage("ZoomBack.png");
  fZoomText = CString("$$$/Tarvo/ZoomPanel/ZoomStr=^0%");
  fZoomText.Localize();
  CWidgetMaker* maker = CWidgetMaker::GetInstalled();
  if (!maker) return;
  const CRectL b = GetBounds();
  maker->MakeIconButton(this, CRectL(b.left, b.top, b.left + kButtonWidth, b.bottom), kView_NoOptions,
                        kBind_FixedBottomLeft, DecButtonID(), "ZoomMinus.png", CPointL{2, 0}, kButtonStyle_None);
  maker->MakeIconButton(this, CRectL(b.left + kButtonWidth, b.top, b.left + 2 * kButtonWidth, b.bottom),
                        kView_NoOptions, kBind_FixedBottomRight, IncButtonID(), "ZoomPlus.png", CPointL{0, 0},
                        kButtonStyle_None);
}

CPane* CZoomPanel::GetIncButton() const { return static_cast<CPane*>(FindSubViewByID(IncButtonID(), false)); }
CPane* CZoomPanel::GetDecButton() const { return static_cast<CPane*>(FindSubViewByID(DecButtonID(), false)); }

CRectL CZoomPanel::GetFieldRect() const {
  const CRectL b = GetBounds();
  return CRectL(b.left + 2 * kButtonWidth, b.top, b.right, b.bottom);
}

CRectL CZoomPanel::GetArrowRect() const {
  const CRectL b = GetBounds();
  return CRectL(b.right - kArrowWidth, b.top, b.right, b.bottom);
}

CRectL CZoomPanel::GetButtonsRect() const {
  const CRectL b = GetBounds();
  return CRectL(b.left, b.top, b.left + 2 * kButtonWidth, b.top + kStripHeight);
}

void CZoomPanel::SetZoom(double zoom) {
  if (zoom == fZoom) return;
  fZoom = zoom;
  if (IsVisible()) RefreshRegion(CRegion(GetFieldRect()));
}

void CZoomPanel::SetMenu(CMenu* menu) {
  fMenu = menu;
  if (IsVisible()) RefreshRegion(CRegion(GetFieldRect()));
}

void CZoomPanel::SetArrowState(std::uint32_t state, bool now) {
  const std::uint32_t bits = kArrow_Pressed | kArrow_Hot;
  const std::uint32_t fresh = (fArrowState & ~bits) | (state & bits);
  if (fresh == fArrowState) return;
  fArrowState = fresh;
  if (IsVisible()) DrawRegionNow(CRegion(GetArrowRect()), now);
}

void CZoomPanel::UpdateArrowHover(const CPointL& point) {
  const CRectL a = GetArrowRect();
  const bool over = point.x >= a.left && point.x < a.right && point.y >= a.top && point.y < a.bottom;
  SetArrowState(over ? (fArrowState | kArrow_Hot) : (fArrowState & ~std::uint32_t{kArrow_Hot}), true);
}

CString CZoomPanel::GetZoomText() const {
  CString text(fZoomText);
  text.ReplaceParam(0, DecimalToLocalText(fZoom * 100.0, 1, false));
  return text;
}

CPointL CZoomPanel::GetMinSize() const {
  return CPointL{GetZoomPanelWidth(fInScrollGap), GetZoomPanelHeight(fInScrollGap)};
}

void CZoomPanel::GetBackground(CFillTool& fill, CPointL* origin) const {
  if (CDrawTools* tools = GetDrawTools(true)) fill = *tools->GetFaceFill();
  if (origin) *origin = CPointL{0, 0};
}

void CZoomPanel::PaintStripGround(const CViewRegion& region, const CRectL& area) {
  CRegion part;
  CRegion::Intersect(region.GetRegion(), CRegion(area), part);
  if (part.IsEmpty()) return;
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (fInScrollGap) {
    if (port && tools) port->FillRegion(part, *tools->GetFaceFill());
  } else {
    DrawUnder(CViewRegion(region, part));
  }
}

void CZoomPanel::DrawContents(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const bool live = IsEnabled() && IsViewActive();
  const std::uint32_t textFlags = live ? 0u : std::uint32_t{kText_Disabled};

  const CRectL strip = GetButtonsRect();
  if (region.GetRegion().Intersects(strip)) {
    PaintStripGround(region, strip);
    const CPicture back = fBackImage.GetFirstImage();
    if (back.GetWidth() > 0) port->DrawPicture(back, strip);
  }

  // The classic look: the layer offers no visual styles.
  const CRectL field = GetFieldRect();
  CRectL textFrame = field;
  textFrame.right -= kDropWidth;
  const CRectL textRect(textFrame.left + 2, textFrame.top + 2, textFrame.right - 2, textFrame.bottom - 2);
  const CRectL arrowRect(field.right - kDropWidth - 2, field.top + 1, field.right - 1, field.bottom - 1);
  PaintStripGround(region, GetArrowRect());
  CWidgetMaker* maker = CWidgetMaker::GetInstalled();
  const CRectL inner(textFrame.left + 1, textFrame.top + 1, textFrame.right - 1, textFrame.bottom - 1);
  if (live) {
    port->FillRect(textRect, *tools->GetWindowFill());
    if (maker)
      maker->DrawPopupGraphic(*port, arrowRect, kPopupGraphic_DropDown,
                              (fArrowState & kArrow_Pressed) ? kPopupGraphic_Pressed : kPopupGraphic_Normal);
    port->DrawBevel(textFrame, CRectL(1, 1, 1, 1), tools->GetShadowFill(), tools->GetShadowFill(),
                    tools->GetHiliteFill(), tools->GetHiliteFill(), false);
    port->FillFrame(inner, CRectL(1, 1, 1, 1), *tools->GetBlackFill());
  } else {
    port->FillRect(textRect, *tools->GetFaceFill());
    if (maker) maker->DrawPopupGraphic(*port, arrowRect, kPopupGraphic_DropDown, kPopupGraphic_Disabled);
    port->FillFrame(textFrame, CRectL(1, 1, 1, 1), *tools->GetFaceFill());
    port->FillFrame(inner, CRectL(1, 1, 1, 1), *tools->GetShadowFill());
  }

  const CFont* small = tools->GetUISmallFont();
  if (!small) return;
  const CFont font =
      fUnderlined ? CFont(*small, small->GetSize(), small->GetStyle() | kStyle_Underline, 0) : CFont(*small);
  port->DrawTextInRect(GetZoomText(), textRect, font, kAlign_Center, kAlign_Center, textFlags);
}

void CZoomPanel::PressPrimary(const CInputSample& sample) {
  if (!fMenu || !IsViewActive() || !IsEnabled()) return;
  const CRectL field = GetFieldRect();
  const CPointL p = sample.position;
  if (p.x < field.left || p.x >= field.right || p.y < field.top || p.y >= field.bottom) return;
  // The click that closed the menu must not open it again.
  if (fMenu->ClosedSince(sample.time.GetSeconds())) return;
  CInputSample at(sample);
  at.position = CPointL{field.left, GetBounds().top};
  LocalToPort(at.position);
  const std::uint32_t restore = fArrowState & ~std::uint32_t{kArrow_Hot};
  SetArrowState(fArrowState | kArrow_Pressed, true);
  try {
    fMenu->Popup(this, at, 0.0, 1.0);
  } catch (...) {
    SetArrowState(restore, true);
    throw;
  }
  SetArrowState(restore, true);
}

void CZoomPanel::MouseEnter(const CPointL& point) { UpdateArrowHover(point); }

void CZoomPanel::MouseOver(const CInputState& state) {
  CPane::MouseOver(state);
  UpdateArrowHover(state.position);
}

void CZoomPanel::MouseLeave() { SetArrowState(fArrowState & ~std::uint32_t{kArrow_Hot}, true); }

// ------------------------------------------------------------ builder

void CPaneBuilder<CZoomPanel>::DefineConstants(CLayoutContext& context) {
  context.DefineConstant("kZoomPanel_DefaultWidth", std::int32_t{112});
}

void CPaneBuilder<CZoomPanel>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const bool inGap = item.GetBool("in_scroll_gap", false);
    if (item.width == kLayoutUnset) item.width = GetZoomPanelWidth(inGap);
    if (item.height == kLayoutUnset) item.height = GetZoomPanelHeight(inGap);
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CZoomPanel>::Create(CView* super, CLayoutContext& context) {
  return new CZoomPanel(super, context.GetItem());
}

}  // namespace Tarvo
