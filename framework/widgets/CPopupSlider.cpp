#include "framework/widgets/CPopupSlider.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CButton.h"
#include "framework/widgets/CButtonGraphic.h"
#include "framework/widgets/CCustomSlider.h"
#include "framework/widgets/CSliderPopup.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

const CObjID kPopupID("tarvo/popupSlider/popup");
constexpr std::uint32_t kAlwaysOptions = kView_InvalidOnActivate | kView_Target;

}  // namespace

CPopupSlider::CPopupSlider(CView* super, const CLayoutItem& item)
    : CPane(super, item),
      CSliderControl(ReadSliderNumber(item, "slider_value", "number_value", 0),
                     ReadSliderNumber(item, "slider_minimum", "number_minimum", 0),
                     ReadSliderNumber(item, "slider_maximum", "number_maximum", 0)),
      fGraphic(CreateButtonGraphicFromLayout(item)),
      fControlSize(ReadControlSize(item, 0)),
      fOrientation(ReadControlOrient(item, 0)),
      fTicks(ReadSliderTicks(item, 0)),
      fTickValue(item.GetDouble("slider_tick_loc", 0)),
      fButtonStyle(item.GetInt("button_style", 0)),
      fIcon(ReadIcon(item)),
      fIconOffset(ReadIconOffset(item, CPointL{0, 0})),
      fPopupX(item.GetDouble("popup_pos_x", 0)),
      fPopupY(item.GetDouble("popup_pos_y", 1)),
      fMenuX(item.GetDouble("menu_pos_x", 0)),
      fMenuY(item.GetDouble("menu_pos_y", 0)),
      fPositions(item.GetInt("slider_positions", 101)),
      fMinorIncrement(ReadSliderNumber(item, "minor_increment", "increment", 1)) {
  fMajorIncrement = CNumber(item.GetDouble("major_increment", fMinorIncrement.GetDouble() * 10));
  Constrain();
}

CPopupSlider::CPopupSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks,
                           const CNumber& tickValue, std::int32_t buttonStyle, std::int32_t positions,
                           const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                           const CNumber& minorIncrement, const CNumber& majorIncrement)
    : CPopupSlider(super, frame, options, binding, id, controlSize, orientation, ticks, tickValue, buttonStyle,
                   CStateImage(), CPointL{0, 0}, positions, value, minimum, maximum, minorIncrement, majorIncrement) {}

CPopupSlider::CPopupSlider(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::int32_t controlSize, std::int32_t orientation, std::int32_t ticks,
                           const CNumber& tickValue, std::int32_t buttonStyle, const CStateImage& icon,
                           const CPointL& iconOffset, std::int32_t positions, const CNumber& value,
                           const CNumber& minimum, const CNumber& maximum, const CNumber& minorIncrement,
                           const CNumber& majorIncrement)
    : CPane(super, frame, options | kAlwaysOptions, binding, id),
      CSliderControl(value, minimum, maximum),
      fGraphic(CreateButtonGraphicForStyle(buttonStyle)),
      fControlSize(controlSize),
      fOrientation(orientation),
      fTicks(ticks),
      fTickValue(tickValue),
      fButtonStyle(buttonStyle),
      fIcon(icon),
      fIconOffset(iconOffset),
      fPopupX(0),
      fPopupY(1),
      fPositions(positions),
      fMinorIncrement(minorIncrement),
      fMajorIncrement(majorIncrement) {
  Constrain();
}

CPopupSlider::~CPopupSlider() { Dispose(); }

void CPopupSlider::Dispose() {
  fPopup.reset();
  CPane::Dispose();
  fGraphic.reset();
}

void CPopupSlider::SetPopupPlacement(double popupX, double popupY, double menuX, double menuY) {
  fPopupX = popupX, fPopupY = popupY, fMenuX = menuX, fMenuY = menuY;
}

void CPopupSlider::SetState(std::uint32_t state, bool drawNow) {
  constexpr std::uint32_t kBits = kState_Pressed | kState_Hot;
  if ((state & kBits) == (fState & kBits)) return;
  fState = (fState & ~kBits) | (state & kBits);
  if (!IsVisible()) return;
  if (drawNow)
    DrawNowAll(true);
  else
    RefreshAll();
}

void CPopupSlider::GetPopupAnchor(const CRectL& bounds, CPointL& point, double& x, double& y) const {
  point = CPointL{bounds.left + static_cast<std::int32_t>((bounds.right - bounds.left) * fPopupX),
                  bounds.top + static_cast<std::int32_t>((bounds.bottom - bounds.top) * fPopupY)};
  x = fMenuX;
  y = fMenuY;
}

void CPopupSlider::SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  Constrain();
  if (fPopup) fPopup->SetAll(value, minimum, maximum);
}

bool CPopupSlider::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() == CObjID("Tarvo/Message/PopupClosed") && fPopup &&
      message.GetSender() == static_cast<CMessenger*>(fPopup.get())) {
    SetState(fState & ~kState_Pressed, true);
    return true;
  }
  return CPane::HandleCommand(message);
}

bool CPopupSlider::HandleValue(const CValueMessage& message) {
  const auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message);
  if (!number || message.GetID() != kPopupID) return CPane::HandleValue(message);
  // The value follows the popup without a redraw: the button shows no value.
  fValue = number->GetNew();
  const CValMsg<CNumber> passed(this, message.GetModifiers(), message.GetTime(), GetID(), number->GetChangeKind(),
                                number->GetNew(), number->GetPrevious(), number->GetStart());
  SendValueToSuper(passed);
  return true;
}

CPointL CPopupSlider::GetMinSize() const {
  CPointL size{fIcon.GetFirstImage().GetWidth(), fIcon.GetFirstImage().GetHeight()};
  if (size.x <= 0) size.x = fGraphic ? fGraphic->GetContentWidth() : 16;
  if (size.y <= 0) size.y = fGraphic ? fGraphic->GetContentHeight() : 16;
  if (fGraphic) {
    CRectL out, in;
    fGraphic->GetOutsets(out);
    fGraphic->GetInsets(in);
    size.x += out.left + out.right + in.left + in.right;
    size.y += out.top + out.bottom + in.top + in.bottom;
  }
  return size;
}

void CPopupSlider::DrawIcon(const CRegion&, const CRectL& content) {
  CSystemPort* port = GetPort();
  if (!port || fIcon.GetFirstImage().IsEmpty()) return;
  const CPointL centre{(content.left + content.right) / 2 + fIconOffset.x,
                       (content.top + content.bottom) / 2 + fIconOffset.y};
  port->DrawPicture(
      fIcon.GetImage(IsEnabled(), IsViewActive(), (fState & kState_Pressed) != 0, (fState & kState_Hot) != 0), centre,
      0.5, 0.5, nullptr);
}

void CPopupSlider::DrawContents(const CViewRegion& region) {
  const CRectL b = GetFrame();
  CRectL out{0, 0, 0, 0};
  if (fGraphic) fGraphic->GetOutsets(out);
  const CRectL frame{b.left + out.left, b.top + out.top, b.right - out.right, b.bottom - out.bottom};
  CSystemPort* port = GetPort();
  if (!fGraphic || !port || frame.IsEmpty()) return DrawBackground(region);
  fGraphic->SetState(IsEnabled(), IsViewActive(), (fState & kState_Pressed) != 0, (fState & kState_Hot) != 0);
  fGraphic->SetValue(0);
  DrawIcon(region.GetRegion(), DrawButtonGraphic(*this, *port, *fGraphic, region, frame));
}

void CPopupSlider::SetHot(bool on) { SetState(on ? fState | kState_Hot : fState & ~kState_Hot, true); }
void CPopupSlider::MouseEnter(const CPointL&) { SetHot(true); }
void CPopupSlider::MouseHover(const CInputState&) { SetHot(true); }
void CPopupSlider::MouseLeave() { SetHot(false); }

void CPopupSlider::ClosePopup() {
  fState &= ~kState_Pressed;
  CPopup::CloseFrom(fPopup.get(), true);
}

void CPopupSlider::PressPrimary(const CInputSample& sample) {
  const CRectL b = GetFrame();
  const bool inside = sample.position.x >= b.left && sample.position.x < b.right && sample.position.y >= b.top &&
                      sample.position.y < b.bottom;
  if (!IsEnabled() || !IsViewActive() || !inside) {
    if (auto* popup = dynamic_cast<CPopup*>(GetWindow()))
      CPopup::CloseAbove(popup, true);
    else
      CPopup::CloseAll(true);
    return;
  }
  if (!fPopup)
    fPopup = std::make_unique<CSliderPopup>(this, fPositions, kPopupID, fControlSize, fOrientation, fTicks, fTickValue,
                                            fValue, fMinimum, fMaximum, fMinorIncrement, fMajorIncrement);
  if (fPopup->IsRunning()) {
    // A second click on the button closes its popup.
    ClosePopup();
    DrawNowAll(true);
    return;
  }
  fState |= kState_Pressed;
  DrawNowAll(true);
  CPointL anchor;
  double x = 0, y = 0;
  GetPopupAnchor(b, anchor, x, y);
  LocalToScreen(anchor);
  // The press reaches the popup's slider in screen coordinates.
  CInputSample press = sample;
  LocalToScreen(press.position);
  fPopup->SetAll(fValue, fMinimum, fMaximum);
  if (fPopup->OpenAndTrack(press, anchor, x, y, nullptr)) {
    ClosePopup();
    RefreshAll();
  }
}

void CPaneBuilder<CPopupSlider>::AdjustSize(CView* super, CLayoutContext& context) {
  AdjustButtonSize(context.GetItem());
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
