// What the edit slider and the edit popup slider share: a pane that is one
// slider control to its owner, with a number field as its part. The field
// leaves Up and Down to the control; a change of any part is handed on
// under the control's own identifier with the part's change kind; the
// field takes the keyboard target for labels and scrubbing.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CNumber.h"
#include "framework/core/process/CSliderControl.h"
#include "framework/windows/CPane.h"

namespace Tarvo {

class CEditNumber;
class CFont;

// What both controls read of a layout.
struct CEditSliderValues {
  CNumber value, minimum, maximum, minorIncrement{1}, majorIncrement{10};
  const CFont* font = nullptr;
  std::int32_t ticks = 0;
  CNumber tickValue;
  std::uint32_t numberFormat = 0;
  std::int32_t decimalDigits = 2;
  std::int32_t maxCharacters = 0;
  std::int32_t textAlign = 0;
  static CEditSliderValues Read(const CLayoutItem& item);
};

class CEditSliderBase : public CPane, public CSliderControl {
 public:
  // The font's average character width, and a number's nearest integer
  // (halves away from zero).
  static std::int32_t AverageCharWidth(const CFont* font);
  static std::int64_t RoundedInteger(const CNumber& number);

  CEditNumber* GetField() const { return fField; }
  const CNumber& GetMinorIncrement() const { return fMinorIncrement; }
  const CNumber& GetMajorIncrement() const { return fMajorIncrement; }
  // A blank field shows no number.
  virtual bool IsBlank() const;
  virtual void SetBlank(bool blank);

  void SetID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetID() const override { return CMessenger::GetID(); }
  CNumber GetValue() const override { return fValue; }

  bool TakeTarget(bool force) override;
  bool AcceptsLabelTracking() const override;
  void TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) override;

 protected:
  // Always a target, redrawn on activation.
  CEditSliderBase(CView* super, const CLayoutItem& item, const CEditSliderValues& values);

  // The field, made in this pane's coordinates.
  CEditNumber* MakeField(const CRectL& frame, const CRectL& whiteSpace, std::uint32_t binding, CObjID id,
                         std::uint32_t textOptions);
  // The part that scrubbing and the arrow keys change.
  virtual bool HasSteppedPart() const = 0;
  bool IsLive() const { return IsVisible() && IsViewActive() && IsEnabled(); }
  // The field takes the keyboard target unless the control keeps it away.
  void FieldTakesTarget();
  // The part's number message handed on under the control's identifier.
  bool PassValueUp(const CValMsg<CNumber>& number);
  // Shows a value that came from another part in the field.
  void ShowInField(const CNumber& value);

  CEditNumber* fField = nullptr;
  CNumber fMinorIncrement;
  CNumber fMajorIncrement;

 private:
  CEditSliderValues fValues;
  bool fKeepTarget = false;
};

}  // namespace Tarvo
