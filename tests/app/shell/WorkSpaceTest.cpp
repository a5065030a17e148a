#include <gtest/gtest.h>

#include <string>

#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace work_space_test {

namespace {

using kst::ParentNode;
using Tarvo::CString;

CString Text(const std::string& s) { return CString::FromUTF8(s); }

// Panes that hold what a user would have selected.
struct Panes : kst::ImageSetPaneView,
               kst::CustomSetPaneView,
               kst::PreviewPaneView,
               kst::ProfileGeneratorPaneView,
               kst::SettingPaneView,
               kst::ThumbnailPaneView {
  ParentNode* imageSet = nullptr;
  ParentNode* customSet = nullptr;
  ParentNode* image = nullptr;
  ParentNode* group = nullptr;
  ParentNode* thumbnails = nullptr;
  int32_t thumbnail = -1;
  uint32_t tab = 1;
  bool enabled = true;

  // One function overrides the same-named virtual of both the image-set and the custom-set view,
  // so this object cannot give them different answers. The fixture therefore passes a separate
  // CustomSets object for the second.
  ParentNode* GetSelectedNode() const override { return imageSet; }
  bool ShowsNodes() const override { return imageSet != nullptr; }
  // The two Rebuild overloads differ in their first parameter, which decides whether the image-set
  // or the custom-set selection is recorded.
  void Rebuild(kst::ImageSetWorkSpace&, ParentNode* select) override { imageSet = select; }
  void Rebuild(ParentNode*, ParentNode* select) override { customSet = select; }
  ParentNode* GetShownImage() const override { return image; }
  void ShowImage(ParentNode* node) override { image = node; }
  void ShowAuthor(const CString&, const CString&) override {}
  ParentNode* GetShownGroup() const override { return group; }
  uint32_t GetCurrentTabIndex() const override { return tab; }
  void SelectTab(uint32_t index) override { tab = index; }
  void SetPaneEnabled(bool on) override { enabled = on; }
  void ShowGroup(ParentNode* node) override { group = node; }
  int32_t GetSelectedIndex() const override { return thumbnail; }
  bool HasThumbnails() const override { return thumbnails != nullptr; }
  // The overload with an index belongs to the thumbnail pane and leaves the group of the
  // one-argument overload alone.
  void ShowGroup(ParentNode* node, int32_t index) override {
    thumbnails = node;
    thumbnail = index;
  }
};

// Each view gives the custom-set pane's selection its own answer.
struct CustomSets : kst::CustomSetPaneView {
  ParentNode* selected = nullptr;
  ParentNode* GetSelectedNode() const override { return selected; }
  void Rebuild(ParentNode*, ParentNode* select) override { selected = select; }
};

// Gives each test a project with one group of two images, already shown in the panes, so that it
// starts out unmodified.
class WorkSpaces : public ::testing::Test {
 protected:
  // A destructor's body runs before the members are destroyed, so the save in Shutdown() still
  // finds the temporary user folders.
  ~WorkSpaces() override { kst::WorkProjectManager::Shutdown(); }

  void SetUp() override {
    project = kst::WorkProjectManager::Get().NewProject();
    ParentNode* root = project->Tree->GetRoot();
    group = new ParentNode(Text("G"), ParentNode::kGroup, kst::ExifData());
    root->AddChild(group);
    for (const char* name : {"a.dng", "b.dng"}) group->AddChild(new ParentNode(Text(name), ParentNode::kImage, {}));
    Attach(*project);
    // Comes last: the tree must be filled and the panes attached before the stored state can be
    // shown in them.
    project->ApplyAll();
  }

  // The casts are unchecked, so each key must name a workspace of exactly the type it is cast to.
  void Attach(kst::WorkProject& p) {
    static_cast<kst::ImageSetWorkSpace*>(p.FindWorkSpace(Text(kst::kImageSetKey)))->Attach(p.Tree, &panes, &customSets);
    static_cast<kst::PreviewWorkSpace*>(p.FindWorkSpace(Text(kst::kPreviewKey)))->Attach(&panes);
    static_cast<kst::ProfileGeneratorWorkSpace*>(p.FindWorkSpace(Text(kst::kProfileGeneratorKey)))->Attach(&panes);
    static_cast<kst::SettingPaneWorkSpace*>(p.FindWorkSpace(Text(kst::kSettingPaneKey)))->Attach(&panes);
    static_cast<kst::ThumbnailWorkSpace*>(p.FindWorkSpace(Text(kst::kThumbnailKey)))->Attach(&panes);
  }

  // Declared first, so it is made before the manager is first used and destroyed after the project
  // and panes.
  kestrin_test::FreshUserFolders user;
  Panes panes;
  CustomSets customSets;
  std::unique_ptr<kst::WorkProject> project;
  ParentNode* group = nullptr;
};

TEST_F(WorkSpaces, AShownProjectHasNoChangesUntilThePanesChange) {
  EXPECT_FALSE(project->IsModified());
  panes.thumbnail = 1;  // another thumbnail
  EXPECT_TRUE(project->IsModified());
  // Going back to -1 clears the change, so the state is compared and no flag is left set.
  panes.thumbnail = -1;  // and back
  EXPECT_FALSE(project->IsModified());
  ParentNode::ToggleTick(group->Children[0]);  // a tick is a change
  EXPECT_TRUE(project->IsModified());
  // Collecting makes the current state, tick included, the new basis for comparison.
  project->CollectAll();
  EXPECT_FALSE(project->IsModified());
  // A renamed profile is a change too, so that closing asks to save.
  group->Setting.ProfileName = Text("renamed");
  EXPECT_TRUE(project->IsModified());
  project->CollectAll();
  // The author is a global outside the project's tree, yet changing it counts as a change to the
  // project.
  kst::gProfileAuthor = Text("Ann");
  EXPECT_TRUE(project->IsModified());
}

TEST_F(WorkSpaces, SavedPaneStateComesBack) {
  panes.group = group;
  panes.tab = 2;
  panes.image = group->Children[1];
  panes.imageSet = group;
  const std::string path = user / "home/panes.lcpp";
  // Nothing was collected beforehand, so the save itself must gather the panes' state.
  kst::WorkProjectManager::Get().SaveProject(Text(path), project.get(), false);
  auto read = kst::WorkProjectManager::Get().LoadProject(Text(path), false);
  Panes fresh;
  // Resets the panes in place, so that what is found afterwards came from the file and not from
  // the assignments above.
  panes = fresh;
  Attach(*read);
  read->ApplyAll();
  // The loaded project has its own nodes, so selections are compared with its tree and not with
  // the fixture's group.
  ParentNode* readGroup = read->Tree->GetRoot()->Children[0];
  EXPECT_EQ(panes.tab, 2u);
  EXPECT_EQ(panes.group, readGroup);
  EXPECT_EQ(panes.image, readGroup->Children[1]);
  EXPECT_EQ(panes.imageSet, readGroup);
  EXPECT_FALSE(read->IsModified());
}

TEST_F(WorkSpaces, WithoutTheirPanesWorkspacesKeepTheirOwnFields) {
  // An unattached workspace stores its fields, so that what it wrote reads.
  auto other = kst::WorkProjectManager::Get().NewProject();
  auto* settings = static_cast<kst::SettingPaneWorkSpace*>(other->FindWorkSpace(Text(kst::kSettingPaneKey)));
  settings->TabIndex = 3;
  // With no pane to compare against, a changed field does not count as a modification.
  EXPECT_FALSE(settings->IsModified());
  EXPECT_TRUE(settings->IsEmpty());
  const std::string path = user / "home/unattached.lcpp";
  // Writes the project without any pane attached, so the 3 read back is the workspace's own field.
  kst::WriteProjectFile(*other, Text(path));
  auto read = kst::ReadProjectFile(Text(path));
  ASSERT_TRUE(read);
  EXPECT_EQ(static_cast<kst::SettingPaneWorkSpace*>(read->FindWorkSpace(Text(kst::kSettingPaneKey)))->TabIndex, 3u);
}

}  // namespace

}  // namespace work_space_test
