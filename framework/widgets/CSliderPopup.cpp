#include "framework/widgets/CSliderPopup.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/widgets/CKelboSlider.h"
#include "framework/windows/CWindowKinds.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

const CObjID kSliderID("tarvo/sliderPopup/slider");

}  // namespace

CSliderPopup::CSliderPopup(CView* owner, std::int32_t positions, CObjID id, std::int32_t controlSize,
                           std::int32_t orientation, std::int32_t ticks, const CNumber& tickValue, const CNumber& value,
                           const CNumber& minimum, const CNumber& maximum, const CNumber& minorIncrement,
                           const CNumber& majorIncrement)
    : CPopup(owner, kWin_CanTarget, CWindowPlacement(), id),
      CSliderControl(value, minimum, maximum),
      fPositions(positions),
      fMinorIncrement(minorIncrement),
      fMajorIncrement(majorIncrement),
      fControlSize(controlSize),
      fOrientation(orientation),
      fTicks(ticks),
      fTickValue(tickValue) {
  Constrain();
}

CSliderPopup::~CSliderPopup() { CWindow::Dispose(); }

CPointL CSliderPopup::GetPopupSize() const {
  const std::int32_t along = CKelboSlider::LengthFor(kSlider_Standard, fControlSize, fPositions + 1) + 5;
  const std::int32_t across = CKelboSlider::CrossSizeFor(kSlider_Standard, fControlSize) + 9;
  return IsVertical() ? CPointL{across, along} : CPointL{along, across};
}

void CSliderPopup::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  Constrain();
  if (fSlider) fSlider->SetAll(value, minimum, maximum);
}

void CSliderPopup::OnNativeCreated() {
  CPopup::OnNativeCreated();
  const CRectL b = GetFrame();
  const std::int32_t c = CKelboSlider::CrossSizeFor(kSlider_Standard, fControlSize);
  CRectL frame;
  switch (fOrientation) {
    case 2:
    case 3: frame = CRectL{b.left + 6, b.top + 3, b.left + 6 + c, b.bottom - 3}; break;
    case 4: frame = CRectL{b.left + 3, b.top + 3, b.left + 3 + c, b.bottom - 3}; break;
    case 6: frame = CRectL{b.left + 3, b.top + 3, b.right - 3, b.top + 3 + c}; break;
    default: frame = CRectL{b.left + 3, b.top + 6, b.right - 3, b.top + 6 + c}; break;
  }
  fSlider = new CKelboSlider(this, frame, kView_Bullseye, kBind_Top | kBind_XSizeable, kSliderID, fControlSize,
                             fOrientation, fTicks, fTickValue, fValue, fMinimum, fMaximum);
}

void CSliderPopup::OnHideForDispose() {
  CKelboSlider* slider = fSlider;
  fSlider = nullptr;
  delete slider;
  CPopup::OnHideForDispose();
}

void CSliderPopup::PressPrimary(const CInputSample& press) {
  if (!fSlider) return CPopup::PressPrimary(press);
  // The popup slider hands the press over in screen coordinates.
  CInputSample sample = press;
  fSlider->ScreenToLocal(sample.position);
  fSlider->PressPrimary(sample);
}

bool CSliderPopup::HandleValue(const CValueMessage& message) {
  const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message);
  if (!number || message.GetID() != kSliderID) return CPopup::HandleValue(message);
  fValue = number->GetNew();
  const CValMsg<CNumber> passed(this, message.GetModifiers(), message.GetTime(), GetID(), number->GetChangeKind(),
                                number->GetNew(), number->GetPrevious(), number->GetStart());
  SendValueToSuper(passed);
  return true;
}

bool CSliderPopup::HandleKey(const CKeyboardMessage& message) {
  if (IsVisible() && IsViewActive() && IsEnabled() && fSlider && message.GetNative().message == WM_KEYDOWN) {
    const CNumber& step = message.GetModifiers().Has(CKeyModifiers::kShift) ? fMajorIncrement : fMinorIncrement;
    switch (message.GetVirtualKey()) {
      case VK_RIGHT: fSlider->Increment(step); return true;
      case VK_LEFT: fSlider->Decrement(step); return true;
      case VK_DOWN: IsVertical() ? fSlider->Increment(step) : fSlider->Decrement(step); return true;
      case VK_UP: IsVertical() ? fSlider->Decrement(step) : fSlider->Increment(step); return true;
      default: break;
    }
  }
  return CPopup::HandleKey(message);
}

}  // namespace Tarvo
