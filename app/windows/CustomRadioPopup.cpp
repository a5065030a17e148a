#include "app/windows/CustomRadioPopup.h"

#include "framework/controls/ControlBuilders.h"

namespace kst {
namespace {

Tarvo::CPaneBuilder<CustomRadioPopup, Tarvo::CPaneBuilder<Tarvo::CRadioPopup>> gCustomRadioPopupBuilder(
    "CustomRadioPopup");

}  // namespace

bool CustomRadioPopup::BecomeTarget(bool force) {
  Tarvo::CMessenger* current = Tarvo::CMessenger::GetCurrentTarget();
  if (current != static_cast<Tarvo::CMessenger*>(this)) fPreviousTarget = current;
  return Tarvo::CRadioPopup::BecomeTarget(force);
}

bool CustomRadioPopup::CanResignTarget(bool) {
  fPreviousTarget = nullptr;
  return true;
}

}  // namespace kst
