// The number field: a single-line text field holding a number within a
// minimum and a maximum. It shows the number in its format, takes only the
// characters a number can contain, steps it with Up and Down (Shift: the
// major step), can be scrubbed from its label, and will not let the user
// leave it with an out-of-range number without putting the nearest bound
// in and saying so. Every change reaches the owners as a number value
// message (new, previous and start value):
//   2 an indeterminate field was taken up, or a scrub ended with a change;
//   3 a step; 4 typing changed the clamped value; 5 a commit;
//   6 a scrub began; 7 a scrub step; 8 a scrub ended.
#pragma once

#include <cstdint>

#include "framework/controls/CTextPanes.h"
#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/core/messaging/CTimeStamp.h"

namespace Tarvo {

class CEditNumber : public CEditString {
 public:
  // Number format bits; 0 is the plain integer.
  enum : std::uint32_t {
    kNumber_Decimal = 1,
    kNumber_FixedDecimal = 2,
    kNumber_PadInteger = 4,
    kNumber_ShowPlus = 8,
    kNumber_WrapAround = 16,
  };
  // Number message kinds (4 and 5 share the text field's kinds).
  enum : std::uint32_t {
    kNumberTakenUp = 2,
    kNumberStepped = 3,
    kNumberTyped = 4,
    kNumberCommitted = 5,
    kScrubBegan = 6,
    kScrubStep = 7,
    kScrubEnded = 8,
  };
  // True when they produced the text or the value; false falls back to the
  // built-in formatting or parsing.
  using Formatter = bool (*)(CEditNumber* field, CString& text, const CNumber& value, std::uintptr_t data);
  using Parser = bool (*)(CEditNumber* field, const CString& text, CNumber& value, std::uintptr_t data);

  CEditNumber(CView* super, const CRectL& frame, const CRectL& whiteSpace, std::uint32_t options, std::uint32_t binding,
              CObjID id, std::uint32_t textOptions, const CFont* font, std::int32_t textAlign,
              std::int32_t maxCharacters, std::uint32_t numberFormat, std::int32_t decimalDigits, CNumber value,
              CNumber minimum, CNumber maximum, CNumber minorIncrement, CNumber majorIncrement);
  // From "number_value", "number_minimum", "number_maximum",
  // "number_format" and its booleans, "decimal_digits", the increments and
  // the text field's keys (never multi-line).
  CEditNumber(CView* super, const CLayoutItem& item);
  ~CEditNumber() override;

  virtual CString FormatValue(const CNumber& value) const;
  // The leading number of the text with the user's decimal separator; 0
  // when there is none.
  virtual CNumber ParseValue(const CString& text) const;
  // The number the text shows, unclamped (the stored value while
  // indeterminate).
  virtual CNumber GetTextValue() const;
  // The text's number clamped to the range; it becomes the value.
  virtual CNumber GetValue();
  CNumber GetMinimum() const { return fMinimum; }
  CNumber GetMaximum() const { return fMaximum; }
  // Clamps, stores and shows (empty while indeterminate) without messages.
  virtual void SetValue(const CNumber& value);
  bool SetMinimum(const CNumber& minimum);
  bool SetMaximum(const CNumber& maximum);
  bool SetRange(const CNumber& minimum, const CNumber& maximum);
  void SetValueAndRange(const CNumber& value, const CNumber& minimum, const CNumber& maximum);
  bool IsIndeterminate() const { return fIndeterminate; }
  void SetIndeterminate(bool on);

  void SetDecimal(bool on) { SetFormatBit(kNumber_Decimal, on); }
  void SetFixedDecimal(bool on) { SetFormatBit(kNumber_FixedDecimal, on); }
  void SetPadInteger(bool on) { SetFormatBit(kNumber_PadInteger, on); }
  void SetShowPlus(bool on) { SetFormatBit(kNumber_ShowPlus, on); }
  void SetWrapAround(bool on) { SetFormatBit(kNumber_WrapAround, on); }
  void SetDecimalDigits(std::int32_t digits);
  void SetMinorIncrement(const CNumber& increment) { fMinorIncrement = increment; }
  void SetMajorIncrement(const CNumber& increment) { fMajorIncrement = increment; }

  // The value moved by the increment: clamped, or with wrap-around taken
  // round the range (the far bound itself wraps to the near one).
  virtual CNumber AddIncrement(const CNumber& value, const CNumber& increment) const;
  virtual void StepBy(const CNumber& increment);
  void StepDown(const CNumber& increment) { StepBy(-increment); }
  // A scrub from a label: phase 6 begins, 8 ends, anything else moves by
  // `steps` increments. False when the current target would not let go.
  virtual bool TrackScrub(CKeyModifiers modifiers, CTimeStamp time, std::int32_t steps, std::int32_t phase,
                          bool takeTarget);

  void SetFormatter(Formatter formatter, std::uintptr_t data) {
    fFormatter = formatter;
    fFormatterData = data;
  }
  void ClearFormatter() { SetFormatter(nullptr, 0); }
  void SetParser(Parser parser, std::uintptr_t data) {
    fParser = parser;
    fParserData = data;
  }
  void ClearParser() { SetParser(nullptr, 0); }

  // Tells the user the nearest bound went in; false when no alert was
  // shown (the field asks for none, or the user is not at it).
  virtual bool ShowOutOfRangeAlert();

  // Clamps the typed value and shows it; false when the value was out of
  // range and the user was told.
  bool Commit() override;
  bool IsAcceptableKey(const CKeyboardMessage& message) const override;
  bool HandleKey(const CKeyboardMessage& message) override;
  bool CanResignTarget(bool suppress) override;
  void MouseDown(const CInputSample& sample) override;
  bool AcceptsLabelTracking() const override;
  void TrackFromLabel(const CPointL& point, std::int32_t steps, std::int32_t phase) override;

 protected:
  void OnTextChanged() override;
  void OnBecomeTarget() override;

  CNumber fValue;
  CNumber fMinimum;
  CNumber fMaximum;
  bool fIndeterminate = false;
  CNumber fMinorIncrement;
  CNumber fMajorIncrement;
  CNumber fStartValue;
  std::uint32_t fNumberFormat;
  std::int32_t fDecimalDigits;
  Formatter fFormatter = nullptr;
  std::uintptr_t fFormatterData = 0;
  Parser fParser = nullptr;
  std::uintptr_t fParserData = 0;

  // A stop box with OK over the field's window (a floating window's box
  // over the window it floats over); the focus changes it causes are no
  // edits of the field.
  void ShowFieldAlert(const CString& message, const CString& title);

 private:
  void SetFormatBit(std::uint32_t bit, bool on);
  void SendNumber(std::uint32_t kind, const CNumber& value, const CNumber& previous, const CNumber& start);
  void SendNumber(CKeyModifiers modifiers, CTimeStamp time, std::uint32_t kind, const CNumber& value,
                  const CNumber& previous, const CNumber& start);
  // An indeterminate field taken up by a click or the target shows its
  // value again.
  void TakeUp();
};

}  // namespace Tarvo
