// Switch panes and their cases, the switch popup, and the tabbed frame:
// tab geometry from the bold titles, squeezing, clicks that switch pages
// and report it, hiding tabs, and a frame without tabs.
#include <gtest/gtest.h>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CTip.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CStateImage.h"
#include "framework/widgets/CCasePane.h"
#include "framework/widgets/CSwitchPane.h"
#include "framework/widgets/CSwitchPopup.h"
#include "framework/widgets/CTabbedFrame.h"
#include "framework/widgets/CTabbedPane.h"
#include "framework/windows/CFramePane.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::WidgetTest;

// Each test loads a pane description written as text, finds the views it builds by their view_id,
// and drives them with direct calls or simulated clicks. The results are read from the views' own
// state and from window->values, where the reported value changes collect. Cases and tabs are
// numbered from 1, and index 0 stands for no current one. Tab rectangles are worked out by
// LayoutTabs, so the tests that measure or aim at a tab call it first. LoadFrame builds the usual
// two-tab frame, and tests that need other tabs load their own description.
class TabbedFrameTest : public WidgetTest {
 protected:
  // The keys text is spliced in directly after case_id, so a non-empty value must begin with a
  // comma, as in ", margin: 8". The returned pointer lets a test assert on the frame, while cal
  // and adv need a check of their own.
  CTabbedFrame* LoadFrame(const char* width = "300", const char* keys = "") {
    Load(std::string("CPane() { CTabbedFrame(view_id: 'frame', width: ") + width + ", height: 120, case_id: 'cal'" +
         keys +
         ") {"
         "  CTabbedPane(view_id: 'cal', title: '$$$/Project/SettingPanel/CalibrationTab/Title=Calibration');"
         "  CTabbedPane(view_id: 'adv', title: '$$$/Project/SettingPanel/AdvancedTab/Title=Advanced'); } }");
    frame = Find<CTabbedFrame>("frame");
    cal = Find<CTabbedPane>("cal");
    adv = Find<CTabbedPane>("adv");
    return frame;
  }
  // A point of a tab that no tab in front of it covers: its region's
  // right end, at mid height.
  static CPointL OnTab(const CTabbedPane* tab) {
    // The rectangle is in the frame's coordinates, so the point belongs in a Click on the frame,
    // not on the page. Tabs are 15 pixels high, which makes top + 7 the middle row.
    const CRectL r = tab->GetTabRect();
    return CPointL{r.right - 15, r.top + 7};
  }
  // The count is cumulative, as nothing here clears window->values. Expectations within a test
  // therefore grow, and an unchanged number means that the last step sent nothing.
  std::size_t Messages() const {
    std::size_t n = 0;
    for (const auto& v : window->values) n += v.first == CObjID("frame") ? 1 : 0;
    return n;
  }
  // Set by LoadFrame. Tests that load their own description fill in only this one and leave cal
  // and adv null.
  CTabbedFrame* frame = nullptr;
  CTabbedPane* cal = nullptr;
  CTabbedPane* adv = nullptr;
};

TEST_F(TabbedFrameTest, SwitchPanesCountOnlyTheirCases) {
  Load(
      "CPane() { CSwitchPane(view_id: 'sw', case_id: 'b') {"
      "  CFramePane(view_id: 'f', height: 4); CCasePane(view_id: 'a', title: 'First');"
      "  CCasePane(view_id: 'b'); CCasePane(view_id: 'd'); CCasePane(view_id: 'd'); } }");
  auto* sw = Find<CSwitchPane>("sw");
  auto* f = Find<CFramePane>("f");
  ASSERT_TRUE(sw && f);
  // The frame pane 'f' comes first among the children but takes no number: 'a' is 1, 'b' is 2 and
  // the two 'd' panes are 3 and 4.
  EXPECT_EQ(sw->CountCases(), 4);
  EXPECT_EQ(sw->GetCurrentIndex(), 2);
  EXPECT_EQ(sw->GetCaseIDAt(1), CObjID("a"));
  EXPECT_EQ(sw->GetCase(1)->Title().ToUTF8String(), "First");
  EXPECT_FALSE(sw->GetCase(1)->IsShown());
  EXPECT_TRUE(sw->GetCase(2)->IsShown());
  // Positions run from 1 to the count of 4, so 0 and 5 lie just outside and give null instead of
  // failing.
  EXPECT_EQ(sw->GetCase(0), nullptr);
  EXPECT_EQ(sw->GetCaseAtPosition(5), nullptr);
  // An identifier that matches no case is not kept: the current identifier becomes empty, the
  // index 0, and all four cases are hidden.
  sw->SetCaseID(CObjID("nobody"));
  EXPECT_EQ(sw->GetCaseID(), CObjID());
  EXPECT_EQ(sw->GetCurrentIndex(), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(sw->GetCase(i)->IsShown()) << i;
  EXPECT_TRUE(f->IsShown()) << "not a case: never switched";
  // Two cases of one identifier: both show, the first is reported.
  sw->SetCaseID(CObjID("d"));
  EXPECT_TRUE(sw->GetCase(3)->IsShown());
  EXPECT_TRUE(sw->GetCase(4)->IsShown());
  EXPECT_EQ(sw->IndexOfCase(CObjID("d")), 3);
  EXPECT_EQ(sw->FindCase(CObjID("d")), sw->GetCase(3));
  // Switching by index updates the identifier too, so both ways of selecting stay in step. Index 0
  // below is a valid request that hides every case.
  sw->SetCurrentIndex(1);
  EXPECT_EQ(sw->GetCaseID(), CObjID("a"));
  sw->SetCurrentIndex(0);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(sw->GetCase(i)->IsShown()) << i;
  EXPECT_TRUE(window->values.empty()) << "switching sends nothing";
}

TEST_F(TabbedFrameTest, TheSwitchPopupListsTheCasesAndSwitchesThePane) {
  Load(
      "CPane() { CSwitchPane(view_id: 'sw', case_id: 'b', height: 40) {"
      "  CCasePane(view_id: 'a', title: 'First'); CCasePane(view_id: 'b', title: 'Second'); }"
      " CSwitchPopup(view_id: 'pop', switch_id: 'sw', width: 120);"
      " CSwitchPopup(view_id: 'stray', switch_id: 'pop', width: 120); }");
  auto* sw = Find<CSwitchPane>("sw");
  auto* pop = Find<CSwitchPopup>("pop");
  auto* stray = Find<CSwitchPopup>("stray");
  ASSERT_TRUE(sw && pop && stray);
  // Item numbers equal case numbers, so item 1 is 'a' and item 2 is 'b'. The popup starts at 2
  // because the pane's case_id is 'b'.
  ASSERT_EQ(pop->GetItemCount(), 2u);
  EXPECT_EQ(pop->GetItemText(1).ToUTF8String(), "First");
  EXPECT_EQ(pop->GetItemText(2).ToUTF8String(), "Second");
  EXPECT_EQ(pop->GetValue(), 2u);
  // Choosing the first item switches the pane and reports the choice once.
  pop->SetValue(1, false);
  // The test calls ValueChanged itself after setting the value. The two calls together must leave
  // exactly one entry in window->values.
  pop->ValueChanged(2, 2, 1, false, false);
  EXPECT_EQ(sw->GetCaseID(), CObjID("a"));
  EXPECT_EQ(window->values.size(), 1u);
  // The same item again, or a tracking change, switches and sends nothing.
  pop->ValueChanged(1, 1, 1, false, false);
  // This call names item 2, unlike the one above, yet the pane stays on 'a' because the change is
  // marked as tracking.
  pop->ValueChanged(1, 1, 2, true, false);
  EXPECT_EQ(sw->GetCaseID(), CObjID("a"));
  EXPECT_EQ(window->values.size(), 1u);
  // Setting the case through the popup must move its shown value as well as the case, so both are
  // checked.
  pop->SetCaseIndex(2);
  EXPECT_EQ(pop->GetValue(), 2u);
  EXPECT_EQ(pop->GetCaseID(), CObjID("b"));
  // A popup whose "switch_id" names no switch pane has nothing.
  EXPECT_EQ(stray->GetSwitchPane(), nullptr);
  // The identifier 'pop' does exist, but it belongs to a popup. Finding a view is not enough; it
  // must also be a switch pane.
  EXPECT_EQ(stray->GetItemCount(), 0u);
  EXPECT_EQ(stray->GetValue(), 0u);
}

TEST_F(TabbedFrameTest, TabsAreTheirBoldTitlesPlus37AndOverlapBy24) {
  ASSERT_NE(LoadFrame(), nullptr);
  ASSERT_TRUE(cal && adv);
  frame->LayoutTabs();
  const CFont* bold = GetStandardFont(kFont_UIBold);
  const CRectL a = cal->GetTabRect(), b = adv->GetTabRect();
  // A title 60 pixels wide gives a tab of 97. The minimum of 43 takes over only for titles
  // narrower than 6 pixels.
  EXPECT_EQ(a.right - a.left, std::max(43, MeasureTextWidth(bold, CString("Calibration")) + 37));
  EXPECT_EQ(b.right - b.left, std::max(43, MeasureTextWidth(bold, CString("Advanced")) + 37));
  // Neighbours share 24 pixels: if the first tab ends at 97, the second starts at 73.
  EXPECT_EQ(b.left, a.right - 24);
  // In the tab area (the interior less 1), the row starts 1 pixel down:
  // tabs run from area top + 1 to area top + 16.
  CRectL area;
  frame->GetTabArea(area);
  EXPECT_EQ(a.left, area.left);
  EXPECT_EQ(a.top, area.top + 1);
  EXPECT_EQ(a.bottom, area.top + 16);
  EXPECT_EQ(cal->Title().ToUTF8String(), "Calibration");
  // Each tab carries its title as its tip, placed over the tab.
  ASSERT_NE(cal->FindTip(kTip_General, kTip_General), nullptr);
  EXPECT_EQ(cal->FindTip(kTip_General, kTip_General)->GetText().ToUTF8String(), "Calibration");
  // The pages lie below the row, inside the frame line.
  CRectL interior;
  frame->GetInteriorRect(interior, 0);
  // The page starts one pixel below the bottom of the tabs. With an area top of 1, the tabs end at
  // 17 and the interior begins at 18.
  EXPECT_EQ(interior.top, area.top + 16 + 1);
}

TEST_F(TabbedFrameTest, ANarrowFrameSqueezesItsTabsToTheRightInset) {
  Load(
      "CPane() { CTabbedFrame(view_id: 'frame', width: 90, height: 60, case_id: 'a') {"
      "  CTabbedPane(view_id: 'a', title: 'Calibration'); CTabbedPane(view_id: 'b', title: 'Calibration');"
      "  CTabbedPane(view_id: 'c', title: 'Calibration'); } }");
  frame = Find<CTabbedFrame>("frame");
  ASSERT_NE(frame, nullptr);
  frame->LayoutTabs();
  CRectL area;
  frame->GetTabArea(area);
  const std::int32_t xEnd = area.right - frame->GetMetrics().rightInset;
  // Starting 8 pixels before the area makes the first pass of the loop test against area.left
  // itself.
  std::int32_t previous = area.left - 8;
  for (int i = 1; i <= 3; ++i) {
    const CRectL r = frame->GetTab(i)->GetTabRect();
    // Even when squeezed, each tab starts at least 8 pixels to the right of the one before, so a
    // strip of every tab stays in reach.
    EXPECT_GE(r.left, previous + 8) << i;
    // Each tab must leave 8 pixels for every tab after it: the first may reach xEnd - 16, the
    // second xEnd - 8 and the third xEnd.
    EXPECT_LE(r.right, xEnd - (3 - i) * 8) << i;
    previous = r.left;
  }
}

TEST_F(TabbedFrameTest, ClicksSwitchPagesAndReportOnlyChanges) {
  ASSERT_NE(LoadFrame(), nullptr);
  EXPECT_EQ(frame->GetCurrentTabIndex(), 1);
  EXPECT_TRUE(cal->IsShown());
  EXPECT_FALSE(adv->IsShown());
  EXPECT_EQ(Messages(), 0u) << "the first page shows without a message";
  frame->LayoutTabs();
  Click(frame, OnTab(adv));
  EXPECT_EQ(frame->GetCurrentTabIndex(), 2);
  EXPECT_TRUE(adv->IsShown());
  EXPECT_FALSE(cal->IsShown());
  EXPECT_EQ(Messages(), 1u);
  // The pressed tab is state of the mouse tracking only and must be cleared once the button is
  // released.
  EXPECT_EQ(frame->GetPressedTab(), nullptr);
  Click(frame, OnTab(adv));
  EXPECT_EQ(Messages(), 1u) << "the current tab again sends nothing";
  // OnTab would not do here: 15 pixels from the right end of 'cal' lies within the 24 pixels it
  // shares with 'adv'. The left end belongs to 'cal' alone.
  Click(frame, CPointL{cal->GetTabRect().left + 8, cal->GetTabRect().top + 7});
  EXPECT_EQ(frame->GetCurrentTabIndex(), 1);
  EXPECT_EQ(Messages(), 2u);
  // A click in the body hits the current tab: nothing changes.
  Click(frame, CPointL{100, 80});
  EXPECT_EQ(Messages(), 2u);
}

// Pages laid out with a small margin reach under the tab row; a press on a
// tab there is still the frame's.
TEST_F(TabbedFrameTest, TabsTakeClicksWherePagesReachUnderThem) {
  ASSERT_NE(LoadFrame("300", ", placement: place_offscreen, margin: 8"), nullptr);
  frame->LayoutTabs();
  const CRectL tab = adv->GetTabRect();
  // Without this overlap the clicks below would never fall where a page and a tab compete, and the
  // test would pass without proving anything.
  ASSERT_GT(tab.bottom, adv->GetSuperOffset().y) << "the page must reach under the row";
  const CPointL low{tab.right - 15, tab.bottom - 3};
  Click(frame, low);
  EXPECT_EQ(frame->GetCurrentTabIndex(), 2);
  Click(frame, CPointL{cal->GetTabRect().left + 8, cal->GetTabRect().bottom - 3});
  EXPECT_EQ(frame->GetCurrentTabIndex(), 1);
  EXPECT_EQ(Messages(), 2u);
}

TEST_F(TabbedFrameTest, HidingTheCurrentTabSelectsItsNearestNeighbour) {
  Load(
      "CPane() { CTabbedFrame(view_id: 'frame', width: 400, height: 60, case_id: 'b') {"
      "  CTabbedPane(view_id: 'a', title: 'One'); CTabbedPane(view_id: 'b', title: 'Two');"
      "  CTabbedPane(view_id: 'c', title: 'Three'); } }");
  frame = Find<CTabbedFrame>("frame");
  ASSERT_NE(frame, nullptr);
  // Tab 2 is current and has a shown neighbour on both sides, which makes this the case that
  // decides the preferred side.
  frame->SetTabShownAt(2, false);
  EXPECT_EQ(frame->GetCurrentTabIndex(), 1) << "the left neighbour first";
  EXPECT_FALSE(frame->GetTab(2)->IsShown());
  EXPECT_EQ(Messages(), 1u);
  // Tab 2 is still hidden, so the search to the right has to step over it and ends at tab 3.
  frame->SetTabShownAt(1, false);
  EXPECT_EQ(frame->GetCurrentTabIndex(), 3) << "else the right one";
  EXPECT_EQ(Messages(), 2u);
  // Showing a tab again does not show its page.
  frame->SetTabShownAt(2, true);
  EXPECT_FALSE(frame->GetTab(2)->IsShown());
  EXPECT_EQ(frame->CountVisibleTabs(), 2);
  frame->SetTabShownAt(3, false);
  EXPECT_EQ(frame->GetCurrentTabIndex(), 2);
  frame->SetTabShownAt(2, false);
  EXPECT_EQ(frame->GetCurrentTabIndex(), 0) << "no shown tab is left";
  // Four hides of a current tab gave four messages. Showing tab 2 again in between added none.
  EXPECT_EQ(Messages(), 4u);
  // A hidden tab is never hit.
  frame->InvalidateLayout();
  EXPECT_EQ(frame->TabAtPoint(CPointL{10, 8}), nullptr);
}

TEST_F(TabbedFrameTest, AFrameWithoutTabsIsGreyAndIgnoresClicks) {
  Load("CPane() { CTabbedFrame(view_id: 'frame', width: 200, height: 60); }");
  frame = Find<CTabbedFrame>("frame");
  ASSERT_NE(frame, nullptr);
  Click(frame, CPointL{20, 8});
  EXPECT_TRUE(window->values.empty());
  // Pixels can be read only after drawing, so the update comes before the two samples: one in the
  // tab row, one in the body.
  window->UpdateNow();
  CPointL p{20, 8};
  // LocalToPort converts the point in place, so p has to be set anew in frame coordinates before
  // the second sample.
  frame->LocalToPort(p);
  EXPECT_EQ(window->Pixel(p.x, p.y), RGB(179, 179, 179));
  p = CPointL{100, 40};
  frame->LocalToPort(p);
  EXPECT_EQ(window->Pixel(p.x, p.y), RGB(179, 179, 179));
}

TEST_F(TabbedFrameTest, IconBarTabsAreSquareAndTwoPixelsApart) {
  Load(
      "CPane() { CTabbedFrame(view_id: 'frame', width: 200, height: 120, tab_style: kTabStyle_IconBar,"
      " case_id: 'a') { CTabbedPane(view_id: 'a', title: 'One', icon: 'ZoomPlus.png');"
      " CTabbedPane(view_id: 'b', title: 'Two', icon: 'ZoomMinus.png'); } }");
  frame = Find<CTabbedFrame>("frame");
  ASSERT_NE(frame, nullptr);
  // The row height follows the bold font: a line height of 14 gives a row of 44.
  const std::int32_t row = MeasureLineHeight(GetStandardFont(kFont_UIBold)) + 30;
  EXPECT_EQ(frame->GetMetrics().rowHeight, row);
  EXPECT_EQ(frame->GetFrameHeight(), 120);
  frame->LayoutTabs();
  CRectL area;
  frame->GetTabArea(area);
  const CRectL a = frame->GetTab(1)->GetTabRect(), b = frame->GetTab(2)->GetTabRect();
  // The tab is 22 pixels wide and 24 high, whatever its title, and starts 2 pixels inside the
  // area.
  EXPECT_EQ(a, (CRectL{area.left + 2, area.top + 1, area.left + 24, area.top + 25}));
  EXPECT_EQ(b.left, a.right + 2);
  CRectL flyout;
  frame->GetFlyoutRect(flyout);
  // The flyout sits at the right end, from the bottom of the tabs to one pixel above the end of
  // the row. With a row of 44 it is 18 by 18.
  EXPECT_EQ(flyout, (CRectL{area.right - 18, area.top + 25, area.right, area.top + row - 1}));
  Click(frame, CPointL{b.left + 5, b.top + 5});
  EXPECT_EQ(frame->GetCurrentTabIndex(), 2);
}

TEST(WidgetArt, TheTabChevronAndArrowPicturesHaveTheirSizesAndStates) {
  const struct {
    const char* name;
    int width, height;
    // Whether a picture of the same name also exists under the type "PICr". Load must fail for the
    // others, so a wrongly added picture is noticed too.
    bool rollover;
  } cases[] = {
      {"Tb2FrontLeftFill.png", 17, 15, false},    {"Tb2FrontLeftNoGrip.png", 17, 15, false},
      {"Tb2FrontRight.png", 28, 15, false},       {"Tb2BackCenter.png", 8, 14, false},
      {"Tb2BackRightFill.png", 28, 14, false},    {"Tb2FlyoutShapeFill.png", 37, 13, false},
      {"Tb2OptionFlyout.png", 9, 5, true},        {"PopupDnArrowMd.png", 7, 4, true},
      {"DiscloseChevronDown.png", 17, 16, false}, {"DiscloseChevronXPUp.png", 18, 19, true},
      {"IconTabBox.png", 22, 22, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CStateImage image(c.name);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    CPicture over;
    EXPECT_EQ(over.Load("PICr", c.name), c.rollover);
  }
}

}  // namespace
}  // namespace Tarvo
