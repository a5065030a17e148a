// Editing the focus-distance groups the way a user meets it: the commands
// of the pane's menu and of the rows' context menus, the in-place name
// editor and its refusals, deleting a group with or without its images,
// removing an image after the question, and the menu button of the pane.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/windows/CustomSetMenu.h"
#include "app/windows/ImageMenu.h"
#include "app/windows/ImageSet.h"
#include "app/windows/ImageSetNode.h"
#include "app/windows/ProjectPanes.h"
#include "framework/controls/CTextPanes.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CScreenPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CSheet.h"
#include "tests/app/windows/GroupSheetFixture.h"

namespace kst::test {
namespace {

using Tarvo::CObjID;

class GroupEditingTest : public GroupSheetTest {
 protected:
  // Types a name into the open editor and commits it.
  bool Rename(ParentNode* group, const char* name) {
    sheet_->BeginRename(group);
    Tarvo::CSheetEditField* editor = sheet_->GetEditor();
    EXPECT_TRUE(sheet_->IsRenaming());
    if (!editor) return false;
    editor->SetText(Tarvo::CString::FromUTF8(name), false);
    return editor->Commit();
  }
  bool Command(const char* id) { return sheet_->HandleCommand(Tarvo::CCommandMessage(nullptr, CObjID(id))); }
  // Which items of the pane's menu are enabled, asked the way the pop-up asks.
  std::vector<bool> MenuStates() {
    CustomSetMenu& menu = *pane_->GetMenu();
    menu.SetTarget(sheet_);
    menu.UpdateFromTarget(false, false);
    std::vector<bool> states;
    for (std::uint32_t i = 0; i < menu.GetItemCount(); ++i)
      if (menu.GetItem(i)->GetID() != CObjID()) states.push_back(menu.GetItem(i)->IsEnabled());
    return states;
  }
};

TEST_F(GroupEditingTest, AddingTakesTheFirstFreeNumberAndOpensTheEditor) {
  std::unique_ptr<ParentNode> two(Group(2));
  ParentNode::RemoveChild(set_, two.get());  // numbers 1 and 3 left
  sheet_->SetSource(set_);
  log_.heard.clear();
  EXPECT_TRUE(Command("Project/CustomSetMenu/AddCustomSet"));
  ParentNode* added = Group(2);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Depth, 3);
  EXPECT_EQ(added->Setting.ProfileName, set_->Setting.ProfileName);
  EXPECT_TRUE(sheet_->IsRenaming());
  EXPECT_EQ(sheet_->GetEditedRow(), sheet_->FindRow(added));
  EXPECT_EQ(sheet_->GetEditor()->GetText().ToUTF8String(), GroupName(2));
  EXPECT_EQ(log_.Names(), std::vector<std::string>{"Project/Messaging/CheckedNodeStateChanged"});
}

TEST_F(GroupEditingTest, NamesAreTrimmedAndRefusedWhenEmptyOrTaken) {
  sheet_->SetSource(set_);
  struct Case {
    const char* typed;
    bool taken;
    const char* alert;  // empty: none
    std::string nameAfter;
  } cases[] = {
      {"   ", false, "Please specify the group name.", GroupName(1)},
      {"Focus Distance Group - 2", false, "This group already exists. Please choose a different name for the group.",
       GroupName(1)},
      {"Focus Distance Group - 1", true, "", GroupName(1)},  // its own name
      {"  focus distance group - 2 ", true, "", "focus distance group - 2"},
  };
  ParentNode* group = Group(1);
  for (const Case& c : cases) {
    EXPECT_EQ(Rename(group, c.typed), c.taken) << c.typed;
    const std::vector<std::string> boxes = Boxes();
    if (*c.alert)
      EXPECT_EQ(boxes, std::vector<std::string>{c.alert}) << c.typed;
    else
      EXPECT_TRUE(boxes.empty()) << c.typed;
    EXPECT_EQ(group->Name.ToUTF8String(), c.nameAfter) << c.typed;
    EXPECT_FALSE(sheet_->IsRenaming()) << c.typed;
  }
  // Sorted again under its new name.
  EXPECT_TRUE(std::is_sorted(set_->Children.begin(), set_->Children.end(), NodeOrder{}));

  // Escape makes the editor give up the keyboard, which ends the edit.
  sheet_->BeginRename(group);
  ASSERT_NE(sheet_->GetEditor(), nullptr);
  sheet_->GetEditor()->SetText(Tarvo::CString("Near chart"), false);
  sheet_->HandleKey(Tarvo::CKeyboardMessage(MSG{nullptr, WM_CHAR, VK_ESCAPE, 1, 0, {0, 0}}, {}, false));
  EXPECT_FALSE(sheet_->IsRenaming());
  EXPECT_EQ(group->Name.ToUTF8String(), "Near chart");
}

TEST_F(GroupEditingTest, TheDefaultGroupCanNeitherBeRenamedNorDeleted) {
  ParentNode* keeper = Add(set_, UnsortedGroupName().ToUTF8String().c_str(), 3);
  sheet_->SetSource(set_);
  sheet_->BecomeTarget(true);
  sheet_->SelectNode(keeper, false);
  // Add, Rename, Delete, Remove.
  EXPECT_EQ(MenuStates(), (std::vector<bool>{true, false, false, false}));
  PressRow(keeper, 60, 12);  // its name, already selected
  EXPECT_FALSE(sheet_->IsRenaming());
  EXPECT_TRUE(Command("Project/GroupMenu/DeleteGroup"));
  sheet_->DeleteGroup(true);
  EXPECT_EQ(Named(UnsortedGroupName().ToUTF8String()), keeper);
  EXPECT_TRUE(Boxes().empty());

  // Another group's name, clicked when it is selected, opens the editor.
  sheet_->SelectNode(Group(2), false);
  EXPECT_EQ(MenuStates(), (std::vector<bool>{true, true, true, false}));
  PressRow(Group(2), 60, 12);
  EXPECT_TRUE(sheet_->IsRenaming());
}

TEST_F(GroupEditingTest, CommandsFollowTheSelectionAndTheMode) {
  sheet_->SetSource(set_);
  sheet_->BecomeTarget(true);
  EXPECT_EQ(MenuStates(), (std::vector<bool>{true, false, false, false}));
  sheet_->SelectNode(Group(1)->Children[0], false);
  EXPECT_EQ(MenuStates(), (std::vector<bool>{true, false, false, true}));
  application_->SetMode(Application::kGenerating);
  EXPECT_EQ(MenuStates(), (std::vector<bool>{false, false, false, false}));
  // And a command that comes anyway changes nothing.
  EXPECT_TRUE(Command("Project/CustomSetMenu/AddCustomSet"));
  EXPECT_TRUE(Command("Project/CustomSetMenu/ExcludeImage"));
  EXPECT_EQ(set_->Children.size(), 3u);
  EXPECT_EQ(Group(1)->Children.size(), 2u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(GroupEditingTest, DeletingMovesTheImagesToTheDefaultGroupOrRemovesThem) {
  set_->Setting.ProfileName = Tarvo::CString("Marren 5 - wide");
  sheet_->SetSource(set_);
  ParentNode* kept = Group(1)->Children[0];
  ParentNode* other = Group(1)->Children[1];
  sheet_->SelectNode(kept, false);

  // Delete through the question; the images stay in the project.
  sheet_->SelectNode(Group(1), false);
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(Command("Project/CustomSetMenu/DeleteCustomSet"));
  ASSERT_EQ(Boxes(), std::vector<std::string>{"Are you sure you want to delete the focus distance group?\n\n"
                                              "Its images move to the default group."});
  ParentNode* keeper = Named(UnsortedGroupName().ToUTF8String());
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(set_->Children.front(), keeper);
  EXPECT_EQ(keeper->Setting.ProfileName.ToUTF8String(), "Marren 5 - wide");
  EXPECT_EQ(keeper->Children, (std::vector<ParentNode*>{kept, other}));
  EXPECT_EQ(Group(1), nullptr);
  EXPECT_EQ(sheet_->GetSelected(), nullptr);  // the deleted group was selected

  // With its images: they leave with it; an image selected elsewhere stays.
  sheet_->SelectNode(kept, false);
  sheet_->SetContextNode(Group(2));
  sheet_->DeleteGroup(true);
  EXPECT_EQ(Group(2), nullptr);
  EXPECT_EQ(keeper->Children.size(), 2u);
  EXPECT_EQ(sheet_->GetSelected(), kept);
  // The selected image's group, images removed: the selection goes.
  sheet_->SelectNode(kept, false);
  ParentNode* third = Group(3);
  keeper->Name = Tarvo::CString("Focus Distance Group - 9");  // no default group any more
  set_->SortChildren();
  sheet_->SetContextNode(keeper);
  sheet_->DeleteGroup(true);
  EXPECT_EQ(sheet_->GetSelected(), nullptr);
  EXPECT_EQ(set_->Children, std::vector<ParentNode*>{third});
  // Detached images stay readable until the project closes.
  EXPECT_EQ(kept->Name.ToUTF8String(), "Ilsa_a.dng");
  EXPECT_FALSE(Tree().Holds(kept));
}

TEST_F(GroupEditingTest, RemovingAnImageAsksWithItsShortenedName) {
  ParentNode* image = Group(2)->Children[0];
  image->Path = Tarvo::CString::FromUTF8(folder_ + "/" + std::string(300, 'w') + "_Ilsa.dng");
  ParentNode::SetTickState(image, ParentNode::kTicked, true);
  sheet_->SetSource(set_);
  sheet_->SelectNode(image, false);
  UpdateGenerateButton(*sheet_);
  ASSERT_TRUE(generate_->IsEnabledSelf());

  const std::string question = CustomSet::RemoveImageQuestion(*image).ToUTF8String();
  EXPECT_EQ(question.rfind("Are you sure you want to remove \"", 0), 0u) << question;
  EXPECT_NE(question.find("_Ilsa.dng\" from project?"), std::string::npos) << question;
  EXPECT_NE(question.find("w...w"), std::string::npos) << question;  // shortened in the middle
  Tarvo::CDesktopPort port;
  const std::string name = question.substr(question.find('"') + 1, question.rfind('"') - question.find('"') - 1);
  EXPECT_LE(port.GetTextWidth(Tarvo::CString::FromUTF8(name), *Tarvo::GetFontByKind(Tarvo::kFont_UI), 0), 500);

  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  EXPECT_TRUE(Command("Project/CustomSetMenu/ExcludeImage"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_EQ(Group(2)->Children.size(), 1u);

  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(Command("Project/CustomSetMenu/ExcludeImage"));
  EXPECT_TRUE(Group(2)->Children.empty());
  EXPECT_EQ(sheet_->GetSelected(), nullptr);
  EXPECT_EQ(sheet_->FindRow(image), nullptr);
  EXPECT_FALSE(generate_->IsEnabledSelf());  // the last ticked image went
}

TEST_F(GroupEditingTest, ContextMenusActOnTheClickedRow) {
  sheet_->SetSource(set_);
  sheet_->SelectNode(Group(3), false);
  // Rename from a group row's menu opens the editor on that row.
  KestrinHeadlessQueuePopupMenuAnswer(CObjID("Project/GroupMenu/RenameGroup").GetNumber());
  PressRow(Group(1), 150, 12, Tarvo::ContextButtonID());
  EXPECT_EQ(KestrinHeadlessTakePopupMenus().size(), 1u);
  ASSERT_TRUE(sheet_->IsRenaming());
  EXPECT_EQ(sheet_->GetEditedRow()->GetNode(), Group(1));
  EXPECT_EQ(sheet_->GetContextNode(), nullptr);  // forgotten after the menu
  sheet_->EndRename();

  // Remove from an image row's menu removes that image, not the selection.
  ParentNode* image = Group(1)->Children[1];
  KestrinHeadlessQueuePopupMenuAnswer(CObjID("Project/ImageMenu/DeleteImage").GetNumber());
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  PressRow(image, 150, 12, Tarvo::ContextButtonID());
  EXPECT_FALSE(Tree().Holds(image));
  EXPECT_EQ(sheet_->GetSelected(), Group(3));
}

TEST_F(GroupEditingTest, TheProfilesListsRemoveMenuActsOnTheClickedRow) {
  ParentNode* second = Add(Tree().GetRoot(), "Profile", 1);
  second->Exif.Model = Tarvo::CString("Marren 7");
  Tree().GetRoot()->SortChildren();
  Add(second, "ImageSet", 2);
  Tree().AddCount = 2;
  list_->Refresh(false);
  list_->SetActive(set_, false);
  ImageMenu menu;
  menu.SetTarget(list_);
  menu.UpdateFromTarget(false, false);
  EXPECT_TRUE(menu.GetItem(0)->IsEnabled());
  application_->SetMode(Application::kGenerating);
  menu.UpdateFromTarget(false, false);
  EXPECT_FALSE(menu.GetItem(0)->IsEnabled());
  application_->SetMode(Application::kIdle);

  ImageSetNode* row = list_->FindRow(second);
  ASSERT_NE(row, nullptr);
  std::int32_t top = 0;
  ASSERT_TRUE(row->GetTop(&top));
  KestrinHeadlessQueuePopupMenuAnswer(CObjID("Project/ImageMenu/DeleteImage").GetNumber());
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  list_->PressContext(PressAt(120, top + 10, Tarvo::ContextButtonID()));
  EXPECT_EQ(KestrinHeadlessTakePopupMenus().size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Are you sure you want to remove the image set from project?"});
  EXPECT_FALSE(Tree().Holds(second));
  EXPECT_EQ(list_->GetActiveNode(), set_);  // the clicked row went, not the active one
  EXPECT_EQ(list_->GetMode(), ImageSet::kNormal);
}

TEST_F(GroupEditingTest, TheMenuButtonNeedsMoreThanSeventyPixels) {
  for (int width : {70, 71, 200}) {
    const std::string layout = "CustomSetPane(width: " + std::to_string(width) +
                               ", height: 120, placement: place_column) {\n"
                               "  CustomSet(view_id: 'Project/BrowserWindow/CustomSet', width: 60, height: 60);\n"
                               "}\n";
    auto* pane =
        dynamic_cast<CustomSetPane*>(Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout.c_str()), host_.get()));
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(pane->GetSheet(), nullptr);
    pane->PlaceButton();
    EXPECT_EQ(pane->IsButtonShown(), width > 70) << width;
    if (width > 70) {
      const Tarvo::CRectL b = pane->GetButtonRect();
      EXPECT_EQ(b.right - b.left, 18);
      EXPECT_EQ(b.bottom - b.top, 13);
    }
  }
}

}  // namespace
}  // namespace kst::test
