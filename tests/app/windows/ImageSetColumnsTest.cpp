/*
 * Checks the texts and column widths of the image set list, and the removal of subtrees from the
 * tree behind it. Small builders fill camera and lens records and hang profiles, sets, groups and
 * images below the root. The text cases pass those records to static functions, and the width case
 * passes the whole tree to Compute. The removal cases go on reading nodes after taking them out,
 * so their tree object has to outlive every pointer they hold.
 */
#include "app/windows/ImageSetColumns.h"

#include <gtest/gtest.h>

#include <random>

#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"

namespace {

using kst::ExifData;
using kst::ImageSetColumns;
using kst::ImageSetTree;
using kst::ParentNode;
using Tarvo::CString;

std::string Text(const CString& text) { return text.ToUTF8String(); }

ExifData Camera(const char* make, const char* model, const char* lens) {
  ExifData e;
  e.Make = CString::FromUTF8(make);
  e.Model = CString::FromUTF8(model);
  e.Lens = CString::FromUTF8(lens);
  return e;
}

// The camera part is the same in every record, so two results can differ only through focal length
// and aperture.
ExifData Optics(float focal, float aperture) {
  ExifData e = Camera("Tolvek", "Marren 5", "Ostra 50");
  e.FocalLength = focal;
  e.FNumber = aperture;
  return e;
}

// root > profiles > image sets > one group each > `images` images.
struct Tree {
  ImageSetTree tree;
  ParentNode* Add(ParentNode* parent, const char* name, const ExifData& exif, int32_t kind = ParentNode::kGroup) {
    auto* node = new ParentNode(CString::FromUTF8(name), kind, exif);
    parent->AddChild(node);
    return node;
  }
  // The aperture is fixed at 4, so every set built here measures "f/4.0". The set is returned, not
  // its group, which callers reach as Children[0].
  ParentNode* AddSet(ParentNode* profile, float focal, int images) {
    ParentNode* set = Add(profile, "ImageSet", Optics(focal, 4));
    ParentNode* group = Add(set, "Focus Distance Group - 1", ExifData());
    for (int i = 0; i < images; ++i)
      Add(group, ("Sveni_" + std::to_string(i) + ".dng").c_str(), Optics(focal, 4), ParentNode::kImage);
    return set;
  }
};

TEST(ImageSetColumns, ProfileRowTexts) {
  struct Case {
    ExifData exif;
    const char* kind;
    int32_t width, height, mode, bits;
    const char* title;
    const char* details;
  } cases[] = {
      {Camera("Tolvek", "Marren 5", "Ostra 50"), "DNG", 4000, 3000, 3, 16, "Tolvek, Marren 5, Ostra 50",
       "DNG, 4000 x 3000, RGB, 16-Bit"},
      {Camera("", "Marren 5", ""), "JPEG", 640, 0, 1, 8, "Marren 5", "JPEG, Grayscale, 8-Bit"},
      {Camera("Tolvek", "", "Ostra"), "", 0, 0, 4, 0, "Tolvek, Ostra", "Undefined"},
      {Camera("", "", ""), "", 0, 0, 0, 0, "Undefined", "Undefined"},
      // The largest sizes print whole, whatever the width of the fields.
      {Camera("Tolvek", "", ""), "TIFF", 2147483647, 2147483647, 3, 32, "Tolvek",
       "TIFF, 2147483647 x 2147483647, RGB, 32-Bit"},
  };
  // The loop variable is not const because the remaining fields are filled into the case's own
  // record before the texts are made.
  for (Case& c : cases) {
    c.exif.FileKind = CString::FromUTF8(c.kind);
    c.exif.ImageWidth = c.width;
    c.exif.ImageLength = c.height;
    c.exif.ColorMode = c.mode;
    c.exif.BitDepth = c.bits;
    // An absent part goes together with its comma: without make and lens the title is just "Marren
    // 5". A size needs both sides, so 640 x 0 is dropped whole, and "Undefined" stands in only
    // when no part is left.
    EXPECT_EQ(Text(ImageSetColumns::ProfileTitle(c.exif)), c.title);
    EXPECT_EQ(Text(ImageSetColumns::ProfileDetails(c.exif)), c.details) << c.title;
  }
}

TEST(ImageSetColumns, ImageSetRowTexts) {
  struct Case {
    float focal, aperture;
    // The sized and shown texts part ways only when both values are exactly zero: "N/A" twice
    // becomes "Undefined" and an empty text. One known value is enough to keep "N/A" for the
    // other, and negative values also stay "N/A".
    const char *focalSized, *apertureSized, *focalShown, *apertureShown;
  } cases[] = {
      {50, 0, "50.0 mm", "N/A", "50.0 mm", "N/A"}, {0, 0, "N/A", "N/A", "Undefined", ""},
      {0, 2.8f, "N/A", "f/2.8", "N/A", "f/2.8"},   {17.5f, 11, "17.5 mm", "f/11.0", "17.5 mm", "f/11.0"},
      {-3, -1, "N/A", "N/A", "N/A", "N/A"},
  };
  for (const Case& c : cases) {
    const ExifData e = Optics(c.focal, c.aperture);
    EXPECT_EQ(Text(ImageSetColumns::FocalLengthText(e)), c.focalSized);
    EXPECT_EQ(Text(ImageSetColumns::FNumberText(e)), c.apertureSized);
    EXPECT_EQ(Text(ImageSetColumns::ShownFocalLengthText(e)), c.focalShown);
    EXPECT_EQ(Text(ImageSetColumns::ShownFNumberText(e)), c.apertureShown);
  }
}

TEST(ImageSetColumns, WidthsFollowTheWidestTexts) {
  ImageSetColumns columns;
  columns.Compute(nullptr);
  EXPECT_TRUE(columns.Widths.empty());
  EXPECT_EQ(columns.Total, 0);

  Tree t;
  columns.Compute(t.tree.GetRoot());  // measured on the desktop: nothing to measure
  // With no text measured, the first column keeps its minimum of 60 + 20, the second has only its
  // 20 of padding, and the third is a fixed 50.
  EXPECT_EQ(columns.Widths, (std::vector<int32_t>{80, 20, 50}));
  EXPECT_EQ(columns.Total, 150);

  // Ten pixels a character; the first column is never narrower than 60 + 20.
  const auto tenPerChar = [](const CString& s) { return static_cast<int32_t>(s.ToUTF8String().size() * 10); };
  ParentNode* profile = t.Add(t.tree.GetRoot(), "Profile", Camera("Tolvek", "Marren 5", "Ostra"));
  t.AddSet(profile, 35, 1);
  columns.Compute(t.tree.GetRoot(), tenPerChar);
  // Seven characters give 70 + 20 = 90 and five give 50 + 20 = 70. The much longer profile title
  // does not widen any column.
  EXPECT_EQ(columns.Widths, (std::vector<int32_t>{90, 70, 50}));  // "35.0 mm", "f/4.0"
  t.AddSet(t.Add(t.tree.GetRoot(), "Profile", Camera("Tolvek", "Marren 7", "")), 135, 1);
  columns.Compute(t.tree.GetRoot(), tenPerChar);
  // "135.0 mm" has eight characters, so the first column grows to 80 + 20 = 100 while the others
  // stay. The total is 100 + 70 + 50 = 220.
  EXPECT_EQ(columns.Widths, (std::vector<int32_t>{100, 70, 50}));
  EXPECT_EQ(columns.Total, 220);
}

TEST(ImageSetRemoval, DetachedNodesStayReadableUntilTheTreeGoes) {
  Tree t;
  ParentNode* root = t.tree.GetRoot();
  ParentNode* first = t.Add(root, "Profile", Camera("Tolvek", "Marren 5", "Ostra"));
  ParentNode* set = t.AddSet(first, 50, 3);
  ParentNode* group = set->Children[0];
  ParentNode* image = group->Children[0];
  ParentNode* second = t.Add(root, "Profile", Camera("Tolvek", "Marren 7", ""));
  t.AddSet(second, 24, 2);

  // Null and the root are both refused with a null result; a successful removal returns the parent
  // the node was taken from.
  EXPECT_EQ(t.tree.RemoveSubtree(nullptr), nullptr);
  EXPECT_EQ(t.tree.RemoveSubtree(root), nullptr);
  EXPECT_EQ(t.tree.RemoveSubtree(first), root);
  EXPECT_EQ(root->Children, (std::vector<ParentNode*>{second}));
  EXPECT_FALSE(t.tree.Holds(set));
  EXPECT_FALSE(t.tree.Holds(image));
  EXPECT_TRUE(t.tree.Holds(second->Children[0]->Children[0]));
  // What a pane still holds can be read: the image stays under its group.
  EXPECT_EQ(Text(image->Name), "Sveni_0.dng");
  EXPECT_EQ(image->Parent, group);
  EXPECT_EQ(t.tree.RemoveSubtree(set), nullptr);  // already gone: nothing changes
  // The removed set had three images and this one has two, so detached sets are no longer counted.
  EXPECT_EQ(t.tree.LargestImageSet(), second->Children[0]);
}

TEST(ImageSetRemoval, RandomRemovalsNeverFreeAHeldNode) {
  // The fixed seed repeats the same removals on every run, so a failure can be reproduced.
  std::mt19937 random(123);
  for (int round = 0; round < 20; ++round) {
    Tree t;
    std::vector<ParentNode*> held;
    for (int p = 0; p < 4; ++p) {
      ParentNode* profile =
          t.Add(t.tree.GetRoot(), "Profile", Camera("Tolvek", ("Marren " + std::to_string(p)).c_str(), ""));
      held.push_back(profile);
      for (int s = 0; s < 3; ++s) {
        ParentNode* set = t.AddSet(profile, 10.0f * (s + 1), s + 1);
        ParentNode::CollectDescendants(set, held, true);
        held.push_back(set);
      }
    }
    for (int step = 0; step < 50; ++step) {
      // Nothing is taken out of the held list, so a target may already be gone, alone or with an
      // ancestor. RemoveSubtree then returns null and the membership check is skipped.
      ParentNode* target = held[random() % held.size()];
      ParentNode* parent = t.tree.RemoveSubtree(target);
      if (parent) {
        EXPECT_TRUE(!t.tree.Holds(target) && t.tree.Holds(parent));
      }
      // Every held node, in or out of the tree, is still a live node.
      size_t named = 0;
      // Reading the name touches each node's memory. The builders name every node, so the count
      // must equal the number held.
      for (ParentNode* node : held) named += node->Name.IsEmpty() ? 0 : 1;
      EXPECT_EQ(named, held.size());
      ParentNode::SetTickState(t.tree.GetRoot(), ParentNode::kTicked, false);
      // With everything left in the tree ticked, both calls depend on an image still being there.
      // A set that has lost all its images must not be found as the largest.
      EXPECT_EQ(t.tree.HasCheckedImage(), t.tree.LargestImageSet() != nullptr);
    }
  }
}

}  // namespace
