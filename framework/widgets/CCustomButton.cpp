/*
 * Keeps a drawn button's value and flags and turns presses into commands or value messages.
 * Pointer events and the modal CButtonTracker change the look through SetState, which repaints
 * when something really changed. SendClick does the work of a click, for the tracker on a release
 * inside and for Press when code works the button. The region from MakeRegion serves both hit
 * testing and repainting, so an override of it changes the two together.
 */
#include "framework/widgets/CCustomButton.h"

#include <chrono>
#include <thread>

#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CButtonGraphic.h"

namespace Tarvo {

namespace {

// A layout item without "button_kind" makes a push button.
CButtonControl::EKind KindOf(const CLayoutItem& item) {
  return static_cast<CButtonControl::EKind>(item.GetInt("button_kind", CButtonControl::kPushButton));
}

EButtonValue ValueOf(const CLayoutItem& item) { return static_cast<EButtonValue>(item.GetInt("button_value", 0)); }

}  // namespace

CCustomButton::CCustomButton(CView* super, const CLayoutItem& item)
    : CPane(super, item), CButtonControl(KindOf(item)), fValue(ValueOf(item)) {}

CCustomButton::CCustomButton(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options,
                             std::uint32_t binding, CObjID id, EKind kind, EButtonValue value)
    : CPane(super, item, frame, options, binding, id), CButtonControl(kind), fValue(value) {}

CCustomButton::CCustomButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                             EKind kind, EButtonValue value)
    : CPane(super, frame, options, binding, id), CButtonControl(kind), fValue(value) {}

bool CCustomButton::HitTest(const CPointL& point) const {
  CRegion region;
  MakeRegion(region);
  return region.Contains(point);
}

std::int32_t CCustomButton::GetDrawState() const {
  return ComputeDrawState(IsEnabled(), IsViewActive(), IsPressedFlag(), IsHotFlag());
}

void CCustomButton::GetState(EButtonValue& value, std::uint32_t& flags) const {
  value = fValue;
  flags = fFlags;
}

void CCustomButton::SetState(EButtonValue value, std::uint32_t flags, bool redrawNow) {
  // Bits other than the three known flags are dropped, so they can neither be stored nor cause a
  // repaint.
  flags &= kFlag_Tracking | kFlag_Pressed | kFlag_Hot;
  // Hovering sets the hot flag again and again; this return keeps the repeats from repainting.
  if (value == fValue && flags == fFlags) return;
  fValue = value;
  fFlags = flags;
  // A hidden button still takes the new state, it just has nothing to repaint.
  if (!IsVisible()) return;
  CRegion region;
  MakeRegion(region);
  if (redrawNow)
    DrawRegionNow(region, true);
  else
    RefreshRegion(region);
}

void CCustomButton::SetValue(EButtonValue value) {
  if (value == fValue) return;
  fValue = value;
  if (IsVisible()) {
    CRegion region;
    MakeRegion(region);
    RefreshRegion(region);
  }
}

void CCustomButton::SendClick(const CKeyModifiers& modifiers, const CTimeStamp& time) {
  switch (GetKind()) {
    case kPushButton:
    case kRadioButton: {
      // Paints the released look before the command goes out, so that a slow receiver does not
      // leave the button drawn as pressed.
      UpdateNow();
      const CCommandMessage message(this, modifiers, time, GetID());
      SendCommandToSuper(message);
      return;
    }
    case kCheckButton: {
      // The old value is read before Toggle because the message carries both the new and the
      // previous one.
      const EButtonValue previous = GetValue();
      Toggle();
      UpdateNow();
      CValMsg<EButtonValue> message(this, GetID(), GetValue(), previous);
      SendValueToSuper(message);
      return;
    }
    default: return;
  }
}

// Imitates a click: shows the button pressed, blocks the calling thread for 200 milliseconds, puts
// the old flags back and then sends the click. Returns false without sending when the button is
// hidden, inactive or disabled.
bool CCustomButton::Press() {
  if (!IsVisible() || !IsViewActive() || !IsEnabled()) return false;
  const std::uint32_t before = fFlags;
  SetState(fValue, fFlags | kFlag_Pressed, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetState(fValue, before, true);
  SendClick(CKeyModifiers::Current(false), CTimeStamp::Now());
  return true;
}

void CCustomButton::MouseEnter(const CPointL&) { SetHot(true); }
void CCustomButton::MouseHover(const CInputState&) { SetHot(true); }
void CCustomButton::MouseLeave() { SetHot(false); }

void CCustomButton::TrackPress(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  CButtonTracker tracker(this);
  tracker.Track(sample);
}

void CCustomButton::PressPrimary(const CInputSample& sample) { TrackPress(sample); }
void CCustomButton::PressContext(const CInputSample& sample) { TrackPress(sample); }

// ------------------------------------------------------------ tracker

CButtonTracker::CButtonTracker(CCustomButton* button) : CTracker(button, 0), fButton(button) {}

bool CButtonTracker::OnBegin() {
  fButton->GetState(fValue, fFlags);
  // The press is taken to start inside; OnContinue corrects this with a hit test as tracking goes
  // on.
  fInside = true;
  fButton->SetState(fValue, fFlags | CCustomButton::kFlag_Tracking | CCustomButton::kFlag_Pressed, true);
  return true;
}

bool CButtonTracker::OnContinue(bool, bool) {
  const bool inside = fButton->HitTest(GetCurrentState().position);
  // Only crossing the button's edge changes the look, so moves on one side of it end here.
  if (inside == fInside) return true;
  fInside = inside;
  EButtonValue value;
  std::uint32_t flags;
  // The state is read afresh so that a value or hot flag changed during the press is kept. Leaving
  // with flags 7 gives 5, and coming back gives 7 again.
  fButton->GetState(value, flags);
  flags = inside ? flags | CCustomButton::kFlag_Pressed : flags & ~std::uint32_t{CCustomButton::kFlag_Pressed};
  fButton->SetState(value, flags, true);
  return true;
}

void CButtonTracker::OnFinish(bool) {
  EButtonValue value;
  std::uint32_t flags;
  fButton->GetState(value, flags);
  // Clears tracking and pressed but keeps hot: 7 becomes 4.
  flags &= ~std::uint32_t{CCustomButton::kFlag_Tracking | CCustomButton::kFlag_Pressed};
  if (fInside) {
    // The repaint can wait here, as SendClick updates the button before it sends its message. A
    // release outside sends nothing, so that branch paints at once.
    fButton->SetState(value, flags, false);
    fButton->SendClick(GetCurrentState().modifiers, GetCurrentState().time);
  } else {
    fButton->SetState(value, flags, true);
  }
}

void CPaneBuilder<CCustomButton>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Sides are filled in one by one, so a layout that gives just a width keeps it and gets a height
  // of 16.
  if (item.width == kLayoutUnset) item.width = 16;
  if (item.height == kLayoutUnset) item.height = 16;
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
