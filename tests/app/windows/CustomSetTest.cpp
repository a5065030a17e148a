// The group sheet in a headless window over a real project: rows built
// from one image set, selection and what it hands on, tick clicks, folding
// by the disclosure box and the keys only, metadata and detection-failure
// tooltips, drags between groups and the auto-scroll on the settable clock.
#include "app/windows/CustomSet.h"

#include <gtest/gtest.h>

#include <random>

#include "framework/controls/CTip.h"
#include "framework/core/process/CTimer.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "framework/windows/CDrag.h"
#include "framework/windows/CDrop.h"
#include "app/windows/CustomScroller.h"
#include "tests/support/RunProgram.h"
#include "tests/app/windows/GroupSheetFixture.h"

namespace kst::test {
namespace {

using Tarvo::CObjID;

// Drives the group sheet over the fixture's project and compares three things after each action:
// the nodes, the rows built from them and the broadcasts heard. Most tests prepare the nodes, call
// SetSource to build the rows, clear the log and then act, so the log holds just what the action
// sent. Ticks and folding live in the nodes, while rows are looked up again through FindRow. The
// steps within a test build on each other, so their order matters. Clock, mouse and message box
// answers are supplied through headless calls.
constexpr const char* kActive = "Project/Messaging/ActiveImageChanged";
constexpr const char* kTicks = "Project/Messaging/CheckedNodeStateChanged";

class CustomSetTest : public GroupSheetTest {};

TEST_F(CustomSetTest, ShowsTheGroupsOfOneImageSetOnly) {
  sheet_->SetSource(set_);
  Tarvo::CListSheetRoot* root = sheet_->GetRoot();
  ASSERT_EQ(root->CountChildren(), 3u);
  auto* first = dynamic_cast<CustomSetNode*>(root->GetChild(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetNode(), Group(1));
  EXPECT_EQ(first->GetLevel(), CustomSetNode::kGroupRow);
  ASSERT_EQ(first->CountChildren(), 2u);
  EXPECT_EQ(first->GetChildCount(), 2);
  EXPECT_EQ(dynamic_cast<CustomSetNode*>(first->GetChild(1))->GetName().ToUTF8String(), "Ilsa_b.dng");
  // Widths: the widest names, 35 added; group rows 45 and image rows 63 more.
  const CustomSetWidths* widths = dynamic_cast<CustomSetRoot*>(root)->GetWidths();
  ASSERT_NE(widths, nullptr);
  ASSERT_EQ(widths->Widths.size(), 2u);
  // The 35 is added to the measured name, so a width above 35 shows that a name was really
  // measured.
  EXPECT_GT(widths->Widths[0], 35);
  // If the widest group name measures 100, Widths[0] is 135 and the group row is 45 + 135 = 180
  // wide.
  EXPECT_EQ(first->GetSize().x, 45 + widths->Widths[0]);
  EXPECT_EQ(first->GetChild(0)->GetSize().x, 63 + widths->Widths[1]);
  EXPECT_EQ(first->GetSize().y, 24);
  // Nothing selected: the settings pane shows the image set.
  EXPECT_EQ(settings_->GetShownGroup(), set_);

  // Anything but an image set empties the sheet and says so.
  struct Case {
    const char* what;
    ParentNode* source;
  } cases[] = {{"profile", profile_}, {"group", Group(1)}, {"none", nullptr}};
  for (const Case& c : cases) {
    // Fills the sheet again for each case; otherwise the second case would start from a sheet the
    // first had already emptied.
    sheet_->SetSource(set_);
    log_.heard.clear();
    sheet_->SetSource(c.source);
    EXPECT_EQ(sheet_->GetSource(), nullptr) << c.what;
    EXPECT_EQ(sheet_->GetRoot()->CountChildren(), 0u) << c.what;
    ASSERT_FALSE(log_.heard.empty()) << c.what;
    EXPECT_EQ(log_.heard.back().what, kActive) << c.what;
    // The message carries the node that was asked for, although GetSource is null by now, so a
    // listener can still tell a profile from nothing.
    EXPECT_EQ(log_.heard.back().value, c.source) << c.what;
  }
  // An image set without groups: no rows, nothing measured.
  ParentNode* empty = Add(profile_, "ImageSet", 2);
  empty->Exif.FocalLength = 85;
  profile_->SortChildren();
  sheet_->SetSource(empty);
  EXPECT_EQ(sheet_->GetRoot()->CountChildren(), 0u);
  // With no rows the widths are a null pointer, not an empty list, so a caller has to check before
  // reading them.
  EXPECT_EQ(dynamic_cast<CustomSetRoot*>(sheet_->GetRoot())->GetWidths(), nullptr);
}

TEST_F(CustomSetTest, SelectingOpensTheGroupAndHandsTheNodeOn) {
  // Set on the node before SetSource, so the rows are built with this group closed.
  Group(1)->Folded = true;
  sheet_->SetSource(set_);
  ParentNode* image = Group(1)->Children[1];
  EXPECT_EQ(sheet_->FindRow(image), nullptr);  // a closed group's rows wait
  log_.heard.clear();
  sheet_->SelectNode(image, false);
  EXPECT_FALSE(Group(1)->Folded);
  ASSERT_NE(sheet_->FindRow(image), nullptr);
  EXPECT_TRUE(sheet_->FindRow(Group(1))->IsExpanded());
  EXPECT_EQ(sheet_->GetSelectedRow(), sheet_->FindRow(image));
  EXPECT_EQ(settings_->GetShownGroup(), image);
  EXPECT_TRUE(settings_->enabled);
  // Opening the group on the way to the image adds no message of its own.
  ASSERT_EQ(log_.heard.size(), 1u);
  EXPECT_EQ(log_.heard[0].what, kActive);
  EXPECT_EQ(log_.heard[0].value, image);

  log_.heard.clear();
  sheet_->SelectNode(image, false);  // already selected: nothing
  EXPECT_TRUE(log_.heard.empty());
  application_->SetMode(Application::kGenerating);
  sheet_->SelectNode(image, true);  // forced: announced, settings pane disabled
  EXPECT_EQ(log_.heard.size(), 1u);
  EXPECT_FALSE(settings_->enabled);
}

TEST_F(CustomSetTest, TickClicksMarkGroupsAndAreRefusedWhileGenerating) {
  sheet_->SetSource(set_);
  ParentNode* group = Group(1);
  ParentNode* a = group->Children[0];
  ParentNode* b = group->Children[1];
  log_.heard.clear();
  // The group has two images: one ticked leaves it partly ticked, both make it fully ticked, and a
  // click on the full group clears both. The generate button is enabled while a tick remains.
  PressTick(a);
  EXPECT_EQ(a->CheckState, ParentNode::kTicked);
  EXPECT_EQ(group->CheckState, ParentNode::kPartlyTicked);  // drawn as the dash
  EXPECT_TRUE(generate_->IsEnabledSelf());
  PressTick(b);
  EXPECT_EQ(group->CheckState, ParentNode::kTicked);
  PressTick(group);
  EXPECT_EQ(a->CheckState, ParentNode::kNotTicked);
  EXPECT_EQ(b->CheckState, ParentNode::kNotTicked);
  EXPECT_FALSE(generate_->IsEnabledSelf());
  // One message per click, not per node changed: the click on the group clears two images and
  // still sends one.
  EXPECT_EQ(log_.Names(), (std::vector<std::string>{kTicks, kTicks, kTicks}));
  EXPECT_EQ(sheet_->GetSelected(), nullptr);  // a tick is not a selection

  application_->SetMode(Application::kGenerating);
  log_.heard.clear();
  // Both kinds of row are tried, since a click on the group would otherwise reach its images too.
  PressTick(a);
  PressTick(group);
  EXPECT_EQ(a->CheckState, ParentNode::kNotTicked);
  EXPECT_EQ(group->CheckState, ParentNode::kNotTicked);
  EXPECT_TRUE(log_.heard.empty());
}

TEST_F(CustomSetTest, OnlyTheDisclosureBoxAndTheKeysFold) {
  sheet_->SetSource(set_);
  ParentNode* group = Group(1);
  // Points are relative to the row: x = 10 hits the box, while x = 150 below lies on the row to
  // the right of it.
  PressRow(group, 10, 10);  // the disclosure box
  EXPECT_TRUE(group->Folded);
  EXPECT_FALSE(sheet_->FindRow(group)->IsExpanded());
  PressRow(group, 10, 10);
  EXPECT_FALSE(group->Folded);

  // A double click on the row selects it but neither folds nor opens it.
  PressRow(group, 150, 10);
  CustomSetNode* row = sheet_->FindRow(group);
  std::int32_t top = 0;
  // PressAt takes sheet coordinates, so the row's own top has to be added to the 10 pixels.
  ASSERT_TRUE(row->GetTop(&top));
  // True means the double click was handled; the checks after it show that handling it left the
  // fold state alone.
  EXPECT_TRUE(sheet_->MultiClickPrimary(PressAt(150, top + 10), 2));
  EXPECT_FALSE(group->Folded);
  EXPECT_TRUE(sheet_->FindRow(group)->IsExpanded());
  EXPECT_EQ(sheet_->GetSelected(), group);

  const auto key = [this](UINT vk, bool control = false) {
    const Tarvo::CKeyModifiers modifiers =
        control ? Tarvo::CKeyModifiers(Tarvo::CKeyModifiers::kControl) : Tarvo::CKeyModifiers();
    return sheet_->HandleKey(Tarvo::CKeyboardMessage(MSG{nullptr, WM_KEYDOWN, vk, 1, 0, {0, 0}}, modifiers, false));
  };
  EXPECT_TRUE(key(VK_LEFT));
  EXPECT_TRUE(group->Folded);
  // Returning true here keeps a key that changes nothing from counting as unhandled.
  EXPECT_TRUE(key(VK_LEFT));  // already closed: consumed
  EXPECT_TRUE(key(VK_RIGHT));
  EXPECT_FALSE(group->Folded);
  // Down moves to the first image; Ctrl+Up climbs to its group, no further.
  EXPECT_TRUE(key(VK_DOWN));
  EXPECT_EQ(sheet_->GetSelected(), group->Children[0]);
  EXPECT_TRUE(key(VK_DOWN, true));  // swallowed
  EXPECT_EQ(sheet_->GetSelected(), group->Children[0]);
  EXPECT_TRUE(key(VK_UP, true));
  EXPECT_EQ(sheet_->GetSelected(), group);
  // At the group row the key is still consumed, but the selection does not climb on to the image
  // set.
  EXPECT_TRUE(key(VK_UP, true));
  EXPECT_EQ(sheet_->GetSelected(), group);
}

TEST_F(CustomSetTest, TooltipsShowIncompleteMetadataAndDetectionFailures) {
  ParentNode* incomplete = Group(1)->Children[0];
  incomplete->Exif.Status = ExifData::kIncomplete;
  incomplete->Exif.ImageWidth = 4000;
  incomplete->Exif.ImageLength = 3000;
  incomplete->Exif.ColorMode = 2;  // neither grey nor RGB
  // An empty lens name, like the unsupported colour mode, comes out as two dashes in the tooltip
  // instead of dropping its line.
  incomplete->Exif.Lens = Tarvo::CString();
  ParentNode* failed = Group(1)->Children[1];
  failed->SetDetectionFailed(true);
  sheet_->SetSource(set_);

  const auto hover = [this](const ParentNode* node, std::int32_t x) {
    CustomSetNode* row = sheet_->FindRow(node);
    std::int32_t top = 0;
    // The row must exist and have a position, so a node in a closed group cannot be hovered this
    // way.
    EXPECT_TRUE(row->GetTop(&top));
    Tarvo::CInputState state;
    state.position = Tarvo::CPointL{x, top + 12};
    sheet_->MouseOver(state);
  };
  hover(incomplete, 66);  // over the name
  ASSERT_NE(sheet_->GetTip(), nullptr);
  EXPECT_EQ(sheet_->GetTipKind(), CustomSet::kMetadataTip);
  EXPECT_EQ(sheet_->GetTip()->GetText().ToUTF8String(),
            "Maker: Tolvek\nCamera Model: Marren 5\nLens Model: --\nDimension: 4000 x 3000\nColor Mode: --\n"
            "Bit Depth: --\nFocal Length: 35.0 mm\nAperture: f/8.0");

  // Complete metadata: no tooltip over the name, but one over the mark.
  const int32_t nameRight = 63 + sheet_->FindRow(failed)->NameWidth();
  hover(failed, 66);
  EXPECT_EQ(sheet_->GetTip(), nullptr);
  hover(failed, nameRight + 8);
  ASSERT_NE(sheet_->GetTip(), nullptr);
  EXPECT_EQ(sheet_->GetTipKind(), CustomSet::kFailureTip);
  EXPECT_EQ(sheet_->GetTip()->GetText().ToUTF8String(), "Grid Detection Failure");

  // From the name to the mark of one row: the failure tooltip replaces it.
  failed->Exif.Status = ExifData::kIncomplete;
  hover(failed, 66);
  EXPECT_EQ(sheet_->GetTipKind(), CustomSet::kMetadataTip);
  hover(failed, nameRight + 8);
  EXPECT_EQ(sheet_->GetTipKind(), CustomSet::kFailureTip);
  hover(Group(1), 66);  // a group row: none
  EXPECT_EQ(sheet_->GetTip(), nullptr);
  // Brings a tooltip up again first, so that MouseLeave has one to take away.
  hover(failed, 66);
  sheet_->MouseLeave();
  EXPECT_EQ(sheet_->GetTip(), nullptr);
}

// A drop event of a framework drag at a point of the sheet.
Tarvo::CDrop DropAt(Tarvo::CDrag& drag, const CustomSet& sheet, Tarvo::CPointL point) {
  sheet.LocalToScreen(point);
  Tarvo::CInputState state;
  state.position = point;
  return Tarvo::CDrop(&drag, state);
}

// A point on the node's row, well to the right of the disclosure box. The node must have a row at
// this moment, because the result of FindRow is used without a check.
Tarvo::CPointL RowPoint(CustomSet& sheet, const ParentNode* node) {
  std::int32_t top = 0;
  EXPECT_TRUE(sheet.FindRow(node)->GetTop(&top));
  return Tarvo::CPointL{150, top + 12};
}

TEST_F(CustomSetTest, DragsMoveImagesIntoAnotherGroupOnly) {
  ParentNode* image = Group(1)->Children[0];
  struct Case {
    const char* what;
    ParentNode* onto;
    ParentNode* expectedGroup;
  } cases[] = {
      {"an image of its own group", Group(1)->Children[1], Group(1)},
      {"its own group", Group(1), Group(1)},
      {"an image of another group", Group(2)->Children[0], Group(2)},
      {"another group", Group(3), Group(3)},
  };
  for (const Case& c : cases) {
    sheet_->SetSource(set_);
    // The drag is built by hand here, so the sheet has to be told which row is being dragged
    // before the drop hooks run.
    sheet_->SetDragSource(sheet_->FindRow(image));
    // The cases are not reset between turns: the third moves the image to group 2, so the fourth
    // starts from there. Reading the parent each time keeps the expectation right.
    ParentNode* before = image->Parent;
    log_.heard.clear();
    Tarvo::CDrag drag(sheet_, Tarvo::kDrag_Move);
    Tarvo::CDrop drop = DropAt(drag, *sheet_, RowPoint(*sheet_, c.onto));
    ASSERT_EQ(sheet_->FindDropView(drop), sheet_) << c.what;
    sheet_->DropHook1(drop);
    sheet_->DropHook2(drop);
    const bool moves = c.expectedGroup != before;
    // A drop that would leave the image in its own group gets no target, and so no highlight
    // either.
    EXPECT_EQ(sheet_->GetDropTarget() != nullptr, moves) << c.what;
    if (moves) {
      // The target is the group's row even when the pointer is over one of that group's images.
      EXPECT_EQ(sheet_->GetDropTarget()->GetNode(), c.expectedGroup) << c.what;
      EXPECT_TRUE(sheet_->GetDropTarget()->HasDropHighlight()) << c.what;
    }
    sheet_->DropHook5(drop);
    EXPECT_EQ(image->Parent, c.expectedGroup) << c.what;
    EXPECT_EQ(sheet_->GetDropTarget(), nullptr) << c.what;
    if (moves) {
      EXPECT_EQ(log_.heard.back().what, kTicks) << c.what;
      // The image must have left the old group's list as well; a changed Parent alone would leave
      // it listed in two groups.
      EXPECT_EQ(std::count(before->Children.begin(), before->Children.end(), image), 0) << c.what;
      EXPECT_NE(sheet_->FindRow(image), nullptr) << c.what;
    }
  }
  // No drops while profiles are being generated.
  application_->SetMode(Application::kGenerating);
  Tarvo::CDrag drag(sheet_, Tarvo::kDrag_Move);
  Tarvo::CDrop drop = DropAt(drag, *sheet_, RowPoint(*sheet_, Group(1)));
  // Generating blocks both ends: the sheet offers no drop view to a drag under way and starts no
  // new one.
  EXPECT_EQ(sheet_->FindDropView(drop), nullptr);
  EXPECT_FALSE(sheet_->TryStartDrag(PressAt(150, 40)));
}

// What the event loop does at this moment of the clock: window timers
// arrive as messages, the others fire in the idle pass.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  Tarvo::FireDueTimers(Tarvo::CTimeStamp::Now());
}

TEST_F(CustomSetTest, AutoScrollStartsAfterHalfASecondAndSpeedsUp) {
  // A fixed start in milliseconds makes the later times exact: 1004000 is four seconds on.
  KestrinHeadlessSetClock(1000000);
  // Thirty more images make the content taller than the window, so there is room to scroll to 300
  // and back up from it.
  for (int i = 0; i < 30; ++i) Image(Group(3), ("Ilsa_z" + std::to_string(10 + i) + ".dng").c_str());
  sheet_->SetSource(set_);
  ASSERT_GT(sheet_->GetScrollRangeY(), 300);
  sheet_->ScrollTo(Tarvo::CPointL{0, 300}, true, false);
  const auto y = [this] { return sheet_->GetScrollY(); };
  ASSERT_EQ(y(), 300);

  // Within 5 pixels of the top edge.
  Tarvo::CRegion visible;
  sheet_->GetVisibleRegion(visible);
  Tarvo::CPointL edge{100, visible.GetBounds().top + 2};
  // Two pixels from the edge sets the top flag alone; eight pixels adds the inner flag, which
  // later selects the slower pace.
  EXPECT_EQ(sheet_->EdgeFlags(edge), uint32_t(CustomSet::kEdgeTop));
  Tarvo::CPointL inner{100, visible.GetBounds().top + 8};
  EXPECT_EQ(sheet_->EdgeFlags(inner), uint32_t(CustomSet::kEdgeTop | CustomSet::kEdgeInner));
  // edge is copied because DropAt converts it again and needs it local, whereas inner is used only
  // for the mouse from here on and can be converted in place.
  Tarvo::CPointL screen = edge;
  sheet_->LocalToScreen(screen);
  sheet_->LocalToScreen(inner);
  // The headless cursor has to be moved as well as the drop, since AutoScrollStep takes no point
  // and follows the cursor.
  KestrinHeadlessMouseMove(screen.x, screen.y);
  Tarvo::CDrag drag(sheet_, Tarvo::kDrag_Move);
  Tarvo::CDrop drop = DropAt(drag, *sheet_, edge);
  sheet_->DropHook1(drop);
  sheet_->DropHook2(drop);
  ASSERT_TRUE(sheet_->IsAutoScrolling());

  // 499 ms must not scroll and one more must, which pins the delay at exactly half a second.
  KestrinHeadlessAdvanceClock(499);
  Pump();
  EXPECT_EQ(y(), 300);
  KestrinHeadlessAdvanceClock(1);
  Pump();
  EXPECT_EQ(y(), 295);  // 5 pixels at first
  // The half second is only the first wait; after that step the timer changes to its running
  // interval.
  EXPECT_DOUBLE_EQ(sheet_->GetAutoScrollTimer()->GetInterval().GetSeconds(), 0.025);
  // 4 seconds after the band was reached: 35 pixels a step.
  KestrinHeadlessSetClock(1004000);
  // Called directly, with no Pump after the clock is set, so exactly one step is taken: 295 - 35 =
  // 260.
  sheet_->AutoScrollStep();
  EXPECT_EQ(y(), 260);
  // In the inner half of the band the steps come every 0.1 s.
  KestrinHeadlessMouseMove(inner.x, inner.y);
  // Only the cursor has moved since the last step, so the step itself must work out the band again
  // and change the interval.
  sheet_->AutoScrollStep();
  EXPECT_DOUBLE_EQ(sheet_->GetAutoScrollTimer()->GetInterval().GetSeconds(), 0.1);
  // At the top it stops by itself.
  sheet_->ScrollTo(Tarvo::CPointL{0, 0}, true, false);
  // There is nothing left to scroll, so this step must end the timer even though the cursor is
  // still in the band.
  sheet_->AutoScrollStep();
  EXPECT_FALSE(sheet_->IsAutoScrolling());
  sheet_->DropHook4(drop);
}

TEST_F(CustomSetTest, FollowsTheListAndTheStrip) {
  // Stands in for the other panes, so a test message can claim any sender.
  Tarvo::CBroadcaster others;
  others.AddListener(sheet_);
  // The node travels as an integer in the broadcast. The sheet tells messages apart by sender as
  // well as by name, so both are parameters.
  const auto send = [&](const char* what, const char* from, ParentNode* value) {
    others.Broadcast(Tarvo::CBroadcast(CObjID(what), CObjID(from), reinterpret_cast<std::intptr_t>(value)));
  };
  send(kActive, "Project/BrowserWindow/ImageSet", set_);
  EXPECT_EQ(sheet_->GetSource(), set_);
  ParentNode* image = Group(2)->Children[0];
  send(kActive, "Project/BrowserWindow/Thumbnail", image);
  EXPECT_EQ(sheet_->GetSelected(), image);
  send(kActive, "Project/BrowserWindow/Thumbnail", nullptr);  // ignored
  EXPECT_EQ(sheet_->GetSelected(), image);
  // Puts the sheet in context highlight first, so that the difference between a message ignored
  // and one acted on can be seen.
  sheet_->SetContextNode(Group(1));
  send(kTicks, "Project/BrowserWindow/Thumbnail", nullptr);  // not from the list
  EXPECT_EQ(sheet_->GetHighlightMode(), CustomSet::kContextHighlight);
  send(kTicks, "Project/BrowserWindow/ImageSet", nullptr);
  EXPECT_EQ(sheet_->GetHighlightMode(), CustomSet::kNormalHighlight);
  EXPECT_EQ(sheet_->GetContextNode(), nullptr);
  // The profile row activated: the sheet empties.
  send(kActive, "Project/BrowserWindow/ImageSet", profile_);
  EXPECT_EQ(sheet_->GetSource(), nullptr);
  // The broadcaster is local to the test while the sheet belongs to the fixture, so the link is
  // undone before the broadcaster goes away.
  others.RemoveListener(sheet_);
}

TEST_F(CustomSetTest, TheProfilesListDrivesTheSheetAndTheSettingsPane) {
  Tree().AddCount = 2;
  list_->Refresh(false);
  // The second argument decides whether the sheet's selection is cleared, which the two repeated
  // activations below tell apart.
  list_->SetActive(set_, true);
  EXPECT_EQ(sheet_->GetSource(), set_);
  EXPECT_EQ(settings_->GetShownGroup(), set_);
  sheet_->SelectNode(Group(2), false);
  EXPECT_EQ(settings_->GetShownGroup(), Group(2));
  // Activated again without clearing: the group stays selected.
  list_->SetActive(set_, false);
  EXPECT_EQ(sheet_->GetSelected(), Group(2));
  list_->SetActive(set_, true);
  EXPECT_EQ(sheet_->GetSelected(), nullptr);
  // A profile row: the sheet empties, the settings pane shows the profile.
  list_->SetActive(profile_, true);
  EXPECT_EQ(sheet_->GetSource(), nullptr);
  EXPECT_EQ(settings_->GetShownGroup(), profile_);
  EXPECT_TRUE(settings_->enabled);
  // A tick in the sheet relays the list out.
  list_->SetActive(set_, true);
  // Takes the list out of its normal mode, so that its return to normal can be put down to the
  // tick.
  list_->MarkContextRow(profile_);
  PressTick(Group(1));
  EXPECT_EQ(list_->GetMode(), ImageSet::kNormal);
  // One group of three is ticked, so the partial state has to climb through the image set to the
  // profile.
  EXPECT_EQ(profile_->CheckState, ParentNode::kPartlyTicked);
}

TEST_F(CustomSetTest, TheWorkspaceIsAppliedQuietlyAndCollectedBack) {
  Tree().AddCount = 2;
  ImageSetWorkSpace workSpace;
  // Attach ties the workspace to the tree and both panes; Apply and Collect then work between its
  // two stored nodes and those panes.
  workSpace.Attach(&Tree(), list_, sheet_);
  workSpace.ImageSetNode = set_;
  workSpace.CustomSetNode = Group(2)->Children[0];
  log_.heard.clear();
  workSpace.Apply();
  EXPECT_EQ(list_->GetActiveNode(), set_);
  EXPECT_EQ(sheet_->GetSource(), set_);
  EXPECT_EQ(sheet_->GetSelected(), Group(2)->Children[0]);
  // Applying sets the list and the sheet but sends nothing, unlike the same changes made through
  // SetActive and SelectNode.
  EXPECT_TRUE(log_.heard.empty());
  sheet_->SelectNode(Group(1), false);
  // The selection differs from the stored node until Collect copies it back, so changing a pane is
  // enough to mark the workspace modified.
  EXPECT_TRUE(workSpace.IsModified());
  workSpace.Collect();
  EXPECT_EQ(workSpace.CustomSetNode, Group(1));
  EXPECT_FALSE(workSpace.IsModified());
  // Without a workspace nothing happens.
  list_->ApplyWorkSpace(nullptr);
  sheet_->ApplyWorkSpace(nullptr);
  EXPECT_EQ(sheet_->GetSelected(), Group(1));
}

TEST_F(CustomSetTest, RowPicturesComeFromTheProgramsResources) {
  struct Case {
    const char* name;
    int32_t width, height;
  } cases[] = {{"DiscloseRightXMac.png", 13, 13},
               {"DiscloseDownXMac.png", 13, 13},
               {"PSlotCheckmark.png", 11, 11},
               {"PSlotDashMark.png", 11, 11},
               {"GridDetectionFailure.png", 14, 14}};
  // The checks do not stop the test, so one run names every picture that fails.
  for (const Case& c : cases) {
    Tarvo::CPicture picture;
    EXPECT_TRUE(picture.Load(c.name)) << c.name;
    EXPECT_EQ(picture.GetWidth(), c.width) << c.name;
    EXPECT_EQ(picture.GetHeight(), c.height) << c.name;
  }
  const Tarvo::CStateImage button("ManageSubsets.png");
  EXPECT_EQ(button.GetWidth(), 18);
  EXPECT_EQ(button.GetHeight(), 13);
  EXPECT_FALSE(button.GetRolloverImage().IsEmpty());
}

TEST_F(CustomSetTest, BuiltFromTheMainWindowsLayout) {
  const std::string layout = kestrin_test::Slurp(std::string(KESTRIN_TEST_DATA) + "/app/windows/BrowserPanes.ulvo");
  // The host window becomes the parent, and the panes found below are new ones, separate from the
  // fixture's own.
  Tarvo::CPane* main = Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout.c_str()), host_.get());
  ASSERT_NE(main, nullptr);
  auto* pane = dynamic_cast<CustomSetPane*>(main->FindSubViewByID(CObjID("Project/BrowserWindow/CustomSetPane"), true));
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->GetSheet(), nullptr);
  for (const char* scroller : {"Project/Scroller/ImageSetScroller", "Project/Scroller/CustomSetScroller"}) {
    auto* s = dynamic_cast<CustomScroller*>(main->FindSubViewByID(CObjID(scroller), true));
    ASSERT_NE(s, nullptr) << scroller;
    // A scroller must be connected to the pane it scrolls by the layout alone, since nothing here
    // connects them.
    EXPECT_NE(s->GetScrollPane(), nullptr) << scroller;
  }
  EXPECT_NE(dynamic_cast<ImageSet*>(main->FindSubViewByID(CObjID("Project/BrowserWindow/ImageSet"), true)), nullptr);
  // The sheet from the layout shows the same project, so it must build the same three group rows
  // as the fixture's sheet.
  pane->GetSheet()->SetSource(set_);
  EXPECT_EQ(pane->GetSheet()->GetRoot()->CountChildren(), 3u);
}

// Removals, deletions, moves and additions in any order, with each pane's
// nodes read after every step: under the address sanitizer a node handed
// on after it was freed ends the run.
TEST_F(CustomSetTest, RandomEditsNeverLeaveAPaneWithAFreedNode) {
  Tree().AddCount = 2;
  // A fixed seed gives the same sequence of edits on each run, so a failure at some step can be
  // repeated.
  std::mt19937 random(20261219);
  const auto pick = [&random](const std::vector<ParentNode*>& nodes) {
    return nodes.empty() ? nullptr : nodes[random() % nodes.size()];
  };
  // Climbs to the ancestor at a given depth: 1 for a profile, 2 for an image set, 3 for a group.
  // An image asked for depth 2 gives its image set, while a profile asked for depth 2 gives null.
  const auto above = [](ParentNode* node, int32_t depth) {
    while (node && node->Depth > depth) node = node->Parent;
    return node && node->Depth == depth ? node : nullptr;
  };
  int made = 0;
  for (int step = 0; step < 1000; ++step) {
    // Removals would soon use up the project, so a profile with two groups of three images is
    // added whenever fewer than two remain. The counter and the step number keep the new names
    // distinct.
    if (Tree().GetRoot()->Children.size() < 2) {
      ParentNode* profile = Add(Tree().GetRoot(), "Profile", 1);
      profile->Exif.Model = Tarvo::CString::FromUTF8("Marren " + std::to_string(++made));
      Tree().GetRoot()->SortChildren();
      ParentNode* set = Add(profile, "ImageSet", 2);
      for (int g = 1; g <= 2; ++g) {
        ParentNode* group = Add(set, GroupName(g).c_str(), 3);
        for (int i = 0; i < 3; ++i) Image(group, ("Ilsa_" + std::to_string(step) + "_" + std::to_string(i)).c_str());
      }
    }
    std::vector<ParentNode*> nodes;
    ParentNode::CollectDescendants(Tree().GetRoot(), nodes, true);
    ParentNode* node = pick(nodes);
    ParentNode* set = above(node, 2);
    switch (random() % 7) {
      // A node above the image sets has no set, so its profile is activated instead, and that may
      // be null as well.
      case 0: list_->SetActive(set ? set : above(node, 1), random() % 2 == 0); break;
      case 1: sheet_->SelectNode(node, false); break;
      case 2:
        sheet_->SetSource(set);
        // The source and the context node may both be null here, so DeleteGroup is also tried with
        // nothing to delete.
        sheet_->SetContextNode(above(node, 3));
        sheet_->DeleteGroup(random() % 2 == 0);
        break;
      case 3:
        sheet_->SetSource(set);
        sheet_->SetContextNode(node);
        // The answer has to be queued before the call, as the question is asked inside it and
        // nobody is there to click.
        KestrinHeadlessQueueMessageBoxAnswer(IDYES);
        sheet_->RemoveImage();
        break;
      case 4:
        list_->Refresh(true);
        list_->MarkContextRow(above(node, random() % 2 == 0 ? 1 : 2));
        KestrinHeadlessQueueMessageBoxAnswer(IDYES);
        list_->RemoveImageSet();
        break;
      case 5:
        if (set && node && node->Kind == ParentNode::kImage) {
          sheet_->SetSource(set);
          // Selecting opens a closed group, so the image has a row to be found on the next line.
          sheet_->SelectNode(node, false);
          // The group is picked at random from the whole set, so it may be the one the image is
          // already in.
          sheet_->MoveImage(sheet_->FindRow(node), sheet_->FindRow(pick(set->Children)));
        }
        break;
      default:
        sheet_->SetSource(set);
        sheet_->AddGroup();
        // A new group may be left with its name being edited; ending that here keeps the edit from
        // reaching into the next step.
        sheet_->EndRename();
        break;
    }
    // Collects the boxes shown in this step, so they do not pile up over a thousand steps.
    KestrinHeadlessTakeMessageBoxes();
    // These are the five places where the panes keep a node from one step to the next. Null is a
    // valid answer and is skipped.
    for (ParentNode* held : {list_->GetActiveNode(), sheet_->GetSource(), sheet_->GetSelected(),
                             sheet_->GetContextNode(), settings_->GetShownGroup()})
      if (held) {
        // The sum is unsigned, so the comparison holds for any live node. What matters is that the
        // name and the children are read, which the address sanitizer reports if the node has been
        // freed.
        ASSERT_GE(held->Name.GetLength() + held->Children.size(), 0u) << step;
      }
    // Steps 0, 100 and so on up to 900: ten window updates in the run instead of a thousand.
    if (step % 100 == 0) host_->UpdateNow();
  }
}

}  // namespace
}  // namespace kst::test
