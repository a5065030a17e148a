// The four prompt dialogs, headless, each made from its layout resource:
// the append question's buttons (Append is the only default), the image
// kinds that can be chosen, the delete confirmation with its images, and
// the ruler measurement's answers and range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/BrowserWindowView.h"
#include "app/shell/PendingImageList.h"
#include "app/windows/AppendProfileDialog.h"
#include "app/windows/ChooseImageTypeDialog.h"
#include "app/windows/DeleteGroupPromptDialog.h"
#include "app/windows/RulerPromptDialog.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CRadioPopup.h"
#include "framework/controls/CStaticText.h"
#include "tests/app/windows/SettingPaneHost.h"

namespace kst {
namespace prompt_dialogs_test {
namespace {

// The returned pointer owns the window and `dialog` only borrows it, so the caller must keep the
// result for as long as it uses `dialog`. A layout that builds some other class leaves `dialog`
// null and its execution unstarted, which is why callers assert on it before going on.
template <class T>
std::unique_ptr<Tarvo::CWindow> Open(const char* layout, T*& dialog) {
  std::unique_ptr<Tarvo::CWindow> window(
      Tarvo::CreateWindowFromLayout(Tarvo::CLayoutSource::Resource(layout), nullptr));
  dialog = dynamic_cast<T*>(window.get());
  if (dialog) dialog->BeginExecution();
  return window;
}

// Hands the button's command straight to the dialog, with no mouse click and no sender. The result
// is what HandleCommand answered.
bool Press(Tarvo::CWindow& dialog, const char* id) {
  return dialog.HandleCommand(Tarvo::CCommandMessage(nullptr, Tarvo::CObjID(id)));
}

// The search goes by ID and the cast then checks the class, so null means either that no such view
// was found or that it is of another kind.
template <class T>
T* FindIn(const Tarvo::CWindow& dialog, const char* id) {
  return dynamic_cast<T*>(dialog.FindSubViewByID(Tarvo::CObjID(id), true));
}

class PromptDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&host_);
    Tarvo::InstallWidgets();
    RegisterApplicationIdentifiers();
  }
  // The host is registered by address and is a member of the fixture, so the registration has to
  // go before the fixture is destroyed.
  void TearDown() override { Tarvo::SetDesktopHost(nullptr); }
  Tarvo::CHeadlessDesktopHost host_;
};

TEST_F(PromptDialogsTest, AppendIsTheDefaultAndEachButtonAnswers) {
  const struct {
    const char* button;
    std::int32_t answer;
  } cases[] = {{"Project/AppendProfileDialog/AppendButton", AppendProfileDialog::kAppend},
               {"Project/AppendProfileDialog/ReplaceButton", AppendProfileDialog::kReplace},
               {"Project/AppendProfileDialog/CancelButton", AppendProfileDialog::kCancel}};
  // Each row opens a dialog of its own, because the press ends it.
  for (const auto& c : cases) {
    AppendProfileDialog* dialog = nullptr;
    auto window = Open(AppendProfileDialog::kLayoutName, dialog);
    ASSERT_NE(dialog, nullptr);
    // Return presses Append, never Replace; Escape presses Cancel.
    EXPECT_EQ(dialog->GetDefaultButton(),
              FindIn<Tarvo::CPushButton>(*dialog, "Project/AppendProfileDialog/AppendButton"));
    EXPECT_EQ(dialog->GetCancelButton(),
              FindIn<Tarvo::CPushButton>(*dialog, "Project/AppendProfileDialog/CancelButton"));
    dialog->ShowPrompt(Tarvo::CString("Append to \"Canon EOS 5D Mark II (Vantor 24mm).lcp\"?"));
    // The prompt's ID has a "Dialog/" part that the button IDs lack; the lookup needs it exactly
    // so.
    EXPECT_EQ(
        FindIn<Tarvo::CStaticText>(*dialog, "Project/Dialog/AppendProfileDialog/Prompt")->GetText().ToUTF8String(),
        "Append to \"Canon EOS 5D Mark II (Vantor 24mm).lcp\"?");
    EXPECT_TRUE(Press(*dialog, c.button));
    EXPECT_EQ(dialog->GetAnswer(), c.answer);
    EXPECT_TRUE(dialog->IsEnding());
  }
}

TEST_F(PromptDialogsTest, OnlyPendingImageKindsCanBeChosen) {
  PendingImageList& pending = PendingImageList::Get();
  const auto fill = [&] {
    // The list is one shared object that outlives a dialog, so it is emptied before the four files
    // go in. The test fills it twice, the second time after OK has thinned it out.
    pending.Clear();
    for (const char* file : {"/p/a.jpg", "/p/b.tif", "/p/c.JPEG", "/p/d.tiff"}) pending.Add(file);
  };
  fill();
  // Kinds is a bit mask. Exact equality shows that ".JPEG" and ".tiff" add no bit beyond those of
  // ".jpg" and ".tif".
  ASSERT_EQ(pending.Kinds(), PendingImageList::kJPEG | PendingImageList::kTIFF);
  ChooseImageTypeDialog* dialog = nullptr;
  auto window = Open(ChooseImageTypeDialog::kLayoutName, dialog);
  ASSERT_NE(dialog, nullptr);
  Tarvo::CRadioPopup* popup = dialog->GetPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->GetItemCount(), 3u);
  // Items count from 1. Item 1 stands for a kind with no pending file and is disabled; 2 is JPEG
  // and 3 is TIFF. The pop-up opens on 2, the lower of the two enabled items.
  EXPECT_FALSE(popup->IsItemEnabled(1));
  EXPECT_TRUE(popup->IsItemEnabled(2));
  EXPECT_TRUE(popup->IsItemEnabled(3));
  EXPECT_EQ(popup->GetValue(), 2u);
  // TIFF chosen in the pop-up, then OK: only the TIFF files stay pending.
  popup->SetValue(3, false);
  popup->ValueChanged(2, 2, 3, false, false);
  EXPECT_EQ(popup->GetValue(), 3u);
  EXPECT_TRUE(Press(*dialog, "Project/ChooseImageTypeDialog/OKButton"));
  EXPECT_TRUE(dialog->IsEnding());
  // Of a.jpg, b.tif, c.JPEG and d.tiff the two TIFF spellings remain, in the order in which they
  // were added.
  std::vector<std::string> kept;
  pending.CopyTo(kept);
  EXPECT_EQ(kept, (std::vector<std::string>{"/p/b.tif", "/p/d.tiff"}));

  // Cancel forgets every pending file.
  fill();
  // `dialog` now points into the second window. The first one is still alive, held by `window`,
  // but has already ended.
  auto again = Open(ChooseImageTypeDialog::kLayoutName, dialog);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Press(*dialog, "Project/ChooseImageTypeDialog/CancelButton"));
  EXPECT_FALSE(pending.HasFiles());
  EXPECT_EQ(pending.Kinds(), 0u);
}

TEST_F(PromptDialogsTest, DeleteHandsTheImagesChoiceToTheGroupPane) {
  for (bool tick : {false, true}) {
    DeleteGroupPromptDialog* dialog = nullptr;
    auto window = Open(DeleteGroupPromptDialog::kLayoutName, dialog);
    ASSERT_NE(dialog, nullptr);
    std::vector<bool> deleted;
    // The deleter stands in for the real deletion and records each call, so the vector shows both
    // how often it ran and with which choice.
    dialog->SetDeleter([&](bool removeImages) { deleted.push_back(removeImages); });
    auto* check = FindIn<Tarvo::CCheckButton>(*dialog, "Project/DeleteGroupPromptDialog/RemoveImagesCheck");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->IsOn());
    if (tick) check->Clicked();
    // Both presses go to the same dialog: the vector can end with a single entry only if Cancel
    // added none.
    Press(*dialog, "Project/DeleteGroupPromptDialog/CancelButton");
    EXPECT_TRUE(deleted.empty());
    Press(*dialog, "Project/DeleteGroupPromptDialog/DeleteButton");
    EXPECT_EQ(deleted, (std::vector<bool>{tick}));
    EXPECT_TRUE(dialog->IsEnding());
  }
}

// Stands in for the browser window. The dialog's Yes depends on HasCurrentImageSet, which a test
// switches through `active`; node selection is ignored.
class ActiveImageSet : public BrowserWindowView {
 public:
  void SelectNode(ParentNode*) override {}
  bool HasCurrentImageSet() const override { return active; }
  bool active = true;
};

class RulerPromptTest : public test::SettingPaneTestBase {
 protected:
  void SetUp() override {
    // The base class has to run first, since it provides the pane and the group used below.
    SettingPaneTestBase::SetUp();
    SetBrowserWindowView(&browser_);
    pane_->ShowGroup(group_);
  }
  void TearDown() override {
    // Unregistered before the base is torn down, and so before `browser_` itself is destroyed.
    SetBrowserWindowView(nullptr);
    SettingPaneTestBase::TearDown();
  }
  // The dialog for a measurement, answered with the box ticked or not.
  void Answer(std::int32_t length, bool doNotShow, const char* button) {
    RulerPromptDialog* dialog = nullptr;
    auto window = Open(RulerPromptDialog::kLayoutName, dialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetCancelButton(), FindIn<Tarvo::CPushButton>(*dialog, "Project/RulerPromptDialog/CancelButton"));
    dialog->SetMeasurement(length, pane_);
    // The ID speaks of showing next time, but a tick means the opposite: it turns ShowRulerPrompt
    // off.
    if (doNotShow) FindIn<Tarvo::CCheckButton>(*dialog, "Project/RulerPromptDialog/ShowNextTimeCheck")->Clicked();
    // SaveButton is the Yes and CancelButton the No. No is an answer in its own right and is
    // stored in the preferences, not just a way out of the dialog.
    EXPECT_TRUE(Press(*dialog, button));
    EXPECT_TRUE(dialog->IsEnding());
  }
  ActiveImageSet browser_;
};

// The steps build on each other through the shared preferences and the one group, so their order
// matters.
TEST_F(RulerPromptTest, YesNoAndTheRangeOfAMeasurement) {
  WorkProjectManager& preferences = WorkProjectManager::Get();
  preferences.ShowRulerPrompt = true;
  preferences.UseRulerMeasurement = false;
  // Yes with "Do not show again" and 4 pixels: refused with the range, the
  // prompt off and the answer remembered.
  Answer(4, true, "Project/RulerPromptDialog/SaveButton");
  std::vector<std::string> boxes;
  for (const auto& box : host_.GetBoxes()) boxes.push_back(box.text.ToUTF8String());
  EXPECT_EQ(boxes, (std::vector<std::string>{"Screen dimension should be a value\r between 5 and 1000"}));
  // 4 is below the lower limit of 5, so the dimension stays at the 30 it had before. The
  // preferences change all the same: a refused value does not undo the answer.
  EXPECT_EQ(group_->Setting.ImageDimension, 30);
  EXPECT_FALSE(preferences.ShowRulerPrompt);
  EXPECT_TRUE(preferences.UseRulerMeasurement);
  // Yes with 41 pixels sets the group's screen dimension.
  Answer(41, false, "Project/RulerPromptDialog/SaveButton");
  EXPECT_EQ(group_->Setting.ImageDimension, 41);
  // The first answer had turned this off. An unticked box writes true again instead of leaving the
  // old value.
  EXPECT_TRUE(preferences.ShowRulerPrompt);
  // No with the box unticked: the prompt stays, the answer is no.
  Answer(60, false, "Project/RulerPromptDialog/CancelButton");
  EXPECT_EQ(group_->Setting.ImageDimension, 41);
  EXPECT_TRUE(preferences.ShowRulerPrompt);
  EXPECT_FALSE(preferences.UseRulerMeasurement);
  // Without an active image set Yes records only the prompt choice.
  browser_.active = false;
  // 70 is within the range, so only the missing image set can keep the dimension at 41.
  // UseRulerMeasurement still holds the No given just before, although Yes was pressed.
  Answer(70, true, "Project/RulerPromptDialog/SaveButton");
  EXPECT_EQ(group_->Setting.ImageDimension, 41);
  EXPECT_FALSE(preferences.UseRulerMeasurement);

  // Not asked: the remembered answer decides.
  preferences.ShowRulerPrompt = false;
  preferences.UseRulerMeasurement = true;
  // `browser_.active` is still false here, yet 55 is applied: on this path the remembered answer
  // is enough.
  RulerPromptDialog::OfferMeasurement(55, pane_);
  EXPECT_EQ(group_->Setting.ImageDimension, 55);
  preferences.UseRulerMeasurement = false;
  // 66 would be a valid size too, so the unchanged 55 comes from the remembered No.
  RulerPromptDialog::OfferMeasurement(66, pane_);
  EXPECT_EQ(group_->Setting.ImageDimension, 55);
}

}  // namespace
}  // namespace prompt_dialogs_test
}  // namespace kst
