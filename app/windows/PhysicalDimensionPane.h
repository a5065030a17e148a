// The printed size of one checker square, as a number field with a unit
// pop-up beside it. The pane keeps the size in the unit it was entered in
// and shows it converted into the chosen unit, so switching units back and
// forth never drifts; what the user enters goes into the shown group, the
// groups below it and the defaults for new settings.
#pragma once

#include <cstdint>

#include "framework/windows/CFramePane.h"

namespace kst {

class CustomRadioPopup;
class RangeEditNumber;
struct ParentNode;

class PhysicalDimensionPane : public Tarvo::CFramePane {
 public:
  static constexpr const char* kFieldID = "Project/Control/EditNumber/CheckerboardInfo/PhysicalDimension";
  static constexpr const char* kPopupID = "Project/Control/RadioPopup/CheckerboardInfo/PhysicalDimensionUnit";

  using Tarvo::CFramePane::CFramePane;

  // Finds the field and the pop-up after the layout is built and fills the
  // pop-up with its four units.
  void BindControls();
  // A container node (or null, which keeps showing the last size).
  // `keepTyping`: when the field holds the keyboard, its text is left as typed.
  void ShowGroup(ParentNode* node, bool keepTyping = false);
  void SaveDefaults() const;
  void LoadDefaults();

  bool HandleValue(const Tarvo::CValueMessage& message) override;

  double GetValue() const { return fValue; }
  std::int32_t GetDisplayUnit() const { return fDisplayUnit; }
  std::int32_t GetValueUnit() const { return fValueUnit; }
  RangeEditNumber* GetField() const { return fField; }
  CustomRadioPopup* GetPopup() const { return fPopup; }

  // Each unit's limits and precision; unknown codes: 1 to 1000, unrounded.
  static double UnitMinimum(std::int32_t unit);
  static double UnitMaximum(std::int32_t unit);
  static std::int32_t UnitDigits(std::int32_t unit);
  static double RoundToUnit(double x, std::int32_t unit);
  static std::int32_t UnitFromItemValue(std::uint32_t itemValue);

 private:
  void ApplyUnit();
  void StoreToGroup();

  double fValue = 54.0;
  std::int32_t fDisplayUnit = 4;
  std::int32_t fValueUnit = 4;
  ParentNode* fGroup = nullptr;
  RangeEditNumber* fField = nullptr;
  CustomRadioPopup* fPopup = nullptr;
};

}  // namespace kst
