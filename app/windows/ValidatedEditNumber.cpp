/*
 * Leaving the field, committing and stepping each parse the typed text and put it to
 * InvalidReason. A valid number is stored through SetValue; a refused one is normally overwritten
 * by showing the stored value again.
 */
#include "app/windows/ValidatedEditNumber.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/text/NumberText.h"

namespace kst {

std::int32_t ValidatedEditNumber::InvalidReason(const Tarvo::CNumber& value) const {
  // Both bounds are themselves valid.
  return value < fMinimum || value > fMaximum ? kOutOfRange : kValid;
}

Tarvo::CNumber ValidatedEditNumber::GetValue() { return fValue; }

void ValidatedEditNumber::SetValue(const Tarvo::CNumber& value) {
  // The base constructor stores its first value through the base's own
  // SetValue; from then on only valid numbers are stored.
  if (IsValid(value)) fValue = value;
  ShowStored();
}

void ValidatedEditNumber::ShowStored() {
  Tarvo::CString text;
  // An indeterminate field shows empty text; otherwise FormatValue steps in when there is no
  // formatter or it returns false.
  if (!fIndeterminate && !(fFormatter && fFormatter(this, text, fValue, fFormatterData))) text = FormatValue(fValue);
  SetText(text, true);
}

bool ValidatedEditNumber::CanResignTarget(bool quiet) {
  const Tarvo::CNumber typed = GetTextValue();
  const std::int32_t reason = InvalidReason(typed);
  if (reason == kValid) {
    SetValue(typed);
    return true;
  }
  // A quiet call lets the field go with the refused text still showing and the stored value
  // unchanged.
  if (quiet) return true;
  const bool shown = ShowRefusal(reason);
  SetValue(fValue);
  // The field holds on to the focus only if a box came up; a silent refusal restores the old
  // number and lets go.
  return !shown;
}

bool ValidatedEditNumber::Commit() {
  const Tarvo::CNumber typed = GetTextValue();
  const std::int32_t reason = InvalidReason(typed);
  bool ok = true;
  if (reason == kValid) SetValue(typed);
  // With this flag a refused text stays as typed, and the result is still true.
  if (fEditFlags & kFlag_NoCommitMessages) return ok;
  if (reason != kValid) {
    ok = !ShowRefusal(reason);
    SetValue(fValue);
  }
  if (ok && !(GetID() == Tarvo::CObjID())) Send(kNumberCommitted, fValue, fValue);
  return ok;
}

void ValidatedEditNumber::StepBy(const Tarvo::CNumber& increment) {
  const Tarvo::CNumber typed = GetTextValue();
  const std::int32_t reason = InvalidReason(typed);
  if (reason != kValid) {
    ShowRefusal(reason);
    SetValue(fValue);
    return;
  }
  // The step starts from the typed number: with 10 stored and 20 typed, a step to 21 reports 20 as
  // the old value.
  SetValue(typed);
  const Tarvo::CNumber old = fValue;
  const Tarvo::CNumber next = AddIncrement(old, increment);
  // A step that changes nothing sends no message, though the typed number has been stored by now.
  if (next == old) return;
  // An odd-only field refuses an even landing, so the message may carry
  // the old value as the new one.
  SetValue(next);
  if (IsVisible()) DrawNowAll(true);
  Send(kNumberStepped, fValue, old);
}

void ValidatedEditNumber::Send(std::uint32_t kind, const Tarvo::CNumber& value, const Tarvo::CNumber& previous) {
  SendValueToSuper(Tarvo::CValMsg<Tarvo::CNumber>(this, GetID(), kind, value, previous, previous));
}

bool ValidatedEditNumber::MayAlert() const { return !(fEditFlags & kFlag_NoRangeAlert) && IsInteractive(); }

Tarvo::CString ValidatedEditNumber::BoundText(const Tarvo::CNumber& bound) {
  return Tarvo::NumberToLocalText(bound.GetDouble());
}

Tarvo::CString ValidatedEditNumber::AlertTitle(const char* fallback) {
  Tarvo::CString title;
  if (Tarvo::CProcess* process = Tarvo::CProcess::GetProcess()) process->GetProcessName(title);
  // Only the fallback is localized; a process name is used as it is.
  if (title.IsEmpty()) {
    title = Tarvo::CString(fallback);
    title.Localize();
  }
  return title;
}

}  // namespace kst
