// Size bars and size boxes: drags driven by injected input with hard and
// soft limits and the settling on release, snapping by double-click and by
// dragging, the animated snap, positions, builder sizes, and the size box's
// grip, filler mode and live resize.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CMouseWait.h"
#include "framework/windows/CSizeBar.h"
#include "framework/windows/CSizeBox.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace size_bar_test {
namespace {

using test::HeadlessTest;
using test::SolidPane;
using test::TestWindow;

// Shared by the tests, which fill it before a press, and the tracker, which empties it during the
// drag.
std::vector<std::function<void()>> g_steps;

// A drag tracker that plays the steps above while its loop idles.
class ScriptedTracker : public CSizeBarTracker {
 public:
  using CSizeBarTracker::CSizeBarTracker;
  bool OnIdle(const CTimeStamp&) override {
    if (!g_steps.empty()) {
      // Copied and removed before it runs, so that a step is never played twice, and one step for
      // each idle call, so that each move is handled before the next.
      auto step = g_steps.front();
      g_steps.erase(g_steps.begin());
      step();
    }
    return true;
  }
};

class ScriptedBar : public CSizeBar {
 public:
  using CSizeBar::CSizeBar;
  CSizeBarTracker* MakeTracker() override {
    // The tracker gets the two panes as the bar finds them by ID, and the direction the bar moves
    // in.
    auto* tracker = new ScriptedTracker(this, FindLeftPane(), FindRightPane(), MovesHorizontally());
    // The steps, the release among them, are played from idle calls. A tracker that did not ask
    // for those would wait for a release that never comes.
    tracker->SetWantsIdle(true);
    return tracker;
  }
};

// A window at (100, 100), 300 x 200: the left pane 150 wide, a 7-wide
// vertical bar, the right pane 143 wide.
struct SplitWindow {
  SplitWindow(std::int32_t limit, std::int32_t leftMin, std::int32_t rightMin, std::int32_t snap = kSizeBar_SnapNone,
              bool animated = false) {
    // The bar is given IDs, not pointers, so the panes must carry the same IDs for it to find
    // them.
    left->SetID(CObjID("left"));
    right->SetID(CObjID("right"));
    bar = new ScriptedBar(&window, CRectL(150, 0, 157, 200), 0, kBind_Fixed, CObjID("bar"), CObjID("left"),
                          CObjID("right"), kSizeBar_Vertical, snap, limit, leftMin, rightMin, animated);
    window.BeginExecution();
    HeadlessTest::Drain();
  }
  ~SplitWindow() { window.EndExecution(); }
  // A closed pane is hidden, and counts as width 0 here whatever its frame says.
  std::int32_t LeftWidth() const { return left->IsShown() ? left->GetFrameWidth() : 0; }
  std::int32_t RightWidth() const { return right->IsShown() ? right->GetFrameWidth() : 0; }
  // Declared before the panes because their initialisers use the window's address; members are
  // built in the order they are declared.
  TestWindow window{100, 100, 300, 200, 0xE0E0E0, kWin_CanTarget};
  SolidPane* left = new SolidPane(&window, CRectL(0, 0, 150, 200), 0x30A030);
  SolidPane* right = new SolidPane(&window, CRectL(157, 0, 300, 200), 0x3030A0);
  ScriptedBar* bar = nullptr;
};

class SizeBarTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    KestrinHeadlessSetClock(10000);
    // Drops steps that an earlier test may have left unplayed.
    g_steps.clear();
  }
  // A press at client (x, y), on the bar, moves by each dx, a release.
  static void DragBar(std::vector<int> moves, int x = 153, int y = 100) {
    KestrinHeadlessAdvanceClock(1000);
    // Each move is measured from the press point, not from the move before: {-20, -57} ends at -57
    // and leaves the left pane 150 - 57 = 93 wide. Steps are appended, so those a test has already
    // queued run first.
    for (int dx : moves) g_steps.push_back([x, dx, y] { KestrinHeadlessMouseMove(100 + x + dx, 100 + y); });
    g_steps.push_back([] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); });
    KestrinHeadlessMouseMove(100 + x, 100 + y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    // Returns after the whole drag, since the bar's loop runs inside it until the last step
    // releases the button.
    Pump();
    EXPECT_TRUE(g_steps.empty());
    g_steps.clear();
  }
  static void DoubleClick(int x, int y) {
    KestrinHeadlessAdvanceClock(1000);
    KestrinHeadlessMouseMove(100 + x, 100 + y);
    // Each release is already in when its press starts the drag's loop,
    // so that loop ends at once.
    for (int i = 0; i < 2; ++i) {
      // The long advance above separates this from earlier clicks; the two presses are just 50
      // apart and so count as one double click.
      KestrinHeadlessAdvanceClock(50);
      KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
      KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
      Pump();
    }
  }
};

TEST_F(SizeBarTest, DragsKeepToTheLimits) {
  // The two widths add up to 300 - 7 = 293. A soft limit settles on release: 150 - 70 = 80 is over
  // half the minimum of 100 and opens to 100, while 150 - 110 = 40 is under half and closes. A
  // hard limit just stops, so a drag of 200 against a right minimum of 50 ends at 293 - 50 = 243.
  struct Case {
    const char* name;
    std::int32_t limit, leftMin, rightMin;
    std::vector<int> moves;
    std::int32_t left, right;
  } cases[] = {
      {"free drag", kSizeBar_LimitNone, 0, 0, {-20, -57}, 93, 200},
      {"never below nothing", kSizeBar_LimitNone, 0, 0, {-500}, 0, 293},
      {"nor on the right", kSizeBar_LimitNone, 0, 0, {500}, 293, 0},
      {"hard stops at 100", kSizeBar_LimitHard, 100, 0, {-30, -200}, 100, 193},
      {"hard on the right", kSizeBar_LimitHard, 0, 50, {200}, 243, 50},
      {"soft sticks within 10", kSizeBar_LimitSoft, 100, 0, {-57}, 100, 193},
      {"soft at 80 opens to 100", kSizeBar_LimitSoft, 100, 0, {-70}, 100, 193},
      {"soft at 40 closes", kSizeBar_LimitSoft, 100, 0, {-110}, 0, 293},
      {"soft at 8 closes", kSizeBar_LimitSoft, 100, 0, {-142}, 0, 293},
      {"soft right at 30 closes", kSizeBar_LimitSoft, 0, 100, {113}, 293, 0},
      {"no kind acts soft", kSizeBar_LimitNone, 100, 0, {-57}, 100, 193},
      {"far from the minimum", kSizeBar_LimitSoft, 100, 0, {-20}, 130, 163},
  };
  for (const Case& c : cases) {
    SplitWindow w(c.limit, c.leftMin, c.rightMin);
    DragBar(c.moves);
    EXPECT_EQ(w.LeftWidth(), c.left) << c.name;
    EXPECT_EQ(w.RightWidth(), c.right) << c.name;
    // The left pane starts at 0, so the bar's position is the left width, also when that pane is
    // closed.
    EXPECT_EQ(w.bar->GetPosition(), c.left) << c.name;
    EXPECT_EQ(w.left->IsShown(), c.left > 0) << c.name;
  }
}

TEST_F(SizeBarTest, TheWindowIsResizingOnlyWhileTheBarIsDragged) {
  SplitWindow w(kSizeBar_LimitSoft, 100, 0);
  bool during = false;
  // Queued before DragBar adds its own steps, so it runs first, inside the drag's loop with the
  // button still down.
  g_steps.push_back([&] { during = w.window.IsResizing(); });
  DragBar({-70});  // settles at the minimum after the release
  EXPECT_TRUE(during);
  EXPECT_FALSE(w.window.IsResizing());
  EXPECT_EQ(w.LeftWidth(), 100);
}

TEST_F(SizeBarTest, SoftLimitWhileDragging) {
  // The displacement a drag asks for, and what the limit makes of it.
  struct Case {
    std::int32_t limit, leftMin, asked, given;
  } cases[] = {
      {kSizeBar_LimitSoft, 100, -57, -50},    // 93 -> 100
      {kSizeBar_LimitSoft, 100, -43, -50},    // 107 -> 100
      {kSizeBar_LimitSoft, 100, -70, -70},    // 80 stays
      {kSizeBar_LimitSoft, 100, -142, -150},  // 8 -> 0
      {kSizeBar_LimitHard, 100, -70, -50},   {kSizeBar_LimitHard, 100, 30, 30}, {kSizeBar_LimitSoft, 0, -142, -142},
  };
  for (const Case& c : cases) {
    SplitWindow w(c.limit, c.leftMin, 0);
    // The tracker is used directly, without a loop or input. OnBegin has to come first, as the
    // displacements count from where the drag began.
    CSizeBarTracker tracker(w.bar, w.left, w.right, true);
    ASSERT_TRUE(tracker.OnBegin());
    std::int32_t d = c.asked;
    // The displacement is passed by reference and changed in place.
    tracker.LimitDelta(d);
    EXPECT_EQ(d, c.given) << c.limit << " " << c.asked;
  }
}

TEST_F(SizeBarTest, DoubleClickTogglesTheSnap) {
  SplitWindow w(kSizeBar_LimitNone, 0, 0, kSizeBar_SnapLeft);
  DoubleClick(153, 100);
  EXPECT_TRUE(w.bar->IsSnapped());
  EXPECT_EQ(w.LeftWidth(), 0);
  EXPECT_FALSE(w.left->IsShown());
  EXPECT_EQ(w.RightWidth(), 293);
  // Snapping moved the bar to 0..7, so the second double click has to go there. It brings back the
  // 150 the pane had before the snap.
  DoubleClick(3, 100);  // the bar now sits at the left edge
  EXPECT_FALSE(w.bar->IsSnapped());
  EXPECT_EQ(w.LeftWidth(), 150);
  EXPECT_TRUE(w.left->IsShown());
  // A disabled bar neither toggles nor takes the double click.
  w.bar->Disable();
  DoubleClick(153, 100);
  EXPECT_FALSE(w.bar->IsSnapped());
  EXPECT_EQ(w.LeftWidth(), 150);
  // Returning false leaves the click unclaimed. The enabled bar below does the same with a triple
  // click, so only a double click toggles.
  EXPECT_FALSE(w.bar->MultiClickPrimary(CInputSample(), 2));
  w.bar->Enable();
  EXPECT_FALSE(w.bar->MultiClickPrimary(CInputSample(), 3));
}

TEST_F(SizeBarTest, SnapRightAndDraggingShut) {
  {
    SplitWindow w(kSizeBar_LimitNone, 0, 0, kSizeBar_SnapRight);
    w.bar->ToggleSnap();
    EXPECT_EQ(w.RightWidth(), 0);
    // The saved size belongs to the pane on the snap side, here the right one: 300 - 157 = 143.
    EXPECT_EQ(w.bar->GetSavedSize(), 143);
    w.bar->ToggleSnap();
    EXPECT_EQ(w.RightWidth(), 143);
  }
  {
    // A drag that closes the snap side counts as a snap.
    SplitWindow w(kSizeBar_LimitNone, 0, 0, kSizeBar_SnapLeft);
    DragBar({-400});
    EXPECT_TRUE(w.bar->IsSnapped());
    // The size kept is the one from before the drag, not one passed on the way to 0. Otherwise the
    // next toggle would open the pane to a sliver.
    EXPECT_EQ(w.bar->GetSavedSize(), 150);
    w.bar->ToggleSnap();
    EXPECT_EQ(w.LeftWidth(), 150);
    // A drag that moves the bar clears it; one that does not keeps it.
    w.bar->ToggleSnap();
    // The bar is snapped at 0..7, so the press goes to 3. A press and release without movement
    // must not count as opening it.
    DragBar({0}, 3);
    EXPECT_TRUE(w.bar->IsSnapped());
  }
  {
    SplitWindow w(kSizeBar_LimitNone, 0, 0, kSizeBar_SnapLeft);
    w.bar->ToggleSnap();
    KestrinHeadlessAdvanceClock(1000);
    // These are screen positions: the window lies at 100, so the press is at 3 on the snapped bar
    // and the move goes to 43. The 40 between them becomes the width of the left pane, and the
    // snap is cleared.
    KestrinHeadlessMouseMove(100 + 3, 150);
    g_steps = {[] { KestrinHeadlessMouseMove(100 + 43, 150); }, [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    EXPECT_FALSE(w.bar->IsSnapped());
    EXPECT_EQ(w.LeftWidth(), 40);
  }
}

TEST_F(SizeBarTest, AnimatedSnapLandsExactly) {
  // With the clock standing still the slide gives up after its frames;
  // with the real clock it runs for a tenth of a second and draws on the
  // way. Either way the bar ends where it belongs.
  for (bool realClock : {false, true}) {
    if (realClock) KestrinHeadlessUseSystemClock();
    SplitWindow w(kSizeBar_LimitNone, 0, 0, kSizeBar_SnapLeft, true);
    // Clears the draw count, so that the check below sees only drawing done by the slide and not
    // by opening the window.
    w.right->Reset();
    w.bar->ToggleSnap();
    EXPECT_EQ(w.LeftWidth(), 0) << realClock;
    EXPECT_EQ(w.RightWidth(), 293) << realClock;
    if (realClock) {
      EXPECT_GT(w.right->draws, 0);
    }
    w.bar->ToggleSnap();
    EXPECT_EQ(w.LeftWidth(), 150) << realClock;
  }
}

TEST_F(SizeBarTest, SetPositionMovesBothPanes) {
  SplitWindow w(kSizeBar_LimitNone, 0, 0);
  // The positions are applied in turn to one bar, so they also show a closed pane coming back: 0
  // hides the left pane, 293 shows it again and hides the right one, and 150 restores both. The
  // frame widths are read directly here, hidden or not.
  struct Case {
    std::int32_t position, left, right;
    bool leftShown, rightShown;
  } cases[] = {
      {60, 60, 233, true, true}, {0, 0, 293, false, true}, {293, 293, 0, true, false}, {150, 150, 143, true, true}};
  for (const Case& c : cases) {
    w.bar->SetPosition(c.position);
    EXPECT_EQ(w.bar->GetPosition(), c.position);
    EXPECT_EQ(w.left->GetFrameWidth(), c.left);
    EXPECT_EQ(w.right->GetFrameWidth(), c.right);
    EXPECT_EQ(w.left->IsShown(), c.leftShown);
    EXPECT_EQ(w.right->IsShown(), c.rightShown);
  }
  // Without one of the panes nothing moves.
  CSizeBar lone(&w.window, CRectL(0, 0, 7, 10), 0, kBind_Fixed, CObjID(), CObjID("left"), CObjID("none"),
                kSizeBar_Vertical, kSizeBar_SnapLeft, 0, 0, 0, false);
  lone.SetPosition(40);
  lone.ToggleSnap();
  EXPECT_EQ(lone.GetPosition(), 0);
  EXPECT_FALSE(lone.IsSnapped());
}

TEST_F(SizeBarTest, HorizontalBarsMoveVertically) {
  TestWindow window(100, 100, 200, 200);
  auto* top = new SolidPane(&window, CRectL(0, 0, 200, 100), 0x30A030);
  top->SetID(CObjID("top"));
  auto* bottom = new SolidPane(&window, CRectL(0, 107, 200, 200), 0x3030A0);
  bottom->SetID(CObjID("bottom"));
  // For a horizontal bar the left ID names the pane above and the right ID the one below, so
  // snapping right closes the bottom pane.
  auto* bar = new CSizeBar(&window, CRectL(0, 100, 200, 107), 0, kBind_Fixed, CObjID(), CObjID("top"), CObjID("bottom"),
                           kSizeBar_Horizontal, kSizeBar_SnapRight, 0, 0, 0, false);
  // The bar is 7 across its thickness and at least 11 along its length; a vertical bar has the two
  // the other way round.
  EXPECT_EQ(bar->GetMinSize(), (CPointL{11, 7}));
  bar->SetPosition(40);
  EXPECT_EQ(top->GetFrameHeight(), 40);
  // The bar now takes 40..47, and the bottom pane begins right below it. Closing that pane later
  // puts the bar at 200 - 7 = 193.
  EXPECT_EQ(bottom->GetFrameInSuper(), CRectL(0, 47, 200, 200));
  bar->ToggleSnap();
  EXPECT_EQ(bar->GetPosition(), 193);
  EXPECT_FALSE(bottom->IsShown());
}

TEST_F(SizeBarTest, BuilderSizesAndConstants) {
  RegisterFrameworkBuilders();
  CLayoutContext context;
  struct Case {
    std::int32_t orientation, width, height;
  } cases[] = {{kSizeBar_Vertical, 7, 11}, {kSizeBar_Horizontal, 11, 7}};
  for (const Case& c : cases) {
    CLayoutItem item("CSizeBar");
    item.Set("orientation", c.orientation);
    context.SetItem(item);
    GetSizeBarBuilder().AdjustSize(nullptr, context);
    EXPECT_EQ(item.width, c.width);
    EXPECT_EQ(item.height, c.height);
  }
  GetSizeBarBuilder().DefineConstants(context);
  CLayoutItem item("CSizeBar");
  item.left = item.top = 0;
  item.width = 7;
  item.height = 50;
  // The kinds are given as text naming the constants, and the checks read them back as the numeric
  // values.
  item.Set("limit_kind", "kSizeBar_LimitHard").Set("snap_direction", "kSizeBar_SnapRight");
  item.Set("left_id", "a").Set("right_min", 30).Set("animated", "true");
  CSizeBar bar(nullptr, item);
  EXPECT_EQ(bar.GetLimitKind(), kSizeBar_LimitHard);
  EXPECT_EQ(bar.GetSnapDirection(), kSizeBar_SnapRight);
  EXPECT_EQ(bar.GetRightMin(), 30);
  EXPECT_TRUE(bar.IsAnimated());
  CLayoutItem box("CSizeBox");
  context.SetItem(box);
  GetSizeBoxBuilder().AdjustSize(nullptr, context);
  EXPECT_EQ(box.width, 16);
  EXPECT_EQ(box.height, 16);
}

// ------------------------------------------------------------ size box

std::vector<std::string> g_log;

class RecordingResizer : public CTracker {
 public:
  explicit RecordingResizer(CWindow& window) : CTracker(0u, &window) {}
  // Logs where the resize would start and returns at once, so the window keeps its size and no
  // loop waits for input.
  void Track(const CInputSample& sample) override {
    g_log.push_back("resize from " + std::to_string(sample.position.x) + "," + std::to_string(sample.position.y));
  }
};

class RecordingResizerMaker : public CLiveResizerMaker {
 public:
  CTracker* MakeResizer(CWindow& window) override { return new RecordingResizer(window); }
};

class CommandPane : public CPane {
 public:
  CommandPane(CView* super, const CRectL& frame) : CPane(super, frame, 0, kBind_Fixed, CObjID()) {}
  // Sits above the size box and receives its begin and end commands. It claims every command, so
  // none goes further up.
  bool HandleCommand(const CCommandMessage& m) override {
    if (m.GetID() == CSizeBox::BeginMessageID()) g_log.push_back("begin");
    if (m.GetID() == CSizeBox::EndMessageID()) g_log.push_back("end");
    return true;
  }
};

TEST_F(SizeBarTest, SizeBoxGripAndFiller) {
  RecordingResizerMaker maker;
  CLiveResizerMaker::Install(&maker);
  // The grip case fixes the order: begin is sent before the resizer tracks and end after it. The
  // logged 292,192 is a screen position, the window's 100 plus the press at 192,92, which lies
  // inside the box.
  struct Case {
    const char* name;
    bool filler, maximized, disabled;
    std::vector<std::string> log;
  } cases[] = {
      {"grip", false, false, false, {"begin", "resize from 292,192", "end"}},
      {"filler", true, false, false, {}},
      {"maximized window", false, true, false, {}},
      {"disabled", false, false, true, {}},
  };
  for (const Case& c : cases) {
    g_log.clear();
    TestWindow window(100, 100, 200, 100);
    auto* holder = new CommandPane(&window, CRectL(0, 0, 200, 100));
    auto* box = new CSizeBox(holder, CRectL(184, 84, 200, 100), 0, kBind_FixedBottomRight, CObjID(), true, c.filler);
    window.BeginExecution();
    Drain();
    if (c.maximized) window.SetMaximized();
    if (c.disabled) box->Disable();
    // Being a filler plays no part in this: a filler reports an active grip, yet its press logs
    // nothing.
    EXPECT_EQ(box->IsGripActive(), !c.maximized && !c.disabled) << c.name;
    KestrinHeadlessAdvanceClock(1000);
    KestrinHeadlessMouseMove(100 + 192, 100 + 92);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Drain();
    EXPECT_EQ(g_log, c.log) << c.name;
    window.EndExecution();
  }
  // The maker is local to this test, so it is taken out before it goes out of scope.
  CLiveResizerMaker::Install(nullptr);
  // Outside a window a box does nothing at all.
  CSizeBox lone(nullptr, CRectL(0, 0, 16, 16), 0, kBind_Fixed, CObjID(), true, false);
  EXPECT_FALSE(lone.IsGripActive());
  g_log.clear();
  // Without a super there is no window to resize and nobody to tell, so not even the begin command
  // is logged.
  lone.PressPrimary(CInputSample());
  EXPECT_TRUE(g_log.empty());
}

}  // namespace
}  // namespace size_bar_test
}  // namespace Tarvo
