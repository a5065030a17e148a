// The menu bar drawn in a pane: its title layout, hover, where a click
// opens a title's menu, and the clicks it ignores (no bar, an inactive
// pane, the click that closed the menu).
#include <gtest/gtest.h>

#include <memory>

#include "framework/controls/CMenu.h"
#include "framework/controls/CMenuBar.h"
#include "framework/widgets/CMenuBarPane.h"
#include "platform/WinUser.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::PumpWaiting;

// The menus' commands go to the pane's own chain here.
class TargetedBarPane : public CMenuBarPane {
 public:
  using CMenuBarPane::CMenuBarPane;
  CMessenger* GetMenuTarget() const override { return const_cast<TargetedBarPane*>(this); }
};

class MenuBarPaneTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ASSERT_NE(Load("CMenuBarPane(view_id: 'layout');"), nullptr);
    EXPECT_EQ(Find<CMenuBarPane>("layout")->GetFrameWidth(), 100);
    EXPECT_EQ(Find<CMenuBarPane>("layout")->GetFrameHeight(), 23);
    pane = new TargetedBarPane(window.get(), CRectL{0, 40, 300, 63}, CObjID("bar"), 0, 0, nullptr, nullptr);
    window->UpdateNow();
    file = new CMenu(&bar, u"&File", CObjID::FromNumber(16101), CMenu::kEnabled);
    edit = new CMenu(&bar, u"Calibration", CObjID::FromNumber(16102), 0);  // disabled
    help = new CMenu(&bar, u"Help", CObjID::FromNumber(16103), CMenu::kEnabled);
    KestrinHeadlessTakePopupMenus();
  }
  void TearDown() override {
    pane->SetMenuBar(nullptr, false);
    WidgetTest::TearDown();
  }
  CPointL InTitle(std::int32_t index) const {
    const CRectL r = pane->GetTitleRect(index);
    return CPointL{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  CMenuBar bar;
  CMenu* file = nullptr;
  CMenu* edit = nullptr;
  CMenu* help = nullptr;
  CMenuBarPane* pane = nullptr;
};

TEST_F(MenuBarPaneTest, WithoutABarOnlyTheBackgroundAndNoClicks) {
  Click(pane, CPointL{20, 10});
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  EXPECT_EQ(pane->GetTitleCount(), 0);
  EXPECT_EQ(pane->HitTest(CPointL{20, 10}), -1);
}

TEST_F(MenuBarPaneTest, TitlesLayOutInARowAndOpenTheirMenusBelowThem) {
  pane->SetMenuBar(&bar, false);
  pane->Layout(false);
  ASSERT_EQ(pane->GetTitleCount(), 3);
  const std::int32_t spacing = pane->GetSpacing();
  ASSERT_GT(spacing, 0);
  EXPECT_EQ(pane->GetTitleRect(0).left, 2 * spacing);
  for (std::int32_t i = 1; i < 3; ++i)
    EXPECT_EQ(pane->GetTitleRect(i).left, pane->GetTitleRect(i - 1).right + 2 * spacing) << i;
  EXPECT_EQ(pane->GetTitleRect(0).top, (23 - pane->GetLineHeight()) / 2);
  EXPECT_EQ(pane->GetTitleRect(7).left, pane->GetTitleRect(7).right) << "past the titles: empty";
  const CRectL item = pane->GetItemRect(1);
  EXPECT_EQ(item.left, pane->GetTitleRect(1).left - spacing);
  EXPECT_EQ(pane->HitTest(CPointL{item.left, 0}), 1);
  EXPECT_EQ(pane->HitTest(CPointL{item.right, 22}), 2);
  // Hover follows the mouse.
  MoveTo(pane, InTitle(2));
  PumpWaiting();
  std::int32_t hot = 0, open = 0;
  pane->GetStates(hot, open);
  EXPECT_EQ(hot, 2);
  EXPECT_EQ(open, -1);
  // Each title opens below its item rectangle; a disabled one too.
  for (const std::int32_t index : {0, 1}) {
    Click(pane, InTitle(index));
    const auto calls = KestrinHeadlessTakePopupMenus();
    ASSERT_EQ(calls.size(), 1u) << index;
    POINT expected{pane->GetItemRect(index).left, 40 + 23 + 1 - 1};  // the pane's bottom + 1, as the menu takes it
    ClientToScreen(window->GetHandle(), &expected);
    EXPECT_EQ(calls[0].x, expected.x) << index;
    EXPECT_EQ(calls[0].y, expected.y) << index;
    EXPECT_EQ(calls[0].menu, (index == 0 ? file : edit)->GetNativeMenu()) << index;
    pane->GetStates(hot, open);
    EXPECT_EQ(open, -1) << "open only while the menu is" << index;
  }
  // The click that closed a menu (no later than its closing) opens nothing.
  Click(pane, InTitle(1), false, 0);
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  // An inactive pane ignores clicks and shows nothing hot.
  pane->DeactivateView();
  Click(pane, InTitle(2));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  pane->ActivateView();
}

}  // namespace
}  // namespace Tarvo
