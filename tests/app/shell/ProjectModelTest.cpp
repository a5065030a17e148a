/*
 * Checks the project tree and the values its nodes carry: what a new project holds, how nodes are
 * merged and sorted as they are added, how ticks travel between groups and images, and what counts
 * as a change between two nodes. The tree tests build a bare ImageSetTree by hand and hang nodes
 * under its root, so they need no image files on disk. Order matters inside each test, since later
 * expectations build on the nodes and tick states left by earlier steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "tests/app/shell/FreshUserFolders.h"

namespace {

using kst::ExifData;
using kst::ParentNode;
using Tarvo::CString;

CString Text(const std::string& s) { return CString::FromUTF8(s); }

// Only the lens and the bit depth vary. Two calls with the same arguments therefore describe the
// same profile, and any other difference must be set by the caller on the returned copy.
ExifData Camera(const char* lens, int bits) {
  ExifData e;
  e.Make = Text("Make");
  e.Model = Text("Model");
  e.Lens = Text(lens);
  e.FileKind = Text("DNG");
  e.ImageWidth = 6000;
  e.ImageLength = 4000;
  e.ColorMode = 3;
  e.BitDepth = bits;
  return e;
}

// The node comes back as a bare pointer without a parent. The caller must hang it in a tree or own
// it, as the copy test does with a unique_ptr.
ParentNode* Image(const char* name, float focal = 50, float fNumber = 4) {
  ExifData e = Camera("Lens", 16);
  e.FocalLength = focal;
  e.FNumber = fNumber;
  e.FilePath = Text(std::string("/photos/") + name);
  return new ParentNode(Text(name), ParentNode::kImage, e);
}

// Names come in child order, so comparing the result also checks the sorting.
std::vector<std::string> Names(const ParentNode* node) {
  std::vector<std::string> names;
  for (const ParentNode* child : node->Children) names.push_back(child->Name.ToUTF8String());
  return names;
}

// The destructor body runs before the members are destroyed, so the manager shuts down while the
// folders object still exists. Moving the shutdown into a member declared ahead of the folders
// would reverse that.
class ProjectModel : public ::testing::Test {
 protected:
  // The process's preferences belong to this test's folders only.
  ~ProjectModel() override { kst::WorkProjectManager::Shutdown(); }
  kestrin_test::FreshUserFolders user;
};

TEST_F(ProjectModel, ANewProjectHasAnUntickedBaseAndNothingElse) {
  auto project = kst::WorkProjectManager::Get().NewProject();
  EXPECT_EQ(project->GetFileName().ToUTF8String(), "Untitled Project.lcpp");
  EXPECT_EQ(project->GetFilePath().GetLength(), 0u);
  ASSERT_NE(project->Tree, nullptr);
  const ParentNode* root = project->Tree->GetRoot();
  EXPECT_EQ(root->Name.ToUTF8String(), "Base");
  EXPECT_EQ(root->CheckState, ParentNode::kNotTicked);
  EXPECT_EQ(root->Kind, ParentNode::kGroup);
  EXPECT_TRUE(root->Children.empty());
  EXPECT_EQ(project->Tree->ImageType, kst::ImageSetTree::kUndefined);
  EXPECT_STREQ(project->Tree->GetTypeName(), "Undefined");
  EXPECT_EQ(project->Tree->AddCount, 0);
  EXPECT_EQ(project->WorkSpaces.size(), 6u);
  // Replacing under an existing key keeps one entry.
  auto* other = new kst::PreviewWorkSpace();
  // The test frees the old pane itself. Until the next line replaces the entry, the key must not
  // be looked up.
  delete project->FindWorkSpace(Text(kst::kPreviewKey));
  project->SetWorkSpace(Text(kst::kPreviewKey), other);
  EXPECT_EQ(project->WorkSpaces.size(), 6u);
  EXPECT_EQ(project->FindWorkSpace(Text(kst::kPreviewKey)), other);
  EXPECT_EQ(project->FindWorkSpace(Text("no such pane")), nullptr);
  // The extension matches in any case and the name keeps its own spelling. A path with another
  // extension, here one letter short, gives an empty name.
  EXPECT_EQ(kst::ProjectFileName(Text("/a/b/Shoot.LCPP")).ToUTF8String(), "Shoot.LCPP");
  EXPECT_EQ(kst::ProjectFileName(Text("/a/b/Shoot.lcp")).GetLength(), 0u);
}

TEST_F(ProjectModel, LevelsStayUniqueAndOrdered) {
  kst::ImageSetTree tree;
  ParentNode* root = tree.GetRoot();
  // AddUniqueChild returns the node that is in the tree, which need not be the one passed in. Go
  // on with the returned pointer.
  ParentNode* profile = root->AddUniqueChild(new ParentNode(Text("Profile"), ParentNode::kGroup, Camera("L", 16)),
                                             ParentNode::kSameProfile);
  // The same camera, lens and format again: the node is reused.
  EXPECT_EQ(root->AddUniqueChild(new ParentNode(Text("Profile"), ParentNode::kGroup, Camera("L", 16)),
                                 ParentNode::kSameProfile),
            profile);
  // Another bit depth is another profile.
  ParentNode* eight = root->AddUniqueChild(new ParentNode(Text("Profile"), ParentNode::kGroup, Camera("L", 8)),
                                           ParentNode::kSameProfile);
  EXPECT_NE(eight, profile);
  EXPECT_EQ(root->Children.size(), 2u);
  EXPECT_EQ(root->Children[0], eight);  // 8 before 16
  // Profiles differing only in height follow the height.
  ExifData tall = Camera("L", 16);
  // Bit depth and width equal those of the first profile, so only 5000 against 4000 can decide the
  // place: third, after the 16-bit profile of height 4000.
  tall.ImageLength = 5000;
  root->AddUniqueChild(new ParentNode(Text("Profile"), ParentNode::kGroup, tall), ParentNode::kSameProfile);
  EXPECT_EQ(root->Children[2]->Exif.ImageLength, 5000);

  // Image sets: 50, 0, 24 run 24, 50, 0; f-numbers 0 and 4 at 35 run 4, 0.
  auto imageSet = [&](float focal, float fNumber) {
    // Every set gets the same name, so only focal length and f-number can tell them apart.
    ExifData e = Camera("L", 16);
    e.FocalLength = focal;
    e.FNumber = fNumber;
    return profile->AddUniqueChild(new ParentNode(Text("ImageSet"), ParentNode::kGroup, e), ParentNode::kSameImageSet);
  };
  imageSet(50, 4);
  imageSet(0, 4);
  imageSet(24, 4);
  imageSet(35, 0);
  imageSet(35, 4);
  std::vector<std::pair<float, float>> order;
  for (const ParentNode* set : profile->Children) order.emplace_back(set->Exif.FocalLength, set->Exif.FNumber);
  // Zero sorts last at both levels: focal length 0 comes after 50, and f-number 0 after 4 within
  // focal length 35. A plain ascending sort would put both zeros first.
  EXPECT_EQ(order, (std::vector<std::pair<float, float>>{{24, 4}, {35, 4}, {35, 0}, {50, 4}, {0, 4}}));

  // Groups: the default group first; a new name fills the first gap.
  ParentNode* set = profile->Children[0];
  const CString prefix = Text("Focus Distance Group - ");
  // Added as 3, 1 and then the default group, the reverse of the expected order, so insertion
  // order cannot pass for sorting.
  for (const char* n : {"3", "1"})
    set->AddUniqueChild(new ParentNode(prefix + Text(n), ParentNode::kGroup, ExifData()), ParentNode::kSameGroupName);
  set->AddUniqueChild(new ParentNode(kst::UnsortedGroupName(), ParentNode::kGroup, ExifData()),
                      ParentNode::kSameGroupName);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"Focus Distance Group - Default", "Focus Distance Group - 1",
                                                  "Focus Distance Group - 3"}));
  EXPECT_EQ(set->NewGroupName().ToUTF8String(), "Focus Distance Group - 2");
  // Root, profile, image set, group: the root counts as depth 0.
  EXPECT_EQ(set->Children[1]->Depth, 3);
}

TEST_F(ProjectModel, TicksPropagateDownAndUp) {
  kst::ImageSetTree tree;
  ParentNode* root = tree.GetRoot();
  auto* group = new ParentNode(Text("G"), ParentNode::kGroup, ExifData());
  root->AddChild(group);
  ParentNode* a = Image("a.dng");
  ParentNode* b = Image("b.dng");
  group->AddChild(a);
  group->AddChild(b);
  ParentNode::SetTickState(group, ParentNode::kTicked, true);
  EXPECT_EQ(a->CheckState, ParentNode::kTicked);
  EXPECT_EQ(b->CheckState, ParentNode::kTicked);
  // The group is the root's only child, so the root takes on the group's state at each step.
  EXPECT_EQ(root->CheckState, ParentNode::kTicked);
  ParentNode::ToggleTick(a);  // one of two unticked
  EXPECT_EQ(group->CheckState, ParentNode::kPartlyTicked);
  EXPECT_EQ(root->CheckState, ParentNode::kPartlyTicked);
  ParentNode::ToggleTick(b);  // none ticked
  EXPECT_EQ(group->CheckState, ParentNode::kNotTicked);
  EXPECT_EQ(root->CheckState, ParentNode::kNotTicked);
  // A partly ticked node toggles to unticked.
  ParentNode::ToggleTick(a);
  ASSERT_EQ(group->CheckState, ParentNode::kPartlyTicked);
  // From partly ticked the toggle clears the whole group, so the image ticked just before is
  // unticked again.
  ParentNode::ToggleTick(group);
  EXPECT_EQ(group->CheckState, ParentNode::kNotTicked);

  ParentNode::SetTickState(a, ParentNode::kTicked, true);
  std::vector<ParentNode*> ticked;
  group->CollectTickedImages(ticked, false);
  EXPECT_EQ(ticked, std::vector<ParentNode*>{a});
  std::vector<ParentNode*> images, all, containers;
  ParentNode::CollectImages(root, images, true);
  ParentNode::CollectDescendants(root, all, true);
  ParentNode::CollectContainers(root, containers, true);
  EXPECT_EQ(images.size(), 2u);
  // The parent comes before its images, and the starting node itself is left out of the list.
  EXPECT_EQ(all, (std::vector<ParentNode*>{group, a, b}));
  EXPECT_EQ(containers, std::vector<ParentNode*>{group});
  EXPECT_TRUE(ParentNode::IsDescendantOf(a, root));
  EXPECT_FALSE(ParentNode::IsDescendantOf(a, a));
  // Removing detaches the node without freeing it, so the test deletes it afterwards. It also
  // recomputes the group's tick: the removed image was the only ticked one, which leaves the group
  // unticked.
  ParentNode::RemoveChild(group, a);
  delete a;
  EXPECT_EQ(group->CheckState, ParentNode::kNotTicked);
}

TEST_F(ProjectModel, CopiesAndComparisonsForTheWorkspaces) {
  std::unique_ptr<ParentNode> image(Image("a.dng"));
  image->Zoom = 2.5;
  image->SetDetectionFailed(true);
  ParentNode copy;
  copy.CopyFrom(*image);
  EXPECT_TRUE(copy.IsSame(*image));
  EXPECT_TRUE(copy.IsDetectionFailed());
  EXPECT_EQ(copy.Zoom, 2.5);
  // A renamed profile is a change, although settings equality skips it.
  copy.Setting.ProfileName = Text("renamed");
  EXPECT_TRUE(copy.IsDifferent(*image));
  // Each change is undone before the next, so every IsDifferent result has a single cause.
  copy.Setting.ProfileName = image->Setting.ProfileName;
  copy.SetDetectionFailed(false);
  EXPECT_TRUE(copy.IsDifferent(*image));
  // The first reserved metadata string does not count.
  copy.SetDetectionFailed(true);
  copy.Exif.Reserved1 = Text("unique model");
  EXPECT_TRUE(copy.IsSame(*image));
}

}  // namespace
