#include "framework/widgets/CEditSlider.h"

#include <algorithm>
#include <cmath>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CTheme.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CKelboSlider.h"
#include "framework/widgets/CPopupGraphic.h"
#include "framework/widgets/CSliderPopup.h"
#include "framework/windows/CDialogs.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kEditSliderOptions = kView_Target | kView_InvalidOnActivate;
// With this view option the controls leave the keyboard target where it is.
constexpr std::uint32_t kView_KeepTarget = 1048576;

// A number field that leaves Up and Down to its control, which steps
// the slider (or the field) and reports the step under its own name.
class CStepField : public CEditNumber {
 public:
  using CEditNumber::CEditNumber;
  bool HandleKey(const CKeyboardMessage& message) override {
    const MSG& native = message.GetNative();
    if (native.message == WM_KEYDOWN && (native.wParam == VK_UP || native.wParam == VK_DOWN)) return false;
    return CEditNumber::HandleKey(message);
  }
};

std::int32_t AverageCharWidth(const CFont* font) {
  static const CString kAlphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  return (MeasureTextWidth(font, kAlphabet) + 26) / 52;
}

// An integer of a number, halves away from zero.
std::int64_t Rounded(const CNumber& n) { return static_cast<std::int64_t>(std::llround(n.GetDouble())); }

// Hands a message of a part on under the control's own identifier.
bool PassValue(CMessenger* control, CObjID id, const CValMsg<CNumber>& number) {
  const CValMsg<CNumber> passed(control, number.GetModifiers(), number.GetTime(), id, number.GetChangeKind(),
                                number.GetNew(), number.GetPrevious(), number.GetStart());
  control->SendValueToSuper(passed);
  return true;
}

bool TakeFieldTarget(CEditNumber* field) {
  if (!field) return false;
  if (CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(field)) return true;
  return field->TakeTarget(false);
}

}  // namespace

CEditSliderValues CEditSliderValues::Read(const CLayoutItem& item) {
  CEditSliderValues v;
  v.value = ReadSliderValue(item, CNumber(0));
  v.minimum = ReadSliderMinimum(item, CNumber(0));
  v.maximum = ReadSliderMaximum(item, CNumber(0));
  v.minorIncrement = ReadMinorIncrement(item, CNumber(1));
  v.majorIncrement = ReadMajorIncrement(item);
  v.font = ReadControlFont(item);
  v.ticks = item.GetInt("slider_ticks", 0);
  v.tickValue = ReadSliderTickLoc(item, CNumber(0));
  v.numberFormat = ReadNumberFormat(item, 0, 0, 0);
  v.decimalDigits = ReadDecimalDigits(item, 2);
  v.maxCharacters = ReadMaxCharacters(item, 0);
  v.textAlign = ReadTextAlignX(item, 0);
  return v;
}

// ------------------------------------------------------------ CEditSlider

CObjID CEditSlider::EditID() { return CObjID("tarvo/editSlider/edit"); }
CObjID CEditSlider::SliderID() { return CObjID("tarvo/editSlider/slider"); }

std::int32_t CEditSlider::TrackMargin(std::int32_t style) {
  return (CKelboSlider::LengthFor(style, kControlSize_Small, 1) - 1) / 2;
}

std::int32_t CEditSlider::CrossSize(std::int32_t style) {
  return CKelboSlider::CrossSizeFor(style, kControlSize_Small);
}

CPointL CEditSlider::FieldSize(const CLayoutItem& item, const CFont* font) {
  const CRectL space = ReadWhiteSpace(item, CRectL(1, 1, 1, 1));
  const std::int32_t zero = MeasureTextWidth(font, CString("0"));
  const std::int32_t text = std::max({ReadTextWidth(item, 0), zero, ReadTextDigits(item, 0) * zero,
                                      ReadTextCharacters(item, 0) * AverageCharWidth(font)});
  return CPointL{text + 2 + 2 + space.left + space.right + 2,
                 std::max(ReadTextLines(item, 1), 1) * MeasureLineHeight(font) + 2 + 2 + space.top + space.bottom};
}

CEditSlider::CEditSlider(CView* super, const CLayoutItem& item)
    : CPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kEditSliderOptions, 0),
            ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      CSliderControl(CNumber(0), CNumber(0), CNumber(0)),
      fKeepTarget((ReadViewOptions(item, 0, 0, 0) & kView_KeepTarget) != 0) {
  const CEditSliderValues v = CEditSliderValues::Read(item);
  fValue = v.value;
  fMinimum = v.minimum;
  fMaximum = v.maximum;
  fMinorIncrement = v.minorIncrement;
  fMajorIncrement = v.majorIncrement;
  const std::int32_t style = item.GetInt("slider_style", 0);
  const std::int32_t indent = item.GetInt("edit_indent", 0);
  fTrackMargin = TrackMargin(style);
  const CRectL frame = GetFrame();
  const CPointL field = FieldSize(item, v.font);
  CRectL fieldFrame(frame.right - field.x, frame.top, frame.right, frame.top + field.y);
  fieldFrame.left -= fTrackMargin + indent;
  fieldFrame.right -= fTrackMargin + indent;
  CRectL sliderFrame(frame.left, frame.bottom - CrossSize(style), frame.right, frame.bottom);
  sliderFrame.top -= std::clamp(sliderFrame.top - fieldFrame.bottom, 0, 4);
  fFieldLeft = fieldFrame.left - frame.left;
  fFieldRight = frame.right - fieldFrame.right;
  fFieldBottom = fieldFrame.bottom - frame.top;
  fSliderTop = sliderFrame.top - frame.top;
  // The parts are made in this pane's own coordinates.
  const CRectL b = GetBounds();
  const CPointL shift{b.left - frame.left, b.top - frame.top};
  auto local = [&](CRectL r) { return CRectL(r.left + shift.x, r.top + shift.y, r.right + shift.x, r.bottom + shift.y); };
  fField = new CStepField(this, local(fieldFrame), ReadWhiteSpace(item, CRectL(1, 1, 1, 1)), kView_TabStop,
                          kBind_FixedTopRight, EditID(), 0, v.font, v.textAlign, v.maxCharacters, v.numberFormat,
                          v.decimalDigits, fValue, fMinimum, fMaximum, fMinorIncrement, fMajorIncrement);
  fSlider = new CKelboSlider(this, local(sliderFrame), 0, kBind_XSizeable | kBind_Bottom, SliderID(), style,
                             kControlSize_Small, 1, v.ticks, v.tickValue, fValue, fMinimum, fMaximum);
  fSlider->SetTrackInBounds(true);
  fSlider->SetFill(item.GetInt("slider_fill", 0), CKelboSlider::ReadFillColour(item, "color1_", 0),
                   CKelboSlider::ReadFillColour(item, "color2_", 255), nullptr, 0, false);
  SetMultiOnMouseUp(true);
  double fallback = 0;
  if (item.FindDouble("slider_default", fallback)) fSlider->SetDefaultValue(CNumber(fallback));
}

CEditSlider::~CEditSlider() = default;

void CEditSlider::Initialize() {
  CPane::Initialize();
  // A label inside the edit slider focuses and scrubs it unless the layout
  // named other targets; only the first label is taken.
  for (CPane* sub : fSubViews) {
    auto* label = dynamic_cast<CStaticText*>(sub);
    if (!label) continue;
    if (label->GetHotkeyID() == CObjID()) label->SetHotkeyID(GetID());
    if (label->GetScrubID() == CObjID()) label->SetScrubID(GetID());
    break;
  }
}

void CEditSlider::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  Constrain();
  if (fField) fField->SetValueAndRange(fValue, fMinimum, fMaximum);
  if (fSlider) fSlider->SetAll(fValue, fMinimum, fMaximum);
}

void CEditSlider::SetMinorIncrement(const CNumber& increment) {
  fMinorIncrement = increment;
  if (fField) fField->SetMinorIncrement(increment);
}

void CEditSlider::SetMajorIncrement(const CNumber& increment) {
  fMajorIncrement = increment;
  if (fField) fField->SetMajorIncrement(increment);
}

void CEditSlider::SetDefaultValue(const CNumber& value) {
  if (fSlider) fSlider->SetDefaultValue(value);
}

void CEditSlider::ClearDefaultValue() {
  if (fSlider) fSlider->ClearDefaultValue();
}

bool CEditSlider::IsBlank() const { return fField && fField->IsIndeterminate(); }

void CEditSlider::SetBlank(bool blank) {
  if (fField) fField->SetIndeterminate(blank);
}

void CEditSlider::GetInterior(CRectL& rect, std::int32_t kind) const {
  const CRectL f = GetBounds();
  const std::int32_t leftEdge = f.left + fTrackMargin, leftEnd = f.left + fFieldLeft - 4;
  const std::int32_t rightStart = f.right - fFieldRight + 4, rightEdge = f.right - fTrackMargin;
  switch (kind) {
    case 1: rect = CRectL(leftEdge, f.top, leftEnd, f.top + fFieldBottom); break;
    case 2: rect = CRectL(rightStart, f.top, rightEdge, f.top + fSliderTop); break;
    case 3: rect = CRectL(rightStart, f.top, rightEdge, f.top + fFieldBottom); break;
    default: rect = CRectL(leftEdge, f.top, leftEnd, f.top + fSliderTop); break;
  }
}

CPointL CEditSlider::GetMinSize() const {
  if (!fField || !fSlider) return CPointL{0, 0};
  const CPointL slider = fSlider->GetMinSize(), field = fField->GetMinSize();
  return CPointL{std::max(slider.x, field.x), slider.y + field.y + 2};
}

CPointL CEditSlider::GetDefaultSize() const {
  if (!fField || !fSlider) return CPointL{0, 0};
  const CPointL slider = fSlider->GetDefaultSize(), field = fField->GetDefaultSize();
  return CPointL{std::max(slider.x, field.x), slider.y + field.y + 2};
}

bool CEditSlider::TakeTarget(bool force) { return fField ? fField->TakeTarget(force) : CPane::TakeTarget(force); }

bool CEditSlider::AcceptsLabelTracking() const { return fSlider && IsVisible() && IsViewActive() && IsEnabled(); }

void CEditSlider::TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) {
  if (!fField) return;
  const bool moveTarget = !fKeepTarget;
  if (moveTarget && !TakeFieldTarget(fField)) return;
  fField->TrackFromLabel(point, steps, phase);
}

bool CEditSlider::HandleValue(const CValueMessage& message) {
  const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message);
  const bool fromField = fField && message.GetSender() == static_cast<CMessenger*>(fField);
  const bool fromSlider = fSlider && message.GetSender() == static_cast<CMessenger*>(fSlider);
  if (!number || (!fromField && !fromSlider)) return CPane::HandleValue(message);
  fValue = number->GetNew();
  if (fromField && fSlider) {
    fSlider->SetValue(fValue);
    fSlider->DrawSelfNow();
  }
  if (fromSlider && fField) {
    fField->SetIndeterminate(false);
    fField->SetValue(fValue);
    fField->DrawSelfNow();
    if (!fKeepTarget) TakeFieldTarget(fField);
  }
  return PassValue(this, GetID(), *number);
}

bool CEditSlider::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (fSlider && IsVisible() && IsViewActive() && IsEnabled() && native.message == WM_KEYDOWN &&
      (native.wParam == VK_UP || native.wParam == VK_DOWN)) {
    const CNumber step = message.GetModifiers().Has(CKeyModifiers::kShift) ? fMajorIncrement : fMinorIncrement;
    if (native.wParam == VK_UP)
      fSlider->Increment(step);
    else
      fSlider->Decrement(step);
    return true;
  }
  return CPane::HandleKey(message);
}

void CPaneBuilder<CEditSlider>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const CEditSliderValues v = CEditSliderValues::Read(item);
    const std::int32_t style = item.GetInt("slider_style", 0);
    const std::int32_t m = CEditSlider::TrackMargin(style);
    const CPointL field = CEditSlider::FieldSize(item, v.font);
    const std::int64_t span = Rounded(v.maximum) - Rounded(v.minimum) + 1;
    const auto positions =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(item.GetInt("slider_positions", static_cast<std::int32_t>(
                                                                            std::clamp<std::int64_t>(span, 33, 303))),
                                                           33, 303));
    const std::int32_t length = 2 * m + 1 + std::max(positions - 1, 0);
    if (item.width == kLayoutUnset) item.width = std::max(length, field.x + item.GetInt("edit_indent", 0) + 2 * m);
    if (item.height == kLayoutUnset)
      item.height = field.y + CEditSlider::CrossSize(style) + item.GetInt("edit_gap", 2);
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

// ------------------------------------------------------------ CEditPopupSlider

CObjID CEditPopupSlider::EditID() { return CObjID("tarvo/editPopupSlider/edit"); }
CObjID CEditPopupSlider::PopupID() { return CObjID("tarvo/editPopupSlider/popup"); }

CEditPopupSlider::CEditPopupSlider(CView* super, const CLayoutItem& item)
    : CPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kEditSliderOptions, 0),
            ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      CSliderControl(CNumber(0), CNumber(0), CNumber(0)),
      fKeepTarget((ReadViewOptions(item, 0, 0, 0) & kView_KeepTarget) != 0) {
  const CEditSliderValues v = CEditSliderValues::Read(item);
  fValue = v.value;
  fMinimum = v.minimum;
  fMaximum = v.maximum;
  fMinorIncrement = v.minorIncrement;
  fMajorIncrement = v.majorIncrement;
  fFont = v.font;
  fPositions = item.GetInt("slider_positions", 101);
  fTicks = v.ticks;
  fTickValue = v.tickValue;
  CRectL edit = GetEditRect();
  edit.left += 1;
  edit.top += 1;
  fField = new CStepField(this, edit, CRectL(1, 1, 1, 1), kView_TabStop, kBind_Sizeable, EditID(),
                          CEditString::kEdit_NoFrame, v.font, v.textAlign, v.maxCharacters, v.numberFormat,
                          v.decimalDigits, fValue, fMinimum, fMaximum, fMinorIncrement, fMajorIncrement);
}

CEditPopupSlider::~CEditPopupSlider() { fPopup.reset(); }

std::int32_t CEditPopupSlider::DefaultWidth(const CLayoutItem& item, const CFont* font, const CNumber& minimum,
                                            const CNumber& maximum) {
  const std::int32_t zero = MeasureTextWidth(font, CString("0"));
  const std::int64_t low = Rounded(minimum), high = Rounded(maximum);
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

bool CEditPopupSlider::IsBlank() const { return fField && fField->IsIndeterminate(); }

void CEditPopupSlider::SetBlank(bool blank) {
  if (fField) fField->SetIndeterminate(blank);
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
  const bool hot = IsViewActive() && IsEnabled() && point.x >= a.left && point.x < a.right && point.y >= a.top &&
                   point.y < a.bottom;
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
  CDrawTools& tools = *GetDrawTools(true);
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
  const CRectL graphic(a.left, a.top + 1, a.right - 1, a.bottom - 1);
  const CRectL ring(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
  if (lit) {
    port->FillRect(GetEditRect(), *tools.GetWindowFill());
    CPopupGraphic(graphic, 2, fArrowPressed ? 1 : 0).Draw(*port);
    port->DrawBevel(b, CRectL(1, 1, 1, 1), tools.GetShadowFill(), tools.GetShadowFill(), tools.GetHiliteFill(),
                    tools.GetHiliteFill(), false);
    port->FillFrame(ring, CRectL(1, 1, 1, 1), *tools.GetBlackFill());
  } else {
    port->FillRect(GetEditRect(), *tools.GetFaceFill());
    CPopupGraphic(graphic, 2, 3).Draw(*port);
    port->FillFrame(b, CRectL(1, 1, 1, 1), *tools.GetFaceFill());
    port->FillFrame(ring, CRectL(1, 1, 1, 1), *tools.GetShadowFill());
  }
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

bool CEditPopupSlider::TakeTarget(bool force) {
  return fField ? fField->TakeTarget(force) : CPane::TakeTarget(force);
}

bool CEditPopupSlider::AcceptsLabelTracking() const { return fField && IsVisible() && IsViewActive() && IsEnabled(); }

void CEditPopupSlider::TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) {
  if (!fField) return;
  const bool moveTarget = !fKeepTarget;
  if (moveTarget && !TakeFieldTarget(fField)) return;
  fField->TrackFromLabel(point, steps, phase);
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
  fValue = number->GetNew();
  if (fromField && fPopup) fPopup->SetValue(fValue);
  if (fromPopup && fField) {
    fField->SetIndeterminate(false);
    fField->SetValue(fValue);
    fField->DrawSelfNow();
  }
  return PassValue(this, GetID(), *number);
}

bool CEditPopupSlider::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (fField && IsVisible() && IsViewActive() && IsEnabled() && native.message == WM_KEYDOWN &&
      (native.wParam == VK_UP || native.wParam == VK_DOWN)) {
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
