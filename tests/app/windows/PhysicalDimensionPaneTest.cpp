// The printed square size of the settings pane: shown in each unit with its
// limits and precision, converted for display without drift, taken as
// typed when the unit is picked straight from the field, and written into
// the group, the groups below it and the defaults.
#include <gtest/gtest.h>

#include <string>

#include "app/windows/CustomRadioPopup.h"
#include "app/windows/PhysicalDimensionPane.h"
#include "app/windows/RangeEditNumber.h"
#include "framework/controls/CTextPanes.h"
#include "tests/app/windows/SettingPaneHost.h"

namespace kst {
namespace {

class PhysicalDimensionPaneTest : public test::SettingPaneTestBase {
 protected:
  void SetUp() override {
    SettingPaneTestBase::SetUp();
    dimension_ = pane_->GetPhysicalDimensionPane();
    ASSERT_NE(dimension_, nullptr);
    field_ = dimension_->GetField();
    popup_ = dimension_->GetPopup();
    ASSERT_NE(field_, nullptr);
    ASSERT_NE(popup_, nullptr);
    other_ = Find<Tarvo::CEditString>("Project/Control/EditString/LensMaker");
    ASSERT_NE(other_, nullptr);
  }
  // Picks the pop-up item of `unit` as a user does, coming from the size
  // field or from another control.
  void Pick(int32_t unit, bool fromField) {
    if (fromField)
      field_->BecomeTarget(true);
    else
      other_->BecomeTarget(true);
    popup_->BecomeTarget(true);
    const uint32_t previous = popup_->GetValue();
    for (uint32_t i = 1; i <= popup_->GetItemCount(); ++i)
      if (static_cast<int32_t>(popup_->GetItemData(i)) == unit) popup_->SetValue(i, false);
    popup_->ValueChanged(previous, previous, popup_->GetValue(), false, false);
    other_->BecomeTarget(true);
  }
  std::string Text() const { return field_->GetText().ToUTF8String(); }
  void Type(const char* text) {
    field_->BecomeTarget(true);
    field_->SetText(Tarvo::CString(text), false);
    ASSERT_TRUE(field_->Commit());
  }
  static void Hold(ParentNode* node, double size, int32_t unit) {
    node->Setting.PhysicalDimension = size;
    node->Setting.PhysicalDimensionDisplayUnit = unit;
    node->Setting.PhysicalDimensionUnit = unit;
  }

  PhysicalDimensionPane* dimension_ = nullptr;
  RangeEditNumber* field_ = nullptr;
  CustomRadioPopup* popup_ = nullptr;
  Tarvo::CEditString* other_ = nullptr;
};

TEST_F(PhysicalDimensionPaneTest, UnitsShowFiftyFourPointsWithoutDrift) {
  Hold(group_, 54.0, kUnitPoints);
  pane_->ShowGroup(group_);
  EXPECT_EQ(popup_->GetItemCount(), 4u);
  EXPECT_EQ(Text(), "54");
  const struct {
    int32_t unit;
    const char* shown;
  } cases[] = {{kUnitMillimetres, "19.05"}, {kUnitInches, "0.75"}, {kUnitCentimetres, "1.91"}, {kUnitPoints, "54"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    Pick(c.unit, false);
    EXPECT_EQ(Text(), c.shown);
    // The stored size stays as entered; the print unit follows the choice.
    EXPECT_EQ(group_->Setting.PhysicalDimension, 54.0);
    EXPECT_EQ(group_->Setting.PhysicalDimensionUnit, kUnitPoints);
    EXPECT_EQ(group_->Setting.PhysicalDimensionDisplayUnit, c.unit);
    EXPECT_EQ(WorkProjectManager::Get().PhysicalDimensionDisplayUnit, c.unit);
  }
}

TEST_F(PhysicalDimensionPaneTest, AUnitPickedFromTheFieldTakesTheTypedNumber) {
  Hold(group_, 54.0, kUnitPoints);
  pane_->ShowGroup(group_);
  Pick(kUnitMillimetres, false);
  Type("10");
  EXPECT_EQ(group_->Setting.PhysicalDimension, 10.0);
  EXPECT_EQ(group_->Setting.PhysicalDimensionUnit, kUnitMillimetres);
  // Straight from the field: 10 cm.
  Pick(kUnitCentimetres, true);
  EXPECT_EQ(Text(), "10");
  EXPECT_EQ(group_->Setting.PhysicalDimension, 10.0);
  EXPECT_EQ(group_->Setting.PhysicalDimensionUnit, kUnitCentimetres);

  // From another control the same choice converts: 10 mm shows as 1 cm.
  Hold(sibling_, 10.0, kUnitMillimetres);
  pane_->ShowGroup(sibling_);
  Pick(kUnitCentimetres, false);
  EXPECT_EQ(Text(), "1");
  EXPECT_EQ(sibling_->Setting.PhysicalDimension, 10.0);
  EXPECT_EQ(sibling_->Setting.PhysicalDimensionUnit, kUnitMillimetres);
  EXPECT_EQ(sibling_->Setting.PhysicalDimensionDisplayUnit, kUnitCentimetres);
}

TEST_F(PhysicalDimensionPaneTest, EachUnitHasItsPrecisionStepsAndLimits) {
  Hold(group_, 54.0, kUnitPoints);
  pane_->ShowGroup(group_);
  // The arrow keys step by the minor increment, with Shift by the major
  // one; every step reaches the group at once.
  const auto step = [&](bool shift) {
    field_->BecomeTarget(true);
    test::PumpMessages();
    if (shift) KestrinHeadlessKey(VK_SHIFT, TRUE);
    KestrinHeadlessKey(VK_UP, TRUE);
    KestrinHeadlessKey(VK_UP, FALSE);
    if (shift) KestrinHeadlessKey(VK_SHIFT, FALSE);
    test::PumpMessages();
  };
  Pick(kUnitInches, false);
  step(false);
  EXPECT_EQ(Text(), "0.85");
  step(true);
  EXPECT_EQ(Text(), "1.85");
  EXPECT_DOUBLE_EQ(group_->Setting.PhysicalDimension, 1.85);
  EXPECT_EQ(group_->Setting.PhysicalDimensionUnit, kUnitInches);
  Pick(kUnitPoints, false);
  EXPECT_EQ(Text(), "133");
  step(false);
  EXPECT_EQ(Text(), "134");
  step(true);
  EXPECT_EQ(Text(), "144");
  EXPECT_EQ(group_->Setting.PhysicalDimension, 144.0);

  // Inches keep three decimals: 1 cm is 0.394 in.
  Hold(sibling_, 1.0, kUnitCentimetres);
  pane_->ShowGroup(sibling_);
  Pick(kUnitInches, false);
  EXPECT_EQ(Text(), "0.394");

  // A stored size outside the unit's range shows at the nearest limit and
  // stays stored as it was.
  const struct {
    double size;
    const char* shown;
  } limits[] = {{2000, "1000"}, {0.5, "1"}};
  for (const auto& c : limits) {
    Hold(sibling_, c.size, kUnitPoints);
    pane_->ShowGroup(sibling_);
    EXPECT_EQ(Text(), c.shown);
    EXPECT_EQ(sibling_->Setting.PhysicalDimension, c.size);
  }
  const struct {
    int32_t unit;
    double minimum, maximum;
    int32_t digits;
  } table[] = {{0, 1, 1000, 0}, {1, 0.014, 13.895, 3}, {2, 0.04, 35.29, 2}, {3, 0.36, 352.95, 2},
               {4, 1, 1000, 0}, {5, 0.09, 83.37, 2},   {9, 1, 1000, -1}};
  for (const auto& t : table) {
    EXPECT_EQ(PhysicalDimensionPane::UnitMinimum(t.unit), t.minimum);
    EXPECT_EQ(PhysicalDimensionPane::UnitMaximum(t.unit), t.maximum);
    EXPECT_EQ(PhysicalDimensionPane::UnitDigits(t.unit), t.digits);
  }
  EXPECT_EQ(PhysicalDimensionPane::RoundToUnit(1.9049999999999998, kUnitCentimetres), 1.91);
  EXPECT_EQ(PhysicalDimensionPane::RoundToUnit(1.23456, 9), 1.23456);
  EXPECT_EQ(PhysicalDimensionPane::UnitFromItemValue(7), kUnitPoints);
  EXPECT_EQ(PhysicalDimensionPane::UnitFromItemValue(5), kUnitPicas);
}

TEST_F(PhysicalDimensionPaneTest, ACommitOnAnImageSetWritesEveryGroupAndTheDefaults) {
  pane_->ShowGroup(imageSet_);
  Pick(kUnitMillimetres, false);
  Type("12.5");
  for (ParentNode* node : {imageSet_, group_, subGroup_, sibling_}) {
    EXPECT_EQ(node->Setting.PhysicalDimension, 12.5) << node->Name.ToUTF8String();
    EXPECT_EQ(node->Setting.PhysicalDimensionUnit, kUnitMillimetres);
  }
  EXPECT_EQ(profile_->Setting.PhysicalDimension, 54.0);
  const WorkProjectManager& preferences = WorkProjectManager::Get();
  EXPECT_EQ(preferences.PhysicalDimension, 12.5);
  EXPECT_EQ(preferences.PhysicalDimensionUnit, kUnitMillimetres);
  // A new project's pane starts from those defaults.
  pane_->ShowGroup(nullptr);
  dimension_->LoadDefaults();
  EXPECT_EQ(Text(), "12.5");
  // A pop-up message naming the unit already shown changes nothing in the
  // field but still stores the pane's size.
  pane_->ShowGroup(group_);
  group_->Setting.PhysicalDimensionUnit = kUnitPicas;
  popup_->SendValueToSuper(Tarvo::CValueMessage(popup_, popup_->GetID(), 2));
  EXPECT_EQ(Text(), "12.5");
  EXPECT_EQ(group_->Setting.PhysicalDimensionUnit, kUnitMillimetres);
}

}  // namespace
}  // namespace kst
