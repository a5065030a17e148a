// The settings pane: what it shows for an image, a group and nothing, the
// choices it disables, how far each edit reaches in the project tree, the
// defaults it keeps, the measured screen dimension and the saved tab.
#include <gtest/gtest.h>

#include <string>

#include "app/windows/CustomEditNumber.h"
#include "app/windows/RangeEditNumber.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTextPanes.h"
#include "framework/widgets/CRadioButton.h"
#include "tests/app/windows/SettingPaneHost.h"

namespace kst {
namespace {

// Control ids in the layout are slash-separated paths; the lookups below add the fixed part, so a
// test names only the tail, such as "TypeOfLens/FisheyeLens".
constexpr const char* kRadio = "Project/Control/RadioButton/";

class SettingPaneTest : public test::SettingPaneTestBase {
 protected:
  // Null when no view has the id, and also when the view found is of another class, since Find
  // casts dynamically. The same holds for the three lookups that follow.
  Tarvo::CRadioButton* Radio(const std::string& name) const {
    return Find<Tarvo::CRadioButton>((std::string(kRadio) + name).c_str());
  }
  Tarvo::CCheckButton* Check(const char* name) const {
    return Find<Tarvo::CCheckButton>((std::string("Project/Control/CheckButton/CalibrationOptions/") + name).c_str());
  }
  Tarvo::CEditNumber* Number(const char* name) const {
    return Find<Tarvo::CEditNumber>((std::string("Project/Control/EditNumber/CheckerboardInfo/") + name).c_str());
  }
  Tarvo::CEditString* Name(const char* name) const {
    return Find<Tarvo::CEditString>((std::string("Project/Control/EditString/") + name).c_str());
  }
  // Calls the button's handler directly, so no mouse message has to be pumped. The assertion is
  // fatal only to this helper: after a null button the calling test still runs on.
  void Click(const std::string& radio) const {
    Tarvo::CRadioButton* button = Radio(radio);
    ASSERT_NE(button, nullptr) << radio;
    button->Clicked();
  }
  // Takes the focus, replaces the text and commits, so the edit reaches the records through the
  // field and the pane instead of being written to them directly.
  void Commit(Tarvo::CEditNumber* field, const char* text) const {
    field->BecomeTarget(true);
    field->SetText(Tarvo::CString(text), false);
    ASSERT_TRUE(field->Commit());
  }
  void CommitText(Tarvo::CEditString* field, const char* text) const {
    field->BecomeTarget(true);
    field->SetText(Tarvo::CString(text), false);
    ASSERT_TRUE(field->Commit());
  }
};

TEST_F(SettingPaneTest, ShowsAnImagesGroupOrDefaultsForNothing) {
  group_->Setting.NumberInRow = 9;
  group_->Setting.LensName = Tarvo::CString("Vantor 24mm");
  // The image is a child of group_, so the pane resolves it to that group. The lens name appears
  // in the control whose id ends in "LensMaker".
  pane_->ShowGroup(image_);
  EXPECT_EQ(pane_->GetShownGroup(), group_);
  EXPECT_EQ(Number("NumberInRow")->GetValue().GetDouble(), 9);
  EXPECT_EQ(Name("LensMaker")->GetText().ToUTF8String(), "Vantor 24mm");

  // Nothing shown: a default record; rows still become the defaults.
  WorkProjectManager::Get().NumberInColumn = 31;
  pane_->ShowGroup(nullptr);
  EXPECT_EQ(pane_->GetShownGroup(), nullptr);
  // 31 is the preference changed just above, not the fixture's 45: the defaults are read when the
  // pane is shown with nothing, not once at its creation.
  EXPECT_EQ(Number("NumberInColumn")->GetValue().GetDouble(), 31);
  EXPECT_EQ(Number("ImageDimension")->GetValue().GetDouble(), 30);
  EXPECT_TRUE(Radio("TypeOfLens/PerspectiveLens")->IsOn());
  EXPECT_TRUE(Radio("SensorPixelAspectRatio/SquarePixel")->IsOn());
  EXPECT_TRUE(Radio("VignetteModelType/Auto")->IsOn());
  EXPECT_EQ(Name("LensMaker")->GetText().ToUTF8String(), "");
  // With no group shown the commit reaches the preferences alone, and group_ keeps its 9.
  Commit(Number("NumberInRow"), "15");
  EXPECT_EQ(WorkProjectManager::Get().NumberInRow, 15);
  EXPECT_EQ(group_->Setting.NumberInRow, 9);
}

// The group shown again while the user types (another of its images
// chosen, a read come back): the typed text stays and is what commits; a
// field not being typed in follows the group.
TEST_F(SettingPaneTest, ShowingTheSameGroupAgainKeepsWhatIsBeingTyped) {
  group_->Setting.NumberInRow = 9;
  group_->Setting.NumberInColumn = 7;
  pane_->ShowGroup(image_);
  Tarvo::CEditNumber* rows = Number("NumberInRow");
  // From here the field reads 11 while the record still holds 9, because nothing has been
  // committed.
  rows->BecomeTarget(true);
  rows->SetText(Tarvo::CString("11"), false);
  // Written past the pane, so 13 can appear only if the second ShowGroup refreshes the field
  // without the focus. Passing group_ after image_ counts as the same group, as both resolve to
  // it.
  group_->Setting.NumberInColumn = 13;
  pane_->ShowGroup(group_);
  EXPECT_EQ(rows->GetText().ToUTF8String(), "11");
  EXPECT_EQ(Number("NumberInColumn")->GetValue().GetDouble(), 13);
  ASSERT_TRUE(rows->Commit());
  EXPECT_EQ(group_->Setting.NumberInRow, 11);
  // Another group replaces everything.
  sibling_->Setting.NumberInRow = 5;
  // The uncommitted 15 has to be dropped on the change of group; if it stayed, a later commit
  // would put text typed for group_ into sibling_.
  rows->BecomeTarget(true);
  rows->SetText(Tarvo::CString("15"), false);
  pane_->ShowGroup(sibling_);
  EXPECT_EQ(rows->GetValue().GetDouble(), 5);
}

TEST_F(SettingPaneTest, DisablesWhatAGroupCannotUse) {
  // The geometric model is always fitted.
  Tarvo::CCheckButton* geometric = Check("GeometricModel");
  EXPECT_TRUE(geometric->IsOn());
  EXPECT_FALSE(geometric->IsEnabledSelf());

  // A grayscale group clears and disables the chromatic model for its
  // whole sub-tree at once.
  group_->Exif.ColorMode = 1;
  pane_->ShowGroup(group_);
  EXPECT_FALSE(Check("ChromaticModel")->IsOn());
  EXPECT_FALSE(Check("ChromaticModel")->IsEnabledSelf());
  EXPECT_FALSE(group_->Setting.ChromaticModel);
  EXPECT_FALSE(subGroup_->Setting.ChromaticModel);
  EXPECT_TRUE(sibling_->Setting.ChromaticModel);
  pane_->ShowGroup(sibling_);
  EXPECT_TRUE(Check("ChromaticModel")->IsOn());
  EXPECT_TRUE(Check("ChromaticModel")->IsEnabledSelf());

  // Five parameters or a fisheye lens show "Best Estimate" fixed; the
  // stored choice stays and comes back.
  sibling_->Setting.PrincipalPoint = 1;
  pane_->ShowGroup(sibling_);
  // Puts the three buttons into one string, in the order Auto, NonFixedCenter, FixedCenter, with
  // "-" after a disabled one. "off- on- off- " thus means NonFixedCenter is shown and none can be
  // chosen.
  const auto principal = [&] {
    std::string shown;
    for (const char* name : {"PrincipalPoint/Auto", "PrincipalPoint/NonFixedCenter", "PrincipalPoint/FixedCenter"})
      shown += std::string(Radio(name)->IsOn() ? "on" : "off") + (Radio(name)->IsEnabledSelf() ? "" : "-") + " ";
    return shown;
  };
  EXPECT_EQ(principal(), "off off on ");
  // The forced display must not be written back to the record: the stored 1 is what turns
  // FixedCenter on again once Two-Parameter is clicked.
  Click("PerspectiveLensModelType/Five-Parameter");
  EXPECT_EQ(principal(), "off- on- off- ");
  EXPECT_EQ(sibling_->Setting.PrincipalPoint, 1);
  EXPECT_EQ(sibling_->Setting.PerspectiveLensModelType, 3);
  Click("PerspectiveLensModelType/Two-Parameter");
  EXPECT_EQ(principal(), "off off on ");
  // The model is still Two-Parameter at this point, so the lens type alone fixes the choice.
  Click("TypeOfLens/FisheyeLens");
  EXPECT_EQ(principal(), "off- on- off- ");
  Click("TypeOfLens/PerspectiveLens");
  EXPECT_EQ(principal(), "off off on ");
  EXPECT_EQ(sibling_->Setting.PrincipalPoint, 1);
}

TEST_F(SettingPaneTest, EditsGoDownTheTreeAndNamesAcrossTheProfile) {
  pane_->ShowGroup(group_);
  Commit(Number("NumberInRow"), "11");
  Click("VignetteModelType/Two-Parameter");
  // The box starts on, so a single click clears it.
  Check("VignettingModel")->Clicked();
  for (ParentNode* node : {group_, subGroup_}) {
    EXPECT_EQ(node->Setting.NumberInRow, 11);
    EXPECT_EQ(node->Setting.VignetteModelType, 1);
    EXPECT_FALSE(node->Setting.VignettingModel);
  }
  // 27 is the preference the fixture sets before it builds the tree. The commit also moves that
  // preference to 11, but nodes that already exist keep their own value.
  for (ParentNode* node : {imageSet_, sibling_, profile_}) {
    EXPECT_EQ(node->Setting.NumberInRow, 27) << node->Name.ToUTF8String();
    EXPECT_EQ(node->Setting.VignetteModelType, -1);
    EXPECT_TRUE(node->Setting.VignettingModel);
  }
  EXPECT_EQ(WorkProjectManager::Get().NumberInRow, 11);

  // An arrow-key step reaches the group at once, not only at the commit.
  Tarvo::CEditNumber* columns = Number("NumberInColumn");
  // Starts from the fixture's 45, so 45 + 2 = 47, and no Commit call follows.
  columns->StepBy(Tarvo::CNumber(2));
  EXPECT_EQ(group_->Setting.NumberInColumn, 47);
  EXPECT_EQ(subGroup_->Setting.NumberInColumn, 47);

  // A sub-group's edit stays below it; names and the lens type reach every
  // group of the profile, trimmed.
  pane_->ShowGroup(subGroup_);
  Commit(Number("ImageDimension"), "40");
  EXPECT_EQ(subGroup_->Setting.ImageDimension, 40);
  EXPECT_EQ(group_->Setting.ImageDimension, 30);
  // Typed at the sub-group, the name has to climb to profile_ and spread from there, since
  // sibling_ lies on another branch. The outer spaces are there to be trimmed.
  CommitText(Name("LensMaker"), " Vantor 35mm f/1.4 ");
  Click("TypeOfLens/FisheyeLens");
  for (ParentNode* node : {profile_, imageSet_, group_, subGroup_, sibling_}) {
    EXPECT_EQ(node->Setting.LensName.ToUTF8String(), "Vantor 35mm f/1.4") << node->Name.ToUTF8String();
    EXPECT_EQ(node->Setting.LensType, 1);
  }
  // The parent of the profile marks the upper limit of that spread.
  EXPECT_EQ(root_->Setting.LensType, 0);
}

TEST_F(SettingPaneTest, MeasuredScreenDimensionIsRoundedOrRefused) {
  pane_->ShowGroup(group_);
  const struct {
    double measured;
    int32_t stored;
  } cases[] = {{12.5, 13}, {12.4, 12}, {4, 12}, {1001, 12}, {1000, 1000}};
  for (const auto& c : cases) {
    pane_->SetScreenDimension(c.measured);
    EXPECT_EQ(group_->Setting.ImageDimension, c.stored) << c.measured;
    EXPECT_EQ(subGroup_->Setting.ImageDimension, c.stored);
  }
  EXPECT_EQ(sibling_->Setting.ImageDimension, 30);
}

TEST_F(SettingPaneTest, DefaultsAndTheSavedTab) {
  pane_->ShowGroup(group_);
  Commit(Number("NumberInColumn"), "33");
  WorkProjectManager& preferences = WorkProjectManager::Get();
  // Cleared after the commit, so the 33 can come only from SaveNumberDefaults.
  preferences.NumberInColumn = 0;
  pane_->SaveNumberDefaults();
  EXPECT_EQ(preferences.NumberInColumn, 33);
  EXPECT_EQ(preferences.PhysicalDimension, 54.0);
  preferences.NumberInRow = 7;
  preferences.PhysicalDimension = 20;
  // Both units are set alike so that 20 is shown unconverted; stored points displayed in
  // millimetres would read differently, as 36 points read 12.7.
  preferences.PhysicalDimensionDisplayUnit = preferences.PhysicalDimensionUnit = kUnitMillimetres;
  pane_->LoadNumberDefaults();
  EXPECT_EQ(Number("NumberInRow")->GetValue().GetDouble(), 7);
  EXPECT_EQ(Number("PhysicalDimension")->GetValue().GetDouble(), 20);

  SettingPaneWorkSpace saved;
  saved.Attach(pane_);
  // 0xFFFFFFFF is -1 as an unsigned index and falls back to tab 1. It follows the case for tab 2,
  // so the fallback has to switch tabs.
  const struct { uint32_t index, shown; } tabs[] = {{2, 2}, {0xFFFFFFFFu, 1}, {1, 1}};
  for (const auto& t : tabs) {
    saved.TabIndex = t.index;
    saved.Node = sibling_;
    saved.Apply();
    EXPECT_EQ(pane_->GetCurrentTabIndex(), t.shown);
    EXPECT_EQ(pane_->GetShownGroup(), sibling_);
  }
  // Without a node the tab is still restored, but the pane is disabled until a group is given
  // again.
  pane_->RestoreState(2, nullptr);
  EXPECT_EQ(pane_->GetCurrentTabIndex(), 2u);
  EXPECT_FALSE(pane_->IsEnabledSelf());
  pane_->RestoreState(-1, group_);
  EXPECT_EQ(pane_->GetCurrentTabIndex(), 1u);
  EXPECT_TRUE(pane_->IsEnabledSelf());
  // Node still holds sibling_ from the loop, so group_ can come only from reading the pane.
  saved.Collect();
  EXPECT_EQ(saved.Node, group_);
  EXPECT_EQ(saved.TabIndex, 1u);
}

}  // namespace
}  // namespace kst
