/*
 * Adds a range alert to the validated number field: SetValue and a refused entry both lead to
 * ShowOutOfRangeAlert, which names the two bounds.
 */
#include "app/windows/RangeEditNumber.h"

#include "framework/controls/ControlBuilders.h"

namespace kst {
namespace {

Tarvo::CPaneBuilder<RangeEditNumber, Tarvo::CPaneBuilder<Tarvo::CEditNumber>> gRangeEditNumberBuilder(
    "RangeEditNumber");

}  // namespace

void RangeEditNumber::SetValue(const Tarvo::CNumber& value) {
  // The alert only informs: the value goes on to the base class even when it is out of range.
  if (!IsValid(value)) ShowOutOfRangeAlert();
  ValidatedEditNumber::SetValue(value);
}

bool RangeEditNumber::ShowOutOfRangeAlert() {
  if (!MayAlert()) return false;
  Tarvo::CString message("$$$/Tarvo/Alert/OutOfRange/Message=A value between ^0 and ^1 is^rrequired.");
  message.Localize();
  message.ReplaceParam(0, BoundText(fMinimum));
  message.ReplaceParam(1, BoundText(fMaximum));
  ShowFieldAlert(message, AlertTitle("$$$/Tarvo/Alert/OutOfRange/Title=Out of Range"));
  return true;
}

}  // namespace kst
