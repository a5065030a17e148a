#include "framework/widgets/CEditPopupSlider.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CTheme.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CCustomSlider.h"
#include "framework/widgets/CPopupGraphic.h"
#include "framework/widgets/CSliderPopup.h"
#include "framework/windows/CDialogs.h"

namespace Tarvo {

CObjID CEditPopupSlider::EditID() { return CObjID("tarvo/editPopupSlider/edit"); }
CObjID CEditPopupSlider::PopupID() { return CObjID("tarvo/editPopupSlider/popup"); }

CEditPopupSlider::CEditPopupSlider(CView* super, const CLayoutItem& item)
    : CEditSliderBase(super, item, CEditSliderValues::Read(item)) {
  const CEditSliderValues v = CEditSliderValues::Read(item);
  fFont = v.font;
  fPositions = item.GetInt("slider_positions", 101);
  fTicks = v.ticks;
  fTickValue = v.tickValue;
  CRectL edit = GetEditRect();
  edit.left += 1;
  edit.top += 1;
  MakeField(edit, CRectL(1, 1, 1, 1), kBind_Sizeable, EditID(), CEditString::kEdit_NoFrame);
}

CEditPopupSlider::~CEditPopupSlider() { fPopup.reset(); }

std::int32_t CEditPopupSlider::DefaultWidth(const CLayoutItem& item, const CFont* font, const CNumber& minimum,
                                            const CNumber& maximum) {
  const std::int32_t zero = MeasureTextWidth(font, CString("0"));
  const std::int64_t low = RoundedInteger(minimum), high = RoundedInteger(maximum);
  std::uint64_t largest = static_cast<std::uint64_t>(std::max(low < 0 ? -low : low, high < 0 ? -high : high));
  std::int32_t digits = 1;
  while (largest >= 10) {
    largest /= 10;
    ++digits;
  }
  const std::int32_t numbers = zero * digits + (low < 0 ? zero : 0);
  const std::int32_t width =
      std::max({numbers, ReadTextDigits(item, 0) * zero, ReadTextCharacters(item, 0) * AverageCharWidth(font)});
  return 25 + ReadPadWidth(item, 0) + width;
}

CRectL CEditPopupSlider::GetFieldRect() const {
  const CRectL b = GetBounds();
  return CRectL(b.left, b.top, b.right - kArrowWidth, b.bottom);
}

CRectL CEditPopupSlider::GetEditRect() const {
  const CRectL f = GetFieldRect();
  return CRectL(f.left + 2, f.top + 2, f.right - 2, f.bottom - 2);
}

CRectL CEditPopupSlider::GetArrowRect() const {
  const CRectL b = GetBounds();
  return CRectL(b.right - kArrowWidth - 2, b.top, b.right, b.bottom);
}

void CEditPopupSlider::StepUp(bool large) {
  if (fField) fField->StepBy(large ? fMajorIncrement : fMinorIncrement);
}

void CEditPopupSlider::StepDown(bool large) {
  if (fField) fField->StepDown(large ? fMajorIncrement : fMinorIncrement);
}

void CEditPopupSlider::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  Constrain();
  if (fField) fField->SetValueAndRange(fValue, fMinimum, fMaximum);
  if (fPopup) fPopup->SetAll(fValue, fMinimum, fMaximum);
}

CPointL CEditPopupSlider::GetMinSize() const {
  if (!fField) return CPointL{0, 0};
  const CPointL field = fField->GetMinSize();
  return CPointL{field.x + 2 + 2 + kArrowWidth, field.y + 2 + 2};
}

void CEditPopupSlider::RedrawArrow() {
  if (IsVisible()) DrawRegionNow(CRegion(GetArrowRect()), true);
}

void CEditPopupSlider::TrackArrowHot(const CPointL& point) {
  const CRectL a = GetArrowRect();
  const bool hot =
      IsViewActive() && IsEnabled() && point.x >= a.left && point.x < a.right && point.y >= a.top && point.y < a.bottom;
  if (hot == fArrowHot) return;
  fArrowHot = hot;
  RedrawArrow();
}

void CEditPopupSlider::MouseOver(const CInputState& state) {
  CPane::MouseOver(state);
  TrackArrowHot(state.position);
}

void CEditPopupSlider::MouseLeave() {
  if (!fArrowHot) return;
  fArrowHot = false;
  RedrawArrow();
}

void CEditPopupSlider::DrawContents(const CViewRegion&) {
  CSystemPort* port = GetPort();
  if (!port) return;
  const CRectL b = GetBounds();
  const bool lit = IsViewActive() && IsEnabled();
  const CTheme edit(GetContainerHandle(), u"EDIT");
  const CTheme combo(GetContainerHandle(), u"COMBOBOX");
  HDC dc = port->GetSystemContext();
  if (edit.IsOpen() && combo.IsOpen() && dc) {
    const RECT all{b.left, b.top, b.right, b.bottom};
    edit.DrawBackground(dc, 1, lit ? 1 : 4, all, nullptr);
    const RECT arrow{b.right - 18, b.top + 1, b.right - 1, b.bottom - 1};
    combo.DrawBackground(dc, 1, !lit ? 4 : fArrowPressed ? 3 : fArrowHot ? 2 : 1, arrow, nullptr);
    return;
  }
  const CRectL a = GetArrowRect();
  CPopupGraphic::DrawArrowField(*port, b, GetEditRect(), CRectL(a.left, a.top + 1, a.right - 1, a.bottom - 1), lit,
                                fArrowPressed);
}

void CEditPopupSlider::ClosePopup() {
  fArrowPressed = false;
  if (fPopup) CPopup::CloseFrom(fPopup.get(), true);
}

void CEditPopupSlider::PressPrimary(const CInputSample& sample) {
  const CRectL a = GetArrowRect();
  const bool onArrow = sample.position.x >= a.left && sample.position.x < a.right && sample.position.y >= a.top &&
                       sample.position.y < a.bottom;
  if (!IsViewActive() || !IsEnabled() || !onArrow) {
    if (auto* popup = dynamic_cast<CPopup*>(GetWindow()))
      CPopup::CloseAbove(popup, true);
    else
      CPopup::CloseAll(true);
    CPane::PressPrimary(sample);
    return;
  }
  if (!fPopup)
    fPopup = std::make_unique<CSliderPopup>(this, fPositions, PopupID(), kControlSize_Small, 1, fTicks, fTickValue,
                                            fValue, fMinimum, fMaximum, fMinorIncrement, fMajorIncrement);
  if (fPopup->IsRunning()) {
    // A second press on the arrow closes the popup.
    ClosePopup();
    RedrawArrow();
    return;
  }
  fArrowPressed = true;
  fArrowHot = false;
  RedrawArrow();
  fPopup->SetAll(fValue, fMinimum, fMaximum);
  const CRectL b = GetBounds();
  CPointL anchor{b.right, b.bottom + 3};
  LocalToScreen(anchor);
  CInputSample press = sample;
  LocalToScreen(press.position);
  // The popup's top right corner at the anchor: right edges aligned.
  if (fPopup->OpenAndTrack(press, anchor, 1.0, 0.0, nullptr)) {
    ClosePopup();
    RedrawArrow();
  }
}

void CEditPopupSlider::Dispose() {
  if (fPopup) {
    CPopup::CloseFrom(fPopup.get(), false);
    fPopup.reset();
  }
  CPane::Dispose();
}

bool CEditPopupSlider::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() == CObjID("Tarvo/Message/PopupClosed") && fPopup &&
      message.GetSender() == static_cast<CMessenger*>(fPopup.get())) {
    const bool was = fArrowPressed;
    fArrowPressed = false;
    if (was) RedrawArrow();
    return true;
  }
  return CPane::HandleCommand(message);
}

bool CEditPopupSlider::HandleValue(const CValueMessage& message) {
  const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message);
  const bool fromField = fField && message.GetSender() == static_cast<CMessenger*>(fField);
  const bool fromPopup = fPopup && message.GetID() == PopupID();
  if (!number || (!fromField && !fromPopup)) return CPane::HandleValue(message);
  if (fromField && fPopup) fPopup->SetValue(number->GetNew());
  if (fromPopup) ShowInField(number->GetNew());
  return PassValueUp(*number);
}

bool CEditPopupSlider::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (fField && IsLive() && native.message == WM_KEYDOWN && (native.wParam == VK_UP || native.wParam == VK_DOWN)) {
    const bool large = message.GetModifiers().Has(CKeyModifiers::kShift);
    native.wParam == VK_UP ? StepUp(large) : StepDown(large);
    return true;
  }
  return CPane::HandleKey(message);
}

void CPaneBuilder<CEditPopupSlider>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const CEditSliderValues v = CEditSliderValues::Read(item);
    if (item.width == kLayoutUnset) item.width = CEditPopupSlider::DefaultWidth(item, v.font, v.minimum, v.maximum);
    if (item.height == kLayoutUnset) item.height = MeasureLineHeight(v.font) + 6 + ReadPadHeight(item, 0);
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
