// The Profiles list in a headless window over a real project: the first
// import's activation, tick clicks and their broadcast, refusals while
// profiles are being generated, and removals that never leave a pane with a
// node outside the tree.
#include "app/windows/ImageSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/ImageSetNode.h"
#include "app/windows/ImageSetPane.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/app/windows/DialogTestFolder.h"

namespace {

using kst::Application;
using kst::ExifData;
using kst::ImageSet;
using kst::ParentNode;
using Tarvo::CString;

// A window for the list to live in, without a layout of its own. Execution begins in the
// constructor and ends in the destructor, so a Host is usable as soon as it exists and the two
// calls stay paired.
class Host : public Tarvo::CWindow {
 public:
  Host() : CWindow(Describe()) { BeginExecution(); }
  ~Host() override { EndExecution(); }
  static Tarvo::CWindowDescription Describe() {
    Tarvo::CWindowDescription d;
    d.kind = Tarvo::kWin_Document;
    d.features = Tarvo::kWin_CanTarget;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{0, 0, 320, 400});
    return d;
  }
};

// Keeps only the names of the broadcasts, in order of arrival. Tests that compare the whole list
// clear it first, because setting up rows and active nodes may broadcast too.
struct Recorder : Tarvo::CListener {
  std::vector<std::string> heard;
  void HandleBroadcast(const Tarvo::CBroadcast& b, Tarvo::CBroadcaster*) override {
    heard.push_back(b.GetWhat().GetName().ToUTF8String());
  }
};

Tarvo::CInputSample Click(std::int32_t x, std::int32_t y) {
  return Tarvo::CInputSample(Tarvo::CPointL{x, y}, {}, Tarvo::CTimeStamp::Now(), Tarvo::PrimaryButtonID(),
                             Tarvo::MouseDownID());
}

class ImageSetTest : public kst::test::DialogTestFolder {
 protected:
  // The order matters: the headless state is reset before anything uses it, the application has
  // its project before the list is built, and the list needs the window as its parent. The
  // listener is added last, so nothing sent during Initialize is recorded.
  void SetUp() override {
    DialogTestFolder::SetUp();
    KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&Tarvo::GetPlatformDesktopHost());
    application_ = std::make_unique<Application>();
    application_->SetProject(kst::WorkProjectManager::Get().NewProject());
    host_ = std::make_unique<Host>();
    // Held as a plain pointer and never deleted here: the list belongs to the host window and is
    // gone once host_ is reset.
    list_ = new ImageSet(host_.get(), Tarvo::CRectL{0, 0, 300, 400});
    list_->Initialize();
    list_->AddListener(&recorder_);
  }
  void TearDown() override {
    // The window goes first, taking the list with it, because the list points to nodes of the
    // application's tree. Questions still recorded are then drained so that they cannot count in
    // the next test.
    host_.reset();
    application_.reset();
    KestrinHeadlessTakeMessageBoxes();
    KestrinHeadlessReset();
    DialogTestFolder::TearDown();
  }

  kst::ImageSetTree& Tree() { return *application_->GetImageSetTree(); }
  // The name doubles as the camera model. A focal length of 0 is left for nodes that are not image
  // sets.
  ParentNode* Add(ParentNode* parent, const char* name, float focal = 0, int32_t kind = ParentNode::kGroup) {
    ExifData e;
    e.Make = CString("Tolvek");
    e.Model = CString(name);
    e.FocalLength = focal;
    e.FNumber = 4;
    auto* node = new ParentNode(CString(name), kind, e);
    parent->AddChild(node);
    return node;
  }
  // A profile with image sets of the given sizes, one group each.
  ParentNode* Profile(const char* model, std::vector<int> sizes) {
    ParentNode* profile = Add(Tree().GetRoot(), model);
    for (size_t s = 0; s < sizes.size(); ++s) {
      ParentNode* group = Add(Add(profile, "ImageSet", 10.0f * (s + 1)), "Focus Distance Group - 1");
      for (int i = 0; i < sizes[s]; ++i)
        Add(group, ("Ilsa_" + std::to_string(s) + "_" + std::to_string(i)).c_str(), 0, ParentNode::kImage);
    }
    return profile;
  }
  // The tick box of the row showing `node`, in the list's coordinates.
  void ClickTick(ParentNode* node) {
    kst::ImageSetNode* row = list_->FindRow(node);
    ASSERT_NE(row, nullptr);
    std::int32_t top = 0;
    ASSERT_TRUE(row->GetTop(&top));
    const Tarvo::CRectL box = row->TickBox();
    list_->PressPrimary(Click(box.left + 3, top + box.top + 3));
  }

  std::unique_ptr<Application> application_;
  std::unique_ptr<Host> host_;
  ImageSet* list_ = nullptr;
  Recorder recorder_;
};

TEST_F(ImageSetTest, FirstImportActivatesAndTicksTheLargestSet) {
  Profile("Marren 5", {2});
  ParentNode* second = Profile("Marren 7", {1, 3, 3});
  // Folded before the first refresh, so that only the activation can have opened it again.
  second->Folded = true;
  // A count of 1 is what makes the next refresh treat the tree as a first import; the same refresh
  // with 2 leaves the active node alone.
  Tree().AddCount = 1;
  list_->Refresh(false);
  ParentNode* largest = second->Children[1];  // the first of the two with three
  EXPECT_EQ(list_->GetActiveNode(), largest);
  EXPECT_EQ(largest->CheckState, ParentNode::kTicked);
  EXPECT_EQ(largest->Children[0]->Children[0]->CheckState, ParentNode::kTicked);
  // Only one of the three sets was ticked, so the profile above it is partly ticked.
  EXPECT_EQ(second->CheckState, ParentNode::kPartlyTicked);
  EXPECT_FALSE(second->Folded);  // its profile row was unfolded
  EXPECT_EQ(recorder_.heard.back(), "Project/Messaging/ActiveImageChanged");

  // Not the first import: the active node stays.
  Tree().AddCount = 2;
  list_->Refresh(false);
  EXPECT_EQ(list_->GetActiveNode(), largest);
}

TEST_F(ImageSetTest, TickClicksPropagateAndAreRefusedWhileGenerating) {
  ParentNode* first = Profile("Marren 5", {2, 1});
  ParentNode* other = Profile("Marren 7", {1});
  // Not a first import, so the refresh picks no active node and ticks nothing; the test sets both
  // itself.
  Tree().AddCount = 2;
  list_->Refresh(false);
  list_->SetActive(first->Children[0], false);
  ParentNode::SetTickState(first, ParentNode::kTicked, true);
  recorder_.heard.clear();

  // The profile starts out ticked, so the click clears it and everything below, down to the image
  // of its second set. The active set lies under it, which is why the change is broadcast.
  ClickTick(first);
  EXPECT_EQ(first->CheckState, ParentNode::kNotTicked);
  EXPECT_EQ(first->Children[1]->Children[0]->Children[0]->CheckState, ParentNode::kNotTicked);
  EXPECT_EQ(recorder_.heard, (std::vector<std::string>{"Project/Messaging/CheckedNodeStateChanged"}));

  recorder_.heard.clear();
  ClickTick(other);  // not above the active set: no broadcast
  EXPECT_EQ(other->CheckState, ParentNode::kTicked);
  // One profile is cleared and the other ticked, so the root is updated to partly ticked even
  // though nothing was broadcast.
  EXPECT_EQ(Tree().GetRoot()->CheckState, ParentNode::kPartlyTicked);
  EXPECT_TRUE(recorder_.heard.empty());

  application_->SetMode(Application::kGenerating);
  ClickTick(other);
  // This set is the active one, so its tick would be broadcast if it were accepted. The silence
  // shows that the click was refused, not merely left unannounced.
  ClickTick(first->Children[0]);
  EXPECT_EQ(other->CheckState, ParentNode::kTicked);
  EXPECT_EQ(first->Children[0]->CheckState, ParentNode::kNotTicked);
  EXPECT_TRUE(recorder_.heard.empty());
}

TEST_F(ImageSetTest, BuiltFromTheMainWindowsLayout) {
  const char* layout =
      "ImageSetPane(view_id: 'Project/BrowserWindow/ImageSetPane', placement: place_column, margin: 0, spacing: 0) {\n"
      "  ImageSet(view_id: 'Project/BrowserWindow/ImageSet', width: 280, height: 250);\n"
      "}\n";
  // The layout names the classes as text, so this works only while both can be created by name.
  // The casts check that the right types came out.
  auto* pane = dynamic_cast<kst::ImageSetPane*>(Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout), host_.get()));
  ASSERT_NE(pane, nullptr);
  auto* list = dynamic_cast<ImageSet*>(pane->FindSubViewByID(Tarvo::CObjID("Project/BrowserWindow/ImageSet"), true));
  ASSERT_NE(list, nullptr);
  ParentNode* profile = Profile("Marren 5", {2});
  Tree().AddCount = 1;
  // This is a second list next to the fixture's own, and the test never calls Initialize on it. It
  // finds the application's tree by itself and activates the first import's set.
  list->Refresh(false);
  EXPECT_EQ(list->GetActiveNode(), profile->Children[0]);
  EXPECT_NE(list->FindRow(profile), nullptr);
}

TEST_F(ImageSetTest, KeysFoldUnfoldAndClimb) {
  ParentNode* first = Profile("Marren 5", {1, 2});
  list_->Refresh(false);
  // The keys are passed straight to HandleKey, but the list is made the target first, as it would
  // be when a user types.
  list_->BecomeTarget(true);
  ASSERT_TRUE(list_->IsTarget());
  const auto key = [this](UINT vk, bool control = false) {
    const Tarvo::CKeyModifiers modifiers =
        control ? Tarvo::CKeyModifiers(Tarvo::CKeyModifiers::kControl) : Tarvo::CKeyModifiers();
    return list_->HandleKey(Tarvo::CKeyboardMessage(MSG{nullptr, WM_KEYDOWN, vk, 1, 0, {0, 0}}, modifiers, false));
  };
  list_->SetActive(first, false);
  kst::ImageSetNode* row = list_->FindRow(first);
  EXPECT_TRUE(key(VK_LEFT));
  EXPECT_TRUE(first->Folded);
  EXPECT_FALSE(row->IsExpanded());
  // A key with nothing to do still returns true.
  EXPECT_TRUE(key(VK_LEFT));  // already folded: consumed, nothing changes
  EXPECT_TRUE(first->Folded);
  EXPECT_TRUE(key(VK_RIGHT));
  EXPECT_FALSE(first->Folded);
  EXPECT_TRUE(row->IsExpanded());
  EXPECT_TRUE(key(VK_RIGHT));
  EXPECT_TRUE(row->IsExpanded());

  // Arrow navigation makes the next row the active node.
  EXPECT_TRUE(key(VK_DOWN));
  EXPECT_EQ(list_->GetActiveNode(), first->Children[0]);
  EXPECT_TRUE(key(VK_DOWN, true));  // swallowed
  EXPECT_EQ(list_->GetActiveNode(), first->Children[0]);
  // Control with Up climbs to the parent, here from the set to its profile, while Control with
  // Down is consumed without moving.
  EXPECT_TRUE(key(VK_UP, true));
  EXPECT_EQ(list_->GetActiveNode(), first);
  EXPECT_TRUE(key(VK_UP, true));  // never up to the root row
  EXPECT_EQ(list_->GetActiveNode(), first);
}

TEST_F(ImageSetTest, RelaysOutOnlyForTheGroupSheetsTickChanges) {
  ParentNode* first = Profile("Marren 5", {1});
  list_->Refresh(false);
  // The context menu mode serves as the marker: it stays while a broadcast is ignored and falls
  // back to normal when the list lays itself out again.
  list_->MarkContextRow(first);
  Tarvo::CBroadcaster groups;
  groups.AddListener(list_);
  // The message is the same both times and only the sender differs, so the list has to look at who
  // sent it.
  groups.Broadcast(Tarvo::CBroadcast(Tarvo::CObjID("Project/Messaging/CheckedNodeStateChanged"),
                                     Tarvo::CObjID("Project/Thumbnail"), 0));
  EXPECT_EQ(list_->GetMode(), ImageSet::kContextMenu);
  groups.Broadcast(Tarvo::CBroadcast(Tarvo::CObjID("Project/Messaging/CheckedNodeStateChanged"),
                                     Tarvo::CObjID("Project/BrowserWindow/CustomSet"), 0));
  EXPECT_EQ(list_->GetMode(), ImageSet::kNormal);
  // The local broadcaster is destroyed before the list, so the link is undone by hand.
  groups.RemoveListener(list_);
}

TEST_F(ImageSetTest, RemovalsAskAndMoveTheActiveNodeUp) {
  ParentNode* first = Profile("Marren 5", {2, 1});
  ParentNode* other = Profile("Marren 7", {1});
  Tree().AddCount = 2;
  list_->Refresh(false);
  ParentNode* set = first->Children[0];
  list_->SetActive(set, false);

  // The answer has to be queued before the call, because the question is asked and answered inside
  // it.
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  list_->RemoveImageSet();
  EXPECT_EQ(first->Children.size(), 2u);
  // Taking the boxes also empties the record, so the next check sees only questions asked after
  // this point.
  EXPECT_EQ(KestrinHeadlessTakeMessageBoxes().size(), 1u);

  application_->SetMode(Application::kGenerating);  // refused without a question
  list_->RemoveImageSet();
  EXPECT_TRUE(KestrinHeadlessTakeMessageBoxes().empty());
  application_->SetMode(Application::kIdle);

  // The context menu's command, the way a user meets it.
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  EXPECT_TRUE(list_->HandleCommand(Tarvo::CCommandMessage(nullptr, Tarvo::CObjID("Project/ImageMenu/DeleteImage"))));
  EXPECT_EQ(first->Children.size(), 1u);
  // The active set itself was removed, so the active node moves up to the profile that held it.
  EXPECT_EQ(list_->GetActiveNode(), first);
  EXPECT_EQ(list_->FindRow(set), nullptr);

  // A context click on the profile holding the active node: the active node
  // leaves with it, and nothing outside the tree is handed on.
  list_->SetActive(first->Children[0], false);
  // The marked row decides what is removed, not the active node: here the whole profile goes
  // although one of its sets is active.
  list_->MarkContextRow(first);
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  list_->RemoveImageSet();
  EXPECT_EQ(Tree().GetRoot()->Children, (std::vector<ParentNode*>{other}));
  // The removed profile's parent is the root, which does not become the active node, so none is
  // left.
  EXPECT_EQ(list_->GetActiveNode(), nullptr);
  EXPECT_EQ(list_->GetMode(), ImageSet::kNormal);

  // Context click on a profile that does not hold the active node.
  list_->SetActive(other->Children[0], false);
  ParentNode* third = Profile("Marren 9", {1});
  // The new profile has no row until the list is refreshed, and it needs one before it can be
  // marked.
  list_->Refresh(true);
  list_->MarkContextRow(third);
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  list_->RemoveImageSet();
  // The active set is outside the removed profile, so it stays active.
  EXPECT_EQ(list_->GetActiveNode(), other->Children[0]);
  EXPECT_EQ(Tree().GetRoot()->Children.size(), 1u);
}

}  // namespace
