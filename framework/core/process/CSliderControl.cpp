#include "framework/core/process/CSliderControl.h"

#include "framework/core/messaging/CMessenger.h"

namespace Tarvo {

CSliderControl::CSliderControl(const CNumber& value, const CNumber& minimum, const CNumber& maximum)
    : fValue(value), fMinimum(minimum), fMaximum(maximum) {
  CSliderControl::Constrain();
}

void CSliderControl::Constrain() {
  if (fMaximum < fMinimum) fMaximum = fMinimum;
  fValue = CNumber::Clamp(fValue, fMinimum, fMaximum);
}

void CSliderControl::ChangeValue(const CNumber& value, bool force) {
  const CNumber old = GetValue();
  SetAll(value, GetMinimum(), GetMaximum());
  const CNumber now = GetValue();
  if (!force && now == old) return;
  // Every pane is a messenger: the control's owner sees the change through
  // its chain of command.
  if (auto* messenger = dynamic_cast<CMessenger*>(this)) {
    const CValMsg<CNumber> message(messenger, GetID(), 2, now, old, old);
    messenger->SendValueToSuper(message);
  }
}

CScrollbarControl::CScrollbarControl(const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                                     const CNumber& page, const CNumber& buttonIncrement, const CNumber& pageIncrement)
    : CSliderControl(value, minimum, maximum),
      fPage(page),
      fButtonIncrement(buttonIncrement),
      fPageIncrement(pageIncrement) {}

}  // namespace Tarvo
