/*
 * Lets the user edit a print size through a number field and a unit popup. The size is kept as
 * fValue in fValueUnit, separately from the fDisplayUnit it is shown in, so a change of unit
 * normally converts only the shown number. ShowGroup and LoadDefaults fill these three and call
 * ApplyUnit to set up the controls; HandleValue takes edits and passes them to StoreToGroup, which
 * writes the group and the preferences. BindControls has to find the controls before any of this
 * can show.
 */
#include "app/windows/PhysicalDimensionPane.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/shell/Setting.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/CustomRadioPopup.h"
#include "app/windows/RangeEditNumber.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {
namespace {

Tarvo::CPaneBuilder<PhysicalDimensionPane, Tarvo::CFramePaneBuilder> gPhysicalDimensionPaneBuilder(
    "PhysicalDimensionPane");

// std::clamp requires a minimum not above the maximum, so the limits of each unit must keep that
// order.
double ClampToUnit(double x, std::int32_t unit) {
  const PrintSizeLimits limits = PrintSizeLimitsOf(unit);
  return std::clamp(x, limits.minimum, limits.maximum);
}

}  // namespace

double PhysicalDimensionPane::UnitMinimum(std::int32_t unit) { return PrintSizeLimitsOf(unit).minimum; }
double PhysicalDimensionPane::UnitMaximum(std::int32_t unit) { return PrintSizeLimitsOf(unit).maximum; }
std::int32_t PhysicalDimensionPane::UnitDigits(std::int32_t unit) { return PrintSizeLimitsOf(unit).digits; }

double PhysicalDimensionPane::RoundToUnit(double x, std::int32_t unit) {
  const std::int32_t digits = UnitDigits(unit);
  // Negative digits mark a unit whose numbers are not rounded.
  if (digits < 0) return x;
  const double scale = std::pow(10.0, digits);
  // A converted half (1.905 cm is 1.9049999... in binary) still rounds up.
  return std::floor(x * scale + 0.5 + 1e-7) / scale;
}

// An item value that is not one of the listed units, 4 for instance, falls back to points.
std::int32_t PhysicalDimensionPane::UnitFromItemValue(std::uint32_t itemValue) {
  switch (itemValue) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5: return static_cast<std::int32_t>(itemValue);
    default: return kUnitPoints;
  }
}

// A control that is missing or of another type leaves its pointer null, which the other methods
// check. Items are appended without clearing the popup, so a second call would list the units
// twice.
void PhysicalDimensionPane::BindControls() {
  fField = dynamic_cast<RangeEditNumber*>(FindSubViewByID(Tarvo::CObjID(kFieldID), true));
  fPopup = dynamic_cast<CustomRadioPopup*>(FindSubViewByID(Tarvo::CObjID(kPopupID), true));
  if (!fPopup) return;
  static const struct {
    const char* text;
    std::uint32_t value;
  } kItems[] = {{"$$$/Project/SettingPanel/PhysicalDimensionUnit/In=inches", kUnitInches},
                {"$$$/Project/SettingPanel/PhysicalDimensionUnit/Cm=cm", kUnitCentimetres},
                {"$$$/Project/SettingPanel/PhysicalDimensionUnit/Mm=mm", kUnitMillimetres},
                {"$$$/Project/SettingPanel/PhysicalDimensionUnit/Pt=points", kUnitPoints}};
  for (const auto& item : kItems) {
    Tarvo::CString text(item.text);
    text.Localize();
    // The item's data is the unit constant itself; ApplyUnit searches for it and HandleValue reads
    // it back.
    fPopup->AppendTextItem(text, item.value, true, true, false);
  }
}

void PhysicalDimensionPane::ShowGroup(ParentNode* node, bool keepTyping) {
  // Set before the early returns: while the user is typing, the field is left alone, but the
  // number then goes to the new group. With no group, the last size stays in the controls.
  fGroup = node;
  if (!node) return;
  if (keepTyping && fField && fField->IsTarget()) return;
  fValue = node->Setting.PhysicalDimension;
  fDisplayUnit = node->Setting.PhysicalDimensionDisplayUnit;
  fValueUnit = node->Setting.PhysicalDimensionUnit;
  ApplyUnit();
}

void PhysicalDimensionPane::SaveDefaults() const {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  preferences.PhysicalDimension = fValue;
  preferences.PhysicalDimensionDisplayUnit = fDisplayUnit;
  preferences.PhysicalDimensionUnit = fValueUnit;
}

void PhysicalDimensionPane::LoadDefaults() {
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  fValue = preferences.PhysicalDimension;
  fDisplayUnit = preferences.PhysicalDimensionDisplayUnit;
  fValueUnit = preferences.PhysicalDimensionUnit;
  ApplyUnit();
}

void PhysicalDimensionPane::ApplyUnit() {
  if (fPopup) {
    // Popup items count from 1, hence the inclusive upper bound.
    for (std::uint32_t i = 1; i <= fPopup->GetItemCount(); ++i)
      if (static_cast<std::int32_t>(fPopup->GetItemData(i)) == fDisplayUnit) {
        fPopup->SetValue(i, true);
        break;
      }
  }
  if (!fField) return;
  // A unit picked straight from the field takes the number typed there as a
  // size in the new unit.
  const bool fromField = fPopup && fPopup->GetPreviousTarget() == static_cast<const Tarvo::CMessenger*>(fField);
  const double typed = fromField ? fField->GetValue().GetDouble() : 0.0;

  // Value 1 first, so that the new limits cannot clash with the old value.
  fField->SetValue(Tarvo::CNumber(1));
  fField->SetDecimal(fDisplayUnit != kUnitPoints);
  // The negative digits of an unrounded unit would make no sense as a field setting, so they
  // become 0.
  fField->SetDecimalDigits(std::max(UnitDigits(fDisplayUnit), 0));
  fField->SetMaximum(Tarvo::CNumber(UnitMaximum(fDisplayUnit)));
  fField->SetMinimum(Tarvo::CNumber(UnitMinimum(fDisplayUnit)));
  const bool points = fDisplayUnit == kUnitPoints;
  // Points are shown without decimals, so their smallest step is a whole one.
  fField->SetMajorIncrement(Tarvo::CNumber(points ? 10.0 : 1.0));
  fField->SetMinorIncrement(Tarvo::CNumber(points ? 1.0 : 0.1));

  if (fromField) {
    // The clamped number becomes the size, so that the field and the stored
    // size agree whenever their units do.
    fValue = ClampToUnit(typed, fDisplayUnit);
    // The number is kept and its unit replaced: 12 typed under inches with cm then picked means 12
    // cm, not 30.48, as long as the cm limits allow it.
    fValueUnit = fDisplayUnit;
    fField->SetValue(Tarvo::CNumber(fValue));
    StoreToGroup();
    return;
  }
  // Rounding and clamping touch only the shown number. fValue and fValueUnit stay, so going from
  // inches to cm and back brings no rounding error into the stored size.
  const double shown = RoundToUnit(ConvertDimension(fValue, fValueUnit, fDisplayUnit), fDisplayUnit);
  fField->SetValue(Tarvo::CNumber(ClampToUnit(shown, fDisplayUnit)));
}

bool PhysicalDimensionPane::HandleValue(const Tarvo::CValueMessage& message) {
  bool handled = false;
  if (message.GetID() == Tarvo::CObjID(kFieldID) && fField) {
    const std::uintptr_t code = message.GetValue();
    // 3 is an arrow-key step: the stepped size counts at once, like a
    // typed one.
    if (code == 3 || code == 4 || code == 5) {
      fValue = fField->GetValue().GetDouble();
      // The field's number is in the unit on display, so from here on the size is stored in that
      // unit.
      fValueUnit = fDisplayUnit;
      WorkProjectManager& preferences = WorkProjectManager::Get();
      preferences.PhysicalDimension = fValue;
      preferences.PhysicalDimensionUnit = fValueUnit;
      // Code 5 also ends the typing: once the field is no longer the target, ShowGroup may refresh
      // it even with keepTyping set.
      if (code == 5) {
        fField->SetSelection(0, 0);
        fField->ResignTarget(true);
      }
      handled = true;
    }
  } else if (message.GetID() == Tarvo::CObjID(kPopupID) && fPopup) {
    const std::int32_t unit = UnitFromItemValue(fPopup->GetItemData(fPopup->GetValue()));
    // Picking the unit already shown skips ApplyUnit, which would reset the field, but still
    // counts as handled and stores the current size.
    if (unit != fDisplayUnit) {
      fDisplayUnit = unit;
      ApplyUnit();
    }
    handled = true;
  }
  // Messages not taken here go to the base class, and nothing is stored for them.
  if (!handled) return CFramePane::HandleValue(message);
  StoreToGroup();
  return true;
}

void PhysicalDimensionPane::StoreToGroup() {
  if (fGroup) {
    std::vector<ParentNode*> targets{fGroup};
    // For a group the size also goes to the containers collected from it; any other node is
    // changed alone.
    if (fGroup->Kind == ParentNode::kGroup) ParentNode::CollectContainers(fGroup, targets, true);
    for (ParentNode* node : targets) {
      // Value and units are written together, since the number means nothing without its unit.
      node->Setting.PhysicalDimension = fValue;
      node->Setting.PhysicalDimensionDisplayUnit = fDisplayUnit;
      node->Setting.PhysicalDimensionUnit = fValueUnit;
    }
  }
  // Runs even with no group shown, so the edit still becomes the default.
  SaveDefaults();
}

}  // namespace kst
