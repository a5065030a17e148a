// One value-and-range interface for drawn sliders, native scroll bars and
// drawn scroll bars. The controls store and show the numbers in SetAll /
// SetAllWithPage; the single setters all end there.
#pragma once

#include "framework/core/messaging/CNumber.h"
#include "framework/core/messaging/CObjID.h"

namespace Tarvo {

class CSliderControl {
 public:
  CSliderControl(const CNumber& value, const CNumber& minimum, const CNumber& maximum);
  CSliderControl(const CSliderControl&) = default;
  CSliderControl& operator=(const CSliderControl&) = default;
  virtual ~CSliderControl() = default;

  // The identifier of the control's pane.
  virtual void SetID(CObjID id) = 0;
  virtual CObjID GetID() const = 0;
  virtual CNumber GetValue() const { return fValue; }
  virtual CNumber GetMinimum() const { return fMinimum; }
  virtual CNumber GetMaximum() const { return fMaximum; }
  virtual void SetValue(const CNumber& value) { SetAll(value, fMinimum, fMaximum); }
  virtual void SetMinimum(const CNumber& minimum) { SetAll(fValue, minimum, fMaximum); }
  virtual void SetMaximum(const CNumber& maximum) { SetAll(fValue, fMinimum, maximum); }
  virtual void SetRange(const CNumber& minimum, const CNumber& maximum) { SetAll(fValue, minimum, maximum); }
  virtual void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) = 0;
  // Sets the value; when it changed (or with `force`) and the control is a
  // messenger, its owner gets a number message of change kind 2.
  virtual void ChangeValue(const CNumber& value, bool force);
  // Raises the maximum to the minimum, then clamps the value.
  virtual void Constrain();

 protected:
  CNumber fValue;
  CNumber fMinimum;
  CNumber fMaximum;
};

class CScrollbarControl : public CSliderControl {
 public:
  CScrollbarControl(const CNumber& value, const CNumber& minimum, const CNumber& maximum, const CNumber& page,
                    const CNumber& buttonIncrement, const CNumber& pageIncrement);

  virtual CNumber GetPage() const { return fPage; }
  virtual CNumber GetButtonIncrement() const { return fButtonIncrement; }
  virtual CNumber GetPageIncrement() const { return fPageIncrement; }
  virtual void SetPage(const CNumber& page) { SetAllWithPage(fValue, fMinimum, fMaximum, page); }
  virtual void SetButtonIncrement(const CNumber& increment) { fButtonIncrement = increment; }
  virtual void SetPageIncrement(const CNumber& increment) { fPageIncrement = increment; }
  virtual void SetAllWithPage(const CNumber& value, const CNumber& minimum, const CNumber& maximum,
                              const CNumber& page) = 0;
  void SetAll(const CNumber& value, const CNumber& minimum, const CNumber& maximum) override {
    SetAllWithPage(value, minimum, maximum, fPage);
  }

 protected:
  CNumber fPage;
  CNumber fButtonIncrement;
  CNumber fPageIncrement;
};

}  // namespace Tarvo
