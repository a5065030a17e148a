/*
 * Holds the value handling and keyboard target rules for a control built around a number field. A
 * derived constructor calls MakeField, which builds the field from the layout values saved here;
 * until then fField is null and the methods allow for it. Changes from a part leave through
 * PassValueUp, and values from another part enter the field through ShowInField.
 */
#include "framework/widgets/CEditSliderBase.h"

#include <cmath>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kEditSliderOptions = kView_Target | kView_InvalidOnActivate;
// With this view option the controls leave the keyboard target where it is.
constexpr std::uint32_t kView_KeepTarget = 1048576;

// A number field that leaves Up and Down to its control, which steps the
// slider (or the field) and reports the step under its own name.
class CStepField : public CEditNumber {
 public:
  using CEditNumber::CEditNumber;
  bool HandleKey(const CKeyboardMessage& message) override {
    const MSG& native = message.GetNative();
    // Returning false marks the key as not handled. Only the key-down of these two is declined;
    // everything else still reaches the number field.
    if (native.message == WM_KEYDOWN && (native.wParam == VK_UP || native.wParam == VK_DOWN)) return false;
    return CEditNumber::HandleKey(message);
  }
};

}  // namespace

CEditSliderValues CEditSliderValues::Read(const CLayoutItem& item) {
  CEditSliderValues v;
  v.value = ReadSliderValue(item, CNumber(0));
  v.minimum = ReadSliderMinimum(item, CNumber(0));
  v.maximum = ReadSliderMaximum(item, CNumber(0));
  v.minorIncrement = ReadMinorIncrement(item, CNumber(1));
  v.majorIncrement = ReadMajorIncrement(item);
  v.font = ReadControlFont(item);
  v.ticks = ReadSliderTicks(item, 0);
  v.tickValue = ReadSliderTickLoc(item, CNumber(0));
  v.numberFormat = ReadNumberFormat(item, 0, 0, 0);
  v.decimalDigits = ReadDecimalDigits(item, 2);
  v.maxCharacters = ReadMaxCharacters(item, 0);
  v.textAlign = ReadTextAlignX(item, 0);
  return v;
}

std::int32_t CEditSliderBase::AverageCharWidth(const CFont* font) {
  static const CString kAlphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Adding half of 52 rounds to the nearest pixel: a total of 337 gives 6, and 338 gives 7.
  return (MeasureTextWidth(font, kAlphabet) + 26) / 52;
}

std::int64_t CEditSliderBase::RoundedInteger(const CNumber& number) {
  return static_cast<std::int64_t>(std::llround(number.GetDouble()));
}

CEditSliderBase::CEditSliderBase(CView* super, const CLayoutItem& item, const CEditSliderValues& values)
    : CPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kEditSliderOptions, 0),
            ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      CSliderControl(values.value, values.minimum, values.maximum),
      fMinorIncrement(values.minorIncrement),
      fMajorIncrement(values.majorIncrement),
      fValues(values),
      fKeepTarget((ReadViewOptions(item, 0, 0, 0) & kView_KeepTarget) != 0) {}

CEditNumber* CEditSliderBase::MakeField(const CRectL& frame, const CRectL& whiteSpace, std::uint32_t binding, CObjID id,
                                        std::uint32_t textOptions) {
  // The number and its range come from the slider control's current members, not from fValues,
  // which supplies only the font and the text format.
  fField = new CStepField(this, frame, whiteSpace, kView_TabStop, binding, id, textOptions, fValues.font,
                          fValues.textAlign, fValues.maxCharacters, fValues.numberFormat, fValues.decimalDigits, fValue,
                          fMinimum, fMaximum, fMinorIncrement, fMajorIncrement);
  return fField;
}

bool CEditSliderBase::IsBlank() const { return fField && fField->IsIndeterminate(); }

void CEditSliderBase::SetBlank(bool blank) {
  if (fField) fField->SetIndeterminate(blank);
}

// The pane is a target itself but passes the request to its field, where typing belongs.
bool CEditSliderBase::TakeTarget(bool force) { return fField ? fField->TakeTarget(force) : CPane::TakeTarget(force); }

bool CEditSliderBase::AcceptsLabelTracking() const { return HasSteppedPart() && IsLive(); }

void CEditSliderBase::FieldTakesTarget() {
  // Nothing is done when the field already is the target, so repeated slider messages do not take
  // it again.
  if (!fField || fKeepTarget || CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(fField)) return;
  fField->TakeTarget(false);
}

void CEditSliderBase::TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) {
  if (!fField) return;
  FieldTakesTarget();
  // A field that could not take the target (another will not let go) is
  // not scrubbed.
  if (!fKeepTarget && CMessenger::GetCurrentTarget() != static_cast<CMessenger*>(fField)) return;
  fField->TrackFromLabel(point, steps, phase);
}

bool CEditSliderBase::PassValueUp(const CValMsg<CNumber>& number) {
  // Stored before sending, so an owner that calls GetValue while handling the message reads the
  // new number.
  fValue = number.GetNew();
  // A new message is needed because the sender and identifier must be this control's; the
  // modifiers, time, change kind and earlier values are carried over unchanged.
  const CValMsg<CNumber> passed(this, number.GetModifiers(), number.GetTime(), GetID(), number.GetChangeKind(),
                                number.GetNew(), number.GetPrevious(), number.GetStart());
  SendValueToSuper(passed);
  return true;
}

void CEditSliderBase::ShowInField(const CNumber& value) {
  if (!fField) return;
  // A value from another part ends the blank state, so the field shows the number.
  fField->SetIndeterminate(false);
  fField->SetValue(value);
  fField->DrawSelfNow();
}

}  // namespace Tarvo
