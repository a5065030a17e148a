// Tab docking: tab panes and their names, enclosures, docks sharing a
// stack's height, collapsing by double click, and the size box's flexible
// dock.
#include <gtest/gtest.h>

#include <climits>

#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEnclosurePane.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CTabStack.h"
#include "framework/windows/CSizeBox.h"
#include "tests/framework/widgets/TabDockHost.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::TestEnclosure;
using test::TestHost;
using test::WidgetTest;

// Drives real docks through a test host and enclosure, and checks the resulting frames, records
// and panes. A test adds its records first, then Make sizes an enclosure so that a chosen number
// of content pixels remains, fills the docks from the host and lets pending window work finish.
// Clicks and size box commands then go to the docks. The host owns the records and the enclosure
// the views, so where a test rebuilds its arrangement, the enclosure goes before the records.
class TabDockTest : public WidgetTest {
 protected:
  // The enclosure's pane sits in the test window, so it is deleted before the base class tears
  // down.
  void TearDown() override {
    enclosure.reset();
    WidgetTest::TearDown();
  }
  // An enclosure whose stack leaves `content` pixels to share among
  // `docks` docks.
  TestEnclosure* Make(std::int32_t docks, std::int32_t content, bool floating = false) {
    // Every dock adds its chrome to the content, and the last dock's grip hangs outside the
    // enclosure, so its height is taken off. With a chrome of 23 and a grip of 7, three docks
    // sharing 400 pixels need 400 - 7 + 69 = 462.
    const std::int32_t height = content - CTabDock::kGripHeight + docks * CTabDock::kChromeHeight;
    enclosure = std::make_unique<TestEnclosure>(window.get(), &host, CRectL{10, 10, 310, 10 + height}, floating, 0);
    enclosure->Fill(docks);
    window->UpdateNow();
    test::PumpWaiting();
    return enclosure.get();
  }
  CTabDock* Dock(std::int32_t i) const { return enclosure->GetStack()->GetDockAt(i); }
  static std::int32_t Content(const CTabDock* dock) { return dock->GetFrameHeight() - CTabDock::kChromeHeight; }
  // A point near the right end of the tab, in the coordinates of the dock, which is the view that
  // receives the clicks.
  static CPointL OnTab(const CTabPane* pane) {
    const CRectL r = pane->GetTabRect();
    return CPointL{r.right - 15, r.top + 7};
  }
  // The tab rectangle is read again for the second press, so the point stays on the tab if the
  // first press changes the bar.
  void DoubleClick(const CTabPane* pane) {
    Click(pane->GetDock(), OnTab(pane));
    Click(pane->GetDock(), OnTab(pane), false, 50);
  }
  // Declared before the enclosure, which keeps a plain pointer to it, and so destroyed after it.
  TestHost host;
  std::unique_ptr<TestEnclosure> enclosure;
};

TEST_F(TabDockTest, TabPanesAreNamedByTheirNumberUnlessTheLayoutNamesThem) {
  auto* record = host.Add(0, 0, 3, 50);
  auto* named = host.Add(0, 0, 3, 50);
  {
    // A pane loaded from a layout takes its record from the scope in force, since the layout text
    // itself names none. The scope must therefore surround the Load call.
    CTabPane::RecordScope scope(record);
    Load("CPane(width: 300, height: 200) { CTabPane(width: 120, height: 40); }");
  }
  CTabPane* pane = record->GetPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetDock(), nullptr);
  EXPECT_EQ(pane->GetHost(), nullptr);
  EXPECT_EQ(pane->GetFrameWidth(), 120) << "no dock: the ordinary layout frame";
  EXPECT_EQ(pane->GetFrameHeight(), 40);
  EXPECT_EQ(record->GetMinimumSize(), (CPointL{120, 40})) << "limits default to the interior";
  EXPECT_EQ(pane->GetID(), CTabPane::FamilyID("tarvo/tab/pane", 3));
  // Renumbering updates both sides: the generated ID follows the number, and so does the position
  // stored in the record.
  pane->SetNumber(5);
  EXPECT_EQ(pane->GetID(), CTabPane::FamilyID("tarvo/tab/pane", 5));
  EXPECT_EQ(record->GetLocation().position, 5);
  {
    CTabPane::RecordScope scope(named);
    Load("CPane() { CTabPane(view_id: 'mine', width: 80, height: 30, panel_min_y: 10, panel_max_y: 90); }");
  }
  CTabPane* mine = Find<CTabPane>("mine");
  ASSERT_EQ(mine, named->GetPane());
  // The panel limits replace only the heights. The width has none, so 80 from the layout serves as
  // both minimum and maximum.
  EXPECT_EQ(named->GetMinimumSize(), (CPointL{80, 10}));
  EXPECT_EQ(named->GetMaximumSize(), (CPointL{80, 90}));
  // An ID given by the layout survives renumbering, unlike the generated one above.
  mine->SetNumber(5);
  EXPECT_EQ(mine->GetID(), CObjID("mine"));
  // Disposing a pane lets its record go.
  delete mine;
  EXPECT_EQ(named->GetPane(), nullptr);
  // Without a record there is no pane.
  EXPECT_ANY_THROW(Load("CPane() { CTabPane(width: 80, height: 30); }"));
}

TEST_F(TabDockTest, AnEnclosurePaneFromALayoutOnlyPaintsItsBackground) {
  Load("CPane() { CTabEnclosurePane(view_id: 'e', height: 50, enclosure_index: 4); }");
  auto* pane = Find<CTabEnclosurePane>("e");
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetHost(), nullptr);
  EXPECT_EQ(pane->GetStack(), nullptr);
  EXPECT_EQ(pane->GetIndex(), 4);
  // The layout gives no width, so the pane falls back to 206, while its height of 50 is taken as
  // given.
  EXPECT_EQ(pane->GetFrameWidth(), 206);
  EXPECT_EQ(pane->GetSize(), (CPointL{206, 50}));
  EXPECT_EQ(pane->GetEnclosingWindow(), window.get());
}

TEST_F(TabDockTest, AnEnclosurePaneWithAHostStartsWithItsDocks) {
  host.docks = 2;
  host.Add(7, 0, 0, 60);
  // The first page of dock 1 is not marked current and the second one is, so a dock that simply
  // picked its first page would fail below.
  host.Add(7, 1, 0, 40, 10, 100000, false);
  host.Add(7, 1, 1, 40);
  CLayoutItem item;
  item.Set("enclosure_index", 7);
  item.left = 0;
  item.top = 0;
  item.width = 260;
  item.height = 300;
  auto* pane = new CTabEnclosurePane(window.get(), item, &host);
  CTabStack* stack = pane->GetStack();
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->CountDocks(), 2);
  EXPECT_EQ(stack->GetID(), CTabPane::FamilyID("tarvo/tab/stack", 7));
  EXPECT_EQ(stack->GetDockAt(1)->GetID(), CTabPane::FamilyID("tarvo/tab/dock", 1));
  EXPECT_EQ(stack->GetDockAt(1)->CountPanes(), 2);
  EXPECT_EQ(stack->GetDockAt(1)->GetCurrentPane(), host.records[2]->GetPane()) << "the marked record is current";
  EXPECT_FALSE(host.records[1]->IsCurrent());
  EXPECT_EQ(stack->GetFrameWidth(), 260);
  // The docks overrun the enclosure's height of 300 by the 7 pixels of the last grip.
  EXPECT_EQ(stack->GetDockAt(0)->GetFrameHeight() + stack->GetDockAt(1)->GetFrameHeight(), 307)
      << "the docks fill the enclosure, the last grip outside it";
  delete pane;
  // The records belong to the host and outlive the panes, so each must have dropped its pointer
  // when the pane was deleted.
  for (auto& r : host.records) EXPECT_EQ(r->GetPane(), nullptr);
}

TEST_F(TabDockTest, ANewDockIsItsChromeAndAnEmptyOnlyDockFillsItsEnclosure) {
  Make(1, 300);
  CTabStack* stack = enclosure->GetStack();
  // CreateDock does not add the dock to the stack's list, so the test deletes it itself.
  CTabDock* made = stack->CreateDock(9);
  EXPECT_EQ(made->GetFrameHeight(), 23);
  EXPECT_EQ(made->GetFrameWidth(), stack->GetFrameWidth());
  delete made;
  EXPECT_EQ(Content(Dock(0)), 300) << "empty, alone: any height";

  // A tab pane built from a layout item under a dock sits just below its
  // bar at the layout's size.
  auto* extra = host.Add(0, 0, 0, 10);
  CLayoutItem item;
  item.left = 0;
  item.top = 0;
  item.width = 120;
  item.height = 50;
  auto* built = new CTabPane(Dock(0), item, extra);
  // The bar takes the top 16 pixels, so a page 50 high runs from 16 to 66.
  EXPECT_EQ(built->GetFrameInSuper(), (CRectL{0, 16, 120, 66}));
  EXPECT_EQ(built->GetDock(), Dock(0));
  EXPECT_EQ(built->GetHost(), &host);
  EXPECT_EQ(extra->GetStoredSize(), (CPointL{120, 50}));
  delete built;
  host.records.clear();

  // A dock whose last page leaves is 206 by 0 until the stack lays out.
  host.Add(0, 1, 0, 80);
  CTabDock* dock = stack->AppendNewDock();
  ASSERT_EQ(dock->CountPanes(), 1);
  EXPECT_TRUE(dock->RemovePane(0, false));
  EXPECT_EQ(dock->GetCurrentPane(), nullptr);
  EXPECT_EQ(dock->GetFrameWidth(), 206);
  EXPECT_EQ(dock->GetFrameHeight(), 23);
  EXPECT_EQ(host.records[0]->GetPane(), nullptr);
}

TEST_F(TabDockTest, DocksShareTheHeightByWeightWithinTheirLimits) {
  struct Case {
    std::int32_t heights[3], lows[3], content, expected[3];
  };
  // Case by case: 400 splits 2:1:1; 100 splits evenly with the odd pixel going to the first dock;
  // three minimums of 150 need 450 and are kept although only 400 is there; a minimum of 200 takes
  // its share first and leaves 100 for the other two, 50 each.
  const Case cases[] = {
      {{100, 50, 50}, {10, 10, 10}, 400, {200, 100, 100}},
      {{40, 40, 40}, {10, 10, 10}, 100, {34, 33, 33}},
      {{100, 100, 100}, {150, 150, 150}, 400, {150, 150, 150}},
      {{100, 100, 100}, {10, 200, 10}, 300, {50, 200, 50}},
  };
  for (const Case& c : cases) {
    // The enclosure goes first, so that its panes are deleted while their records still exist.
    enclosure.reset();
    host.records.clear();
    for (std::int32_t i = 0; i < 3; ++i) host.Add(0, i, 0, c.heights[i], c.lows[i]);
    Make(3, c.content);
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(Content(Dock(i)), c.expected[i]) << c.content << " dock " << i;
    for (std::int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(host.records[static_cast<std::size_t>(i)]->GetStoredSize().y, c.expected[i]) << "the page reports it";
  }
}

TEST_F(TabDockTest, ADoubleClickCollapsesADockUnlessItIsTheLastExpandedOneOfADockedStack) {
  struct Case {
    std::int32_t docks;
    bool floating, collapses;
  };
  // A lone dock in a docked stack stays open. Floating the stack, or having a second expanded
  // dock, lifts that restriction.
  for (const Case c : {Case{1, false, false}, Case{1, true, true}, Case{2, false, true}}) {
    enclosure.reset();
    host.records.clear();
    for (std::int32_t i = 0; i < c.docks; ++i) host.Add(0, i, 0, 80);
    Make(c.docks, 200, c.floating);
    CTabPane* pane = host.records[0]->GetPane();
    ASSERT_NE(pane, nullptr);
    // Building the arrangement may already have reported layout changes, so only an increase from
    // here on counts.
    const int changes = enclosure->layoutChanges;
    const std::int32_t height = pane->GetFrameHeight();
    DoubleClick(pane);
    EXPECT_EQ(Dock(0)->IsCollapsed(), c.collapses) << c.docks << " floating " << c.floating;
    if (!c.collapses) continue;
    EXPECT_EQ(Dock(0)->GetFrameHeight(), 23);
    EXPECT_GT(enclosure->layoutChanges, changes);
    EXPECT_FALSE(pane->IsShown());
    // The press after a toggle starts a new sequence: two more make the
    // next double click, which expands.
    Click(Dock(0), OnTab(pane), false, 50);
    EXPECT_TRUE(Dock(0)->IsCollapsed()) << "a single press after a toggle";
    Click(Dock(0), OnTab(pane), false, 50);
    EXPECT_FALSE(Dock(0)->IsCollapsed());
    EXPECT_TRUE(pane->IsShown());
    // Collapsing must not write the hidden height into the record, because expanding restores the
    // page from it.
    EXPECT_EQ(host.records[0]->GetStoredSize().y, height) << "a collapsed page keeps its height";
    EXPECT_EQ(pane->GetFrameHeight(), height);
  }
}

TEST_F(TabDockTest, AClickOnABackTabSelectsItsPage) {
  host.Add(0, 0, 0, 80);
  host.Add(0, 0, 1, 60, 10, 100000, false);
  Make(1, 200);
  CTabPane* back = host.records[1]->GetPane();
  ASSERT_NE(Dock(0)->GetCurrentPane(), back);
  Click(Dock(0), OnTab(back));
  EXPECT_EQ(Dock(0)->GetCurrentPane(), back);
  // The current flag moves between the records as well as the panes, so exactly one of the two
  // stays marked.
  EXPECT_TRUE(host.records[1]->IsCurrent());
  EXPECT_FALSE(host.records[0]->IsCurrent());
  EXPECT_TRUE(back->IsShown());
  EXPECT_FALSE(host.records[0]->GetPane()->IsShown());
  EXPECT_GE(enclosure->redraws, 1);
}

TEST_F(TabDockTest, TheSizeBoxMovesOnlyTheFlexibleDock) {
  for (std::int32_t i = 0; i < 3; ++i) host.Add(0, i, 0, 60);
  Make(3, 300, true);
  CTabStack* stack = enclosure->GetStack();
  const CRectL before[3] = {Dock(0)->GetFrameInSuper(), Dock(1)->GetFrameInSuper(), Dock(2)->GetFrameInSuper()};
  // The begin message makes the dock that receives it the flexible one; the stretch that follows
  // then belongs to it alone.
  Dock(1)->DispatchCommand(CCommandMessage(Dock(1), CSizeBox::BeginMessageID()));
  EXPECT_EQ(Dock(1)->GetBinding(), std::uint32_t{kBind_XSizeable | kBind_YSizeable});
  // The enclosure's view is resized directly, standing for what a drag of the size box would do.
  // All three docks could grow within their limits, so binding alone decides who takes the 40
  // pixels.
  enclosure->GetView()->ResizeFrameTo(enclosure->GetView()->GetFrameWidth(),
                                      enclosure->GetView()->GetFrameHeight() + 40);
  EXPECT_EQ(Dock(0)->GetFrameInSuper(), before[0]);
  EXPECT_EQ(Dock(1)->GetFrameInSuper(),
            (CRectL{before[1].left, before[1].top, before[1].right, before[1].bottom + 40}));
  EXPECT_EQ(Dock(2)->GetFrameHeight(), before[2].bottom - before[2].top);
  // The dock below keeps its height and slides down by the full 40 pixels.
  EXPECT_EQ(Dock(2)->GetFrameInSuper().top, before[2].top + 40);
  Dock(1)->DispatchCommand(CCommandMessage(Dock(1), CSizeBox::EndMessageID()));
  EXPECT_EQ(Dock(2)->GetBinding(), std::uint32_t{kBind_XSizeable | kBind_YSizeable}) << "the last flexible dock";
  EXPECT_EQ(stack->CountDocks(), 3);
}

TEST_F(TabDockTest, SizeLimitsAddTheChromeAndTheGripLiesOutsideTheStack) {
  host.Add(0, 0, 0, 80, 30, INT_MAX);
  host.Add(0, 1, 0, 50, 50, 50);
  Make(2, 300);
  CPointL size, low, high;
  EXPECT_TRUE(Dock(0)->GetSizeLimits(size, low, high));
  // The page minimum of 30 plus 23 of chrome gives 53. The maximum is already INT_MAX, where
  // adding the chrome would overflow, so it stays there.
  EXPECT_EQ(low.y, 53);
  EXPECT_EQ(high.y, INT_MAX) << "saturates";
  EXPECT_TRUE(enclosure->GetStack()->CanGrowAbove(0));
  EXPECT_FALSE(enclosure->GetStack()->CanGrowBelow(0)) << "the dock below has a fixed page";
  // Changing this height means moving the boundary with dock 1, whose page is fixed at 50 and can
  // neither give nor take a pixel.
  EXPECT_FALSE(Dock(0)->CanChangeHeight());
  EXPECT_EQ(Content(Dock(1)), 50);
  EXPECT_EQ(Content(Dock(0)), 250);
  EXPECT_EQ(enclosure->GetStack()->GetFrameHeight(), enclosure->GetView()->GetFrameHeight());
}

}  // namespace
}  // namespace Tarvo
