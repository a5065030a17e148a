#include "framework/controls/CEditNumber.h"

#include <cmath>

#include "framework/core/messaging/CSystemAlert.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/text/Locale.h"
#include "framework/core/text/NumberText.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace Tarvo {

CEditNumber::CEditNumber(CView* super, const CRectL& frame, const CRectL& whiteSpace, std::uint32_t options,
                         std::uint32_t binding, CObjID id, std::uint32_t textOptions, const CFont* font,
                         std::int32_t textAlign, std::int32_t maxCharacters, std::uint32_t numberFormat,
                         std::int32_t decimalDigits, CNumber value, CNumber minimum, CNumber maximum,
                         CNumber minorIncrement, CNumber majorIncrement)
    : CEditString(super, frame, whiteSpace, options, binding, id, textOptions & ~kEdit_MultiLine, font, textAlign,
                  maxCharacters),
      fMinimum(minimum),
      fMaximum(maximum),
      fMinorIncrement(minorIncrement),
      fMajorIncrement(majorIncrement),
      fNumberFormat(numberFormat),
      fDecimalDigits(decimalDigits) {
  fEditFlags |= kFlag_FilterCharacters | kFlag_VArrowsToFramework;
  SetValue(value);
}

CEditNumber::~CEditNumber() = default;

CString CEditNumber::FormatValue(const CNumber& value) const {
  CString text;
  if (fNumberFormat & kNumber_Decimal) {
    text = DecimalToLocalText(value.GetDouble(), fDecimalDigits, (fNumberFormat & kNumber_FixedDecimal) != 0);
  } else {
    const std::int32_t integer = value.ToInt32();
    text = NumberToText(integer);
    if (fNumberFormat & kNumber_PadInteger) {
      // Zeros go after a minus sign: before it the text would read back
      // as 0.
      const std::int32_t width = fDecimalDigits - static_cast<std::int32_t>(text.GetLength());
      if (width > 0) {
        if (integer < 0)
          text = CString("-") + CString().PrependChar('0', width) + NumberToText(-static_cast<std::int64_t>(integer));
        else
          text.PrependChar('0', static_cast<std::uint32_t>(width));
      }
    }
  }
  if ((fNumberFormat & kNumber_ShowPlus) && value > CNumber(0)) text.PrependChar('+');
  return text;
}

CNumber CEditNumber::ParseValue(const CString& text) const { return CNumber(LocalTextToDouble(text)); }

CNumber CEditNumber::GetTextValue() const {
  if (fIndeterminate) return fValue;
  const CString text = GetText();
  CNumber value;
  if (fParser && fParser(const_cast<CEditNumber*>(this), text, value, fParserData)) return value;
  return ParseValue(text);
}

CNumber CEditNumber::GetValue() {
  fValue = CNumber::Clamp(GetTextValue(), fMinimum, fMaximum);
  return fValue;
}

void CEditNumber::SetValue(const CNumber& value) {
  fValue = CNumber::Clamp(value, fMinimum, fMaximum);
  CString text;
  if (!fIndeterminate && !(fFormatter && fFormatter(this, text, fValue, fFormatterData))) text = FormatValue(fValue);
  SetText(text, true);
}

bool CEditNumber::SetMinimum(const CNumber& minimum) { return SetRange(minimum, fMaximum); }

bool CEditNumber::SetMaximum(const CNumber& maximum) { return SetRange(fMinimum, maximum); }

bool CEditNumber::SetRange(const CNumber& minimum, const CNumber& maximum) {
  if (minimum == fMinimum && maximum == fMaximum) return false;
  SetValueAndRange(fValue, minimum, maximum);
  return true;
}

void CEditNumber::SetValueAndRange(const CNumber& value, const CNumber& minimum, const CNumber& maximum) {
  fMinimum = minimum;
  fMaximum = maximum;
  SetValue(value);
}

void CEditNumber::SetIndeterminate(bool on) {
  if (on == fIndeterminate) return;
  fIndeterminate = on;
  if (on) {
    // The focus leaves a field that shows nothing.
    if (IsTarget() && GetWindow()) GetWindow()->BecomeTarget(false);
    SetTargeting(true, true, false);
  } else {
    SetTargeting(true, true, true);
  }
  SetValue(fValue);
}

void CEditNumber::SetFormatBit(std::uint32_t bit, bool on) {
  if (((fNumberFormat & bit) != 0) == on) return;
  fNumberFormat = on ? fNumberFormat | bit : fNumberFormat & ~bit;
  SetValue(GetValue());
}

void CEditNumber::SetDecimalDigits(std::int32_t digits) {
  if (digits == fDecimalDigits) return;
  fDecimalDigits = digits;
  SetValue(GetValue());
}

CNumber CEditNumber::AddIncrement(const CNumber& value, const CNumber& increment) const {
  if (!(fNumberFormat & kNumber_WrapAround)) return CNumber::Clamp(value + increment, fMinimum, fMaximum);
  if (fMaximum == fMinimum) return fMinimum;
  // Bounds given the wrong way round wrap from the maximum.
  const CNumber low = fMaximum > fMinimum ? fMinimum : fMaximum;
  const double range = std::fabs((fMaximum - fMinimum).GetDouble());
  const double x = std::fmod((value + increment - low).GetDouble(), range);
  // fmod keeps the sign, so one addition brings a negative rest into the
  // range however large the step; an infinite or NaN one has no place in
  // it.
  if (!std::isfinite(x)) return fMinimum;
  return CNumber(x < 0 ? x + range : x) + low;
}

void CEditNumber::StepBy(const CNumber& increment) {
  const CNumber previous = fValue;
  const CNumber next = AddIncrement(previous, increment);
  if (next == previous) return;
  SetValue(next);
  if (IsVisible()) DrawNowAll(true);
  SendNumber(kNumberStepped, fValue, previous, previous);
}

bool CEditNumber::TrackScrub(CKeyModifiers modifiers, CTimeStamp time, std::int32_t steps, std::int32_t phase,
                             bool takeTarget) {
  if (phase != kScrubStep && phase != kScrubEnded) fStartValue = fValue;
  bool ok = true;
  if (takeTarget && !IsTarget()) ok = BecomeTarget(IsSupressSurrenders());
  if (!ok) return false;
  if (phase == kScrubBegan) {
    SendNumber(modifiers, time, kScrubBegan, fValue, fValue, fValue);
  } else if (phase == kScrubEnded) {
    SendNumber(modifiers, time, kScrubEnded, fValue, fStartValue, fStartValue);
    if (fValue != fStartValue) SendNumber(kNumberTakenUp, fValue, fStartValue, fStartValue);
  } else {
    const CNumber previous = fValue;
    const CNumber step = modifiers.Has(CKeyModifiers::kShift) ? fMajorIncrement : fMinorIncrement;
    const CNumber next = AddIncrement(previous, step * steps);
    if (next != previous) {
      SetValue(next);
      if (IsVisible()) DrawNowAll(true);
    }
    SendNumber(modifiers, time, static_cast<std::uint32_t>(phase), fValue, previous, fStartValue);
  }
  return true;
}

bool CEditNumber::ShowOutOfRangeAlert() {
  if ((fEditFlags & kFlag_NoRangeAlert) || !IsInteractive()) return false;
  CString message("$$$/Tarvo/Alert/OutOfRange/Message=A value between ^0 and ^1 is^rrequired. Closest value inserted.");
  message.Localize();
  message.ReplaceParam(0, FormatValue(fMinimum));
  message.ReplaceParam(1, FormatValue(fMaximum));
  CString title;
  if (CProcess* process = CProcess::GetProcess()) process->GetProcessName(title);
  if (title.IsEmpty()) {
    title = CString("$$$/Tarvo/Alert/OutOfRange/Title=Out of Range");
    title.Localize();
  }
  ShowFieldAlert(message, title);
  return true;
}

void CEditNumber::ShowFieldAlert(const CString& message, const CString& title) {
  CWindow* window = GetWindow();
  HWND owner = window ? window->GetHandle() : nullptr;
  // A floating window's alert belongs to the window it floats over.
  while (window && owner &&
         (window->GetKind() == kWin_Palette || window->GetKind() == kWin_Toolbar || window->GetKind() == kWin_Popup)) {
    HWND above = ::GetWindow(owner, GW_OWNER);
    if (!above) break;
    owner = above;
    window = CWindow::FromHandle(above);
  }
  // The focus changes the alert causes are no edits of the field.
  const std::uint32_t kept = fEditFlags & (kFlag_NoChangeMessages | kFlag_NoCommitMessages);
  fEditFlags |= kFlag_NoChangeMessages | kFlag_NoCommitMessages;
  const CString explanation;
  ShowSystemAlert(CSystemAlertInfo{0, 4, 0, message, explanation, title, CObjID("Tarvo/Alert/Ok"), owner});
  fEditFlags = (fEditFlags & ~(kFlag_NoChangeMessages | kFlag_NoCommitMessages)) | kept;
}

bool CEditNumber::Commit() {
  const CNumber typed = GetTextValue();
  const bool outOfRange = typed < fMinimum || typed > fMaximum;
  SetValue(typed);
  if (fEditFlags & kFlag_NoCommitMessages) return true;
  const bool ok = !(outOfRange && ShowOutOfRangeAlert());
  SendNumber(kNumberCommitted, fValue, fValue, fValue);
  return ok;
}

bool CEditNumber::CanResignTarget(bool suppress) {
  const CNumber typed = GetTextValue();
  if (typed >= fMinimum && typed <= fMaximum) return true;
  SetValue(typed);
  return suppress || !ShowOutOfRangeAlert();
}

bool CEditNumber::IsAcceptableKey(const CKeyboardMessage& message) const {
  if (!CEditString::IsAcceptableKey(message)) return false;
  const auto c = static_cast<std::uint32_t>(message.GetNative().wParam);
  if (c < 32 || c == 127 || (c >= '0' && c <= '9')) return true;
  if ((fNumberFormat & kNumber_Decimal) && (c == '.' || c == GetDecimalSeparator())) return true;
  if (c == '+') return (fNumberFormat & kNumber_ShowPlus) && fMaximum >= CNumber(0);
  if (c == '-') return fMinimum < CNumber(0);
  return false;
}

bool CEditNumber::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  if (native.message == WM_KEYDOWN && (native.wParam == VK_UP || native.wParam == VK_DOWN)) {
    const CNumber step = GetKeyState(VK_SHIFT) < 0 ? fMajorIncrement : fMinorIncrement;
    if (native.wParam == VK_UP)
      StepBy(step);
    else
      StepDown(step);
    return true;
  }
  return CEditString::HandleKey(message);
}

void CEditNumber::TakeUp() {
  SetIndeterminate(false);
  DrawNowAll(true);
  SendNumber(kNumberTakenUp, fValue, fValue, fValue);
}

void CEditNumber::MouseDown(const CInputSample& sample) {
  if (fIndeterminate && IsEnabled() && IsViewActive()) {
    TakeUp();
    return;
  }
  CEditString::MouseDown(sample);
}

bool CEditNumber::AcceptsLabelTracking() const { return IsVisible() && IsViewActive() && IsEnabled(); }

void CEditNumber::TrackFromLabel(const CPointL&, std::int32_t steps, std::int32_t phase) {
  TrackScrub(CKeyModifiers::Current(true), CTimeStamp(GetTickCount64() / 1000.0), steps, phase, true);
}

void CEditNumber::OnTextChanged() {
  if ((fEditFlags & kFlag_NoChangeMessages) || GetID() == CObjID()) return;
  const CNumber previous = fValue;
  if (GetValue() != previous) SendNumber(kNumberTyped, fValue, previous, previous);
}

void CEditNumber::OnBecomeTarget() {
  // Reached by Tab or a click, the text shows the value in the field's
  // format again.
  if (!fIndeterminate) SetValue(GetValue());
  CEditString::OnBecomeTarget();
  if (fIndeterminate) TakeUp();
}

void CEditNumber::SendNumber(std::uint32_t kind, const CNumber& value, const CNumber& previous, const CNumber& start) {
  if (GetID() == CObjID()) return;
  SendValueToSuper(CValMsg<CNumber>(this, GetID(), kind, value, previous, start));
}

void CEditNumber::SendNumber(CKeyModifiers modifiers, CTimeStamp time, std::uint32_t kind, const CNumber& value,
                             const CNumber& previous, const CNumber& start) {
  if (GetID() == CObjID()) return;
  SendValueToSuper(CValMsg<CNumber>(this, modifiers, time, GetID(), kind, value, previous, start));
}

}  // namespace Tarvo
