// Dragging tabs: the threshold, drops on a dock's own bar, zones shown
// only to docks of the same host, tear-offs, the moves the posted event
// makes, events whose tab or target went away, and the grip.
#include <gtest/gtest.h>

#include "framework/core/process/CProcess.h"
#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEvent.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CTabStack.h"
#include "tests/framework/widgets/TabDockHost.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::ScriptedInput;
using test::TestEnclosure;
using test::TestHost;
using test::TestRecord;
using test::WidgetTest;

// Drags tabs and grips with scripted mouse input and checks what the docks do during and after the
// drag. A drop does not rearrange anything itself: it posts an event to the process, and RunEvents
// later carries out the move. Other tests build or post the event directly to skip the mouse.
// Pages are addressed by their index in the host's records, which stays the same while their panes
// change docks or are made again.
class TabDragTest : public WidgetTest {
 protected:
  // Leftover events are run while the tabs and docks they refer to still exist. The enclosures
  // follow, and the window is torn down last.
  void TearDown() override {
    while (process.GetTopEvent()) process.RunNextEvent();
    second.reset();
    enclosure.reset();
    WidgetTest::TearDown();
  }
  // Docks of the given page counts in an enclosure at the window's left.
  TestEnclosure* Make(TestHost& h, std::unique_ptr<TestEnclosure>& e, const std::vector<int>& pages,
                      std::int32_t left = 10, std::int32_t index = 0, bool floating = false) {
    // Records are added dock by dock, and the first page of each dock is the current one. Page
    // counts {2, 1} give records 0 and 1 in dock 0 and record 2 in dock 1, with record 1 as a back
    // tab.
    for (std::size_t d = 0; d < pages.size(); ++d)
      for (int p = 0; p < pages[d]; ++p) h.Add(index, static_cast<std::int32_t>(d), p, 60, 10, 100000, p == 0);
    e = std::make_unique<TestEnclosure>(window.get(), &h, CRectL{left, 10, left + 180, 250}, floating, index);
    e->Fill(static_cast<std::int32_t>(pages.size()));
    window->UpdateNow();
    test::PumpWaiting();
    return e.get();
  }
  CTabDock* Dock(std::int32_t i) const { return enclosure->GetStack()->GetDockAt(i); }
  // Asks the record afresh on each call, so the result follows a pane that was made again and is
  // null while the record has none.
  CTabPane* Pane(std::size_t record) const { return host.records[record]->GetPane(); }
  static CPointL OnTab(const CTabPane* pane) {
    const CRectL r = pane->GetTabRect();
    return CPointL{r.right - 15, r.top + 7};
  }
  // A press on `pane`'s tab, moves to window points, and `probe` run
  // before the release.
  void DragTab(const CTabPane* pane, std::vector<CPointL> to, std::function<void()> probe = {}) {
    const CView* dock = pane->GetDock();
    CPointL from = OnTab(pane);
    std::vector<ScriptedInput::Step> steps;
    // Each step copies its point, because the steps run later, inside Drag. The press is given in
    // dock coordinates but these moves in window coordinates, so a drag can leave its dock.
    for (const CPointL& p : to) steps.push_back([this, p] { MoveTo(window.get(), p); });
    steps.push_back(ScriptedInput::Wait());
    if (probe) steps.push_back(probe);
    Drag(dock, from, {}, steps);
  }
  CPointL InWindow(const CView* view, CPointL local) const {
    // LocalToPort converts its argument in place; the by-value parameter keeps the caller's point
    // unchanged.
    view->LocalToPort(local);
    return local;
  }
  // Runs until the queue is empty, so events posted by a running event are run and counted too.
  int RunEvents() {
    int n = 0;
    while (process.GetTopEvent()) {
      process.RunNextEvent();
      ++n;
    }
    return n;
  }
  // Declared first and so destroyed after the hosts and enclosures, whose docks post events to it.
  CProcess process;
  TestHost host;
  TestHost otherHost;
  std::unique_ptr<TestEnclosure> enclosure;
  std::unique_ptr<TestEnclosure> second;
};

TEST_F(TabDragTest, ThreePixelsSelectAndFourStartADragThatOnItsOwnBarOnlySelects) {
  // Three pixels stay below the drag threshold, four just reach it, and 30 is a clear drag that
  // still ends on the dock's own bar.
  for (const std::int32_t dx : {3, 4, 30}) {
    enclosure.reset();
    host.records.clear();
    Make(host, enclosure, {3});
    CTabPane* back = Pane(1);
    const CPointL start = InWindow(Dock(0), OnTab(back));
    std::int32_t zone = -1;
    DragTab(back, {CPointL{start.x + dx / 2, start.y}, CPointL{start.x + dx, start.y}},
            [&] { zone = Dock(0)->GetDropZone(); });
    EXPECT_EQ(zone, dx < 4 ? CTabDock::kZone_None : CTabDock::kZone_Join) << dx;
    EXPECT_EQ(Dock(0)->GetCurrentPane(), back) << dx;
    EXPECT_EQ(RunEvents(), 0) << "nothing to move: " << dx;
    EXPECT_EQ(Dock(0)->CountPanes(), 3);
    EXPECT_EQ(Dock(0)->GetDropZone(), CTabDock::kZone_None);
  }
}

TEST_F(TabDragTest, TheOnlyTabOfTheOnlyDockMovesItsEnclosure) {
  Make(host, enclosure, {1}, 10, 0, true);
  CTabPane* pane = Pane(0);
  const CPointL tab = OnTab(pane);
  // The drag ends right of and below the enclosure, which covers 10 to 190 by 10 to 250. The host
  // would allow a tear-off here, but a lone tab in a lone dock takes its whole enclosure along
  // instead.
  DragTab(pane, {CPointL{300, 200}, CPointL{320, 270}});
  EXPECT_EQ(RunEvents(), 1);
  ASSERT_EQ(enclosure->moves.size(), 1u);
  // The event reports a screen position, so the release point is converted before the comparison.
  POINT p{320, 270};
  ClientToScreen(window->GetHandle(), &p);
  CRectL interior;
  Dock(0)->CPane::GetInterior(interior, 0);
  // Subtracting the distance from the dock's corner to the grabbed point keeps the tab under the
  // pointer.
  EXPECT_EQ(enclosure->moves[0], (CPointL{p.x - (tab.x - interior.left), p.y - (tab.y - interior.top)}))
      << "where the dock's top-left would be";
  EXPECT_TRUE(host.placed.empty());
  EXPECT_EQ(Pane(0), pane) << "nothing else happens";
}

TEST_F(TabDragTest, ATabDroppedOutsideEveryDockIsTornOffWhenTheHostAllows) {
  // The forbidden pass comes first and draws no number from the host, so the allowed pass gets
  // enclosure 11.
  for (const bool allowed : {false, true}) {
    enclosure.reset();
    host.records.clear();
    host.placed.clear();
    host.tearOff = allowed;
    Make(host, enclosure, {2});
    DragTab(Pane(0), {CPointL{300, 200}, CPointL{320, 270}});
    EXPECT_EQ(RunEvents(), allowed ? 1 : 0);
    if (!allowed) {
      EXPECT_EQ(Dock(0)->CountPanes(), 2);
      continue;
    }
    EXPECT_EQ(Dock(0)->CountPanes(), 1);
    // The record already carries its new location, but its pane is gone until an enclosure with
    // that index fetches it from the host.
    EXPECT_EQ(Pane(0), nullptr) << "the record waits for its new enclosure";
    ASSERT_EQ(host.placed.size(), 1u);
    EXPECT_EQ(host.placed[0].first, 11);
    EXPECT_EQ(host.records[0]->GetLocation().enclosure, 11);
    EXPECT_TRUE(host.records[0]->IsCurrent());
  }
}

TEST_F(TabDragTest, ADockOfAnotherHostShowsNoZoneAndTakesNoDrop) {
  // With tear-offs allowed, a refused drop could still post an event, and the count of zero below
  // would prove nothing about the foreign dock.
  host.tearOff = false;
  Make(host, enclosure, {2});
  Make(otherHost, second, {1}, 200);
  CTabDock* foreign = second->GetStack()->GetDockAt(0);
  const CPointL over = InWindow(foreign, CPointL{60, 60});
  std::int32_t zone = -1;
  DragTab(Pane(1), {CPointL{over.x - 10, over.y}, over}, [&] { zone = foreign->GetDropZone(); });
  EXPECT_EQ(zone, CTabDock::kZone_None);
  EXPECT_EQ(RunEvents(), 0);
  EXPECT_EQ(foreign->CountPanes(), 1);
  EXPECT_EQ(Dock(0)->CountPanes(), 2);
}

TEST_F(TabDragTest, ADropOnAnotherDockPostsTheMoveWhichRunsLater) {
  Make(host, enclosure, {2, 1});
  CTabPane* moved = Pane(1);
  // This point lies below the 16-pixel bar, so the page area of a dock accepts a join as well as
  // its tabs.
  const CPointL target = InWindow(Dock(1), CPointL{60, 30});
  std::int32_t zone = -1;
  DragTab(moved, {CPointL{target.x, target.y - 20}, target}, [&] { zone = Dock(1)->GetDropZone(); });
  EXPECT_EQ(zone, CTabDock::kZone_Join);
  EXPECT_EQ(moved->GetDock(), Dock(0)) << "nothing moves before the event runs";
  EXPECT_EQ(RunEvents(), 1);
  EXPECT_EQ(moved->GetDock(), Dock(1)) << "one window: the pane itself moves";
  EXPECT_EQ(Dock(1)->GetCurrentPane(), moved);
  EXPECT_EQ(Dock(1)->CountPanes(), 2);
  EXPECT_EQ(host.records[1]->made, 1) << "made once, at the start";
}

TEST_F(TabDragTest, TabEventsMoveTabsBetweenDocksAndEnclosures) {
  // Docks {A, B} and {C}; each case runs on a fresh arrangement.
  struct Case {
    std::size_t pane, dock;
    std::int32_t mode;
    std::vector<int> expected;  // pages per dock afterwards
    std::size_t currentDockOfPane;
  };
  // With pages A and B in dock 0 and C in dock 1, the first case joins B to C, giving {1, 2}. The
  // second splits B off into a new dock above its own, giving {1, 1, 1}.
  const Case cases[] = {
      {1, 1, CTabDock::kZone_Join, {1, 2}, 1},  {1, 0, CTabDock::kZone_Above, {1, 1, 1}, 0},
      {2, 0, CTabDock::kZone_Above, {1, 2}, 0},  // C's dock goes, C gets one above
      {2, 0, CTabDock::kZone_Below, {2, 1}, 1},  // already there: only selected
      {0, 0, CTabDock::kZone_Join, {2, 1}, 0},   // its own dock: only selected
  };
  for (const Case& c : cases) {
    enclosure.reset();
    host.records.clear();
    Make(host, enclosure, {2, 1});
    CTabPane* pane = Pane(c.pane);
    // Running the event directly leaves out the queue and the mouse, so each case tests the move
    // alone.
    CTabEvent event(pane, Dock(static_cast<std::int32_t>(c.dock)), c.mode);
    event.Run();
    CTabStack* stack = enclosure->GetStack();
    ASSERT_EQ(stack->CountDocks(), static_cast<std::int32_t>(c.expected.size())) << c.pane << "/" << c.mode;
    for (std::size_t d = 0; d < c.expected.size(); ++d)
      EXPECT_EQ(stack->GetDockAt(static_cast<std::int32_t>(d))->CountPanes(), c.expected[d]) << c.pane << "/" << c.mode;
    EXPECT_EQ(Pane(c.pane), pane) << "one window: the pane is kept";
    EXPECT_EQ(pane->GetDock(), stack->GetDockAt(static_cast<std::int32_t>(c.currentDockOfPane)));
    EXPECT_EQ(pane->GetDock()->GetCurrentPane(), pane);
    // Inserting or removing a dock renumbers those after it, and the record must hold the number
    // its dock has now.
    EXPECT_EQ(host.records[c.pane]->GetLocation().dock, pane->GetDock()->GetNumber());
    event.Run();  // a second run does nothing
    EXPECT_EQ(stack->CountDocks(), static_cast<std::int32_t>(c.expected.size()));
  }
  // The alone tab of another enclosure of the window: moved, its old
  // enclosure told it is empty.
  enclosure.reset();
  host.records.clear();
  Make(host, enclosure, {1});
  // Same host and window but enclosure index 1, so this page becomes record 1.
  Make(host, second, {1}, 200, 1);
  CTabPane* lonely = Pane(1);
  CTabEvent across(lonely, Dock(0), CTabDock::kZone_Below);
  across.Run();
  EXPECT_EQ(second->emptied, 1);
  EXPECT_EQ(enclosure->GetStack()->CountDocks(), 2);
  EXPECT_EQ(Pane(1), lonely);
  // The tab gets a new dock right below dock 0, hence number 1.
  EXPECT_EQ(lonely->GetDock(), Dock(1));
  EXPECT_EQ(host.records[1]->GetLocation().enclosure, 0);

  // Into a dock of another window: the record makes its pane again there.
  second.reset();
  enclosure.reset();
  host.records.clear();
  Make(host, enclosure, {2});
  test::RecordingWindow other;
  other.BeginExecution();
  {
    // Lives in an inner scope so that its views are deleted before the other window ends its
    // execution.
    TestEnclosure there(&other, &host, CRectL{0, 0, 180, 200}, false, 1);
    // Becomes record 2 and must be added before Fill, which builds the target dock from it.
    host.Add(1, 0, 0, 60);
    there.Fill(1);
    const TestRecord* record = host.records[1].get();
    CTabEvent event(Pane(1), there.GetStack()->GetDockAt(0), CTabDock::kZone_Join);
    event.Run();
    EXPECT_EQ(Dock(0)->CountPanes(), 1);
    ASSERT_NE(Pane(1), nullptr);
    // A new pane may reuse the old one's freed address: the record's count
    // of panes made tells a new one from the old.
    EXPECT_EQ(record->made, 2);
    EXPECT_EQ(Pane(1)->GetDock(), there.GetStack()->GetDockAt(0));
    EXPECT_EQ(there.GetStack()->GetDockAt(0)->CountPanes(), 2);
  }
  other.EndExecution();
}

TEST_F(TabDragTest, AnEventWhoseTabOrTargetWentAwayIsDropped) {
  for (const bool targetGoes : {false, true}) {
    enclosure.reset();
    host.records.clear();
    Make(host, enclosure, {2, 1});
    // Posted but not run, so the event is still waiting when its tab or its target disappears.
    PostTabEvent(Pane(1), Dock(1), CTabDock::kZone_Join);
    ASSERT_NE(process.GetTopEvent(), nullptr);
    if (targetGoes)
      enclosure->GetStack()->RemoveDockAt(1);
    else
      Dock(0)->RemovePane(1, false);
    // The queue must be empty at once, without running anything, because a waiting event would
    // refer to a deleted pane or dock.
    EXPECT_EQ(process.GetTopEvent(), nullptr) << "dropped before it could run: " << targetGoes;
    EXPECT_EQ(RunEvents(), 0);
  }
}

TEST_F(TabDragTest, TheGripMovesTheBoundaryWithinTheDocksLimits) {
  struct Case {
    std::int32_t maxAbove, travel, expectedAbove;
  };
  // The first two cases move freely down and up; in the third the upper page's maximum of 115
  // stops the grip early.
  for (const Case c : {Case{100000, 30, 30}, Case{100000, -20, -20}, Case{115, 40, 40}}) {
    enclosure.reset();
    host.records.clear();
    host.Add(0, 0, 0, 60, 10, c.maxAbove);
    host.Add(0, 1, 0, 60);
    enclosure = std::make_unique<TestEnclosure>(window.get(), &host, CRectL{10, 10, 190, 250}, false, 0);
    enclosure->Fill(2);
    window->UpdateNow();
    const std::int32_t above = Dock(0)->GetFrameHeight(), below = Dock(1)->GetFrameHeight();
    const CRectL r = Dock(0)->GetBounds();
    // Three pixels above the dock's bottom edge falls inside the 7-pixel grip.
    const CPointL grip{r.left + 40, r.bottom - 3};
    const CPointL at = InWindow(Dock(0), grip);
    Drag(Dock(0), grip, {},
         {[this, at, c] {
            MoveTo(window.get(), CPointL{at.x, at.y + c.travel / 2});
          },
          [this, at, c] {
            MoveTo(window.get(), CPointL{at.x, at.y + c.travel});
          }});
    // The maximum applies to the page, so 23 of chrome is added before comparing with the dock's
    // height. The 240-pixel enclosure leaves 201 for two equal pages, so the upper dock is 101 +
    // 23 = 124 high and a travel of 40 yields only 138 - 124 = 14.
    const std::int32_t grown = std::min(c.expectedAbove, c.maxAbove + 23 - above);
    EXPECT_EQ(Dock(0)->GetFrameHeight(), above + grown) << c.travel;
    EXPECT_EQ(Dock(1)->GetFrameHeight(), below - grown) << "the total stays: " << c.travel;
    // Moving a boundary only trades height between the two docks, so the enclosure is never asked
    // to grow.
    EXPECT_EQ(enclosure->grown, 0);
  }
}

}  // namespace
}  // namespace Tarvo
