#include "app/windows/CustomEditNumber.h"

#include <cmath>

#include "framework/controls/ControlBuilders.h"

namespace kst {
namespace {

// Sized and read as the framework number field.
Tarvo::CPaneBuilder<CustomEditNumber, Tarvo::CPaneBuilder<Tarvo::CEditNumber>> gCustomEditNumberBuilder(
    "CustomEditNumber");

Tarvo::CString LocalizedPart(const char* text) { return Tarvo::CString(text).Localize(); }

}  // namespace

std::int32_t CustomEditNumber::InvalidReason(const Tarvo::CNumber& value) const {
  if (ValidatedEditNumber::InvalidReason(value) != kValid) return kOutOfRange;
  return std::fmod(value.GetDouble(), 2.0) == 1.0 ? kValid : kNotOdd;
}

bool CustomEditNumber::ShowInvalidAlert(std::int32_t reason) {
  if (!MayAlert()) return false;
  Tarvo::CString message;
  if (reason == kOutOfRange) {
    message = LocalizedPart("$$$/Project/CustomEditNumber/OutRangeLeftPrompt/Message=A number between ") +
              BoundText(fMinimum) + LocalizedPart("$$$/Project/CustomEditNumber/OutRangeMiddlePrompt/Message= and ") +
              BoundText(fMaximum) +
              LocalizedPart("$$$/Project/CustomEditNumber/OutRangeRightPrompt/Message= is required.");
  } else {
    message = LocalizedPart("$$$/Project/CustomEditNumber/OddRequiredPrompt/Message=An odd number is required.");
  }
  ShowFieldAlert(message,
                 AlertTitle(reason == kOutOfRange ? "$$$/Project/CustomEditNumber/OutRangePrompt/Title=Out of Range"
                                                  : "$$$/Project/CustomEditNumber/InvalidNumber/Title=Invalid Number"));
  return true;
}

}  // namespace kst
